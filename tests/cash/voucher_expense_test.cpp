/*
 * Tests expense vouchers from the opener through the save to the printed receipt. The fixture
 * prepares a bill with money to pay out, a filled cash box and the list of expense types; open
 * shows the form, and save writes fields straight into its row and clicks the save button. The
 * tests then compare the voucher row, the bill's credits and the customer and cash ledgers, which
 * must change together or not at all. Others cover the limit on the amount, the rights, the
 * reports to a caller, vouchers for reservations and the receipt in both languages.
 */
#include "cash/voucher_expense.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "board/refusing_connection.h"
#include "cash_fixture.h"
#include "database/schema.h"
#include "reports/expense_receipt.h"
#include "reports/report_output.h"

using cashtest::money;

namespace {

using Values = std::vector<std::pair<std::string, db::Variant>>;

constexpr const char* kInvalidType = "Invalid expence type.";

// Bill 10 (cost 250) with 400 paid, so 150 may be paid out; the hotel's expense types are items 4
// and 9 of pick list 11, and another list holds an item 5. The receipt layouts are in the files folder.
class VoucherExpenseTest : public cashtest::CashTest {
protected:
    // GoogleTest calls this once, before the first fixture of the suite is constructed, so the
    // functions are registered before any test's SQL runs.
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    VoucherExpenseTest() {
        m().IsRTL = false;
        exec("UPDATE Bills_a SET Credits = 400 WHERE Bill_id = 10");
        // The cashier's box holds 1000 from the day before, so that cash can be paid out.
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, Pay_method, User_id, Deleted) VALUES (1, 0, 1, 20240630, 6, 0, 0, 1000, 0, 2, 0)");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 11, 4, 'غسيل', 'Laundry')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 11, 9, 'نقل', 'Transport')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 3, 5, 'أخرى', 'Other')");
        // There is one layout for each language; the tests look for 465_e.fr3 while IsRTL is off.
        copyLayouts({"465.fr3", "465_e.fr3"});
    }

    // A voucherId of 0 asks for a new voucher and any other number reopens that one. The result is
    // null when the opener refuses, which the tests use to check refusals.
    TVoucherExpenceOutlay* open(int voucherId = 0, db::Currency bill = db::Currency::fromInt(10),
                                TVoucherResultMethod onResult = {}) {
        ts().run([&] { OpenVoucherExpenceOutlay(voucherId, std::move(onResult), bill); });
        return shown<TVoucherExpenceOutlay>();
    }
    // Sets the fields on the row rather than through the controls. The row is put into edit only
    // if it is not there already, because a refused save leaves it in edit and the same form may
    // be saved again.
    void save(TVoucherExpenceOutlay& f, const Values& values) {
        ts().run([&] {
            if (!f.db.editing()) f.db.edit();
            for (const auto& [field, value] : values) f.db.setField(field, value);
        });
        ts().click(f.btnSave);
    }
    long long expenses() { return count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 1"); }
    // Gives the expense voucher as one comma-separated text, or "none" if there is none. Debits
    // and Credits go through Currency, so that an amount of 100 reads the same however the engine
    // writes its decimals.
    std::string row() {
        db::Recordset rs = conn().query(
            "SELECT Voucher_type, Voucher_id, Debits, Credits, ExpenseType, Remarks FROM Vouchers WHERE Voucher_type = "
            "1");
        if (rs.empty()) return "none";
        std::string s;
        for (std::size_t i = 0; i < 6; ++i)
            s += (i ? "," : "") + (i == 2 || i == 3 ? rs.field(i).toCurrency().toString() : rs.field(i).toString());
        return s;
    }
};

}  // namespace

