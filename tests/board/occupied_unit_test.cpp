// One room, one guest: a stay holds its unit until it is checked out, whatever end it has stored, and
// no writer puts a second stay on it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../shell/master_fixture.h"
#include "board/change_room_save.h"
#include "board/group_rent_save.h"
#include "board/rent_save.h"
#include "board/session_board.h"
#include "foundation/dates.h"
#include "session/availability.h"
#include "session/group_reservation_to_rent.h"
#include "session/reservation_to_rent.h"
#include "session/settings.h"
#include "support/db_snapshot.h"

using db::Currency;

namespace {

// Hotel 1, business day 06:00 to 14:00, one bill per room: units 101 to 104 of type 1 for one person at
// a day rate of 100 to 150; guests 5 and 6.
class OccupiedUnitTest : public mastertest::MasterFormTest {
protected:
    OccupiedUnitTest() {
        useDefaultBusinessDay();
        m().SetupData.RoomHasSingleBillCustomer = true;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, 1, 'مفرد', 'Single', "
            "1)");
        for (const char* unit : {"101", "102", "103", "104"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, 1, 0, 1, 1, ?, 100, 150)",
                {unit, true});
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 6, 'Other')");
    }
    static void at(int day, int hhmm) {
        SetClock([t = sessiontest::moment(2024, 7, day, hhmm / 100, hhmm % 100)] { return t; });
    }
    // A check-in now on the session's thread; the refusal's words, "" when it is saved.
    static std::string checkIn(TUniMainModule& mm, const char* unit, int cust, int nights = 1,
                               Currency* bill = nullptr) {
        TRentRow r = NewRentRow(mm, unit);
        r.Cust_id = Currency::fromInt(cust);
        r.Freq = nights;
        ApplyDateOut(mm, r);
        const TRentSaveResult saved = SaveRent(mm, r, false, {}, {});
        if (bill) *bill = saved.BillId;
        return saved.Ok ? "" : saved.English;
    }
    Currency checkIn(const char* unit, int cust, int nights = 1) {
        Currency bill;
        std::string refused;
        ts().run([&] { refused = checkIn(m(), unit, cust, nights, &bill); });
        EXPECT_EQ(refused, "");
        return bill;
    }
    // The bill's open stay moves to the unit now, through the form's checks unless `checked` is off.
    static std::string changeRoom(TUniMainModule& mm, Currency bill, const char* to, bool checked = true) {
        const int row = static_cast<int>(
            mm.Conn.Connection()
                ->scalar("SELECT Row_id FROM Bills_b WHERE Bill_id = ? AND Checked_out = ?", {bill, false})
                .toInt());
        const TRoomChangeCurrent cur = LoadRoomChangeCurrent(mm, bill, row);
        TRoomChangeNew nw = NewRoomChangeRow(mm, cur);
        std::optional<TRentRefusal> refused = ChooseRoomChangeUnit(mm, cur, nw, std::string(to) + ": Single");
        if (!refused && checked) refused = CheckRoomChange(mm, cur, nw, {});
        if (refused) return refused->English;
        const TRoomChangeResult r = SaveRoomChange(
            mm, cur, nw, DefaultCalcLastDay(DaySettingsOf(mm.SetupData), cur, TodayDateInt(), NowTimeInt()), {});
        return r.Ok ? "" : r.English;
    }
    // A group rent of guest 6 placing the units given, as the plan left them.
    static std::string groupRent(TUniMainModule& mm, const std::vector<std::string>& units) {
        TGroupRentHeader h;
        h.Cust_id = Currency::fromInt(6);
        h.Date_in = TodayDateInt();
        TGroupRentLine l;
        l.Unit_type = 1;
        l.Rate = Currency::fromInt(100);
        l.RequiredRentedUnits = static_cast<int>(units.size());
        l.Date_in = TodayDateInt();
        l.Time_in = NowTimeInt();
        ApplyGroupLineRules(mm, l);
        for (const std::string& u : units) l.Placed.push_back({u, 1});
        const TGroupRentSaveResult r = SaveGroupRent(mm, h, {l});
        return r.Ok ? "" : r.English;
    }
    long long openStays(const char* unit) {
        return count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = ? AND Checked_out = ?", {unit, false});
    }
    long long markedWith(const char* unit, Currency bill) {
        return count("SELECT COUNT(*) FROM Units WHERE Unit_id = ? AND Status_id = 1 AND Bill_id = ?", {unit, bill});
    }
};

}  // namespace

