/*
 * Converts a Variant to the type a caller asks for, and reads and writes the text form of dates
 * and doubles. Each conversion switches on type(), which is the index of the alternative held, so
 * VariantType must list its members in the order of the std::variant. Text is trimmed and must
 * parse as a whole; what does not parse gives zero, false or no date rather than an exception.
 */
#include "platform/db/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace db {

namespace {

// Reads exactly the given number of digits at i and moves i past them: from "2024-05" with 4
// digits it gives 2024 and leaves i at 4. On failure i and out are unchanged.
bool readInt(std::string_view s, std::size_t& i, int digits, int& out) {
    if (i + digits > s.size()) return false;
    int v = 0;
    for (int k = 0; k < digits; ++k) {
        char c = s[i + k];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    i += digits;
    out = v;
    return true;
}

// The result is a view into the caller's text and must not outlive it. Line ends are removed at
// the back only.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<DateTime> DateTime::parse(std::string_view text) {
    std::string_view s = trim(text);
    DateTime d;
    std::size_t i = 0;
    // The tests run from left to right, and each length check stands before the s[i++] that relies
    // on it.
    if (!readInt(s, i, 4, d.year) || i >= s.size() || s[i++] != '-' || !readInt(s, i, 2, d.month) || i >= s.size() ||
        s[i++] != '-' || !readInt(s, i, 2, d.day))
        return std::nullopt;
    // A date alone is complete: the time fields keep their zeros, which is midnight.
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T') return std::nullopt;
        ++i;
        if (!readInt(s, i, 2, d.hour) || i >= s.size() || s[i++] != ':' || !readInt(s, i, 2, d.minute))
            return std::nullopt;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!readInt(s, i, 2, d.second)) return std::nullopt;
        }
        // A fraction is skipped, not rounded: "10:20:30.999" gives second 30.
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        // Anything left over, such as a zone suffix "Z", rejects the whole text.
        if (i != s.size()) return std::nullopt;
    }
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 || d.second > 59)
        return std::nullopt;
    return d;
}

std::string DateTime::toString() const {
    char buf[32];
    // Fixed widths with leading zeros make the texts of four-digit years sort in order of time.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

std::string formatDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
    char buf[64];
    // The shortest form of a double takes far less than 64 characters, so the result code needs no
    // check.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::int64_t Variant::toInt() const {
    switch (type()) {
        case VariantType::Null: return 0;
        case VariantType::Int: return std::get<std::int64_t>(v_);
        case VariantType::Double: {
            double d = std::get<double>(v_);
            // Halves round away from zero, 2.5 to 3 and -2.5 to -3; NaN and the infinities give 0.
            return std::isfinite(d) ? static_cast<std::int64_t>(std::llround(d)) : 0;
        }
        case VariantType::Currency: return std::get<Currency>(v_).roundHalfAway(0).truncated();
        case VariantType::Text: {
            std::string_view s = trim(std::get<std::string>(v_));
            std::int64_t out = 0;
            auto res = std::from_chars(s.data(), s.data() + s.size(), out);
            // The integer counts only if it uses up the text. "42.5" stops at the point, so it is
            // read as money and rounded to a whole number instead.
            if (res.ec == std::errc() && res.ptr == s.data() + s.size()) return out;
            if (auto c = Currency::parse(s)) return c->roundHalfAway(0).truncated();
            return 0;
        }
        case VariantType::DateTime: {
            auto& d = std::get<DateTime>(v_);
            // The date becomes a number of the form YYYYMMDD and the time is dropped: 17 May 2024
            // gives 20240517.
            return d.year * 10000 + d.month * 100 + d.day;
        }
    }
    return 0;
}

