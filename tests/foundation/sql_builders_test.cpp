/*
 * Checks the pieces from which SQL text is built, the journal statements made from a record set,
 * and helpers that declare fields on a data set, close it or refresh it. The text builders run on
 * tables of input and expected output. The journal tests depend on the record set's cursor,
 * because statements start at the current row. The data set tests use SQLite and follow a fixed
 * order: fields are declared while the data set is closed, then shape each open and refresh.
 * Failures reach the caller as an exception, a message box, a log line or a plain false, depending
 * on the helper.
 */
#include "foundation/sql_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "box_double.h"
#include "foundation/daily_log.h"
#include "foundation_test_helpers.h"
#include "platform/web/dataset.h"
#include "platform/web/user_error.h"
#include "support/test_db.h"

using db::Variant;
using foundationtest::col;

TEST(FilterBuilders, ConditionsRangesAndQuotedLists) {
    std::string where;
    // A blank condition is dropped, so optional filters can be passed without a test by the
    // caller.
    AddCondition("  ", where, true);
    EXPECT_EQ(where, "");
    AddCondition("x", where, true);
    AddCondition("y", where, false);
    AddCondition("z", where, true);
    // The flag joins with And when true and Or when false, and no outer group is added. SQL binds
    // And first, so this reads as x Or (y And z); a caller who wants the Or part kept together
    // must pass it as one condition.
    EXPECT_EQ(where, "(x) Or (y) And (z)");

    struct Range {
        const char* list;
        const char* sql;
    } ranges[] = {
        {"3", "(F = 3)"},
        {"1-2 4", "(F Between 1 And 2) Or (F = 4)"},
        {"1-5,7", "(F Between 1 And 5) Or (F = 7)"},
        {" 1, 2 ,,3 ", "(F = 1) Or (F = 2) Or (F = 3)"},
        {"007", "(F = 7)"},
    };
    // Blanks and commas both separate the parts, and empty parts are skipped. Each number is
    // written back from its value, so "007" becomes 7. Several parts are joined by Or without an
    // outer group, so the result needs AddCondition or its own parentheses before an And.
    for (auto& r : ranges) EXPECT_EQ(RangeListToSql(r.list, "F"), r.sql) << r.list;

    // An empty list is an error and not an empty text, because AddCondition would drop an empty
    // text and the query would then return every row.
    try {
        RangeListToSql("  ", "F");
        ADD_FAILURE() << "an empty list must be refused";
    } catch (const web::UserError& e) {
        EXPECT_EQ(e.english(), "No numbers.");
        EXPECT_EQ(e.arabic(), "لاتوجد أرقام.");
    }
    // The numbers enter the SQL without quotes, so a part may only be digits, or two numbers with
    // one hyphen between them. "-5" lacks a start and "1-" an end.
    for (const char* bad : {"1;DROP TABLE Units", "1-", "-5", "a-3", "1-2-3", "1.5", "0x10", "1)Or(1=1"})
        EXPECT_THROW(RangeListToSql(bad, "F"), web::UserError) << bad;

    EXPECT_EQ(YearMonthCriteria(2024, 5, "a"), "(a.Year_id=2024) And (a.Month_id=5)");
    // A blank alias must leave out the dot too, otherwise the column would read " .Year_id".
    EXPECT_EQ(YearMonthCriteria(2024, 5, " "), "(Year_id=2024) And (Month_id=5)");
    EXPECT_EQ(UnitCriteria("101", "u"), "(u.Unit_id='101')");
    // Each quote inside the value is doubled, so the whole input stays one text literal and its Or
    // is never read as SQL.
    EXPECT_EQ(UnitCriteria("1' Or '1'='1", ""), "(Unit_id='1'' Or ''1''=''1')");
    EXPECT_EQ(QuotedCsv("a, b,,c"), "'a','b','c'");
    // With no items the result is empty, so a caller building an In list has to handle that case,
    // since "In ()" is not standard SQL.
    EXPECT_EQ(QuotedCsv(" , "), "");
    EXPECT_EQ(QuotedCsv("O'Brien,x"), "'O''Brien','x'");
}

