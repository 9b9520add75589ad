// A reservation saved new, saved again on another guest, and converted to a rent, each failed at
// every statement and at its commit: the reservation, its ledgers, the bill, the unit and the
// moved deposit are written whole or not at all, and the clerk is told.

#include <gtest/gtest.h>

#include <iostream>

#include "../shell/master_fixture.h"
#include "faults/fault_runner.h"
#include "reservations/res_save.h"
#include "session/availability.h"
#include "session/reservation_to_rent.h"

using db::Currency;

namespace {

// Hotel 1 at 09:05 on 1 July 2024: units 101 and 102 (day 100), guests 5 and 9; reservation 3 of
// guest 5 on 102 for two nights with a deposit of 60 on voucher 1; the ledgers start empty.
class ResFaultsTest : public mastertest::MasterFormTest {
protected:
    // The seed rows go in first and connectTo comes last, so the session is put on the link that
    // can fail only once the data stands. Members are built before this body runs, so link is
    // ready for wrap().
    ResFaultsTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'Single', 'Single', 7, 1)");
        // Both units start at status 0; a conversion is expected to put its unit at status 1 with
        // the bill's number on it. The day rate of 100 is the base of the amounts checked below.
        for (const char* unit : {"101", "102"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, 1, 0, 1, 1, ?, 100, 150)",
                {unit, true});
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Other')");
        seedReservation();
        connectTo(tdb_, link.wrap());
    }

    // The reservation goes in as bare rows, with nothing posted to the guest's ledger or balance:
    // guest 5 stands at 0 although two nights at 100 are reserved. The balances the tests expect
    // are therefore changes from 0. The voucher's Bill_id of -3 is the reservation's number
    // negated, which ties the deposit to reservation 3 until a bill takes it over.
    void seedReservation() {
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
            "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Deleted, "
            "Converted_TRent) VALUES (1, 3, 20240620, 0, 900, 5, 1, '102', 20240701, 20240703, 0, 100, 2, 60, 1, ?, ?)",
            {false, false});
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Bill_id, Cust_id, Debits, "
            "Credits, Deleted) VALUES (1, 0, 1, 20240620, -3, 5, 0, 60, ?)",
            {false});
    }
    // Everything a reservation's save or conversion writes goes, and the seed comes back.
    void reseed() {
        // Units and Customers keep their rows, so the two updates below undo what a run changed in
        // them. Emptying the other tables also keeps the numbers the tests look for: bill 1, and
        // reservation 4 after the seed's 3.
        for (const char* t : {"Bills_b", "Bills_a", "Vouchers", "Cust_ledger", "Reservations", "Cash_ledger"})
            exec(std::string("DELETE FROM ") + t);
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0");
        exec("UPDATE Customers SET Debits = 0, Credits = 0");
        seedReservation();
    }
    // Above zero the guest owes, below zero he is in credit. COALESCE counts a null as 0, which
    // matters because the constructor's inserts name neither Debits nor Credits.
    Currency balance(int cust) {
        return scalar("SELECT COALESCE(Debits, 0) - COALESCE(Credits, 0) FROM Customers WHERE Cust_id = ?", {cust})
            .toCurrency();
    }
    void report(const char* what, const faulttest::FaultReport& r) {
        std::cout << what << ": " << r.statements << " statements, " << r.failures << " failed, " << r.late << " late, "
                  << r.survived << " survived\n";
    }
    // The result is declared outside the block so that it can be read once ts().run returns. The
    // row is a const reference, so one prepared row serves every repetition unchanged.
    faulttest::Outcome saveRes(const TResRow& row) {
        TResSaveResult out;
        ts().run([&] { out = SaveReservation(m(), row, TResTable::Live, 0); });
        return {out.Ok, out.English};
    }

    faulttest::FaultySession link;
};

