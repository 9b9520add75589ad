#pragma once

// Business days: a hotel charges the days between its day start and day end, not calendar days. A
// guest arriving at 03:00 still belongs to the previous day; one leaving after the check-out hour
// pays the day of departure. Dates are integers yyyymmdd, times integers hhmm (0 = no time).
//
// The routines take the few settings they need as plain values so that they stay free of the
// session; the session's settings record gives them through DaySettingsOf / TotalRoundingOf.

#include <compare>
#include <cstdint>

#include "platform/db/currency.h"

// The hotel's day: DayStart and DayEnd as hhmm, and whether the day check is on at all.
struct TDaySettings {
    int DayStart = 600;
    int DayEnd = 1400;
    bool UseDayCheck = true;
};

// Where a moment lies in its business day.
struct TDayBounds {
    // 0: day check off, or a business day as long as a calendar day; 1: the window from DayStart
    // forward to DayEnd is longer than 16 hours; 2: it is 16 hours or shorter.
    std::uint8_t Kind = 0;
    std::uint8_t Place = 0;
    int FirstDate = 0;  // the business day a stay beginning at this moment starts on
    int LastDate = 0;   // the last business day a stay ending at this moment covers
};

// Rate types of the rate table.
enum TRateType : int { rtDay = 0, rtWeek = 1, rtMonth = 2, rtYear = 3 };

TDayBounds RentDayBounds(const TDaySettings& settings, int date, int time);
// RentDayBounds of the server's clock.
TDayBounds RentDayBoundsNow(const TDaySettings& settings);

// The hotel's day at the moment: the business day a stay begun then starts on (before the day start, the
// day before). A booking's arrival is measured against it, never against the calendar's date: one arriving
// on it is due today, one after it arrives in the future, and a conversion then charges the days between.
int BusinessDayAt(const TDaySettings& settings, int date, int time);

// Business days from the start of a stay at the first moment to its end at the second, both
// counted.
int RentDaysBetweenMoments(const TDaySettings& settings, int date1, int time1, int date2, int time2);

// The end of a paid period of count units of the rate type from the moment's first business day; 0
// for a rate type outside 0..3. A month is 30 days and a year 365 days.
int RentEndDate(const TDaySettings& settings, int rateType, int count, int date, int time);

// How many business days a stay ending at the second moment runs past the paid period.
int RentDaysBeyondPeriod(const TDaySettings& settings, int rateType, int count, int date1, int time1, int date2,
                         int time2);

// A moment to the minute: a date yyyymmdd and a time hhmm.
struct TDayMoment {
    int Date = 0;
    int Time = 0;
    auto operator<=>(const TDayMoment&) const = default;
};
using TCheckOutMoment = TDayMoment;

// The planned check-out moment of a stay whose departure business day is businessDay.
TCheckOutMoment RentCheckOutDateTime(const TDaySettings& settings, int businessDay);

// The first minute of the business day: the earliest moment a stay beginning then starts on it
// (DayStart on its own date, midnight without the day check).
TDayMoment BusinessDayStart(const TDaySettings& settings, int businessDay);

// The moment a minute earlier.
TDayMoment MinuteBefore(TDayMoment moment);

// The day's price of a period price, rounded to a whole unit (halves to even); 0 for an unknown
// rate type.
db::Currency DailyRateFromPeriod(int rateType, db::Currency amount);

// The two rounding switches of the hotel for totals.
struct TTotalRounding {
    bool UseTotalsAproxNearstInt = false;
    bool UseTotalsAproxHieghtHalf = false;
};
// Rounds a total to the halala, then a positive one by the hotel's switches.
db::Currency RoundTotal(const TTotalRounding& rounding, db::Currency amount);

// Money is stored to the halala, halves away from zero: every tax, total, voucher amount and ledger
// movement, so that a cashier can settle it to zero and a print shows what is stored. Rates and the
// arithmetic that leads to a stored amount keep their four decimals.
db::Currency ToHalala(db::Currency amount);
