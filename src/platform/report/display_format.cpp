/*
 * Turns database values into the text a report prints. formatValue picks a path by format kind and
 * falls back to plainText when the value does not fit. Numbers go through formatNumber, which
 * tries the printf-like form first and the picture form second; apart from %g and %e, both reduce
 * the value to an absolute fixed-point string, let assemble add the separators and put the sign
 * back last. Dates are read by dateOf and written letter run by letter run in formatDate.
 */
#include "platform/report/display_format.h"
#include "platform/report/text_case.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace report {

namespace {

// Text counts as a number only when Currency::parse accepts it, so formatValue can show other text
// unchanged instead of letting numeric turn it into 0.
bool isNumberLike(const db::Variant& v) {
    if (v.isNumeric()) return true;
    if (v.type() != db::VariantType::Text) return false;
    return db::Currency::parse(v.toString()).has_value();
}

// A number as a text value for formatting: text numbers become exact money values.
db::Variant numeric(const db::Variant& v) {
    if (v.isNumeric()) return v;
    if (auto c = db::Currency::parse(v.toString())) return *c;
    return db::Variant(0);
}

bool isZero(const db::Variant& v) {
    if (v.type() == db::VariantType::Double) return v.toDouble() == 0;
    return v.toCurrency().isZero();
}

bool isNegative(const db::Variant& v) {
    if (v.type() == db::VariantType::Double) return v.toDouble() < 0;
    if (v.type() == db::VariantType::Int) return v.toInt() < 0;
    return v.toCurrency().units() < 0;
}

// The absolute value with exactly `decimals` decimals, "." as the point: money and integers exactly,
// floating values rounded by printf.
std::string absoluteFixed(const db::Variant& v, int decimals) {
    decimals = std::clamp(decimals, 0, 18);
    switch (v.type()) {
        case db::VariantType::Int: {
            long long n = v.toInt();
            // The negation is done on the unsigned value because the smallest long long has no
            // positive counterpart.
            std::string s =
                std::to_string(n < 0 ? -static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n));
            if (decimals > 0) {
                s += '.';
                s.append(static_cast<std::size_t>(decimals), '0');
            }
            return s;
        }
        case db::VariantType::Double: {
            double d = std::fabs(v.toDouble());
            // The largest double has 309 digits before the point, so with the point, at most 18
            // decimals and the terminator it needs 329 bytes.
            char buf[400];
            std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
            return buf;
        }
        default: {
            db::Currency c = v.toCurrency().abs();
            // Money has four decimals, so further ones are padded with zeros: 1.2345 with 6
            // decimals becomes "1.234500".
            if (decimals <= 4) return c.toString(decimals);
            std::string s = c.toString(4);
            s.append(static_cast<std::size_t>(decimals - 4), '0');
            return s;
        }
    }
}

// Adds a separator when the digits still to come are a multiple of three, but not after the last
// one. In "1234567" that is after 1 (6 left) and after 4 (3 left), giving "1,234,567".
std::string groupThousands(std::string_view digits, std::string_view separator) {
    std::string out;
    std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[i];
        std::size_t left = n - i - 1;
        if (left > 0 && left % 3 == 0) out += separator;
    }
    return out;
}

// Joins an absolute fixed text ("1234.50") into its final form.
std::string assemble(const std::string& fixed, bool thousands, int minIntDigits, std::string_view dec,
                     std::string_view thou) {
    std::size_t dot = fixed.find('.');
    std::string intPart = fixed.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : fixed.substr(dot + 1);
    while (static_cast<int>(intPart.size()) < minIntDigits) intPart.insert(intPart.begin(), '0');
    // A picture with no 0 before the point, such as "#.##", prints 0.5 as ".5". Without decimals
    // the zero stays, or nothing would print.
    if (minIntDigits == 0 && intPart == "0" && !frac.empty()) intPart.clear();
    std::string out = thousands ? groupThousands(intPart, thou) : intPart;
    if (!frac.empty()) out += std::string(dec) + frac;
    return out;
}

