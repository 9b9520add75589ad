#include "cash/group_vouchers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "board/refusing_connection.h"
#include "cash/voucher_book.h"
#include "cash/vouchers_preview.h"
#include "cash_fixture.h"
#include "database/schema.h"
#include "platform/web/user_error.h"
#include "reports/shift_reports.h"
#include "reports/vouchers_list_print.h"
#include "session/balance_texts.h"
#include "session/cash_books.h"
#include "session/reservation_to_rent.h"

using cashtest::money;

namespace {

class GroupVoucherTest : public cashtest::CashTest {
protected:
    // The receipt's date texts come from a routine of the database.
    static void SetUpTestSuite() { registerSchemaFunctions(); }
    GroupVoucherTest() {
        // Bill 10 is the fixture's (250 due); these make dues of 100, 50 and 30 in date order, and one
        // bill that owes the guest 40.
        exec("UPDATE Bills_a SET Total_Cost = 100, Bill_date = 20240702 WHERE Bill_id = 10");
        addBill(11, 20240703, 80, 30);
        addBill(12, 20240704, 30, 0);
        addBill(13, 20240701, 60, 100);
    }
    void addBill(int id, int date, int cost, int credits, int cust = 5) {
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
            "VALUES (1, ?, ?, 0, ?, ?, ?)",
            {id, date, cust, cost, credits});
    }
    void addReservation(const char* table, int hotel, int trans, int rate, int freq, int credits, int group,
                        int chain = 0) {
        exec(std::string("INSERT INTO ") + table +
                 " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, Rate, Freq, Credits, "
                 "Main_Trans_id, Unique_Trans_ID, "
                 "Deleted, Converted_TRent) VALUES (?, ?, 20240701, 0, 0, 0, 5, ?, ?, ?, ?, ?, ?, ?)",
             {hotel, trans, rate, freq, credits, group, chain, false, false});
    }

    TGrVoucherCollect* open(std::vector<db::Currency> bills, std::int64_t cust = 0, std::int64_t mainBill = 0,
                            std::int64_t mainTrans = 0, std::int64_t chain = 0) {
        ts().run([&] {
            OpenGrVoucherCollect(
                [this](int result, int id) {
                    closedWith = result;
                    closedId = id;
                },
                bills, cust, mainBill, mainTrans, chain);
        });
        return shown<TGrVoucherCollect>();
    }
    void save(TGrVoucherCollect& f, const std::vector<std::pair<std::string, db::Variant>>& values) {
        ts().run([&] {
            for (const auto& [field, value] : values) f.db.setField(field, value);
        });
        ts().click(f.btnSave);
    }
    // A payment without the dialog, as a cashier of this session would save it: "" or the refusal.
    std::string pay(sessiontest::SessionHost& s, const TGrVoucherTarget& t, int amount, int payMethod = kPayCash) {
        std::string refusal;
        s.run([&] {
            TGrVoucher g;
            g.Hotel_id = 1;
            g.Voucher_date = 20240705;
            g.Voucher_time = 1430;
            g.User_id = 2;
            g.Cust_id = db::Currency::fromInt(5);
            g.Credits = db::Currency::fromInt(amount);
            g.Pay_method = payMethod;
            g.Card_type = 1;
            try {
                SaveGrVoucher(s.m(), t, g);
            } catch (const web::UserError& e) {
                refusal = e.what();
            }
        });
        return refusal;
    }
    // "bill:credits" of the children of a grouping voucher, in number order.
    std::string children(int hotel, int parent) {
        db::Recordset rs = conn().query(
            "SELECT Bill_id, Credits FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = 0 AND Parent_Voucher_id = ? "
            "ORDER BY Voucher_id",
            {hotel, parent});
        std::string out;
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            out += (out.empty() ? "" : " ") + rs.value(r, 0).toCurrency().toString() + ":" +
                   rs.value(r, 1).toCurrency().toString();
        return out;
    }
    db::Currency resCredits(const char* table, int hotel, int trans) {
        return scalar(std::string("SELECT Credits FROM ") + table + " WHERE Hotel_id = ? AND Trans_id = ?",
                      {hotel, trans})
            .toCurrency();
    }

    int closedWith = -1;
    int closedId = 0;
};

std::vector<db::Currency> ids(std::initializer_list<int> list) {
    std::vector<db::Currency> out;
    for (int i : list) out.push_back(db::Currency::fromInt(i));
    return out;
}

}  // namespace

