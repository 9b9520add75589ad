/*
 * Drives the unit types list, with its icon picker, through adding, editing, deleting, copying
 * values to units and leaving unsaved changes. The tests insert rows straight into the database,
 * open the list, act on its controls, and then read the columns back. Confirmation dialogs stay
 * open until answered, so each check of a dialog's text comes before its answer. Several tests put
 * rows in a second hotel to prove that work in hotel 1 neither counts nor changes them.
 */
#include "shell/unit_types_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "master_fixture.h"

using mastertest::kInUse;
using mastertest::kNoRight;
using mastertest::rights;
using sessiontest::money;

namespace {

// Starts without unit types, so each test seeds its own and can rely on the numbers and counts
// that follow. The field readers join the column name into the SQL and bind the rest.
class UnitTypesTest : public mastertest::MasterFormTest {
protected:
    // Returns null when the list did not open, as happens without the right to it.
    TUnitTypesList* open() {
        ts().run([] { OpenUnitTypesList(); });
        return shown<TUnitTypesList>();
    }
    // One name fills both languages, and the rates, capacities and icon are left to the column
    // defaults.
    void addType(int hotel, int type, const std::string& name) {
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (?, ?, ?, ?)",
             {hotel, type, name, name});
    }
    // The weekly rate of 500 is there to be recognised: a copy that must skip an empty rate has to
    // leave it standing.
    void addUnit(int hotel, const std::string& unit, int type) {
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Rate_week) VALUES (?, ?, ?, ?)",
             {hotel, unit, type, money("500")});
    }
    db::Variant typeField(const std::string& field, int type) {
        return scalar("SELECT " + field + " FROM UnitTypes WHERE Hotel_id = 1 AND Unit_type = ?", {type});
    }
    // The hotel is a parameter because the tests use unit 101 in both hotels.
    db::Variant unitField(const std::string& field, const std::string& unit, int hotel = 1) {
        return scalar("SELECT " + field + " FROM Units WHERE Hotel_id = ? AND Unit_id = ?", {hotel, unit});
    }
    // Rows count from 0, so with types 1 and 2 in the list, row 1 is type 2.
    void selectRow(TUnitTypesList& f, int row) { ts().fire(f.grdTypes, "click", {{"row", row}}); }
};

}  // namespace

TEST_P(UnitTypesTest, TypesAreAddedWithTheirDefaultsEditedAndDeleted) {
    TUnitTypesList* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->btnSave.enabled());
    // Adding proposes the next number, 1 in an empty table and 2 after the first save. While the
    // new type is open, Save is enabled and Add is not.
    ts().click(f->btnAdd);
    EXPECT_EQ(f->xUnitType.text(), "1");
    for (auto& p : f->Periods) EXPECT_TRUE(p.Use->checked()) << p.Suffix;
    EXPECT_TRUE(f->btnSave.enabled());
    EXPECT_FALSE(f->btnAdd.enabled());

    // Only an English name: it serves both. The rate keeps every decimal it was given.
    ts().type(f->xNameE, "Double").type(*f->Periods[0].Rate, "150.5").type(*f->Periods[0].RMax, "200.25");
    ts().type(f->xCapacityMax, "3").click(f->btnSave);
    EXPECT_FALSE(f->btnSave.enabled()) << lastMessage();
    EXPECT_EQ(typeField("Name_a", 1).toString(), "Double");
    EXPECT_EQ(typeField("Rate_day", 1).toCurrency(), money("150.5"));
    EXPECT_EQ(typeField("RMax_day", 1).toCurrency(), money("200.25"));
    EXPECT_EQ(typeField("Rate_week", 1).toCurrency(), money("0")) << "an untouched rate takes the default";
    // No icon was picked, so 5 is the default a new type gets.
    EXPECT_EQ(typeField("Image_id", 1).toInt(), 5);
    // Only the maximum was typed; the minimum falls back to 1.
    EXPECT_EQ(typeField("UCapacityMin", 1).toInt(), 1);
    EXPECT_EQ(typeField("UCapacityMax", 1).toInt(), 3);
    EXPECT_EQ(typeField("Use_annual", 1).toInt(), 1);

    ts().click(f->btnAdd);
    EXPECT_EQ(f->xUnitType.text(), "2");
    // The reverse of the first type: a lone Arabic name also fills the English one.
    ts().type(f->xNameA, "جناح").click(f->btnSave);
    EXPECT_EQ(typeField("Name_e", 2).toString(), "جناح");

    selectRow(*f, 0);
    // Filling in the other name happens only when it is empty. Here both exist, so changing the
    // English name leaves the Arabic one alone.
    ts().type(f->xNameE, "Double room").click(f->btnSave);
    EXPECT_EQ(typeField("Name_e", 1).toString(), "Double room");
    EXPECT_EQ(typeField("Name_a", 1).toString(), "Double");

    selectRow(*f, 1);
    ts().click(f->btnDelete);
    EXPECT_EQ(ts().openDialog()["text"], "Delete this record");
    // No must leave both rows in place; the same click answered with Yes then removes one, and the
    // last count proves that type 1 is the survivor.
    ts().answer(web::mrNo);
    EXPECT_EQ(count("SELECT COUNT(*) FROM UnitTypes"), 2);
    ts().click(f->btnDelete);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM UnitTypes"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM UnitTypes WHERE Unit_type = 1"), 1);
}

