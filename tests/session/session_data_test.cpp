/*
 * Checks the session's database helpers: what each gives back when there is no connection, when it
 * succeeds and when its statement fails, and where the failure is recorded. The plain fixture has
 * a session but no database; the second one adds a small Units table whose rows the expected sums,
 * keys and counts come from. Helpers run inside run, as session events, and the results are then
 * read from three places: the session's LastErrorMsg, the message boxes and the daily log. The
 * families differ in which of these they use, so a change to one helper's error path should be
 * checked against all three.
 */
#include "session/session_data.h"

#include <gtest/gtest.h>

#include "database/connection_settings.h"
#include "foundation/ini_file.h"
#include "session_test_fixture.h"

using testsupport::TestDatabase;

namespace {

using sessiontest::kToday;

// A session (its module made by the web layer) in a start folder of its own, on a fixed clock.
class SessionDataTest : public ::testing::Test, public sessiontest::SessionHost {
protected:
    SessionDataTest() : SessionHost(sessiontest::moment(2024, 3, 3, 9, 5, 7)) {}

    // The settings file in the test's own start folder; the tests write data sources and cached
    // flags here and read back what the session stored.
    std::string programIni() const { return dir_.str() + "/VireltanWeb.ini"; }
};

// The same session logged in to a database of its own on one engine.
class SessionDataDbTest : public SessionDataTest, public ::testing::WithParamInterface<std::string> {
protected:
    SessionDataDbTest() : tdb_(GetParam()) {
        db::Dialect d(tdb_.conn().engine());
        // The dialect names the column types so that one statement fits each engine. The types
        // matter: GetNextID steps integer, text and money columns differently and refuses the date
        // column Stamp.
        tdb_.conn().exec("CREATE TABLE Units (Hotel_id INTEGER, Unit_id " + d.typeName(db::ColumnType::VarChar, 10) +
                         ", Rate " + d.typeName(db::ColumnType::Money) + ", Beds INTEGER, Stamp " +
                         d.typeName(db::ColumnType::DateTime) + ")");
        // Hotel 1 sums to 150.25 + 99.75 + 10 = 260 and its highest Beds is 41. B09 has a null
        // Beds, O'Neil a quote in its key, and hotel 2 one row that a hotel filter must leave out.
        tdb_.conn().exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Rate, Beds) VALUES (1, '101', 150.25, 2), (1, 'B09', 99.75, "
            "NULL), (1, 'O''Neil', 10, 41), (2, '201', 300, 1)");
        connectTo(tdb_);
    }
    // The session lets its connection go before the database does.
    ~SessionDataDbTest() override { m().Conn.Close(); }

    TestDatabase tdb_;
};

}  // namespace

TEST_F(SessionDataTest, BeforeLoginEveryHelperGivesItsClosedResultAndLogsNothing) {
    run([&] {
        TUniMainModule& s = m();
        // Without a connection the lookup gives null; on an open connection a missing row gives 0
        // instead, as the one-value test shows.
        EXPECT_TRUE(MainDLookup(s, "Units", "Rate", "Hotel_id = ?", {1}).isNull());
        EXPECT_EQ(MainDCount(s, "Units"), 0);
        EXPECT_EQ(MainDSum(s, "Units", "Rate"), db::Currency());
        EXPECT_TRUE(MainDMax(s, "Units", "Beds").isNull());
        EXPECT_TRUE(MainGetNextID(s, "Units", "Beds").isNull());
        EXPECT_FALSE(MainExec(s, "DELETE FROM Units"));
        EXPECT_TRUE(ConnDLookup(s.Conn, "Units", "Rate").isNull());
        EXPECT_EQ(ConnDCount(s.Conn, "Units"), 0);
        EXPECT_EQ(Get_Next_ID(s, "Units", "Beds"), 0);
        EXPECT_EQ(DCount(s, "Units"), 0);
        EXPECT_EQ(DCount_1(s, "Units"), 0);
        EXPECT_EQ(DLookup_1(s, "Units", "Rate"), db::Variant(0));
        // The empty text is also what DLookUp gives for a failing statement, while a missing row
        // gives "0".
        EXPECT_EQ(DLookUp(s, "Units", "Rate"), "");
        EXPECT_EQ(DSum(s, "Units", "Rate"), db::Variant(0));
        EXPECT_EQ(GetNextID(s, "Units", "Beds"), db::Variant(0));
        EXPECT_FALSE(Exec(s, "DELETE FROM Units"));
        EXPECT_FALSE(Exec(s, "DELETE FROM Units WHERE Hotel_id = ?", {1}));
        EXPECT_FALSE(Exec_1(s, "DELETE FROM Units"));
        EXPECT_FALSE(OpenQuerySet(s, "Test", "SELECT * FROM Units"));
        EXPECT_FALSE(OpenMainRecordset(s, "SELECT * FROM Units"));
        // Both openers get an empty pointer and must leave it empty, so a caller has to test it
        // before use.
        std::unique_ptr<Tx60ADODataSet> ds;
        OpenMainDataSet(s, ds, "ds", "SELECT * FROM Units");
        EXPECT_EQ(ds, nullptr);
        std::unique_ptr<web::DataSet> server;
        OpenMainServerDataSet(s, server, "server", "SELECT * FROM Units");
        EXPECT_EQ(server, nullptr);
    });
    EXPECT_TRUE(m().LastErrorMsg.empty());
    EXPECT_TRUE(ts().messages().empty());
    // Being logged out is not treated as an error, so not even the log file is created.
    EXPECT_FALSE(std::filesystem::exists(DailyLogFileName(m().FilesPath, kToday)));
}

