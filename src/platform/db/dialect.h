#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/recordset.h"

namespace db {

enum class Engine { File = 1, Server = 2 };

// The few pieces of SQL text in which the two engines differ.
class Dialect {
public:
    explicit Dialect(Engine engine) : engine_(engine) {}

    Engine engine() const { return engine_; }
    // The Boolean literals; one true literal serves both engines.
    static const char* trueLiteral() { return "1"; }
    static const char* falseLiteral() { return "0"; }

    // Column type text for DDL: Integer, Smallint/Tinyint/Bit (SMALLINT), Money (NUMERIC(19,4)),
    // VarChar(n), Text and DateTime.
    std::string typeName(ColumnType type, int size = 0) const;
    // "INSERT ... ON CONFLICT (keys) DO UPDATE SET ..." for the given table; both engines accept
    // the same form, with placeholders for every column in order.
    std::string upsert(std::string_view table, const std::vector<std::string>& columns,
                       const std::vector<std::string>& keyColumns) const;
    // The current local date and time as an SQL expression.
    std::string now() const;
    // Case-insensitive LIKE operator.
    const char* likeCi() const { return engine_ == Engine::File ? "LIKE" : "ILIKE"; }
    // A text expression of a number expression.
    std::string castToText(std::string_view expr) const;
    // An integer expression of a text expression.
    std::string castToInt(std::string_view expr) const;

    // A money sum as a writer stores it: rounded to the halala, "ROUND(expr, 2)". The file engine keeps
    // money as binary fractions, so a sum worked out in SQL carries dust (333.33 + 555.55 is
    // 888.8799999999999) into the stored figure and every comparison of it; both engines store the sum
    // the same way.
    static std::string moneySum(std::string_view expr);
    // A money column moved by the bound amount that follows it: "ROUND(COALESCE(column, 0) + ?, 2)",
    // or "- ?" with sign '-'. A missing figure counts as nothing.
    static std::string movedMoney(std::string_view column, char sign = '+');

private:
    Engine engine_;
};

}  // namespace db
