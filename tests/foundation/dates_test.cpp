/*
 * Checks the date and time arithmetic on integers: yyyymmdd dates on two calendars, hhmm times,
 * and day-count values whose fraction is the time of day. The year alone tells which calendar a
 * date belongs to, so the same functions accept both. Conversion between the calendars is checked
 * against known pairs first and then over the whole range, day by day. The later tests cover month
 * lengths, steps, validity, parsing and texts, and the last one replaces the clock behind today
 * and now.
 */
#include "foundation/dates.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace {

struct CalendarPair {
    int gregorian;
    int hijri;
};

TEST(HijriCalendar, KnownDatesConvertBothWays) {
    // The pairs include both ends of the Hijri range, 13000101 and 14991230, and a leap day.
    const CalendarPair pairs[] = {
        {20230719, 14450102}, {20240311, 14450902}, {20000101, 14200925}, {20240229, 14450820}, {18821111, 13000101},
        {20761126, 14991230}, {20230301, 14440809}, {20230331, 14440910}, {20230401, 14440911},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(SwitchCalendarDate(p.gregorian), p.hijri) << p.gregorian;
        EXPECT_EQ(SwitchCalendarDate(p.hijri), p.gregorian) << p.hijri;
    }
}

TEST(HijriCalendar, PastTheHijriRangeTheYearReadsAsGregorian) {
    // The day after 14991230 still converts, but its year 1500 is no longer taken as Hijri, so
    // this result cannot be switched back.
    EXPECT_EQ(SwitchCalendarDate(20761127), 15000101);
    EXPECT_FALSE(IsHijriDate(15000101));
    EXPECT_TRUE(IsHijriDate(13000101));
    EXPECT_TRUE(IsHijriDate(14991230));
    EXPECT_FALSE(IsHijriDate(12991230));
}

// Every day from 1900 to the end of the Hijri range: the twin converts back exactly, and the twins of
// two neighbouring days are neighbours on the Hijri calendar (months of 29 or 30 days).
TEST(HijriCalendar, EveryDayRoundTripsAndHijriDaysFollowEachOther) {
    // Zero means there is no previous day yet, so the first pass skips the neighbour check.
    int previousHijri = 0;
    int days = 0;
    // The step runs on the Gregorian side, so this loop also relies on IncDaysDateInt crossing
    // months and leap years correctly.
    for (int date = 19000101; date <= 20761126; date = IncDaysDateInt(date, 1), ++days) {
        const int hijri = SwitchCalendarDate(date);
        ASSERT_TRUE(IsHijriDate(hijri)) << date;
        ASSERT_EQ(SwitchCalendarDate(hijri), date) << date;
        if (previousHijri != 0) {
            int py, pm, pd, y, m, d;
            SplitDateInt(previousHijri, py, pm, pd);
            SplitDateInt(hijri, y, m, d);
            const bool sameMonth = y == py && m == pm && d == pd + 1;
            // A new month must begin on day 1 after a 29th or 30th, either one month later in the
            // same year or from month 12 to month 1 of the next year.
            const bool nextMonth =
                d == 1 && (pd == 29 || pd == 30) && ((y == py && m == pm + 1) || (y == py + 1 && m == 1 && pm == 12));
            ASSERT_TRUE(sameMonth || nextMonth) << previousHijri << " then " << hijri;
        }
        previousHijri = hijri;
    }
    // The count shows that no day was skipped or repeated: 176 years of 365 days, 43 leap days
    // from 1904 to 2072, and 331 days of 2076.
    EXPECT_EQ(days, 64614);  // 1900-01-01 .. 2076-11-26 inclusive
}

// The tabular calendar: months alternate 30 and 29 days from Muharram, and Dul-Hija has 30 days in
// the leap years 2, 5, 7, 10, 13, 16, 18, 21, 24, 26 and 29 of each 30-year cycle.
TEST(HijriCalendar, MonthLengthsFollowTheThirtyYearCycle) {
    // Indexed by year % 30, so entry 0 stands for the thirtieth year of a cycle. 1445 % 30 is 5, a
    // leap year, and 1444 % 30 is 4, a common one.
    const bool leap[30] = {false, false, true,  false, false, true,  false, true,  false, false,
                           true,  false, false, true,  false, false, true,  false, true,  false,
                           false, true,  false, false, true,  false, true,  false, false, true};
    // 1441 % 30 is 1 and 1470 % 30 is 0, so the loop covers exactly one full cycle.
    for (int year = 1441; year <= 1470; ++year) {
        for (int month = 1; month <= 11; ++month)
            EXPECT_EQ(DaysInMonthInt(MakeDateInt(year, month, 15)), month % 2 == 1 ? 30 : 29) << year << "-" << month;
        EXPECT_EQ(DaysInMonthInt(MakeDateInt(year, 12, 1)), leap[year % 30] ? 30 : 29) << year;
    }
    EXPECT_EQ(DaysInMonthInt(14450201), 29);  // Safar 1445
    EXPECT_EQ(DaysInMonthInt(14451201), 30);
    EXPECT_EQ(DaysInMonthInt(14441201), 29);
}

