#pragma once

#include <string>

#include "foundation/security_records.h"

namespace shelltest {

inline constexpr const char* kNoRight = "You do not have permission to do this task";

// What the next action of a window says once the right its opener checked was taken away: it closes.
// The title is the window's caption without its blanks around.
inline std::string closedForRights(std::string title) {
    title.erase(0, title.find_first_not_of(' '));
    title.erase(title.find_last_not_of(' ') + 1);
    return "You no longer have permission to open \"" + title + "\", so its window was closed.";
}

inline TzSecUsersFormPreviliges rights(const char* key, bool open, bool add = true, bool edit = true, bool del = true) {
    return TzSecUsersFormPreviliges{key, "", "", open, add, edit, del};
}

}  // namespace shelltest
