/*
 * Checks the date and time fields that keep their value as a plain integer: a date as year, month
 * and day digits, a time as hour times 100 plus minute. Tables of texts go through SetAsText,
 * which throws on a bad text and leaves the old value in place. SetTypedText behaves differently:
 * a text it cannot read clears the field and shows a box, which the tests read from the sink.
 * Other tests cover the way back, from the integer to the text shown, the date-time or the minute
 * index.
 */
#include "foundation/typed_fields.h"

#include <gtest/gtest.h>

#include "box_double.h"

namespace {

// Invalid and Hijri both arrive as EDatabaseError and differ only in the message; NotANumber is an
// EConvertError.
enum class Outcome { Stored, Invalid, Hijri, NotANumber };

struct DateCase {
    const char* text;
    Outcome outcome;
    int stored;  // when Stored
};

}  // namespace

TEST(TypedDateField, ParsesDayMonthYearTexts) {
    // The order is day, month, year: "19.7.2023" becomes 2023 * 10000 + 7 * 100 + 19 = 20230719.
    // Day 30 is accepted in Hijri year 1445, while 31 gets the Hijri message.
    const DateCase cases[] = {
        {"29/02/2024", Outcome::Stored, 20240229}, {"29/02/2023", Outcome::Invalid, 0},
        {"31-4-2023", Outcome::Invalid, 0},        {"19.7.2023", Outcome::Stored, 20230719},
        {"1:2:1999", Outcome::Stored, 19990201},   {"5\\6\\2020", Outcome::Stored, 20200605},
        {"1-1-2100", Outcome::Stored, 21000101},  // the field's range, wider than IsValidDateInt
        {"1-1-1899", Outcome::Invalid, 0},         {"1-1-2101", Outcome::Invalid, 0},
        {"30-12-1445", Outcome::Stored, 14451230}, {"31-1-1445", Outcome::Hijri, 0},
        {"1-1-1500", Outcome::Stored, 15000101},   {"0-5-2023", Outcome::Invalid, 0},
        {"5-13-2023", Outcome::Invalid, 0},        {"5-2023", Outcome::Invalid, 0},
        {"1-2-3-2023", Outcome::Invalid, 0},       {"a-2-2023", Outcome::NotANumber, 0},
        {"1-2-20x3", Outcome::NotANumber, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tx11DateField f;
        // A known value beforehand lets the check after the switch see whether a refused text
        // touched the field.
        f.SetAsInteger(20000101);
        switch (c.outcome) {
            case Outcome::Stored:
                f.SetAsText(c.text);
                EXPECT_EQ(f.AsInteger(), c.stored);
                break;
            case Outcome::Invalid: EXPECT_THROW(f.SetAsText(c.text), EDatabaseError); break;
            case Outcome::Hijri:
                // EXPECT_THROW sees only the type, which an invalid Gregorian date shares, so the
                // message is compared by hand. ADD_FAILURE keeps a missing exception from passing
                // unnoticed.
                try {
                    f.SetAsText(c.text);
                    ADD_FAILURE() << "no error";
                } catch (const EDatabaseError& e) {
                    EXPECT_STREQ(e.what(), "Invalid Hijri date.");
                }
                break;
            case Outcome::NotANumber: EXPECT_THROW(f.SetAsText(c.text), EConvertError); break;
        }
        if (c.outcome != Outcome::Stored) {
            EXPECT_EQ(f.AsInteger(), 20000101) << "a refused text keeps the value";
        }
    }
}

TEST(TypedDateField, TextsNullAndDateTimes) {
    Tx11DateField f;
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.AsText(), "");
    EXPECT_TRUE(f.AsVariant().isNull());
    EXPECT_EQ(f.AsDateTime(), 0);

    f.SetAsInteger(20230719);
    EXPECT_EQ(f.DisplayText(), "19-7-2023");
    EXPECT_EQ(f.AsDateTime(), EncodeDateValue(2023, 7, 19));
    f.SetAsInteger(14450102);
    EXPECT_EQ(f.AsText(), "2-1-1445");
    EXPECT_EQ(f.AsDateTime(), 0) << "a Hijri date has no date-time";
    f.SetAsInteger(0);  // stored unchecked and shown as it is
    // Day and month are shown unpadded, the year with four digits.
    EXPECT_EQ(f.AsText(), "0-0-0000");

    f.SetAsDateTime(EncodeDateValue(2024, 2, 29));
    EXPECT_EQ(f.AsInteger(), 20240229);
    // Here an empty text simply means null, without an error.
    f.SetAsText("");
    EXPECT_TRUE(f.IsNull());
    f.SetAsVariant(db::Variant(20240301));
    EXPECT_EQ(f.AsText(), "1-3-2024");

    // The second argument selects the Arabic message. This line proves the throw, and the block
    // below then compares the text.
    EXPECT_THROW(ParseDateText("31-2-2024", true), EDatabaseError);
    try {
        ParseDateText("31-2-2024", true);
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "قيمة التاريخ غير صحيحة.");
    }
    // -1 stands for no date, since 0 is a value a field can hold.
    EXPECT_EQ(ParseDateText(""), -1);
    // The backslash is allowed because it may separate the parts, as in "5\6\2020".
    EXPECT_TRUE(f.IsValidChar("\\"));
    EXPECT_FALSE(f.IsValidChar("a"));
}

