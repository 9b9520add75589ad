/*
 * Exercises the administration of whole company databases: copying between engines, dump and
 * restore, attaching, listing, dropping and the administrator check. The fixture builds databases
 * in a temporary data folder, or on the PostgreSQL server when one is available, and the tests
 * call the functions with a manager that may carry a session connection. Copies are judged by
 * comparing snapshots of source and target. Refusals are judged by the recorded message boxes and
 * by what is still on disk or on the server afterwards.
 */
#include "database/database_admin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "connection_test_support.h"
#include "database/create_database.h"
#include "database/sample_database.h"
#include "database/schema.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "support/test_db.h"

namespace fs = std::filesystem;
using kzvtest::env;
using kzvtest::testServerName;

namespace {

// Row counts of every schema table and the money that matters, as texts, so that one comparison
// shows what differs.
std::map<std::string, std::string> snapshot(db::Connection& c) {
    std::map<std::string, std::string> out;
    // The table list comes from the schema and not from the database, so a table missing from the
    // copy fails the query instead of dropping out of the comparison. sqlName writes each name for
    // the engine at hand, which one like Nationalities-Shomos with its hyphen needs.
    for (const SchemaTable& t : companySchema().tables())
        out["rows " + t.name] = c.scalar("SELECT COUNT(*) FROM " + sqlName(c.engine(), t.name)).toString();
    const std::pair<const char*, const char*> sums[] = {
        {"bill totals", "SELECT SUM(Total_Cost) FROM Bills_a"},
        {"bill credits", "SELECT SUM(Credits) FROM Bills_a"},
        {"voucher credits", "SELECT SUM(Credits) FROM Vouchers"},
        {"voucher debits", "SELECT SUM(Debits) FROM Vouchers"},
        {"stay rates", "SELECT SUM(Rate) FROM Bills_b"},
    };
    // Going through Currency gives sums the same text on both engines, whatever numeric type each
    // one returns for SUM.
    for (const auto& [what, sql] : sums) out[what] = c.scalar(sql).toCurrency().toString();
    out["hotel"] = c.scalar("SELECT Hotel_name FROM Hotels WHERE Hotel_id = 1").toString();
    out["version"] = c.scalar("SELECT Setting_value FROM Settings WHERE Setting_id = 1").toString();
    return out;
}

// Looks for the exact name in the server's own list, so no session on the named database is needed
// to learn whether it exists.
bool serverHasDatabase(const std::string& name) {
    std::vector<std::string> names;
    ListServerDatabases(testServerName(), env("PGUSER"), "", false, names);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Holds one temporary program folder with its data folder, inis and daily log. The member order
// counts: dir must be declared before previousLog_, because files() already uses it while
// previousLog_ is being initialised.
class DatabaseAdminTest : public ::testing::Test {
protected:
    DatabaseAdminTest() : previousLog_(InstallDailyLog(files())) { fs::create_directories(data()); }
    // Puts the earlier log writer back before the members go, so that nothing logs into the
    // temporary folder once it is removed.
    ~DatabaseAdminTest() override { SetThreadDailyLogWriter(previousLog_); }

    std::string files() const { return dir.str() + "/files/"; }
    std::string data() const { return DataFolder(files()); }
    std::string ini() const { return dir.str() + "/VireltanWeb.ini"; }
    std::string fileOf(const std::string& name) const { return data() + name + ".db"; }
    // A connection passed here plays the database the session is logged in to, which the drop
    // functions must refuse; the default stands for no session. The manager does not own it, so
    // the caller keeps it alive for as long as the manager is in use.
    TKZVAdoConnection manager(Tx11AdoConnection* sessionConn = nullptr) const {
        return TKZVAdoConnection("", TKZVSessionLinks{sessionConn, files(), ini(), {}, {}});
    }
    TMMConnectionSettings fileSettings(const std::string& name) const {
        TMMConnectionSettings s(files(), ini());
        s.InitConn();
        s.EngineType = etAccess;
        s.DatabaseName = name;
        s.DataPath = data();
        s.AdminGroupName = "Administrators المديرين";
        s.AdminUserName = "Admin";
        s.AdminUserPass = "pw";
        s.InitUSerData = true;
        return s;
    }
    // Starts from the file settings to share the administrator's names and password, then clears
    // the folder, which has no meaning for a server source.
    TMMConnectionSettings serverSettings(const std::string& name) const {
        TMMConnectionSettings s = fileSettings(name);
        s.EngineType = etSQLServer;
        s.DataPath.clear();
        s.ServerName = testServerName();
        s.SQLUsr = env("PGUSER");
        return s;
    }
    // A new company file database of the data folder, with a generated hotel when asked.
    std::string companyFile(const std::string& name, bool withHotel = false) {
        TMMConnectionSettings s = fileSettings(name);
        TKZVAdoConnection m = manager();
        // Throws because gtest's fatal assertions work only in functions that return void; the
        // exception fails the calling test just the same.
        if (!m.CreateNewAccessDatabase(s)) throw std::runtime_error("cannot create " + name);
        if (withHotel) {
            auto conn = TKZVAdoConnection::GetAccessADOConnection(fileOf(name));
            SampleHotelOptions o;
            o.AdminUserPass = "pw";
            o.Units = 30;
            o.Stays = 80;
            o.Reservations = 20;
            o.Today = 20240315;
            // A fixed Today keeps the generated stays independent of the day the test runs. The
            // connection closes with this block, before the caller gets the path.
            GenerateSampleHotel(*conn, o);
        }
        return fileOf(name);
    }
    std::unique_ptr<Tx11AdoConnection> open(const std::string& file) const {
        return TKZVAdoConnection::GetAccessADOConnection(file);
    }
    std::string dailyLog() const {
        std::ifstream in(DailyLogFileName(files(), TodayDateInt()), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> boxes() const { return user.sink.texts(); }

    testsupport::TempDir dir;
    kzvtest::WithSink user;
    DailyLogWriter previousLog_;
};

}  // namespace

TEST_F(DatabaseAdminTest, SampleHotelCopiedBetweenEnginesKeepsEveryRowAndSum) {
    const std::string original = companyFile("Original", true);
    // The connection is a temporary that closes at the end of this statement, so the source is not
    // held open during the copies.
    const auto expected = snapshot(*open(original)->Connection());
    // Two empty databases would also compare equal, so the source must be shown to hold stays and
    // money first.
    ASSERT_NE(expected.at("rows Bills_b"), "0");
    ASSERT_NE(expected.at("voucher credits"), "0");
    TKZVAdoConnection m = manager();

    TMMConnectionSettings copy = fileSettings("Copy");
    ASSERT_TRUE(MigrateAccessToNewAccess(m, original, copy)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(snapshot(*open(fileOf("Copy"))->Connection()), expected);

    // Without a server only this part is left out; the copy from file to file above is still
    // tested.
    if (testsupport::postgresAvailable()) {
        const std::string name = kzvtest::uniqueDatabaseName();
        kzvtest::DropDatabaseAtEnd drop(name);
        TMMConnectionSettings server = serverSettings(name);
        ASSERT_TRUE(MigrateAccessToSQL(m, name, false, testServerName(), env("PGUSER"), "", original, server))
            << ::testing::PrintToString(boxes());
        {
            auto pg = TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", name, false);
            ASSERT_TRUE(pg);
            EXPECT_EQ(snapshot(*pg->Connection()), expected);
            // The copy is a working company database: its routines answer and its users log in.
            EXPECT_FALSE(pg->Connection()->scalar("SELECT IntToDateStr(20240101, 0)").isNull());
            EXPECT_TRUE(CheckAppAdminPassword(*pg->Connection(), "Admin", "pw"));
        }
        // The server copy becomes the source of a second copy, and the result is compared with the
        // first file's snapshot. Anything lost or rounded on the way there or back shows up here.
        TMMConnectionSettings back = fileSettings("Back");
        ASSERT_TRUE(MigrateSQLToAccess(m, server, back)) << ::testing::PrintToString(boxes());
        EXPECT_EQ(snapshot(*open(fileOf("Back"))->Connection()), expected);
    }
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
    const std::string log = dailyLog();
    EXPECT_NE(log.find("Start Filling table Bills_b"), std::string::npos);
    EXPECT_NE(log.find("Migration process completed"), std::string::npos);
}

// The restore of docs/deployment.md, its commands as written there with this server's names put in:
// a dump of a company database with a hotel, a new database, the dump restored into it whole.
TEST_F(DatabaseAdminTest, TheDocumentedRestoreGivesANewDatabaseWithEveryRow) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
    const char* source = std::getenv("VW_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VW_SOURCE_DIR names the tree whose docs hold the restore";
    std::ifstream docs(std::string(source) + "/docs/deployment.md");
    std::map<std::string, std::string> recipe;  // program -> its line in the docs
    // Keeps the first line that begins with each program's name, so later examples of the same
    // program in the docs do not replace it.
    for (std::string line; std::getline(docs, line);) {
        std::istringstream words(line);
        std::string program;
        words >> program;
        if ((program == "pg_dump" || program == "createdb" || program == "pg_restore") && !recipe.contains(program))
            recipe[program] = line;
    }
    ASSERT_EQ(recipe.size(), 3u) << "the docs give a pg_dump, a createdb and a pg_restore line";

    const std::string name = kzvtest::uniqueDatabaseName(), restored = name + "_restored";
    kzvtest::DropDatabaseAtEnd dropSource(name), dropRestored(restored);
    TMMConnectionSettings s = serverSettings(name);
    ASSERT_TRUE(manager().CreateNewSQLServerDatabase(name, false, testServerName(), env("PGUSER"), "", s, true, false));
    // Filled inside the block below and needed after it: the connection is closed before the
    // outside programs run.
    std::map<std::string, std::string> expected;
    {
        auto pg = TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", name, false);
        ASSERT_TRUE(pg);
        SampleHotelOptions o;
        o.AdminUserPass = "pw";
        o.Units = 20;
        o.Stays = 40;
        o.Today = 20240315;
        GenerateSampleHotel(*pg, o);
        expected = snapshot(*pg->Connection());
    }
    // These tables must hold rows, or the equal counts at the end would say nothing about them.
    // One of the names needs quoting.
    for (const char* table : {"BookingExpenses", "Nationalities-Shomos", "Bills_b"})
        ASSERT_NE(expected.at(std::string("rows ") + table), "0") << table;

    // The docs' example names become this test's: the server, the role, the two databases, the file.
    const std::string dump = dir.str() + "/chain.dump";
    // Translates one word of a docs command and returns unknown words unchanged. The part up to
    // '=' is kept as the option: "--dbname=chain_restored" becomes "--dbname=" and this test's
    // restored name. A word containing ".dump" becomes the quoted dump path, with its option in
    // front if it had one, so dump and restore use the same file.
    auto ours = [&](const std::string& word) -> std::string {
        if (word == "chain") return name;
        if (word == "chain_restored") return restored;
        const std::size_t eq = word.find('=');
        const std::string option = eq == std::string::npos ? std::string() : word.substr(0, eq + 1);
        if (word.find(".dump") != std::string::npos) return option + "'" + dump + "'";
        // The port is added as an option of its own only when PGPORT is set, and the quotes let
        // PGHOST be a socket folder.
        if (option == "--host=")
            return "--host='" + env("PGHOST") + "'" + (env("PGPORT").empty() ? "" : " --port=" + env("PGPORT"));
        if (option == "--username=" || option == "--owner=") return option + env("PGUSER");
        if (option == "--dbname=") return option + (word.substr(eq + 1) == "chain_restored" ? restored : name);
        return word;
    };
    // The order is spelled out because the map would yield createdb first; the restore needs both
    // the dump and the new database.
    for (const char* program : {"pg_dump", "createdb", "pg_restore"}) {
        std::string line = recipe[program];
        // The date the docs' shell would put into the file name.
        if (const std::size_t at = line.find("$(date +%F)"); at != std::string::npos)
            line.replace(at, 11, "2025-01-31");
        // Splitting must follow the date's replacement, since "$(date +%F)" contains a space and
        // would fall into two words.
        std::istringstream words(line);
        std::string command;
        // A word "#" starts a shell remark in the docs line; it and the rest of the line are left
        // out.
        for (std::string word; words >> word && word != "#";) command += ours(word) + " ";
        // Normal and error output both go into one file, so a failing command can be reported with
        // what it said.
        const int status = std::system((command + ">'" + dir.str() + "/out.txt' 2>&1").c_str());
        std::stringstream said;
        said << std::ifstream(dir.str() + "/out.txt").rdbuf();
        EXPECT_EQ(status, 0) << command << "\n" << said.str();
    }

    auto back = TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", restored, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(snapshot(*back->Connection()), expected);
    // Equal rows alone do not make a company database, so recognition, version, routines and login
    // are checked as well.
    const TCompanyDatabaseInfo info = InspectCompanyDatabase(*back->Connection());
    EXPECT_TRUE(info.IsCompany);
    EXPECT_EQ(info.Version, expected.at("version"));
    EXPECT_FALSE(back->Connection()->scalar("SELECT IntToDateStr(20240101, 0)").isNull()) << "its routines came too";
    EXPECT_TRUE(CheckAppAdminPassword(*back->Connection(), "Admin", "pw"));
}

TEST_F(DatabaseAdminTest, CopyCarriesTablesAndColumnsTheTargetLacks) {
    const std::string source = companyFile("Grown");
    // Any table with seed rows would do; the first one of the schema is taken so that the test
    // names no particular table.
    const std::string seeded = companySchema().seeds().front().table;
    {
        // Makes the source differ from the schema in three ways: a seeded table is gone, Hotels
        // has an extra column and there is a table the schema does not know.
        auto c = open(source);
        c->Connection()->exec("DROP TABLE " + sqlName(db::Engine::File, seeded));
        c->Connection()->exec("ALTER TABLE Hotels ADD COLUMN Fax VARCHAR(20)");
        c->Connection()->exec("CREATE TABLE Extra_Log (Id INTEGER, Note VARCHAR(40))");
        c->Connection()->exec("INSERT INTO Hotels (Hotel_id, Hotel_name, Fax) VALUES (1, 'H', '555')");
        c->Connection()->exec("INSERT INTO Extra_Log VALUES (1, 'kept')");
    }
    TKZVAdoConnection m = manager();
    TMMConnectionSettings target = fileSettings("Grown2");
    ASSERT_TRUE(MigrateAccessToNewAccess(m, source, target)) << ::testing::PrintToString(boxes());
    auto c = open(fileOf("Grown2"));
    EXPECT_EQ(c->Connection()->scalar("SELECT Fax FROM Hotels WHERE Hotel_id = 1").toString(), "555");
    EXPECT_EQ(c->Connection()->scalar("SELECT Note FROM Extra_Log WHERE Id = 1").toString(), "kept");
    // A table the source lacks keeps the rows a new database has.
    EXPECT_EQ(c->Connection()->scalar("SELECT COUNT(*) FROM " + sqlName(db::Engine::File, seeded)).toInt(),
              static_cast<std::int64_t>(companySchema().seedCount(seeded)));
    // Guards the comparison above, which would also hold for an empty table if the seed count were
    // 0.
    EXPECT_GT(companySchema().seedCount(seeded), 0u);
}

TEST_F(DatabaseAdminTest, FailedCopyLeavesNoTargetBehind) {
    // Two users of one name: the target's unique index refuses the second in the middle of the copy.
    const std::string source = companyFile("Broken");
    {
        auto c = open(source);
        // The index has to go from the source first, or the second 'Admin' could not be inserted.
        // The target is created with it and refuses that row.
        c->Connection()->exec("DROP INDEX secUsers_K1");
        c->Connection()->exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name) VALUES (0, 7, 1, 'Admin')");
    }
    TKZVAdoConnection m = manager();
    TMMConnectionSettings target = fileSettings("BrokenCopy");
    EXPECT_FALSE(MigrateAccessToNewAccess(m, source, target));
    // The target file was made before its rows were copied, so its absence shows that the failed
    // copy cleaned up after itself.
    EXPECT_FALSE(fs::exists(fileOf("BrokenCopy")));

    if (testsupport::postgresAvailable()) {
        const std::string name = kzvtest::uniqueDatabaseName();
        kzvtest::DropDatabaseAtEnd drop(name);
        TMMConnectionSettings server = serverSettings(name);
        EXPECT_FALSE(MigrateAccessToSQL(m, name, false, testServerName(), env("PGUSER"), "", source, server));
        EXPECT_FALSE(serverHasDatabase(name));
    }
    ASSERT_FALSE(boxes().empty());
    // rfind with position 0 tests only the start of the text, because the cause that may follow
    // differs between the engines.
    for (const std::string& text : boxes())
        EXPECT_EQ(text.rfind("Error While Converting Database, Migrated Data will be deleted.", 0), 0u) << text;
    EXPECT_NE(dailyLog().find("Process of migration failed"), std::string::npos);
    // The target must be new: an existing file is never overwritten.
    TMMConnectionSettings existing = fileSettings("Broken");
    user.sink.boxes.clear();
    EXPECT_FALSE(MigrateAccessToNewAccess(m, companyFile("Other"), existing));
    EXPECT_EQ(boxes(), std::vector<std::string>{"File Already Exists."});
    // Three users are the two a new database has plus the duplicate added above, so the refused
    // copy left the existing file as it was.
    EXPECT_EQ(open(source)->DCount("secUsers"), 3);
}

// The version is the text of setting 1. With 4.0.171 as the current one, 4.0.100 is accepted and
// 4.0.172 refused, one step above.
TEST_F(DatabaseAdminTest, AttachTakesOnlyCompanyDatabasesOfThisVersionOrOlder) {
    const std::string current = companyFile("Current");
    const std::string older = companyFile("Older");
    open(older)->SaveSetting(1, "Version", "4.0.100");
    const std::string newer = companyFile("Newer");
    open(newer)->SaveSetting(1, "Version", "4.0.172");
    const std::string foreign = fileOf("Foreign");
    // This file has a Hotels table and nothing else, so one familiar table name is not enough to
    // pass as a company database.
    db::openSqlite(foreign)->exec("CREATE TABLE Hotels (Hotel_id INTEGER)");

    struct Case {
        std::string file;
        bool ok;
        std::string box;
    } cases[] = {
        {current, true, ""},
        {older, true, ""},
        {newer, false, "Program version older than database version, can't continue."},
        {foreign, false, "Database doesn't belong to this program."},
        {fileOf("Missing"), false, "Error While Attaching Database."},
    };
    TKZVAdoConnection m = manager();
    for (const Case& c : cases) {
        user.sink.boxes.clear();
        EXPECT_EQ(AttachAccessDatabase(m, c.file), c.ok) << c.file;
        EXPECT_EQ(boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}) << c.file;
    }
    EXPECT_FALSE(fs::exists(fileOf("Missing"))) << "attaching never makes a file";

    // Only the company databases of the data folder are offered; nothing beside or outside them.
    fs::create_symlink(current, data() + "Link.db");
    std::ofstream(data() + "Notes.txt") << "x";
    std::vector<std::string> located;
    for (const TLocatedDatabase& d : LocateDatabases(data())) located.push_back(d.Name + " " + d.Version);
    // Foreign.db is left out, but Newer is listed with its version although attaching it is
    // refused: listing does not judge the version.
    EXPECT_EQ(located, (std::vector<std::string>{"Current 4.0.171", "Newer 4.0.172", "Older 4.0.100"}));

    if (testsupport::postgresAvailable()) {
        user.sink.boxes.clear();
        // The server's postgres database exists and can be opened but is not a company database,
        // so it gets the specific message. The malformed name gets only the general one.
        EXPECT_FALSE(AttachSQLServerDatabase(m, "postgres", false, testServerName(), env("PGUSER"), ""));
        EXPECT_FALSE(
            AttachSQLServerDatabase(m, "x\"; DROP DATABASE postgres; --", false, testServerName(), env("PGUSER"), ""));
        EXPECT_EQ(boxes(), (std::vector<std::string>{"Database doesn't belong to this program.",
                                                     "Error While Attaching Database."}));
    }
}

TEST_F(DatabaseAdminTest, DropRemovesOnlyCompanyFilesOfTheDataFolderAndNeverTheSessionsOwn) {
    const std::string keep = companyFile("Keep");
    const std::string gone = companyFile("Gone");
    db::openSqlite(fileOf("Foreign"))->exec("CREATE TABLE t (x INTEGER)");
    // A genuine company file outside the data folder, reached through a link inside it. Dropping
    // "Far" must be refused, and the file behind the link must survive.
    testsupport::TempDir outside;
    fs::copy_file(keep, outside.str() + "/Far.db");
    fs::create_symlink(outside.str() + "/Far.db", data() + "Far.db");
    // Both databases get a saved data source, so that the drop can be seen to remove one entry and
    // leave the other.
    for (const char* name : {"Keep", "Gone"}) {
        TMMConnectionSettings s = fileSettings(name);
        ASSERT_TRUE(s.SaveDBSettings());
    }

    // A second connection to Keep plays the logged-in session; the refusal has to come from
    // recognising the same database, not from a missing file.
    Tx11AdoConnection session(db::openSqlite(keep));
    TKZVAdoConnection m = manager(&session);
    struct Case {
        std::string name;
        std::string box;
    } refused[] = {
        {"Keep", "The database in use by this session cannot be dropped."},
        {"../files/Data/Gone", "Invalid database name."},
        {"", "Invalid database name."},
        {"Foreign", "Database doesn't belong to this program."},
        {"Far", "The Specified File doesn't Exist."},
        {"Missing", "The Specified File doesn't Exist."},
    };
    // Each refusal must show exactly one box with its own reason, so the boxes are emptied before
    // each call.
    for (const Case& c : refused) {
        user.sink.boxes.clear();
        EXPECT_FALSE(DropAccessDatabase(m, c.name, data())) << c.name;
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box}) << c.name;
    }
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_TRUE(fs::exists(fileOf("Foreign")));
    EXPECT_TRUE(fs::exists(outside.str() + "/Far.db"));