TEST_P(GroupVoucherTest, APaymentOverBillsFillsThemInDateOrderAndBooksEachChildOnce) {
    TGrVoucherCollect* f = open(ids({10, 11, 12, 13}), 5);
    ASSERT_NE(f, nullptr);
    // 100 + 50 + 30 - 40: the bill that owes money back lowers the total.
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Credits")), money("140")) << "the total dues proposed";
    save(*f, {{"Credits", 141}});
    EXPECT_EQ(lastMessage(), "Credits is greater than dues");
    EXPECT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 0);

    save(*f, {{"Credits", 120}, {"Remarks", "group"}});
    ASSERT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 1) << lastMessage();
    EXPECT_FALSE(f->db.editing()) << "the dialog stays with the saved row";
    EXPECT_EQ(children(1, 1), "10:100 11:20") << "bill 12 is not reached, bill 13 owes money back";
    EXPECT_EQ(billCredits(10), money("100"));
    EXPECT_EQ(billCredits(11), money("50"));
    EXPECT_EQ(billCredits(12), db::Currency());
    EXPECT_EQ(billCredits(13), money("100"));
    EXPECT_EQ(custLedger(), "0/120");
    EXPECT_EQ(cashLedger(), "120/0");
    EXPECT_EQ(scalar("SELECT Remarks FROM Vouchers WHERE Voucher_id = 1").toString(),
              "Related to Grouping Voucher (1).");
    EXPECT_EQ(scalar("SELECT Credits FROM GrVouchers WHERE GrVoucher_id = 1").toCurrency(), money("120"));
    EXPECT_EQ(scalar("SELECT Cust_id FROM GrVouchers WHERE GrVoucher_id = 1").toCurrency(), money("5"));

    ts().click(f->btnClose);
    EXPECT_EQ(closedWith, web::mrOk);
    EXPECT_EQ(closedId, 1);

    // With bill 13 out of the group, its total paid leaves every bill with dues at 0.
    EXPECT_EQ(pay(*this, {ids({10, 11, 12, 13}), {}, {}, {}, {}}, 21), "Credits is greater than dues");
    EXPECT_EQ(pay(*this, {ids({10, 11, 12}), {}, {}, {}, {}}, 30 + 30), "");
    EXPECT_EQ(billCredits(11), money("80"));
    EXPECT_EQ(billCredits(12), money("30"));
    EXPECT_EQ(children(1, 2), "11:30 12:30");
}

TEST_P(GroupVoucherTest, RefusalsLeaveNothingWrittenAndTheRowOpen) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, db::Variant>> values;
        const char* refusal;
    } cases[] = {
        {"zero", {{"Credits", 0}}, "Incorrect amount of money."},
        {"negative", {{"Credits", -5}}, "Incorrect amount of money."},
        {"cheque without bank",
         {{"Credits", 10}, {"Pay_method", 1}, {"Check_id", "7"}, {"Check_date", 20240801}},
         "Please enter all cheque information correctly."},
        {"card without type", {{"Credits", 10}, {"Pay_method", 2}}, "Please enter credit card information correctly."},
    };
    TGrVoucherCollect* f = open(ids({10}), 5);
    ASSERT_NE(f, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save(*f, c.values);
        EXPECT_EQ(lastMessage(), c.refusal);
        EXPECT_TRUE(f->db.editing());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 0);
    EXPECT_EQ(vouchers(), 0);
    ts().click(f->btnCancel);
    EXPECT_EQ(closedWith, web::mrCancel) << "a cancelled payment closes the dialog";
    EXPECT_EQ(closedId, -1);

    // Neither customer nor bills: refused before any dialog.
    closedWith = -1;
    EXPECT_EQ(open({}, 0), nullptr);
    EXPECT_EQ(lastMessage(), "Please choose customer.");
    EXPECT_EQ(closedWith, -1);
    // A customer who owes nothing: the dialog shows without a row to save.
    exec("UPDATE Bills_a SET Credits = Total_Cost");
    f = open({}, 5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(lastMessage(), "No Dues For This Customer.");
    EXPECT_FALSE(f->db.editing());
    EXPECT_FALSE(f->btnSave.enabled());
}

TEST_P(GroupVoucherTest, AGroupReservationPaysItsReservationsThenItsBackupsAndCreditsTheGroup) {
    exec(
        "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id, "
        "Cust_id, Credits) VALUES (1, 7, 20240701, 0, 0, 0, 5, 0)");
    addReservation("Reservations", 1, 1, 100, 2, 50, 7);   // 150 due
    addReservation("Reservations", 1, 2, 100, 1, 100, 7);  // paid
    addReservation("Reservations", 1, 3, 100, 1, 0, 8);    // another group
    // A backup shares its Trans_id with a live reservation: its payment must not mark that one.
    addReservation("BackupReservations", 1, 2, 80, 1, 0, 7);
    ASSERT_EQ(pay(*this, {{}, db::Currency::fromInt(5), {}, db::Currency::fromInt(7), {}}, 200, kPayCard), "");
    EXPECT_EQ(children(1, 1), "-1:150 -2:50");
    EXPECT_EQ(resCredits("Reservations", 1, 1), money("200"));
    EXPECT_EQ(resCredits("Reservations", 1, 2), money("100"));
    EXPECT_EQ(resCredits("BackupReservations", 1, 2), money("50"));
    EXPECT_EQ(count("SELECT Voucher_id FROM Reservations WHERE Trans_id = 1"), 1);
    EXPECT_EQ(count("SELECT COALESCE(Voucher_id, 0) FROM Reservations WHERE Trans_id = 2"), 0);
    EXPECT_EQ(scalar("SELECT Credits FROM Reservations_Group_Main WHERE Main_Trans_id = 7").toCurrency(), money("200"));
    EXPECT_EQ(count("SELECT GrVoucher_id FROM Reservations_Group_Main WHERE Main_Trans_id = 7"), 1);
    EXPECT_EQ(cashLedger(), "none") << "a card payment moves no cash";
    EXPECT_EQ(custLedger(), "0/200");
}

