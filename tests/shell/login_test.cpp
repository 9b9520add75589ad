#include "shell/login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "database/connection_settings.h"
#include "database/kzv_connection.h"
#include "database/password_hash.h"
#include "database/sample_database.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "foundation/screen_registry.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/device_cookies.h"
#include "shell/main_form.h"
#include "shell/server_start.h"
#include "shell/upgrade_form.h"
#include "shell/user_security.h"
#include "support/test_db.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The demo data source of a fresh installation (hotel 1, user "Admin" with "947"), made once and
// copied into every test's start folder.
class LoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        templateDir_ = new testsupport::TempDir();
        const ProgramPaths previous = GetProgramPaths();
        SetSessionPaths(templateDir_->str());
        EnsureSampleDatabase(templateDir_->str() + "/files/", templateDir_->str() + "/VireltanWeb.ini");
        SetProgramPaths(previous);
    }
    static void TearDownTestSuite() {
        delete templateDir_;
        templateDir_ = nullptr;
    }

    LoginTest() : previous_(GetProgramPaths()) {
        fs::copy(templateDir_->path(), dir_.path(), fs::copy_options::recursive);
        SetServerStartFolder(dir_.str());
        SetSessionPaths(dir_.str());
        LoginThrottle().Reset();
        ForgetPasswordHashStandings();
    }
    ~LoginTest() override {
        SetLoginCheckStarted({});
        SetLoginPendingPatience(kLoginPendingPatience);
        SetLoginPageGoneAfter(kLoginPageGoneAfter);
        LoginThrottle().Reset();
        SetHotelListOpener({});
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }

    std::string files() const { return dir_.str() + "/files/"; }
    // The demo database itself, for preparing rows and reading what the login wrote.
    db::Connection& demo() {
        if (!demo_) demo_ = db::openSqlite(files() + "Data/Demo.db");
        return *demo_;
    }
    std::string dailyLog() const {
        std::ifstream in(DailyLogFileName(files(), TodayDateInt()), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::unique_ptr<web::TestSession> newSession(std::map<std::string, std::string> cookies = {},
                                                 web::Json handedOver = {}) {
        web::SessionOptions options;
        options.cookies = std::move(cookies);
        options.handedOver = std::move(handedOver);
        return std::make_unique<web::TestSession>(MainModuleFactory(), options);
    }
    // Types the database name and presses the login button; the login dialog is open afterwards.
    TSecLogin& openDialog(web::TestSession& ts, const std::string& database = "Demo") {
        auto& page = ts.form<TMainForm>();
        ts.type(page.xDatabaseName, database).click(page.btnLogin);
        return ts.form<TSecLogin>();
    }
    void tryLogin(web::TestSession& ts, TSecLogin& dlg, const std::string& user, const std::string& password,
                  const std::string& hotel = "1") {
        ts.type(dlg.xHotelNo, hotel).type(dlg.XUserName, user).type(dlg.XPassword, password).click(dlg.btnOk);
    }
    static bool toldToComeBack(const web::TestSession& ts) {
        return lastMessage(ts).starts_with("Too many logins are waiting from your network (or for this user).");
    }
    // Presses Ok as a clerk does who is told to come back: again, once the line has moved.
    static void pressOkUntilAnswered(web::TestSession& ts, TSecLogin& dlg) {
        ts.click(dlg.btnOk);
        for (int i = 0; i < 2000 && toldToComeBack(ts); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ts.clearSent();
            ts.click(dlg.btnOk);
        }
    }
    static TUniMainModule& module(web::TestSession& ts) { return ts.session().module<TUniMainModule>(); }
    // Sessions from one address, each with Admin's login dialog filled in, all pressing Ok at one instant.
    std::vector<std::unique_ptr<web::TestSession>> logInAtOnce(int n, const std::string& address,
                                                               const std::string& password) {
        std::vector<std::unique_ptr<web::TestSession>> sessions;
        std::vector<TSecLogin*> dialogs;
        for (int i = 0; i < n; ++i) {
            sessions.push_back(newSession());
            sessions.back()->session().setClientAddress(address);
            TSecLogin& dlg = openDialog(*sessions.back());
            sessions.back()->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, password);
            dialogs.push_back(&dlg);
        }
        std::latch start(n);
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                pressOkUntilAnswered(*sessions[i], *dialogs[i]);
            });
        for (auto& t : threads) t.join();
        return sessions;
    }
    static bool dialogShown(web::TestSession& ts) {
        auto* dlg = ts.session().find<TSecLogin>();
        return dlg && dlg->showing();
    }
    // The value of the last cookie operation of that name; "<none>" when none was sent.
    static std::string cookieSent(const web::TestSession& ts, const std::string& name) {
        std::string value = "<none>";
        for (const auto& op : ts.sent())
            if (op.value("op", std::string()) == "cookie" && op.value("name", std::string()) == name)
                value = op.value("value", std::string());
        return value;
    }
    static std::string lastMessage(const web::TestSession& ts) {
        auto all = ts.messages();
        return all.empty() ? std::string() : all.back();
    }
    // The device cookie the server set for the browser, as {name, value}; empty when none.
    static std::map<std::string, std::string> deviceCookie(const web::TestSession& ts) {
        std::map<std::string, std::string> out;
        for (const auto& c : ts.serverCookies())
            if (c.name.starts_with(TDeviceCookies::kPrefix) && c.maxAge.count() > 0) out = {{c.name, c.value}};
        return out;
    }
    // A login try on a page of its own, from an address and with the cookies of a browser.
    std::pair<bool, std::string> attempt(const std::string& address, const std::string& user,
                                         const std::string& password, std::map<std::string, std::string> cookies = {}) {
        auto ts = newSession(std::move(cookies));
        ts->session().setClientAddress(address);
        tryLogin(*ts, openDialog(*ts), user, password);
        return {module(*ts).LoggedIn, lastMessage(*ts)};
    }
    static std::string adminAccount() { return LoginAccountKey("Demo", 1, "Admin"); }
    // Admin logs in on a page of its own from the address (his network knows him from then on): the
    // device cookie his browser got.
    std::map<std::string, std::string> adminsDevice(const std::string& address) {
        auto home = newSession();
        home->session().setClientAddress(address);
        tryLogin(*home, openDialog(*home), "Admin", "947");
        return deviceCookie(*home);
    }
    // A clerk of hotel 1 with no main right: "Desk", password "pw" (user 23).
    void addDesk() {
        demo().exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) "
            "VALUES (1, 23, 1, 'Desk', ?, 0)",
            {HashUserPassword("pw")});
    }

    // A page's login try from an address, its Ok sent without waiting for the answer: the request that
    // waits for it is `request`, and `answer` holds what it was answered once it was.
    struct Answer {
        std::mutex mu;
        std::optional<web::Json> json;
    };
    struct SentTry {
        std::unique_ptr<web::TestSession> ts;
        TSecLogin* dlg = nullptr;
        std::uint64_t request = 0;
        std::shared_ptr<Answer> answer = std::make_shared<Answer>();
        // The texts of the boxes its answer shows: what came for its Ok, and while that said the page
        // was still busy, what its polls bring, as the page asks.
        std::vector<std::string> boxes() const {
            std::optional<web::Json> got;
            for (int i = 0; i < 3000 && !got; ++i) {
                {
                    std::lock_guard lk(answer->mu);
                    got = answer->json;
                }
                if (!got) std::this_thread::sleep_for(10ms);
            }
            if (!got) return {"<no answer>"};
            std::vector<std::string> out;
            for (int polls = 0;; ++polls) {
                for (const auto& op : (*got)["ops"])
                    if (op.value("op", "") == "message") out.push_back(op.value("text", ""));
                if (!got->value("busy", false) || polls == 100) return out;
                got = ts->session().poll(std::chrono::seconds(5));
            }
        }
    };
    SentTry sendTry(const std::string& address, const std::string& user, const std::string& password = "guess",
                    std::map<std::string, std::string> cookies = {}) {
        SentTry p{newSession(std::move(cookies))};
        p.ts->session().setClientAddress(address);
        p.dlg = &openDialog(*p.ts);
        const web::Json values{{std::to_string(p.dlg->xHotelNo.id()), "1"},
                               {std::to_string(p.dlg->XUserName.id()), user},
                               {std::to_string(p.dlg->XPassword.id()), password}};
        p.request = p.ts->session().postAsync(
            {{"form", p.dlg->id()}, {"control", p.dlg->btnOk.id()}, {"event", "click"}, {"values", values}},
            [answer = p.answer](web::Json j) {
                std::lock_guard lk(answer->mu);
                answer->json = std::move(j);
            });
        return p;
    }
    static void waitForTries(const std::vector<const SentTry*>& tries) {
        auto busy = [&] {
            return std::any_of(tries.begin(), tries.end(), [](const SentTry* p) { return p->ts->session().busy(); });
        };
        for (int i = 0; i < 3000 && busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The first password check holds until the test lets it go; every other goes its way.
    class FirstCheckHeld {
    public:
        FirstCheckHeld() {
            SetPasswordHashProbe([this] {
                if (hashes_++ != 0) return;
                std::unique_lock lk(mu_);
                cv_.wait(lk, [&] { return let_; });
            });
        }
        ~FirstCheckHeld() {
            letGo();
            SetPasswordHashProbe({});
        }
        void letGo() {
            {
                std::lock_guard lk(mu_);
                let_ = true;
            }
            cv_.notify_all();
        }
        // Whether the first check has begun, within a minute.
        bool begun() const {
            for (int i = 0; i < 6000 && hashes_ == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return hashes_ > 0;
        }

    private:
        std::mutex mu_;
        std::condition_variable cv_;
        bool let_ = false;
        std::atomic<int> hashes_{0};
    };

    static testsupport::TempDir* templateDir_;
    testsupport::TempDir dir_;
    ProgramPaths previous_;
    std::unique_ptr<db::Connection> demo_;
};
testsupport::TempDir* LoginTest::templateDir_ = nullptr;

TEST_F(LoginTest, EmptyDatabaseNameIsRefused) {
    auto ts = newSession();
    auto& page = ts->form<TMainForm>();
    ts->type(page.xDatabaseName, "  ").click(page.btnLogin);
    EXPECT_EQ(lastMessage(*ts), "Please Fill Database Name");
    EXPECT_FALSE(dialogShown(*ts));
    EXPECT_FALSE(module(*ts).Conn.Connected());
}

TEST_F(LoginTest, RoadConnectsChecksAndLoadsTheUser) {
    auto ts = newSession();
    auto& page = ts->form<TMainForm>();
    TSecLogin& dlg = openDialog(*ts);
    EXPECT_EQ(cookieSent(*ts, "CurrentDBName"), "Demo");
    // Nothing of the database before the password is right.
    EXPECT_FALSE(module(*ts).Conn.Connected());
    EXPECT_FALSE(page.ConnectedByLogin);
    EXPECT_FALSE(page.PFirm.visible());
    EXPECT_EQ(dlg.xDatabase.caption(), "Database: Demo");
    EXPECT_FALSE(page.PF1.visible());
    EXPECT_EQ(dlg.caption(), "User login");
    EXPECT_EQ(dlg.xHotelNo.text(), "1");
    EXPECT_EQ(dlg.XUserName.text(), "");
    EXPECT_TRUE(dlg.chRemember.checked());

    EXPECT_FALSE(ts->session().authenticated());
    const std::string anonymousId = ts->session().id();
    tryLogin(*ts, dlg, "admin", "947");
    EXPECT_FALSE(dialogShown(*ts));
    // The id the browser held before the login does not carry the user's rights.
    const std::optional<std::string> renewed = ts->session().takeRenewedId();
    ASSERT_TRUE(renewed.has_value());
    EXPECT_NE(*renewed, anonymousId);
    EXPECT_TRUE(ts->session().authenticated());
    EXPECT_TRUE(page.PF1.visible());
    EXPECT_EQ(page.xLogedin.caption(), "User logged in :Admin") << "the stored spelling of the name";
    TUniMainModule& m = module(*ts);
    EXPECT_TRUE(m.LoggedIn);
    EXPECT_EQ(m.CurrentHotelID, 1);
    EXPECT_EQ(m.LoginHotelNo, 1);
    EXPECT_EQ(m.CurrentUserID(), 2);
    EXPECT_EQ(m.UserInfo.Parent_ID, 1);
    EXPECT_TRUE(IsAdministrator(m.UserInfo));
    ASSERT_EQ(m.Permissions.size(), ScreenRegistry().size()) << "no per-screen rows: every screen";
    EXPECT_TRUE(std::all_of(m.Permissions.begin(), m.Permissions.end(),
                            [](auto& p) { return p.CanOperate && p.CanAdd && p.CanEdit && p.CanDel; }));
    EXPECT_EQ(m.UserSecurity->Hotel_Id, 1);
    EXPECT_TRUE(m.Conn.Connected());
    EXPECT_TRUE(page.PFirm.visible());
    EXPECT_EQ(page.xFirmName2.caption().rfind("Firm name :", 0), 0u) << page.xFirmName2.caption();
    EXPECT_TRUE(IniFile(ProgramIniFile()).ReadBool("AppDBTypeDemo", "IsAccess", false));
    // The browser keeps a device cookie for the user, long-lived, that no script of the page reads.
    ASSERT_EQ(ts->serverCookies().size(), 1u);
    EXPECT_TRUE(ts->serverCookies()[0].name.starts_with("vwd_"));
    EXPECT_EQ(ts->serverCookies()[0].maxAge, std::chrono::duration_cast<std::chrono::seconds>(TDeviceCookies::kLife));
    for (const auto& op : ts->sent()) EXPECT_EQ(op.dump().find(ts->serverCookies()[0].value), std::string::npos);

    EXPECT_EQ(cookieSent(*ts, "XUserName"), "admin");
    EXPECT_EQ(cookieSent(*ts, "XPassword"), "");
    const std::string log = dailyLog();
    // User ids and names are per hotel: the log names the hotel with the user.
    EXPECT_NE(log.find("Login: Emp ID: Admin (user 2 of hotel 1)"), std::string::npos) << log;
    EXPECT_NE(log.find("UpgradeSessionDatabase:"), std::string::npos);
    EXPECT_NE(log.find("SendToTourismPlatform:"), std::string::npos);
    // The password never goes back to the browser nor into the log, as a value of its own: its digits may
    // well stand inside an id or a time ("19:46:58.947").
    EXPECT_FALSE(std::regex_search(log, std::regex("(^|[^0-9])947([^0-9]|$)"))) << log;
    for (const auto& op : ts->sent()) EXPECT_EQ(op.dump().find("\"947\""), std::string::npos) << op.dump();
}

// Wrong passwords at a user from browsers he never logged in from hold only such browsers of his: a
// browser that logged in as him goes on at once, from any address. A name nobody has is held alike and
// answered alike. A forged cookie, or another user's, is no cookie of his; his own browser has a budget
// of its own; and the administrator lets his new browsers in again.
TEST_F(LoginTest, GuessesAtAUserHoldOnlyHisNewBrowsers) {
    auto home = newSession();
    home->session().setClientAddress("10.9.0.1");
    tryLogin(*home, openDialog(*home), "Admin", "947");
    ASSERT_TRUE(module(*home).LoggedIn);
    const std::map<std::string, std::string> device = deviceCookie(*home);
    ASSERT_EQ(device.size(), 1u);

    for (int i = 0; i < kUntrustedFreeFailures; ++i) {
        EXPECT_EQ(attempt("10.8.0." + std::to_string(i + 1), "Admin", "guess").second,
                  "Incorrect user name or password.");
        EXPECT_EQ(attempt("10.8.1." + std::to_string(i + 1), "ghost", "guess").second,
                  "Incorrect user name or password.");
    }
    const std::string held =
        "Too many failed tries for this user from browsers he has not logged in from. Please "
        "wait 15 minutes, or log in from a browser this user logged in from before.";
    EXPECT_EQ(attempt("10.7.0.1", "Admin", "947"), std::pair(false, held)) << "a new browser, the right password";
    EXPECT_EQ(attempt("10.7.0.2", "ghost", "guess"), std::pair(false, held)) << "a name nobody has, alike";
    EXPECT_TRUE(attempt("192.0.2.44", "Admin", "947", device).first) << "his browser, from a new address";

    const TDeviceCookies cookies = DeviceCookiesOf(dir_.path());
    const auto& [name, value] = *device.begin();
    std::string forged = value;
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    const std::string clerks = cookies.Issue(LoginAccountKey("Demo", 1, "clerk"), 2, "", std::time(nullptr));
    EXPECT_EQ(attempt("10.9.0.1", "Admin", "947", {{name, forged}}), std::pair(false, held)) << "forged";
    EXPECT_EQ(attempt("10.9.0.1", "Admin", "947", {{name, clerks}}), std::pair(false, held)) << "another user's";
    EXPECT_EQ(attempt("10.9.0.1", "Admin", "947", {{cookies.Name(adminAccount()), value + "x"}}),
              std::pair(false, held));

    // His own browser's wrong tries hold that browser alone.
    for (int i = 0; i < kDeviceFreeFailures; ++i) EXPECT_FALSE(attempt("10.9.0.1", "Admin", "guess", device).first);
    const auto [in, message] = attempt("10.9.0.1", "Admin", "947", device);
    EXPECT_FALSE(in);
    EXPECT_EQ(message.rfind("Too many failed tries from this browser. Please wait ", 0), 0u) << message;

    EXPECT_GT(NewBrowsersHeldFor(adminAccount()).count(), 14 * 60);
    ReleaseNewBrowsers(adminAccount());
    EXPECT_EQ(NewBrowsersHeldFor(adminAccount()).count(), 0);
    EXPECT_TRUE(attempt("10.7.0.3", "Admin", "947").first);
    EXPECT_EQ(attempt("10.7.0.4", "ghost", "guess"), std::pair(false, held)) << "only that user's";
}

// A device cookie stands for the user row and the trust epoch it was given under. A new password (his
// own or an administrator's), an expiry (also one taken back, and a date that passed), the user deleted
// and made again under the name and number, and "Forget this user's browsers" each make his browser a
// new one: its try counts on the budget of his new browsers, which strangers' guesses hold. What
// leaves those alone (his rights, his phone, the rehash of a legacy password at the login that gave the
// cookie) keeps the browser his.
TEST_F(LoginTest, ADeviceCookieHoldsOnlyForTheUserRowAndEpochItWasGivenUnder) {
    Tx11AdoConnection conn(demo());
    TUserSecurity accounts(conn);
    accounts.Hotel_Id = 1;
    TzSecUserInfo admin, desk;
    admin.User_id = 2;
    admin.User_name = "Admin";
    FeaturesToUserPerms(kFeaturesAll, admin);
    desk.User_id = 23;
    desk.User_name = "Desk";
    // A write of the account service on behalf of a user.
    auto by = [&](const TzSecUserInfo& actor, const std::function<TAccountResult()>& write) {
        accounts.Actor = &actor;
        EXPECT_EQ(write(), TAccountResult::Ok) << accounts.ErrorMsg;
    };
    auto edit = [&](const std::function<void(TUserAccountRec&)>& change) {
        TUserAccountRec row;
        ASSERT_TRUE(accounts.ReadAccount(23, row));
        change(row);
        accounts.Actor = &admin;
        EXPECT_EQ(accounts.SaveAccount(row), TAccountResult::Ok) << accounts.ErrorMsg;
    };
    struct Case {
        const char* what;
        std::string stored;  // Desk's password as his row holds it at the login that gives the cookie
        std::function<void()> change;
        const char* password;  // his right password afterwards
        bool trusted;
    } cases[] = {
        {"nothing changed", HashUserPassword("pw"), [] {}, "pw", true},
        {"his rights and phone changed", HashUserPassword("pw"),
         [&] {
             edit([](TUserAccountRec& r) {
                 r.Features = kFeaturesAll;
                 r.Phone = "0555";
             });
         },
         "pw", true},
        {"a legacy password rehashed at that login", EncodeLetterPairs("pw"), [] {}, "pw", true},
        {"a new password from an administrator", HashUserPassword("pw"),
         [&] { by(admin, [&] { return accounts.SetUserPassword(23, "pw2"); }); }, "pw2", false},
        {"a new password of his own", HashUserPassword("pw"),
         [&] { by(desk, [&] { return accounts.SetUserPassword(23, "pw2"); }); }, "pw2", false},
        {"expired", HashUserPassword("pw"), [&] { edit([](TUserAccountRec& r) { r.Expired = true; }); }, "pw", false},
        {"expired and taken back", HashUserPassword("pw"),
         [&] {
             edit([](TUserAccountRec& r) { r.Expired = true; });
             edit([](TUserAccountRec& r) { r.Expired = false; });
         },
         "pw", false},
        {"his expiry date passed", HashUserPassword("pw"),
         [&] { demo().exec("UPDATE secUsers SET Expires = 1, Expire_date = 20000101 WHERE User_id = 23"); }, "pw",
         false},
        {"deleted and made again", HashUserPassword("pw"),
         [&] {
             by(admin, [&] { return accounts.DeleteAccount(23); });
             TUserAccountRec again;
             again.User_id = 23;
             again.Parent_id = 1;
             again.User_name = "Desk";
             again.Features = 0;
             by(admin, [&] { return accounts.SaveAccount(again, "pw"); });
         },
         "pw", false},
        {"his browsers forgotten", HashUserPassword("pw"),
         [&] { by(admin, [&] { return accounts.ForgetBrowsers(23); }); }, "pw", false},
    };
    const std::string held =
        "Too many failed tries for this user from browsers he has not logged in from. Please "
        "wait 15 minutes, or log in from a browser this user logged in from before.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoginThrottle().Reset();
        demo().exec("DELETE FROM secUsers WHERE Hotel_id = 1 AND User_id = 23");
        demo().exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) "
            "VALUES (1, 23, 1, 'Desk', ?, 0)",
            {c.stored});
        auto home = newSession();
        home->session().setClientAddress("10.9.0.1");
        tryLogin(*home, openDialog(*home), "Desk", "pw");
        ASSERT_TRUE(module(*home).LoggedIn) << lastMessage(*home);
        const std::map<std::string, std::string> device = deviceCookie(*home);
        ASSERT_EQ(device.size(), 1u);
        c.change();
        // A stranger's guesses hold the new browsers of the user.
        for (int i = 0; i < kUntrustedFreeFailures; ++i) attempt("10.8.0." + std::to_string(i + 1), "Desk", "guess");
        const auto [in, said] = attempt("10.9.0.1", "Desk", c.password, device);
        EXPECT_EQ(in, c.trusted) << said;
        if (!c.trusted) {
            EXPECT_EQ(said, held);
        }
    }
    EXPECT_NE(dailyLog().find("Login: the device cookie no longer stands for the user, hotel 1, user Desk, from "
                              "10.9.0.1, a browser that logged in as him"),
              std::string::npos);
}

