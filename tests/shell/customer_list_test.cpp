/*
 * Tests the customer list together with its filter dialog, its one-value question and the finder
 * that picks a customer. Most checks compare the customer numbers held by a data set, in order,
 * with a literal list, so both the selection and the sorting are covered. The list stays open
 * while the dialogs and the editor act on it, and its position, caption and rows must follow them.
 * Rows inserted by SQL reach it only after a refresh or a new query.
 */
#include "shell/customer_list.h"

#include <gtest/gtest.h>

#include "customer_fixture.h"
#include "foundation/safe_readers.h"
#include "master_fixture.h"
#include "shell/customer_editor.h"
#include "shell/question_forms.h"

using customertest::rights;

namespace {

constexpr const char* kCustomerInUse = "Can't delete this record because it exists in transactions.";

// The seed is chosen for its edge cases. The "%" in a name and the "_" in a sponsor are SQL
// wildcards, "AlxNoor" would match "Al_Noor" if "_" were not taken literally, "layla" starts in
// lower case, and customer 4 belongs to hotel 2 and must not appear.
class CustomerListTest : public customertest::CustomerFormTest {
protected:
    CustomerListTest() {
        addCustomer({.id = 1, .name = "Sara Ali", .nationality = 1, .phone = "0500111"});
        addCustomer({.id = 2, .name = "Omar 100% Hadi", .blocked = true, .job = 1, .sponsor = "Al_Noor"});
        addCustomer({.id = 3, .name = "Basma", .nationality = 2, .phone = "0555222", .sponsor = "AlxNoor"});
        addCustomer({.id = 5, .name = "layla", .job = 2, .remarks = std::string(250, 'r'), .idNumber = 1077});
        addCustomer({.id = 4, .name = "Sara of another hotel", .hotel = 2});
    }

    TCustList* openList() {
        ts().run([] { OpenCustList(); });
        return shown<TCustList>();
    }
    // The numbers the list shows, in its order.
    std::vector<long long> listed(const web::DataSet& ds) {
        std::vector<long long> ids;
        const int col = ds.fieldIndex("Cust_id");
        for (std::size_t r = 0; r < ds.recordCount(); ++r)
            ids.push_back(ds.value(r, static_cast<std::size_t>(col)).toInt());
        return ids;
    }
    long long current(const web::DataSet& ds) { return ds.field("Cust_id").toInt(); }
    void select(TCustList& list, long long id) {
        // A failed assertion leaves only this lambda: the test is marked as failed but goes on.
        ts().run([&] { ASSERT_TRUE(list.dsCust.locate("Cust_id", db::Currency::fromInt(id))); });
    }
    // Answers the list's one-value question.
    void answerAsk(const std::string& value) {
        TUniFormAskFor* ask = shown<TUniFormAskFor>();
        ASSERT_NE(ask, nullptr);
        ts().type(ask->F1, value).click(ask->btnOk);
    }
    TCustListFilter* openFilter(TCustList& list) {
        ts().click(list.btnFilter);
        return shown<TCustListFilter>();
    }
};

}  // namespace