TEST_F(SessionDataTest, InitDBEngineTakesTheDataSourceAndCachesItsEngine) {
    // A file data source, a server data source, and a name without a data source.
    TMMConnectionSettings file(m().FilesPath, programIni());
    file.DatabaseName = "HotelFile";
    file.EngineType = etAccess;
    file.DataPath = "/data/";
    ASSERT_TRUE(file.SaveDBSettings());
    TMMConnectionSettings server(m().FilesPath, programIni());
    server.DatabaseName = "HotelServer";
    server.EngineType = etSQLServer;
    server.ServerName = "localhost";
    ASSERT_TRUE(server.SaveDBSettings());
    // Only the cached flag is written for this name, with no data source behind it, to show which
    // of the two is used when the first is missing.
    IniFile(programIni()).WriteBool("AppDBTypeCachedFile", "IsAccess", true);

    struct Case {
        const char* name;
        int dbType;
        bool isAccess;
    } cases[] = {
        {"HotelFile", 1, true},
        {"HotelServer", 2, false},
        {"CachedFile", 1, true},  // no data source: the cached flag stands
        {"Unknown", 2, false},    // neither: the server engine
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the result of the case before cannot pass for this one's.
        m().EngineState = TKZVEngineState{0, false, "", ""};
        m().CurrentDBName = c.name;
        run([&] { InitDBEngine(m(), c.name); });
        const std::string section = std::string("AppDBType") + c.name;
        EXPECT_EQ(m().EngineState.DBType, c.dbType) << c.name;
        EXPECT_EQ(m().EngineState.IsAccess, c.isAccess) << c.name;
        EXPECT_EQ(m().EngineState.SqlTrueValue, "1") << c.name;
        EXPECT_EQ(m().EngineState.SqlFalseValue, "0") << c.name;
        // The engine found is written back to the name's own section. Reading with an empty
        // default makes a missing key fail.
        EXPECT_EQ(IniFile(programIni()).ReadString(section, "DBType", ""), std::to_string(c.dbType)) << c.name;
        // The default is the opposite of what is expected, so a flag that was not written cannot
        // pass.
        EXPECT_EQ(IniFile(programIni()).ReadBool(section, "IsAccess", !c.isAccess), c.isAccess) << c.name;
    }

    // GetConnectionType2 follows the data source named under "Connection" + the database name.
    m().CurrentDBName = "Hotel";
    // Starts on the server engine, so that the switch to the file engine below is visible.
    m().EngineState = TKZVEngineState{2, false, "1", "0"};
    bool found = true;
    run([&] { found = GetConnectionType2(m()); });
    EXPECT_FALSE(found);
    // The lookup goes in two steps: the section of database Hotel names HotelFile, and that data
    // source, saved above, gives the engine.
    IniFile(programIni()).WriteString("ConnectionHotel", "DataSource", "HotelFile");
    run([&] { found = GetConnectionType2(m()); });
    EXPECT_TRUE(found);
    EXPECT_TRUE(m().EngineState.IsAccess);
    EXPECT_EQ(m().EngineState.DBType, 1);
}

