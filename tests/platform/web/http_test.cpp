#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/web/server.h"
#include "platform/web/web.h"

namespace {

using web::Json;
namespace fs = std::filesystem;

// A bare TCP connection to the server, for what no well-behaved client sends.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return connected_; }
    void send(std::string_view text) { (void)!::write(fd_, text.data(), text.size()); }
    // What the server sent within the wait; empty when it sent nothing.
    std::string receive(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
        char buf[4096];
        auto n = ::read(fd_, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    // Whether the server closed the connection within the wait (what it sent before is skipped).
    bool closedWithin(std::chrono::milliseconds wait) {
        auto end = std::chrono::steady_clock::now() + wait;
        char buf[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
            if (::read(fd_, buf, sizeof buf) <= 0) return true;
        }
        return false;
    }

private:
    int fd_;
    bool connected_ = false;
};

// A self-signed certificate and its key, written as PEM files.
void writeCertificate(const fs::path& cert, const fs::path& key) {
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, pkey);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    X509_sign(x, pkey, EVP_sha256());
    FILE* f = std::fopen(cert.c_str(), "w");
    PEM_write_X509(f, x);
    std::fclose(f);
    f = std::fopen(key.c_str(), "w");
    PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(x);
    EVP_PKEY_free(pkey);
}

// What a handler may wait on that the server does not own (a pool of connections, a queue).
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> entered{false};
    void let() {
        {
            std::lock_guard lk(mu);
            open = true;
        }
        cv.notify_all();
    }
};
Gate gHold;

// What the page's handler handed out of its presence (WebSession::presence), for the test to ask.
struct Presence {
    std::mutex mu;
    web::PagePresence page;
    bool goneFor(std::chrono::milliseconds quiet) {
        std::lock_guard lk(mu);
        return page.goneFor(quiet);
    }
    web::PagePresence::State state(std::chrono::milliseconds quiet) {
        std::lock_guard lk(mu);
        return page.state(quiet);
    }
};
Presence gPresence;

// Clicks that wait for their turn without a thread, as a login waits for its check, under the name
// typed: the server taking the page's room tells such a click to come back; the test lets the rest go.
struct Turns {
    std::mutex mu;
    std::vector<web::Resumption> waiting;
    std::vector<std::shared_ptr<std::stop_callback<std::function<void()>>>> onLeave;
    void add(web::Resumption later, std::shared_ptr<std::stop_callback<std::function<void()>>> leave) {
        std::lock_guard lk(mu);
        waiting.push_back(std::move(later));
        onLeave.push_back(std::move(leave));
    }
    std::size_t count() {
        std::lock_guard lk(mu);
        return waiting.size();
    }
    // Waits for that many clicks to have begun waiting; false when they did not within half a minute.
    bool reach(std::size_t n) {
        for (int i = 0; i < 3000 && count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return count() >= n;
    }
    void letAllGo() {
        std::vector<web::Resumption> all;
        {
            std::lock_guard lk(mu);
            all = std::move(waiting);
            waiting.clear();
            onLeave.clear();
        }
        for (auto& later : all) {
            try {
                later.resume({});
            } catch (const std::logic_error&) {
                // It went on already, told to come back.
            }
        }
    }
};
Turns gTurns;

// Shown modally with a callback, as the login dialog is; Sure? asks inside its handler.
class TSignIn : public web::Form {
public:
    web::Edit& edName = add<web::Edit>("edName");
    web::Label& lblTyped = add<web::Label>("lblTyped");
    web::Button& btnOk = add<web::Button>("btnOk", "OK");
    web::Button& btnSure = add<web::Button>("btnSure", "Sure?");

    TSignIn() {
        edName.onChange = [this] { lblTyped.setCaption(edName.text()); };
        btnOk.onClick = [this] { close(web::mrOk); };
        btnSure.onClick = [this] { lblTyped.setCaption(web::ask("Sure?") == web::mrYes ? "sure" : "not sure"); };
    }
};

class TDemo : public web::Form {
public:
    web::Label& lblOut = add<web::Label>("lblOut");
    web::Button& btnReport = add<web::Button>("btnReport", "Report");
    web::Button& btnFail = add<web::Button>("btnFail", "Fail");
    web::Button& btnRestart = add<web::Button>("btnRestart", "Restart");
    web::Button& btnCookie = add<web::Button>("btnCookie", "Cookie");
    web::FileUpload& upLogo = add<web::FileUpload>("upLogo", "Logo");
    web::Button& btnLogin = add<web::Button>("btnLogin", "Login");
    web::Edit& edUser = add<web::Edit>("edUser");
    web::Button& btnLoginClerk = add<web::Button>("btnLoginClerk", "Login as the clerk");
    web::Button& btnSlow = add<web::Button>("btnSlow", "Slow");
    web::Button& btnHideLogo = add<web::Button>("btnHideLogo", "Hide logo");
    web::Button& btnAddress = add<web::Button>("btnAddress", "Address");
    web::Button& btnAsk = add<web::Button>("btnAsk", "Ask");
    web::Button& btnHold = add<web::Button>("btnHold", "Hold");
    web::Button& btnSignIn = add<web::Button>("btnSignIn", "Sign in");
    web::Button& btnProve = add<web::Button>("btnProve", "Prove");
    web::Button& btnDevice = add<web::Button>("btnDevice", "Device");
    web::Button& btnHandOver = add<web::Button>("btnHandOver", "Hand over");
    web::Button& btnPresence = add<web::Button>("btnPresence", "Presence");
    web::Button& btnWaitTurn = add<web::Button>("btnWaitTurn", "Wait for the turn");

    TDemo() {
        setFullPage(true);
        btnReport.onClick = [this] {
            auto& s = web::session();
            auto file = s.filePath("R-120000.000.pdf");
            std::ofstream(file) << "%PDF-1.7 secret of " << s.id();
            s.download(file);
            lblOut.setCaption("made");
        };
        btnFail.onClick = [] { throw std::logic_error("boom"); };
        btnRestart.onClick = [] { web::session().restart(); };
        btnCookie.onClick = [this] { lblOut.setCaption("db=" + web::session().cookie("CurrentDBName")); };
        // As the typed user, else as a user of its own; or every page the one clerk.
        btnLogin.onClick = [this] {
            static std::atomic<int> users{0};
            logIn(edUser.text().empty() ? "user " + std::to_string(++users) : edUser.text());
        };
        btnLoginClerk.onClick = [this] { logIn("clerk"); };
        // Progress first, then the end a little later, when no request waits for it.
        btnSlow.onClick = [this] {
            lblOut.setCaption("working");
            web::flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            lblOut.setCaption("done");
        };
        btnHideLogo.onClick = [this] { upLogo.setVisible(false); };
        btnAddress.onClick = [this] { lblOut.setCaption(web::session().clientAddress()); };
        btnHold.onClick = [this] {
            gHold.entered = true;
            std::unique_lock lk(gHold.mu);
            gHold.cv.wait_for(lk, std::chrono::minutes(10), [] { return gHold.open; });
            lblOut.setCaption(gHold.open ? "let go" : "timed out");
        };
        btnAsk.onClick = [this] { web::confirm("Go on?", [this](int) { lblOut.setCaption("answered"); }); };
        btnSignIn.onClick = [this] {
            web::showModal(web::create<TSignIn>(), [this](TSignIn& box, int result) {
                lblOut.setCaption(result == web::mrOk ? "hello " + box.edName.text() : "cancelled");
            });
        };
        btnProve.onClick = [] { web::session().setProven(); };
        // A cookie no script of the page reads; the next click shows what the browser sent of it.
        btnDevice.onClick = [this] {
            lblOut.setCaption("device=" + web::session().cookie("vwd_test"));
            web::session().setServerCookie("vwd_test", "v1.signed-for_sara", std::chrono::hours(1));
        };
        btnHandOver.onClick = [] { web::session().restart(Json{{"note", "for sara"}}); };
        btnPresence.onClick = [] {
            std::lock_guard lk(gPresence.mu);
            gPresence.page = web::session().presence();
        };
        btnWaitTurn.onClick = [this] {
            const web::Resumption later = web::session().suspend(web::WaitFor{edUser.text(), 0});
            auto leave = std::make_shared<std::stop_callback<std::function<void()>>>(
                web::session().leaveToken(), std::function<void()>([later] {
                    try {
                        later.resume([] { throw web::UserError("Come back in a moment.", "عد بعد قليل."); });
                    } catch (const std::logic_error&) {
                        // The test let it go on already.
                    }
                }));
            gTurns.add(later, std::move(leave));
        };
        upLogo.onUpload = [this](const web::UploadedFile& f) {
            std::ifstream in(f.path);
            std::string body((std::istreambuf_iterator<char>(in)), {});
            lblOut.setCaption(f.path.filename().string() + "|" + std::to_string(f.size) + "|" + f.originalName + "|" +
                              body);
        };
    }

private:
    void logIn(const std::string& account) {
        web::session().logIn(account);
        web::session().renewId();
        lblOut.setCaption("in");
    }
};

struct WebHttp : ::testing::Test {
    fs::path root;
    std::unique_ptr<web::Server> server;
    int port = 0;

