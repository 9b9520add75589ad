/*
 * Opens the picker windows inside a test session, acts on them as a user would with clicks, typing
 * and keys, and checks what comes back. An opener runs inside `run`. Its window is then fetched
 * with `ts().form`, and the choice arrives later through a callback that copies the form's Picked
 * values into test variables. The rows come from tables each test fills itself, with decoy rows of
 * another hotel, list or year that must stay out of the results. The last test checks that with
 * user id 0 no window opens and no callback runs.
 */
#include "shell/pickers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "master_fixture.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/session_test_fixture.h"
#include "shell/about_box.h"
#include "shell/calendar_picker.h"
#include "shell/main_menu.h"
#include "shell/question_forms.h"

namespace {

// Hotel 1 of a company database of its own, with user 2 logged in.
class PickerTest : public sessiontest::CompanySessionTest {
protected:
    // User 2 and hotel 1 are the session the pickers read. Rows a test wants listed go in under
    // hotel 1, and rows under hotel 2 must stay out.
    PickerTest() : CompanySessionTest(sessiontest::moment(2024, 7, 1, 9, 5)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 2;
        m().LoginHotelNo = 1;
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    template <class F>
    F* shown() {
        // A closed window can still be in the session's list, so the type match alone is not
        // enough and `showing()` decides.
        for (auto& f : ts().session().forms())
            if (auto* t = dynamic_cast<F*>(f.get()); t && t->showing()) return t;
        return nullptr;
    }
    // The values of one column of the rows a data set holds.
    static std::vector<std::string> column(const web::DataSet& ds, std::string_view field) {
        std::vector<std::string> out;
        const int i = ds.fieldIndex(field);
        // A closed data set or an unknown field name gives an empty list, the same result as a
        // data set without rows.
        if (!ds.active() || i < 0) return out;
        for (std::size_t r = 0; r < ds.recordCount(); ++r) out.push_back(ds.value(r, i).toString());
        return out;
    }
    // Rows count from 0, so row 1 is the second one listed.
    void clickRow(web::Grid& grid, int row) { ts().fire(grid, "click", {{"row", row}}); }
};

// ---- Pick lists ------------------------------------------------------------------------------------------

TEST_P(PickerTest, ListPickerShowsTheHotelsItemsAndGivesTheNameOfTheSessionsLanguage) {
    // Two rows belong to list 5 of hotel 1. The third has the right list but the wrong hotel, the
    // fourth the right hotel but another list, so each half of the filter has a row that would
    // slip through without it.
    exec(
        "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES "
        "(1, 5, 1, 'سعودي', 'Saudi'), (1, 5, 2, 'مصري', 'Egyptian'), (2, 5, 3, 'آخر', 'Other hotel'), "
        "(1, 6, 4, 'قائمة أخرى', 'Other list')");
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // The language is set before the window opens, as the name column is chosen for the window
        // from it.
        m().IsRTL = arabic;
        std::optional<int> result;
        int item = -1;
        std::string name;
        run([&] {
            // The return value is false because nothing is chosen yet when the opener returns. The
            // answer comes through the callback once OK is clicked.
            EXPECT_FALSE(PickListItem(
                [&](TListsSearch& f, int r) {
                    // The choice is copied out here because the window is no longer showing by the
                    // time the values are checked.
                    result = r;
                    item = f.PickedItemId;
                    name = f.PickedName;
                },
                5));
        });
        TListsSearch& f = ts().form<TListsSearch>();
        EXPECT_EQ(column(f.dbList, "Item_Id"), (std::vector<std::string>{"1", "2"}));
        // Column 1 holds the name, and its field follows the language. The same field supplies
        // `PickedName`, so item 2 comes back in Arabic or in English.
        EXPECT_EQ(f.GValueList.columns()[1].field, arabic ? "Name_a" : "Name_e");
        clickRow(f.GValueList, 1);
        ts().click(f.btnOk);
        EXPECT_EQ(result, web::mrOk);
        EXPECT_EQ(item, 2);
        EXPECT_EQ(name, arabic ? "مصري" : "Egyptian");
        EXPECT_EQ(shown<TListsSearch>(), nullptr);
    }
}

// OK on an empty list still closes with `mrOk`, so a caller has to look at the item id as well as
// the result.
TEST_P(PickerTest, ListPickerCancelsAndAnEmptyListGivesNothing) {
    std::vector<int> results;
    int item = -1;
    const auto pick = [&](int list) {
        run([&] {
            PickListItem(
                [&](TListsSearch& f, int r) {
                    results.push_back(r);
                    item = f.PickedItemId;
                },
                list);
        });
        return &ts().form<TListsSearch>();
    };
    TListsSearch* f = pick(9);
    EXPECT_TRUE(f->dbList.isEmpty());
    ts().click(f->btnOk);
    // `item` starts at -1, so 0 shows that the callback ran and reported no item, not that it was
    // skipped.
    EXPECT_EQ(item, 0);
    f = pick(9);
    ts().click(f->btnCancel);
    // Two windows gave exactly two results: the callback runs once for each window, on Cancel too.
    EXPECT_EQ(results, (std::vector<int>{web::mrOk, web::mrCancel}));
}

// ---- General search --------------------------------------------------------------------------------------

class GeneralSearchTest : public PickerTest {
protected:
    GeneralSearchTest() {
        exec("CREATE TABLE Pick_T (Hotel_id INTEGER, Id INTEGER, Name_a VARCHAR(50), Name_e VARCHAR(50))");
        // Each row serves a case: row 2 holds a percent sign, row 3 an underscore in one column
        // and a quote in the other, and row 4 has neither an id nor an English name. The hotel 2
        // row contains "Sara" in both columns, so a search for it would bring that row up if the
        // hotel condition were lost.
        exec(
            "INSERT INTO Pick_T VALUES (1, 1, 'أحمد', 'Ahmed'), (1, 2, 'سارة', 'Sara 100%'), "
            "(1, 3, 'x_y', 'O''Brien'), (1, NULL, 'بلا رقم', NULL), (2, 5, 'Sara', 'Sara other hotel')");
    }
    // Opens the search over both name columns, given as a list split by "|". The hotel number is
    // bound to the "?" and is not part of the SQL text. With `hideUntilTyped` the list stays empty
    // until something is typed.
    TGeneralSearch& open(bool hideUntilTyped) {
        run([&] {
            PickFromSearchList(
                [this](TGeneralSearch& f, int r) {
                    result = r;
                    key = f.PickedKey;
                    name = f.PickedName;
                },
                "Select Id, Name_a, Name_e From Pick_T Where (Hotel_id = ?) and (1=1)", "Id", "Name_e",
                "Name_a|[Name_e]", hideUntilTyped, {1});
        });
        return ts().form<TGeneralSearch>();
    }
    // Enters the text, fires the change event that filters the list, and returns the Arabic names
    // left, which tell the four rows of hotel 1 apart.
    std::vector<std::string> search(TGeneralSearch& f, const std::string& text) {
        ts().type(f.edtSearch, text);
        ts().fire(f.edtSearch, "change");
        return column(f.dbgen, "Name_a");
    }

