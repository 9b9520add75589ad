// The mail component against a real SMTP server on loopback (smtp_peer.py, Debian's aiosmtpd) that
// requires TLS and a login and decodes every message it receives with Python's e-mail package.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "integrations/email_sender.h"
#include "platform/net/mail.h"
#include "session/settings.h"
#include "support/test_db.h"

// Passed to posix_spawn so that the peer inherits the tests' environment. POSIX has the program
// declare this variable itself.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A full path, because posix_spawn does not search PATH. The check for aiosmtpd asks this same
// interpreter, so a module installed only for another Python does not count.
constexpr const char* kPython = "/usr/bin/python3";
// The login is given to the peer on its command line and to the sender in each mail, so both sides
// must use these two constants.
constexpr const char* kUser = "frontdesk@hotel.test";
constexpr const char* kPassword = "s3cret-Pa55";

// Reads the whole file in binary mode, so line ends and zero bytes come back as stored, which the
// attachment comparison needs. A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs through the shell, so the caller must quote paths in the command. Output is thrown away and
// only exit status 0 counts as success.
bool commandSucceeds(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A loopback socket that listens but never accepts: a connect succeeds and the greeting never comes.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays 0, so the kernel picks a free one at bind. getsockname then reads the
        // chosen number back into the same structure.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Used twice: bind takes it as the length of the address, and getsockname takes it as the
        // room available and writes back the length used.
        socklen_t size = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    // closedPort relies on this close: its temporary listener is destroyed once the port number
    // has been read, so a later connect to that number finds no listener.
    ~SilentListener() { ::close(fd_); }
    // A copy would hold the same descriptor and close it a second time.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on which nothing listens.
int closedPort() {
    return SilentListener().port();
}

// Runs the SMTP server as a child process and talks to it through files: the child writes out/port
// once it can be reached and out/1.json, out/2.json and so on for the messages it gets. Its
// printed output goes to peer.log, which supplies the text of failure().
class SmtpPeer {
public:
    // Starts the peer; check started() (the reason is in failure()).
    SmtpPeer(const fs::path& cert, const fs::path& key, const std::string& tls) {
        fs::create_directories(dir_.path() / "out");
        // The tests' own source folder when CTest names it: a compiler cache may shorten __FILE__ to a
        // path relative to the build.
        const char* source = std::getenv("VW_SOURCE_DIR");
        // An unset and an empty variable are treated alike: both fall back to the folder of this
        // source file.
        const fs::path folder =
            source && *source ? fs::path(source) / "tests" / "integrations" : fs::path(__FILE__).parent_path();
        const std::string script = (folder / "smtp_peer.py").string();
        const std::string out = (dir_.path() / "out").string();
        const std::string log = (dir_.path() / "peer.log").string();
        std::vector<std::string> args{kPython,  "-W",          "ignore", script,       out,
                                      "--cert", cert.string(), "--key",  key.string(), "--tls",
                                      tls,      "--user",      kUser,    "--password", kPassword};
        // argv holds pointers into the strings of args, so args must be complete before the first
        // pointer is taken and must live until the spawn. The closing null pointer marks the end
        // of the list.
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The order matters: descriptor 1 is opened on the log first, then copied to 2, so that
        // normal and error output land in the same file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns an error number and leaves pid_ unspecified on failure. Resetting it
        // to -1 keeps the destructor from signalling an unrelated process.
        if (spawned != 0) {
            pid_ = -1;
            failure_ = "cannot start " + std::string(kPython);
            return;
        }
        // Polls every 20 ms for at most 15 seconds and ends in one of three ways: the port file
        // appears, the child exits, or time runs out. The steady clock keeps a change of the
        // system time from moving the deadline.
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(dir_.path() / "out" / "port")) {
                port_ = std::stoi(readFile(dir_.path() / "out" / "port"));
                return;
            }
            int status = 0;
            // With WNOHANG the call returns 0 while the child runs and its pid once it has ended.
            // The child is then already reaped and its number may be reused, so pid_ is cleared
            // before the destructor could signal it.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                failure_ = "the SMTP peer ended: " + readFile(log);
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        // pid_ stays set here, since the child is still running and the destructor has to stop it.
        failure_ = "the SMTP peer did not open its port: " + readFile(log);
    }
    // Waits after the signal so that no zombie is left, and so that the child has ended before the
    // members, dir_ among them, are destroyed.
    ~SmtpPeer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    bool started() const { return port_ > 0; }
    const std::string& failure() const { return failure_; }
    int port() const { return port_; }

    // The n-th message received (from 1), as the peer decoded it.
    std::optional<nlohmann::json> message(int n) const {
        // Files are numbered from 1 in order of arrival, so a missing number means that so many
        // messages have not come in. That is why receivedAny() need only look for the first.
        const fs::path file = dir_.path() / "out" / (std::to_string(n) + ".json");
        if (!fs::exists(file)) return std::nullopt;
        return nlohmann::json::parse(readFile(file));
    }
    bool receivedAny() const { return message(1).has_value(); }

private:
    testsupport::TempDir dir_;
    // Above 0 only while there is a child left to stop and wait for.
    pid_t pid_ = -1;
    int port_ = 0;
    std::string failure_;
};

