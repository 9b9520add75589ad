/*
 * Exercises how TKZVAdoConnection turns a data source name into an open session, and what the user
 * is told when that fails. A test saves settings with addDataSource, builds a manager over the
 * fixture's conn and INI files, and calls DoConnectDB, which looks the name up again. Results come
 * back by several ways: the connection itself, the engine state callback, values written to the
 * program INI file, and the message boxes caught in user.sink, which also supplies the yes or no
 * answers. Tests that need a live PostgreSQL server skip themselves without one, after any checks
 * that work on fixed texts.
 */
#include "database/kzv_connection.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "connection_test_support.h"
#include "database/create_database.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "support/test_db.h"

using kzvtest::env;

namespace {

// Compared character for character with the boxes shown, including the trailing blank of the
// question below, so a change of wording in the program must be made here too.
constexpr const char* kConnectError = "Error in Datbase Connecttion.";
constexpr const char* kCreateQuestion = "Create new connection ";

class KzvConnectionTest : public ::testing::Test {
protected:
    std::string files() const { return dir.str() + "/files/"; }
    std::string programIni() const { return dir.str() + "/VireltanWeb.ini"; }
    // The returned manager points at conn and its callbacks capture the fixture, so it must not
    // outlive the test. The wizard flag is read here, once: setting it later affects only managers
    // made afterwards.
    TKZVAdoConnection manager(const std::string& name) {
        TKZVSessionLinks links{&conn, files(), programIni(), {}, [this](const TKZVEngineState& s) { engine = s; }};
        // Without the flag the callback stays empty, which is how the tests stand for a program
        // that has no wizard.
        if (wizard)
            links.ShowConnectionWizard = [this] {
                ++wizardRuns;
                auto s = std::make_unique<TMMConnectionSettings>(files(), programIni());
                s->InitConn();
                s->DatabaseName = "FromWizard";
                s->EngineType = etAccess;
                s->DataPath = dir.str() + "/";
                // Ownership of the settings passes to the caller. The callback does not save them,
                // so a section that turns up in Database.ini was written on the manager's side.
                return s;
            };
        return TKZVAdoConnection(name, std::move(links));
    }
    // Returns void because ASSERT_TRUE needs that. A failed save leaves only this helper; the
    // calling test is marked failed but runs on.
    void addDataSource(const std::string& name, TMMDBEnginType engineType, const std::string& dataPath,
                       const std::string& server = {}, const std::string& user = {}) {
        TMMConnectionSettings s(files(), programIni());
        s.InitConn();
        s.DatabaseName = name;
        s.EngineType = engineType;
        s.DataPath = dataPath;
        s.ServerName = server;
        s.SQLUsr = user;
        ASSERT_TRUE(s.SaveDBSettings());
    }
    std::string programValue(const char* section, const char* key) const {
        // The default text tells a key that is missing from one that is present but empty.
        return IniFile(programIni()).ReadString(section, key, "(none)");
    }

    // Declared first and so destroyed last, after conn, which may have a database file open in
    // this folder.
    testsupport::TempDir dir;
    kzvtest::WithSink user;
    Tx11AdoConnection conn;
    TKZVEngineState engine;
    bool wizard = false;
    int wizardRuns = 0;
};

}  // namespace

