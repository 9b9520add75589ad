#include "foundation/business_days.h"

#include <gtest/gtest.h>

#include "foundation/dates.h"
#include "foundation_test_helpers.h"

namespace {

using foundationtest::money;

const TDaySettings kDefaults{600, 1400, true};

struct BoundsCase {
    const char* what;
    TDaySettings settings;
    int date, time;
    int kind, place, first, last;
};

class RentDayBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(RentDayBoundsTest, PlacesTheMoment) {
    const BoundsCase& c = GetParam();
    const TDayBounds b = RentDayBounds(c.settings, c.date, c.time);
    EXPECT_EQ(b.Kind, c.kind) << c.what;
    EXPECT_EQ(b.Place, c.place) << c.what;
    EXPECT_EQ(b.FirstDate, c.first) << c.what;
    EXPECT_EQ(b.LastDate, c.last) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RentDayBoundsTest,
    ::testing::Values(
        // Defaults: an eight-hour window.
        BoundsCase{"before day start", kDefaults, 20230705, 559, 2, 2, 20230704, 20230704},
        BoundsCase{"time 0 is before day start", kDefaults, 20230705, 0, 2, 2, 20230704, 20230704},
        BoundsCase{"at day start", kDefaults, 20230705, 600, 2, 1, 20230705, 20230704},
        BoundsCase{"at day end", kDefaults, 20230705, 1400, 2, 1, 20230705, 20230704},
        BoundsCase{"after day end", kDefaults, 20230705, 1401, 2, 2, 20230705, 20230705},
        BoundsCase{"previous day across a month", kDefaults, 20230701, 300, 2, 2, 20230630, 20230630},
        BoundsCase{"check off", {600, 1400, false}, 20230705, 300, 0, 2, 20230705, 20230705},
        // Start equals end: the day is a calendar day shifted to the start.
        BoundsCase{"equal bounds, before", {800, 800, true}, 20230705, 759, 0, 2, 20230704, 20230704},
        // The minute of the start ends the day before and begins this one.
        BoundsCase{"equal bounds, at start", {800, 800, true}, 20230705, 800, 0, 2, 20230705, 20230704},
        BoundsCase{"equal bounds, after", {800, 800, true}, 20230705, 801, 0, 2, 20230705, 20230705},
        BoundsCase{"midnight bounds, time 0", {0, 0, true}, 20230705, 0, 0, 2, 20230705, 20230704},
        // A window of more than 16 hours.
        BoundsCase{"long window, before", {600, 2300, true}, 20230705, 500, 1, 0, 20230704, 20230705},
        BoundsCase{"long window, inside", {600, 2300, true}, 20230705, 1200, 1, 2, 20230705, 20230705},
        BoundsCase{"long window, after", {600, 2300, true}, 20230705, 2330, 1, 0, 20230705, 20230706},
        BoundsCase{"midnight start, time 0 is inside", {0, 2000, true}, 20230705, 0, 1, 2, 20230705, 20230705},
        // Windows over midnight (start after end).
        BoundsCase{"overnight long, before end", {1200, 1000, true}, 20230705, 900, 1, 2, 20230704, 20230704},
        BoundsCase{"overnight long, between", {1200, 1000, true}, 20230705, 1100, 1, 0, 20230704, 20230705},
        BoundsCase{"overnight long, after start", {1200, 1000, true}, 20230705, 1300, 1, 2, 20230705, 20230705},
        BoundsCase{"overnight short, before end", {2200, 600, true}, 20230705, 500, 2, 1, 20230704, 20230703},
        BoundsCase{"overnight short, between", {2200, 600, true}, 20230705, 1200, 2, 2, 20230704, 20230704},
        BoundsCase{"overnight short, after start", {2200, 600, true}, 20230705, 2300, 2, 1, 20230705, 20230704}));

TEST(BusinessDays, NowUsesTheClock) {
    ClockFunction before = SetClock([] { return EncodeDateValue(2023, 7, 5) + EncodeTimeValue(5, 30); });
    const TDayBounds b = RentDayBoundsNow(kDefaults);
    SetClock(before);
    EXPECT_EQ(b.FirstDate, 20230704);
    EXPECT_EQ(b.LastDate, 20230704);
}

TEST(BusinessDays, StayLengths) {
    // 15:00 on the 5th to 12:00 on the 7th: the departure still belongs to the 6th.
    EXPECT_EQ(RentDaysBetweenMoments(kDefaults, 20230705, 1500, 20230707, 1200), 2);
    EXPECT_EQ(RentDaysBetweenMoments(kDefaults, 20230705, 1500, 20230707, 1500), 3);
    EXPECT_EQ(RentDaysBetweenMoments({600, 1400, false}, 20230705, 1500, 20230707, 1200), 3);
    // Across a month and a year end.
    EXPECT_EQ(RentDaysBetweenMoments(kDefaults, 20231230, 1500, 20240102, 1200), 3);
}

TEST(BusinessDays, EndOfPaidPeriod) {
    EXPECT_EQ(RentEndDate(kDefaults, rtDay, 3, 20230705, 1500), 20230708);
    EXPECT_EQ(RentEndDate(kDefaults, rtDay, 1, 20230705, 300), 20230705);  // starts on the 4th
    EXPECT_EQ(RentEndDate(kDefaults, rtWeek, 2, 20230705, 1500), 20230719);
    EXPECT_EQ(RentEndDate(kDefaults, rtMonth, 1, 20230705, 1500), 20230804);
    EXPECT_EQ(RentEndDate(kDefaults, rtYear, 1, 20230301, 1500), 20240229);
    EXPECT_EQ(RentEndDate(kDefaults, 7, 1, 20230705, 1500), 0);
    // Two paid days from the 5th end on the 7th; leaving at noon on the 9th covers up to the 8th.
    EXPECT_EQ(RentDaysBeyondPeriod(kDefaults, rtDay, 2, 20230705, 1500, 20230709, 1200), 2);
}

TEST(BusinessDays, PlannedCheckOut) {
    struct Case {
        TDaySettings settings;
        int day, date, time;
    } cases[] = {
        {kDefaults, 20230706, 20230706, 1400},
        {kDefaults, 0, 0, 1400},
        // Day check off: the evening before the business day, never a day 00.
        {{600, 1400, false}, 20230801, 20230731, 2359},
        // A long window: the minute after 23:00 already counts the next day, so the walk steps back.
        {{600, 2300, true}, 20230706, 20230705, 2300},
    };
    for (const Case& c : cases) {
        const TCheckOutMoment out = RentCheckOutDateTime(c.settings, c.day);
        EXPECT_EQ(out.Date, c.date) << c.day;
        EXPECT_EQ(out.Time, c.time) << c.day;
    }
}

TEST(BusinessDays, DailyRateRoundsHalvesToEven) {
    EXPECT_EQ(DailyRateFromPeriod(rtDay, money("123.45")), money("123.45"));
    EXPECT_EQ(DailyRateFromPeriod(rtWeek, money("700")), money("100"));
    EXPECT_EQ(DailyRateFromPeriod(rtWeek, money("703.5")), money("100"));  // 100.5
    EXPECT_EQ(DailyRateFromPeriod(rtWeek, money("710.5")), money("102"));  // 101.5
    EXPECT_EQ(DailyRateFromPeriod(rtMonth, money("75")), money("2"));      // 2.5
    EXPECT_EQ(DailyRateFromPeriod(rtYear, money("3650")), money("10"));
    EXPECT_EQ(DailyRateFromPeriod(9, money("700")), money("0"));
}

TEST(BusinessDays, RoundTotal) {
    const TTotalRounding half{false, true}, nearest{true, false}, both{true, true};
    struct Case {
        TTotalRounding r;
        const char *in, *out;
    } cases[] = {
        {half, "10.2", "10.5"},
        {half, "10.5", "10.5"},
        {half, "10.7", "11"},
        {half, "10", "10"},
        {both, "10.2", "10"},
        {nearest, "10.5", "11"},
        {nearest, "10.49", "10"},
        {half, "-10.2", "-10.2"},  // only positive totals are rounded
        {{false, false}, "10.2", "10.2"},
        // Every total is kept to the halala first.
        {{false, false}, "575.023", "575.02"},
        {{false, false}, "0.005", "0.01"},
        {half, "10.0049", "10"},  // to the halala before the half-unit rule
    };
    for (const Case& c : cases) EXPECT_EQ(RoundTotal(c.r, money(c.in)), money(c.out)) << c.in;
}

}  // namespace
