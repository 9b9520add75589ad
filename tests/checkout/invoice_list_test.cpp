#include "checkout/invoice_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "../shell/master_fixture.h"
#include "cash/voucher_adjust.h"
#include "cash/voucher_outlay.h"
#include "database/schema.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "reports/reports_fixture.h"
#include "shell/settings_editor.h"
#include "shell/user_security.h"

using db::Currency;
using mastertest::rights;

namespace {

// Hotel 1 at 09:05 on 1 July 2024 (a Monday), the session's user 2 "Admin" with every right, guests
// 5, 6 and 7 of the hotel and guest 9 of hotel 2; bills and stay rows are added per test.
class InvoiceListTest : public mastertest::MasterFormTest {
protected:
    // The prints' date texts come from a routine of the database.
    static void SetUpTestSuite() { registerSchemaFunctions(); }
    InvoiceListTest() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Ahmed Saleh')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 6, 'O''Brien 50%_off')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 7, 'Nour Ali')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (2, 9, 'Elsewhere')");
        useRecordingBoard();
    }

    struct Bill {
        int id = 1;
        int cust = 5;
        int date = 20240701;
        int cost = 100, credits = 100;
        bool checkedOut = false;
        int group = 0;
        int hotel = 1;
    };
    void bill(const Bill& b) {
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost, Credits, "
            "Main_Bill_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {b.hotel, b.id, b.date, SwitchCalendarDate(b.date), b.cust, b.checkedOut, b.cost, b.credits, b.group});
    }
    struct Stay {
        int bill = 1, row = 1;
        const char* unit = "101";
        int in = 20240629, out = 20240701;
        bool suite = false, attached = false;
        const char* attUnit = "";
    };
    void stay(const Stay& s) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Is_Suite, "
            "Is_AttchedRoom, Att_Units_Id) VALUES (1, ?, ?, 5, ?, ?, ?, ?, ?, ?)",
            {s.bill, s.row, s.unit, s.in, s.out, s.suite, s.attached, s.attUnit});
    }

    TListInvoices* open() {
        ts().run([] { OpenListInvoices(); });
        return shown<TListInvoices>();
    }

    struct Filter {
        const char* cust = "";
        const char* name = nullptr;  // nullptr: as the customer box left it
        const char* bills = "";
        const char* units = "";
        const char* groups = "";
        const char* res = "";
        const char* groupRes = "";
        int from = 0, to = 0, outFrom = 0, outTo = 0;
        int balance = 0, state = 0;
        bool suite = false, attached = false;
    };
    // Fills the boxes as the operator would and presses Find: the listed bills, or the box shown.
    std::string find(TListInvoices& f, const Filter& x) {
        ts().type(f.xcust_Id, x.cust);
        ts().fire(f.xcust_Id, "change");
        if (x.name) ts().type(f.xCust_name, x.name);
        ts().type(f.xBillID, x.bills).type(f.xUnitNo, x.units).type(f.xGroupID, x.groups);
        ts().type(f.xresBillID, x.res).type(f.xGroupResID, x.groupRes);
        ts().type(f.ChIsSuite, x.suite).type(f.ChAttachedRoom, x.attached);
        ts().run([&] {
            f.BillFrom.SetDate(x.from);
            f.BillTo.SetDate(x.to);
            f.OutFrom.SetDate(x.outFrom);
            f.OutTo.SetDate(x.outTo);
            f.rgBalance.setItemIndex(x.balance);
            f.rgState.setItemIndex(x.state);
        });
        ts().clearSent();
        ts().click(f.btnFind);
        if (!ts().messages().empty()) return "box: " + ts().messages().back();
        return ids(f.db);
    }
    std::string ids(const web::DataSet& ds) {
        if (!ds.active()) return "-";
        std::string out;
        const auto col = static_cast<std::size_t>(ds.fieldIndex("Bill_id"));
        for (std::size_t r = 0; r < ds.recordCount(); ++r)
            out += (out.empty() ? "" : ",") + FieldAsCurrSafe(ds.value(r, col)).toString();
        return out;
    }
    void select(TListInvoices& f, int billId) {
        ts().run([&] { ASSERT_TRUE(f.db.locate("Bill_id", billId)); });
    }
    std::string dialogText() { return ts().openDialog().value("text", std::string()); }
    Currency credits(int billId) {
        return scalar("SELECT Credits FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ?", {billId}).toCurrency();
    }
    long long vouchers() { return count("SELECT COUNT(*) FROM Vouchers WHERE Hotel_id = 1"); }
    int flag(const char* column, int billId, int row) {
        return static_cast<int>(
            scalar(std::string("SELECT ") + column + " FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = ? AND Row_id = ?",
                   {billId, row})
                .toInt());
    }
};