TEST_F(KzvConnectionTest, UnknownDataSourceOffersTheWizardWithoutConnecting) {
    TKZVAdoConnection m = manager("Nowhere");
    EXPECT_FALSE(m.DoConnectDB());
    EXPECT_FALSE(conn.Connected());
    // The language is recorded even though no data source was found, while the data source key
    // stays unwritten.
    EXPECT_EQ(programValue("Language", "LastLanguage"), "0");
    EXPECT_EQ(programValue("Connection", "DataSource"), "(none)");
    // Until the wizard exists the user is told what to configure, and nothing else.
    ASSERT_EQ(user.sink.boxes.size(), 1u);
    EXPECT_NE(user.sink.boxes[0].text.find("Database.ini"), std::string::npos);
    EXPECT_EQ(user.sink.boxes[0].text.find(dir.str()), std::string::npos) << "no server folder reaches the user";
    EXPECT_EQ(m.ConnectionSettings, nullptr);

    wizard = true;
    // A second manager is needed, since the first was built while the wizard flag was off.
    TKZVAdoConnection withWizard = manager("Nowhere");
    // Running the wizard still returns false: its settings are kept on the manager and saved, but
    // this call opens no connection.
    EXPECT_FALSE(withWizard.DoConnectDB());
    EXPECT_EQ(wizardRuns, 1);
    ASSERT_NE(withWizard.ConnectionSettings, nullptr);
    EXPECT_EQ(withWizard.ConnectionSettings->DatabaseName, "FromWizard");
    EXPECT_TRUE(IniFile(files() + "Database.ini").SectionExists("FromWizard"));
}

TEST_F(KzvConnectionTest, FileDatabaseConnectsAndRecordsTheDataSource) {
    // Creating a database file works without a session connection, so the pointer is null and both
    // callbacks are empty.
    TKZVAdoConnection creator("", TKZVSessionLinks{nullptr, files(), programIni(), {}, {}});
    TMMConnectionSettings s(files(), programIni());
    s.InitConn();
    s.DatabaseName = "Hotel";
    s.EngineType = etAccess;
    // The closing slash matters: the expected connection string below simply joins this path and
    // "Hotel.db".
    s.DataPath = dir.str() + "/Data/";
    s.AdminGroupName = "G";
    s.AdminUserName = "U";
    s.AdminUserPass = "P";
    ASSERT_TRUE(creator.CreateNewAccessDatabase(s));
    // Saves the settings under the name that the next manager looks up.
    addDataSource("Hotel", etAccess, s.DataPath);

    // The blanks around the name must be dropped both for the lookup and in the INI file, where
    // "Hotel" is recorded.
    TKZVAdoConnection m = manager(" Hotel ");
    ASSERT_TRUE(m.DoConnectDB());
    EXPECT_TRUE(conn.Connected());
    EXPECT_TRUE(user.sink.boxes.empty());
    // A file database reports type 1 with IsAccess set; a server reports type 2 with it cleared,
    // as the server test checks.
    EXPECT_EQ(engine.DBType, 1);
    EXPECT_TRUE(engine.IsAccess);
    EXPECT_EQ(programValue("Connection", "DataSource"), "Hotel");
    EXPECT_EQ(m.ConnectionSettings->ConnectionString, "Engine=SQLite;File=" + s.DataPath + "Hotel.db");
    EXPECT_EQ(conn.DLookup("Settings", "Setting_value", "Setting_id = 1").toString(), "4.0.171");
    // The schema's SQL functions are there on the session's connection.
    EXPECT_EQ(conn.Connection()->scalar("SELECT DayName(1, 0)").isNull(), false);
}

TEST_F(KzvConnectionTest, FailedOpenShowsTheErrorThenAsks) {
    // A data source whose file is missing: opening must not make a new empty database.
    addDataSource("Lost", etAccess, dir.str() + "/Data/");
    // The wizard is available in both passes, so the difference in wizardRuns comes from the
    // answer alone: no gives 0, yes gives 1.
    for (bool yes : {false, true}) {
        // The sink belongs to the fixture and gathers boxes across passes; without clearing, the
        // second pass would see four texts instead of two.
        user.sink.boxes.clear();
        user.sink.answers = {yes};
        wizard = true;
        wizardRuns = 0;
        TKZVAdoConnection m = manager("Lost");
        EXPECT_FALSE(m.DoConnectDB());
        EXPECT_FALSE(conn.Connected());
        EXPECT_EQ(user.sink.texts(), (std::vector<std::string>{kConnectError, kCreateQuestion}));
        EXPECT_EQ(wizardRuns, yes ? 1 : 0);
        EXPECT_FALSE(std::filesystem::exists(dir.str() + "/Data/Lost.db"));
    }
    EXPECT_EQ(programValue("Connection", "DataSource"), "(none)");  // written only after a successful open
}

