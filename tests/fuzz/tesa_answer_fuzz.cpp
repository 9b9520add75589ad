// The answer frames of the TESA encoder, read as they come off the serial line.

#include "fuzz_support.h"
#include "locks/tesa_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer = fuzz::bytes(data, size);
    std::size_t fields = 0;
    for (const std::string& f : tesa::AnswerFields(answer)) fields += f.size() + 1;
    fuzz::require(fields <= answer.size() + 1, "the fields hold no more than the answer");
    for (const char* command : {"LT", "CN1", "CC2", "CA1", "CO"}) {
        const tesa::Result r = tesa::CheckAnswer(command, answer);
        if (r.Ok && std::string_view(command) == "LT") {
            const tesa::CardInfoRec info = tesa::ParseCardInfo(answer);
            (void)info;
        }
    }
    // A card read is parsed only after the check, but the parse must not rely on it for its safety.
    (void)tesa::ParseCardInfo(answer);
    (void)tesa::FromEncoderBytes(answer);
    return 0;
}
