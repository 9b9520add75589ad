#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace report {

// Names in layouts, formats and expressions are matched without regard to case; a lower-case copy
// is the key.
inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace report
