/*
 * Drives the attendants and companions screens of one rented bill as a user would, through clicks
 * and typed text, and then reads the stored rows back with plain SQL. Attendants are kept in
 * Bills_d and companions in Bills_E, both keyed by hotel, bill and row. The fixture opens either
 * screen on bill 600 with a callback that raises a shared counter, so a test can tell a saved
 * change from a refused one. Form calls run on the session's thread through ts(), while rows
 * inserted directly play the part of other sessions.
 */
#include "board/rent_attendants.h"

#include <gtest/gtest.h>

#include "../shell/master_fixture.h"
#include "board/master_layout.h"
#include "board/rent_form.h"
#include "foundation/dates.h"
#include "shell/calendar_picker.h"
#include "shell/main_form.h"

using db::Currency;
using mastertest::kNoRight;
using mastertest::rights;

namespace {

constexpr const char* kMissingAttendant = "Please enter attendant name and relation.";
// The trailing space belongs to the message: it is compared for equality, so trimming it here
// fails the test.
constexpr const char* kMissingCustomer = "Please enter Customer name ";

// Unit 102 of hotel 1 rented on bill 600 to "Guest"; identity type 1 is "Passport". Hotel 2 has a
// bill of the same number with an attendant of its own, which hotel 1 never sees nor counts.
class RentAttendantsTest : public mastertest::MasterFormTest {
protected:
    // The unit row carries Bill_id 600 and Row_id 1, which lets the board test reach this bill
    // from tile 102. The bill agrees with itself: three nights from 29 June to 2 July at 100 make
    // 300.
    RentAttendantsTest() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, 1, 'م', 'S', 2)");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, Bill_id, "
            "Row_id) VALUES (1, '102', 1, 1, 1, 2, 4, 4, 600, 1)");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Guest')");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost) "
            "VALUES (1, 600, 20240629, 0, 9, 300)");
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
            "Rate_type, Rate, Freq, Cost, Checked_out, RentedCapacity) "
            "VALUES (1, 600, 1, 9, '102', 20240629, 20240702, 1500, 1200, 0, 100, 3, 300, 0, 1)");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 4, 1, 'جواز', 'Passport')");
        exec(
            "INSERT INTO Bills_d (Hotel_id, Bill_id, Row_id, Attend_name, Relation_name) VALUES (2, 600, 7, 'X', 'Y')");
    }

    // Empties the actions behind these menu items after each test, whether or not it registered
    // the rent forms, so that nothing registered by the board menu test stays behind for the next
    // one.
    ~RentAttendantsTest() override {
        for (const char* item : {"opCheckIn", "opEditRent", "opInfo", "opPayments", "opAttendants", "mGroupCustomers"})
            SetUnitMenuAction(item, {});
    }

    // Gives null when the screen was refused, which the rights test relies on. The callback holds
    // the fixture, so the form must not report a change after the test has ended.
    TRentAttendants* attendants() {
        ts().run([this] { OpenRentAttendants(Currency::fromInt(600), [this] { ++changes; }); });
        return shown<TRentAttendants>();
    }
    TRentCustomers* customers() {
        ts().run([this] { OpenRentCustomers(Currency::fromInt(600), [this] { ++changes; }); });
        return shown<TRentCustomers>();
    }
    // A column name cannot be a bound parameter, so it is joined into the text; pass literals
    // here. The hotel is fixed to 1 because hotel 2 has a bill of the same number.
    db::Variant attendant(const char* field, int row) {
        return scalar(
            std::string("SELECT ") + field + " FROM Bills_d WHERE Hotel_id = 1 AND Bill_id = 600 AND Row_id = ?",
            {row});
    }
    db::Variant companion(const char* field, int row) {
        return scalar(
            std::string("SELECT ") + field + " FROM Bills_E WHERE Hotel_id = 1 AND Bill_id = 600 AND Row_id = ?",
            {row});
    }

    // Counts the callbacks of both screens together, from the start of the test.
    int changes = 0;
};

}  // namespace

