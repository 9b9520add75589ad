/*
 * Opens the housekeeping screen in a test session, works its boxes, grid and buttons by events,
 * and then reads the tables to see what was stored. The fixture seeds five units of hotel 1, and
 * each form test starts from them. Control runs in a fixed order: Search fills the form's dataset,
 * targets are put on its rows, and only a save carries them to the units, the log and the board's
 * cache. The status rule is also tested by itself, without a database.
 */
#include "board/housekeeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "../shell/master_fixture.h"
#include "foundation/dates.h"
#include "session/session_text.h"
#include "shell/form_setup.h"

using mastertest::kNoRight;
using mastertest::rights;

namespace {

class HouseKeepingTest : public mastertest::MasterFormTest {
protected:
    // The units are mixed so that each filter gives its own answer: cleaning status 3 is 102 and
    // 105, occupancy 0 is 101 and 105, building 2 is 104 and 105.
    HouseKeepingTest() {
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 1, 'مفرد', 'Single')");
        // Unit, occupancy status, cleaning status, building.
        for (auto [unit, status, clean, build] :
             {std::tuple{"101", 0, 1, 1}, {"102", 3, 3, 1}, {"103", 1, 1, 1}, {"104", 4, 1, 2}, {"105", 0, 3, 2}})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, CleanStatus_ID, BuildNo) "
                "VALUES (1, ?, 1, ?, ?, ?)",
                {unit, status, clean, build});
    }
    // Gives null when the user is refused the screen. After a close, call it again and use the new
    // pointer.
    THouseKeepingManager* open() {
        ts().run([] { OpenHouseKeepingManager(); });
        return shown<THouseKeepingManager>();
    }
    void pick(web::ComboBox& combo, const char* code) {
        ts().run([&] { SelectComboByCode(combo, code); });
    }
    // The target chosen in the grid's own pick list.
    void chooseTarget(THouseKeepingManager& f, const std::string& unit, const char* name) {
        std::size_t row = 0;
        ts().run([&] {
            ASSERT_TRUE(f.CDS.locate("Unit_id", unit));
            row = f.CDS.recNo();
        });
        // The event names the row by the dataset's record number, so the unit must be located
        // first. The value is the status's English name, which the form turns into a code: "Dirty"
        // is stored as 3.
        ts().fire(f.G2, "cell", {{"row", row}, {"field", "CleannewstatNameE"}, {"value", name}});
    }
    // Reads the dataset to its end, so the cursor is no longer on any chosen unit and a caller
    // must locate again. Sorting keeps the comparisons free of the query's row order.
    std::vector<std::string> listed(THouseKeepingManager& f) {
        std::vector<std::string> units;
        ts().run([&] {
            // A closed dataset counts as an empty list, so the check after Clear holds whether the
            // rows or the dataset itself went.
            if (!f.CDS.active()) return;
            for (f.CDS.first(); !f.CDS.eof(); f.CDS.next()) units.push_back(f.CDS.field("Unit_id").toString());
        });
        std::sort(units.begin(), units.end());
        return units;
    }
    long long cleanStatuses(int hotel) {
        return count("SELECT COUNT(*) FROM RoomCleanStatus WHERE Hotel_id = ?", {hotel});
    }
};

