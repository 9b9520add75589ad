#pragma once

#include "foundation/security_records.h"

namespace shelltest {

inline constexpr const char* kNoRight = "You do not have permission to do this task";

inline TzSecUsersFormPreviliges rights(const char* key, bool open, bool add = true, bool edit = true, bool del = true) {
    return TzSecUsersFormPreviliges{key, "", "", open, add, edit, del};
}

}  // namespace shelltest
