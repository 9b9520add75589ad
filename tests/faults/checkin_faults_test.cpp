// A check-in from the rent form with money taken, failed at each of its statements and at its
// commit: the bill, the stay, the unit, the voucher and the ledgers are written whole or not at all,
// and the clerk is told.

#include <gtest/gtest.h>

#include <iostream>

#include "../shell/master_fixture.h"
#include "board/rent_form.h"
#include "cash/voucher_form.h"
#include "faults/fault_runner.h"

using db::Currency;

namespace {

// Hotel 1 at 09:05 on 1 July 2024: unit 101 free (day 100 to 150), guest 9, 15 % tax; the session
// talks through a connection that fails on cue.
class CheckInFaultsTest : public mastertest::MasterFormTest {
protected:
    CheckInFaultsTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'Single', 'Single', 0, 2)");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
            "Rate_day, RMax_day) VALUES (1, '101', 1, 0, 1, 2, ?, 100, 150)",
            {true});
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Guest')");
        // The receipt of the money taken is printed after the save and is not what is tried here.
        SetVoucherPrinter([](int, int, bool) {});
        connectTo(tdb_, link.wrap());
    }
    ~CheckInFaultsTest() override { SetVoucherPrinter({}); }

    faulttest::FaultySession link;
};

TEST_P(CheckInFaultsTest, ACheckInWithPaymentIsWholeOrLeavesNoTrace) {
    TRenTuniEdit* f = nullptr;
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    c.prepare = [&] {
        ts().run([] { OpenRentEdit(0, "101", {}, {}); });
        f = shown<TRenTuniEdit>();
        ASSERT_NE(f, nullptr);
        ts().type(f->xCust_id, "9");
        ts().fire(f->xCust_id, "change");
        ts().type(f->xPayedAmount, "50");
        ts().clearSent();
    };
    c.run = [&] {
        ts().click(f->btnSave);
        const std::string told = lastMessage();
        // A saved rent goes on as an edit of the saved row; a failed one stays a new rent.
        const bool saved = told.empty() && f->EditMode;
        ts().click(f->btnClose);
        answerNo();
        return faulttest::Outcome{saved, told};
    };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 1 AND Unit_id = '101' AND Cust_id = 9"), 1);
        EXPECT_EQ(scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency(), Currency::fromInt(115));
        EXPECT_EQ(scalar("SELECT Credits FROM Bills_a WHERE Bill_id = 1").toCurrency(), Currency::fromInt(50));
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101' AND Status_id = 1 AND Bill_id = 1"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 0 AND Credits = 50 AND Bill_id = 1"), 1);
        EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 9").toCurrency(), Currency::fromInt(65));
        EXPECT_EQ(count("SELECT COUNT(*) FROM Cash_ledger"), 1);
    };
    c.reset = [&] {
        for (const char* t : {"Bills_b", "Bills_a", "Vouchers", "Cust_ledger", "Cash_ledger"})
            exec(std::string("DELETE FROM ") + t);
        exec("UPDATE Units SET Status_id = 0, Bill_id = NULL, Row_id = NULL WHERE Unit_id = '101'");
    };
    const faulttest::FaultReport r = faulttest::failEachStatement(link.conn(), conn(), c);
    EXPECT_GT(r.failures, 5) << "the check-in runs many statements";
    std::cout << "check-in: " << r.statements << " statements, " << r.failures << " failed, " << r.late << " late\n";
    faulttest::failCommit(link.conn(), conn(), c);
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckInFaultsTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
