// Logged-in sessions on a company database of the test server, reached through its data source as a
// chain's installation has it: what a restart of the server does to them, and how many connections
// the server sees for many of them. These tests restart the server, so nothing else runs meanwhile
// (RUN_SERIAL in CMakeLists.txt).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <latch>
#include <thread>

#include "database/kzv_connection.h"
#include "database/password_hash.h"
#include "database/sample_database.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/login.h"
#include "shell/main_form.h"
#include "shell/units_list.h"
#include "shell/upgrade_form.h"
#include "shell/user_security.h"
#include "support/test_db.h"

using namespace std::chrono_literals;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string serverName() {
    return env("PGPORT").empty() ? env("PGHOST") : env("PGHOST") + ":" + env("PGPORT");
}

std::unique_ptr<Tx11AdoConnection> serverConnection(const std::string& database) {
    return TKZVAdoConnection::GetSQLADOConnection(serverName(), env("PGUSER"), "", database, false);
}

class ServerSessionsTest : public ::testing::Test {
protected:
    // One database for the suite: hotel 1 with 27 units and the administrator "Admin" ("947").
    // Its password is hashed lightly: the suite logs in hundreds of times to count connections, and
    // at the usual cost each login's hash would take most of the run.
    static void SetUpTestSuite() {
        if (!testsupport::postgresAvailable()) return;
        SetLightPasswordHashes(true);
        start_ = new testsupport::TempDir();
        name_ = "vw_sessions_" + std::to_string(getpid());
        const std::string files = start_->str() + "/files/";
        std::filesystem::create_directories(files);
        TMMConnectionSettings s(files, start_->str() + "/VireltanWeb.ini");
        s.InitConn();
        s.DatabaseName = name_;
        s.Description = "Chain";
        s.EngineType = etSQLServer;
        s.ConnectionType = dbctServer;
        s.ServerName = serverName();
        s.SQLUsr = env("PGUSER");
        s.AdminGroupName = std::string(kDefaultAdminGroupName);
        s.AdminUserName = std::string(kDefaultAdminUserName);
        s.AdminUserPass = "947";
        s.InitUSerData = true;
        TKZVAdoConnection manager("", TKZVSessionLinks{nullptr, files, s.ProgramIni(), {}, {}});
        ASSERT_TRUE(manager.CreateNewSQLServerDatabase(name_, false, s.ServerName, s.SQLUsr, "", s, true, false));
        ASSERT_TRUE(s.SaveDBSettings());
        auto conn = serverConnection(name_);
        ASSERT_TRUE(conn);
        SampleHotelOptions hotel;
        hotel.AdminUserPass = "947";
        GenerateSampleHotel(*conn, hotel);
        // Hundreds of logins at once queue for the pool longer than a clerk's click ever should.
        IniFile(s.ProgramIni()).WriteInteger("ServerPool", "WaitSeconds", 300);
    }
    static void TearDownTestSuite() {
        SetLightPasswordHashes(false);
        if (!start_) return;
        if (auto server = serverConnection("postgres")) {
            try {
                server->Connection()->exec("DROP DATABASE IF EXISTS \"" + name_ + "\"");
            } catch (...) {
            }
        }
        delete start_;
        start_ = nullptr;
    }

    ServerSessionsTest() : previous_(GetProgramPaths()) {}
    void SetUp() override {
        if (!start_) GTEST_SKIP() << "no test server (PGHOST)";
        SetServerStartFolder(start_->str());
        SetSessionPaths(start_->str());
        LoginThrottle().Reset();
    }
    ~ServerSessionsTest() override {
        LoginThrottle().Reset();
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }

