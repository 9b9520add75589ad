// The stored routines of the company database for the file engine, as functions registered on every
// SQLite connection. scripts/company_routines.pgsql holds the same routines for the server engine; the
// two must give the same results (the schema tests run both).

#include <cstdint>
#include <string>

#include "database/schema.h"

namespace {

using Args = std::span<const db::Variant>;

bool anyNull(Args args) {
    for (auto& a : args)
        if (a.isNull()) return true;
    return false;
}

std::string zeroPad(std::int64_t value, std::size_t width) {
    std::string s = std::to_string(value);
    return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

// A date leaves the database in the session's one form: year first with the Arabic order, day first
// with the English, dashes in both, as every screen and print writes it.
std::string intToDateStr(std::int64_t date, std::int64_t rightLeft) {
    if (date <= 0) return "";
    std::string y = zeroPad(date / 10000, 4), m = zeroPad(date / 100 % 100, 2), d = zeroPad(date % 100, 2);
    return rightLeft == 1 ? y + "-" + m + "-" + d : d + "-" + m + "-" + y;
}

std::string clockText(std::int64_t hours, std::int64_t minutes, std::int64_t showAM, std::int64_t rightLeft) {
    std::string mark;
    if (showAM == 1) {
        if (rightLeft == 0)
            mark = hours > 11 ? "p" : "a";
        else if (rightLeft == 1)
            mark = hours > 11 ? "م" : "ص";
        if (hours > 12) hours -= 12;
    }
    return zeroPad(hours, 2) + ":" + zeroPad(minutes, 2) + mark;
}

std::string dayName(std::int64_t dayNo, std::int64_t rightLeft) {
    static const char* const kNames[2][7] = {
        {"Saturday", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday"},
        {"السبت", "الاحد", "الاثنين", "الثلاثاء", "الاربعاء", "الخميس", "الجمعة"}};
    if (dayNo < 1 || dayNo > 7 || rightLeft < 0 || rightLeft > 1) return "";
    return kNames[rightLeft][dayNo - 1];
}

// 1 Saturday ... 7 Friday; 0 when the date does not exist. Hijri dates follow the tabular calendar of
// the program's own date arithmetic (30-year cycle, leap years 2, 5, 7, 10, 13, 16, 18, 21, 24, 26, 29).
std::int64_t dateDayNo(std::int64_t date, std::int64_t hijri) {
    std::int64_t y = date / 10000, m = date / 100 % 100, d = date % 100;
    if (date <= 0 || y < 1 || m < 1 || m > 12 || d < 1) return 0;
    std::int64_t jdn;
    if (hijri == 1) {
        bool longMonth = m % 2 == 1 || (m == 12 && (14 + 11 * y) % 30 < 11);
        if (d > (longMonth ? 30 : 29)) return 0;
        jdn = d + (59 * (m - 1) + 1) / 2 + (y - 1) * 354 + (3 + 11 * y) / 30 + 1948438;
    } else {
        bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
        std::int64_t days = m == 4 || m == 6 || m == 9 || m == 11 ? 30 : m != 2 ? 31 : leap ? 29 : 28;
        if (d > days) return 0;
        std::int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
        jdn = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    }
    // Julian day numbers count Monday as 0 (mod 7); Saturday is 5.
    return (jdn + 2) % 7 + 1;
}

// Every routine gives null when an argument is null, as the server engine's STRICT functions do.
template <typename F>
db::ScalarFunction nullSafe(F fn) {
    return [fn](Args args) -> db::Variant {
        if (anyNull(args)) return db::Variant();
        return fn(args);
    };
}

}  // namespace

void registerSchemaFunctions() {
    db::registerSqliteFunction("IntToDateStr", 2,
                               nullSafe([](Args a) { return db::Variant(intToDateStr(a[0].toInt(), a[1].toInt())); }));
    db::registerSqliteFunction("sp_IntToTimeStr", 3, nullSafe([](Args a) {
                                   std::int64_t v = a[0].toInt();
                                   if (v <= 0) return db::Variant("");
                                   return db::Variant(clockText(v / 100, v % 100, a[1].toInt(), a[2].toInt()));
                               }));
    db::registerSqliteFunction("sp_MinIndexToTimeStr", 3, nullSafe([](Args a) {
                                   std::int64_t v = a[0].toInt();
                                   if (v <= 0) return db::Variant("");
                                   return db::Variant(clockText(v / 60, v % 60, a[1].toInt(), a[2].toInt()));
                               }));
    db::registerSqliteFunction("DayName", 2,
                               nullSafe([](Args a) { return db::Variant(dayName(a[0].toInt(), a[1].toInt())); }));
    db::registerSqliteFunction("DateDayNo", 2, nullSafe([](Args a) {
                                   return db::Variant(static_cast<long long>(dateDayNo(a[0].toInt(), a[1].toInt())));
                               }));
    db::registerSqliteFunction("DateDayName", 3, nullSafe([](Args a) {
                                   return db::Variant(dayName(dateDayNo(a[0].toInt(), a[1].toInt()), a[2].toInt()));
                               }));
}

const std::vector<std::string>& schemaRoutineNames() {
    static const std::vector<std::string> names{"IntToDateStr", "sp_IntToTimeStr", "sp_MinIndexToTimeStr",
                                                "DayName",      "DateDayName",     "DateDayNo"};
    return names;
}