    user.sink.boxes.clear();
    EXPECT_TRUE(DropAccessDatabase(m, "Gone", data()));
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(fs::exists(gone));
    // SQLite may keep a write-ahead log beside the database under this name; left behind, it could
    // be taken for part of a later file of the same name.
    EXPECT_FALSE(fs::exists(gone + "-wal"));
    // The drop also forgets the data source, both its section and its entry in the list, while
    // Keep's section stays.
    IniFile sources(TMMConnectionSettings(files(), ini()).DatabaseIniFile());
    EXPECT_FALSE(sources.SectionExists("Gone"));
    EXPECT_FALSE(sources.ValueExists("Data Sources", "Gone"));
    EXPECT_TRUE(sources.SectionExists("Keep"));
}

TEST_F(DatabaseAdminTest, ServerDropRefusesTheSessionsOwnTheServersOwnAndBadNames) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
    const std::string name = kzvtest::uniqueDatabaseName();
    kzvtest::DropDatabaseAtEnd dropAtEnd(name);
    TMMConnectionSettings s = serverSettings(name);
    TKZVAdoConnection creator = manager();
    ASSERT_TRUE(creator.CreateNewSQLServerDatabase(name, false, testServerName(), env("PGUSER"), "", s, true, false));
    // Saved so that the last check can see the drop remove the section.
    ASSERT_TRUE(s.SaveDBSettings());

    // This open connection makes the new database the session's own, which the first refused case
    // depends on.
    auto own = TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", name, false);
    ASSERT_TRUE(own);
    TKZVAdoConnection m = manager(own.get());
    struct Case {
        std::string name;
        std::string box;
    } refused[] = {
        {name, "The database in use by this session cannot be dropped."},
        {"postgres", "The server's own databases cannot be dropped."},
        {"template1", "The server's own databases cannot be dropped."},
        {"x\"; DROP DATABASE postgres; --", "Invalid database name."},
        {"vw_no_such_database", "The Specified Database doesn't Exist."},
    };
    for (const Case& c : refused) {
        user.sink.boxes.clear();
        EXPECT_FALSE(DropSQLDB(m, c.name, false, testServerName(), env("PGUSER"), "")) << c.name;
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box}) << c.name;
    }
    EXPECT_TRUE(serverHasDatabase(name));

    // The order matters: the session must end before the drop, as PostgreSQL will not drop a
    // database in use. The manager m still points to the closed connection, so a new one without a
    // session does the drop.
    own.reset();
    TKZVAdoConnection other = manager();
    user.sink.boxes.clear();
    EXPECT_TRUE(DropSQLDB(other, name, false, testServerName(), env("PGUSER"), ""))
        << ::testing::PrintToString(boxes());
    EXPECT_FALSE(serverHasDatabase(name));
    EXPECT_FALSE(IniFile(s.DatabaseIniFile()).SectionExists(name));
}

