#include "checkout/group_checkout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../shell/master_fixture.h"
#include "cash/voucher_collect.h"
#include "checkout/group_checkout_close.h"
#include "database/schema.h"
#include "foundation/dates.h"
#include "platform/web/user_error.h"
#include "reports/group_prints.h"
#include "session/bill_figures.h"
#include "session/group_dues.h"
#include "session/group_reservation_to_rent.h"
#include "session/number_lock.h"
#include "session/reservation_to_rent.h"
#include "session/tax_split.h"

using db::Currency;

namespace {

// Group rent 70 of customer 9 in hotel 1, at 09:05 on 1 July 2024: units 201, 202 and 203, each on
// its own bill (701, 702, 703) of the group's customer, as the group rent form writes them, from 29 June
// for three days at 100; nothing paid.
class GroupCheckoutTest : public mastertest::MasterFormTest {
protected:
    GroupCheckoutTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.AutoPreparing = true;
        m().SetupData.AllowDues = true;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'مفرد', 'Single', 0, 2)");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (1, 9, 'Guest 9', 0, 0)");
        exec(
            "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Cust_id, Freq, Rate, "
            "Date_in, Date_out, Time_in, Time_out) VALUES (1, 70, 20240629, 0, 9, 3, 100, 20240629, 20240702, 1500, "
            "1200)");
        for (int i = 1; i <= 3; ++i) {
            const std::string unit = "20" + std::to_string(i);
            const int bill = 700 + i;
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
                "Bill_id, Row_id) VALUES (1, ?, 1, 1, 1, 2, ?, 4, ?, 1)",
                {unit, i * 4, bill});
            exec(
                "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, "
                "Main_Bill_id) VALUES (1, ?, 20240629, 0, 9, 300, 0, 70)",
                {bill});
            exec(
                "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, "
                "Time_out, Rate_type, Rate, Freq, Cost, Checked_out, RentedCapacity, Calc_First_Day, Calc_last_Day, "
                "Main_Bill_id) VALUES (1, ?, 1, 9, ?, 20240629, 20240702, 1500, 1200, 0, 100, 3, 300, 0, 1, 1, 1, 70)",
                {bill, unit});
        }
        SetVoucherPrinter([this](int type, int id, bool) { receipts.push_back({type, id}); });
    }
    ~GroupCheckoutTest() override { SetVoucherPrinter({}); }
    // The group's invoice reads its lines with the schema's functions.
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    TRentGroupCheckout* open() {
        ts().run([] { OpenCheckoutGroup(); });
        TRentGroupCheckout* f = shown<TRentGroupCheckout>();
        if (f)
            f->GroupPayment = [this](TGrVoucherCallback, const std::vector<Currency>& bills, std::int64_t cust,
                                     std::int64_t mainBill, std::int64_t, std::int64_t) {
                payments.push_back({bills, cust, mainBill});
            };
        return f;
    }
    // Picks every open unit but those listed (by their row in the picker) and confirms.
    void checkOut(TRentGroupCheckout& f, std::vector<int> untick = {}) {
        ts().click(f.btnCheckOut);
        TCheckoutUnitsSelect* p = shown<TCheckoutUnitsSelect>();
        ASSERT_NE(p, nullptr);
        for (int row : untick) ts().fire(p->G, "dblclick", {{"row", row}});
        ts().click(p->btnOKFinish);
    }
    bool stayOpen(int bill) {
        return count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = ? AND Checked_out = 0", {bill}) == 1;
    }
    // Another desk of the hotel, user 3, on the same database.
    void joinAsOtherDesk(sessiontest::SessionHost& other) {
        other.connectTo(tdb_);
        other.m().CurrentHotelID = 1;
        other.m().LoggedIn = true;
        other.m().UserInfo.User_id = 3;
        other.m().SetupData = m().SetupData;
    }
    // The bill's stay closed at 09:05 on 1 July.
    static TCheckOutPost post(int bill) {
        TCheckOutPost p;
        p.BillId = Currency::fromInt(bill);
        p.RowId = 1;
        p.DateOut = 20240701;
        p.DateOutH = SwitchCalendarDate(20240701);
        p.TimeOut = 905;
        return p;
    }
    // Group reservation `group` of customer 9, booked on 20 June: one line of type 1 at `rate` (100 unless
    // given) for two nights from dateIn, and units 301 to 303, free, booked by its reservations group + 1 to
    // group + 3, the first with a deposit (its voucher 5) when one is given.
    void bookGroup(int group, int dateIn, int deposit = 0, int rate = 100) {
        const int dateOut = IncDaysDateInt(dateIn, 2);
        exec(
            "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
            "Voucher_id, Cust_id, RequiredCapacity, RequiredRentedUnits, Freq, Rate_type, Date_in, Date_out, "
            "Total_Cost, Credits, GrVoucher_id) VALUES (1, ?, 20240620, 0, 1000, 0, 9, 3, 3, 2, 0, ?, ?, 600, 0, 0)",
            {group, dateIn, dateOut});
        exec(
            "INSERT INTO Reservations_Group (Hotel_id, Main_Trans_id, Main_Trans_Row, Trans_date, Trans_dateH, "
            "Trans_time, Voucher_id, Cust_id, RequiredCapacity, RequiredRentedUnits, Unit_Type, Date_in, Date_out, "
            "Rate, Freq, Credits) VALUES (1, ?, 1, 20240620, 0, 1000, 0, 9, 3, 3, 1, ?, ?, ?, 2, 0)",
            {group, dateIn, dateOut, rate});
        for (int i = 1; i <= 3; ++i) {
            const std::string unit = "30" + std::to_string(i);
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Rate_day, "
                "RMax_day) VALUES (1, ?, 1, 0, 1, 2, 100, 200)",
                {unit});
            exec(
                "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
                "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Rate_Extra_Day, "
                "Rate_Decreased_Day, Credits, Voucher_id, Main_Trans_id, Main_Trans_Row, Converted_TRent, Deleted) "
                "VALUES (1, ?, 20240620, 0, 1000, 9, 1, ?, ?, ?, 0, ?, 2, ?, ?, ?, ?, ?, 1, 0, 0)",
                {group + i, unit, dateIn, dateOut, rate, rate, rate, i == 1 ? deposit : 0,
                 i == 1 && deposit > 0 ? 5 : 0, group});
        }
    }
    // Group reservation 90 booked at `rate` (bookGroup) and turned into a group rent at 09:05 on 29 June;
    // the group rent's number.
    Currency convertedGroup(int rate) {
        bookGroup(90, 20240629, 0, rate);
        const ClockFunction back = SetClock([] { return sessiontest::moment(2024, 6, 29, 9, 5); });
        Currency group;
        ts().run([&] { group = GroupReservationToGroupRent(m(), 1, 2, Currency::fromInt(90)); });
        SetClock(back);
        EXPECT_NE(group, Currency()) << m().LastErrorMsg;
        return group;
    }
    // The guests' balances as their ledgers leave them.
    Currency ledger() { return scalar("SELECT SUM(Debits - Credits) FROM Customers").toCurrency(); }
    Currency billTotals() { return scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = 70").toCurrency(); }

    struct Payment {
        std::vector<Currency> Bills;
        std::int64_t Cust, MainBill;
    };
    std::vector<Payment> payments;
    std::vector<std::pair<int, int>> receipts;
};

