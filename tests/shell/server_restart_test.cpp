// Logged-in sessions on a company database of the test server, reached through its data source as a
// chain's installation has it: what a restart of the server does to them, and how many connections
// the server sees for many of them. These tests restart the server, so nothing else runs meanwhile
// (RUN_SERIAL in CMakeLists.txt).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "database/kzv_connection.h"
#include "database/sample_database.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/login.h"
#include "shell/main_form.h"
#include "shell/units_list.h"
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
    static void SetUpTestSuite() {
        if (!testsupport::postgresAvailable()) return;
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