TEST_P(CustomerListTest, ListsTheHotelsCustomersSortedAsChosen) {
    permissions({rights("Cust_List", false)});
    EXPECT_EQ(openList(), nullptr);
    permissions({});
    TCustList* list = openList();
    ASSERT_NE(list, nullptr);
    // Number 4 is missing because it belongs to hotel 2.
    EXPECT_EQ(listed(list->dsCust), (std::vector<long long>{1, 2, 3, 5}));
    EXPECT_EQ(list->dsCust.field("NationalNameE").toString(), "Saudi");
    EXPECT_EQ(list->grdCust.columns()[2].field, "NationalNameE") << "an English session shows English names";
    // The first row has no remarks and shows as empty, while a text of 250 characters is cut to
    // 200 for the grid.
    EXPECT_EQ(list->grdCust.columns()[4].format(list->dsCust.field("Remarks")), "");
    EXPECT_EQ(list->grdCust.columns()[4].format(db::Variant(std::string(250, 'r'))), std::string(200, 'r'));
    // A guest's number reads as it is written on his papers.
    EXPECT_EQ(list->grdCust.prop("rows")[0][0], "1");

    ts().click(list->mSortByName);
    // Basma, Omar, Sara, layla: capitals sort before small letters here, so "layla" comes last and
    // not second.
    EXPECT_EQ(listed(list->dsCust), (std::vector<long long>{3, 2, 1, 5}));
    // Added behind the list's back. Adam sorts first by name but has the highest number, so the
    // position after the refresh tells which sort was kept.
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 6, 'Adam')");
    ts().click(list->btnRefresh);
    EXPECT_EQ(listed(list->dsCust).front(), 6) << "refresh keeps the sort";
    ts().click(list->mSortByNumber);
    EXPECT_EQ(listed(list->dsCust), (std::vector<long long>{1, 2, 3, 5, 6}));
}

TEST_P(CustomerListTest, DeletesOnlyCustomersWithoutTransactions) {
    // Customer 1 gets a bill, customer 2 a voucher and customer 3 a reservation, one kind of
    // transaction each. Customer 5 has none and can be deleted.
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 1, 20240701, 0, 1)");
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, Cust_id) "
        "VALUES (1, 0, 1, 20240701, 0, 900, 2)");
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id) "
        "VALUES "
        "(1, 1, 20240701, 0, 900, 0, 3)");
    TCustList* list = openList();
    ASSERT_NE(list, nullptr);
    // Bills and vouchers are looked up before the question, so no dialog may appear for these two.
    for (long long id : {1, 2}) {
        select(*list, id);
        ts().click(list->btnDelete);
        EXPECT_EQ(ts().openDialog(), web::Json()) << "refused before asking";
        EXPECT_EQ(lastMessage(), kCustomerInUse);
    }
    // Reservations only: refused after the question.
    select(*list, 3);
    ts().click(list->btnDelete);
    ASSERT_EQ(ts().openDialog()["text"], "Attempt to delete customer record (Basma).");
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), kCustomerInUse);
    // The user had already said Yes, so the refusal has to come from the deletion itself and must
    // leave the row in place.
    EXPECT_EQ(customerName(3), "Basma");

    select(*list, 5);
    ts().click(list->btnDelete);
    ts().answer(web::mrNo);
    EXPECT_EQ(customerName(5), "layla");
    permissions({rights("Cust_List", true, true, true, /*del*/ false)});
    // Customer 5 is still selected after the No above, so this click and the later one concern the
    // same row.
    ts().click(list->btnDelete);
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task");
    permissions({});
    ts().click(list->btnDelete);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Customers WHERE Hotel_id = 1 AND Cust_id = 5"), 0);
    EXPECT_EQ(listed(list->dsCust), (std::vector<long long>{1, 2, 3}));
}

TEST_P(CustomerListTest, FindTakesStarsAsWildcardsAndEverythingElseLiterally) {
    TCustList* list = openList();
    ASSERT_NE(list, nullptr);
    // "s*a" also fits Basma, the current row in every case, yet customer 1 is found: the search
    // starts from the top and not from the current row.
    struct Case {
        const char* typed;
        long long found;  // 0: not found
    } cases[] = {
        {"LAYLA", 5},         // letter case does not matter
        {"s*a", 1},           // the first match in number order
        {"100%", 2},          // "%" is a character of the name
        {"1%0", 0},           // ... and only that
        {"S_ra", 0},          // "_" too
        {"' OR 1=1 --", 0},   // quotes are only text
        {"another hotel", 0}  // another hotel's customer
    };
    for (const Case& c : cases) {
        // Each case starts on customer 3, so that a search that fails can be seen to leave the
        // position alone.
        select(*list, 3);
        // A successful search must add no message. The count is compared because the last message
        // may still be the one from an earlier case.
        const auto before = ts().messages().size();
        ts().click(list->btnFind);
        answerAsk(c.typed);
        if (c.found) {
            EXPECT_EQ(current(list->dsCust), c.found) << c.typed;
            EXPECT_EQ(ts().messages().size(), before) << c.typed;
        } else {
            EXPECT_EQ(lastMessage(), "No matched name found.") << c.typed;
            EXPECT_EQ(current(list->dsCust), 3) << c.typed;
        }
    }

    ts().click(list->btnGoto);
    answerAsk("5");
    EXPECT_EQ(current(list->dsCust), 5);
    ts().click(list->btnGoto);
    // Customer 4 exists, but in hotel 2, so it is reported in the same way as a number nobody has.
    answerAsk("4");
    EXPECT_EQ(lastMessage(), "The desired record not found.");
    ts().click(list->btnGoto);
    answerAsk("");
    EXPECT_EQ(lastMessage(), "Please enter specified data or press [Cancel] button.");
    EXPECT_NE(shown<TUniFormAskFor>(), nullptr) << "a blank answer keeps the question open";
}

