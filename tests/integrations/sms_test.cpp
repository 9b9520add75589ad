/*
 * Checks how a text message is encoded, how the host setting selects a gateway kind, and what a
 * send puts on the wire, returns and logs. The pure text functions are tested directly. The
 * sending tests go through a session whose requests a hook redirects to a local HTTP peer: the
 * peer records the query and plays back a prepared answer, and the part of the daily log added by
 * the send is compared with it.
 */
#include "integrations/sms_sender.h"

#include <gtest/gtest.h>

#include "platform/net/test_http_peer.h"
#include "session/session_test_fixture.h"

namespace {

using namespace std::chrono_literals;
using nettest::PeerReply;

TEST(SmsText, Utf16UnitsAsHexAndEscapes) {
    struct Case {
        std::string text, ucs2, hex, escapes;
    };
    // All three forms work on UTF-16 units. The first pads each unit to four hex digits, the
    // second joins them without leading zeros: "A ا" is 0041 0020 0627 and becomes 41, 20, 627.
    // The third leaves ASCII as it is and escapes the rest.
    const Case cases[] = {
        {"A", "0041", "41", "A"},
        {"ا", "0627", "627", "\\u0627"},
        {"A ا", "004100200627", "4120627", "A \\u0627"},
        {"Hi مرحبا", "00480069002006450631062D06280627", "48692064563162D628627",
         "Hi \\u0645\\u0631\\u062D\\u0628\\u0627"},
        {"é€", "00E920AC", "E920AC", "\\u00E9\\u20AC"},
        {"😀", "D83DDE00", "D83DDE00", "\\uD83D\\uDE00"},      // one character, two UTF-16 units
        {"a\xFFz", "0061FFFD007A", "61FFFD7A", "a\\uFFFDz"},  // a stray byte is no character
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToUcs2Hex(c.text), c.ucs2) << c.text;
        EXPECT_EQ(TextToHex(c.text), c.hex) << c.text;
        EXPECT_EQ(TextToUnicodeEscapes(c.text), c.escapes) << c.text;
    }
    // Restores the zeros of a single unit; four digits pass through unchanged.
    EXPECT_EQ(PadHex4("7"), "0007");
    EXPECT_EQ(PadHex4("41"), "0041");
    EXPECT_EQ(PadHex4("627"), "0627");
    EXPECT_EQ(PadHex4("D83D"), "D83D");
}

TEST(SmsText, GatewayKindByContainmentIgnoringCase) {
    // The host setting may carry a scheme, a subdomain or a port, since the name just has to occur
    // somewhere in it.
    const std::pair<std::string, TSmsGatewayKind> cases[] = {
        {"smsapi.example.net", TSmsGatewayKind::ApiServer},
        {"https://SMSAPI.example.net:8443", TSmsGatewayKind::ApiServer},
        {"smsapi.sms.example.com", TSmsGatewayKind::ApiServer},  // both: the API server wins
        {"SMS.Example.Com", TSmsGatewayKind::Provider},
        {"www.sms.example.com:8080", TSmsGatewayKind::Provider},
        {"example.com", TSmsGatewayKind::None},
        {"", TSmsGatewayKind::None},
    };
    for (const auto& [host, kind] : cases) EXPECT_EQ(SmsGatewayKind(host), kind) << host;
}

// Contains & and =, which would split the query into wrong fields if sent unencoded.
constexpr const char* kSmsPassword = "s3cr&t=x";

// A session whose gateway requests all reach a local peer, whatever the host setting names.
class Sms : public ::testing::Test, public sessiontest::SessionHost {
protected:
    Sms() : SessionHost(std::nullopt) {
        auto& s = m().SetupData;
        s.SMSAllow = true;
        s.SMSDomainName = "smsapi.example.net";
        s.SMSUserName = "hotel user";
        s.SMSPassword = kSmsPassword;
        s.SMSLang = 2;
        s.SMSSenderName = "Oasis Inn";
        // Stands in as the sender when SMSSenderName is empty.
        s.FirmInfo.FirmName = "فندق الواحة";
        previousHook_ = SetSmsRequestHook([this](net::HttpRequest& r) {
            r.connectTo = "::127.0.0.1:" + std::to_string(port_);
            r.timeout = 400ms;
        });
    }
    void TearDown() override {
        // The installed hook captures this fixture, so it must be gone before the object is
        // destroyed.
        SetSmsRequestHook(std::move(previousHook_));
        // Runs after every test of the fixture: the password may appear in the log neither as
        // typed nor percent-encoded.
        const std::string log = dailyLog();
        EXPECT_EQ(log.find(kSmsPassword), std::string::npos) << log;
        EXPECT_EQ(log.find("s3cr%26t"), std::string::npos) << log;
    }

