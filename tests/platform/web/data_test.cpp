/*
 * Exercises the web data set, the grid and edit bound to it, the money formats and the reading of
 * limited lists. The data set tests drive a web::DataSet directly, over the three rows of units()
 * or an in-memory SQLite table. The grid tests open TUnits in a TestSession through unitsModule(),
 * fire browser events at its controls and check both the data set and the JSON properties that
 * come back. The WebListRows tests take a database name as parameter and compare what readListRows
 * holds with what the whole filter matches, including how a data set opened on such a list sorts.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "platform/db/connection.h"
#include "platform/web/testing.h"
#include "platform/web/web.h"
#include "support/test_db.h"
#include "web_test_helpers.h"

namespace {

using web::Json;
using webtest::propsOf;

// The stored order 101, b102, A103 differs from the order by any of the first three columns, so a
// sort on them visibly moves rows. The ids mix letter case, one date is null, and only A103 has
// status 3, which the grid's row style looks for.
db::Recordset units() {
    using db::ColumnType;
    auto col = [](const char* name, ColumnType type) {
        db::ColumnInfo c;
        c.name = name;
        c.type = type;
        return c;
    };
    std::vector<db::ColumnInfo> cols{col("Unit_ID", ColumnType::VarChar), col("Rate", ColumnType::Money),
                                     col("Date_in", ColumnType::Integer), col("Status_id", ColumnType::SmallInt)};
    // fromUnits counts ten-thousandths: 1500000 is 150 and 2255000 is 225.50, while fromInt takes
    // whole amounts. Dates are integers in the form yyyymmdd.
    std::vector<std::vector<db::Variant>> rows{
        {"101", db::Currency::fromUnits(1500000), 20240301, 0},
        {"b102", db::Currency::fromInt(90), 20240215, 1},
        {"A103", db::Currency::fromUnits(2255000), db::Variant(), 3},
    };
    return db::Recordset(std::move(cols), std::move(rows));
}

// The trail records the order in which the events run, and one comparison at the end checks an
// insert, an update and a delete together.
TEST(WebDataSet, EditStatesRunTheirEventsAndApply) {
    web::DataSet ds;
    std::vector<std::string> trail;
    ds.beforeInsert = [&](web::DataSet&) { trail.push_back("beforeInsert"); };
    // Fills a default into the new row; it is read back below before anything is posted.
    ds.onNewRecord = [&](web::DataSet& d) { d.setField("Status_id", 0); };
    ds.beforePost = [&](web::DataSet&) { trail.push_back("beforePost"); };
    // An update reads the value from before the edit through oldValue and the new one through
    // field. In a delete the row is still current here, so its id can be read.
    ds.onApply = [&](web::DataSet& d, web::UpdateKind k) {
        trail.push_back(k == web::UpdateKind::Insert ? "apply insert " + d.field("Unit_ID").toString()
                        : k == web::UpdateKind::Update
                            ? "apply update " + d.oldValue("Rate").toString() + "->" + d.field("Rate").toString()
                            : "apply delete " + d.field("Unit_ID").toString());
    };
    ds.afterPost = [&](web::DataSet&) { trail.push_back("afterPost"); };
    ds.open(units());

    ds.append();
    EXPECT_EQ(ds.state(), web::DataState::Insert);
    EXPECT_EQ(ds.field("Status_id").toInt(), 0);
    ds.setField("Unit_ID", "104");
    ds.post();
    EXPECT_EQ(ds.recordCount(), 4u);
    // The appended row goes to the end: after the indexes 0 to 2 of units() it is 3.
    EXPECT_EQ(ds.recNo(), 3u);

    ds.moveTo(0);
    ds.edit();
    ds.setField("Rate", db::Currency::fromInt(200));
    ds.post();
    EXPECT_EQ(ds.field("Rate").toCurrency(), db::Currency::fromInt(200));

    ds.moveTo(1);
    ds.remove();
    EXPECT_EQ(ds.recordCount(), 3u);
    // With b102 gone from index 1 the row after it moves up and becomes current.
    EXPECT_EQ(ds.field("Unit_ID").toString(), "A103");

    // An edit of an existing row runs no beforeInsert, and the delete reaches onApply without
    // beforePost or afterPost.
    EXPECT_EQ(trail,
              (std::vector<std::string>{"beforeInsert", "beforePost", "apply insert 104", "afterPost", "beforePost",
                                        "apply update 150->200", "afterPost", "apply delete b102"}));
}

// An exception from a hook passes through to the caller. Thrown in beforeEdit it keeps the data
// set in Browse; thrown in onApply it leaves the edit open, or the row undeleted.
TEST(WebDataSet, RefusalsLeaveTheDataSetAsItWas) {
    web::DataSet ds;
    ds.open(units());
    ds.beforeEdit = [](web::DataSet&) { throw web::UserError("You do not have permission to do this task", ""); };
    EXPECT_THROW(ds.edit(), web::UserError);
    EXPECT_EQ(ds.state(), web::DataState::Browse);

    // The permission hook has to go first, or edit() would throw before the post could reach
    // onApply.
    ds.beforeEdit = nullptr;
    ds.onApply = [](web::DataSet&, web::UpdateKind) { throw db::Error("constraint failed"); };
    ds.edit();
    ds.setField("Unit_ID", "999");
    EXPECT_THROW(ds.post(), db::Error);
    // Still editing with the typed value, so the user can correct it or cancel.
    EXPECT_EQ(ds.state(), web::DataState::Edit);
    EXPECT_EQ(ds.field("Unit_ID").toString(), "999");
    ds.cancel();
    EXPECT_EQ(ds.field("Unit_ID").toString(), "101");
    // A delete is applied before the row leaves the data set, so the failing onApply keeps all
    // three rows.
    EXPECT_THROW(ds.remove(), db::Error);
    EXPECT_EQ(ds.recordCount(), 3u);
}

TEST(WebDataSet, SortKeepsTheCurrentRecordAndLocateIgnoresCase) {
    web::DataSet ds;
    ds.open(units());
    ds.moveTo(1);  // b102
    // The order becomes 101, A103, b102, so the cursor follows b102 from index 1 to index 2.
    ds.sort("Unit_ID");
    EXPECT_EQ(ds.field("Unit_ID").toString(), "b102");
    EXPECT_EQ(ds.value(0, 0).toString(), "101");
    EXPECT_EQ(ds.value(1, 0).toString(), "A103");
    ds.sort("rate", false);  // money by value, field names without regard to case
    EXPECT_EQ(ds.value(0, 0).toString(), "A103");
    EXPECT_EQ(ds.value(2, 0).toString(), "b102");
    // The order is now A103 (null), b102 (20240215), 101 (20240301), which is why locate finds
    // b102 at index 1 below.
    ds.sort("Date_in");  // nulls first
    EXPECT_EQ(ds.value(0, 0).toString(), "A103");
    EXPECT_TRUE(ds.locate("unit_id", "B102"));
    EXPECT_EQ(ds.recNo(), 1u);
    // A search that finds nothing returns false and leaves the cursor where it was.
    EXPECT_FALSE(ds.locate("Unit_ID", "none"));
    EXPECT_EQ(ds.recNo(), 1u);

    int visited = 0;
    for (ds.first(); !ds.eof(); ds.next()) ++visited;
    EXPECT_EQ(visited, 3);
}

// The refresh runs the statement again with the value bound at open: the new 103 of hotel 1
// appears, while 201 of hotel 2 stays out.
TEST(WebDataSet, OpensOnAQueryWithBoundValuesAndRefreshes) {
    auto conn = db::openSqlite(":memory:");
    conn->exec("CREATE TABLE Units (Unit_ID VARCHAR(10), Hotel_ID INTEGER)");
    conn->exec("INSERT INTO Units VALUES ('101', 1), ('102', 1), ('201', 2)");
    web::DataSet ds;
    ds.open(*conn, "SELECT Unit_ID FROM Units WHERE Hotel_ID = ? ORDER BY Unit_ID", {1});
    EXPECT_EQ(ds.recordCount(), 2u);
    conn->exec("INSERT INTO Units VALUES ('103', 1)");
    ds.last();
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 3u);
}

// A new login closes the session's connection and makes another; a data set opened before it
// must not reach the old one.
TEST(WebDataSet, RefreshWithoutItsConnectionThrowsAndKeepsTheRows) {
    // The connection is lost in two ways: closed while its object still exists, and destroyed
    // outright, where the data set may not even touch the object it was opened on. Both must end
    // in the same error.
    for (const bool destroyed : {false, true}) {
        auto conn = db::openSqlite(":memory:");
        conn->exec("CREATE TABLE Units (Unit_ID VARCHAR(10))");
        conn->exec("INSERT INTO Units VALUES ('101'), ('102')");
        web::DataSet ds;
        ds.open(*conn, "SELECT Unit_ID FROM Units ORDER BY Unit_ID");
        ds.last();
        if (destroyed)
            conn.reset();
        else
            conn->close();
        try {
            ds.refresh();
            // Reached only if refresh() returns normally; it records the failure but lets the
            // checks after the try block run.
            ADD_FAILURE() << "refresh went on, destroyed " << destroyed;
        } catch (const db::Error& e) {
            EXPECT_STREQ(e.what(), "Connection is closed");
        }
        EXPECT_EQ(ds.recordCount(), 2u);
        // The cursor survives as well: last() had put it on 102.
        EXPECT_EQ(ds.field("Unit_ID").toString(), "102");
    }
}

// A form with a grid and a data-aware edit on one data set.
class TUnits : public web::Form {
public:
    web::DataSet ds;
    web::Grid& grid = add<web::Grid>("G");
    web::Edit& edUnit = add<web::Edit>("edUnit");
    // The unit under the cursor at each afterScroll, in order.
    std::vector<std::string> scrolls;
    // Read by beforeEdit at the time of the call, so a test can withdraw and restore the
    // permission while the form is open.
    bool canEdit = true;

    TUnits() {
        ds.afterScroll = [this](web::DataSet& d) { scrolls.push_back(d.field("Unit_ID").toString()); };
        ds.beforeEdit = [this](web::DataSet&) {
            if (!canEdit) throw web::UserError("You do not have permission to do this task", "");
        };
        ds.open(units());
        grid.setDataSet(ds);
        grid.addColumn("Unit_ID", "Unit", 80);
        grid.addColumn("Rate", "Rate");
        grid.addColumn("Date_in", "Check In").setFormat(web::fmt::date());
        grid.setSortable(true).setEditable(true);
        // The style goes by the row being drawn, not the current record: column 3 is Status_id,
        // read at the given row. Status 3 gives maroon; other rows get a default style, which is
        // sent as null.
        grid.onRowStyle = [](const web::DataSet& d, std::size_t row) {
            return d.value(row, 3).toInt() == 3 ? web::RowStyle{"maroon", "white", true} : web::RowStyle{};
        };
        edUnit.bind(ds, "Unit_ID");
    }
};

// Shows the form as the session starts and returns a null module, since these tests need nothing
// but the form.
web::ModuleFactory unitsModule() {
    return [](web::WebSession&) {
        web::create<TUnits>().show();
        return std::unique_ptr<web::SessionModule>();
    };
}

TEST(WebGrid, RowsAreSentFormattedWithStylesAndTheCurrentRow) {
    web::TestSession ts(unitsModule());
    Json form;
    // Picks the operation that carries the whole form out of everything sent so far; its children
    // stand in the order they were added, the grid at 0 and the edit at 1.
    for (auto& op : ts.sent())
        if (op["op"] == "form") form = op["form"];
    Json grid = form["children"][0]["props"];
    EXPECT_EQ(grid["rows"][0], (Json::array({"101", "150.00", "2024/03/01"})));
    EXPECT_EQ(grid["rows"][2], (Json::array({"A103", "225.50", ""})));
    EXPECT_EQ(grid["columns"][1]["align"], "right");
    EXPECT_EQ(grid["styles"][2], (Json{{"bg", "maroon"}, {"fg", "white"}, {"bold", true}}));
    EXPECT_TRUE(grid["styles"][0].is_null());
    EXPECT_EQ(grid["row"], 0);
    EXPECT_EQ(form["children"][1]["props"]["text"], "101");
}

// Money reads to the halala with both decimals and its thousands, however it left the database.
TEST(WebFormats, MoneyReadsToTheHalalaWithItsThousands) {
    // The amounts cover grouping, a sign, rounding up across a whole number (299.9996 to 300.00),
    // plain floating-point and integer values, and null, which reads as empty text.
    const std::pair<db::Variant, const char*> cases[] = {
        {db::Currency::fromInt(103020), "103,020.00"},
        {*db::Currency::parse("333.33"), "333.33"},
        {*db::Currency::parse("-1234.5"), "-1,234.50"},
        {*db::Currency::parse("299.9996"), "300.00"},
        {db::Variant(150.5), "150.50"},
        {db::Variant(std::int64_t{300}), "300.00"},
        {db::Variant(), ""},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(web::fmt::money()(value), text) << text;
    // Half a halala rounds up rather than being cut off.
    EXPECT_EQ(web::fmt::moneyText(*db::Currency::parse("0.005")), "0.01");
}

TEST(WebGrid, ClickMovesTheCursorAndBoundEditsFollow) {
    web::TestSession ts(unitsModule());
    auto& f = ts.form<TUnits>();
    // Drops whatever was recorded while the form opened, so only the click's own scroll is
    // compared.
    f.scrolls.clear();
    Json answer = ts.fire(f.grid, "click", {{"row", 2}});
    EXPECT_EQ(f.ds.recNo(), 2u);
    EXPECT_EQ(f.scrolls, std::vector<std::string>{"A103"});
    EXPECT_EQ(propsOf(answer, f.edUnit.id())["text"], "A103");
    // Only the cursor moved: the rows are not sent again.
    EXPECT_FALSE(propsOf(answer, f.grid.id()).contains("rows"));
    EXPECT_EQ(propsOf(answer, f.grid.id())["row"], 2);
}

TEST(WebGrid, HeaderClickSortsAndTogglesTheDirection) {
    web::TestSession ts(unitsModule());
    auto& f = ts.form<TUnits>();
    ts.fire(f.grid, "sort", {{"field", "Rate"}});
    // The first click sorts ascending; the second on the same field turns it around, which brings
    // the highest rate, 225.50 of A103, to the top.
    Json answer = ts.fire(f.grid, "sort", {{"field", "Rate"}});
    auto& props = propsOf(answer, f.grid.id());
    EXPECT_EQ(props["sort"], (Json{{"field", "Rate"}, {"asc", false}}));
    EXPECT_EQ(props["rows"][0][0], "A103");
}

TEST(WebGrid, CellEditsPostThroughTheDataSetChecks) {
    web::TestSession ts(unitsModule());
    auto& f = ts.form<TUnits>();
    std::vector<std::string> applied;
    f.ds.onApply = [&](web::DataSet& d, web::UpdateKind) { applied.push_back(d.field("Rate").toString()); };

    // Row 1 is b102. The typed text becomes money, 95.5 or 955000 units, and the cell is posted at
    // once, so the data set is back in Browse afterwards.
    ts.fire(f.grid, "cell", {{"row", 1}, {"field", "Rate"}, {"value", "95.5"}});
    EXPECT_EQ(applied, std::vector<std::string>{"95.5"});
    EXPECT_EQ(f.ds.field("Rate").toCurrency(), db::Currency::fromUnits(955000));
    EXPECT_EQ(f.ds.state(), web::DataState::Browse);

    f.canEdit = false;
    Json answer = ts.fire(f.grid, "cell", {{"row", 1}, {"field", "Rate"}, {"value", "1"}});
    // An ASSERT, because the next line indexes the first message.
    ASSERT_EQ(ts.messages().size(), 1u);
    EXPECT_EQ(ts.messages()[0], "You do not have permission to do this task");
    EXPECT_EQ(applied.size(), 1u);
    // The grid shows the stored value again.
    EXPECT_EQ(propsOf(answer, f.grid.id())["rows"][1][1], "95.50");

    f.canEdit = true;
    // Editing is allowed again, but the text is no amount: nothing reaches onApply and no
    // half-done edit stays open.
    ts.fire(f.grid, "cell", {{"row", 1}, {"field", "Rate"}, {"value", "abc"}});
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(f.ds.state(), web::DataState::Browse);
}

TEST(WebGrid, TypingIntoABoundEditGoesThroughBeforeEdit) {
    web::TestSession ts(unitsModule());
    auto& f = ts.form<TUnits>();
    f.canEdit = false;
    // The typed value travels with the next event, here a click on the grid that names no row and
    // so does not move the cursor.
    Json answer = ts.type(f.edUnit, "X1").click(f.grid);
    EXPECT_EQ(f.ds.state(), web::DataState::Browse);
    EXPECT_EQ(f.ds.field("Unit_ID").toString(), "101");
    EXPECT_EQ(propsOf(answer, f.edUnit.id())["text"], "101");  // put back in the browser

    f.canEdit = true;
    ts.type(f.edUnit, "X1").click(f.grid);
    EXPECT_EQ(f.ds.state(), web::DataState::Edit);
    EXPECT_EQ(f.ds.field("Unit_ID").toString(), "X1");
    // Moving to another row asks first; Yes saves the edit.
    ts.fire(f.grid, "click", {{"row", 1}});
    ts.answer(web::mrYes);
    EXPECT_EQ(f.ds.value(0, 0).toString(), "X1");
    EXPECT_EQ(f.ds.recNo(), 1u);
}

TEST(WebGrid, MultiSelectKeepsOnlyRowsThatExist) {
    web::TestSession ts(unitsModule());
    auto& f = ts.form<TUnits>();
    ts.run([&] { f.grid.setMultiSelect(true); });
    // Row 9 does not exist and is dropped, the repeated 2 counts once, and the selection comes
    // back in ascending order.
    ts.type(f.grid, Json::array({2, 0, 2, 9})).click(f.edUnit);
    EXPECT_EQ(f.grid.selectedRows(), (std::vector<std::size_t>{0, 2}));
}

}  // namespace

// A list holds at most its limit of rows, the head of the filter's order; how many rows the filter
// matches and the sums of its amounts are the whole filter's, null amounts counting nothing.
class WebListRows : public ::testing::TestWithParam<std::string> {};

TEST_P(WebListRows, HoldTheHeadAndCountAndSumTheWholeFilter) {
    testsupport::TestDatabase tdb(GetParam());
    db::Connection& c = tdb.conn();
    c.exec("CREATE TABLE Moves (Id INTEGER, Hotel_ID INTEGER, Amount NUMERIC(19,4))");
    // Amounts are ten times the id, except a null for id 3, so the sum is 10 + 20 + 40 + 50 = 120
    // whatever the limit.
    for (int id = 1; id <= 5; ++id)
        c.exec("INSERT INTO Moves VALUES (?, 1, ?)",
               {id, id == 3 ? db::Variant() : db::Variant(db::Currency::fromInt(id * 10))});
    // A row of another hotel: if the count or the sum ignored the filter, its 1000 would show.
    c.exec("INSERT INTO Moves VALUES (9, 2, 1000)");
    // Five rows match, so the limits lie just below, at and just above that number; a list exactly
    // as long as its limit is not partial.
    const struct {
        std::size_t limit, held;
        bool partial;
    } cases[] = {{4, 4, true}, {5, 5, false}, {6, 5, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.limit);
        const web::ListRows l = web::readListRows(c, "SELECT Id, Amount FROM Moves WHERE Hotel_ID = ? ORDER BY Id DESC",
                                                  db::Params{1}, {"Amount"}, k.limit);
        EXPECT_EQ(l.rows.recordCount(), k.held);
        EXPECT_EQ(l.rows.value(0, 0).toInt(), 5);
        EXPECT_EQ(l.matching, 5u);
        EXPECT_EQ(l.partial(), k.partial);
        EXPECT_EQ(l.sums, std::vector<db::Currency>{db::Currency::fromInt(120)});
        web::DataSet ds;
        // The data set is told the filter's count along with the rows, as it could not know from
        // four rows that five match.
        ds.open(db::Recordset(l.rows), l.matching);
        EXPECT_EQ(ds.partial(), k.partial);
        EXPECT_EQ(ds.matchingCount(), 5u);
    }
}

// A heading sort of a list that holds the head of its filter reads the filter's head in that order:
// nulls lowest as in memory, equal values in the list's own order, the rows shaped as at the first
// read; a column the query does not give sorts nothing. A list that holds every row sorts in memory.
TEST_P(WebListRows, ASortOfAHeadReadsTheFilterInThatOrder) {
    testsupport::TestDatabase tdb(GetParam());
    db::Connection& c = tdb.conn();
    c.exec("CREATE TABLE Moves (Id INTEGER, Hotel_ID INTEGER, Amount NUMERIC(19,4))");
    // Ids 2 and 5 share an amount to test the order of equal values, and id 3 has none to test
    // nulls.
    const std::pair<int, std::optional<int>> moves[] = {{1, 30}, {2, 10}, {3, std::nullopt}, {4, 50}, {5, 10}};
    for (const auto& [id, amount] : moves)
        c.exec("INSERT INTO Moves VALUES (?, 1, ?)",
               {id, amount ? db::Variant(db::Currency::fromInt(*amount)) : db::Variant()});
    c.exec("INSERT INTO Moves VALUES (9, 2, 1000)");
    // Adds a column worked out in memory, twice the amount at index 1 with null kept as null. The
    // query knows nothing of it, so it serves both to show that a new read is shaped again and as
    // the column that cannot sort a partial list.
    const auto shape = [](db::Recordset rows) {
        std::vector<db::ColumnInfo> columns = rows.columns();
        columns.emplace_back();
        columns.back().name = "Twice";
        columns.back().type = db::ColumnType::Money;
        std::vector<std::vector<db::Variant>> data = std::move(rows.rows());
        for (auto& row : data) row.emplace_back(row[1].isNull() ? db::Variant() : db::Variant(row[1].toCurrency() * 2));
        return db::Recordset(std::move(columns), std::move(data));
    };
    // Joins the ids in row order into one string, readable because each is a single digit.
    const auto ids = [](const web::DataSet& ds) {
        std::string out;
        for (std::size_t r = 0; r < ds.recordCount(); ++r) out += std::to_string(ds.value(r, 0).toInt());
        return out;
    };
    const char* sql = "SELECT Id, Amount FROM Moves WHERE Hotel_ID = ? ORDER BY Id DESC";
    web::DataSet ds;
    ds.open(web::readListRows(c, sql, db::Params{1}, {}, 3), shape);
    EXPECT_EQ(ids(ds), "543");
    // Three of five rows are held. Amount ascending gives the null of 3, then the equal tens of 5
    // and 2 in the list's own descending order; descending gives 50, 30 and the first ten, so 4,
    // 1, 5. Twice changes nothing, so the rows of the preceding sort by Id stay.
    const struct {
        const char* field;
        bool ascending;
        const char* rows;
    } sorts[] = {{"Amount", true, "352"}, {"amount", false, "415"}, {"Id", true, "123"}, {"Twice", true, "123"}};
    for (const auto& k : sorts) {
        SCOPED_TRACE(std::string(k.field) + (k.ascending ? " up" : " down"));
        ds.sort(k.field, k.ascending);
        EXPECT_EQ(ids(ds), k.rows);
        EXPECT_EQ(ds.matchingCount(), 5u);
        std::string sorted = ds.sortField();
        // Lower-cased so that the check does not depend on which spelling of the field name the
        // data set keeps.
        for (char& ch : sorted) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(sorted, k.field[0] == 'A' || k.field[0] == 'a' ? "amount" : "id");
        // The extra column must still match the amount after the sort has read the rows anew.
        EXPECT_EQ(ds.field("Twice").isNull(), ds.field("Amount").isNull());
        if (!ds.field("Amount").isNull()) {
            EXPECT_EQ(ds.field("Twice").toCurrency(), ds.field("Amount").toCurrency() * 2);
        }
    }
    // With a limit of 5 every matching row is held, so Twice can sort in memory: 100, 60, 20, 20,
    // null, the equal pair still with 5 before 2.
    ds.open(web::readListRows(c, sql, db::Params{1}, {}, 5), shape);
    ds.sort("Twice", false);
    EXPECT_EQ(ids(ds), "41523");
}

// Supplies the names that GetParam() hands to TestDatabase; without an instantiation the TEST_P
// bodies would not run.
VW_INSTANTIATE_ENGINES(WebListRows);