TEST(GregorianMonths, DaysInMonthUsesTheLeapYearRule) {
    EXPECT_EQ(DaysInMonthInt(20240210), 29);
    // Only the year and month count, so a day the month does not have is accepted. The next two
    // cases hold the century rule: 1900 is a common year and 2000 a leap year.
    EXPECT_EQ(DaysInMonthInt(20230231), 28);
    EXPECT_EQ(DaysInMonthInt(19000201), 28);
    EXPECT_EQ(DaysInMonthInt(20000201), 29);
    EXPECT_EQ(DaysInMonthInt(20230430), 30);
    EXPECT_EQ(DaysInMonthInt(20231201), 31);
}

TEST(DateSteps, DaysMonthsAndYearsOnBothCalendars) {
    struct Case {
        // A function pointer lets one table mix day, month and year steps.
        int (*step)(int, int);
        int date, n, expected;
    };
    // Month and year steps keep the day where they can and otherwise fall back to the last day of
    // the target month: 31 January plus 13 months is 28 February 2025. Day steps carry over month
    // and year ends in both directions.
    const Case cases[] = {
        {IncDaysDateInt, 20240228, 1, 20240229},
        {IncDaysDateInt, 20240301, -1, 20240229},
        {IncDaysDateInt, 20231231, 1, 20240101},
        {IncDaysDateInt, 14450130, 1, 14450201},
        {IncDaysDateInt, 14441229, 1, 14450101},
        {IncDaysDateInt, 14450101, -1, 14441229},
        {IncDaysDateInt, 13000101, -1, 12991229},  // before the runtime's day zero on the Gregorian side
        {IncMonthsDateInt, 20240131, 1, 20240229},
        {IncMonthsDateInt, 20231231, 2, 20240229},
        {IncMonthsDateInt, 20240315, -3, 20231215},
        {IncMonthsDateInt, 20240131, 13, 20250228},
        {IncYearsDateInt, 20240229, 1, 20250228},
        {IncYearsDateInt, 20230719, -2, 20210719},
        // A Hijri month step is one Gregorian month of the twin: 2023-07-19 to 2023-08-19.
        {IncMonthsDateInt, 14450102, 1, 14450203},
    };
    for (const auto& c : cases) EXPECT_EQ(c.step(c.date, c.n), c.expected) << c.date << " by " << c.n;
    // Confirms the twin used in the last case: one month after 2023-07-19 is 14450203.
    EXPECT_EQ(SwitchCalendarDate(14450203), 20230819);
}

TEST(DateValues, ConversionsAndTheirZeroes) {
    EXPECT_EQ(DateToInt(IntToDate(20230719)), 20230719);
    EXPECT_EQ(DateToInt(IntToDate(20230719) + 0.999), 20230719);  // the time of day does not move the date
    // Zero and negative values mean no date, so the first value that converts is 1, which is
    // 1899-12-31.
    EXPECT_EQ(DateToInt(0), 0);
    EXPECT_EQ(DateToInt(-5), 0);
    EXPECT_EQ(DateToInt(1), 18991231);
    EXPECT_EQ(IntToDate(0), 0);
    // An impossible day or month gives 0, the same as no date.
    EXPECT_EQ(IntToDate(20230231), 0);
    EXPECT_EQ(IntToDate(20231301), 0);
    EXPECT_EQ(IntToDate(20000101), 36526);
    // Wednesday being 4 means that the week is counted from Sunday as 1.
    EXPECT_EQ(DayOfWeekValue(IntToDate(20230719)), 4);  // Wednesday
}

