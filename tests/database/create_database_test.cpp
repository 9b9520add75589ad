/*
 * Creates company databases on both engines and checks what a new one holds, which names are
 * accepted and what becomes of an older file. A manager without a session connection does the
 * creating from a filled TMMConnectionSettings, and the result is then examined through a
 * separately opened connection. Message boxes go to a recording sink, so a test can tell a silent
 * success from a refusal and read the reason for the refusal.
 */
#include "database/create_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "connection_test_support.h"
#include "database/kzv_connection.h"
#include "database/password_hash.h"
#include "database/schema.h"
#include "foundation/letter_pair.h"
#include "support/test_db.h"

using kzvtest::env;
using kzvtest::testServerName;

namespace {

// The parameter names the engine: "sqlite" takes the file branch and any other value the server
// branch, and both end in the same content check.
class CreateDatabaseTest : public ::testing::TestWithParam<std::string> {
protected:
    std::string files() const { return dir.str() + "/files/"; }
    // DataPath is not set here, because only the file branch needs a folder; it adds its own after
    // this call.
    TMMConnectionSettings newSettings(const std::string& name) const {
        TMMConnectionSettings s(files(), dir.str() + "/VireltanWeb.ini");
        s.InitConn();
        s.DatabaseName = name;
        s.Description = "Test";
        s.AdminGroupName = "Administrators المديرين";
        s.AdminUserName = "Admin";
        s.AdminUserPass = "947";
        s.InitUSerData = true;
        return s;
    }
    TKZVAdoConnection manager() const { return TKZVAdoConnection("", TKZVSessionLinks{nullptr, files(), {}, {}, {}}); }

    testsupport::TempDir dir;
    kzvtest::WithSink user;
};

// What every new company database holds: the schema, its two administrators and five settings.
void expectNewCompanyDatabase(Tx11AdoConnection& conn, const std::string& filesFolder) {
    db::Connection& c = *conn.Connection();
    EXPECT_EQ(c.tables().size(), companySchema().tables().size() + 1);  // the board's change marks too

    // Ordering by User_id puts the group first and its member second, which the field checks below
    // rely on.
    db::Recordset users = c.query("SELECT * FROM secUsers ORDER BY User_id");
    ASSERT_EQ(users.recordCount(), 2u);
    EXPECT_EQ(users.field("User_name").toString(), "Administrators المديرين");
    EXPECT_EQ(users.field("Parent_id").toInt(), 0);
    // 4095 has the twelve lowest bits set, 2^12 - 1.
    EXPECT_EQ(users.field("Features").toInt(), 4095);
    EXPECT_TRUE(users.field("User_pass").isNull());
    users.next();
    EXPECT_EQ(users.field("User_id").toInt(), 2);
    EXPECT_EQ(users.field("Parent_id").toInt(), 1);
    EXPECT_EQ(users.field("User_name").toString(), "Admin");
    EXPECT_EQ(users.field("Hotel_id").toInt(), 0);
    // The stored password may be neither the clear text nor its letter pairs, which can be decoded
    // again. It can therefore be checked only by verifying the clear password against it.
    const std::string stored = users.field("User_pass").toString();
    EXPECT_NE(stored, "947");
    EXPECT_NE(stored, EncodeLetterPairs("947"));
    EXPECT_TRUE(VerifyUserPassword(stored, "947").ok);

    db::Recordset settings = c.query(
        "SELECT Setting_id, Setting_name, Setting_value, Hotel_id, User_ID, Dept_ID FROM Settings "
        "ORDER BY Setting_id");
    const std::vector<std::vector<std::string>> expected = {{"1", "Version", "4.0.171"},
                                                            {"3", "DoBackup", "False"},
                                                            {"4", "BackupPath", filesFolder + "BackUp/"},
                                                            {"5", "BackupLastDate", "0"},
                                                            {"6", "BackupCount", "1"}};
    ASSERT_EQ(settings.recordCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Name and value are compared as text, while hotel, user and department are compared as
        // numbers and must be 0 in each row. The ids skip 2, so the position in the list is not
        // the Setting_id.
        for (std::size_t col = 0; col < 3; ++col) EXPECT_EQ(settings.value(i, col).toString(), expected[i][col]);
        for (std::size_t col = 3; col < 6; ++col) EXPECT_EQ(settings.value(i, col).toInt(), 0);
    }
    // The stored routines answer on either engine.
    EXPECT_FALSE(c.scalar("SELECT IntToDateStr(20240101, 0)").isNull());
}

}  // namespace

