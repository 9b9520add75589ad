#include "shell/login.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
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
#include "shell/known_logins.h"
#include "shell/main_form.h"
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
    }
    ~LoginTest() override {
        SetLoginCheckStarted({});
        SetLoginPendingPatience(kLoginPendingPatience);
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

    std::unique_ptr<web::TestSession> newSession(std::map<std::string, std::string> cookies = {}) {
        web::SessionOptions options;
        options.cookies = std::move(cookies);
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
                sessions[i]->click(dialogs[i]->btnOk);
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
    EXPECT_TRUE(module(*ts).Conn.Connected());
    EXPECT_TRUE(page.ConnectedByLogin);
    EXPECT_TRUE(page.PFirm.visible());
    EXPECT_EQ(page.xFirmName2.caption().rfind("Firm name :", 0), 0u) << page.xFirmName2.caption();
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
    EXPECT_TRUE(IniFile(ProgramIniFile()).ReadBool("AppDBTypeDemo", "IsAccess", false));

    EXPECT_EQ(cookieSent(*ts, "XUserName"), "admin");
    EXPECT_EQ(cookieSent(*ts, "XPassword"), "");
    const std::string log = dailyLog();
    // User ids and names are per hotel: the log names the hotel with the user.
    EXPECT_NE(log.find("Login: Emp ID: Admin (user 2 of hotel 1)"), std::string::npos) << log;
    EXPECT_NE(log.find("UpgradeSessionDatabase:"), std::string::npos);
    EXPECT_NE(log.find("SendToTourismPlatform:"), std::string::npos);
    // The password never goes back to the browser nor into the log.
    EXPECT_EQ(log.find("947"), std::string::npos);
    // As a value of its own: the digits may well stand inside an id or a time.
    for (const auto& op : ts->sent()) EXPECT_EQ(op.dump().find("\"947\""), std::string::npos) << op.dump();
}

// Guesses at one account from address after address share one budget; the user still gets in from
// an address he logged in from before, after a restart too, so a stranger cannot lock him out with
// it, and from a new address in its turn.
TEST_F(LoginTest, GuessesAtOneAccountFromManyAddressesShareABudget) {
    auto home = newSession();
    home->session().setClientAddress("10.9.0.1");
    tryLogin(*home, openDialog(*home), "Admin", "947");
    ASSERT_TRUE(module(*home).LoggedIn);
    // A restart forgets what the process held.
    ForgetLoadedKnownLoginAddresses();
    LoginThrottle().Reset();

    auto guess = [&](const std::string& address, const std::string& password = "guess") {
        auto ts = newSession();
        ts->session().setClientAddress(address);
        tryLogin(*ts, openDialog(*ts), "Admin", password);
        return std::pair{module(*ts).LoggedIn, lastMessage(*ts)};
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(guess("10.8.0." + std::to_string(i + 1)).second, "Incorrect user name or password.")
            << "ten failures are free";
    // The first wait is a second, which a loaded machine may spend between two tries: a few more
    // failures of the account make it outlast any machine.
    for (int more = 0; more < 5; ++more) LoginThrottle().Failed("login|account|1|admin");
    // The account is held; a new address still has its password checked in its turn ...
    EXPECT_TRUE(guess("10.7.0.1", "947").first);
    // ... which comes again only after a while, for a stranger as for the user.
    EXPECT_NE(guess("10.8.0.20").second.find("Too many failed tries"), std::string::npos);
    const auto [in, refusal] = guess("10.6.0.1", "947");
    EXPECT_FALSE(in);
    EXPECT_NE(refusal.find("Too many failed tries. Please wait"), std::string::npos) << refusal;
    // The user's own address goes on.
    EXPECT_TRUE(guess("10.9.0.1", "947").first);
    EXPECT_TRUE(fs::exists(files() + TKnownLoginAddresses::kFileName));
}

// A stranger's pages each try a user name nobody has: the tries of his address, and of its /24, meet a
// limit before they cost a password check each, whatever the names.
TEST_F(LoginTest, TriesWithANewNameEachTimeMeetALimitPerAddressAndNetwork) {
    std::mutex mu;
    std::map<std::string, int> checks;
    SetLoginCheckStarted([&] {
        std::lock_guard lk(mu);
        ++checks[web::session().clientAddress()];
    });
    struct Case {
        std::vector<std::string> addresses;
        int pages;  // per address
        int most;   // checks of them all
    } cases[] = {
        {{"203.0.113.7"}, 25, kLoginAddressFreeFailures},
        {{"198.51.100.1", "198.51.100.2", "198.51.100.3", "198.51.100.4"},
         kLoginAddressFreeFailures,
         kLoginNetworkFreeFailures},
    };
    int flood = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addresses.front());
        std::vector<std::unique_ptr<web::TestSession>> pages;
        std::vector<TSecLogin*> dialogs;
        for (const std::string& address : c.addresses)
            for (int i = 0; i < c.pages; ++i) {
                pages.push_back(newSession());
                pages.back()->session().setClientAddress(address);
                TSecLogin& dlg = openDialog(*pages.back());
                pages.back()->type(dlg.xHotelNo, "1").type(dlg.XUserName, "nobody" + std::to_string(++flood));
                pages.back()->type(dlg.XPassword, "guess");
                dialogs.push_back(&dlg);
            }
        std::latch start(static_cast<std::ptrdiff_t>(pages.size()));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < pages.size(); ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                pages[i]->click(dialogs[i]->btnOk);
            });
        for (auto& t : threads) t.join();
        int checked = 0;
        for (const std::string& address : c.addresses) checked += checks[address];
        // A try that waited for the others' checks may find the first second's wait over on a loaded
        // machine: one more is no flood.
        EXPECT_LE(checked, c.most + 1);
        EXPECT_GE(checked, std::min(c.most, kLoginAddressFreeFailures));
        int refused = 0;
        for (auto& page : pages) refused += lastMessage(*page).find("Too many failed tries") != std::string::npos;
        EXPECT_EQ(refused + checked, static_cast<int>(pages.size()));
    }
    SetLoginCheckStarted({});

    // The clerk whose name they did not type logs in from a network of theirs at once.
    auto clerk = newSession();
    clerk->session().setClientAddress("203.0.113.8");
    tryLogin(*clerk, openDialog(*clerk), "Admin", "947");
    EXPECT_TRUE(module(*clerk).LoggedIn) << lastMessage(*clerk);
}