// A connection that refuses to move one bill's credits, as a failing write would.
class RefusingConnection : public db::Connection {
public:
    RefusingConnection(std::unique_ptr<db::Connection> inner, int bill) : inner_(std::move(inner)), bill_(bill) {}
    db::Engine engine() const override { return inner_->engine(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void close() override { inner_->close(); }
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        if (sql.starts_with("UPDATE Bills_a SET Credits") && params.size() == 3 && params[2].toInt() == bill_)
            throw db::Error("refused by the test");
        return inner_->exec(sql, params);
    }
    db::Recordset query(std::string_view sql, std::span<const db::Variant> params) override {
        return inner_->query(sql, params);
    }
    void begin() override { inner_->begin(); }
    void commit() override { inner_->commit(); }
    void rollback() override { inner_->rollback(); }
    bool inTransaction() const override { return inner_->inTransaction(); }
    std::vector<std::string> tables() override { return inner_->tables(); }
    std::vector<db::ColumnInfo> columns(std::string_view table) override { return inner_->columns(table); }

private:
    std::unique_ptr<db::Connection> inner_;
    int bill_;
};

}  // namespace

// Nothing is listed on opening; the bill dates stand at today. Find lists today's bills; after Clear
// every bill of the hotel that has its guest, newest first.
TEST_P(InvoiceListTest, OpensEmptyOnTodayAndClearListsEveryBill) {
    bill({.id = 1, .date = 20240630});
    bill({.id = 2, .cust = 6, .date = 20240701});
    bill({.id = 3, .cust = 7, .date = 20240701});
    bill({.id = 4, .cust = 8, .date = 20240701});              // no guest row: not listed
    bill({.id = 5, .cust = 9, .date = 20240701, .hotel = 2});  // another hotel
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ids(f->db), "-");
    EXPECT_EQ(f->BillFrom.Gregorian(), 20240701);
    EXPECT_EQ(f->BillTo.Gregorian(), 20240701);
    EXPECT_EQ(f->lblBillFrom.caption(), "01-07-2024");
    EXPECT_FALSE(f->btnPay.enabled());
    ts().click(f->btnFind);
    EXPECT_EQ(ids(f->db), "3,2");
    ts().click(f->btnEmpty);
    EXPECT_EQ(ids(f->db), "3,2") << "Clear does not search";
    EXPECT_FALSE(f->BillFrom.IsSet());
    ts().click(f->btnFind);
    EXPECT_EQ(ids(f->db), "3,2,1");
}

// Every typed value is bound: comma lists of numbers and units, a name with a quote, "%" and "_"
// only themselves, "*" any run; a range needs both ends; a number box holding anything else refuses.
TEST_P(InvoiceListTest, FiltersBindTheTypedValues) {
    bill({.id = 1, .cust = 5, .date = 20240620, .cost = 300, .credits = 100, .checkedOut = true});
    bill({.id = 2, .cust = 6, .date = 20240621, .cost = 100, .credits = 140, .group = 4});
    bill({.id = 3, .cust = 7, .date = 20240622, .cost = 100, .credits = 100, .group = 4});
    stay({.bill = 1, .unit = "101", .in = 20240618, .out = 20240620});
    stay({.bill = 2, .unit = "102", .in = 20240619, .out = 20240625, .suite = true});
    stay({.bill = 3, .unit = "103", .in = 20240620, .out = 20240626, .attached = true});
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, "
        "Unit_id, Date_in, "
        "Date_out, Rate_type, Rate, Freq, Deleted, Converted_TRent, Converted_Rent_BillID, Main_Trans_id) "
        "VALUES (1, 11, 20240610, 0, 900, 0, 6, '102', 20240619, 20240625, 0, 100, 1, 1, 1, 2, 8)");
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);

    struct Case {
        const char* name;
        Filter x;
        const char* want;
    } cases[] = {
        {"nothing typed", {}, "3,2,1"},
        {"customer list", {.cust = "5, 7"}, "3,1"},
        {"customer fills the name", {.cust = "6"}, "2"},
        {"name with a quote", {.name = "O'Brien"}, "2"},
        {"name beginning, any case", {.name = "ahm"}, "1"},
        {"star inside", {.name = "N*Ali"}, "3"},
        {"percent and underscore are themselves", {.name = "O'Brien 50%_"}, "2"},
        {"percent matches no run", {.name = "%Ali"}, ""},
        {"bill list", {.bills = "1,3"}, "3,1"},
        {"unit list", {.units = "101, 103"}, "3,1"},
        {"unit with a quote", {.units = "101') or ('1'='1"}, ""},
        {"group", {.groups = "4"}, "3,2"},
        {"reservation", {.res = "11"}, "2"},
        {"reservation not a number", {.res = "x"}, ""},
        {"group reservation", {.groupRes = "8"}, "2"},
        {"bill dates", {.from = 20240621, .to = 20240622}, "3,2"},
        {"one end only", {.from = 20240622}, "3,2,1"},
        {"check-out dates", {.outFrom = 20240625, .outTo = 20240626}, "3,2"},
        {"debits", {.balance = 1}, "1"},
        {"credits", {.balance = 2}, "2"},
        {"checked out", {.state = 1}, "1"},
        {"existing", {.state = 2}, "3,2"},
        {"suite", {.suite = true}, "2"},
        {"suite or attached", {.suite = true, .attached = true}, "3,2"},
    };
    for (const Case& c : cases) EXPECT_EQ(find(*f, c.x), c.want) << c.name;

    EXPECT_EQ(find(*f, {.bills = "1 or 1=1"}), "box: Bill ID: whole numbers separated by commas are expected.");
    EXPECT_EQ(find(*f, {.cust = "5;6"}), "box: Customer ID: whole numbers separated by commas are expected.");
    ts().type(f->xcust_Id, "5,6");
    ts().fire(f->xcust_Id, "change");
    EXPECT_EQ(f->xCust_name.text(), "") << "a list names no one";
}