TEST_P(CreateDatabaseTest, NewDatabaseHoldsSchemaAdministratorsAndVersion) {
    TKZVAdoConnection m = manager();
    if (GetParam() == "sqlite") {
        TMMConnectionSettings s = newSettings("Hotel2");
        s.DataPath = dir.str() + "/Data/";
        ASSERT_TRUE(m.CreateNewAccessDatabase(s)) << ::testing::PrintToString(user.sink.texts());
        const std::string file = dir.str() + "/Data/Hotel2.db";
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // The mask drops the file type bits from st_mode; 0600 leaves reading and writing to the
        // owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600);
        EXPECT_EQ(s.ConnectionString, "Engine=SQLite;File=" + file);
        auto conn = TKZVAdoConnection::GetAccessADOConnection(file);
        ASSERT_TRUE(conn);
        expectNewCompanyDatabase(*conn, files());
    } else {
        const std::string name = kzvtest::uniqueDatabaseName();
        // Declared before the creation so that the database is dropped even when an ASSERT leaves
        // the test early. The connection opened below is declared later and so closes first;
        // PostgreSQL refuses to drop a database that still has sessions.
        kzvtest::DropDatabaseAtEnd drop(name);
        TMMConnectionSettings s = newSettings(name);
        ASSERT_TRUE(m.CreateNewSQLServerDatabase(name, false, testServerName(), env("PGUSER"), "", s, true, false))
            << ::testing::PrintToString(user.sink.texts());
        auto conn = TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", name, false);
        ASSERT_TRUE(conn);
        expectNewCompanyDatabase(*conn, files());
    }
    EXPECT_TRUE(user.sink.boxes.empty());
}

VW_INSTANTIATE_ENGINES(CreateDatabaseTest);

// Every case fails, the valid names as well, so the return value alone proves nothing. The text of
// the single box tells whether the name check or the connection attempt stopped the creation.
TEST(CreateDatabase, ServerNameIsCheckedBeforeAnythingReachesTheServer) {
    testsupport::TempDir dir;
    TKZVAdoConnection m("", TKZVSessionLinks{nullptr, dir.str(), {}, {}, {}});
    // No server listens there: a name that passed the check would end with "Cannot connect".
    const std::string nowhere = "127.0.0.1:1";
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"Hotel_2", true},
        {std::string(63, 'a'), true},
        {"", false},
        {"2Hotels", false},
        {"my-hotel", false},
        {"فندق", false},
        {std::string(64, 'a'), false},
        {"x\" TEMPLATE template1; DROP DATABASE postgres; --", false},
    };
    // The lengths 63 and 64 lie on either side of PostgreSQL's limit for an identifier. A new sink
    // for each case keeps the box count at one.
    for (auto& c : cases) {
        kzvtest::WithSink user;
        TMMConnectionSettings s(dir.str());
        EXPECT_FALSE(m.CreateNewSQLServerDatabase(c.name, false, nowhere, "u", "p", s, true, false)) << c.name;
        ASSERT_EQ(user.sink.boxes.size(), 1u) << c.name;
        const std::string& text = user.sink.boxes[0].text;
        EXPECT_EQ(text.find("The database name must begin") == 0, !c.valid) << c.name << ": " << text;
        // A valid name reaches for the server, which does not answer: that alone is the reason.
        EXPECT_EQ(text.find("\nError While Creating Database.") != std::string::npos, !c.valid) << text;
        EXPECT_EQ(text.find("The PostgreSQL server cannot be reached.") == 0, c.valid) << text;
    }
}

TEST(CreateDatabase, FileDatabaseStaysInItsFolderAndReplacesItsOldFile) {
    testsupport::TempDir dir;
    kzvtest::WithSink user;
    TKZVAdoConnection m("", TKZVSessionLinks{nullptr, dir.str(), {}, {}, {}});
    TMMConnectionSettings s(dir.str());
    s.InitConn();
    s.DataPath = dir.str() + "/Data/";
    s.AdminGroupName = "G";
    s.AdminUserName = "U";
    s.AdminUserPass = "P";

    // Joined to the data path this name would give escape.db one folder above Data, which is where
    // the next check looks for it.
    s.DatabaseName = "../escape";
    EXPECT_FALSE(m.CreateNewAccessDatabase(s));
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/escape.db"));
    ASSERT_EQ(user.sink.texts(), std::vector<std::string>{"Error While Creating Database."});

    s.DatabaseName = "Twice";
    ASSERT_TRUE(m.CreateNewAccessDatabase(s));
    {
        // The block closes this connection before the file is replaced. The hotel row marks the
        // old file, so a count of 0 after the second creation shows that none of its content was
        // kept.
        auto conn = TKZVAdoConnection::GetAccessADOConnection(dir.str() + "/Data/Twice.db");
        conn->Connection()->exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'Old')");
    }
    ASSERT_TRUE(m.CreateNewAccessDatabase(s));
    auto conn = TKZVAdoConnection::GetAccessADOConnection(dir.str() + "/Data/Twice.db");
    EXPECT_EQ(conn->DCount("Hotels"), 0);
    // The group and the user are there once each; rows added to the old ones would have given 4.
    EXPECT_EQ(conn->DCount("secUsers"), 2);
}
