/*
 * These tests drive the units list form through a test web session and then compare three things:
 * the texts shown to the user, the rows in the database and the calls recorded in boardCalls. Each
 * test first writes its units with plain SQL and only then opens the form, so the form loads them
 * as existing data. Edits go through the form's boxes and buttons or its dataset, and a save
 * counts as done when the dataset has left its editing state. Every test body is a TEST_P and
 * depends on the instantiation at the end.
 */
#include "shell/units_list.h"

#include <gtest/gtest.h>

#include "master_fixture.h"

using mastertest::kNoRight;
using mastertest::rights;
using sessiontest::money;

namespace {

class UnitsListTest : public mastertest::MasterFormTest {
protected:
    UnitsListTest() {
        // The numbers of this type return in the tests: day rate 200, annual ceiling 21000, no
        // monthly use and a smallest capacity of 3. Changing one of them means changing the
        // expectations too.
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Rate_day, RMax_day, Rate_annual, RMax_annual, "
            "Use_month, UCapacityMin, UCapacityMax) VALUES (1, 2, 'مزدوج', 'Double', 200, 250, 20000, 21000, 0, 3, 5)");
        useRecordingBoard();
    }
    void addUnit(const std::string& unit, int hotel = 1, const std::string& ext = "") {
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Phone_ext) VALUES (?, ?, 2, ?)", {hotel, unit, ext});
    }
    // Gives null when the form refused to open, so callers test the pointer before they use it.
    TUnitsList* open() {
        ts().run([] { OpenUnitsList(); });
        return shown<TUnitsList>();
    }
    void select(TUnitsList& f, const std::string& unit) {
        // A failed ASSERT here leaves only the lambda; the calling test goes on.
        ts().run([&] { ASSERT_TRUE(f.dsUnits.locate("Unit_id", unit)); });
    }
    // The reference points into the form's own Periods, so it is good only as long as the form is.
    // An unknown suffix throws and fails the test at once.
    TUnitsList::PeriodRow& period(TUnitsList& f, const char* suffix) {
        for (auto& p : f.Periods)
            if (std::string(p.Suffix) == suffix) return p;
        throw std::out_of_range(suffix);
    }
    // The rows of every table that names a unit, for one hotel and number.
    long long rowsNaming(int hotel, const std::string& unit) {
        // Units itself and Suite_Units are not among these tables; the renumbering test checks
        // those two by queries of its own.
        long long n = 0;
        for (const char* table : {"Units_Chart", "Units_prices", "Bills_b", "Reservations", "BackupReservations",
                                  "CleanTrans_Details", "CurrentUnitsInfo", "CurrentUnitsRentInfo", "UserUnitsInfo"})
            n += count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE Hotel_id = ? AND Unit_id = ?",
                       {hotel, unit});
        return n;
    }
    // Puts one row in each of the nine tables that rowsNaming adds up, so a unit filled here
    // counts 9.
    void addUnitRows(int hotel, const std::string& unit) {
        // One parameter list serves every statement because each has exactly two placeholders, the
        // hotel first and the unit second.
        const db::Params p{hotel, unit};
        exec("INSERT INTO Units_Chart (Hotel_id, Unit_id, Date_id, Trans_id, Status_id) VALUES (?, ?, 20240701, 1, 1)",
             p);
        exec("INSERT INTO Units_prices (Hotel_id, Unit_id, Unit_type, row_ID) VALUES (?, ?, 2, 1)", p);
        exec("INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id) VALUES (?, 7, 1, 5, ?)", p);
        for (const char* table : {"Reservations", "BackupReservations"})
            exec(std::string("INSERT INTO ") + table +
                     " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Unit_id) "
                     "VALUES (?, 3, 20240701, 14460101, 900, 0, ?)",
                 p);
        exec("INSERT INTO CleanTrans_Details (Hotel_id, Trans_id, Unit_id) VALUES (?, 4, ?)", p);
        exec("INSERT INTO CurrentUnitsInfo (Hotel_id, Unit_id) VALUES (?, ?)", p);
        exec("INSERT INTO CurrentUnitsRentInfo (Hotel_id, Unit_id, Row_ID, mcurRentBill_ID) VALUES (?, ?, 1, 7)", p);
        exec("INSERT INTO UserUnitsInfo (Hotel_id, User_id, Unit_id) VALUES (?, 2, ?)", p);
    }
};

}  // namespace

TEST_P(UnitsListTest, ANewUnitTakesTheNextNumberAndNeedsATypeWhoseRatesItTakes) {
    // The highest number by value is 205, so 206 comes next. Compared as text, "99" would be the
    // highest, and "A7" has no value to count.
    for (const char* unit : {"201", "205", "203", "A7", "99"}) addUnit(unit);
    TUnitsList* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->grdUnits.columns()[1].field, "UnitTypeNameE");
    ts().click(f->btnAdd);
    EXPECT_EQ(f->xUnitId.text(), "206") << "by value, letters passed over";
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Incorrect unit type.");
    EXPECT_TRUE(f->dsUnits.editing());

    // Setting the type on the dataset fills the other boxes: the capacity from UCapacityMin, the
    // month box from Use_month 0, which also hides the monthly rate.
    ts().run([&] { f->dsUnits.setField("Unit_type", 2); });
    EXPECT_EQ(f->lblType.caption(), "Double");
    EXPECT_EQ(f->xCapacity.text(), "3");
    EXPECT_FALSE(period(*f, "month").Use->checked()) << "the type's periods";
    EXPECT_TRUE(period(*f, "annual").Use->checked()) << "but never its annual one";
    EXPECT_FALSE(period(*f, "month").Rate->visible());
    // The type's RMax_annual is 21000: 21000.51 is over it and refused, while exactly 21000
    // passes.
    ts().type(*period(*f, "annual").Rate, "21000.51").click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Incorrect rate amount.") << "the list checks the annual rate too";
    ts().type(*period(*f, "annual").Rate, "21000").click(f->btnSave);
    EXPECT_FALSE(f->dsUnits.editing()) << lastMessage();
    // Nobody typed a day rate; 200 is the type's Rate_day.
    EXPECT_EQ(scalar("SELECT Rate_day FROM Units WHERE Unit_id = '206'").toCurrency(), money("200"));
    EXPECT_EQ(scalar("SELECT Gx FROM Units WHERE Unit_id = '206'").toInt(), 10);
    // The two refused saves told the board nothing; only the one that was stored did.
    EXPECT_EQ(boardCalls, std::vector<std::string>{"add:206"});
}

