/*
 * Drives the calendar dialog through its grid of day buttons, its typed boxes and the switch G
 * between Gregorian and Hijri, and checks the date it hands back. Dates are yyyymmdd integers in
 * both calendars, so 20230719 and 14450102 are the same day. The picker returns before the user
 * has chosen; the choice arrives later in a callback, which the fixture stores in result and
 * picked. Tests therefore open the form, act on it, and only then read those two.
 */
#include "shell/calendar_picker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/dates.h"
#include "platform/web/testing.h"
#include "session/session_test_fixture.h"

namespace {

// A session with a logged-in user on Wednesday 19 July 2023 (2 Muharram 1445).
class CalendarTest : public ::testing::Test, public sessiontest::SessionHost {
protected:
    CalendarTest() : SessionHost(sessiontest::moment(2023, 7, 19, 10, 0)) { m().UserInfo.User_id = 2; }

    // The picker is expected to return false, as nothing is chosen yet. The callback writes to the
    // fixture and runs when the form is closed by OK, Cancel or a double click.
    TTUniFormCalendar& open(bool hijri) {
        run([&] {
            EXPECT_FALSE(PickDateFromCalendar(
                [this](TTUniFormCalendar& c, int r) {
                    result = r;
                    picked = c.SelectedDate;
                },
                hijri));
        });
        return ts().form<TTUniFormCalendar>();
    }
    // The button showing a day of the month drawn; fails the test when there is none.
    web::Button& day(TTUniFormCalendar& f, int d) {
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 7; ++c)
                if (f.DayButton(r, c).caption() == std::to_string(d)) return f.DayButton(r, c);
        // ADD_FAILURE records the failure without leaving the function, so some button must still
        // be returned; the last cell serves.
        ADD_FAILURE() << "no day " << d;
        return f.DayButton(6, 7);
    }
    // Counts the buttons that can be clicked, which the tests take as the length of the month
    // drawn.
    static int enabledDays(TTUniFormCalendar& f) {
        int n = 0;
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 7; ++c) n += f.DayButton(r, c).enabled();
        return n;
    }

    // Empty until the callback has run, which tells "still open" from any button's result.
    std::optional<int> result;
    int picked = -1;
};

TEST_F(CalendarTest, EachMonthStartsInItsWeekdayColumnAndShowsItsDays) {
    TTUniFormCalendar& f = open(false);
    // A firstColumn of 0 skips the column check, as for the Hijri months. The sixth row is needed
    // when a late start meets a long month: March 2024 has day 1 in cell 7, so day 31 falls in
    // cell 37, past the 35 cells of five rows.
    const struct {
        int date;
        int firstColumn;  // 1 Saturday ... 7 Friday
        int days;
    } cases[] = {
        {20240615, 1, 30},  // June 2024 starts on a Saturday
        {20240310, 7, 31},  // March 2024 on a Friday, and needs the sixth row
        {20230205, 5, 28},  // February 2023 on a Wednesday
        {14450210, 0, 29},  // Safar 1445
        {14451210, 0, 30},  // Dul-Hija 1445
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        run([&] { f.SelectDate(c.date); });
        EXPECT_EQ(enabledDays(f), c.days);
        EXPECT_EQ(CalendarMonthDays(c.date), c.days);
        if (c.firstColumn) {
            EXPECT_EQ(f.DayButton(1, c.firstColumn).caption(), "1");
            // Column 1 has no cell to its left; in other months the cell before day 1 must be
            // disabled.
            if (c.firstColumn > 1) {
                EXPECT_FALSE(f.DayButton(1, c.firstColumn - 1).enabled());
            }
        }
        // Compares addresses: Box() must be the very button that shows the selected day, and the
        // remainder by 100 takes that day from the date (20240615 gives 15).
        EXPECT_EQ(f.Box(), &day(f, c.date % 100));
    }
}

TEST_F(CalendarTest, OpensOnTodayAndSwitchesBetweenTheCalendars) {
    TTUniFormCalendar& f = open(false);
    EXPECT_EQ(f.SelectedDate, 20230719);
    EXPECT_EQ(f.ToolBar.caption(), "19-07-2023");
    EXPECT_EQ(f.edtDay.text(), "19");
    EXPECT_EQ(f.G.itemIndex(), 0);
    ASSERT_NE(f.Box(), nullptr);
    // The name is W, then row, then column: with day 1 in column 1, day 19 sits in row 3, column
    // 5, as 2 * 7 + 5 = 19.
    EXPECT_EQ(f.Box()->name(), "W35");  // July 2023 begins on a Saturday

    // Item 1 is the Hijri calendar. The switch converts the selected day instead of resetting it,
    // and switching back gives the same Gregorian date.
    ts().type(f.G, 1);
    ts().fire(f.G, "change");
    EXPECT_TRUE(f.IsHijri);
    EXPECT_EQ(f.SelectedDate, 14450102);
    EXPECT_EQ(f.ToolBar.caption(), "02-01-1445");
    EXPECT_EQ(f.lblMonth.caption(), std::string(HijriMonthName(1, false)) + " 1445");
    // Columns run from Saturday, so Tuesday is the fourth.
    EXPECT_EQ(f.DayButton(1, 4).caption(), "1") << "1 Muharram 1445 is a Tuesday";
    EXPECT_EQ(f.Box(), &day(f, 2));

    ts().type(f.G, 0);
    ts().fire(f.G, "change");
    EXPECT_EQ(f.SelectedDate, 20230719);
    ts().click(f.btnCancel);
    // Cancel also reaches the callback, with its own result, so a caller must check the result
    // before using the date.
    EXPECT_EQ(result, web::mrCancel);

    EXPECT_EQ(open(true).SelectedDate, 14450102) << "opened on today's Hijri date";
}

