/*
 * Drives the server program's set-up command line on a start folder of the test's own and checks
 * its exit status, both output streams and what it leaves in the INI files and databases. Most
 * tests go through SetupCliTest::run, which calls RunSetupCommand inside the test process; two
 * start the program named by VW_SERVER through the shell. What a command stored is read back
 * through the classes a login uses, so writer and reader are held to one format. Two fixtures add
 * company databases on each engine: one for commands that work inside a database, one for sessions
 * still logged in when their data source moves.
 */
#include "shell/setup_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "database/connection_settings.h"
#include "database/kzv_connection.h"
#include "database/password_hash.h"
#include "database/sample_database.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/login.h"
#include "shell/main_form.h"
#include "shell/server_start.h"
#include "shell/user_security.h"
#include "support/company_seed.h"
#include "support/test_db.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 when RunSetupCommand gives no status at all, which matches none of the
// statuses expected here (0 done, 1 refused, 2 a command line that does not fit together).
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Bytes are read unchanged, so two texts are equal only if the files are. A file that cannot be
// opened reads as an empty text, which lets a test compare before and after even where no file has
// been written yet.
std::string fileText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The start folder is a new temporary folder for each test. As a member of the base class it is
// made before the members of the derived fixtures and outlives them, so their databases and
// sessions can rely on it.
class SetupCliTest : public ::testing::Test {
protected:
    // The folder ends in a slash here because file names are appended to it directly; run passes
    // the same folder without one.
    std::string start() const { return dir.str() + "/"; }
    std::string files() const { return start() + "files/"; }
    std::string databaseIni() const { return files() + "Database.ini"; }
    std::string programIni() const { return start() + "VireltanWeb.ini"; }

    // The start folder goes in front of the test's own arguments. A test may therefore give
    // --start-folder a second time, as one refusal below does, and have the later one count.
    Outcome run(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), {"--start-folder", dir.str()});
        std::istringstream in(input);
        std::ostringstream out, err;
        Outcome o;
        // The second argument is the start folder to use when none is given. It names a folder
        // that should not exist, so a command that overlooked --start-folder would not find the
        // test's files by luck.
        const std::optional<int> status = RunSetupCommand(args, "/nonexistent", {in, out, err});
        o.status = status.value_or(-1);
        o.out = out.str();
        o.err = err.str();
        return o;
    }
    // The data source as the server's login reads it.
    TMMConnectionSettings read(const std::string& name) const {
        // A new object for each reading, so nothing remembered from before a command can hide what
        // the command wrote. InitConn comes before ReadDBSettings, as in the other places that
        // read a source here.
        TMMConnectionSettings s(files(), programIni());
        s.InitConn();
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // with a result cannot do. After a failure the caller still gets the object.
        EXPECT_TRUE(s.ReadDBSettings(name)) << name;
        return s;
    }
    // The source most tests start from. Its password holds a letter outside ASCII and the
    // characters : ; and =, which separate parts in INI lines and connection strings, so a missing
    // encoding or escape would show when it is read back.
    void addChain() {
        const Outcome o =
            run({"--add-source", "Chain", "--engine", "postgresql", "--db-host", "db.example", "--db-port", "5433",
                 "--database", "chain_db", "--db-user", "front", "--password-stdin", "--description", "Chain hotels"},
                "pä:ss;w=rd\n");
        // A failure here leaves only this helper, not the test that called it; the test goes on
        // and fails at its own checks.
        ASSERT_EQ(o.status, 0) << o.err;
    }

    testsupport::TempDir dir;
};

}  // namespace

// Without a set-up command RunSetupCommand returns an empty optional, which tells the caller to go
// on and start the server. The check is on the optional and not on the status in it: one holding 0
// would count as true and fail.
TEST_F(SetupCliTest, ServerOptionsAloneStartTheServer) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_FALSE(RunSetupCommand({"--port", "0", "--host", "127.0.0.1", "--form-catalogue"}, start(), {in, out, err}));
    EXPECT_EQ(run({"--help"}).status, 0);
    EXPECT_NE(run({"--help"}).out.find("--set-maintenance-code"), std::string::npos);
    // Every option the server program takes is listed, each on a line of its own.
    for (const char* option : {"--start-folder DIR", "--port N", "--host ADDRESS", "--form-catalogue", "--list-rows N"})
        EXPECT_NE(run({"--help"}).out.find(std::string("\n  ") + option), std::string::npos) << option;
}

