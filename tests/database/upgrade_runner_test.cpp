/*
 * Checks the runner that upgrades a database and the data repairs built on it, against test
 * databases. The first suite makes small tables and runs scripts, probes, column additions, key
 * rebuilds and table copies on them; the second creates the company schema and lets the repairs
 * work on rows it inserts. Setup and checks go through sql(), count() and scalar(), while the
 * changes under test go through the runner, so both have to see the same data. Failures that the
 * runner reports are read from the captured log, and an empty log stands for a run without
 * trouble.
 */
#include "database/upgrade_runner.h"

#include <gtest/gtest.h>

#include "database/upgrade_repairs.h"
#include "foundation/dates.h"
#include "foundation/text_utils.h"
#include "upgrade_test_support.h"

using upgradetest::RecordingProgress;
using upgradetest::UpgradeDbTest;

namespace {

class UpgradeRunnerTest : public UpgradeDbTest {};

TEST_P(UpgradeRunnerTest, ScriptsRunPieceByPieceAndStopAtTheFirstFailure) {
    TDBUpgradeRunner run(conn);
    sql().exec("CREATE TABLE T (A INTEGER)");

    // Empty pieces between ";;" and after the last ";" are skipped; comments go first.
    EXPECT_TRUE(run.ExecScript("INSERT INTO T VALUES (1);; /* two */ INSERT INTO T VALUES (2); // done\n"));
    EXPECT_EQ(count("T"), 2);
    // A script made up of comments and separators counts as a success and logs nothing.
    EXPECT_TRUE(run.ExecScript("  /* nothing */ ;\n // at all\n "));
    EXPECT_EQ(log.lines.size(), 0u);

    // The table holds 2 rows before this script. A count of 3 afterwards means that the pieces
    // aren't undone together: what ran before the failure stays.
    const std::string script = "INSERT INTO T VALUES (3); INSERT INTO Missing VALUES (4); INSERT INTO T VALUES (5)";
    EXPECT_FALSE(run.ExecScript(script));
    EXPECT_EQ(count("T"), 3) << "the first piece stays, the third never runs";
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind with position 0 looks at the start alone, so this is a test for the prefix.
    EXPECT_EQ(log.lines[0].rfind("Update Problem :", 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find(":" + script), std::string::npos) << "the whole script as given";
    EXPECT_FALSE(conn.ErrorMessage.empty());

    // A bound statement is logged with its placeholders, never its values.
    EXPECT_FALSE(run.ExecStatement("INSERT INTO Missing VALUES (?)", {"secret value"}));
    EXPECT_EQ(log.count("secret value"), 0u);
    EXPECT_EQ(log.count("INSERT INTO Missing VALUES (?)"), 1u);

    conn.Close();
    EXPECT_FALSE(run.ExecScript("INSERT INTO T VALUES (6)"));
    // The two lines are those of the failed script and the failed bound statement above.
    EXPECT_EQ(log.lines.size(), 2u) << "a closed connection runs and logs nothing";
}

TEST_P(UpgradeRunnerTest, ProbesIgnoreLetterCaseAndSeeTheirOwnChanges) {
    TDBUpgradeRunner run(conn);
    sql().exec("CREATE TABLE SCTH_Loger (Hotel_id INTEGER)");
    EXPECT_TRUE(run.TableExists("scth_loger"));
    EXPECT_FALSE(run.FieldExists("SCTH_Loger", "CancelID"));
    // A missing table gives false like a missing column, so callers needn't test for the table
    // first.
    EXPECT_FALSE(run.FieldExists("NoSuchTable", "CancelID"));

    EXPECT_TRUE(run.AddFieldWhenMissing("SCTH_Loger", "CancelId"));
    EXPECT_TRUE(run.FieldExists("SCTH_Loger", "CancelID")) << "the probe reads the table again after a change";
    // False means that nothing was added. The column exists already, and the empty log below shows
    // that this isn't treated as a failure.
    EXPECT_FALSE(run.AddFieldWhenMissing("SCTH_Loger", "CANCELID"));
    EXPECT_EQ(log.lines.size(), 0u);

    // A column the models do not know is a fault of the program.
    EXPECT_THROW(run.AddFieldWhenMissing("SCTH_Loger", "NoSuchColumn"), std::logic_error);
}

TEST_P(UpgradeRunnerTest, AddedColumnsComeFromTheModelAndTakeTablesWithRows) {
    TDBUpgradeRunner run(conn);
    sql().exec("CREATE TABLE Bills_a (Hotel_id INTEGER NOT NULL, Bill_id INTEGER NOT NULL)");
    // The row comes before the new columns, because a NOT NULL column can't be added to a filled
    // table unless a default supplies its value.
    sql().exec("INSERT INTO Bills_a VALUES (1, 7)");
    // Bill_dateH is not null without a default in the model: added with its type's zero.
    EXPECT_NE(run.AddColumnSql("Bills_a", "Bill_dateH").find("NOT NULL DEFAULT 0"), std::string::npos);
    EXPECT_TRUE(run.AddFieldWhenMissing("Bills_a", "Bill_dateH"));
    EXPECT_TRUE(run.AddFieldWhenMissing("Bills_a", "Last_Municipality_RequestId"));
    EXPECT_EQ(scalar("SELECT Bill_dateH FROM Bills_a").toInt(), 0);
    // An added column goes to the end of the table, so back() is Last_Municipality_RequestId, the
    // later of the two.
    EXPECT_EQ(sql().columns("Bills_a").back().type, db::ColumnType::VarChar);
    EXPECT_EQ(sql().columns("Bills_a").back().size, 200);
}

TEST_P(UpgradeRunnerTest, ListsAddFillAndSkipWhatIsThere) {
    TDBUpgradeRunner run(conn);
    sql().exec("CREATE TABLE Bills_b (Hotel_id INTEGER, Bill_id INTEGER, Last_Municipality_Id NUMERIC(19,4))");
    sql().exec("INSERT INTO Bills_b (Hotel_id, Bill_id, Last_Municipality_Id) VALUES (1, 1, 5)");
    Tupgradlist list;
    // The fill value is SQL text, which is why the string 'x' in the next entry carries its own
    // quotes. That entry also has a further statement to run, which sets Bill_id to 2.
    run.AddUpgradeEntry(list, "Bills_b", "Last_Municipality_Id", "0");
    run.AddUpgradeEntry(list, "Bills_b", "Last_Municipality_RequestId", "'x'", "UPDATE Bills_b SET Bill_id = 2");
    ASSERT_EQ(list.upgList.size(), 2u);
    EXPECT_EQ(list.upgList[1].Upgrade.rfind("Last_Municipality_RequestId VARCHAR(200)", 0), 0u);
    run.RunUpgradeList(list);
    // The entry's fill value 0 must not replace the 5, since filling belongs to columns that were
    // just added.
    EXPECT_EQ(scalar("SELECT Last_Municipality_Id FROM Bills_b").toInt(), 5) << "an existing column keeps its values";
    EXPECT_EQ(scalar("SELECT Last_Municipality_RequestId FROM Bills_b").toString(), "x");
    EXPECT_EQ(scalar("SELECT Bill_id FROM Bills_b").toInt(), 2);
    EXPECT_EQ(log.lines.size(), 0u);
}

TEST_P(UpgradeRunnerTest, KeysAreRebuiltKeepingRowsAndIndexes) {
    TDBUpgradeRunner run(conn);
    // Units without a key, and an index that already holds the key's first name.
    sql().exec("CREATE TABLE Units (Unit_id VARCHAR(15) NOT NULL, Name_a VARCHAR(20))");
    sql().exec("CREATE INDEX PK_Units ON Units (Unit_id)");
    EXPECT_EQ(run.GetPrimaryKeyName("Units"), "");
    EXPECT_TRUE(run.IndexNameExists("Units", "pk_units"));
    // With no key to drop, the call still returns a name for the next one. PK_Units is taken by
    // the index, so a 0 is put in after PK_.
    EXPECT_EQ(run.DropPrimaryKey("Units"), "PK_0Units");

    sql().exec(
        "CREATE TABLE Damages (Bill_id INTEGER NOT NULL, Damage_id SMALLINT NOT NULL, Cost INTEGER DEFAULT 4, "
        "PRIMARY KEY (Bill_id, Damage_id))");
    sql().exec("CREATE INDEX Damage_Key_3 ON Damages (Cost)");
    // Cost is left out and takes its default of 4, which is checked again after the rebuild.
    sql().exec("INSERT INTO Damages (Bill_id, Damage_id) VALUES (1, 1)");
    // The default gives the existing row hotel 1. Without a value there, the column couldn't
    // become part of the key.
    sql().exec("ALTER TABLE Damages ADD COLUMN Hotel_id INTEGER NOT NULL DEFAULT 1");
    EXPECT_FALSE(run.GetPrimaryKeyName("Damages").empty());

    const std::vector<std::string> key{"Hotel_id", "Bill_id", "Damage_id"};
    EXPECT_TRUE(run.SetPrimaryKey("Damages", key));
    EXPECT_EQ(run.PrimaryKeyColumns("Damages").size(), 3u);
    // The order of the key columns is part of the result, so Hotel_id must come first.
    EXPECT_TRUE(SameText(run.PrimaryKeyColumns("Damages")[0], "Hotel_id"));
    EXPECT_EQ(count("Damages", "Hotel_id = 1 AND Cost = 4"), 1);
    EXPECT_TRUE(run.IndexNameExists("Damages", "Damage_Key_3"));
    // Under the old key of bill and damage this row would clash with the first one. It is accepted
    // now, and its repetition is refused, so the new key is in force.
    sql().exec("INSERT INTO Damages (Hotel_id, Bill_id, Damage_id) VALUES (2, 1, 1)");  // another hotel's bill 1
    EXPECT_THROW(sql().exec("INSERT INTO Damages (Hotel_id, Bill_id, Damage_id) VALUES (2, 1, 1)"), db::Error);

    // An unchanged name shows that the second call left the key alone and didn't build a new one.
    const std::string before = run.GetPrimaryKeyName("Damages");
    EXPECT_TRUE(run.SetPrimaryKey("Damages", key)) << "the same key again changes nothing";
    EXPECT_EQ(run.GetPrimaryKeyName("Damages"), before);
    EXPECT_EQ(log.lines.size(), 0u) << log.all();
}

TEST_P(UpgradeRunnerTest, CopyTakesColumnsByNameAndSkipsRefusedRows) {
    TDBUpgradeRunner run(conn);
    sql().exec("CREATE TABLE Src (A INTEGER, Extra VARCHAR(5), B VARCHAR(10), Late INTEGER)");
    sql().exec("CREATE TABLE Dst (B VARCHAR(10), A INTEGER PRIMARY KEY, C INTEGER DEFAULT 9)");
    // This row is gone after the copy, where the count is 2 with A = 1 and A = 2: a copy replaces
    // what the destination held.
    sql().exec("INSERT INTO Dst (A) VALUES (100)");
    sql().exec("INSERT INTO Src VALUES (1, 'x', 'one', 5), (1, 'y', 'dup', 6), (2, 'z', 'two', 7)");
    RecordingProgress progress;
    TDBUpgradeRunner withProgress(conn, &progress);
    // Source and destination are the same connection here, so reading Src and writing Dst have to
    // work side by side.
    withProgress.CopyTableFromAccess(&conn, conn, "Dst", "Src");
    // Positions 0 to 2 of the destination take the source's A, Extra and B by name: Extra has no
    // place, Late lies beyond the destination's width, C keeps its default; the second A = 1 is
    // refused and skipped.
    EXPECT_EQ(count("Dst"), 2);
    EXPECT_EQ(count("Dst", "A = 1 AND B = 'one' AND C = 9"), 1);
    EXPECT_EQ(count("Dst", "A = 2 AND B = 'two'"), 1);
    // The progress counts source rows, not copied ones: it reaches 3 although one row is refused
    // and two arrive.
    EXPECT_EQ(progress.max, 3);
    EXPECT_EQ(progress.position, 3);
    EXPECT_EQ(log.count("Migration process completed"), 1u);

    // A successful copy replaces the old rows, so the two from the first run must still be there
    // after this failed one.
    run.CopyTableFromAccess(&conn, conn, "Dst", "NoSuchTable");
    EXPECT_EQ(count("Dst"), 2) << "a failed copy is rolled back";
    EXPECT_EQ(log.count("Filling table Dst Failled"), 1u);
    EXPECT_EQ(log.count("Rollingback completed"), 1u);
}

// ---- Data repairs ----

class UpgradeRepairTest : public UpgradeDbTest {
protected:
    UpgradeRepairTest() { createCompanySchema(sql()); }
    // Bill_dateH starts at 0, which lets the Hijri test see that the repair filled it.
    void bill(int hotel, int billId, bool checkedOut) {
        sql().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out) "
            "VALUES (?, ?, 20240101, 0, 1, ?)",
            {hotel, billId, checkedOut});
    }
    // Date_inH and Date_out aren't set here; a test that needs them updates the rows afterwards.
    void row(int hotel, int billId, int rowId, bool checkedOut, int dateIn = 20240101) {
        sql().exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Checked_out, Date_in) "
            "VALUES (?, ?, ?, 1, ?, ?)",
            {hotel, billId, rowId, checkedOut, dateIn});
    }
    // Hotel, bill and row are needed together, because bill 10 exists in two hotels below.
    bool closed(int hotel, int billId, int rowId) {
        return scalar("SELECT Checked_out FROM Bills_b WHERE Hotel_id = ? AND Bill_id = ? AND Row_id = ?",
                      {hotel, billId, rowId})
                   .toInt() != 0;
    }
};