TEST_F(KzvConnectionTest, ArabicSessionGetsArabicTexts) {
    addDataSource("Lost", etAccess, dir.str() + "/Data/");
    TKZVAdoConnection m = manager("Lost");
    // Has to be set before DoConnectDB, which picks the language of its messages while it runs.
    m.BiDiMode = bdRightToLeft;
    EXPECT_FALSE(m.DoConnectDB());
    EXPECT_EQ(user.sink.texts(), (std::vector<std::string>{"خطأ فى الإتصال بقاعدة البيانات.", "انشاء اتصال جديد"}));
    EXPECT_TRUE(user.sink.boxes[1].rightToLeft);
}

TEST_F(KzvConnectionTest, ProgramIniHostWithAnEmptyNameRecordsThenFailsOnAWrongServer) {
    IniFile program(programIni());
    // Port 1 on the local machine stands for a server that does not answer, so this test needs no
    // PostgreSQL.
    program.WriteString("Connection", "Host", "127.0.0.1:1");
    // "Data source" with a blank is the key read as input; "DataSource" without one is the key
    // where the chosen name is recorded and which is checked below.
    program.WriteString("Connection", "Data source", "Central");
    TKZVAdoConnection m = manager("");
    EXPECT_FALSE(m.DoConnectDB());
    // The engine state is reported even though the open fails.
    EXPECT_EQ(engine.DBType, 2);
    // A server that does not answer is told apart from a refused login, and needs no new connection.
    EXPECT_EQ(user.sink.texts(),
              (std::vector<std::string>{"The PostgreSQL server cannot be reached. Check the server name and port, "
                                        "and that the server is running."}));
    // The data source found there is recorded before the connection is tried.
    EXPECT_EQ(programValue("Connection", "DataSource"), "Central");
    // Reading through another program INI file shows that the values were saved in the settings
    // folder and are not taken again from the Host entry.
    TMMConnectionSettings saved(files(), dir.str() + "/other.ini");
    ASSERT_TRUE(saved.ReadDBSettings("Central"));
    EXPECT_EQ(saved.EngineType, etSQLServer);
    EXPECT_EQ(saved.ServerName, "127.0.0.1:1");
    // No user was given in the INI file, so this is the default login name.
    EXPECT_EQ(saved.SQLUsr, "sa");
}

TEST_F(KzvConnectionTest, ServerParametersComeFromTheDataSource) {
    // The text after the colon becomes the port: "db.local:5433" gives host "db.local" and port
    // "5433".
    db::PostgresParams p = TKZVAdoConnection::GetSQLConnectionParams("db.local:5433", "front", "pw", "Hotel", false);
    EXPECT_EQ(p.host, "db.local");
    EXPECT_EQ(p.port, "5433");
    EXPECT_EQ(p.user, "front");
    EXPECT_EQ(p.password, "pw");
    EXPECT_EQ(p.database, "Hotel");
    // An operating-system login gives neither user nor password; a socket folder is all host.
    p = TKZVAdoConnection::GetSQLConnectionParams("/run/postgresql", "front", "pw", "Hotel", true);
    EXPECT_EQ(p.host, "/run/postgresql");
    // An empty port leaves the choice to the PostgreSQL client library.
    EXPECT_EQ(p.port, "");
    EXPECT_EQ(p.user, "");
    EXPECT_EQ(p.password, "");
}

