/*
 * Builds a gateway URL from a message and the session's settings, sends it and decides whether the
 * message counts as sent. SendSms checks the settings, collects the parameters in a Query and
 * passes the URL to FetchUrlText, which applies the hook, sends the request and logs failures. For
 * kind B the body then goes to LogProviderAnswer, whose code decides the result. The message
 * encodings share Utf16Units, so damaged UTF-8 is treated alike for both kinds. The hook is shared
 * by all sessions and guarded by hookMutex.
 */
#include "integrations/sms_sender.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "foundation/daily_log.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"

namespace {

// Guards requestHook. FetchUrlText holds it while the hook runs, and std::mutex is not recursive,
// so a hook must not call FetchUrlText or SetSmsRequestHook itself.
std::mutex hookMutex;
SmsRequestHook requestHook;

// The UTF-16 code units of a UTF-8 text; a byte that starts no valid sequence stands for U+FFFD.
std::u16string Utf16Units(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte give the sequence length: 0xD8 >> 5 is 6, so two bytes. A
        // continuation byte such as 0xA7 cannot start a sequence and gets 0.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        // A sequence cut off by the end of the text is rejected here, before the loop would read
        // past it.
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: D8 A7 starts with 0x18, shifts to 0x600 and,
            // with 0x27 added, becomes 0x627.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogate or out-of-range codes are no valid UTF-8 either.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length: C0 80 decodes to 0, below the 0x80 that two bytes must
        // reach, and is refused.
        if (valid && (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (!valid) {
            units += u'\uFFFD';
            // Only one byte is skipped, so valid characters behind a damaged one survive; a
            // truncated E2 82 gives two replacement characters.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // Codes above 0xFFFF need two units: U+1F600 leaves 0xF600, whose upper ten bits give
            // D83D and lower ten DE00.
            code -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (code >> 10));
            units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
        i += static_cast<std::size_t>(length);
    }
    return units;
}

std::string HexOfUnit(char16_t unit, const char* format) {
    // A 16-bit unit has at most four hexadecimal digits, so these formats fit with the terminator.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(unit));
    return buffer;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// "https://" only when the setting asks for it: the gateways of the design answer plain HTTP.
std::string GatewayOrigin(std::string_view hostSetting) {
    std::string_view host = TrimView(hostSetting);
    std::string scheme = "http://";
    if (StartsWithIgnoreCase(host, "https://")) {
        scheme = "https://";
        host.remove_prefix(8);
    } else if (StartsWithIgnoreCase(host, "http://")) {
        host.remove_prefix(7);
    }
    while (host.ends_with('/')) host.remove_suffix(1);
    return scheme + std::string(host);
}

// Joins the pairs in call order, without a leading "?". Only values are encoded; keys are copied
// as they are and must be plain URL text.
class Query {
public:
    Query& add(std::string_view key, std::string_view value) {
        if (!text_.empty()) text_ += '&';
        text_.append(key).append("=").append(net::percentEncode(value));
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The answer code of a kind-B gateway, read from the answer's first word as the gateway's own
// clients do; a word without a number reads as 0. A word that begins with a number is that number
// ("999 unknown" is code 999): reading it as 0 would report an error code as sent. Empty when there
// is no word at all.
std::optional<int> ProviderAnswerCode(const std::string& answer) {
    std::string rest = answer;
    std::string word = Trim(NextWord(rest, "<"));
    if (word.empty()) return std::nullopt;
    // Nine digits at most, so the number fits an int: 999999999 is below 2147483647.
    std::size_t digits = 0;
    while (digits < word.size() && digits < 9 && word[digits] >= '0' && word[digits] <= '9') ++digits;
    return digits ? StrToIntSafe(word.substr(0, digits)) : StrToIntSafe(word);
}

bool LogProviderAnswer(const TUniMainModule& m, const std::string& answer) {
    std::optional<int> code = ProviderAnswerCode(answer);
    // An answer without a word counts as not sent and adds no log line.
    if (!code) return false;
    switch (*code) {
        case 0: WriteAppLog(m.GetLangText("Message sent Success", "تم ارسال الرسالة")); return true;
        case 101: WriteAppLog("Parameter are missing"); break;
        case 104: WriteAppLog("either user name or password are missing or your Account is on hold"); break;
        case 105: WriteAppLog("Credit are not available"); break;
        case 106: WriteAppLog("wrong Unicode"); break;
        case 107: WriteAppLog("blocked sender name"); break;
        case 108: WriteAppLog("missing sender name"); break;
        default: WriteAppLog(answer); break;
    }
    return false;
}

}  // namespace

TSmsGatewayKind SmsGatewayKind(std::string_view host) {
    // Host and constants are both upper-cased, so the constants may be written in any case.
    const std::string upper = UpperCaseAscii(host);
    if (upper.find(UpperCaseAscii(kSmsApiServerLabel)) != std::string::npos) return TSmsGatewayKind::ApiServer;
    if (upper.find(UpperCaseAscii(kSmsProviderDomain)) != std::string::npos) return TSmsGatewayKind::Provider;
    return TSmsGatewayKind::None;
}

bool SendSms(const std::string& Mobile, const std::string& Message) {
    TUniMainModule& m = UniMainModule();
    const TAppSetupDataRec& s = m.SetupData;
    if (!s.SMSAllow) return false;
    const std::string& sender = s.SMSSenderName.empty() ? s.FirmInfo.FirmName : s.SMSSenderName;
    const TSmsGatewayKind kind = SmsGatewayKind(s.SMSDomainName);
    // An unknown host ends here, before the message is logged or a request is built.
    if (kind == TSmsGatewayKind::None) return false;

    Query query;
    std::string url = GatewayOrigin(s.SMSDomainName);
    if (kind == TSmsGatewayKind::ApiServer) {
        // Logged before the request, so the text is in the log even when the send fails.
        WriteAppLog(Message);
        query.add("username", s.SMSUserName)
            .add("password", s.SMSPassword)
            .add("language", std::to_string(s.SMSLang))
            .add("sender", sender)
            .add("mobile", Mobile)
            .add("message", s.smsUniFormat ? TextToUnicodeEscapes(Message) : Message);
        url += "/api/send.aspx?" + query.text();
        // This gateway's answer carries nothing the design reads: a completed request counts as sent.
        return FetchUrlText(url).ok();
    }

    query.add("username", s.SMSUserName).add("password", s.SMSPassword).add("mobile", Mobile);
    WriteAppLog(Message);
    // The flag and the form of the message change together: "ا" goes out as unicode=U with 0627,
    // while unicode=E carries the text itself.
    if (s.smsUniFormat)
        query.add("unicode", "U").add("message", TextToUcs2Hex(Trim(Message)));
    else
        query.add("unicode", "E").add("message", Message);
    query.add("sender", sender);
    url += "/httpSmsProvider.aspx?" + query.text();
    net::HttpResponse response = FetchUrlText(url);
    // Must precede the reading of the body: an error page that starts with a word without a number
    // would read as code 0 and count as sent.
    if (!response.ok()) return false;
    return LogProviderAnswer(m, response.body);
}

net::HttpResponse FetchUrlText(const std::string& url) {
    net::HttpRequest request{.url = url};
    {
        // The lock ends with this block, so a slow gateway does not hold up other sessions'
        // requests.
        std::lock_guard lock(hookMutex);
        if (requestHook) requestHook(request);
    }
    net::HttpResponse response = net::send(request);
    // The query holds the gateway account's user name and password.
    const std::string shown = url.substr(0, url.find('?'));
    // Transfer failures are sorted out first, since an HTTP status exists only once the server has
    // answered.
    if (!response.transferred())
        WriteAppLog("Cannot open URL " + shown + ": " + response.error);
    else if (!response.ok())
        WriteAppLog("Cannot open URL " + shown + ": the server answered HTTP " + std::to_string(response.status));
    return response;
}

// Widths vary here: "A" gives "41" but "ا" gives "627", so the joined digits cannot be split back
// into units.
std::string TextToHex(std::string_view text) {
    std::string hex;
    for (char16_t unit : Utf16Units(text)) hex += HexOfUnit(unit, "%02X");
    return hex;
}

std::string PadHex4(std::string_view hex) {
    // This return also keeps 4 - hex.size() from wrapping around, as the size is unsigned.
    if (hex.size() >= 4) return std::string(hex);
    return std::string(4 - hex.size(), '0') + std::string(hex);
}

std::string TextToUcs2Hex(std::string_view text) {
    std::string hex;
    // Padding gives each unit four digits, "A" becoming "0041"; a character above U+FFFF takes
    // eight, as its two surrogates are written separately.
    for (char16_t unit : Utf16Units(text)) hex += PadHex4(HexOfUnit(unit, "%02X"));
    return hex;
}

std::string TextToUnicodeEscapes(std::string_view text) {
    std::string escaped;
    for (char16_t unit : Utf16Units(text)) {
        if (unit < 128)
            escaped += static_cast<char>(unit);
        else
            escaped += "\\u" + HexOfUnit(unit, "%04X");
    }
    return escaped;
}

SmsRequestHook SetSmsRequestHook(SmsRequestHook hook) {
    std::lock_guard lock(hookMutex);
    // The old hook is handed back so that a test can restore it; the lock makes the swap wait for
    // a hook that is running.
    return std::exchange(requestHook, std::move(hook));
}