// Strangers' tries from four networks wait for the password checks, one at a time: a clerk at a new
// address is checked after a turn of each of them, not behind all, and one at an address somebody
// logged in from before goes first.
TEST_F(LoginTest, StrangersTriesTakeTurnsForThePasswordChecksAndKnownAddressesGoFirst) {
    auto home = newSession();
    home->session().setClientAddress("10.9.0.1");
    tryLogin(*home, openDialog(*home), "Admin", "947");
    ASSERT_TRUE(module(*home).LoggedIn);
    // A name nobody has is checked against a hash made at its first use: made now, not inside the test.
    auto warm = newSession();
    warm->session().setClientAddress("10.9.0.2");
    tryLogin(*warm, openDialog(*warm), "nobody", "guess");

    const std::size_t slots = SetPasswordHashConcurrency(1);
    // Each check waits until the test lets it go, and says whose it is.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> order;
    int allowed = 0;
    bool all = false;
    SetPasswordHashProbe([&] {
        std::unique_lock lk(mu);
        order.push_back(web::session().clientAddress());
        cv.notify_all();
        cv.wait(lk, [&] { return all || allowed > 0; });
        --allowed;
    });
    auto until = [&](auto done) {
        std::unique_lock lk(mu);
        return cv.wait_for(lk, 60s, [&] { return done(); });
    };
    auto waitingReach = [&](std::size_t n) {
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            if (PasswordHashesWaiting() >= n) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };

    const std::vector<std::string> strangers = {"203.0.113.7", "198.51.100.7", "192.0.2.7", "100.64.0.7"};
    std::vector<std::unique_ptr<web::TestSession>> pages;
    std::vector<TSecLogin*> dialogs;
    int n = 0;
    for (const std::string& address : strangers)
        for (int i = 0; i < kLoginAddressFreeFailures; ++i) {
            pages.push_back(newSession());
            pages.back()->session().setClientAddress(address);
            dialogs.push_back(&openDialog(*pages.back()));
            pages.back()->type(dialogs.back()->XUserName, "nobody" + std::to_string(++n));
            pages.back()->type(dialogs.back()->XPassword, "guess");
        }
    // The clerk at a new address, then the one who logged in from his address before.
    for (const char* address : {"172.16.5.5", "10.9.0.1"}) {
        pages.push_back(newSession());
        pages.back()->session().setClientAddress(address);
        dialogs.push_back(&openDialog(*pages.back()));
        pages.back()->type(dialogs.back()->XUserName, "Admin").type(dialogs.back()->XPassword, "947");
    }
    const std::size_t floodSize = strangers.size() * kLoginAddressFreeFailures;
    std::vector<std::thread> threads;
    auto press = [&](std::size_t i) { threads.emplace_back([&, i] { pages[i]->click(dialogs[i]->btnOk); }); };
    // The strangers' tries: one is checked, the others wait; then the newcomer's, then the known clerk's.
    for (std::size_t i = 0; i < floodSize; ++i) press(i);
    bool queued = waitingReach(floodSize - 1);
    EXPECT_TRUE(queued) << "the strangers' checks wait: " << PasswordHashesWaiting();
    for (std::size_t clerk = floodSize; queued && clerk < pages.size(); ++clerk) {
        press(clerk);
        queued = waitingReach(clerk);
        EXPECT_TRUE(queued) << clerk;
    }
    // The place of each check among those that ran, the stranger's under way first.
    auto position = [&](const std::string& address) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == address) return i;
        return std::nullopt;
    };
    auto bothDone = [&] { return position("172.16.5.5") && position("10.9.0.1"); };
    // One check at a time, until both clerks' have run.
    while (queued) {
        std::size_t ran = 0;
        {
            std::lock_guard lk(mu);
            if (bothDone()) break;
            ran = order.size();
            ++allowed;
        }
        cv.notify_all();
        queued = until([&] { return order.size() > ran; });
        EXPECT_TRUE(queued) << "the next check did not begin";
    }
    {
        std::lock_guard lk(mu);
        all = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    SetPasswordHashProbe({});
    SetPasswordHashConcurrency(slots);

    ASSERT_TRUE(position("10.9.0.1").has_value());
    ASSERT_TRUE(position("172.16.5.5").has_value());
    EXPECT_EQ(*position("10.9.0.1"), 1u) << "right after the stranger's check under way";
    EXPECT_LE(*position("172.16.5.5"), 2 + strangers.size()) << "after a turn of each stranger's network";
    EXPECT_TRUE(module(*pages[floodSize]).LoggedIn) << lastMessage(*pages[floodSize]);
    EXPECT_TRUE(module(*pages[floodSize + 1]).LoggedIn) << lastMessage(*pages[floodSize + 1]);
}