// The walk of the report: a one-night stay moved on its last day after the check-out hour keeps no day,
// so its new row ends where it begins; a minute later the Rent Groups search does not offer that unit,
// and a group rent placed on it is refused whole.
TEST_P(OccupiedUnitTest, AUnitMovedIntoOnAStaysLastDayIsNotRentedAgain) {
    const Currency bill = checkIn("101", 5);
    at(2, 1552);
    std::string moved;
    ts().run([&] { moved = changeRoom(m(), bill, "102"); });
    ASSERT_EQ(moved, "");
    ASSERT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '102' AND Checked_out = ? AND Freq = 0 AND "
                    "Date_out = Date_in AND Time_out = Time_in",
                    {false}),
              1);

    at(2, 1553);
    std::string lines;
    ts().run([&] {
        ASSERT_TRUE(CheckUnitsStatus(m(), 1, 20240702, NowTimeInt(), 20240703, 1400, "1", Currency(),
                                     TUnitRequest::Rent, lines));
    });
    for (const TunitCheck& u : ParseUnitsStatus(lines).unitCheck)
        EXPECT_EQ(u.UnitStatus, u.Unit_id == "102" ? uaFullByRents : uaFree) << u.Unit_id;

    const auto before = testsupport::takeSnapshot(conn());
    std::string refused;
    ts().run([&] { refused = groupRent(m(), {"103", "102"}); });
    EXPECT_NE(refused.find("102"), std::string::npos) << refused;
    EXPECT_EQ(testsupport::snapshotDifference(before, testsupport::takeSnapshot(conn())), "");
    EXPECT_EQ(openStays("102"), 1);
}

// A guest who did not leave on his day holds his unit: no road puts a second stay on it, in a hotel of
// one bill per room or, the unit full, of several. A refusal names the unit and leaves the database as
// it was; a group's conversion leaves that member a reservation.
TEST_P(OccupiedUnitTest, NoRoadPutsAStayOnTheUnitOfAnOverdueStay) {
    const Currency overdue = checkIn("101", 5);  // due out on 2 July
    at(3, 900);
    const Currency other = checkIn("103", 6, 2);
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, "
        "Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Main_Trans_id, Main_Trans_Row, "
        "Converted_TRent, Deleted) VALUES (1, ?, 20240701, 0, 1000, 6, 1, ?, 20240703, 20240704, 0, 100, 1, 0, 0, ?, "
        "?, 0, 0)",
        {20, "101", 0, 0});
    exec(
        "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id, "
        "Cust_id, RequiredCapacity, RequiredRentedUnits, Freq, Rate_type, Date_in, Date_out, Date_outH, Total_Cost, "
        "Credits, GrVoucher_id, User_id) VALUES (1, 500, 20240701, 0, 1000, 0, 6, 2, 2, 1, 0, 20240703, 20240704, 0, "
        "200, 0, 0, 2)");
    exec(
        "INSERT INTO Reservations_Group (Hotel_id, Main_Trans_id, Main_Trans_Row, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id, Cust_id, RequiredCapacity, RequiredRentedUnits, Unit_Type, Date_out, Rate, Freq, Credits, "
        "User_id) VALUES (1, 500, 1, 20240701, 0, 1000, 0, 6, 2, 2, 1, 20240704, 100, 1, 0, 2)");
    for (auto [trans, unit] : {std::pair{21, "101"}, {22, "104"}})
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
            "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Main_Trans_id, "
            "Main_Trans_Row, Converted_TRent, Deleted) VALUES (1, ?, 20240701, 0, 1000, 6, 1, ?, 20240703, 20240704, "
            "0, 100, 1, 0, 0, 500, 1, 0, 0)",
            {trans, unit});
    at(3, 1000);

    struct Road {
        const char* name;
        bool refuses;
        std::function<std::string(TUniMainModule&)> put;
    };
    const Road roads[] = {
        {"check-in", true, [](TUniMainModule& mm) { return checkIn(mm, "101", 6); }},
        {"group rent", true, [](TUniMainModule& mm) { return groupRent(mm, {"101"}); }},
        {"conversion of a reservation", true,
         [](TUniMainModule& mm) {
             mm.LastErrorMsg.clear();
             return ReservationToRent(mm, 1, 2, Currency::fromInt(20), false) > Currency() ? "" : mm.LastErrorMsg;
         }},
        {"conversion of a group reservation", false,
         [](TUniMainModule& mm) {
             GroupReservationToGroupRent(mm, 1, 2, Currency::fromInt(500));
             return std::string();
         }},
        {"change of room", true, [other](TUniMainModule& mm) { return changeRoom(mm, other, "101", false); }},
        {"an edit moving a stay", true,
         [other](TUniMainModule& mm) {
             TRentRow r = NewRentRow(mm, "101");
             r.Bill_id = other;
             r.Row_id = 1;
             r.Cust_id = Currency::fromInt(6);
             const TRentSaveResult saved = SaveRent(mm, r, true, Currency::fromInt(6), {});
             return saved.Ok ? "" : saved.English;
         }},
    };
    for (bool single : {true, false}) {
        m().SetupData.RoomHasSingleBillCustomer = single;
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(road.name) + (single ? ", one bill per room" : ", several bills per room"));
            const auto before = testsupport::takeSnapshot(conn());
            std::string said;
            ts().run([&] { said = road.put(m()); });
            EXPECT_EQ(openStays("101"), 1);
            EXPECT_EQ(markedWith("101", overdue), 1);
            if (!road.refuses) continue;
            EXPECT_NE(said.find("101"), std::string::npos) << said;
            EXPECT_EQ(testsupport::snapshotDifference(before, testsupport::takeSnapshot(conn())), "");
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id IN (20, 21) AND Deleted = 0"), 2);
    EXPECT_EQ(openStays("104"), 1);  // the group's other member moved in
}