TEST_P(ResFaultsTest, ANewReservationIsWholeOrLeavesNoTrace) {
    TResRow row;
    ts().run([&] { row = NewResRow(m(), "101"); });
    row.Cust_id = Currency::fromInt(5);
    // The nights must be set before ApplyResDateOut, which is given nothing but the row to work
    // from.
    row.Freq = 2;
    ts().run([&] { ApplyResDateOut(row); });
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    c.run = [&] { return saveRes(row); };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 4 AND Unit_id = '101' AND Cust_id = 5"), 1);
        // Two nights at 100 make 200. With the 15 % tax it would be 230, so a reservation is
        // posted to the guest without tax.
        EXPECT_EQ(balance(5), Currency::fromInt(200));
    };
    c.reset = [&] { reseed(); };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("new reservation", r);
    // At least three failed statements are required, so the test cannot pass on a run in which
    // hardly any fault took effect.
    EXPECT_GT(r.failures, 2);
    faulttest::failCommit(link.conn(), conn(), c);
}

TEST_P(ResFaultsTest, AReservationMovedToAnotherGuestAtAnotherPriceIsWholeOrLeavesNoTrace) {
    TResRow row;
    ts().run([&] { row = NewResRow(m(), "102"); });
    // The seed's number, dates and deposit are copied onto a fresh row, which makes the save an
    // edit of reservation 3. Only the guest and the rate differ from what is stored; a new column
    // in the seed that the save writes needs its value here too.
    row.Trans_id = Currency::fromInt(3);
    row.Trans_date = 20240620;
    row.Trans_time = 900;
    row.Date_in = 20240701;
    row.Date_out = 20240703;
    row.Freq = 2;
    row.Credits = Currency::fromInt(60);
    row.Voucher_id = 1;
    row.Cust_id = Currency::fromInt(9);
    row.Rate = Currency::fromInt(120);
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    c.run = [&] { return saveRes(row); };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 3 AND Cust_id = 9 AND Rate = 120"), 1);
        // Guest 5 starts at 0 because the seed posts nothing, so taking back two nights at 100
        // leaves -200. Guest 9 gets two nights at 120, which is 240. The deposit of 60 shows in
        // neither balance.
        EXPECT_EQ(balance(5), Currency::fromInt(-200)) << "the old 200 left guest 5";
        EXPECT_EQ(balance(9), Currency::fromInt(240));
    };
    c.reset = [&] { reseed(); };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("reservation edit", r);
    EXPECT_GT(r.failures, 2);
    faulttest::failCommit(link.conn(), conn(), c);
}

TEST_P(ResFaultsTest, AConversionToARentIsWholeOrLeavesNoTrace) {
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    c.run = [&] {
        Currency bill;
        ts().run([&] {
            // Cleared before each attempt, so that a message left by an earlier fault is not
            // reported as the reason for this one.
            m().LastErrorMsg.clear();
            bill = ReservationToRent(m(), 1, 2, Currency::fromInt(3), false);
        });
        // Every caller shows an error box when no bill comes back.
        return faulttest::Outcome{bill > Currency(), bill > Currency() ? "" : "not converted: " + m().LastErrorMsg};
    };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 1 AND Unit_id = '102' AND Cust_id = 5"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 3 AND Converted_TRent <> 0"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '102' AND Status_id = 1 AND Bill_id = 1"), 1);
        // The deposit has moved: voucher 1 was seeded with Bill_id -3 and now carries the number
        // of the new bill.
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_id = 1 AND Bill_id = 1"), 1);
        // The cost is read from the bill instead of being fixed here, so the check is that ledger
        // and bill agree. With a bill of 230, for example, guest 5 would have to stand at 30,
        // since his balance began at 0 and the reserved 200 is taken off.
        const Currency total = scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency();
        EXPECT_EQ(balance(5), total - Currency::fromInt(200)) << "the rent's cost in, the reserved 200 out";
    };
    c.reset = [&] { reseed(); };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("reservation to rent", r);
    EXPECT_GT(r.failures, 2);
    faulttest::failCommit(link.conn(), conn(), c);
}

INSTANTIATE_TEST_SUITE_P(Engines, ResFaultsTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
