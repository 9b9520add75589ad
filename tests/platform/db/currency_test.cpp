/*
 * Pins down the arithmetic of the money type and the conversions of the value type built around
 * it. Amounts are whole numbers of ten-thousandths in 64 bits, so the tables of cases check text,
 * units and rounding exactly, up to both ends of the range. Bad input gives an empty result or a
 * zero, not an exception.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/db/currency.h"
#include "platform/db/variant.h"

using db::Currency;

// 12.5 is held as 125000 units. The last two cases are the largest and smallest 64-bit values; the
// smallest has no positive counterpart, so reading the digits first and negating afterwards would
// overflow.
TEST(Currency, ParseAndFormatAreExact) {
    struct Case {
        const char* text;
        std::int64_t units;
        const char* shortest;
    } cases[] = {
        {"0", 0, "0"},
        {"12.5", 125000, "12.5"},
        {"-3", -30000, "-3"},
        {"0.0001", 1, "0.0001"},
        {" 85.1064 ", 851064, "85.1064"},
        {"1.23456", 12346, "1.2346"},  // fifth decimal rounds half away from zero
        {"-1.23455", -12346, "-1.2346"},
        {"-0.00004", 0, "0"},
        {".5", 5000, "0.5"},
        {"922337203685477.5807", 9223372036854775807LL, "922337203685477.5807"},
        {"-922337203685477.5808", std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    for (auto& c : cases) {
        auto v = Currency::parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->units(), c.units) << c.text;
        EXPECT_EQ(v->toString(), c.shortest) << c.text;
    }
    // 922337203685477.58075 is refused because rounding its fifth decimal up gives .5808, one unit
    // above the maximum.
    for (const char* bad : {"", "abc", "1,5", "1.2.3", "-", "12a", "9999999999999999", "922337203685477.5808",
                            "922337203685477.9999", "922337203685477.58075", "-922337203685477.5809"})
        EXPECT_FALSE(Currency::parse(bad)) << bad;
}

// The two rules differ only on an exact half: 2.5 goes to 3 away from zero but to the even 2 by
// bankers' rounding. Negative decimals round left of the point, so 125 at -1 gives 130 or 120.
TEST(Currency, RoundingRules) {
    struct Case {
        const char* in;
        int decimals;
        const char* halfAway;
        const char* bankers;
    } cases[] = {
        {"2.5", 0, "3", "2"},      {"3.5", 0, "4", "4"},         {"-2.5", 0, "-3", "-2"},
        {"1.005", 2, "1.01", "1"}, {"1.015", 2, "1.02", "1.02"}, {"1.2345", 3, "1.235", "1.234"},
        {"125", -1, "130", "120"}, {"0.4999", 0, "0", "0"},      {"7", 4, "7", "7"},
    };
    for (auto& c : cases) {
        Currency v = *Currency::parse(c.in);
        EXPECT_EQ(v.roundHalfAway(c.decimals).toString(), c.halfAway) << c.in << " @" << c.decimals;
        EXPECT_EQ(v.roundBankers(c.decimals).toString(), c.bankers) << c.in << " @" << c.decimals;
    }
    EXPECT_EQ(Currency::parse("2.5")->toString(2), "2.50");
    // An amount that rounds to zero loses its minus sign.
    EXPECT_EQ(Currency::parse("-0.004")->toString(2), "0.00");
}

TEST(Currency, Arithmetic) {
    Currency rate = *Currency::parse("230");
    Currency factor = *Currency::parse("1.15");
    EXPECT_EQ((rate / factor).toString(), "200");
    // 100 / 1.175 is 85.10638..., rounded to four decimals.
    EXPECT_EQ((*Currency::parse("100") / *Currency::parse("1.175")).toString(), "85.1064");
    EXPECT_EQ((*Currency::parse("200") * *Currency::parse("0.15")).toString(), "30");
    EXPECT_EQ((*Currency::parse("10") / 3).toString(), "3.3333");
    // Dividing by zero gives zero here instead of failing.
    EXPECT_EQ((*Currency::parse("10") / Currency()).toString(), "0");
    EXPECT_EQ(Currency::fromDouble(0.1 + 0.2).toString(), "0.3");
}

TEST(Variant, ConversionsNeverThrow) {
    using db::Variant;
    EXPECT_EQ(Variant().toInt(), 0);
    EXPECT_EQ(Variant("12").toInt(), 12);
    EXPECT_EQ(Variant("x").toInt(), 0);
    EXPECT_EQ(Variant(" 12.5 ").toCurrency().toString(), "12.5");
    EXPECT_EQ(Variant(2.5).toString(), "2.5");
    EXPECT_TRUE(Variant("True").toBool());
    EXPECT_TRUE(Variant("-1").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_TRUE(Variant(9'000'000'000'000'000'000LL).toBool());
    EXPECT_FALSE(Variant(0LL).toBool());
    EXPECT_EQ(Variant("O'Brien").toSqlLiteral(), "'O''Brien'");
    EXPECT_EQ(Variant(*Currency::parse("1.5")).toSqlLiteral(), "1.5");
    EXPECT_EQ(Variant().toSqlLiteral(), "NULL");
    // Values of different kinds compare by amount, not by type.
    EXPECT_TRUE(Variant(3) == Variant(*Currency::parse("3")));
    auto dt = db::DateTime::parse("2024-02-29 13:05:09");
    ASSERT_TRUE(dt);
    EXPECT_EQ(dt->toString(), "2024-02-29 13:05:09");
    EXPECT_FALSE(db::DateTime::parse("2024-13-01"));
}
