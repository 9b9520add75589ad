/*
 * Drives the unit edit form through a test session over a seeded database, then reads the stored
 * rows back to see what a save really wrote. The first fixture seeds two types and four units, and
 * its open() returns the form or null when opening was refused. The numbers the editor reports to
 * its callback gather in results, so a test can check them against the saves it made. The second
 * fixture generates the demo hotel instead and saves its units one after another.
 */
#include "shell/unit_editor.h"

#include <gtest/gtest.h>

#include "database/sample_database.h"
#include "master_fixture.h"
#include "shell/pickers.h"

using mastertest::kNoRight;
using mastertest::rights;
using sessiontest::money;

namespace {

// Types 1 (Single) and 2 (Double) with rates of every period; units 101 to 103 with extensions.
class UnitEditorTest : public mastertest::MasterFormTest {
protected:
    // The two types differ in every rate and capacity, so a value found on a unit shows which type
    // it came from. Unit 103 holds two extensions in one field, and unit 110 holds "0", the value
    // the save cases start from.
    UnitEditorTest() {
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Rate_day, RMax_day, Rate_week, RMax_week, "
            "Rate_month, RMax_month, Rate_annual, RMax_annual, UCapacityMin, UCapacityMax) VALUES "
            "(1, 1, 'مفرد', 'Single', 100, 150, 600, 700, 2000, 2500, 9000, 9500, 2, 3), "
            "(1, 2, 'مزدوج', 'Double', 200, 250, 1200, 1300, 4000, 4500, 20000, 21000, 3, 5)");
        addUnit("101", "21");
        addUnit("102", "77");
        addUnit("103", "5 31");
        addUnit("110", "0");
        // Gives unit 101 a row outside Units, so that renumbering can be seen to carry related
        // rows along.
        exec(
            "INSERT INTO Units_Chart (Hotel_id, Unit_id, Date_id, Trans_id, Status_id) VALUES (1, '101', 20240701, 1, "
            "1)");
    }
    // A unit of type 1 with the type's rates.
    void addUnit(const std::string& unit, const std::string& ext) {
        // The capacity columns are left out, so capacities found on a unit later were not seeded
        // here.
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Phone_ext, Rate_day, RMax_day, Rate_week, RMax_week, "
            "Rate_month, RMax_month, Rate_annual, RMax_annual) VALUES (1, ?, 1, ?, 100, 150, 600, 700, 2000, 2500, "
            "9000, 9500)",
            {unit, ext});
    }
    // An empty unit with a type opens the editor for a new unit; a number opens that unit. The
    // callback captures the fixture and appends to results on each call, so nothing is cleared
    // between two openings in one test.
    TUniTuniEdit* open(const std::string& unit, int type = 0) {
        ts().run([&] { OpenUnitEdit(unit, type, [this](const db::Variant& v) { results.push_back(v.toString()); }); });
        return shown<TUniTuniEdit>();
    }
    // The column name is joined into the SQL because a name cannot be bound as a parameter; the
    // unit number is bound.
    db::Variant unitField(const std::string& field, const std::string& unit) {
        return scalar("SELECT " + field + " FROM Units WHERE Hotel_id = 1 AND Unit_id = ?", {unit});
    }
    std::vector<std::string> results;
};

}  // namespace