// The totals and the count are those of the listed rows, also under a name filter.
TEST_P(InvoiceListTest, TotalsFollowTheFilter) {
    bill({.id = 1, .cust = 5, .cost = 300, .credits = 100});
    bill({.id = 2, .cust = 5, .cost = 250, .credits = 300});
    bill({.id = 3, .cust = 7, .cost = 1000, .credits = 0});
    bill({.id = 4, .cust = 8, .cost = 5000, .credits = 0});  // no guest row
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(find(*f, {}), "3,2,1");
    EXPECT_EQ(f->SumCost, Currency::fromInt(1550));
    EXPECT_EQ(f->SumCredits, Currency::fromInt(400));
    EXPECT_EQ(f->SumDues, Currency::fromInt(1150));
    EXPECT_EQ(f->lblCount.caption(), "Count : 3");
    EXPECT_EQ(find(*f, {.name = "Ahmed"}), "2,1");
    EXPECT_EQ(f->SumCost, Currency::fromInt(550));
    EXPECT_EQ(f->SumCredits, Currency::fromInt(400));
    EXPECT_EQ(f->SumDues, Currency::fromInt(150));
    EXPECT_EQ(f->lblCost.caption(), "Cost : 550.00");
    EXPECT_EQ(f->lblDues.caption(), "Dues : 150.00");
    EXPECT_EQ(f->lblCount.caption(), "Count : 2");
}

// A list longer than it holds shows its first bills with the notice, and everything that stood on
// all its rows works on the whole filter: the count and totals, Adjust All (a bill past the rows held
// is settled), Print All (its guest is printed); Dues, one payment over the listed bills, is refused.
TEST_P(InvoiceListTest, ALongListHoldsItsFirstBillsAndActsOnTheWholeFilter) {
    reportstest::copyShippedLayouts(std::filesystem::path(m().FilesPath) / "Reports");
    bill({.id = 1, .cust = 5, .cost = 100, .credits = 100});
    bill({.id = 2, .cust = 5, .cost = 100, .credits = 100});
    bill({.id = 3, .cust = 5, .cost = 100, .credits = 100});
    bill({.id = 4, .cust = 7, .date = 20240620, .cost = 300, .credits = 100});  // the oldest: not held
    const mastertest::ListRowLimit limit(2);
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(find(*f, {}), "3,2");
    EXPECT_EQ(f->G.prop("notice"), "Showing the first 2 of 4 rows. Narrow the filter to see the rest.");
    EXPECT_EQ(f->lblCount.caption(), "Count : 4");
    EXPECT_EQ(f->lblCost.caption(), "Cost : 600.00");
    EXPECT_EQ(f->lblDues.caption(), "Dues : 200.00");
    EXPECT_TRUE(f->btnAdjustAll.enabled()) << "bill 4 owes, though it is not held";

    ts().click(f->btnPayDues);
    EXPECT_EQ(lastMessage(), "The list holds 2 of its bills: narrow the filter to pay their dues together.");
    EXPECT_EQ(vouchers(), 0);

    if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
        const std::string text =
            reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(f->btnPrintAll); });
        EXPECT_NE(text.find("Nour Ali"), std::string::npos) << lastMessage() << "\n" << text;
    }

    ts().click(f->btnAdjustAll);
    ts().answer(web::mrYes);
    ts().clearSent();
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), "Bills adjusted: 1.");
    EXPECT_EQ(credits(4), Currency::fromInt(300));
    EXPECT_EQ(f->lblDues.caption(), "Dues : 0.00");
    EXPECT_FALSE(f->btnAdjustAll.enabled());
}

