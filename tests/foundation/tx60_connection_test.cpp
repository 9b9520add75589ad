/*
 * Runs a Tx60AdoConnection against an SQLite file that the fixture builds in a temporary folder.
 * The tests use the connection as a program would: it finds its folder through the INI value,
 * opens the file, and then answers one-value queries, runs batches, and keeps options and
 * permissions per user. Errors meant for the user land in the sink of the fixture's WithSink,
 * where the tests read the text of the boxes. The tests rely on the few rows the constructor
 * inserts, so changing one of those rows changes the expected counts.
 */
#include "foundation/tx60_connection.h"

#include <gtest/gtest.h>

#include "box_double.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/user_error.h"
#include "support/test_db.h"

using db::Variant;

// The process-wide paths are copied into saved before the constructor body redirects them, and the
// destructor puts them back so that later tests see the old ones. Members are destroyed in reverse
// order, so conn goes before dir, the folder its file lies in.
class Tx60ConnectionTest : public ::testing::Test {
protected:
    Tx60ConnectionTest() : saved(GetProgramPaths()) {
        SetSessionPaths(dir.str());
        std::filesystem::create_directories(dir.str() + "/Data");
        // This handle only prepares the file; conn opens it on its own later.
        auto c = db::openSqlite(dir.str() + "/Data/App.db");
        c->exec("CREATE TABLE Options (User_id INTEGER, Option_name VARCHAR(64), Option_data VARCHAR(255))");
        c->exec(
            "CREATE TABLE sec_Functions (Func_id INTEGER, Func_type SMALLINT, Desc_a VARCHAR(50), "
            "Desc_e VARCHAR(50), Owner_name VARCHAR(50))");
        c->exec("CREATE TABLE sec_Users (User_id INTEGER, User_name VARCHAR(50))");
        c->exec(
            "CREATE TABLE sec_Perm (User_id INTEGER, Func_id INTEGER, Can_open SMALLINT, Can_add SMALLINT, "
            "Can_edit SMALLINT, Can_del SMALLINT)");
        // User 0 is there on purpose: registering a new function grants rights only to users above
        // 0.
        c->exec("INSERT INTO sec_Users VALUES (0, 'system'), (1, 'admin'), (2, 'clerk')");
        c->exec("INSERT INTO sec_Functions VALUES (10, 0, 'فتح', 'Open', 'TMain'), (99, 0, 'قديم', 'Old', 'TGone')");
        // After the two ids come open, add, edit and delete, so the clerk may open and edit
        // function 10 but not add or delete.
        c->exec("INSERT INTO sec_Perm VALUES (2, 10, 1, 0, 1, 0), (2, 99, 1, 1, 1, 1)");
        // Only the file name is given; the folder has to come from the data path.
        conn._DatabaseFile = "App.db";
    }
    ~Tx60ConnectionTest() override { SetProgramPaths(saved); }

    testsupport::TempDir dir;
    ProgramPaths saved;
    WithSink user;
    Tx60AdoConnection conn;
};

TEST_F(Tx60ConnectionTest, FindsTheFileThroughTheProgramIni) {
    conn._Identifier = " ";  // blank means "Data path"
    EXPECT_TRUE(conn.OpenDatabase());
    EXPECT_EQ(conn.DataPath, dir.str() + "/Data/");
    // The default is empty, so a match shows that the folder was really stored under this key.
    EXPECT_EQ(ReadIniValue("App", "Data path", "").toString(), dir.str() + "/Data/");

    Tx60AdoConnection elsewhere;
    elsewhere._DatabaseFile = "Other.db";
    // Other.db does not exist, so opening has to fail instead of letting SQLite create an empty
    // file, which is its default.
    EXPECT_FALSE(elsewhere.OpenDatabase());
    EXPECT_FALSE(elsewhere.Connected());
    EXPECT_EQ(elsewhere.DCount("sec_Users", "*"), 0);  // nothing to open: fallback results
    EXPECT_FALSE(elsewhere.RelocateData(dir.str() + "/nowhere"));

    // Moving the data: the new folder goes to the INI file and the database opens from there.
    std::filesystem::create_directories(dir.str() + "/Moved");
    std::filesystem::copy_file(dir.str() + "/Data/App.db", dir.str() + "/Moved/App.db");
    // The folder is passed without a closing slash; both DataPath and the INI value are expected
    // to have one.
    EXPECT_TRUE(conn.RelocateData(dir.str() + "/Moved"));
    EXPECT_EQ(conn.DataPath, dir.str() + "/Moved/");
    EXPECT_EQ(ReadIniValue("App", "Data path", "").toString(), dir.str() + "/Moved/");

    conn.Set_DataPassword("pässword");
    EXPECT_EQ(conn.Get_DataPassword(), "pässword");
}

