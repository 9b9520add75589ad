#include "session/availability.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "database/sample_database.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "session/settings.h"
#include "session/stay_cost.h"
#include "session_test_fixture.h"
#include "support/counting_connection.h"

using db::Currency;

namespace {

using sessiontest::kToday;

using testsupport::CountingConnection;

// A logged-in session on a company database of its own, hotels 1 and 2, the default business day
// (06:00 to 14:00), on a fixed clock. The session's statements are counted.
class AvailabilityTest : public sessiontest::CompanySessionTest {
protected:
    AvailabilityTest() : CompanySessionTest(sessiontest::moment(2024, 3, 3, 9, 5)) {
        conn().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One'), (2, 'Two')");
        connectTo(tdb_, [this](std::unique_ptr<db::Connection> inner) {
            auto counting = std::make_unique<CountingConnection>(std::move(inner));
            counter_ = counting.get();
            return counting;
        });
        useDefaultBusinessDay();
        m().SetupData.RoomHasSingleBillCustomer = true;
    }

    void unit(const std::string& id, int type = 1, int curr = 2, int max = 4, int status = 0, int hotel = 1) {
        conn().exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax) VALUES (?, ?, ?, "
            "?, ?, ?)",
            {hotel, id, type, status, curr, max});
    }
    void stay(int bill, const std::string& unitId, int dateIn, int timeIn, int dateOut, int timeOut, int persons = 1,
              bool checkedOut = false, int hotel = 1) {
        conn().exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "RentedCapacity, Checked_out) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)",
            {hotel, bill, nextRow_++, unitId, dateIn, timeIn, dateOut, timeOut, persons, checkedOut});
    }
    void reservation(int trans, const std::string& unitId, int dateIn, int dateOut, int persons = 1, int group = 0,
                     bool deleted = false, int hotel = 1) {
        conn().exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Unit_id, Date_in, "
            "Date_out, RequiredCapacity, Main_Trans_id, Voucher_id, Deleted) VALUES (?, ?, 20240301, 0, 900, ?, ?, ?, "
            "?, ?, 0, ?)",
            {hotel, trans, unitId, dateIn, dateOut, persons, group, deleted});
    }

    // CheckUnitStatus for a rent of unit 101 (own bill 0).
    int rentCheck(int dateIn, int timeIn, int dateOut, int timeOut, const std::string& unitId = "101") {
        int code = -9, rented = -9, reserved = -9;
        run([&] {
            code =
                CheckUnitStatus(m(), 1, dateIn, timeIn, dateOut, timeOut, unitId, rented, reserved, Currency(), false);
        });
        return code;
    }

    CountingConnection* counter_ = nullptr;
    int nextRow_ = 1;
};

}  // namespace

TEST_P(AvailabilityTest, StaysOverlapWhenEitherHoldsAMomentOfTheOtherEndsIncluded) {
    unit("101");
    stay(7, "101", 20240301, 1500, 20240303, 1200);
    struct Case {
        int dateIn, timeIn, dateOut, timeOut;
        int code;
    } cases[] = {
        {20240303, 1200, 20240305, 1200, uaFullByRents},  // starts the moment the stay ends
        {20240303, 1300, 20240305, 1200, uaFree},         // an hour later
        {20240228, 1500, 20240301, 1500, uaFullByRents},  // ends the moment the stay starts
        {20240228, 1500, 20240301, 1459, uaFree},
        {20240302, 1000, 20240302, 1100, uaFullByRents},  // inside the stay
        {20240229, 1000, 20240310, 1200, uaFullByRents},  // around the stay
        {20240301, 1600, 20240304, 1200, uaFullByRents},  // same day in, later
        {20240305, 1500, 20240306, 1200, uaFree},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rentCheck(c.dateIn, c.timeIn, c.dateOut, c.timeOut), c.code)
            << c.dateIn << " " << c.timeIn << " - " << c.dateOut << " " << c.timeOut;
}

