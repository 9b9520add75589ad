/*
 * Drives the unit picker of the group check-out through its buttons and grid, and checks which
 * units it hands back. The fixture builds a small record set in memory, opens the picker on it and
 * keeps what the callback receives in two members. Each test therefore opens the form first, acts
 * on it, and reads those members only after "ok" has been clicked.
 */
#include "checkout/group_unit_picker.h"

#include <gtest/gtest.h>

#include "checkout_lists_fixture.h"

using db::Currency;

namespace {

// A group's open rows as the group check-out hands them: units 201, 202 and 203 of bill 40.
class GroupUnitPickerTest : public checkoutliststest::CheckoutListsTest {
protected:
    TCheckoutUnitsSelect* open(int units = 3) {
        std::vector<db::ColumnInfo> columns(4);
        const char* names[] = {"Hotel_id", "Bill_id", "Row_id", "Unit_ID"};
        for (int i = 0; i < 4; ++i) columns[static_cast<std::size_t>(i)].name = names[i];
        std::vector<std::vector<db::Variant>> rows;
        // Row_id runs from 1 while the grid and recNo count from 0, so unit 203 has Row_id 3 but
        // sits at row 2.
        for (int i = 1; i <= units; ++i)
            rows.push_back({db::Variant(1), db::Variant(Currency::fromInt(40)), db::Variant(i),
                            db::Variant("20" + std::to_string(i))});
        source.open(db::Recordset(std::move(columns), std::move(rows)));
        ts().run([&] {
            OpenCheckoutUnitsSelect(
                [this](TCheckoutUnitsSelect& f, int result) {
                    // The parameter hides the member of the same name, hence the explicit this.
                    this->result = result;
                    picked.clear();
                    // Units are joined as unit/Row_id, with "!" added if one comes back still
                    // marked Checked; "201/1" thus also proves the mark is cleared.
                    for (const TUnitsListRec& u : f.Units.unitList)
                        picked += (picked.empty() ? "" : ",") + u.Units_ID + "/" + std::to_string(u.Row_ID) +
                                  (u.Checked ? "!" : "");
                },
                source);
        });
        return shown<TCheckoutUnitsSelect>();
    }
    void dblClick(TCheckoutUnitsSelect& f, int row) { ts().fire(f.G, "dblclick", {{"row", row}}); }

    web::DataSet source;
    int result = 0;
    // Starts as "-" so that a callback that never ran differs from one that brought no units,
    // which leaves it empty.
    std::string picked = "-";
};

// Every row comes ticked; unticked and deleted rows stay out of the result, which keeps the grid's
// order whatever the order of ticking.
TEST_P(GroupUnitPickerTest, OkGivesTheTickedUnitsInTheGridsOrder) {
    TCheckoutUnitsSelect* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lblCount.caption(), "(3)Room");
    EXPECT_TRUE(source.eof()) << "the caller's rows are left after the last";
    EXPECT_FALSE(f->btnSave.enabled());
    EXPECT_TRUE(f->btnDelete.enabled());

    dblClick(*f, 0);
    EXPECT_EQ(f->lblCount.caption(), "(2)Room");
    // Ticks 201 again, then unticks 202; with 203 deleted below, only 201 remains.
    dblClick(*f, 0);
    dblClick(*f, 1);
    ts().run([&] { f->Rows.moveTo(2); });
    ts().click(f->btnDelete);
    EXPECT_EQ(f->lblCount.caption(), "(1)Room");
    ts().click(f->btnOKFinish);
    EXPECT_EQ(result, web::mrOk);
    EXPECT_EQ(picked, "201/1");
}

// Select all then deselect all leaves nothing ticked, and "ok" then is a cancel.
TEST_P(GroupUnitPickerTest, NothingTickedIsACancel) {
    TCheckoutUnitsSelect* f = open(2);
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSelectAll);
    // A second select all must not count the two units twice.
    ts().click(f->btnSelectAll);
    EXPECT_EQ(f->lblCount.caption(), "(2)Room");
    ts().click(f->btnDeselectAll);
    EXPECT_EQ(f->lblCount.caption(), "(0)Room");
    EXPECT_EQ(f->Progress.prop("position"), 2);
    ts().click(f->btnOKFinish);
    EXPECT_EQ(result, web::mrCancel);
    EXPECT_EQ(picked, "");
}

TEST_P(GroupUnitPickerTest, FindRoomMovesToTheUnitOrSaysItIsNotThere) {
    TCheckoutUnitsSelect* f = open();
    ASSERT_NE(f, nullptr);
    ts().type(f->edUnit, "203");
    ts().click(f->btnFindRoom);
    EXPECT_EQ(f->Rows.recNo(), 2u);
    // "20" begins every unit number, so a search by prefix would wrongly find one; the failed
    // search also leaves the current row at 203.
    ts().type(f->edUnit, "20");
    ts().click(f->btnFindRoom);
    EXPECT_EQ(lastMessage(), "Unit Not found");
    EXPECT_EQ(f->Rows.recNo(), 2u);
}

}  // namespace

VW_INSTANTIATE_ENGINES(GroupUnitPickerTest);