TEST(TypedDateField, ClearedTypedTextShowsIncorrectNumber) {
    WithSink w;
    Tx11DateField f;
    f.SetAsInteger(20230719);
    f.SetTypedText("");
    EXPECT_TRUE(f.IsNull());
    ASSERT_EQ(w.sink.boxes.size(), 1u);
    EXPECT_EQ(w.sink.boxes[0].text, "Incorrect number.");
    f.SetTypedText("5/6/2020");
    EXPECT_EQ(f.AsInteger(), 20200605);
    // Still one box: a readable text adds none.
    EXPECT_EQ(w.sink.boxes.size(), 1u);
}

namespace {

struct TimeCase {
    bool format24;
    const char* text;
    Outcome outcome;
    int stored;
};

}  // namespace

TEST(TypedTimeField, ReadsTwentyFourAndTwelveHourTexts) {
    // The part after the separator is a number of minutes, so "7.5" is 7:05 and not half past
    // seven. With a marker, "2:30 pm" gives 14 * 100 + 30 = 1430 and "12:05 am" gives 5. Without
    // one, "14:10" is taken as it stands even in twelve-hour mode, while "13:00 pm" is refused.
    const TimeCase cases[] = {
        {true, "07:05", Outcome::Stored, 705},      {true, "7.5", Outcome::Stored, 705},
        {true, "23:59", Outcome::Stored, 2359},     {true, "0:0", Outcome::Stored, 0},
        {true, "24:00", Outcome::Invalid, 0},       {true, "12:60", Outcome::Invalid, 0},
        {true, "-1:30", Outcome::Invalid, 0},       {true, "7", Outcome::NotANumber, 0},
        {true, "7:x", Outcome::NotANumber, 0},      {false, "2:30 pm", Outcome::Stored, 1430},
        {false, "2.30pm", Outcome::Stored, 1430},   {false, "12:05 am", Outcome::Stored, 5},
        {false, "12:30 PM", Outcome::Stored, 1230}, {false, "9 a", Outcome::Stored, 900},
        {false, "14:10", Outcome::Stored, 1410},    {false, "13:00 pm", Outcome::NotANumber, 0},
        {false, "2:30 xm", Outcome::NotANumber, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tx11TimeField f;
        f.Format24 = c.format24;
        f.SetAsInteger(800);
        switch (c.outcome) {
            case Outcome::Stored:
                f.SetAsText(c.text);
                EXPECT_EQ(f.AsInteger(), c.stored);
                break;
            case Outcome::Invalid: EXPECT_THROW(f.SetAsText(c.text), EDatabaseError); break;
            case Outcome::NotANumber: EXPECT_THROW(f.SetAsText(c.text), EConvertError); break;
            // No row of the time table uses this outcome; the case completes the switch.
            case Outcome::Hijri: break;
        }
        if (c.outcome != Outcome::Stored) {
            EXPECT_EQ(f.AsInteger(), 800);
        }
    }
}

TEST(TypedTimeField, ShowsTwelveHourTextAndMinuteIndex) {
    Tx11TimeField f;
    f.SetAsInteger(705);
    EXPECT_EQ(f.AsText(), "07:05");
    f.Format24 = false;
    // The value 5 is five past midnight and shows as 12:05 am; 1315 loses twelve hours and shows
    // as 01:15 pm.
    const std::pair<int, const char*> shown[] = {
        {5, "12:05 am"}, {1230, "12:30 pm"}, {1315, "01:15 pm"}, {1159, "11:59 am"}};
    for (auto& [value, text] : shown) {
        f.SetAsInteger(value);
        EXPECT_EQ(f.AsText(), text);
    }
    f.RightToLeft = true;
    f.SetAsInteger(1315);
    EXPECT_EQ(f.AsText(), "01:15 م");
    f.SetAsText("01:15 م");  // what the field shows reads back
    EXPECT_EQ(f.AsInteger(), 1315);
    EXPECT_TRUE(f.IsValidChar("ص"));
    // With right-to-left text the markers are Arabic letters, so the Latin "p" is no longer
    // accepted.
    EXPECT_FALSE(f.IsValidChar("p"));

    f.SetAsInteger(1330);
    // Minutes since midnight: 13 * 60 + 30 = 810.
    EXPECT_EQ(f.GetAsMinIndex(), 810);
    f.SetAsMinIndex(810);
    EXPECT_EQ(f.AsInteger(), 1330);
    f.Clear();
    EXPECT_EQ(f.AsText(), "");
    // Null also gives 0, so the index alone does not tell an empty field from midnight.
    EXPECT_EQ(f.GetAsMinIndex(), 0);
}

TEST(TypedTimeField, UnreadableTypedTextShowsIncorrectNumber) {
    WithSink w;
    Tx11TimeField f;
    f.SetAsInteger(900);
    f.SetTypedText("7.45");
    EXPECT_EQ(f.AsInteger(), 745);
    f.SetTypedText("ab");
    EXPECT_TRUE(f.IsNull());
    for (const char* unreadable : {"", "24:00"}) {
        // Set again on each pass, so that the null check proves this text cleared the field.
        f.SetAsInteger(900);
        f.SetTypedText(unreadable);
        EXPECT_TRUE(f.IsNull()) << unreadable;
    }
    // One box for "ab" and one for each text of the loop; "7.45" was readable and showed none.
    ASSERT_EQ(w.sink.boxes.size(), 3u);
    EXPECT_EQ(w.sink.boxes[2].text, "Incorrect number.");
    EXPECT_TRUE(f.IsValidChar("."));
    EXPECT_FALSE(f.IsValidChar("a"));
}