// Two open stays on one unit, as the fault left them, are a clerk's to settle: the board's recompute
// neither extends the overdue one nor joins its guest's booking to it, leaves the unit marked with the
// stay its writer marked it with, and names the unit in the daily log.
TEST_P(OccupiedUnitTest, TheBoardNeitherExtendsNorRemarksAUnitTwoStaysHold) {
    const Currency overdue = checkIn("101", 5);
    const int dateOut = static_cast<int>(scalar("SELECT Date_out FROM Bills_b WHERE Bill_id = ?", {overdue}).toInt());
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 900, 20240703, 0, 6)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
        "RentedCapacity, Checked_out) VALUES (1, 900, 1, 6, '101', 20240703, 900, 20240705, 1400, 1, ?)",
        {false});
    exec("UPDATE Units SET Status_id = 1, Bill_id = 900, Row_id = 1 WHERE Unit_id = '101'");
    at(3, 1000);

    for (bool booked : {false, true}) {
        SCOPED_TRACE(booked ? "joined to its guest's booking" : "extended");
        // The overdue guest's own booking of the unit from today would continue his stay.
        if (booked)
            exec(
                "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
                "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, "
                "Main_Trans_id, Main_Trans_Row, Converted_TRent, Deleted) VALUES (1, 30, 20240701, 0, 1000, 5, 1, "
                "'101', 20240703, 20240705, 0, 100, 2, 0, 0, 0, 0, 0, 0)");
        ts().run([&] { board::RecomputeSessionBoard(m()); });
        EXPECT_EQ(scalar("SELECT Date_out FROM Bills_b WHERE Bill_id = ? AND Row_id = 1", {overdue}).toInt(), dateOut);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = ?", {overdue}), 1);
        EXPECT_EQ(markedWith("101", Currency::fromInt(900)), 1);
        const std::string log = dailyLog();
        EXPECT_NE(log.find("Board: unit 101 holds the open stays of bills 1, 900"), std::string::npos) << log;
        EXPECT_NE(log.find(booked ? "not joined to its booking" : "not extended"), std::string::npos) << log;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 30 AND Deleted = 0"), 1);
}

VW_INSTANTIATE_ENGINES(OccupiedUnitTest);