TEST_F(CalendarTest, StepsByMonthAndYearAndPicksADay) {
    TTUniFormCalendar& f = open(false);
    // Starts on a 31st to show the day being cut to the shorter month: 31 March steps back to 29
    // February. The step forward then gives 29 March, since the original 31 is not remembered.
    run([&] { f.SelectDate(20240331); });
    ts().click(f.UniButton1);
    EXPECT_EQ(f.SelectedDate, 20240229);
    EXPECT_EQ(enabledDays(f), 29);
    ts().click(f.UniButton2);
    EXPECT_EQ(f.SelectedDate, 20240329);
    ts().click(f.UniButton3);
    EXPECT_EQ(f.SelectedDate, 20230329);
    ts().click(f.UniButton4);
    EXPECT_EQ(f.SelectedDate, 20240329);

    // A single click only selects and fills the day box; the double click below selects and also
    // closes the form with OK.
    ts().click(day(f, 25));
    EXPECT_EQ(f.SelectedDate, 20240325);
    EXPECT_EQ(f.edtDay.text(), "25");
    EXPECT_FALSE(result);
    ts().fire(day(f, 3), "dblclick");
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(picked, 20240303);
}

TEST_F(CalendarTest, TypedBoxesFollowTheirRulesAndOkTakesThemAsTyped) {
    TTUniFormCalendar& f = open(false);
    // Each box corrects a bad entry in its own way: the day becomes 1, the month is emptied, and
    // the year returns to the one shown, 2023.
    const struct {
        const char* box;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"edtDay", "00", "1"},  {"edtDay", "45", "1"},    {"edtDay", "7", "7"},        {"edtMonth", "13", ""},
        {"edtMonth", "00", ""}, {"edtMonth", "11", "11"}, {"edtYear", "1800", "2023"}, {"edtYear", "2050", "2023"},
    };
    for (const auto& c : cases) {
        auto& box = f.get<web::Edit>(c.box);
        ts().type(box, c.typed);
        ts().fire(box, "change");
        EXPECT_EQ(box.text(), c.shown) << c.box << " " << c.typed;
    }

    // A year typed after the day and month selects that date and draws its month.
    ts().type(f.edtDay, "15").type(f.edtMonth, "03").type(f.edtYear, "2025");
    ts().fire(f.edtYear, "change");
    EXPECT_EQ(f.SelectedDate, 20250315);
    EXPECT_EQ(f.Box(), &day(f, 15));

    // OK builds the date from the boxes without checking it.
    ts().type(f.edtDay, "31").type(f.edtMonth, "6").type(f.edtYear, "2024");
    ts().click(f.btnOk);
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(picked, 20240631);
}

// 1500 is refused and the box returns to 1445. 1446 is accepted and keeps the day and month, so
// 14450102 becomes 14460102.
TEST_F(CalendarTest, AHijriYearOutsideItsRangeFallsBackToTheShownYear) {
    TTUniFormCalendar& f = open(true);
    ts().type(f.edtYear, "1500");
    ts().fire(f.edtYear, "change");
    EXPECT_EQ(f.edtYear.text(), "1445");
    ts().type(f.edtYear, "1446");
    ts().fire(f.edtYear, "change");
    EXPECT_EQ(f.SelectedDate, 14460102);
}

}  // namespace

// Whichever calendar the form opens on or is switched to, the caller gets the Gregorian date first
// and the Hijri one second, both for the same day.
TEST_F(CalendarTest, ADatePairIsTakenOnTheCalendarTheUserEndedOn) {
    // (button's calendar, switch before picking, expected Gregorian, expected Hijri)
    struct Case {
        bool openHijri;
        bool switchTo;
        int gregorian;
        int hijri;
    };
    for (const Case c : {Case{false, false, 20230719, 14450102}, Case{false, true, 20230719, 14450102},
                         Case{true, true, 20230719, 14450102}, Case{true, false, 20230719, 14450102}}) {
        SCOPED_TRACE(std::to_string(c.openHijri) + "/" + std::to_string(c.switchTo));
        // Declared inside the loop so that a pair from an earlier case cannot satisfy this one.
        std::optional<std::pair<int, int>> got;
        run([&] { PickDatePair([&](int g, int h) { got = std::make_pair(g, h); }, c.openHijri); });
        TTUniFormCalendar& f = ts().form<TTUniFormCalendar>();
        if (c.switchTo) {
            // Picks the calendar the form was not opened on: item 0 if it opened as Hijri,
            // otherwise item 1.
            ts().type(f.G, c.openHijri ? 0 : 1);
            ts().fire(f.G, "change");
        }
        ts().click(f.btnOk);
        // Stops here if the callback never ran, because got is dereferenced next.
        ASSERT_TRUE(got);
        EXPECT_EQ(got->first, c.gregorian);
        EXPECT_EQ(got->second, c.hijri);
    }
}