// A reservation holds the business days Date_in .. Date_out - 1, a request those from the day of its
// moment in to the last day of its moment out (06:00 to 14:00 here), in every check alike. The
// reservations take distinct persons, so the persons reserved tell which of them a request meets.
TEST_P(AvailabilityTest, AReservationMeetsARequestOnlyOnTheBusinessDaysBoth) {
    unit("101");
    reservation(1, "101", 20240305, 20240307, 1);  // the 5th and the 6th
    unit("102");
    reservation(2, "102", 20240301, 20240305, 1);  // one ends on the 5th ...
    reservation(3, "102", 20240305, 20240308, 2);  // ... where the next begins
    unit("103");
    reservation(4, "103", 20240229, 20240301, 1);  // the last day of February
    unit("104");
    stay(7, "104", 20240301, 1500, kToday, 840, 1, /*checkedOut=*/true);  // left at 08:40 today
    reservation(5, "104", 20240304, 20240306, 1);                         // booked from tomorrow

    struct Case {
        const char* unit;
        int dateIn, timeIn, dateOut, timeOut;
        int reserved;  // persons of the reservations met; 0: free
    } cases[] = {
        // A stay leaving on a reservation's first day: before, at and after the day end.
        {"101", 20240303, 1500, 20240305, 1200, 0},
        {"101", 20240303, 1500, 20240305, 1400, 0},
        {"101", 20240303, 1500, 20240305, 1500, 1},
        // Arriving on its Date_out: before and at the day start, and later.
        {"101", 20240307, 300, 20240308, 1200, 1},
        {"101", 20240307, 600, 20240308, 1200, 0},
        {"101", 20240307, 1000, 20240308, 1200, 0},
        // Real overlaps: around, inside, over one end.
        {"101", 20240301, 1500, 20240310, 1200, 1},
        {"101", 20240306, 1500, 20240306, 1800, 1},
        {"101", 20240306, 600, 20240308, 1400, 1},
        // The nights as a booking asks for them, from the day start to the check-out of the last day.
        {"101", 20240304, 600, 20240305, 1400, 0},
        {"101", 20240307, 600, 20240308, 1400, 0},
        {"101", 20240304, 600, 20240306, 1400, 1},
        // Reservations ending and starting on one day: each request meets only its own neighbour.
        {"102", 20240304, 600, 20240305, 1400, 1},
        {"102", 20240305, 600, 20240306, 1400, 2},
        {"102", 20240304, 1500, 20240305, 1200, 1},
        {"102", 20240304, 1500, 20240305, 1500, 3},
        {"102", 20240305, 300, 20240306, 1200, 3},
        {"102", 20240305, 1000, 20240306, 1200, 2},
        // Across the end of a month.
        {"103", 20240228, 600, 20240229, 1400, 0},
        {"103", 20240301, 600, 20240302, 1400, 0},
        {"103", 20240228, 1500, 20240301, 1200, 1},
        // Its guest left this morning and it is booked from tomorrow: free tonight, not for two nights.
        {"104", kToday, 600, 20240304, 1400, 0},
        {"104", kToday, 600, 20240305, 1400, 1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.unit) + " " + std::to_string(c.dateIn) + " " + std::to_string(c.timeIn) +
                                 " - " + std::to_string(c.dateOut) + " " + std::to_string(c.timeOut);
        const int code = c.reserved > 0 ? uaFullByReservations : uaFree;
        // A reservation, a rent, a unit of a group and the hotel's list all answer alike.
        int reservation = -9, rent = -9, group = -9, rented = 0, reserved = -9, groupReserved = -9;
        std::string lines;
        run([&] {
            reservation = CheckUnitStatus(m(), 1, c.dateIn, c.timeIn, c.dateOut, c.timeOut, c.unit, rented, reserved,
                                          Currency::fromInt(-50), true);
            int rentReserved = 0;
            rent = CheckUnitStatus(m(), 1, c.dateIn, c.timeIn, c.dateOut, c.timeOut, c.unit, rented, rentReserved,
                                   Currency(), false);
            group = CheckGroupUnitStatus(m(), 1, c.dateIn, c.timeIn, c.dateOut, c.timeOut, c.unit, rented,
                                         groupReserved, Currency::fromInt(-800000), TUnitRequest::Booking);
            ASSERT_TRUE(CheckUnitsStatus(m(), 1, c.dateIn, c.timeIn, c.dateOut, c.timeOut, "0",
                                         Currency::fromInt(-800000), TUnitRequest::Booking, lines));
        });
        EXPECT_EQ(reservation, code) << what;
        EXPECT_EQ(reserved, c.reserved) << what;
        EXPECT_EQ(rent, code) << what;
        EXPECT_EQ(group, code) << what;
        EXPECT_EQ(groupReserved, c.reserved) << what;
        const TunitsCheck list = ParseUnitsStatus(lines);
        const auto it = std::find_if(list.unitCheck.begin(), list.unitCheck.end(),
                                     [&](const TunitCheck& u) { return u.Unit_id == c.unit; });
        ASSERT_NE(it, list.unitCheck.end()) << what;
        EXPECT_EQ(it->UnitStatus, code) << what;
        EXPECT_EQ(it->CurrResCapacity, c.reserved) << what;
    }

    // A business day longer than 16 hours: a stay leaving at 05:00, before the day start, still holds
    // that calendar day's night.
    m().SetupData.DayEnd = 2300;
    EXPECT_EQ(rentCheck(20240227, 1200, 20240229, 500, "103"), uaFullByReservations);
    EXPECT_EQ(rentCheck(20240227, 1200, 20240228, 500, "103"), uaFree);
}