// A group reservation's typed credits only propose the first payment: once vouchers pay, the header
// holds what they brought in, never the typed amount beside it (500 typed and paid showed 1000).
TEST_P(GroupVoucherTest, AGroupReservationsHeaderHoldsWhatItsPaymentsBroughtIn) {
    exec(
        "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id, Cust_id, Credits) VALUES (1, 7, 20240701, 0, 0, 0, 5, 500)");
    exec(
        "INSERT INTO Res_All_Hotel_Main (Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, "
        "Credits) VALUES (9, 20240701, 0, 0, 0, 5, 400)");
    addReservation("Reservations", 1, 1, 1000, 1, 0, 7);
    addReservation("Reservations", 1, 4, 1000, 1, 0, 0, 9);
    TGrVoucherCollect* f = open({}, 5, 0, 7);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Credits")), money("500")) << "the typed advance is proposed";
    save(*f, {});
    EXPECT_EQ(scalar("SELECT Credits FROM Reservations_Group_Main WHERE Main_Trans_id = 7").toCurrency(), money("500"));
    ASSERT_EQ(pay(*this, {{}, db::Currency::fromInt(5), {}, db::Currency::fromInt(7), {}}, 300), "");
    EXPECT_EQ(scalar("SELECT Credits FROM Reservations_Group_Main WHERE Main_Trans_id = 7").toCurrency(), money("800"));
    ASSERT_EQ(pay(*this, {{}, db::Currency::fromInt(5), {}, {}, db::Currency::fromInt(9)}, 250), "");
    EXPECT_EQ(scalar("SELECT Credits FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = 9").toCurrency(), money("250"));
}

// The group rent form's "Advance payment" box writes the header's Credits; a payment added there too
// showed an advance of 500 paid with 500 as 1000. The payment lands on the group's type rows.
TEST_P(GroupVoucherTest, AGroupRentPaymentCreditsItsTypeRowsAndLeavesTheTypedAdvanceAlone) {
    exec(
        "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Cust_id, Credits) "
        "VALUES (1, 3, 20240701, 0, 5, 500)");
    for (int row : {1, 2})
        exec(
            "INSERT INTO Bills_AGroups (Hotel_id, Main_Bill_id, Main_Row_id, Bill_date, Bill_dateH, Cust_id, Credits) "
            "VALUES (1, 3, ?, 20240701, 0, 5, 0)",
            {row});
    exec("UPDATE Bills_a SET Main_Bill_id = 3 WHERE Bill_id IN (10, 11)");  // 100 and 50 due
    ASSERT_EQ(pay(*this, {{}, db::Currency::fromInt(5), db::Currency::fromInt(3), {}, {}}, 150), "");
    EXPECT_EQ(children(1, 1), "10:100 11:50");
    EXPECT_EQ(scalar("SELECT Credits FROM Bills_AMainGroups WHERE Main_Bill_id = 3").toCurrency(), money("500"))
        << "the typed advance";
    EXPECT_EQ(count("SELECT GrVoucher_id FROM Bills_AMainGroups WHERE Main_Bill_id = 3"), 1)
        << "the group rent form knows the group is paid";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Main_Bill_id = 3 AND Credits = 150 AND GrVoucher_id = 1"),
              2);
}

