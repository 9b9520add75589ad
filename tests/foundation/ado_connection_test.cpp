/*
 * Checks the connection wrapper on a real database: lookups, scripts, next numbers, settings and
 * the open count. Tables are made and filled through the raw connection, and the wrapper is then
 * asked about them, so its answers are compared with data it did not write. Failures show up in
 * three ways, and the tests keep them apart: a neutral result with ErrorMessage and ErrorSql set,
 * a message box caught by the sink, or an exception. Both the error fields and the caught boxes
 * outlast a call, so tests read the former right after the failure and clear the latter before
 * counting.
 */
#include "foundation/ado_connection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "box_double.h"
#include "foundation/paths.h"
#include "platform/web/user_error.h"
#include "support/test_db.h"

using db::ColumnType;
using db::Variant;

class Tx11AdoConnectionTest : public ::testing::TestWithParam<std::string> {
protected:
    // conn works on the connection that tdb owns, so tdb has to be declared first: it is then
    // built before conn and destroyed after it.
    Tx11AdoConnectionTest() : tdb(GetParam()), conn(tdb.conn()) {}

    db::Connection& raw() { return tdb.conn(); }
    // Column types are spelled by the engine's dialect, which lets one CREATE TABLE text serve
    // every engine the tests run on.
    std::string type(ColumnType t, int size = 0) { return raw().dialect().typeName(t, size); }

    // Each row is there for an edge case: unit 101 exists in two hotels, so the unit number alone
    // is ambiguous; 102 has a null Name_a and the text "0" as Name_e; the last name holds an
    // apostrophe.
    void createUnits() {
        raw().exec("CREATE TABLE Units (Hotel_id INTEGER NOT NULL, Unit_id " + type(ColumnType::VarChar, 15) +
                   " NOT NULL, Rate " + type(ColumnType::Money) + ", Name_a " + type(ColumnType::VarChar, 50) +
                   ", Name_e " + type(ColumnType::VarChar, 50) + ")");
        raw().exec(
            "INSERT INTO Units VALUES (1, '101', 250.5, 'جناح', 'Suite'), (1, '102', 99.25, NULL, '0'), "
            "(2, '101', 10, 'غرفة', 'O''Brien room')");
    }

    // Kept apart from the fixture's setup because one test needs a database without this table.
    // Hotel, department and user are part of the key, so one setting number can have several rows.
    void createSettings() {
        raw().exec(
            "CREATE TABLE Settings (Hotel_id INTEGER NOT NULL DEFAULT 0, Setting_id INTEGER NOT NULL, "
            "Setting_name " +
            type(ColumnType::VarChar, 50) + ", Setting_value " + type(ColumnType::VarChar, 128) +
            ", Dept_ID INTEGER NOT NULL DEFAULT 0, User_ID INTEGER NOT NULL DEFAULT 0, "
            "PRIMARY KEY (Hotel_id, Setting_id, Dept_ID, User_ID))");
    }

    testsupport::TestDatabase tdb;
    Tx11AdoConnection conn;
    WithSink user;
};

