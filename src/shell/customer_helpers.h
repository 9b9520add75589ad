#pragma once

// What the customer editor and the customer list share.

#include "session/main_module.h"

namespace shell {

inline int hotel() {
    return UniMainModule().CurrentHotelID;
}

}  // namespace shell
