#pragma once

// SMS through the hotel's HTTP gateway: one GET per message, to one of two known gateway kinds
// chosen by the host setting. Nothing is shown to the user; the daily log tells what happened.
//
// Safe forms of the gateway protocol: every query value is percent-encoded, the URL (which carries
// the user name and password) never reaches a log, and a transfer that fails or ends with an HTTP
// error status counts as not sent for either kind.

#include <functional>
#include <string>
#include <string_view>

#include "platform/net/http.h"

// Host fragments that select the gateway kind, compared without regard to case. Configuration of
// the installation: the default of SMSDomainName (setting 215) must contain kSmsProviderDomain.
inline constexpr std::string_view kSmsApiServerLabel = "smsapi";           // kind A
inline constexpr std::string_view kSmsProviderDomain = "sms.example.com";  // kind B

enum class TSmsGatewayKind {
    None,       // no message is sent
    ApiServer,  // kind A: "/api/send.aspx", answer not read
    Provider,   // kind B: "/httpSmsProvider.aspx", answer code read
};

// Kind A when the host contains the API-server label (even when it also contains the provider's
// domain), kind B when it contains the provider's domain, None otherwise.
TSmsGatewayKind SmsGatewayKind(std::string_view host);

// Sends Message to Mobile (one number, or several joined by ",") through the gateway of the
// session's settings. True when the message counts as sent. Runs on the session's thread and
// blocks it for the request (at most the HTTP client's time-outs).
bool SendSms(const std::string& Mobile, const std::string& Message);

// The GET of a gateway URL. A failed transfer or an HTTP error status is written to the daily log
// with the URL cut before its query; the response tells the caller which of the two happened.
// Never raises.
net::HttpResponse FetchUrlText(const std::string& url);

// Every UTF-16 code unit of the text as four upper-case hexadecimal digits, joined ("ا" → "0627").
std::string TextToUcs2Hex(std::string_view text);
// Every UTF-16 code unit of the text with at least two upper-case hexadecimal digits, joined.
std::string TextToHex(std::string_view text);
// A hexadecimal text of one to three digits left-padded with "0" to four; longer ones unchanged.
std::string PadHex4(std::string_view hex);
// Code units below 128 copied, every other one as "\u" and four upper-case hexadecimal digits.
std::string TextToUnicodeEscapes(std::string_view text);

// Tests only: adjusts every gateway request before it goes out (a connectTo that sends the
// gateway's host name to a local peer, a short time-out). Gateway kinds are decided by the host
// name, so the tests keep real-looking host names and redirect the connection instead of changing
// name resolution. Returns the hook it replaces; an empty hook turns it off.
using SmsRequestHook = std::function<void(net::HttpRequest&)>;
SmsRequestHook SetSmsRequestHook(SmsRequestHook hook);