    bool send(const std::string& mobile, const std::string& message) {
        return call([&] { return SendSms(mobile, message); });
    }
    // The daily log's entries written by one send.
    std::pair<bool, std::string> sendLogged(const std::string& mobile, const std::string& message) {
        // The log grows at its end, so whatever lies beyond the old length was written by this
        // send.
        const std::size_t before = dailyLog().size();
        bool sent = send(mobile, message);
        return {sent, dailyLog().substr(before)};
    }
    // Gives an empty request when nothing arrived, so a comparison fails instead of reading past
    // the end.
    nettest::PeerRequest lastRequest() {
        auto all = peer_.requests();
        return all.empty() ? nettest::PeerRequest{} : all.back();
    }

    // Must be declared before port_, whose initialiser asks it for the port.
    nettest::TestHttpPeer peer_;
    int port_ = peer_.port();
    SmsRequestHook previousHook_;
};

TEST_F(Sms, ApiServerQueryKeepsTheKeyOrderWithEveryValueEncoded) {
    // The API server's text is not judged: any body counts as sent if the HTTP status is good.
    peer_.reply({.body = "whatever the gateway says"});
    m().SetupData.smsUniFormat = true;
    auto [sent, log] = sendLogged("9665001,9665002", "Hi مرحبا & co");
    EXPECT_TRUE(sent);
    EXPECT_NE(log.find("Hi مرحبا & co"), std::string::npos) << log;  // before escaping
    EXPECT_EQ(lastRequest().header("Host"), "smsapi.example.net");
    EXPECT_EQ(lastRequest().path, "/api/send.aspx");
    // With smsUniFormat the message is escaped first and percent-encoded afterwards, so the
    // backslash itself becomes %5C and م arrives as %5Cu0645.
    EXPECT_EQ(lastRequest().query,
              "username=hotel%20user&password=s3cr%26t%3Dx&language=2&sender=Oasis%20Inn"
              "&mobile=9665001%2C9665002&message=Hi%20%5Cu0645%5Cu0631%5Cu062D%5Cu0628%5Cu0627%20%26%20co");

    // Without the format the UTF-8 bytes are encoded directly: م is D9 85, hence %D9%85.
    m().SetupData.smsUniFormat = false;
    EXPECT_TRUE(send("9665001", "Hi مرحبا & co"));
    EXPECT_EQ(lastRequest().query,
              "username=hotel%20user&password=s3cr%26t%3Dx&language=2&sender=Oasis%20Inn"
              "&mobile=9665001&message=Hi%20%D9%85%D8%B1%D8%AD%D8%A8%D8%A7%20%26%20co");
}

TEST_F(Sms, ProviderQuerySendsTrimmedUcs2OrTheUntrimmedTextWithTheSenderLast) {
    peer_.reply({.body = "0"});
    m().SetupData.SMSDomainName = "sms.example.com";
    m().SetupData.smsUniFormat = true;
    // The blanks round abc are trimmed before conversion, which leaves 0061 0062 0063.
    EXPECT_TRUE(send("9665001", " abc "));
    EXPECT_EQ(lastRequest().path, "/httpSmsProvider.aspx");
    EXPECT_EQ(lastRequest().query,
              "username=hotel%20user&password=s3cr%26t%3Dx&mobile=9665001"
              "&unicode=U&message=006100620063&sender=Oasis%20Inn");

    // In this format the message is not trimmed: the blank after "co" must arrive as %20. The
    // empty sender name makes the firm's name take its place.
    m().SetupData.smsUniFormat = false;
    m().SetupData.SMSSenderName = "";
    EXPECT_TRUE(send("9665001", "مرحبا & co "));
    EXPECT_EQ(lastRequest().query,
              "username=hotel%20user&password=s3cr%26t%3Dx&mobile=9665001"
              "&unicode=E&message=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7%20%26%20co%20"
              "&sender=%D9%81%D9%86%D8%AF%D9%82%20%D8%A7%D9%84%D9%88%D8%A7%D8%AD%D8%A9");
}

