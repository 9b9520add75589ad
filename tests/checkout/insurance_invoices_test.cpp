#include "checkout/insurance_invoices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "board/rent_damages.h"
#include "cash/voucher_insurance.h"
#include "checkout_lists_fixture.h"
#include "reports/reports_fixture.h"

using checkoutliststest::Bill;
using db::Currency;
using mastertest::rights;

namespace {

// Guest 5 O'Brien with bills 1 (collected 500, charged 120), 2 (nothing collected, 200 charged) and
// 3 (balanced); guest 6 with bill 4. Hotel 2 has a guest 5 and a bill 1 of its own.
class InsuranceInvoicesTest : public checkoutliststest::CheckoutListsTest {
protected:
    InsuranceInvoicesTest() {
        exec("DELETE FROM LDays WHERE Day_id = 6");  // Thursday
        customer(1, 5, "O'Brien Sami");
        customer(1, 6, "Nour Ali");
        customer(2, 5, "Elsewhere");
        bill({.id = 1, .date = 20240622, .insCredits = 500, .insDebits = 120});
        bill({.id = 2, .date = 20240624, .checkedOut = true, .insDebits = 200});
        bill({.id = 3, .date = 20240610, .insCredits = 300, .insDebits = 300});
        bill({.id = 4, .cust = 6, .date = 20240620, .insCredits = 100});
        bill({.hotel = 2, .id = 1, .date = 20240630, .insCredits = 999});
    }
    TListInsuranceInvoices* open() {
        return CheckoutListsTest::open<TListInsuranceInvoices>(OpenListInsuranceInvoices);
    }
    void find(TListInsuranceInvoices& f, const char* name, const char* billId, int date, int paid) {
        ts().type(f.xCust_name, name).type(f.xBill_id, billId).type(f.cbPaid, paid);
        ts().run([&] { f.BillDate.SetDate(date); });
        ts().click(f.btnFind);
    }
};

// Opening lists every bill of the hotel newest first, with the day, both dates as text and the
// insurance left; the voucher buttons follow the sign of what is left.
TEST_P(InsuranceInvoicesTest, ListsTheHotelsBillsNewestFirstWithWhatIsLeft) {
    TListInsuranceInvoices* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(column(f->db, "Bill_id"), "2,1,4,3");
    EXPECT_EQ(column(f->db, "Dues"), "-200,380,100,0");
    EXPECT_EQ(column(f->db, "Cust_name"), "O'Brien Sami,O'Brien Sami,Nour Ali,O'Brien Sami");
    // 24 June 2024 is a Monday, 22 June a Saturday; a day LDays lacks (Thursday 20 June) shows the
    // day of the month.
    EXPECT_EQ(column(f->db, "DayName"), "Monday,Saturday,20,Monday");
    EXPECT_EQ(column(f->db, "Billdate"), "24-06-2024,22-06-2024,20-06-2024,10-06-2024");
    EXPECT_EQ(column(f->db, "BilldateH"), "14-12-1445,14-12-1445,14-12-1445,14-12-1445");
    EXPECT_EQ(f->lblTotalDues.caption(), "280.00");

    struct Case {
        int bill;
        bool outlay, damages, collect;
    } cases[] = {{2, false, false, true}, {1, true, true, false}, {3, false, false, false}};
    for (const Case& c : cases) {
        ts().run([&] { ASSERT_TRUE(f->db.locate("Bill_id", c.bill)); });
        EXPECT_EQ(f->btnOutlay.visible(), c.outlay) << c.bill;
        EXPECT_EQ(f->btnDamages.visible(), c.damages) << c.bill;
        EXPECT_EQ(f->btnCollect.visible(), c.collect) << c.bill;
    }
    // "Dues" opens the damages of the row's bill.
    ts().run([&] { ASSERT_TRUE(f->db.locate("Bill_id", 1)); });
    ts().click(f->btnDamages);
    TRentDamages* damages = shown<TRentDamages>();
    ASSERT_NE(damages, nullptr) << lastMessage();
    EXPECT_EQ(damages->BillId, Currency::fromInt(1));
    ts().closeForm(*damages);
    // The voucher buttons open the insurance vouchers of the row's bill.
    ts().click(f->btnOutlay);
    TVoucherInsurOutlay* refund = shown<TVoucherInsurOutlay>();
    ASSERT_NE(refund, nullptr) << lastMessage();
    EXPECT_EQ(refund->BillId, Currency::fromInt(1));
    EXPECT_EQ(FieldAsCurrSafe(refund->db.field("Debits")), Currency::fromInt(380));
    ts().click(refund->btnClose);
    ts().run([&] { ASSERT_TRUE(f->db.locate("Bill_id", 2)); });
    ts().click(f->btnCollect);
    TVoucherInsurCollect* deposit = shown<TVoucherInsurCollect>();
    ASSERT_NE(deposit, nullptr) << lastMessage();
    EXPECT_EQ(deposit->BillId, Currency::fromInt(2));
}

// Typed values reach the statement bound: a name with a quote, "*" inside a name, a bill number,
// the bill date and the settled choice; "Clear" brings every bill back.
TEST_P(InsuranceInvoicesTest, FiltersFindByBoundValues) {
    TListInsuranceInvoices* f = open();
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* name;
        const char* billId;
        int date;
        int paid;
        const char* bills;
    } cases[] = {
        {"o'brien", "", 0, 0, "2,1,3"},
        {"O*Sami", "", 0, 1, "2,1"},
        {"", "4", 0, 0, "4"},
        {"", "", 20240622, 0, "1"},
        {"", "", 14451216, 0, "1"},  // a Hijri day finds its Gregorian twin
        {"", "", 0, 2, "3"},
        {"x' OR '1'='1", "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        find(*f, c.name, c.billId, c.date, c.paid);
        EXPECT_EQ(column(f->db, "Bill_id"), c.bills) << c.name << "|" << c.billId << "|" << c.date << "|" << c.paid;
    }
    find(*f, "", "1 or 1=1", 0, 0);
    EXPECT_EQ(lastMessage(), "Bill ID must be a number");
    EXPECT_EQ(column(f->db, "Bill_id"), "") << "a refused filter leaves the list as it was";

    ts().click(f->btnEmpty);
    EXPECT_EQ(column(f->db, "Bill_id"), "2,1,4,3");
    EXPECT_EQ(f->xCust_name.text(), "");
    EXPECT_EQ(f->cbPaid.itemIndex(), 0);
    EXPECT_EQ(f->BillDate.Gregorian(), 0);
}

// Print prints the bills of the list's filter as they are now, not the rows on screen, on the list's
// own layout, in the session's language.
TEST_P(InsuranceInvoicesTest, PrintShowsTheFilteredBillsOnTheListsLayout) {
    reportstest::copyShippedLayouts(std::filesystem::path(m().FilesPath) / "Reports");
    TListInsuranceInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, "", "", 0, 1);
    ASSERT_EQ(column(f->db, "Bill_id"), "2,1,4");
    bill({.id = 7, .cust = 6, .date = 20240625, .insCredits = 40});  // since the search
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    for (bool arabic : {false, true}) {
        m().IsRTL = arabic;
        const std::string text = reportstest::squeeze(
            reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(f->btnPrint); }));
        reportstest::expectHas(text, {arabic ? "مستحقات تأمينية لفاتورة" : "Bill Insurance Dues", "O'Brien Sami",
                                      "Nour Ali", "380.00", "-200.00", "40.00"});
        EXPECT_EQ(text.find("300.00"), std::string::npos) << "bill 3 is settled\n" << text;
        EXPECT_EQ(text.find("999"), std::string::npos) << "hotel 2's bill\n" << text;
    }
}

// A list longer than it holds shows its newest bills with the notice; its totals are of every bill.
TEST_P(InsuranceInvoicesTest, ALongListHoldsItsNewestBillsAndTotalsTheWholeFilter) {
    const mastertest::ListRowLimit limit(2);
    TListInsuranceInvoices* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(column(f->db, "Bill_id"), "2,1");
    EXPECT_EQ(f->G.prop("notice"), "Showing the first 2 of 4 rows. Narrow the filter to see the rest.");
    EXPECT_EQ(f->lblTotalDues.caption(), "280.00") << "bills 4 and 3, not held, count";
}

TEST_P(InsuranceInvoicesTest, RefusedWithoutTheScreensRight) {
    permissions({rights("Rent_Damages", false)});
    EXPECT_EQ(open(), nullptr);

    permissions({});
    TListInsuranceInvoices* f = open();
    ASSERT_NE(f, nullptr);
    permissions({rights("Rent_Damages", false)});
    ts().click(f->btnFind);
    EXPECT_EQ(lastMessage(), mastertest::closedForRights("Bill Insurance Dues"));
    EXPECT_EQ(shown<TListInsuranceInvoices>(), nullptr);
}

}  // namespace

VW_INSTANTIATE_ENGINES(InsuranceInvoicesTest);