    // Filled by the callback of `open`. The values outlive a window, so a test that expects no
    // answer must reset `result` first.
    std::optional<int> result;
    std::int64_t key = -1;
    std::string name;
};

TEST_P(GeneralSearchTest, TypedTextIsFoundInAnySearchColumnAndIsNeverSql) {
    TGeneralSearch& f = open(false);
    EXPECT_EQ(column(f.dbgen, "Name_a").size(), 4u) << "the hotel's rows before anything is typed";
    EXPECT_EQ(f.GValueList.columns().size(), 3u);
    const struct {
        const char* typed;
        std::vector<std::string> found;
    } cases[] = {
        {"sARa", {"سارة"}},      // the English column, any letter case
        {"أحم", {"أحمد"}},       // the Arabic column
        {"%", {"سارة"}},         // "%" matches only itself
        {"_", {"x_y"}},          // "_" too
        {"o'b", {"x_y"}},        // a quote is a character like any other
        {"') or (1=1) --", {}},  // and so is SQL
        {"'; DROP TABLE Pick_T; --", {}},
        {"", {"أحمد", "سارة", "x_y", "بلا رقم"}},  // cleared: everything again
    };
    // One window serves all the cases, so each text must replace the filter before it. The last
    // case, an empty box, would still show the previous empty list if the old condition stayed.
    for (const auto& c : cases) EXPECT_EQ(search(f, c.typed), c.found) << c.typed;
    // Four rows of hotel 1 and one of hotel 2: the table is still there and whole after the DROP
    // text was searched for.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Pick_T").toInt(), 5);
}

// Blank text means different things in the two modes: with `hideUntilTyped` it lists nothing,
// while without it a cleared box lists the hotel's rows again.
TEST_P(GeneralSearchTest, HiddenUntilTypedListsNothingForABlankBoxAndFiltersAsTheUserTypes) {
    TGeneralSearch& f = open(true);
    EXPECT_TRUE(f.dbgen.isEmpty());
    EXPECT_EQ(f.GValueList.columns().size(), 3u) << "the columns are there before the rows";
    // The timer carries the text typed so far.
    ts().type(f.edtSearch, "ahm");
    // The timer event filters without a change event, so the list follows the typing before the
    // box is left.
    ts().fire(f.tmSearch, "timer");
    EXPECT_EQ(column(f.dbgen, "Name_a"), std::vector<std::string>{"أحمد"});
    // Two blanks count as an empty box, not as a search for blanks.
    EXPECT_TRUE(search(f, "  ").empty());
}

TEST_P(GeneralSearchTest, OkGivesTheRowsKeyAndNameAndNullsAsZero) {
    TGeneralSearch& f = open(false);
    // The filter leaves just row 3, so OK takes it without a click in the grid.
    search(f, "o'brien");
    ts().click(f.btnOk);
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(key, 3);
    EXPECT_EQ(name, "O'Brien");

    TGeneralSearch& again = open(false);
    search(again, "بلا");
    // A double-click picks the row by itself, without OK. The row found has NULL as its id and
    // English name.
    ts().fire(again.GValueList, "dblclick", {{"row", 0}});
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(key, 0);
    // The name is the text "0", not an empty string, so a caller that shows it has to expect this
    // for a NULL name.
    EXPECT_EQ(name, "0");

    // Cancel runs the callback as well, with `mrCancel`.
    ts().click(open(false).btnCancel);
    EXPECT_EQ(result, web::mrCancel);
}

// Enter in the search box takes the highlighted row, after the text typed so far has filtered the
// list; with nothing listed it takes nothing and the search stays.
TEST_P(GeneralSearchTest, EnterInTheSearchBoxPicksTheHighlightedRow) {
    TGeneralSearch& f = open(false);
    // Row 2 is the third row, id 3. Enter with an untouched box must keep this highlight and not
    // go back to the first row.
    clickRow(f.GValueList, 2);
    ts().fire(f.edtSearch, "key", {{"key", "Enter"}});
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(key, 3);
    EXPECT_EQ(name, "O'Brien");

    TGeneralSearch& typed = open(false);
    ts().type(typed.edtSearch, "sara");
    // No change event is fired here, so Enter itself has to apply the text. Were the list still
    // unfiltered, its first row would give key 1 instead of 2.
    ts().fire(typed.edtSearch, "key", {{"key", "Enter"}});
    EXPECT_EQ(key, 2);
    EXPECT_EQ(name, "Sara 100%");

    // The picks above left `mrOk` in `result`. Without the reset the check below could not show
    // that Enter gave no answer.
    result.reset();
    TGeneralSearch& none = open(false);
    ts().type(none.edtSearch, "nobody");
    ts().fire(none.edtSearch, "key", {{"key", "Enter"}});
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(shown<TGeneralSearch>(), &none);
}

// The guests of a large hotel: the picker holds the first of them and says how many there are;
// typing searches the whole table, past the rows it holds.
TEST_P(GeneralSearchTest, TheGuestPickerHoldsTheFirstGuestsAndSearchesTheWholeTable) {
    // The guests go in from id 5 down to id 1, so finding 1 and 2 first shows that the picker
    // orders them and does not rely on the order of insertion.
    for (int id = 1; id <= 5; ++id)
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, ?, ?)",
             {6 - id, "Guest " + std::to_string(6 - id)});
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (2, 9, 'Guest of hotel 2')");
    // Lists hold two rows until this object goes out of scope, when the former limit comes back
    // for the tests that follow.
    const mastertest::ListRowLimit limit(2);
    run([&] { PickGuest({}, false); });
    TGeneralSearch& f = ts().form<TGeneralSearch>();
    EXPECT_EQ(column(f.dbgen, "Cust_id"), (std::vector<std::string>{"1", "2"}));
    // The total is 5, not 6: the guest of hotel 2 is not counted.
    EXPECT_EQ(f.GValueList.prop("notice"), "Showing the first 2 of 5 rows. Narrow the filter to see the rest.");
    // Guest 4 lies past the two rows held, so a search among those rows alone would not find it.
    // One match fits the limit, and the notice goes away.
    ts().type(f.edtSearch, "guest 4");
    ts().fire(f.edtSearch, "change");
    EXPECT_EQ(column(f.dbgen, "Cust_name"), std::vector<std::string>{"Guest 4"});
    EXPECT_TRUE(f.GValueList.prop("notice").is_null());
}