// A stranger's pages each try a name nobody has, from one address at once: each is checked against the
// same hash and answered as a wrong password is, and a real user from that very address gets in at once.
TEST_F(LoginTest, RandomNamesCostNoRealUserAnything) {
    std::atomic<int> checks{0};
    SetLoginCheckStarted([&] { ++checks; });
    constexpr int kPages = 20;
    std::vector<std::unique_ptr<web::TestSession>> pages;
    std::vector<TSecLogin*> dialogs;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(newSession());
        pages.back()->session().setClientAddress("203.0.113.7");
        TSecLogin& dlg = openDialog(*pages.back());
        pages.back()->type(dlg.xHotelNo, "1").type(dlg.XUserName, "nobody" + std::to_string(i));
        pages.back()->type(dlg.XPassword, "guess");
        dialogs.push_back(&dlg);
    }
    std::latch start(kPages);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPages; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            pressOkUntilAnswered(*pages[i], *dialogs[i]);
        });
    for (auto& t : threads) t.join();
    SetLoginCheckStarted({});
    EXPECT_EQ(checks.load(), kPages);
    for (auto& page : pages) EXPECT_EQ(lastMessage(*page), "Incorrect user name or password.");
    EXPECT_TRUE(attempt("203.0.113.7", "Admin", "947").first);
}