    // A session through the page's login road; each address its own, as each clerk's browser is.
    static std::unique_ptr<web::TestSession> loggedIn(const std::string& address) {
        auto ts = std::make_unique<web::TestSession>(MainModuleFactory());
        ts->session().setClientAddress(address);
        auto& page = ts->form<TMainForm>();
        ts->type(page.xDatabaseName, name_).click(page.btnLogin);
        auto& dlg = ts->form<TSecLogin>();
        ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947").click(dlg.btnOk);
        // Many desks of one account at once: a few wait for their checks, the others come back.
        for (int i = 0;
             i < 2000 && !ts->messages().empty() && ts->messages().back().starts_with("Too many logins are waiting");
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ts->clearSent();
            ts->click(dlg.btnOk);
        }
        EXPECT_TRUE(ts->session().module<TUniMainModule>().LoggedIn) << ::testing::PrintToString(ts->messages());
        return ts;
    }
    // The units list opened and closed again; the number of units it showed.
    static std::size_t unitsListed(web::TestSession& ts) {
        ts.run([] { OpenUnitsList(); });
        auto& list = ts.form<TUnitsList>();
        const std::size_t n = list.dsUnits.recordCount();
        ts.closeForm(list);
        return n;
    }

    static testsupport::TempDir* start_;
    static std::string name_;
    ProgramPaths previous_;
};
testsupport::TempDir* ServerSessionsTest::start_ = nullptr;
std::string ServerSessionsTest::name_;

TEST_F(ServerSessionsTest, TheNextActionsAfterAServerRestartWork) {
    const std::string restart = env("VW_PGRESTART");
    if (restart.empty()) GTEST_SKIP() << "the server cannot be restarted from here (tools/with_postgres.sh can)";
    auto ts = loggedIn("10.1.0.1");
    TUniMainModule& m = ts->session().module<TUniMainModule>();
    ts->clearSent();
    ASSERT_EQ(unitsListed(*ts), 27u);

    ASSERT_EQ(std::system(restart.c_str()), 0);
    EXPECT_EQ(unitsListed(*ts), 27u);

    // A save after another restart is written, in its unit of work.
    ASSERT_EQ(std::system(restart.c_str()), 0);
    ts->run([&] {
        db::Connection& c = *m.Conn.Connection();
        db::Transaction tx(c);
        c.exec("UPDATE Units SET Phone_ext = ? WHERE Hotel_id = 1 AND Unit_id = ?", {"2101", "101"});
        tx.commit();
    });
    auto check = serverConnection(name_);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->DLookup("Units", "Phone_ext", "Hotel_id = 1 AND Unit_id = ?", {"101"}).toString(), "2101");
    EXPECT_TRUE(ts->messages().empty()) << ::testing::PrintToString(ts->messages());
}

// The pool of the suite's database as the sessions' data source reaches it, with the program INI's
// size and wait set for the test and put back afterwards.
class HeldPool {
public:
    HeldPool(const std::string& programIni, const std::string& database, int size)
        : ini_(programIni),
          pool_(db::serverPool(
              TKZVAdoConnection::GetSQLConnectionParams(serverName(), env("PGUSER"), "", database, false),
              {static_cast<std::size_t>(size), 1s})) {
        ini_.WriteInteger("ServerPool", "Size", size);
        ini_.WriteInteger("ServerPool", "WaitSeconds", 1);
    }
    ~HeldPool() {
        holders_.clear();
        ini_.WriteInteger("ServerPool", "Size", 20);
        ini_.WriteInteger("ServerPool", "WaitSeconds", 300);
        pool_->setOptions({20, 300s});
    }
    // Another session in the middle of its work holds one more of the pool's connections.
    void hold() {
        holders_.push_back(std::make_unique<db::PooledConnection>(pool_));
        holders_.back()->begin();
    }
    void letGo() { holders_.clear(); }

private:
    IniFile ini_;
    std::shared_ptr<db::ConnectionPool> pool_;
    std::vector<std::unique_ptr<db::PooledConnection>> holders_;
};

