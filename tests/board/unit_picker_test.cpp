/*
 * Drives the unit selection dialog for a user of hotel 3 and checks which units it lists and what
 * its caller gets back. The helper open() shows the dialog and returns its form; the test then
 * types and clicks on it, and the callback fills result and picked. Those two fields are
 * meaningful only after the dialog has been closed, and each open() resets them.
 */
#include "board/unit_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/session_test_fixture.h"

namespace {

// Hotels 1 and 3 share the type number 1 under different names, so a list that forgets either
// hotel condition shows units of the other hotel or one unit twice.
class UnitPicker : public sessiontest::CompanySessionTest {
protected:
    UnitPicker() : CompanySessionTest(sessiontest::moment(2026, 5, 10, 10, 0)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 2;
        m().CurrentHotelID = 3;
        conn().exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES "
            "(1, 1, 'غرفة أولى', 'Hotel one room'), (3, 1, 'غرفة', 'Room'), (3, 2, 'جناح', 'Suite')");
        // Hotel 3 has two units in state 1 and none in state 2, while hotel 1 has one of each. A
        // list that ignored the hotel would therefore show up under either filter.
        conn().exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id) VALUES "
            "(1, '101', 1, 1), (1, '102', 1, 2), (3, '301', 1, 1), (3, '302', 2, 1), (3, '303', 1, 0), "
            "(3, '304', 2, 3), (3, '305', 1, 4)");
    }

    // Opens the picker as a caller does; the callback's result and unit land in result and picked.
    TSelectUnit& open(bool onlyStatus2, const std::string& filter) {
        result.reset();
        // A marker other than the empty string, so that an empty picked later proves the callback
        // ran and gave no unit.
        picked = "unset";
        std::string out = "stale";
        run([&] {
            OpenSelectUnit(
                [this](TSelectUnit& f, int r) {
                    // The callback runs after open() has returned, so it captures only the fixture
                    // and writes to fields, not to locals of open().
                    result = r;
                    picked = f.UnitId;
                },
                onlyStatus2, filter, out);
        });
        // The string is cleared as the dialog opens, before any choice; the chosen unit arrives
        // through the callback.
        EXPECT_EQ(out, "");
        return ts().form<TSelectUnit>();
    }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    std::optional<int> result;
    std::string picked;
};

TEST_P(UnitPicker, ListsTheFilteredUnitsOfTheSessionsHotelAndGivesTheChosenId) {
    struct Case {
        bool arabic;
        std::vector<std::string> items;
    };
    for (const Case& c : {Case{false, {"301: Room", "302: Suite"}}, Case{true, {"301: غرفة", "302: جناح"}}}) {
        SCOPED_TRACE(c.arabic ? "Arabic" : "English");
        m().IsRTL = c.arabic;
        TSelectUnit& f = open(false, " Units.Status_id= 1");
        const std::vector<std::string> items = f.cbUnits.items();
        EXPECT_EQ(sorted(items), c.items);
        // The position is looked up in the list's own order, since the sorted copy above says
        // nothing about it. The callback must then give the bare id 302, not the shown text.
        const auto at = std::find(items.begin(), items.end(), c.items[1]) - items.begin();
        ts().type(f.cbUnits, static_cast<int>(at));
        ts().click(f.btnOk);
        EXPECT_EQ(result, web::mrOk);
        EXPECT_EQ(picked, "302");
    }
}

TEST_P(UnitPicker, OnlyStatus2ListsUnitsInState2AndNothingWhereNoneIs) {
    // The only unit in state 2 at this point is 102 of hotel 1, so the list for hotel 3 is empty.
    EXPECT_TRUE(open(true, "").cbUnits.items().empty());
    ts().click(ts().form<TSelectUnit>().btnCancel);

    conn().exec("UPDATE Units SET Status_id = 2 WHERE Unit_id IN ('303', '304')");
    EXPECT_EQ(sorted(open(true, "").cbUnits.items()), (std::vector<std::string>{"303: Room", "304: Suite"}));
    ts().click(ts().form<TSelectUnit>().btnCancel);
    // The caller's own condition still applies alongside.
    EXPECT_EQ(open(true, " Units.Unit_type= 2").cbUnits.items(), (std::vector<std::string>{"304: Suite"}));
}

TEST_P(UnitPicker, OkWithoutAChoiceGivesAnEmptyUnitAndCancelGivesNone) {
    TSelectUnit& f = open(false, " Units.Status_id= 1");
    ASSERT_FALSE(f.cbUnits.items().empty());
    ts().click(f.btnOk);
    EXPECT_EQ(result, web::mrOk);
    // OK is accepted with nothing selected, so a caller has to test for an empty unit even when
    // the result is mrOk.
    EXPECT_EQ(picked, "");

    // A choice made in an earlier showing is not carried into the next one.
    TSelectUnit& again = open(false, " Units.Status_id= 1");
    ts().type(again.cbUnits, 0);
    ts().click(again.btnCancel);
    TSelectUnit& third = open(false, " Units.Status_id= 1");
    EXPECT_EQ(third.cbUnits.itemIndex(), -1);
    // Here the click carries the Escape key. Cancelling still calls the callback, with mrCancel
    // and an empty unit.
    ts().fire(third.btnCancel, "click", {{"key", "Escape"}});
    EXPECT_EQ(result, web::mrCancel);
    EXPECT_EQ(picked, "");
}

TEST_P(UnitPicker, AFailedListShowsItsErrorAndTheDialogStillOpens) {
    // The filter goes into the query as SQL, so an unknown column makes it fail. One message and
    // an empty list are expected, and open() can return the form only if the dialog is showing.
    TSelectUnit& f = open(false, " Units.NoSuchColumn = 1");
    EXPECT_TRUE(f.cbUnits.items().empty());
    ASSERT_EQ(ts().messages().size(), 1u);
    EXPECT_FALSE(ts().messages()[0].empty());
}

TEST_P(UnitPicker, NothingOpensWithoutALoggedInUser) {
    // LoggedIn stays true; the zero user id alone keeps the dialog from opening.
    m().UserInfo.User_id = 0;
    std::string out = "stale";
    bool called = false;
    // Calls the picker directly because open() ends by fetching the form, which throws when none
    // is showing.
    run([&] { OpenSelectUnit([&](TSelectUnit&, int) { called = true; }, false, "", out); });
    EXPECT_EQ(out, "");
    EXPECT_THROW(ts().form<TSelectUnit>(), std::out_of_range);
    EXPECT_FALSE(called);
}

VW_INSTANTIATE_ENGINES(UnitPicker);

}  // namespace
