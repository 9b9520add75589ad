#pragma once

// One e-mail through an SMTP server (libcurl): a UTF-8 text body and any number of file attachments,
// sent to several recipients in one session. Nothing here writes a log; the password never appears in
// a result.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace net {

enum class SmtpSecurity {
    ImplicitTls,  // TLS from the first byte ("smtps", usually port 465)
    StartTls,     // plain connect, then STARTTLS; a server without it is refused
    None,         // no TLS at all; only for peers on a trusted network
};

struct SmtpServer {
    std::string host;
    int port = 587;
    SmtpSecurity security = SmtpSecurity::StartTls;
    std::string user;  // empty: no AUTH
    std::string password;
    // A CA bundle to trust in place of the system's (a private CA, a test peer's certificate).
    std::filesystem::path caFile;
    // Off only for a loopback test peer; never for a real server.
    bool verifyPeer = true;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(20)};
    std::chrono::milliseconds totalTimeout{std::chrono::minutes(2)};
};

struct MailMessage {
    std::string from;  // an address; "Name <address>" is accepted too
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;  // receive the mail but appear in no header
    std::string subject;           // UTF-8
    std::string body;              // UTF-8 plain text; any line-end style
    std::vector<std::filesystem::path> attachments;
};

struct MailResult {
    bool sent = false;
    std::string error;  // why it was not sent; empty when sent
    explicit operator bool() const { return sent; }
};

// Sends the message and waits for the server's answer. Never throws for a failed send.
MailResult sendMail(const SmtpServer& server, const MailMessage& message);

// The addresses of a list typed by a person: separated by "," or ";", each either a bare address or
// "Name <address>"; empty items are dropped.
std::vector<std::string> splitAddresses(std::string_view list);

// The text as a header value: unchanged when it is printable ASCII, otherwise RFC 2047 encoded words
// (UTF-8, base64), each whole characters and at most 75 bytes long.
std::string encodeHeaderText(std::string_view text);

// Every line end ("\r\n", "\n\r", "\n" or "\r") as "\r\n".
std::string toCrlf(std::string_view text);

}  // namespace net