// A stranger's tries from one address wait for their checks up to the address's room. In the full place
// a try of a name that holds as many of its tries as any is answered at once, in the page's language,
// when to come back: it counts as no try and opens nothing. A try of a name that holds none takes the
// place of the oldest try of the name holding most, whose page is told to come back instead; a user who
// logged in from the network before waits at a place of his own, which the made-up names cannot fill;
// another network's new browser and the user's own browser log in meanwhile; once the line moves,
// every try that waited is checked.
TEST_F(LoginTest, AFullPlaceMakesRoomByTheNameThatHoldsMostOfIt) {
    const std::size_t slots = SetPasswordHashConcurrency(4);
    const auto device = adminsDevice("203.0.113.50");
    ASSERT_EQ(device.size(), 1u);
    // The address's first check holds until the test lets it go; every other goes its way.
    FirstCheckHeld held;
    std::vector<std::unique_ptr<web::TestSession>> pages;
    std::vector<std::thread> waiting;
    auto sendAndWait = [&](const std::string& user, const std::string& password) {
        pages.push_back(newSession());
        pages.back()->session().setClientAddress("203.0.113.7");
        TSecLogin& dlg = openDialog(*pages.back());
        pages.back()->type(dlg.xHotelNo, "1").type(dlg.XUserName, user).type(dlg.XPassword, password);
        waiting.emplace_back([&ts = *pages.back(), &dlg] { ts.click(dlg.btnOk); });
    };
    auto waitingReach = [](std::size_t n) {
        for (int i = 0; i < 2000 && LoginTriesWaiting() != n; ++i) std::this_thread::sleep_for(5ms);
        return LoginTriesWaiting() == n;
    };
    // One check under way, and the address full of names made up one by one.
    for (std::size_t i = 0; i <= kLoginWaitingPerAddress; ++i) {
        sendAndWait("nobody" + std::to_string(i), "guess");
        ASSERT_TRUE(waitingReach(i)) << i;
    }

    struct Case {
        std::string address, user, password, language;
        std::map<std::string, std::string> cookies;
        std::string said;  // empty: logged in
    } cases[] = {
        {"203.0.113.7",
         "nobody5",
         "guess",
         "en",
         {},
         "Too many logins are waiting from your network (or for this user). Please try again in 4 seconds."},
        {"203.0.113.7",
         "nobody6",
         "guess",
         "ar",
         {},
         "محاولات دخول كثيرة تنتظر من شبكتك (أو لهذا المستخدم). من فضلك حاول مرة أخرى بعد 4 ثانية."},
        {"198.51.100.5", "Admin", "947", "en", {}, ""},
        {"203.0.113.97", "Admin", "947", "en", device, ""},
    };
    for (Case& c : cases) {
        c.cookies[kLanguageCookie] = c.language;
        auto ts = newSession(c.cookies);
        ts->session().setClientAddress(c.address);
        TSecLogin& dlg = openDialog(*ts);
        tryLogin(*ts, dlg, c.user, c.password);
        EXPECT_EQ(module(*ts).LoggedIn, c.said.empty()) << c.user << " " << lastMessage(*ts);
        if (c.said.empty()) continue;
        EXPECT_EQ(lastMessage(*ts), c.said);
        EXPECT_EQ(dlg.TriesLeft, 3) << "no try";
        EXPECT_FALSE(module(*ts).Conn.Connected());
        EXPECT_EQ(LoginThrottle().Wait(UntrustedLoginKey(LoginAccountKey("Demo", 1, c.user)).Name).count(), 0);
    }
    EXPECT_EQ(LoginTriesWaiting(), kLoginWaitingPerAddress);

    // A name the place does not hold gets in; the oldest waiting try gives way.
    sendAndWait("someone", "guess");
    waiting[1].join();
    EXPECT_EQ(lastMessage(*pages[1]),
              "Too many logins are waiting from your network (or for this user). Please try again in 4 seconds.");
    EXPECT_EQ(dynamic_cast<TSecLogin&>(pages[1]->form("TSecLogin")).TriesLeft, 3) << "no try";
    EXPECT_FALSE(module(*pages[1]).Conn.Connected());
    EXPECT_TRUE(waitingReach(kLoginWaitingPerAddress));
    // The user from a new browser of the network he logged in from waits beside them, turning nobody away.
    sendAndWait("Admin", "947");
    EXPECT_TRUE(waitingReach(kLoginWaitingPerAddress + 1));
    EXPECT_EQ(dailyLog().find("Login failed: hotel 1, user Admin"), std::string::npos);

    held.letGo();
    for (std::size_t i = 0; i < waiting.size(); ++i)
        if (i != 1) waiting[i].join();
    SetPasswordHashProbe({});
    SetPasswordHashConcurrency(slots);
    for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
        if (i == 1) continue;
        EXPECT_EQ(lastMessage(*pages[i]), "Incorrect user name or password.") << i;
    }
    EXPECT_TRUE(module(*pages.back()).LoggedIn) << lastMessage(*pages.back());
    EXPECT_EQ(LoginTriesWaiting(), 0u);
}

