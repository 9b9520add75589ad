#include "reservations/res_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../reports/reports_fixture.h"
#include "database/schema.h"
#include "integrations/scth_history.h"
#include "res_list_fixture.h"
#include "reservations/res_search.h"
#include "session/settings.h"

using db::Currency;
using mastertest::rights;
using reslisttest::Res;

namespace {

class ListResTest : public reslisttest::ResListTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }
    TListRes* open(const std::string& unit = "", TResListCallback cb = {}) {
        ts().run([&] { OpenListReservations(unit, std::move(cb)); });
        return shown<TListRes>();
    }
};

}  // namespace

// Only live reservations whose guest and booking user belong to the hotel, newest booking first;
// one unit's when opened for a unit; the backup tab only with its setting, current when the live
// list is empty.
TEST_P(ListResTest, ListsTheHotelsLiveReservationsNewestFirst) {
    add({.id = 1, .unit = "101", .transDate = 20240620});
    add({.id = 2, .unit = "102", .transDate = 20240625});
    add({.id = 3, .transDate = 20240626, .deleted = true});
    add({.id = 4, .transDate = 20240627, .deleted = true, .converted = true});
    add({.id = 5, .transDate = 20240628, .cust = 9});
    add({.id = 6, .transDate = 20240629, .user = 8});
    add({.id = 1, .unit = "103"}, "BackupReservations");
    voucher(1, 1, 300, 0);
    voucher(2, 1, 0, 50, 1);

    TListRes* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ids(f->db), "2,1");
    EXPECT_FALSE(f->tsBackup.visible());
    ts().run([&] { f->db.last(); });
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("ActualCredits")), Currency::fromInt(250));
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Res_Cost")), Currency::fromInt(200));
    EXPECT_EQ(f->db.field("strDate_in").toString(), "01-07-2024");
    EXPECT_TRUE(f->btnAdjust.enabled()) << "a row with a credit can be adjusted";
    EXPECT_EQ(f->lblUser.prop("caption"), "Admin");

    m().SetupData.ShowBackupReservasion = true;
    TListRes* unit = nullptr;
    ts().run([&] { OpenListReservations("103", {}); });
    for (auto& form : ts().session().forms())
        if (auto* t = dynamic_cast<TListRes*>(form.get()); t && t != f) unit = t;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(ids(unit->db), "");
    EXPECT_EQ(ids(unit->db4), "1");
    EXPECT_EQ(unit->pcLists.activePage(), 1);
    EXPECT_NE(unit->lblCap.prop("caption").get<std::string>().find("103"), std::string::npos);
    EXPECT_NE(sentText().find("No reservations."), std::string::npos);
}

// User ids are numbered per hotel. Row 7 was written into this hotel by a chain booking that hotel 2
// entered, with hotel 2's user 2: the list and the search name him with his hotel, not this hotel's
// user 2.
TEST_P(ListResTest, AChainRowNamesTheUserOfTheHotelThatBookedIt) {
    exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Dune')");
    exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (2, 2, 'admin')");
    exec(
        "INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id, Cust_id, User_id) VALUES (2, 900, 20240620, 0, 900, 0, 9, 2)");
    add({.id = 1, .unit = "101", .transDate = 20240620});
    add({.id = 7, .unit = "102", .transDate = 20240625});
    exec("UPDATE Reservations SET Unique_Trans_ID = 900, Unique_Row_ID = 1 WHERE Trans_id = 7");

    TListRes* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ids(f->db), "7,1");
    for (auto [id, user] : {std::pair{7, "admin – Dune"}, {1, "Admin"}}) {
        select(f->db, id);
        EXPECT_EQ(f->lblUser.prop("caption"), user) << id;
    }

    ts().run([] { OpenSearchReservation(); });
    auto* search = shown<TSearchReservations>();
    ASSERT_NE(search, nullptr);
    ts().click(search->btnFind);
    EXPECT_EQ(ids(search->db), "7,1");
    for (auto [id, user] : {std::pair{7, "admin – Dune"}, {1, "Admin"}}) {
        select(search->db, id);
        EXPECT_EQ(FieldAsStrSafe(search->db.field("User_name")), user) << id;
    }
}

TEST_P(ListResTest, RightsAreCheckedOnOpenAndOnEveryAction) {
    add({.id = 1});
    permissions({rights("List_Reservations", false)});
    EXPECT_EQ(open(), nullptr);

    permissions({rights("List_Reservations", true, true, false, true)});
    TListRes* f = open();
    ASSERT_NE(f, nullptr);
    for (web::Button* b : {&f->btnEdit, &f->btnDel, &f->btnRent}) {
        ts().clearSent();
        ts().run([&] { f->Button_Click(*b); });
        EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    }
    permissions({rights("List_Reservations", true, true, true, false)});
    ts().clearSent();
    ts().click(f->btnDel);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    EXPECT_FALSE(flagged(1));
}

