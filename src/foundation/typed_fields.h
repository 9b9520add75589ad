#pragma once

// Typed date and time fields: an integer column that holds a date (yyyymmdd, Gregorian or Hijri) or
// a time of day (hhmm) and behaves like a date or a time towards the forms. A field shows its value
// as readable text, takes typed text, validates it and converts to and from date-time values.
//
// The fields hold a value of their own; a data-aware edit (shell/typed_edits.h) keeps one in step
// with the column of its data set. Their messages follow the application's reading direction, which
// the server leaves left-to-right, so they are English unless a form sets RightToLeft.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/text_utils.h"
#include "platform/db/variant.h"

// A typed text that does not form a valid value; the field keeps its old value.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A part of a typed text that is not a number (or a text that is not a time at all).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The texts of the fields' errors, by reading direction.
std::string InvalidDateText(bool rightToLeft);
std::string InvalidHijriDateText(bool rightToLeft);
std::string InvalidTimeText(bool rightToLeft);
std::string IncorrectNumberText(bool rightToLeft);

// Day, month and year separated by any of - . / : \ . An empty text gives -1 (no date). A year of
// 1900..2100 must give a day that exists; 1300..1500 is a Hijri year whose days run to 30. Throws
// EDatabaseError for anything that is not such a date, EConvertError for a part that is no number.
int ParseDateText(std::string_view text, bool rightToLeft = kApplicationRightToLeft);

// A time as the runtime reads one: "h", "h:m" or "h:m:s", optionally followed by am/pm (also a/p,
// any case, or the Arabic "ص"/"م"), blanks allowed before the suffix. False when the text is no
// time; hours 0..23 without a suffix, 1..12 (or 0) with one.
bool ReadTimeText(std::string_view text, int& hours, int& minutes);

// The integer, or null, that both fields keep.
class Tx11IntegerField {
public:
    bool IsNull() const { return !value_; }
    void Clear() { value_.reset(); }
    // False when null; the stored integer otherwise.
    bool GetIntValue(int& value) const;

    int AsInteger() const { return value_.value_or(0); }
    // Stored as given, without validation.
    void SetAsInteger(int value) { value_ = value; }
    db::Variant AsVariant() const;
    void SetAsVariant(const db::Variant& value);

protected:
    std::optional<int> value_;
};

class Tx11DateField : public Tx11IntegerField {
public:
    static constexpr int DataSize = 4;
    // Characters a date may be typed with.
    static constexpr std::string_view ValidChars = "-./0123456789:\\";

    // The application's reading direction: the language of the messages.
    bool RightToLeft = kApplicationRightToLeft;
    // IntToDate of the stored date; 0 when null or not a Gregorian date.
    DateTimeValue AsDateTime() const;
    void SetAsDateTime(DateTimeValue value) { value_ = DateToInt(value); }
    // "19-7-2023": day and month unpadded, the year padded to four digits; empty when null.
    std::string AsText() const;
    std::string DisplayText() const { return AsText(); }
    // Empty sets null; anything else goes through ParseDateText (its errors leave the value).
    void SetAsText(std::string_view text);
    // What a data-aware control writes when the user leaves it: an empty text shows the error box
    // "Incorrect number." and sets null; any other text goes through SetAsText.
    void SetTypedText(std::string_view text);
    bool IsValidChar(std::string_view ch) const;
};

class Tx11TimeField : public Tx11IntegerField {
public:
    static constexpr int DataSize = 2;

    // True shows and reads 24-hour text; false 12-hour text with an am/pm suffix.
    bool Format24 = true;
    bool RightToLeft = kApplicationRightToLeft;
    DateTimeValue AsDateTime() const { return IntToTime(AsInteger()); }
    void SetAsDateTime(DateTimeValue value) { value_ = TimeToInt(value); }
    // Minutes since midnight.
    int GetAsMinIndex() const;
    void SetAsMinIndex(int minutes) { value_ = minutes / 60 * 100 + minutes % 60; }
    // 24-hour "07:05"; 12-hour "07:05 am" / "01:15 pm" (" ص" / " م" right-to-left); empty when null.
    std::string AsText() const;
    std::string DisplayText() const { return AsText(); }
    // Empty sets null. 24-hour text is split at "." or ":" into hours and minutes; 12-hour text is
    // read as a time. Throws EDatabaseError "Invalid Time value." for an hour or minute out of range.
    void SetAsText(std::string_view text);
    // An empty or unreadable text shows "Incorrect number." and sets null; else SetAsText.
    void SetTypedText(std::string_view text);
    // The text, with "." read as ":", is a time SetTypedText goes on to write (an edit refuses any other
    // text rather than let the field drop its time).
    static bool IsReadableTypedText(std::string_view text);
    bool IsValidChar(std::string_view ch) const;
    // Every character IsValidChar accepts (UTF-8; the Arabic letters in a right-to-left 12-hour field).
    std::string ValidChars() const;
};
