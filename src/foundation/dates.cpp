#include "foundation/dates.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <utility>

namespace {

using i64 = std::int64_t;

// Day 0 of a date-time value, 30 December 1899, counted from 1 January 1970.
constexpr i64 kDayZeroFromUnixEpoch = -25569;
constexpr i64 kMsPerDay = 86400000;

// Days from 1 January 1970 of a proleptic Gregorian date; linear in the day, so a day beyond the
// month's end simply runs on into the next month.
constexpr i64 daysFromCivil(i64 y, i64 m, i64 d) {
    y -= m <= 2;
    const i64 era = (y >= 0 ? y : y - 399) / 400;
    const i64 yoe = y - era * 400;
    const i64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr void civilFromDays(i64 z, i64& y, i64& m, i64& d) {
    z += 719468;
    const i64 era = (z >= 0 ? z : z - 146096) / 146097;
    const i64 doe = z - era * 146097;
    const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const i64 mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

static_assert(daysFromCivil(1899, 12, 30) == kDayZeroFromUnixEpoch);

// Day number (days from 1899-12-30) of Gregorian parts.
i64 dayNumber(i64 y, i64 m, i64 d) {
    return daysFromCivil(y, m, d) - kDayZeroFromUnixEpoch;
}

void partsOfDayNumber(i64 dn, i64& y, i64& m, i64& d) {
    civilFromDays(dn + kDayZeroFromUnixEpoch, y, m, d);
}

bool isLeapYear(i64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

i64 daysInMonth(i64 y, i64 m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// The conversion rule uses products with 365.25, 30.6, 29.5 and quotients by 354.36 and 365.25. Each
// is an exact fraction, so it is computed with whole numbers and never depends on how a floating
// product rounds next to a whole number (4 × 30.6 − 32.4 must truncate to 90, not 89). Integer
// division truncates toward zero, as the rule asks.
void gregorianToHijri(i64& y, i64& m, i64& d) {
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    const i64 n = (2 - y / 100 + y / 400 - y / 4000) + (1461 * y - 1460) / 4 + d + (306 * m - 324) / 10 - 227015;
    y = (100 * n) / 35436 + 3;
    i64 t = 0;
    do {
        y -= 1;
        t = ((y - 1) * 10631 + 14) / 30;
    } while (t >= n);
    d = n - t;
    m = d / 29 + 3;
    i64 s = 0;
    do {
        m -= 1;
        s = (59 * (m - 1) + 1) / 2;
    } while (s >= d);
    d -= s;
    if (m > 12) {
        m -= 1;
        d += 29;
    }
}

void hijriToGregorian(i64& y, i64& m, i64& d) {
    y -= 1;
    m -= 1;
    const i64 n = (y * 10631 + 14) / 30 + d + (59 * m + 1) / 2 + 227015;
    y = (4 * n) / 1461 + 3;
    i64 e = 0;
    do {
        y -= 1;
        e = n - ((1461 * y - 1460) / 4 + 2 - y / 100 + y / 400 - y / 4000);
    } while (e < 60);
    m = (10 * e) / 306 + 3;
    i64 g = 0;
    do {
        m -= 1;
        g = (306 * m - 324) / 10;
    } while (g >= e);
    d = e - g;
    if (m > 12) {
        m -= 12;
        y += 1;
    }
}

int makeDate(i64 y, i64 m, i64 d) {
    return static_cast<int>(y * 10000 + m * 100 + d);
}

void split(int date, i64& y, i64& m, i64& d) {
    y = date / 10000;
    m = (date % 10000) / 100;
    d = date % 100;
}

// Day number of a Hijri date's Gregorian twin, without going through a date-time value, so that
// Hijri dates from before day 0 (1300 to 1317) still step correctly.
i64 hijriDayNumber(int date) {
    i64 y, m, d;
    split(date, y, m, d);
    hijriToGregorian(y, m, d);
    return dayNumber(y, m, d);
}

void hijriPartsOfDayNumber(i64 dn, i64& y, i64& m, i64& d) {
    partsOfDayNumber(dn, y, m, d);
    gregorianToHijri(y, m, d);
}

void addMonths(i64& y, i64& m, i64& d, i64 months) {
    i64 total = y * 12 + (m - 1) + months;
    i64 ny = total >= 0 ? total / 12 : -((-total + 11) / 12);
    m = total - ny * 12 + 1;
    y = ny;
    const i64 last = daysInMonth(y, m);
    if (d > last) d = last;
}

constexpr std::string_view kWeekdaySlot[2][7] = {
    {"Sat.", "Sun.", "Mon.", "Tue.", "Wed.", "Thu.", "Fri."},
    {"السبت", "الأحد", "الإثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة"},
};

constexpr std::string_view kGregorianMonths[2][12] = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"يناير", "فبراير", "مارس", "أبريل", "مايو", "يونيو", "يوليو", "أغسطس", "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"},
};

constexpr std::string_view kHijriMonths[2][12] = {
    {"Muharram", "Safar", "Rabei 1st", "Rabei 2nd", "Jumada 1st", "Jumada 2nd", "Rajab", "Sha'ban", "Ramadan",
     "Shawwal", "Dul-Quida", "Dul-Hija"},
    {"محرم", "صفر", "ربيع أول", "ربيع ثان", "جماد أول", "جماد ثان", "رجب", "شعبان", "رمضان", "شوال", "ذوالقعدة",
     "ذوالحجة"},
};

// The reading of a date text: words split on single delimiters, so two delimiters in a row give an
// empty word, which reads as 0 like any other non-number.
bool isDateDelimiter(char c) {
    return c == '-' || c == '.' || c == '/' || c == ':' || c == '\\';
}

std::string_view nextWord(std::string_view& text) {
    if (!text.empty() && isDateDelimiter(text.front())) text.remove_prefix(1);
    std::size_t n = 0;
    while (n < text.size() && !isDateDelimiter(text[n])) ++n;
    std::string_view word = text.substr(0, n);
    text.remove_prefix(n);
    return word;
}

DateTimeValue machineNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return EncodeDateValue(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTimeValue(tm.tm_hour, tm.tm_min, tm.tm_sec) + static_cast<double>(ms) / kMsPerDay;
}

std::mutex clockMutex;
ClockFunction installedClock;

}  // namespace

ClockFunction SetClock(ClockFunction clock) {
    std::lock_guard lock(clockMutex);
    return std::exchange(installedClock, std::move(clock));
}

DateTimeValue NowDateTime() {
    ClockFunction clock;
    {
        std::lock_guard lock(clockMutex);
        clock = installedClock;
    }
    return clock ? clock() : machineNow();
}

int TodayDateInt() {
    return DateToInt(NowDateTime());
}

int NowTimeInt() {
    return TimeToInt(NowDateTime());
}

DateTimeValue EncodeDateValue(int year, int month, int day) {
    return static_cast<DateTimeValue>(dayNumber(year, month, day));
}

DateTimeValue EncodeTimeValue(int hour, int minute, int second) {
    return static_cast<DateTimeValue>(static_cast<i64>(hour) * 3600 + static_cast<i64>(minute) * 60 + second) / 86400.0;
}

bool DecodeDateValue(DateTimeValue value, int& year, int& month, int& day) {
    if (!std::isfinite(value)) return false;
    const double whole = std::trunc(value);
    if (whole < static_cast<double>(dayNumber(1, 1, 1)) || whole > static_cast<double>(dayNumber(9999, 12, 31)))
        return false;
    i64 y, m, d;
    partsOfDayNumber(static_cast<i64>(whole), y, m, d);
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
    return true;
}

bool DecodeTimeValue(DateTimeValue value, int& hour, int& minute, int& second) {
    if (!std::isfinite(value)) return false;
    const double frac = std::fabs(value - std::trunc(value));
    i64 ms = std::llround(frac * kMsPerDay);
    // A fraction within half a millisecond of midnight stays on its own day.
    if (ms >= kMsPerDay) ms = kMsPerDay - 1;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    return true;
}

int DayOfWeekValue(DateTimeValue value) {
    const double whole = std::isfinite(value) ? std::floor(value) : 0.0;
    // Day 0 was a Saturday.
    const i64 dn = static_cast<i64>(whole);
    return static_cast<int>(((dn + 6) % 7 + 7) % 7) + 1;
}

int DaysInGregorianMonth(int year, int month) {
    return static_cast<int>(daysInMonth(year, month));
}

int DateToInt(DateTimeValue value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    int y, m, d;
    if (!DecodeDateValue(value, y, m, d)) return 0;
    return MakeDateInt(y, m, d);
}

DateTimeValue IntToDate(int date) {
    i64 y, m, d;
    split(date, y, m, d);
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return 0;
    return static_cast<DateTimeValue>(dayNumber(y, m, d));
}

int MakeDateInt(int year, int month, int day) {
    return makeDate(year, month, day);
}

void SplitDateInt(int date, int& year, int& month, int& day) {
    year = date / 10000;
    month = (date % 10000) / 100;
    day = date % 100;
}

int YearOfDateInt(int date) {
    return date / 10000;
}

int MonthOfDateInt(int date) {
    return (date % 10000) / 100;
}

int DayOfDateInt(int date) {
    return date % 100;
}

void SetDayOfDateInt(int& date, int day) {
    date = MakeDateInt(YearOfDateInt(date), MonthOfDateInt(date), day);
}

int DateTextToInt(std::string_view text) {
    const int day = DateWordAsInt(nextWord(text));
    const int month = DateWordAsInt(nextWord(text));
    const int year = DateWordAsInt(nextWord(text));
    return MakeDateInt(year, month, day);
}

int DateWordAsInt(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size() && (word[i] == ' ' || word[i] == '\t')) ++i;
    bool neg = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) neg = word[i++] == '-';
    if (i >= word.size()) return 0;
    i64 v = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return 0;
        v = v * 10 + (word[i] - '0');
        if (v > 2147483648LL) return 0;
    }
    if (neg) v = -v;
    if (v > 2147483647LL) return 0;
    return static_cast<int>(v);
}