TEST_F(KzvConnectionTest, ServerDatabaseConnects) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "no PostgreSQL server (PGHOST)";
    // The name is also that of the database a PostgreSQL cluster normally has from the start; the
    // helper sets no separate ServerDatabase.
    addDataSource("postgres", etSQLServer, "", kzvtest::testServerName(), env("PGUSER"));
    TKZVAdoConnection m = manager("postgres");
    ASSERT_TRUE(m.DoConnectDB()) << ::testing::PrintToString(user.sink.texts());
    EXPECT_EQ(engine.DBType, 2);
    EXPECT_FALSE(engine.IsAccess);
    EXPECT_EQ(conn.Engine(), db::Engine::Server);
    EXPECT_EQ(m.ConnectionSettings->ConnectionString.find("password"), std::string::npos);
    // The session's connection is a handle on the data source's pool, sized by the program INI file.
    auto* pooled = dynamic_cast<db::PooledConnection*>(conn.Connection());
    // Stops the test here if the connection is of another kind, since the lines below use the
    // pointer.
    ASSERT_NE(pooled, nullptr);
    // No size was configured, so this is the default of 20 that the pool settings test also
    // expects.
    EXPECT_EQ(pooled->pool().options().maxSize, 20u);
    // An idle session keeps no server connection borrowed from the pool, even right after a
    // successful open.
    EXPECT_FALSE(pooled->holdsConnection());
}

// A server at its connection limit is busy, not misconfigured: the clerk is told to try again in a
// moment, and is offered no new connection.
TEST_F(KzvConnectionTest, AServerAtItsConnectionLimitIsBusy) {
    // The first text carries the client library's prefix and the others start at FATAL, so the
    // classification has to find the reason anywhere in the message.
    for (const char* refusal :
         {"connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  sorry, too many clients already",
          "FATAL:  remaining connection slots are reserved for roles with the SUPERUSER attribute",
          "FATAL:  too many connections for role \"front\"", "FATAL:  too many connections for database \"Hotel\""})
        EXPECT_EQ(ClassifyServerFailure(refusal), TServerFailure::Busy) << refusal;
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "no PostgreSQL server (PGHOST)";
    // A role allowed one connection is refused the next one as a server at max_connections refuses
    // everybody's.
    const std::string role = "vw_full_" + std::to_string(::getpid());
    auto admin = db::openPostgres(
        TKZVAdoConnection::GetSQLConnectionParams(kzvtest::testServerName(), env("PGUSER"), "", "postgres", false));
    admin->exec("DROP ROLE IF EXISTS " + role);
    admin->exec("CREATE ROLE " + role + " LOGIN CONNECTION LIMIT 1");
    {
        // Takes the role's one allowed connection and must stay alive while DoConnectDB runs. The
        // enclosing block closes it before the role is dropped.
        auto holder = db::openPostgres(
            TKZVAdoConnection::GetSQLConnectionParams(kzvtest::testServerName(), role, "", "postgres", false));
        addDataSource("postgres", etSQLServer, "", kzvtest::testServerName(), role);
        // A wizard and a yes are both ready, so zero runs proves that the question was never
        // asked.
        wizard = true;
        user.sink.answers = {true};
        TKZVAdoConnection m = manager("postgres");
        EXPECT_FALSE(m.DoConnectDB());
        EXPECT_EQ(user.sink.texts(), std::vector<std::string>{std::string(kServerBusyEnglish)});
        EXPECT_EQ(wizardRuns, 0);
    }
    admin->exec("DROP ROLE " + role);
}

