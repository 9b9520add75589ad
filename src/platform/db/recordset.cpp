/*
 * Holds the result of a query in memory and gives access to it by column name or position. A
 * single cursor, pos_, selects the row that field() reads; locate() moves it to a matching row,
 * and a position equal to the row count means past the end. Column names are resolved through
 * fieldIndex(), which ignores case.
 */
#include "platform/db/recordset.h"

#include <strings.h>

#include "platform/db/connection.h"

namespace db {

const char* columnTypeName(ColumnType t) {
    switch (t) {
        case ColumnType::Unknown: return "Unknown";
        case ColumnType::SmallInt: return "SmallInt";
        case ColumnType::Integer: return "Integer";
        case ColumnType::BigInt: return "BigInt";
        case ColumnType::Float: return "Float";
        case ColumnType::Money: return "Money";
        case ColumnType::Char: return "Char";
        case ColumnType::VarChar: return "VarChar";
        case ColumnType::Text: return "Text";
        case ColumnType::DateTime: return "DateTime";
        case ColumnType::Boolean: return "Boolean";
        case ColumnType::Blob: return "Blob";
    }
    return "Unknown";
}

bool isTextType(ColumnType t) {
    return t == ColumnType::Char || t == ColumnType::VarChar || t == ColumnType::Text;
}

// Boolean is not counted as numeric, although its values may be read as integers.
bool isNumericType(ColumnType t) {
    return t == ColumnType::SmallInt || t == ColumnType::Integer || t == ColumnType::BigInt || t == ColumnType::Float ||
           t == ColumnType::Money;
}

Recordset::Recordset(std::vector<ColumnInfo> columns, std::vector<std::vector<Variant>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

// When a join yields two columns of the same name, the first one wins.
int Recordset::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const std::string& c = columns_[i].name;
        // The lengths are compared first, since otherwise "Id" would match the start of "IdCard".
        if (c.size() == name.size() && strncasecmp(c.data(), name.data(), name.size()) == 0) return static_cast<int>(i);
    }
    return -1;
}

const Variant& Recordset::field(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw Error("Field '" + std::string(name) + "' not found");
    return field(static_cast<std::size_t>(i));
}

const Variant& Recordset::field(std::size_t index) const {
    // On an empty set this throws at any cursor position, as pos_ is then never below the row
    // count.
    if (pos_ >= rows_.size()) throw Error("No current record");
    if (index >= columns_.size()) throw Error("Field index out of range");
    return rows_[pos_][index];
}

// Searches from the first row, not from the cursor. An empty match list fits any row, so it
// selects the first one if there is one.
bool Recordset::locate(const std::vector<std::pair<std::string, Variant>>& match, bool caseInsensitive) {
    std::vector<int> idx;
    idx.reserve(match.size());
    // Names are resolved once, before any row is read, so an unknown name throws even when the set
    // is empty.
    for (auto& [name, value] : match) {
        int i = fieldIndex(name);
        if (i < 0) throw Error("Field '" + name + "' not found");
        idx.push_back(i);
    }
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        bool all = true;
        for (std::size_t k = 0; k < match.size() && all; ++k) {
            const Variant& have = rows_[r][static_cast<std::size_t>(idx[k])];
            const Variant& want = match[k].second;
            // Case is ignored only where both sides are texts; other pairs use Variant's own
            // equality.
            if (caseInsensitive && have.textPtr() && want.textPtr()) {
                const std::string& a = *have.textPtr();
                const std::string& b = *want.textPtr();
                all = a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
            } else {
                all = have == want;
            }
        }
        if (all) {
            pos_ = r;
            return true;
        }
    }
    return false;
}

}  // namespace db