// The headings are captions in the session's language, never the query's field names.
TEST_P(GeneralSearchTest, HeadingsAreCaptionsInTheSessionsLanguage) {
    const struct {
        const char* sql;
        const char* key;
        std::vector<std::string> english, arabic;
    } cases[] = {
        {"Select Cust_id, Cust_name From Customers Where (Hotel_ID = ?)",
         "Cust_id",
         {"Guest No.", "Guest name"},
         {"رقم النزيل", "اسم النزيل"}},
        {"Select Id, Name_a, Name_e From Pick_T Where (Hotel_id = ?)",
         "Id",
         {"No.", "Arabic name", "English name"},
         {"الرقم", "الاسم العربي", "الاسم الإنجليزي"}},
    };
    for (const auto& c : cases)
        for (bool arabic : {false, true}) {
            SCOPED_TRACE(std::string(c.sql) + (arabic ? " Arabic" : " English"));
            // Both language settings, the main module's and the session's, are switched together
            // so that they agree when the window opens.
            m().IsRTL = arabic;
            ts().session().setArabic(arabic);
            // An empty callback, name field and list of search columns are accepted; the headings
            // do not depend on them.
            run([&] { PickFromSearchList({}, c.sql, c.key, "", "", false, {1}); });
            std::vector<std::string> headings;
            for (const auto& column : ts().form<TGeneralSearch>().GValueList.columns())
                headings.push_back(column.caption);
            EXPECT_EQ(headings, arabic ? c.arabic : c.english);
            // The window is closed before the next round, so that `form` finds the new one and not
            // this one.
            ts().click(ts().form<TGeneralSearch>().btnCancel);
        }
}

