#pragma once

// What the connection classes share when they compose their own queries.

#include <string>
#include <string_view>

#include "foundation/text_utils.h"

namespace foundation {

// "Select <fields> From <table>", with " Where (<criteria>)" when the criteria are not blank.
inline std::string selectText(std::string_view tableName, std::string_view fieldExpr, std::string_view criteria) {
    std::string sql = "Select " + std::string(fieldExpr) + " From " + std::string(tableName);
    if (!IsEmptyText(criteria)) sql += " Where (" + std::string(criteria) + ")";
    return sql;
}

}  // namespace foundation