TEST_F(SessionDataTest, ServerClockIsReadOnce) {
    int date = 0, time = 0;
    GetServerDateAndTimeS(date, time);
    EXPECT_EQ(date, kToday);
    // The fixed clock stands at 9:05:07. The time is a plain number of hours, minutes and seconds,
    // so the leading zero is gone; the variant below drops the seconds and gives 905.
    EXPECT_EQ(time, 90507);
    GetServerDateAndTime(date, time);
    EXPECT_EQ(date, kToday);
    EXPECT_EQ(time, 905);
}

TEST_P(SessionDataDbTest, OneValueHelpersReadRowsWithBoundValues) {
    run([&] {
        TUniMainModule& s = m();
        // Found, missing and null values; a bound text with a quote; blank criteria.
        EXPECT_EQ(MainDLookup(s, "Units", "Beds", "Unit_id = ?", {"O'Neil"}), db::Variant(41));
        // A missing row and, on the next line, a null column both come back as 0, so a caller
        // cannot tell them from a stored zero.
        EXPECT_EQ(MainDLookup(s, "Units", "Beds", "Unit_id = ?", {"none"}), db::Variant(0));
        EXPECT_EQ(MainDLookup(s, "Units", "Beds", "Unit_id = ?", {"B09"}), db::Variant(0));
        // Finds hotel 2's unit: the helpers add no hotel filter of their own, and the criteria
        // must name the hotel where it matters.
        EXPECT_EQ(ConnDLookup(s.Conn, "Units", "Unit_id", "Beds = ?", {1}), db::Variant("201"));
        // Criteria of blanks count as none, so the rows of both hotels are counted.
        EXPECT_EQ(MainDCount(s, "Units", "  "), 4);
        EXPECT_EQ(MainDCount(s, "Units", "Hotel_id = ?", {1}), 3);
        EXPECT_EQ(ConnDCount(s.Conn, "Units", "Hotel_id = ?", {2}), 1);
        EXPECT_EQ(MainDSum(s, "Units", "Rate", "Hotel_id = ?", {1}), db::Currency::fromInt(260));
        // A sum over no rows is null in SQL; the helper turns it into zero.
        EXPECT_EQ(MainDSum(s, "Units", "Rate", "Hotel_id = ?", {9}), db::Currency());
        EXPECT_EQ(MainDMax(s, "Units", "Beds", "Hotel_id = ?", {1}).toInt(), 41);

        EXPECT_EQ(DCount(s, "Units", "Hotel_id = ?", {1}), 3);
        EXPECT_EQ(DCount_1(s, "Units", "Hotel_id = ?", {1}), 3);
        EXPECT_EQ(DLookup_1(s, "Units", "Unit_id", "Beds = ?", {41}), db::Variant("O'Neil"));
        EXPECT_EQ(DLookUp(s, "Units", "Beds", "Unit_id = ?", {"101"}), "2");
        // DLookUp returns text, so a missing row is "0" here and not an empty string.
        EXPECT_EQ(DLookUp(s, "Units", "Beds", "Unit_id = ?", {"none"}), "0");
        EXPECT_EQ(DSum(s, "Units", "Rate", "Hotel_id = ?", {1}).toCurrency(), db::Currency::fromInt(260));
        EXPECT_EQ(DSum(s, "Units", "Rate", "Hotel_id = ?", {9}), db::Variant(0));
        EXPECT_EQ(DMax(s, "Units", "Rate").toCurrency(), db::Currency::fromInt(300));
    });
    EXPECT_TRUE(m().LastErrorMsg.empty());
}

