#pragma once

// Steps on the main page's room board that several real-server tests take.

#include <cstdint>
#include <string>

#include "soak/protocol_client.h"

namespace soak {

// The check-in of a free unit, from its tile's menu; the form's id, 0 when none opened.
inline std::uint64_t checkInFreeUnit(ProtocolClient& c) {
    const auto main = c.formOf("TMainForm");
    for (const auto* k : c.controls(main)) {
        if (k->kind != "tile" || k->name.rfind("Unit_", 0) != 0 || k->props.value("cls", "") != "st-0") continue;
        c.fire(main, k->name, "contextmenu", web::Json{{"x", 10}, {"y", 10}});
        c.click(main, "opCheckIn");
        return c.formOf("TRenTuniEdit");
    }
    return 0;
}

// The tile of a unit on the board (tiles are numbered in the board's order, captioned by their unit);
// empty when the board shows none.
inline std::string tileOfUnit(const ProtocolClient& c, const std::string& unit) {
    for (const auto* k : c.controls(c.formOf("TMainForm")))
        if (k->kind == "tile" && k->props.value("caption", "") == unit) return k->name;
    return {};
}

// The desk refreshes its board: true when the session is still there to do it.
inline bool deskAtWork(ProtocolClient& c) {
    c.click(c.formOf("TMainForm"), "btnRefresh");
    return !c.stale();
}

}  // namespace soak
