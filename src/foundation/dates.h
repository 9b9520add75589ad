#pragma once

// Integer dates (yyyymmdd, 0 = no date) and times (hhmm), the Gregorian/Hijri twin of a date and
// the server's clock. A date whose year lies in 1300..1499 is a Hijri date; any other is Gregorian.

#include <functional>
#include <string>
#include <string_view>

// A moment as a floating day count: the whole part counts days from 30 December 1899 (day 0),
// the fraction is the time of day. This is the date-time form the rest of the code converts
// integer dates and times from and to.
using DateTimeValue = double;

// --- The server's clock -------------------------------------------------------------------------

// Every "today" and "now" of the system is read through one clock so that tests can fix the moment.
using ClockFunction = std::function<DateTimeValue()>;
// Installs a clock; an empty function brings back the machine's local clock. Returns the clock that
// was installed before (empty when it was the machine's). Safe to call while other threads read it.
ClockFunction SetClock(ClockFunction clock);
DateTimeValue NowDateTime();
int TodayDateInt();  // DateToInt(NowDateTime())
int NowTimeInt();    // TimeToInt(NowDateTime())

// --- Date-time values ---------------------------------------------------------------------------

// The day count of a Gregorian calendar date (no checks; dates before day 0 are negative).
DateTimeValue EncodeDateValue(int year, int month, int day);
// The fraction of a day of a time of day (no checks).
DateTimeValue EncodeTimeValue(int hour, int minute, int second = 0);
// The calendar date of a value's whole part; false (parts untouched) for a value that is not finite
// or lies outside the years 1 to 9999.
bool DecodeDateValue(DateTimeValue value, int& year, int& month, int& day);
// The time of day of a value's fraction, rounded to the millisecond (the fraction of a negative value
// is taken without its sign); false for a value that is not finite.
bool DecodeTimeValue(DateTimeValue value, int& hour, int& minute, int& second);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeekValue(DateTimeValue value);
int DaysInGregorianMonth(int year, int month);  // 0 for a month outside 1..12

// --- Integer dates and times --------------------------------------------------------------------

int DateToInt(DateTimeValue value);
DateTimeValue IntToDate(int date);
int MakeDateInt(int year, int month, int day);
void SplitDateInt(int date, int& year, int& month, int& day);
int YearOfDateInt(int date);
int MonthOfDateInt(int date);
int DayOfDateInt(int date);
void SetDayOfDateInt(int& date, int day);
// Day, month and year separated by any of - . / : \ ; a missing or non-numeric part counts as 0.
int DateTextToInt(std::string_view text);
// One part of a date text: leading blanks and a sign, then digits only; anything else, or a value
// beyond an int, reads as 0.
int DateWordAsInt(std::string_view word);
bool IsValidDateInt(int date);
bool IsHijriDate(int date);

// The same day on the other calendar (tabular Hijri calendar). No validity check: callers convert
// only dates that exist.
int SwitchCalendarDate(int date);
int IncDaysDateInt(int date, int days);
int IncMonthsDateInt(int date, int months);
int IncYearsDateInt(int date, int years);
int DaysInMonthInt(int date);

// "Wed. 19 July, 2023" (English) or the Arabic names; a Hijri date takes the Hijri month name.
std::string DateIntToLongTextApp(int date, bool arabic = false);
// Month names; empty for a month outside 1..12.
std::string_view GregorianMonthName(int month, bool arabic);
std::string_view HijriMonthName(int month, bool arabic);

int TimeToInt(DateTimeValue value);
DateTimeValue IntToTime(int time);
void SplitTimeInt(int time, int& hours, int& minutes);
// Minutes from a to b, going over midnight when b is earlier than a.
int MinutesBetweenTimes(int a, int b);