// A try whose page went away while it waited (its request closed, no poll since) leaves the line at its
// turn unchecked: no hash, no count, no failure; a try whose page still asks for its answer is checked.
TEST_F(LoginTest, ATryWhosePageWentAwayIsNotChecked) {
    const std::size_t slots = SetPasswordHashConcurrency(2);
    SetLoginPageGoneAfter(200ms);
    FirstCheckHeld held;
    // Sent from the network whose first check holds, each waiting behind it.
    SentTry first = sendTry("192.0.2.7", "first");
    SentTry gone = sendTry("192.0.2.7", "gone");
    SentTry asking = sendTry("192.0.2.7", "asking");
    for (int i = 0; i < 2000 && LoginTriesWaiting() != 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(LoginTriesWaiting(), 2u);
    // The gone page's request closed, and it asks no more.
    gone.ts->session().expire(gone.request);
    std::this_thread::sleep_for(400ms);
    held.letGo();
    waitForTries({&first, &gone, &asking});
    SetPasswordHashConcurrency(slots);
    EXPECT_EQ(asking.dlg->TriesLeft, 2) << "checked";
    EXPECT_EQ(gone.dlg->TriesLeft, 3) << "not checked";
    EXPECT_FALSE(module(*gone.ts).Conn.Connected());
    EXPECT_EQ(LoginThrottle().Wait(UntrustedLoginKey(LoginAccountKey("Demo", 1, "gone")).Name).count(), 0);
    EXPECT_NE(dailyLog().find("Login not checked: hotel 1, user gone, from 192.0.2.7, a new browser, its page went "
                              "away while it waited"),
              std::string::npos);
    EXPECT_EQ(dailyLog().find("Login failed: hotel 1, user gone"), std::string::npos);
    EXPECT_EQ(LoginTriesWaiting(), 0u);
}

// A try whose browser gave up its request, closing its connection, leaves the line at its turn unchecked
// at once while another try's page asks for its answer: no check is spent on it in the grace a page has
// between two requests.
TEST_F(LoginTest, ATryWhoseBrowserGaveUpItsRequestIsNotCheckedWhileAnotherPageAsks) {
    const std::size_t slots = SetPasswordHashConcurrency(2);
    SetLoginPageGoneAfter(std::chrono::minutes(10));
    FirstCheckHeld held;
    // In this order in the line, the first one's check under way.
    auto waitingReach = [](std::size_t n) {
        for (int i = 0; i < 2000 && PasswordHashesWaiting() != n; ++i) std::this_thread::sleep_for(5ms);
        return PasswordHashesWaiting() == n;
    };
    SentTry first = sendTry("192.0.2.7", "first");
    ASSERT_TRUE(held.begun());
    SentTry left = sendTry("198.51.100.7", "left");
    ASSERT_TRUE(waitingReach(1));
    SentTry asking = sendTry("203.0.113.7", "asking");
    ASSERT_TRUE(waitingReach(2));
    left.ts->session().requestClosed(left.request);
    held.letGo();
    waitForTries({&first, &left, &asking});
    SetPasswordHashConcurrency(slots);
    EXPECT_EQ(asking.dlg->TriesLeft, 2) << "checked";
    EXPECT_EQ(left.dlg->TriesLeft, 3) << "not checked";
    EXPECT_NE(dailyLog().find("Login not checked: hotel 1, user left, from 198.51.100.7, a new browser, its page went "
                              "away while it waited"),
              std::string::npos);
    EXPECT_EQ(dailyLog().find("Login failed: hotel 1, user left"), std::string::npos);
    EXPECT_EQ(LoginTriesWaiting(), 0u);
}

// While a try waits in the line its page's wait stands for its account and its class there: a browser
// with the user's device cookie holds its place most firmly, then a user who had a right password from
// the try's network, then anybody else. When the server takes the room of such a page for another page
// (every page nobody logged in to waits, and its network holds most of them), the try leaves the line
// unchecked and its page is told to come back: no hash, no count, and the session ends with that answer.
// The others go on to their checks.
TEST_F(LoginTest, ATryWhosePagesRoomIsTakenIsToldToComeBackAndCountsAsNoTry) {
    const std::size_t slots = SetPasswordHashConcurrency(1);
    const auto device = adminsDevice("192.0.2.50");
    ASSERT_EQ(device.size(), 1u);
    FirstCheckHeld held;
    SentTry first = sendTry("203.0.113.7", "first");
    ASSERT_TRUE(held.begun());
    SentTry stranger = sendTry("192.0.2.7", "nobody");
    SentTry known = sendTry("192.0.2.8", "Admin", "947");
    SentTry browser = sendTry("192.0.2.9", "Admin", "947", device);
    for (int i = 0; i < 3000 && PasswordHashesWaiting() != 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(PasswordHashesWaiting(), 3u);
    const struct {
        const SentTry* page;
        std::string account;
        int hold;
    } standings[] = {{&stranger, LoginAccountKey("Demo", 1, "nobody"), 0},
                     {&known, adminAccount(), 1},
                     {&browser, adminAccount(), 2}};
    for (const auto& w : standings) {
        const auto waits = w.page->ts->session().standing().mayGiveWay;
        ASSERT_TRUE(waits.has_value()) << w.account;
        EXPECT_EQ(waits->name, w.account);
        EXPECT_EQ(waits->hold, w.hold) << w.account;
    }
    EXPECT_FALSE(first.ts->session().standing().mayGiveWay) << "in its check";

    ASSERT_TRUE(stranger.ts->session().leaveForRoom());
    EXPECT_FALSE(stranger.ts->session().leaveForRoom()) << "its room is taken once";
    stranger.ts->session().callLeave();
    EXPECT_EQ(stranger.boxes(), std::vector<std::string>{"Too many logins are waiting from your network (or for this "
                                                         "user). Please try again in 4 seconds."});
    // No try: nothing counted against the name (its dialog went with its session).
    EXPECT_EQ(LoginThrottle().Wait(UntrustedLoginKey(LoginAccountKey("Demo", 1, "nobody")).Name).count(), 0);
    EXPECT_NE(dailyLog().find("Login not checked: hotel 1, user nobody, from 192.0.2.7, a new browser, told to come "
                              "back to make room for another page"),
              std::string::npos);
    for (int i = 0; i < 3000 && !stranger.ts->session().finished(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(stranger.ts->session().finished()) << "the session that gave its room ends with its answer";
    EXPECT_EQ(PasswordHashesWaiting(), 2u);

    held.letGo();
    waitForTries({&first, &known, &browser});
    SetPasswordHashConcurrency(slots);
    EXPECT_TRUE(module(*known.ts).LoggedIn);
    EXPECT_TRUE(module(*browser.ts).LoggedIn);
    EXPECT_EQ(dailyLog().find("Login failed: hotel 1, user nobody"), std::string::npos);
    EXPECT_EQ(LoginTriesWaiting(), 0u);

    // The server knows that browser by its cookie's signature before any page of it holds a database,
    // and gives it a page whatever the networks hold; a cookie altered proves nothing.
    const auto deviceOf = MainServerOptions().deviceOf;
    ASSERT_TRUE(deviceOf);
    const auto& [name, value] = *device.begin();
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    EXPECT_EQ(deviceOf(device), DeviceCookiesOf(dir_.path()).Verify(adminAccount(), value, now.count())->Device);
    EXPECT_EQ(deviceOf({{name, value + "x"}, {"CurrentDBName", "Demo"}}), "");
}

// A stranger's tries from many networks, each network's few let into the line, wait there behind one
// check that takes its time: the pages that wait hold no thread, only their place in the line, and
// each goes on to its answer once its turn came.
TEST_F(LoginTest, TriesWaitingInTheLineHoldNoThread) {
    const std::size_t slots = SetPasswordHashConcurrency(2);
    FirstCheckHeld held;
    constexpr int kNetworks = 6, kPerNetwork = 4, kPages = kNetworks * kPerNetwork;
    std::vector<std::unique_ptr<web::TestSession>> pages;
    std::vector<TSecLogin*> dialogs;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(newSession());
        pages.back()->session().setClientAddress("198.51." + std::to_string(100 + i / kPerNetwork) + "." +
                                                 std::to_string(10 + i));
        dialogs.push_back(&openDialog(*pages.back()));
    }
    auto threads = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("Threads:")) return std::stol(line.substr(8));
        return 0L;
    };
    auto withThread = [&] {
        return std::count_if(pages.begin(), pages.end(), [](const auto& ts) { return ts->session().hasThread(); });
    };
    for (int i = 0; i < 500 && withThread() > 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(withThread(), 0) << "pages nobody logged in to give their threads back between events";
    // A page's thread that gave its event back has said so before it ends, and a busy machine may end it
    // a while later (a woken page's new thread waits for its last one to end, too): the counts below are
    // the fewest seen over a while, the threads that stay.
    auto fewest = [&](long above, int samples) {
        long least = threads();
        for (int i = 0; i < samples && least > above; ++i) {
            std::this_thread::sleep_for(25ms);
            least = std::min(least, threads());
        }
        return least;
    };
    const long quiet = fewest(0, 20);

    // Each page sends its Ok and does not wait for the answer.
    for (int i = 0; i < kPages; ++i) {
        TSecLogin& dlg = *dialogs[i];
        const web::Json values{{std::to_string(dlg.xHotelNo.id()), "1"},
                               {std::to_string(dlg.XUserName.id()), "nobody" + std::to_string(i)},
                               {std::to_string(dlg.XPassword.id()), "guess"}};
        pages[i]->session().postAsync(
            {{"form", dlg.id()}, {"control", dlg.btnOk.id()}, {"event", "click"}, {"values", values}},
            [](web::Json) {});
    }
    // One check under way, every other try in the line.
    for (int i = 0; i < 1000 && (LoginTriesWaiting() != kPages - 1u || withThread() > 1); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(LoginTriesWaiting(), kPages - 1u);
    EXPECT_EQ(withThread(), 1) << "a try that waits holds its page's thread";
    // The check under way and the clock that looks at waits whose time comes. While the check is held
    // the tries wait, so a try that held a thread would hold it all along: the fewest seen within ten
    // seconds are what the waiting tries hold.
    const long whileWaiting = fewest(quiet + 2, 400);
    EXPECT_EQ(LoginTriesWaiting(), kPages - 1u) << "the tries waited meanwhile";
    EXPECT_LE(whileWaiting - quiet, 2) << quiet << " threads before";

    held.letGo();
    auto busy = [&] {
        return std::count_if(pages.begin(), pages.end(), [](const auto& ts) { return ts->session().busy(); });
    };
    for (int i = 0; i < 3000 && busy() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(busy(), 0);
    SetPasswordHashProbe({});
    SetPasswordHashConcurrency(slots);
    EXPECT_EQ(LoginTriesWaiting(), 0u);
    for (int i = 0; i < kPages; ++i) {
        EXPECT_EQ(dialogs[i]->TriesLeft, 2) << "page " << i << " had its try checked";
        EXPECT_FALSE(module(*pages[i]).Conn.Connected()) << "page " << i;
    }
}

// A desk's browser that logged in as many users keeps the cookies of the few it logged in as last: at a
// login the oldest of the others go, whatever they hold, so its requests' headers stay small.
TEST_F(LoginTest, ABrowserKeepsTheDeviceCookiesOfTheFewUsersItLoggedInAsLast) {
    const TDeviceCookies issuer = DeviceCookiesOf(dir_.str());
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::map<std::string, std::string> cookies;
    std::vector<std::string> byAge;  // oldest first
    for (int i = 0; i < 6; ++i) {
        const std::string account = LoginAccountKey("Demo", 1, "desk" + std::to_string(i));
        byAge.push_back(issuer.Name(account));
        cookies[byAge.back()] = issuer.Issue(account, 30 + i, issuer.Epoch(account), now - 1000 + i);
    }
    byAge.insert(byAge.begin(), "vwd_damaged");
    cookies["vwd_damaged"] = "not one of ours";
    auto ts = newSession(cookies);
    tryLogin(*ts, openDialog(*ts), "Admin", "947");
    ASSERT_TRUE(module(*ts).LoggedIn) << lastMessage(*ts);
    std::set<std::string> dropped, set;
    for (const auto& c : ts->serverCookies()) (c.maxAge.count() == 0 ? dropped : set).insert(c.name);
    EXPECT_EQ(dropped, std::set<std::string>(byAge.begin(), byAge.end() - (TDeviceCookies::kPerBrowser - 1)));
    EXPECT_EQ(set, std::set<std::string>{issuer.Name(adminAccount())});
}

// A page may show the login dialog as long as it likes: it holds no database file, no settings and no
// connection, and a wrong try leaves it so. Only the right password opens the database for the session.
TEST_F(LoginTest, APageHoldsNothingOfTheDatabaseUntilThePasswordIsRight) {
    const std::string database = fs::canonical(files() + "Data/Demo.db").string();
    auto openFiles = [&] {
        int n = 0;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            n += fs::read_symlink(fd.path(), ec).string().starts_with(database);
        }
        return n;
    };
    const int before = openFiles();
    std::vector<std::unique_ptr<web::TestSession>> pages;
    std::vector<TSecLogin*> dialogs;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(newSession());
        dialogs.push_back(&openDialog(*pages.back()));
    }
    EXPECT_EQ(openFiles(), before);
    tryLogin(*pages[1], *dialogs[1], "Admin", "guess");
    EXPECT_EQ(lastMessage(*pages[1]), "Incorrect user name or password.");
    EXPECT_FALSE(module(*pages[1]).Conn.Connected());
    EXPECT_FALSE(module(*pages[1]).DBConnection);
    EXPECT_EQ(module(*pages[1]).SetupData.FirmInfo.FirmName, "");
    EXPECT_EQ(openFiles(), before);
    tryLogin(*pages[0], *dialogs[0], "Admin", "947");
    EXPECT_TRUE(module(*pages[0]).LoggedIn) << lastMessage(*pages[0]);
    EXPECT_GT(openFiles(), before) << "a logged-in session keeps its connection";
    EXPECT_FALSE(module(*pages[2]).Conn.Connected());
}

TEST_F(LoginTest, ThreeWrongPasswordsCloseTheDialogAndLaterTriesWait) {
    auto ts = newSession();
    auto& page = ts->form<TMainForm>();
    TSecLogin& dlg = openDialog(*ts);
    for (int i = 1; i <= 3; ++i) {
        tryLogin(*ts, dlg, "Admin", "guess" + std::to_string(i));
        EXPECT_EQ(lastMessage(*ts), "Incorrect user name or password.");
        EXPECT_EQ(dialogShown(*ts), i < 3) << i;
    }
    EXPECT_EQ(page.xLogedin.caption(), "");
    EXPECT_FALSE(page.PF1.visible());
    EXPECT_FALSE(module(*ts).LoggedIn);
    const std::string log = dailyLog();
    std::size_t failures = 0;
    for (auto p = log.find("Login failed: hotel 1, user Admin"); p != std::string::npos;
         p = log.find("Login failed: hotel 1, user Admin", p + 1))
        ++failures;
    EXPECT_EQ(failures, 3u);
    EXPECT_EQ(log.find("guess"), std::string::npos);
    const TLoginThrottle::Key key = UntrustedLoginKey(adminAccount());
    for (int i = 3; i < kUntrustedFreeFailures; ++i) LoginThrottle().Failed(key);
    ASSERT_GT(LoginThrottle().Wait(key.Name).count(), 10) << "the dialog's tries count under this key";

    // A fresh dialog has three tries again, but the next try waits.
    TSecLogin& again = openDialog(*ts);
    EXPECT_EQ(again.TriesLeft, 3);
    tryLogin(*ts, again, "Admin", "947");
    EXPECT_NE(lastMessage(*ts).find("Too many failed tries"), std::string::npos) << lastMessage(*ts);
    EXPECT_EQ(again.TriesLeft, 3) << "a refused try is no try";
    EXPECT_FALSE(module(*ts).LoggedIn);
    EXPECT_FALSE(module(*ts).Conn.Connected()) << "a refused try opens nothing";
    EXPECT_FALSE(ts->session().takeRenewedId().has_value()) << "no new id without a login";
    EXPECT_FALSE(ts->session().authenticated());

    LoginThrottle().Reset();
    tryLogin(*ts, again, "Admin", "947");
    EXPECT_TRUE(module(*ts).LoggedIn);
}

TEST_F(LoginTest, ParallelTriesAtOneNameMeetItsBudgetAcrossSessions) {
    // Sessions are free to make: tries at one user through many of them at once must still meet the
    // limit, and they must not keep the user out of his own browser.
    auto home = newSession();
    tryLogin(*home, openDialog(*home), "Admin", "947");
    const auto device = deviceCookie(*home);
    ASSERT_EQ(device.size(), 1u);
    constexpr int kSessions = 8;
    const auto sessions = logInAtOnce(kSessions, "10.0.0.7", "guess");
    int checked = 0, held = 0;
    for (auto& ts : sessions) {
        const std::string message = lastMessage(*ts);
        if (message == "Incorrect user name or password.")
            ++checked;
        else if (message.find("Too many failed tries") != std::string::npos)
            ++held;
    }
    EXPECT_EQ(checked, kUntrustedFreeFailures);
    EXPECT_EQ(held, kSessions - kUntrustedFreeFailures);
    EXPECT_NE(dailyLog().find("Login failed: hotel 1, user Admin, from 10.0.0.7, a new browser, wrong user name or "
                              "password"),
              std::string::npos);
    EXPECT_TRUE(attempt("10.0.0.8", "Admin", "947", device).first) << "his browser goes in at once";
}

// A desk of clerks logging in as one user at the same moment with the right password: only failures
// count, so none of them reads "Too many failed tries".
TEST_F(LoginTest, RightPasswordsFromOneAddressAtOnceAllGetIn) {
    constexpr int kSessions = 8;
    const auto sessions = logInAtOnce(kSessions, "10.0.0.9", "947");
    for (auto& ts : sessions) EXPECT_TRUE(module(*ts).LoggedIn) << lastMessage(*ts);
    EXPECT_EQ(LoginThrottle().Wait(UntrustedLoginKey(adminAccount()).Name).count(), 0);
}

// A shift's worth of desks behind one address, each logging in as one user again as soon as it is in
// (its browser keeping the cookie of its first login): the tries that wait for others' checks wait their
// turn, however long the line, and a right password is never answered "Too many failed tries".
TEST_F(LoginTest, AFlowingBurstOfRightPasswordsFromOneAddressAllGetIn) {
    constexpr int kDesks = 50, kRounds = 6;
    std::mutex mu;
    int in = 0;
    std::vector<std::string> refused;
    std::latch start(kDesks);
    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.emplace_back([&] {
            std::map<std::string, std::string> device;
            for (int round = 0; round < kRounds; ++round) {
                auto ts = newSession(device);
                ts->session().setClientAddress("10.0.0.10");
                TSecLogin& dlg = openDialog(*ts);
                ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947");
                if (round == 0) start.arrive_and_wait();
                pressOkUntilAnswered(*ts, dlg);
                if (device.empty()) device = deviceCookie(*ts);
                std::lock_guard lk(mu);
                if (module(*ts).LoggedIn)
                    ++in;
                else
                    refused.push_back(lastMessage(*ts));
            }
        });
    for (auto& t : desks) t.join();
    EXPECT_EQ(in, kDesks * kRounds) << (refused.empty() ? std::string() : refused.front());
    EXPECT_EQ(dailyLog().find("Login refused"), std::string::npos);
    EXPECT_EQ(LoginThrottle().Wait(UntrustedLoginKey(adminAccount()).Name).count(), 0);
}

// Right passwords of one user whose checks together take longer than the patience, each of them well
// within it: the tries waiting behind them go in their turn. Only a try whose line stood still for the
// whole patience gives up, told so, and counted nowhere.
TEST_F(LoginTest, TriesBehindSlowChecksGoInTheirTurnAndGiveUpOnlyWhenTheLineStandsStill) {
    using namespace std::chrono_literals;
    // Patience to spare over a check, as a loaded machine may pause a thread between two of them.
    constexpr auto kPatience = 1500ms, kCheck = 150ms;
    // The last of them waits twice the patience.
    constexpr int kTries = kUntrustedFreeFailures + 22;
    SetLoginPendingPatience(kPatience);
    // Checks end one at a time, one every kCheck, in the order they began.
    std::mutex mu;
    std::condition_variable cv;
    int begun = 0, ended = 0;
    bool over = false;
    SetLoginCheckStarted([&] {
        std::unique_lock lk(mu);
        const int mine = begun++;
        cv.notify_all();
        cv.wait(lk, [&] { return ended > mine; });
    });
    std::thread checker([&] {
        std::unique_lock lk(mu);
        for (;;) {
            cv.wait(lk, [&] { return over || begun > ended; });
            if (over) return;
            lk.unlock();
            std::this_thread::sleep_for(kCheck);
            lk.lock();
            ++ended;
            cv.notify_all();
        }
    });
    const auto burst = logInAtOnce(kTries, "10.0.0.11", "947");
    {
        std::lock_guard lk(mu);
        over = true;
    }
    cv.notify_all();
    checker.join();
    SetLoginCheckStarted({});
    std::vector<std::string> refused;
    for (auto& ts : burst)
        if (!module(*ts).LoggedIn) refused.push_back(lastMessage(*ts));
    EXPECT_TRUE(refused.empty()) << refused.size() << " refused, the first: " << refused.front();

    // Checks that never end: the try behind them gives up after the patience, and is no try.
    const TLoginThrottle::Key key = UntrustedLoginKey(adminAccount());
    auto ts = newSession();
    ts->session().setClientAddress("10.0.0.11");
    TSecLogin& dlg = openDialog(*ts);
    ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947");
    for (int i = 0; i < kUntrustedFreeFailures; ++i) EXPECT_EQ(LoginThrottle().Reserve({key}).count(), 0);
    ts->click(dlg.btnOk);
    EXPECT_FALSE(module(*ts).LoggedIn);
    EXPECT_EQ(lastMessage(*ts), "Other logins of this user are still being checked. Please try again in a moment.");
    EXPECT_EQ(dlg.TriesLeft, 3);
    for (int i = 0; i < kUntrustedFreeFailures; ++i) LoginThrottle().Refund(key.Name);
    EXPECT_EQ(LoginThrottle().Wait(key.Name).count(), 0);
    EXPECT_EQ(dailyLog().find("Login refused"), std::string::npos);
    EXPECT_EQ(dailyLog().find("Login failed"), std::string::npos);
    tryLogin(*ts, dlg, "Admin", "947");
    EXPECT_TRUE(module(*ts).LoggedIn) << lastMessage(*ts);
}

TEST_F(LoginTest, AccountsThatCannotLogInAndALegacyPassword) {
    demo().exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Expired) "
        "VALUES (1, 20, 1, 'Gone', ?, 1)",
        {HashUserPassword("pw")});
    demo().exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Expires, Expire_date) "
        "VALUES (1, 21, 1, 'Temp', ?, 1, 20000101)",
        {HashUserPassword("pw")});
    demo().exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass) VALUES (1, 22, 1, 'Old', ?)",
                {EncodeLetterPairs("legacy")});
    struct Case {
        const char* user;
        const char* password;
        const char* hotel;
        const char* message;  // empty: none
        bool loggedIn;
    } cases[] = {
        {kDefaultAdminGroupName.data(), "947", "1", "Incorrect user name or password.", false},
        {"Admins", "qorby", "1", "Incorrect user name or password.", false},
        {"Gone", "pw", "1", "Account expired.", false},
        {"Temp", "pw", "1", "Account expired.", false},
        {"Admin", "947", "2", "Incorrect user name or password.", false},
        // Hotel 0 with the password every installation starts with: refused, no try of the dialog used.
        {"Admin", "947", "0",
         "The password of the database's administrator still has the value every installation starts with, so "
         "it opens nothing at hotel 0. Set one of this installation with the maintenance code in the next "
         "window, or on the server: VireltanWeb --set-database-admin-password <data source>",
         false},
        {"Old", "legacy", "1", "", true},
        {"Old", "legacy", "1", "", true},  // again, now against the hash
    };
    for (const Case& c : cases) {
        LoginThrottle().Reset();
        auto ts = newSession();
        TSecLogin& dlg = openDialog(*ts);
        ts->clearSent();
        tryLogin(*ts, dlg, c.user, c.password, c.hotel);
        EXPECT_EQ(lastMessage(*ts), c.message) << c.user << " hotel " << c.hotel;
        EXPECT_EQ(module(*ts).LoggedIn, c.loggedIn) << c.user;
        if (!c.loggedIn) {
            EXPECT_EQ(dlg.TriesLeft, std::string(c.hotel) == "0" ? 3 : 2) << c.user;
            EXPECT_EQ(module(*ts).CurrentHotelID, 0) << "the session moves to a hotel only with a user";
        }
    }
    const std::string stored =
        demo().scalar("SELECT User_pass FROM secUsers WHERE Hotel_id = 1 AND User_id = 22").toString();
    EXPECT_TRUE(IsPasswordHash(stored)) << stored;
}