TEST_F(ServerSessionsTest, ABusyOrLostDatabaseAtLoginIsNoWrongPasswordAndNoTry) {
    const std::string programIni = start_->str() + "/VireltanWeb.ini";
    HeldPool pool(programIni, name_, 1);
    auto ts = std::make_unique<web::TestSession>(MainModuleFactory());
    ts->session().setClientAddress("10.3.0.1");
    auto& page = ts->form<TMainForm>();
    // Nothing is opened before the password: the dialog comes whatever the pool holds.
    pool.hold();
    ts->type(page.xDatabaseName, name_).click(page.btnLogin);
    auto& dlg = ts->form<TSecLogin>();
    EXPECT_TRUE(ts->messages().empty()) << ::testing::PrintToString(ts->messages());

    // Full while the Ok opens the data source and checks the password, more often than the dialog and
    // the throttle allow wrong ones: the busy box, and no question about a new connection.
    for (int i = 0; i < 5; ++i) {
        ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947").click(dlg.btnOk);
        ASSERT_TRUE(dlg.showing()) << "try " << i;
        EXPECT_TRUE(ts->openDialog().is_null()) << ts->openDialog().dump();
    }
    EXPECT_EQ(ts->messages(), std::vector<std::string>(5, std::string(kServerBusyEnglish)));
    EXPECT_EQ(dlg.TriesLeft, 3) << "nothing was checked";
    pool.letGo();

    // Away while the password is checked: no new connection to the database can be made.
    auto admin = serverConnection("postgres");
    ASSERT_TRUE(admin);
    admin->Connection()->exec("ALTER DATABASE \"" + name_ + "\" ALLOW_CONNECTIONS false");
    admin->Connection()->exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid()",
        {name_});
    ts->clearSent();
    ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947").click(dlg.btnOk);
    admin->Connection()->exec("ALTER DATABASE \"" + name_ + "\" ALLOW_CONNECTIONS true");
    EXPECT_EQ(ts->messages(), std::vector<std::string>{std::string(kConnectionLostEnglish)});
    ASSERT_TRUE(dlg.showing());

    // Nothing of that counted: the right password goes in at once.
    ts->clearSent();
    ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947").click(dlg.btnOk);
    EXPECT_TRUE(ts->session().module<TUniMainModule>().LoggedIn) << ::testing::PrintToString(ts->messages());
    EXPECT_TRUE(ts->messages().empty()) << ::testing::PrintToString(ts->messages());
}

// A data source whose database on the server holds no tables: the login says so and offers the
// wizard, never the server's "relation does not exist" nor an empty upgrade window.
TEST_F(ServerSessionsTest, ADatabaseWithoutTablesSaysSoAndOffersToCreateThem) {
    const std::string empty = name_ + "_empty";
    auto admin = serverConnection("postgres");
    ASSERT_TRUE(admin);
    admin->Connection()->exec("CREATE DATABASE \"" + empty + "\"");
    struct Drop {
        Tx11AdoConnection& admin;
        std::string name;
        ~Drop() { admin.Connection()->exec("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)"); }
    } drop{*admin, empty};
    const std::string files = start_->str() + "/files/";
    TMMConnectionSettings s(files, start_->str() + "/VireltanWeb.ini");
    s.InitConn();
    s.DatabaseName = empty;
    s.EngineType = etSQLServer;
    s.ConnectionType = dbctServer;
    s.ServerName = serverName();
    s.SQLUsr = env("PGUSER");
    ASSERT_TRUE(s.SaveDBSettings());
    RegisterDatabaseUpgrade();
    struct Unregister {
        ~Unregister() { SetLoginUpgradeStep({}); }
    } unregister;

    auto ts = std::make_unique<web::TestSession>(MainModuleFactory());
    auto& page = ts->form<TMainForm>();
    ts->type(page.xDatabaseName, empty).click(page.btnLogin);
    auto& dlg = ts->form<TSecLogin>();
    EXPECT_TRUE(ts->messages().empty()) << "nothing is opened before the password";
    ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947").click(dlg.btnOk);
    const std::string asked = ts->openDialog().value("text", std::string());
    EXPECT_NE(asked.find("The database " + empty + " has no tables yet"), std::string::npos) << asked;
    ts->answer(web::mrNo);
    EXPECT_EQ(ts->messages(), std::vector<std::string>{asked});
    EXPECT_EQ(ts->session().find<TDBUpgrade>(), nullptr) << "no upgrade window";
    EXPECT_TRUE(dlg.showing()) << "the dialog stays for another try";
    EXPECT_FALSE(ts->session().module<TUniMainModule>().Conn.Connected());
}

