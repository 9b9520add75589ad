#pragma once

// Texts of integer dates (yyyymmdd) and times (hhmm) in the fixed layouts that forms, grids, prints
// and exports show, weekday names, and the few parsers and calendar helpers that go with them.
// `arabic` is the session's language; the settings a text depends on (TimeAM_PM, UseHijri) are
// passed by the caller.

#include <string>
#include <string_view>

#include "foundation/dates.h"

// Arabic: "yyyy/mm/dd"; English: "dd/mm/yyyy".
std::string DateIntToText(int date, bool arabic);
// As DateIntToText, numbers unpadded ("5/7/2023").
std::string DateIntToShortText(int date, bool arabic);
// "dd-mm-yyyy" whatever the language.
std::string DateIntToDMYDash(int date);
// "yyyy-mm-dd".
std::string DateIntToYMDDash(int date);
// "mm/dd/yyyy" whatever the language.
std::string DateIntToDMYSlash(int date);

// Short weekday name: "Sat" ... "Fri" or the Arabic name.
std::string_view DayNameOfDate(DateTimeValue value, bool arabic);
// The weekday of an integer date; a Hijri date is named by its Gregorian twin.
std::string_view DayNameOfDateInt(int date, bool arabic);

// "hh:nn" of minutes since midnight, with a one-letter suffix ("a"/"p", or the Arabic letters) and a
// 12-hour clock when ampm is set; the caller combines its own wish with the setting TimeAM_PM.
// Empty for minutes <= 0.
std::string MinutesToTimeText(int minutes, bool ampm, bool arabic);
// "h:nn AM" when timeAmPm (the setting TimeAM_PM) is on, else "h:nn".
std::string TimeIntToAmPmText(int time, bool timeAmPm);
// hour * 10000 + minute * 100 + second; 0 when the value cannot be decoded.
int TimeToHHNNSS(DateTimeValue value);

// Day, month and year separated by blanks or any of - . / : \ ; a non-number reads as 0.
int DateTextToIntCT(std::string_view text);
// The same day on the other calendar, or 0 when the date does not exist on its own calendar.
int SwitchCalendarDateCT(int date);
// The date as the hotel shows it: its Hijri twin when useHijri (the setting UseHijri) is on.
int DateForDisplay(int date, bool useHijri);