// Checks the stored form first and the decoded form afterwards: the raw INI values are the letter
// pairs, while TMMConnectionSettings gives back the plain text.
TEST_F(SetupCliTest, AddedServerSourceKeepsItsPasswordLetterPairEncodedAndTheLoginReadsItBack) {
    addChain();

    IniFile ini(databaseIni());
    EXPECT_EQ(ini.ReadString("Data Sources", "Chain", ""), "0");
    EXPECT_EQ(ini.ReadString("Chain", "password", ""), EncodeLetterPairs("pä:ss;w=rd"));
    EXPECT_EQ(ini.ReadString("Chain", "SQLUsr", ""), EncodeLetterPairs("front"));
    // The user's name occurs nowhere else in this source's options, so finding it in the file
    // could only mean that it was stored in the clear.
    EXPECT_EQ(fileText(databaseIni()).find("front"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(databaseIni().c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits: reading and writing for the
    // owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600);

    const TMMConnectionSettings s = read("Chain");
    // A postgresql source is held under the engine type etSQLServer, and a sqlite source under
    // etAccess; the tests below rely on the same pairs.
    EXPECT_EQ(s.EngineType, etSQLServer);
    EXPECT_EQ(s.Description, "Chain hotels");
    EXPECT_FALSE(s.Persist_Security_Info);
    // Host and port are stored together as the server name, "db.example:5433", and come apart
    // again only here, into host "db.example" and port "5433".
    const db::PostgresParams p = TKZVAdoConnection::GetSQLConnectionParams(
        s.ServerName, s.SQLUsr, s.SQlpasswrd, s.ServerDatabaseName(), s.Persist_Security_Info);
    EXPECT_EQ(p.host, "db.example");
    EXPECT_EQ(p.port, "5433");
    EXPECT_EQ(p.database, "chain_db");
    EXPECT_EQ(p.user, "front");
    EXPECT_EQ(p.password, "pä:ss;w=rd");
}

TEST_F(SetupCliTest, FileSourceLivesInTheSessionsFilesFolderAndItsDataFolder) {
    // The sessions may keep their files elsewhere than files/; Database.ini goes where they read it.
    fs::create_directories(files());
    // This entry moves the sessions' files from files/ to site/ under the start folder. The
    // command has to follow it, or it would write a source that no login finds.
    IniFile(files() + "DatabasePath.ini").WriteString("path", "current", "site");
    Outcome o = run({"--add-source", "Hotel", "--engine", "sqlite"});
    ASSERT_EQ(o.status, 0) << o.err;
    // A missing database file is worth a warning but no refusal: the status is 0 and the source is
    // saved.
    EXPECT_NE(o.err.find("does not exist yet"), std::string::npos);
    // The helper read looks in files/, which is the wrong folder in this test, so the settings are
    // opened on site/ by hand.
    TMMConnectionSettings s(start() + "site/", programIni());
    s.InitConn();
    ASSERT_TRUE(s.ReadDBSettings("Hotel"));
    EXPECT_EQ(s.EngineType, etAccess);
    // With no --data-folder the source gets the folder Data inside the sessions' files folder,
    // kept relative to the start folder and with a slash at its end. The description falls back to
    // the source's name in the same way.
    EXPECT_EQ(s.DataPath, "site/Data/");
    EXPECT_EQ(s.Description, "Hotel");
    EXPECT_FALSE(fs::exists(databaseIni()));

    // A folder outside the start folder is kept whole; one inside it, relative to it.
    testsupport::TempDir elsewhere;
    // The stream is a temporary, closed at the end of the statement, so the file is there before
    // the command looks. One letter is no SQLite database: the command checks that the file
    // exists, not what it holds.
    std::ofstream(elsewhere.str() + "/Hotel.db") << "x";
    o = run({"--change-source", "Hotel", "--data-folder", elsewhere.str()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    ASSERT_TRUE(s.ReadDBSettings("Hotel"));
    // The path is the data folder, the source's name and ".db"; the folder outside the start
    // folder has kept its full path.
    EXPECT_EQ(FileDatabasePath(s), elsewhere.str() + "/Hotel.db");
    // The two dots are resolved before the folder is compared with the start folder:
    // start/db/../archive becomes start/archive, and what remains after the start folder is
    // "archive/".
    ASSERT_EQ(run({"--change-source", "Hotel", "--data-folder", start() + "db/../archive"}).status, 0);
    ASSERT_TRUE(s.ReadDBSettings("Hotel"));
    EXPECT_EQ(s.DataPath, "archive/");
}

// Takes one source through a chain of changes, each building on the last: port, password, login by
// the operating system, back to a role, over to sqlite, and at last replaced. The order matters,
// since each step checks what the earlier ones left.
TEST_F(SetupCliTest, ChangeKeepsWhatIsNotGivenAndSwitchingEnginesDropsTheOldKeys) {
    addChain();
    // No password asked for: standard input is not read.
    Outcome o = run({"--change-source", "Chain", "--db-port", "6000", "--description", "North"}, "ignored\n");
    ASSERT_EQ(o.status, 0) << o.err;
    TMMConnectionSettings s = read("Chain");
    // Only the port was given, so the command has to split the stored name, keep the host and join
    // it to the new port.
    EXPECT_EQ(s.ServerName, "db.example:6000");
    EXPECT_EQ(s.SQLUsr, "front");
    // The old password also shows that the line "ignored" on standard input was left alone, as
    // --password-stdin was not given.
    EXPECT_EQ(s.SQlpasswrd, "pä:ss;w=rd");
    EXPECT_EQ(s.ServerDatabaseName(), "chain_db");
    EXPECT_EQ(s.Description, "North");

    // The carriage return goes along with the line feed; if it stayed, a password piped in with
    // Windows line ends would never match.
    ASSERT_EQ(run({"--change-source", "Chain", "--password-stdin"}, "n3w-secret\r\n").status, 0);
    EXPECT_EQ(read("Chain").SQlpasswrd, "n3w-secret");

    // The operating system's login needs neither user nor password, and keeps none.
    ASSERT_EQ(run({"--change-source", "Chain", "--os-login"}).status, 0);
    s = read("Chain");
    EXPECT_TRUE(s.Persist_Security_Info);
    EXPECT_EQ(s.SQLUsr, "");
    EXPECT_EQ(s.SQlpasswrd, "");
    // Back to a role: both are needed again.
    EXPECT_EQ(run({"--change-source", "Chain", "--db-user", "front"}).status, 1);
    ASSERT_EQ(run({"--change-source", "Chain", "--db-user", "front", "--password-stdin"}, "again-pw\n").status, 0);
    EXPECT_FALSE(read("Chain").Persist_Security_Info);

    ASSERT_EQ(run({"--change-source", "Chain", "--engine", "sqlite"}).status, 0);
    IniFile ini(databaseIni());
    // Keys of the engine left behind must go from the file itself and not merely be overlooked
    // when it is read. The description belongs to no engine and stays.
    for (const char* key : {"ServerName", "SQLUsr", "password", "Database", "Persist_Security_Info"})
        EXPECT_FALSE(ini.ValueExists("Chain", key)) << key;
    s = read("Chain");
    EXPECT_EQ(s.EngineType, etAccess);
    // The switch names no data folder, so the source gets the default one, here under files/
    // because this test has no DatabasePath.ini.
    EXPECT_EQ(s.DataPath, "files/Data/");
    EXPECT_EQ(s.Description, "North");

    // --replace starts afresh rather than from what was there.
    o = run({"--add-source", "Chain", "--replace", "--engine", "postgresql", "--db-host", "10.0.0.5", "--os-login"});
    ASSERT_EQ(o.status, 0) << o.err;
    s = read("Chain");
    // Without --db-port the server name is the bare host, with no colon behind it.
    EXPECT_EQ(s.ServerName, "10.0.0.5");
    // The description "North" is gone and the source's name stands in for it, which shows that
    // --replace carried nothing over.
    EXPECT_EQ(s.Description, "Chain");
    EXPECT_FALSE(ini.ValueExists("Chain", "DataPath"));
}

// An empty list is a success with a sentence of its own. After that one source of each engine is
// listed, as their lines differ.
TEST_F(SetupCliTest, ListShowsEverySourceAndNeverAPassword) {
    EXPECT_NE(run({"--list-sources"}).out.find("No data sources"), std::string::npos);
    addChain();
    ASSERT_EQ(run({"--add-source", "Hotel", "--engine", "sqlite"}).status, 0);
    // Section "Connection" of the program INI file overrides them all; the list says so.
    IniFile(programIni()).WriteString("Connection", "Host", "central");

    const Outcome o = run({"--list-sources"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Name and engine are set apart by tabs. Of the password the line tells only that there is
    // one.
    EXPECT_NE(o.out.find("Chain\tpostgresql\tserver db.example:5433, database chain_db, user front, password set"),
              std::string::npos)
        << o.out;
    // The data folder is stored relative to the start folder but listed in full, so the
    // administrator sees where the file is expected.
    EXPECT_NE(o.out.find("Hotel\tsqlite\tfile " + files() + "Data/Hotel.db (missing)"), std::string::npos) << o.out;
    // The stored form is searched for as well, because it can be turned back into the password:
    // the login does just that.
    for (const std::string& secret : {std::string("pä:ss;w=rd"), EncodeLetterPairs("pä:ss;w=rd")})
        EXPECT_EQ(o.out.find(secret), std::string::npos);
    // The notice goes to the error stream, which keeps the output to the list itself.
    EXPECT_NE(o.err.find("[Connection]"), std::string::npos);
}

// Each refusal is held to four things: its status, the reason on the error stream, nothing on the
// output, and Database.ini byte for byte as before. No case changes the file, so the cases do not
// depend on their order.
TEST_F(SetupCliTest, RefusalsSayWhyAndLeaveDatabaseIniAsItWas) {
    addChain();
    const std::string before = fileText(databaseIni());
    const std::vector<std::string> pg = {"--engine", "postgresql", "--db-host", "h", "--db-user", "u"};
    // Adds a complete set of server options to the head of a command, so that such a row is wrong
    // in one respect only and is refused for the reason it names.
    auto with = [&pg](std::vector<std::string> head) {
        head.insert(head.end(), pg.begin(), pg.end());
        return head;
    };
    // The lower-case "chain" shows that names are compared without regard to case. Port 70000 lies
    // above the highest, 65535, and 54x is a number only at its start. A host may not bring its
    // own port, as the colon joins the two in the stored name. Status 2 is for options that are
    // unknown, lack a value or do not go together; values and sources that cannot be used give 1.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string says;
    } cases[] = {
        {with({"--add-source", "Chain", "--password-stdin"}), "pw\n", 1, "exists already"},
        {with({"--add-source", "chain", "--password-stdin"}), "pw\n", 1, "exists already"},
        {{"--change-source", "Nowhere", "--db-port", "1"}, "", 1, "no data source Nowhere"},
        {{"--add-source", "X", "--engine", "oracle"}, "", 1, "neither sqlite nor postgresql"},
        {{"--add-source", "X"}, "", 1, "needs --engine"},
        {with({"--add-source", "X", "--db-port", "70000", "--password-stdin"}), "pw\n", 1, "not a port"},
        {with({"--add-source", "X", "--db-port", "54x", "--password-stdin"}), "pw\n", 1, "not a port"},
        {{"--change-source", "Chain", "--db-host", "db:5432"}, "", 1, "--db-port"},
        {with({"--add-source", "X", "--password-stdin"}), "\n", 1, "empty"},
        {with({"--add-source", "X", "--password-stdin"}), "", 1, "no password"},
        {with({"--add-source", "X"}), "", 1, "--password-stdin"},
        {{"--add-source", "X", "--engine", "postgresql", "--db-host", "h", "--password-stdin"}, "pw\n", 1, "--db-user"},
        {{"--add-source", "X", "--engine", "postgresql", "--db-user", "u", "--os-login"}, "", 1, "--os-login"},
        {{"--add-source", "X", "--engine", "postgresql", "--os-login"}, "", 1, "--db-host"},
        {{"--add-source", "X", "--engine", "sqlite", "--db-host", "h"}, "", 1, "for postgresql"},
        {{"--change-source", "Chain", "--data-folder", "/tmp"}, "", 1, "for sqlite"},
        {{"--add-source", "Data Sources", "--engine", "sqlite"}, "", 1, "cannot name"},
        {{"--add-source", "a]b", "--engine", "sqlite"}, "", 1, "cannot name"},
        {{"--add-source", "X", "--engine", "sqlite", "--description", "two\nlines"}, "", 1, "control"},
        {{"--add-source", "X", "--engine", "sqlite", "--bogus"}, "", 2, "unknown set-up option --bogus"},
        {{"--list-sources", "--engine", "sqlite"}, "", 2, "belongs to"},
        {{"--change-source", "Chain", "--replace"}, "", 2, "--replace"},
        {{"--list-sources", "--add-source", "X"}, "", 2, "one set-up command"},
        {{"--change-source", "Chain", "--db-port"}, "", 2, "needs a value"},
        {{"--list-sources", "--start-folder", "/nonexistent/hotel"}, "", 1, "does not exist"},
    };
    for (const auto& c : cases) {
        std::string line;
        // The arguments joined into one line serve only to say which case failed.
        for (const std::string& a : c.args) line += a + " ";
        const Outcome o = run(c.args, c.input);
        EXPECT_EQ(o.status, c.status) << line;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << line << "\n" << o.err;
        EXPECT_EQ(o.out, "") << line;
        EXPECT_EQ(fileText(databaseIni()), before) << line;
    }
    // No staging copy is left behind either.
    for (const auto& entry : fs::directory_iterator(files()))
        EXPECT_EQ(entry.path().filename(), "Database.ini") << entry.path();
}

// Tries the refusals first, while the code in force is still the first one, and only then stores a
// new code and reads it back.
TEST_F(SetupCliTest, MaintenanceCodeIsStoredEncodedWhereTheWizardChecksIt) {
    ASSERT_EQ(MaintenanceCode(programIni()), kFirstMaintenanceCode);
    const std::string before = fileText(programIni());
    // No line at all and an empty line are told apart by their messages. "short7!" has seven
    // characters, one fewer than the least allowed, and the last row offers the code already in
    // force at the start.
    const struct {
        std::string input;
        std::string says;
    } refused[] = {
        {"", "no maintenance code"},
        {"\n", "empty"},
        {"short7!\n", "at least 8"},
        {std::string(kFirstMaintenanceCode) + "\n", "every installation starts with"},
    };
    for (const auto& r : refused) {
        const Outcome o = run({"--set-maintenance-code"}, r.input);
        EXPECT_EQ(o.status, 1) << r.input;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
        EXPECT_EQ(fileText(programIni()), before);
    }

    // The blank and the letter outside ASCII have to survive: only the end of the line is cut from
    // what is read.
    const Outcome o = run({"--set-maintenance-code"}, "Türkis-Code 2025\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(MaintenanceCode(programIni()), "Türkis-Code 2025");
    EXPECT_EQ(IniFile(programIni()).ReadString("Defaults", "MaintenanceCode", ""),
              EncodeLetterPairs("Türkis-Code 2025"));
    // The answer may not repeat the code, as output ends up on screens and in logs.
    EXPECT_EQ(o.out.find("Türkis"), std::string::npos);
}

TEST_F(SetupCliTest, AOneTimeMaintenanceCodeIsPrintedAndOnlyItsHashKept) {
    Outcome o = run({"--one-time-maintenance-code"});
    EXPECT_EQ(o.status, 1) << "the shipped code opens nothing, nor does a pass of it";
    EXPECT_NE(o.err.find("--set-maintenance-code"), std::string::npos) << o.err;
    ASSERT_EQ(run({"--set-maintenance-code"}, "Türkis-Code 2025\n").status, 0);
    o = run({"--one-time-maintenance-code"});
    ASSERT_EQ(o.status, 0) << o.err;
    // The code stands between the last colon and blank and the end of that line. With the colon at
    // 10 and the line break at 15, it starts at 12 and is 15 - 10 - 2 = 3 characters long.
    const std::size_t colon = o.out.rfind(": ");
    ASSERT_NE(colon, std::string::npos) << o.out;
    const std::string code = o.out.substr(colon + 2, o.out.find('\n', colon) - colon - 2);
    // Also guards the search below: a code cut out wrongly, say as an empty text, would make it
    // meaningless.
    EXPECT_GE(code.size(), 20u) << o.out;
    EXPECT_EQ(fileText(programIni()).find(code), std::string::npos);
    // Something has to be stored under this key, or the printed code could not be recognised
    // later.
    EXPECT_NE(IniFile(programIni()).ReadString("Defaults", "MaintenanceCodeOnce", ""), "");
    EXPECT_NE(run({"--one-time-maintenance-code"}).out, o.out) << "each is new";
}

// One table drives the same checks for three secrets: each row has the command, the key in section
// Defaults, the function that reads the value in force and the value used until one is set.
TEST_F(SetupCliTest, EachBuiltInSecretHasItsCommandAndEndsItsStartWarning) {
    const struct {
        const char* command;
        std::string_view key;
        std::function<std::string(const std::string&)> read;
        std::string_view first;
    } secrets[] = {
        {"--set-default-admin-password", kDefaultAdminPasswordKey, DefaultAdminPassword, "947"},
        {"--set-connection-password", kDefaultConnectionPasswordKey, DefaultConnectionPassword, "sa"},
        {"--set-builtin-admin-password", kBuiltInAdminPasswordKey, BuiltInAdminPassword, kFirstBuiltInAdminPassword},
    };
    for (const auto& secret : secrets) {
        // Has to hold first: the third input below is this very value, and it is refused because
        // it would change nothing.
        ASSERT_EQ(secret.read(programIni()), secret.first) << secret.command;
        const std::string before = fileText(programIni());
        // Three inputs are refused, and the file must be the same after each: no line, an empty
        // line and the value every installation starts with.
        for (const std::string& input : {std::string(), std::string("\n"), std::string(secret.first) + "\n"}) {
            const Outcome o = run({secret.command}, input);
            EXPECT_EQ(o.status, 1) << secret.command << " " << input;
            EXPECT_FALSE(o.err.empty());
            EXPECT_EQ(fileText(programIni()), before) << secret.command << " " << input;
        }
        const Outcome o = run({secret.command}, "Ünique pass 9\n");
        ASSERT_EQ(o.status, 0) << secret.command << ": " << o.err;
        EXPECT_EQ(secret.read(programIni()), "Ünique pass 9");
        EXPECT_EQ(IniFile(programIni()).ReadString("Defaults", secret.key, ""), EncodeLetterPairs("Ünique pass 9"));
        EXPECT_EQ(o.out.find("Ünique"), std::string::npos);
        // The secrets not yet reached in the loop may still be warned about, so only this row's
        // key is looked for. The bracket before it and the blank after it keep a longer key that
        // contains it from matching.
        for (const std::string& warning : UnchangedDefaultWarnings(programIni()))
            EXPECT_EQ(warning.find("] " + std::string(secret.key) + " "), std::string::npos) << warning;
    }
    EXPECT_NE(run({"--help"}).out.find("--set-builtin-admin-password"), std::string::npos);
}

// The same commands through the real program, which shows that its main function passes on
// arguments, standard input and the exit status.
TEST_F(SetupCliTest, TheServerProgramRunsTheCommandsAndEnds) {
    const char* program = std::getenv("VW_SERVER");
    if (!program) GTEST_SKIP() << "VW_SERVER names no server program";
    // Both streams go into one file, so out holds the errors too and err stays empty. In a
    // pipeline the redirection and the exit status belong to the last command, which is the server
    // program.
    auto shell = [&](const std::string& command) {
        const std::string out = dir.str() + "/out.txt";
        Outcome o;
        const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512. A program ended by a signal has no exit code and counts as -1.
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = fileText(out);
        return o;
    };
    // Within this test the name run means this command prefix and hides the fixture's method. The
    // single quotes keep paths with blanks in one piece.
    const std::string run = "'" + std::string(program) + "' --start-folder '" + dir.str() + "' ";

    // The doubled backslash leaves \n for the shell's printf, which turns it into the line break
    // that ends the password.
    Outcome o = shell("printf 'S3cret-pw\\n' | " + run +
                      "--add-source Chain --engine postgresql --db-host db --db-user front --password-stdin");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(read("Chain").SQlpasswrd, "S3cret-pw");
    o = shell(run + "--list-sources");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Chain\tpostgresql"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("S3cret-pw"), std::string::npos);
    o = shell("printf '\\n' | " + run + "--set-maintenance-code");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("VireltanWeb: the maintenance code on standard input is empty"), std::string::npos) << o.out;
    EXPECT_EQ(shell(run + "--no-such-option").status, 2);
}

// The server program itself: half a TLS configuration stops it before it listens, with the file named;
// a whole one says HTTPS where it says where it listens.
TEST_F(SetupCliTest, TheServerRefusesHalfATlsConfigurationAndSaysHttpsWhenItIsWhole) {
    const char* program = std::getenv("VW_SERVER");
    if (!program) GTEST_SKIP() << "VW_SERVER names no server program";
    const std::string cert = dir.str() + "/cert.pem", key = dir.str() + "/key.pem", out = dir.str() + "/out.txt";
    // A self-signed certificate made afresh for a single day, so none has to be kept with the
    // tests. A machine without a working openssl skips the test.
    if (std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost "
                     "-days 1 -keyout '" +
                     key + "' -out '" + cert + "' >/dev/null 2>&1")
                        .c_str()) != 0)
        GTEST_SKIP() << "no openssl program to make a certificate";
    // Port 0 lets the system choose a free port, so tests running side by side do not collide.
    const std::string server = "'" + std::string(program) + "' --start-folder '" + dir.str() +
                               "' --port 0 --host 127.0.0.1 >'" + out + "' 2>&1";
    IniFile ini(programIni());
    // The name is relative to the start folder; the error is expected to give the full path.
    ini.WriteString("TLS", "Certificate", "cert.pem");
    // A server that started in spite of the missing key would run on, so timeout ends it after 60
    // seconds. It then reports 124, not the 1 expected here.
    const int raw = std::system(("timeout 60 " + server).c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << fileText(out);
    EXPECT_NE(fileText(out).find(cert), std::string::npos) << fileText(out);
    EXPECT_EQ(fileText(out).find("listening"), std::string::npos) << fileText(out);

    ini.WriteString("TLS", "Key", "key.pem");
    // Run in the background, so system returns once the process number is written. That number is
    // timeout's, which hands an interrupt on to the server; its own limit of 120 seconds ends the
    // server if the test breaks off before stopping it.
    ASSERT_EQ(std::system(("timeout -s INT 120 " + server + " & echo $! >'" + dir.str() + "/pid'").c_str()), 0);
    std::string line;
    // Waits at most 600 times 100 ms, one minute, and reads the whole output anew each time, since
    // the server is still writing it.
    for (int i = 0; i < 600 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::istringstream lines(fileText(out));
        for (std::string l; std::getline(lines, l);)
            if (l.find("listening") != std::string::npos) line = l;
    }
    // The server is stopped before its line is judged, so a failed check does not leave it
    // running.
    EXPECT_EQ(std::system(("kill -INT $(cat '" + dir.str() + "/pid')").c_str()), 0);
    // Its files go with the test's folder: it has to be gone first.
    for (int i = 0; i < 300 && fileText(out).find("VireltanWeb: stopped") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // If the server never said that it listens, the line is empty and this check fails too,
    // showing the whole output.
    EXPECT_NE(line.find("HTTPS"), std::string::npos) << fileText(out);
}

namespace {

// Gives the form in which a server name is stored: host and port joined by a colon, or the host
// alone when PGPORT is not set. PGHOST has to be set.
std::string testServerName() {
    const char* port = std::getenv("PGPORT");
    return std::string(std::getenv("PGHOST")) + (port ? std::string(":") + port : std::string());
}

// A data source on the test server's database, logged in to as the operating-system user.
void onTestServer(TMMConnectionSettings& s, const std::string& database) {
    s.EngineType = etSQLServer;
    s.ConnectionType = dbctServer;
    s.ServerName = testServerName();
    s.ServerDatabase = database;
    // The same flag that --os-login sets, which is why neither a user nor a password is filled in.
    s.Persist_Security_Info = true;
}

// A company database of its own on each engine, named as a data source of the start folder, with
// the database's administrator of hotel 0 holding the shipped password.
class SetupCliDatabaseTest : public SetupCliTest, public ::testing::WithParamInterface<std::string> {
protected:
    SetupCliDatabaseTest() : tdb(GetParam(), testsupport::companySeed()) {
        // Two accounts of the same name and password, one in hotel 0 and one in hotel 1, so a test
        // can tell whether a change reached more than the database's own administrator.
        tdb.conn().exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) VALUES "
            "(0, 1, 0, 'Administrators', NULL, 4095), (0, 2, 1, 'Admin', ?, 4095), (1, 2, 1, 'Admin', ?, 4095)",
            {HashUserPassword("947"), HashUserPassword("947")});
        TMMConnectionSettings s(files(), programIni());
        s.InitConn();
        // A file source is found as data folder, name and ".db", so the name has to be the file's
        // own: /tmp/a/x1.db becomes name "x1" and folder "/tmp/a/".
        if (GetParam() == "sqlite") {
            const fs::path file(tdb.location());
            s.DatabaseName = file.stem().string();
            s.EngineType = etAccess;
            s.DataPath = file.parent_path().string() + "/";
        } else {
            s.DatabaseName = "Chain";
            onTestServer(s, tdb.location());
        }
        fs::create_directories(files());
        // The folder has to exist before the settings are saved into it. A constructor cannot hold
        // a fatal assertion, hence EXPECT.
        EXPECT_TRUE(s.SaveDBSettings());
        source = s.DatabaseName;
    }
    std::string storedHash(int hotel) {
        return tdb.conn()
            .scalar("SELECT User_pass FROM secUsers WHERE Hotel_id = ? AND User_name = 'Admin'", {hotel})
            .toString();
    }

    testsupport::TestDatabase tdb;
    std::string source;
};

}  // namespace

TEST_P(SetupCliDatabaseTest, TheDatabaseAdministratorsPasswordIsSetInTheDataSourcesDatabase) {
    const std::string before = storedHash(0);
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string says;
    } refused[] = {
        {{"--set-database-admin-password", source}, "947\n", 1, "every installation starts with"},
        {{"--set-database-admin-password", source}, "\n", 1, "empty"},
        {{"--set-database-admin-password", source, "--admin-user", "Nobody"}, "Mine-7\n", 1, "no user Nobody"},
        {{"--set-database-admin-password", "Missing"}, "Mine-7\n", 1, "no data source Missing"},
        {{"--list-sources", "--admin-user", "Admin"}, "", 2, "belongs to --set-database-admin-password"},
    };
    // Comparing the stored hash itself shows that a refused command wrote nothing in its place.
    for (const auto& r : refused) {
        const Outcome o = run(r.args, r.input);
        EXPECT_EQ(o.status, r.status) << r.says;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
        EXPECT_EQ(storedHash(0), before) << r.says;
    }

    // The account is called "Admin"; the lower-case name has to find it all the same.
    const Outcome o = run({"--set-database-admin-password", source, "--admin-user", "admin"}, "Chain-Admin-9\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(VerifyUserPassword(storedHash(0), "Chain-Admin-9").ok);
    // The row of hotel 1 still takes the shipped password, so the command changed hotel 0 alone.
    EXPECT_TRUE(VerifyUserPassword(storedHash(1), "947").ok) << "a hotel's own administrator is another account";
    EXPECT_EQ(o.out.find("Chain-Admin-9"), std::string::npos);
    EXPECT_NE(run({"--help"}).out.find("--set-database-admin-password"), std::string::npos);
}

// Guest 7's bill was re-priced by a print before recalculations moved the ledger with the total: his
// bill says 1,110.50, he paid 500, his ledger says he owes 500. Guest 8 owes what his ledger's latest
// month says: a bill and a booking less a payment. The command lists guest 7 alone and books his
// difference only when told, once.
TEST_P(SetupCliDatabaseTest, GuestLedgersThatDifferFromWhatTheGuestOwesAreListedAndSettledOnlyWhenTold) {
    db::Connection& c = tdb.conn();
    c.exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 7, 'Mohammed'), (1, 8, 'Sara')");
    c.exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Checked_out) VALUES "
        "(1, 55, 20240308, 0, 7, 1110.5, 1), (1, 56, 20240310, 0, 8, 300, 0)");
    // Booking 31 counts with 2 times 100 = 200. Booking 32 is marked deleted; if it were counted,
    // guest 8 would owe 600 and appear in the list.
    c.exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, Unit_id, "
        "Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Deleted) VALUES "
        "(1, 31, 20240310, 0, 900, 8, '101', 20240401, 20240403, 0, 100, 2, 0, 0, 0), "
        "(1, 32, 20240310, 0, 900, 8, '101', 20240501, 20240503, 0, 100, 2, 0, 0, 1)");
    // Payment 11 is guest 7's 500 and payment 12 guest 8's 100. The 999 of number 13 is deleted
    // and must not lower what guest 8 owes.
    c.exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, Cust_id, "
        "Bill_id, Debits, Credits, Pay_method, User_id, Deleted) VALUES (1, 0, 11, 20240309, 0, 930, 7, 55, 0, 500, 0, "
        "2, 0), (1, 0, 12, 20240310, 0, 930, 8, 56, 0, 100, 0, 2, 0), (1, 0, 13, 20240310, 0, 930, 8, 56, 0, 999, 0, "
        "2, 1)");
    // Guest 8 owes 300 + 200 - 100 = 400, and his March row closes at 200 + 300 - 100 = 400. His
    // February row closes at 200, so reading any month but the latest would invent a difference.
    c.exec(
        "INSERT INTO Cust_ledger (Hotel_id, Cust_id, Year_id, Month_id, Start_debits, Start_credits, Trans_debits, "
        "Trans_credits, End_debits, End_credits) VALUES (1, 7, 2024, 3, 0, 0, 1000, 500, 500, 0), "
        "(1, 8, 2024, 2, 0, 0, 200, 0, 200, 0), (1, 8, 2024, 3, 200, 0, 300, 100, 400, 0)");
    // The balance at the end of a guest's latest month: year and month sorted downwards, first row
    // taken, debits less credits.
    auto closing = [&c](int cust) {
        return c
            .scalar(
                "SELECT End_debits - End_credits FROM Cust_ledger WHERE Hotel_id = 1 AND Cust_id = ? ORDER BY "
                "Year_id DESC, Month_id DESC LIMIT 1",
                {cust})
            .toCurrency();
    };

    // Bad combinations are refused with status 2: --settle without the command it belongs to, a
    // customer without a hotel, as customer numbers are per hotel, and a hotel that is not a
    // number.
    for (const auto& refused : std::vector<std::vector<std::string>>{{"--list-sources", "--settle"},
                                                                     {"--guest-ledgers", source, "--customer", "7"},
                                                                     {"--guest-ledgers", source, "--hotel", "one"}}) {
        const Outcome o = run(refused);
        EXPECT_EQ(o.status, 2) << ::testing::PrintToString(refused) << o.err;
    }
    const Outcome listed = run({"--guest-ledgers", source});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // 1110.50 billed less 500 paid is 610.50 owed; against 500 in the ledger that leaves 110.50.
    EXPECT_NE(listed.out.find("hotel 1, customer 7 (Mohammed): bills 1110.50, bookings 0.00, paid 500.00, owes "
                              "610.50; ledger 500.00; difference 110.50\n"),
              std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.out.find("customer 8"), std::string::npos) << listed.out;
    EXPECT_EQ(closing(7), db::Currency::fromInt(500)) << "a list books nothing";

    const Outcome settled = run({"--guest-ledgers", source, "--hotel", "1", "--customer", "7", "--settle"});
    ASSERT_EQ(settled.status, 0) << settled.err;
    EXPECT_NE(settled.out.find("difference 110.50; booked 110.50"), std::string::npos) << settled.out;
    EXPECT_EQ(closing(7), db::Currency::fromDouble(610.5));
    // The guest's own record carries the balance as well and has to move together with the ledger.
    EXPECT_EQ(c.scalar("SELECT Debits - Credits FROM Customers WHERE Hotel_id = 1 AND Cust_id = 7").toCurrency(),
              db::Currency::fromDouble(610.5));
    EXPECT_EQ(closing(8), db::Currency::fromInt(400));
    // The second settling covers the whole database and still finds nothing, because the
    // difference was booked into the ledger it is worked out from.
    const Outcome again = run({"--guest-ledgers", source, "--settle"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Every guest's ledger holds"), std::string::npos) << again.out;
    EXPECT_EQ(closing(7), db::Currency::fromDouble(610.5)) << "booked once";

    // docs/deployment.md shows these runs on guest 7: each line it gives as the terminal's is one the
    // command printed, the list's and the settling's.
    const char* tree = std::getenv("VW_SOURCE_DIR");
    if (!tree) GTEST_SKIP() << "VW_SOURCE_DIR names the tree whose docs show the runs";
    std::ifstream docs(std::string(tree) + "/docs/deployment.md");
    ASSERT_TRUE(docs) << "docs/deployment.md not found";
    std::vector<std::string> shown;
    bool inSection = false;
    for (std::string line; std::getline(docs, line);) {
        // A heading of this level opens the section if it begins with "## 10." and closes it
        // otherwise.
        if (line.rfind("## ", 0) == 0) inSection = line.rfind("## 10.", 0) == 0;
        // Lines indented by four blanks are the terminal's. Those naming the program are what the
        // reader types, not what the command prints, and are left out.
        if (inSection && line.rfind("    ", 0) == 0 && line.find("VireltanWeb") == std::string::npos)
            shown.push_back(line.substr(4));
    }
    // The line break in front lets the first printed line match as a whole line like the others.
    const std::string printed = "\n" + listed.out + settled.out;
    for (const std::string& line : shown)
        EXPECT_NE(printed.find("\n" + line + "\n"), std::string::npos) << "the docs show: " << line << "\n" << printed;
    // Without this the loop above would also pass with no lines at all, for instance after the
    // section had been renumbered.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& l) {
        return l.find("; booked ") != std::string::npos;
    })) << "the docs show what a settling prints";
}

