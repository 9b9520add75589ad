// One payment spread over many bills and reservations, failed at each statement and at the commit:
// over a group rent, a group reservation, a chain booking of two hotels and a list of bills.

#include <gtest/gtest.h>

#include <string>

#include "cash/cash_fixture.h"
#include "cash/group_vouchers.h"
#include "fault_helpers.h"

using db::Currency;

namespace {

using faulttest::attempt;
using faulttest::expectEveryFaultFails;

// Guest 5 owes: bill 10 of 250 (the cash fixture's); group rent 70 with bills 701 (100 due) and 702
// (50 due); group reservation 7 with reservation 1 (150 due) and its backup (80 due); chain booking
// 9 with reservation 4 in hotel 1 (100 due) and in hotel 2 (300 due).
class GroupPaymentFaults : public cashtest::CashTest {
protected:
    GroupPaymentFaults() {
        connectTo(tdb_, link.wrap());
        m().CurrentHotelID = 1;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Two')");
        exec(
            "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Cust_id, Credits) "
            "VALUES (1, 70, 20240701, 0, 5, 0)");
        // The group rent's one type row, which its payments credit.
        exec(
            "INSERT INTO Bills_AGroups (Hotel_id, Main_Bill_id, Main_Row_id, Bill_date, Bill_dateH, Cust_id, Credits) "
            "VALUES (1, 70, 1, 20240701, 0, 5, 0)");
        for (auto [bill, date, cost, credits] : {std::tuple{701, 20240701, 100, 0}, {702, 20240702, 80, 30}})
            exec(
                "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, "
                "Main_Bill_id) VALUES (1, ?, ?, 0, 5, ?, ?, 70)",
                {bill, date, cost, credits});
        exec(
            "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
            "Voucher_id, Cust_id, Credits) VALUES (1, 7, 20240701, 0, 0, 0, 5, 0)");
        exec(
            "INSERT INTO Res_All_Hotel_Main (Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, Voucher_id, "
            "Cust_id, Credits) VALUES (9, 20240701, 0, 0, 0, 5, 0)");
        addReservation("Reservations", 1, 1, 100, 2, 50, 7, 0);
        addReservation("BackupReservations", 1, 1, 80, 1, 0, 7, 0);
        addReservation("Reservations", 1, 4, 100, 1, 0, 0, 9);
        addReservation("Reservations", 2, 4, 300, 1, 0, 0, 9);
        restore.take();
    }
    void addReservation(const char* table, int hotel, int trans, int rate, int freq, int credits, int group,
                        int chain) {
        exec(std::string("INSERT INTO ") + table +
                 " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, Rate, Freq, Credits, "
                 "Main_Trans_id, Unique_Trans_ID, Deleted, Converted_TRent) "
                 "VALUES (?, ?, 20240701, 0, 0, 0, 5, ?, ?, ?, ?, ?, ?, ?)",
             {hotel, trans, rate, freq, credits, group, chain, false, false});
    }

    // The children as "hotel:bill:credits", what the three group headers and the paid columns hold,
    // and hotel 1's ledgers of the guest and of its cash.
    std::string state() {
        std::string s;
        const db::Recordset kids = conn().query(
            "SELECT Hotel_id, Bill_id, Credits FROM Vouchers WHERE Parent_Voucher_id IS NOT NULL "
            "ORDER BY Hotel_id, Voucher_id");
        for (const auto& row : kids.rows())
            s += std::to_string(row[0].toInt()) + ":" + row[1].toCurrency().toString() + ":" +
                 row[2].toCurrency().toString() + " ";
        s += "| headers";
        for (const char* table : {"Bills_AGroups", "Reservations_Group_Main", "Res_All_Hotel_Main"})
            s += " " + scalar(std::string("SELECT SUM(Credits) FROM ") + table).toCurrency().toString();
        s += " | paid";
        for (const char* table : {"Bills_a", "Reservations", "BackupReservations"})
            s += " " + scalar(std::string("SELECT SUM(Credits) FROM ") + table).toCurrency().toString();
        return s + " | cust " + custLedger() + " cash " + cashLedger();
    }

