// A group is settled as a whole at its check-out: what its over-paid bills hold beyond their cost goes
// to its owing bills of the same customer, so the group is asked for its net dues only, or owes back
// exactly its pay-back, and every stored figure still agrees with the vouchers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/master_fixture.h"
#include "board/group_check_in.h"
#include "cash/group_vouchers.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_outlay.h"
#include "checkout/group_checkout.h"
#include "foundation/dates.h"
#include "session/cash_books.h"
#include "session/settings.h"

using db::Currency;

namespace {

constexpr int kFarDate = 20991231;

// Three rooms of customer 9 checked in as one group at 09:05 on 1 July 2024 for two nights at 200 with
// 15 % tax, 460 a room; the group pays in cash at once, spread over the bills in their order. All
// leave at 11:00 the same day: one day each is charged, 230.
class GroupSettlementTest : public mastertest::MasterFormTest {
protected:
    GroupSettlementTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.AutoPreparing = true;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        m().SetupData.RoomHasSingleBillCustomer = true;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Group guest')");
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, 1, 'م', 'S', 2)");
        for (const char* unit : {"301", "302", "303"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, 1, 0, 1, 2, ?, 200, 300)",
                {unit, true});
        SetVoucherPrinter([](int, int, bool) {});
    }
    ~GroupSettlementTest() override { SetVoucherPrinter({}); }

    // The group rent and its payments, in this order; the bills in their order.
    void checkInAndPay(std::vector<int> payments) {
        TGroupRentSaveResult saved;
        ts().run([&] {
            saved = boardtest::checkInGroup(m(), Currency::fromInt(9),
                                            boardtest::groupLine(1, Currency::fromInt(200), 2, 3, 20240701, 905));
        });
        ASSERT_TRUE(saved.Ok) << saved.English;
        group = saved.Main_Bill_id;
        const db::Recordset rs =
            conn().query("SELECT Bill_id FROM Bills_a WHERE Main_Bill_id = ? ORDER BY Bill_id", {group});
        bills.clear();
        for (std::size_t r = 0; r < rs.recordCount(); ++r) bills.push_back(rs.value(r, 0).toCurrency());
        ASSERT_EQ(bills.size(), 3u);
        for (int amount : payments) {
            std::string refused;
            ts().run([&] {
                TGrVoucher g;
                g.Hotel_id = 1;
                g.Voucher_date = 20240701;
                g.Voucher_time = 930;
                g.User_id = 2;
                g.Cust_id = Currency::fromInt(9);
                g.Bill_id = group;
                g.Credits = Currency::fromInt(amount);
                try {
                    SaveGrVoucher(m(), {{}, g.Cust_id, group, {}, {}}, g);
                } catch (const web::UserError& e) {
                    refused = e.english();
                }
            });
            ASSERT_EQ(refused, "");
        }
        SetClock([] { return sessiontest::moment(2024, 7, 1, 11, 0); });
    }

    // The group check-out of every unit; with stubPayment the group payment is only recorded.
    TRentGroupCheckout* checkOutAll(bool stubPayment) {
        ts().run([] { OpenCheckoutGroup(); });
        TRentGroupCheckout* f = shown<TRentGroupCheckout>();
        if (!f) return nullptr;
        if (stubPayment)
            f->GroupPayment = [this](TGrVoucherCallback, const std::vector<Currency>& list, std::int64_t cust,
                                     std::int64_t mainBill, std::int64_t, std::int64_t) {
                payments.push_back({list, cust, mainBill});
            };
        ts().click(f->btnCheckOut);
        TCheckoutUnitsSelect* p = shown<TCheckoutUnitsSelect>();
        if (!p) return nullptr;
        ts().click(p->btnOKFinish);
        return f;
    }

    // What each bill owes (above 0) or holds beyond its cost (below 0), in bill order.
    std::vector<Currency> dues() {
        std::vector<Currency> out;
        for (const Currency& b : bills)
            out.push_back(scalar("SELECT Total_cost - Credits FROM Bills_a WHERE Bill_id = ?", {b}).toCurrency());
        return out;
    }
    // What each bill was paid, in bill order: an open bill's stored total is still its planned one.
    std::vector<Currency> credits() {
        std::vector<Currency> out;
        for (const Currency& b : bills)
            out.push_back(scalar("SELECT Credits FROM Bills_a WHERE Bill_id = ?", {b}).toCurrency());
        return out;
    }
    long long openStays() {
        return count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = ? AND Checked_out = 0", {group});
    }
    Currency money(const std::string& sql, const db::Params& params = {}) {
        const db::Variant v = scalar(sql, params);
        return v.isNull() ? Currency() : v.toCurrency();
    }
    // Every bill's paid column is its live vouchers; the guest's ledger is the bills' cost less them;
    // the cashier's cash and the hotel's cash ledger are the cash vouchers alone.
    void expectFiguresAgree(Currency cash) {
        for (const Currency& b : bills)
            EXPECT_EQ(money("SELECT Credits FROM Bills_a WHERE Bill_id = ?", {b}),
                      money("SELECT SUM(Credits - Debits) FROM Vouchers WHERE Bill_id = ? AND Deleted = ? AND "
                            "Voucher_type IN (0, 1, 2)",
                            {b, false}))
                << "bill " << b.toString();
        const Currency cost = money("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = ?", {group});
        const Currency paid = money(
            "SELECT SUM(Credits - Debits) FROM Vouchers WHERE Cust_id = 9 AND Deleted = ? AND Voucher_type IN "
            "(0, 1, 2)",
            {false});
        EXPECT_EQ(money("SELECT SUM(End_debits - End_credits) FROM Cust_ledger WHERE Cust_id = 9"), cost - paid)
            << "the guest's ledger";
        EXPECT_EQ(money("SELECT SUM(End_debits - End_credits) FROM Cash_ledger WHERE Hotel_id = 1"), cash)
            << "the hotel's cash ledger";
        Currency box;
        ts().run([&] { box = CashAmount(m(), 1, 2, kFarDate); });
        EXPECT_EQ(box, cash) << "the cashier's cash";
    }

    struct Payment {
        std::vector<Currency> Bills;
        std::int64_t Cust, MainBill;
    };
    std::vector<Payment> payments;
    Currency group;
    std::vector<Currency> bills;
};

