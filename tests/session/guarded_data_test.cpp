/*
 * Drives a guarded data set through inserts, edits and deletes and checks which of them go
 * through. The in-memory tests open the rows of unitRows(), set up the session or the data set's
 * own properties, and let tryChanges attempt the three changes. The last fixture does the same
 * against real tables, where a query over related rows decides. A refusal shows in two places: the
 * handler stops before its flag is set, and a text may appear in ts().messages(). Those texts pile
 * up in the shared session, so loops over several cases call clearSent() first.
 */
#include "session/guarded_data.h"

#include <gtest/gtest.h>

#include "platform/web/user_error.h"
#include "session/session_data.h"
#include "session_test_fixture.h"

using testsupport::TestDatabase;

namespace {

constexpr const char* kRefused = "You do not have permission to do this task";

TzSecUsersFormPreviliges screenRights(const char* key, bool add, bool edit, bool del) {
    return TzSecUsersFormPreviliges{key, "", "", true, add, edit, del};
}

db::ColumnInfo column(const char* name, db::ColumnType type) {
    db::ColumnInfo c;
    c.name = name;
    c.type = type;
    return c;
}

// Row 101 is unposted with a rate of 100; row 102 is posted and has a null rate. The posting cases
// and the column sums both rely on this contrast.
db::Recordset unitRows() {
    return db::Recordset({column("Unit_id", db::ColumnType::VarChar), column("Posted", db::ColumnType::SmallInt),
                          column("Rate", db::ColumnType::Money)},
                         {{"101", 0, db::Currency::fromInt(100)}, {"102", 1, db::Variant()}});
}

class GuardedDataTest : public ::testing::Test, public sessiontest::SessionHost {
protected:
    GuardedDataTest() : SessionHost(std::nullopt) {}

    struct Outcome {
        // A flag is set only as the last statement of its handler, so one still false means that
        // some step before it was refused.
        bool inserted = false, edited = false, deleted = false;
        bool operator==(const Outcome&) const = default;
    };
    // Inserts, edits and deletes a row, each in a handler of its own as the browser's events would.
    Outcome tryChanges(Tx60DataSetBase& ds) {
        Outcome o;
        ts().run([&] {
            ds.append();
            ds.setField("Unit_id", "103");
            ds.post();
            o.inserted = true;
        });
        // A refused post leaves the row in its editing state, which has to be dropped before the
        // next handler starts.
        if (ds.editing()) ds.cancel();
        ts().run([&] {
            // Going to the first row fixes which row is changed, wherever the insert left the
            // cursor. A case can therefore choose the row by sorting.
            ds.first();
            ds.edit();
            ds.setField("Rate", db::Currency::fromInt(5));
            ds.post();
            o.edited = true;
        });
        if (ds.editing()) ds.cancel();
        ts().run([&] {
            ds.first();
            ds.remove();
            o.deleted = true;
        });
        return o;
    }
};

}  // namespace

TEST_F(GuardedDataTest, TheSessionsLoginAndScreenPermissionsDecideEveryChange) {
    // Without a login everything is refused, with or without a screen key. After login, an empty
    // key or a screen absent from the rights list allows everything, while the key "Units" is
    // refused although its rights grant all three.
    struct Case {
        const char* what;
        bool loggedIn;
        const char* screenKey;
        std::vector<TzSecUsersFormPreviliges> rights;
        Outcome expected;
    } cases[] = {
        {"before login", false, "", {}, {false, false, false}},
        {"before login, screen", false, "Units_List", {}, {false, false, false}},
        {"logged in, no screen", true, "", {screenRights("Units_List", false, false, false)}, {true, true, true}},
        {"edit right only", true, "Units_List", {screenRights("Units_List", false, true, false)}, {false, true, false}},
        {"add and delete", true, "Units_List", {screenRights("Units_List", true, false, true)}, {true, false, true}},
        {"screen not listed", true, "Unit_Edit", {screenRights("Units_List", false, false, false)}, {true, true, true}},
        {"screen not registered", true, "Units", {screenRights("Units", true, true, true)}, {false, false, false}},
    };
    for (const Case& c : cases) {
        m().LoggedIn = c.loggedIn;
        m().Permissions = c.rights;
        ts().clearSent();
        Tx60ADODataSet ds;
        ds._ScreenKey = c.screenKey;
        ds.open(unitRows());
        const Outcome got = tryChanges(ds);
        EXPECT_EQ(got, c.expected) << c.what;
        // Each refused change is expected to send exactly one text: with only the edit right, the
        // insert and the delete fail, so 1 + 0 + 1 gives two.
        const int refused = !c.expected.inserted + !c.expected.edited + !c.expected.deleted;
        EXPECT_EQ(ts().messages(), std::vector<std::string>(refused, kRefused)) << c.what;
    }

    // The query carries the same guards.
    m().LoggedIn = false;
    Tx60AdoQuery q;
    q.open(unitRows());
    EXPECT_EQ(tryChanges(q), Outcome{});
}

