#include "foundation/business_days.h"

#include <cmath>

#include "foundation/dates.h"

namespace {

int hhmmOfMinutes(int minutes) {
    return minutes / 60 * 100 + minutes % 60;
}

int addMinute(int time) {
    int h = time / 100, m = time % 100 + 1;
    if (m >= 60) {
        m = 0;
        ++h;
    }
    if (h >= 24) h = 0;
    return h * 100 + m;
}

// The day count of a date, a Hijri date taken through its Gregorian twin, so that differences are
// calendar days on either calendar.
long long dayNumberOf(int date) {
    if (IsHijriDate(date)) date = SwitchCalendarDate(date);
    return static_cast<long long>(std::floor(IntToDate(date)));
}

int daysBetween(int from, int to) {
    return static_cast<int>(dayNumberOf(to) - dayNumberOf(from));
}

}  // namespace

TDayBounds RentDayBounds(const TDaySettings& settings, int date, int time) {
    TDayBounds b;
    if (!settings.UseDayCheck) {
        b.Kind = 0;
        b.Place = 2;
        b.FirstDate = b.LastDate = date;
        return b;
    }
    const int s = settings.DayStart, e = settings.DayEnd, t = time;
    const int prev = IncDaysDateInt(date, -1);

    int window = s < e ? hhmmOfMinutes(MinutesBetweenTimes(s, e)) : 2400 - hhmmOfMinutes(MinutesBetweenTimes(e, s));
    if (window == 0 || window == 2400) {
        // The business day runs from the start on its own date to the same hour of the next. The
        // minute at that hour closes the day before and opens this one, so that a stay ending then
        // is not charged the day it did not begin, and a stay beginning then is not charged the day
        // before. A day that starts at midnight has its first minute at time 0.
        b.Kind = 0;
        b.Place = 2;
        b.FirstDate = t >= s ? date : prev;
        b.LastDate = t > s ? date : prev;
        return b;
    }

    auto set = [&b](int first, int last, int place) {
        b.FirstDate = first;
        b.LastDate = last;
        b.Place = static_cast<std::uint8_t>(place);
    };
    // Within a group the cases are tried in order and a later match wins; that only matters when
    // the day starts at midnight and the time is 0, where the middle case holds.
    if (window > 1600) {
        b.Kind = 1;
        if (s < e) {
            if (t < s || t == 0) set(prev, date, 0);
            if (s <= t && t <= e) set(date, date, 2);
            if (t > e) set(date, IncDaysDateInt(date, 1), 0);
        } else {
            if (t <= e || t == 0) set(prev, prev, 2);
            if (e < t && t < s) set(prev, date, 0);
            if (t >= s) set(date, date, 2);
        }
    } else {
        b.Kind = 2;
        if (s < e) {
            if (t < s || t == 0) set(prev, prev, 2);
            if (s <= t && t <= e) set(date, prev, 1);
            if (t > e) set(date, date, 2);
        } else {
            if (t <= e || t == 0) set(prev, IncDaysDateInt(date, -2), 1);
            if (e < t && t < s) set(prev, prev, 2);
            if (t >= s) set(date, prev, 1);
        }
    }
    return b;
}

TDayBounds RentDayBoundsNow(const TDaySettings& settings) {
    const DateTimeValue now = NowDateTime();
    return RentDayBounds(settings, DateToInt(now), TimeToInt(now));
}

int BusinessDayAt(const TDaySettings& settings, int date, int time) {
    return RentDayBounds(settings, date, time).FirstDate;
}

int RentDaysBetweenMoments(const TDaySettings& settings, int date1, int time1, int date2, int time2) {
    return daysBetween(RentDayBounds(settings, date1, time1).FirstDate,
                       RentDayBounds(settings, date2, time2).LastDate) +
           1;
}

int RentEndDate(const TDaySettings& settings, int rateType, int count, int date, int time) {
    const int first = RentDayBounds(settings, date, time).FirstDate;
    switch (rateType) {
        case rtDay: return IncDaysDateInt(first, count);
        case rtWeek: return IncDaysDateInt(first, 7 * count);
        case rtMonth: return IncDaysDateInt(first, 30 * count);
        // A year is 8760 hours, so across a leap day the end falls a day short of the anniversary.
        case rtYear: return IncDaysDateInt(first, 365 * count);
        default: return 0;
    }
}