TEST_P(GroupVoucherTest, AChainBookingPaysEachReservationInItsOwnHotel) {
    exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Two')");
    exec(
        "INSERT INTO Res_All_Hotel_Main (Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, "
        "Credits) VALUES (9, 20240701, 0, 0, 0, 5, 0)");
    addReservation("Reservations", 1, 4, 100, 1, 0, 0, 9);
    addReservation("Reservations", 2, 4, 300, 1, 0, 0, 9);
    addReservation("Reservations", 2, 5, 300, 1, 0, 0, 0);
    // Hotel 2 has adjustments of its own: the share's half there takes the next number.
    exec("INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Credits, Deleted) VALUES (2, 2, 40, 1, ?)",
         {false});
    TGrVoucherCollect* f = open({}, 5, 0, 0, 9);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Entries.size(), 2u);
    save(*f, {{"Credits", 250}});
    // Hotel 2's share: the cash in this cashier's box here, the reservation and its guest credited there
    // by an adjustment that no box of hotel 2 counts.
    EXPECT_EQ(children(1, 1), "-4:100 0:150");
    EXPECT_EQ(children(2, 1), "");
    EXPECT_EQ(count("SELECT Bill_id FROM Vouchers WHERE Hotel_id = 2 AND Voucher_type = 2 AND Voucher_id = 41 AND "
                    "Parent_Voucher_id = 1 AND Credits = 150 AND Is_Transfer = ?",
                    {true}),
              -4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Is_Transfer = ?", {true}), 2) << "the share's two halves";
    EXPECT_EQ(cashLedger(), "250/0");
    ts().run([&] {
        EXPECT_EQ(CashAmount(m(), 1, 2, 20240731), money("250")) << "the cashier who took it";
        EXPECT_EQ(CashAmount(m(), 2, 2, 20240731), db::Currency()) << "hotel 2's user of his number";
    });
    EXPECT_EQ(resCredits("Reservations", 2, 4), money("150"));
    EXPECT_EQ(resCredits("Reservations", 1, 4), money("100"));
    EXPECT_EQ(scalar("SELECT Credits FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = 9").toCurrency(), money("250"));
    EXPECT_EQ(m().CurrentHotelID, 1) << "the session stays in its hotel";

    // Neither half is cancelled alone: the cash would stay in the box with the bill unpaid, or go with
    // the bill still paid.
    ts().run([&] { EXPECT_FALSE(DeleteVoucher(m(), 2, 1, 0, 2)); });
    EXPECT_EQ(m().LastErrorMsg, "Cann't edit or delete Transfer Vouchers from this form.");
    m().CurrentHotelID = 2;
    std::string refusal;
    ts().run([&] {
        try {
            CancelAdjustVoucher(41);
        } catch (const web::UserError& e) {
            refusal = e.what();
        }
    });
    EXPECT_EQ(refusal, "Cann't edit or delete Transfer Vouchers from this form.");
    m().CurrentHotelID = 1;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Deleted = ?", {true}), 0);
    EXPECT_EQ(resCredits("Reservations", 2, 4), money("150"));
}

