#include "reservations/res_search.h"

#include <gtest/gtest.h>

#include "integrations/scth_history.h"
#include "reports/reservation_prints.h"
#include "res_list_fixture.h"
#include "reservations/res_list.h"

using db::Currency;
using mastertest::rights;
using reslisttest::Res;

namespace {

class SearchResTest : public reslisttest::ResListTest {
protected:
    TSearchReservations* open() {
        ts().run([] { OpenSearchReservation(); });
        return shown<TSearchReservations>();
    }
    struct Filter {
        const char* cust = "";
        const char* name = nullptr;  // nullptr: as the customer number left it
        const char* unit = "";
        const char* res = "";
        const char* group = "";
        int from = 0, to = 0;
        bool backup = false, suite = false, attached = false;
    };
    // Fills the boxes as the operator would and presses Find; the found Trans_ids, or the box shown.
    std::string find(TSearchReservations& f, const Filter& x) {
        ts().type(f.xcust_Id, x.cust);
        ts().fire(f.xcust_Id, "change");
        if (x.name) ts().type(f.xCust_name, x.name);
        ts().type(f.xUnitNo, x.unit);
        ts().type(f.xBillID, x.res);
        ts().type(f.xGroupResID, x.group);
        ts().type(f.chIsBackupOverRes, x.backup);
        ts().type(f.ChIsSuite, x.suite);
        ts().type(f.ChAttachedRoom, x.attached);
        ts().run([&] {
            f.DateFrom = x.from;
            f.DateTo = x.to;
        });
        ts().clearSent();
        ts().click(f.btnFind);
        if (!ts().messages().empty()) return "box: " + ts().messages().back();
        return ids(f.db);
    }
};

}  // namespace

// Live and converted reservations of the hotel; every typed value bound, "%" and "_" of a name only
// themselves; a date range only with both bounds; the backup table with its box.
TEST_P(SearchResTest, FindsByBoundFilters) {
    add({.id = 1, .unit = "101", .transDate = 20240620, .cust = 5});
    add({.id = 2, .unit = "102", .transDate = 20240621, .cust = 6, .deleted = true, .converted = true, .group = 7});
    add({.id = 3, .unit = "101", .transDate = 20240622, .cust = 5, .deleted = true});
    add({.id = 4, .unit = "103", .transDate = 20240623, .cust = 6, .suite = true, .group = 7});
    add({.id = 9, .unit = "103", .transDate = 20240623, .cust = 5}, "BackupReservations");
    TSearchReservations* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ids(f->db), "-") << "nothing is searched on opening";

    struct Case {
        const char* name;
        Filter x;
        const char* want;
    } cases[] = {
        {"nothing typed", {}, "4,2,1"},
        {"customer fills the name", {.cust = "5"}, "1"},
        {"name beginning", {.name = "Sara_"}, "4,2"},
        {"percent is itself", {.name = "Sara%"}, ""},
        {"star inside", {.name = "S*Nour"}, "4,2"},
        {"quote in unit", {.unit = "101' or '1'='1"}, ""},
        {"unit", {.unit = "101"}, "1"},
        {"reservation", {.res = "2"}, "2"},
        {"group", {.group = "7"}, "4,2"},
        {"one bound only", {.from = 20240621}, "4,2,1"},
        {"booking dates", {.from = 20240621, .to = 20240622}, "2"},
        {"suite", {.suite = true}, "4"},
        {"backup", {.backup = true}, "9"},
    };
    for (const Case& c : cases) EXPECT_EQ(find(*f, c.x), c.want) << c.name;
    // A list longer than a screen holds keeps its newest rows and says how many there are.
    const std::size_t limit = web::listRowLimit();
    web::setListRowLimit(2);
    EXPECT_EQ(find(*f, {}), "4,2");
    EXPECT_EQ(f->G.prop("notice"), "Showing the first 2 of 3 rows. Narrow the filter to see the rest.");
    web::setListRowLimit(limit);
    // The box takes digits only; text that reaches it all the same is refused, never run.
    ts().run([&] { f->xBillID.setText("1 or 1=1"); });
    ts().clearSent();
    ts().click(f->btnFind);
    EXPECT_EQ(lastMessage(), "Res  ID: a whole number is expected.");
    ts().type(f->xcust_Id, "5");
    ts().fire(f->xcust_Id, "change");
    EXPECT_EQ(f->xCust_name.text(), "Ahmed Saleh");
}

// "Clear" keeps the customer number, the unit and the boxes; Hijri bounds become Gregorian ones.
TEST_P(SearchResTest, ClearAndDateBounds) {
    TSearchReservations* f = open();
    ASSERT_NE(f, nullptr);
    ts().type(f->xUnitNo, "101");
    ts().type(f->xBillID, "4");
    ts().run([&] {
        f->SetDateBound(false, 14451215, true);
        f->SetDateBound(true, 20240630, false);
    });
    EXPECT_EQ(f->DateFrom, SwitchCalendarDate(14451215));
    EXPECT_EQ(f->DateTo, 20240630);
    EXPECT_EQ(f->btnToG.prop("caption"), "30-06-2024");
    ts().click(f->btnEmpty);
    EXPECT_EQ(f->DateFrom, 0);
    EXPECT_EQ(f->xBillID.text(), "");
    EXPECT_EQ(f->xUnitNo.text(), "101");
}