TEST_P(Tx11AdoConnectionTest, LookupsGiveZeroWhenThereIsNothing) {
    createUnits();
    EXPECT_EQ(conn.DLookup("Units", "Name_e", "Hotel_id = 1 And Unit_id = '101'").toString(), "Suite");
    EXPECT_EQ(conn.DLookup("Units", "Rate", "Unit_id = ?", {"102"}).toCurrency().toString(), "99.25");
    // No row, a null value and a failing query all give the number 0.
    for (Variant v : {conn.DLookup("Units", "Name_e", "Hotel_id = 9"),
                      conn.DLookup("Units", "Name_a", "Unit_id = '102'"), conn.DLookup("Units", "NoSuchField", "")}) {
        EXPECT_EQ(v.type(), db::VariantType::Int);
        EXPECT_EQ(v.toInt(), 0);
    }
    // Left by the last of the three lookups, the only one that failed; the error text is what
    // tells a failed query from a missing row, as both give 0.
    EXPECT_FALSE(conn.ErrorMessage.empty());
    EXPECT_EQ(conn.ErrorSql, "Select NoSuchField From Units");

    // Blank criteria add no Where clause.
    EXPECT_EQ(conn.DCount("Units", "   "), 3);
    EXPECT_EQ(conn.DCount("Units", "Hotel_id = ?", {1}), 2);
    EXPECT_EQ(conn.DCount("NoSuchTable"), 0);

    // Bound values stay data, whatever they hold.
    EXPECT_EQ(conn.DCount("Units", "Name_e = ?", {"O'Brien room"}), 1);
    // Pasted into the statement, this value would read Name_e = 'x' Or '1'='1' and count all 3
    // rows; as a bound value it is a name that no row has.
    EXPECT_EQ(conn.DCount("Units", "Name_e = ?", {"x' Or '1'='1"}), 0);
    EXPECT_EQ(conn.DLookup("Units", "Unit_id", "Name_e = ? And Hotel_id = ?", {"O'Brien room", 2}).toString(), "101");

    // Hotel 1 has 250.5 + 99.25 = 349.75; the 10 of hotel 2 must stay out.
    EXPECT_EQ(conn.DSum("Units", "Rate", "Hotel_id = ?", {1}).toCurrency().toString(), "349.75");
    Variant none = conn.DSum("Units", "Rate", "Hotel_id = 9");
    EXPECT_EQ(none.toString(), "0");
    EXPECT_EQ(conn.DMax("Units", "Rate").toCurrency().toString(), "250.5");
    EXPECT_EQ(conn.DMin("Units", "Unit_id", "Hotel_id = ?", {1}).toString(), "101");
    EXPECT_EQ(conn.DMax("Units", "Rate", "Hotel_id = 9").toInt(), 0);
}

// A connection that was not opened answers most calls with a fixed result instead of an error. The
// results differ by call: DLookup gives null, not the number 0 of an open connection that finds no
// row, and DSum gives the text "0". ReadSetting hands back the caller's default.
TEST_P(Tx11AdoConnectionTest, ClosedConnectionGivesTheClosedResults) {
    Tx11AdoConnection closed;
    EXPECT_FALSE(closed.Connected());
    EXPECT_TRUE(closed.DLookup("Units", "Rate").isNull());
    EXPECT_EQ(closed.DSum("Units", "Rate").type(), db::VariantType::Text);
    EXPECT_EQ(closed.DSum("Units", "Rate").toString(), "0");
    EXPECT_EQ(closed.DCount("Units"), 0);
    EXPECT_FALSE(closed.Exec("DELETE FROM Units"));
    EXPECT_TRUE(closed.GetNextID("Units", "Unit_id").isNull());
    EXPECT_FALSE(closed.OpenRecordSet("SELECT 1").has_value());
    EXPECT_FALSE(closed.TableExists("Units"));
    EXPECT_EQ(closed.ReadSetting(1, "4.0.169").toString(), "4.0.169");
    EXPECT_EQ(closed.NameLookup("Units", "", true), "");
    std::vector<Variant> out(1);
    EXPECT_FALSE(closed.DLookup("SELECT 1", out));
    EXPECT_THROW(closed.Open(), db::Error);  // nothing to open
}

TEST_P(Tx11AdoConnectionTest, ExecCutsTheScriptAtEverySemicolon) {
    raw().exec("CREATE TABLE Log (N INTEGER, T " + type(ColumnType::VarChar, 20) + ")");
    struct Case {
        const char* script;
        bool ok;
        // Counted over all scripts so far, since the table is not emptied between cases: 0, 2, 3,
        // then 4 because only the first of three inserts was done, and still 4 after the last.
        int rowsAfter;
    } cases[] = {
        {"", true, 0},
        {"INSERT INTO Log VALUES (1, 'a');  ; INSERT INTO Log VALUES (2, 'b');", true, 2},
        {";;\n INSERT INTO Log VALUES (3, 'c')\n", true, 3},
        // The second of three fails: the first stays done, the third never runs.
        {"INSERT INTO Log VALUES (4, 'd'); INSERT INTO Nowhere VALUES (1); INSERT INTO Log VALUES (5, 'e')", false, 4},
        // A ";" inside a literal ends the statement too.
        {"INSERT INTO Log VALUES (6, 'x;y')", false, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conn.Exec(c.script), c.ok) << c.script;
        EXPECT_EQ(conn.DCount("Log"), c.rowsAfter) << c.script;
    }
    // ErrorSql holds the piece that was sent, not the whole script, so it stops where the literal
    // was cut.
    EXPECT_EQ(conn.ErrorSql, "INSERT INTO Log VALUES (6, 'x");

    // A single statement with bound values is not cut.
    EXPECT_TRUE(conn.Exec("INSERT INTO Log VALUES (?, ?)", {7, "a;b'c"}));
    EXPECT_EQ(conn.DLookup("Log", "T", "N = ?", {7}).toString(), "a;b'c");
    EXPECT_FALSE(conn.Exec("INSERT INTO Nowhere VALUES (?)", {1}));
}