// A chain booking of two hotels, entered in either. Chain 9 was entered in hotel 2 and books
// reservation 4 of hotel 1 for the guest, copied there as guest 5 (guest 8 in hotel 2); chain 11 was
// entered in hotel 1 and books reservation 6 of hotel 2 for guest 8 there. User 2 is Sara in hotel 1
// and admin in hotel 2: two people. Each hotel's cashier pays the other hotel's unit by cash, cheque
// and card, before the conversion to rents and after it: the money is in his own box of his own
// hotel, the booked hotel's reservation or bill and guest are credited, and the lists, the journal
// and the reports of each hotel tell the two users apart.
TEST_P(GroupVoucherTest, AChainIsPaidFromEitherHotelIntoThePayingCashiersOwnBooks) {
    exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Two')");
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (2, 8, 'Guest')");
    exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 2, 'Sara'), (2, 2, 'admin')");
    for (auto [entered, chain, cust] : {std::tuple{2, 9, 8}, {1, 11, 5}})
        exec(
            "INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, "
            "Voucher_id, Cust_id, Credits, User_id) VALUES (?, ?, 20240701, 0, 900, 0, ?, 0, 2)",
            {entered, chain, cust});
    for (auto [hotel, trans, cust, rate, chain, unit] :
         {std::tuple{1, 4, 5, 100, 9, "101"}, {2, 6, 8, 300, 11, "201"}}) {
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (?, ?, 1)", {hotel, unit});
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, "
            "Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Main_Trans_id, Unique_Trans_ID, "
            "Unique_Row_ID, User_id, Deleted, Converted_TRent) "
            "VALUES (?, ?, 20240701, 0, 900, 0, ?, ?, 20240701, 20240702, 0, ?, 1, 0, 0, ?, 1, 2, ?, ?)",
            {hotel, trans, cust, unit, rate, chain, false, false});
    }
    struct Payer {
        int hotel, chain, cust, booked;
        int amounts[3];  // cash, cheque, card
    };
    // Amounts that differ by hotel: a payment in the wrong hotel's box shows.
    const Payer payers[] = {{2, 9, 8, 1, {5, 10, 15}}, {1, 11, 5, 2, {1, 2, 3}}};
    auto payAll = [&] {
        for (const Payer& p : payers)
            for (int method : {kPayCash, kPayCheque, kPayCard}) {
                SCOPED_TRACE("hotel " + std::to_string(p.hotel) + " pays by " + std::to_string(method));
                m().CurrentHotelID = p.hotel;
                TGrVoucherCollect* f = open({}, p.cust, 0, 0, p.chain);
                ASSERT_NE(f, nullptr);
                ASSERT_EQ(f->Entries.size(), 1u) << lastMessage();
                EXPECT_EQ(f->Entries[0].Hotel_id, p.booked);
                save(*f, {{"Credits", p.amounts[method]},
                          {"Pay_method", method},
                          {"Check_id", "7"},
                          {"Check_date", 20240801},
                          {"Bank_id", 1},
                          {"Card_type", 1}});
                EXPECT_FALSE(f->db.editing()) << lastMessage();
                ts().click(f->btnClose);
            }
        m().CurrentHotelID = 1;
    };
    const db::Currency thirty = money("30"), six = money("6");

    payAll();
    EXPECT_EQ(resCredits("Reservations", 1, 4), thirty);
    EXPECT_EQ(resCredits("Reservations", 2, 6), six);
    // Hotel 2's receipt of its first payment names what it paid in hotel 1.
    m().CurrentHotelID = 2;
    std::optional<db::Recordset> receipt;
    ts().run([&] { receipt = GrVoucherReceiptData(1); });
    ASSERT_TRUE(receipt && receipt->recordCount() == 1) << lastMessage();
    EXPECT_EQ(receipt->field("PaidFor").toString(), "R-4 (One)");
    m().CurrentHotelID = 1;

    // Converted, each reservation's payments move onto its bill, which is paid on from then on.
    db::Currency bills[3];
    ts().run([&] {
        bills[1] = ReservationToRent(m(), 1, 2, money("4"), false);
        bills[2] = ReservationToRent(m(), 2, 2, money("6"), false);
    });
    ASSERT_GT(bills[1], db::Currency()) << m().LastErrorMsg;
    ASSERT_GT(bills[2], db::Currency()) << m().LastErrorMsg;
    payAll();
    auto billPaid = [&](int hotel) {
        return scalar("SELECT Credits FROM Bills_a WHERE Hotel_id = ? AND Bill_id = ?", {hotel, bills[hotel]})
            .toCurrency();
    };
    EXPECT_EQ(billPaid(1), thirty + thirty);
    EXPECT_EQ(billPaid(2), six + six);

    // The guest's ledger of the booked hotel, and no other, holds the payments.
    auto guestCredits = [&](int hotel, int cust) {
        return scalar("SELECT SUM(Trans_credits) FROM Cust_ledger WHERE Hotel_id = ? AND Cust_id = ?", {hotel, cust})
            .toCurrency();
    };
    EXPECT_EQ(guestCredits(1, 5), thirty + thirty);
    EXPECT_EQ(guestCredits(2, 8), six + six);

    // Each cashier holds what he took, in his box, his shift report and his hotel's end-of-day report;
    // each hotel's cash ledger holds its cashier's cash.
    for (const Payer& p : payers) {
        SCOPED_TRACE("the cashier of hotel " + std::to_string(p.hotel));
        m().CurrentHotelID = p.hotel;
        const db::Currency cash = db::Currency::fromInt(2 * p.amounts[kPayCash]),
                           cheque = db::Currency::fromInt(2 * p.amounts[kPayCheque]),
                           card = db::Currency::fromInt(2 * p.amounts[kPayCard]);
        ts().run([&] {
            EXPECT_EQ(CashAmount(m(), p.hotel, 2, 20240731), cash);
            EXPECT_EQ(CheckAmount(m(), p.hotel, 20240731, 2), cheque);
            EXPECT_EQ(CreditCardAmount(m(), p.hotel, 20240731, 2), card);
        });
        EXPECT_EQ(scalar("SELECT SUM(Trans_debits) - SUM(Trans_credits) FROM Cash_ledger WHERE Hotel_id = ?", {p.hotel})
                      .toCurrency(),
                  cash);
        std::optional<TReportData> shift, day;
        ts().run([&] {
            shift = ShiftReportData({20240701, 20240701, 0, 2359, 2});
            day = EndOfDayReportData(20240701);
        });
        ASSERT_TRUE(shift && day) << lastMessage();
        for (const TReportData* r : {&*shift, &*day}) {
            auto var = [&](const char* name) {
                for (const auto& [key, value] : r->Vars)
                    if (key == name) return value;
                return std::string("none");
            };
            EXPECT_EQ(var("BalanceCash"), cash.toString());
            EXPECT_EQ(var("BalanceCheck"), cheque.toString());
            EXPECT_EQ(var("BalanceCard"), card.toString());
        }
    }

    // Hotel 1's vouchers list names the writer of the payments taken in hotel 2 with his hotel, and its
    // user 2 is Sara alone.
    m().CurrentHotelID = 1;
    std::optional<db::Recordset> listed;
    auto writers = [&](int user) {
        ts().run([&] {
            TVouchersCriteria c;
            c.UserId = user;
            listed = VouchersListData(c);
        });
        std::set<std::string> names;
        if (listed)
            for (listed->first(); !listed->eof(); listed->next()) names.insert(FieldAsStrSafe(*listed, "User_name"));
        return names;
    };
    EXPECT_EQ(writers(0), (std::set<std::string>{"Sara", "admin – Two"})) << lastMessage();
    EXPECT_EQ(writers(2), (std::set<std::string>{"Sara"}));
    // The journal names each payment's user with his hotel.
    const std::string j = journal();
    EXPECT_NE(j.find("2@2:20240701:"), std::string::npos) << j.substr(0, 400);
    EXPECT_NE(j.find("2@1:20240701:"), std::string::npos);
    EXPECT_EQ(j.find("\n2:20240701:"), std::string::npos) << "a line without the user's hotel";
}

