#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/web/control.h"

namespace web {

// What the browser may send: the limits the server holds every request to before a session sees it.
inline constexpr int kMaxJsonDepth = 8;
inline constexpr std::size_t kMaxEventBytes = 1024 * 1024;

// Whether a JSON text nests arrays and objects no deeper than maxDepth, found without parsing it,
// so that a hostile text is refused before anything builds or copies it.
bool jsonDepthWithin(std::string_view text, int maxDepth);

// A request body read as JSON, or the short reason it is refused.
struct RequestBody {
    Json json;
    std::string error;
};
// The body of /api/event: an object with "event" (text), and where present "form", "control",
// "dialog", "result", "page" (whole numbers), "args" (an object of plain values), "values" (an
// object of control ids to plain values or lists of them) and "remake" (what a page nobody has logged
// in to shows, by form class and control name: WebSession::remakeAsync).
RequestBody parseEvent(std::string_view body);
// The body of /api/start and /api/poll: an object, perhaps with "page" (a whole number), "typing" (a
// Boolean), "values" (as an event's) and "remake" (as an event's).
RequestBody parseControlBody(std::string_view body);

}  // namespace web