TEST_P(SessionDataDbTest, FailingStatementsFollowTheirFamilysErrorRule) {
    // Valid syntax with a column that does not exist, so the statement fails in the database with
    // its value bound.
    const char* bad = "NoSuchColumn = ?";
    run([&] {
        TUniMainModule& s = m();
        // The connection's family keeps the error on Conn and tells nobody.
        EXPECT_EQ(MainDLookup(s, "Units", "Beds", bad, {1}), db::Variant(0));
        EXPECT_EQ(MainDCount(s, "Units", bad, {1}), 0);
        EXPECT_FALSE(s.Conn.ErrorMessage.empty());
        // Emptied so that the two calls below can be judged on their own: they fail as well, but
        // leave no message behind, and their 0 is the only sign.
        s.Conn.ErrorMessage.clear();
        EXPECT_EQ(ConnDLookup(s.Conn, "Units", "Beds", bad, {1}), db::Variant(0));
        EXPECT_EQ(MainDMax(s, "Units", "Beds", bad, {1}), db::Variant(0));
        EXPECT_TRUE(s.Conn.ErrorMessage.empty());
    });
    EXPECT_TRUE(m().LastErrorMsg.empty());
    EXPECT_FALSE(std::filesystem::exists(DailyLogFileName(m().FilesPath, kToday)));

    // The session operations log with their names and keep the message, without the statement.
    struct Case {
        // The name the log line starts with. It can be that of the helper underneath: a failing
        // DSum is logged under DLookup_1.
        const char* logPrefix;
        // Makes the failing call and tells whether it gave back its family's closed result.
        std::function<bool(TUniMainModule&)> failsAsSpecified;
    } cases[] = {
        {"DCount:", [&](TUniMainModule& s) { return DCount(s, "Units", bad, {1}) == 0; }},
        {"DLookUp:", [&](TUniMainModule& s) { return DLookUp(s, "Units", "Beds", bad, {1}).empty(); }},
        {"OpenQuerySet(DLookup_1):", [&](TUniMainModule& s) { return DLookup_1(s, "Units", "Beds", bad, {1}) == 0; }},
        {"OpenQuerySet(DLookup_1):", [&](TUniMainModule& s) { return DSum(s, "Units", "Rate", bad, {1}) == 0; }},
        {"OpenRecordSet(Caller):",
         [&](TUniMainModule& s) {
             return !OpenRecordSet(s, "Caller", "SELECT Beds FROM Units WHERE NoSuchColumn = 1");
         }},
        {"Get_Next_ID:", [&](TUniMainModule& s) { return Get_Next_ID(s, "Units", "Beds", bad, {1}) == 0; }},
        {"GetNextID:", [&](TUniMainModule& s) { return GetNextID(s, "Units", "Beds", bad, {1}) == 0; }},
    };
    for (const Case& c : cases) {
        m().LastErrorMsg.clear();
        // A fresh log for each case; two of them share a prefix, and the earlier line would
        // otherwise satisfy the later one.
        std::filesystem::remove(DailyLogFileName(m().FilesPath, kToday));
        bool asSpecified = false;
        run([&] { asSpecified = c.failsAsSpecified(m()); });
        EXPECT_TRUE(asSpecified) << c.logPrefix;
        const std::string log = dailyLog();
        // The leading line break makes sure the name starts a line and is not just found somewhere
        // within one.
        EXPECT_NE(log.find(std::string("\r\n") + c.logPrefix), std::string::npos) << log;
        EXPECT_FALSE(m().LastErrorMsg.empty()) << c.logPrefix;
        // The table's name stands for the statement: the message kept for the user must not carry
        // it.
        EXPECT_EQ(m().LastErrorMsg.find("Units"), std::string::npos) << m().LastErrorMsg;
    }
    // The opener's line carries the statement with its values written out; GetNextID's the table.
    m().LastErrorMsg.clear();
    run([&] { DLookup_1(m(), "Units", "Beds", bad, {"x'y"}); });
    // The bound x'y is written into the logged statement as a quoted literal with its quote
    // doubled.
    EXPECT_NE(dailyLog().find("\r\nSelect Beds From Units Where (NoSuchColumn = 'x''y')"), std::string::npos);
    run([&] { GetNextID(m(), "NoSuchTable", "Beds"); });
    EXPECT_NE(dailyLog().find(":NoSuchTable\r\n"), std::string::npos);
    EXPECT_TRUE(ts().messages().empty());
}