TEST(FilterBuilders, LiteralsAndTexts) {
    db::DateTime t{2023, 7, 5, 9, 3, 0};
    // Date parts are written without leading zeros, 7 and not 07. The true form is wrapped in "#",
    // while the false form has none and can carry milliseconds.
    EXPECT_EQ(DateTimeToSqlText(true, t), "#2023-7-5 9:3:0#");
    EXPECT_EQ(DateTimeToSqlText(false, t, 250), "2023-7-5 9:3:0.250");
    EXPECT_EQ(StripQuoteChars(" \u201CAhmed\u201D \"Ali\"\uFFED\uFFEC "), "Ahmed Ali");

    struct Strip {
        const char* script;
        const char* stripped;
    } strips[] = {
        {"select 1 // note", "select 1 "},
        {"a /* x */b /* y */c", "a b c"},
        {"a /* open", "a /* open"},
        {"x // one\r\ny // two\nz", "x \r\ny \nz"},
        {"select '//not a comment'", "select '"},  // quoted texts are not recognised
        {"a/* 1 *//* 2 */b", "ab"},
    };
    for (auto& s : strips) EXPECT_EQ(StripSqlComments(s.script), s.stripped) << s.script;

    struct Split {
        const char* text;
        std::vector<std::string> items;
    } splits[] = {
        {"a b;c", {"a b", "c"}},     {"a;", {"a", ""}},
        {";a", {"", "a"}},           {"", {}},
        {"\"x;y\";z", {"x;y", "z"}}, {"\"say \"\"hi\"\"\";2", {"say \"hi\"", "2"}},
    };
    // A delimiter at either end yields an empty item, but an empty text yields no items at all.
    // Inside double quotes the delimiter is ordinary text, and a doubled quote stands for one
    // quote.
    for (auto& s : splits) EXPECT_EQ(SplitDelimited(';', s.text), s.items) << s.text;

    EXPECT_EQ(IntToStrZeroPad(2, 7), "07");
    // The width is a minimum: a longer number is written in full and never cut.
    EXPECT_EQ(IntToStrZeroPad(2, 456), "456");
    EXPECT_EQ(IntToStrZeroPad(4, 2024), "2024");
    EXPECT_EQ(IntToStrZeroPad(0, 5), "5");
    // A leading delimiter is skipped, otherwise the result here would be empty.
    EXPECT_EQ(TextBeforeDelims(":12:Room", ":"), "12");
    EXPECT_EQ(TextBeforeDelims("3:Cash", ":"), "3");

    db::Currency first, second;
    // Only the difference is kept, on the side that was larger: 10 against 4 gives 6 and 0, and 4
    // against 10 gives 0 and 6. Equal amounts leave both sides at 0.
    SplitBalance(db::Currency::fromInt(10), db::Currency::fromInt(4), first, second);
    EXPECT_EQ(first.toString() + "/" + second.toString(), "6/0");
    SplitBalance(db::Currency::fromInt(4), db::Currency::fromInt(10), first, second);
    EXPECT_EQ(first.toString() + "/" + second.toString(), "0/6");
    SplitBalance(db::Currency::fromInt(4), db::Currency::fromInt(4), first, second);
    EXPECT_EQ(first.toString() + "/" + second.toString(), "0/0");

    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string n = NewGuidFileName(".pdf");
        ASSERT_EQ(n.size(), 36u) << n;
        EXPECT_EQ(n.substr(32), ".pdf");
        // The first character that is not an upper-case hex digit must be the dot at index 32: 32
        // digits and ".pdf" make the 36 characters checked above.
        EXPECT_EQ(n.find_first_not_of("0123456789ABCDEF"), 32u) << n;
        names.insert(n);
    }
    EXPECT_EQ(names.size(), 50u);
}