// The type is stored as the list item's id (9 is the second item: a position would store 2), its
// name in the session's language becomes the remark, and the row, the bill and both ledgers are
// booked; without a caller the expense receipt is shown.
TEST_P(VoucherExpenseTest, ASaveBooksTheTypeByItsIdTheBillAndTheLedgers) {
    TVoucherExpenceOutlay* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Debits")), money("150")) << "what the guest paid beyond the cost";
    save(*f, {{"Debits", 100}, {"ExpenseType", 9}});
    EXPECT_EQ(shown<TVoucherExpenceOutlay>(), nullptr) << lastMessage();
    EXPECT_EQ(row(), "1,1,100,0,9,Transport");
    // The payout is taken from what the guest paid: 400 - 100 = 300.
    EXPECT_EQ(billCredits(), money("300"));
    // The two ledgers mirror each other: the 100 stands on the first side for the customer and on
    // the second side for the cash box.
    EXPECT_EQ(custLedger(), "100/0");
    EXPECT_EQ(cashLedger(), "0/100");
    EXPECT_NE(journal().find("Voucher_Collect|INSERT INTO Vouchers"), std::string::npos);
    EXPECT_TRUE(prints.empty()) << "not the outlay's receipt";
    EXPECT_NE(shown<TFormUrlView>(), nullptr) << "the expense receipt: " << lastMessage();

    m().IsRTL = true;
    f = open(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xExpenseType.text(), "نقل") << "shown by its id";
    // Only the type is changed, so the amount stays 100. The remark must follow the type, and it
    // takes the Arabic name because the session is now right-to-left.
    save(*f, {{"ExpenseType", 4}});
    EXPECT_EQ(shown<TVoucherExpenceOutlay>(), nullptr) << lastMessage();
    EXPECT_EQ(row(), "1,1,100,0,4,غسيل");
    EXPECT_EQ(billCredits(), money("300")) << "the old amount was taken back before the new one";
    EXPECT_EQ(custLedger(), "100/0");
}

// Each refusal names its reason and leaves the row in edit with nothing written.
TEST_P(VoucherExpenseTest, RefusalsWriteNothing) {
    // The limit is the amount paid minus the cost of 250: 400 leaves 150, so 151 is one too many,
    // and 250 leaves 0. With 100 paid the difference is -150, which is reported as a customer
    // balance of 150 instead of a limit. Item 5 exists only in list 3, so the type has to be
    // looked up in list 11 and not by item id alone.
    struct Case {
        const char* name;
        const char* paid;  // the bill's Credits against its cost of 250
        Values typed;
        const char* refusal;
    } cases[] = {
        {"no type", "400", {{"Debits", 50}}, kInvalidType},
        {"an item of another list", "400", {{"Debits", 50}, {"ExpenseType", 5}}, kInvalidType},
        {"no amount", "400", {{"Debits", 0}, {"ExpenseType", 4}}, "Incorrect amount of money."},
        {"a negative amount", "400", {{"Debits", -5}, {"ExpenseType", 4}}, "Incorrect amount of money."},
        {"above what was paid", "400", {{"Debits", 151}, {"ExpenseType", 4}}, "Money paid must not exceeds 150.00."},
        {"a settled bill", "250", {{"Debits", 1}, {"ExpenseType", 4}}, "Money paid must not exceeds 0.00."},
        {"the guest owes",
         "100",
         {{"Debits", 1}, {"ExpenseType", 4}},
         "Customer balance is 150.00, so you cannot outlay more money for this bill."},
        {"a cheque without its bank",
         "400",
         {{"Debits", 50}, {"ExpenseType", 4}, {"Pay_method", 1}, {"Check_id", "77"}, {"Check_date", 20240801}},
         "Please enter all cheque information correctly."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the bill's credits afresh, so the order of the cases does not matter as
        // long as refusals write nothing.
        exec("UPDATE Bills_a SET Credits = ? WHERE Bill_id = 10", {money(c.paid)});
        TVoucherExpenceOutlay* f = open();
        ASSERT_NE(f, nullptr);
        save(*f, c.typed);
        EXPECT_EQ(lastMessage(), c.refusal);
        EXPECT_TRUE(f->db.editing());
        EXPECT_EQ(expenses(), 0);
        EXPECT_EQ(billCredits(), money(c.paid));
        EXPECT_EQ(custLedger(), "none");
        // The refused row is still in edit, so its changes are dropped on closing before the next
        // case opens a form of its own.
        closeDropping(f->btnClose);
    }
}

// An edit may reach what is left plus its own old amount.
TEST_P(VoucherExpenseTest, AnEditMayReachItsOldAmountPlusWhatIsLeft) {
    save(*open(), {{"Debits", 100}, {"ExpenseType", 4}});
    ASSERT_EQ(expenses(), 1) << lastMessage();
    // The first save left 300 on the bill; 280 is set instead so that the remainder, 280 - 250 =
    // 30, differs from the voucher's own 100. The limit for the edit is then 30 + 100 = 130.
    exec("UPDATE Bills_a SET Credits = 280 WHERE Bill_id = 10");  // 30 left beyond the cost
    TVoucherExpenceOutlay* f = open(1);
    ASSERT_NE(f, nullptr);
    save(*f, {{"Debits", 131}});
    EXPECT_EQ(lastMessage(), "Money paid must not exceeds 130.00.");
    save(*f, {{"Debits", 130}});
    EXPECT_EQ(shown<TVoucherExpenceOutlay>(), nullptr) << lastMessage();
    // The old amount is given back and the new one taken: 280 + 100 - 130 = 250, exactly the cost
    // of the bill.
    EXPECT_EQ(billCredits(), money("250"));
    EXPECT_EQ(custLedger(), "130/0");
}

TEST_P(VoucherExpenseTest, AFailingLedgerLeavesNoVoucherAndTheBillAsItWas) {
    // The real connection is wrapped in one that is told to refuse Cash_ledger, so the save fails
    // at the cash ledger. Voucher, bill and customer ledger must then all stand as before, which
    // holds only if they are written as one unit.
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner), "Cash_ledger");
    });
    TVoucherExpenceOutlay* f = open();
    ASSERT_NE(f, nullptr);
    save(*f, {{"Debits", 100}, {"ExpenseType", 4}});
    EXPECT_NE(lastMessage().find("The voucher was not saved"), std::string::npos) << lastMessage();
    EXPECT_EQ(expenses(), 0);
    EXPECT_EQ(billCredits(), money("400"));
    EXPECT_EQ(custLedger(), "none");
    EXPECT_TRUE(f->db.editing());
}

