#include "checkout/checkedout_dues.h"

#include <gtest/gtest.h>

#include "cash/voucher_collect.h"
#include "cash/voucher_outlay.h"
#include "checkout_lists_fixture.h"

using checkoutliststest::Bill;
using checkoutliststest::Stay;
using db::Currency;
using mastertest::rights;

namespace {

// Checked-out bills of hotel 1: bill 1 of O'Brien paid 100 beyond its cost, over two stay rows
// (units 101 and 102); bill 2 of Nour owes 50; bill 3 is balanced; bill 4 owes but is not checked
// out. Hotel 2 reuses guest 5 and bill 1 with a debt of its own.
class CheckedoutDuesTest : public checkoutliststest::CheckoutListsTest {
protected:
    CheckedoutDuesTest() {
        customer(1, 5, "O'Brien Sami");
        customer(1, 6, "Nour Ali");
        customer(2, 5, "Elsewhere");
        bill({.id = 1, .checkedOut = true, .total = 900, .credits = 1000});
        stay({.bill = 1, .row = 1, .unit = "101", .dateOut = 20240630, .checkedOut = true});
        stay({.bill = 1, .row = 2, .unit = "102", .dateOut = 20240629, .checkedOut = true});
        bill({.id = 2, .cust = 6, .checkedOut = true, .total = 300, .credits = 250});
        stay({.bill = 2, .cust = 6, .unit = "103", .checkedOut = true});
        bill({.id = 3, .checkedOut = true, .total = 400, .credits = 400});
        stay({.bill = 3, .unit = "104", .checkedOut = true});
        bill({.id = 4, .total = 700, .credits = 0});
        stay({.bill = 4, .unit = "105"});
        bill({.hotel = 2, .id = 1, .checkedOut = true, .total = 900, .credits = 1000});
        stay({.hotel = 2, .bill = 1, .unit = "101", .checkedOut = true});
        SetVoucherPrinter([this](int type, int id, bool) { receipts.push_back({type, id}); });
    }
    std::vector<std::pair<int, int>> receipts;
    ~CheckedoutDuesTest() override { SetVoucherPrinter({}); }
    TPayingCheckedoutDues* open() { return CheckoutListsTest::open<TPayingCheckedoutDues>(OpenPayCheckedoutDues); }
    void choose(TPayingCheckedoutDues& f, int kind) {
        ts().type(f.rgKind, kind);
        ts().fire(f.rgKind, "change");
    }
};

// Credit guests are listed at opening, once per stay row with the bill's whole dues; the other
// choice lists the debit guests and changes the pay button's caption.
TEST_P(CheckedoutDuesTest, ListsGuestsWhoLeftUnsettledOncePerStayRow) {
    TPayingCheckedoutDues* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(column(f->db1, "Bill_id"), "1,1");
    EXPECT_EQ(column(f->db1, "Unit_id"), "101,102");
    EXPECT_EQ(column(f->db1, "Dues"), "-100,-100");
    EXPECT_EQ(column(f->db1, "Cust_name"), "O'Brien Sami,O'Brien Sami");
    EXPECT_EQ(column(f->db1, "Dateout"), "30-06-2024,29-06-2024");
    EXPECT_EQ(column(f->db1, "DateoutH"), "25-12-1445,25-12-1445") << "the stored Hijri twin";
    EXPECT_EQ(f->btnPay.caption(), "Voucher Outlay");

    choose(*f, 0);
    EXPECT_EQ(column(f->db1, "Bill_id"), "2");
    EXPECT_EQ(column(f->db1, "Dues"), "50");
    EXPECT_EQ(f->btnPay.caption(), "Voucher Collect");

    // A list longer than it holds keeps its first rows and says how many there are.
    const mastertest::ListRowLimit limit(1);
    choose(*f, 1);
    EXPECT_EQ(column(f->db1, "Unit_id"), "101");
    EXPECT_EQ(f->G.prop("notice"), "Showing the first 1 of 2 rows. Narrow the filter to see the rest.");
}

// Typed values reach the statement bound: a name with a quote, a unit id as text, the date out.
TEST_P(CheckedoutDuesTest, FiltersFindByBoundValues) {
    TPayingCheckedoutDues* f = open();
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* name;
        const char* unit;
        int dateOut;
        const char* units;
    } cases[] = {
        {"o'b", "", 0, "101,102"},     {"", "102", 0, "102"}, {"", "", 20240630, "101"},
        {"", "101' OR '1'='1", 0, ""}, {"Nour", "", 0, ""},
    };
    for (const Case& c : cases) {
        ts().type(f->xCust_name, c.name).type(f->xUnit_id, c.unit);
        ts().run([&] { f->DateOut.SetDate(c.dateOut); });
        ts().click(f->btnFind);
        EXPECT_EQ(column(f->db1, "Unit_id"), c.units) << c.name << "|" << c.unit << "|" << c.dateOut;
    }
    ts().click(f->btnClear);
    EXPECT_EQ(column(f->db1, "Unit_id"), "101,102");
}