TEST_P(SessionDataDbTest, ExecRunsScriptsInOrderAndStopsAtTheFirstFailure) {
    // Counts through the test database's own connection, apart from the helpers under test.
    auto count = [&](const char* unit) {
        return tdb_.conn().scalar("SELECT COUNT(*) FROM Units WHERE Unit_id = ?", {unit}).toInt();
    };
    // The middle statement fails, which shows both what happened before it and that nothing after
    // it runs.
    const std::string failing =
        "INSERT INTO Units (Unit_id) VALUES ('a1');\nINSERT INTO NoSuchTable VALUES (1);\n"
        "INSERT INTO Units (Unit_id) VALUES ('a3')";
    const std::string commented =
        "INSERT INTO Units (Unit_id) VALUES ('c1');\n// the second one\nINSERT INTO Units (Unit_id) VALUES ('c2')";
    // A marker: Exec reports a failure by its result and the log, and must leave an earlier
    // message alone.
    m().LastErrorMsg = "kept";
    // Each flag starts at the opposite of its expected value, so a call that did not run cannot
    // pass.
    bool ok = true, okComment = false, okExec1 = true, okBound = false;
    run([&] {
        ok = Exec(m(), failing);
        okComment = Exec(m(), commented);
        okBound = Exec(m(), "INSERT INTO Units (Unit_id) VALUES (?)", {"b'1"});
    });
    EXPECT_FALSE(ok);
    // The script is not one unit of work: what ran before the failure stays. A caller that needs
    // all or nothing has to open a transaction itself.
    EXPECT_EQ(count("a1"), 1);
    EXPECT_EQ(count("a3"), 0);
    EXPECT_EQ(m().LastErrorMsg, "kept");
    EXPECT_NE(dailyLog().find("Update Problem :"), std::string::npos);
    EXPECT_NE(dailyLog().find(failing), std::string::npos);
    EXPECT_TRUE(okComment);
    // Exec drops the // line before sending, so both statements around it run.
    EXPECT_EQ(count("c1") + count("c2"), 2);
    EXPECT_TRUE(okBound);
    EXPECT_EQ(count("b'1"), 1);

    // Exec_1 sends the comment to the server with the second statement.
    tdb_.conn().exec("DELETE FROM Units WHERE Unit_id IN ('c1', 'c2')");
    run([&] { okExec1 = Exec_1(m(), commented); });
    EXPECT_FALSE(okExec1);
    // The first statement had no comment in front of it and went through; the second was refused
    // because // is no SQL comment.
    EXPECT_EQ(count("c1"), 1);
    EXPECT_EQ(count("c2"), 0);
    EXPECT_NE(dailyLog().find("Exec_1:"), std::string::npos);
    // Unlike Exec, Exec_1 replaces the session's last message.
    EXPECT_NE(m().LastErrorMsg, "kept");
}

TEST_P(SessionDataDbTest, GetNextIDStepsKeysByColumnType) {
    // The next key is the highest one found, stepped by its column's type: 41 gives 42 and no rows
    // give 1. Text keeps its prefix but not its width, so B09 becomes B010, and text without a
    // number gets a 1 at its end. Money steps by one, from 300 to 301.
    struct Case {
        const char* field;
        const char* criteria;
        db::Params params;
        db::Variant expected;
    } cases[] = {
        {"Beds", "Hotel_id = ?", {1}, db::Variant(42)},
        {"Beds", "Hotel_id = ?", {7}, db::Variant(1)},  // no rows
        {"Unit_id", "Unit_id = ?", {"B09"}, db::Variant("B010")},
        {"Unit_id", "Unit_id = ?", {"101"}, db::Variant("102")},
        {"Unit_id", "Unit_id = ?", {"O'Neil"}, db::Variant("O'Neil1")},
        {"Rate", "Hotel_id = ?", {2}, db::Variant(301.0)},
    };
    run([&] {
        for (const Case& c : cases)
            EXPECT_EQ(GetNextID(m(), "Units", c.field, c.criteria, c.params), c.expected) << c.field;
        // Both integer forms agree with GetNextID on an integer column.
        EXPECT_EQ(Get_Next_ID(m(), "Units", "Beds", "Hotel_id = ?", {1}), 42);
        EXPECT_EQ(MainGetNextID(m(), "Units", "Beds", "Hotel_id = ?", {1}).toInt(), 42);
    });
    EXPECT_TRUE(m().LastErrorMsg.empty());
    EXPECT_FALSE(std::filesystem::exists(DailyLogFileName(m().FilesPath, kToday)));

    // A date column cannot be stepped: GetNextID says so without a log line, Get_Next_ID logs it.
    db::Variant next;
    // No row has a Stamp, so the refusal comes from the column's type and not from a value.
    run([&] { next = GetNextID(m(), "Units", "Stamp"); });
    EXPECT_EQ(next, db::Variant(0));
    EXPECT_EQ(m().LastErrorMsg, "GetNextID error: Unsupported field data type.");
    EXPECT_FALSE(std::filesystem::exists(DailyLogFileName(m().FilesPath, kToday)));
    // Starts at -1 so that the 0 below must come from the failed call.
    int id = -1;
    run([&] { id = Get_Next_ID(m(), "Units", "Unit_id", "Unit_id = ?", {"B09"}); });  // "B010" is no integer
    EXPECT_EQ(id, 0);
    EXPECT_NE(dailyLog().find("Get_Next_ID:"), std::string::npos);
}

