/*
 * Builds the SQL fragments whose wording depends on the engine, along with the upsert and money
 * expressions that both engines share. Nothing is executed here: the methods return text, and
 * where the engines differ the choice hangs on engine_. Table names, columns and expressions are
 * pasted in as they stand, while values travel separately through the ? placeholders.
 */
#include "platform/db/dialect.h"

namespace db {

std::string Dialect::typeName(ColumnType type, int size) const {
    switch (type) {
        case ColumnType::SmallInt:
        case ColumnType::Boolean: return "SMALLINT";
        case ColumnType::Integer: return "INTEGER";
        case ColumnType::BigInt: return "BIGINT";
        case ColumnType::Float: return engine_ == Engine::File ? "REAL" : "DOUBLE PRECISION";
        case ColumnType::Money: return "NUMERIC(19,4)";
        // A size of zero or less, zero being the default, falls back to 1 here and to 255 for
        // VarChar.
        case ColumnType::Char: return "CHAR(" + std::to_string(size > 0 ? size : 1) + ")";
        case ColumnType::VarChar: return "VARCHAR(" + std::to_string(size > 0 ? size : 255) + ")";
        case ColumnType::Text: return "TEXT";
        // SQLite keeps the text form; the declared name lets the driver report the type back.
        case ColumnType::DateTime: return engine_ == Engine::File ? "DATETIME" : "TIMESTAMP";
        case ColumnType::Blob: return engine_ == Engine::File ? "BLOB" : "BYTEA";
        case ColumnType::Unknown: break;
    }
    return "TEXT";
}

// Table t with columns id and name and key id gives INSERT INTO t (id, name) VALUES (?, ?) ON
// CONFLICT (id) DO UPDATE SET name = excluded.name.
std::string Dialect::upsert(std::string_view table, const std::vector<std::string>& columns,
                            const std::vector<std::string>& keyColumns) const {
    std::string sql = "INSERT INTO " + std::string(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    sql += ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
    sql += ") ON CONFLICT (";
    for (std::size_t i = 0; i < keyColumns.size(); ++i) sql += (i ? ", " : "") + keyColumns[i];
    sql += ") DO ";
    std::string sets;
    for (auto& c : columns) {
        bool isKey = false;
        // Names are compared exactly, so a key must be spelled as it is in columns to be left out
        // of the update.
        for (auto& k : keyColumns) isKey = isKey || k == c;
        if (!isKey) sets += (sets.empty() ? "" : ", ") + c + " = excluded." + c;
    }
    // When every column is a key there is nothing to set, and an empty SET list would be a syntax
    // error.
    sql += sets.empty() ? "NOTHING" : "UPDATE SET " + sets;
    return sql;
}

std::string Dialect::now() const {
    return engine_ == Engine::File ? "datetime('now','localtime')" : "LOCALTIMESTAMP(0)";
}

std::string Dialect::castToText(std::string_view expr) const {
    return "CAST(" + std::string(expr) + " AS " + (engine_ == Engine::File ? "TEXT" : "VARCHAR") + ")";
}

std::string Dialect::castToInt(std::string_view expr) const {
    return "CAST(" + std::string(expr) + " AS " + (engine_ == Engine::File ? "INTEGER" : "BIGINT") + ")";
}

std::string Dialect::moneySum(std::string_view expr) {
    return "ROUND(" + std::string(expr) + ", 2)";
}

std::string Dialect::movedMoney(std::string_view column, char sign) {
    // Any sign other than '-' adds.
    return moneySum("COALESCE(" + std::string(column) + ", 0) " + (sign == '-' ? "-" : "+") + " ?");
}

}  // namespace db