TEST_P(UnitsListTest, ExitAsksAboutATypedNewUnitAndARefusedSaveKeepsIt) {
    TUnitsList* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnAdd);
    // The typed extension is what makes the exit ask.
    ts().type(f->xPhoneExt, "41").click(f->btnExit);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    // Yes runs the ordinary save, which fails here for want of a type. The form must then stay
    // open, still inserting, with the typed 41 in place.
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), "Incorrect unit type.");
    EXPECT_EQ(shown<TUnitsList>(), f);
    EXPECT_EQ(f->dsUnits.state(), web::DataState::Insert);
    EXPECT_EQ(f->xPhoneExt.text(), "41");
    ts().click(f->btnExit);
    ts().answer(web::mrNo);
    EXPECT_EQ(shown<TUnitsList>(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units"), 0);
}

TEST_P(UnitsListTest, RenumberingMovesEveryRowOfTheUnitInOneGo) {
    addUnit("101", 1, "21");
    addUnit("102");
    // The same number in hotel 2 shows whether the renumbering filters by hotel.
    addUnit("101", 2);
    addUnitRows(1, "101");
    addUnitRows(2, "101");
    // Unit 102 points at 101 in two places that rowsNaming doesn't cover: its own Attached_Unit_Id
    // and the suite table.
    exec("UPDATE Units SET Attached_Unit_Id = '101' WHERE Hotel_id = 1 AND Unit_id = '102'");
    exec("INSERT INTO Suite_Units (Hotel_id, Main_Unit_id, Attached_Unit_id) VALUES (1, '101', '102')");
    const long long hotel2 = rowsNaming(2, "101");
    TUnitsList* f = open();
    ASSERT_NE(f, nullptr);
    select(*f, "101");

    ts().type(f->xUnitId, "A111").click(f->btnSave);
    EXPECT_FALSE(f->dsUnits.editing()) << lastMessage();
    EXPECT_EQ(rowsNaming(1, "101"), 0);
    // Of the nine rows from addUnitRows three are dropped and six carry the new number.
    EXPECT_EQ(rowsNaming(1, "A111"), 6) << "the board's cached rows are gone, the others moved";
    // The extension 21 proves that the unit kept its data and was not replaced by an empty one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Hotel_id = 1 AND Unit_id = 'A111' AND Phone_ext = '21'"), 1);
    EXPECT_EQ(scalar("SELECT Attached_Unit_Id FROM Units WHERE Hotel_id = 1 AND Unit_id = '102'").toString(), "A111");
    EXPECT_EQ(scalar("SELECT Main_Unit_id FROM Suite_Units WHERE Hotel_id = 1").toString(), "A111");
    EXPECT_EQ(rowsNaming(2, "101"), hotel2) << "another hotel's unit 101 is its own";
    // The order counts: the board hears of the new number before the old one goes.
    EXPECT_EQ(boardCalls, (std::vector<std::string>{"add:A111", "delete:101"}));

    // A number another unit has: refused, and nothing moved.
    ts().type(f->xUnitId, "102").click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Duplicated record. The specified unit number already exists.");
    // Cancel drops the typed 102, so the remarks edit below starts again from A111.
    ts().click(f->btnCancel);
    EXPECT_EQ(rowsNaming(1, "A111"), 6);

    // Saved under its own number: nothing else is touched.
    exec("INSERT INTO CurrentUnitsInfo (Hotel_id, Unit_id) VALUES (1, 'A111')");
    ts().type(f->xRemarks, "Sea view").click(f->btnSave);
    EXPECT_EQ(scalar("SELECT Remarks FROM Units WHERE Hotel_id = 1 AND Unit_id = 'A111'").toString(), "Sea view");
    EXPECT_EQ(rowsNaming(1, "A111"), 7);
}

TEST_P(UnitsListTest, AddingAndEditingNeedTheirRights) {
    addUnit("101");
    permissions({rights("Units_List", false)});
    EXPECT_EQ(open(), nullptr);
    permissions({rights("Units_List", true, false, false)});
    TUnitsList* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnAdd);
    EXPECT_EQ(lastMessage(), kNoRight);
    // The refused save also ends the edit, unlike a save refused for a wrong value, which leaves
    // it open.
    ts().type(f->xRemarks, "x").click(f->btnSave);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_FALSE(f->dsUnits.editing());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units"), 1);
}

VW_INSTANTIATE_ENGINES(UnitsListTest);