// Runs the cases one after another on unit 110. A day rate of 150 over a maximum of 100 is
// refused, yet 100.4 over 100 passes and is stored unrounded. A rate of -5 is stored as 0, and an
// annual 9999 passes although the seeded maximum is 9500. Extension 21 is the whole field of unit
// 101, while 31 is only one part of "5 31" on unit 103, hence the two different messages.
TEST_P(UnitEditorTest, SaveKeepsTheRulesOnRatesAndExtensions) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> typed;  // control, text
        const char* message;                                     // empty: saved
        const char* field;
        const char* stored;
    } cases[] = {
        {"a rate above its maximum",
         {{"xRate_day", "150"}, {"xRMax_day", "100"}},
         "Incorrect rate amount.",
         "Rate_day",
         "100"},
        {"a rate that rounds to its maximum", {{"xRate_day", "100.4"}, {"xRMax_day", "100"}}, "", "Rate_day", "100.4"},
        {"a negative rate", {{"xRate_week", "-5"}, {"xRMax_week", "0"}}, "", "Rate_week", "0"},
        {"an annual rate above its maximum", {{"xRate_annual", "9999"}}, "", "Rate_annual", "9999"},
        {"an extension another unit has",
         {{"xPhoneExt", "21, 41"}},
         "The extension (21) already registered for another unit.",
         "Phone_ext",
         "0"},
        {"an extension inside another unit's",
         {{"xPhoneExt", "41 31"}},
         "The extension (31) is part of existing extension.",
         "Phone_ext",
         "0"},
        {"extensions cleaned", {{"xPhoneExt", " 41,  42x "}}, "", "Phone_ext", "41 42"},
    };
    for (const auto& c : cases) {
        TUniTuniEdit* f = open("110");
        ASSERT_NE(f, nullptr) << c.what;
        // The controls are looked up by name and typed in the order listed, so one case can set a
        // rate and its maximum before the single save.
        for (const auto& [name, text] : c.typed) ts().type(*f->find(name), text);
        ts().click(f->btnSave);
        // A refused save leaves the dataset in edit mode, which is how the test tells it from a
        // successful one.
        if (*c.message) {
            EXPECT_EQ(lastMessage(), c.message) << c.what;
            EXPECT_TRUE(f->dsUnit.editing()) << c.what;
        } else {
            EXPECT_FALSE(f->dsUnit.editing()) << c.what << ": " << lastMessage();
        }
        // For a refused case the expected value is the seeded one, which shows that nothing was
        // written.
        const db::Variant v = unitField(c.field, "110");
        // Extensions come back as text and rates as numbers; rates are compared as money, so the
        // number of decimals the database returns does not matter.
        if (v.type() == db::VariantType::Text)
            EXPECT_EQ(v.toString(), c.stored) << c.what;
        else
            EXPECT_EQ(v.toCurrency(), money(c.stored)) << c.what;
        ts().click(f->btnClose);
        if (*c.message) {
            // The refused unit is still typed in: Close asks, and No drops it.
            EXPECT_EQ(ts().openDialog()["text"], "Save changes?") << c.what;
            ts().answer(web::mrNo);
        }
        EXPECT_EQ(shown<TUniTuniEdit>(), nullptr) << c.what;
        // Puts back the columns that more than one case depends on. The weekly and annual rates
        // keep what their cases saved, as no later case reads them.
        exec("UPDATE Units SET Phone_ext = '0', Rate_day = 100, RMax_day = 150 WHERE Unit_id = '110'");
    }
}

TEST_P(UnitEditorTest, ANewTypeBringsItsDayWeekAndMonthRatesAndCapacitiesButNotTheAnnualOnes) {
    TUniTuniEdit* f = open("101");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lblType.caption(), "Single");
    ts().click(f->btnType);
    auto* pick = shown<TGeneralSearch>();
    ASSERT_NE(pick, nullptr);
    // Moves the picker's current row to type 2, which is the row Ok then takes.
    ts().run([&] { ASSERT_TRUE(pick->dbgen.locate("Unit_Type", 2)); });
    ts().click(pick->btnOk);
    EXPECT_EQ(f->lblType.caption(), "Double");
    EXPECT_EQ(f->xCapacity.text(), "3");
    // Typed after the pick on purpose: type 2 brings a maximum of 5, and the 4 must survive the
    // save.
    ts().type(f->xCapacityMax, "4").click(f->btnSave);
    EXPECT_FALSE(f->dsUnit.editing()) << lastMessage();
    EXPECT_EQ(unitField("Unit_type", "101").toInt(), 2);
    EXPECT_EQ(unitField("Rate_day", "101").toCurrency(), money("200"));
    EXPECT_EQ(unitField("RMax_month", "101").toCurrency(), money("4500"));
    EXPECT_EQ(unitField("Rate_annual", "101").toCurrency(), money("9000")) << "the annual rate stays the unit's";
    // The current capacity is filled from the type's minimum, 3 for type 2, not from its maximum.
    EXPECT_EQ(unitField("UCurrCapacity", "101").toInt(), 3);
    EXPECT_EQ(unitField("UCapacityMax", "101").toInt(), 4) << "what was typed after the type wins";
    EXPECT_EQ(results, std::vector<std::string>{"101"});
}

TEST_P(UnitEditorTest, RenumberingMovesTheUnitsRowsWhileTheHotelHasNoStays) {
    // Has to come before the save, so that the board call made by the renumbering is recorded.
    useRecordingBoard();
    TUniTuniEdit* f = open("101");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->xUnitId.prop("readOnly"), true);
    // The typed number is cleaned before it is stored: "a-111 B" becomes "111B", losing the
    // leading letter, the dash and the space but keeping the last letter.
    ts().type(f->xUnitId, "a-111 B").click(f->btnSave);
    EXPECT_FALSE(f->dsUnit.editing()) << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101'"), 0);
    EXPECT_EQ(unitField("Phone_ext", "111B").toString(), "21") << "its own extension is no other unit's";
    EXPECT_EQ(scalar("SELECT Unit_id FROM Units_Chart").toString(), "111B");
    EXPECT_EQ(boardCalls, std::vector<std::string>{"delete:101"});
    // A renumbering save reports the new number twice, where the plain saves in the other tests
    // report once.
    EXPECT_EQ(results, (std::vector<std::string>{"111B", "111B"}));
    ts().click(f->btnClose);

    f = open("102");
    ASSERT_NE(f, nullptr);
    // 111B exists by now, taken by the former unit 101, so this save must be refused and unit 102
    // keeps its number for the next step.
    ts().type(f->xUnitId, "111B").click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Duplicated record. The specified unit number already exists.");
    ts().click(f->btnClose);
    ts().answer(web::mrNo);

    // A single bill row, here on unit 102 itself, is enough to make the number read-only when the
    // form is next opened.
    exec("INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id) VALUES (1, 1, 1, 5, '102')");
    f = open("102");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xUnitId.prop("readOnly"), true) << "with stays the units list renumbers";
}