TEST_F(LoginTest, RememberDataKeepsTheUserNameOnly) {
    {
        auto ts = newSession({{"XUserName", "Admin"}, {"XPassword", "947"}});
        TSecLogin& dlg = openDialog(*ts);
        EXPECT_EQ(dlg.XUserName.text(), "Admin");
        EXPECT_EQ(dlg.XPassword.text(), "") << "a password cookie of an earlier version is not used";
        EXPECT_EQ(cookieSent(*ts, "XPassword"), "") << "and it is cleared";
        ts->type(dlg.chRemember, false);
        tryLogin(*ts, dlg, "Admin", "947");
        EXPECT_TRUE(module(*ts).LoggedIn);
        EXPECT_EQ(cookieSent(*ts, "XUserName"), "");
        EXPECT_EQ(cookieSent(*ts, "XPassword"), "");
    }
    auto ts = newSession();
    TSecLogin& dlg = openDialog(*ts);
    tryLogin(*ts, dlg, "Admin", "947");
    EXPECT_EQ(cookieSent(*ts, "XUserName"), "Admin");
    EXPECT_EQ(cookieSent(*ts, "XPassword"), "");
}

TEST_F(LoginTest, PerScreenRowsRefuseOnlyWhatTheySay) {
    demo().exec(
        "INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (1, 2, 1, "
        "'Cust_Edit', 7)");
    auto ts = newSession();
    TSecLogin& dlg = openDialog(*ts);
    tryLogin(*ts, dlg, "Admin", "947");
    TUniMainModule& m = module(*ts);
    ASSERT_EQ(m.Permissions.size(), 1u);
    EXPECT_EQ(m.Permissions[0].ScreenNameE, "Customer details");
    EXPECT_FALSE(m.CheckPermission("Cust_Edit", "Delete"));
    EXPECT_TRUE(m.CheckPermission("Cust_Edit", "open"));
    EXPECT_TRUE(m.CheckPermission("Rent_Edit", "Delete"));
}