TEST(JournalText, RowsFromTheCurrentOneAsStatements) {
    using db::ColumnType;
    db::Recordset rs({col("Voucher_id", ColumnType::Integer), col("Remarks", ColumnType::VarChar),
                      col("Credits", ColumnType::Money), col("Deleted", ColumnType::Boolean),
                      col("Voucher_time", ColumnType::DateTime), col("Photo", ColumnType::Blob)},
                     {{Variant(1), Variant("skip"), Variant(), Variant(0), Variant(), Variant()},
                      {Variant(7), Variant("Trueman's\r\nnote"), Variant(*db::Currency::parse("12.50")), Variant(1),
                       Variant("2024-03-01 10:30:00"), Variant("x")}});
    std::vector<std::string> names;
    std::string fields;
    GetTableSelectFields(rs, names, fields);
    EXPECT_EQ(fields, "[Voucher_id],[Remarks],[Credits],[Deleted],[Voucher_time],[Photo]");

    // Moves to the second row, so the row with "skip" must not appear in the next two texts.
    rs.next();  // only the rows from the current one on
    // Line breaks are taken out of the literal and joined back as character codes, with char() for
    // the file engine and chr() for the server. The quote is doubled, and the blob is written as
    // Null although the row holds a value.
    EXPECT_EQ(GenerateDataInsertDBSQLText("Vouchers", rs, true, false, "", db::Engine::File),
              "Insert into [Vouchers] ([Voucher_id],[Remarks],[Credits],[Deleted],[Voucher_time],[Photo]) values  "
              "( '7' , 'Trueman''s'||char(13)||char(10)||'note' , '12.5' , '1' , '2024-03-01 10:30:00' ,Null);");
    // The second flag selects an Update, and the given condition becomes its where part.
    EXPECT_EQ(GenerateDataInsertDBSQLText("Vouchers", rs, false, true, "Voucher_id=7", db::Engine::Server),
              "Update  [Vouchers] set  Voucher_id= '7' ,Remarks= 'Trueman''s'||chr(13)||chr(10)||'note' ,Credits= "
              "'12.5' ,Deleted= '1' ,Voucher_time= '2024-03-01 10:30:00' ,Photo=Null where Voucher_id=7;");

    rs.first();
    std::string both = GenerateDataInsertDBSQLText("V", rs, true, false, "", db::Engine::File);
    // Neither row holds a ";" in its data, so counting them counts the statements, one for each
    // row.
    EXPECT_EQ(std::count(both.begin(), both.end(), ';'), 2);
    EXPECT_NE(both.find("( '1' , 'skip' ,Null, '0' ,Null,Null);"), std::string::npos) << both;

    // No rows give an empty text, not an Insert without values.
    EXPECT_EQ(GenerateDataInsertDBSQLText("V", db::Recordset({col("A", ColumnType::Integer)}, {}), true, false, "",
                                          db::Engine::File),
              "");
}

