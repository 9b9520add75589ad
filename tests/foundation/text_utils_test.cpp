/*
 * Checks small text helpers: cutting words, counting them, reading and padding numbers, masking,
 * replacing, and a two-letter encoding. Nearly all of them depend on their arguments alone. The
 * NextWord family also shortens the text it is given, so successive calls walk through it. A
 * mismatch in Replace is the one case here that shows a box and aborts.
 */
#include "foundation/text_utils.h"

#include <gtest/gtest.h>

#include <vector>

#include "box_double.h"
#include "foundation/boxes.h"
#include "foundation/letter_pair.h"
#include "platform/web/user_error.h"

TEST(NextWord, TakesOneDelimiterPerCallSoEmptyWordsSurvive) {
    struct Case {
        std::string text;
        const char* delims;
        std::vector<std::string> words;  // successive calls until the text is empty
    };
    const Case cases[] = {
        {";A;;B", ";", {"A", "", "B"}},
        {"A;B;", ";", {"A", "B", ""}},
        {"one two,three", " ,", {"one", "two", "three"}},
        {";", ";", {""}},
        {"فندق;غرفة", ";", {"فندق", "غرفة"}},
    };
    for (const Case& c : cases) {
        std::string rest = c.text;
        // Runs at least once, since even ";" holds one empty word. In "A;B;" the second call
        // leaves ";", so a third call returns the final empty word.
        std::vector<std::string> got;
        do got.push_back(NextWord(rest, c.delims));
        while (!rest.empty());
        EXPECT_EQ(got, c.words) << c.text;
    }
    // The first call drops the leading ";" and stops before the next one.
    std::string rest = ";A;;B";
    EXPECT_EQ(NextWord(rest, ";"), "A");
    EXPECT_EQ(rest, ";;B");
    EXPECT_EQ(NextWord(rest, ";"), "");
    EXPECT_EQ(NextWord(rest, ";"), "B");
    // An exhausted text keeps returning empty words. Loops must test the remaining text and not
    // the word, as an empty word can also occur in the middle.
    EXPECT_EQ(NextWord(rest, ";"), "");
    EXPECT_EQ(rest, "");

    // The T60 twin drops every leading delimiter.
    std::string t60 = ";;A;B";
    EXPECT_EQ(T60NextWord(t60, ";"), "A");
    EXPECT_EQ(t60, ";B");

    std::string typed = "12;true;x";
    EXPECT_EQ(NextWordAsInt(typed, ";"), 12);
    EXPECT_TRUE(NextWordAsBool(typed, ";"));
    EXPECT_FALSE(NextWordAsBool(typed, ";"));
}

TEST(WordCount, CountsRunsOfNonDelimiters) {
    struct Case {
        const char* text;
        const char* delims;
        int count;
    } cases[] = {{"A;;B;", ";", 2}, {"", ";", 0}, {";;;", ";", 0}, {"a b,c", " ,", 3}, {"abc", ";", 1}};
    // Empty words are not counted: "A;;B;" gives 2, while NextWord needs four calls to use it up.
    // The count is therefore no loop limit for NextWord.
    for (auto& c : cases) EXPECT_EQ(WordCount(c.text, c.delims), c.count) << c.text;
}

TEST(Numbers, PaddingAndSafeParsing) {
    struct Pad {
        std::int64_t value;
        int width;
        const char* text;
    } pads[] = {{7, 3, "007"}, {45, 1, "45"}, {7, 16, "7"}, {7, 18, "07"}, {-7, 3, "0-7"}, {0, 0, "0"}};
    // The width acts modulo 16 in these rows: 18 pads like 2 and 16 like 0. A minus sign counts as
    // a character and the zeros go before it, so -7 at width 3 becomes "0-7".
    for (auto& p : pads) EXPECT_EQ(IntToStrZeroPadT11(p.value, p.width), p.text) << p.value << "/" << p.width;

    struct Int {
        const char* text;
        int value;
    } ints[] = {{"12", 12}, {" -3 ", -3}, {"+4", 4}, {"12a", 0}, {"", 0}, {"1.5", 0}, {"99999999999", 0}};
    // The whole text must be a number that fits an int; 99999999999 is above 2147483647 and gives
    // 0. A caller cannot tell a failure from a real 0.
    for (auto& i : ints) EXPECT_EQ(StrToIntSafe(i.text), i.value) << i.text;

    struct Float {
        const char* text;
        double value;
    } floats[] = {{"", 0}, {"2.5", 2.5}, {"-1e2", -100}, {"2,5", 0}, {"nan", 0}, {"x", 0}};
    for (auto& f : floats) EXPECT_DOUBLE_EQ(StrToFloatSafe(f.text), f.value) << f.text;

    EXPECT_TRUE(IsEmptyText(" \t\r\n"));
    EXPECT_FALSE(IsEmptyText(" x "));
}