class EmailTest : public ::testing::Test {
protected:
    // Runs once for the suite, because making an RSA key is slow. It does not fail the tests when
    // a tool is absent: it stores a reason, and SetUp turns that into a skip.
    static void SetUpTestSuite() {
        if (!commandSucceeds(std::string(kPython) + " -c 'import aiosmtpd'")) {
            skipReason_ = "python3-aiosmtpd is not installed for /usr/bin/python3; the SMTP peer cannot run";
            return;
        }
        // Must come before the command is built, as key() and cert() look inside this folder.
        certDir_ = std::make_unique<testsupport::TempDir>();
        // Valid for the address the tests connect to, so host checking stays on.
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
            " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
            key().string() + "' -out '" + cert().string() + "'";
        if (!commandSucceeds(make)) skipReason_ = "the openssl command cannot make a test certificate";
    }
    static void TearDownTestSuite() { certDir_.reset(); }
    // Skipping here keeps the test body from running. Without aiosmtpd there is no certDir_, and
    // cert() would follow a null pointer.
    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    }

    static fs::path cert() { return certDir_->path() / "cert.pem"; }
    static fs::path key() { return certDir_->path() / "key.pem"; }

    static TMailSenderOptions trustingPeer() {
        TMailSenderOptions options;
        // The certificate is self-signed, so it serves as its own authority: naming it here is
        // what lets the TLS handshake succeed.
        options.CaFile = cert();
        options.ConnectTimeout = 5s;
        options.TotalTimeout = 20s;
        return options;
    }

    // Sends one small mail straight through TSmtpMailSender, past the factory, and returns the
    // result text that the sender writes into its last argument.
    static std::string sendWith(const TMailSenderOptions& options, int port, const std::string& password,
                                const std::string& to = "guest@guest.test") {
        std::string result;
        TSmtpMailSender(options).SendMail("127.0.0.1", port, kUser, password, to, "", "", "Test", "Body", "", result);
        return result;
    }

    static inline std::string skipReason_;
    static inline std::unique_ptr<testsupport::TempDir> certDir_;
    testsupport::TempDir work_;
};

TEST_F(EmailTest, DeliversHeadersBodyAndPdfAttachmentOverStartTls) {
    SmtpPeer peer(cert(), key(), "starttls");
    ASSERT_TRUE(peer.started()) << peer.failure();

    // Every byte value, so that a text-mode or truncating encoding shows.
    std::string pdf = "%PDF-1.4\n";
    // Includes 0, CR and LF. Adding single characters keeps the zero byte, which a C string would
    // end at.
    for (int b = 0; b < 256; ++b) pdf += static_cast<char>(b);
    pdf += "\n%%EOF\n";
    const fs::path attachment = work_.path() / "Invoice_1207.pdf";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the mail reads it.
    std::ofstream(attachment, std::ios::binary) << pdf;

    TMail Mail;
    Mail.Host = "127.0.0.1";
    Mail.Port = peer.port();
    Mail.CC = "Night Manager <night@hotel.test>";
    Mail.BCC = "audit@hotel.test";
    // Long enough to need several encoded words, with two-byte letters across their borders.
    const std::string subject = "تفاصيل المغادرة - Checkout Details - فاتورة رقم 1207";
    // Mixes the line ends \n\r, \r\n and a double blank. The peer must see each line end as one
    // \r\n and the blanks untouched.
    const std::string body = "عزيزى  المدير : \n\rInvoice no. :1207\n\rالنزيل  :محمد\r\nlast line";

    const TMailSenderFactory previous =
        SetMailSenderFactory([] { return std::make_unique<TSmtpMailSender>(trustingPeer()); });
    const std::string result = SendMailWithSettings(Mail, kUser, kPassword, "manager@hotel.test; owner@hotel.test",
                                                    subject, body, attachment.string());
    // Put back before the first assertion, because a failing ASSERT leaves the function and later
    // tests would then keep this factory.
    SetMailSenderFactory(previous);

    ASSERT_EQ(result, kMailSentResult);
    const std::optional<nlohmann::json> got = peer.message(1);
    ASSERT_TRUE(got);
    const nlohmann::json& headers = (*got)["headers"];
    EXPECT_EQ((*got)["defects"], nlohmann::json::array());
    EXPECT_EQ((*got)["mail_from"], kUser);
    // The envelope names the To addresses first, then CC, then BCC. The display name "Night
    // Manager" is dropped, leaving the bare address.
    EXPECT_EQ((*got)["rcpt_tos"],
              (nlohmann::json{"manager@hotel.test", "owner@hotel.test", "night@hotel.test", "audit@hotel.test"}));
    EXPECT_EQ(headers["From"], kUser);
    EXPECT_EQ(headers["To"], "manager@hotel.test, owner@hotel.test");
    EXPECT_EQ(headers["Cc"], "night@hotel.test");
    EXPECT_FALSE(headers.contains("Bcc"));
    EXPECT_TRUE(headers.contains("Date"));
    EXPECT_TRUE(headers.contains("Message-ID"));
    EXPECT_EQ(headers["Subject"], subject);
    EXPECT_EQ((*got)["body"].get<std::string>(), "عزيزى  المدير : \r\nInvoice no. :1207\r\nالنزيل  :محمد\r\nlast line");

    ASSERT_EQ((*got)["attachments"].size(), 1u);
    const nlohmann::json& part = (*got)["attachments"][0];
    EXPECT_EQ(part["filename"], "Invoice_1207.pdf");
    EXPECT_EQ(part["content_type"], "application/pdf");
    EXPECT_EQ(readFile(part["file"].get<std::string>()), pdf);
}

