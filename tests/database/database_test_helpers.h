/*
 * Lower-cases a copy of a string byte by byte, using the current C locale.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace databasetest {

inline std::string lower(std::string s) {
    // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which
    // is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace databasetest