TEST_F(LoginTest, ConnectedSessionKeepsItsDatabase) {
    auto ts = newSession();
    auto& page = ts->form<TMainForm>();
    tryLogin(*ts, openDialog(*ts, "demo"), "Admin", "947");
    ASSERT_TRUE(module(*ts).LoggedIn);
    EXPECT_EQ(module(*ts).CurrentDBName, "Demo") << "the data source as Database.ini spells it";
    EXPECT_EQ(page.xDatabaseName.text(), "Demo");
    TKZVAdoConnection* manager = module(*ts).DBConnection.get();

    // The same name only opens the dialog again.
    ts->clearSent();
    ts->click(page.btnLogin);
    EXPECT_TRUE(dialogShown(*ts));
    EXPECT_EQ(cookieSent(*ts, "CurrentDBName"), "<none>");
    ts->closeForm(ts->form<TSecLogin>());
    EXPECT_EQ(page.xLogedin.caption(), "") << "a cancelled dialog clears the caption";

    // Another name is kept for the browser's next session; this one stays where it is.
    ts->type(page.xDatabaseName, "Other").click(page.btnLogin);
    EXPECT_EQ(cookieSent(*ts, "CurrentDBName"), "Other");
    tryLogin(*ts, ts->form<TSecLogin>(), "Admin", "947");
    EXPECT_TRUE(module(*ts).LoggedIn);
    EXPECT_EQ(module(*ts).CurrentDBName, "Demo");
    EXPECT_EQ(module(*ts).DBConnection.get(), manager);
    EXPECT_TRUE(module(*ts).Conn.Connected());
    ASSERT_FALSE(ts->messages().empty());
    EXPECT_NE(ts->messages().back().find("stays on the database Demo"), std::string::npos);
    EXPECT_TRUE(dialogShown(*ts));
}

