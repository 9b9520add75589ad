// The answers of the tourism platform, and the JSON helpers its screens show them with.

#include "fuzz_support.h"
#include "integrations/json_utils.h"
#include "integrations/tourism_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::bytes(data, size));

    const TScthAnswer answer = ReadScthAnswer(text);
    fuzz::require(answer.IsJson || !answer.Succeeded, "an answer that is not JSON is never accepted");

    const auto parsed = ParseJsonText(text);
    if (parsed) {
        // White space outside strings means nothing: the screens strip it before parsing.
        const auto stripped = ParseJsonText(StripNonJson(text));
        fuzz::require(stripped && *stripped == *parsed, "stripping blanks keeps the value");

        // The log viewer shows answers re-indented; either form must read back as the same value,
        // and indenting twice changes nothing.
        std::string compact, indented;
        try {
            compact = TConverters::JsonReformat(text, false);
            indented = TConverters::JsonReformat(text, true);
        } catch (const EJsonReformatError&) {
            fuzz::require(false, "a text that parses also reformats");
        }
        const auto again = ParseJsonText(compact);
        fuzz::require(again && *again == *parsed, "the compact form keeps the value");
        fuzz::require(TConverters::JsonReformat(indented, false) == compact, "indenting is undone by compacting");
        fuzz::require(TConverters::JsonReformat(indented, true) == indented, "indenting twice changes nothing");

        TJSONDocument doc;
        doc.SetJsonText(text);
        fuzz::require(doc.IsActive(), "a parsing text makes the document active");
        (void)LoadJson(&doc, TJSONTreeOptions{true, true});
        (void)doc.EstimatedByteSize();
    } else {
        try {
            (void)TConverters::JsonReformat(text, true);
        } catch (const EJsonReformatError&) {
        }
    }
    return 0;
}