TEST_F(GuardedDataTest, PostIsCheckedAgainAndTheOwnEventsRunAfterTheGuards) {
    m().LoggedIn = true;
    m().Permissions = {screenRights("Units_List", true, true, true)};
    Tx60ADODataSet ds;
    ds._ScreenKey = "Units_List";
    ds.open(unitRows());
    int ownEdits = 0;
    ds.beforeEdit = [&](web::DataSet&) { ++ownEdits; };

    ts().run([&] { ds.edit(); });
    EXPECT_EQ(ds.state(), web::DataState::Edit);
    // The edit right is withdrawn while the row is already being edited, so the post must be
    // refused on the rights as they are now.
    m().Permissions = {screenRights("Units_List", true, false, true)};
    ts().run([&] { ds.post(); });
    EXPECT_EQ(ds.state(), web::DataState::Edit);
    ds.cancel();
    ts().run([&] { ds.edit(); });
    EXPECT_EQ(ds.state(), web::DataState::Browse);
    // The second edit was refused before the data set's own handler ran, so only the first one is
    // counted.
    EXPECT_EQ(ownEdits, 1);
    EXPECT_EQ(ts().messages(), std::vector<std::string>(2, kRefused));
}

// No screen key is set here, so the session's screen rights play no part and each refusal comes
// from the property under test.
TEST_F(GuardedDataTest, OwnPropertiesRefuseSilentlyOrWithTheirTexts) {
    m().LoggedIn = true;
    struct Case {
        const char* what;
        std::function<void(Tx60ADODataSet&)> setUp;
        Outcome expected;
        std::vector<std::string> boxes;
    } cases[] = {
        {"defaults", [](Tx60ADODataSet&) {}, {true, true, true}, {}},
        {"no adding", [](Tx60ADODataSet& d) { d._AllowAdd = false; }, {false, true, true}, {}},
        {"no deleting", [](Tx60ADODataSet& d) { d._AllowDel = false; }, {true, true, false}, {}},
        {"read-only", [](Tx60ADODataSet& d) { d.ReadOnly = true; }, {false, false, false}, {}},
        {"component without edit right",
         [](Tx60ADODataSet& d) {
             d._Security = std::make_shared<Tx60Security>("frmUnits");
             d._Security->ShowError = true;
             d._Security->SetRights(true, true, false, true);
         },
         {true, false, true},
         {"Sorry, you don't have Edit permission."}},
        // Sorted first, the posted row is the one edited and deleted.
        {"posted row",
         [](Tx60ADODataSet& d) {
             d._PostedField = "Posted";
             // Passing false sorts descending, so 102 with Posted 1 comes ahead of 101 with Posted
             // 0.
             d.sort("Posted", false);
         },
         {true, false, false},
         {"Can't edit or delete record because it is posted.", "Can't edit or delete record because it is posted."}},
        {"posted row, own text",
         [](Tx60ADODataSet& d) {
             d._PostedField = "Posted";
             d._PostedMsg_e = "Voucher is posted.";
             d.sort("Posted", false);
         },
         {true, false, false},
         {"Voucher is posted.", "Voucher is posted."}},
    };
    for (const Case& c : cases) {
        ts().clearSent();
        Tx60ADODataSet ds;
        ds.open(unitRows());
        // The set-up runs after opening because some cases sort the loaded rows.
        c.setUp(ds);
        EXPECT_EQ(tryChanges(ds), c.expected) << c.what;
        EXPECT_EQ(ts().messages(), c.boxes) << c.what;
    }

    // A component can take a screen's rights from the session.
    m().Permissions = {screenRights("Units_List", true, false, true)};
    Tx60Security sec;
    sec.ReadScreenPermissions(m(), "Units_List");
    EXPECT_TRUE(sec.CanOpen());
    EXPECT_TRUE(sec.CanAdd());
    EXPECT_FALSE(sec.CanEdit());
    EXPECT_TRUE(sec.CanDel());
}