TEST_F(LoginTest, DatabaseWithoutHotelAsksForTheFirstOne) {
    TMMConnectionSettings settings(files(), ProgramIniFile());
    settings.InitConn();
    settings.DatabaseName = "Fresh";
    settings.EngineType = etAccess;
    settings.DataPath = "files/Data/";
    settings.AdminGroupName = "Administrators";
    settings.AdminUserName = "Admin";
    settings.AdminUserPass = "Fresh-Admin-1";
    settings.InitUSerData = true;
    TKZVAdoConnection maker("", TKZVSessionLinks{nullptr, files(), ProgramIniFile(), {}, {}});
    ASSERT_TRUE(maker.CreateNewAccessDatabase(settings));
    ASSERT_TRUE(settings.SaveDBSettings());

    {
        auto ts = newSession();
        TSecLogin& dlg = openDialog(*ts, "Fresh");
        tryLogin(*ts, dlg, "Admin", "Fresh-Admin-1");
        EXPECT_NE(lastMessage(*ts).find("no hotel"), std::string::npos) << lastMessage(*ts);
        EXPECT_FALSE(ts->form<TMainForm>().PFirm.visible());
        EXPECT_TRUE(dialogShown(*ts));
        EXPECT_EQ(dlg.TriesLeft, 3) << "no try: nothing was checked";
        EXPECT_FALSE(module(*ts).Conn.Connected());
    }

    // Typing the name is no right to the first hotel: hotel 0 takes the database's administrator.
    std::vector<std::string> opened;
    SetHotelListOpener([&](int hotel, const std::string& name, const std::string& password) {
        opened.push_back(std::to_string(hotel) + "|" + name + "|" + password);
    });
    auto ts = newSession();
    TSecLogin& dlg = openDialog(*ts, "Fresh");
    EXPECT_TRUE(opened.empty());
    tryLogin(*ts, dlg, "", "", "0");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(dlg.TriesLeft, 2);
    tryLogin(*ts, dlg, "Admin", "Fresh-Admin-1", "0");
    EXPECT_EQ(opened, std::vector<std::string>{"0||"});
    EXPECT_EQ(dlg.TriesLeft, 2);
    EXPECT_FALSE(module(*ts).LoggedIn);
}

// The demo's database administrator starts with the password every installation has: at hotel 0 it
// opens nothing, for a stranger as for the installer, who sets another with the maintenance code.
// Hotel 1 keeps its first login.
TEST_F(LoginTest, TheShippedPasswordOpensNothingAtHotelZeroUntilTheMaintenanceCodeReplacesIt) {
    std::vector<int> opened;
    SetHotelListOpener([&](int hotel, const std::string&, const std::string&) { opened.push_back(hotel); });
    auto stranger = newSession();
    stranger->session().setClientAddress("203.0.113.66");
    TSecLogin& dlg = openDialog(*stranger);
    tryLogin(*stranger, dlg, "Admin", "947", "0");
    EXPECT_TRUE(opened.empty()) << "no hotel editor";
    EXPECT_FALSE(module(*stranger).LoggedIn);
    EXPECT_TRUE(module(*stranger).HotelAdminDataSource.empty());
    EXPECT_NE(lastMessage(*stranger).find("opens nothing at hotel 0"), std::string::npos) << lastMessage(*stranger);
    EXPECT_NE(dailyLog().find("Login refused: hotel 0, user Admin, the password still holds its shipped value, "
                              "from 203.0.113.66"),
              std::string::npos);
    // A second try does not get round it.
    tryLogin(*stranger, dlg, "Admin", "947", "0");
    EXPECT_TRUE(opened.empty());

    // The change needs the maintenance code, which opens nothing either while it is the shipped one.
    auto& change = stranger->form<TSecDatabaseAdminPassword>();
    const std::string stored =
        demo().scalar("SELECT User_pass FROM secUsers WHERE Hotel_id = 0 AND User_name = 'Admin'").toString();
    auto tryChange = [&](const std::string& code, const std::string& next, const std::string& confirm) {
        stranger->type(change.xCode, code).type(change.F2, next).type(change.F3, confirm).click(change.btnOk);
        return lastMessage(*stranger);
    };
    EXPECT_NE(tryChange(std::string(kFirstMaintenanceCode), "Mine-1", "Mine-1").find("--set-maintenance-code"),
              std::string::npos);
    IniFile(ProgramIniFile())
        .WriteString(kDefaultsSection, kMaintenanceCodeKey, EncodeLetterPairs("Code-of-the-house"));
    EXPECT_EQ(tryChange("guess-code", "Mine-1", "Mine-1"), "Incorrect maintenance code.");
    EXPECT_EQ(tryChange("Code-of-the-house", "947", "947"), "New password is incorrect or not matched.");
    EXPECT_EQ(tryChange("Code-of-the-house", "Mine-1", "Mine-2"), "New password is incorrect or not matched.");
    EXPECT_EQ(demo().scalar("SELECT User_pass FROM secUsers WHERE Hotel_id = 0 AND User_name = 'Admin'").toString(),
              stored);
    tryChange("Code-of-the-house", "Mine-1", "Mine-1");
    EXPECT_EQ(stranger->session().find<TSecDatabaseAdminPassword>(), nullptr);
    EXPECT_EQ(dailyLog().find("Mine-1"), std::string::npos);

    LoginThrottle().Reset();
    auto installer = newSession();
    TSecLogin& again = openDialog(*installer);
    tryLogin(*installer, again, "Admin", "947", "0");
    EXPECT_EQ(lastMessage(*installer), "Incorrect user name or password.");
    tryLogin(*installer, again, "Admin", "Mine-1", "0");
    EXPECT_EQ(opened, std::vector<int>{0});
    // The demo's first login stays as the README gives it.
    auto clerk = newSession();
    tryLogin(*clerk, openDialog(*clerk), "Admin", "947");
    EXPECT_TRUE(module(*clerk).LoggedIn) << lastMessage(*clerk);
}

// A login to a database that holds no tables says so in the session's language and offers the
// wizard that makes them, never the engine's words or an empty upgrade window.
TEST_F(LoginTest, ADatabaseWithoutTablesSaysSoAndOffersToCreateThem) {
    std::ofstream(files() + "Data/Empty.db").close();
    TMMConnectionSettings empty(files(), ProgramIniFile());
    empty.InitConn();
    empty.DatabaseName = "Empty";
    empty.EngineType = etAccess;
    empty.DataPath = "files/Data/";
    ASSERT_TRUE(empty.SaveDBSettings());
    RegisterDatabaseUpgrade();
    struct Unregister {
        ~Unregister() { SetLoginUpgradeStep({}); }
    } unregister;

    for (const std::string language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        auto ts = newSession({{kLanguageCookie, language}});
        TSecLogin& dlg = openDialog(*ts, "Empty");
        EXPECT_TRUE(ts->messages().empty()) << "nothing is opened before the password";
        tryLogin(*ts, dlg, "Admin", "947");
        const std::string asked = ts->openDialog().value("text", std::string());
        EXPECT_NE(
            asked.find(language == "ar" ? "لا توجد جداول في قاعدة البيانات Empty" : "The database Empty has no tables"),
            std::string::npos)
            << asked;
        ts->answer(web::mrNo);
        EXPECT_EQ(ts->messages(), std::vector<std::string>{asked});
        EXPECT_EQ(dlg.TriesLeft, 3) << "no try: nothing was checked";
        EXPECT_EQ(ts->session().find<TDBUpgrade>(), nullptr) << "no upgrade window";
        EXPECT_FALSE(module(*ts).Conn.Connected());
    }
}