// A hotel of 35,000 guests: the list holds its first 2,000 and says how many there are; Find and Go
// to reach a guest past them and bring the list to start at him, in the order the list is sorted;
// Refresh goes back to the top.
TEST_P(CustomerListTest, ALongListHoldsItsFirstRowsAndFindReachesTheRest) {
    // Adds "Zed 1" to "Zed 35000" with the numbers 101 to 35100. With the four seeded customers
    // hotel 1 then has 35,004.
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 35000) "
        "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) SELECT 1, 100 + i, 'Zed ' || i FROM n");
    TCustList* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->dsCust.recordCount(), 2000u);
    EXPECT_EQ(list->grdCust.prop("rows").size(), 2000u);
    EXPECT_EQ(list->grdCust.prop("notice"),
              "Showing the first 2,000 of 35,004 rows. Narrow the filter to see the rest.");

    ts().click(list->btnFind);
    answerAsk("zed 34999");
    // "Zed 34999" has the number 100 + 34999 = 35099, far beyond the 2,000 rows loaded at first.
    EXPECT_EQ(current(list->dsCust), 35099);
    EXPECT_EQ(listed(list->dsCust).front(), 35099) << "the list starts at the guest found";
    EXPECT_EQ(list->lblFilter.caption(), "From customer 35099");

    ts().click(list->btnGoto);
    answerAsk("20000");
    EXPECT_EQ(current(list->dsCust), 20000);
    EXPECT_EQ(list->dsCust.recordCount(), 2000u);
    ts().click(list->btnGoto);
    // The last number is 35100, so this one is just past the end. The failed search must leave the
    // list and its position as they were.
    answerAsk("35101");
    EXPECT_EQ(lastMessage(), "The desired record not found.");
    EXPECT_EQ(current(list->dsCust), 20000);

    // By name the list goes on from the guest in name order ("Zed 34999" comes before "Zed 35").
    ts().click(list->mSortByName);
    ts().click(list->btnGoto);
    answerAsk("35099");
    ASSERT_GE(list->dsCust.recordCount(), 2u);
    EXPECT_EQ(listed(list->dsCust)[0], 35099);
    EXPECT_EQ(listed(list->dsCust)[1], 135);

    // A filter is searched whole, and a guest outside it is not found.
    ts().click(list->btnFilter);
    TCustListFilter* filter = shown<TCustListFilter>();
    ASSERT_NE(filter, nullptr);
    ts().type(filter->xName, "Zed 3").click(filter->btnOk);
    ts().click(list->btnGoto);
    // Customer 20000 is "Zed 19900", which does not contain "Zed 3". Customer 34000 is "Zed 33900"
    // and passes the filter.
    answerAsk("20000");
    EXPECT_EQ(lastMessage(), "The desired record not found.");
    ts().click(list->btnGoto);
    answerAsk("34000");
    EXPECT_EQ(current(list->dsCust), 34000);
    EXPECT_EQ(list->lblFilter.caption(), "Filtered list - From customer 34000");

    ts().click(list->btnRefresh);
    // Refresh drops the starting guest but keeps the filter and the sort by name, so the list
    // begins at "Zed 3", number 103.
    EXPECT_EQ(list->lblFilter.caption(), "Filtered list");
    EXPECT_EQ(listed(list->dsCust).front(), 103) << "Zed 3";
}

