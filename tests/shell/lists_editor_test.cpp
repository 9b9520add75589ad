/*
 * Drives the list editor through simulated clicks, cell edits and dialog answers, then checks both
 * the form's datasets and the rows in the database. The fixture seeds two hotels before the form
 * opens, so an edit that strays into the other hotel, or a number taken from one hotel alone,
 * shows up. Each test opens the form, chooses a list and acts on its current item. Some results
 * are read back with SQL, because a dataset can hold a change that was not saved.
 */
#include "shell/lists_editor.h"

#include <gtest/gtest.h>

#include "master_fixture.h"
#include "shell/pickers.h"

using mastertest::kInUse;
using mastertest::kNoRight;
using mastertest::rights;

namespace {

// The session works on hotel 2. Both hotels have the months, nationalities, services and jobs lists;
// hotel 1's jobs run to item 9, hotel 2's to item 5.
class SetupListTest : public mastertest::MasterFormTest {
protected:
    SetupListTest() {
        m().CurrentHotelID = 2;
        for (int hotel : {1, 2}) {
            // Only the first element names std::pair: the braced list takes its element type from
            // it, and the others convert to that type.
            for (auto [id, name] : {std::pair{1, "Months"}, {3, "Nationality"}, {5, "Services list"}, {7, "Jobs"}})
                exec("INSERT INTO List_Names (Hotel_id, List_Id, Name_a, Name_e) VALUES (?, ?, ?, ?)",
                     {hotel, id, name, name});
            for (int item = 1; item <= (hotel == 1 ? 9 : 5); ++item)
                addItem(hotel, 7, item, "Job " + std::to_string(item));
            addItem(hotel, 1, 1, "Jan");
        }
        // List 12 belongs to the session's hotel, so only its Is_system flag can keep it out of
        // the form.
        exec("INSERT INTO List_Names (Hotel_id, List_Id, Name_a, Name_e, Is_system) VALUES (2, 12, 'S', 'S', 1)");
        addItem(2, 3, 966, "Saudi Arabia", 113);
        addItem(2, 3, 20, "Egypt", 207);
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, National_id) VALUES (2, 1, 'Sara', 966)");
    }
    // The default of -1 differs from every platform code the tests use (113, 207 and 101), so a
    // search for one of those never meets a job or a month.
    void addItem(int hotel, int list, int item, const std::string& name, int scth = -1) {
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e, SCTH_ID) VALUES (?, ?, ?, ?, ?, ?)",
             {hotel, list, item, name, name, scth});
    }
    TSetupList* open() {
        ts().run([] { OpenSetupList(); });
        return shown<TSetupList>();
    }
    // ASSERT_EQ leaves only this helper, not the test that called it. It also fails when a
    // question about unsaved changes holds the switch back, so use it only where the list changes
    // at once.
    void chooseList(TSetupList& f, int list) {
        for (std::size_t row = 0; row < f.dsLists.recordCount(); ++row)
            if (f.dsLists.value(row, f.dsLists.fieldIndex("List_Id")).toInt() == list)
                ts().fire(f.grdLists, "click", {{"row", row}});
        ASSERT_EQ(f.CurrentListId(), list);
    }
    void typeCell(TSetupList& f, std::size_t row, const char* field, const std::string& value) {
        ts().fire(f.grdItems, "cell", {{"row", row}, {"field", field}, {"value", value}});
    }
    long long items(int hotel, int list) {
        return count("SELECT COUNT(*) FROM Lists WHERE Hotel_id = ? AND List_Id = ?", {hotel, list});
    }
    // A column that does not exist gives false too, so a misspelt field would pass an
    // EXPECT_FALSE.
    bool columnVisible(TSetupList& f, const char* field) {
        for (auto& c : f.grdItems.columns())
            if (c.field == field) return c.visible;
        return false;
    }
};

}  // namespace

TEST_P(SetupListTest, ItemsAreNumberedOverEveryHotelAndEditedInTheGrid) {
    TSetupList* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dsLists.recordCount(), 4u) << "a system list is not shown";
    chooseList(*f, 7);
    EXPECT_EQ(f->dsItems.recordCount(), 5u);
    EXPECT_FALSE(columnVisible(*f, "SCTH_NIC"));
    EXPECT_FALSE(f->btnScth.visible());

    ts().click(f->btnAdd);
    // Hotel 1's jobs end at 9, so the next number is 10; counting hotel 2 alone would give 6.
    EXPECT_EQ(f->dsItems.field("Item_Id").toInt(), 10);
    // Rows count from 0, so row 5 is the one just added after five jobs. Typing one name saves the
    // item and fills the empty Name_a as well.
    typeCell(*f, 5, "Name_e", "Driver");
    EXPECT_FALSE(f->dsItems.editing()) << lastMessage();
    EXPECT_EQ(scalar("SELECT Name_a FROM Lists WHERE Hotel_id = 2 AND List_Id = 7 AND Item_Id = 10").toString(),
              "Driver");
    typeCell(*f, 0, "Name_a", "طبيب");
    EXPECT_EQ(scalar("SELECT Name_a FROM Lists WHERE Hotel_id = 2 AND List_Id = 7 AND Item_Id = 1").toString(), "طبيب");
    EXPECT_EQ(scalar("SELECT Name_a FROM Lists WHERE Hotel_id = 1 AND List_Id = 7 AND Item_Id = 1").toString(),
              "Job 1");

    ts().click(f->btnAdd);
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), " Lis name  required");
    EXPECT_TRUE(f->dsItems.editing());
    ts().click(f->btnCancel);
    // Five seeded jobs and Driver make 6; the cancelled item left no row.
    EXPECT_EQ(items(2, 7), 6);
}