// A heading sort of a long list reads the filter's first bills in that order: the biggest debtors of
// every bill of the filter, not of the bills held, with the figures each row shows. A column the
// query does not give (the day's name) sorts nothing, for its sort could only be of the bills held.
TEST_P(InvoiceListTest, AHeadingSortOfALongListReadsTheFilterInThatOrder) {
    bill({.id = 1, .cust = 5, .cost = 100, .credits = 100});
    bill({.id = 2, .cust = 5, .cost = 100, .credits = 90});
    bill({.id = 3, .cust = 5, .cost = 100, .credits = 100});
    bill({.id = 4, .cust = 7, .date = 20240620, .cost = 300, .credits = 100});  // the oldest: not held
    bill({.id = 5, .cust = 7, .date = 20240620, .cost = 80, .credits = 0});
    const mastertest::ListRowLimit limit(2);
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(find(*f, {}), "3,2");
    const auto heading = [&](const char* field) { ts().fire(f->G, "sort", {{"field", field}}); };
    heading("FinalDues");
    EXPECT_EQ(ids(f->db), "3,1") << "the least dues first, the list's order among equals";
    heading("FinalDues");
    EXPECT_EQ(ids(f->db), "4,5");
    EXPECT_EQ(f->db.field("StateText").toString(), "Existing") << "the row's figures come along";
    EXPECT_EQ(f->G.prop("notice"), "Showing the first 2 of 5 rows. Narrow the filter to see the rest.");
    EXPECT_TRUE(SameText(f->db.sortField(), "FinalDues") && !f->db.sortAscending()) << f->db.sortField();
    EXPECT_EQ(f->lblCount.caption(), "Count : 5");
    heading("DayName");
    EXPECT_EQ(ids(f->db), "4,5");
    EXPECT_TRUE(SameText(f->db.sortField(), "FinalDues")) << f->db.sortField();
}

// Back on top, the list read again keeps the clerk's heading sort: the biggest debtors first with what was
// paid and charged meanwhile, on the bill the clerk stood on; a long list reads the filter's head in that
// order, as its heading click does.
TEST_P(InvoiceListTest, BackOnTopTheListKeepsTheClerksSort) {
    struct Case {
        std::size_t rows;
        const char* sorted;
        const char* after;
        int standsOn;  // bill 5 left the head a long list holds: its first bill
    };
    const Case cases[] = {{100, "4,5,2,3,1", "4,2,3,1,5", 5}, {2, "4,5", "4,2", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        exec("DELETE FROM Bills_a");
        bill({.id = 1, .cost = 100, .credits = 100});
        bill({.id = 2, .cost = 100, .credits = 90});
        bill({.id = 3, .cost = 100, .credits = 100});
        bill({.id = 4, .cust = 7, .date = 20240620, .cost = 300, .credits = 100});
        bill({.id = 5, .cust = 7, .date = 20240620, .cost = 80, .credits = 0});
        const mastertest::ListRowLimit limit(c.rows);
        TListInvoices* f = open();
        ASSERT_NE(f, nullptr);
        find(*f, {});
        for (int click = 0; click < 2; ++click) ts().fire(f->G, "sort", {{"field", "FinalDues"}});
        ASSERT_EQ(ids(f->db), c.sorted);
        select(*f, 5);
        coverWhile([&] {
            exec("UPDATE Bills_a SET Credits = 0 WHERE Hotel_id = 1 AND Bill_id = 2");
            exec("UPDATE Bills_a SET Credits = 80 WHERE Hotel_id = 1 AND Bill_id = 5");
        });
        EXPECT_EQ(ids(f->db), c.after);
        const web::Json& sort = f->G.prop("sort");
        EXPECT_TRUE(sort.is_object() && SameText(sort.value("field", ""), "FinalDues") && !sort.value("asc", true))
            << "the heading shows the order: " << sort.dump();
        EXPECT_EQ(FieldAsCurrSafe(f->db.field("Bill_id")), Currency::fromInt(c.standsOn));
        EXPECT_EQ(f->lblCount.caption(), "Count : 5");
        ts().run([&] { f->close(web::mrCancel); });
    }
}

// A bill's day, its first stay row's check-in and its last row's unit, check-out and suite links;
// Payment follows the row's balance.
TEST_P(InvoiceListTest, RowShowsItsStayAndButtonsFollowIt) {
    bill({.id = 1, .cust = 5, .cost = 300, .credits = 100});
    bill({.id = 2, .cust = 7, .cost = 100, .credits = 100, .checkedOut = true});
    stay({.bill = 1, .row = 1, .unit = "101", .in = 20240625, .out = 20240627});
    stay({.bill = 1, .row = 2, .unit = "102", .in = 20240627, .out = 20240702, .attUnit = "102A"});
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    select(*f, 1);
    EXPECT_EQ(FieldAsStrSafe(f->db.field("DayName")), "Monday");
    EXPECT_EQ(FieldAsStrSafe(f->db.field("Date_IN")), "25-06-2024");
    EXPECT_EQ(FieldAsStrSafe(f->db.field("UnitID")), "102");
    EXPECT_EQ(FieldAsStrSafe(f->db.field("Date_out")), "02-07-2024");
    EXPECT_EQ(FieldAsStrSafe(f->db.field("Att_Units_Id")), "102A");
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("FinalDues")), Currency::fromInt(200));
    EXPECT_TRUE(f->btnPay.enabled());
    EXPECT_FALSE(f->btnSCTHCheckout.enabled());
    EXPECT_TRUE(f->btnAdjustAll.enabled());
    select(*f, 2);
    EXPECT_FALSE(f->btnPay.enabled()) << "a balanced bill";
    EXPECT_TRUE(f->btnSCTHCheckout.enabled());
}