// Guest 9's ledger says 700 while he owes 610.50: his difference is a credit. Hotel 1 took 300 for a
// bill of hotel 2 (the paying hotel's half of a chain's payment, of customer 0), and hotel 2 holds an
// old payment of no customer: neither is a guest's. What is settled is booked once, as a debit or a
// credit, said at the end of its guest's line and named in the data source's daily log.
TEST_P(SetupCliDatabaseTest, GuestLedgersSettleOnlyGuestsACreditAsACreditEachInTheDailyLog) {
    db::Connection& c = tdb.conn();
    c.exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Huda')");
    c.exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Checked_out) VALUES "
        "(1, 57, 20240308, 0, 9, 1110.5, 1)");
    c.exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, Cust_id, "
        "Bill_id, Debits, Credits, Pay_method, User_id, Deleted, Is_Transfer) VALUES (1, 0, 21, 20240309, 0, 930, 9, "
        "57, 0, 500, 0, 2, 0, 0), (1, 0, 22, 20240309, 0, 940, 0, 0, 0, 300, 0, 2, 0, 1), (2, 0, 23, 20240309, 0, 950, "
        "NULL, 0, 0, 50, 0, 2, 0, 0)");
    // He owes 1110.50 - 500 = 610.50 while the ledger closes at 1200 - 500 = 700, a difference of
    // -89.50.
    c.exec(
        "INSERT INTO Cust_ledger (Hotel_id, Cust_id, Year_id, Month_id, Start_debits, Start_credits, Trans_debits, "
        "Trans_credits, End_debits, End_credits) VALUES (1, 9, 2024, 3, 0, 0, 1200, 500, 700, 0)");

    const Outcome settled = run({"--guest-ledgers", source, "--settle"});
    ASSERT_EQ(settled.status, 0) << settled.err;
    // The whole output is compared, so a line for customer 0 or for the payment without a customer
    // would fail here.
    EXPECT_EQ(settled.out,
              "hotel 1, customer 9 (Huda): bills 1110.50, bookings 0.00, paid 500.00, owes 610.50; ledger 700.00; "
              "difference -89.50; booked 89.50 as a credit\n");
    // Booked today, in a month of its own.
    const db::Recordset month = c.query(
        "SELECT Trans_debits, Trans_credits, End_debits FROM Cust_ledger WHERE Hotel_id = 1 AND Cust_id = 9 ORDER BY "
        "Year_id DESC, Month_id DESC LIMIT 1");
    // The booking opens today's month, which sorts after March 2024. It goes in as 89.50 on the
    // credit side, not as -89.50 on the debit side, and the month closes at 700 - 89.50 = 610.50.
    EXPECT_EQ(month.field("Trans_debits").toCurrency(), db::Currency()) << "no negative debit";
    EXPECT_EQ(month.field("Trans_credits").toCurrency(), db::Currency::fromDouble(89.5));
    EXPECT_EQ(month.field("End_debits").toCurrency(), db::Currency::fromDouble(610.5));
    // Settling customer 0 would have made a ledger row for a guest who does not exist.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM Cust_ledger WHERE Cust_id = 0").toInt(), 0);
    // The log is that of the data source's files folder, under today's date. Each booking leaves
    // its amounts there, so it can be traced later.
    const std::string log = fileText(DailyLogFileName(files(), TodayDateInt()));
    EXPECT_NE(log.find("Guest ledger settled: hotel 1, customer 9, ledger 700.00, owes 610.50, booked 89.50 as a "
                       "credit on " +
                       std::to_string(TodayDateInt())),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("customer 0"), std::string::npos) << log;

    const Outcome again = run({"--guest-ledgers", source, "--settle"});
    EXPECT_EQ(again.out, "Every guest's ledger holds what his bills, bookings and payments say he owes\n");
}