// A booking holds business days (06:00 to 14:00 here); a stay holds them from the day it arrives on
// to the last day its moment out covers. A booking meets a stay only on a day both hold, in every
// check a booking makes; a rent over the same moments meets the stay wherever their moments do.
TEST_P(AvailabilityTest, ABookingMeetsAStayOnlyOnTheBusinessDaysBoth) {
    unit("101");
    stay(7, "101", 20240301, 1500, 20240305, 1400);  // the 1st to the 4th: leaves at the check-out of the 5th
    unit("102");
    stay(8, "102", 20240301, 500, 20240305, 1401);  // the 29th to the 5th: early in, late out
    struct Case {
        const char* unit;
        int dateIn, dateOut;  // the booking's nights: Date_in .. Date_out - 1
        int booking, rent;    // the codes of the booking and of a rent over the booking's moments
    } cases[] = {
        {"101", 20240305, 20240307, uaFree, uaFullByRents},  // from the day the stay leaves
        {"101", 20240304, 20240305, uaFullByRents, uaFullByRents},
        {"101", 20240229, 20240301, uaFree, uaFree},  // up to the day the stay arrives
        {"101", 20240306, 20240307, uaFree, uaFree},
        {"102", 20240305, 20240307, uaFullByRents, uaFullByRents},
        {"102", 20240229, 20240301, uaFullByRents, uaFullByRents},
        {"102", 20240306, 20240307, uaFree, uaFree},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.unit) + " " + std::to_string(c.dateIn) + " - " + std::to_string(c.dateOut);
        const TCheckOutMoment end = RentCheckOutDateTime(DaySettingsOf(m().SetupData), c.dateOut);
        int booking = -9, rent = -9, group = -9, rented = 0, reserved = 0;
        std::string lines, chainLines;
        run([&] {
            booking = CheckUnitStatus(m(), 1, c.dateIn, 600, end.Date, end.Time, c.unit, rented, reserved,
                                      Currency::fromInt(-50), true);
            rent =
                CheckUnitStatus(m(), 1, c.dateIn, 600, end.Date, end.Time, c.unit, rented, reserved, Currency(), false);
            group = CheckGroupUnitStatus(m(), 1, c.dateIn, 600, end.Date, end.Time, c.unit, rented, reserved,
                                         Currency::fromInt(-800000), TUnitRequest::Booking);
            ASSERT_TRUE(CheckUnitsStatus(m(), 1, c.dateIn, 600, end.Date, end.Time, "0", Currency::fromInt(-800000),
                                         TUnitRequest::Booking, lines));
            // A chain booking has no group number of its own to leave out.
            ASSERT_TRUE(CheckAllHotelsUnitsStatus(m(), 0, c.dateIn, 600, end.Date, end.Time, "0", Currency(),
                                                  TUnitRequest::Booking, chainLines));
        });
        EXPECT_EQ(booking, c.booking) << what;
        EXPECT_EQ(group, c.booking) << what;
        EXPECT_EQ(rent, c.rent) << what;
        for (const std::string* text : {&lines, &chainLines}) {
            const TunitsCheck list = ParseUnitsStatus(*text);
            const auto it = std::find_if(list.unitCheck.begin(), list.unitCheck.end(),
                                         [&](const TunitCheck& u) { return u.Unit_id == c.unit; });
            ASSERT_NE(it, list.unitCheck.end()) << what;
            EXPECT_EQ(it->UnitStatus, c.booking) << what << (text == &lines ? " (group)" : " (chain)");
        }
    }

    // A business day longer than 16 hours (06:00 to 23:00): the stay's check-out is at 23:00 on the
    // day before it leaves; leaving at 05:00 the next morning still holds that day.
    m().SetupData.DayEnd = 2300;
    unit("103");
    stay(9, "103", 20240301, 1500, 20240304, 2300);
    unit("104");
    stay(10, "104", 20240301, 1500, 20240305, 500);
    for (auto [unitId, code] : {std::pair{"103", uaFree}, {"104", uaFullByRents}}) {
        const TCheckOutMoment end = RentCheckOutDateTime(DaySettingsOf(m().SetupData), 20240307);
        int result = -9, rented = 0, reserved = 0;
        run([&] {
            result = CheckUnitStatus(m(), 1, 20240305, 600, end.Date, end.Time, unitId, rented, reserved,
                                     Currency::fromInt(-50), true);
        });
        EXPECT_EQ(result, code) << unitId;
    }
}