TEST_P(UnitTypesTest, ATypeWithoutNamesOrWithoutTheRightIsRefusedAndAUsedTypeStays) {
    permissions({rights("UnitTypes_List", false)});
    EXPECT_EQ(open(), nullptr);
    permissions({});
    addType(1, 1, "Single");
    addType(1, 2, "Double");
    addUnit(1, "101", 1);
    // Type 2 is used only in hotel 2, which must not stop hotel 1 from deleting its own type 2 at
    // the end.
    addUnit(2, "101", 2);
    TUnitTypesList* f = open();
    ASSERT_NE(f, nullptr);

    ts().click(f->btnAdd);
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Please enter Arabic and English names.");
    EXPECT_TRUE(f->btnSave.enabled()) << "the new type stays open";
    ts().click(f->btnCancel);

    selectRow(*f, 0);
    ts().click(f->btnDelete);
    EXPECT_EQ(lastMessage(), kInUse) << "a unit of the hotel has the type";

    // The flags after the form name are the rights to open, add, change and delete, in that order;
    // each of the three steps from here withholds a different one.
    permissions({rights("UnitTypes_List", true, false, true, true)});
    ts().click(f->btnAdd);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_FALSE(f->dsTypes.editing());
    permissions({rights("UnitTypes_List", true, true, false, true)});
    ts().type(f->xNameE, "Changed").click(f->btnSave);
    EXPECT_EQ(typeField("Name_e", 1).toString(), "Single");
    // Searched for rather than compared whole, so the message may hold more than the refusal text.
    EXPECT_NE(lastMessage().find(kNoRight), std::string::npos);
    permissions({rights("UnitTypes_List", true, true, true, false)});
    selectRow(*f, 1);
    ts().click(f->btnDelete);
    EXPECT_EQ(lastMessage(), kNoRight);

    permissions({});
    // The current row is still type 2, selected before the refused delete, so this click deletes
    // that type once Yes is given.
    ts().click(f->btnDelete);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM UnitTypes WHERE Hotel_id = 1"), 1) << "another hotel's unit does not count";
}

TEST_P(UnitTypesTest, ApplyCopiesTheShownRatesAndCapacitiesToTheHotelsUnitsOfTheType) {
    // Use_week is 0 and Rate_week is NULL to separate two cases: a zero is a value and is copied
    // to the units, while NULL is skipped and the unit keeps its 500.
    exec(
        "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Use_week, Rate_day, Rate_week, RMax_day, "
        "UCapacityMin, UCapacityMax) VALUES (1, 1, 'S', 'S', 0, ?, NULL, ?, 2, 4)",
        {money("120.75"), money("150")});
    addType(1, 2, "Double");
    addUnit(1, "101", 1);
    addUnit(1, "102", 1);
    addUnit(1, "201", 2);
    // Same unit number and same type number as in hotel 1, so a copy that ignored the hotel would
    // show up here.
    addUnit(2, "101", 1);
    TUnitTypesList* f = open();
    ASSERT_NE(f, nullptr);

    // Answered with No first, and the unit's rate must still be 0 before the same button is tried
    // with Yes.
    ts().click(f->btnApplyPrices);
    EXPECT_EQ(ts().openDialog()["text"], "The Prices will be applied on all of the units related to this type.");
    ts().answer(web::mrNo);
    EXPECT_EQ(unitField("Rate_day", "101").toCurrency(), money("0"));

    ts().click(f->btnApplyPrices);
    ts().answer(web::mrYes);
    for (const char* unit : {"101", "102"}) {
        EXPECT_EQ(unitField("Rate_day", unit).toCurrency(), money("120.75")) << unit;
        EXPECT_EQ(unitField("RMax_day", unit).toCurrency(), money("150")) << unit;
        EXPECT_EQ(unitField("Use_week", unit).toInt(), 0) << unit;
        EXPECT_EQ(unitField("Rate_week", unit).toCurrency(), money("500")) << "an empty rate keeps the unit's own";
    }
    EXPECT_EQ(unitField("Rate_day", "201").toCurrency(), money("0")) << "another type";
    EXPECT_EQ(unitField("Rate_day", "101", 2).toCurrency(), money("0")) << "another hotel";

    ts().click(f->btnCapacity);
    EXPECT_EQ(ts().openDialog()["text"], "The capacity will be applied to all the units related to this type.");
    ts().answer(web::mrYes);
    // The type's minimum of 2 becomes the unit's current capacity, and its maximum of 4 the unit's
    // maximum.
    EXPECT_EQ(unitField("UCurrCapacity", "102").toInt(), 2);
    EXPECT_EQ(unitField("UCapacityMax", "102").toInt(), 4);
    // The unit in hotel 2 keeps its capacity of 1, as it did its rate.
    EXPECT_EQ(unitField("UCurrCapacity", "101", 2).toInt(), 1);

    permissions({rights("UnitTypes_List", true, true, false, true)});
    ts().click(f->btnCapacity);
    EXPECT_EQ(lastMessage(), kNoRight) << "changing units needs the right to change";
}

