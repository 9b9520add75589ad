/*
 * Checks the text side of statements without a database: how placeholders are numbered, how values
 * are written as literals, and the SQL fragments that a dialect supplies.
 */
#include <gtest/gtest.h>

#include "platform/db/connection.h"

TEST(Statement, PlaceholdersSkipQuotesAndComments) {
    EXPECT_EQ(db::numberPlaceholders("SELECT ? , '?' , \"a?\" , ? -- ?\n, /* ? */ ?"),
              "SELECT $1 , '?' , \"a?\" , $2 -- ?\n, /* ? */ $3");
    // The doubled quote does not end the literal, so the question mark after it stays text and the
    // one outside becomes $1.
    EXPECT_EQ(db::numberPlaceholders("SELECT 'it''s ?', ?"), "SELECT 'it''s ?', $1");
}

TEST(Statement, RenderWritesValuesAsLiterals) {
    db::Params p{1, "O'Brien; DROP TABLE x", db::Variant(), *db::Currency::parse("12.5")};
    EXPECT_EQ(db::renderStatement("UPDATE t SET a = ?, b = ?, c = ? WHERE d = ?", p),
              "UPDATE t SET a = 1, b = 'O''Brien; DROP TABLE x', c = NULL WHERE d = 12.5");
}

TEST(Dialect, Pieces) {
    db::Dialect file(db::Engine::File), server(db::Engine::Server);
    EXPECT_STREQ(db::Dialect::trueLiteral(), "1");
    EXPECT_EQ(file.typeName(db::ColumnType::Money), "NUMERIC(19,4)");
    EXPECT_EQ(server.typeName(db::ColumnType::VarChar, 50), "VARCHAR(50)");
    EXPECT_EQ(server.typeName(db::ColumnType::DateTime), "TIMESTAMP");
    // The key columns go into the conflict target, and only the remaining column is updated, from
    // the row that could not be inserted.
    EXPECT_EQ(file.upsert("Settings", {"Hotel_id", "Setting_id", "Setting_value"}, {"Hotel_id", "Setting_id"}),
              "INSERT INTO Settings (Hotel_id, Setting_id, Setting_value) VALUES (?, ?, ?) ON CONFLICT (Hotel_id, "
              "Setting_id) DO UPDATE SET Setting_value = excluded.Setting_value");
}