// One rule for every business day: the minute of the day end closes the day that ends then, the minute
// of the day start opens the day that starts then. A stay of two nights, at its planned check-out or
// a minute before, is charged two days, ends on the day before its departure day and leaves that day
// free for the next guest's booking; a minute after the check-out it holds the departure day too.
TEST_P(AvailabilityTest, AStayOfTwoNightsIsTwoDaysUnderEveryBusinessDay) {
    constexpr int kArrival = 20240310;
    struct Case {
        int start, end;  // DayStart, DayEnd
        int arrival;     // Time_in on kArrival
        int firstDay;    // the stay's first business day
        int outDate;     // the planned check-out: its date (the time is DayEnd)
    } cases[] = {
        // The day start before the day end: an eight-hour window, and one of seventeen hours whose
        // check-out falls on the evening before the departure day.
        {600, 1400, 500, 20240309, 20240311},
        {600, 1400, 1000, 20240310, 20240312},
        {600, 2300, 500, 20240309, 20240310},
        {600, 2300, 1000, 20240310, 20240311},
        // The day start after the day end.
        {1400, 1200, 1000, 20240309, 20240311},
        {1400, 1200, 1500, 20240310, 20240312},
        {2200, 600, 1000, 20240309, 20240312},
        {2200, 600, 2300, 20240310, 20240313},
        // The day starts when it ends; at midnight, a stay beginning at 00:00 begins that day.
        {1200, 1200, 1000, 20240309, 20240311},
        {1200, 1200, 1300, 20240310, 20240312},
        {0, 0, 0, 20240310, 20240312},
        {0, 0, 1000, 20240310, 20240312},
    };
    const auto minuteAfter = [](TDayMoment t) {
        const TDayMoment next = t.Time % 100 == 59 ? TDayMoment{t.Date, t.Time + 41} : TDayMoment{t.Date, t.Time + 1};
        return next.Time == 2400 ? TDayMoment{IncDaysDateInt(t.Date, 1), 0} : next;
    };
    int bill = 100;
    for (const Case& c : cases) {
        m().SetupData.DayStart = c.start;
        m().SetupData.DayEnd = c.end;
        const TDaySettings day = DaySettingsOf(m().SetupData);
        const std::string setting =
            std::to_string(c.start) + "/" + std::to_string(c.end) + " in at " + std::to_string(c.arrival);
        EXPECT_EQ(RentDayBounds(day, kArrival, c.arrival).FirstDate, c.firstDay) << setting;
        const int departure = RentEndDate(day, rtDay, 2, kArrival, c.arrival);
        const TCheckOutMoment planned = RentCheckOutDateTime(day, departure);
        EXPECT_EQ(planned, (TDayMoment{c.outDate, c.end})) << setting;

        struct Out {
            TDayMoment at;
            int lastDay, nights;
            int booking;  // the code of a booking from the departure day
        } outs[] = {{MinuteBefore(planned), IncDaysDateInt(departure, -1), 2, uaFree},
                    {planned, IncDaysDateInt(departure, -1), 2, uaFree},
                    {minuteAfter(planned), departure, 3, uaFullByRents}};
        for (const Out& o : outs) {
            const std::string what = setting + ", out " + std::to_string(o.at.Date) + " " + std::to_string(o.at.Time);
            EXPECT_EQ(RentDayBounds(day, o.at.Date, o.at.Time).LastDate, o.lastDay) << what;
            TStayRow row;
            row.Rate = row.Rate_Extra_Day = Currency::fromInt(100);
            row.Freq = 2;
            row.Date_in = kArrival;
            row.Time_in = c.arrival;
            row.Date_out = o.at.Date;
            row.Time_out = o.at.Time;
            const TStayCost cost = StayRowCost(day, {}, row);
            EXPECT_EQ(cost.DaysCount, o.nights) << what;
            EXPECT_EQ(cost.Cost, Currency::fromInt(100 * o.nights)) << what;

            const std::string unitId = std::to_string(++bill);
            unit(unitId);
            stay(bill, unitId, kArrival, c.arrival, o.at.Date, o.at.Time);
            const TCheckOutMoment bookingEnd = RentCheckOutDateTime(day, IncDaysDateInt(departure, 1));
            int code = -9, rented = 0, reserved = 0;
            run([&] {
                code = CheckUnitStatus(m(), 1, departure, c.start, bookingEnd.Date, bookingEnd.Time, unitId, rented,
                                       reserved, Currency::fromInt(-50), true);
            });
            EXPECT_EQ(code, o.booking) << what;
        }
    }
}

TEST_P(AvailabilityTest, CapacityCodesFromThePersonsOfRentsAndReservations) {
    m().SetupData.RoomHasSingleBillCustomer = false;
    struct Case {
        int curr, max;
        std::vector<int> rents, reservations;
        int code, rented, reserved;
    } cases[] = {
        {2, 4, {}, {}, uaFree, 0, 0},
        {2, 4, {1}, {}, uaFree, 1, 0},
        {2, 4, {2}, {}, uaPartlyRented, 2, 0},
        {2, 4, {1, 2}, {}, uaPartlyRented, 3, 0},
        {2, 4, {4}, {}, uaFullByRents, 4, 0},
        {2, 4, {2}, {4}, uaFullByReservations, 2, 4},
        {2, 4, {1}, {3}, uaFullByReservations, 1, 3},  // together they fill the unit
        {2, 4, {2}, {1}, uaPartlyRented, 2, 1},
        {2, 4, {1}, {1}, uaPartlyReserved, 1, 1},  // the reservation brings it to its normal capacity
        {2, 4, {}, {2}, uaPartlyReserved, 0, 2},
        {2, 4, {}, {1}, uaFree, 0, 1},
        {0, 0, {0}, {}, uaFullByRents, 0, 0},  // no capacity at all: any stay fills it
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "U" + std::to_string(++n);
        unit(id, 1, c.curr, c.max);
        for (int persons : c.rents) stay(n, id, 20240301, 1500, 20240305, 1200, persons);
        for (int persons : c.reservations) reservation(100 * n + persons, id, 20240302, 20240304, persons);
        int code = -9, rented = -9, reserved = -9;
        run([&] {
            code = CheckUnitStatus(m(), 1, 20240302, 1500, 20240303, 1200, id, rented, reserved, Currency(), false);
        });
        EXPECT_EQ(code, c.code) << id;
        EXPECT_EQ(rented, c.rented) << id;
        EXPECT_EQ(reserved, c.reserved) << id;
    }
    // Single occupancy: any overlap, rents first.
    m().SetupData.RoomHasSingleBillCustomer = true;
    for (auto [id, code] : {std::pair{"U2", uaFullByRents}, {"U6", uaFullByRents}, {"U11", uaFullByReservations}})
        EXPECT_EQ(rentCheck(20240302, 1500, 20240303, 1200, id), code) << id;
}