TEST_F(Tx60ConnectionTest, OneValueOperationsWithBoundValues) {
    // No OpenDatabase call comes first: the connection opens itself on the first query.
    EXPECT_EQ(conn.DCount("sec_Users", "*"), 3);
    EXPECT_EQ(conn.DCount("sec_Users", "User_name", "User_id > ?", {0}), 2);
    EXPECT_EQ(conn.DCountValue("sec_Users", "User_name", "admin"), 1);
    EXPECT_EQ(conn.DMax("sec_Users", "User_id").toInt(), 2);
    EXPECT_EQ(conn.DMin("sec_Users", "User_name").toString(), "admin");
    // No row matches, for which SQL's SUM gives NULL; callers get 0 instead.
    EXPECT_EQ(conn.DSum("sec_Users", "User_id", "User_id > 5").toString(), "0");
    // First and last go by row, not by value: "system" sorts last by name but is in the first row.
    EXPECT_EQ(conn.DFirst("sec_Users", "User_name").toString(), "system");
    EXPECT_EQ(conn.DLast("sec_Users", "User_name").toString(), "clerk");
    EXPECT_EQ(conn.DLookup("sec_Users", "User_name", "User_id = ?", {1}).toString(), "admin");

    // Whether another row holds a changed value.
    EXPECT_FALSE(conn.DExist("sec_Users", "User_name", "admin", "admin"));
    // The last value is the one before the edit. Equal values mean nothing changed and give false;
    // turning "boss" into "admin" collides with the row of user 1.
    EXPECT_TRUE(conn.DExist("sec_Users", "User_name", "admin", "boss"));
    // The extra condition leaves out user 1, the only row holding "admin", so no collision
    // remains.
    EXPECT_FALSE(conn.DExist("sec_Users", "User_name", "admin", "boss", "User_id <> ?", {1}));
    // The quote stays part of the value. Pasted into the SQL text, it would make the condition
    // true for every row.
    EXPECT_FALSE(conn.DExist("sec_Users", "User_name", "x' Or '1'='1", "y"));
    EXPECT_TRUE(conn.DValid("sec_Users", {{"User_id", 2}, {"User_name", "clerk"}}));
    // Both values exist, but in different rows; the pairs have to match within one row.
    EXPECT_FALSE(conn.DValid("sec_Users", {{"User_id", 2}, {"User_name", "admin"}}));
    EXPECT_THROW(conn.DValid("sec_Users", {}), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "DValid error: no specified fields.");

    // A failing statement shows its error, never its SQL.
    user.sink.boxes.clear();
    // The table has no Password column, so the statement fails: one box is shown and the result
    // reads as 0.
    EXPECT_EQ(conn.DLookup("sec_Users", "Password", "User_id = 1").toInt(), 0);
    ASSERT_EQ(user.sink.boxes.size(), 1u);
    EXPECT_EQ(user.sink.boxes[0].text.find("Select"), std::string::npos) << user.sink.boxes[0].text;
    EXPECT_FALSE(conn.OpenRecordSet("SELECT Nothing FROM sec_Users"));

    EXPECT_EQ(conn.FieldValueAsString("Name", db::ColumnType::VarChar, "O'Brien"), "'O''Brien'");
    // Money is written without quotes and without its trailing zero.
    EXPECT_EQ(conn.FieldValueAsString("Rate", db::ColumnType::Money, *db::Currency::parse("1.50")), "1.5");
    EXPECT_EQ(conn.FieldValueAsString("Flag", db::ColumnType::Boolean, 1), "1");
    EXPECT_THROW(conn.FieldValueAsString("Stamp", db::ColumnType::DateTime, "2024-01-01"), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "FieldValueAsString: Unsupported field data type for (Stamp).");
}