VW_INSTANTIATE_ENGINES(SetupCliDatabaseTest);

namespace {

// A clerk logged in on a company database of each engine when the administrator points the data
// source at another one with --change-source on the running server.
class SourceChangeTest : public SetupCliTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The program's paths are saved before anything changes them; members are set up in the order
    // they are declared, and previous_ is the first. The body then builds an old and a new place
    // with the same sample hotel and leaves the data source pointing at the old one.
    SourceChangeTest() : previous_(GetProgramPaths()), tdb(GetParam(), testsupport::companySeed()) {
        SampleHotelOptions hotel;
        hotel.AdminUserPass = "947";
        hotel.Units = 10;
        TMMConnectionSettings s(files(), programIni());
        s.InitConn();
        if (GetParam() == "sqlite") {
            Tx11AdoConnection conn(tdb.conn());
            GenerateSampleHotel(conn, hotel);
            // Rows just written may still lie in the write-ahead log beside the database. The
            // copies below take only the main file, so the log is first moved into it and emptied.
            tdb.conn().exec("PRAGMA wal_checkpoint(TRUNCATE)");
            // The same file name in two folders: only the data folder of the data source changes.
            const fs::path file(tdb.location());
            source = file.stem().string();
            for (const std::string& folder : {start() + "old", start() + "new"}) {
                fs::create_directories(folder);
                fs::copy_file(file, folder + "/" + file.filename().string());
            }
            oldFile = start() + "old/" + file.filename().string();
            newFile = start() + "new/" + file.filename().string();
            s.EngineType = etAccess;
            s.DataPath = start() + "old/";
            moveArgs = {"--data-folder", start() + "new"};
        } else {
            other = std::make_unique<testsupport::TestDatabase>(GetParam(), testsupport::companySeed());
            // Both databases get the same hotel and administrator, so the same login works before
            // and after the move.
            for (db::Connection* c : {&tdb.conn(), &other->conn()}) {
                Tx11AdoConnection conn(*c);
                GenerateSampleHotel(conn, hotel);
            }
            source = "Chain";
            onTestServer(s, tdb.location());
            moveArgs = {"--database", other->location()};
        }
        s.DatabaseName = source;
        fs::create_directories(files());
        EXPECT_TRUE(s.SaveDBSettings());
        // The sessions run inside this process and find the data source through these process-wide
        // folders, which the destructor puts back for the tests that follow.
        SetServerStartFolder(dir.str());
        SetSessionPaths(dir.str());
        // Reset here and again in the destructor, so that login attempts of one test cannot hold
        // up those of another.
        LoginThrottle().Reset();
    }
    ~SourceChangeTest() override {
        LoginThrottle().Reset();
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }

    // Goes the way a clerk does: names the data source on the main form, opens the login dialog
    // and fills it in.
    std::unique_ptr<web::TestSession> loggedIn() {
        auto ts = std::make_unique<web::TestSession>(MainModuleFactory());
        auto& page = ts->form<TMainForm>();
        ts->type(page.xDatabaseName, source).click(page.btnLogin);
        auto& dlg = ts->form<TSecLogin>();
        ts->type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, "947").click(dlg.btnOk);
        EXPECT_TRUE(ts->session().module<TUniMainModule>().LoggedIn) << ::testing::PrintToString(ts->messages());
        // Forgets what the login sent, so that a test sees only what its own steps bring.
        ts->clearSent();
        return ts;
    }
    // Connections this process keeps open to the database the data source named at first, or now.
    std::size_t openOn(bool moved) {
        if (GetParam() == "sqlite") return db::openSqliteConnections(moved ? newFile : oldFile);
        const db::PostgresParams params = TKZVAdoConnection::GetSQLConnectionParams(
            testServerName(), "", "", moved ? other->location() : tdb.location(), true);
        // A pool nobody holds any more is gone: asking for it makes an empty one.
        return db::serverPool(params, {})->counts().open;
    }

    // Has to stay the first member, so that it is filled before the others are built.
    ProgramPaths previous_;
    testsupport::TestDatabase tdb;
    // Empty on sqlite, where the move goes to another folder and needs no second database.
    std::unique_ptr<testsupport::TestDatabase> other;
    std::string source, oldFile, newFile;
    std::vector<std::string> moveArgs;
};

}  // namespace

