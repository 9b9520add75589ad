/*
 * Runs the board's recompute over one unit with one open bill, under a session clock fixed at 10
 * May 2026, 10:00. The constructor seeds a stay that ended the day before, and each test alters
 * the rows it needs before recomputing through call(). The returned tiles are then compared with
 * what the recompute stored in the tables, so a tile that disagrees with its saved row fails.
 */
#include "board/session_board.h"

#include "refusing_connection.h"
#include "session/session_test_fixture.h"
#include "support/calls_database.h"

namespace {

class SessionBoard : public sessiontest::CompanySessionTest {
protected:
    SessionBoard() : CompanySessionTest(sessiontest::moment(2026, 5, 10, 10, 0)) {
        m().SetupData.UseDayCheck = false;
        conn().exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id) VALUES (1, 1, 'a', 'e', 1)");
        conn().exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id) VALUES (1, '201', 1, 1)");
        conn().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
            "VALUES (1, 600, 20260505, 0, 9, 200, 0)");
        // Four nights at 50 make the 200 of the bill's Total_Cost. Date_out of 9 May is one day
        // behind the clock, so the recompute has exactly one day to extend.
        conn().exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, "
            "Time_out, Rate_type, Rate, Freq, Cost, Checked_out, Rate_Extra_day) "
            "VALUES (1, 600, 1, 9, '201', 20260505, 20260509, 1500, 1200, 0, 50, 4, 200, 0, 60)");
    }
    int dateOut() {
        return static_cast<int>(conn().scalar("SELECT Date_out FROM Bills_b WHERE Bill_id = 600").toInt());
    }
};

TEST_P(SessionBoard, RecomputeExtendsWithTheSessionsClockAndLogsAFailure) {
    connectTo(tdb_, [](std::unique_ptr<db::Connection> c) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(c), "Update Bills_a Set");
    });
    auto tiles = call([&] { return board::RecomputeSessionBoard(m()); });
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].State().StatusID, board::scDueAtDayStart);
    // The refused statement is the one on Bills_a, yet the row in Bills_b must keep its old date
    // too: bill and row move together or not at all. The tile likewise says due, not extended.
    EXPECT_EQ(dateOut(), 20260509);
    EXPECT_NE(dailyLog().find("ExtendRent: unit 201, bill 600, row 1: refused for the test"), std::string::npos);

    // Reconnects without the refusing wrapper. The retry can extend by a day only because the
    // failed run left the stay overdue.
    connectTo(tdb_);
    tiles = call([&] { return board::RecomputeSessionBoard(m(), std::string("201")); });
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].State().StatusID, board::scExtended);
    EXPECT_EQ(dateOut(), 20260510);
    EXPECT_EQ(conn().scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '201'").toInt(), board::scExtended);
}

// A guest who owes only calls must owe them on the tile too: its "Payments" opens the collection
// voucher on the dues, and the hover panel shows them.
TEST_P(SessionBoard, TheStaysUnbilledCallsAreOnTheTileWhileTheLinkIsOn) {
    conn().exec("UPDATE Units SET Phone_ext = '201' WHERE Unit_id = '201'");
    // Credits now equal the 200 of the stay, so anything left in the dues can come only from the
    // calls.
    conn().exec("UPDATE Bills_a SET Credits = 200 WHERE Bill_id = 600");
    // Moves the end past the clock; an overdue stay would be extended and add its extra-day rate
    // to the dues.
    conn().exec("UPDATE Bills_b SET Date_out = 20260512 WHERE Bill_id = 600");
    testsupport::TempDir dir;
    m().SetupData.TelvarinPath = (dir.path() / "calls.db").string();
    {
        auto calls = db::openSqlite(m().SetupData.TelvarinPath);
        testsupport::createCallsTables(*calls);
        calls->exec("INSERT INTO Table_04 (Rule_id, Active, Priority) VALUES (1, 1, 1)");
        // Two calls of the stay priced at 2.5 and 4.5; one already billed; one of an earlier guest.
        for (auto [id, tariff, invoice, day] :
             {std::tuple{1, "2.5", 0, 6}, {2, "4.5", 0, 7}, {3, "50", 9, 7}, {4, "30", 0, 1}})
            calls->exec(
                "INSERT INTO Calls (Call_id, Call_type, Call_date, Ext, Duration, Tariff, Tariff_Type, Invoice_id) "
                "VALUES (?, 3, ?, 201, 60, ?, 2, ?)",
                {id, db::DateTime{2026, 5, day, 9, 0, 0}, sessiontest::money(tariff), invoice});
    }
    // Unlinked runs first and must give zero although the calls file is already there. Linked then
    // gives 2.5 + 4.5 = 7, which must also replace the zero stored in miTotalDues.
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "linked" : "not linked");
        m().SetupData.LinkToTelvarin = link;
        auto tiles = call([&] { return board::RecomputeSessionBoard(m()); });
        ASSERT_EQ(tiles.size(), 1u);
        ASSERT_EQ(tiles[0].Rents.size(), 1u);
        const board::TRentEntry& e = tiles[0].Rents[0];
        EXPECT_EQ(e.TotalC, link ? sessiontest::money("7") : db::Currency());
        EXPECT_EQ(e.Dues, link ? sessiontest::money("7") : db::Currency());
        EXPECT_EQ(conn().scalar("SELECT miTotalDues FROM CurrentUnitsRentInfo WHERE Unit_id = '201'").toCurrency(),
                  e.Dues);
    }
}

VW_INSTANTIATE_ENGINES(SessionBoard);

}  // namespace