int RentDaysBeyondPeriod(const TDaySettings& settings, int rateType, int count, int date1, int time1, int date2,
                         int time2) {
    return daysBetween(RentEndDate(settings, rateType, count, date1, time1),
                       RentDayBounds(settings, date2, time2).LastDate) +
           1;
}

TCheckOutMoment RentCheckOutDateTime(const TDaySettings& settings, int businessDay) {
    TCheckOutMoment out;
    out.Time = settings.UseDayCheck ? settings.DayEnd : 2359;
    if (businessDay == 0) return out;
    // The moment one minute after the check-out time must belong to the departure day; walk the date
    // until it does.
    const int probe = addMinute(out.Time);
    int date = businessDay;
    // LastDate moves by at most two days around the date, so a few steps always suffice; the bound
    // only guards against settings that would make the walk oscillate.
    for (int steps = 0; steps < 8; ++steps) {
        const int last = RentDayBounds(settings, date, probe).LastDate;
        if (last > businessDay) {
            date = IncDaysDateInt(date, -1);
        } else if (last < businessDay) {
            date = IncDaysDateInt(date, 1);
        } else {
            break;
        }
    }
    if (probe == 0) date = IncDaysDateInt(date, -1);
    out.Date = date;
    return out;
}

TDayMoment MinuteBefore(TDayMoment moment) {
    if (moment.Time % 100 > 0) return {moment.Date, moment.Time - 1};
    if (moment.Time >= 100) return {moment.Date, moment.Time - 41};
    return {IncDaysDateInt(moment.Date, -1), 2359};
}

TDayMoment BusinessDayStart(const TDaySettings& settings, int businessDay) {
    TDayMoment start{businessDay, settings.UseDayCheck ? settings.DayStart : 0};
    const auto startsOn = [&](TDayMoment m) {
        return RentDayBounds(settings, m.Date, m.Time).FirstDate >= businessDay;
    };
    // A day start of midnight counts its 00:00 (time 0, no time) as the day before: the first minute
    // is then the next one. The walks are bounded by a day either way.
    for (int steps = 0; steps < 1440 && !startsOn(start); ++steps)
        start = {start.Time == 2359 ? IncDaysDateInt(start.Date, 1) : start.Date, addMinute(start.Time)};
    for (int steps = 0; steps < 1440 && startsOn(MinuteBefore(start)); ++steps) start = MinuteBefore(start);
    return start;
}

db::Currency DailyRateFromPeriod(int rateType, db::Currency amount) {
    std::int64_t days;
    switch (rateType) {
        case rtDay: return amount;
        case rtWeek: days = 7; break;
        case rtMonth: days = 30; break;
        case rtYear: days = 365; break;
        default: return db::Currency();
    }
    // Exact quotient rounded once to a whole unit, halves to even.
    const std::int64_t divisor = days * db::Currency::kScale;
    const std::int64_t units = amount.units();
    std::int64_t whole = units / divisor;
    const std::int64_t rest = units % divisor;  // same sign as units
    const std::int64_t twice = 2 * (rest < 0 ? -rest : rest);
    if (twice > divisor || (twice == divisor && whole % 2 != 0)) whole += units < 0 ? -1 : 1;
    return db::Currency::fromInt(whole);
}

db::Currency ToHalala(db::Currency amount) {
    return amount.roundHalfAway(2);
}

db::Currency RoundTotal(const TTotalRounding& rounding, db::Currency amount) {
    amount = ToHalala(amount);
    if (amount <= db::Currency()) return amount;
    if (rounding.UseTotalsAproxNearstInt) amount = amount.roundHalfAway(0);
    if (rounding.UseTotalsAproxHieghtHalf) {
        const db::Currency whole = db::Currency::fromInt(amount.truncated());
        const db::Currency fraction = amount - whole;
        const db::Currency half = db::Currency::fromUnits(db::Currency::kScale / 2);
        if (fraction.isZero() || fraction == half) return amount;
        amount = fraction < half ? whole + half : whole + db::Currency::fromInt(1);
    }
    return amount;
}
