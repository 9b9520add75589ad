/*
 * Pins down how database values turn into integers, money, text and Booleans when the input may be
 * empty or unreadable: the readers fall back to zero, "0", empty text or false instead of raising.
 * Tables run related readers over the same values, because they do not agree on every input. The
 * last test reads by field name from a record set.
 */
#include "foundation/safe_readers.h"

#include <gtest/gtest.h>

#include "foundation_test_helpers.h"
#include "platform/db/connection.h"

using db::Currency;
using db::Variant;

namespace {
Variant moneyVariant(const char* s) {
    return Variant(*Currency::parse(s));
}
}  // namespace

TEST(SafeReaders, IntegersFallBackToZero) {
    struct Case {
        Variant value;
        int field;  // FieldAsIntSafe
        int var;    // VarAsIntSafe
        int old;    // OldValueAsIntSafe
    } cases[] = {
        {Variant(), 0, 0, 0},
        {Variant(42), 42, 42, 42},
        {Variant("12a"), 0, 0, 0},
        {Variant(" 7 "), 7, 7, 7},
        {Variant(2.6), 3, 0, 0},  // a number's text "2.6" is no integer
        {moneyVariant("5"), 5, 5, 5},
        {moneyVariant("5.5"), 6, 0, 0},
        {Variant(5000000000LL), 0, 0, 0},
        {Variant(*db::DateTime::parse("2024-01-02")), 0, 0, 0},
    };
    // The field reader rounds, so 2.6 gives 3 and 5.5 gives 6, while the other two need text that
    // is a whole number and give 0. 5000000000 does not fit in 32 bits and becomes 0 rather than a
    // truncated number.
    for (const Case& c : cases) {
        EXPECT_EQ(FieldAsIntSafe(c.value), c.field) << c.value.toString();
        EXPECT_EQ(VarAsIntSafe(c.value), c.var) << c.value.toString();
        EXPECT_EQ(OldValueAsIntSafe(c.value), c.old) << c.value.toString();
    }
    EXPECT_EQ(FieldIntToText(Variant()), "0");
    EXPECT_EQ(VarIntToText(Variant("-4")), "-4");
}

TEST(SafeReaders, MoneyTextsAndBooleans) {
    EXPECT_EQ(FieldAsCurrSafe(moneyVariant("12.3456")).toString(), "12.3456");
    EXPECT_EQ(FieldAsCurrSafe(Variant("abc")).toString(), "0");
    EXPECT_EQ(VarAsCurrSafe(Variant(0.1)).toString(), "0.1");
    // Exponent notation counts as a number: 1e2 is 100.
    EXPECT_EQ(VarAsCurrSafe(Variant("1e2")).toString(), "100");
    EXPECT_EQ(OldValueAsCurrSafe(Variant("7.125")).toString(), "7.125");
    EXPECT_EQ(FieldCurrToText(Variant()), "0");
    EXPECT_EQ(VarCurrToText(Variant("x")), "0");

    EXPECT_EQ(FieldAsTextOr0(Variant("  ")), "0");
    // Blanks decide only whether "0" is used; other text comes back untrimmed, while
    // FieldAsStrSafe trims it.
    EXPECT_EQ(FieldAsTextOr0(Variant(" 5 ")), " 5 ");
    EXPECT_EQ(FieldAsStrSafe(Variant(" 5 ")), "5");
    EXPECT_EQ(FieldAsTextSafe2(Variant()), "");
    EXPECT_EQ(VarToTextOr0(Variant()), "0");

    struct Bool {
        Variant value;
        bool isTrue;
    } bools[] = {{Variant("true"), true}, {Variant("1"), true},    {Variant("-1"), true},
                 {Variant(1), true},      {Variant("yes"), false}, {Variant("0"), false},
                 {Variant("2"), false},   {Variant(), false},      {Variant("FALSE"), false}};
    // Only true, 1 and -1 count as true; other numbers such as 2, and words such as "yes", do not.
    for (const Bool& b : bools) EXPECT_EQ(VarIsTrueText(b.value), b.isTrue) << b.value.toString();
    EXPECT_TRUE(VarTextIsTRUE(Variant("True")));
    // This reader accepts the word but not the number 1, so it cannot stand in for VarIsTrueText.
    EXPECT_FALSE(VarTextIsTRUE(Variant(1)));

    // One Boolean literal for both engines; no engine state is needed to write true.
    EXPECT_EQ(FieldBoolToSql(Variant(1)), "1");
    EXPECT_EQ(FieldBoolToSql(Variant()), "0");
    EXPECT_EQ(VarBoolToSql(Variant("True")), "1");
    EXPECT_EQ(VarBoolToSql(Variant("maybe")), "0");
}

TEST(SafeReaders, RecordSetFields) {
    db::Recordset rs({foundationtest::col("Bill_id", db::ColumnType::Integer),
                      foundationtest::col("Remarks", db::ColumnType::VarChar)},
                     {{Variant(12), Variant(" paid ")}});
    // A new record set already stands on its first row, and field names match without regard to
    // case.
    EXPECT_EQ(FieldAsIntSafe(rs, "BILL_ID"), 12);
    EXPECT_EQ(FieldAsStrSafe(rs, "remarks"), "paid");
    rs.next();  // past the last row: fallbacks, not errors
    EXPECT_EQ(FieldAsIntSafe(rs, "Bill_id"), 0);
    EXPECT_EQ(FieldAsTextOr0(rs, "Remarks"), "0");
    // A wrong field name is the caller's fault and is raised.
    EXPECT_THROW(FieldAsIntSafe(rs, "Bill_no"), db::Error);
}