TEST_P(Tx11AdoConnectionTest, GetNextIdFollowsTheColumnType) {
    raw().exec("CREATE TABLE Keys (Grp INTEGER, Num INTEGER, Small SMALLINT, Big " + type(ColumnType::BigInt) +
               ", Amount " + type(ColumnType::Money) + ", Ratio " + type(ColumnType::Float) + ", Code " +
               type(ColumnType::VarChar, 10) + ", Memo " + type(ColumnType::Text) + ", Fixed " +
               type(ColumnType::Char, 3) + ", Stamp " + type(ColumnType::DateTime) + ")");
    // Numbers step from the maximum by 1 and keep their fraction, 12.5 to 13.5. Text steps by its
    // last character alone: "A7" gives "A8", "19" turns its 9 into 10 and gives "110", and "B",
    // which ends in no digit, gets a 1 appended. With no rows the answer is 1.
    struct Case {
        const char* field;
        std::vector<std::string> stored;  // values of the rows of group 1 (group 2 holds bigger ones)
        const char* next;
    } cases[] = {
        {"Num", {}, "1"},
        {"Num", {"4", "7"}, "8"},
        {"Small", {"-3"}, "-2"},
        {"Big", {"9000000000"}, "9000000001"},
        {"Amount", {"12.5"}, "13.5"},
        {"Ratio", {"0.5"}, "1.5"},
        {"Code", {}, "1"},
        {"Code", {"A7"}, "A8"},
        {"Code", {"A9", "A10"}, "A10"},  // "A9" is the text maximum; the last character steps, no carry
        {"Code", {"19"}, "110"},
        {"Code", {"B"}, "B1"},
        {"Memo", {"X08"}, "X09"},
    };
    for (const Case& c : cases) {
        raw().exec("DELETE FROM Keys");
        const bool text = std::string(c.field) == "Code" || std::string(c.field) == "Memo";
        // A larger value in group 2 shows that the criteria are obeyed: were they ignored, the
        // maximum would be 999 or "Z99" in each case.
        raw().exec(std::string("INSERT INTO Keys (Grp, ") + c.field + ") VALUES (2, ?)",
                   {text ? Variant("Z99") : Variant(999)});
        // Numeric values are bound as Currency, which holds both 12.5 and 9000000000, a number too
        // large for 32 bits.
        for (const std::string& v : c.stored)
            raw().exec(std::string("INSERT INTO Keys (Grp, ") + c.field + ") VALUES (1, ?)",
                       {text ? Variant(v) : Variant(*db::Currency::parse(v))});
        EXPECT_EQ(conn.GetNextID("Keys", c.field, "Grp = ?", {1}).toString(), c.next) << c.field;
    }
    raw().exec("INSERT INTO Keys (Grp, Num) VALUES (3, 41)");
    EXPECT_EQ(conn.GetNextID("KEYS", "num", "Grp = 3").toInt(), 42);  // names without regard to case

    for (const char* unsupported : {"Fixed", "Stamp"}) {
        // Emptied for each field, so that exactly one box can be expected from each call.
        user.sink.boxes.clear();
        EXPECT_TRUE(conn.GetNextID("Keys", unsupported).isNull()) << unsupported;
        ASSERT_EQ(user.sink.boxes.size(), 1u) << unsupported;
        EXPECT_EQ(user.sink.boxes[0].text, "GetNextID error: Unsupported field data type.");
    }
    // A missing field or table raises an error here, unlike DLookup and DCount, which swallow it
    // and give 0.
    EXPECT_THROW(conn.GetNextID("Keys", "NoSuchField"), db::Error);
    EXPECT_THROW(conn.GetNextID("NoSuchTable", "Num"), db::Error);
}

