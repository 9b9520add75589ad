/*
 * Shorthands the foundation tests share for amounts, whole file contents and column descriptions.
 */
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/connection.h"

namespace foundationtest {

// The text must be a valid amount, because the parse result is dereferenced unchecked.
inline db::Currency money(const char* text) {
    return *db::Currency::parse(text);
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline db::ColumnInfo col(const char* name, db::ColumnType type) {
    db::ColumnInfo c;
    c.name = name;
    c.type = type;
    return c;
}

}  // namespace foundationtest