// A delete is refused for an attached room, a converted row and a row holding money of either sign,
// before anything is asked.
TEST_P(ListResTest, DeleteRefusesWhatCannotBeCancelled) {
    add({.id = 1, .unit = "102", .mainSuBill = 7, .mainSuUnit = "101", .attachedRoom = true});
    add({.id = 2, .transDate = 20240621});
    add({.id = 3, .transDate = 20240622});
    add({.id = 4, .transDate = 20240623});
    voucher(1, 3, 100);
    voucher(2, 4, 0, 40, 1);
    TListRes* f = open();
    ASSERT_NE(f, nullptr);
    // Converted by another session after the list was read.
    exec("UPDATE Reservations SET Deleted = 1, Converted_TRent = 1 WHERE Trans_id = 2");
    struct Case {
        int id;
        const char* refusal;
    } cases[] = {{1, "This Reservasion can not deleted it belong to another suite Reservasion101(7)"},
                 {2, "This group converted to rent can not be edited "},
                 {3, "The Credit Value must paid back or adjusted."},
                 {4, "The Credit Value must paid back or adjusted."}};
    for (const Case& c : cases) {
        select(f->db, c.id);
        ts().clearSent();
        ts().click(f->btnDel);
        EXPECT_EQ(lastMessage(), c.refusal) << c.id;
        EXPECT_TRUE(ts().openDialog().is_null()) << c.id;
    }
    EXPECT_FALSE(flagged(1));
    EXPECT_FALSE(flagged(3));
}

// With the platform link off, a confirmed cancellation takes the charge off the guest's ledger and
// flags the suite's reservation and its attached room's, tells the board and reloads the list.
TEST_P(ListResTest, DeleteCancelsASuiteWithItsAttachedRoom) {
    add({.id = 10, .unit = "101", .attBill = 11, .attUnit = "102", .suite = true});
    add({.id = 11, .unit = "102", .mainSuBill = 10, .mainSuUnit = "101", .attachedRoom = true});
    add({.id = 12, .unit = "103"});
    std::vector<std::string> told;
    TListRes* f = open("", [&](const db::Variant& unit) { told.push_back(unit.toString()); });
    ASSERT_NE(f, nullptr);
    const Currency before = balance();

    select(f->db, 10);
    ts().click(f->btnDel);
    EXPECT_EQ(dialogText(), "System  will delete Reservation no:10");
    ts().answer(web::mrNo);
    EXPECT_EQ(shown<TSCTHCancelBookingParForm>(), nullptr);

    ts().click(f->btnDel);
    ts().answer(web::mrYes);
    auto* params = shown<TSCTHCancelBookingParForm>();
    ASSERT_NE(params, nullptr);
    ts().click(params->btnOk);
    EXPECT_TRUE(flagged(10));
    EXPECT_TRUE(flagged(11));
    EXPECT_FALSE(flagged(12));
    EXPECT_EQ(balance(), before - Currency::fromInt(200));
    EXPECT_EQ(told, std::vector<std::string>{"101"});
    EXPECT_EQ(ids(f->db), "12");
    EXPECT_NE(sentText().find("\"done\""), std::string::npos);
}

// The backup tab works on its own table: a live and a backup reservation of the same number share
// their voucher key, but cancelling the backup one leaves the live one alone.
TEST_P(ListResTest, TheBackupTabCancelsInItsOwnTable) {
    m().SetupData.ShowBackupReservasion = true;
    add({.id = 1, .unit = "101"});
    add({.id = 1, .unit = "103"}, "BackupReservations");
    TListRes* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pcLists.activePage(), 0);
    ts().click(f->btnBDel);
    EXPECT_EQ(dialogText(), "System  will delete Reservation no:1");
    ts().answer(web::mrYes);
    ts().click(shown<TSCTHCancelBookingParForm>()->btnOk);
    EXPECT_TRUE(flagged(1, "BackupReservations"));
    EXPECT_FALSE(flagged(1));
    EXPECT_EQ(ids(f->db4), "");
    EXPECT_EQ(ids(f->db), "1");
}

