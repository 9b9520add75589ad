/*
 * Checks the parser for the schema text and the SQL made from its result, without opening a
 * database. One sample text is parsed and its table rendered as CREATE TABLE, CREATE INDEX and
 * bound INSERT statements, which are compared as whole strings, so spacing and column order count
 * too. A table of faulty texts then checks the line number and wording of the errors, and the last
 * test covers the quoting of names by itself.
 */
#include <gtest/gtest.h>

#include "database/schema.h"

namespace {

const char* const kSample = R"(# a comment line
table Sample-Codes
    Code      Smallint     not null
    Name_a    VarChar(3)   null      default "x"
    Active    Bit          null      default 1
    Amount    Money        null      default -1
    Stamp     DateTime     null
    primary key (Code)
    unique index Sample_K1 (Name_a, Code)

seed Sample-Codes (Code, Name_a, Amount)
    1, "O'B", 12.5
    2, "أبج", null
)";

}  // namespace

TEST(SchemaData, RendersTablesIndexesAndSeedsForEachEngine) {
    auto schema = CompanySchema::parse(kSample);
    // Looked up in other letter case than the declaration, so the lookup has to ignore case. The
    // ASSERT ends the test before a null pointer is dereferenced below.
    const SchemaTable* t = schema.table("SAMPLE-codes");
    ASSERT_NE(t, nullptr);

    // Bit becomes SMALLINT and Money NUMERIC(19,4) on both engines, while DateTime is DATETIME
    // here and TIMESTAMP on the server. A nullable column is written without the word NULL.
    EXPECT_EQ(CompanySchema::createTableSql(*t, db::Engine::File),
              "CREATE TABLE \"Sample-Codes\" (Code SMALLINT NOT NULL, Name_a VARCHAR(3) DEFAULT 'x', "
              "Active SMALLINT DEFAULT 1, Amount NUMERIC(19,4) DEFAULT -1, Stamp DATETIME, PRIMARY KEY (Code))");
    // The quoted name is folded by hand on the server engine, so it is found like any unquoted name.
    EXPECT_EQ(CompanySchema::createTableSql(*t, db::Engine::Server),
              "CREATE TABLE \"sample-codes\" (Code SMALLINT NOT NULL, Name_a VARCHAR(3) DEFAULT 'x', "
              "Active SMALLINT DEFAULT 1, Amount NUMERIC(19,4) DEFAULT -1, Stamp TIMESTAMP, PRIMARY KEY (Code))");
    EXPECT_EQ(CompanySchema::createIndexSql(*t, db::Engine::Server),
              std::vector<std::string>{"CREATE UNIQUE INDEX Sample_K1 ON \"sample-codes\" (Name_a, Code)"});

    // Seed values are bound, never written into the statement.
    auto seeds = schema.seedStatements(db::Engine::File);
    // Two seed rows give two statements; the ASSERT guards the indexing that follows.
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_EQ(seeds[0].sql, "INSERT INTO \"Sample-Codes\" (Code, Name_a, Amount) VALUES (?, ?, ?)");
    EXPECT_EQ(seeds[0].params[1].toString(), "O'B");
    EXPECT_EQ(seeds[0].params[2].toCurrency().toString(), "12.5");
    EXPECT_EQ(seeds[1].params[1].toString(), "أبج");  // three characters, six bytes: fits VarChar(3)
    EXPECT_TRUE(seeds[1].params[2].isNull());
    EXPECT_EQ(schema.seedCount("sample-codes"), 2u);
    // The declared type comes back as spelled in the text, size included, not as the VARCHAR(3) of
    // the DDL.
    EXPECT_EQ(t->column("name_A")->declaredType(), "VarChar(3)");
    EXPECT_EQ(t->column("Active")->columnType(), db::ColumnType::SmallInt);
}

TEST(SchemaData, FaultsAreReportedWithTheirLine) {
    struct Case {
        // The line is counted from 1, and 0 means that no line number is checked. The message is a
        // fragment, so the words around it may change freely.
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"table T\n  A Number null\n", 2, "unknown type"},
        {"table T\n  A Integer\n", 2, "\"not null\""},
        {"table T\n  A VarChar null\n", 2, "expected \"(\""},
        {"table T\n  A Integer null\n  a Smallint null\n", 3, "defined twice"},
        {"table T\n  A Integer null\n  primary key (A)\n", 3, "must be not null"},
        {"table T\n  A Integer not null\n  primary key (B)\n", 3, "unknown column B"},
        {"table T\n  A Integer null\n  index T_K (B)\n", 3, "unknown column B"},
        {"table T\n  A Integer null\n  index K1 (A)\ntable U\n  A Integer null\n  index k1 (A)\n", 6, "used twice"},
        {"table T\n  A Integer null default \"0\"\n", 2, "does not suit"},
        {"table T\n  A Integer null\ntable t\n  A Integer null\n", 3, "defined twice"},
        {"  A Integer null\n", 1, "expected \"table\" or \"seed\""},
        {"seed T (A)\n  1\n", 1, "unknown table T"},
        {"table T\n  A Integer null\nseed T (B)\n", 3, "has no column B"},
        {"table T\n  A Integer not null\n  B Integer null\nseed T (B)\n  1\n", 4, "not-null column A"},
        {"table T\n  A VarChar(3) null\nseed T (A)\n  \"abcd\"\n", 4, "longer than 3"},
        {"table T\n  A Integer null\nseed T (A)\n  \"1\"\n", 4, "does not suit"},
        {"table T\n  A Integer null\nseed T (A)\n  1.5\n", 4, "decimal"},
        {"table T\n  A Integer not null\nseed T (A)\n  null\n", 4, "null in the not-null column A"},
        {"table T\n  A Integer null\nseed T (A)\n  1, 2\n", 4, "expected 1 values"},
        {"table T\n  A Text null\nseed T (A)\n  \"open\n", 4, "unterminated"},
        {"table T\n  A Integer null\n  index T (A)\n", 0, "also a table"},
    };
    for (const auto& c : cases) {
        try {
            CompanySchema::parse(c.text);
            // This is a non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SchemaError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
            if (c.line > 0) {
                EXPECT_NE(msg.find("line " + std::to_string(c.line) + ":"), std::string::npos) << msg;
            }
        }
    }
}

TEST(SchemaData, NamesAreQuotedOnlyWhenTheyNeedIt) {
    // A plain name stays unquoted with its case kept. A name that has to be quoted is folded to
    // lower case for the server engine, and a quote inside it is doubled.
    EXPECT_EQ(sqlName(db::Engine::Server, "Bills_a"), "Bills_a");
    EXPECT_EQ(sqlName(db::Engine::File, "Nationalities-Shomos"), "\"Nationalities-Shomos\"");
    EXPECT_EQ(sqlName(db::Engine::Server, "Nationalities-Shomos"), "\"nationalities-shomos\"");
    EXPECT_EQ(sqlName(db::Engine::File, "2nd\"x"), "\"2nd\"\"x\"");
}