TEST_P(VoucherExpenseTest, TheOpenerRefusesAndTheCallerHearsEveryStage) {
    std::vector<std::string> heard;
    // Joins the values of one report with commas, so that a whole sequence of reports can be
    // compared as plain strings, including their number and order.
    auto listen = [&heard](const VoucherResultArray& a) {
        std::string s;
        for (const db::Variant& v : a) s += (s.empty() ? "" : ",") + v.toString();
        heard.push_back(s);
    };
    permissions({mastertest::rights("Voucher_Collect", false)});
    EXPECT_EQ(open(0, db::Currency::fromInt(10), listen), nullptr);
    EXPECT_EQ(lastMessage(), "You have no Voucher Expence Outlay permission.");
    EXPECT_TRUE(heard.empty());

    // An empty list restricts nothing: the saves made under it further down go through.
    permissions({});
    EXPECT_EQ(open(0, db::Currency()), nullptr);
    EXPECT_EQ(lastMessage(), "Invoice number must be specified.");
    // An outlay paid back to the guest is not an expense voucher.
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Pay_method, Deleted, ExpenseType) VALUES (1, 1, 1, 20240701, 5, 10, 10, 0, 0, 0, 0)");
    EXPECT_EQ(open(1), nullptr);
    EXPECT_EQ(lastMessage(), "The voucher was not found.");

    // The flags after the screen's name stand for opening, adding and editing. Here adding is
    // withheld, so the form opens but a new voucher cannot be saved.
    permissions({mastertest::rights("Voucher_Collect", true, false, true)});
    TVoucherExpenceOutlay* f = open(0, db::Currency::fromInt(10), listen);
    ASSERT_NE(f, nullptr);
    save(*f, {{"ExpenseType", 4}});
    EXPECT_EQ(lastMessage(), "You have no Voucher Expence Outlay permission.")
        << "a new voucher needs the right to add";
    ts().click(f->btnCancel);
    EXPECT_EQ(shown<TVoucherExpenceOutlay>(), nullptr);
    // The refused save before the cancel is not reported; the caller hears of the cancel alone.
    EXPECT_EQ(heard, std::vector<std::string>{"0,-1,1,0,0"});

    heard.clear();
    permissions({});
    save(*open(0, db::Currency::fromInt(10), listen), {{"Debits", 100}, {"ExpenseType", 4}});
    // One successful save reports twice, each time with the bill first and the amount last. The
    // second value tells the reports apart: 0, then 2, where the cancel sent -1.
    EXPECT_EQ(heard, (std::vector<std::string>{"10,0,1,1,100", "10,2,1,2,100"}));
    EXPECT_EQ(shown<TFormUrlView>(), nullptr) << "the caller prints";
}