// Two sessions are open when the source moves, one that acts at once and one that stays idle, to
// show that each ends at its own next action and that the old database is let go only after both.
TEST_P(SourceChangeTest, SessionsOfTheOldSourceEndAtTheirNextActionAndItsConnectionsClose) {
    auto clerk = loggedIn();
    auto idle = loggedIn();
    TUniMainModule& m = clerk->session().module<TUniMainModule>();
    // Makes the zero at the end mean something: the count does see connections while sessions are
    // open.
    ASSERT_GT(openOn(false), 0u);

    // Another name in the same data source changes nothing.
    ASSERT_EQ(run({"--change-source", source, "--description", "Renamed"}).status, 0);
    clerk->click(clerk->form<TMainForm>().btnLogin);
    EXPECT_TRUE(clerk->messages().empty()) << ::testing::PrintToString(clerk->messages());
    EXPECT_TRUE(m.Conn.Connected());
    // Closed again so that a login dialog showing later could only come from the click after the
    // move.
    clerk->closeForm(clerk->form<TSecLogin>());

    std::vector<std::string> args = {"--change-source", source};
    args.insert(args.end(), moveArgs.begin(), moveArgs.end());
    const Outcome o = run(args);
    ASSERT_EQ(o.status, 0) << o.err;

    // The next click does nothing of its own: the clerk reads why the session ends.
    clerk->clearSent();
    clerk->click(clerk->form<TMainForm>().btnLogin);
    // The dialog may be gone or only hidden since it was closed above; either way it must not be
    // showing.
    const TSecLogin* dialog = clerk->session().find<TSecLogin>();
    EXPECT_TRUE(!dialog || !dialog->showing()) << "the click's handler never ran";
    ASSERT_EQ(clerk->messages().size(), 1u);
    EXPECT_NE(clerk->messages()[0].find("was changed on the server"), std::string::npos) << clerk->messages()[0];
    // The connection is given up together with the message, without waiting for the clerk to
    // answer it.
    EXPECT_FALSE(m.Conn.Connected());
    clerk->click(clerk->form<TMainForm>().btnLogin);
    EXPECT_EQ(clerk->messages().size(), 1u) << "nothing runs until the login is offered again";
    // Only the answer asks for the restart that brings the login back.
    clerk->answer(web::mrOk);
    EXPECT_TRUE(clerk->session().restartRequested());

    // The idle session is told at its own next action; then nothing holds the old database.
    idle->click(idle->form<TMainForm>().btnLogin);
    ASSERT_EQ(idle->messages().size(), 1u);
    // Checked after the idle session's click, since until then that session could still hold a
    // connection to the old place.
    EXPECT_EQ(openOn(false), 0u);

    // Logs in with the same source name, which now leads to the new folder or database.
    auto fresh = loggedIn();
    EXPECT_GT(openOn(true), 0u) << "a new login goes to the data source as it is now";
}

VW_INSTANTIATE_ENGINES(SourceChangeTest);
