#pragma once

#include <string>

#include "foundation/text_utils.h"

namespace integrations {

// A platform id counts only when it is neither empty nor "0".
inline bool validId(const std::string& id) {
    const std::string t = Trim(id);
    return !t.empty() && t != "0";
}

}  // namespace integrations
