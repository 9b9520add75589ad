#include <gtest/gtest.h>

#include <sodium.h>
#include <fstream>

#include "platform/web/server.h"
#include "platform/web/web.h"

namespace {

using web::Json;
namespace fs = std::filesystem;

class TDemo : public web::Form {
public:
    web::Label& lblOut = add<web::Label>("lblOut");
    web::Button& btnReport = add<web::Button>("btnReport", "Report");
    web::Button& btnFail = add<web::Button>("btnFail", "Fail");
    web::Button& btnRestart = add<web::Button>("btnRestart", "Restart");
    web::Button& btnCookie = add<web::Button>("btnCookie", "Cookie");
    web::FileUpload& upLogo = add<web::FileUpload>("upLogo", "Logo");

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
        upLogo.onUpload = [this](const web::UploadedFile& f) {
            std::ifstream in(f.path);
            std::string body((std::istreambuf_iterator<char>(in)), {});
            lblOut.setCaption(f.path.filename().string() + "|" + f.originalName + "|" + body);
        };
    }
};

struct WebHttp : ::testing::Test {
    fs::path root;
    std::unique_ptr<web::Server> server;
    int port = 0;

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
        web::ServerOptions opt;
        opt.port = 0;
        opt.host = "127.0.0.1";
        opt.clientFolder = root / "client";
        opt.imageFolders = {{"/Imgs/", root / "start/Imgs"}, {"/files/Graphics/", root / "start/files/Graphics"}};
        opt.cacheFolder = root / "cache";
        opt.uploadLimit = 1024;
        opt.threads = 8;
        opt.log = [](std::string_view) {};
        opt.module = [](web::WebSession&) {
            web::create<TDemo>().show();
            return std::unique_ptr<web::SessionModule>();
        };
        server = std::make_unique<web::Server>(opt);
        port = server->start();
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
        explicit Browser(int port) : http("127.0.0.1", port) {}

        Json start() {
            auto r = http.post("/api/start", "{}");
            Json j = Json::parse(r.body);
            for (auto& op : j["ops"])
                if (op["op"] == "form") {
                    form = op["form"]["id"];
                    for (auto& c : op["form"]["children"]) ids[c["name"]] = c["id"];
                }
            return j;
        }
        Json click(const std::string& name, std::uint64_t formId = 0, std::uint64_t controlId = 0) {
            Json ev = {{"form", formId ? formId : form},
                       {"control", controlId ? controlId : ids.at(name)},
                       {"event", "click"}};
            auto r = http.post("/api/event", ev.dump());
            return r.status == 200 ? Json::parse(r.body) : Json{{"status", r.status}};
        }
    };
};

std::string findUrl(const Json& answer, const std::string& op) {
    for (auto& o : answer["ops"])
        if (o["op"] == op) return o["url"];
    return {};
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
        if (o["op"] == "message" && o["text"] == "boom") shown = true;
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
    auto r = a.http.upload(a.form, a.ids["upLogo"], "../../evil name.PNG", "picture");
    ASSERT_EQ(r.status, 200);
    std::string shown = caption(Json::parse(r.body));
    auto bar = shown.find('|');
    ASSERT_NE(bar, std::string::npos);
    std::string stored = shown.substr(0, bar);
    EXPECT_EQ(stored.size(), 32u + 4u);  // 32 hex digits and ".png"
    EXPECT_TRUE(stored.ends_with(".png"));
    EXPECT_EQ(shown.substr(bar), "|../../evil name.PNG|picture");

    EXPECT_EQ(a.http.upload(a.form, a.ids["upLogo"], "big.png", std::string(2048, 'x')).status, 413);
}

}  // namespace