TEST_P(UpgradeRepairTest, OpenBillsGetTheirLastStayRowBack) {
    bill(1, 10, false);  // rows 1 and 2 closed: row 2 reopens
    row(1, 10, 1, true);
    row(1, 10, 2, true);
    bill(1, 11, false);  // row 1 closed, row 2 open: nothing changes
    row(1, 11, 1, true);
    row(1, 11, 2, false);
    bill(2, 10, true);  // the same bill number in a closed bill of another hotel
    row(2, 10, 1, true);
    row(2, 10, 3, true);
    TDBUpgradeRunner run(conn);
    // A bill that is open but has no open row gets the row with its highest Row_id reopened.
    // Matching by Bill_id alone would mix up the two bills numbered 10 and could reopen row 3 in
    // hotel 2.
    RepairOpenBillRows(run);
    EXPECT_TRUE(closed(1, 10, 1));
    EXPECT_FALSE(closed(1, 10, 2));
    EXPECT_TRUE(closed(1, 11, 1));
    EXPECT_FALSE(closed(1, 11, 2));
    EXPECT_TRUE(closed(2, 10, 1));
    EXPECT_TRUE(closed(2, 10, 3));
}

TEST_P(UpgradeRepairTest, HijriTwinsFollowTheirDates) {
    const int gregorian = 20240315;
    // The conversion works in both directions, which row 3 relies on: it holds the Hijri date, so
    // its twin has to be the Gregorian one.
    const int hijri = SwitchCalendarDate(gregorian);
    bill(1, 1, false);
    row(1, 1, 1, false, gregorian);
    row(1, 1, 2, false, 0);
    row(1, 1, 3, false, hijri);
    // The 77 must be overwritten even where the date is 0, and a Date_out that is no date must
    // give a twin of 0 in the three rows.
    sql().exec("UPDATE Bills_b SET Date_inH = 77, Date_out = 5");  // stale twins; 5 is no date
    sql().exec("DROP TABLE Damages");                              // a table that fails ends only its own pass
    TDBUpgradeRunner run(conn);
    FillHijriDates(run);
    auto twin = [&](int r) { return scalar("SELECT Date_inH FROM Bills_b WHERE Row_id = ?", {r}).toInt(); };
    EXPECT_EQ(twin(1), hijri);
    EXPECT_EQ(twin(2), 0);
    EXPECT_EQ(twin(3), gregorian);
    EXPECT_EQ(count("Bills_b", "Date_outH = 0"), 3);
    EXPECT_EQ(scalar("SELECT Bill_dateH FROM Bills_a").toInt(), SwitchCalendarDate(20240101));
    // One line names the dropped table, while the checks above show that Bills_a and Bills_b were
    // still filled.
    EXPECT_EQ(log.count("FillHijriDates: Damages"), 1u);
}