// "Rent" follows the board: a reservation arriving today on a free unit converts; one whose unit is
// rented cannot. A reservation converted behind the list's back is not converted again, and nothing
// follows for a bill that was not made.
TEST_P(ListResTest, RentConvertsOnlyWhatTheBoardAllows) {
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
        "Rate_type, Rate, Freq, Cost, Checked_out) VALUES (1, 600, 1, 6, '102', 20240629, 20240704, 1500, 1200, 0, "
        "100, 5, 500, 0)");
    exec("UPDATE Units SET Status_id = 1, Bill_id = 600, Row_id = 1 WHERE Unit_id = '102'");
    add({.id = 1, .unit = "101", .transDate = 20240620});
    add({.id = 2, .unit = "102", .transDate = 20240621});
    add({.id = 3, .unit = "103", .transDate = 20240622});
    board();
    TListRes* f = open();
    ASSERT_NE(f, nullptr);
    select(f->db, 2);
    EXPECT_FALSE(f->btnRent.enabled()) << "unit 102 is rented";
    select(f->db, 1);
    ASSERT_TRUE(f->btnRent.enabled());

    ts().click(f->btnRent);
    EXPECT_EQ(dialogText(), "Reservation number (1) will be converted to rent.");
    ts().answer(web::mrYes);
    const Currency bill = scalar("SELECT Converted_Rent_BillID FROM Reservations WHERE Trans_id = 1").toCurrency();
    EXPECT_GT(bill, Currency());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ?", {bill}), 1);
    EXPECT_EQ(dynamic_cast<TVireltanUnit*>(board().FindUnit("101"))->Data.State().StatusID, board::scRented);

    select(f->db, 3);
    ASSERT_TRUE(f->btnRent.enabled());
    exec("UPDATE Reservations SET Deleted = 1, Converted_TRent = 1, Converted_Rent_BillID = 0 WHERE Trans_id = 3");
    const long long bills = count("SELECT COUNT(*) FROM Bills_a");
    ts().clearSent();
    ts().click(f->btnRent);
    ts().answer(web::mrYes);
    EXPECT_NE(sentText().find("The reservation was not converted to a rent."), std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a"), bills);
}

// A reservation arriving tomorrow, converted today: the question says so and the clerk may go on;
// the stay then counts the day before the arrival among its days, and its cost agrees.
TEST_P(ListResTest, RentBeforeTheArrivalDayWarnsAndKeepsTheStayConsistent) {
    add({.id = 1, .unit = "101", .dateIn = 20240702});
    board();
    TListRes* f = open();
    ASSERT_NE(f, nullptr);
    select(f->db, 1);
    ASSERT_TRUE(f->btnRent.enabled()) << "the tile's next reservation";
    ts().click(f->btnRent);
    EXPECT_EQ(dialogText(),
              "Reservation number (1) will be converted to rent.\nThis reservation arrives on 02-07-2024, after the "
              "current business day of 01-07-2024. Converted now, the stay starts in the business day of 01-07-2024 "
              "and is charged 1 more day(s) than booked, until 04-07-2024.");
    ts().answer(web::mrYes);
    db::Recordset b = conn().query(
        "SELECT b.Freq, b.Date_in, b.Date_out, b.Cost FROM Bills_b b JOIN Reservations r ON r.Converted_Rent_BillID = "
        "b.Bill_id WHERE r.Trans_id = 1");
    ASSERT_EQ(b.recordCount(), 1u);
    EXPECT_EQ(b.field("Date_in").toInt(), 20240701);
    EXPECT_EQ(b.field("Date_out").toInt(), 20240704);
    EXPECT_EQ(b.field("Freq").toInt(), 3) << "two nights booked and the one before the arrival";
    EXPECT_EQ(b.field("Cost").toCurrency(), Currency::fromInt(300));
}

// A long list holds its newest rows and says how many there are; Print prints every live reservation
// of the filter, the ones not held too, and no converted one.
TEST_P(ListResTest, ALongListHoldsItsNewestRowsAndPrintsTheWholeFilter) {
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 7, 'Gone Guest')");
    add({.id = 1, .transDate = 20240610, .cust = 6});  // the oldest: not held
    add({.id = 2, .transDate = 20240611});
    add({.id = 3, .transDate = 20240612});
    add({.id = 4, .transDate = 20240613, .cust = 7, .deleted = true, .converted = true});
    reportstest::copyShippedLayouts(std::filesystem::path(m().FilesPath) / "Reports");
    const mastertest::ListRowLimit limit(2);
    TListRes* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ids(f->db), "3,2");
    EXPECT_EQ(f->G.prop("notice"), "Showing the first 2 of 3 rows. Narrow the filter to see the rest.");
    if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
        const std::string text = reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(f->btnPrint); });
        EXPECT_NE(text.find("Sara_Nour"), std::string::npos) << lastMessage() << "\n" << text;
        EXPECT_NE(text.find("Ahmed Saleh"), std::string::npos) << text;
        EXPECT_EQ(text.find("Gone Guest"), std::string::npos) << text;
    }
}

VW_INSTANTIATE_ENGINES(ListResTest);
