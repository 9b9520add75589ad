#pragma once

// The mail component: the one way e-mail leaves the system. A caller makes a new component for every
// mail (CreateMailSender), calls SendMail once and lets it go.
//
// The SMTP component speaks to Host over TLS: implicit TLS on port 465, STARTTLS on any other port,
// and a server that offers neither is refused, so the password never crosses the network in the
// clear. The login is the sender's address with the password; an empty password sends without a
// login. A mail that cannot be delivered is no error of the call: Result says why, and the daily log
// keeps the same line (never the password).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

struct TMail;

// Result of a delivered mail; any other result starts with kMailNotSentResult and gives the reason.
inline constexpr const char* kMailSentResult = "Mail sent";
inline constexpr const char* kMailNotSentResult = "Mail not sent: ";

// The component could not be made; the caller's operation fails with it.
class EMailSenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IMailSender {
public:
    virtual ~IMailSender() = default;
    // To, CC and BCC are lists of addresses separated by "," or ";". Attachment is a file path or
    // empty. Port 0 means 587.
    virtual void SendMail(const std::string& Host, int Port, const std::string& From, const std::string& Password,
                          const std::string& To, const std::string& CC, const std::string& BCC,
                          const std::string& Subject, const std::string& Body, const std::string& Attachment,
                          std::string& Result) = 0;
};

struct TMailSenderOptions {
    std::filesystem::path CaFile;  // trusted in place of the system's CAs when given
    bool VerifyPeer = true;
    std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(20)};
    std::chrono::milliseconds TotalTimeout{std::chrono::minutes(2)};
};

class TSmtpMailSender : public IMailSender {
public:
    explicit TSmtpMailSender(TMailSenderOptions options = {});
    void SendMail(const std::string& Host, int Port, const std::string& From, const std::string& Password,
                  const std::string& To, const std::string& CC, const std::string& BCC, const std::string& Subject,
                  const std::string& Body, const std::string& Attachment, std::string& Result) override;

private:
    TMailSenderOptions options_;
};

using TMailSenderFactory = std::function<std::unique_ptr<IMailSender>()>;

// A new component; a TSmtpMailSender unless a factory was set. Throws EMailSenderError when the
// factory gives none.
std::unique_ptr<IMailSender> CreateMailSender();

// Replaces what CreateMailSender makes for every session (an empty factory restores the SMTP
// component) and returns the factory it replaces. Tests of the senders record their mails this way.
TMailSenderFactory SetMailSenderFactory(TMailSenderFactory factory);

// One mail as every caller sends it: host, port, copy and blind-copy recipients from the hotel's
// mail settings, the rest from the caller. Returns the component's result text.
std::string SendMailWithSettings(const TMail& Mail, const std::string& From, const std::string& Password,
                                 const std::string& To, const std::string& Subject, const std::string& Body,
                                 const std::string& Attachment);
