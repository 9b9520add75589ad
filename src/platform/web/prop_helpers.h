#pragma once

// Reading a control's properties the way the controls store them.

#include <string_view>

#include "platform/web/control.h"

namespace web {

// A number property of the control; the fallback when it is missing or not a number.
inline int intProp(const Control& c, std::string_view key, int fallback) {
    const Json& v = c.prop(key);
    return v.is_number() ? v.get<int>() : fallback;
}

}  // namespace web
