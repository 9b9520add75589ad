#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {

// A fixed-point money value in units of 1/10000, the same as the currency type the
// stored data was designed around. Amounts never pass through a double in business code.
class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromUnits(std::int64_t units) {
        Currency c;
        c.units_ = units;
        return c;
    }
    static constexpr Currency fromInt(std::int64_t whole) { return fromUnits(whole * kScale); }
    // Rounds a floating value once, half away from zero, to the nearest unit. Only for values
    // that arrive as floating point from outside (a REAL column, an aggregate).
    static Currency fromDouble(double value);
    // Exact parse of "-123.4567" in the "C" locale; more than four decimals are rounded half
    // away from zero. Leading and trailing blanks are allowed. Returns nothing when the text
    // is not a number.
    static std::optional<Currency> parse(std::string_view text);

    constexpr std::int64_t units() const { return units_; }
    double toDouble() const { return static_cast<double>(units_) / kScale; }
    // Whole part, truncated toward zero.
    constexpr std::int64_t truncated() const { return units_ / kScale; }

    // Plain decimal text without thousands separators, shortest form ("12.5", "-3", "0.0001").
    std::string toString() const;
    // Fixed number of decimals (0 to 4), rounded half away from zero.
    std::string toString(int decimals) const;

    // Rounding to a number of decimals (0 to 4; negative rounds to tens, hundreds...).
    Currency roundHalfAway(int decimals) const;
    Currency roundBankers(int decimals) const;

    constexpr bool isZero() const { return units_ == 0; }
    constexpr Currency abs() const { return fromUnits(units_ < 0 ? -units_ : units_); }

    constexpr Currency operator-() const { return fromUnits(-units_); }
    constexpr Currency operator+(Currency o) const { return fromUnits(units_ + o.units_); }
    constexpr Currency operator-(Currency o) const { return fromUnits(units_ - o.units_); }
    Currency& operator+=(Currency o) {
        units_ += o.units_;
        return *this;
    }
    Currency& operator-=(Currency o) {
        units_ -= o.units_;
        return *this;
    }
    constexpr Currency operator*(std::int64_t n) const { return fromUnits(units_ * n); }
    // Product of two amounts (a rate times a percentage, say), rounded half away from zero to
    // a unit.
    Currency operator*(Currency o) const;
    // Quotient rounded half away from zero to a unit; division by zero gives zero.
    Currency operator/(Currency o) const;
    Currency operator/(std::int64_t n) const;

    constexpr auto operator<=>(const Currency&) const = default;

private:
    std::int64_t units_ = 0;
};

}  // namespace db
