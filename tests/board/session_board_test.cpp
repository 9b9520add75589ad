#include "board/session_board.h"

#include "refusing_connection.h"
#include "session/session_test_fixture.h"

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
        return std::make_unique<boardtest::RefusingConnection>(std::move(c), "UPDATE Bills_a SET Total_Cost");
    });
    auto tiles = call([&] { return board::RecomputeSessionBoard(m()); });
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].State().StatusID, board::scDueAtDayStart);
    EXPECT_EQ(dateOut(), 20260509);
    EXPECT_NE(dailyLog().find("ExtendRent: unit 201, bill 600, row 1: refused for the test"), std::string::npos);

    connectTo(tdb_);
    tiles = call([&] { return board::RecomputeSessionBoard(m(), std::string("201")); });
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].State().StatusID, board::scExtended);
    EXPECT_EQ(dateOut(), 20260510);
    EXPECT_EQ(conn().scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '201'").toInt(), board::scExtended);
}

VW_INSTANTIATE_ENGINES(SessionBoard);

}  // namespace