TEST_P(SessionDataDbTest, DataSetOpenersShowWhatFailedAndLogTheStatement) {
    std::unique_ptr<Tx60ADODataSet> ds;
    std::unique_ptr<web::DataSet> server;
    run([&] {
        // The pointer is empty at first, and the opener creates the data set in it.
        OpenMainDataSet(m(), ds, "dsUnits", "SELECT * FROM Units WHERE Hotel_id = ?", {1});
        OpenMainServerDataSet(m(), server, "server", "SELECT * FROM Units");
    });
    ASSERT_NE(ds, nullptr);
    EXPECT_TRUE(ds->active());
    EXPECT_EQ(ds->recordCount(), 3u);
    EXPECT_TRUE(ds->ReadOnly);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->recordCount(), 4u);

    // Remembers the object, to check whether a failed reopening replaces it.
    Tx60ADODataSet* kept = ds.get();
    std::optional<db::Recordset> rows;
    run([&] {
        OpenMainDataSet(m(), ds, "dsUnits", "SELECT * FROM NoSuchTable WHERE Hotel_id = ?", {1});
        OpenMainServerDataSet(m(), server, "server", "SELECT * FROM NoSuchTable");
        rows = OpenMainRecordset(m(), "SELECT * FROM NoSuchTable");
    });
    // The two openers differ after a failure. This one keeps the data set and leaves it closed, so
    // controls bound to it stay valid; the server one destroys its data set and empties the
    // variable, so a pointer taken from it earlier must not be used again.
    EXPECT_EQ(ds.get(), kept);
    EXPECT_FALSE(ds->active());
    EXPECT_EQ(server, nullptr);
    EXPECT_FALSE(rows);
    const auto boxes = ts().messages();
    ASSERT_EQ(boxes.size(), 3u);
    // A search limited to position 0, so the box has to begin with the opener's name.
    EXPECT_EQ(boxes[0].rfind("OpenMainDataSet: ", 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[1].rfind("OpenMainServerDataSet: ", 0), 0u) << boxes[1];
    EXPECT_EQ(boxes[2].rfind("OpenMainRecordset: ", 0), 0u) << boxes[2];
    // The user sees which opener failed but not the statement, which goes to the log with its
    // values filled in.
    for (const std::string& box : boxes) EXPECT_EQ(box.find("SELECT"), std::string::npos) << box;
    EXPECT_NE(dailyLog().find("SELECT * FROM NoSuchTable WHERE Hotel_id = 1"), std::string::npos);
    EXPECT_TRUE(m().LastErrorMsg.empty());

    // The emptied variable gets a fresh data set on the next call.
    run([&] { OpenMainServerDataSet(m(), server, "server", "SELECT * FROM Units"); });
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->recordCount(), 4u);
}

