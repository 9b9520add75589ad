#pragma once

#include <cstdint>

#include "platform/web/web.h"

namespace webtest {

// The props an answer's updates carry for one control; empty when it sent none.
inline const web::Json& propsOf(const web::Json& answer, std::uint64_t id) {
    static const web::Json none = web::Json::object();
    for (auto& op : answer["ops"])
        if (op["op"] == "update")
            for (auto& c : op["controls"])
                if (c["id"] == id) return c["props"];
    return none;
}

}  // namespace webtest