TEST_F(DatabaseAdminTest, AdministratorCheckWantsAUserWithEveryMainRight) {
    auto c = open(companyFile("Admins", true));
    // Clerk gets a copy of Admin's stored password, so "pw" fits both users and the refusal below
    // must come from the rights: Features is 1 here against Admin's 4095.
    c->Connection()->exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) VALUES (1, 50, 1, "
        "'Clerk', "
        "?, 1)",
        {db::Variant(c->Connection()->scalar("SELECT User_pass FROM secUsers WHERE User_id = 2 AND Hotel_id = 0"))});
    db::Connection& conn = *c->Connection();
    EXPECT_TRUE(CheckAppAdminPassword(conn, "Admin", "pw"));
    // Spaces around the user name are ignored, whereas the password must match in case and may not
    // be empty.
    EXPECT_TRUE(CheckAppAdminPassword(conn, " Admin ", "pw"));
    EXPECT_FALSE(CheckAppAdminPassword(conn, "Admin", "PW"));
    EXPECT_FALSE(CheckAppAdminPassword(conn, "Admin", ""));
    EXPECT_FALSE(CheckAppAdminPassword(conn, "Clerk", "pw")) << "a right short";
    // The group has every right but a null password, and an empty entry must not count as a match
    // for it.
    EXPECT_FALSE(CheckAppAdminPassword(conn, "Administrators المديرين", "")) << "a group";
}

// Parts are compared as numbers: as text "1000" would sort before "169", yet 4.0.1000 is the newer
// version. Missing parts count as 0, so "4.0" equals "4.0.0" and an empty version is older than
// "0.0.1".
TEST(DatabaseAdmin, VersionsCompareByTheirNumbers) {
    EXPECT_GT(CompareVersionText("4.0.170", "4.0.169"), 0);
    EXPECT_LT(CompareVersionText("4.0.100", "4.0.169"), 0);
    EXPECT_GT(CompareVersionText("4.0.1000", "4.0.169"), 0);
    EXPECT_EQ(CompareVersionText("4.0", "4.0.0"), 0);
    EXPECT_LT(CompareVersionText("", "0.0.1"), 0);
}