// A good login without CONNECT on the database is told so, not that its password is wrong, and is
// offered no new connection: the right is granted on the server.
TEST_F(KzvConnectionTest, ARoleWithoutConnectOnTheDatabaseIsToldSo) {
    EXPECT_EQ(ClassifyServerFailure("connection to server at \"db\", port 5432 failed: FATAL:  permission denied for "
                                    "database \"Hotel\"\nDETAIL:  User does not have CONNECT privilege."),
              TServerFailure::NoConnect);
    // The GRANT is pasted as it stands: the names as the server spells them, whatever their letters.
    const TServerFailureText text = ServerFailureText(TServerFailure::NoConnect, false, "Jeddah", "front \"desk\"");
    EXPECT_EQ(text.English,
              "The PostgreSQL user front \"desk\" may not connect to the database Jeddah (it has no CONNECT right on "
              "it). Grant it on the server: GRANT CONNECT ON DATABASE \"Jeddah\" TO \"front \"\"desk\"\"\";");
    EXPECT_NE(text.Arabic.find("GRANT CONNECT ON DATABASE \"Jeddah\" TO \"front \"\"desk\"\"\";"), std::string::npos)
        << text.Arabic;
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "no PostgreSQL server (PGHOST)";
    const std::string role = "vw_noconnect_" + std::to_string(::getpid());
    auto admin = db::openPostgres(
        TKZVAdoConnection::GetSQLConnectionParams(kzvtest::testServerName(), env("PGUSER"), "", "postgres", false));
    admin->exec("DROP DATABASE IF EXISTS " + role);
    admin->exec("DROP ROLE IF EXISTS " + role);
    admin->exec("CREATE ROLE " + role + " LOGIN");
    admin->exec("CREATE DATABASE " + role);
    // PostgreSQL grants CONNECT on a new database to PUBLIC, so without this the role would get
    // in.
    admin->exec("REVOKE CONNECT ON DATABASE " + role + " FROM PUBLIC");
    addDataSource("Closed", etSQLServer, "", kzvtest::testServerName(), role);
    {
        TMMConnectionSettings s(files(), programIni());
        s.InitConn();
        ASSERT_TRUE(s.ReadDBSettings("Closed"));
        // The helper cannot set this field, so the saved settings are read back, changed and saved
        // again. The data source is called Closed but its database bears the role's name, and the
        // message must give the latter.
        s.ServerDatabase = role;
        ASSERT_TRUE(s.SaveDBSettings());
    }
    wizard = true;
    user.sink.answers = {true};
    TKZVAdoConnection m = manager("Closed");
    EXPECT_FALSE(m.DoConnectDB());
    ASSERT_EQ(user.sink.texts().size(), 1u) << ::testing::PrintToString(user.sink.texts());
    // rfind with position 0 tests only the start of the text, so a result of 0 means the message
    // begins with these words.
    EXPECT_EQ(user.sink.texts()[0].rfind("The PostgreSQL user " + role + " may not connect to the database " + role, 0),
              0u)
        << user.sink.texts()[0];
    EXPECT_NE(user.sink.texts()[0].find("GRANT CONNECT ON DATABASE \"" + role + "\" TO \"" + role + "\";"),
              std::string::npos)
        << user.sink.texts()[0];
    EXPECT_EQ(wizardRuns, 0);
    // PostgreSQL refuses to drop a database that has sessions; the refused login left none open.
    admin->exec("DROP DATABASE " + role);
    admin->exec("DROP ROLE " + role);
}

TEST_F(KzvConnectionTest, PoolSettingsComeFromTheProgramIni) {
    // A null pointer means that the key is not written at all, which differs from writing an
    // unusable value.
    struct Case {
        const char* size;
        const char* wait;
        std::size_t maxSize;
        int waitSeconds;
    } cases[] = {
        {nullptr, nullptr, 20, 15},  // missing: the defaults, written back
        {"4", "60", 4, 60},
        {"0", "601", 20, 15},
        {"1001", "abc", 20, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size ? c.size : "missing");
        // Starts each case without the file, or the defaults written back by the first case would
        // still be there.
        std::filesystem::remove(programIni());
        if (c.size) IniFile(programIni()).WriteString("ServerPool", "Size", c.size);
        if (c.wait) IniFile(programIni()).WriteString("ServerPool", "WaitSeconds", c.wait);
        const db::PoolOptions options = ServerPoolOptions(programIni());
        EXPECT_EQ(options.maxSize, c.maxSize);
        EXPECT_EQ(options.wait, std::chrono::seconds(c.waitSeconds));
        // Only a missing key is filled in. An unusable value stays as typed: with "0" the pool
        // gets 20 while the file still says "0".
        EXPECT_EQ(programValue("ServerPool", "Size"), c.size ? c.size : "20");
        EXPECT_EQ(programValue("ServerPool", "WaitSeconds"), c.wait ? c.wait : "15");
    }
}