TEST_P(GeneralSearchTest, ASearchOrKeyColumnThatIsNoPlainNameIsRefused) {
    // The first pair hides the bad name behind a good one, so each part of the list has to be
    // checked. The second has a good column and a bad key. Column names cannot be bound as
    // parameters, which is why they must be plain names.
    for (const auto& [key, columns] : {std::pair{"Id", "Name_a|Name_e) or (1=1"}, std::pair{"Id; --", "Name_a"}}) {
        bool refused = false;
        run([&] {
            // The exception is caught inside `run`, so it does not have to pass through the
            // session before the test sees it.
            try {
                PickFromSearchList({}, "Select Id From Pick_T Where (1=1)", key, "Id", columns, false);
            } catch (const std::invalid_argument&) {
                refused = true;
            }
        });
        EXPECT_TRUE(refused) << key << " " << columns;
    }
    EXPECT_EQ(shown<TGeneralSearch>(), nullptr);
    // The two LIKE wildcards and the backslash each get a backslash in front, and a "%" at both
    // ends makes it a search for text anywhere in the value.
    EXPECT_EQ(LikeContainsPattern(R"(a%b_c\d)"), R"(%a\%b\_c\\d%)");
}

// ---- Accounts --------------------------------------------------------------------------------------------

TEST_P(PickerTest, AccountPickerNeedsTheLinkAndTakesOnlyAccountsWithoutSubAccounts) {
    exec(
        "CREATE TABLE Accounts (Firm_id INTEGER, Year_id INTEGER, Acc_id INTEGER, Acc_level INTEGER, Acc_type "
        "INTEGER, Acc_code VARCHAR(10), Name_a VARCHAR(50))");
    // `Acc_level` holds the id of the parent account, 0 at the top: 11 and 12 lie under 10.
    // Account 12 is left out for its type 5 and account 20 for its year 2023, which leaves one
    // root with one child.
    exec(
        "INSERT INTO Accounts VALUES (1, 2024, 10, 0, 1, '1', 'Assets'), (1, 2024, 11, 10, 2, '11', 'Cash'), "
        "(1, 2024, 12, 10, 5, '12', 'Type five'), (1, 2023, 20, 0, 1, '2', 'Last year')");
    std::vector<int> results;
    db::Currency picked;
    const auto pick = [&] {
        run([&] {
            // The call returns 0 whether the window opens or not, so the return value does not
            // tell the two cases apart.
            EXPECT_EQ(PickAccount(
                          [&](TAccSelect& f, int r) {
                              results.push_back(r);
                              picked = f.PickedAccId;
                          },
                          1, 2024),
                      0);
        });
    };
    pick();
    EXPECT_EQ(shown<TAccSelect>(), nullptr) << "the link to accounts is off";

    m().SetupData.LinkToAccounts = true;
    pick();
    TAccSelect& f = ts().form<TAccSelect>();
    ASSERT_EQ(f.tv1.nodes().size(), 1u);
    const web::TreeNode& assets = *f.tv1.nodes()[0];
    ASSERT_EQ(assets.children.size(), 1u) << "types 1 to 4 of the firm's year";
    // `type` on the tree selects the node with that id, as a click on it would.
    ts().type(f.tv1, assets.id);
    ts().click(f.btn_ok);
    EXPECT_TRUE(f.showing()) << "a parent account is not taken";
    ts().type(f.tv1, assets.children[0]->id);
    // Enter on a selected account does what OK does. Results holding a single entry also show that
    // the attempt with the link off ran no callback.
    ts().fire(f.tv1, "key", {{"key", "Enter"}});
    EXPECT_EQ(results, std::vector<int>{web::mrOk});
    EXPECT_EQ(picked, db::Currency::fromInt(11));

    pick();
    ts().fire(ts().form<TAccSelect>().tv1, "key", {{"key", "Escape"}});
    EXPECT_EQ(results, (std::vector<int>{web::mrOk, web::mrCancel}));
}

