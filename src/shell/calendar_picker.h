#pragma once

// The month calendar every date box opens from its "..." button. It shows one month of the
// Gregorian or the Hijri calendar as six rows of seven day buttons (Saturday to Friday), switches
// between the calendars, steps by month and year, takes a typed day, month and year, and gives the
// chosen date as yyyymmdd on the calendar shown.
//
//     PickDateFromCalendar([this](TTUniFormCalendar& c, int r) {
//         if (r == web::mrOk && c.SelectedDate != 0) setDate(c.SelectedDate);
//     }, false);

#include <array>
#include <functional>
#include <string>

#include "platform/web/web.h"

class TTUniFormCalendar : public web::Form {
public:
    TTUniFormCalendar();

    web::Label& ToolBar = add<web::Label>("ToolBar");
    web::RadioGroup& G = add<web::RadioGroup>("G");
    web::Panel& PNav = add<web::Panel>("PNav");
    web::Button& UniButton3 = PNav.add<web::Button>("UniButton3");  // previous year
    web::Button& UniButton1 = PNav.add<web::Button>("UniButton1");  // previous month
    web::Edit& edtDay = PNav.add<web::Edit>("edtDay");
    web::Edit& edtMonth = PNav.add<web::Edit>("edtMonth");
    web::Edit& edtYear = PNav.add<web::Edit>("edtYear");
    web::Button& UniButton2 = PNav.add<web::Button>("UniButton2");  // next month
    web::Button& UniButton4 = PNav.add<web::Button>("UniButton4");  // next year
    web::Label& lblMonth = add<web::Label>("lblMonth");
    web::Panel& PDays = add<web::Panel>("PDays");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Input and state: the grid shows the Hijri calendar.
    bool IsHijri = false;
    // State and result: the chosen date on the calendar shown (0 until the form is started).
    int SelectedDate = 0;
    int SelYear = 0, SelMonth = 0, SelDay = 0;

    // The day button of a row (1 to 6) and a column (1 Saturday to 7 Friday): "W11" to "W67".
    web::Button& DayButton(int row, int column) { return *W[(row - 1) * 7 + (column - 1)]; }
    // The button that shows the selected day (the highlight of the design's Box); null when the
    // shown month does not hold it.
    const web::Button* Box() const { return box_; }

    // The create handler's start after the inputs are set: an empty SelectedDate becomes today
    // (on the calendar shown), then the boxes, the head bar and the grid follow.
    void Start();
    // Puts the day buttons of SelectedDate's month.
    void DrawGrid();
    void SelectDate(int date);
    void SwitchCalendar(bool hijri);
    void StepMonths(int months);
    void StepYears(int years);
    // The typed boxes' rules, as the design applies them while the user types.
    void edtDayChange();
    void edtMonthChange();
    void edtYearChange();
    // SelectedDate from the three boxes as typed, then closes with mrOk.
    void btnOkClick();

private:
    void showSelected();
    void dayClick(int index);

    std::array<web::Button*, 42> W{};
    std::array<int, 42> dayOf_{};
    web::Button* box_ = nullptr;
};

using TCalendarCallback = std::function<void(TTUniFormCalendar& form, int result)>;
// Opens on today (its Hijri twin when Hijri) and returns false at once; the callback reads
// SelectedDate after mrOk.
bool PickDateFromCalendar(TCalendarCallback callback, bool Hijri);

// The usual "..." button of a date with its Hijri twin: opens on the button's calendar and, after
// an OK with a day chosen, hands the day as a Gregorian date and its Hijri twin, whichever calendar
// the user ended on (the calendar can be switched while it is open).
using TDatePairCallback = std::function<void(int gregorian, int hijri)>;
bool PickDatePair(TDatePairCallback picked, bool Hijri);

// The first column (1 Saturday to 7 Friday) of the month of a date on its own calendar, and the
// number of days of that month.
int CalendarFirstColumn(int date);
int CalendarMonthDays(int date);