// The row's buttons: Payment and Adjust with money on the row, the platform resend only before a
// conversion, Rent on a free unit's reservation of today.
TEST_P(SearchResTest, RowButtonsFollowTheRow) {
    add({.id = 1, .unit = "101", .transDate = 20240620});
    add({.id = 2, .unit = "102", .transDate = 20240621, .deleted = true, .converted = true});
    exec("UPDATE Reservations SET Converted_Rent_BillID = 44 WHERE Trans_id = 2");
    voucher(1, 1, 100);
    board();
    TSearchReservations* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    select(f->db, 1);
    EXPECT_TRUE(f->btnPay.enabled());
    EXPECT_TRUE(f->btnAdjust.enabled());
    EXPECT_TRUE(f->btnSendSCTH.enabled());
    EXPECT_TRUE(f->btnRent.enabled());
    select(f->db, 2);
    EXPECT_FALSE(f->btnPay.enabled());
    EXPECT_FALSE(f->btnSendSCTH.enabled());
    EXPECT_FALSE(f->btnRent.enabled());
}

// With the platform link off a confirmed delete cancels the row at once; a converted row, a row
// with money and a user without the right are refused.
TEST_P(SearchResTest, DeleteCancelsOneReservation) {
    add({.id = 1, .unit = "101", .transDate = 20240620});
    add({.id = 2, .unit = "102", .transDate = 20240621, .deleted = true, .converted = true});
    add({.id = 3, .unit = "103", .transDate = 20240622});
    voucher(1, 3, 0, 20, 1);
    TSearchReservations* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    const Currency before = balance();
    for (auto [id, refusal] : {std::pair<int, const char*>{2, restext::ConvertedE}, {3, restext::MustSettleE}}) {
        select(f->db, id);
        ts().clearSent();
        ts().click(f->btnDel);
        EXPECT_EQ(lastMessage(), refusal);
        EXPECT_TRUE(ts().openDialog().is_null());
    }
    select(f->db, 1);
    permissions({rights("Search_Reservation", true, true, true, false)});
    ts().clearSent();
    ts().click(f->btnDel);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    permissions({});

    ts().click(f->btnDel);
    EXPECT_EQ(dialogText(), "System  will delete Reservation no:1");
    ts().answer(web::mrYes);
    ts().click(shown<TSCTHCancelBookingParForm>()->btnOk);
    EXPECT_TRUE(flagged(1));
    EXPECT_FALSE(flagged(3));
    EXPECT_EQ(balance(), before - Currency::fromInt(200));
    EXPECT_NE(sentText().find("\"done\""), std::string::npos);
}

// A group is cancelled member by member, newest first, up to the first member that still holds
// money; a converted member is left as it is; a row without a group asks nothing.
TEST_P(SearchResTest, DeleteGroupStopsAtTheFirstMemberWithMoney) {
    add({.id = 1, .unit = "101", .transDate = 20240620});
    add({.id = 5, .unit = "101", .transDate = 20240626, .group = 8});
    add({.id = 4, .unit = "102", .transDate = 20240625, .deleted = true, .converted = true, .group = 8});
    add({.id = 6, .unit = "102", .transDate = 20240624, .group = 8});
    add({.id = 7, .unit = "103", .transDate = 20240623, .group = 8});
    voucher(1, 6, 50);
    TSearchReservations* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    select(f->db, 1);
    ts().click(f->btnDeleteGroup);
    EXPECT_TRUE(ts().openDialog().is_null());

    select(f->db, 7);
    ts().click(f->btnDeleteGroup);
    EXPECT_EQ(dialogText(), "System  will delete Reservation group no:8");
    ts().answer(web::mrYes);
    EXPECT_EQ(f->xGroupResID.text(), "8");
    EXPECT_EQ(ids(f->db), "5,4,6,7");
    ts().clearSent();
    ts().click(shown<TSCTHCancelBookingParForm>()->btnOk);
    EXPECT_TRUE(flagged(5));
    EXPECT_FALSE(flagged(6));
    EXPECT_FALSE(flagged(7));
    EXPECT_FALSE(flagged(1));
    EXPECT_EQ(scalar("SELECT Converted_TRent FROM Reservations WHERE Trans_id = 4").toInt(), 1);
    EXPECT_EQ(lastMessage(), restext::MustSettleE);
}

// A confirmed conversion says so, and the search shows the reservation as converted.
TEST_P(SearchResTest, RentConvertsAndSearchesAgain) {
    add({.id = 1, .unit = "101", .transDate = 20240620});
    board();
    TSearchReservations* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    ASSERT_TRUE(f->btnRent.enabled());
    ts().click(f->btnRent);
    EXPECT_EQ(dialogText(), "Reservation number (1) will be converted to rent.");
    ts().answer(web::mrYes);
    EXPECT_NE(sentText().find("Reservation converted to rent successfully"), std::string::npos);
    const Currency bill = scalar("SELECT Converted_Rent_BillID FROM Reservations WHERE Trans_id = 1").toCurrency();
    EXPECT_GT(bill, Currency());
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Converted_Rent_BillID")), bill);
    EXPECT_FALSE(f->btnRent.enabled());
}

TEST_P(SearchResTest, OpenNeedsTheRight) {
    permissions({rights("Search_Reservation", false)});
    EXPECT_EQ(open(), nullptr);
}

VW_INSTANTIATE_ENGINES(SearchResTest);