// A held account's turns count an IPv6 stranger's /64s as his /48: once his turn failed, none of them
// has the next turn (each is told the account's own wait, the shorter), which goes to the user of
// another network.
TEST_F(LoginTest, AHeldAccountsTurnsCountAnIPv6NetworkAsItsAllocation) {
    EXPECT_EQ(LoginTurnNetwork("2001:db8:0:1::1"), LoginTurnNetwork("2001:db8:0:ff::2"));
    EXPECT_NE(LoginTurnNetwork("2001:db8:0:1::1"), LoginTurnNetwork("2001:db8:1::1"));
    EXPECT_EQ(LoginTurnNetwork("192.0.2.1"), LoginTurnNetwork("192.0.2.200"));
    EXPECT_NE(LoginTurnNetwork("192.0.2.1"), LoginTurnNetwork("192.0.3.1"));

    auto attempt = [&](const std::string& address, const std::string& password) {
        auto ts = newSession();
        ts->session().setClientAddress(address);
        tryLogin(*ts, openDialog(*ts), "Admin", password);
        return std::pair{module(*ts).LoggedIn, lastMessage(*ts)};
    };
    // Seconds to wait that a refusal names; -1 when it names none.
    auto secondsToWait = [](const std::string& message) {
        const std::string cue = "Please wait ";
        const auto at = message.find(cue);
        return at == std::string::npos ? -1 : std::stoi(message.substr(at + cue.size()));
    };
    // The account is held by strangers' failures, for longer than the test takes.
    for (int i = 0; i < 15; ++i) LoginThrottle().Failed("login|account|1|admin");
    EXPECT_EQ(attempt("2001:db8:0:1::1", "guess").second, "Incorrect user name or password.") << "its turn";
    for (const char* other : {"2001:db8:0:2::1", "2001:db8:0:ff::1"}) {
        const auto [in, message] = attempt(other, "guess");
        EXPECT_FALSE(in);
        EXPECT_GT(secondsToWait(message), TLoginThrottle::kHeldTurnEvery.count()) << other << ": " << message;
    }
    const auto [in, message] = attempt("192.0.2.1", "947");
    EXPECT_FALSE(in) << "the next turn is the account's next";
    EXPECT_GT(secondsToWait(message), 0) << message;
    EXPECT_LE(secondsToWait(message), TLoginThrottle::kHeldTurnEvery.count()) << message;
}

