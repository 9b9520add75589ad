/*
 * Turns values into text and text into numbers, and cuts, compares or replaces text. The number
 * parsers and blank tests rest on TrimView; the word readers rest on NextWord, which shortens the
 * caller's string so that repeated calls walk through it. Case is folded for ASCII letters only,
 * and no state is kept between calls.
 */
#include "foundation/text_utils.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/ascii_helpers.h"
#include "foundation/boxes.h"
#include "platform/db/connection.h"

std::string VarToText(const db::Variant& v) {
    if (v.isNull()) throw VariantConversionError("Could not convert variant of type (Null) into type (String)");
    return v.toString();
}

// The name is checked before the row, so a wrong field name is reported even on an empty record
// set.
std::string FieldAsTextSafe(const db::Recordset& rs, std::string_view field) {
    if (!rs.hasField(field)) throw db::Error("Field '" + std::string(field) + "' not found");
    if (rs.eof()) return {};
    return rs.field(field).toString();
}

bool IsFieldEmpty(const db::Recordset& rs, std::string_view field) {
    return IsEmptyText(rs.field(field).toString());
}

bool IsTrueText(std::string_view text) {
    return SameText(text, "TRUE");
}

// Separators are dropped before counting: "12-345" has five digits and gives "*2345", while
// "12-34" has four and comes back with its dash.
std::string MaskCardNumber(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() <= 4) return std::string(text);
    return std::string(digits.size() - 4, '*') + digits.substr(digits.size() - 4);
}

bool ContainsArabicLetter(std::string_view text) {
    // U+0621..U+064A is D8 A1 .. D9 8A in UTF-8.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        // D8 leads U+0621 to U+063F and D9 leads U+0640 to U+064A. The bytes are made unsigned
        // because a plain char may be signed, and these would then compare as negative.
        auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
        if ((a == 0xD8 && b >= 0xA1 && b <= 0xBF) || (a == 0xD9 && b >= 0x80 && b <= 0x8A)) return true;
    }
    return false;
}

int WordCount(std::string_view text, const CharSet& delims) {
    int count = 0;
    bool inWord = false;
    for (char c : text) {
        bool d = delims.contains(c);
        if (!d && !inWord) ++count;
        inWord = !d;
    }
    return count;
}

// "a,,b" split at "," gives "a", "" and "b", although WordCount finds two words in it. Each call
// on a non-empty text removes at least one character, so a loop until the text is empty ends.
std::string NextWord(std::string& text, const CharSet& delims) {
    std::size_t start = (!text.empty() && delims.contains(text[0])) ? 1 : 0;
    std::size_t end = start;
    while (end < text.size() && !delims.contains(text[end])) ++end;
    std::string word = text.substr(start, end - start);
    text.erase(0, end);
    return word;
}

int NextWordAsInt(std::string& text, const CharSet& delims) {
    return StrToIntSafe(NextWord(text, delims));
}

bool NextWordAsBool(std::string& text, const CharSet& delims) {
    return IsTrueText(NextWord(text, delims));
}

std::string IntToStrZeroPadT11(std::int64_t value, int width) {
    std::string s = std::to_string(value);
    // Only the low four bits count: width 20 pads to 4, and width 16 pads nothing.
    std::size_t w = static_cast<std::size_t>(width & 15);
    if (s.size() < w) s.insert(0, w - s.size(), '0');
    return s;
}

// The result points into the caller's text and must not outlive it. Bytes compare as unsigned, so
// those of UTF-8 letters are never trimmed.
std::string_view TrimView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

bool IsEmptyText(std::string_view text) {
    return TrimView(text).empty();
}

int StrToIntSafe(std::string_view text) {
    std::string_view s = TrimView(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    int out = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    // Trailing characters ("12a") and values outside int ("2147483648") both fail this test and
    // give 0.
    return (res.ec == std::errc() && res.ptr == s.data() + s.size()) ? out : 0;
}

double StrToFloatSafe(std::string_view text) {
    std::string_view s = TrimView(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    double out = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars also reads "inf" and "nan", which the finite test turns into 0.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(out)) return 0;
    return out;
}

namespace {

using foundation::lowerAscii;

std::size_t findFrom(std::string_view text, std::string_view pattern, std::size_t from, bool ignoreCase) {
    if (!ignoreCase) return text.find(pattern, from);
    if (pattern.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = from; i + pattern.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < pattern.size() && lowerAscii(text[i + k]) == lowerAscii(pattern[k])) ++k;
        if (k == pattern.size()) return i;
    }
    return std::string_view::npos;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

std::string UpperCaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ReplaceText(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                        ReplaceFlags flags) {
    // An empty pattern would match without moving pos, and with rfReplaceAll the loop would not
    // end.
    if (oldPattern.empty()) return std::string(text);
    const bool all = flags & rfReplaceAll, ignoreCase = flags & rfIgnoreCase;
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = findFrom(text, oldPattern, pos, ignoreCase);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(newPattern);
        // The search goes on behind the match in the source text, so inserted text is not searched
        // again: "a" to "aa" turns "aba" into "aabaa".
        pos = hit + oldPattern.size();
        if (!all) break;
    }
    out.append(text.substr(pos));
    return out;
}

std::string Replace(std::string_view text, std::span<const std::string> patterns, std::span<const std::string> values,
                    ReplaceFlags flags) {
    if (patterns.size() != values.size())
        ShowErrorAbort("Replace: number of patterns doesn't match number of data elements.");
    std::string out(text);
    for (std::size_t i = 0; i < patterns.size(); ++i) out = ReplaceText(out, patterns[i], values[i], flags);
    return out;
}
