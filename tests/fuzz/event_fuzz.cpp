// The bodies of /api/event, /api/start and /api/poll, as any browser (or anything else) may send them.

#include "fuzz_support.h"
#include "platform/web/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::bytes(data, size);
    for (const web::RequestBody& r : {web::parseEvent(body), web::parseControlBody(body)}) {
        // Handlers index an accepted body without checking its kind; a refused one carries nothing.
        if (r.error.empty()) {
            fuzz::require(r.json.is_object(), "an accepted body is an object");
            // Accepted values travel back to the page (echoed controls, logs): they must print.
            (void)r.json.dump();
        } else {
            fuzz::require(r.json.is_null(), "a refused body carries no value");
        }
    }
    (void)web::jsonDepthWithin(body, web::kMaxJsonDepth);
    return 0;
}
