#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/variant.h"

namespace db {

// The kinds of column the schema uses, as the drivers report them.
enum class ColumnType {
    Unknown,
    SmallInt,  // Smallint, Tinyint and Bit columns
    Integer,
    BigInt,
    Float,
    Money,  // NUMERIC(19,4) and other exact decimals
    Char,   // fixed-length text
    VarChar,
    Text,
    DateTime,
    Boolean,
    Blob,
};

const char* columnTypeName(ColumnType t);
bool isTextType(ColumnType t);
bool isNumericType(ColumnType t);

struct ColumnInfo {
    std::string name;
    ColumnType type = ColumnType::Unknown;
    int size = 0;  // characters of a VarChar or Char column, 0 otherwise
    bool nullable = true;
    std::string defaultValue;  // as the engine reports it; empty when none
};

// Rows of a query held in memory, with a cursor, like a client-side record set.
class Recordset {
public:
    Recordset() = default;
    Recordset(std::vector<ColumnInfo> columns, std::vector<std::vector<Variant>> rows);

    const std::vector<ColumnInfo>& columns() const { return columns_; }
    std::size_t columnCount() const { return columns_.size(); }
    std::size_t recordCount() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // Index of a column by name, without regard to case; -1 when there is none.
    int fieldIndex(std::string_view name) const;
    bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }

    // Cursor.
    void first() { pos_ = 0; }
    void last() { pos_ = rows_.empty() ? 0 : rows_.size() - 1; }
    void next() {
        if (pos_ < rows_.size()) ++pos_;
    }
    void prior() { pos_ = pos_ == 0 ? 0 : pos_ - 1; }
    bool eof() const { return pos_ >= rows_.size(); }
    bool bof() const { return pos_ == 0; }
    std::size_t position() const { return pos_; }
    void moveTo(std::size_t row) { pos_ = row < rows_.size() ? row : rows_.size(); }

    // Values of the current row. A missing field or a cursor past the end throws db::Error.
    const Variant& field(std::string_view name) const;
    const Variant& field(std::size_t index) const;
    // Value of any row.
    const Variant& value(std::size_t row, std::size_t column) const { return rows_.at(row).at(column); }
    Variant& value(std::size_t row, std::size_t column) { return rows_.at(row).at(column); }

    // Moves to the first row whose fields equal the given values (without regard to case for
    // texts when caseInsensitive is set). Returns false and keeps the cursor when none matches.
    bool locate(const std::vector<std::pair<std::string, Variant>>& match, bool caseInsensitive = false);

    const std::vector<std::vector<Variant>>& rows() const { return rows_; }
    std::vector<std::vector<Variant>>& rows() { return rows_; }

private:
    std::vector<ColumnInfo> columns_;
    std::vector<std::vector<Variant>> rows_;
    std::size_t pos_ = 0;
};

}  // namespace db
