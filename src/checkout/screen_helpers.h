#pragma once

// Texts and helpers shared by the check-out screens.

#include <vector>

#include "platform/db/recordset.h"

namespace checkout {

inline constexpr const char* kNoRightE = "You do not have permission to do this task";
inline constexpr const char* kNoRightA = "ليس لديك الصلاحية لعمل هذه الوظيفة";

inline void addColumn(std::vector<db::ColumnInfo>& columns, const char* name, db::ColumnType type) {
    columns.emplace_back();
    columns.back().name = name;
    columns.back().type = type;
}

}  // namespace checkout