// ---- Unit invoices ---------------------------------------------------------------------------------------

class InvoiceTile : public TBoardTile {
public:
    // Unit 101 with rent bills 7 and 9. The picker takes the bills from the tile and lists them in
    // the tile's order.
    std::string UnitId() const override { return "101"; }
    std::vector<db::Currency> RentBills() const override {
        return {db::Currency::fromInt(7), db::Currency::fromInt(9)};
    }
    void PickUnitInvoice(std::function<void(db::Currency)>) override {}
    void CalcRentTotals(int) override {}
    void SaveUnitInfo() override {}
};

TEST_P(PickerTest, InvoicePickerListsTheTilesRentsAndGivesTheChosenBill) {
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 3, 'Omar'), (1, 4, 'Huda')");
    // Dues are the total cost less the credits: 575 - 100 = 475 for bill 7 and 230 - 230 = 0 for
    // bill 9. A bill paid in full is still listed.
    exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, RentedCapacity) "
        "VALUES (1, 7, 20240620, 0, 3, 575, 100, 2), (1, 9, 20240625, 0, 4, 230, 230, 1)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Cost) VALUES "
        "(1, 7, 1, 3, '101', 20240620, 500), (1, 9, 1, 4, '101', 20240625, 200)");
    // Quantity times cost, added up over the bill: 2 x 7.5 + 1 x 5 = 20 for bill 9. Bill 7 has no
    // such rows and must show 0, not an empty value.
    exec("INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Qty, Cost) VALUES (1, 9, 1, 2, 7.5), (1, 9, 2, 1, 5)");
    InvoiceTile tile;
    std::vector<int> results;
    std::int64_t bill = -1;
    const auto pick = [&] {
        run([&] {
            PickUnitInvoice(
                [&](TAskForUniTInvoices& f, int r) {
                    results.push_back(r);
                    bill = f.PickedBillId;
                },
                tile);
        });
        return &ts().form<TAskForUniTInvoices>();
    };
    TAskForUniTInvoices* f = pick();
    EXPECT_EQ(column(f->Rents, "mcurRentBill_ID"), (std::vector<std::string>{"7", "9"}));
    EXPECT_EQ(column(f->Rents, "mstrRentCuste"), (std::vector<std::string>{"Omar", "Huda"}));
    EXPECT_EQ(column(f->Rents, "miRentDateIn"), (std::vector<std::string>{"20240620", "20240625"}));
    EXPECT_EQ(column(f->Rents, "miTotalCost_c"), (std::vector<std::string>{"0", "20"}));
    EXPECT_EQ(column(f->Rents, "miTotalDues"), (std::vector<std::string>{"475", "0"}));
    EXPECT_EQ(column(f->Rents, "Unit_id"), (std::vector<std::string>{"101", "101"}));
    // Row 1 is the second rent, bill 9.
    clickRow(f->G, 1);
    ts().click(f->btn_Ok);
    EXPECT_EQ(bill, 9);

    ts().click(pick()->btn_Cancel);
    EXPECT_EQ(results, (std::vector<int>{web::mrOk, web::mrCancel}));
}