TEST_P(UnitEditorTest, OpeningNeedsTheRightAnExistingUnitOrTheRightToAdd) {
    permissions({rights("Unit_Edit", false)});
    EXPECT_EQ(open("101"), nullptr);
    // The unit list may be opened but nothing added: an unknown number is refused for not
    // existing, a new unit for lack of the right.
    permissions({rights("Unit_Edit", true, false)});
    EXPECT_EQ(open("999"), nullptr);
    EXPECT_EQ(lastMessage(), "Incorrect unit number.");
    EXPECT_EQ(open("", 1), nullptr);
    EXPECT_EQ(lastMessage(), kNoRight);

    permissions({});
    // Unit 101 gets a stored position for user 2 before the new unit is made; the saved unit must
    // then carry its own position and that user's id.
    exec("INSERT INTO UserUnitsInfo (Hotel_id, User_id, Unit_id, Gx, Gy) VALUES (1, 2, '101', 10, 100)");
    TUniTuniEdit* f = open("", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsNewUnit());
    // Unit 110 already has extension "0", and the save below still succeeds, so "0" does not count
    // as a duplicate.
    EXPECT_EQ(f->xPhoneExt.text(), "0");
    ts().type(f->xUnitId, "120").click(f->btnSave);
    EXPECT_FALSE(f->dsUnit.editing()) << lastMessage();
    EXPECT_EQ(unitField("Rate_week", "120").toCurrency(), money("600")) << "the type's rates";
    EXPECT_EQ(unitField("Gx", "120").toInt(), 320);
    EXPECT_EQ(unitField("Gy", "120").toInt(), 176);
    EXPECT_EQ(unitField("User_id", "120").toInt(), 2);
    EXPECT_EQ(results, std::vector<std::string>{"120"});
    ts().click(f->btnClose);

    f = open("", 1);
    ASSERT_NE(f, nullptr);
    ts().click(f->btnCancel);
    EXPECT_EQ(shown<TUniTuniEdit>(), nullptr) << "cancelling a new unit closes the editor";
}

// A TEST_P body runs only with the parameters an instantiation supplies, so a new fixture needs
// its own line like this one.
VW_INSTANTIATE_ENGINES(UnitEditorTest);

namespace {

// The demo hotel a fresh installation makes, as hotel 1.
class SampleUnitEditTest : public mastertest::MasterFormTest {
protected:
    SampleUnitEditTest() {
        SampleHotelOptions o = DemoHotelOptions();
        o.AdminUserPass = "pw";
        // A fixed date keeps the generated hotel from depending on the day the test runs.
        o.Today = 20240701;
        Tx11AdoConnection c(conn());
        GenerateSampleHotel(c, o);
    }
};

}  // namespace

// Every unit of the demo hotel, the suites among them, saves from Edit Unit as it stands: no extension of
// the sample is part of another's.
TEST_P(SampleUnitEditTest, EveryUnitOfTheDemoHotelSavesFromEditUnit) {
    const db::Recordset units = conn().query("SELECT Unit_id FROM Units WHERE Hotel_id = 1 ORDER BY Unit_id");
    // Without this count, an empty hotel would skip the loop and pass.
    ASSERT_EQ(units.recordCount(), 27u);
    for (const auto& row : units.rows()) {
        const std::string unit = row[0].toString();
        // Adds the unit number to any failure in this pass, since the assertions are the same for
        // each unit.
        SCOPED_TRACE(unit);
        // No callback is given here; the result is checked in the database alone.
        ts().run([&] { OpenUnitEdit(unit, 0, {}); });
        auto* f = shown<TUniTuniEdit>();
        ASSERT_NE(f, nullptr);
        // Remarks is the one field changed, which gives the save something to store and the query
        // below something to find.
        ts().type(f->xRemarks, "Checked");
        ts().click(f->btnSave);
        EXPECT_FALSE(f->dsUnit.editing()) << lastMessage();
        EXPECT_EQ(scalar("SELECT Remarks FROM Units WHERE Hotel_id = 1 AND Unit_id = ?", {unit}).toString(), "Checked");
        ts().click(f->btnClose);
    }
}

VW_INSTANTIATE_ENGINES(SampleUnitEditTest);