TEST(DateInts, ValidityAcceptsDayThirtyOneOfAnyMonth) {
    // The month must be 1 to 12 and the day 1 to 31, whatever the month's length. A date can
    // therefore pass here and still have no day value, as 20230231 does in IntToDate. Years 1299,
    // 1500, 1899 and 2100 lie just outside the two accepted ranges.
    const std::pair<int, bool> cases[] = {
        {20230231, true},   {14450230, true},  {19000101, true},  {20991231, true},  {18991231, false},
        {21000101, false},  {20231301, false}, {20230100, false}, {20230132, false}, {0, false},
        {-20230101, false}, {12991230, false}, {15000101, false},
    };
    for (const auto& [date, valid] : cases) EXPECT_EQ(IsValidDateInt(date), valid) << date;
}

TEST(DateInts, PartsAndTexts) {
    int y, m, d;
    SplitDateInt(20230719, y, m, d);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array{y, m, d}), (std::array{2023, 7, 19}));
    int date = 20230719;
    SetDayOfDateInt(date, 3);
    EXPECT_EQ(date, 20230703);

    // Text is read as day, month, year with any of these separators. A missing or unreadable part
    // counts as 0 and nothing is range checked: "19/07" gives 7 * 100 + 19 = 719.
    const std::pair<const char*, int> texts[] = {
        {"19/07/2023", 20230719}, {"5-7-2023", 20230705},   {"5.7.2023", 20230705}, {"05:07\\2023", 20230705},
        {"19/07", 719},           {"ab/07/2023", 20230700}, {"19//2023", 20230019}, {"", 0},
    };
    for (const auto& [text, expected] : texts) EXPECT_EQ(DateTextToInt(text), expected) << text;
}

TEST(DateInts, LongText) {
    // The year selects the month names, while the weekday is that of the actual day, so both twins
    // say Wednesday.
    EXPECT_EQ(DateIntToLongTextApp(20230719), "Wed. 19 July, 2023");
    EXPECT_EQ(DateIntToLongTextApp(14450102), "Wed. 2 Muharram, 1445");
    EXPECT_EQ(DateIntToLongTextApp(20230722), "Sat. 22 July, 2023");
    EXPECT_EQ(DateIntToLongTextApp(20230721), "Fri. 21 July, 2023");
    EXPECT_EQ(DateIntToLongTextApp(20230719, true), "الأربعاء 19 يوليو, 2023");
    EXPECT_EQ(DateIntToLongTextApp(14450902, true), "الإثنين 2 رمضان, 1445");
}

TEST(TimeInts, ConversionsAndMinutesBetween) {
    for (int t : {0, 905, 1230, 2359}) EXPECT_EQ(TimeToInt(IntToTime(t)), t) << t;
    // Minute 60 and hour 24 are out of range and give 0, which is also the value of midnight.
    EXPECT_EQ(IntToTime(2460), 0);
    EXPECT_EQ(IntToTime(2400), 0);
    EXPECT_EQ(TimeToInt(IntToDate(20230719) + EncodeTimeValue(23, 59, 59)), 2359);  // seconds dropped
    // For a negative value the fraction still counts forward from midnight: 0.75 of a day is
    // 18:00.
    EXPECT_EQ(TimeToInt(-1.75), 1800);

    // An end earlier than the start lies on the next day: 22:30 to 01:30 is 90 + 90 = 180, and
    // 09:00 to 08:30 is 1440 - 30 = 1410. Equal times give 0, not a full day.
    const int minutes[][3] = {{2230, 130, 180}, {800, 800, 0}, {900, 830, 1410}, {830, 905, 35}, {0, 2359, 1439}};
    for (const auto& c : minutes) EXPECT_EQ(MinutesBetweenTimes(c[0], c[1]), c[2]) << c[0] << "->" << c[1];
}

class ServerClock : public ::testing::Test {
protected:
    // An empty function brings the machine's clock back, also after a failed check, so later tests
    // do not see a fixed time.
    void TearDown() override { SetClock({}); }
};

TEST_F(ServerClock, TodayAndNowReadTheInstalledClock) {
    SetClock([] { return IntToDate(20230705) + EncodeTimeValue(9, 7, 30); });
    EXPECT_EQ(TodayDateInt(), 20230705);
    EXPECT_EQ(NowTimeInt(), 907);
    EXPECT_TRUE(static_cast<bool>(SetClock({})));  // hands back the fixed clock
    EXPECT_GE(TodayDateInt(), 20240101);           // the machine's clock again
}

}  // namespace
