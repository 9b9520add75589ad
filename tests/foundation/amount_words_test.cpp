/*
 * Checks the spelling of money amounts in Arabic and English, against texts compared to the last
 * blank. The cases go through the points where the wording changes: noun forms after different
 * numbers, joined thousands and millions, and the fraction after the whole part. A last test
 * alters the currency to show that nouns and fraction digits come from it and are not fixed in the
 * code.
 */
#include "foundation/amount_words.h"

#include <gtest/gtest.h>

#include "foundation_test_helpers.h"

namespace {

using foundationtest::money;

struct WordsCase {
    const char* amount;
    const char* words;
};

class AmountWords : public ::testing::Test {
protected:
    // Filled anew for each test; the last test changes a copy and leaves this one as it was.
    void SetUp() override { InitRiyalCurrency(riyal); }
    TCurrency riyal;
};

TEST_F(AmountWords, Arabic) {
    // The blanks are the system's: "عشر" is followed by its own blank before the next word's blank,
    // and the fraction is joined with a blank and " و ".
    const WordsCase cases[] = {
        {"0", " ريال"},
        {"1", "ريال واحد"},
        {"2", "ريالان"},
        {"3", "ثلاثة ريالات"},
        {"10", "عشرة ريالات"},
        {"11", "أحد عشر  ريالاً"},
        {"12", "إثنا عشر  ريالاً"},
        {"25", "خمسة وعشرون ريالاً"},
        {"40", "أربعون ريالاً"},
        {"100", "مائة ريال"},
        {"150", "مائة وخمسون ريالاً"},
        {"1000", "ألف ريال"},
        {"2000", "ألفان ريال"},
        {"15000", "خمسة عشر  ألف ريالاً"},
        {"20005", "عشرون ألفاً وخمسة ريالات"},
        {"100005", "مائة ألف وخمسة ريالات"},
        {"1000000", "مليون ريال"},
        {"2003000", "مليونان وثلاثة آلاف ريال"},
        {"11000000", "أحد عشر  مليون ريالاً"},
        {"1000000000", "مليار ريال"},
        {"1150.5", "ألف ومائة وخمسون ريالاً  و خمسون هلله"},
        {"5.25", "خمسة ريالات  و خمسة وعشرون هلله"},
        {"0.01", " ريال  و هلله واحد"},
        {"0.995", "ريال واحد"},  // rounded once: one riyal, not one riyal and 99 halalas
        {"-25", "خمسة وعشرون ريالاً"},
    };
    for (const auto& c : cases) EXPECT_EQ(AmountInWords(money(c.amount), true, riyal), c.words) << c.amount;
}

TEST_F(AmountWords, English) {
    // Units turn plural from two on: "One Hundred" but "Five Hundreds". Fractions round to the
    // currency's digits, so 10.4567 gives 46. From 1000000000000 on, beyond the billions, the
    // number is written in digits.
    const WordsCase cases[] = {
        {"0.25", "Reyal and Twenty Five  Halala"},
        {"1", "One Reyal"},
        {"15", "Fifteen Reyal"},
        {"40", "Fourty Reyal"},
        {"124", "One Hundred And Twenty Four Reyal"},
        {"1000", "One Thousand Reyal"},
        {"1100", "One Thousand And One Hundred Reyal"},
        {"2500", "Two Thousands And Five Hundreds Reyal"},
        {"2000000", "Two Millions Reyal"},
        {"2000500", "Two Millions Five Hundreds Reyal"},
        {"1150.5", "One Thousand And One Hundred And Fifty Reyal and Fifty  Halala"},
        {"10.4567", "Ten Reyal and Fourty Six  Halala"},
        {"999999999999",
         "Nine Hundreds And Ninety Nine Billions And Nine Hundreds And Ninety Nine Millions And Nine "
         "Hundreds And Ninety Nine Thousands And Nine Hundreds And Ninety Nine Reyal"},
        {"1000000000000", "1000000000000 Reyal"},
    };
    for (const auto& c : cases) EXPECT_EQ(AmountInWords(money(c.amount), false, riyal), c.words) << c.amount;
}

TEST_F(AmountWords, CurrencyNounsAndFractionDigitsComeFromTheCurrency) {
    // A noun written with a closing ta marbuta makes "one" feminine.
    EXPECT_EQ(ArabicAmountWords(1, "هللة", "هللتان", "هللات", "هللة"), "هللة واحدة");
    EXPECT_EQ(ArabicAmountWords(2, "دينار", "ديناران", "دنانير", "ديناراً"), "ديناران");

    TCurrency dinar = riyal;
    dinar.EngCurrencySingle = "Dinar";
    dinar.EngFractionSingle = "Fils";
    // With three digits the half of 1.5 is 500 parts, hence "Five Hundreds".
    dinar.Decm = 3;
    EXPECT_EQ(AmountInWords(money("1.5"), false, dinar), "One Dinar and Five Hundreds  Fils");
    // With no fraction digits 1.5 is rounded to 2 and the fraction part is left out altogether.
    dinar.Decm = 0;
    EXPECT_EQ(AmountInWords(money("1.5"), false, dinar), "Two Dinar");
}

}  // namespace