// A reservation's voucher offers its net credit, locked, with the reservation's remark until the
// expense type's name replaces it, and marks the reservation's first voucher.
TEST_P(VoucherExpenseTest, AReservationsCreditIsOfferedLocked) {
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, Rate, Freq, "
        "Credits, Voucher_id) VALUES (1, 15, 20240701, 14460125, 900, 5, 100, 3, 0, 0)");
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Pay_method, Deleted) VALUES (1, 0, 2, 20240701, 5, -15, 0, 80, 0, 0)");
    // A negative bill number stands for a reservation, so -15 means reservation 15. Its own
    // Credits is 0; the 80 on offer comes from the collection voucher booked under Bill_id -15.
    TVoucherExpenceOutlay* f = open(0, db::Currency::fromInt(-15));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->L1.caption(), "Reservation :");
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Debits")), money("80"));
    EXPECT_EQ(f->xCredits.prop("readOnly"), true);
    EXPECT_EQ(FieldAsTextSafe2(f->db.field("Remarks")), "Paid back the credits reservation number 15. ");
    // No amount is set, so the offered 80 is what gets saved.
    save(*f, {{"ExpenseType", 9}});
    EXPECT_EQ(shown<TVoucherExpenceOutlay>(), nullptr) << lastMessage();
    // Vouchers are numbered separately for each type: collection 2 already exists, yet this first
    // outlay gets number 1, and the reservation's Voucher_id goes from 0 to 1.
    EXPECT_EQ(count("SELECT Voucher_id FROM Reservations WHERE Trans_id = 15"), 1);
    EXPECT_EQ(scalar("SELECT Remarks FROM Vouchers WHERE Voucher_type = 1").toString(), "Transport");
    EXPECT_EQ(billCredits(), money("400")) << "no bill is touched";
}

// The receipt: the expense type, the amount in figures and words of the session's language, the
// guest, the stay's unit and the cashier in each language; the design needs the print's "Edit"
// right; an outlay without an expense type is not this receipt's.
TEST_P(VoucherExpenseTest, TheReceiptPrintsTheExpenseInEachLanguage) {
    // The receipt is checked by its extracted text, which needs this tool; without it the test is
    // skipped and does not fail.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 2, 'cashier2')");
    exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 4, 'جناح', 'Suite')");
    exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '204', 4)");
    // This row links bill 10 to unit 204, whose type 4 gives the receipt its unit name, "Suite" or
    // the Arabic one.
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out) "
        "VALUES (1, 10, 1, 5, '204', 20240630, 1400, 20240703, 1200)");
    save(*open(), {{"Debits", 120}, {"ExpenseType", 9}});
    ASSERT_EQ(expenses(), 1) << lastMessage();
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Pay_method, Deleted, ExpenseType) VALUES (1, 1, 2, 20240701, 5, 10, 10, 0, 0, 0, 0)");
    auto printed = [&](int id, bool design) { return printedText([&] { PrintRep465(id, design); }); };
    for (bool arabic : {false, true}) {
        m().IsRTL = arabic;
        const std::string text = printed(1, false);
        // The words are searched for anywhere in the text, so moving a field in the layout does
        // not break the test. The guest's name, the unit number and the cashier are the same in
        // both languages.
        for (const char* w : {arabic ? "مصروفات" : "EXPENSEVOUCHER", arabic ? "نقل" : "Transport", "120.00",
                              arabic ? "فقط" : "ONLY", "Guest", "204", arabic ? "جناح" : "Suite", "cashier2"})
            EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
    }
    // The loop ends in Arabic; the messages and the layout name expected below are the English
    // ones.
    m().IsRTL = false;
    EXPECT_EQ(printed(2, false), "");
    EXPECT_EQ(lastMessage(), "The voucher was not found.");
    permissions({mastertest::rights("Rep_465", true, true, false)});
    EXPECT_EQ(printed(1, true), "");
    EXPECT_EQ(sentText().find("465_e.fr3", 0), std::string::npos) << "no design without the right to edit";
    permissions({});
    printed(1, true);
    // The layout's file name in the sent text is the sign that the design was opened, so it must
    // appear only once the restriction is lifted.
    EXPECT_NE(sentText().find("465_e.fr3"), std::string::npos);
}

VW_INSTANTIATE_ENGINES(VoucherExpenseTest);