Currency sar(int amount) {
    return Currency::fromInt(amount);
}

// The walk: 1,000 paid, 690 charged. Nobody is asked to pay; the third room's 150 is taken from the
// first room's surplus, so no bill owes and the two over-paid bills hold the 310 the group is owed.
TEST_P(GroupSettlementTest, ACreditorGroupIsNotAskedToPayAndItsOverPaidBillsHoldThePayBack) {
    m().SetupData.AllowDues = true;
    checkInAndPay({500, 300, 200});
    ASSERT_EQ(dues(), (std::vector<Currency>{sar(0), sar(0), sar(380)}));
    TRentGroupCheckout* f = checkOutAll(true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(lastMessage(), "check out  Done");
    EXPECT_EQ(openStays(), 0);
    EXPECT_TRUE(payments.empty()) << "a group owed money back is asked for none";
    EXPECT_EQ(dues(), (std::vector<Currency>{sar(-80), sar(-230), sar(0)}));
    EXPECT_EQ(f->xLabel13.caption(), "Pay-back :");
    EXPECT_EQ(f->xTotalDue_.caption(), "310.00");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 2 AND Is_Transfer <> 0"), 2)
        << "the surplus moved as one linked pair";
    expectFiguresAgree(sar(1000));
}

// Without dues allowed the units' vouchers settle the net alone: the third room closes at once, and
// the outlays pay back 80 and 230.
TEST_P(GroupSettlementTest, WithoutDuesTheOutlaysPayBackOnlyThePayBack) {
    m().SetupData.AllowDues = false;
    checkInAndPay({500, 300, 200});
    ASSERT_NE(checkOutAll(true), nullptr);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr) << "nothing is collected";
    EXPECT_EQ(credits(), (std::vector<Currency>{sar(310), sar(460), sar(230)}))
        << "the third room's 150 came from the first room's surplus";
    EXPECT_EQ(openStays(), 2) << "the third room closed without a voucher";
    for (int i : {0, 1}) {
        TVoucherOutlay* v = shown<TVoucherOutlay>();
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->BillId, bills[i]);
        EXPECT_EQ(v->xCredits.currency(), i == 0 ? sar(80) : sar(230));
        ts().click(v->btnSave);
    }
    EXPECT_EQ(shown<TVoucherForm>(), nullptr);
    EXPECT_EQ(openStays(), 0);
    EXPECT_EQ(dues(), (std::vector<Currency>{sar(0), sar(0), sar(0)}));
    EXPECT_TRUE(payments.empty());
    expectFiguresAgree(sar(690));
}