TEST_P(Tx11AdoConnectionTest, NameLookupAndRowLookup) {
    createUnits();
    // The flag chooses the language: true reads Name_a, false reads Name_e.
    EXPECT_EQ(conn.NameLookup("Units", "Hotel_id = 1 And Unit_id = '101'", true), "جناح");
    EXPECT_EQ(conn.NameLookup("Units", "Hotel_id = ? And Unit_id = ?", {1, "101"}, false), "Suite");
    EXPECT_EQ(conn.NameLookup("Units", "Unit_id = ?", {"102"}, false), "");  // the stored "0" reads as empty
    EXPECT_EQ(conn.NameLookup("Units", "Hotel_id = 9", false), "");
    EXPECT_THROW(conn.NameLookup("Units", "", false, "Name_a", "Title_e"), web::AbortEvent);
    EXPECT_EQ(user.sink.boxes.back().text, "Either [Name_a] or [Name_e] field doesn't exist.");

    // The size of the array tells DLookup how many columns to expect. Two match this query; the
    // array of three further down is refused with a box.
    std::vector<Variant> row(2);
    EXPECT_TRUE(conn.DLookup("SELECT Unit_id, Rate FROM Units WHERE Hotel_id = ? ORDER BY Unit_id", {1}, row));
    EXPECT_EQ(row[0].toString(), "101");
    EXPECT_EQ(row[1].toCurrency().toString(), "250.5");
    EXPECT_FALSE(conn.DLookup("SELECT Unit_id FROM Units WHERE Hotel_id = 9", row));
    user.sink.boxes.clear();
    std::vector<Variant> three(3);
    EXPECT_FALSE(conn.DLookup("SELECT Unit_id, Rate FROM Units", three));
    ASSERT_EQ(user.sink.boxes.size(), 1u);
    EXPECT_EQ(user.sink.boxes[0].text, "DLookup: number of fields not the same as output array.");

    auto rs = conn.OpenRecordSet("SELECT * FROM Units WHERE Name_e = ?", {"Suite"});
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->recordCount(), 1u);
    EXPECT_FALSE(conn.OpenRecordSet("SELECT * FROM Units WHERE Secret = ?", {"pw"}));
    EXPECT_EQ(conn.ErrorSql, "SELECT * FROM Units WHERE Secret = ?");  // the statement, never its values
    EXPECT_EQ(conn.ErrorMessage.find("pw"), std::string::npos);

    EXPECT_TRUE(conn.TableExists("UNITS"));
    EXPECT_TRUE(conn.FieldExists("units", "NAME_E"));
    EXPECT_FALSE(conn.FieldExists("Units", "Name_x"));
}