TEST_P(RentAttendantsTest, AnAttendantNeedsNameAndRelationAndIsStoredAsTyped) {
    TRentAttendants* f = attendants();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CustName.prop("caption"), "Guest");
    EXPECT_EQ(f->ds.recordCount(), 0u) << "another hotel's bill of the same number is not shown";
    EXPECT_FALSE(f->btnSave.enabled());

    // A row being typed turns the buttons round: Save becomes available, while Add and Delete wait
    // until the row is saved.
    ts().click(f->btnAdd);
    EXPECT_TRUE(f->btnSave.enabled());
    EXPECT_FALSE(f->btnAdd.enabled());
    EXPECT_FALSE(f->btnDel.enabled());
    // Name alone, relation alone and blanks are each refused, and the typed row stays.
    for (auto [name, relation] : {std::pair{"Ali", ""}, {"", "Son"}, {"Ali", "   "}}) {
        // Each pass retypes both fields of the same unsaved row, so nothing is left over from the
        // pass before. The third pair shows that a relation of three spaces counts as missing.
        ts().type(f->NameEdit(0), name).type(f->NameEdit(1), relation).click(f->btnSave);
        EXPECT_EQ(lastMessage(), kMissingAttendant) << name << "|" << relation;
        EXPECT_TRUE(f->ds.editing());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_d WHERE Hotel_id = 1"), 0);

    // The quote, semicolon and dashes would break a statement built by joining text; they must
    // come back character for character.
    ts().type(f->NameEdit(0), "O'Brien; DROP TABLE Bills_d --").type(f->NameEdit(1), "Wife's son");
    ts().type(f->cbID_type, "1").type(f->xID_number, "2233445566").type(f->xID_office, "Jeddah");
    // Typed dates are read day first: 1-7-2024 is 1 July, stored as 20240701 and shown in the grid
    // as 01-07-2024.
    ts().type(f->xID_date, "1-7-2024").click(f->btnSave);
    EXPECT_FALSE(f->ds.editing()) << lastMessage();
    EXPECT_EQ(attendant("Attend_name", 1).toString(), "O'Brien; DROP TABLE Bills_d --");
    EXPECT_EQ(attendant("Relation_name", 1).toString(), "Wife's son");
    EXPECT_EQ(attendant("ID_type", 1).toInt(), 1);
    EXPECT_EQ(attendant("ID_number", 1).toCurrency(), Currency::fromInt(2233445566));
    EXPECT_EQ(attendant("ID_date", 1).toInt(), 20240701);
    EXPECT_EQ(attendant("ID_dateH", 1).toInt(), SwitchCalendarDate(20240701)) << "the Hijri twin follows";
    EXPECT_EQ(attendant("User_id", 1).toInt(), 2);
    // One call for the one save; the three refused attempts before it reported nothing.
    EXPECT_EQ(changes, 1);
    const std::string grid = sentText();
    EXPECT_NE(grid.find("Passport"), std::string::npos) << "the grid names the document type";
    EXPECT_NE(grid.find("01-07-2024"), std::string::npos);
}

// The row number is settled when the companion is saved, not when Add is clicked. Row 1 is taken
// while the new companion is still being typed, so the save has to give it 2 and leave the other
// session's row alone.
TEST_P(RentAttendantsTest, ACompanionIsNumberedAfterRowsOthersAddedAndEditsKeepTheGroupMarks) {
    TRentCustomers* f = customers();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnAdd);
    ts().type(f->NameEdit(0), "   ").click(f->btnSave);
    EXPECT_EQ(lastMessage(), kMissingCustomer);

    // Another session saves its companion while this one is being typed.
    exec(
        "INSERT INTO Bills_E (Hotel_id, Bill_id, Row_id, Cust_Name, Main_Bill_id, Group_Cust_ID) "
        "VALUES (1, 600, 1, 'Other', 70, 44)");
    ts().type(f->NameEdit(0), "Sami \"the elder\"").click(f->btnSave);
    EXPECT_FALSE(f->ds.editing()) << lastMessage();
    EXPECT_EQ(companion("Cust_Name", 2).toString(), "Sami \"the elder\"");
    EXPECT_EQ(companion("Cust_Name", 1).toString(), "Other");

    // Reads the bill again so that the row inserted behind the form's back can be located. Typing
    // into the located row is enough to edit it.
    ts().run([f] { f->LoadBill(); });
    ASSERT_TRUE(f->ds.locate("Row_id", 1));
    ts().type(f->NameEdit(0), "Other Renamed").click(f->btnSave);
    EXPECT_EQ(companion("Cust_Name", 1).toString(), "Other Renamed");
    EXPECT_EQ(companion("Group_Cust_ID", 1).toCurrency(), Currency::fromInt(44)) << "the screen leaves it as it is";
    EXPECT_EQ(companion("Main_Bill_id", 1).toCurrency(), Currency::fromInt(70));
    // The new companion and the renamed one make two; the blank name and the direct insert are not
    // counted.
    EXPECT_EQ(changes, 2);
}

TEST_P(RentAttendantsTest, APickedDateFillsItsOwnCalendarsColumnAndTheTwin) {
    exec("INSERT INTO Bills_d (Hotel_id, Bill_id, Row_id, Attend_name, Relation_name) VALUES (1, 600, 1, 'A', 'B')");
    TRentAttendants* f = attendants();
    ASSERT_NE(f, nullptr);
    // The calendar is opened to see which kind it is, then closed without a choice; the loop below
    // hands the dates straight to SetPickedDate.
    ts().click(f->btnDateH);
    TTUniFormCalendar* cal = shown<TTUniFormCalendar>();
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(cal->IsHijri) << "the Hijri date is picked on the Hijri calendar";
    ts().closeForm(*cal);

    struct Case {
        int picked, gregorian, hijri;
    };
    const int hijri = SwitchCalendarDate(20240315);
    // SetPickedDate receives a bare number with no word of its calendar. After the same Hijri
    // button, a Hijri number and a Gregorian one for 15 March 2024 must both end as the same pair
    // of columns.
    for (Case c : {Case{hijri, 20240315, hijri}, Case{20240315, 20240315, hijri}}) {
        ts().run([&] { f->SetPickedDate(c.picked); });
        ts().click(f->btnSave);
        EXPECT_EQ(attendant("ID_date", 1).toInt(), c.gregorian) << c.picked;
        EXPECT_EQ(attendant("ID_dateH", 1).toInt(), c.hijri) << c.picked;
    }
    ts().type(f->xID_dateH, "").click(f->btnSave);
    EXPECT_EQ(attendant("ID_date", 1).toInt(), 0) << "clearing one date clears its twin";
}