TEST_P(GroupVoucherTest, AFailureInTheMiddleLeavesNoGroupNoChildAndNoLedger) {
    addReservation("Reservations", 1, 1, 100, 1, 0, 7);
    addReservation("BackupReservations", 1, 1, 100, 1, 0, 7);
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner), "UPDATE BackupReservations");
    });
    EXPECT_NE(pay(*this, {{}, {}, {}, db::Currency::fromInt(7), {}}, 150), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 0);
    EXPECT_EQ(vouchers(), 0) << "the first child was written before the failure";
    EXPECT_EQ(resCredits("Reservations", 1, 1), db::Currency());
    EXPECT_EQ(custLedger(), "none");
    EXPECT_EQ(cashLedger(), "none");
}

TEST_P(GroupVoucherTest, TwoSessionsPayingTheSameBillsAtOnceNeverShareANumberOrOverpay) {
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 5, 9, 5));
    other.connectTo(tdb_);
    for (sessiontest::SessionHost* s : {static_cast<sessiontest::SessionHost*>(this), &other}) {
        s->m().CurrentHotelID = 1;
        s->m().LoggedIn = true;
        s->m().UserInfo.User_id = 2;
    }
    // 100 + 50 + 30 due: twelve payments of 15 fit, the other eight must be refused.
    const TGrVoucherTarget target{ids({10, 11, 12}), {}, {}, {}, {}};
    std::vector<std::string> errors;
    std::mutex lock;
    auto payMany = [&](sessiontest::SessionHost& s) {
        for (int i = 0; i < 10; ++i)
            if (std::string e = pay(s, target, 15); !e.empty()) {
                std::lock_guard guard(lock);
                errors.push_back(e);
            }
    };
    std::thread a([&] { payMany(*this); });
    std::thread b([&] { payMany(other); });
    a.join();
    b.join();
    other.m().Conn.Close();
    EXPECT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 12);
    EXPECT_EQ(count("SELECT MAX(GrVoucher_id) FROM GrVouchers"), 12);
    ASSERT_EQ(errors.size(), 8u);
    // Refused for more than is left, or for nothing left at all.
    for (const std::string& e : errors)
        EXPECT_TRUE(e == "Credits is greater than dues" || e == "No Dues For This Customer.") << e;
    EXPECT_EQ(billCredits(10) + billCredits(11) + billCredits(12), money("210")) << "bill 11 had 30 paid before";
    EXPECT_EQ(count("SELECT COUNT(DISTINCT Voucher_id) FROM Vouchers"), vouchers());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Parent_Voucher_id IS NULL"), 0);
}

TEST_P(GroupVoucherTest, TheListShowsEachGroupWithItsLiveChildren) {
    exec("UPDATE Customers SET Cust_name = 'Group guest' WHERE Cust_id = 5");
    ASSERT_EQ(pay(*this, {ids({10, 11}), {}, {}, {}, {}}, 120), "");
    ASSERT_EQ(pay(*this, {ids({12}), {}, {}, {}, {}}, 30), "");
    ts().run([] { OpenGrVouchersList(); });
    TGrVouchersList* l = shown<TGrVouchersList>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->lblPos.caption(), "1 / 2");
    EXPECT_EQ(l->xCust_Name.text(), "Group guest");
    EXPECT_EQ(l->xTCredits.text(), "120.00");
    EXPECT_EQ(l->dbChildren.recordCount(), 2u);
    ts().click(l->btnNext);
    EXPECT_EQ(l->xGrVoucher_id.text(), "2");
    EXPECT_EQ(l->dbChildren.recordCount(), 1u);

    // A child cancelled from a cash book no longer counts.
    exec("UPDATE Vouchers SET Deleted = ? WHERE Parent_Voucher_id = 2", {true});
    ts().click(l->btnRefresh);
    EXPECT_EQ(l->xGrVoucher_id.text(), "2") << "the refresh keeps the current group";
    EXPECT_EQ(l->xTCredits.text(), "0.00");
    EXPECT_EQ(l->dbChildren.recordCount(), 0u);
}

