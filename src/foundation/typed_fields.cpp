/*
 * Turns typed dates and times into single integers and back into text: a date becomes yyyymmdd, a
 * time hhmm. Typed text enters through SetTypedText, which answers empty input, and for times
 * unreadable input too, with an error box and a null field, and hands the rest to SetAsText. From
 * there dates go through ParseDateText, and times through either a split at the separator or
 * ReadTimeText. Parse errors are thrown before the value is assigned, so a failed SetAsText leaves
 * the old value standing.
 */
#include "foundation/typed_fields.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "foundation/boxes.h"

namespace {

constexpr std::string_view kAm = "\xD8\xB5";  // ص
constexpr std::string_view kPm = "\xD9\x85";  // م

std::string pick(bool rightToLeft, std::string_view english, std::string_view arabic) {
    return std::string(rightToLeft ? arabic : english);
}

// StrToInt: an optional sign and digits, leading blanks allowed.
int strToInt(std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    // from_chars takes a minus sign but not a plus, so the plus is dropped here.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The end check refuses trailing characters, as in "12a"; ec covers missing digits and numbers
    // too large for an int.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

std::string pad2(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Date fields can also hold Hijri dates or integers stored without validation, so AsDateTime asks
// here before converting.
bool isGregorianDate(int date) {
    int y = date / 10000, m = date / 100 % 100, d = date % 100;
    if (y < 1 || IsHijriDate(date)) return false;
    return d >= 1 && d <= DaysInGregorianMonth(y, m);
}

bool readNumber(std::string_view& t, int& v) {
    std::size_t n = 0;
    while (n < t.size() && n < 3 && std::isdigit(static_cast<unsigned char>(t[n]))) ++n;
    // A fourth digit fails instead of being left behind, and with 999 as the largest number
    // from_chars cannot overflow. The view moves on only on success.
    if (n == 0 || (n < t.size() && std::isdigit(static_cast<unsigned char>(t[n])))) return false;
    std::from_chars(t.data(), t.data() + n, v);
    t.remove_prefix(n);
    return true;
}

// Only t is lowered, so word must be given in lower case.
bool lowerIs(std::string_view t, std::string_view word) {
    if (t.size() != word.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(t[i])) != word[i]) return false;
    return true;
}

}  // namespace

std::string InvalidDateText(bool rightToLeft) {
    return pick(rightToLeft, "Invalid date value.", "قيمة التاريخ غير صحيحة.");
}
std::string InvalidHijriDateText(bool rightToLeft) {
    return pick(rightToLeft, "Invalid Hijri date.", "قيمة التاريخ الهجري غير صحيحة.");
}
std::string InvalidTimeText(bool rightToLeft) {
    return pick(rightToLeft, "Invalid Time value.", "قيمة الوقت غير صحيحة.");
}
std::string IncorrectNumberText(bool rightToLeft) {
    return pick(rightToLeft, "Incorrect number.", "الرقم غير صحيح.");
}

int ParseDateText(std::string_view text, bool rightToLeft) {
    if (text.empty()) return -1;
    const CharSet delims("-./:\\");
    if (WordCount(text, delims) != 3) throw EDatabaseError(InvalidDateText(rightToLeft));
    std::string rest(text);
    // The three calls share rest, so they must run in the order day, month, year. A part that is
    // no number leaves as EConvertError, unlike the range errors below.
    int day = strToInt(T60NextWord(rest, delims));
    int month = strToInt(T60NextWord(rest, delims));
    int year = strToInt(T60NextWord(rest, delims));
    if (day < 1 || day > 31 || month < 1 || month > 12) throw EDatabaseError(InvalidDateText(rightToLeft));
    // The year picks the calendar: 29-2-2023 is refused as Gregorian, while 30-9-1445 passes as
    // Hijri.
    if (year >= 1900 && year <= 2100) {
        if (day > DaysInGregorianMonth(year, month)) throw EDatabaseError(InvalidDateText(rightToLeft));
    } else if (year >= 1300 && year <= 1500) {
        if (day > 30) throw EDatabaseError(InvalidHijriDateText(rightToLeft));
    } else {
        throw EDatabaseError(InvalidDateText(rightToLeft));
    }
    // For example 19-7-2023 gives 20230000 + 700 + 19 = 20230719.
    return year * 10000 + month * 100 + day;
}

// Works from the front by shrinking t: hour, optional minutes and seconds, then whatever remains
// must be a known suffix or nothing. The two outputs are written only on success.
bool ReadTimeText(std::string_view text, int& hours, int& minutes) {
    std::string_view t = text;
    auto skipBlanks = [&t] {
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    };
    skipBlanks();
    int h = 0, m = 0, s = 0;
    if (!readNumber(t, h)) return false;
    bool withMinutes = !t.empty() && t.front() == ':';
    if (withMinutes) {
        t.remove_prefix(1);
        if (!readNumber(t, m)) return false;
        if (!t.empty() && t.front() == ':') {
            t.remove_prefix(1);
            if (!readNumber(t, s)) return false;
        }
    }
    skipBlanks();
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    int half = 0;  // 1 am, 2 pm
    if (lowerIs(t, "am") || lowerIs(t, "a") || t == kAm)
        half = 1;
    else if (lowerIs(t, "pm") || lowerIs(t, "p") || t == kPm)
        half = 2;
    else if (!t.empty())
        return false;
    // A bare hour is a time only with its am/pm.
    if (!withMinutes && half == 0) return false;
    // Seconds are range-checked but not handed back.
    if (m > 59 || s > 59) return false;
    if (half == 0) {
        if (h > 23) return false;
    } else {
        if (h > 12) return false;
        // 12:30 am becomes 0:30 and 1:15 pm becomes 13:15, while 12:15 pm keeps its 12.
        if (half == 1 && h == 12) h = 0;
        if (half == 2 && h < 12) h += 12;
    }
    hours = h;
    minutes = m;
    return true;
}

// ---- Tx11DateField ----

bool Tx11IntegerField::GetIntValue(int& value) const {
    if (!value_) return false;
    value = *value_;
    return true;
}

db::Variant Tx11IntegerField::AsVariant() const {
    return value_ ? db::Variant(*value_) : db::Variant();
}

void Tx11IntegerField::SetAsVariant(const db::Variant& value) {
    if (value.isNull())
        value_.reset();
    else
        value_ = static_cast<int>(value.toInt());
}

DateTimeValue Tx11DateField::AsDateTime() const {
    return value_ && isGregorianDate(*value_) ? IntToDate(*value_) : 0;
}

std::string Tx11DateField::AsText() const {
    if (!value_) return {};
    int v = *value_;
    char year[16];
    std::snprintf(year, sizeof year, "%04d", v / 10000);
    return std::to_string(v % 100) + "-" + std::to_string(v / 100 % 100) + "-" + year;
}

void Tx11DateField::SetAsText(std::string_view text) {
    // ParseDateText would give -1 for an empty text, so null is set here instead.
    if (text.empty()) {
        value_.reset();
        return;
    }
    value_ = ParseDateText(text, RightToLeft);
}

void Tx11DateField::SetTypedText(std::string_view text) {
    if (text.empty()) {
        ShowError(IncorrectNumberText(RightToLeft));
        value_.reset();
        return;
    }
    SetAsText(text);
}

bool Tx11DateField::IsValidChar(std::string_view ch) const {
    return ch.size() == 1 && ValidChars.find(ch[0]) != std::string_view::npos;
}

// ---- Tx11TimeField ----

int Tx11TimeField::GetAsMinIndex() const {
    int v = AsInteger();
    // 1315 gives 13 * 60 + 15 = 795; a null field counts as 0, the same as midnight.
    return v / 100 * 60 + v % 100;
}

std::string Tx11TimeField::AsText() const {
    if (!value_) return {};
    int hours = *value_ / 100, minutes = *value_ % 100;
    if (Format24) return pad2(hours) + ":" + pad2(minutes);
    // Hours 0 and 12 both show as 12: a stored 5 reads "12:05 am", 1205 reads "12:05 pm" and 1315
    // reads "01:15 pm".
    int h = hours > 11 ? hours - 12 : hours;
    if (h == 0) h = 12;
    bool pm = hours >= 12 && hours <= 23;
    std::string suffix = RightToLeft ? std::string(pm ? kPm : kAm) : std::string(pm ? "pm" : "am");
    return pad2(h) + ":" + pad2(minutes) + " " + suffix;
}

void Tx11TimeField::SetAsText(std::string_view text) {
    if (text.empty()) {
        value_.reset();
        return;
    }
    int hours = 0, minutes = 0;
    if (Format24) {
        // Both parts must be whole numbers: "7.5" is 7:05, while "7" leaves the minutes empty and
        // "7:05:30" leaves them as "05:30", and either makes strToInt throw EConvertError.
        auto cut = text.find_first_of(".:");
        std::string_view h = text.substr(0, cut);
        std::string_view m = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        hours = strToInt(h);
        minutes = strToInt(m);
    } else {
        std::string t(text);
        // ReadTimeText separates only at ":", so dots are changed first; "1.15 pm" is then stored
        // as 1315.
        for (char& c : t)
            if (c == '.') c = ':';
        if (!ReadTimeText(t, hours, minutes)) throw EConvertError("'" + t + "' is not a valid time");
    }
    // Negative parts are refused as well: they would store a time before midnight.
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) throw EDatabaseError(InvalidTimeText(RightToLeft));
    value_ = hours * 100 + minutes;
}

void Tx11TimeField::SetTypedText(std::string_view text) {
    if (text.empty() || !IsReadableTypedText(text)) {
        ShowError(IncorrectNumberText(RightToLeft));
        value_.reset();
        return;
    }
    SetAsText(text);
}

bool Tx11TimeField::IsReadableTypedText(std::string_view text) {
    std::string t(text);
    for (char& c : t)
        if (c == '.') c = ':';
    int hours = 0, minutes = 0;
    return ReadTimeText(t, hours, minutes);
}

std::string Tx11TimeField::ValidChars() const {
    std::string chars = ".0123456789:";
    if (!Format24) chars += RightToLeft ? std::string(kAm) + std::string(kPm) : std::string("AMPamp");
    return chars;
}

bool Tx11TimeField::IsValidChar(std::string_view ch) const {
    if (ch.size() == 1) {
        if (std::string_view(".0123456789:").find(ch[0]) != std::string_view::npos) return true;
        return !Format24 && !RightToLeft && std::string_view("AMPamp").find(ch[0]) != std::string_view::npos;
    }
    // Each Arabic letter is two bytes long, so ch must hold the whole character.
    return !Format24 && RightToLeft && (ch == kAm || ch == kPm);
}