TEST_P(AvailabilityTest, TheOwnBillOrReservationIsLeftOutAsTheCallerAsks) {
    unit("101");
    stay(7, "101", 20240301, 1500, 20240305, 1200);
    unit("102");
    stay(8, "102", 20240301, 1500, 20240305, 1200, 1, /*checkedOut=*/true);
    unit("103");
    reservation(30, "103", 20240302, 20240304, 1, /*group=*/5);
    const int in = 20240302, tin = 1500, out = 20240303, tout = 1200;
    auto one = [&](const char* unitId, Currency own, bool reservationCheck, bool keepOwnRow) {
        int code = -9, rented = 0, reserved = 0;
        run([&] {
            code = CheckUnitStatus(m(), 1, in, tin, out, tout, unitId, rented, reserved, own, reservationCheck,
                                   keepOwnRow);
        });
        return code;
    };
    auto group = [&](const char* unitId, Currency own, TUnitRequest request) {
        int code = -9, rented = 0, reserved = 0;
        run([&] { code = CheckGroupUnitStatus(m(), 1, in, tin, out, tout, unitId, rented, reserved, own, request); });
        return code;
    };
    const Currency c7 = Currency::fromInt(7), c30 = Currency::fromInt(30);
    // A rent leaves its own bill out unless asked to keep it; a stay checked out does not count.
    EXPECT_EQ(one("101", c7, false, false), uaFree);
    EXPECT_EQ(one("101", c7, false, true), uaFullByRents);
    EXPECT_EQ(one("101", Currency(), false, false), uaFullByRents);
    EXPECT_EQ(one("102", Currency(), false, false), uaFree);
    // A reservation counts every stay, checked out too, but never leaves a bill out, and leaves its
    // own reservation out.
    EXPECT_EQ(one("101", c7, true, false), uaFullByRents);
    EXPECT_EQ(one("102", Currency(), true, false), uaFullByRents);
    EXPECT_EQ(one("103", c30, true, false), uaFree);
    EXPECT_EQ(one("103", c30, true, true), uaFullByReservations);
    EXPECT_EQ(one("103", c30, false, false), uaFullByReservations);
    // In a booking's group search a negative id is a group reservation whose lines are left out; in a
    // rent's, a bill.
    EXPECT_EQ(group("103", Currency::fromInt(-5), TUnitRequest::Booking), uaFree);
    EXPECT_EQ(group("103", Currency::fromInt(5), TUnitRequest::Rent), uaFullByReservations);
    EXPECT_EQ(group("101", c7, TUnitRequest::Rent), uaFree);
    EXPECT_EQ(group("102", Currency(), TUnitRequest::Rent), uaFullByRents);
}

// The clock stands at 09:05 on the 3rd; a reservation asks from the day start, 06:00.
TEST_P(AvailabilityTest, AStayCheckedOutHoldsItsUnitOnlyUntilItsRecordedMoment) {
    unit("101");
    stay(7, "101", 20240301, 1500, kToday, 840, 1, /*checkedOut=*/true);  // left at 08:40 today
    unit("102");
    stay(8, "102", 20240301, 1500, kToday, 1200, 1);  // still in, due out at noon
    unit("103");
    stay(9, "103", 20240301, 1500, kToday, 905, 1, /*checkedOut=*/true);  // left this minute

    struct Case {
        const char* unit;
        int dateIn;
        int code;
    } cases[] = {
        {"101", kToday, uaFree},
        // Still in, but due out at noon, before the day end: a booking from today shares no night with it.
        {"102", kToday, uaFree},
        {"102", 20240302, uaFullByRents},
        {"103", kToday, uaFree},
        {"101", 20240302, uaFullByRents},  // a request of the days it was still in
    };
    for (const Case& c : cases) {
        int rented = 0, reserved = 0, single = -9, group = -9;
        std::string lines;
        run([&] {
            single = CheckUnitStatus(m(), 1, c.dateIn, 600, 20240304, 1400, c.unit, rented, reserved,
                                     Currency::fromInt(-50), true);
            group = CheckGroupUnitStatus(m(), 1, c.dateIn, 600, 20240304, 1400, c.unit, rented, reserved,
                                         Currency::fromInt(-800000), TUnitRequest::Booking);
            ASSERT_TRUE(CheckUnitsStatus(m(), 1, c.dateIn, 600, 20240304, 1400, "0", Currency::fromInt(-800000),
                                         TUnitRequest::Booking, lines));
        });
        EXPECT_EQ(single, c.code) << c.unit << " " << c.dateIn;
        EXPECT_EQ(group, c.code) << c.unit << " " << c.dateIn;
        const TunitsCheck list = ParseUnitsStatus(lines);
        const auto it = std::find_if(list.unitCheck.begin(), list.unitCheck.end(),
                                     [&](const TunitCheck& u) { return u.Unit_id == c.unit; });
        ASSERT_NE(it, list.unitCheck.end());
        EXPECT_EQ(it->UnitStatus, c.code) << c.unit << " " << c.dateIn;
    }
}