// A voucher form opened from the list changes the bill under its row: when it closes, the row shows the
// bill's credits and dues as they are and Payment follows, without a Find.
TEST_P(InvoiceListTest, RowFollowsTheBillWhenAVoucherFormItOpenedCloses) {
    struct Case {
        const char* button;
        int cost, credits;
        std::function<void(TListInvoices&)> click;
        std::function<web::Form*()> form;
    };
    const Case cases[] = {
        {"Adjust", 300, 100, [this](TListInvoices& f) { ts().click(f.btnAdjust); },
         [this]() -> web::Form* { return shown<TVoucherAdjust>(); }},
        {"Payment (outlay)", 100, 150, [this](TListInvoices& f) { ts().click(f.btnPay); },
         [this]() -> web::Form* { return shown<TVoucherOutlay>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        exec("DELETE FROM Bills_a");
        bill({.id = 1, .cust = 5, .cost = c.cost, .credits = c.credits});
        TListInvoices* f = open();
        ASSERT_NE(f, nullptr);
        find(*f, {});
        select(*f, 1);
        ASSERT_TRUE(f->btnPay.enabled());
        c.click(*f);
        web::Form* voucher = c.form();
        ASSERT_NE(voucher, nullptr) << lastMessage();
        // What the voucher's save did to the bill.
        exec("UPDATE Bills_a SET Credits = Total_Cost WHERE Hotel_id = 1 AND Bill_id = 1");
        ts().run([&] { voucher->close(web::mrOk); });
        EXPECT_EQ(FieldAsCurrSafe(f->db.field("Credits")), Currency::fromInt(c.cost));
        EXPECT_EQ(FieldAsCurrSafe(f->db.field("FinalDues")), Currency());
        EXPECT_FALSE(f->btnPay.enabled());
        ts().run([&] { f->close(web::mrCancel); });
    }
}

// What changed the bills while the list stood behind another window (a payment taken on the board or in
// the cash book) shows once the list is back on top, uncovered or brought up by a click, on the bill it
// stood on. A list nobody searched yet stays empty.
TEST_P(InvoiceListTest, TheListReadsItsBillsAgainWhenItComesBackToTheFront) {
    bill({.id = 1, .cust = 5, .cost = 300, .credits = 100});
    bill({.id = 2, .cust = 7, .cost = 200, .credits = 0});
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    coverWhile([] {});
    EXPECT_FALSE(f->db.active());
    find(*f, {});
    select(*f, 1);
    coverWhile([&] { exec("UPDATE Bills_a SET Credits = 250 WHERE Hotel_id = 1 AND Bill_id = 1"); });
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Bill_id")), Currency::fromInt(1));
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("FinalDues")), Currency::fromInt(50));
    EXPECT_EQ(f->lblCredits.caption(), "Credits : 250.00");

    ts().run([] { web::create<web::Form>().show(); });
    exec("UPDATE Bills_a SET Credits = 300 WHERE Hotel_id = 1 AND Bill_id = 1");
    ts().fire(*f, "front");
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Bill_id")), Currency::fromInt(1));
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Credits")), Currency::fromInt(300));
    EXPECT_FALSE(f->btnPay.enabled()) << "a balanced bill";
}