TEST_P(UnitTypesTest, TheIconPickerShowsEveryIconEightToARowAndOnlyAnOkPickChangesTheType) {
    const auto folder = std::filesystem::path(m().StartFolder) / "files" / "Graphics" / "Rent";
    std::filesystem::create_directories(folder);
    // Makes Room_01.ico to Room_16.ico, with two digits in the name as in the url the form shows.
    // The content is no real image, since only urls and positions are checked.
    for (int i = 1; i <= 16; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        std::ofstream(folder / ("Room_" + n + ".ico")) << "icon";
    }
    exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id) VALUES (1, 1, 'S', 'S', 8)");
    TUnitTypesList* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->imgIcon.prop("url"), "/files/Graphics/Rent/Room_08.ico");

    ts().click(f->btnImage);
    auto* picker = shown<TSelectUniTUNIImage>();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->Icons.size(), 16u);
    // Cells are 52 apart, eight to a row, and an icon sits 4 inside its cell. Index 15 is column 7
    // of row 1, so left is 4 + 364 = 368 and top is 4 + 52 = 56.
    EXPECT_EQ(picker->Icons[15]->left(), 4 + 52 * 7);
    EXPECT_EQ(picker->Icons[15]->top(), 4 + 52);
    // Image_id counts from 1 and Icons from 0: the type's icon 8 is index 7, the eighth cell. The
    // marker lies on the cell's corner, without the 4 of inset.
    EXPECT_EQ(picker->imgMarker.left(), 52 * 7) << "on the last cell of the first row";
    EXPECT_EQ(picker->imgMarker.top(), 0);
    ts().click(*picker->Icons[8]);
    EXPECT_EQ(picker->imgMarker.left(), 0) << "icon 9 starts the second row";
    EXPECT_EQ(picker->imgMarker.top(), 52);
    ts().click(picker->btnCancel);
    EXPECT_FALSE(f->dsTypes.editing()) << "a cancelled pick changes nothing";

    ts().click(f->btnImage);
    // The pointer is fetched again after each opening, because the earlier picker has been closed.
    picker = shown<TSelectUniTUNIImage>();
    ASSERT_NE(picker, nullptr);
    ts().click(picker->btnOk);
    EXPECT_FALSE(f->dsTypes.editing()) << "Ok without a click changes nothing";

    ts().click(f->btnImage);
    picker = shown<TSelectUniTUNIImage>();
    ASSERT_NE(picker, nullptr);
    // Index 2 is icon 3, which the form shows at once as Room_03 and stores as 3 only after Save.
    ts().click(*picker->Icons[2]);
    ts().click(picker->btnOk);
    EXPECT_EQ(f->imgIcon.prop("url"), "/files/Graphics/Rent/Room_03.ico");
    ts().click(f->btnSave);
    EXPECT_EQ(typeField("Image_id", 1).toInt(), 3);
}

TEST_P(UnitTypesTest, AChangedTypeIsSavedOrDroppedOnlyAsTheUserAnswers) {
    addType(1, 1, "Single");
    addType(1, 2, "Double");
    TUnitTypesList* f = open();
    ASSERT_NE(f, nullptr);
    // Closing with a typed change asks first. Cancel must leave the same form open, which is why
    // the pointer itself is compared.
    ts().type(f->xNameE, "Single Bed").closeForm(*f);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    EXPECT_EQ(shown<TUnitTypesList>(), f);
    EXPECT_EQ(f->xNameE.text(), "Single Bed") << "Cancel stays with the typed name";

    // Another row is not a silent save any more.
    selectRow(*f, 1);
    // Read while the question is still open: clicking another row has written nothing yet.
    EXPECT_EQ(typeField("Name_e", 1).toString(), "Single");
    ts().answer(web::mrYes);
    EXPECT_EQ(typeField("Name_e", 1).toString(), "Single Bed");
    // After Yes the click is carried through as well, so the current record is type 2.
    EXPECT_EQ(f->dsTypes.field("Unit_type").toInt(), 2);
}

// Supplies the parameters for the tests above, which as TEST_P bodies would not run without them.
VW_INSTANTIATE_ENGINES(UnitTypesTest);