TEST_F(GuardedDataTest, SqlPartsAndColumnSums) {
    Tx60ADODataSet ds;
    ds.CommandText = "Select * From Units";
    ds._SQLWhere = "Hotel_id = 1";
    ds.BuildSQL();  // no select part: the text stays
    EXPECT_EQ(ds.CommandText, "Select * From Units");
    ds._SQLSelect = "Select * From Units";
    // A blank condition counts as none, so no Where appears in the result.
    ds._SQLWhere = " ";
    ds._SQLOrder = "Unit_id";
    ds.BuildSQL();
    EXPECT_EQ(ds.CommandText, "Select * From Units Order By Unit_id");
    ds._SQLWhere = "Hotel_id = ?";
    // The text is rebuilt from the parts on each call, so the condition lands before the Order By
    // that was already there.
    ds.BuildSQL();
    EXPECT_EQ(ds.CommandText, "Select * From Units Where Hotel_id = ? Order By Unit_id");

    ds.open(unitRows());
    ds.last();
    EXPECT_DOUBLE_EQ(ds.CalcFieldSum("Rate"), 100.0);  // the null counts 0
    EXPECT_DOUBLE_EQ(ds.CalcFieldSum("Posted"), 1.0);
    EXPECT_DOUBLE_EQ(ds.CalcFieldSum("NoSuchField"), 0.0);
    // Counted from zero, 1 is the second and last row: summing has left the cursor where last()
    // put it.
    EXPECT_EQ(ds.recNo(), 1u);
}

class GuardedDataDbTest : public GuardedDataTest, public ::testing::WithParamInterface<std::string> {
protected:
    GuardedDataDbTest() : tdb_(GetParam()) {
        tdb_.conn().exec("CREATE TABLE Units (Unit_id VARCHAR(10), Rate NUMERIC(19,4))");
        tdb_.conn().exec("CREATE TABLE Bills (Bill_id INTEGER, Unit_id VARCHAR(10))");
        tdb_.conn().exec("INSERT INTO Units VALUES ('101', 100), ('102', 200)");
        // Only unit 101 has a bill, so the related-rows check must stop changes to 101 and let 102
        // go.
        tdb_.conn().exec("INSERT INTO Bills VALUES (1, '101')");
        connectTo(tdb_);
        // Without a login every change would be refused before the related rows mattered.
        m().LoggedIn = true;
    }
    // The session lets its connection go before the database does.
    ~GuardedDataDbTest() override { m().Conn.Close(); }

    // Tries to delete the unit's row; true when it went.
    bool deleteUnit(Tx60ADODataSet& ds, const char* unit) {
        bool deleted = false;
        ts().run([&] {
            ds.locate("Unit_id", unit);
            ds.remove();
            deleted = true;
        });
        return deleted;
    }

    // This member is destroyed after the destructor's body but before the base classes, hence the
    // explicit close there.
    TestDatabase tdb_;
};

TEST_P(GuardedDataDbTest, RelatedRowsStopEditsAndDeletes) {
    Tx60ADODataSet ds;
    ds.OwnerName = "frmUnits";
    ts().run([&] { OpenMainDataSet(m(), ds, "dsUnits", "SELECT * FROM Units ORDER BY Unit_id", {}, false); });
    ASSERT_EQ(ds.recordCount(), 2u);
    ds._CheckMode = cm_All;
    ds._CheckFields = "Unit_id";
    ds._CheckTable = "Units";
    ds._CheckSQL = "Select 1 From Bills Where Bills.Unit_id = Units.Unit_id";

    const std::string related = "Can't edit or delete current record because there is related data exists.";
    EXPECT_FALSE(deleteUnit(ds, "101"));
    ts().run([&] { ds.edit(); });
    EXPECT_EQ(ds.state(), web::DataState::Browse);
    EXPECT_TRUE(deleteUnit(ds, "102"));
    EXPECT_EQ(ts().messages(), (std::vector<std::string>{related, related}));

    // A check that cannot be made refuses as well.
    ts().clearSent();
    ds._CheckSQL = "";
    EXPECT_FALSE(deleteUnit(ds, "101"));
    ds._CheckSQL = "Select 1 From NoSuchTable";
    EXPECT_FALSE(deleteUnit(ds, "101"));
    // In this mode deletes are not checked, so the query that still cannot run no longer stands in
    // the way and no third text is sent.
    ds._CheckMode = cm_Edit;
    EXPECT_TRUE(deleteUnit(ds, "101"));
    const auto boxes = ts().messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "frmUnits.dsUnits.CheckSQL : not specified !.");
    // Searching backwards from position 0 tests only the prefix; the rest is left open and printed
    // on failure.
    EXPECT_EQ(boxes[1].rfind("frmUnits.dsUnits: ", 0), 0u) << boxes[1];
}

VW_INSTANTIATE_ENGINES(GuardedDataDbTest);
