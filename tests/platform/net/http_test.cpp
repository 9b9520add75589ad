/*
 * Runs net::send against a local peer on its own thread, and net::percentEncode against a table. A
 * request test sets the peer's reply before it sends, then checks both ends: the fields of the
 * returned response, and the request the peer recorded. Failures are read from the failure and
 * error fields of the returned value, so an exception out of send would fail the test.
 */
#include "platform/net/http.h"

#include <gtest/gtest.h>

#include "test_http_peer.h"

namespace {

using namespace std::chrono_literals;
using nettest::PeerReply;
using nettest::TestHttpPeer;

TEST(Http, GetReturnsStatusHeadersAndBodyOfAnyStatus) {
    TestHttpPeer peer;
    for (int status : {200, 404, 500}) {
        peer.reply({.status = status, .body = "answer " + std::to_string(status), .headers = {{"X-Trace", "t1"}}});
        auto r = net::send({.url = peer.origin() + "/api/send.aspx?a=1&b=%D8%A7"});
        EXPECT_TRUE(r.transferred()) << r.error;
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.status, status);
        // A 404 or 500 is still a completed transfer with a readable body; ok() is the stricter
        // test that also looks at the status.
        EXPECT_EQ(r.ok(), status == 200);
        EXPECT_EQ(r.body, "answer " + std::to_string(status));
        EXPECT_EQ(r.header("x-trace"), "t1");
    }
    auto seen = peer.requests().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/api/send.aspx");
    // The query arrives exactly as written in the URL: %D8%A7 is neither decoded nor encoded a
    // second time.
    EXPECT_EQ(seen.query, "a=1&b=%D8%A7");
    EXPECT_EQ(seen.header("User-Agent"), "VireltanWeb");
    EXPECT_EQ(seen.header("Authorization"), "");
}

TEST(Http, PostSendsJsonBodyExtraHeadersAndBasicAuth) {
    TestHttpPeer peer;
    peer.reply({.status = 201, .body = R"({"id":7})"});
    const std::string json = R"({"name":"فندق","n":1})";
    auto r = net::send({.method = net::HttpMethod::Post,
                        .url = peer.origin() + "/v1/bookings",
                        .headers = {{"Content-Type", "application/json"}, {"X-Api-Key", "k-1"}},
                        .body = json,
                        .user = "hotel",
                        .password = "p:w"});
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, R"({"id":7})");
    ASSERT_EQ(peer.requests().size(), 1u);
    auto seen = peer.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, json);
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("X-Api-Key"), "k-1");
    EXPECT_EQ(seen.header("Authorization"), "Basic aG90ZWw6cDp3");  // "hotel:p:w"
    // The peer never sends an interim 100 answer, so a client that announced Expect would hold its
    // body back waiting for one.
    EXPECT_EQ(seen.header("Expect"), "");
}

TEST(Http, ConnectToReachesThePeerUnderTheUrlsHostName) {
    TestHttpPeer peer;
    peer.reply({.body = "ok"});
    // Names under .invalid do not resolve, so an answer shows that connectTo chose the address
    // while the Host header kept the URL's name.
    auto r = net::send(
        {.url = "http://gateway.invalid/path?x=1", .connectTo = "::127.0.0.1:" + std::to_string(peer.port())});
    EXPECT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].header("Host"), "gateway.invalid");
    EXPECT_EQ(peer.requests()[0].query, "x=1");
}

TEST(Http, FailedTransfersComeBackAsErrorsNeverExceptions) {
    nettest::RefusingPort refusing;
    auto refused = net::send({.url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/"});
    EXPECT_EQ(refused.failure, net::HttpFailure::Connect);
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_FALSE(refused.ok());

    TestHttpPeer peer;
    peer.reply({.body = "late", .delay = 5s});
    // The client gives up after 300 ms of the 5 s delay; the peer notices the closed connection
    // and is free for the next request.
    auto late = net::send({.url = peer.origin() + "/", .timeout = 300ms});
    EXPECT_EQ(late.failure, net::HttpFailure::Timeout);
    // The first letter is left out so that "Timed out" and "timed out" both match.
    EXPECT_NE(late.error.find("imed out"), std::string::npos) << late.error;

    peer.reply({.hangUp = true});
    auto dropped = net::send({.url = peer.origin() + "/"});
    EXPECT_EQ(dropped.failure, net::HttpFailure::Other);
    EXPECT_FALSE(dropped.error.empty());

    peer.reply({.body = std::string(5000, 'x')});
    auto large = net::send({.url = peer.origin() + "/", .maxBodyBytes = 1000});
    EXPECT_EQ(large.failure, net::HttpFailure::Other);
    EXPECT_EQ(large.error, "the answer is larger than 1000 bytes");

    // A file URL gives an error and an empty body, so no file content comes back as an answer.
    auto badScheme = net::send({.url = "file:///etc/passwd"});
    EXPECT_EQ(badScheme.failure, net::HttpFailure::Other);
    EXPECT_EQ(badScheme.body, "");
}

TEST(Http, PercentEncodeKeepsOnlyUnreservedCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d+e/f?g#h%", "a%20b%26c%3Dd%2Be%2Ff%3Fg%23h%25"},
        {"ا", "%D8%A7"},  // alef, U+0627, as its UTF-8 bytes
        {"966500000001,966500000002", "966500000001%2C966500000002"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(net::percentEncode(text), encoded) << text;
}

}  // namespace