TEST_P(HouseKeepingTest, OpeningMakesTheHotelsThreeStatusesOnceAndTheSearchFilters) {
    // Counted before the first opening, because the check is that opening adds nothing to hotel 0,
    // however many rows it has.
    const long long hotel0 = cleanStatuses(0);
    THouseKeepingManager* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(cleanStatuses(1), 3);
    EXPECT_EQ(scalar("SELECT Name_e FROM RoomCleanStatus WHERE Hotel_id = 1 AND Clean_id = 3").toString(), "Dirty");
    EXPECT_EQ(scalar("SELECT Name_a FROM RoomCleanStatus WHERE Hotel_id = 1 AND Clean_id = 2").toString(),
              "تحت التجهيز");
    EXPECT_EQ(cleanStatuses(0), hotel0);
    EXPECT_EQ(f->dlCleanStatus.text(), "-1:All");
    ts().closeForm(*f);
    f = open();
    EXPECT_EQ(cleanStatuses(1), 3) << "opened again, none is added";

    ts().click(f->btnSearch);
    EXPECT_EQ(listed(*f), (std::vector<std::string>{"101", "102", "103", "104", "105"}))
        << "each unit once, though hotel 0 names the same statuses";
    ts().run([&] { ASSERT_TRUE(f->CDS.locate("Unit_id", "102")); });
    // Unit 102 holds 3 both as cleaning and as occupancy status; the two names show that each code
    // is looked up in its own list.
    EXPECT_EQ(f->CDS.field("CleanNameE").toString(), "Dirty");
    EXPECT_EQ(f->CDS.field("CNameE").toString(), "Preparing");

    struct Case {
        const char* what;
        std::function<void()> filter;
        std::vector<std::string> units;
    };
    // The quoted text would match every unit if it became part of the statement; as a bound value
    // it is compared whole and matches none.
    const Case cases[] = {
        {"cleaning status", [&] { pick(f->dlCleanStatus, "3"); }, {"102", "105"}},
        {"occupancy status Free", [&] { pick(f->dlUnitStatus, "0"); }, {"101", "105"}},
        {"building", [&] { ts().type(f->xBuild_no, "2"); }, {"104", "105"}},
        {"unit, bound as text", [&] { ts().type(f->XUnit_ID, "103' OR '1'='1"); }, {}},
        {"unit", [&] { ts().type(f->XUnit_ID, "103"); }, {"103"}},
    };
    for (const Case& c : cases) {
        // Clear resets the boxes, so each filter acts alone. Were cleaning status 3 still set,
        // occupancy Free would list only 105 instead of 101 and 105.
        ts().click(f->btnCancel);
        EXPECT_TRUE(listed(*f).empty()) << "Clear empties the list";
        c.filter();
        ts().click(f->btnSearch);
        EXPECT_EQ(listed(*f), c.units) << c.what;
    }
}

// The last cleaning reads as every other date of the session, not as the stored "20261213".
TEST_P(HouseKeepingTest, TheLastCleaningIsWrittenAsTheSessionWritesDates) {
    exec("UPDATE Units SET CleanLastUpdateDate = 20261213, CleanLastUpdateTime = 2208 WHERE Unit_id = '101'");
    THouseKeepingManager* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSearch);
    std::string date, time;
    ts().run([&] {
        ASSERT_TRUE(f->CDS.locate("Unit_id", "101"));
        for (const auto& c : f->G2.columns()) {
            const db::Variant v = f->CDS.field(c.field);
            // Gives the text as the grid shows it: through the column's own format where it has
            // one, otherwise the plain value.
            const std::string text = c.format ? c.format(v) : v.toString();
            if (c.field == "CleanLastUpdateDate") date = text;
            if (c.field == "Trans_Time") time = text;
        }
    });
    EXPECT_EQ(date, DateIntToDashText(m(), 20261213));
    // The literal stands beside the shared function's result, so a change in that function cannot
    // pass unseen.
    EXPECT_EQ(date, "13-12-2026");
    EXPECT_EQ(time, "22:08");
}