// "%[-][width][.prec]type" with text around it.
std::optional<std::string> printfStyle(const db::Variant& value, std::string_view f, std::string_view dec,
                                       std::string_view thou) {
    // A doubled %% is literal text and is stepped over, so in "5%% of %d" the conversion found is
    // the %d.
    std::size_t pct = f.find('%');
    while (pct != std::string_view::npos && pct + 1 < f.size() && f[pct + 1] == '%') pct = f.find('%', pct + 2);
    // Each nullopt in this method sends formatNumber on to the picture form: no conversion, a
    // format that ends before its type letter, or an unknown type.
    if (pct == std::string_view::npos) return std::nullopt;
    std::size_t i = pct + 1;
    bool leftJustify = false;
    if (i < f.size() && f[i] == '-') leftJustify = true, ++i;
    int width = 0, prec = -1;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) width = width * 10 + (f[i++] - '0');
    if (i < f.size() && f[i] == '.') {
        prec = 0;
        ++i;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) prec = prec * 10 + (f[i++] - '0');
    }
    if (i >= f.size()) return std::nullopt;
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    db::Variant v = numeric(value);
    std::string body;
    bool negative = isNegative(v);
    switch (type) {
        case 'd': {
            // Halves round away from zero for doubles and money alike, so 2.5 gives 3. The sign is
            // then taken from the rounded number, so -0.4 prints as 0 without a minus.
            db::Variant whole(v.type() == db::VariantType::Double ? static_cast<long long>(std::llround(v.toDouble()))
                                                                  : v.toCurrency().roundHalfAway(0).truncated());
            negative = whole.toInt() < 0;
            // For %d the precision is the least number of digits: "%.3d" prints 7 as "007".
            body = assemble(absoluteFixed(whole, 0), false, std::max(prec, 1), dec, thou);
            break;
        }
        case 'f': body = assemble(absoluteFixed(v, prec < 0 ? 2 : prec), false, 1, dec, thou); break;
        case 'n':
        case 'm': body = assemble(absoluteFixed(v, prec < 0 ? 2 : prec), true, 1, dec, thou); break;
        case 'g':
        case 'e': {
            char buf[64];
            std::snprintf(buf, sizeof buf, type == 'g' ? "%.*g" : "%.*e", prec < 0 ? 15 : std::max(prec, 1),
                          std::fabs(v.toDouble()));
            body = buf;
            if (dec != ".")
                if (auto p = body.find('.'); p != std::string::npos) body.replace(p, 1, dec);
            break;
        }
        default: return std::nullopt;
    }
    // The minus is added only when something other than zeros shows, so -0.001 with "%.2f" prints
    // "0.00". It comes before the padding so that it counts towards the width.
    if (negative && body.find_first_not_of("0.,") != std::string::npos) body.insert(body.begin(), '-');
    // The width counts characters, not bytes; separators here are single characters in practice.
    if (static_cast<int>(body.size()) < width)
        body =
            leftJustify ? body + std::string(width - body.size(), ' ') : std::string(width - body.size(), ' ') + body;
    // The text around the conversion still holds doubled percent signs, and each pair comes out as
    // one: "%d%%" prints 7 as "7%".
    auto unescape = [](std::string_view s) {
        std::string out;
        for (std::size_t k = 0; k < s.size(); ++k) {
            if (s[k] == '%' && k + 1 < s.size() && s[k + 1] == '%') ++k;
            out += s[k];
        }
        return out;
    };
    return unescape(f.substr(0, pct)) + body + unescape(f.substr(i + 1));
}