// A voucher form's answer with a bill reads the list again; one without a bill (a refused opener)
// does not. Paying a credit guest opens the outlay voucher of the row's bill.
TEST_P(CheckedoutDuesTest, AVoucherAnswerWithABillRefreshesTheList) {
    TPayingCheckedoutDues* f = open();
    ASSERT_NE(f, nullptr);
    exec("UPDATE Bills_a SET Credits = 900 WHERE Hotel_id = 1 AND Bill_id = 1");
    ts().run([&] { f->Notify({db::Variant(0), db::Variant(0), db::Variant(1), db::Variant(0), db::Variant(0)}); });
    EXPECT_EQ(column(f->db1, "Bill_id"), "1,1") << "no bill, no refresh";
    ts().run([&] { f->Notify({db::Variant(1), db::Variant(-1), db::Variant(1), db::Variant(0), db::Variant(0)}); });
    EXPECT_EQ(column(f->db1, "Bill_id"), "") << "a settled bill leaves the list";

    exec("UPDATE Bills_a SET Credits = 1000 WHERE Hotel_id = 1 AND Bill_id = 1");
    ts().click(f->btnFind);
    ts().fire(f->G, "dblclick", {{"row", 1}});
    auto* voucher = shown<TVoucherOutlay>();
    ASSERT_NE(voucher, nullptr);
    EXPECT_EQ(voucher->BillId, Currency::fromInt(1));
}

// The money taken or paid back from the list leaves with its receipt, as at the check-out: once the
// voucher is written, not when it is only about to be.
TEST_P(CheckedoutDuesTest, APaymentFromTheListPrintsItsReceipt) {
    TPayingCheckedoutDues* f = open();
    ASSERT_NE(f, nullptr);
    choose(*f, 0);
    ts().fire(f->G, "dblclick", {{"row", 0}});
    auto* collect = shown<TVoucherCollect>();
    ASSERT_NE(collect, nullptr);
    ts().type(collect->xCredits, "50").click(collect->btnSave);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr) << lastMessage();
    const int id = static_cast<int>(
        conn().scalar("SELECT MAX(Voucher_id) FROM Vouchers WHERE Hotel_id = 1 AND Voucher_type = 0").toInt());
    EXPECT_EQ(receipts, (std::vector<std::pair<int, int>>{{0, id}}));
    EXPECT_EQ(column(f->db1, "Bill_id"), "") << "the settled guest leaves the list";

    // An outlay's answer: about to be written, then written.
    receipts.clear();
    ts().run([&] { f->Notify({db::Variant(40), db::Variant(7), db::Variant(1), db::Variant(1), db::Variant(40)}); });
    EXPECT_TRUE(receipts.empty());
    ts().run([&] { f->Notify({db::Variant(40), db::Variant(7), db::Variant(1), db::Variant(2), db::Variant(40)}); });
    EXPECT_EQ(receipts, (std::vector<std::pair<int, int>>{{1, 7}}));
}

TEST_P(CheckedoutDuesTest, RefusedWithoutTheScreensRight) {
    permissions({rights("Pay_Checkedout_Dues", false)});
    EXPECT_EQ(open(), nullptr);

    // Taken away while the screen is open, the right is missed at the next action, which closes it.
    for (bool pay : {false, true}) {
        permissions({});
        TPayingCheckedoutDues* f = open();
        ASSERT_NE(f, nullptr);
        permissions({rights("Pay_Checkedout_Dues", false)});
        ts().click(pay ? f->btnPay : f->btnFind);
        EXPECT_EQ(lastMessage(), mastertest::closedForRights("Paying Dues For Checkedout Customers"));
        EXPECT_EQ(shown<TPayingCheckedoutDues>(), nullptr);
    }
    EXPECT_EQ(shown<TVoucherOutlay>(), nullptr);
}

}  // namespace

VW_INSTANTIATE_ENGINES(CheckedoutDuesTest);