// An open stay holds its unit until it is checked out: a rent from now meets a guest who did not leave
// on his day and a stay moved in with no day left (its out its in), in the one-unit and the hotel's
// checks alike. A booking of tonight meets a guest once his planned check-out has come; one of a
// later day meets none of them. A stay checked out holds nothing.
TEST_P(AvailabilityTest, AnOpenStayHoldsItsUnitUntilItIsCheckedOut) {
    unit("101");
    stay(7, "101", 20240301, 1500, 20240302, 1200);  // due out yesterday, still in
    unit("102");
    stay(8, "102", kToday, 800, kToday, 800);  // moved in at 08:00 on its last day
    unit("103");
    stay(9, "103", 20240301, 1500, 20240302, 1200, 1, /*checkedOut=*/true);
    unit("104");
    stay(10, "104", 20240301, 1500, kToday, 1200);  // due out at noon
    struct Case {
        const char* unit;
        int rent, laterBooking, tonight, tonightAfterNoon;
    } cases[] = {{"101", uaFullByRents, uaFree, uaFullByRents, uaFullByRents},
                 {"102", uaFullByRents, uaFree, uaFullByRents, uaFullByRents},
                 {"103", uaFree, uaFree, uaFree, uaFree},
                 {"104", uaFullByRents, uaFree, uaFree, uaFullByRents}};
    std::string lines;
    run([&] {
        ASSERT_TRUE(CheckUnitsStatus(m(), 1, kToday, 905, 20240304, 1200, "0", Currency(), TUnitRequest::Rent, lines));
    });
    const TunitsCheck list = ParseUnitsStatus(lines);
    auto booking = [&](const char* unit, int dateIn) {
        int rented = 0, reserved = 0, code = -9;
        run([&] {
            code = CheckUnitStatus(m(), 1, dateIn, 600, 20240305, 1400, unit, rented, reserved, Currency::fromInt(-50),
                                   true);
        });
        return code;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(rentCheck(kToday, 905, 20240304, 1200, c.unit), c.rent);
        const auto it = std::find_if(list.unitCheck.begin(), list.unitCheck.end(),
                                     [&](const TunitCheck& u) { return u.Unit_id == c.unit; });
        ASSERT_NE(it, list.unitCheck.end());
        EXPECT_EQ(it->UnitStatus, c.rent);
        EXPECT_EQ(booking(c.unit, 20240304), c.laterBooking);
        EXPECT_EQ(booking(c.unit, kToday), c.tonight);
    }
    SetClock([t = sessiontest::moment(2024, 3, 3, 12, 30)] { return t; });
    for (const Case& c : cases) {
        EXPECT_EQ(booking(c.unit, kToday), c.tonightAfterNoon) << c.unit;
        EXPECT_EQ(booking(c.unit, 20240304), c.laterBooking) << c.unit;
    }
}

// A writer's claim of a unit: one bill's stays at a time in a hotel of one bill per room, the persons
// against the unit's capacity where a room takes several bills. The writer's own bill and a mark left
// by a stay that has ended or moved on never keep it; a suite's attached room marked with its suite's
// stay does.
// A refusal names the stay that holds the unit and changes nothing.
TEST_P(AvailabilityTest, AWriterClaimsAUnitOnlyWhenNoOtherStayHoldsIt) {
    conn().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 1, 'Omar')");
    unit("101", 1, 1, 2);
    stay(7, "101", 20240301, 1500, 20240302, 1200);  // overdue, one person
    conn().exec("UPDATE Units SET Status_id = 1, Bill_id = 7, Row_id = 1 WHERE Unit_id = '101'");
    unit("102");  // still marked with a stay that has left
    stay(8, "102", 20240301, 1500, 20240302, 1200, 1, /*checkedOut=*/true);
    conn().exec("UPDATE Units SET Status_id = 1, Bill_id = 8, Row_id = 2 WHERE Unit_id = '102'");
    unit("S01");
    unit("S02");  // the suite's attached room, marked with the suite's stay on S01
    stay(9, "S01", kToday, 800, 20240305, 1200);
    conn().exec("UPDATE Bills_b SET Att_Units_Id = 'S02' WHERE Bill_id = 9");
    conn().exec("UPDATE Units SET Status_id = 1, Bill_id = 9, Row_id = 3 WHERE Unit_id = 'S02'");
    unit("103");  // still marked with the open stay of 9, which an edit moved on to S01
    conn().exec("UPDATE Units SET Status_id = 1, Bill_id = 9, Row_id = 3 WHERE Unit_id = '103'");
    const std::string omar = "The unit 101 is occupied by the stay of invoice 7 (Omar), due out on 02-03-2024.";
    struct Case {
        const char* name;
        const char* unit;
        int bill;
        bool single;
        int persons;
        std::string taken;  // "" when the claim is made
    } cases[] = {
        {"another bill's overdue stay", "101", 20, true, 1, omar},
        {"the bill's own stay, saved again", "101", 7, true, 1, ""},
        {"several bills a room, the persons fit", "101", 20, false, 1, ""},
        {"several bills a room, one person too many", "101", 20, false, 2, omar},
        {"a mark of a stay that has left", "102", 20, true, 1, ""},
        {"a mark of a stay moved on to another unit", "103", 20, true, 1, ""},
        {"an attached room marked with its suite's stay", "S02", 20, true, 1,
         "The unit S02 is occupied by the stay of invoice 9 (Omar), due out on 05-03-2024."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Transaction tx(conn());  // each claim is undone before the next
        const std::string marked = "SELECT Bill_id FROM Units WHERE Unit_id = ?";
        const Currency before = conn().scalar(marked, {c.unit}).toCurrency();
        const std::optional<TUnitTaken> taken = ClaimUnit(
            conn(), {1, c.unit, Currency::fromInt(c.bill), Currency::fromInt(c.bill), 1, c.persons, c.single});
        EXPECT_EQ(taken ? taken->English : "", c.taken);
        EXPECT_EQ(conn().scalar(marked, {c.unit}).toCurrency(), c.taken.empty() ? Currency::fromInt(c.bill) : before);
    }
    const std::optional<TUnitTaken> taken =
        ClaimUnit(conn(), {1, "101", Currency::fromInt(20), Currency::fromInt(20), 1, 1, true});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Arabic, "الوحدة 101 مشغولة بإقامة الفاتورة 7 (Omar)، وموعد مغادرتها 2024-03-02.");
}

