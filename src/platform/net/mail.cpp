/*
 * Composes one e-mail and hands it to an SMTP server through libcurl, with the text helpers that
 * this needs. sendMail first checks the server, the addresses and the attachments, so bad input is
 * refused before a connection is opened. It then builds two separate lists, the envelope
 * recipients and the visible headers, and a MIME tree with the body and the files. libcurl only
 * borrows the lists and the tree, so they stay alive as locals until curl_easy_perform has
 * returned. The first step that fails ends the call with its reason in the MailResult.
 */
#include "platform/net/mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <system_error>

#include "platform/net/curl_helpers.h"

namespace net {
namespace {

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using MimeHandle = std::unique_ptr<curl_mime, MimeDeleter>;

// Owns a curl string list and reports a failed append by its return value, which lets sendMail
// chain the calls and check once at the end.
class StringList {
public:
    // False when curl could not take the line (out of memory).
    bool append(const std::string& line) {
        curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
        if (!grown) return false;
        // curl returns the same head for a list that is not empty, so ownership is given up first;
        // otherwise the reset would free the list just extended.
        list_.release();
        list_.reset(grown);
        return true;
    }
    curl_slist* get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> list_;
};

// Packs three bytes into 24 bits and writes them as four 6-bit indexes. "Man" is 0x4D616E, which
// gives 19, 22, 5 and 46: "TWFu". A remainder of one or two bytes is filled up with zero bits and
// "=", so "M" alone becomes "TQ==".
std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The exact output length, remainder rounded up: 5 bytes give (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    if (const size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Length of the UTF-8 sequence that starts with this byte; a stray byte counts as one.
size_t utf8Length(unsigned char lead) {
    // The tests run from the highest lead byte down, so each needs only its lower bound: 0xE2
    // fails the first and gives 3. Continuation bytes (0x80 to 0xBF) fall through to 1.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    // Covers both empty and all-blank text, so the search from the end below is sure to find
    // something.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The bare address of "Name <address>" or of a bare address. An item with a line break or another
// control character anywhere is kept whole, so that the check of the address refuses it.
std::string_view bareAddress(std::string_view item) {
    for (const char c : item)
        if (static_cast<unsigned char>(c) < ' ' && c != '\t') return item;
    // Searching from the end takes the last bracket pair, so a "<" inside the display name does no
    // harm. Without a proper pair the whole item is returned, and a leftover bracket makes
    // isUsableAddress refuse it.
    const size_t open = item.rfind('<');
    const size_t close = item.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        return trim(item.substr(open + 1, close - open - 1));
    return trim(item);
}

// An address that goes into an SMTP command or a header line: anything able to end the line or the
// bracket is refused, so no input can add a command or a header.
bool isUsableAddress(std::string_view address) {
    // Not a full syntax check: an "@" must be there, and the characters below must not. Bytes from
    // 0x80 up pass, thanks to the unsigned comparison.
    if (address.empty() || address.find('@') == std::string_view::npos) return false;
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == ',' || c == ';' || c == 0x7F)
            return false;
    return true;
}

// RFC 5322 date in UTC; built by hand because strftime's day and month names follow the locale.
std::string mailDate() {
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // Fills a local struct instead of the static one that gmtime shares between threads.
    gmtime_r(&now, &utc);
    char text[64];
    // tm_wday and tm_mon count from 0, in step with the arrays that start at "Sun" and "Jan";
    // tm_year counts from 1900.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string messageId(std::string_view fromAddress) {
    std::random_device device;
    // Two 32-bit draws make one 64-bit seed.
    std::mt19937_64 random(static_cast<uint64_t>(device()) << 32 | device());
    char id[40];
    // Two numbers of 16 hex digits and a dot take 33 characters, which fits the buffer with its
    // terminating zero.
    std::snprintf(id, sizeof id, "%016llx.%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    const size_t at = fromAddress.rfind('@');
    // The right side is the sender's domain. sendMail has already made sure that the address
    // contains an "@".
    return "<" + std::string(id) + "@" + std::string(fromAddress.substr(at + 1)) + ">";
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

std::string contentTypeOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // Lower-cased so that ".PDF" matches too. std::tolower is undefined for negative values, hence
    // the cast to unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".pdf") return "application/pdf";
    if (extension == ".txt") return "text/plain";
    if (extension == ".csv") return "text/csv";
    if (extension == ".png") return "image/png";
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    return "application/octet-stream";
}

MailResult failed(std::string why) {
    return MailResult{false, std::move(why)};
}

// An input quoted in a reason, with its control characters shown as "?" so that it stays one line.
std::string oneLine(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) out += static_cast<unsigned char>(c) < ' ' ? '?' : c;
    return out + "\"";
}

}  // namespace

// Only splits and strips; whether an item is a usable address is checked in sendMail. "one,,two;"
// gives "one" and "two": the empty item is dropped, and the final separator leaves an empty list
// that ends the loop.
std::vector<std::string> splitAddresses(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const size_t end = list.find_first_of(",;");
        const std::string_view address = bareAddress(list.substr(0, end));
        if (!address.empty()) out.emplace_back(address);
        // The last item has no separator after it. Going on would compute npos + 1, which wraps to
        // 0, and the loop would never end.
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return out;
}

std::string encodeHeaderText(std::string_view text) {
    // Text that happens to contain "=?" is encoded as well, since a reader could take it for an
    // encoded word.
    bool plain = text.find("=?") == std::string_view::npos;
    // Works for either signedness of char: a byte from 0x80 up is below ' ' when negative and
    // above '~' when not. Line breaks also count as not plain, so they end up inside base64 and
    // cannot start a new header.
    for (const char c : text)
        if (c < ' ' || c > '~') plain = false;
    if (plain) return std::string(text);

    // 75 bytes less "=?UTF-8?B?" and "?=" leave 63 base64 characters: 45 bytes of text.
    constexpr size_t kWordBytes = 45;
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size()) {
            const size_t next = end + utf8Length(static_cast<unsigned char>(text[end]));
            // A character that no longer fits goes whole into the next word. After 44 ASCII bytes,
            // a two-byte character would reach 46, so this word closes at 44. One character takes
            // at most 4 bytes, so each word holds at least one and the outer loop advances.
            if (next - start > kWordBytes) break;
            end = next;
        }
        // A sequence cut off at the end of the text claims more bytes than there are.
        end = std::min(end, text.size());
        // The space separates the encoded words; readers drop white space between adjacent ones,
        // so it does not show in the subject.
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?" + base64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

std::string toCrlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only two different characters are paired below. "\n\n" therefore stays two line ends,
        // and blank lines survive.
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        // "\r\n" and "\n\r" are one line end each.
        if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
        out += "\r\n";
    }
    return out;
}

MailResult sendMail(const SmtpServer& server, const MailMessage& message) {
    if (server.host.empty()) return failed("no mail server given");
    if (server.port <= 0 || server.port > 65535) return failed("invalid port " + std::to_string(server.port));
    const std::string from(bareAddress(message.from));
    if (!isUsableAddress(from)) return failed("invalid sender address " + oneLine(message.from));

    std::vector<std::string> to, cc, recipients;
    // One loop serves all three lists. Bcc has no header vector, so its addresses reach only
    // recipients, the list the envelope is made from. A single bad address stops the whole mail.
    // An address given twice is kept twice.
    for (auto [list, header] : {std::pair{&message.to, &to}, std::pair{&message.cc, &cc},
                                std::pair{&message.bcc, static_cast<std::vector<std::string>*>(nullptr)}}) {
        for (const std::string& item : *list) {
            const std::string address(bareAddress(item));
            if (!isUsableAddress(address)) return failed("invalid recipient address " + oneLine(item));
            if (header) header->push_back(address);
            recipients.push_back(address);
        }
    }
    // A mail with Bcc recipients alone is accepted.
    if (recipients.empty()) return failed("no recipients");
    for (const std::filesystem::path& file : message.attachments) {
        std::error_code error;
        // The overload with an error code does not throw, so a file that cannot be examined counts
        // as not found.
        if (!std::filesystem::is_regular_file(file, error))
            return failed("attachment not found: " + file.filename().string());
    }

    initCurlOnce();
    // The mail parts outlive the transfer that points at them: declared first, freed last.
    MimeHandle mime;
    EasyHandle curl(curl_easy_init());
    if (!curl) return failed("cannot start a mail transfer");
    CURL* h = curl.get();

    std::string host = server.host;
    // A colon means an IPv6 address, which needs brackets in a URL to keep its colons apart from
    // the one before the port.
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const bool implicitTls = server.security == SmtpSecurity::ImplicitTls;
    const std::string url = (implicitTls ? "smtps://" : "smtp://") + host + ":" + std::to_string(server.port);

    StringList rcpt;
    StringList headers;
    // Once an append fails, the && skips those that follow, and the one check after them reports
    // it.
    bool listsOk = true;
    for (const std::string& address : recipients) listsOk = listsOk && rcpt.append("<" + address + ">");
    listsOk = listsOk && headers.append("Date: " + mailDate());
    // Carries the bare address; a display name in message.from is not passed on.
    listsOk = listsOk && headers.append("From: " + from);
    if (!to.empty()) listsOk = listsOk && headers.append("To: " + joined(to));
    if (!cc.empty()) listsOk = listsOk && headers.append("Cc: " + joined(cc));
    listsOk = listsOk && headers.append("Message-ID: " + messageId(from));
    listsOk = listsOk && headers.append("Subject: " + encodeHeaderText(message.subject));
    if (!listsOk) return failed("out of memory");

    mime.reset(curl_mime_init(h));
    if (!mime) return failed("out of memory");
    // Line ends are normalised before the encoding, because inside base64 the transport can no
    // longer see or change them.
    const std::string body = toCrlf(message.body);
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, body.data(), body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    // Base64 keeps UTF-8 text and overlong lines within what any SMTP server takes.
    curl_mime_encoder(text, "base64");
    for (const std::filesystem::path& file : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // The content is read during the transfer, not here. This call can still fail if the file
        // has become unreadable since the check above.
        if (curl_mime_filedata(part, file.c_str()) != CURLE_OK) return failed("cannot read attachment");
        curl_mime_type(part, contentTypeOf(file).c_str());
        curl_mime_encoder(part, "base64");
    }

    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(server.totalTimeout.count()));
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of going
    // on in plain text. ImplicitTls needs nothing here, since its "smtps" scheme already starts
    // with TLS.
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     server.security == SmtpSecurity::StartTls ? static_cast<long>(CURLUSESSL_ALL)
                                                               : static_cast<long>(CURLUSESSL_NONE));
    if (!server.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, server.caFile.c_str());
    if (!server.verifyPeer) {
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!server.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.c_str());
    }
    // libcurl copies string options, so this temporary may go at once. The lists and the MIME tree
    // set next are only pointed to.
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) return MailResult{true, {}};

    std::string why = errorText[0] ? errorText : curl_easy_strerror(code);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    long answer = 0;
    // For SMTP this is the server's last reply code. A refusal with 550 adds " (server answer
    // 550)"; with no reply it stays 0 and nothing is added.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer);
    if (answer >= 400) why += " (server answer " + std::to_string(answer) + ")";
    return failed(why);
}

}  // namespace net