// Two of three units leave: their stays, bills and units close and the ledger follows the bills, while
// the group stays open with its planned moment out; what the group owes goes to one payment over the
// group's bills. The last unit then closes the header with it.
TEST_P(GroupCheckoutTest, TwoUnitsLeaveThenTheLastClosesTheGroup) {
    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lblCount.caption(), "(3)Room");
    EXPECT_EQ(f->xMain_Bill_id.text(), "70");
    const Currency before = billTotals();

    checkOut(*f, {2});
    EXPECT_FALSE(stayOpen(701));
    EXPECT_FALSE(stayOpen(702));
    EXPECT_TRUE(stayOpen(703));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Checked_out <> 0"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 3 AND Bill_id = 0 AND Row_id = 0"), 2)
        << "the two units are preparing";
    EXPECT_EQ(ledger(), billTotals() - before) << "the ledger moved by the change of the closed bills";
    EXPECT_LT(billTotals(), before) << "two days used of three";
    EXPECT_EQ(scalar("SELECT Date_out FROM Bills_AMainGroups WHERE Main_Bill_id = 70").toInt(), 20240702)
        << "the group is still open";
    EXPECT_EQ(f->lblCount.caption(), "(1)Room");
    EXPECT_EQ(lastMessage(), "check out  Done");
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_TRUE(payments[0].Bills.empty()) << "the group's bills, not a list";
    EXPECT_EQ(payments[0].Cust, 9);
    EXPECT_EQ(payments[0].MainBill, 70);

    checkOut(*f);
    EXPECT_FALSE(stayOpen(703));
    EXPECT_EQ(f->lblCount.caption(), "(0)Room");
    const db::Recordset header =
        conn().query("SELECT Date_out, Time_out, Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = 70");
    EXPECT_EQ(header.field("Date_out").toInt(), 20240701);
    EXPECT_EQ(header.field("Time_out").toInt(), 905);
    EXPECT_EQ(header.field("Total_Cost").toCurrency(), scalar("SELECT SUM(Rate * Freq) FROM Bills_b").toCurrency());
    ts().run([&] { f->LoadGroupList(); });
    EXPECT_TRUE(f->dbMain.isEmpty()) << "a closed group leaves the list";
}

