// The bracket language and display formats.
#include <gtest/gtest.h>

#include <map>

#include "platform/report/display_format.h"
#include "platform/report/expression.h"

using namespace report;
using db::Currency;
using db::Variant;

namespace {

// Answers with fixed values, so that a result depends on the expression's text alone. Names it
// does not know give an empty Variant, which prints as "".
class FixedScope : public Scope {
public:
    // v is the text "1" and n the whole number 7, so the cases cover comparison with a quoted '1'
    // as well as arithmetic.
    std::map<std::string, Variant> vars{{"v", Variant("1")}, {"n", Variant(7)}, {"name", Variant("Palm")}};
    Variant variable(std::string_view name) override {
        // The map compares std::string keys, so the view has to be copied into a string for the
        // lookup.
        auto it = vars.find(std::string(name));
        return it == vars.end() ? Variant() : it->second;
    }
    Variant field(std::string_view ds, std::string_view name) override {
        // Both spellings, db."Amount" and db.Amount, reach this method as the same pair of data
        // set and field name.
        if (ds == "db" && name == "Amount") return Currency::fromUnits(12345);  // 1.2345
        if (ds == "db" && name == "Date") return Variant(20240312);
        return {};
    }
    Variant builtin(ExprNode::Kind kind) override {
        return kind == ExprNode::Kind::LineNumber ? Variant(3) : Variant();
    }
    Variant aggregate(const ExprNode&) override { return {}; }
};

// Results are compared as text, so an empty Variant and an empty string look the same to the table
// below.
std::string eval(std::string_view text) {
    FixedScope scope;
    Variant v = evaluate(*parseExpression(text), scope);
    return v.toString();
}

}  // namespace

TEST(Expressions, Evaluate) {
    // 9223372036854775807 is the largest signed 64-bit number, and 4294967296 squared is 2 to the
    // 64th, so both overflow as whole numbers. Division answers in money, whose range is smaller:
    // 4000000000000000000 / 2 gives nothing although the quotient would fit a whole number, while
    // the largest number divided by itself gives 1.
    const std::pair<const char*, const char*> cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 / 4", "2.5"},  // exact, as money
        {"0.1 + 0.2", "0.3"},
        {"-<n> + 1", "-6"},
        {"'a' + 'b'", "ab"},
        {"'It''s'", "It's"},
        {"<name> + ' ' + <n>", "Palm 7"},
        {"db.\"Amount\" * 2", "2.469"},
        {"<db.\"Amount\"> + 1", "2.2345"},
        {"db.Amount", "1.2345"},
        {"IIF(<v> = '1', 'yes', 'no')", "yes"},
        {"IIF(<v> <> '1', 'yes', 'no')", "no"},
        {"IIF(<n> >= 7 and not (<n> > 7), 1, 0)", "1"},
        {"IIF(<n> < 2 or <n> = 7, 'or', 'none')", "or"},
        {"<n> / 0", ""},
        // Beyond the range of whole numbers or of money: nothing, never a wrapped amount.
        {"9223372036854775807 + 1", ""},
        {"0 - 9223372036854775807 - 2", ""},
        {"4294967296 * 4294967296", ""},
        {"4000000000000000000 / 2", ""},
        {"922337203685477 * 10 + 0.5", ""},
        {"900000000000000.5 + 900000000000000.5", ""},
        {"9223372036854775807 / 9223372036854775807", "1"},
        {"IIF(9223372036854775807 > 0.5, 'more', 'less')", "more"},
        {"Line#", "3"},
        {"<missing>", ""},
        {"<Variable With Blanks>", ""},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(eval(text), expected) << text;
}

TEST(Expressions, RejectsWhatTheyCannotRead) {
    // The texts cover a missing operand, a wrong argument count, an aggregate inside an aggregate,
    // an unknown function, unclosed quotes and brackets, and input left over after a complete
    // expression.
    for (const char* text : {"", "1 +", "IIF(1, 2)", "SUM(SUM(<x>))", "Foo(1)", "'open", "(1", "<db.\"x\"", "1 2"})
        EXPECT_THROW(parseExpression(text), ExpressionError) << text;
    // The parentheses balance, so depth alone is the reason for refusal; without a limit, a parser
    // that recurses could run out of stack.
    std::string deep(500, '(');
    EXPECT_THROW(parseExpression(deep + "1" + std::string(500, ')')), ExpressionError);
}

TEST(Expressions, Aggregates) {
    ExprPtr sum = parseExpression("SUM(<db.\"Amount\">, MasterData1, 2)");
    EXPECT_EQ(sum->kind, ExprNode::Kind::Aggregate);
    EXPECT_EQ(sum->band, "MasterData1");
    EXPECT_TRUE(sum->running);
    // COUNT's single argument is the band, so the name lands in band and args stays empty, whereas
    // SUM and AVG take an expression first.
    ExprPtr count = parseExpression("COUNT(MasterData1)");
    EXPECT_EQ(count->func, AggregateFunc::Count);
    EXPECT_EQ(count->band, "MasterData1");
    EXPECT_TRUE(count->args.empty());
    ExprPtr avg = parseExpression("AVG(<db.\"Amount\"> * 2)");
    // A band left out stays empty in the tree; the parser does not fill in a default.
    EXPECT_EQ(avg->band, "");
    EXPECT_EQ(avg->args.size(), 1u);
}