// A login opens the data source at its Ok and may then wait for its turn (other tries of its user, the
// password checks of its network): meanwhile the desks at work have the pool's connections, the one it
// opened with too.
TEST_F(ServerSessionsTest, ALoginWaitingForItsTurnHoldsNoConnectionOfThePool) {
    auto desk = loggedIn("10.4.0.1");
    HeldPool pool(start_->str() + "/VireltanWeb.ini", name_, 1);
    std::latch waiting(1), letGo(1);
    SetLoginCheckStarted([&] {
        waiting.count_down();
        letGo.wait();
    });
    struct Unhook {
        ~Unhook() { SetLoginCheckStarted({}); }
    } unhook;
    std::unique_ptr<web::TestSession> late;
    bool released = false;
    auto release = [&] {
        if (!std::exchange(released, true)) letGo.count_down();
    };
    std::jthread login([&] { late = loggedIn("10.4.0.2"); });
    struct LetGo {
        std::function<void()> release;
        ~LetGo() { release(); }
    } letGoAtLast{release};
    waiting.wait();
    desk->clearSent();
    std::size_t listed = 0;
    EXPECT_NO_THROW(listed = unitsListed(*desk));
    EXPECT_EQ(listed, 27u);
    EXPECT_TRUE(desk->messages().empty()) << ::testing::PrintToString(desk->messages());
    release();
    login.join();
    EXPECT_TRUE(late->session().module<TUniMainModule>().LoggedIn) << ::testing::PrintToString(late->messages());
}

// A large chain's 500 clerks, five times what a server allows by default (max_connections 100), on
// the pool's 20 connections; VW_SESSIONS sets another number.
TEST_F(ServerSessionsTest, ManyLoggedInSessionsHoldNoMoreThanThePool) {
    const int sessionCount = env("VW_SESSIONS").empty() ? 500 : std::stoi(env("VW_SESSIONS"));
    constexpr int kDrivers = 25;
    auto watcher = serverConnection("postgres");
    ASSERT_TRUE(watcher);
    auto held = [&] {
        return static_cast<int>(
            watcher->Connection()
                ->scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ? AND backend_type = 'client backend'",
                         {name_})
                .toInt());
    };
    // A closed connection's server process takes a moment to go.
    auto settle = [&] {
        for (int i = 0; i < 500 && held() > 0; ++i) std::this_thread::sleep_for(10ms);
        return held();
    };
    ASSERT_EQ(settle(), 0) << "connections of an earlier test";

    std::atomic<bool> done{false};
    int most = 0;
    std::thread watch([&] {
        while (!done) {
            most = std::max(most, held());
            std::this_thread::sleep_for(2ms);
        }
    });
    std::vector<std::unique_ptr<web::TestSession>> sessions(static_cast<std::size_t>(sessionCount));
    std::vector<std::thread> drivers;
    for (int d = 0; d < kDrivers; ++d) {
        drivers.emplace_back([&, d] {
            for (int i = d; i < sessionCount; i += kDrivers) {
                auto& ts = sessions[static_cast<std::size_t>(i)];
                ts = loggedIn("10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250));
                EXPECT_EQ(unitsListed(*ts), 27u);
            }
        });
    }
    for (auto& t : drivers) t.join();
    done = true;
    watch.join();
    const int atRest = held();
    const auto loggedInCount =
        std::count_if(sessions.begin(), sessions.end(), [](const std::unique_ptr<web::TestSession>& ts) {
            return ts && ts->session().module<TUniMainModule>().LoggedIn;
        });
    std::cout << "server connections of " << loggedInCount << " logged-in sessions: at most " << most
              << " while they logged in and listed units, " << atRest << " afterwards\n";
    RecordProperty("ConnectionsMost", most);
    RecordProperty("ConnectionsAtRest", atRest);
    EXPECT_EQ(loggedInCount, sessionCount);
    EXPECT_LE(most, 20);
    EXPECT_LE(atRest, 20);
    sessions.clear();
    EXPECT_EQ(settle(), 0) << "the pool goes with the last session on it";
}

}  // namespace