// Back on top, a list that holds payments reads them again: a child cancelled in a cash book meanwhile no
// longer counts.
TEST_P(GroupVoucherTest, TheListReadsItsPaymentsAgainWhenItComesBackToTheFront) {
    ASSERT_EQ(pay(*this, {ids({10, 11}), {}, {}, {}, {}}, 120), "");
    ts().run([] { OpenGrVouchersList(); });
    TGrVouchersList* l = shown<TGrVouchersList>();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->xTCredits.text(), "120.00");
    coverWhile([&] { exec("UPDATE Vouchers SET Deleted = ? WHERE Parent_Voucher_id = 1", {true}); });
    EXPECT_EQ(l->xTCredits.text(), "0.00");
    EXPECT_EQ(l->dbChildren.recordCount(), 0u);
}

// The list walks every group payment of the hotel by number in the database, however many there are
// and however few rows a list holds: it holds the current one alone, and its place and the count
// are the database's. Numbers run over all hotels, so the hotel's have gaps.
TEST_P(GroupVoucherTest, TheListWalksEveryGroupByNumberOneRowAtATime) {
    for (const auto& [hotel, id] : std::vector<std::pair<int, int>>{{1, 3}, {1, 4}, {2, 6}, {1, 8}, {1, 12}})
        exec(
            "INSERT INTO GrVouchers (Hotel_id, GrVoucher_id, Voucher_date, Cust_id, Credits) "
            "VALUES (?, ?, 20240705, 5, ?)",
            {hotel, id, id * 10});
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Deleted, Parent_Voucher_id) VALUES (1, 0, 900, 20240705, 5, 10, 0, 30, ?, 3)",
        {false});
    const mastertest::ListRowLimit limit(2);
    ts().run([] { OpenGrVouchersList(); });
    TGrVouchersList* l = shown<TGrVouchersList>();
    ASSERT_NE(l, nullptr);
    const auto at = [&] { return l->xGrVoucher_id.text() + " " + l->lblPos.caption(); };
    EXPECT_EQ(at(), "3 1 / 4") << "the lowest number first";
    EXPECT_EQ(l->xTCredits.text(), "30.00");
    EXPECT_EQ(l->dbChildren.recordCount(), 1u);
    const std::pair<web::Button*, const char*> steps[] = {
        {&l->btnPrior, "3 1 / 4"}, {&l->btnNext, "4 2 / 4"},  {&l->btnNext, "8 3 / 4"},  {&l->btnNext, "12 4 / 4"},
        {&l->btnNext, "12 4 / 4"}, {&l->btnPrior, "8 3 / 4"}, {&l->btnFirst, "3 1 / 4"}, {&l->btnLast, "12 4 / 4"}};
    for (const auto& [button, shows] : steps) {
        ts().click(*button);
        EXPECT_EQ(at(), shows) << button->name();
        EXPECT_EQ(l->db.recordCount(), 1u);
    }
    EXPECT_EQ(l->dbChildren.recordCount(), 0u);

    // A payment taken elsewhere and a cancelled child: read again, the list stays on its payment.
    ts().click(l->btnFirst);
    exec(
        "INSERT INTO GrVouchers (Hotel_id, GrVoucher_id, Voucher_date, Cust_id, Credits) "
        "VALUES (1, 13, 20240705, 5, 5)");
    exec("UPDATE Vouchers SET Deleted = ? WHERE Parent_Voucher_id = 3", {true});
    ts().run([&] { l->ReadAgain(); });
    EXPECT_EQ(at(), "3 1 / 5");
    EXPECT_EQ(l->xTCredits.text(), "0.00");
    EXPECT_EQ(l->dbChildren.recordCount(), 0u);
    ts().click(l->btnRefresh);
    EXPECT_EQ(at(), "3 1 / 5");
    ts().click(l->btnLast);
    EXPECT_EQ(at(), "13 5 / 5");
    // The shown payment gone: the next above it, else the last.
    exec("DELETE FROM GrVouchers WHERE GrVoucher_id = 13");
    ts().run([&] { l->ReadAgain(); });
    EXPECT_EQ(at(), "12 4 / 4");
    ts().run([&] { l->GoTo(5); });
    EXPECT_EQ(at(), "8 3 / 4");
}

// Without a payment the list is empty but open: Add works, the walk and Print do not.
TEST_P(GroupVoucherTest, AnEmptyListOffersAddOnly) {
    ts().run([] { OpenGrVouchersList(); });
    TGrVouchersList* l = shown<TGrVouchersList>();
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->btnAdd.enabled());
    for (web::Button* b : {&l->btnFirst, &l->btnNext, &l->btnPrint}) EXPECT_FALSE(b->enabled()) << b->name();
    EXPECT_EQ(l->lblPos.caption(), "");
}