bool IsValidDateInt(int date) {
    if (date < 1) return false;
    int y, m, d;
    SplitDateInt(date, y, m, d);
    const bool yearOk = (y >= 1900 && y <= 2099) || (y >= 1300 && y <= 1499);
    return yearOk && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

bool IsHijriDate(int date) {
    const int y = YearOfDateInt(date);
    return y >= 1300 && y <= 1499;
}

int SwitchCalendarDate(int date) {
    i64 y, m, d;
    split(date, y, m, d);
    if (IsHijriDate(date))
        hijriToGregorian(y, m, d);
    else
        gregorianToHijri(y, m, d);
    return makeDate(y, m, d);
}

int IncDaysDateInt(int date, int days) {
    if (!IsHijriDate(date)) return DateToInt(IntToDate(date) + days);
    i64 y, m, d;
    hijriPartsOfDayNumber(hijriDayNumber(date) + days, y, m, d);
    return makeDate(y, m, d);
}

int IncMonthsDateInt(int date, int months) {
    i64 y, m, d;
    if (!IsHijriDate(date)) {
        int gy, gm, gd;
        if (!DecodeDateValue(IntToDate(date), gy, gm, gd)) return 0;
        y = gy, m = gm, d = gd;
        addMonths(y, m, d, months);
        return DateToInt(static_cast<DateTimeValue>(dayNumber(y, m, d)));
    }
    // A Hijri month step is a step of the Gregorian twin.
    partsOfDayNumber(hijriDayNumber(date), y, m, d);
    addMonths(y, m, d, months);
    gregorianToHijri(y, m, d);
    return makeDate(y, m, d);
}

int IncYearsDateInt(int date, int years) {
    return IncMonthsDateInt(date, years * 12);
}

int DaysInMonthInt(int date) {
    int y, m, d;
    SplitDateInt(date, y, m, d);
    if (!IsHijriDate(date)) return DaysInGregorianMonth(y, m);
    const i64 first = hijriDayNumber(MakeDateInt(y, m, 1));
    int count = 0;
    for (int k = 0; k < 30; ++k) {
        i64 hy, hm, hd;
        hijriPartsOfDayNumber(first + k, hy, hm, hd);
        if (hm != m) break;
        ++count;
    }
    return count;
}

std::string DateIntToLongTextApp(int date, bool arabic) {
    int y, m, d;
    SplitDateInt(date, y, m, d);
    const bool hijri = IsHijriDate(date);
    const std::string_view monthName = hijri ? HijriMonthName(m, arabic) : GregorianMonthName(m, arabic);
    const int gregorian = hijri ? SwitchCalendarDate(date) : date;
    const int w = DayOfWeekValue(IntToDate(gregorian));  // 1 = Sunday
    const int slot = w == 7 ? 1 : w + 1;                 // the name table starts with Saturday
    std::string text(kWeekdaySlot[arabic ? 1 : 0][slot - 1]);
    text += ' ';
    text += std::to_string(d);
    text += ' ';
    text += monthName;
    text += ", ";
    text += std::to_string(y);
    return text;
}

std::string_view GregorianMonthName(int month, bool arabic) {
    if (month < 1 || month > 12) return {};
    return kGregorianMonths[arabic ? 1 : 0][month - 1];
}

std::string_view HijriMonthName(int month, bool arabic) {
    if (month < 1 || month > 12) return {};
    return kHijriMonths[arabic ? 1 : 0][month - 1];
}

int TimeToInt(DateTimeValue value) {
    int h, m, s;
    if (!DecodeTimeValue(value, h, m, s)) return 0;
    return h * 100 + m;
}

DateTimeValue IntToTime(int time) {
    const int h = time / 100;
    const int m = time % 100;
    if (h < 0 || m < 0 || h > 23 || m > 59) return 0;
    return EncodeTimeValue(h, m);
}

void SplitTimeInt(int time, int& hours, int& minutes) {
    hours = time / 100;
    minutes = time % 100;
}

int MinutesBetweenTimes(int a, int b) {
    int ha, ma, hb, mb;
    SplitTimeInt(a, ha, ma);
    SplitTimeInt(b, hb, mb);
    int minutes = (hb * 60 + mb) - (ha * 60 + ma);
    if (b < a) minutes += 1440;
    return minutes;
}