TEST_P(SetupListTest, MonthsAndItemsInUseStayAndEveryChangeNeedsItsRights) {
    TSetupList* f = open();
    ASSERT_NE(f, nullptr);
    chooseList(*f, 1);
    ts().click(f->btnDelete);
    EXPECT_EQ(lastMessage(), kNoRight) << "a month is never deleted";
    EXPECT_EQ(items(2, 1), 1);

    chooseList(*f, 3);
    ts().run([&] { ASSERT_TRUE(f->dsItems.locate("Item_Id", 966)); });
    ts().click(f->btnDelete);
    EXPECT_EQ(lastMessage(), kInUse) << "a customer of the hotel has the nationality";
    ts().run([&] { ASSERT_TRUE(f->dsItems.locate("Item_Id", 20)); });
    ts().click(f->btnDelete);
    ts().answer(web::mrYes);
    EXPECT_EQ(items(2, 3), 1);

    // The last three flags are Add, Edit and Delete, as the refusals below show; each case
    // withdraws one of them.
    permissions({rights("Setup_list_Form", true, true, false, true)});
    ts().click(f->btnAdd);
    EXPECT_EQ(lastMessage(), kNoRight) << "adding needs Edit too";
    EXPECT_FALSE(f->dsItems.editing());
    permissions({rights("Setup_list_Form", true, false, true, true)});
    typeCell(*f, 0, "Name_e", "KSA");
    EXPECT_EQ(lastMessage(), kNoRight) << "editing needs Add too";
    EXPECT_EQ(scalar("SELECT Name_e FROM Lists WHERE Hotel_id = 2 AND Item_Id = 966").toString(), "Saudi Arabia");
    permissions({rights("Setup_list_Form", true, true, true, false)});
    // The item left is 966, which is also in use: kNoRight instead of kInUse shows that rights are
    // checked first.
    ts().click(f->btnDelete);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_EQ(items(2, 3), 1);
}

TEST_P(SetupListTest, NationalitiesAndServicesTakeThePlatformsCodes) {
    // Must come before open(), which is what fills the empty table.
    exec("DELETE FROM BookingExpenses");
    TSetupList* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BookingExpenses"), 25) << "an empty code table is filled again";

    chooseList(*f, 3);
    EXPECT_TRUE(columnVisible(*f, "SCTH_NIC"));
    EXPECT_FALSE(columnVisible(*f, "SCTH_ExpenseType"));
    ts().run([&] { ASSERT_TRUE(f->dsItems.locate("Item_Id", 966)); });
    EXPECT_EQ(f->dsItems.field("SCTH_NIC").toString(), "Saudi Arabia");
    ts().click(f->btnScth);
    auto* pick = shown<TGeneralSearch>();
    ASSERT_NE(pick, nullptr);
    ts().run([&] { ASSERT_TRUE(pick->dbgen.locate("NIC_Code", 101)); });
    ts().click(pick->btnOk);
    EXPECT_EQ(f->dsItems.field("SCTH_NIC").toString(), "Arab Emirates");
    ts().click(f->btnSave);
    EXPECT_EQ(scalar("SELECT SCTH_ID FROM Lists WHERE Hotel_id = 2 AND Item_Id = 966").toInt(), 101);

    // This list has no items, so the column and button follow the list chosen, not its rows.
    chooseList(*f, 5);
    EXPECT_TRUE(columnVisible(*f, "SCTH_ExpenseType"));
    EXPECT_TRUE(f->btnScth.visible());
}

TEST_P(SetupListTest, ChoosingAnotherListAsksAboutAChangedItem) {
    TSetupList* f = open();
    ASSERT_NE(f, nullptr);
    chooseList(*f, 3);
    ts().click(f->btnScth);
    auto* pick = shown<TGeneralSearch>();
    ASSERT_NE(pick, nullptr);
    ts().run([&] { ASSERT_TRUE(pick->dbgen.locate("NIC_Code", 101)); });
    ts().click(pick->btnOk);
    ASSERT_TRUE(f->dsItems.modified());
    // The last of the four rows is Jobs. The click is fired directly because chooseList would fail
    // while the question is open.
    const std::size_t jobs = f->dsLists.recordCount() - 1;
    ts().fire(f->grdLists, "click", {{"row", jobs}});
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    EXPECT_EQ(f->CurrentListId(), 3) << "Cancel stays on the list and the item";
    EXPECT_TRUE(f->dsItems.modified());
    ts().fire(f->grdLists, "click", {{"row", jobs}});
    ts().answer(web::mrNo);
    EXPECT_EQ(f->CurrentListId(), 7);
    // No seeded item has code 101, so a single match could only come from the dropped pick.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Lists WHERE Hotel_id = 2 AND SCTH_ID = 101"), 0) << "No drops the pick";
}

VW_INSTANTIATE_ENGINES(SetupListTest);
