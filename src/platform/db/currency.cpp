/*
 * Converts money amounts between text, doubles and 64-bit counts of 1/10000, and rounds,
 * multiplies and divides them. Products and scaled dividends are formed in 128 bits and brought
 * back to units by divRoundHalfAway(), which roundHalfAway() and the fixed-decimals toString()
 * rely on too. roundBankers() has its own tie rule.
 */
#include "platform/db/currency.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace db {

namespace {

using i128 = __int128;

// Callers pass at most 18, the largest power of ten that fits in 64 bits.
std::int64_t pow10(int n) {
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Divides rounding half away from zero.
i128 divRoundHalfAway(i128 num, i128 den) {
    if (den == 0) return 0;
    bool neg = (num < 0) != (den < 0);
    i128 a = num < 0 ? -num : num;
    i128 b = den < 0 ? -den : den;
    i128 q = a / b;
    i128 r = a % b;
    if (r * 2 >= b) ++q;
    return neg ? -q : q;
}

}  // namespace

Currency Currency::fromDouble(double value) {
    // NaN and the infinities become zero.
    if (!std::isfinite(value)) return Currency();
    double scaled = value * kScale;
    return fromUnits(static_cast<std::int64_t>(std::llround(scaled)));
}

std::optional<Currency> Currency::parse(std::string_view text) {
    std::size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    if (i >= n) return std::nullopt;
    bool neg = false;
    if (text[i] == '+' || text[i] == '-') {
        neg = text[i] == '-';
        ++i;
    }
    i128 whole = 0;
    int digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + (text[i] - '0');
        // The limit is the whole part of the largest amount. Checking at each digit also keeps a
        // long run of digits from overflowing the 128-bit value.
        if (whole > i128(922337203685477LL)) return std::nullopt;
        ++i;
        ++digits;
    }
    i128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (fracDigits < 4) {
                frac = frac * 10 + (text[i] - '0');
                ++fracDigits;
            } else if (fracDigits == 4) {
                // The fifth decimal alone decides the rounding; later ones are only read past.
                // "-1.23455" gives 12345, plus 1, then the sign: -12346 units.
                roundUp = text[i] >= '5';
                ++fracDigits;
            }
            ++i;
            ++digits;
        }
    }
    // An exponent ("1.5E3") arrives from some drivers for floating columns.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // strtod needs a terminated string and reads the whole text again, sign included, so neg
        // is not applied here. "1.5E3" becomes 15000000 units, while "1.5E" stops before the E and
        // is refused.
        std::string s(text.substr(0, n));
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        if (end != s.c_str() + s.size()) return std::nullopt;
        return fromDouble(d);
    }
    // Decimals count as digits, so ".5" and "5." pass while "." and "-" do not.
    if (i != n || digits == 0) return std::nullopt;
    int used = fracDigits > 4 ? 4 : fracDigits;
    // Pads to four decimals: for "12.5" frac goes from 5 to 5000, giving 125000 units.
    for (int k = used; k < 4; ++k) frac *= 10;
    i128 units = whole * kScale + frac + (roundUp ? 1 : 0);
    if (neg) units = -units;
    // Past the top of the type a value has no exact form; it is refused rather than wrapped.
    if (units > i128(std::numeric_limits<std::int64_t>::max()) ||
        units < i128(std::numeric_limits<std::int64_t>::min()))
        return std::nullopt;
    return fromUnits(static_cast<std::int64_t>(units));
}

std::string Currency::toString() const {
    std::int64_t u = units_;
    bool neg = u < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart.
    unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(u) : static_cast<unsigned long long>(u);
    std::string s = std::to_string(a / kScale);
    unsigned long long f = a % kScale;
    if (f) {
        char buf[8];
        buf[0] = '.';
        for (int k = 4; k >= 1; --k) {
            buf[k] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        // Trailing zeros are cut, ".5000" to ".5"; f was not zero, so the loop stops at a digit.
        int len = 5;
        while (buf[len - 1] == '0') --len;
        s.append(buf, len);
    }
    if (neg && s != "0") s.insert(s.begin(), '-');
    return s;
}

std::string Currency::toString(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    Currency r = roundHalfAway(decimals);
    std::int64_t u = r.units_;
    // The sign comes from the rounded value, so -0.004 with two decimals prints "0.00".
    bool neg = u < 0;
    unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(u) : static_cast<unsigned long long>(u);
    std::string s = std::to_string(a / kScale);
    if (decimals > 0) {
        unsigned long long f = (a % kScale) / static_cast<unsigned long long>(pow10(4 - decimals));
        std::string fs = std::to_string(f);
        s += '.';
        // Restores leading zeros lost in the number: 1.05 with two decimals has f = 5 and needs
        // "05".
        s.append(static_cast<std::size_t>(decimals) - fs.size(), '0');
        s += fs;
    }
    if (neg && r.units_ != 0) s.insert(s.begin(), '-');
    return s;
}

Currency Currency::roundHalfAway(int decimals) const {
    if (decimals >= 4) return *this;
    int drop = 4 - decimals;
    // 10^19 does not fit in 64 bits, so decimals below -14 give zero. With -2 the step is 1000000
    // units, and 1250 becomes 1300.
    if (drop > 18) return Currency();
    std::int64_t step = pow10(drop);
    return fromUnits(static_cast<std::int64_t>(divRoundHalfAway(units_, step) * step));
}

Currency Currency::roundBankers(int decimals) const {
    if (decimals >= 4) return *this;
    int drop = 4 - decimals;
    if (drop > 18) return Currency();
    std::int64_t step = pow10(drop);
    std::int64_t q = units_ / step;
    std::int64_t r = units_ % step;
    std::int64_t absR = r < 0 ? -r : r;
    // A tie moves only an odd quotient: 2.5 stays at 2 and 3.5 goes to 4. The direction comes from
    // units_, since q is 0 for a value such as -0.7.
    if (absR * 2 > step || (absR * 2 == step && (q % 2 != 0))) q += (units_ < 0 ? -1 : 1);
    return fromUnits(q * step);
}

Currency Currency::operator*(Currency o) const {
    // The raw product carries the scale twice, so one is divided out: 1.5 * 2.25 is 15000 * 22500
    // / 10000 = 33750 units, or 3.375.
    return fromUnits(static_cast<std::int64_t>(divRoundHalfAway(i128(units_) * o.units_, kScale)));
}

Currency Currency::operator/(Currency o) const {
    if (o.units_ == 0) return Currency();
    // Scaling the dividend first keeps four decimals: 10 / 3 gives 33333 units.
    return fromUnits(static_cast<std::int64_t>(divRoundHalfAway(i128(units_) * kScale, o.units_)));
}

Currency Currency::operator/(std::int64_t n) const {
    if (n == 0) return Currency();
    // The divisor is a plain number, not units, so no scaling is needed.
    return fromUnits(static_cast<std::int64_t>(divRoundHalfAway(units_, n)));
}

}  // namespace db
