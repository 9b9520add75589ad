#include "board/tile_rules.h"

#include <gtest/gtest.h>

#include "board_day_helpers.h"
#include "foundation/dates.h"

namespace board {
namespace {

using boardtest::day;
using boardtest::kToday;

Currency money(int whole) {
    return Currency::fromInt(whole);
}

TStayRow stay(int dateOut, int cust = 1, int timeOut = 1200) {
    TStayRow s;
    s.UnitId = "101";
    s.BillId = money(500);
    s.RowId = 1;
    s.CustId = money(cust);
    s.CustName = "Guest " + std::to_string(cust);
    s.DateIn = day(-3);
    s.TimeIn = 1500;
    s.DateOut = dateOut;
    s.TimeOut = timeOut;
    s.Rate = money(100);
    s.RateExtraDay = money(80);
    s.Freq = 3;
    return s;
}

TReservationRow booking(int dateIn, int dateOut, int cust) {
    TReservationRow r;
    r.UnitId = "101";
    r.TransId = money(900 + cust);
    r.CustId = money(cust);
    r.CustName = "Booker " + std::to_string(cust);
    r.DateIn = dateIn;
    r.DateOut = dateOut;
    r.Rate = money(120);
    r.Freq = 2;
    r.Credits = money(50);
    r.VoucherId = 77;
    return r;
}

TUnitInputs unit(int status, std::vector<TStayRow> stays = {}, std::vector<TReservationRow> res = {}) {
    TUnitInputs in;
    in.Unit.UnitId = "101";
    in.Unit.StatusId = status;
    in.Unit.ImageId = 7;
    in.Stays = std::move(stays);
    in.Reservations = std::move(res);
    if (!in.Stays.empty()) {
        auto& bill = in.Bills[in.Stays.front().BillId];
        bill.StayCost = money(300);
        bill.Credits = money(100);
        bill.MaxRowId = 1;
    }
    return in;
}

TBoardSettings noDayCheck() {
    TBoardSettings s;
    s.Day.UseDayCheck = false;
    return s;
}

// Day from 06:00 to 14:00: a window of 8 hours.
TBoardSettings shortDay() {
    TBoardSettings s;
    s.Day = {600, 1400, true};
    return s;
}

// Day from 06:00 to 23:00: a window of 17 hours.
TBoardSettings longDay() {
    TBoardSettings s;
    s.Day = {600, 2300, true};
    return s;
}

// Day from 12:00 to 10:00 the next morning: a window of 22 hours.
TBoardSettings lateStartDay() {
    TBoardSettings s;
    s.Day = {1200, 1000, true};
    return s;
}

struct StateCase {
    const char* name;
    TUnitInputs in;
    TBoardSettings settings;
    int time;
    bool plan;
    int code;
    int plannedDays;  // -1: no extension planned (a booking that takes a stay's nights back plans fewer)
    std::optional<std::uint32_t> blink;
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class StateCodes : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateCodes, CodeExtensionAndBlink) {
    const auto& c = GetParam();
    const TUnitTile t = ComputeTile(c.in, c.settings, {kToday, c.time, 0}, c.plan);
    EXPECT_EQ(t.State().StatusID, c.code);
    if (c.plannedDays == -1) {
        EXPECT_TRUE(t.Plans.empty());
    } else {
        ASSERT_EQ(t.Plans.size(), 1u);
        EXPECT_EQ(t.Plans[0].Days, c.plannedDays);
    }
    EXPECT_EQ(t.Blink, c.blink);
}

TBoardSettings withLimit(int limit) {
    auto s = noDayCheck();
    s.CheckAutoExtensionLimit = true;
    s.AutoExtensionLimit = limit;
    return s;
}

TStayRow longStay() {
    // Booked for 2 days from 8 days ago and still in: 6 days and more past its period.
    auto s = stay(day(0));
    s.DateIn = day(-8);
    s.Freq = 2;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateCodes,
    ::testing::Values(
        StateCase{"FreeNoBooking", unit(0), noDayCheck(), 1000, true, scAvailable, -1, std::nullopt},
        StateCase{"FreeBookedFromToday", unit(0, {}, {booking(day(0), day(2), 5)}), noDayCheck(), 1000, true, scBooked,
                  -1, kBlinkYellow},
        StateCase{"FreeBookingEndedYesterdayIgnored", unit(0, {}, {booking(day(0), day(-1), 5)}), noDayCheck(), 1000,
                  true, scAvailable, -1, std::nullopt},
        StateCase{"Preparing", unit(3), noDayCheck(), 1000, true, scPreparing, -1, std::nullopt},
        StateCase{"NotAllowed", unit(4), noDayCheck(), 1000, true, scNotAllowed, -1, std::nullopt},
        StateCase{"UnknownStatusKeepsBlank", unit(2), noDayCheck(), 1000, true, scNone, -1, std::nullopt},
        StateCase{"StatusZeroWithOpenStayIsRented", unit(0, {stay(day(3))}), noDayCheck(), 1000, true, scRented, -1,
                  std::nullopt},
        StateCase{"RunningStay", unit(1, {stay(day(3))}), noDayCheck(), 1000, true, scRented, -1, std::nullopt},
        StateCase{"DueWithinTheHour", unit(1, {stay(day(0))}), noDayCheck(), 2330, true, scDueAtDayStart, -1,
                  kBlinkSkyBlue},
        StateCase{"OverdueExtendedOneDay", unit(1, {stay(day(-1))}), noDayCheck(), 1000, true, scExtended, 1,
                  kBlinkGreen},
        StateCase{"OverdueTwoDaysExtendedTwo", unit(1, {stay(day(-2))}), noDayCheck(), 1000, true, scExtended, 2,
                  kBlinkGreen},
        StateCase{"OverdueWithoutPlanningShowsDue", unit(1, {stay(day(-1))}), noDayCheck(), 1000, false,
                  scDueAtDayStart, -1, kBlinkSkyBlue},
        StateCase{"OtherGuestBookedTodayNoExtension", unit(1, {stay(day(-1))}, {booking(day(0), day(2), 2)}),
                  noDayCheck(), 1000, true, scBookedByOther, -1, kBlinkRed},
        StateCase{"OtherGuestBookedTodayExtendsUpToIt", unit(1, {stay(day(-2))}, {booking(day(0), day(2), 2)}),
                  noDayCheck(), 1000, true, scBookedByOther, 1, kBlinkRed},
        StateCase{"RunningStayOtherGuestBookedInside", unit(1, {stay(day(3))}, {booking(day(1), day(4), 2)}),
                  noDayCheck(), 1000, true, scBookedByOther, -1, kBlinkRed},
        StateCase{"SameGuestBookedTakesOver", unit(1, {stay(day(-1))}, {booking(day(0), day(3), 1)}), noDayCheck(),
                  1000, true, scExtendedByReservation, 0, kBlinkGreen},
        // Another guest's booking accepted inside the stay does not hide the guest's own that follows it.
        StateCase{"SameGuestBookedAfterAnotherGuestsBookingInsideTheStay",
                  unit(1, {stay(day(-1))}, {booking(day(-2), day(-1), 2), booking(day(0), day(3), 1)}), noDayCheck(),
                  1000, true, scExtendedByReservation, 0, kBlinkGreen},
        StateCase{"SameGuestBookedWithoutPlanningDue", unit(1, {stay(day(-1))}, {booking(day(0), day(3), 1)}),
                  noDayCheck(), 1000, false, scDueSameGuestBooked, -1, kBlinkSkyBlue},
        // The guest's own booking after a gap is a stay of its own: nothing is joined or billed for it.
        StateCase{"RunningStaySameGuestBookedAfterAGap", unit(1, {stay(day(3))}, {booking(day(5), day(7), 1)}),
                  noDayCheck(), 1000, true, scRented, -1, std::nullopt},
        StateCase{"DueStaySameGuestBookedFromTomorrowExtendsAsAlone",
                  unit(1, {stay(day(-1))}, {booking(day(1), day(3), 1)}), noDayCheck(), 1000, true, scExtended, 1,
                  kBlinkGreen},
        // An overdue guest's own booking from today: the night he stayed on, then the booking.
        StateCase{"OverdueStaySameGuestBookedFromToday", unit(1, {stay(day(-2))}, {booking(day(0), day(3), 1)}),
                  noDayCheck(), 1000, true, scExtendedByReservation, 1, kBlinkGreen},
        // The guest's own booking from the day his stay ends waits while the stay runs: its row is
        // never closed before its time. It joins from the moment the row closes: the earlier of the
        // stay's check-out and the minute before the booking's day starts.
        StateCase{"RunningStaySameGuestBookedFromItsEnd", unit(1, {stay(day(3))}, {booking(day(4), day(6), 1)}),
                  noDayCheck(), 1000, true, scRented, -1, std::nullopt},
        StateCase{"ShortDayLastDaySameGuestBookedBeforeItsDayStarts",
                  unit(1, {stay(day(0), 1, 1400)}, {booking(day(0), day(2), 1)}), shortDay(), 530, true, scRented, -1,
                  std::nullopt},
        StateCase{"ShortDayLastDaySameGuestBookedAtTheMinuteBeforeItsDayStarts",
                  unit(1, {stay(day(0), 1, 1400)}, {booking(day(0), day(2), 1)}), shortDay(), 559, true,
                  scExtendedByReservation, 0, kBlinkGreen},
        StateCase{"ShortDayLastDaySameGuestBookedAfterDayEnd",
                  unit(1, {stay(day(0), 1, 1400)}, {booking(day(0), day(2), 1)}), shortDay(), 1500, true,
                  scExtendedByReservation, 0, kBlinkGreen},
        // A day from 12:00 to 10:00: the row closes at its check-out, 10:00, before the booking's day
        // starts at 12:00 (closing at 11:59 would bill the stay a day more).
        StateCase{"LastDayBeforeItsCheckOutDue", unit(1, {stay(day(0), 1, 1000)}, {booking(day(0), day(2), 1)}),
                  lateStartDay(), 959, true, scDueAtDayStart, -1, kBlinkSkyBlue},
        StateCase{"LastDayAtItsCheckOutJoins", unit(1, {stay(day(0), 1, 1000)}, {booking(day(0), day(2), 1)}),
                  lateStartDay(), 1000, true, scExtendedByReservation, 0, kBlinkGreen},
        // A stay the board ran into the guest's own booking (it did not read the booking) gives those
        // nights back when the booking joins: 2 here.
        StateCase{"SameGuestBookingTheStayRanIntoTakesItsNightsBack",
                  unit(1, {stay(day(1))}, {booking(day(0), day(3), 1)}), noDayCheck(), 1000, true,
                  scExtendedByReservation, -2, kBlinkGreen},
        StateCase{"ShortDayOverdueExtended", unit(1, {stay(day(-1))}), shortDay(), 1000, true, scExtended, 1,
                  kBlinkGreen},
        // Any later booking of another guest stops the extension, not only one from today.
        StateCase{"ShortDayOtherGuestTomorrow", unit(1, {stay(day(-1))}, {booking(day(1), day(3), 2)}), shortDay(),
                  1000, true, scBookedByOther, -1, kBlinkRed},
        StateCase{"ShortDayDueWithinTheHourAtDayEnd", unit(1, {stay(day(0), 1, 1300)}), shortDay(), 1330, true,
                  scDueAtDayEnd, -1, kBlinkSkyBlue},
        StateCase{"LongDayOverdueExtended", unit(1, {stay(day(-1))}), longDay(), 1000, true, scExtended, 1,
                  kBlinkGreen},
        StateCase{"TooManyExtensions", unit(1, {longStay()}), withLimit(3), 1000, true, scTooManyExtensions, -1,
                  kBlinkMaroon},
        StateCase{"WithinExtensionLimit", unit(1, {longStay()}), withLimit(10), 1000, true, scRented, -1,
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileRules, ExtensionMovesTheStayAndItsTotals) {
    TBoardSettings s = noDayCheck();
    s.TaxPercent = money(15);
    const TUnitTile t = ComputeTile(unit(1, {stay(day(-2))}), s, {kToday, 1000, 0}, true);
    const auto& e = t.Rents.at(0);
    EXPECT_EQ(e.DateOut, day(0));
    EXPECT_EQ(e.LastDate, day(1));
    ASSERT_EQ(t.Plans.size(), 1u);
    EXPECT_EQ(t.Plans[0].Cost, money(160));
    EXPECT_EQ(t.Plans[0].NewDateOut, day(0));
    // Stay 300 + 160 extension, 15 % tax; 100 paid.
    EXPECT_EQ(e.TotalB, money(460));
    EXPECT_EQ(e.TotalA, money(529));
    EXPECT_EQ(e.Dues, money(429));
    EXPECT_EQ(e.Status.HintE, (std::array<std::string, 4>{"Rent extended for", "Guest 1", "automatically", ""}));
}

// An extension's notice stands through the business day of the extension: a computation after it
// finds the stay simply running on (or, after an extension up to tomorrow's booking, that booking in
// the way) and keeps the notice with the figures of now; anything else it finds is news and shows.
TEST(TileRules, AnExtensionsNoticeStandsThroughItsBusinessDay) {
    auto noticeOf = [](std::uint8_t code) {
        TStatusInfo st;
        SetRentState(st, code, noDayCheck().Day, "Guest 1", "Guest 1", "Booker 2", "Booker 2");
        return st;
    };
    // The stay the board extended this morning: it now runs to tomorrow.
    const TStayRow extended = stay(day(0));
    struct Case {
        const char* what;
        TUnitInputs in;
        TBoardSettings settings;
        int time;
        int keptCode, keptDay, keptRow;
        int code, noticeDay;
    };
    const std::vector<Case> cases = {
        {"running on", unit(1, {extended}), noDayCheck(), 1000, scExtended, kToday, 1, scExtended, kToday},
        {"kept by the reservation's row", unit(1, {extended}), noDayCheck(), 1000, scExtendedByReservation, kToday, 1,
         scExtendedByReservation, kToday},
        {"the next day", unit(1, {extended}), noDayCheck(), 1000, scExtended, day(-1), 1, scRented, 0},
        {"another row's", unit(1, {extended}), noDayCheck(), 1000, scExtended, kToday, 2, scRented, 0},
        {"not a notice", unit(1, {extended}), noDayCheck(), 1000, scBookedByOther, kToday, 1, scRented, 0},
        {"tomorrow's booking it named", unit(1, {extended}, {booking(day(1), day(3), 2)}), noDayCheck(), 1000,
         scExtendedConflictTomorrow, kToday, 1, scExtendedConflictTomorrow, kToday},
        {"a booking since", unit(1, {extended}, {booking(day(1), day(3), 2)}), noDayCheck(), 1000, scExtended, kToday,
         1, scBookedByOther, 0},
        {"due again within the hour", unit(1, {extended}), noDayCheck(), 2330, scExtended, kToday, 1, scDueAtDayStart,
         0},
        {"too many extensions", unit(1, {longStay()}), withLimit(3), 1000, scExtended, kToday, 1, scTooManyExtensions,
         0},
        // Days of 06:00 to 14:00 extend after the day end: this morning is still yesterday's day.
        {"a short day's morning", unit(1, {stay(day(1), 1, 1400)}), shortDay(), 1000, scExtended, day(-1), 1,
         scExtended, day(-1)},
        {"a short day's afternoon", unit(1, {stay(day(1), 1, 1400)}), shortDay(), 1500, scExtended, day(-1), 1,
         scRented, 0},
        // Days of 06:00 to 23:00 extend at the day start.
        {"a long day's night", unit(1, {stay(day(2), 1, 2300)}), longDay(), 2330, scExtended, kToday, 1, scExtended,
         kToday},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.in.Bills.begin()->second.ServicesCost = money(40);
        c.in.Notices.push_back({money(500), c.keptRow, c.keptDay, noticeOf(static_cast<std::uint8_t>(c.keptCode))});
        const TUnitTile t = ComputeTile(c.in, c.settings, {kToday, c.time, 0}, true);
        EXPECT_TRUE(t.Plans.empty());
        EXPECT_EQ(t.State().StatusID, c.code);
        EXPECT_EQ(t.Rents[0].NoticeDay, c.noticeDay);
        if (c.code == c.keptCode) {
            EXPECT_EQ(t.State(), noticeOf(static_cast<std::uint8_t>(c.keptCode)));
        }
        EXPECT_EQ(t.Blink, BlinkOf(static_cast<std::uint8_t>(c.code), Currency()));
        EXPECT_EQ(t.Rents[0].TotalC, money(40)) << "the figures are those of now";
    }
    // The extension itself gives its notice the day.
    const TUnitTile now = ComputeTile(unit(1, {stay(day(-1))}), noDayCheck(), {kToday, 1000, 0}, true);
    EXPECT_EQ(now.State().StatusID, scExtended);
    EXPECT_EQ(now.Rents[0].NoticeDay, kToday);
}

// A unit marked rented whose stay row is gone (closed elsewhere, or data from before) has nothing
// to extend, with or without a booking waiting.
TEST(TileRules, ARentedUnitWithoutAStayPlansNothing) {
    for (const auto& res : {std::vector<TReservationRow>{}, std::vector{booking(day(0), day(3), 1)}}) {
        TUnitTile t;
        ASSERT_NO_THROW(t = ComputeTile(unit(1, {}, res), noDayCheck(), {kToday, 1000, 0}, true));
        EXPECT_TRUE(t.Plans.empty());
    }
}

TEST(TileRules, SameGuestReservationBecomesTheStay) {
    const auto in = unit(1, {stay(day(-1))}, {booking(day(0), day(3), 1), booking(day(5), day(6), 3)});
    const TUnitTile t = ComputeTile(in, noDayCheck(), {kToday, 1000, 0}, true);
    const auto& e = t.Rents.at(0);
    ASSERT_EQ(t.Plans.size(), 1u);
    EXPECT_EQ(t.Plans[0].What, TPlannedExtension::ByReservation);
    EXPECT_EQ(e.DateIn, day(0));
    EXPECT_EQ(e.LastDate, day(3));
    EXPECT_EQ(e.Rate, money(120));
    EXPECT_EQ(e.RowId, 2);
    // The reservation's 2 x 120 join the bill, its 50 paid join the credits.
    EXPECT_EQ(e.TotalB, money(540));
    EXPECT_EQ(e.Credits, money(150));
    // The reservation taken over no longer counts as a future one.
    EXPECT_EQ(t.FutureCount, 1);
    EXPECT_EQ(t.FutureTextE, "There are 1 future reservations");
}

TEST(TileRules, DueTextsCarryTheDayTimes) {
    const TUnitTile t = ComputeTile(unit(1, {stay(day(0), 1, 1300)}), shortDay(), {kToday, 1330, 0}, true);
    EXPECT_EQ(t.State().HintE[3], "will run at day End 14:00:00");
    EXPECT_EQ(t.State().HintA[3], "فى نهاية اليوم 14:00:00");
    const TUnitTile t2 = ComputeTile(unit(1, {stay(day(0))}), noDayCheck(), {kToday, 2330, 0}, true);
    EXPECT_EQ(t2.State().HintE[3], "will run at day start 00:00:00");
}

TEST(TileRules, TwoOpenStaysGiveTwoEntriesAndTheFirstRulesTheUnit) {
    auto second = stay(day(3), 4);
    second.BillId = money(501);
    second.Capacity = 2;
    auto first = stay(day(-1));
    first.Capacity = 1;
    const TUnitTile t = ComputeTile(unit(1, {first, second}), noDayCheck(), {kToday, 1000, 7}, true);
    ASSERT_EQ(t.Rents.size(), 2u);
    EXPECT_EQ(t.State().StatusID, scExtended);
    EXPECT_EQ(t.Rents[1].Status.StatusID, scRented);
    EXPECT_EQ(t.RentCapacity, 3);
    EXPECT_EQ(t.LastUpdateTime, 100007);
    EXPECT_EQ(IconPath(t), "files/Graphics/Rent/Room_07.ico");
}

TEST(TileRules, TileBasics) {
    auto in = unit(4);
    in.Unit.UnitId = "ABCDEFGHIJKLMNOPQ";
    in.Unit.ImageId = 0;
    const TUnitTile t = ComputeTile(in, noDayCheck(), {kToday, 1000, 0}, true);
    EXPECT_EQ(t.UnitId, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(IconPath(t), "");
    ASSERT_EQ(t.Rents.size(), 1u);
    EXPECT_EQ(t.Rents[0].BillId, Currency());
}

TEST(TileRules, TotalsRoundByTheHotelsSwitches) {
    struct Case {
        const char* stayCost;
        bool nearest, half;
        const char* total;
    } cases[] = {{"100.20", false, true, "100.50"},
                 {"100.50", false, true, "100.50"},
                 {"100.70", false, true, "101"},
                 {"100.50", true, false, "101"},
                 {"100.20", false, false, "100.20"}};
    for (const auto& c : cases) {
        TBoardSettings s;
        s.Rounding = {c.nearest, c.half};
        TRentEntry e;
        TBillFigures f;
        f.StayCost = *Currency::parse(c.stayCost);
        CalcRentTotals(e, f, s);
        EXPECT_EQ(e.TotalA, *Currency::parse(c.total)) << c.stayCost;
    }
}

// The value-added taxes fall on the stay after its discount plus the services, the municipality's
// on the stay after its discount alone; rounding comes last.
TEST(TileRules, TotalsTakeTheDiscountOffBeforeTheTaxes) {
    struct Case {
        const char *stay, *disc, *services, *credits;
        bool half;
        const char *total, *dues;
    } cases[] = {
        {"400", "100", "20", "83", false, "383", "300"},
        {"400", "0", "20", "0", false, "503", "503"},
        {"400", "100", "20.10", "0", true, "383.5", "383.5"},  // 383.115 raised to the half
        {"100", "100", "0", "0", false, "0", "0"},
    };
    for (const auto& c : cases) {
        TBoardSettings s;
        s.TaxPercent = Currency::fromInt(10);
        s.TaxPercent2 = Currency::fromInt(5);
        s.TaxBaladyPercent = Currency::fromInt(5);
        s.Rounding = {false, c.half};
        TRentEntry e;
        TBillFigures f;
        f.StayCost = *Currency::parse(c.stay);
        f.Disc = *Currency::parse(c.disc);
        f.ServicesCost = *Currency::parse(c.services);
        f.Credits = *Currency::parse(c.credits);
        CalcRentTotals(e, f, s);
        EXPECT_EQ(e.TotalA, *Currency::parse(c.total)) << c.stay << " less " << c.disc;
        EXPECT_EQ(e.Dues, *Currency::parse(c.dues)) << c.stay << " less " << c.disc;
        EXPECT_EQ(e.TotalB, f.StayCost) << "the rent is the stay's";
    }
}

}  // namespace
}  // namespace board
