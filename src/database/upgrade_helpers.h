#pragma once

// What the upgrade steps share.

#include <initializer_list>
#include <string_view>

#include "database/upgrade_runner.h"

namespace database {

// Adds each column the table does not have yet.
inline void add(TDBUpgradeRunner& run, std::string_view table, std::initializer_list<std::string_view> columns) {
    for (auto c : columns) run.AddFieldWhenMissing(table, c);
}

}  // namespace database
