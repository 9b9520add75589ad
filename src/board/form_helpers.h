#pragma once

// Helpers shared by the board's screens.

#include <string>

#include "foundation/safe_readers.h"
#include "platform/db/currency.h"
#include "platform/db/variant.h"

namespace board {

inline std::string money(db::Currency c) {
    return c.toString(2);
}

inline db::Currency amountOf(const db::Variant& qty, const db::Variant& cost) {
    return FieldAsCurrSafe(qty) * FieldAsCurrSafe(cost);
}

}  // namespace board