TEST_P(Tx11AdoConnectionTest, SettingsAreFoundById) {
    createSettings();
    // A missing row is written with an empty name and the default.
    EXPECT_EQ(conn.ReadSetting(1, "4.0.169").toString(), "4.0.169");
    auto rs = raw().query("SELECT Setting_name, Setting_value FROM Settings WHERE Setting_id = 1");
    ASSERT_EQ(rs.recordCount(), 1u);
    EXPECT_EQ(rs.field("Setting_name").toString(), "");
    EXPECT_EQ(rs.field("Setting_value").toString(), "4.0.169");

    // The name is set only while empty; the value always.
    conn.SaveSetting(1, "Version", "4.0.170");
    // The second name is dropped because "Version" is already stored, but the value still changes
    // to 4.0.171, in the same single row.
    conn.SaveSetting(1, "Other", "4.0.171");
    rs = raw().query("SELECT Setting_name, Setting_value FROM Settings WHERE Setting_id = 1");
    ASSERT_EQ(rs.recordCount(), 1u);
    EXPECT_EQ(rs.field("Setting_name").toString(), "Version");
    EXPECT_EQ(conn.ReadSetting(1, "x").toString(), "4.0.171");

    // An empty value reads as the default; the row is not rewritten.
    raw().exec(
        "INSERT INTO Settings (Hotel_id, Setting_id, Setting_name, Setting_value, User_ID) "
        "VALUES (1, 7, 'Seven', '', 5)");
    // The row belongs to user 5, yet it is found by its number alone. The save that follows must
    // update that same row, which the lookup with User_ID = 5 proves.
    EXPECT_EQ(conn.ReadSetting(7, 3).toString(), "3");
    conn.SaveSetting(7, "Ignored", 42);
    EXPECT_EQ(conn.DLookup("Settings", "Setting_value", "Setting_id = 7 And User_ID = 5").toString(), "42");

    // Another session's write is seen at once.
    auto other = tdb.openAnother();
    other->exec("UPDATE Settings SET Setting_value = '5.0.0' WHERE Setting_id = 1");
    // A value remembered from the earlier read would still be 4.0.171, so ReadSetting has to go to
    // the table each time.
    EXPECT_EQ(conn.ReadSetting(1, "x").toString(), "5.0.0");
}

TEST_P(Tx11AdoConnectionTest, MissingSettingsTableIsTracedAndRaised) {
    testsupport::TempDir dir;
    // The log is sent to a temporary folder for this one call. The old paths are put back straight
    // after it, before the checks, so that later tests do not write there.
    ProgramPaths saved = GetProgramPaths();
    SetSessionPaths(dir.str());
    EXPECT_THROW(conn.ReadSetting(1, "4.0.169"), db::Error);
    SetProgramPaths(saved);
    std::ifstream in(dir.str() + "/VireltanWeb.LOG");
    std::stringstream log;
    log << in.rdbuf();
    // rfind from position 0 matches only at the very start, so the trace must open the log,
    // whatever follows it.
    EXPECT_EQ(log.str().rfind("ERROR: Conn.OpenSettingsTable\r\n", 0), 0u) << log.str();
}

TEST_P(Tx11AdoConnectionTest, OpenCountAndRefresh) {
    Tx11AdoConnection owned([this](const std::optional<Tx11AdoConnection::Credentials>&) { return tdb.openAnother(); });
    EXPECT_EQ(owned.TotalUsers(), 0);
    owned.Open();
    EXPECT_EQ(owned.TotalUsers(), 1);
    owned.Open("sa", "secret");  // already open: only counted
    owned.SetConnected(true);
    EXPECT_EQ(owned.TotalUsers(), 3);
    // The count is not a reference count. The first Close disconnects at once and takes 3 down to
    // 2; the second finds nothing open and changes nothing. Connecting again then counts up to 3.
    owned.Close();
    owned.Close();
    EXPECT_EQ(owned.TotalUsers(), 2);
    EXPECT_FALSE(owned.Connected());
    owned.SetConnected(true);
    EXPECT_TRUE(owned.Connected());
    EXPECT_EQ(owned.TotalUsers(), 3);

    // Stands in for an attached data set and counts its requeries. The count goes up before the
    // throw, so a failed attempt is seen as well.
    struct FakeSet : Tx11AttachedDataSet {
        bool browse = true, fails = false;
        int requeries = 0;
        bool IsOpenInBrowse() const override { return browse; }
        void Requery() override {
            ++requeries;
            if (fails) throw db::Error("gone");
        }
    } failing, editing, fine;
    failing.fails = true;
    editing.browse = false;
    // The failing set is attached first on purpose: only if Refresh gets past its error is the
    // last one requeried. The set that is not in browse state must be skipped.
    for (FakeSet* s : {&failing, &editing, &fine}) owned.AttachDataSet(s);
    owned.Refresh();
    EXPECT_EQ(failing.requeries, 1);
    EXPECT_EQ(editing.requeries, 0);
    EXPECT_EQ(fine.requeries, 1);
    owned.DetachDataSet(&fine);
    owned.Refresh();
    EXPECT_EQ(fine.requeries, 1);
}

VW_INSTANTIATE_ENGINES(Tx11AdoConnectionTest);