double Variant::toDouble() const {
    switch (type()) {
        case VariantType::Null: return 0;
        case VariantType::Int: return static_cast<double>(std::get<std::int64_t>(v_));
        case VariantType::Double: return std::get<double>(v_);
        case VariantType::Currency: return std::get<Currency>(v_).toDouble();
        case VariantType::Text: {
            std::string_view s = trim(std::get<std::string>(v_));
            double out = 0;
            auto res = std::from_chars(s.data(), s.data() + s.size(), out);
            // A number followed by other characters, such as "3.5kg", counts as no number and
            // gives 0.
            return (res.ec == std::errc() && res.ptr == s.data() + s.size()) ? out : 0;
        }
        case VariantType::DateTime: return static_cast<double>(toInt());
    }
    return 0;
}

Currency Variant::toCurrency() const {
    switch (type()) {
        case VariantType::Null: return Currency();
        case VariantType::Int: return Currency::fromInt(std::get<std::int64_t>(v_));
        case VariantType::Double: return Currency::fromDouble(std::get<double>(v_));
        case VariantType::Currency: return std::get<Currency>(v_);
        case VariantType::Text: return Currency::parse(std::get<std::string>(v_)).value_or(Currency());
        case VariantType::DateTime: return Currency::fromInt(toInt());
    }
    return Currency();
}

bool Variant::toBool() const {
    switch (type()) {
        case VariantType::Null: return false;
        case VariantType::Text: {
            std::string_view s = trim(std::get<std::string>(v_));
            if (s.size() == 4 && (s[0] == 't' || s[0] == 'T') && (s[1] == 'r' || s[1] == 'R') &&
                (s[2] == 'u' || s[2] == 'U') && (s[3] == 'e' || s[3] == 'E'))
                return true;
            // Other texts are true only as a number other than zero, so "false" and "yes" both
            // give false.
            return toCurrency().units() != 0;
        }
        case VariantType::DateTime: return true;
        // Not through money: a whole number beyond its range would overflow on the way.
        case VariantType::Int: return std::get<std::int64_t>(v_) != 0;
        // The second test keeps a double true when it is too small to survive the conversion to
        // money.
        default: return toCurrency().units() != 0 || toDouble() != 0;
    }
}

std::string Variant::toString() const {
    switch (type()) {
        case VariantType::Null: return {};
        case VariantType::Int: return std::to_string(std::get<std::int64_t>(v_));
        case VariantType::Double: return formatDouble(std::get<double>(v_));
        case VariantType::Currency: return std::get<Currency>(v_).toString();
        case VariantType::Text: return std::get<std::string>(v_);
        case VariantType::DateTime: return std::get<DateTime>(v_).toString();
    }
    return {};
}

std::optional<DateTime> Variant::toDateTime() const {
    if (auto* d = std::get_if<DateTime>(&v_)) return *d;
    if (auto* s = std::get_if<std::string>(&v_)) return DateTime::parse(*s);
    // Numbers are not read as dates, so the integer that toInt() makes of a date does not convert
    // back.
    return std::nullopt;
}

std::string Variant::toSqlLiteral() const {
    switch (type()) {
        case VariantType::Null: return "NULL";
        case VariantType::Text:
        case VariantType::DateTime: {
            std::string s = toString();
            std::string out = "'";
            for (char c : s) {
                out += c;
                // O'Brien becomes 'O''Brien'.
                if (c == '\'') out += '\'';
            }
            out += '\'';
            return out;
        }
        default: return toString();
    }
}

bool operator==(const Variant& a, const Variant& b) {
    // Two nulls are equal here, unlike in SQL; a null and an empty text are not. Two texts compare
    // character by character, so "1" and "1.0" differ.
    if (a.type() == b.type()) return a.v_ == b.v_;
    if (a.isNull() || b.isNull()) return false;
    if (a.isNumeric() && b.isNumeric()) {
        if (a.type() == VariantType::Double || b.type() == VariantType::Double) return a.toDouble() == b.toDouble();
        // This leaves an integer against money, compared as money and so without the rounding of
        // doubles.
        return a.toCurrency() == b.toCurrency();
    }
    // With a text or date on one side, the written forms decide: the text "5" equals the integer
    // 5, but "5.0" does not.
    return a.toString() == b.toString();
}

}  // namespace db