TEST_F(LoginTest, KnownAddressesAreReadBackAndForgottenAfterAYearUnused) {
    const std::string file = files() + "known.dat";
    const int day = 20000;
    TKnownLoginAddresses(file).Remember("Demo|login|account|1|admin", "10.9.0.1", day);
    TKnownLoginAddresses again(file);
    again.Remember("Demo|login|account|1|clerk", "10.9.0.2", day + 300);
    EXPECT_TRUE(again.Known("Demo|login|account|1|admin", "10.9.0.1", day + 300));
    EXPECT_FALSE(again.Known("Other|login|account|1|admin", "10.9.0.1", day + 300)) << "another database";
    EXPECT_FALSE(again.Known("Demo|login|account|1|admin", "10.9.0.2", day + 300));
    EXPECT_FALSE(TKnownLoginAddresses(file).Known("Demo|login|account|1|admin", "10.9.0.1", day + 366));
    EXPECT_TRUE(TKnownLoginAddresses(file).Known("Demo|login|account|1|clerk", "10.9.0.2", day + 366));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("10.9.0"), std::string::npos) << "no address nor name is written as such";
    EXPECT_EQ(text.find("admin"), std::string::npos);
}

// Thousands of pages may show the login dialog: while they wait none holds the database file open,
// and a login opens it again.
TEST_F(LoginTest, LoginDialogsHoldNoDatabaseFileWhileTheyWait) {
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
    tryLogin(*pages[0], *dialogs[0], "Admin", "947");
    EXPECT_TRUE(module(*pages[0]).LoggedIn) << lastMessage(*pages[0]);
    EXPECT_GT(openFiles(), before) << "a logged-in session keeps its connection";
    EXPECT_TRUE(module(*pages[1]).Conn.Connected()) << "the road stays prepared";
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
    // The first wait is a second, which a loaded machine may spend before the next try: a few more
    // failures of the same user and address make it outlast any machine.
    const std::string key = "login|1|admin|" + ts->session().clientAddress();
    for (int i = 0; i < 5; ++i) LoginThrottle().Failed(key);
    ASSERT_GT(LoginThrottle().Wait(key).count(), 10) << "the dialog's tries count under this key";

    // A fresh dialog has three tries again, but the next try waits.
    TSecLogin& again = openDialog(*ts);
    EXPECT_EQ(again.TriesLeft, 3);
    tryLogin(*ts, again, "Admin", "947");
    EXPECT_NE(lastMessage(*ts).find("Too many failed tries"), std::string::npos) << lastMessage(*ts);
    EXPECT_EQ(again.TriesLeft, 3) << "a refused try is no try";
    EXPECT_FALSE(module(*ts).LoggedIn);
    EXPECT_FALSE(ts->session().takeRenewedId().has_value()) << "no new id without a login";
    EXPECT_FALSE(ts->session().authenticated());

    LoginThrottle().Reset();
    tryLogin(*ts, again, "Admin", "947");
    EXPECT_TRUE(module(*ts).LoggedIn);
}

TEST_F(LoginTest, ParallelTriesAreHeldPerUserAndAddressAcrossSessions) {
    // Sessions are free to make: tries from one address through many of them at once must still
    // meet the limit, and they must not lock the user out at another address.
    constexpr int kSessions = 6;
    const auto sessions = logInAtOnce(kSessions, "10.0.0.7", "guess");
    int checked = 0, held = 0;
    for (auto& ts : sessions) {
        const std::string message = lastMessage(*ts);
        if (message == "Incorrect user name or password.")
            ++checked;
        else if (message.find("Too many failed tries") != std::string::npos)
            ++held;
    }
    EXPECT_EQ(checked, TLoginThrottle::kFreeFailures);
    EXPECT_EQ(held, kSessions - TLoginThrottle::kFreeFailures);
    EXPECT_NE(dailyLog().find("Login failed: hotel 1, user Admin, wrong user name or password, from 10.0.0.7"),
              std::string::npos);

    // The same user from another address goes in at once.
    auto other = newSession();
    other->session().setClientAddress("10.0.0.8");
    tryLogin(*other, openDialog(*other), "Admin", "947");
    EXPECT_TRUE(module(*other).LoggedIn) << lastMessage(*other);
}

