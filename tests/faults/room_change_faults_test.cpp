// A change of room failed at each of its statements and at its commit: the old row closed, the new
// row, both units, the bill's figures and the guest's ledger move together or not at all, and the
// clerk is told.

#include <gtest/gtest.h>

#include <iostream>

#include "../shell/master_fixture.h"
#include "board/change_room_save.h"
#include "faults/fault_runner.h"
#include "foundation/dates.h"

using db::Currency;

namespace {

// Hotel 1, business day 06:00 to 14:00, 15 % tax; guest 5 checked in on 101 at 09:05 on 1 July 2024
// for 3 days, moving to 102 at 16:00 on the 2nd.
class RoomChangeFaultsTest : public mastertest::MasterFormTest {
protected:
    // The link is connected before checkIn, so the check-in is saved by the program's own code
    // over that link. It has to come last, since it needs the unit, the guest and the day settings
    // in place.
    RoomChangeFaultsTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'Single', 'Single', 7, 2)");
        for (const char* unit : {"101", "102"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day, Bill_id, Row_id) VALUES (1, ?, 1, 0, 1, 1, ?, 100, 150, 0, 0)",
                {unit, true});
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        connectTo(tdb_, link.wrap());
        checkIn();
    }

    // Splits a time such as 905 into 9 hours and 5 minutes and freezes the clock there. The moment
    // is copied into the lambda, so the clock stays valid after this function returns.
    static void at(int day, int hhmm) {
        SetClock([t = sessiontest::moment(2024, 7, day, hhmm / 100, hhmm % 100)] { return t; });
    }
    // Checks guest 5 in with the clock at the 1st and then leaves it at 16:00 on the 2nd, the time
    // at which the move is made. A failed ASSERT returns from this helper alone, and the clock
    // then stays on the 1st.
    void checkIn() {
        at(1, 905);
        TRentSaveResult saved;
        ts().run([&] {
            TRentRow r = NewRentRow(m(), "101");
            r.Cust_id = Currency::fromInt(5);
            // The number of days goes in before ApplyDateOut, which completes the row that
            // SaveRent then stores.
            r.Freq = 3;
            ApplyDateOut(m(), r);
            saved = SaveRent(m(), r, false, {}, {});
        });
        ASSERT_TRUE(saved.Ok) << saved.English;
        at(2, 1600);
    }
    // The stay is not seeded as rows but checked in again, so the tables must be empty and both
    // units free first. The test depends on getting bill 1 with row 1 each time.
    void reseed() {
        for (const char* t : {"Bills_b", "Bills_a", "Cust_ledger"}) exec(std::string("DELETE FROM ") + t);
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0");
        exec("UPDATE Customers SET Debits = 0, Credits = 0");
        checkIn();
    }

    faulttest::FaultySession link;
};

TEST_P(RoomChangeFaultsTest, AMoveIsWholeOrLeavesNoTrace) {
    // Both rows are filled by prepare and read by run through reference captures, so they are
    // declared outside the two lambdas.
    TRoomChangeCurrent cur;
    TRoomChangeNew nw;
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    // The form's road up to the click: the open row read, the unit chosen, the checks passed.
    c.prepare = [&] {
        ts().run([&] {
            cur = LoadRoomChangeCurrent(m(), Currency::fromInt(1), 1);
            nw = NewRoomChangeRow(m(), cur);
            // Each step returns a refusal or nothing, and the check is skipped once the choice was
            // refused. A refusal here means that the setup is wrong, not that a fault was handled.
            auto refused = ChooseRoomChangeUnit(m(), cur, nw, "102: Single");
            if (!refused) refused = CheckRoomChange(m(), cur, nw);
            ASSERT_FALSE(refused.has_value()) << refused->English;
        });
    };
    c.run = [&] {
        TRoomChangeResult r;
        ts().run([&] {
            // The last day to charge is worked out from the frozen clock, 16:00 on the 2nd, which
            // lies past the DayEnd of 1400.
            r = SaveRoomChange(m(), cur, nw,
                               DefaultCalcLastDay(DaySettingsOf(m().SetupData), cur, TodayDateInt(), NowTimeInt()),
                               Currency());
        });
        return faulttest::Outcome{r.Ok, r.English};
    };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 1 AND Unit_id = '101' AND Checked_out <> 0"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 1 AND Unit_id = '102' AND Checked_out = 0"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '102' AND Status_id = 1 AND Bill_id = 1"), 1);
        // Asks only that unit 101 is no longer at status 1, whatever status the move leaves it
        // with.
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101' AND Status_id = 1"), 0);
        // Compares the ledger with the bill instead of a fixed sum, so a change in pricing does
        // not break the test but a figure written on one side alone does.
        EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(),
                  scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency());
    };
    c.reset = [&] { reseed(); };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    std::cout << "change of room: " << r.statements << " statements, " << r.failures << " failed, " << r.late
              << " late, " << r.survived << " survived\n";
    // At least six statements must have failed, a higher bar than a run that barely reached the
    // save would meet.
    EXPECT_GT(r.failures, 5);
    faulttest::failCommit(link.conn(), conn(), c);
}

// Runs the test once for each database engine that testEngines() lists.
INSTANTIATE_TEST_SUITE_P(Engines, RoomChangeFaultsTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
