#pragma once

// Helpers shared by the board's screens.

#include "foundation/safe_readers.h"
#include "platform/db/currency.h"
#include "platform/db/variant.h"

namespace board {

inline db::Currency amountOf(const db::Variant& qty, const db::Variant& cost) {
    return FieldAsCurrSafe(qty) * FieldAsCurrSafe(cost);
}

}  // namespace board
