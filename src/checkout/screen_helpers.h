#pragma once

// Texts and helpers shared by the check-out screens.

#include <string>
#include <vector>

#include "platform/db/currency.h"
#include "platform/db/recordset.h"
#include "platform/web/grid.h"

namespace checkout {

inline constexpr const char* kNoRightE = "You do not have permission to do this task";
inline constexpr const char* kNoRightA = "ليس لديك الصلاحية لعمل هذه الوظيفة";

// An amount on a summary, as the screens' grids write money: two decimals, thousands grouped.
inline std::string moneyText(db::Currency amount) {
    return web::fmt::number(2)(db::Variant(amount));
}

inline void addColumn(std::vector<db::ColumnInfo>& columns, const char* name, db::ColumnType type) {
    columns.emplace_back();
    columns.back().name = name;
    columns.back().type = type;
}

}  // namespace checkout