// A unit whose closing fails half-way is left whole and named; the others close.
TEST_P(GroupCheckoutTest, AUnitThatFailsStaysOpenAndTheOthersClose) {
    if (GetParam() == "postgres") {
        exec(
            "CREATE FUNCTION refuse_202() RETURNS trigger AS $$ BEGIN "
            "IF OLD.Unit_id = '202' THEN RAISE EXCEPTION 'unit 202 is locked'; END IF; RETURN NEW; END $$ "
            "LANGUAGE plpgsql");
        exec("CREATE TRIGGER refuse_202 BEFORE UPDATE ON Units FOR EACH ROW EXECUTE FUNCTION refuse_202()");
    } else {
        exec(
            "CREATE TRIGGER refuse_202 BEFORE UPDATE ON Units WHEN OLD.Unit_id = '202' "
            "BEGIN SELECT RAISE(ABORT, 'unit 202 is locked'); END");
    }
    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    checkOut(*f);
    EXPECT_FALSE(stayOpen(701));
    EXPECT_FALSE(stayOpen(703));
    EXPECT_TRUE(stayOpen(702));
    EXPECT_EQ(count("SELECT Checked_out FROM Bills_a WHERE Bill_id = 702"), 0);
    EXPECT_EQ(scalar("SELECT Date_out FROM Bills_b WHERE Bill_id = 702").toInt(), 20240702)
        << "nothing of the unit stays written";
    EXPECT_EQ(ledger(), billTotals() - Currency::fromInt(900)) << "only the closed bills moved the ledger";
    EXPECT_EQ(count("SELECT Status_id FROM Units WHERE Unit_id = '202'"), 1);
    EXPECT_EQ(f->Failures().size(), 1u);
    const std::string text = lastMessage();
    EXPECT_NE(text.find("202: "), std::string::npos) << text;
    EXPECT_NE(text.find("unit 202 is locked"), std::string::npos) << text;
    EXPECT_EQ(f->lblCount.caption(), "(1)Room");
    EXPECT_EQ(scalar("SELECT Date_out FROM Bills_AMainGroups WHERE Main_Bill_id = 70").toInt(), 20240702);
}

// Without dues allowed, a unit whose bill owes opens the collection voucher and closes with its save;
// a unit paid up closes at once; leaving the voucher leaves its unit open.
TEST_P(GroupCheckoutTest, DuesOfAUnitAreSettledByTheVoucherThatClosesIt) {
    m().SetupData.AllowDues = false;
    Currency due;
    ts().run([&] { due = PreviewCheckOut(m(), post(701)).Remaining; });
    ASSERT_GT(due, Currency());
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) VALUES (1, 0, 1, 20240629, 9, 701, 0, ?, 2, 1, "
        "0, 0, 0)",
        {due});
    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    checkOut(*f);
    EXPECT_FALSE(stayOpen(701)) << "paid up: closed at once";
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->BillId, Currency::fromInt(702));
    EXPECT_EQ(v->xCredits.currency(), due);
    EXPECT_TRUE(stayOpen(702)) << "nothing closes before the money is taken";
    ts().click(v->btnSave);
    EXPECT_FALSE(stayOpen(702));
    EXPECT_EQ(receipts, (std::vector<std::pair<int, int>>{{0, 2}})) << "the collection's receipt";
    EXPECT_EQ(scalar("SELECT Total_cost - Credits FROM Bills_a WHERE Bill_id = 702").toCurrency(), Currency());

    v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->BillId, Currency::fromInt(703));
    ts().click(v->btnClose);
    EXPECT_TRUE(stayOpen(703));
    const std::string text = lastMessage();
    EXPECT_NE(text.find("203: Cannot do checkout with remaining dues"), std::string::npos) << text;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers"), 2);
}

