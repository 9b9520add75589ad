#pragma once

#include "foundation/dates.h"

namespace boardtest {

// The server's date the board tests compute their tiles on.
inline constexpr int kToday = 20260510;

// The date offset days from kToday.
inline int day(int offset) {
    return IncDaysDateInt(kToday, offset);
}

}  // namespace boardtest