TEST(RunTimeFields, ClassesByEngineAndNames) {
    using db::ColumnType;
    using db::Engine;
    struct Case {
        bool toDB;  // AddFieldToDB, else AddFieldToDataSet
        const char* fileClass;
        const char* serverClass;
        Engine engine;
        bool added;
        ColumnType type;
        int size;
    };
    const Case cases[] = {
        {false, "TWideStringField", "", Engine::Server, true, ColumnType::VarChar, 15},
        {false, "TStringField", "TWideMemoField", Engine::File, true, ColumnType::VarChar, 15},
        {false, "TStringField", "TWideMemoField", Engine::Server, true, ColumnType::Text, 0},
        {false, "", "tintegerfield", Engine::File, true, ColumnType::Integer, 0},  // the only class serves both
        {false, "TMemoField", "", Engine::Server, true, ColumnType::Text, 0},
        {false, "TWordField", "", Engine::File, true, ColumnType::SmallInt, 0},
        {false, "TBooleanField", "", Engine::File, true, ColumnType::Boolean, 0},
        {false, "TCurrencyField", "", Engine::File, false, ColumnType::Unknown, 0},  // only AddFieldToDB knows it
        {false, "TFloatField", "", Engine::File, false, ColumnType::Unknown, 0},
        {true, "TCurrencyField", "", Engine::Server, true, ColumnType::Money, 0},
        {true, "TWideStringField", "TDateTimeField", Engine::Server, true, ColumnType::DateTime, 0},
        {true, "TSmallintField", "TDateTimeField", Engine::File, true, ColumnType::SmallInt, 0},
        {true, "TGraphicField", "", Engine::File, false, ColumnType::Unknown, 0},
    };
    // The engine picks between the two class names, and when only one is given it serves both
    // engines. Class names compare without case. A size of 15 is passed each time, but only the
    // VarChar fields keep it; the other types end with 0.
    for (const Case& c : cases) {
        web::DataSet ds;
        const bool added = c.toDB ? AddFieldToDB(ds, "db", "Unit_id", true, 15, c.fileClass, c.serverClass, c.engine)
                                  : AddFieldToDataSet(ds, "db", "Unit_id", c.fileClass, c.serverClass, 15, c.engine);
        const std::string where = std::string(c.fileClass) + "/" + c.serverClass;
        EXPECT_EQ(added, c.added) << where;
        ASSERT_EQ(ds.declaredFields().size(), c.added ? 1u : 0u) << where;
        // A refused class declares nothing, so there is no first field to look at.
        if (!c.added) continue;
        const web::FieldDef& f = ds.declaredFields()[0];
        EXPECT_EQ(f.info.name, "Unit_id") << where;
        EXPECT_EQ(f.info.type, c.type) << where;
        EXPECT_EQ(f.info.size, c.size) << where;
        EXPECT_EQ(f.calculated, c.toDB) << where;
        EXPECT_EQ(f.componentName, c.toDB ? "dbUnit_id" : "____dbUnit_id") << where;
    }

    web::DataSet ds;
    // The component name joins "____", the prefix and the field name. The dot, the blank and the
    // bar each become "_", because a component name has to be an identifier.
    ASSERT_TRUE(AddFieldToDataSet(ds, "q.1", "Cust name|x", "TStringField", "", 60, Engine::File));
    EXPECT_EQ(ds.declaredFields()[0].componentName, "____q_1Cust_name_x");
}