// A pay-back goes to the outlay voucher; a clerk who may not open it hears so, and the unit stays open
// while the run still ends.
TEST_P(GroupCheckoutTest, AVoucherThatCannotOpenLeavesItsUnitOpenAndEndsTheRun) {
    m().SetupData.AllowDues = false;
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) VALUES (1, 0, 1, 20240629, 9, 702, 0, 1000, 2, "
        "1, 0, 0, 0)");
    permissions({mastertest::rights(kCheckoutGroupScreen, true), mastertest::rights("Voucher_Outlay", false)});
    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    checkOut(*f, {0, 2});
    EXPECT_TRUE(stayOpen(702));
    EXPECT_EQ(shown<TVoucherForm>(), nullptr);
    const std::string text = lastMessage();
    EXPECT_EQ(text.rfind("check out  Done", 0), 0u) << text;
    EXPECT_NE(text.find("202: Cannot do checkout with remaining dues"), std::string::npos) << text;
}

// Two clerks at once: one unit closed by both closes once; of the group's last two units closed one
// by each, the later closing closes the group.
TEST_P(GroupCheckoutTest, TwoSessionsCloseAUnitOnceAndTheGroupWithItsLastUnit) {
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    joinAsOtherDesk(other);
    auto race = [&](int billA, int billB) {
        std::string whyA, whyB;
        std::atomic<int> ready{0};
        auto close = [&](TUniMainModule& mm, int bill, std::string& why) {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            try {
                CloseGroupUnit(mm, Currency::fromInt(70), post(bill), true);
            } catch (const web::UserError& e) {
                why = e.english();
            }
        };
        std::thread a([&] { ts().run([&] { close(m(), billA, whyA); }); });
        std::thread b([&] { other.run([&] { close(other.m(), billB, whyB); }); });
        a.join();
        b.join();
        return whyA + "|" + whyB;
    };
    const std::string same = race(701, 701);
    EXPECT_TRUE(same == "This stay is checked out already.|" || same == "|This stay is checked out already.") << same;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Checked_out <> 0"), 1);

    // The other clerk's closing of 703 is still uncommitted when this one closes 702, the group's
    // last unit besides it: the later closing must see the earlier one and close the group.
    std::string why = "-";
    other.run([&] {
        db::Connection& c = *other.m().Conn.Connection();
        db::Transaction tx(c);
        EXPECT_FALSE(PostGroupUnit(other.m(), c, Currency::fromInt(70), post(703), true).GroupClosed);
        std::thread a([&] {
            ts().run([&] {
                try {
                    why = CloseGroupUnit(m(), Currency::fromInt(70), post(702), true).GroupClosed ? "" : "not last";
                } catch (const web::UserError& e) {
                    why = e.english();
                }
            });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tx.commit();
        a.join();
    });
    EXPECT_EQ(why, "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Checked_out = 0"), 0);
    EXPECT_EQ(scalar("SELECT Date_out FROM Bills_AMainGroups WHERE Main_Bill_id = 70").toInt(), 20240701);
    EXPECT_EQ(ledger(), billTotals() - Currency::fromInt(900)) << "each bill moved the ledger once";
}

// Another desk holds the hotel and then writes the group's totals, as a payment or the board's
// extension on another of the group's bills does: a closing begun meanwhile waits for the hotel before
// it holds the group's header, so both come through, one after the other.
TEST_P(GroupCheckoutTest, AClosingTakesTheHotelBeforeTheGroupsHeader) {
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    joinAsOtherDesk(other);
    std::string closing = "-", totals = "-";
    other.run([&] {
        db::Connection& c = *other.m().Conn.Connection();
        try {
            db::Transaction tx(c);
            LockHotelForNumbers(c, 1);
            std::thread a([&] {
                ts().run([&] {
                    try {
                        CloseGroupUnit(m(), Currency::fromInt(70), post(701), true);
                        closing.clear();
                    } catch (const web::UserError& e) {
                        closing = e.english();
                    }
                });
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            try {
                WriteGroupRentTotals(other.m(), c, 1, Currency::fromInt(70));
                tx.commit();
                totals.clear();
            } catch (const std::exception& e) {
                totals = e.what();
            }
            a.join();
        } catch (const std::exception& e) {
            totals = e.what();
        }
    });
    EXPECT_EQ(totals, "");
    EXPECT_EQ(closing, "");
    EXPECT_FALSE(stayOpen(701));
}

// The right to edit the group is checked by the check-out itself; without it nothing is picked.
// The group came when its lines say: a header an earlier build saved apart from them (its arrival typed on
// to the 5th) neither stops the check-out with "New check out date is incorrect" nor counts at all.
TEST_P(GroupCheckoutTest, AHeaderSavedApartFromItsLinesIsJudgedByItsLines) {
    exec(
        "INSERT INTO Bills_AGroups (Hotel_id, Main_Bill_id, Main_Row_id, Unit_type, Bill_date, Bill_dateH, Cust_id, "
        "Date_in, Date_out, Time_in, Time_out, Rate_type, Rate, Freq, Cost, RequiredRentedUnits) VALUES (1, 70, 1, 1, "
        "20240629, 0, 9, 20240629, 20240702, 1500, 1200, 0, 100, 3, 300, 3)");
    exec("UPDATE Bills_AMainGroups SET Date_in = 20240705, Freq = 1, Rate_type = 1, Date_out = 20240712");
    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    checkOut(*f);
    EXPECT_EQ(lastMessage(), "check out  Done");
    for (int bill : {701, 702, 703}) EXPECT_FALSE(stayOpen(bill)) << bill;
}

TEST_P(GroupCheckoutTest, CheckOutNeedsTheEditRight) {
    permissions({mastertest::rights(kCheckoutGroupScreen, true, true, false, true)});
    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnCheckOut);
    EXPECT_EQ(shown<TCheckoutUnitsSelect>(), nullptr);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    ts().run([&] { f->CheckOutGroupUnits({{{1, false, "201", Currency::fromInt(701), 1}}}); });
    EXPECT_TRUE(stayOpen(701));
}

// The walk of a group in a hotel whose prices include their taxes: three units booked for two nights at
// 100, converted on 29 June, a deposit on the first booking and a payment on each of the two others, and the
// check-out on 1 July. The summary of "Calc Dues" is what the check-out then books and what the group's
// invoice prints, every figure with its two decimals.
TEST_P(GroupCheckoutTest, TheSummaryOfAGroupWhosePricesIncludeTheirTaxesIsWhatItsCheckOutBooks) {
    m().SetupData.RoomCost_include_taxs = true;
    m().SetupData.Taxpercentage = Currency::fromInt(15);
    bookGroup(90, 20240629, 500);
    // The deposit of the first booking.
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) VALUES (1, 0, 5, 20240620, 9, -91, 0, 500, 0, 2, "
        "0, 0, 0)");
    const ClockFunction back = SetClock([] { return sessiontest::moment(2024, 6, 29, 9, 5); });
    Currency group;
    ts().run([&] { group = GroupReservationToGroupRent(m(), 1, 2, Currency::fromInt(90)); });
    ASSERT_NE(group, Currency()) << m().LastErrorMsg;
    SetClock(back);
    const db::Recordset bills =
        conn().query("SELECT Bill_id FROM Bills_a WHERE Main_Bill_id = ? ORDER BY Bill_id", {group});
    ASSERT_EQ(bills.recordCount(), 3u);
    // A payment on each of the two other bills.
    int voucher = 5;
    for (const auto& [row, amount] : {std::pair{1, "300"}, {2, "333.63"}}) {
        const Currency bill = bills.value(row, 0).toCurrency();
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) VALUES (1, 0, ?, 20240630, 9, ?, 0, "
            "?, 0, 2, 0, 0, 0)",
            {++voucher, bill, sessiontest::money(amount)});
        ts().run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, bill)); });
    }

    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    ts().run([&] { f->FindGroup(group.truncated()); });
    ts().click(f->btnCalcDues);
    EXPECT_EQ(f->xTotalCost_a_.caption(), "Total cost : 600.00");
    EXPECT_EQ(f->xTotalCost_b_.caption(), "Rental cost : 521.73");
    EXPECT_EQ(f->xTax.caption(), "Tax : 78.27 ( 15 %)");
    EXPECT_EQ(f->xTotalCredits_.caption(), "Credits : 1,133.63");
    EXPECT_EQ(f->xLabel13.caption(), "Pay-back :");
    EXPECT_EQ(f->xTotalDue_.caption(), "533.63");

    checkOut(*f);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = ? AND Checked_out = 0", {group}), 0);
    EXPECT_EQ(scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = ?", {group}).toCurrency(),
              Currency::fromInt(600))
        << "three units for two nights at 100";
    std::optional<TGroupRentInvoice> invoice;
    ts().run([&] { invoice = GroupRentInvoiceData(group.truncated()); });
    ASSERT_TRUE(invoice) << lastMessage();
    auto variable = [&](const char* name) {
        for (const auto& [key, value] : invoice->Variables)
            if (key == name) return value.toCurrency();
        return Currency::fromInt(-1);
    };
    EXPECT_EQ(variable("RentCost"), Currency::fromInt(600));
    EXPECT_EQ(variable("AddedTaxamount"), sessiontest::money("78.27"));
    EXPECT_EQ(variable("RentDue"), -sessiontest::money("533.63"));
}