TEST_P(GroupVoucherTest, TheReceiptRowIsTheGroupWithWhatItPaidAndItsLayoutFollowsThePayMethod) {
    for (const auto& [method, layout] :
         std::vector<std::pair<int, const char*>>{{0, "402_2-1"}, {1, "402_2-2"}, {2, "402_2-3"}, {3, "402_2-1"}})
        EXPECT_EQ(GrVoucherReceiptLayout(method), layout) << method;
    addReservation("Reservations", 1, 3, 20, 1, 0, 0);
    ASSERT_EQ(pay(*this, {{}, db::Currency::fromInt(5), {}, {}, {}}, 140, kPayCard), "");
    std::optional<db::Recordset> rows;
    ts().run([&] { rows = GrVoucherReceiptData(1); });
    ASSERT_TRUE(rows && rows->recordCount() == 1) << lastMessage();
    EXPECT_EQ(rows->field("Voucher_id").toInt(), 1);
    EXPECT_EQ(rows->field("Voucher_type").toInt(), 0);
    EXPECT_EQ(rows->field("Credits").toCurrency(), money("140"));
    EXPECT_EQ(rows->field("Cust_name").toString(), "Guest");
    EXPECT_EQ(rows->field("CreditCardNameE").toString(), "Visa");
    EXPECT_EQ(rows->field("PaidFor").toString(), "R-3, 10, 11")
        << "reservations first, then bills by date; bill 13 owes the guest and gets nothing";
    EXPECT_FALSE(rows->field("Vouchertime").toString().empty());
    ts().run([&] { rows = GrVoucherReceiptData(2); });
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->recordCount(), 0u);
}

// A group rent's payment prints the group's number under the group's label, in either language: it
// is no bill's number.
TEST_P(GroupVoucherTest, TheReceiptLabelsTheGroupsNumberAsTheGroups) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    if (!std::getenv("VW_SOURCE_DIR")) GTEST_SKIP() << "VW_SOURCE_DIR names the tree whose layouts are printed";
    copyLayouts({"402_2-1.fr3", "402_2-1_e.fr3"});
    exec("UPDATE Bills_a SET Main_Bill_id = 77 WHERE Bill_id IN (10, 11)");
    TGrVoucher g;
    ts().run([&] {
        g.Hotel_id = 1;
        g.Voucher_date = 20240705;
        g.Voucher_time = 1430;
        g.User_id = 2;
        g.Cust_id = db::Currency::fromInt(5);
        g.Bill_id = db::Currency::fromInt(77);
        g.Credits = db::Currency::fromInt(60);
        SaveGrVoucher(m(), {{}, g.Cust_id, g.Bill_id, {}, {}}, g);
    });
    ASSERT_GT(g.GrVoucher_id, 0);
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        const std::string text = printedText([&] { PrintRep402_2(g.GrVoucher_id, false); });
        EXPECT_NE(text.find(arabic ? "رقمالمجموعة" : "GroupNo."), std::string::npos) << text;
        EXPECT_NE(text.find("77"), std::string::npos) << text;
        EXPECT_EQ(text.find(arabic ? "رقمالفاتورة" : "BillNo."), std::string::npos) << text;
    }
}

// The cheque and card boxes follow the pay method as the cashier picks it, before any save.
TEST_P(GroupVoucherTest, ThePaymentBoxesFollowThePayMethodAsItIsPicked) {
    TGrVoucherCollect* f = open(ids({10, 11}), 5);
    ASSERT_NE(f, nullptr);
    expectPaymentBoxesFollow(f->xPayMethod, f->Payment);
    EXPECT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 0);
}

// A saved payment shows its amount with its halalas and the customer's balance after it, and is what the opener hears
// however the dialog is closed, so the opener reads its figures again. A typed payment is never dropped without "Save
// changes?".
TEST_P(GroupVoucherTest, ASavedPaymentShowsTheNewBalanceAndATypedOneIsNotDroppedSilently) {
    TGrVoucherCollect* f = open(ids({10, 11, 12, 13}), 5);
    ASSERT_NE(f, nullptr);
    const std::string before = f->xCustBalance.text();
    ts().type(f->xCredits, "120.5");
    ts().click(f->btnSave);
    ASSERT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 1) << lastMessage();
    EXPECT_EQ(f->xCredits.text(), "120.50") << "the saved amount with its halalas";
    std::string after;
    ts().run([&] { after = CustomerBalanceText(m(), 0, 0, money("5")); });
    EXPECT_NE(after, before);
    EXPECT_EQ(f->xCustBalance.text(), after);
    ts().closeForm(*f);
    EXPECT_EQ(closedWith, web::mrOk) << "the close box after a save";
    EXPECT_EQ(closedId, 1);

    f = open(ids({10, 11, 12, 13}), 5);
    ASSERT_NE(f, nullptr);
    ts().type(f->xCredits, "10");
    ts().click(f->btnClose);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    ASSERT_EQ(shown<TGrVoucherCollect>(), f) << "Cancel keeps the dialog";
    ts().click(f->btnClose);
    ts().answer(web::mrNo);
    EXPECT_EQ(shown<TGrVoucherCollect>(), nullptr);
    EXPECT_EQ(closedId, -1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM GrVouchers"), 1);
}

VW_INSTANTIATE_ENGINES(GroupVoucherTest);