TEST_P(SessionDataDbTest, TreesNestNodesUnderTheirParents) {
    db::Connection& c = tdb_.conn();
    // Parent_id 0 marks a top node. Sara belongs under Desk and Omar under Admins; Lost names a
    // parent 9 that does not exist, and Nobody has the user id 0.
    c.exec("CREATE TABLE secUsers (Hotel_id INTEGER, User_id INTEGER, Parent_id INTEGER, User_name VARCHAR(50))");
    // Groups 1 and 2, their users, a user of a missing group, another hotel's user.
    c.exec(
        "INSERT INTO secUsers VALUES (1, 1, 0, 'Admins'), (1, 2, 0, 'Desk'), (1, 5, 2, 'Sara'), (1, 3, 1, 'Omar'), "
        "(1, 6, 9, 'Lost'), (2, 7, 0, 'Other'), (1, 0, 0, 'Nobody')");
    // Acc_level holds the Acc_id of the parent and not a depth: Cash has 10, the id of Assets.
    c.exec(
        "CREATE TABLE Accounts (Firm_id INTEGER, Year_id INTEGER, Acc_id INTEGER, Acc_level INTEGER, Acc_type "
        "INTEGER, Acc_code VARCHAR(10), Name_a VARCHAR(50))");
    // Account 12's parent 13 comes later in code order.
    c.exec(
        "INSERT INTO Accounts VALUES (1, 2024, 10, 0, 1, '1', 'Assets'), (1, 2024, 11, 10, 2, '11', 'Cash'), "
        "(1, 2024, 12, 13, 2, '12', 'Bank'), (1, 2024, 13, 10, 2, '13', 'Banks'), (1, 2024, 14, 10, 5, '14', 'Out')");
    // FillUsersTree is given no hotel and takes it from the session, so this must be set before
    // the call.
    m().CurrentHotelID = 1;
    web::TreeView users, accounts;
    // One record per node added, keyed by the node's id and not by the user's.
    std::map<std::uint64_t, TUserTreeNode> records;
    run([&] {
        records = FillUsersTree(m(), users);
        // Firm 1, year 2024 and account types 1 and 2; Out has type 5 and stays out of the tree.
        FillAccountsTree(m(), accounts, 1, 2024, 1, 2);
    });

    // Admins and Desk. Lost is not raised to the top when its parent is missing, Nobody is
    // skipped, and Other belongs to hotel 2.
    ASSERT_EQ(users.nodes().size(), 2u);
    const web::TreeNode& admins = *users.nodes()[0];
    const web::TreeNode& desk = *users.nodes()[1];
    EXPECT_EQ(admins.text, "1:Admins");
    ASSERT_EQ(admins.children.size(), 1u);
    EXPECT_EQ(admins.children[0]->text, "3:Omar");
    ASSERT_EQ(desk.children.size(), 1u);
    EXPECT_EQ(desk.children[0]->text, "5:Sara");
    EXPECT_EQ(desk.children[0]->data, 5);
    // The index counts from 0 down the tree with children after their parent: Admins 0, Omar 1,
    // Desk 2, Sara 3. An id that is not in the tree gives -1.
    EXPECT_EQ(TreeIndexOfId(users, 5), 3);
    EXPECT_EQ(TreeIndexOfId(users, 6), -1);
    // Admins, Desk, Omar and Sara; users left out of the tree have no record either.
    ASSERT_EQ(records.size(), 4u);
    const TUserTreeNode& sara = records.at(desk.children[0]->id);
    EXPECT_EQ(sara.User_ID, db::Currency::fromInt(5));
    EXPECT_EQ(sara.Parent_ID, db::Currency::fromInt(2));
    EXPECT_EQ(sara.UserNAme_e, "Sara");

    ASSERT_EQ(accounts.nodes().size(), 1u);
    const web::TreeNode& assets = *accounts.nodes()[0];
    // The text is the account's id, its parent's id and its name.
    EXPECT_EQ(assets.text, "10:0: Assets");
    // Cash and Banks. Bank is read before its parent 13 is in the tree, so it is dropped; nodes
    // are not attached later.
    ASSERT_EQ(assets.children.size(), 2u);
    EXPECT_EQ(assets.children[0]->text, "11:10: Cash");
    EXPECT_EQ(assets.children[1]->text, "13:10: Banks");
    // One box for each node without a parent, naming the parent's id: 9 for Lost and 13 for Bank,
    // in the order the trees were filled.
    EXPECT_EQ(ts().messages(), (std::vector<std::string>{"9: Not found", "13: Not found"}));
}

VW_INSTANTIATE_ENGINES(SessionDataDbTest);
