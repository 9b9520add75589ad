#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/db/currency.h"

namespace db {

// A calendar date and time of a DateTime column, without a time zone.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // "YYYY-MM-DD HH:MM:SS"; also accepts "YYYY-MM-DD", a "T" separator and fractions of seconds.
    static std::optional<DateTime> parse(std::string_view text);
    std::string toString() const;
    constexpr auto operator<=>(const DateTime&) const = default;
};

enum class VariantType { Null, Int, Double, Currency, Text, DateTime };

// A value crossing between the program and the database.
class Variant {
public:
    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(int v) : v_(static_cast<std::int64_t>(v)) {}
    Variant(long v) : v_(static_cast<std::int64_t>(v)) {}
    Variant(long long v) : v_(static_cast<std::int64_t>(v)) {}
    Variant(unsigned v) : v_(static_cast<std::int64_t>(v)) {}
    Variant(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    Variant(double v) : v_(v) {}
    Variant(Currency v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(std::string(v)) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(DateTime v) : v_(v) {}

    VariantType type() const { return static_cast<VariantType>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }
    bool isNumeric() const {
        return type() == VariantType::Int || type() == VariantType::Double || type() == VariantType::Currency;
    }

    // Conversions. Null gives 0 or an empty text; a text that is not a number gives 0.
    std::int64_t toInt() const;
    double toDouble() const;
    Currency toCurrency() const;
    bool toBool() const;
    // Numbers in the "C" locale and shortest form; money as plain decimal text.
    std::string toString() const;
    std::optional<DateTime> toDateTime() const;

    // Text as it would appear as a literal in SQL: NULL, numbers bare, texts quoted with doubled
    // quotes. Only for logs and the journal; values are always bound when executed.
    std::string toSqlLiteral() const;

    const std::string* textPtr() const { return std::get_if<std::string>(&v_); }

    friend bool operator==(const Variant& a, const Variant& b);

private:
    std::variant<std::monostate, std::int64_t, double, Currency, std::string, DateTime> v_;
};

// Shortest round-trip text of a double in the "C" locale ("0.1", "3", "1e+20").
std::string formatDouble(double v);

}  // namespace db