// "Print Contract" prints the rent contract of the current bill's first stay row.
TEST_P(InvoiceListTest, PrintContractPrintsTheBillsFirstStayRow) {
    reportstest::copyShippedLayouts(std::filesystem::path(m().FilesPath) / "Reports");
    exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 1, 'مفرد', 'Single')");
    exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 1), (1, '102', 1)");
    bill({.id = 1, .cust = 5, .cost = 300, .credits = 100});
    bill({.id = 2, .cust = 7});
    stay({.bill = 1, .row = 1, .unit = "101", .in = 20240625, .out = 20240627});
    stay({.bill = 1, .row = 2, .unit = "102", .in = 20240627, .out = 20240702});
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    select(*f, 1);
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    const std::string text =
        reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(f->btnPrintContract); });
    EXPECT_NE(text.find("Ahmed Saleh"), std::string::npos) << lastMessage() << "\n" << text;
    EXPECT_NE(text.find("101"), std::string::npos) << text;
    EXPECT_EQ(text.find("102"), std::string::npos) << "the contract of row 1\n" << text;
}

// Dues of 250 and -40 and a balanced bill: two adjustment vouchers numbered one after the other,
// both bills balanced, both guests' ledgers booked in the month of the run, nothing for the third.
TEST_P(InvoiceListTest, AdjustAllSettlesTheUnbalancedBills) {
    bill({.id = 1, .cust = 5, .cost = 400, .credits = 150});
    bill({.id = 2, .cust = 7, .cost = 100, .credits = 140});
    bill({.id = 3, .cust = 6, .cost = 80, .credits = 80});
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
        "Cust_id, Bill_id, Debits, Credits, Pay_method, Deleted) VALUES (1, 2, 6, 20240601, 0, 900, 5, 99, 0, 1, 0, "
        "0)");
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    select(*f, 3);
    ts().click(f->btnAdjustAll);
    EXPECT_EQ(dialogText(), "All stay invoices within the selected criteria will be adjusted. Are you sure?");
    ts().answer(web::mrYes);
    EXPECT_EQ(dialogText(), "Bills Will be adjusted for Existing customers. Are you sure?");
    ts().clearSent();
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), "Bills adjusted: 2.");

    EXPECT_EQ(vouchers(), 3);
    db::Recordset v = conn().query(
        "SELECT Voucher_id, Bill_id, Cust_id, Credits, Debits, Voucher_date, Voucher_time, User_id, Remarks, "
        "Pay_method FROM Vouchers WHERE Hotel_id = 1 AND Voucher_type = 2 AND Voucher_id > 6 ORDER BY Voucher_id");
    ASSERT_EQ(v.recordCount(), 2u);
    // The rows are walked in the list's order: the newest bill first.
    EXPECT_EQ(v.value(0, 0).toInt(), 7);
    EXPECT_EQ(v.value(0, 1).toInt(), 2);
    EXPECT_EQ(v.value(0, 2).toInt(), 7);
    EXPECT_EQ(v.value(0, 3).toCurrency(), Currency());
    EXPECT_EQ(v.value(0, 4).toCurrency(), Currency::fromInt(40));
    EXPECT_EQ(v.value(0, 5).toInt(), 20240701);
    EXPECT_EQ(v.value(0, 6).toInt(), 905);
    EXPECT_EQ(v.value(0, 7).toInt(), 2);
    EXPECT_EQ(v.value(0, 8).toString(), "Belong to Adjust all by user Admin");
    EXPECT_EQ(v.value(0, 9).toInt(), 0);
    EXPECT_EQ(v.value(1, 0).toInt(), 8);
    EXPECT_EQ(v.value(1, 1).toInt(), 1);
    EXPECT_EQ(v.value(1, 2).toInt(), 5);
    EXPECT_EQ(v.value(1, 3).toCurrency(), Currency::fromInt(250));
    EXPECT_EQ(v.value(1, 4).toCurrency(), Currency());
    EXPECT_EQ(credits(1), Currency::fromInt(400));
    EXPECT_EQ(credits(2), Currency::fromInt(100));
    EXPECT_EQ(credits(3), Currency::fromInt(80));
    auto ledger = [&](int cust, const char* column) {
        return scalar(std::string("SELECT ") + column +
                          " FROM Cust_ledger WHERE Hotel_id = 1 AND Cust_id = ? AND Year_id = 2024 AND Month_id = 7",
                      {cust})
            .toCurrency();
    };
    EXPECT_EQ(ledger(5, "Trans_credits"), Currency::fromInt(250));
    EXPECT_EQ(ledger(7, "Trans_debits"), Currency::fromInt(40));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cust_ledger WHERE Cust_id = 6"), 0);

    // The run is in the daily log: who, how many, how much, under which filter.
    EXPECT_NE(dailyLog().find("Adjust All: user Admin (2), hotel 1, 2 of 2 bills adjusted, credits 250.00, debits "
                              "40.00, filter AdjustAll|(Customers.Hotel_ID = 1) and (Bills_a.Hotel_ID = 1)"),
              std::string::npos)
        << dailyLog();

    // The list was searched again, on the bill that was current; nothing is left to adjust.
    EXPECT_EQ(ids(f->db), "3,2,1");
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Bill_id")), Currency::fromInt(3));
    EXPECT_FALSE(f->btnAdjustAll.enabled());
}