// A free (0) or preparing (3) unit becomes free when the target is clean (1) and preparing for
// targets 2 and 3. Statuses 1 and 4 stay whatever the target, so 4 with target 1 remains 4.
TEST(HouseKeepingUnitStatus, FollowsTheTargetOnlyForFreeAndPreparingUnits) {
    struct Case {
        int status, target, expected;
    };
    const Case cases[] = {
        {0, 2, 3}, {0, 3, 3}, {3, 1, 0}, {0, 1, 0}, {1, 1, 1}, {1, 3, 1}, {4, 1, 4}, {4, 2, 4}, {3, 2, 3}, {3, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HouseKeepingUnitStatus(c.status, c.target), c.expected) << c.status << " to " << c.target;
}

TEST_P(HouseKeepingTest, SaveWritesTheChosenUnitsUnderOneTransactionAndTheTilesFollow) {
    exec("INSERT INTO CleanTrans_Details (Hotel_id, Trans_id, Unit_id) VALUES (1, 7, '101')");
    // Hotel 2's higher number shows that Trans_id is counted per hotel: the save must take 8,
    // after hotel 1's 7, and not 41.
    exec("INSERT INTO CleanTrans_Details (Hotel_id, Trans_id, Unit_id) VALUES (2, 40, '101')");
    THouseKeepingManager* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSearch);
    chooseTarget(*f, "101", "Dirty");
    chooseTarget(*f, "102", "Clean");
    // 103 is clean already; a target equal to the present status is still saved and logged.
    chooseTarget(*f, "103", "Clean");
    chooseTarget(*f, "104", "Preparing");
    ts().run([&] { ASSERT_TRUE(f->CDS.locate("Unit_id", "101")); });
    EXPECT_EQ(f->CDS.field("ToClean_type").toInt(), 3);
    EXPECT_EQ(f->CDS.field("CleanLastUpdateDate").toInt(), 20240701) << "a chosen target stamps the row";
    EXPECT_EQ(f->CDS.field("Trans_Time").toString(), TimeIntToSessionText(m(), 905));

    ts().click(f->x11IconButton1);
    EXPECT_EQ(lastMessage(), "");
    struct Expect {
        const char* unit;
        int source, target, status, newStatus;
    };
    for (const Expect& e : {Expect{"101", 1, 3, 0, 3}, {"102", 3, 1, 3, 0}, {"103", 1, 1, 1, 1}, {"104", 1, 2, 4, 4}}) {
        SCOPED_TRACE(e.unit);
        // All expected values stand in the condition, so a count of 1 proves both that the row is
        // right and that there is just one.
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Hotel_id = 1 AND Unit_id = ? AND CleanStatus_ID = ? AND "
                        "Status_id = ? AND CleanLastUpdateDate = 20240701 AND CleanLastUpdateTime = 905",
                        {e.unit, e.target, e.newStatus}),
                  1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM CleanTrans_Details WHERE Hotel_id = 1 AND Trans_id = 8 AND Unit_id = ? "
                        "AND SourceClean_type = ? AND ToClean_type = ? AND OrgUnit_Status_ID = ? AND "
                        "ToUnit_Status_ID = ? AND Trans_date = 20240701 AND Trans_time = 905 AND Trans_dateH = ? "
                        "AND User_id = 2 AND Clean_Sponsor = '' AND Remarks = ''",
                        {e.unit, e.source, e.target, e.status, e.newStatus, SwitchCalendarDate(20240701)}),
                  1);
    }
    // The seeded row and the four saved units make five.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CleanTrans_Details WHERE Hotel_id = 1"), 5) << "one Trans_id for the save";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '105' AND CleanStatus_ID = 3 AND Status_id = 0"), 1)
        << "a unit without a target keeps its status and is not logged";
    // No board is built in this test, so the cache rows come from the save itself; 105, which had
    // no target, gets none.
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Hotel_id = 1 AND Unit_id = '101'").toInt(), 3)
        << "the board's cache shows the unit preparing";
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Hotel_id = 1 AND Unit_id = '102'").toInt(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Hotel_id = 1 AND Unit_id = '105'"), 0);
}