// A desk of clerks behind one address logging in at the same moment with the right password: only
// failures count, so none of them reads "Too many failed tries".
TEST_F(LoginTest, RightPasswordsFromOneAddressAtOnceAllGetIn) {
    constexpr int kSessions = 6;
    const auto sessions = logInAtOnce(kSessions, "10.0.0.9", "947");
    for (auto& ts : sessions) EXPECT_TRUE(module(*ts).LoggedIn) << lastMessage(*ts);
    EXPECT_EQ(LoginThrottle().Wait("login|1|admin|10.0.0.9").count(), 0);
}

// A shift's worth of desks behind one address, each logging in as one user again as soon as it is in:
// the tries that wait for others' checks wait their turn, however long the line, and a right password
// is never answered "Too many failed tries".
TEST_F(LoginTest, AFlowingBurstOfRightPasswordsFromOneAddressAllGetIn) {
    constexpr int kDesks = 50, kRounds = 6;
    std::mutex mu;
    int in = 0;
    std::vector<std::string> refused;
    std::latch start(kDesks);
    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                auto ts = newSession();
                ts->session().setClientAddress("10.0.0.10");
                TSecLogin& dlg = openDialog(*ts);
                ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947");
                if (round == 0) start.arrive_and_wait();
                ts->click(dlg.btnOk);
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
    EXPECT_EQ(LoginThrottle().Wait("login|1|admin|10.0.0.10").count(), 0);
}

// Right passwords of one user from one address whose checks together take longer than the patience,
// each of them well within it: the tries waiting behind them go in their turn. Only a try whose line
// stood still for the whole patience gives up, told so, and counted nowhere.
TEST_F(LoginTest, TriesBehindSlowChecksGoInTheirTurnAndGiveUpOnlyWhenTheLineStandsStill) {
    using namespace std::chrono_literals;
    constexpr auto kPatience = 600ms, kCheck = 100ms;
    // The last of them waits twice the patience.
    constexpr int kTries = TLoginThrottle::kFreeFailures + 12;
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
    const std::string key = "login|1|admin|10.0.0.11";
    auto ts = newSession();
    ts->session().setClientAddress("10.0.0.11");
    TSecLogin& dlg = openDialog(*ts);
    ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947");
    // Right before the click: tries in flight hold the key only for the first second's wait, which
    // opening a page on a loaded machine may outlast.
    for (int i = 0; i < TLoginThrottle::kFreeFailures; ++i) EXPECT_EQ(LoginThrottle().Reserve(key).count(), 0);
    ts->click(dlg.btnOk);
    EXPECT_FALSE(module(*ts).LoggedIn);
    EXPECT_EQ(lastMessage(*ts),
              "Other logins from this address are still being checked. Please try again in a moment.");
    EXPECT_EQ(dlg.TriesLeft, 3);
    for (int i = 0; i < TLoginThrottle::kFreeFailures; ++i) LoginThrottle().Refund(key);
    EXPECT_EQ(LoginThrottle().Wait(key).count(), 0);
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
        EXPECT_NE(lastMessage(*ts).find("no hotel"), std::string::npos) << lastMessage(*ts);
        EXPECT_FALSE(ts->form<TMainForm>().PFirm.visible());
        EXPECT_TRUE(dialogShown(*ts)) << "connected: the dialog opens";
        (void)dlg;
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
        auto& page = ts->form<TMainForm>();
        ts->type(page.xDatabaseName, "Empty").click(page.btnLogin);
        const std::string asked = ts->openDialog().value("text", std::string());
        EXPECT_NE(
            asked.find(language == "ar" ? "لا توجد جداول في قاعدة البيانات Empty" : "The database Empty has no tables"),
            std::string::npos)
            << asked;
        ts->answer(web::mrNo);
        EXPECT_EQ(ts->messages(), std::vector<std::string>{asked});
        EXPECT_FALSE(dialogShown(*ts));
        EXPECT_EQ(ts->session().find<TDBUpgrade>(), nullptr) << "no upgrade window";
        EXPECT_FALSE(module(*ts).Conn.Connected());
    }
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
    demo().exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) "
        "VALUES (1, 23, 1, 'Desk', ?, 0)",
        {HashUserPassword("pw")});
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