TEST_F(Tx60ConnectionTest, BatchesRollBackOnlyWhenAsked) {
    // The first statement succeeds and the second fails on a missing table, so the count for user
    // 5 tells whether the first was kept.
    const char* script = "INSERT INTO Options VALUES (5, 'a', '1'); INSERT INTO Nowhere VALUES (1); ";
    EXPECT_FALSE(conn.Exec(script, true));
    EXPECT_EQ(conn.DCount("Options", "*", "User_id = 5"), 0);
    EXPECT_FALSE(conn.Exec(script, false));
    EXPECT_EQ(conn.DCount("Options", "*", "User_id = 5"), 1);
    // Empty statements between semicolons are skipped and do not make the batch fail.
    EXPECT_TRUE(conn.Exec(";;INSERT INTO Options VALUES (6, 'b', '2');;", true));
    EXPECT_EQ(conn.DCount("Options", "*", "User_id = 6"), 1);
}

TEST_F(Tx60ConnectionTest, OptionsPerUser) {
    EXPECT_EQ(conn.ReadOption("GridWidth", 120, 1).toString(), "120");
    conn.SaveOption("GridWidth", 200, 1);
    conn.SaveOption("gridwidth", 240, 1);  // the same option, whatever the case
    conn.SaveOption("GridWidth", 90, 2);
    EXPECT_EQ(conn.ReadOption("GRIDWIDTH", 0, 1).toString(), "240");
    EXPECT_EQ(conn.ReadOption("GridWidth", 0, 2).toString(), "90");
    // One row for each of users 1 and 2: the second save for user 1 replaced 200 with 240, and
    // reading a missing option stored nothing.
    EXPECT_EQ(conn.DCount("Options", "*"), 2);

    conn.CopyUserOptions(1, 3);
    EXPECT_EQ(conn.ReadOption("GridWidth", 0, 3).toString(), "240");
}

TEST_F(Tx60ConnectionTest, FunctionsAndPermissions) {
    // Function 10 is already in the table and 20 is not. The connection later writes the rights
    // into these same objects, so they have to outlive ReadPermissions.
    Tx60SecurityItem open{10, 0, "فتح", "Open", "TMain"}, post{20, 1, "ترحيل", "Post", "TMain"};
    conn.AttachSecurity(open);
    conn.AttachSecurity(post);
    ASSERT_TRUE(conn.OpenDatabase());
    // The new function is registered with every right for every user above 0.
    EXPECT_EQ(conn.DCount("sec_Functions", "*", "Func_id = 20"), 1);
    // Two rows, one each for users 1 and 2.
    EXPECT_EQ(conn.DCount("sec_Perm", "*", "Func_id = 20 And Can_open = 1 And Can_del = 1"), 2);
    EXPECT_EQ(conn.DCount("sec_Perm", "*", "Func_id = 20 And User_id = 0"), 0);

    conn.ReadPermissions(2);
    EXPECT_TRUE(open.CanOpen);
    EXPECT_FALSE(open.CanAdd);
    EXPECT_TRUE(open.CanEdit);
    EXPECT_FALSE(open.CanDel);
    EXPECT_TRUE(post.CanDel);
    // A function no component declares is removed with its rights.
    EXPECT_EQ(conn.DCount("sec_Functions", "*", "Func_id = 99"), 0);
    EXPECT_EQ(conn.DCount("sec_Perm", "*", "Func_id = 99"), 0);

    conn.CopyUserPerm(2, 1);
    EXPECT_EQ(conn.DCount("sec_Perm", "*", "User_id = 1 And Func_id = 10 And Can_add = 0"), 1);
    // User 1 already had a row for function 20 from the registration. The copy brings 10 and 20
    // from user 2, and a total of 2 shows that 20 was not doubled.
    EXPECT_EQ(conn.DCount("sec_Perm", "*", "User_id = 1"), 2);
}