// The group's discount is whole halalas from 0 to the group's rent, which its bills share: anything else is
// refused naming the box, as the box is left and as the figures are asked for, and no bill takes a share
// of it. Where the prices include their taxes (three rooms at 242 for two nights, each divided on its own),
// the rent is what the guests pay for it, 726.00, and the whole of it discounted leaves every tax at 0.00,
// as the check-out then books it.
TEST_P(GroupCheckoutTest, TheGroupsDiscountIsWholeHalalasUpToItsRent) {
    m().SetupData.RoomCost_include_taxs = true;
    m().SetupData.Taxpercentage = Currency::fromInt(15);
    const Currency group = convertedGroup(121);
    ASSERT_NE(group, Currency());
    auto discounts = [&] {
        return scalar("SELECT SUM(Special_disc) FROM Bills_a WHERE Main_Bill_id = ?", {group}).toCurrency();
    };

    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    ts().run([&] { f->FindGroup(group.truncated()); });
    ts().click(f->btnCalcDues);
    EXPECT_EQ(f->xTotalCost_b_.caption(), "Rental cost : 631.29");
    const std::string range = "The value of \"Discount with taxes :\" must be between 0 and 726.";
    const std::pair<const char*, std::string> refused[] = {
        {"-50", range},
        {"726.01", range},
        {"10,00", "\"Discount with taxes\" takes a number: \"10,00\" was not taken."},
        {"10.005",
         "\"Discount with taxes\" takes at most two decimals (halalas): 10.005 cannot be kept. Correct the amount."},
    };
    for (const auto& [typed, why] : refused) {
        SCOPED_TRACE(typed);
        ts().type(f->edDisc, typed).fire(f->edDisc, "change");
        EXPECT_EQ(lastMessage(), why);
        EXPECT_EQ(discounts(), Currency());
    }
    // The session's own walk refuses them too, before any bill takes a share.
    for (const char* given : {"-50", "726.01", "10.005"}) {
        SCOPED_TRACE(given);
        std::string why;
        ts().run([&] {
            TGroupDues d;
            try {
                CalcGroupDues(m(), 1, 2, group, sessiontest::money(given), 20240701, 905, true, d);
            } catch (const web::UserError& e) {
                why = e.english();
            }
        });
        EXPECT_NE(why.find("\"Discount"), std::string::npos) << why;
        EXPECT_EQ(discounts(), Currency());
    }

    ts().type(f->edDisc, "726").fire(f->edDisc, "change");
    EXPECT_EQ(f->xTotalCost_D_.caption(), "Net: 0.00");
    EXPECT_EQ(f->xTax.caption(), "Tax : 0.00 ( 15 %)");
    EXPECT_EQ(f->xTotalCost_a_.caption(), "Total cost : 0.00");
    checkOut(*f);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = ? AND Checked_out = 0", {group}), 0);
    // Each bill keeps its 242 as a rate is kept.
    EXPECT_EQ(discounts(), StayRate({{Currency::fromInt(15), {}, {}}, true}, Currency::fromInt(242)) * 3);
    EXPECT_EQ(scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = ?", {group}).toCurrency(), Currency());
    EXPECT_EQ(scalar("SELECT SUM(Added_Tax_amount) FROM Bills_a WHERE Main_Bill_id = ?", {group}).toCurrency(),
              Currency());
}

// A discount over a group of three rooms of 200.00 each (two days, VAT 15 %, municipality 2.5 %) goes to its
// bills in turn. Where prices include their taxes it comes off what the guests pay, up to the 600.00 the
// group pays, as its label says: 50 leaves the first bill 150.00 with the taxes of 150.00 and the group
// 550.00. Where they exclude them it comes off before the taxes: the first bill's 200 becomes 150 with its
// taxes added. The check-out books each bill, the guest's ledger and the group's invoice at those figures.
TEST_P(GroupCheckoutTest, WherePricesIncludeTheirTaxesTheGroupsDiscountComesOffWhatTheGroupPays) {
    m().SetupData.Taxpercentage = Currency::fromInt(15);
    m().SetupData.TaxbaladyPercent = sessiontest::money("2.5");
    m().SetupData.RoomCost_include_taxs = true;
    const Currency included = convertedGroup(100);
    ASSERT_NE(included, Currency());
    const struct {
        bool included;
        Currency group;
        const char *label, *labelA;
        const char *total, *first, *vat, *fee, *other, *discounts;
    } cases[] = {
        {true, included, "Discount with taxes :", "الخصم مع الضرائب :", "550.00", "150", "19.15", "3.19", "200",
         "42.55"},
        {false, Currency::fromInt(70), "Discount :", "الخصم :", "646.25", "176.25", "22.5", "3.75", "235", "50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.included ? "included" : "excluded");
        m().SetupData.RoomCost_include_taxs = c.included;
        auto sum = [&](const char* column) {
            return scalar("SELECT SUM(" + std::string(column) + ") FROM Bills_a WHERE Main_Bill_id = ?", {c.group})
                .toCurrency();
        };
        const Currency ledgerBefore = ledger(), totalsBefore = sum("Total_cost");
        for (const bool arabic : {true, false}) {
            m().IsRTL = arabic;
            ts().run([&] { ts().session().setArabic(arabic); });
            TRentGroupCheckout* f = open();
            ASSERT_NE(f, nullptr);
            ts().run([&] { f->FindGroup(c.group.truncated()); });
            ts().click(f->btnCalcDues);
            EXPECT_EQ(f->edDisc.label(), arabic ? c.labelA : c.label);
            EXPECT_EQ(f->edDisc.maximum().value_or(Currency()), Currency::fromInt(600));
            if (arabic) {
                ts().click(f->btnClose);
                continue;
            }
            ts().type(f->edDisc, "600.01").fire(f->edDisc, "change");
            EXPECT_NE(lastMessage().find(c.label), std::string::npos) << lastMessage();
            EXPECT_NE(lastMessage().find("600"), std::string::npos) << lastMessage();
            ts().type(f->edDisc, "50").fire(f->edDisc, "change");
            EXPECT_EQ(f->xTotalCost_a_.caption(), std::string("Total cost : ") + c.total);
            EXPECT_EQ(sum("Special_disc"), Currency()) << "nothing is shared before the check-out";
            checkOut(*f);
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = ? AND Checked_out = 0", {c.group}), 0);
        const db::Recordset bills = conn().query(
            "SELECT Total_cost, Added_Tax_amount, Tax_Balady_amount FROM Bills_a WHERE Main_Bill_id = ? ORDER BY "
            "Bill_id",
            {c.group});
        ASSERT_EQ(bills.recordCount(), 3u);
        EXPECT_EQ(bills.value(0, 0).toCurrency(), sessiontest::money(c.first));
        EXPECT_EQ(bills.value(0, 1).toCurrency(), sessiontest::money(c.vat));
        EXPECT_EQ(bills.value(0, 2).toCurrency(), sessiontest::money(c.fee));
        for (std::size_t other : {1u, 2u}) EXPECT_EQ(bills.value(other, 0).toCurrency(), sessiontest::money(c.other));
        EXPECT_EQ(sum("Total_cost"), sessiontest::money(c.total));
        EXPECT_EQ(ledger() - ledgerBefore, sum("Total_cost") - totalsBefore) << "the ledger follows the bills";
        std::optional<TGroupRentInvoice> invoice;
        ts().run([&] { invoice = GroupRentInvoiceData(c.group.truncated()); });
        ASSERT_TRUE(invoice) << lastMessage();
        auto variable = [&](const char* name) {
            for (const auto& [key, value] : invoice->Variables)
                if (key == name) return value.toCurrency();
            return Currency::fromInt(-1);
        };
        EXPECT_EQ(variable("RentCost"), sessiontest::money(c.total));
        EXPECT_EQ(variable("Discounts"), sessiontest::money(c.discounts));
    }
}

// A group whose guests come in by three roads: the first alone, from the desk's Check in of his booking;
// the second by the group's conversion, which leaves the third while another guest still holds his room;
// the third alone once that guest has left. Group reservation 70 shares its number with group rent 70 of
// another group, which keeps its three rooms and its dues. The three guests are one group rent at its
// check-out, its dues and its invoice.
TEST_P(GroupCheckoutTest, AGroupsGuestsAreOneGroupAtItsCheckOutWheneverTheyCameIn) {
    m().SetupData.RoomHasSingleBillCustomer = true;
    bookGroup(70, 20240701);
    TRentGroupCheckout* f = open();
    ASSERT_NE(f, nullptr);
    // What the check-out shows of a group: its rooms and its dues now.
    auto checkOutOf = [&](Currency group) {
        ts().run([&] { f->LoadGroupList(); });
        ts().run([&] { f->FindGroup(group.truncated()); });
        ts().click(f->btnCalcDues);
        return f->lblCount.caption() + " " + f->xTotalCost_a_.caption();
    };
    const std::string other = checkOutOf(Currency::fromInt(70));
    EXPECT_EQ(other, "(3)Room Total cost : 600.00");
    auto convertAlone = [&](int trans) {
        Currency bill;
        ts().run([&] { bill = ReservationToRent(m(), 1, 2, Currency::fromInt(trans), false); });
        ASSERT_GT(bill, Currency()) << m().LastErrorMsg;
    };

    convertAlone(71);
    EXPECT_EQ(checkOutOf(Currency::fromInt(70)), other) << "the other group's rent keeps its rooms and its dues";

    // Another guest's stay holds 303 when the group converts.
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 900, 20240630, 0, 9)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
        "RentedCapacity, Checked_out) VALUES (1, 900, 1, 9, '303', 20240630, 1500, 20240701, 1200, 1, 0)");
    Currency group;
    ts().run([&] { group = GroupReservationToGroupRent(m(), 1, 2, Currency::fromInt(70)); });
    ASSERT_EQ(group, Currency::fromInt(71)) << "the rent the first guest's conversion made";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 73 AND Converted_TRent = 0"), 1);
    exec("UPDATE Bills_b SET Checked_out = 1 WHERE Bill_id = 900");
    convertAlone(73);

    EXPECT_EQ(checkOutOf(Currency::fromInt(70)), other);
    EXPECT_EQ(checkOutOf(group), "(3)Room Total cost : 300.00") << "one day of each of the three";
    std::optional<TGroupRentInvoice> invoice;
    ts().run([&] { invoice = GroupRentInvoiceData(group.truncated()); });
    ASSERT_TRUE(invoice) << lastMessage();
    for (const auto& [key, value] : invoice->Variables) {
        if (key == "RentCost") {
            EXPECT_EQ(value.toCurrency(), Currency::fromInt(600)) << "three stays of two nights";
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups"), 2);
}

VW_INSTANTIATE_ENGINES(GroupCheckoutTest);

}  // namespace