// One right, Rent_Attendants, governs both screens. With its first flag alone they open but refuse
// to add, edit or delete; without that flag they do not open.
TEST_P(RentAttendantsTest, EachChangeNeedsItsRightOnBothScreens) {
    exec("INSERT INTO Bills_d (Hotel_id, Bill_id, Row_id, Attend_name, Relation_name) VALUES (1, 600, 1, 'A', 'B')");
    exec("INSERT INTO Bills_E (Hotel_id, Bill_id, Row_id, Cust_Name) VALUES (1, 600, 1, 'C')");
    permissions({rights("Rent_Attendants", true, false, false, false)});
    TRentAttendants* a = attendants();
    ASSERT_NE(a, nullptr);
    ts().click(a->btnAdd);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_FALSE(a->ds.editing());
    // Typing is still accepted here; the refusal comes at Save, and the stored name stays "A".
    ts().type(a->NameEdit(0), "Changed").click(a->btnSave);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_EQ(attendant("Attend_name", 1).toString(), "A");

    TRentCustomers* c = customers();
    ASSERT_NE(c, nullptr);
    for (TRentPeopleForm* f : std::initializer_list<TRentPeopleForm*>{a, c}) {
        // Clears what was sent before, since the same refusal is already there from the earlier
        // steps and would satisfy the check by itself.
        ts().clearSent();
        ts().click(f->btnDel);
        EXPECT_EQ(lastMessage(), kNoRight);
        EXPECT_TRUE(ts().openDialog().is_null()) << "no question without the right";
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_d WHERE Hotel_id = 1") +
                  count("SELECT COUNT(*) FROM Bills_E WHERE Hotel_id = 1"),
              2);

    permissions({rights("Rent_Attendants", false)});
    // Both forms are closed before reopening is tried, so a null result means that no new form
    // appeared and an old one cannot be taken for it.
    ts().closeForm(*a);
    ts().closeForm(*c);
    ts().clearSent();
    EXPECT_EQ(attendants(), nullptr);
    EXPECT_EQ(customers(), nullptr);
    EXPECT_EQ(lastMessage(), kNoRight);
}

TEST_P(RentAttendantsTest, DeleteAsksFirstAndTheBoardMenuOpensBothScreensOnTheTilesBill) {
    exec(
        "INSERT INTO Bills_d (Hotel_id, Bill_id, Row_id, Attend_name, Relation_name) VALUES (1, 600, 1, 'A', 'B'), "
        "(1, 600, 2, 'C', 'D')");
    RegisterRoomBoard();
    RegisterRentForms();
    ts().run([] {
        MainForm().show();
        MainForm().CreateBoard(false);
    });
    // Finds the board afresh at each use, opens the tile's context menu and then clicks the item.
    // A failed ASSERT leaves this lambda, not the test around it.
    auto menu = [this](const char* item) {
        TMasterLayout* b = nullptr;
        ts().run([&] { b = dynamic_cast<TMasterLayout*>(MainForm().Board()); });
        ASSERT_NE(b, nullptr);
        ts().fire(*dynamic_cast<TVireltanUnit*>(b->FindUnit("102")), "contextmenu", {{"x", 1}, {"y", 1}});
        ts().click(b->opMenu.get<web::MenuItem>(item));
    };
    menu("mGroupCustomers");
    TRentCustomers* c = shown<TRentCustomers>();
    ASSERT_NE(c, nullptr);
    // No bill number was passed by the test: 600 comes from the unit under the tile.
    EXPECT_EQ(c->BillId, Currency::fromInt(600));
    ts().closeForm(*c);

    menu("opAttendants");
    TRentAttendants* f = shown<TRentAttendants>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ds.recordCount(), 2u);
    ts().click(f->btnDel);
    EXPECT_EQ(ts().openDialog()["text"], "Delete this record");
    // No keeps both rows. After Yes the current row, number 1, is gone, row 2 keeps its number,
    // and the row of hotel 2 under the same bill number is untouched.
    ts().answer(web::mrNo);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_d WHERE Hotel_id = 1"), 2);
    ts().click(f->btnDel);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_d WHERE Hotel_id = 1 AND Row_id = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_d WHERE Hotel_id = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_d WHERE Hotel_id = 2"), 1);
}

VW_INSTANTIATE_ENGINES(RentAttendantsTest);