// One section of a picture format such as "#,##0.00 SR".
std::string pictureSection(const db::Variant& absValue, std::string_view f, std::string_view dec,
                           std::string_view thou) {
    // Text before the first placeholder goes to prefix, text after it to suffix. For "#,##0.00 SR"
    // the scan ends with minInt 1, minDec 2, maxDec 2, thousands set and suffix " SR", so 1234.5
    // becomes "1,234.50 SR".
    std::string prefix, suffix;
    bool seenDigit = false, afterPoint = false, thousands = false;
    int minInt = 0, minDec = 0, maxDec = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '"' || c == '\'') {
            std::size_t end = f.find(c, i + 1);
            std::string_view lit =
                f.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            (seenDigit ? suffix : prefix) += lit;
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (c == '0' || c == '#') {
            if (!seenDigit) seenDigit = true;
            if (!suffix.empty()) continue;  // literal text between placeholders is not kept
            if (afterPoint) {
                ++maxDec;
                // A 0 makes the decimals before it required too, so "0.#0" keeps both.
                if (c == '0') minDec = maxDec;
            } else if (c == '0') {
                ++minInt;
            }
            continue;
        }
        if (c == '.' && !afterPoint && suffix.empty()) {
            afterPoint = true;
            seenDigit = true;
            continue;
        }
        if (c == ',' && !afterPoint && suffix.empty()) {
            thousands = true;
            continue;
        }
        (seenDigit ? suffix : prefix) += c;
    }
    if (!seenDigit) return prefix;  // a section of text only, such as "zero"
    std::string fixed = absoluteFixed(absValue, maxDec);
    // Optional decimals (#) are dropped when they are zero.
    if (maxDec > minDec) {
        // maxDec is at least 1 here, so there is a point to find. With "0.###", 2.5 arrives as
        // "2.500" and is cut to "2.5", while 2 loses its zeros and then the bare point.
        std::size_t dot = fixed.find('.');
        std::size_t keep = dot + 1 + static_cast<std::size_t>(minDec);
        while (fixed.size() > keep && fixed.back() == '0') fixed.pop_back();
        if (fixed.back() == '.') fixed.pop_back();
    }
    return prefix + assemble(fixed, thousands, minInt, dec, thou) + suffix;
}

// Splits the format at each ";" outside quotes and picks a section by sign: the first for positive
// values, the second for negative ones, the third for zero. With "0.00;(0.00);zero", -5 prints
// "(5.00)" and 0 prints "zero". A missing section falls back to the first.
std::string pictureStyle(const db::Variant& value, std::string_view f, std::string_view dec, std::string_view thou) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (quote) {
            if (f[i] == quote) quote = 0;
        } else if (f[i] == '"' || f[i] == '\'') {
            quote = f[i];
        } else if (f[i] == ';') {
            sections.push_back(f.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(f.substr(start));
    db::Variant v = numeric(value);
    bool negative = isNegative(v);
    // The sections get the absolute value because a negative section brings its own sign or
    // brackets; only the fallback to the first section adds a minus.
    db::Variant absolute = v.type() == db::VariantType::Double ? db::Variant(std::fabs(v.toDouble()))
                           : v.type() == db::VariantType::Int  ? db::Variant(std::llabs(v.toInt()))
                                                               : db::Variant(v.toCurrency().abs());
    if (isZero(v) && sections.size() >= 3) return pictureSection(absolute, sections[2], dec, thou);
    if (negative && sections.size() >= 2) return pictureSection(absolute, sections[1], dec, thou);
    std::string body = pictureSection(absolute, sections[0], dec, thou);
    if (negative && body.find_first_of("123456789") != std::string::npos) body.insert(body.begin(), '-');
    return body;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

int weekday(int y, int m, int d) {
    // Sakamoto's method; 0 is Sunday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day ends the counted year.
    // For 1 March 2024: 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[(m + 11) % 12] + d) % 7;
}

bool validDate(int y, int m, int d) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= days[m - 1];
}

}  // namespace

std::optional<db::DateTime> dateOf(const db::Variant& value) {
    switch (value.type()) {
        case db::VariantType::DateTime: return value.toDateTime();
        case db::VariantType::Int: {
            long long n = value.toInt();
            // Splits yyyymmdd by division: 20240301 gives 2024, 3 and 1. The range test below
            // admits only the years 1000 to 9999.
            int y = static_cast<int>(n / 10000), m = static_cast<int>(n / 100 % 100), d = static_cast<int>(n % 100);
            if (n < 10000101 || n > 99991231 || !validDate(y, m, d)) return std::nullopt;
            return db::DateTime{y, m, d, 0, 0, 0};
        }
        case db::VariantType::Text: return db::DateTime::parse(*value.textPtr());
        default: return std::nullopt;
    }
}

std::string plainText(const db::Variant& value) {
    if (value.type() == db::VariantType::DateTime) {
        auto d = *value.toDateTime();
        // The time shows only when some part of it is not zero, so midnight prints as a date
        // alone.
        return formatDate(d, d.hour || d.minute || d.second ? "dd/mm/yyyy hh:nn" : "dd/mm/yyyy");
    }
    return value.toString();
}