// A window that keeps typed work, as an editor does.
class TNote : public web::Form {
public:
    web::Edit& edNote = add<web::Edit>("edNote");
    TNote() {
        setCaption("Note");
        trackChanges([this] {
            markSaved();
            close(web::mrOk);
        });
    }
};

// A login as another user on a page where somebody is logged in is refused while a window holds work
// not saved; otherwise the page ends, as Change Current user ends it, and hands the login to the
// browser's next page, which starts with none of its windows. The same user logging in again keeps his.
TEST_F(LoginTest, ALoginAsAnotherUserStartsTheBrowserOnAFreshPage) {
    addDesk();
    auto ts = newSession();
    tryLogin(*ts, openDialog(*ts), "Admin", "947");
    ASSERT_TRUE(module(*ts).LoggedIn);
    ts->run([] { web::create<TNote>().show(); });
    TNote& note = ts->form<TNote>();
    ts->type(note.edNote, "half a guest");
    tryLogin(*ts, openDialog(*ts), "Desk", "pw");
    EXPECT_EQ(lastMessage(*ts),
              "Another user cannot log in on this page while a window holds work not saved: Note. "
              "Save it or close that window first.");
    EXPECT_EQ(module(*ts).CurrentUserName(), "Admin");
    EXPECT_FALSE(ts->session().restartRequested());

    ts->closeForm(ts->form<TSecLogin>());
    tryLogin(*ts, openDialog(*ts), "admin", "947");
    EXPECT_EQ(module(*ts).CurrentUserName(), "Admin") << "the same user again";
    EXPECT_NE(ts->session().find<TNote>(), nullptr) << "keeps his windows";
    EXPECT_FALSE(ts->session().restartRequested());

    ts->run([&] { note.markSaved(); });
    tryLogin(*ts, openDialog(*ts), "Desk", "pw");
    EXPECT_TRUE(ts->session().restartRequested());
    // The ending page frees its module on its own thread, whenever it gets there: ask the session.
    EXPECT_FALSE(ts->session().authenticated());
    const web::Json handed = ts->session().takeHandOver();
    EXPECT_EQ(handed, (web::Json{{"login", {{"dataSource", "Demo"}, {"hotel", 1}, {"user", 23}}}}));
    EXPECT_NE(dailyLog().find("Login: Admin (user 2 of hotel 1) leaves the page to user 23 of hotel 1"),
              std::string::npos);

    auto next = newSession({}, handed);
    EXPECT_TRUE(module(*next).LoggedIn);
    EXPECT_EQ(module(*next).CurrentUserName(), "Desk");
    EXPECT_EQ(next->form<TMainForm>().xLogedin.caption(), "User logged in :Desk");
    EXPECT_EQ(next->session().find<TNote>(), nullptr);
    EXPECT_TRUE(next->session().authenticated());

    // A user deleted after his password was checked is not let in.
    demo().exec("DELETE FROM secUsers WHERE Hotel_id = 1 AND User_id = 23");
    auto gone = newSession({}, handed);
    EXPECT_FALSE(module(*gone).LoggedIn);
    EXPECT_FALSE(module(*gone).Conn.Connected());
}

// One user trying the administrator's password from session after session, or from address after
// address, gets no more guesses than from one.
TEST_F(LoginTest, AdministratorPasswordGuessesAreCountedPerUserAcrossSessions) {
    LoginThrottle().Reset();
    std::vector<std::unique_ptr<web::TestSession>> sessions;
    for (int i = 0; i < 5; ++i) {
        auto ts = newSession();
        ts->session().setClientAddress("10.1.0." + std::to_string(i + 1));
        tryLogin(*ts, openDialog(*ts), "Admin", "947");
        ASSERT_TRUE(module(*ts).LoggedIn);
        ts->run([] { OpenSecAdminLogin({}); });
        sessions.push_back(std::move(ts));
    }
    std::vector<std::string> answers;
    const std::string user = "admin|user|1|" + std::to_string(module(*sessions[0]).CurrentUserID());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        web::TestSession& ts = *sessions[i];
        // As above: a loaded machine may spend the first second's wait between two tries.
        if (i == 3)
            for (int more = 0; more < 5; ++more) LoginThrottle().Failed(user);
        ts.type(ts.form<TSecAdminLogin>().Pass, "guess" + std::to_string(i)).click(ts.form<TSecAdminLogin>().btnOk);
        answers.push_back(lastMessage(ts));
    }
    EXPECT_EQ(answers[2], "Incorrect password. Please try again.");
    EXPECT_NE(answers[3].find("Too many failed tries"), std::string::npos) << answers[3];
    LoginThrottle().Reset();
}

TEST_F(LoginTest, BuiltInAdministratorDialogs) {
    auto ts = newSession();
    int result = -1;
    // Nobody logged in: nothing opens.
    ts->run([&] { OpenSecAdminLogin([&](int r) { result = r; }); });
    EXPECT_EQ(result, web::mrCancel);
    EXPECT_EQ(ts->session().find<TSecAdminLogin>(), nullptr);

    tryLogin(*ts, openDialog(*ts), "Admin", "947");
    ASSERT_TRUE(module(*ts).LoggedIn);
    result = -1;
    ts->run([&] { OpenSecAdminLogin([&](int r) { result = r; }); });
    auto& login = ts->form<TSecAdminLogin>();
    for (int i = 1; i <= 3; ++i) {
        ts->type(login.Pass, "nope").click(login.btnOk);
        EXPECT_EQ(lastMessage(*ts), i < 3 ? "Incorrect password. Please try again." : "Incorrect password.");
    }
    EXPECT_EQ(result, web::mrCancel);
    EXPECT_EQ(demo().scalar("SELECT COUNT(*) FROM secUsers WHERE Hotel_id = 1 AND User_id = -1").toInt(), 1);

    // The shipped password is right, and refused all the same: anyone could look it up.
    LoginThrottle().Reset();
    result = -1;
    ts->run([&] { OpenSecAdminLogin([&](int r) { result = r; }); });
    ts->type(ts->form<TSecAdminLogin>().Pass, "qorby").click(ts->form<TSecAdminLogin>().btnOk);
    EXPECT_EQ(result, web::mrCancel);
    EXPECT_NE(lastMessage(*ts).find("Administrator password"), std::string::npos) << lastMessage(*ts);

    // A clerk who may open the settings finds the shipped password refused as the way in.
    addDesk();
    auto clerk = newSession();
    tryLogin(*clerk, openDialog(*clerk), "Desk", "pw");
    ASSERT_TRUE(module(*clerk).LoggedIn);
    clerk->run([] { OpenSecAdminPassword(); });
    auto& claim = clerk->form<TSecAdminPassword>();
    clerk->type(claim.F1, "qorby").type(claim.F2, "mine").type(claim.F3, "mine").click(claim.btnOk);
    EXPECT_NE(lastMessage(*clerk).find("--set-builtin-admin-password"), std::string::npos) << lastMessage(*clerk);
    EXPECT_NE(clerk->session().find<TSecAdminPassword>(), nullptr);
    clerk->run([&] { EXPECT_FALSE(module(*clerk).UserSecurity->CheckAdminPassword("mine")); });

    // The change asks for the current password itself; the shipped one is not taken as the new one.
    ts->run([] { OpenSecAdminPassword(); });
    EXPECT_EQ(ts->session().find<TSecAdminLogin>(), nullptr);
    auto& change = ts->form<TSecAdminPassword>();
    ts->type(change.F1, "qorby").type(change.F2, "qorby").type(change.F3, "qorby").click(change.btnOk);
    EXPECT_EQ(lastMessage(*ts), "New password is incorrect or not matched.");
    ts->type(change.F1, "qorby").type(change.F2, "abc").type(change.F3, "abd").click(change.btnOk);
    EXPECT_EQ(lastMessage(*ts), "New password is incorrect or not matched.");
    ts->type(change.F1, "wrong").type(change.F2, "abc").type(change.F3, "abc").click(change.btnOk);
    EXPECT_EQ(lastMessage(*ts), "Incorrect admin password.");
    ts->type(change.F1, "qorby").type(change.F2, "").type(change.F3, "").click(change.btnOk);
    EXPECT_EQ(lastMessage(*ts), "New password is incorrect or not matched.");
    ts->type(change.F1, "qorby").type(change.F2, "abc").type(change.F3, "abc").click(change.btnOk);
    EXPECT_EQ(ts->session().find<TSecAdminPassword>(), nullptr);

    ts->run([&] {
        TUserSecurity& s = *module(*ts).UserSecurity;
        EXPECT_TRUE(s.CheckAdminPassword("abc"));
        EXPECT_FALSE(s.CheckAdminPassword("qorby"));
    });
}

}  // namespace