// Adjust All reads the list again before and after its run in the clerk's heading sort, on the bill he
// stood on: a long list holds the head of its filter in that order.
TEST_P(InvoiceListTest, AdjustAllKeepsTheClerksSort) {
    bill({.id = 1, .cost = 100, .credits = 90});
    bill({.id = 2, .cost = 100, .credits = 100});
    bill({.id = 3, .cost = 100, .credits = 120});
    const mastertest::ListRowLimit limit(2);
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(find(*f, {}), "3,2");
    ts().fire(f->G, "sort", {{"field", "Bill_id"}});
    ASSERT_EQ(ids(f->db), "1,2");
    select(*f, 2);
    ts().click(f->btnAdjustAll);
    EXPECT_EQ(ids(f->db), "1,2") << "the question stands over the list as the clerk sorted it";
    ts().answer(web::mrYes);
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), "Bills adjusted: 2.");
    EXPECT_EQ(ids(f->db), "1,2");
    EXPECT_TRUE(SameText(f->db.sortField(), "Bill_id") && f->db.sortAscending()) << f->db.sortField();
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Bill_id")), Currency::fromInt(2));
}

// With only checked-out bills chosen the residents' question is not asked; a No writes nothing;
// a filter without unbalanced bills says so and asks nothing.
TEST_P(InvoiceListTest, AdjustAllQuestions) {
    bill({.id = 1, .cust = 5, .cost = 400, .credits = 150, .checkedOut = true});
    bill({.id = 2, .cust = 7, .cost = 100, .credits = 100});
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {.state = 1});
    ts().click(f->btnAdjustAll);
    EXPECT_EQ(dialogText(), "All stay invoices within the selected criteria will be adjusted. Are you sure?");
    ts().answer(web::mrNo);
    EXPECT_EQ(vouchers(), 0);
    ts().click(f->btnAdjustAll);
    ts().clearSent();
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), "Bills adjusted: 1.");
    EXPECT_EQ(credits(1), Currency::fromInt(400));

    find(*f, {.bills = "2", .state = 2});
    ts().run([&] { f->Button_Click(f->btnAdjustAll); });
    EXPECT_EQ(lastMessage(), "All Bills in the selected criteria are adjusted.");
    EXPECT_TRUE(ts().openDialog().is_null());
}

// A bill whose write fails keeps its credits and gets no voucher; the others are settled and the
// box names the one that failed.
TEST_P(InvoiceListTest, AdjustAllLeavesAFailedBillUntouched) {
    bill({.id = 1, .cust = 5, .cost = 400, .credits = 150});
    bill({.id = 2, .cust = 7, .cost = 100, .credits = 140});
    bill({.id = 3, .cust = 6, .cost = 90, .credits = 0});
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<RefusingConnection>(std::move(inner), 2);
    });
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {.state = 0});
    ts().click(f->btnAdjustAll);
    ts().answer(web::mrYes);
    ts().clearSent();
    ts().answer(web::mrYes);
    const std::string box = lastMessage();
    EXPECT_NE(box.find("Bills adjusted: 2."), std::string::npos) << box;
    EXPECT_NE(box.find("Error While Adjusting Bills."), std::string::npos) << box;
    EXPECT_NE(box.find("Bill 2 was not adjusted: refused by the test"), std::string::npos) << box;
    EXPECT_EQ(credits(1), Currency::fromInt(400));
    EXPECT_EQ(credits(2), Currency::fromInt(140));
    EXPECT_EQ(credits(3), Currency::fromInt(90));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Bill_id = 2"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cust_ledger WHERE Cust_id = 7"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 2"), 2);
}

