/*
 * Pins down what the server accepts from a browser page: how deep its JSON may nest, which event
 * and control bodies parse, and what a remake may hold. Both parsers report through an error
 * string, empty on success, and the tests compare its exact text. The cases share no state and
 * need no session.
 */
#include <gtest/gtest.h>

#include "platform/web/protocol.h"

namespace {

TEST(Protocol, DepthIsCountedOutsideStringsOnly) {
    // Object, array, inner object: three levels, so the bound is inclusive.
    EXPECT_TRUE(web::jsonDepthWithin(R"({"a":[1,{"b":2}]})", 3));
    EXPECT_FALSE(web::jsonDepthWithin(R"({"a":[1,{"b":2}]})", 2));
    // Brackets inside strings, escaped quotes included, are text.
    EXPECT_TRUE(web::jsonDepthWithin(R"({"a":"[[[[\"[[[["})", 1));
    // Nine levels fail and eight pass, which fixes kMaxJsonDepth at 8.
    EXPECT_FALSE(web::jsonDepthWithin(std::string(9, '[') + std::string(9, ']'), web::kMaxJsonDepth));
    EXPECT_TRUE(web::jsonDepthWithin(std::string(8, '[') + std::string(8, ']'), web::kMaxJsonDepth));
}

TEST(Protocol, EventsOfTheBrowserPassAsTheySend) {
    for (const char* body : {
             R"({"form":1,"control":2,"event":"click","args":{},"values":{"3":"Sara","4":[1,2],"5":null},"page":1})",
             R"({"event":"dialog","dialog":7,"result":6})",
             R"({"form":1,"control":1,"event":"key","args":{"key":"Enter"}})",
             R"({"form":1,"control":2,"event":"click","remake":{"forms":[{"cls":"TMainForm","values":)"
             R"({"xDatabaseName":"Demo","chRemember":true}}],"target":{"cls":"TSecLogin","control":"btnOk"}}})",
         }) {
        auto r = web::parseEvent(body);
        EXPECT_EQ(r.error, "") << body;
        EXPECT_TRUE(r.json.is_object()) << body;
    }
    // An empty body counts as valid, not as malformed JSON.
    EXPECT_EQ(web::parseControlBody("").error, "");
    EXPECT_EQ(web::parseControlBody(R"({"page":"x"})").error, "bad page");
    EXPECT_EQ(web::parseControlBody(R"({"remake":{"forms":[{"cls":"TMainForm"}]}})").error, "");
    // What a page says it shows is names and plain values, and not much of them.
    std::string many = R"({"remake":{"forms":[)";
    // A form with only a cls passes above, so here the count of 33 is what gets refused.
    for (int i = 0; i < 33; ++i) many += std::string(i ? "," : "") + R"({"cls":"F"})";
    many += "]}}";
    // Each body breaks one rule; a list is refused as a remake value, though an event's values may
    // hold one.
    for (const std::string& body : {
             std::string(R"({"remake":[]})"),
             std::string(R"({"remake":{"forms":[{"values":{}}]}})"),
             std::string(R"({"remake":{"forms":[{"cls":"F","values":{"a":[1]}}]}})"),
             std::string(R"({"remake":{"target":{"cls":7}}})"),
             R"({"remake":{"forms":[{"cls":")" + std::string(65, 'x') + R"("}]}})",
             many,
         })
        EXPECT_EQ(web::parseControlBody(body).error, "bad remake") << body;
}

}  // namespace