    // The server again, with options of a test's own.
    void restartServer(const std::function<void(web::ServerOptions&)>& tweak) {
        server.reset();
        web::ServerOptions opt = options();
        tweak(opt);
        server = std::make_unique<web::Server>(opt);
        port = server->start();
    }

    // The server behind a proxy on the loopback address: X-Forwarded-For names the client.
    void restartBehindProxy(const std::function<void(web::ServerOptions&)>& tweak) {
        restartServer([&](web::ServerOptions& o) {
            o.trustedProxies = {"127.0.0.1"};
            tweak(o);
        });
    }

    web::ServerOptions options() {
        web::ServerOptions opt;
        opt.port = 0;
        opt.host = "127.0.0.1";
        opt.clientFolder = root / "client";
        opt.imageFolders = {{"/Imgs/", root / "start/Imgs"}, {"/files/Graphics/", root / "start/files/Graphics"}};
        opt.cacheFolder = root / "cache";
        opt.uploadLimit = 1024;
        opt.log = [](std::string_view) {};
        opt.module = [](web::WebSession& s) {
            auto& page = web::create<TDemo>();
            page.show();
            if (s.handedOver().contains("note")) page.lblOut.setCaption("handed " + s.handedOver().value("note", ""));
            return std::unique_ptr<web::SessionModule>();
        };
        return opt;
    }

    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        root = fs::temp_directory_path() / ("vw-http-" + std::to_string(randombytes_random()));
        fs::create_directories(root / "client");
        fs::create_directories(root / "start/Imgs");
        fs::create_directories(root / "start/files/Reports");
        std::ofstream(root / "client/index.html") << "<!doctype html><title>t</title>";
        std::ofstream(root / "start/Imgs/LOGO.GIF") << "GIF89a";
        std::ofstream(root / "start/files/Reports/secret.fr3") << "<TfrxReport/>";
        std::ofstream(root / "start/VireltanWeb.ini") << "[Connection]\nPassword=x\n";
        web::ServerOptions opt = options();
        server = std::make_unique<web::Server>(opt);
        port = server->start();
    }
    // A thread gives itself back just after its answer went out.
    std::size_t threadsSettleAt(std::size_t n) {
        for (int i = 0; i < 500 && server->sessionThreadCount() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server->sessionThreadCount();
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A browser: starts its session and remembers the ids of the demo form's controls.
    struct Browser {
        web::HttpClient http;
        std::uint64_t form = 0;
        std::map<std::string, std::uint64_t> ids;
        explicit Browser(int port, bool tls = false) : http("127.0.0.1", port, tls) {}

        Json start() {
            auto r = http.post("/api/start", "{}");
            if (r.status != 200) return Json{{"status", r.status}};
            Json j = Json::parse(r.body);
            // A loaded machine may answer before the page is built: the rest comes by polling, as the
            // page does, and must not be left for the next request to carry.
            for (int polls = 0; j.value("busy", false) && polls < 100; ++polls) {
                Json more = Json::parse(http.post("/api/poll", "{}").body);
                for (auto& op : more["ops"]) j["ops"].push_back(op);
                j["busy"] = more.value("busy", false);
            }
            for (auto& op : j["ops"])
                if (op["op"] == "form") {
                    form = op["form"]["id"];
                    for (auto& c : op["form"]["children"]) ids[c["name"]] = c["id"];
                }
            return j;
        }
        Json click(const std::string& name, std::uint64_t formId = 0, std::uint64_t controlId = 0) {
            return send(clickEvent(name, formId, controlId));
        }
        // The first answer only, busy or not.
        Json clickOnce(const std::string& name) {
            auto r = http.post("/api/event", clickEvent(name, 0, 0).dump());
            return r.status == 200 ? Json::parse(r.body) : Json{{"status", r.status}};
        }
        // The page's sign that its user types: the values typed since its last event, as they stand.
        int typingSign(Json values) {
            return http.post("/api/poll", Json{{"typing", true}, {"values", std::move(values)}}.dump()).status;
        }
        int types(const std::string& text) { return typingSign({{std::to_string(ids.at("edUser")), text}}); }
        Json logInAs(const std::string& user) {
            Json ev = clickEvent("btnLogin", 0, 0);
            ev["values"] = {{std::to_string(ids.at("edUser")), user}};
            return send(ev);
        }
        Json clickEvent(const std::string& name, std::uint64_t formId, std::uint64_t controlId) {
            return {{"form", formId ? formId : form},
                    {"control", controlId ? controlId : ids.at(name)},
                    {"event", "click"}};
        }
        // Polls while the answer says the session is still busy, as the page does, and returns all
        // operations together: a loaded machine may answer before the handler has ended.
        Json send(const Json& ev) {
            auto r = http.post("/api/event", ev.dump());
            if (r.status != 200) return Json{{"status", r.status}};
            Json all = Json::parse(r.body);
            for (int polls = 0; all.value("busy", false) && polls < 100; ++polls) {
                auto p = http.post("/api/poll", "{}");
                if (p.status != 200) return Json{{"status", p.status}};
                Json more = Json::parse(p.body);
                for (auto& op : more["ops"]) all["ops"].push_back(op);
                all["busy"] = more.value("busy", false);
            }
            return all;
        }
    };
    // A browser at `address`, as the proxy of restartBehindProxy names it, with cookies of its own.
    std::unique_ptr<Browser> from(const std::string& address, const std::map<std::string, std::string>& cookies = {}) {
        auto b = std::make_unique<Browser>(port);
        b->http.headers = {{"X-Forwarded-For", address}};
        for (const auto& [name, value] : cookies) b->http.cookies()[name] = value;
        return b;
    }
};

std::string findUrl(const Json& answer, const std::string& op) {
    for (auto& o : answer["ops"])
        if (o["op"] == op) return o["url"];
    return {};
}

// The caption of the demo page's label as an answer shows it: in the page sent whole, or changed.
std::string labelOf(const Json& answer) {
    std::string out;
    for (auto& o : answer["ops"]) {
        if (o["op"] == "form")
            for (auto& c : o["form"]["children"])
                if (c.value("name", "") == "lblOut") out = c["props"].value("caption", "");
        if (o["op"] == "update")
            for (auto& c : o["controls"])
                if (c["props"].contains("caption")) out = c["props"]["caption"];
    }
    return out;
}

std::string caption(const Json& answer) {
    for (auto& o : answer["ops"])
        if (o["op"] == "update")
            for (auto& c : o["controls"])
                if (c["props"].contains("caption")) return c["props"]["caption"];
    return {};
}

TEST_F(WebHttp, SessionsDoNotSeeEachOthersFormsOrFiles) {
    Browser a(port), b(port);
    a.start();
    b.start();
    ASSERT_NE(a.http.cookies()["vwsid"], b.http.cookies()["vwsid"]);
    EXPECT_EQ(a.http.cookies()["vwsid"].size(), 64u);
    EXPECT_EQ(server->sessionCount(), 2u);

    std::string url = findUrl(a.click("btnReport"), "download");
    ASSERT_FALSE(url.empty());
    auto own = a.http.get(url);
    EXPECT_EQ(own.status, 200);
    EXPECT_NE(own.body.find("secret of"), std::string::npos);
    EXPECT_EQ(b.http.get(url).status, 404);
    web::HttpClient anonymous("127.0.0.1", port);
    EXPECT_EQ(anonymous.get(url).status, 404);

    // B naming A's form and button does nothing to A.
    Json forged = b.click("", a.form, a.ids["btnReport"]);
    EXPECT_TRUE(forged["ops"].empty());
}

TEST_F(WebHttp, PostsWithoutTheGuardHeaderAreRefused) {
    Browser a(port);
    a.start();
    for (const char* path : {"/api/start", "/api/event", "/api/poll", "/api/upload"})
        EXPECT_EQ(a.http.post(path, "{}", false).status, 403) << path;
}

TEST_F(WebHttp, SetCookieHeaderIsHttpOnlyAndStrict) {
    web::HttpClient http("127.0.0.1", port);
    auto r = http.post("/api/start", "{}");
    auto it = r.headers.find("Set-Cookie");
    ASSERT_NE(it, r.headers.end());
    EXPECT_NE(it->second.find("HttpOnly"), std::string::npos);
    EXPECT_NE(it->second.find("SameSite=Strict"), std::string::npos);
    EXPECT_NE(it->second.find("Path=/"), std::string::npos);
}

TEST_F(WebHttp, AnUnknownSessionGetsAFreshOne) {
    Browser a(port);
    a.http.cookies()["vwsid"] = std::string(64, 'a');
    Json ev = a.click("x", 1, 2);
    ASSERT_EQ(ev["ops"].size(), 1u);
    EXPECT_EQ(ev["ops"][0]["op"], "restart");
    a.start();
    EXPECT_NE(a.http.cookies()["vwsid"], std::string(64, 'a'));
    EXPECT_NE(a.form, 0u);
}

// A page whose session is gone is told so, unlike a restart the program asks for, with the mark of
// the server's run: another mark than its page started with says the server started again.
TEST_F(WebHttp, AGoneSessionIsToldApartAndARestartedServerByItsMark) {
    Browser a(port), b(port);
    const std::string run = a.start().value("server", std::string());
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(b.start().value("server", std::string()), run) << "one mark for the whole run";

    const Json ops = b.click("btnRestart")["ops"];
    EXPECT_NE(std::find(ops.begin(), ops.end(), Json{{"op", "restart"}}), ops.end())
        << "the page follows the program's restart at once: " << ops.dump();

    restartServer([](web::ServerOptions&) {});
    Browser again(port);  // the same page, its cookie of the earlier run
    again.http.cookies()["vwsid"] = a.http.cookies()["vwsid"];
    for (const char* path : {"/api/event", "/api/poll"}) {
        auto r = again.http.post(path, a.clickEvent("btnReport", 0, 0).dump());
        ASSERT_EQ(r.status, 200) << path;
        const Json op = Json::parse(r.body)["ops"][0];
        EXPECT_EQ(op.value("op", ""), "restart") << path;
        EXPECT_EQ(op.value("ended", ""), "unknown") << path;
        EXPECT_NE(op.value("server", run), run) << path;
    }
}

TEST_F(WebHttp, RestartEndsTheSessionAndTheNextPageStartsAnew) {
    Browser a(port);
    a.start();
    std::string old = a.http.cookies()["vwsid"];
    Json ans = a.click("btnRestart");
    ASSERT_FALSE(ans["ops"].empty());
    EXPECT_EQ(ans["ops"].back()["op"], "restart");
    EXPECT_EQ(a.click("btnReport")["ops"][0]["op"], "restart");
    a.start();
    EXPECT_NE(a.http.cookies()["vwsid"], old);
}

TEST_F(WebHttp, AStoppingServerFirstLetsGoOfWhatItsHandlersWaitFor) {
    int calls = 0;
    restartServer([&](web::ServerOptions& o) {
        o.onStopping = [&] {
            ++calls;
            gHold.let();
        };
    });
    Browser a(port);
    a.start();
    std::thread clerk([&] { a.clickOnce("btnHold"); });
    while (!gHold.entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Without the hook the stop would wait for the handler's ten minutes.
    server->stop();
    EXPECT_EQ(calls, 1);
    server.reset();  // its connections close with it, and the clerk's request ends
    clerk.join();
    EXPECT_EQ(calls, 1) << "once, however often the server is stopped";
}

// A page that asks while the server is on its way down is told the server stopped, not that its
// session stood idle: it then waits for the server and offers the login once it is back.
TEST_F(WebHttp, APageAskingWhileTheServerStopsIsToldItStopped) {
    Json told;
    std::unique_ptr<Browser> a;
    restartServer([&](web::ServerOptions& o) {
        o.onStopping = [&] { std::thread([&] { told = a->clickOnce("btnReport"); }).join(); };
    });
    a = std::make_unique<Browser>(port);
    a->start();
    server->stop();
    ASSERT_FALSE(told["ops"].empty()) << told.dump();
    EXPECT_EQ(told["ops"][0]["op"], "restart");
    EXPECT_EQ(told["ops"][0]["ended"], "stopped");
}

TEST_F(WebHttp, IdleSessionsEnd) {
    Browser a(port);
    a.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server->setSessionTimeout(std::chrono::milliseconds(10));
    server->reapIdleSessions();
    EXPECT_EQ(server->sessionCount(), 0u);
    EXPECT_EQ(a.click("btnReport")["ops"][0]["op"], "restart");
}

TEST_F(WebHttp, AThrowingHandlerLeavesServerAndSessionRunning) {
    Browser a(port);
    a.start();
    Json ans = a.click("btnFail");
    bool shown = false;
    for (auto& o : ans["ops"])
        if (o["op"] == "message" && o["text"] == "Unexpected error: boom") shown = true;
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption(a.click("btnReport")), "made");
}

TEST_F(WebHttp, OnlyTheClientAndTheNamedImageFoldersAreServed) {
    web::HttpClient http("127.0.0.1", port);
    EXPECT_EQ(http.get("/").status, 200);
    EXPECT_EQ(http.get("/Imgs/LOGO.GIF").body, "GIF89a");
    for (const char* path :
         {"/files/Reports/secret.fr3", "/VireltanWeb.ini", "/Imgs/../VireltanWeb.ini", "/Imgs/%2e%2e/VireltanWeb.ini",
          "/files/Graphics/../Reports/secret.fr3", "/../start/VireltanWeb.ini", "/api/file/x/y", "/Imgs/"})
        EXPECT_EQ(http.get(path).status, 404) << path;
}

TEST_F(WebHttp, CookiesOfTheRequestReachTheHandler) {
    Browser a(port);
    a.start();
    a.http.cookies()["CurrentDBName"] = "Hotel%201";
    EXPECT_EQ(caption(a.click("btnCookie")), "db=Hotel 1");
}

TEST_F(WebHttp, UploadsGetAServerMadeNameInsideTheSessionFolder) {
    Browser a(port);
    a.start();
    // A visitor who has not logged in sends no file.
    EXPECT_EQ(a.http.upload(a.form, a.ids["upLogo"], "x.png", "picture").status, 403);
    a.click("btnLogin");
    // Only an upload control of a form the session shows takes a file.
    EXPECT_EQ(a.http.upload(a.form, a.ids["btnReport"], "x.png", "picture").status, 403);
    EXPECT_EQ(a.http.upload(a.form + 100000, a.ids["upLogo"], "x.png", "picture").status, 403);
    Browser b(port);
    b.start();
    b.click("btnLogin");
    EXPECT_EQ(b.http.upload(a.form, a.ids["upLogo"], "x.png", "picture").status, 403);

    auto r = a.http.upload(a.form, a.ids["upLogo"], "../../evil name.PNG", "picture");
    ASSERT_EQ(r.status, 200);
    std::string shown = caption(Json::parse(r.body));
    auto bar = shown.find('|');
    ASSERT_NE(bar, std::string::npos);
    std::string stored = shown.substr(0, bar);
    EXPECT_EQ(stored.size(), 32u + 4u);  // 32 hex digits and ".png"
    EXPECT_TRUE(stored.ends_with(".png"));
    EXPECT_EQ(shown.substr(bar), "|7|../../evil name.PNG|picture") << "the size is what arrived";
    // The handler copies what it keeps: the file itself is gone once it returned.
    for (const auto& e : fs::recursive_directory_iterator(root / "cache"))
        EXPECT_NE(e.path().filename(), stored) << "left behind: " << e.path();

    EXPECT_EQ(a.http.upload(a.form, a.ids["upLogo"], "big.png", std::string(2048, 'x')).status, 413);
    // A control the page no longer shows takes nothing.
    a.click("btnHideLogo");
    EXPECT_EQ(a.http.upload(a.form, a.ids["upLogo"], "x.png", "picture").status, 403);
}

TEST_F(WebHttp, HostileBodiesAreRefusedWithAShortReason) {
    Browser a(port);
    a.start();
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    struct Case {
        std::string body;
        const char* reason;
    } cases[] = {
        {deep, "nested too deeply"},
        {"{\"event\":{\"a\":" + deep + "}}", "nested too deeply"},
        {"{\"event\":", "not JSON"},
        {"[1]", "not an object"},
        {R"({"event":"click","form":"1","control":2})", "bad number field"},
        {R"({"event":"click","form":-1,"control":2})", "bad number field"},
        {R"({"event":5,"form":1,"control":2})", "bad event name"},
        {R"({"event":"click","form":1,"control":2,"values":{"x":1}})", "bad values"},
        {R"({"event":"click","form":1,"control":2,"values":{"1":{"a":1}}})", "bad values"},
        {R"({"event":"click","form":1,"control":2,"args":[]})", "bad args"},
        {R"({"event":"click"})", "no form or control"},
    };
    for (const auto& c : cases) {
        auto r = a.http.post("/api/event", c.body);
        EXPECT_EQ(r.status, 400) << c.reason;
        EXPECT_EQ(r.body, c.reason);
    }
    // The session and the server carry on.
    EXPECT_EQ(caption(a.click("btnCookie")), "db=");
}

// A browser whose cookies for the host outgrew the header the server reads is told what to do, and the
// server goes on.
TEST_F(WebHttp, AnOversizedHeaderIsAnsweredWithWhatToDo) {
    Browser a(port);
    a.http.cookies()["other_app"] = std::string(20 * 1024, 'x');
    for (const char* path : {"/", "/api/start"}) {
        auto r = std::string(path) == "/" ? a.http.get(path) : a.http.post(path, "{}");
        EXPECT_EQ(r.status, 431) << path;
        EXPECT_NE(r.body.find("Delete the cookies of this site"), std::string::npos) << r.body;
    }
    Browser b(port);
    EXPECT_FALSE(b.start()["ops"].empty());
}

TEST_F(WebHttp, BodyLimitsHoldWhateverTheTransferEncoding) {
    Browser a(port);
    a.start();
    std::string chunked =
        "POST /api/event HTTP/1.1\r\nHost: x\r\nX-VW-Request: 1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string chunk(64 * 1024, ' ');
    for (int i = 0; i < 20; ++i) chunked += "10000\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(a.http.raw(chunked).status, 413);
    // A declared length past the limit is refused before the body is read.
    EXPECT_EQ(a.http.raw("POST /api/event HTTP/1.1\r\nHost: x\r\nX-VW-Request: 1\r\nContent-Length: 50000000\r\n\r\n{}")
                  .status,
              413);
    EXPECT_EQ(caption(a.click("btnCookie")), "db=");
}

TEST_F(WebHttp, FilesGoOutWholeWhateverRangesAreAsked) {
    std::string ranges = "bytes=0-0";
    for (int i = 0; i < 2000; ++i) ranges += ",0-5";
    web::HttpClient http("127.0.0.1", port);
    auto r = http.get("/Imgs/LOGO.GIF", {{"Range", ranges}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "GIF89a");
    EXPECT_EQ(r.header("Accept-Ranges"), "none");
}

TEST_F(WebHttp, IdleAndUnfinishedConnectionsHoldNothing) {
    restartServer([](web::ServerOptions& o) { o.headerTimeout = std::chrono::milliseconds(500); });
    // Far more silent connections than the server has threads.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawConnection>(port));
    RawConnection slow(port);
    slow.send("POST /api/event HTTP/1.1\r\nHost: x\r\nX-VW-Request: 1\r\n");
    Browser a(port);
    a.start();
    EXPECT_EQ(caption(a.click("btnCookie")), "db=");
    // A header that never ends is dropped once its time is up; so is a silent connection.
    EXPECT_TRUE(slow.closedWithin(std::chrono::seconds(10)));
    EXPECT_TRUE(idle.front()->closedWithin(std::chrono::seconds(10)));
}

// A browser that gives up its request while its handler runs closes the connection: the request stops
// waiting at once, not at the long poll's end, its page counts as left at once and as gone once it stays
// silent; a page whose poll waits is there.
TEST_F(WebHttp, ARequestGivenUpStopsWaitingAtOnceAndItsPageCountsAsGone) {
    restartServer([](web::ServerOptions& o) { o.longPoll = std::chrono::seconds(30); });
    Browser page(port);
    page.start();
    page.click("btnPresence");
    EXPECT_FALSE(gPresence.goneFor(std::chrono::seconds(5))) << "heard just now";
    {
        std::lock_guard lk(gHold.mu);
        gHold.open = false;
        gHold.entered = false;
    }
    page.http.giveUpAfter(std::chrono::milliseconds(300));
    EXPECT_EQ(page.clickOnce("btnHold").value("status", 200), 0) << "given up";
    EXPECT_TRUE(gHold.entered);
    using State = web::PagePresence::State;
    bool left = false;
    for (int i = 0; i < 100 && !left; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = gPresence.state(std::chrono::seconds(30)) == State::Left;
    }
    EXPECT_TRUE(left) << "its browser closed the connection";
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gone = gPresence.goneFor(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(gone) << "within five seconds of a thirty-second long poll";

    // The page asks again: a poll that waits for the handler makes it there.
    page.http.giveUpAfter(std::nullopt);
    std::thread poll([&] { page.http.post("/api/poll", "{}"); });
    bool there = false;
    for (int i = 0; i < 100 && !there; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        there = !gPresence.goneFor(std::chrono::milliseconds(0));
    }
    EXPECT_TRUE(there);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(gPresence.goneFor(std::chrono::milliseconds(200))) << "its poll waits";
    EXPECT_EQ(gPresence.state(std::chrono::seconds(30)), State::Asking);
    gHold.let();
    poll.join();
}

TEST_F(WebHttp, WhatAPreviousRunLeftInTheCacheFolderIsRemovedAtStart) {
    fs::create_directories(root / "cache" / "0123abcd");
    std::ofstream(root / "cache" / "0123abcd" / "R-1.pdf") << "old";
    restartServer([](web::ServerOptions&) {});
    EXPECT_FALSE(fs::exists(root / "cache" / "0123abcd"));
}

std::string messageOf(const Json& answer) {
    for (auto& o : answer["ops"])
        if (o["op"] == "message") return o.value("text", std::string());
    return {};
}

// One user holds at most maxSessionsPerUser sessions: his next login ends his page used least lately,
// never one holding work, nor another user's; with all of them holding work it is refused and says so.
TEST_F(WebHttp, AUsersLoginEndsHisIdlePageOrIsRefused) {
    restartServer([](web::ServerOptions& o) {
        o.maxSessionsPerUser = 2;
        o.longPoll = std::chrono::milliseconds(200);  // the held handler's click answers, busy, at once
    });
    std::vector<std::unique_ptr<Browser>> pages;
    auto page = [&] {
        pages.push_back(std::make_unique<Browser>(port));
        pages.back()->start();
        return pages.back().get();
    };
    Browser *first = page(), *second = page(), *other = page(), *third = page();
    for (Browser* b : {first, second}) EXPECT_EQ(caption(b->logInAs("sara")), "in");
    EXPECT_EQ(caption(other->logInAs("omar")), "in");
    EXPECT_EQ(caption(third->logInAs("sara")), "in");
    Json ended = first->click("btnCookie");
    EXPECT_EQ(ended["ops"][0]["op"], "restart");
    EXPECT_EQ(ended["ops"][0]["ended"], "replaced");
    for (Browser* b : {second, other, third}) EXPECT_EQ(caption(b->click("btnCookie")), "db=");
    EXPECT_EQ(server->sessionCount(), 3u);

    // Both of hers at work: a question open in one, a handler running in the other.
    second->clickOnce("btnAsk");
    {
        std::lock_guard lk(gHold.mu);
        gHold.open = false;
        gHold.entered = false;
    }
    third->clickOnce("btnHold");
    while (!gHold.entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Browser* fourth = page();
    Json refused = fourth->logInAs("sara");
    gHold.let();
    EXPECT_EQ(messageOf(refused).rfind("This user is logged in on 2 other pages, as many as a user may hold, and each "
                                       "of them is open with work in it now",
                                       0),
              0u)
        << refused.dump();
    EXPECT_NE(caption(refused), "in");
    EXPECT_EQ(caption(fourth->click("btnCookie")), "db=") << "the page stays, as nobody";
    EXPECT_EQ(server->sessionCount(), 4u);
}

TEST_F(WebHttp, APageNobodyLoggedInToHoldsNoThreadBetweenItsEvents) {
    std::vector<std::unique_ptr<Browser>> pages;
    for (int i = 0; i < 30; ++i) {
        pages.push_back(std::make_unique<Browser>(port));
        pages.back()->start();
    }
    Browser asking(port), member(port);
    asking.start();
    asking.clickOnce("btnAsk");
    member.start();
    member.click("btnLogin");
    EXPECT_EQ(threadsSettleAt(2), 2u) << "the open question and the logged-in page keep theirs";
    EXPECT_EQ(server->sessionCount(), 32u);
    // A page without a thread takes its next events as before.
    EXPECT_EQ(caption(pages[3]->click("btnAddress")), "127.0.0.1");
    EXPECT_EQ(caption(pages[3]->click("btnCookie")), "db=");
    EXPECT_EQ(threadsSettleAt(2), 2u);
    // Ended without a thread, a page still frees its folder.
    server.reset();
    EXPECT_TRUE(fs::is_empty(root / "cache"));
}

// A waiting login dialog costs no thread: nothing runs while it is open, and its next events
// (typing, OK) start one again. A handler that waits inside an event for an answer keeps its.
TEST_F(WebHttp, APageNobodyLoggedInToHoldsNoThreadWhileAModalFormWaits) {
    Browser page(port);
    page.start();
    std::uint64_t box = 0;
    std::map<std::string, std::uint64_t> ids;
    Json shown = page.click("btnSignIn");
    for (auto& op : shown["ops"])
        if (op["op"] == "form" && op["form"]["id"] != page.form) {
            box = op["form"]["id"];
            for (auto& c : op["form"]["children"]) ids[c["name"]] = c["id"];
        }
    ASSERT_NE(box, 0u);
    EXPECT_EQ(threadsSettleAt(0), 0u) << "the modal form is open, no handler runs";

    Json typed = page.send({{"form", box},
                            {"control", ids["edName"]},
                            {"event", "change"},
                            {"values", {{std::to_string(ids["edName"]), "sara"}}}});
    EXPECT_EQ(caption(typed), "sara");
    EXPECT_EQ(threadsSettleAt(0), 0u);

    // Given back inside ask(), the handler would find no answer and go on as "not sure".
    std::uint64_t question = 0;
    Json asked = page.click("", box, ids["btnSure"]);
    for (auto& op : asked["ops"])
        if (op["op"] == "message") question = op["id"];
    ASSERT_NE(question, 0u);
    EXPECT_EQ(server->sessionThreadCount(), 1u);
    EXPECT_EQ(caption(page.send({{"event", "dialog"}, {"dialog", question}, {"result", web::mrYes}})), "sure");

    EXPECT_EQ(caption(page.click("", box, ids["btnOk"])), "hello sara");
    EXPECT_EQ(threadsSettleAt(0), 0u);
}

TEST_F(WebHttp, AnonymousSessionsEndSoonerThanLoggedInOnes) {
    // Long enough that the server's own reaping cannot take the member before the login, however
    // loaded the machine.
    restartServer([](web::ServerOptions& o) { o.anonymousTimeout = std::chrono::milliseconds(1000); });
    Browser anonymous(port), member(port);
    anonymous.start();
    member.start();
    member.click("btnLogin");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    server->reapIdleSessions();
    EXPECT_EQ(server->sessionCount(), 1u);
    EXPECT_EQ(anonymous.click("btnCookie")["ops"][0]["op"], "restart");
    EXPECT_EQ(caption(member.click("btnCookie")), "db=");
}

TEST_F(WebHttp, UploadsOfASessionAreBoundedInAll) {
    restartServer([](web::ServerOptions& o) { o.sessionUploadLimit = 1500; });
    Browser a(port);
    a.start();
    a.click("btnLogin");
    EXPECT_EQ(a.http.upload(a.form, a.ids["upLogo"], "a.png", std::string(1000, 'x')).status, 200);
    // Its file went with the handler, and its share of the total with it.
    EXPECT_EQ(a.http.upload(a.form, a.ids["upLogo"], "b.png", std::string(1000, 'x')).status, 200);
}

// Bodies on their way go to files: what has ARRIVED counts against the server's budget and the
// session's share of it, so an announced length holds nothing, a session fills no more than its
// share, and an upload that stops sending lets go of it.
TEST_F(WebHttp, UploadsOnTheirWayCountWhatHasArrivedWithinTheSessionsShare) {
    restartServer([](web::ServerOptions& o) {
        o.uploadLimit = 1000;
        o.sessionUploadBytesInFlight = 1000;
        o.uploadBytesInFlight = 2200;
        o.bodyTimeout = std::chrono::milliseconds(2500);
    });
    auto stalled = [&](Browser& who, std::size_t length, std::size_t sent) {
        auto c = std::make_unique<RawConnection>(port);
        c->send("POST /api/upload?form=" + std::to_string(who.form) + "&control=" + std::to_string(who.ids["upLogo"]) +
                "&name=s.png HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: vwsid=" + who.http.cookies()["vwsid"] + "\r\n" +
                web::kGuardHeader + ": 1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
                std::string(sent, 'x'));
        return c;
    };
    auto status = [](RawConnection& c) {
        std::string answer = c.receive(std::chrono::milliseconds(300));
        return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
    };
    std::vector<std::unique_ptr<Browser>> pages;
    auto page = [&]() -> Browser& {
        pages.push_back(std::make_unique<Browser>(port));
        pages.back()->start();
        pages.back()->click("btnLogin");
        return *pages.back();
    };
    // A session's uploads fill no more than its share, counted as their bytes come.
    Browser& a = page();
    auto one = stalled(a, 900, 100);
    EXPECT_EQ(status(*one), 0) << "on its way";
    auto two = stalled(a, 800, 700);
    EXPECT_EQ(status(*two), 0) << "both fit in the share as they stand";
    one->send(std::string(300, 'x'));
    EXPECT_EQ(status(*one), 503) << "past the session's share as its bytes came";
    auto three = stalled(a, 200, 100);
    EXPECT_EQ(status(*three), 0);
    EXPECT_EQ(status(*stalled(a, 10, 1)), 503) << "a third of one session";

    // A closed connection's bytes go as the server notices.
    auto uploadsWhole = [&](Browser& who) {
        int got = 0;
        for (int i = 0; i < 200 && got != 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            got = who.http.upload(who.form, who.ids["upLogo"], "w.png", std::string(1000, 'w')).status;
        }
        return got == 200;
    };
    one.reset();
    two.reset();
    three.reset();
    EXPECT_TRUE(uploadsWhole(a));

    // Announcing a length holds nothing: sessions that announce a whole file and stall leave room
    // for a whole file of another; bytes that came do count.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(stalled(page(), 1000, 1));
        EXPECT_EQ(status(*held.back()), 0);
    }
    Browser& d = page();
    EXPECT_EQ(d.http.upload(d.form, d.ids["upLogo"], "d.png", std::string(1000, 'd')).status, 200);
    for (Browser* who : {&d, &page()}) {
        held.push_back(stalled(*who, 1000, 900));
        EXPECT_EQ(status(*held.back()), 0);
    }
    EXPECT_EQ(status(*stalled(page(), 1000, 1)), 503) << "no room beside the 1,802 bytes that came";

    // An upload that sends nothing for the body's time-out ends, and its bytes with it.
    EXPECT_TRUE(uploadsWhole(page()));
}

// One clerk's pages together hold no more than his share of the uploads on their way, and an upload
// that sends a byte now and then ends once it falls behind the minimum rate: another user's file
// still goes through, and so, once the trickle ended, does the clerk's.
TEST_F(WebHttp, OneUsersSlowUploadsLeaveRoomForAnothers) {
    restartServer([](web::ServerOptions& o) {
        o.uploadLimit = 1000;
        o.sessionUploadBytesInFlight = 1000;
        o.userUploadBytesInFlight = 1000;
        o.uploadBytesInFlight = 2200;
        o.uploadMinRate = 100;
        o.uploadRateGrace = std::chrono::milliseconds(1000);
    });
    auto stalled = [&](Browser& who, std::size_t sent) {
        auto c = std::make_unique<RawConnection>(port);
        c->send("POST /api/upload?form=" + std::to_string(who.form) + "&control=" + std::to_string(who.ids["upLogo"]) +
                "&name=s.png HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: vwsid=" + who.http.cookies()["vwsid"] + "\r\n" +
                web::kGuardHeader + ": 1\r\nContent-Length: 1000\r\n\r\n" + std::string(sent, 'x'));
        return c;
    };
    auto status = [](RawConnection& c) {
        std::string answer = c.receive(std::chrono::milliseconds(300));
        return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
    };
    std::vector<std::unique_ptr<Browser>> clerk;
    for (int i = 0; i < 4; ++i) {
        clerk.push_back(std::make_unique<Browser>(port));
        clerk.back()->start();
        clerk.back()->click("btnLoginClerk");
    }
    Browser other(port);
    other.start();
    other.click("btnLogin");

    auto trickle = stalled(*clerk[0], 1);
    EXPECT_EQ(status(*trickle), 0) << "on its way";
    // Each page of the clerk would fit in a share of its own; the clerk's share is taken.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (auto& page : clerk) {
        held.push_back(stalled(*page, 900));
        EXPECT_EQ(status(*held.back()), 503);
    }
    EXPECT_EQ(other.http.upload(other.form, other.ids["upLogo"], "o.png", std::string(1000, 'o')).status, 200);

    // A byte every 50 ms is far below the rate: the upload ends well before the body's time-out.
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        trickle->send("x");
        ended = trickle->closedWithin(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended);
    int got = 0;
    for (int i = 0; i < 100 && got != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = clerk[2]->http.upload(clerk[2]->form, clerk[2]->ids["upLogo"], "w.png", std::string(1000, 'w')).status;
    }
    EXPECT_EQ(got, 200) << "the clerk's share came back with the trickle's end";
}

// A body on its way is written to its file as it comes, so that a stalled upload holds disk (bounded
// by the same caps) rather than memory; what its handler never got goes with the connection.
TEST_F(WebHttp, AnUploadOnItsWayIsWrittenToDiskAndRemovedWhenItNeverEnds) {
    Browser a(port);
    a.start();
    a.click("btnLogin");
    auto filesInCache = [&] {
        std::vector<std::uintmax_t> sizes;
        for (auto& e : fs::recursive_directory_iterator(root / "cache"))
            if (e.is_regular_file()) sizes.push_back(e.file_size());
        return sizes;
    };
    auto c = std::make_unique<RawConnection>(port);
    c->send("POST /api/upload?form=" + std::to_string(a.form) + "&control=" + std::to_string(a.ids["upLogo"]) +
            "&name=s.png HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: vwsid=" + a.http.cookies()["vwsid"] + "\r\n" +
            web::kGuardHeader + ": 1\r\nContent-Length: 1000\r\n\r\n" + std::string(600, 'x'));
    std::vector<std::uintmax_t> seen;
    for (int i = 0; i < 500 && seen != std::vector<std::uintmax_t>{600}; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = filesInCache();
    }
    EXPECT_EQ(seen, std::vector<std::uintmax_t>{600});
    c.reset();
    for (int i = 0; i < 500 && !seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = filesInCache();
    }
    EXPECT_TRUE(seen.empty());
    // The next upload of the session goes through whole.
    auto r = a.http.upload(a.form, a.ids["upLogo"], "b.png", std::string(700, 'y'));
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(caption(Json::parse(r.body)).find("|b.png|" + std::string(700, 'y')), std::string::npos);
}

// Pages nobody has logged in to are bound by memory alone: past the bound the one left alone longest
// ends, whatever it typed (its signs carry no weight), and never a proven one. A page told its session
// is gone says what it shows, by form class and control name, and gets a new session with its boxes
// as they were and its event run there; a page that says nothing is told why its session ended.
TEST_F(WebHttp, PagesNobodyLoggedInToAreBoundByMemoryAndMadeAgainFromWhatTheyShow) {
    restartServer([](web::ServerOptions& o) { o.maxAnonymous = 2; });
    Browser typing(port), second(port), third(port);
    typing.start();
    second.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const char* text : {"s", "sa", "sar"}) EXPECT_EQ(typing.types(text), 200);
    third.start();
    EXPECT_EQ(server->sessionCount(), 2u);
    EXPECT_EQ(typing.click("btnCookie")["ops"][0]["op"], "restart") << "typing kept nothing";
    EXPECT_NE(second.click("btnCookie")["ops"][0]["op"], "restart");

    const std::string before = typing.http.cookies()["vwsid"];
    Json ev = typing.clickEvent("btnLogin", 0, 0);
    ev["remake"] = {{"forms", Json::array({{{"cls", "TDemo"}, {"values", {{"edUser", "sara"}, {"btnOk", "x"}}}}})},
                    {"target", {{"cls", "TDemo"}, {"control", "btnLogin"}}}};
    Json remade = typing.send(ev);
    EXPECT_EQ(remade["ops"][0]["op"], "reset") << remade.dump();
    EXPECT_EQ(labelOf(remade), "in") << "the box as it was, the event run on the new page";
    EXPECT_NE(typing.http.cookies()["vwsid"], before);
    EXPECT_FALSE(remade.value("anon", true)) << "logged in now";
    EXPECT_EQ(server->sessionCount(), 2u) << "the remade page took the place of the one left alone longest";
    Browser extra(port);
    extra.start();
    EXPECT_EQ(server->sessionCount(), 3u) << "a logged-in session is no page of the bound";

    for (Browser* b : {&second, &extra}) b->click("btnProve");
    Browser fourth(port);
    EXPECT_EQ(fourth.http.post("/api/start", "{}").status, 503) << "proven pages never make room";

    // A poll of a gone page makes it again too, no event run.
    restartServer([](web::ServerOptions& o) { o.maxAnonymous = 2; });
    Browser gone(port);
    gone.http.cookies()["vwsid"] = std::string(64, 'a');
    auto r = gone.http.post("/api/poll", Json{{"remake", {{"forms", Json::array({{{"cls", "TDemo"}}})}}}}.dump());
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(Json::parse(r.body)["ops"][0]["op"], "reset");
    EXPECT_NE(gone.http.cookies()["vwsid"], std::string(64, 'a'));
    EXPECT_EQ(gone.http.post("/api/poll", R"({"remake": {"forms": "TDemo"}})").status, 400);
}

// A stranger's pages of two networks fill the bound of pages nobody logged in to, each waiting for its
// click's turn while its browser asks for the answer. The page opened before them (ended for room as the
// page left alone longest) makes its login on a page made again; a new browser of another network, and a
// browser that logged in before from the stranger's own network, each get a page and log in: each time
// one waiting page of the network holding most gives way, its click told to come back. A new page of that
// network is refused; a device cookie the stranger copied gets him one page past those, and no second.
TEST_F(WebHttp, AFloodOfWaitingPagesLeavesEveryOtherNetworkAndAKnownBrowserItsPage) {
    std::mutex logMu;
    std::vector<std::string> logs;
    restartBehindProxy([&](web::ServerOptions& o) {
        o.maxAnonymous = 6;
        o.pagesPerDevice = 1;
        o.deviceOf = [](const std::map<std::string, std::string>& cookies) -> std::string {
            auto it = cookies.find("vwd_test");
            return it != cookies.end() && it->second.starts_with("device-") ? it->second : std::string();
        };
        o.log = [&](std::string_view line) {
            std::lock_guard lk(logMu);
            logs.emplace_back(line);
        };
    });
    auto before = from("192.0.2.5");
    before->start();

    // Each flood page's click waits on a thread of its own, asking for its answer as the page does.
    struct Answer {
        std::mutex mu;
        Json json;
    };
    struct FloodPage {
        std::unique_ptr<Browser> browser;
        std::thread asks{};
        std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    };
    struct Flood {
        std::vector<FloodPage> pages;
        ~Flood() {
            gTurns.letAllGo();
            for (FloodPage& f : pages)
                if (f.asks.joinable()) f.asks.join();
        }
    } flood;
    flood.pages.reserve(16);
    auto floodPage = [&](const std::string& address, std::map<std::string, std::string> cookies = {}) {
        FloodPage& f = flood.pages.emplace_back(FloodPage{from(address, std::move(cookies))});
        ASSERT_FALSE(f.browser->start().contains("status")) << address;
        Json ev = f.browser->clickEvent("btnWaitTurn", 0, 0);
        ev["values"] = {{std::to_string(f.browser->ids.at("edUser")), "nobody-" + address}};
        f.asks = std::thread([&f, ev] {
            Json answer = f.browser->send(ev);
            std::lock_guard lk(f.answer->mu);
            f.answer->json = std::move(answer);
        });
        ASSERT_TRUE(gTurns.reach(flood.pages.size())) << address;
    };
    auto toldToComeBack = [&] {
        int n = 0;
        for (FloodPage& f : flood.pages) {
            std::lock_guard lk(f.answer->mu);
            if (!f.answer->json.is_object()) continue;
            for (const Json& op : f.answer->json.value("ops", Json::array()))
                n += op.value("op", "") == "message" && op.value("text", "") == "Come back in a moment.";
        }
        return n;
    };
    auto gaveWay = [&](const std::string& network) {
        std::lock_guard lk(logMu);
        return std::count_if(logs.begin(), logs.end(), [&](const std::string& l) {
            return l.starts_with("a waiting page of " + network) && l.find("gave way") != std::string::npos;
        });
    };
    // Four pages of 198.51.100.0/24, two of 2001:db8:5::/48: the page before is the one left alone longest.
    for (const char* address :
         {"198.51.100.1", "2001:db8:5:1::1", "198.51.100.2", "2001:db8:5:2::1", "198.51.100.3", "198.51.100.4"})
        floodPage(address);
    EXPECT_EQ(server->sessionCount(), 6u);

    // The page opened before the flood logs in on a page made again from what it showed.
    Json ev = before->clickEvent("btnLogin", 0, 0);
    ev["remake"] = {{"forms", Json::array({{{"cls", "TDemo"}, {"values", {{"edUser", "clerk"}}}}})},
                    {"target", {{"cls", "TDemo"}, {"control", "btnLogin"}}}};
    Json remade = before->send(ev);
    ASSERT_FALSE(remade.contains("status")) << remade.dump();
    EXPECT_EQ(labelOf(remade), "in") << remade.dump();
    EXPECT_EQ(gaveWay("198.51.100."), 1);

    // A new browser of another network, the flood back at the bound.
    floodPage("198.51.100.5");
    auto elsewhere = from("203.0.113.9");
    ASSERT_FALSE(elsewhere->start().contains("status"));
    Json in = elsewhere->logInAs("desk");
    ASSERT_FALSE(in.contains("status")) << in.dump();
    EXPECT_EQ(labelOf(in), "in");
    EXPECT_EQ(gaveWay("198.51.100."), 2);

    // The stranger's own network: refused; a cookie he copied gets one page there, and no second.
    floodPage("198.51.100.6");
    EXPECT_EQ(from("198.51.100.77")->http.post("/api/start", "{}").status, 503);
    floodPage("198.51.100.77", {{"vwd_test", "device-1"}});
    EXPECT_EQ(gaveWay("198.51.100."), 3);
    EXPECT_EQ(from("198.51.100.78", {{"vwd_test", "device-1"}})->http.post("/api/start", "{}").status, 503)
        << "a copied cookie past its device's few pages";
    // A browser that logged in before, of the stranger's network, gets its page and logs in.
    auto known = from("198.51.100.79", {{"vwd_test", "device-2"}});
    ASSERT_FALSE(known->start().contains("status"));
    in = known->logInAs("clerk");
    ASSERT_FALSE(in.contains("status")) << in.dump();
    EXPECT_EQ(labelOf(in), "in");
    EXPECT_EQ(gaveWay("198.51.100."), 4);
    EXPECT_EQ(gaveWay("2001:db8:5:"), 0) << "the network holding fewer kept every page";

    // Each page that gave way heard its click's answer.
    for (int i = 0; i < 1000 && toldToComeBack() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(toldToComeBack(), 4);
}

// Past the bound, the only page there (a stranger's, of another network) is at work in an event on its
// thread: a new browser of another network waits the moment it takes rather than being refused, and
// nobody waits past roomPatience. A new page of the busy page's own network is refused at once.
TEST_F(WebHttp, ANewPageWaitsAMomentForAPageAtWorkOfANetworkHoldingMore) {
    auto holdAgain = [] {
        std::lock_guard lk(gHold.mu);
        gHold.open = false;
        gHold.entered = false;
    };
    for (const auto patience : {std::chrono::milliseconds(20000), std::chrono::milliseconds(200)}) {
        SCOPED_TRACE(patience.count());
        holdAgain();
        restartBehindProxy([&](web::ServerOptions& o) {
            o.maxAnonymous = 1;
            o.roomPatience = patience;
        });
        auto busy = from("198.51.100.1");
        ASSERT_FALSE(busy->start().contains("status"));
        std::thread holding([&] { busy->clickOnce("btnHold"); });
        while (!gHold.entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(from("198.51.100.2")->http.post("/api/start", "{}").status, 503) << "the network holding most";
        std::thread letGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            gHold.let();
        });
        auto elsewhere = from("203.0.113.9");
        const Json page = elsewhere->start();
        if (patience > std::chrono::seconds(1)) {
            EXPECT_FALSE(page.contains("status")) << page.dump();
        } else {
            EXPECT_EQ(page.value("status", 200), 503) << "past the server's patience";
        }
        letGo.join();
        holding.join();
    }
}

// A page that gave way for room hears why at its next request, however late that comes after its
// session left the room; the request after that makes the page again, as for any page whose session ended.
TEST_F(WebHttp, APageThatGaveWayHearsWhyAtItsNextRequest) {
    gTurns.letAllGo();
    restartBehindProxy([](web::ServerOptions& o) {
        o.maxAnonymous = 1;
        o.longPoll = std::chrono::milliseconds(300);
    });
    auto waiting = from("198.51.100.1");
    ASSERT_FALSE(waiting->start().contains("status"));
    Json ev = waiting->clickEvent("btnWaitTurn", 0, 0);
    ev["values"] = {{std::to_string(waiting->ids.at("edUser")), "nobody"}};
    // Its request ends with the long poll, still busy; the page asks again only later.
    auto first = waiting->http.post("/api/event", ev.dump());
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(Json::parse(first.body).value("busy", false)) << first.body;
    ASSERT_TRUE(gTurns.reach(1));
    ASSERT_FALSE(from("203.0.113.9")->start().contains("status"));

    const std::string remake = Json{{"remake", {{"forms", Json::array({{{"cls", "TDemo"}}})}}}}.dump();
    Json heard = Json::parse(waiting->http.post("/api/poll", remake).body);
    for (int polls = 0; heard.value("busy", false) && polls < 100; ++polls) {
        Json more = Json::parse(waiting->http.post("/api/poll", remake).body);
        for (auto& op : more["ops"]) heard["ops"].push_back(op);
        heard["busy"] = more.value("busy", false);
    }
    std::vector<std::string> ops;
    for (const Json& op : heard["ops"]) ops.push_back(op.value("op", "") + ":" + op.value("text", ""));
    EXPECT_NE(std::find(ops.begin(), ops.end(), "message:Come back in a moment."), ops.end()) << heard.dump();

    Json again = Json::parse(waiting->http.post("/api/poll", remake).body);
    ASSERT_FALSE(again["ops"].empty()) << again.dump();
    EXPECT_EQ(again["ops"][0]["op"], "reset") << "made again, not restarted: " << again.dump();
    gTurns.letAllGo();
}

// A cookie the server sets goes in the answer's header only: HttpOnly and SameSite=Strict, with its
// age, never in what the page's script reads; the browser's next request brings it back.
TEST_F(WebHttp, AServerCookieGoesInTheHeaderOnly) {
    Browser a(port);
    a.start();
    auto r = a.http.post("/api/event", a.clickEvent("btnDevice", 0, 0).dump());
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.find("signed-for_sara"), std::string::npos);
    std::string header;
    for (auto [it, end] = r.headers.equal_range("Set-Cookie"); it != end; ++it)
        if (it->second.starts_with("vwd_test=")) header = it->second;
    EXPECT_EQ(header, "vwd_test=v1.signed-for_sara; Path=/; Max-Age=3600; HttpOnly; SameSite=Strict");
    EXPECT_EQ(caption(a.click("btnDevice")), "device=v1.signed-for_sara");
}

// What a session hands over as it restarts reaches the next session of its own browser, once, and
// nobody else's.
TEST_F(WebHttp, ARestartHandsOverToTheNextSessionOfItsBrowserOnly) {
    Browser a(port), other(port);
    a.start();
    other.start();
    EXPECT_EQ(a.click("btnHandOver")["ops"].back()["op"], "restart");
    EXPECT_EQ(labelOf(other.start()), "") << "another browser's next page";
    EXPECT_EQ(labelOf(a.start()), "handed for sara");
    EXPECT_EQ(labelOf(Browser(port).start()), "");
    a.http.cookies()["vwsid"] = "";
    EXPECT_EQ(labelOf(a.start()), "") << "taken once";
}

// Behind the configured proxy the client is the address the proxy appended last; from anyone else
// the header is the sender's own claim and counts for nothing.
TEST_F(WebHttp, TheClientAddressComesFromATrustedProxyOnly) {
    // Each string is one X-Forwarded-For line of the request.
    auto addressSeen = [&](const std::vector<std::string>& forwarded) {
        Browser a(port);
        a.start();
        const std::string body = a.clickEvent("btnAddress", 0, 0).dump();
        std::string lines;
        for (const std::string& line : forwarded) lines += "X-Forwarded-For: " + line + "\r\n";
        auto r =
            a.http.raw("POST /api/event HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: vwsid=" + a.http.cookies()["vwsid"] +
                       "\r\n" + web::kGuardHeader + ": 1\r\nContent-Type: application/json\r\n" + lines +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return r.status == 200 ? caption(Json::parse(r.body)) : "HTTP " + std::to_string(r.status);
    };
    EXPECT_EQ(addressSeen({"203.0.113.7"}), "127.0.0.1") << "no proxy is configured";
    restartServer([](web::ServerOptions& o) { o.trustedProxies = {"127.0.0.1"}; });
    EXPECT_EQ(addressSeen({"198.51.100.1, 203.0.113.7"}), "203.0.113.7");
    EXPECT_EQ(addressSeen({"not an address"}), "127.0.0.1");
    // The client's own line first, the one the proxy appended to last: the proxy's entry counts.
    EXPECT_EQ(addressSeen({"192.0.2.250", "198.51.100.1, 203.0.113.7"}), "203.0.113.7");
    EXPECT_EQ(addressSeen({"192.0.2.250, 192.0.2.251", "203.0.113.8"}), "203.0.113.8");
}

TEST_F(WebHttp, TheSessionIdIsRenewedWhenTheSessionAsks) {
    Browser a(port);
    a.start();
    const std::string before = a.http.cookies()["vwsid"];
    Json ans = a.click("btnLogin");
    EXPECT_EQ(caption(ans), "in");
    const std::string after = a.http.cookies()["vwsid"];
    EXPECT_NE(after, before);
    EXPECT_EQ(after.size(), 64u);
    EXPECT_EQ(caption(a.click("btnCookie")), "db=");
    // The old id is nobody's any more.
    web::HttpClient thief("127.0.0.1", port);
    thief.cookies()["vwsid"] = before;
    EXPECT_EQ(
        Json::parse(
            thief.post("/api/event", Json{{"event", "click"}, {"form", a.form}, {"control", a.ids["btnCookie"]}}.dump())
                .body)["ops"][0]["op"],
        "restart");
}

TEST_F(WebHttp, TheMainPageCannotBeClosedByAnEvent) {
    Browser a(port);
    a.start();
    Json ans = a.send({{"event", "close"}, {"form", a.form}, {"control", a.form}});
    for (auto& op : ans["ops"]) EXPECT_NE(op["op"], "close");
    EXPECT_EQ(caption(a.click("btnCookie")), "db=");
}

TEST_F(WebHttp, AnOlderPageOfTheSessionIsToldToReload) {
    Browser a(port);
    Json first = a.start();
    Json second = a.start();  // the same session opened again, in another tab
    ASSERT_TRUE(first.contains("page"));
    EXPECT_NE(first["page"], second["page"]);
    Json stale =
        a.send({{"event", "click"}, {"form", a.form}, {"control", a.ids["btnCookie"]}, {"page", first["page"]}});
    ASSERT_EQ(stale["ops"].size(), 1u);
    EXPECT_EQ(stale["ops"][0]["op"], "stale");
    Json fresh =
        a.send({{"event", "click"}, {"form", a.form}, {"control", a.ids["btnCookie"]}, {"page", second["page"]}});
    EXPECT_EQ(caption(fresh), "db=");
}

// Another tab of the browser ended the session (a login as another user): the browser's cookie names a new
// session now, and the old tab's clicks and polls get the cover that offers a reload, none of the new
// session's answers, whatever page numbers the two sessions gave.
TEST_F(WebHttp, APageOfAnEndedSessionIsToldToReloadAndGetsNothingOfTheNewOne) {
    Browser a(port);
    const Json old = a.start();
    const std::uint64_t oldForm = a.form;
    ASSERT_EQ(a.click("btnRestart")["ops"].back()["op"], "restart");
    const Json fresh = a.start();
    ASSERT_NE(fresh["page"], old["page"]);

    const std::string text = "This page's session has ended in another page of this browser. Reload the page to go on.";
    Json click = a.clickEvent("btnCookie", oldForm, 0);
    click["page"] = old["page"];
    auto clicked = Json::parse(a.http.post("/api/event", click.dump()).body);
    ASSERT_EQ(clicked["ops"].size(), 1u) << clicked.dump();
    EXPECT_EQ(clicked["ops"][0]["op"], "stale");
    EXPECT_EQ(clicked["ops"][0]["text"], text);
    auto polled = Json::parse(a.http.post("/api/poll", Json{{"page", old["page"]}}.dump()).body);
    ASSERT_EQ(polled["ops"].size(), 1u) << polled.dump();
    EXPECT_EQ(polled["ops"][0]["text"], text);
    click["page"] = fresh["page"];
    click["form"] = a.form;
    EXPECT_EQ(caption(a.send(click)), "db=") << "the new page goes on";
}

TEST_F(WebHttp, ThePagesSocketSaysWhenOperationsWaitForNobody) {
    Browser a(port);
    a.start();
    ASSERT_TRUE(a.http.openSocket());
    Json ans = a.clickOnce("btnSlow");
    EXPECT_EQ(caption(ans), "working");
    EXPECT_TRUE(ans["busy"]);
    // The end of the handler comes with no request waiting: the socket tells.
    EXPECT_EQ(a.http.readSocket(std::chrono::seconds(10)), "ops");
    Json rest = Json::parse(a.http.post("/api/poll", "{}").body);
    EXPECT_EQ(caption(rest), "done");
    EXPECT_FALSE(rest["busy"]);
    // Nothing more to say: the socket stays quiet.
    EXPECT_EQ(a.http.readSocket(std::chrono::milliseconds(300)), std::nullopt);
}

TEST_F(WebHttp, WithTlsTheCookieIsSecure) {
    writeCertificate(root / "cert.pem", root / "key.pem");
    restartServer([&](web::ServerOptions& o) {
        o.tlsCertificate = root / "cert.pem";
        o.tlsKey = root / "key.pem";
    });
    web::HttpClient https("127.0.0.1", port, true);
    auto r = https.post("/api/start", "{}");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.header("Set-Cookie").find("; Secure"), std::string::npos);
    Browser page(port, true);
    page.start();
    r = page.http.post("/api/event", page.clickEvent("btnDevice", 0, 0).dump());
    EXPECT_NE(r.header("Set-Cookie").find("; HttpOnly; SameSite=Strict; Secure"), std::string::npos);
    // Plain HTTP gets nothing from a TLS port.
    web::HttpClient plain("127.0.0.1", port);
    EXPECT_EQ(plain.post("/api/start", "{}").status, 0);
}

TEST_F(WebHttp, HalfATlsConfigurationRefusesToStartAndNamesTheFile) {
    writeCertificate(root / "cert.pem", root / "key.pem");
    std::ofstream(root / "empty.pem").close();
    const fs::path cert = root / "cert.pem", key = root / "key.pem", empty = root / "empty.pem",
                   missing = root / "missing.pem";
    const struct {
        fs::path certificate;
        fs::path key;
        fs::path named;     // the file the message must name
        const char* about;  // and what it says of it
    } cases[] = {
        {cert, {}, cert, "no key"},
        {{}, key, key, "no certificate"},
        {cert, empty, empty, "empty"},
        {empty, key, empty, "empty"},
        {missing, key, missing, "cannot be read"},
        {cert, missing, missing, "cannot be read"},
        {key, cert, key, "not a PEM certificate"},
        {cert, cert, cert, "not a PEM private key"},
    };
    for (const auto& c : cases) {
        web::ServerOptions o = options();
        o.tlsCertificate = c.certificate;
        o.tlsKey = c.key;
        try {
            web::Server refused(o);
            ADD_FAILURE() << "started with " << c.certificate << " and " << c.key;
        } catch (const std::exception& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.named.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.about), std::string::npos) << message;
        }
    }
}

}  // namespace
