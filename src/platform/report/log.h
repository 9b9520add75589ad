#pragma once

#include <functional>
#include <string_view>

namespace report {

// Where the engine writes its notes (skipped parts of a layout, unknown names, failed pictures).
// The default writes to standard error; an empty handler silences the engine.
using LogHandler = std::function<void(std::string_view line)>;

void setLogger(LogHandler handler);
void logLine(std::string_view line);

}  // namespace report