TEST(RunTimeFields, DeclaredFieldsShapeEveryOpenAndRefusalsFollowTheirKind) {
    using db::ColumnType;
    testsupport::TestDatabase tdb("sqlite");
    tdb.conn().exec("CREATE TABLE T (K INTEGER, Name VARCHAR(5))");
    tdb.conn().exec("INSERT INTO T VALUES (1, 'a'), (2, 'b')");

    web::DataSet ds;
    ASSERT_TRUE(AddFieldToDataSet(ds, "", "Name", "TMemoField", "", 0, db::Engine::File));
    ASSERT_TRUE(AddFieldToDB(ds, "", "Total", true, 0, "TCurrencyField", "", db::Engine::File));
    ds.open(tdb.conn(), "SELECT K, Name FROM T ORDER BY K");
    // K was never declared but still comes from the query. Total is not in the query, so it is
    // added after K and Name and stays null.
    ASSERT_EQ(ds.fields().size(), 3u);
    EXPECT_EQ(ds.fieldInfo("Name").type, ColumnType::Text);  // the query's column, as declared
    EXPECT_EQ(ds.field("Name"), Variant("a"));
    EXPECT_EQ(ds.fieldInfo("Total").type, ColumnType::Money);
    EXPECT_TRUE(ds.field("Total").isNull());

    tdb.conn().exec("INSERT INTO T VALUES (3, 'c')");
    // A refresh must apply the declared fields again: the new third row also has a null Total in
    // its third column.
    ds.refresh();
    ASSERT_EQ(ds.recordCount(), 3u);
    EXPECT_TRUE(ds.value(2, 2).isNull());

    // On an open data set: AddFieldToDataSet raises, AddFieldToDB logs and answers false.
    EXPECT_THROW(AddFieldToDataSet(ds, "", "Extra", "TIntegerField", "", 0, db::Engine::File), std::logic_error);
    std::vector<std::string> lines;
    DailyLogWriter previous = SetThreadDailyLogWriter([&](const std::string& l) { lines.push_back(l); });
    EXPECT_FALSE(AddFieldToDB(ds, "", "Extra", false, 0, "TIntegerField", "", db::Engine::File));
    // Closing removes the first reason for refusal, so the next call can fail only because "total"
    // matches Total without case.
    ds.close();
    EXPECT_FALSE(AddFieldToDB(ds, "", "total", false, 0, "TIntegerField", "", db::Engine::File));  // name taken
    SetThreadDailyLogWriter(previous);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("AddFieldToDB: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("total"), std::string::npos) << lines[1];
    EXPECT_THROW(AddFieldToDataSet(ds, "", "NAME", "TIntegerField", "", 0, db::Engine::File), std::logic_error);
    // The refused calls left nothing behind; only Name and Total are declared.
    EXPECT_EQ(ds.declaredFields().size(), 2u);
}

TEST(DataSetUtilities, CloseShowsItsFailureAndRefreshAndLocateNeverRaises) {
    WithSink user;
    web::DataSet ds;
    ds.openEmpty({col("K", db::ColumnType::Integer)});
    // Throws only when the data set has become inactive, so the failure arises during the close
    // itself. CloseDataSetSafe must turn it into a box and not let it through.
    ds.onStateChange = [](web::DataSet& d) {
        if (!d.active()) throw std::runtime_error("still in use");
    };
    CloseDataSetSafe(ds);
    ASSERT_EQ(user.sink.boxes.size(), 1u);
    EXPECT_EQ(user.sink.boxes[0].text, "Error: still in use");

    testsupport::TestDatabase tdb("sqlite");
    auto conn = tdb.openAnother();
    conn->exec("CREATE TABLE T (K1 INTEGER, K2 VARCHAR(5), V INTEGER)");
    conn->exec("INSERT INTO T VALUES (1, 'a', 10), (1, 'b', 11), (2, 'a', 20)");
    web::DataSet rows;
    rows.open(*conn, "SELECT K1, K2, V FROM T ORDER BY K1, K2");
    // Added after the open, so rows can see it only through a refresh. Its K1 of 0 sorts first,
    // which is why a failed search below ends on V = 5.
    conn->exec("INSERT INTO T VALUES (0, 'z', 5)");

    struct Case {
        const char* keys;
        std::vector<Variant> values;
        bool found;
        int v;  // the current row's V afterwards
    };
    const std::vector<Case> cases = {
        {"K1;K2", {Variant(2), Variant("a")}, true, 20},
        {"K1; K2", {Variant(1), Variant("b")}, true, 11},
        {"K2", {Variant("z")}, true, 5},  // a row the refresh brought
        // Not found: the cursor stays on the refreshed data set's first row.
        {"K1;K2", {Variant(2), Variant("b")}, false, 5},
        {"K1;K2", {Variant(2)}, false, 5},
        {"Missing", {Variant(1)}, false, 5},
    };
    // Key names are split at ";" and may have blanks around them. Fewer values than keys, or an
    // unknown field, count as not found and do not raise.
    for (const Case& c : cases) {
        rows.first();
        bool found = true;
        EXPECT_NO_THROW(found = RefreshAndLocate(rows, c.keys, c.values)) << c.keys;
        EXPECT_EQ(found, c.found) << c.keys;
        EXPECT_EQ(rows.field("V"), Variant(c.v)) << c.keys;
    }

    conn->close();
    // The refresh itself fails on the closed connection. The answer is false without a message, so
    // the box count stays at the one from CloseDataSetSafe.
    EXPECT_FALSE(RefreshAndLocate(rows, "K1", {Variant(1)}));
    EXPECT_EQ(user.sink.boxes.size(), 1u);
}