// Targets chosen and not saved are not dropped by Close or the close box: Cancel keeps the form, No
// drops them, Yes saves them. A list without targets closes at once, whatever the filter boxes hold.
TEST_P(HouseKeepingTest, ClosingWithTargetsUnsavedAsksToSaveThem) {
    THouseKeepingManager* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSearch);
    chooseTarget(*f, "101", "Dirty");
    m().IsRTL = true;  // the question follows the session's language
    // The button and the close box are two ways out, and both must ask. The second question also
    // proves that Cancel left the target in place.
    ts().click(f->btnClose);
    EXPECT_EQ(ts().openDialog()["text"], "هل تريد حفظ التغييرات؟");
    ts().answer(web::mrCancel);
    EXPECT_EQ(shown<THouseKeepingManager>(), f) << "Cancel keeps the form and its targets";
    m().IsRTL = false;
    ts().closeForm(*f);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrNo);
    EXPECT_EQ(shown<THouseKeepingManager>(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CleanTrans_Details"), 0) << "No drops them";

    f = open();
    ts().click(f->btnSearch);
    chooseTarget(*f, "102", "Clean");
    ts().closeForm(*f);
    ts().answer(web::mrYes);
    EXPECT_EQ(shown<THouseKeepingManager>(), nullptr);
    // 102 was dirty and preparing; the Yes answer stores it as clean and, by the status rule,
    // free.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '102' AND CleanStatus_ID = 1 AND Status_id = 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CleanTrans_Details WHERE Unit_id = '102'"), 1);

    f = open();
    ts().click(f->btnSearch);
    // Only a filter box is changed here, which is no unsaved work, so no question may open.
    ts().type(f->xBuild_no, "2").click(f->btnClose);
    EXPECT_TRUE(ts().openDialog().is_null()) << ts().openDialog().dump();
    EXPECT_EQ(shown<THouseKeepingManager>(), nullptr);
}

TEST_P(HouseKeepingTest, ApplyTakesTheSourceIntoAccountAndSaveNeedsTheEditRight) {
    useRecordingBoard();
    THouseKeepingManager* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSearch);
    // Apply gives the target only to rows whose present cleaning status is the source: 3 picks 102
    // and 105 and leaves the three clean units alone.
    pick(f->DLRSourceCleanType, "3");
    pick(f->DlRToCleanType, "1");
    ts().click(f->btnApply);
    std::vector<std::string> targeted;
    ts().run([&] {
        for (f->CDS.first(); !f->CDS.eof(); f->CDS.next())
            if (f->CDS.field("ToClean_type").toInt() == 1) targeted.push_back(f->CDS.field("Unit_id").toString());
    });
    std::sort(targeted.begin(), targeted.end());
    EXPECT_EQ(targeted, (std::vector<std::string>{"102", "105"}));

    permissions({rights("House_Keeping_Manager", true, true, false)});
    ts().click(f->x11IconButton1);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CleanTrans_Details"), 0);

    permissions({});
    // Apply is not pressed again: the refused save kept the targets, and the same click stores
    // them once the restriction is lifted.
    ts().click(f->x11IconButton1);
    // 101, 103 and 104 were clean from the start; with 102 and 105 that makes all five.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Hotel_id = 1 AND CleanStatus_ID = 1"), 5);
    EXPECT_EQ(boardCalls, (std::vector<std::string>{"update:102", "update:105"}))
        << "the page's board recomputes the changed tiles";
}

TEST_P(HouseKeepingTest, TheMenuItemOpensTheScreenOnlyWithTheOpenRight) {
    RegisterHouseKeeping();
    EXPECT_TRUE(MenuItemAvailable("mHouseKeepingManagement"));
    permissions({rights("House_Keeping_Manager", false)});
    EXPECT_EQ(open(), nullptr);
    // The right must be checked before the statuses are made, or a refused user would still leave
    // three rows behind.
    EXPECT_EQ(cleanStatuses(1), 0) << "nothing is prepared for a refused user";
    // Puts an empty opener in place of the registered one, so that it does not stay behind after
    // the test.
    SetMenuOpener("mHouseKeepingManagement", {});
}

// The TEST_P bodies run only through this instantiation, with the engine as their parameter; the
// plain TEST of the status rule does not depend on it.
VW_INSTANTIATE_ENGINES(HouseKeepingTest);

}  // namespace
