/*
 * Checks how integer dates and times turn into text, and how text and calendar switches turn back
 * into integers. Dates are yyyymmdd numbers on either the Gregorian or the Hijri calendar; times
 * come as minutes since midnight, as hhmm numbers or as date-time values, depending on the
 * function. Most cases use one July 2023 date so that the layouts can be compared side by side.
 */
#include "foundation/date_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTexts, DateLayouts) {
    EXPECT_EQ(DateIntToText(20230705, true), "2023/07/05");
    EXPECT_EQ(DateIntToText(20230705, false), "05/07/2023");
    EXPECT_EQ(DateIntToShortText(20230705, true), "2023/7/5");
    EXPECT_EQ(DateIntToShortText(20230705, false), "5/7/2023");
    EXPECT_EQ(DateIntToDMYDash(20230705), "05-07-2023");
    EXPECT_EQ(DateIntToYMDDash(20230705), "2023-07-05");
    // Here the month comes first: 5 July gives 07/05, unlike the dash form above.
    EXPECT_EQ(DateIntToDMYSlash(20230705), "07/05/2023");
}

TEST(DateTexts, DayNames) {
    EXPECT_EQ(DayNameOfDateInt(20230707, false), "Fri");
    EXPECT_EQ(DayNameOfDateInt(20230707, true), "الجمعة");
    EXPECT_EQ(DayNameOfDateInt(20230708, false), "Sat");  // the table starts with Saturday
    EXPECT_EQ(DayNameOfDateInt(20230709, true), "الأحد");
    // A Hijri date is named by the day it falls on.
    EXPECT_EQ(DayNameOfDateInt(SwitchCalendarDate(20230707), false), "Fri");
}

TEST(DateTexts, TimeTexts) {
    // 780 minutes are 13 hours, shown as 01:00p. The hour after midnight stays 00 in the
    // twelve-hour form, and 0 or a negative number gives an empty text.
    struct Case {
        int minutes;
        bool ampm, arabic;
        const char* text;
    } cases[] = {
        {780, true, false, "01:00p"}, {30, true, false, "00:30a"}, {720, true, false, "12:00p"},
        {780, true, true, "01:00م"},  {30, true, true, "00:30ص"},  {780, false, false, "13:00"},
        {0, true, false, ""},         {-5, false, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MinutesToTimeText(c.minutes, c.ampm, c.arabic), c.text) << c.minutes;

    EXPECT_EQ(TimeIntToAmPmText(1305, true), "1:05 PM");
    // This function takes hhmm, and for it 0 is a real time: midnight, shown as 12.
    EXPECT_EQ(TimeIntToAmPmText(0, true), "12:00 AM");
    EXPECT_EQ(TimeIntToAmPmText(905, false), "9:05");
    EXPECT_EQ(TimeIntToAmPmText(1305, false), "13:05");
    EXPECT_EQ(TimeToHHNNSS(EncodeDateValue(2023, 7, 5) + EncodeTimeValue(13, 5, 7)), 130507);
}

TEST(DateTexts, ParsingAndCalendars) {
    EXPECT_EQ(DateTextToIntCT("5 7 2023"), 20230705);
    EXPECT_EQ(DateTextToIntCT("05-07-2023"), 20230705);
    // A part that is not a number counts as 0 and the result is not checked: 2023 * 10000 + 0 *
    // 100 + 5.
    EXPECT_EQ(DateTextToIntCT("5.x.2023"), 20230005);

    EXPECT_EQ(SwitchCalendarDateCT(20230719), 14450102);
    EXPECT_EQ(SwitchCalendarDateCT(14450102), 20230719);
    // A day that its month does not have gives 0 instead of rolling into the next month.
    EXPECT_EQ(SwitchCalendarDateCT(20230231), 0);  // no 31 February
    EXPECT_EQ(SwitchCalendarDateCT(14450230), 0);  // Safar 1445 has 29 days
    EXPECT_EQ(SwitchCalendarDateCT(0), 0);

    EXPECT_EQ(DateForDisplay(20230719, true), 14450102);
    EXPECT_EQ(DateForDisplay(20230719, false), 20230719);
    EXPECT_EQ(DateForDisplay(0, true), 0);
}

}  // namespace
