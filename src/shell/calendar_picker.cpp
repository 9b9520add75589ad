/*
 * Shows a modal month grid in the Gregorian or Hijri calendar and hands the chosen date to a
 * callback. SelectedDate holds the date on the calendar named by IsHijri, so the two must change
 * together. Clicks, steps, a completed year and a calendar switch all end in SelectDate, which
 * splits the date into SelYear, SelMonth and SelDay, fills the boxes and only then redraws the
 * grid from them. OK reads the boxes back, so typed values count too. PickDateFromCalendar sets
 * calendar and date before Start, and PickDatePair adds the same day on the other calendar.
 */
#include "shell/calendar_picker.h"

#include <cstdio>

#include "foundation/dates.h"
#include "foundation/text_utils.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

namespace {

constexpr int kDayButton = 44;
constexpr const char* kBoxColor = "#1e5aa8";

// The Gregorian date of the first day of the month a date lies in, on the date's own calendar.
int gregorianFirstOfMonth(int date) {
    int y = 0, m = 0, d = 0;
    SplitDateInt(date, y, m, d);
    const int first = MakeDateInt(y, m, 1);
    // The weekday is worked out on the Gregorian calendar, so the first day of a Hijri month is
    // converted before it is returned.
    return IsHijriDate(first) ? SwitchCalendarDate(first) : first;
}

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

int CalendarFirstColumn(int date) {
    // Columns run from Saturday (1) to Friday (7); the weekday counts from Sunday (1).
    const int weekday = DayOfWeekValue(IntToDate(gregorianFirstOfMonth(date)));
    // Saturday's 7 wraps to column 1 and the others move one to the right: Sunday 1 gives 2,
    // Wednesday 4 gives 5, Friday 6 gives 7.
    return weekday == 7 ? 1 : weekday + 1;
}

int CalendarMonthDays(int date) {
    if (IsHijriDate(date)) return DaysInMonthInt(date);
    return DaysInGregorianMonth(YearOfDateInt(date), MonthOfDateInt(date));
}

TTUniFormCalendar::TTUniFormCalendar() {
    using web::tr;
    setCaption(tr("Calendar", "التقويم"));
    setWidth(7 * (kDayButton + 4) + 40);
    setLayout(web::Layout::Column, 8, 12);

    ToolBar.setAlign("center").setBold(true).setFontSize(16);
    G.setCaption(tr(" Calendar type ", " نوع التقويم "))
        .setItems({tr("Gregorian", "ميلادي"), tr("Hijri", "هجري")})
        .setColumns(2);
    G.onChange = [this] { SwitchCalendar(G.itemIndex() == 1); };

    PNav.setLayout(web::Layout::Row, 4);
    // The arrows point the way the page reads: "previous" towards the start of the line.
    const bool rtl = SessionIsRTL();
    UniButton3.setCaption(rtl ? "»" : "«").setHint(tr("Previous year", "السنة السابقة")).setWidth(34);
    UniButton1.setCaption(rtl ? "›" : "‹").setHint(tr("Previous month", "الشهر السابق")).setWidth(34);
    UniButton2.setCaption(rtl ? "‹" : "›").setHint(tr("Next month", "الشهر التالي")).setWidth(34);
    UniButton4.setCaption(rtl ? "«" : "»").setHint(tr("Next year", "السنة التالية")).setWidth(34);
    UniButton3.onClick = [this] { StepYears(-1); };
    UniButton1.onClick = [this] { StepMonths(-1); };
    UniButton2.onClick = [this] { StepMonths(1); };
    UniButton4.onClick = [this] { StepYears(1); };
    edtDay.setKeyFilter(web::KeyFilter::Digits).setMaxLength(2).setHint(tr("Day", "اليوم")).setFlex(2);
    edtMonth.setKeyFilter(web::KeyFilter::Digits).setMaxLength(2).setHint(tr("Month", "الشهر")).setFlex(2);
    edtYear.setKeyFilter(web::KeyFilter::Digits).setMaxLength(4).setHint(tr("Year", "السنة")).setFlex(3);
    edtDay.onChange = [this] { edtDayChange(); };
    edtMonth.onChange = [this] { edtMonthChange(); };
    edtYear.onChange = [this] { edtYearChange(); };

    lblMonth.setAlign("center").setBold(true);

    PDays.setLayout(web::Layout::Column, 4);
    static const char* const kDayNames[7][2] = {
        {"Sat", "سبت"},    {"Sun", "أحد"},  {"Mon", "إثنين"}, {"Tue", "ثلاثاء"},
        {"Wed", "أربعاء"}, {"Thu", "خميس"}, {"Fri", "جمعة"},
    };
    auto& head = PDays.add<web::Panel>("PWeekDays").setLayout(web::Layout::Row, 4);
    for (int c = 0; c < 7; ++c)
        head.add<web::Label>("D" + std::to_string(c + 1), tr(kDayNames[c][0], kDayNames[c][1]))
            .setWidth(kDayButton)
            .setFlex(1)
            .setAlign("center")
            .setStyleClass("muted");
    // Six rows are needed in the worst case: a month of 31 days that starts in column 7 reaches
    // cell 6 + 31 = 37, more than the 35 that five rows hold.
    for (int r = 1; r <= 6; ++r) {
        auto& row = PDays.add<web::Panel>("PRow" + std::to_string(r)).setLayout(web::Layout::Row, 4);
        for (int c = 1; c <= 7; ++c) {
            // Row 2, column 3 gives 7 + 2 = 9, the place of the button in W and of its day in
            // dayOf_.
            const int index = (r - 1) * 7 + (c - 1);
            auto& b = row.add<web::Button>("W" + std::to_string(r) + std::to_string(c));
            b.setSize(kDayButton, 34).setFlex(1);
            b.onClick = [this, index] { dayClick(index); };
            b.onDblClick = [this, index] {
                // The click comes first, since btnOkClick takes the date from the boxes that it
                // refreshes.
                dayClick(index);
                btnOkClick();
            };
            W[index] = &b;
        }
    }

    StylePickerButtons(buttons, btnOk, btnCancel);
    btnOk.onClick = [this] { btnOkClick(); };
    SetupForm(*this);
}

void TTUniFormCalendar::Start() {
    if (SelectedDate == 0) SelectedDate = IsHijri ? SwitchCalendarDate(TodayDateInt()) : TodayDateInt();
    G.setItemIndex(IsHijri ? 1 : 0);
    showSelected();
    DrawGrid();
}

void TTUniFormCalendar::showSelected() {
    SplitDateInt(SelectedDate, SelYear, SelMonth, SelDay);
    edtDay.setText(std::to_string(SelDay));
    edtMonth.setText(std::to_string(SelMonth));
    edtYear.setText(std::to_string(SelYear));
    ToolBar.setCaption(twoDigits(SelDay) + "-" + twoDigits(SelMonth) + "-" + std::to_string(SelYear));
    const bool arabic = SessionIsRTL();
    const std::string_view month = IsHijri ? HijriMonthName(SelMonth, arabic) : GregorianMonthName(SelMonth, arabic);
    lblMonth.setCaption(std::string(month) + " " + std::to_string(SelYear));
}

void TTUniFormCalendar::DrawGrid() {
    const int first = CalendarFirstColumn(SelectedDate) - 1;
    const int count = CalendarMonthDays(SelectedDate);
    if (box_) box_->setColor("").setFontColor("").setBold(false);
    box_ = nullptr;
    for (int i = 0; i < 42; ++i) {
        // With first at 3 and a month of 30 days, cells 3 to 32 get days 1 to 30 and the rest 0,
        // which blanks and disables the button and makes dayClick ignore it.
        const int day = i >= first && i - first < count ? i - first + 1 : 0;
        dayOf_[i] = day;
        web::Button& b = *W[i];
        b.setCaption(day ? std::to_string(day) : "").setEnabled(day != 0);
        if (day != 0 && day == SelDay) box_ = &b;
    }
    if (box_) box_->setColor(kBoxColor).setFontColor("#ffffff").setBold(true);
}

void TTUniFormCalendar::SelectDate(int date) {
    SelectedDate = date;
    showSelected();
    DrawGrid();
}

void TTUniFormCalendar::dayClick(int index) {
    if (index < 0 || index >= 42 || dayOf_[index] == 0) return;
    SelectDate(MakeDateInt(SelYear, SelMonth, dayOf_[index]));
}

void TTUniFormCalendar::SwitchCalendar(bool hijri) {
    // Converted only on a real change: SwitchCalendarDate goes both ways, so a repeated call would
    // turn the date back while IsHijri stayed the same.
    if (hijri != IsHijri) {
        SelectedDate = SwitchCalendarDate(SelectedDate);
        IsHijri = hijri;
    }
    G.setItemIndex(IsHijri ? 1 : 0);
    SelectDate(SelectedDate);
}

void TTUniFormCalendar::StepMonths(int months) {
    SelectDate(IncMonthsDateInt(SelectedDate, months));
}

void TTUniFormCalendar::StepYears(int years) {
    SelectDate(IncYearsDateInt(SelectedDate, years));
}

void TTUniFormCalendar::edtDayChange() {
    const std::string t = edtDay.text();
    // A single digit may be the start of a longer number, so nothing is judged before the second:
    // "45" or "00" becomes "1", while "31" passes whatever the month.
    if (t.size() < 2) return;
    const int v = StrToIntSafe(t);
    if (v == 0 || v > 31) edtDay.setText("1");
}

void TTUniFormCalendar::edtMonthChange() {
    const std::string t = edtMonth.text();
    if (t.size() < 2) return;
    const int v = StrToIntSafe(t);
    // An impossible month is cleared and not replaced; edtYearChange falls back to SelMonth for an
    // empty box.
    if (v == 0 || v > 12) edtMonth.setText("");
}

void TTUniFormCalendar::edtYearChange() {
    const std::string t = edtYear.text();
    if (t.size() < 4) return;
    int year = StrToIntSafe(t);
    // Each calendar has its own span of years: 1445 is accepted in Hijri mode, but in Gregorian
    // mode it is put back to the year shown.
    const bool inRange = IsHijri ? year >= 1334 && year <= 1482 : year >= 1911 && year <= 2049;
    if (!inRange) {
        year = SelYear;
        edtYear.setText(std::to_string(year));
    }
    // The day and month typed before the year count with it, and the grid follows, so that the days
    // shown belong to the date selected.
    int month = StrToIntSafe(edtMonth.text());
    int day = StrToIntSafe(edtDay.text());
    if (month < 1 || month > 12) month = SelMonth;
    if (day < 1 || day > 31) day = SelDay;
    SelectDate(MakeDateInt(year, month, day));
}

void TTUniFormCalendar::btnOkClick() {
    // A day or month typed after the year has not reached SelectedDate yet, as those boxes do not
    // update it, so the date is built from the texts.
    SelectedDate =
        MakeDateInt(StrToIntSafe(edtYear.text()), StrToIntSafe(edtMonth.text()), StrToIntSafe(edtDay.text()));
    SplitDateInt(SelectedDate, SelYear, SelMonth, SelDay);
    close(web::mrOk);
}

bool PickDateFromCalendar(TCalendarCallback callback, bool Hijri) {
    if (!PickerSessionHasUser()) return false;
    auto& f = PickerInstance<TTUniFormCalendar>();
    f.IsHijri = Hijri;
    f.SelectedDate = Hijri ? SwitchCalendarDate(TodayDateInt()) : TodayDateInt();
    f.Start();
    web::showModal(f, std::move(callback));
    // The date does not come by the return value, which is false on both paths; the callback gets
    // it when the form closes.
    return false;
}

bool PickDatePair(TDatePairCallback picked, bool Hijri) {
    return PickDateFromCalendar(
        [picked = std::move(picked)](TTUniFormCalendar& c, int result) {
            if (result != web::mrOk || c.SelectedDate == 0 || !picked) return;
            const int twin = SwitchCalendarDate(c.SelectedDate);
            // The user can switch calendars while the form is open, so its IsHijri decides and not
            // the Hijri argument; the Gregorian date goes first in either case.
            if (c.IsHijri)
                picked(twin, c.SelectedDate);
            else
                picked(c.SelectedDate, twin);
        },
        Hijri);
}

VW_CATALOGUE_FORM(TTUniFormCalendar, [] { PickDateFromCalendar({}, false); });