    // Guest 5's payment in hotel 1 by user 2, with the cheque's and card's data.
    void pay(const TGrVoucherTarget& target, int amount, int payMethod) {
        TGrVoucher g;
        g.Hotel_id = 1;
        g.Voucher_date = 20240705;
        g.Voucher_time = 1430;
        g.User_id = 2;
        g.Cust_id = Currency::fromInt(5);
        g.Credits = Currency::fromInt(amount);
        g.Pay_method = payMethod;
        g.Card_type = 1;
        g.Check_id = "A-17";
        g.Check_date = 20240801;
        g.Bank_id = 1;
        SaveGrVoucher(m(), target, g);
    }

    faulttest::FaultySession link;
    faulttest::RestorePoint restore{conn()};
};

TEST_P(GroupPaymentFaults, APaymentOverManyIsWholeOrNotAtAll) {
    ASSERT_EQ(state(), "| headers 0 0 0 | paid 30 50 0 | cust none cash none");
    struct Case {
        const char* name;
        TGrVoucherTarget target;
        int amount, payMethod;
        const char* after;
    };
    const Currency five = Currency::fromInt(5);
    const Case cases[] = {
        {"group rent in cash",
         {{}, {}, Currency::fromInt(70), {}, {}},
         120,
         kPayCash,
         "1:701:100 1:702:20 | headers 120 0 0 | paid 150 50 0 | cust 0/120 cash 120/0"},
        {"group reservation by card",
         {{}, five, {}, Currency::fromInt(7), {}},
         200,
         kPayCard,
         "1:-1:150 1:-1:50 | headers 0 200 0 | paid 30 200 50 | cust 0/200 cash none"},
        {"chain booking of two hotels in cash",
         {{}, five, {}, {}, Currency::fromInt(9)},
         250,
         kPayCash,
         "1:-4:100 1:0:150 2:-4:150 | headers 0 0 250 | paid 30 300 0 | cust 0/100 cash 250/0"},
        {"listed bills by cheque",
         {{Currency::fromInt(10), Currency::fromInt(701)}, {}, {}, {}, {}},
         300,
         kPayCheque,
         "1:10:250 1:701:50 | headers 0 0 0 | paid 330 50 0 | cust 0/300 cash none"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        faulttest::FaultCase c;
        c.run = [&] { return attempt(*this, [&] { pay(k.target, k.amount, k.payMethod); }); };
        c.reset = [&] { restore.restore(); };
        c.whole = [&] { EXPECT_EQ(state(), k.after); };
        expectEveryFaultFails(faulttest::failEachStatement(link.conn(), conn(), c));
        faulttest::failCommit(link.conn(), conn(), c);
    }
}

// The chain booking's share of hotel 2, paid in cash from hotel 1, cancelled from hotel 1: both halves,
// hotel 2's reservation and guest, hotel 1's cash ledger and the chain's header, or nothing.
TEST_P(GroupPaymentFaults, AShareOfAnotherHotelIsCancelledWholeOrNotAtAll) {
    const Currency five = Currency::fromInt(5);
    const faulttest::Outcome paid = attempt(*this, [&] {
        pay({{}, five, {}, {}, Currency::fromInt(9)}, 250, kPayCash);
    });
    ASSERT_TRUE(paid.ok) << paid.told;
    ASSERT_EQ(state(), "1:-4:100 1:0:150 2:-4:150 | headers 0 0 250 | paid 30 300 0 | cust 0/100 cash 250/0");
    const int collection = static_cast<int>(
        scalar("SELECT Voucher_id FROM Vouchers WHERE Hotel_id = 1 AND Voucher_type = 0 AND Is_Transfer = ?", {true})
            .toInt());
    restore.take();
    auto guestOfHotelTwo = [this] {
        return scalar("SELECT SUM(Trans_credits) FROM Cust_ledger WHERE Hotel_id = 2").toCurrency().toString();
    };
    ASSERT_EQ(guestOfHotelTwo(), "150");
    faulttest::FaultCase c;
    c.run = [&] { return attempt(*this, [&] { CancelGrVoucherShare(m(), collection); }); };
    c.reset = [&] { restore.restore(); };
    c.whole = [&] {
        EXPECT_EQ(state(), "1:-4:100 1:0:150 2:-4:150 | headers 0 0 100 | paid 30 150 0 | cust 0/100 cash 100/0");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Vouchers WHERE Deleted <> 0").toInt(), 2);
        EXPECT_EQ(guestOfHotelTwo(), "0");
    };
    expectEveryFaultFails(faulttest::failEachStatement(link.conn(), conn(), c));
    faulttest::failCommit(link.conn(), conn(), c);
}

VW_INSTANTIATE_ENGINES(GroupPaymentFaults);

}  // namespace
