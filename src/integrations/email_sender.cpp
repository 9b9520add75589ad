/*
 * Sends mail over SMTP, or through a replacement sender that a registered factory supplies.
 * SendMailWithSettings takes host, port, CC and BCC from the stored settings, gets a sender from
 * CreateMailSender and returns its result text. A delivery failure reported by the mail library
 * comes back in that text and goes to the log; it is not thrown. The factory slot is shared and
 * guarded by a mutex.
 */
#include "integrations/email_sender.h"

#include <mutex>
#include <utility>

#include "foundation/daily_log.h"
#include "platform/net/mail.h"
#include "session/settings.h"

namespace {

constexpr int kDefaultMailPort = 587;
constexpr int kImplicitTlsPort = 465;

std::mutex factoryMutex;
TMailSenderFactory& factorySlot() {
    static TMailSenderFactory factory;
    return factory;
}

}  // namespace

TSmtpMailSender::TSmtpMailSender(TMailSenderOptions options) : options_(std::move(options)) {}

void TSmtpMailSender::SendMail(const std::string& Host, int Port, const std::string& From, const std::string& Password,
                               const std::string& To, const std::string& CC, const std::string& BCC,
                               const std::string& Subject, const std::string& Body, const std::string& Attachment,
                               std::string& Result) {
    net::SmtpServer server;
    server.host = Host;
    server.port = Port > 0 ? Port : kDefaultMailPort;
    // The port alone decides the encryption: 465 starts TLS at once, while any other port,
    // including the default 587, uses STARTTLS.
    server.security = server.port == kImplicitTlsPort ? net::SmtpSecurity::ImplicitTls : net::SmtpSecurity::StartTls;
    // Without a password no user is set either. Otherwise the login is the first address in From,
    // or From itself when the split yields none.
    if (!Password.empty()) {
        const std::vector<std::string> login = net::splitAddresses(From);
        server.user = login.empty() ? From : login.front();
        server.password = Password;
    }
    server.caFile = options_.CaFile;
    server.verifyPeer = options_.VerifyPeer;
    server.connectTimeout = options_.ConnectTimeout;
    server.totalTimeout = options_.TotalTimeout;

    net::MailMessage message;
    message.from = From;
    message.to = net::splitAddresses(To);
    message.cc = net::splitAddresses(CC);
    message.bcc = net::splitAddresses(BCC);
    message.subject = Subject;
    message.body = Body;
    if (!Attachment.empty()) message.attachments.emplace_back(Attachment);

    const net::MailResult sent = net::sendMail(server, message);
    if (sent) {
        Result = kMailSentResult;
        return;
    }
    Result = kMailNotSentResult + sent.error;
    // The notices ignore the result; the log is where a failed one shows. One entry, one line.
    std::string entry =
        "Mail \"" + Subject + "\" to " + To + " through " + Host + ":" + std::to_string(server.port) + ": " + Result;
    // The cast keeps UTF-8 bytes from 0x80 up intact; where char is signed they would count as
    // negative and be blanked.
    for (char& c : entry)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    WriteAppLog(entry);
}

std::unique_ptr<IMailSender> CreateMailSender() {
    TMailSenderFactory factory;
    {
        // The factory is copied under the lock but called after its release, so a factory that
        // itself calls SetMailSenderFactory does not deadlock.
        std::lock_guard lock(factoryMutex);
        factory = factorySlot();
    }
    if (!factory) return std::make_unique<TSmtpMailSender>();
    std::unique_ptr<IMailSender> sender = factory();
    if (!sender) throw EMailSenderError("The mail component cannot be created");
    return sender;
}

TMailSenderFactory SetMailSenderFactory(TMailSenderFactory factory) {
    std::lock_guard lock(factoryMutex);
    // Hands back the previous factory so a caller can restore it; setting an empty one returns to
    // TSmtpMailSender.
    return std::exchange(factorySlot(), std::move(factory));
}

std::string SendMailWithSettings(const TMail& Mail, const std::string& From, const std::string& Password,
                                 const std::string& To, const std::string& Subject, const std::string& Body,
                                 const std::string& Attachment) {
    std::string Result;
    CreateMailSender()->SendMail(Mail.Host, Mail.Port, From, Password, To, Mail.CC, Mail.BCC, Subject, Body, Attachment,
                                 Result);
    return Result;
}
