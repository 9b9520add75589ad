#pragma once

// Plain text and variant routines shared by nearly every unit: variant to text, word splitting
// over a delimiter set, safe number parsing, pattern replacement.

#include <bitset>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/db/variant.h"

// Line end of the texts the library composes for boxes and files.
inline constexpr const char* kCrLf = "\r\n";

// A set of single-byte delimiters. Only ASCII bytes can be members, so a multi-byte UTF-8 letter is
// never split apart and never taken for a delimiter.
class CharSet {
public:
    CharSet() = default;
    CharSet(std::string_view chars) {
        for (char c : chars)
            if (static_cast<unsigned char>(c) < 128) bits_.set(static_cast<unsigned char>(c));
    }
    CharSet(const char* chars) : CharSet(std::string_view(chars)) {}
    CharSet(char c) : CharSet(std::string_view(&c, 1)) {}
    bool contains(char c) const {
        auto u = static_cast<unsigned char>(c);
        return u < 128 && bits_.test(u);
    }

private:
    std::bitset<128> bits_;
};

// Raised by VarToText for a null value, like the runtime's variant conversion error.
class VariantConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server never switches its own reading direction; only sessions have a language.
inline constexpr bool kApplicationRightToLeft = false;

// --- Variants and choices -------------------------------------------------------------------------

// A value as text (numbers in the "C" format). A null value throws VariantConversionError.
std::string VarToText(const db::Variant& v);
inline std::string VarToText(bool b) {
    return b ? "TRUE" : "FALSE";
}

template <class T>
T IIf(bool condition, const T& whenTrue, const T& whenFalse) {
    return condition ? whenTrue : whenFalse;
}
inline std::string IIf(bool condition, std::string_view whenTrue, std::string_view whenFalse) {
    return std::string(condition ? whenTrue : whenFalse);
}

// The text for the application's reading direction, which stays left-to-right: the English one.
inline std::string PickLangTextApp(std::string_view english, std::string_view arabic) {
    return std::string(kApplicationRightToLeft ? arabic : english);
}

// The text of a field of the current row; empty when the field cannot be read (no row, null).
// A field name the record set does not have throws db::Error.
std::string FieldAsTextSafe(const db::Recordset& rs, std::string_view field);
// IsEmptyText of the field's text; reading errors are raised.
bool IsFieldEmpty(const db::Recordset& rs, std::string_view field);

bool IsTrueText(std::string_view text);

// True when the text holds a letter of the Arabic block U+0621..U+064A.
bool ContainsArabicLetter(std::string_view text);

// A payment card's number as the desk may keep and show it: its last four digits after a star for
// each digit before them ("************1111"). A text of four digits or fewer is returned as it is.
std::string MaskCardNumber(std::string_view text);

// --- Words ---------------------------------------------------------------------------------------

// The number of maximal runs of non-delimiter characters.
int WordCount(std::string_view text, const CharSet& delims);
// Drops one leading delimiter, then moves the characters up to the next delimiter (or the end) out
// of the text and returns them. The delimiter that ended the word stays for the next call.
std::string NextWord(std::string& text, const CharSet& delims);
int NextWordAsInt(std::string& text, const CharSet& delims);
bool NextWordAsBool(std::string& text, const CharSet& delims);

// --- Numbers -------------------------------------------------------------------------------------

// Decimal text padded with "0" to width mod 16; zeros go before a minus sign.
std::string IntToStrZeroPadT11(std::int64_t value, int width);
// Empty after removing leading and trailing blanks and control characters.
bool IsEmptyText(std::string_view text);
// The 32-bit integer of the text (an optional sign and digits, surrounding blanks allowed);
// 0 for anything else.
int StrToIntSafe(std::string_view text);
// The number of the text in the "C" format; 0 when it is not a number.
double StrToFloatSafe(std::string_view text);

// --- Trimming and case ---------------------------------------------------------------------------

// Removes leading and trailing blanks and control characters (bytes up to 32).
std::string_view TrimView(std::string_view text);
inline std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}
bool SameText(std::string_view a, std::string_view b);  // ASCII letters without regard to case
std::string UpperCaseAscii(std::string_view text);

// --- Replacement ---------------------------------------------------------------------------------

enum ReplaceFlags : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
inline ReplaceFlags operator|(ReplaceFlags a, ReplaceFlags b) {
    return static_cast<ReplaceFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Replaces the first (or, with rfReplaceAll, every) occurrence of the pattern.
std::string ReplaceText(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                        ReplaceFlags flags = rfReplaceAll);
// Applies pattern i -> value i in order, so a value may be matched by a later pattern. Lists of
// different lengths show the error box and abort the event.
std::string Replace(std::string_view text, std::span<const std::string> patterns, std::span<const std::string> values,
                    ReplaceFlags flags = rfReplaceAll);

// Forms are made by their openers on demand, so a form is never found open beforehand.
inline bool IsFormOpen(std::string_view /*formName*/) {
    return false;
}

// The hotel list form's twins of these routines.
inline std::string PickLangTextT13(std::string_view english, std::string_view arabic) {
    return PickLangTextApp(english, arabic);
}
template <class T>
T IIfT13(bool condition, const T& whenTrue, const T& whenFalse) {
    return IIf(condition, whenTrue, whenFalse);
}
inline bool IsEmptyTextT13(std::string_view text) {
    return IsEmptyText(text);
}
inline std::string ReplaceTextT13(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                                  ReplaceFlags flags = rfReplaceAll) {
    return ReplaceText(text, oldPattern, newPattern, flags);
}
