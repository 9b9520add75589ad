#pragma once

// The one box for a menu item, a button or a unit-menu entry whose part the program lacks: a build
// that leaves out a part's library still runs, and says so here rather than failing.

namespace web {

void showNotAvailable();

}  // namespace web