TEST(VariantText, BooleansAndNulls) {
    EXPECT_EQ(VarToText(true), "TRUE");
    EXPECT_EQ(VarToText(db::Variant(5)), "5");
    EXPECT_EQ(VarToText(db::Variant(*db::Currency::parse("12.50"))), "12.5");
    // Null has no text and raises, so callers must test for it before converting.
    EXPECT_THROW(VarToText(db::Variant()), VariantConversionError);
    EXPECT_TRUE(IsTrueText("tRuE"));
    EXPECT_FALSE(IsTrueText("1"));
    EXPECT_EQ(PickLangTextApp("Save", "حفظ"), "Save");  // the server's own direction is left-to-right
    EXPECT_FALSE(IsFormOpen("Rent_Edit"));
    EXPECT_TRUE(ContainsArabicLetter("Room غرفة"));
    EXPECT_FALSE(ContainsArabicLetter("Room 12 – ١٢"));  // Arabic-Indic digits are not letters
}

TEST(MaskCardNumber, KeepsTheLastFourDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"4111111111111111", "************1111"},
        {"4111 1111-1111 1111", "************1111"},
        {"1234", "1234"},
        {"", ""},
        {"CHQ-77", "CHQ-77"},
        {"12345", "*2345"},
    };
    // Separators are dropped before masking and each hidden digit becomes one star, so 16 digits
    // give 12 stars and 4 digits. Four digits or fewer are left as they are.
    for (const auto& [text, shown] : cases) EXPECT_EQ(MaskCardNumber(text), shown) << text;
}

TEST(Replace, PairsApplyInOrderAndMismatchAborts) {
    std::vector<std::string> patterns{"@1", "@"}, values{"@", "X"};
    // The value of the first pair is matched by the second pattern.
    EXPECT_EQ(Replace("a @1 b", patterns, values), "a X b");
    // Without flags only the first exact match changes, so "A" and the last "a" stay.
    EXPECT_EQ(ReplaceText("aAa", "a", "b", rfNone), "bAa");
    EXPECT_EQ(ReplaceText("aAa", "a", "b", rfReplaceAll | rfIgnoreCase), "bbb");
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");

    WithSink user;
    std::vector<std::string> one{"x"};
    EXPECT_THROW(Replace("x", patterns, one), web::AbortEvent);
    ASSERT_EQ(user.sink.boxes.size(), 1u);
    EXPECT_EQ(user.sink.boxes[0].text, "Replace: number of patterns doesn't match number of data elements.");
}

TEST(LetterPairs, EncodesEachCodeAsTwoLetters) {
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"ab", "BGCG"}, {"", ""}, {"A", "BE"}, {"م", "F\u00A5"},  // code 1605: 65 + 5, then 65 + 100
    };
    // The lower four bits come first, then the rest, each added to 65. "a" is 97 = 6 * 16 + 1,
    // which gives "B" and "G".
    for (auto& c : cases) {
        EXPECT_EQ(EncodeLetterPairs(c.text), c.encoded) << c.text;
        EXPECT_EQ(DecodeLetterPairs(c.encoded), c.text) << c.encoded;
        EXPECT_TRUE(IsLetterPairText(c.encoded));
    }
    for (std::string text : {"Pa$$w0rd", "مدير النظام", "😀 mixed ١٢", "line\nbreak"})
        EXPECT_EQ(DecodeLetterPairs(EncodeLetterPairs(text)), text) << text;
    // Codes below 256 stay within "A".."P"; the encoded text is twice as long.
    EXPECT_EQ(EncodeLetterPairs("admin"), "BGEGNGJGOG");
    EXPECT_EQ(EncodeLetterPairsCT("admin"), EncodeLetterPairs("admin"));

    // Input no encoder produced decodes without reading past the end.
    EXPECT_FALSE(IsLetterPairText("BGC"));
    EXPECT_FALSE(IsLetterPairText("ZZ"));
    EXPECT_EQ(DecodeLetterPairs("BGC"), "a\uFFFD");
    EXPECT_EQ(DecodeLetterPairs("ZA"), "\uFFFD");
}