TEST_F(Sms, ProviderAnswerDecidesTheResultAndTheLogText) {
    m().SetupData.SMSDomainName = "sms.example.com";
    struct Case {
        std::string answer;
        bool sent;
        std::string logged;
    };
    // The answer is read as a number, and 0 means sent. Known codes are logged as words, others as
    // the answer itself. For "<108<rest" the part between the two signs is 108, while "html>"
    // holds no number and so reads as 0.
    const Case cases[] = {
        {"0", true, "Message sent Success"},
        {" 105 ", false, "Credit are not available"},
        {"101", false, "Parameter are missing"},
        {"104", false, "either user name or password are missing or your Account is on hold"},
        {"106", false, "wrong Unicode"},
        {"107", false, "blocked sender name"},
        {"108", false, "missing sender name"},
        {"999", false, "999"},
        {"999 unknown", false, "999 unknown"},           // an error code followed by its words
        {"OK", true, "Message sent Success"},            // no number reads as 0
        {"<html><body>", true, "Message sent Success"},  // the word between the first two "<"
        {"<108<rest", false, "missing sender name"},
    };
    for (const auto& c : cases) {
        peer_.reply({.body = c.answer});
        auto [sent, log] = sendLogged("9665001", "msg");
        EXPECT_EQ(sent, c.sent) << c.answer;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.answer << " → " << log;
    }

    // An empty body is an exception to the rule that no number reads as 0: it counts as not sent.
    peer_.reply({.body = ""});
    auto [sent, log] = sendLogged("9665001", "msg");
    EXPECT_FALSE(sent);
    EXPECT_EQ(log.find("Message sent"), std::string::npos);

    // The logged wording follows the session's language, the result does not.
    m().IsRTL = true;
    peer_.reply({.body = "0"});
    auto [sentAr, logAr] = sendLogged("9665001", "msg");
    EXPECT_TRUE(sentAr);
    EXPECT_NE(logAr.find("تم ارسال الرسالة"), std::string::npos) << logAr;
}

TEST_F(Sms, NothingGoesOutWhenSwitchedOffOrForAHostOfNeitherKind) {
    peer_.reply({.body = "0"});
    m().SetupData.SMSAllow = false;
    EXPECT_FALSE(send("9665001", "msg"));
    // Switched on again so that the second refusal can come from the host alone.
    m().SetupData.SMSAllow = true;
    m().SetupData.SMSDomainName = "gateway.example.org";
    EXPECT_FALSE(send("9665001", "msg"));
    // Checked after both attempts: neither reached the peer or left a log entry.
    EXPECT_TRUE(peer_.requests().empty());
    EXPECT_EQ(dailyLog(), "");
}

TEST_F(Sms, FailedTransfersAndHttpErrorsAreNotSentAndLogTheirReason) {
    {
        nettest::RefusingPort refusing;
        // The hook picks up this port on the next send, so the connection is refused for both
        // gateway kinds.
        port_ = refusing.port();
        for (const char* host : {"smsapi.example.net", "https://sms.example.com/"}) {
            m().SetupData.SMSDomainName = host;
            auto [sent, log] = sendLogged("9665001", "msg");
            EXPECT_FALSE(sent) << host;
            const std::string url = host == std::string("smsapi.example.net")
                                        ? "http://smsapi.example.net/api/send.aspx: "
                                        : "https://sms.example.com/httpSmsProvider.aspx: ";
            EXPECT_NE(log.find("Cannot open URL " + url), std::string::npos) << log;
            EXPECT_NE(log.find("connect"), std::string::npos) << log;
        }
        // Back to the working peer before the refusing port's scope ends.
        port_ = peer_.port();
    }

    m().SetupData.SMSDomainName = "smsapi.example.net";
    // The answer would come after 3 s, far beyond the hook's 400 ms limit, so the send gives up
    // first.
    peer_.reply({.body = "0", .delay = 3s});
    auto [late, lateLog] = sendLogged("9665001", "msg");
    EXPECT_FALSE(late);
    EXPECT_NE(lateLog.find("timed out"), std::string::npos) << lateLog;

    for (const char* host : {"smsapi.example.net", "sms.example.com"}) {
        m().SetupData.SMSDomainName = host;
        // The status is judged before the body, for both gateway kinds.
        peer_.reply({.status = 500, .body = "0"});  // a body that would read as sent
        auto [sent, log] = sendLogged("9665001", "msg");
        EXPECT_FALSE(sent) << host;
        EXPECT_NE(log.find("the server answered HTTP 500"), std::string::npos) << log;
        EXPECT_EQ(log.find("Message sent Success"), std::string::npos) << log;
    }
}

}  // namespace
