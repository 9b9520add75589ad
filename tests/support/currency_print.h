#pragma once

// GoogleTest prints a failed money comparison as its amount, not as the bytes of the value.

#include <ostream>

#include "platform/db/currency.h"

namespace db {
inline void PrintTo(const Currency& c, std::ostream* os) {
    *os << c.toString();
}
}  // namespace db
