#include "shell/calendar_picker.h"

TTUniFormCalendar::TTUniFormCalendar() {}
void TTUniFormCalendar::Start() {}
void TTUniFormCalendar::DrawGrid() {}
void TTUniFormCalendar::SelectDate(int) {}
void TTUniFormCalendar::SwitchCalendar(bool) {}
void TTUniFormCalendar::StepMonths(int) {}
void TTUniFormCalendar::StepYears(int) {}
void TTUniFormCalendar::edtDayChange() {}
void TTUniFormCalendar::edtMonthChange() {}
void TTUniFormCalendar::edtYearChange() {}
void TTUniFormCalendar::btnOkClick() {}
void TTUniFormCalendar::showSelected() {}
void TTUniFormCalendar::dayClick(int) {}
bool PickDateFromCalendar(TCalendarCallback, bool) {
    return false;
}
int CalendarFirstColumn(int) {
    return 1;
}
int CalendarMonthDays(int) {
    return 30;
}