// A group that owes on the whole: 600 paid, 690 charged. The first room's surplus of 230 settles the
// second room and part of the third, and the group is asked for its net 90 once: by one group payment,
// or without dues allowed by the third room's own voucher.
TEST_P(GroupSettlementTest, AGroupThatOwesIsAskedForItsNetDuesByOnePayment) {
    m().SetupData.AllowDues = true;
    checkInAndPay({500, 100});
    ASSERT_EQ(dues(), (std::vector<Currency>{sar(0), sar(320), sar(460)}));
    ASSERT_NE(checkOutAll(false), nullptr);
    EXPECT_EQ(openStays(), 0);
    EXPECT_EQ(dues(), (std::vector<Currency>{sar(0), sar(0), sar(90)}));
    TGrVoucherCollect* pay = shown<TGrVoucherCollect>();
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(pay->TotalDues, sar(90));
    EXPECT_EQ(pay->xCredits.currency(), sar(90));
    ts().click(pay->btnSave);
    EXPECT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 3);
    EXPECT_EQ(dues(), (std::vector<Currency>{sar(0), sar(0), sar(0)}));
    expectFiguresAgree(sar(690));
}

TEST_P(GroupSettlementTest, WithoutDuesTheOwingUnitsVoucherCollectsTheNetDues) {
    m().SetupData.AllowDues = false;
    checkInAndPay({500, 100});
    ASSERT_NE(checkOutAll(true), nullptr);
    EXPECT_EQ(openStays(), 1) << "the first two rooms closed without a voucher";
    EXPECT_EQ(credits(), (std::vector<Currency>{sar(230), sar(230), sar(140)}));
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->BillId, bills[2]);
    EXPECT_EQ(v->xCredits.currency(), sar(90));
    ts().click(v->btnSave);
    EXPECT_EQ(openStays(), 0);
    EXPECT_TRUE(payments.empty()) << "nothing left for a group payment";
    EXPECT_EQ(dues(), (std::vector<Currency>{sar(0), sar(0), sar(0)}));
    expectFiguresAgree(sar(690));
}

// A discount typed over the group is shared out over its bills before they close: the guest's ledger
// follows each bill's new total, so it ends at the bills' cost less what was paid.
TEST_P(GroupSettlementTest, ADiscountOverTheGroupMovesTheGuestsLedgerWithTheBills) {
    m().SetupData.AllowDues = true;
    checkInAndPay({500});
    ts().run([] { OpenCheckoutGroup(); });
    TRentGroupCheckout* f = shown<TRentGroupCheckout>();
    ASSERT_NE(f, nullptr);
    f->GroupPayment = [](TGrVoucherCallback, const std::vector<Currency>&, std::int64_t, std::int64_t, std::int64_t,
                         std::int64_t) {};
    ts().type(f->edDisc, "90");
    ts().click(f->btnCheckOut);
    TCheckoutUnitsSelect* p = shown<TCheckoutUnitsSelect>();
    ASSERT_NE(p, nullptr);
    ts().click(p->btnOKFinish);
    EXPECT_EQ(openStays(), 0);
    EXPECT_EQ(money("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = ?", {group}), sessiontest::money("586.5"))
        << "90 off with its tax";
    expectFiguresAgree(sar(500));
}

VW_INSTANTIATE_ENGINES(GroupSettlementTest);

}  // namespace