TEST_P(UpgradeRepairTest, ListItemsAreAddedAfterEachHotelsLastItem) {
    // Both hotels start with item 7 in list 5, so numbering has to go on at 8 in each of them.
    for (int hotel : {1, 2}) {
        sql().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (?, ?)", {hotel, "H" + std::to_string(hotel)});
        sql().exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (?, 5, 7, 'x', 'x')",
                   {hotel});
    }
    // @Hotel_id and @Item_Id are filled in by the repair for each hotel and item, while the
    // question marks take the bound names.
    std::vector<db::Statement> script;
    for (int i = 0; i < 20; ++i)
        script.push_back(
            {"INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) "
             "VALUES (@Hotel_id, 5, @Item_Id, ?, ?)",
             {"s" + std::to_string(i), "s"}});
    TDBUpgradeRunner run(conn);
    AddListItemsPerHotel(run, script, 5);
    for (int hotel : {1, 2}) {
        // One old item and 20 new ones make 21. The new ones run from s0 as item 8 to s19 as item
        // 27, in script order.
        EXPECT_EQ(count("Lists", "Hotel_id = ? AND List_Id = 5", {hotel}), 21);
        EXPECT_EQ(scalar("SELECT MIN(Item_Id) FROM Lists WHERE Hotel_id = ? AND Name_e = 's'", {hotel}).toInt(), 8);
        EXPECT_EQ(scalar("SELECT Name_a FROM Lists WHERE Hotel_id = ? AND Item_Id = 27", {hotel}).toString(), "s19");
    }
    sql().exec("DELETE FROM Hotels");
    AddListItemsPerHotel(run, script, 5);
    // The items of the first run stay, 21 for each of two hotels, and the second run adds none.
    EXPECT_EQ(count("Lists"), 42) << "no hotel, no items";
    EXPECT_EQ(log.lines.size(), 0u) << log.all();
}

// Each suite needs an instantiation of its own, as its tests would not run otherwise.
VW_INSTANTIATE_ENGINES(UpgradeRunnerTest);
VW_INSTANTIATE_ENGINES(UpgradeRepairTest);

}  // namespace