TEST(Templates, SplitTextAndBrackets) {
    std::vector<std::string> errors;
    // The seven parts are "No. ", the field, " of ", the IIF, a blank, the broken "1 +" and "
    // [open". A broken expression goes to the callback and keeps its place among the parts instead
    // of throwing.
    Template t = parseTemplate("No. [db.\"Id\"] of [IIF(<v> = '1', '[x]', 'y')] [1 +] [open",
                               [&](const std::string& e) { errors.push_back(e); });
    ASSERT_EQ(t.parts.size(), 7u);
    EXPECT_EQ(t.parts[0].literal, "No. ");
    EXPECT_EQ(t.parts[1].source, "db.\"Id\"");
    EXPECT_EQ(t.parts[3].source, "IIF(<v> = '1', '[x]', 'y')");  // a bracket inside quotes is text
    EXPECT_TRUE(t.parts[5].broken);
    EXPECT_EQ(t.parts[6].literal, " [open");  // an unclosed bracket stays text
    EXPECT_EQ(errors.size(), 1u);
}

TEST(DisplayFormats, Numbers) {
    struct Case {
        Variant value;
        const char* format;
        const char* expected;
    };
    // Money is given in ten-thousandths: -1250 units is -0.125 and rounds to -0.13. The n formats
    // group thousands, the f format does not. In a format with semicolons, -5 takes the second
    // section, whose brackets stand in place of the minus sign, and 0 takes the third.
    const Case cases[] = {
        {Currency::fromUnits(12345678910), "%2.2n", "1,234,567.89"},
        {Currency::fromUnits(12345678950), "%2.2n", "1,234,567.90"},  // money rounds half away from zero
        {Currency::fromUnits(-1250), "%2.2n", "-0.13"},
        {Currency::fromUnits(12345678910), "%2.2f", "1234567.89"},
        {Variant(1500), "%2.2n", "1,500.00"},
        {Variant(2.5), "%d", "3"},
        {Variant(7), "%.3d", "007"},
        {Variant(42), "%5d", "   42"},
        {Variant("1234.5"), "%2.2n", "1,234.50"},  // a number held as text
        {Variant("abc"), "%2.2n", "abc"},
        {Currency::fromUnits(-12345000), "#,##0.00", "-1,234.50"},
        {Variant(2.5), "0.###", "2.5"},
        {Variant(3), "0.##", "3"},
        {Variant(0.5), "#.00", ".50"},
        {Variant(-5), "#,##0;(#,##0);zero", "(5)"},
        {Variant(0), "#,##0;(#,##0);zero", "zero"},
        {Currency::fromInt(1500), "#,##0.00 'SR'", "1,500.00 SR"},
        {Currency::fromInt(1500), "Total: %2.2n SR", "Total: 1,500.00 SR"},
        {Variant(1e20), "%2.2n", "100,000,000,000,000,000,000.00"},
        {Variant(1234567), "%2.0n", "1,234,567"},
    };
    for (const Case& c : cases) {
        DisplayFormat f;
        f.kind = FormatKind::Numeric;
        f.format = c.format;
        EXPECT_EQ(formatValue(c.value, f), c.expected) << c.format << " " << c.value.toString();
    }
    // The last two fields are the decimal and then the thousands separator, so the first case's
    // amount comes out with comma and point exchanged.
    DisplayFormat european{FormatKind::Numeric, "%2.2n", ",", "."};
    EXPECT_EQ(formatValue(Currency::fromUnits(12345678910), european), "1.234.567,89");
}

TEST(DisplayFormats, DatesAndOthers) {
    db::DateTime moment{2024, 3, 12, 9, 5, 7};
    DisplayFormat d{FormatKind::DateTime, "dd/mm/yyyy", ".", ","};
    EXPECT_EQ(formatValue(Variant(20240312), d), "12/03/2024");  // dates of the database are yyyymmdd integers
    EXPECT_EQ(formatValue(Variant(0), d), "");                   // 0 is no date
    EXPECT_EQ(formatValue(Variant("2024-03-12"), d), "12/03/2024");
    EXPECT_EQ(formatValue(Variant("1445/09/02"), d), "1445/09/02");  // a text that is not a date stays
    EXPECT_EQ(formatDate(moment, "yyyy-mm-dd hh:nn:ss"), "2024-03-12 09:05:07");
    EXPECT_EQ(formatDate(moment, "dddd d mmmm yy"), "Tuesday 12 March 24");
    // Directly after h, mm means minutes: the result is 9:05, although the month is 3. Letters in
    // single quotes are copied as they are.
    EXPECT_EQ(formatDate(moment, "ddd, mmm d 'at' h:mm ampm"), "Tue, Mar 12 at 9:05 AM");
    EXPECT_EQ(plainText(moment), "12/03/2024 09:05");
    // With no time of day given, plainText prints the date alone.
    EXPECT_EQ(plainText(db::DateTime{2024, 3, 12}), "12/03/2024");

    // The format holds the text for false first, then the one for true.
    DisplayFormat b{FormatKind::Boolean, "No,Yes", ".", ","};
    EXPECT_EQ(formatValue(Variant(1), b), "Yes");
    EXPECT_EQ(formatValue(Variant(0), b), "No");
    // A default DisplayFormat leaves the value as its plain text.
    EXPECT_EQ(formatValue(Variant(5), DisplayFormat{}), "5");
}