TEST_P(AvailabilityTest, HotelChecksGiveOneLinePerUnitInOneStatement) {
    m().SetupData.RoomHasSingleBillCustomer = false;
    unit("101", 2, 2, 4);
    unit("A'1", 1, 1, 1);
    unit("301", 1, 2, 2, /*status=*/4);
    unit("201", 3, 1, 2);
    unit("901", 1, 1, 1, 0, /*hotel=*/2);
    stay(7, "101", 20240301, 1500, 20240305, 1200, 2);
    reservation(1, "201", 20240302, 20240304, 1);
    stay(8, "901", 20240301, 1500, 20240305, 1200, 1, false, 2);

    // Every hotel's check also reads each other hotel's rule of one bill per unit.
    auto lines = [&](bool all, int hotel, const char* type, int statements = 1) {
        std::string text = "unset";
        bool ok = false;
        counter_->statements = 0;
        run([&] {
            ok = all ? CheckAllHotelsUnitsStatus(m(), hotel, 20240302, 1500, 20240303, 1200, type, Currency(),
                                                 TUnitRequest::Rent, text)
                     : CheckUnitsStatus(m(), hotel, 20240302, 1500, 20240303, 1200, type, Currency(),
                                        TUnitRequest::Rent, text);
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(counter_->statements, statements);
        return text;
    };
    // Units not "N/A", by unit type.
    EXPECT_EQ(lines(false, 1, "0"), "1,1,A'1,0,0,0,1,1|1,2,101,3,2,0,2,4|1,3,201,4,0,1,1,2");
    EXPECT_EQ(lines(false, 1, "2"), "1,2,101,3,2,0,2,4");
    EXPECT_EQ(lines(false, 1, "7"), "");
    // Every status; hotel 0 is every hotel.
    EXPECT_EQ(lines(true, 1, "1"), "1,1,301,0,0,0,2,2|1,1,A'1,0,0,0,1,1");
    EXPECT_EQ(lines(true, 0, "1", 2), "1,1,301,0,0,0,2,2|1,1,A'1,0,0,0,1,1|2,1,901,1,1,0,1,1");

    // Ten times the units take the same one statement.
    for (int i = 0; i < 30; ++i) unit("X" + std::to_string(i));
    EXPECT_EQ(ParseUnitsStatus(lines(false, 1, "0")).unitCheck.size(), 33u);
}

TEST_P(AvailabilityTest, TheHotelCheckAgreesWithTheCheckOfEachUnit) {
    SampleHotelOptions o;
    o.HotelId = 3;
    o.AdminUserPass = "x";
    o.Stays = 150;
    o.Reservations = 60;
    o.Today = kToday;
    GenerateSampleHotel(m().Conn, o);
    const int periods[][4] = {
        {kToday, 1500, 20240304, 1200}, {20240301, 900, 20240310, 1400}, {20240220, 1000, 20240401, 1200}};
    for (bool single : {true, false}) {
        m().SetupData.RoomHasSingleBillCustomer = single;
        for (const auto& p : periods) {
            std::string text;
            TunitsCheck list;
            run([&] {
                ASSERT_TRUE(
                    CheckUnitsStatus(m(), 3, p[0], p[1], p[2], p[3], "0", Currency(), TUnitRequest::Rent, text));
                list = ParseUnitsStatus(text);
            });
            ASSERT_EQ(list.unitCheck.size(), 27u);
            int busy = 0;
            for (const TunitCheck& u : list.unitCheck) {
                int rented = 0, reserved = 0, code = 0;
                run([&] {
                    code = CheckGroupUnitStatus(m(), 3, p[0], p[1], p[2], p[3], u.Unit_id, rented, reserved, Currency(),
                                                TUnitRequest::Rent);
                });
                EXPECT_EQ(u.UnitStatus, code) << u.Unit_id << " " << p[0];
                EXPECT_EQ(u.CurrRenCapacity, rented) << u.Unit_id;
                EXPECT_EQ(u.CurrResCapacity, reserved) << u.Unit_id;
                if (code != uaFree) ++busy;
            }
            EXPECT_GT(busy, 0) << p[0];  // the period meets stays or reservations
        }
    }
}

TEST_P(AvailabilityTest, ACheckThatCannotBeMadeIsNeverFree) {
    unit("101");
    conn().exec("DROP TABLE Reservations");
    int code = 0, rented = -9, reserved = -9;
    std::string text = "unset";
    bool ok = true;
    run([&] {
        code = CheckUnitStatus(m(), 1, 20240302, 1500, 20240303, 1200, "101", rented, reserved, Currency(), false);
    });
    EXPECT_EQ(code, uaCheckFailed);
    EXPECT_EQ(rented, 0);
    EXPECT_EQ(reserved, 0);
    EXPECT_FALSE(m().GetLastErrorMsg().empty());
    run([&] {
        ok = CheckUnitsStatus(m(), 1, 20240302, 1500, 20240303, 1200, "0", Currency(), TUnitRequest::Rent, text);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "");
    // A unit type that is no number is refused, not read as every type.
    run([&] {
        ok = CheckAllHotelsUnitsStatus(m(), 0, 20240302, 1500, 20240303, 1200, "x1", Currency(), TUnitRequest::Rent,
                                       text);
    });
    EXPECT_FALSE(ok);
    EXPECT_NE(m().GetLastErrorMsg().find("x1"), std::string::npos);

    const std::string log = dailyLog();
    EXPECT_NE(log.find("CheckUnitStatus:"), std::string::npos);
    EXPECT_NE(log.find("CheckUnitsStatus:"), std::string::npos);
    EXPECT_NE(log.find("CheckAllHotelsUnitsStatus:"), std::string::npos);
    const auto boxes = session_->messages();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("unit 101 could not be checked"), std::string::npos);
    EXPECT_NE(boxes[1].find("units could not be checked"), std::string::npos);

    // Before login the check cannot be made either.
    m().Conn.Close();
    run([&] {
        code = CheckUnitStatus(m(), 1, 20240302, 1500, 20240303, 1200, "101", rented, reserved, Currency(), false);
    });
    EXPECT_EQ(code, uaCheckFailed);
}

TEST_P(AvailabilityTest, AnEmptyListIsToldToTheUserAndEndsTheSearch) {
    bool reached = false;
    run([&] {
        ParseUnitsStatus(" \t");
        reached = true;
    });
    EXPECT_FALSE(reached);
    EXPECT_EQ(session_->messages(), std::vector<std::string>{"There is no units available for reservasion "});
}

VW_INSTANTIATE_ENGINES(AvailabilityTest);

TEST(UnitLines, ParseBackWhatTheChecksWrite) {
    TunitCheck u;
    u.Hotel_ID = 1, u.Unit_type = 2, u.Unit_id = "101", u.UnitStatus = uaPartlyRented, u.CurrRenCapacity = 2;
    u.UCurrCapacity = 2, u.UCapacityMax = 4;
    std::string text;
    AppendUnitRecord(UnitRecordLine(u), text);
    AppendUnitRecord("  ", text);
    AppendUnitRecord("1,1,102,0,0,1,1,2", text);
    AppendUnitRecord("2,1,S01,2, x ,4", text);  // short and not a number: read as 0
    EXPECT_EQ(text, "1,2,101,3,2,0,2,4|1,1,102,0,0,1,1,2|2,1,S01,2, x ,4");

    const TunitsCheck list = ParseUnitsStatus(text);
    ASSERT_EQ(list.unitCheck.size(), 3u);
    const TunitCheck& a = list.unitCheck[0];
    EXPECT_EQ(UnitRecordLine(a), "1,2,101,3,2,0,2,4");
    EXPECT_EQ(a.CurrRenCapacityD, 2);
    EXPECT_EQ(a.UCurrCapacityD, 2);
    EXPECT_EQ(UnitRecordLine(list.unitCheck[2]), "2,1,S01,2,0,4,0,0");

    TunitsCheck one;
    one.unitCheck.push_back(a);
    EXPECT_EQ(CalcFreeCapacity(1, one), 2);
    EXPECT_EQ(CalcFreeCapacity(0, one), 0);
    // Free: all of the maximum less the person already reserved; full: nothing.
    EXPECT_EQ(CalcFreeCapacity(1, list), 2 + 1);
    EXPECT_EQ(CountFreeUnits(1, list), 1);
    EXPECT_EQ(CountFreeUnits(0, list), 0);
}