TEST_F(EmailTest, RefusedMailsSayWhyAndNeverShowThePassword) {
    SmtpPeer peer(cert(), key(), "starttls");
    ASSERT_TRUE(peer.started()) << peer.failure();
    TMailSenderOptions untrusting = trustingPeer();
    // With no CA file nothing vouches for the self-signed certificate, so this sender must give up
    // even though the password is right.
    untrusting.CaFile.clear();

    struct Case {
        const char* name;
        TMailSenderOptions options;
        std::string password;
        std::string to;
    };
    // Each case spoils one thing and keeps the rest valid. In the last, the address holds a line
    // break, which would start an SMTP command of its own if it were passed on as it stands.
    const Case cases[] = {
        {"wrong password", trustingPeer(), "not-the-password", "guest@guest.test"},
        {"self-signed certificate not trusted", untrusting, kPassword, "guest@guest.test"},
        {"address with a line break", trustingPeer(), kPassword, "guest@guest.test\r\nRCPT TO:<x@evil.test>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = sendWith(c.options, peer.port(), c.password, c.to);
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with the failure words.
        EXPECT_EQ(result.rfind(kMailNotSentResult, 0), 0u) << result;
        EXPECT_GT(result.size(), std::string(kMailNotSentResult).size() + 3) << "no reason given";
        EXPECT_EQ(result.find(c.password), std::string::npos) << result;
    }
    // One peer serves all the cases, so this single check covers every one of them.
    EXPECT_FALSE(peer.receivedAny());
}

TEST_F(EmailTest, UnreachableServerFailsWithinTheTimeouts) {
    SilentListener silent;
    TMailSenderOptions options = trustingPeer();
    options.ConnectTimeout = 2s;
    options.TotalTimeout = 2s;
    // The two ports fail differently: the closed one refuses the connection, while the silent one
    // accepts it and sends no greeting, so only a timeout can end the wait.
    for (const int port : {closedPort(), silent.port()}) {
        SCOPED_TRACE(port);
        const auto start = std::chrono::steady_clock::now();
        const std::string result = sendWith(options, port, kPassword);
        // Far above the 2 second limits, to allow for a slow machine, yet short enough to show a
        // sender that hangs.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
        EXPECT_EQ(result.rfind(kMailNotSentResult, 0), 0u) << result;
    }
}

TEST_F(EmailTest, ImplicitTlsDelivers) {
    SmtpPeer peer(cert(), key(), "implicit");
    ASSERT_TRUE(peer.started()) << peer.failure();

    // Calls net::sendMail directly, without TSmtpMailSender, so that the security mode can be
    // chosen here: TLS starts with the connection instead of after a STARTTLS command.
    net::SmtpServer server;
    server.host = "127.0.0.1";
    server.port = peer.port();
    server.security = net::SmtpSecurity::ImplicitTls;
    server.user = kUser;
    server.password = kPassword;
    server.caFile = cert();
    net::MailMessage message;
    message.from = kUser;
    message.to = {"guest@guest.test"};
    message.subject = "Reservation Details";
    message.body = "شكرا";

    const net::MailResult result = net::sendMail(server, message);
    ASSERT_TRUE(result) << result.error;
    const std::optional<nlohmann::json> got = peer.message(1);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["headers"]["Subject"], "Reservation Details");
    EXPECT_EQ((*got)["body"].get<std::string>(), "شكرا");
}

}  // namespace