// Calc first Day switches the last stay row's first day, Calc Last Day the row before's last day;
// the administrator's password or the maintenance code unlocks it, anything else changes nothing.
TEST_P(InvoiceListTest, ChargeDayFlagsNeedThePassword) {
    bill({.id = 1, .cust = 5});
    stay({.bill = 1, .row = 1, .unit = "101"});
    stay({.bill = 1, .row = 2, .unit = "102"});
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    auto unlock = [&](web::Button& button, bool admin, const std::string& secret) {
        ts().click(button);
        TSecAdminLogin* login = shown<TSecAdminLogin>();
        ASSERT_NE(login, nullptr);
        if (admin) {
            ts().type(login->Pass, secret).click(login->btnOk);
            return;
        }
        ts().click(login->btnCancel);
        TSettingsMaintenanceCode* ask = shown<TSettingsMaintenanceCode>();
        ASSERT_NE(ask, nullptr);
        ts().type(ask->xCode, secret).click(ask->btnOk);
    };
    // Open alone does not switch them, whatever password follows.
    permissions({rights(kListInvoicesScreen, true, true, false, true)});
    ts().click(f->btnAddFirstDay);
    EXPECT_EQ(shown<TSecAdminLogin>(), nullptr);
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task");
    permissions({rights(kListInvoicesScreen, true)});

    LoginThrottle().Reset();
    unlock(f->btnAddFirstDay, false, "wrong");
    EXPECT_EQ(flag("Calc_First_Day", 1, 2), 1) << "a wrong code changes nothing";
    unlock(f->btnAddFirstDay, false, std::string(kFirstMaintenanceCode));
    EXPECT_EQ(flag("Calc_First_Day", 1, 2), 1) << "the shipped code opens nothing";
    // The site's own secrets: a maintenance code and an administrator password set on the server.
    const std::string code = "s1te-c0de-of-test", admin = "s1te-admin";
    IniFile(ProgramIniFile()).WriteString("Defaults", "MaintenanceCode", EncodeLetterPairs(code));
    IniFile(ProgramIniFile()).WriteString("Defaults", "BuiltInAdminPassword", EncodeLetterPairs(admin));
    unlock(f->btnAddFirstDay, false, code);
    EXPECT_EQ(flag("Calc_First_Day", 1, 2), 0);
    EXPECT_EQ(flag("Calc_First_Day", 1, 1), 1);
    unlock(f->btnAddLastDay, true, admin);
    EXPECT_EQ(flag("Calc_last_Day", 1, 1), 0);
    EXPECT_EQ(flag("Calc_last_Day", 1, 2), 1);
    unlock(f->btnAddFirstDay, true, admin);
    EXPECT_EQ(flag("Calc_First_Day", 1, 2), 1) << "a second switch puts it back";
    for (const std::string& secret : {std::string(kFirstMaintenanceCode), code, admin}) {
        EXPECT_EQ(sentText().find(secret), std::string::npos);
        EXPECT_EQ(dailyLog().find(secret), std::string::npos);
    }
    LoginThrottle().Reset();
}

// Opening needs "Open"; paying and adjusting need "Edit"; the refusal says so and writes nothing.
TEST_P(InvoiceListTest, RightsAreChecked) {
    bill({.id = 1, .cust = 5, .cost = 400, .credits = 150});
    permissions({rights(kListInvoicesScreen, false)});
    EXPECT_EQ(open(), nullptr);
    permissions({rights(kListInvoicesScreen, true, true, false, true)});
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    for (web::Button* b : {&f->btnAdjustAll, &f->btnPay, &f->btnPayDues}) {
        ts().clearSent();
        ts().click(*b);
        EXPECT_EQ(lastMessage(), mastertest::kNoRight) << b->name();
        EXPECT_TRUE(ts().openDialog().is_null());
    }
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(credits(1), Currency::fromInt(150));
}

// Adjust All writes adjustment vouchers: without the adjustment voucher's Open or Add it is refused,
// when pressed and again when the confirmed run starts, and nothing is written.
TEST_P(InvoiceListTest, AdjustAllNeedsTheAdjustmentVouchersRights) {
    bill({.id = 1, .cust = 5, .cost = 400, .credits = 150});
    TListInvoices* f = open();
    ASSERT_NE(f, nullptr);
    find(*f, {});
    for (const auto& adjust : {rights(kVoucherAdjustScreen, false), rights(kVoucherAdjustScreen, true, false)}) {
        permissions({rights(kListInvoicesScreen, true), adjust});
        ts().clearSent();
        ts().click(f->btnAdjustAll);
        EXPECT_EQ(lastMessage(), mastertest::kNoRight);
        EXPECT_TRUE(ts().openDialog().is_null());
    }
    // Taken away while the questions were open.
    permissions({rights(kListInvoicesScreen, true), rights(kVoucherAdjustScreen, true)});
    ts().click(f->btnAdjustAll);
    ts().answer(web::mrYes);
    permissions({rights(kListInvoicesScreen, true), rights(kVoucherAdjustScreen, true, false)});
    ts().clearSent();
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(credits(1), Currency::fromInt(150));
    EXPECT_EQ(dailyLog().find("Adjust All:"), std::string::npos);
}

// The main menu's item opens the list.
TEST_P(InvoiceListTest, MenuItemOpensTheList) {
    RegisterInvoiceList();
    EXPECT_TRUE(MenuItemAvailable("mSearchInvoices"));
    SetMenuOpener("mSearchInvoices", {});
}

VW_INSTANTIATE_ENGINES(InvoiceListTest);