std::string formatNumber(const db::Variant& value, std::string_view format, std::string_view dec,
                         std::string_view thou) {
    if (format.empty()) return plainText(value);
    // A picture may hold a percent sign too: "0.0%" ends before a type letter, so printfStyle
    // gives up and the % prints as literal text.
    if (auto s = printfStyle(value, format, dec, thou)) return *s;
    return pictureStyle(value, format, dec, thou);
}

std::string formatDate(const db::DateTime& v, std::string_view f) {
    std::string out;
    // Set by an hour and cleared by the next m or n, it tells minutes from months: in "dd/mm/yyyy
    // hh:mm" the first mm is the month, the second the minutes. Three or more m are a month name
    // even after an hour.
    bool afterHour = false;
    auto two = [](int n) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d", n);
        return std::string(buf);
    };
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c) ++n;
        return n;
    };
    while (i < f.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        if (f[i] == '"' || f[i] == '\'') {
            std::size_t end = f.find(f[i], i + 1);
            out += f.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            i = end == std::string_view::npos ? f.size() : end + 1;
            continue;
        }
        // Tested before the letter runs, as the m inside would otherwise print a month or minutes.
        if (lower(f.substr(i, 5)) == "am/pm") {
            out += v.hour < 12 ? "am" : "pm";
            i += 5;
            continue;
        }
        if (lower(f.substr(i, 4)) == "ampm") {
            out += v.hour < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        std::size_t n = run(c);
        switch (c) {
            case 'y': out += n <= 2 ? two(v.year % 100) : std::to_string(v.year); break;
            case 'm':
                if (afterHour && n <= 2) {
                    out += n == 1 ? std::to_string(v.minute) : two(v.minute);
                } else if (n >= 4) {
                    // The day is passed as 1 because only the month matters here; a month outside
                    // 1 to 12 prints nothing instead of reading past kMonths.
                    out += validDate(v.year, v.month, 1) ? kMonths[v.month - 1] : "";
                } else if (n == 3) {
                    out += validDate(v.year, v.month, 1) ? std::string(kMonths[v.month - 1]).substr(0, 3) : "";
                } else {
                    out += n == 1 ? std::to_string(v.month) : two(v.month);
                }
                afterHour = false;
                break;
            case 'd':
                if (n >= 3) {
                    std::string name = validDate(v.year, v.month, v.day) ? kDays[weekday(v.year, v.month, v.day)] : "";
                    out += n == 3 ? name.substr(0, 3) : name;
                } else {
                    out += n == 1 ? std::to_string(v.day) : two(v.day);
                }
                break;
            case 'h':
                out += n == 1 ? std::to_string(v.hour) : two(v.hour);
                afterHour = true;
                break;
            case 'n':
                out += n == 1 ? std::to_string(v.minute) : two(v.minute);
                afterHour = false;
                break;
            case 's': out += n == 1 ? std::to_string(v.second) : two(v.second); break;
            case 'z': out += "000"; break;
            default: out.append(f.substr(i, n ? n : 1)); n = n ? n : 1;
        }
        i += n;
    }
    return out;
}

std::string formatValue(const db::Variant& value, const DisplayFormat& f) {
    switch (f.kind) {
        case FormatKind::Numeric:
            if (!isNumberLike(value)) return plainText(value);
            return formatNumber(value, f.format, f.decimalSeparator, f.thousandSeparator);
        case FormatKind::DateTime: {
            // Caught before dateOf, which rejects 0 and would leave plainText to print it.
            if (value.type() == db::VariantType::Int && value.toInt() == 0) return {};
            auto d = dateOf(value);
            if (!d) return plainText(value);
            return formatDate(*d, f.format.empty() ? "dd/mm/yyyy" : std::string_view(f.format));
        }
        case FormatKind::Boolean: {
            std::string_view fmt = f.format;
            // The text for false comes first, then the one for true: with "No,Yes" a true value
            // prints "Yes".
            std::size_t comma = fmt.find(',');
            if (comma == std::string_view::npos) return plainText(value);
            return std::string(value.toBool() ? fmt.substr(comma + 1) : fmt.substr(0, comma));
        }
        default: return plainText(value);
    }
}

}  // namespace report
