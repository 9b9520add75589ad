#pragma once

// Table, column and index names as the schema code compares and writes them.

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "database/schema.h"
#include "foundation/text_utils.h"
#include "platform/db/recordset.h"

namespace database {

inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "a, b, c" with every name written as the engine spells it.
inline std::string joinNames(db::Engine engine, const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + sqlName(engine, n);
    return out;
}

// The column of that name without regard to case; null when the table has none.
inline const db::ColumnInfo* findColumn(const std::vector<db::ColumnInfo>& columns, std::string_view name) {
    for (const db::ColumnInfo& c : columns)
        if (SameText(c.name, name)) return &c;
    return nullptr;
}

}  // namespace database