TEST_P(CustomerListTest, FilterBuildsBoundConditionsFromTheFilledFields) {
    TCustList* list = openList();
    ASSERT_NE(list, nullptr);
    // The cases run one after another on the same open list, so each also shows that the filter
    // before it is replaced. Filled fields are combined with "and": a name with "a" fits all four
    // customers, and the phone "05" leaves 1 and 3. With nothing filled in, the whole list comes
    // back.
    struct Case {
        const char* what;
        std::function<void(TCustListFilter&)> fill;
        std::vector<long long> listed;
    } cases[] = {
        {"records", [&](auto& f) { ts().type(f.xRecords, "1-2, 5"); }, {1, 2, 5}},
        {"name", [&](auto& f) { ts().type(f.xName, "a*a"); }, {1, 2, 3, 5}},
        {"hostile name", [&](auto& f) { ts().type(f.xName, "x' OR '1'='1"); }, {}},
        {"id number", [&](auto& f) { ts().type(f.xIdNumber, "1077"); }, {5}},
        {"job", [&](auto& f) { ts().type(f.cbJob, "2: Teacher"); }, {5}},
        {"sponsor", [&](auto& f) { ts().type(f.xSponsor, "al_n"); }, {2}},
        {"phone", [&](auto& f) { ts().type(f.xPhone, "222"); }, {3}},
        {"blocked only", [&](auto& f) { ts().type(f.cbStatus, "Blocked only"); }, {2}},
        {"non-blocked only", [&](auto& f) { ts().type(f.cbStatus, "Non-blocked only"); }, {1, 3, 5}},
        {"all records", [&](auto& f) { ts().type(f.cbStatus, "All records"); }, {1, 2, 3, 5}},
        {"two fields", [&](auto& f) { ts().type(f.xName, "a").type(f.xPhone, "05"); }, {1, 3}},
        {"nothing", [](auto&) {}, {1, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        TCustListFilter* f = openFilter(*list);
        ASSERT_NE(f, nullptr) << c.what;
        c.fill(*f);
        ts().click(f->btnOk);
        EXPECT_EQ(shown<TCustListFilter>(), nullptr) << c.what;
        EXPECT_EQ(listed(list->dsCust), c.listed) << c.what;
    }

    TCustListFilter* f = openFilter(*list);
    // "1-2" is a range, but a third bound has no meaning, so the text is refused and not partly
    // applied.
    ts().type(f->xRecords, "1-2-3");
    ts().click(f->btnOk);
    ASSERT_NE(shown<TCustListFilter>(), nullptr) << "a bad list of numbers keeps the dialog open";
    ts().click(f->btnCancel);
    // Cancel leaves the last accepted filter in force, which was the empty one, so all four are
    // listed.
    EXPECT_EQ(listed(list->dsCust), (std::vector<long long>{1, 2, 3, 5}));
}

TEST_P(CustomerListTest, ListFollowsTheEditorsSaves) {
    TCustList* list = openList();
    ASSERT_NE(list, nullptr);
    ts().click(list->btnAdd);
    TCusTuniEdit* editor = shown<TCusTuniEdit>();
    ASSERT_NE(editor, nullptr);
    ts().type(editor->xCust_name, "Zaid").click(editor->btnSave);
    // The new customer gets 6, one more than hotel 1's highest number, and the list shows the row
    // as soon as the editor saves, while the editor is still open.
    EXPECT_EQ(listed(list->dsCust), (std::vector<long long>{1, 2, 3, 5, 6}));
    EXPECT_EQ(current(list->dsCust), 6);
    ts().click(editor->btnClose);

    // Customer 2 is made current, then row 0 is double-clicked. The editor must open on customer
    // 1, the row clicked, and not on the current one.
    select(*list, 2);
    ts().fire(list->grdCust, "dblclick", {{"row", 0}});
    editor = shown<TCusTuniEdit>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->xCust_name.text(), "Sara Ali") << "a double click edits the clicked row";
    ts().type(editor->xCust_name, "Sara Ali Omar").click(editor->btnClose);
    // Close saved the pending name, and the list already shows it without a click on Refresh.
    EXPECT_EQ(list->dsCust.field("Cust_name").toString(), "Sara Ali Omar");
}

TEST_P(CustomerListTest, FinderPicksFromBlockedOrNotBlockedAndRentingCustomers) {
    // Customer 3 has an open stay. Customer 1 has checked out and so no longer counts as renting.
    addStay(1, 1, 3, "101");
    addStay(2, 1, 1, "102", /*checkedOut*/ true);
    // The flag chooses between two separate sets: true gives only customers who are not blocked,
    // false only the blocked ones, here customer 2. Renting narrows the set further.
    struct Case {
        bool notBlocked, renting;
        std::vector<long long> found;
    } cases[] = {
        {true, false, {1, 3, 5}},
        {false, false, {2}},
        {true, true, {3}},
    };
    for (const Case& c : cases) {
        ts().run([&] {
            auto cb = [](TCustFind&, int) {};
            if (c.renting)
                OpenCustFindRenting(cb, c.notBlocked);
            else
                OpenCustFind(cb, c.notBlocked);
        });
        TCustFind* f = shown<TCustFind>();
        ASSERT_NE(f, nullptr);
        // OK stays disabled until a search has found a row that can be taken.
        EXPECT_FALSE(f->btnOk.enabled());
        ts().click(f->btnRun);
        EXPECT_EQ(listed(f->dsFound), c.found);
        ts().click(f->btnCancel);
    }
    {
        // Everyone found: the finder holds the first of them and says how many there are.
        const mastertest::ListRowLimit limit(2);
        ts().run([&] { OpenCustFind({}, true); });
        TCustFind* f = shown<TCustFind>();
        ASSERT_NE(f, nullptr);
        ts().click(f->btnRun);
        // Customers 1, 3 and 5 qualify. With room for two rows the first two by number are held,
        // and the notice still gives the full count of 3.
        EXPECT_EQ(listed(f->dsFound), (std::vector<long long>{1, 3}));
        EXPECT_EQ(f->grdFound.prop("notice"), "Showing the first 2 of 3 rows. Narrow the filter to see the rest.");
        ts().click(f->btnCancel);
    }

    db::Currency picked;
    int result = 0;
    ts().run([&] {
        OpenCustFind(
            [&](TCustFind& f, int r) {
                result = r;
                // The picked number is copied inside the callback, where the finder is passed in,
                // so the test needs no pointer to the form after it closes.
                picked = f.PickedCustId;
            },
            true);
    });
    TCustFind* f = shown<TCustFind>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xCustId, "3");
    // Leaving the number field looks the customer up and fills in the name, before a search has
    // been run.
    ts().fire(f->xCustId, "change");
    EXPECT_EQ(f->xName.text(), "Basma");
    ts().type(f->xName, "zzz").click(f->btnRun);
    EXPECT_FALSE(f->btnOk.enabled()) << "nothing found, nothing to take";
    // The name is cleared, because the "zzz" from the failed search would still exclude everyone.
    // The phone "0555" then fits customer 3, and OK is enabled again.
    ts().type(f->xName, "").type(f->xPhone, "0555").click(f->btnRun);
    ASSERT_TRUE(f->btnOk.enabled());
    ts().click(f->btnOk);
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(picked, db::Currency::fromInt(3));
}

// Runs the tests above with the parameters the macro supplies; tests declared with TEST_P don't
// run without it.
VW_INSTANTIATE_ENGINES(CustomerListTest);