// ---- Every opener --------------------------------------------------------------------------------------

TEST_P(PickerTest, NothingOpensWhileNobodyIsLoggedIn) {
    // `LoggedIn` stays true, so the user id of 0 alone has to keep the windows shut.
    m().UserInfo.User_id = 0;
    // The link is on so that the account picker cannot stay shut for that reason instead.
    m().SetupData.LinkToAccounts = true;
    int calls = 0;
    // The `auto&` parameter lets one callback fit the different form types of the openers.
    const auto count = [&](auto&, int) { ++calls; };
    run([&] {
        PickListItem(count, 5);
        PickFromSearchList(count, "Select Id From Lists Where (1=1)", "Id", "Id", "Name_a", false);
        PickAccount(count, 1, 2024);
        PickUnitInvoice(count, "101", {TRentInfoRec{}});
        PickDateFromCalendar(count, false);
        AskForDateRange(count);
        AskForText(count, "Caption", "Prompt", "");
        AskForInteger(count, "Caption", "Prompt", 1, 0, 9);
        AskForAmount(count, "Caption", "Prompt", {}, 0, 9);
        OpenAbout();
    });
    for (auto& f : ts().session().forms()) EXPECT_FALSE(f->showing()) << f->className();
    // An opener that refuses does not report `mrCancel` either; its callback is not called at all.
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, PickerTest, ::testing::ValuesIn(testsupport::testEngines()));
// GoogleTest ties the parameters to a suite by name, so the derived fixture needs a line of its
// own although it inherits from `PickerTest`.
INSTANTIATE_TEST_SUITE_P(Engines, GeneralSearchTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
