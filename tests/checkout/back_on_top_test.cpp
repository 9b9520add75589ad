// Every window that reads what it shows again when it comes back on top: the lists read their rows
// anew, a voucher being written its balances. This test program links all of them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cash/book_transfer_forms.h"
#include "cash/cash_fixture.h"
#include "cash/cash_transfer_list.h"
#include "cash/cash_vouchers.h"
#include "cash/group_vouchers.h"
#include "cash/voucher_adjust.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_expense.h"
#include "cash/voucher_insurance.h"
#include "cash/voucher_outlay.h"
#include "checkout/invoice_list.h"
#include "integrations/municipality_sender.h"
#include "session/balance_texts.h"

using cashtest::money;

namespace {

// The fixture's hotel, cashier 2 and guest 5; bill 10 of 250 is listed by the stay invoices, bills 11 to
// 16 (250 each, the last two holding an insurance deposit of 100 with 40 of damages) are the vouchers'.
class BackOnTopTest : public cashtest::CashTest {
protected:
    // Bills 11 to 16 go one each to the first six windows of the test, so a change made for one
    // leaves the others' dues alone. The bound 15 picks the bills with a deposit: bill 14 gets 0
    // and 0, bill 15 gets 100 and 40.
    BackOnTopTest() {
        for (int bill = 11; bill <= 16; ++bill)
            exec(
                "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, "
                "InsuranceCredits, InsuranceDebits) VALUES (1, ?, 20240625, 0, 5, 250, 0, ?, ?)",
                {bill, bill >= 15 ? 100 : 0, bill >= 15 ? 40 : 0});
    }

    // One window: how it is opened, what changes while another window covers it, what it shows of that
    // and what it shows once it is back on top.
    struct Case {
        const char* window;
        std::function<void()> open;
        // Looks the window up anew on each call, so the same function finds the form after opening
        // and gives null once it is closed.
        std::function<web::Form*()> shownForm;
        std::function<void()> elsewhere;
        // Takes the base form so that windows of different types fit in one list; window() adds
        // the cast back to the real type.
        std::function<std::string(web::Form&)> shows;
        std::string want;
    };
    // Builds a Case from functions written for the concrete form F. The type is named once and
    // serves both the lookup and the cast; the reference cast throws on a form of another type
    // instead of reading it wrongly.
    template <class F>
    Case window(const char* name, std::function<void()> open, std::function<void()> elsewhere,
                std::function<std::string(F&)> shows, std::string want) {
        return {name,
                std::move(open),
                [this]() -> web::Form* { return shown<F>(); },
                std::move(elsewhere),
                [shows = std::move(shows)](web::Form& f) { return shows(dynamic_cast<F&>(f)); },
                std::move(want)};
    }
    // Only wraps the opener: nothing opens until the test loop calls the result, by which time the
    // cases before it have run and closed their windows.
    std::function<void()> run(std::function<void()> opener) {
        return [this, opener = std::move(opener)] { ts().run(opener); };
    }
    // The statement and its parameters are held by value, because they are executed long after the
    // case list was built.
    std::function<void()> sql(std::string statement, db::Params params = {}) {
        return [this, statement = std::move(statement), params = std::move(params)] { exec(statement, params); };
    }
    // A collection of `amount` into cashier 2's box of the pay method (an insurance one: type 5).
    std::function<void()> intoBox(int type, int pay, int amount) {
        // The voucher number is taken here, while the case list is being built, not when the
        // insert runs. The six calls in the list therefore get 101 to 106.
        return sql(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Debits, Credits, Pay_method, User_id, Deleted, Posted, Is_Transfer, Is_insTransfer) "
            "VALUES (1, ?, ?, 20240701, 0, 900, 0, ?, ?, 2, 0, 0, 0, 0)",
            {type, ++seeded_, amount, pay});
    }
    // A transfer of `amount` on the shown day, as another cashier's session writes it.
    std::function<void()> transfer(const char* table, int amount) {
        // Unlike in intoBox, the number is taken when the insert runs. The table name is joined
        // into the text because a name cannot be bound as a parameter, so pass a literal only.
        return [this, table, amount] {
            exec(std::string("INSERT INTO ") + table +
                     " (Hotel_id, Transfer_id, Transfer_date, User_ID_From, User_ID_To, Amount, Voucher_ID_From, "
                     "Voucher_ID_To, Deleted) VALUES (1, ?, 20240701, 2, 3, ?, 0, 0, ?)",
                 {++seeded_, amount, false});
        };
    }
    // One column of every row a list holds, as the grid shows it.
    static std::string column(const web::DataSet& ds, const char* field, const web::fmt::Formatter& format) {
        std::string out;
        // A closed data set gives "-", which keeps it apart from an open list without rows, which
        // gives an empty text.
        if (!ds.active()) return "-";
        const auto col = static_cast<std::size_t>(ds.fieldIndex(field));
        for (std::size_t r = 0; r < ds.recordCount(); ++r) out += (out.empty() ? "" : " ") + format(ds.value(r, col));
        return out;
    }
    // Builds the expected text with the program's own BalanceText, so the cases state amounts and
    // not wording.
    static std::string dues(int amount) { return BalanceText(money(std::to_string(amount)), false); }

private:
    // Last number handed out, shared by intoBox and transfer so that no two seeded rows of this
    // test get the same one.
    int seeded_ = 100;
};

// The wanted dues follow from the seeded bills: 250 less 100 paid is 150, 250 less 300 is -50. For
// the insurance windows it is damages less deposit: 90 - 100 = -10 and 40 - 300 = -260. The boxes
// add up over the cases, 200 + 300 = 500 and 90 + 60 = 150, so the order of the cases matters.
TEST_P(BackOnTopTest, EveryWindowThatReadsAgainShowsWhatChangedWhileItStoodBehind) {
    using db::Currency;
    const auto billDues = [](TVoucherForm& f) { return f.xBill_dues.text(); };
    const auto box = [](TCashVoucherForm& f) { return f.xBalance.text(); };
    // Generic, since the three transfer lists are different form types that each have a db with an
    // Amount column.
    const auto amounts = [](auto& f) { return column(f.db, "Amount", web::fmt::number(2)); };
    // Cashier 2's boxes fill from one window to the next: the normal cash box holds 200 when the draw
    // opens, the insurance box 90.
    const std::vector<Case> cases{
        window<TVoucherCollect>("collection", run([] { OpenVoucherCollect({}, 0, Currency::fromInt(11), {}); }),
                                sql("UPDATE Bills_a SET Credits = 100 WHERE Bill_id = 11"), billDues, dues(150)),
        window<TVoucherOutlay>("outlay", run([] { OpenVoucherOutlay(0, Currency::fromInt(12), {}); }),
                               sql("UPDATE Bills_a SET Credits = 300 WHERE Bill_id = 12"), billDues, dues(-50)),
        window<TVoucherAdjust>("adjustment", run([] { OpenVoucherAdjust(0, Currency::fromInt(13)); }),
                               sql("UPDATE Bills_a SET Total_Cost = 400 WHERE Bill_id = 13"), billDues, dues(400)),
        window<TVoucherExpenceOutlay>("expense outlay",
                                      run([] { OpenVoucherExpenceOutlay(0, {}, Currency::fromInt(14)); }),
                                      sql("UPDATE Bills_a SET Credits = 50 WHERE Bill_id = 14"), billDues, dues(200)),
        window<TVoucherInsurCollect>(
            "insurance deposit", run([] { OpenVoucherInsurCollect(0, Currency::fromInt(15), {}); }),
            sql("UPDATE Bills_a SET InsuranceDebits = 90 WHERE Bill_id = 15"), billDues, dues(-10)),
        window<TVoucherInsurOutlay>(
            "insurance refund", run([] { OpenVoucherInsurOutlay(0, Currency::fromInt(16), {}); }),
            sql("UPDATE Bills_a SET InsuranceCredits = 300 WHERE Bill_id = 16"), billDues, dues(-260)),
        window<TCashDeposit>("cash deposit", run([] { OpenCashDeposit(0); }), intoBox(0, 0, 200), box, "200.00"),
        window<TCashDraw>("cash draw", run([] { OpenCashDraw(0); }), intoBox(0, 0, 300), box, "500.00"),
        window<TChequeDraw>("cheque draw", run([] { OpenChequeDraw(0); }), intoBox(0, 1, 150), box, "150.00"),
        window<TCreditcardDraw>("card draw", run([] { OpenCreditCardDraw(0); }), intoBox(0, 2, 120), box, "120.00"),
        window<TCashInsuranceDeposit>("insurance cash deposit", run([] { OpenCashInsuranceDeposit(0); }),
                                      intoBox(5, 0, 90), box, "90.00"),
        window<TCashInsuranceDraw>("insurance cash draw", run([] { OpenCashInsuranceDraw(0); }), intoBox(5, 0, 60), box,
                                   "150.00"),
        window<TGrVouchersList>(
            "group payments",
            [this] {
                // The group payment and its voucher must exist before the list opens. Later only
                // the voucher is marked deleted while this row keeps its 30, so the wanted 0.00
                // shows that the total follows the vouchers.
                exec(
                    "INSERT INTO GrVouchers (Hotel_id, GrVoucher_id, Voucher_date, Cust_id, Credits) "
                    "VALUES (1, 3, 20240701, 5, 30)");
                exec(
                    "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, "
                    "Debits, Credits, Deleted, Parent_Voucher_id) VALUES (1, 0, 900, 20240701, 5, 10, 0, 30, ?, 3)",
                    {false});
                ts().run([] { OpenGrVouchersList(); });
            },
            sql("UPDATE Vouchers SET Deleted = ? WHERE Parent_Voucher_id = 3", {true}),
            [](TGrVouchersList& f) { return f.xTCredits.text(); }, "0.00"),
        window<TCashTransfer>("transfers between cashiers", run([] { OpenCashTransfer(); }),
                              transfer("CashTransfer", 75), amounts, "75.00"),
        window<TCashInsuranceTransfer>("insurance transfers between cashiers", run([] { OpenCashInsuranceTransfer(); }),
                                       transfer("CashInsuranceTransfer", 45), amounts, "45.00"),
        window<TCashTransferBetweenBooks>(
            "transfers between the books", run([] { OpenCashTransferBetweenBooks(); }),
            sql("INSERT INTO CashTransferBetweenBooks (Hotel_id, Transfer_id, Transfer_date, Cust_id, Bill_id, "
                "Book_ID_From, Book_ID_To, Amount, Voucher_ID_From, Voucher_ID_To, Deleted) "
                "VALUES (1, 1, 20240701, 5, 10, 1, 2, 65, 0, 0, ?)",
                {false}),
            amounts, "65.00"),
        window<TListMunicipalitySender>(
            "municipality's invoices of the month", run([] { OpenMunicipalitySender(); }),
            [this] {
                // The bill and its stay row are both written while the window is covered, so bill
                // 20 can appear only through a new read.
                exec(
                    "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, "
                    "Checked_out) VALUES (1, 20, 20240615, 0, 5, 90, 90, 1)");
                exec(
                    "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out) "
                    "VALUES (1, 20, 1, 5, '101', 20240615, 20240701)");
            },
            [](TListMunicipalitySender& f) { return column(f.db, "Bill_id", web::fmt::number(0)); }, "20"),
        window<TListInvoices>(
            "stay invoices",
            [this] {
                ts().run([] { OpenListInvoices(); });
                TListInvoices* f = shown<TListInvoices>();
                // A failed assertion here leaves only this lambda; the loop's own check of the
                // shown form then stops the test.
                ASSERT_NE(f, nullptr);
                // The search runs before the window is covered. The wanted "0.00" is a single
                // value, so it also requires that bill 10 is the only row listed.
                ts().click(f->btnFind);
            },
            sql("UPDATE Bills_a SET Credits = 250 WHERE Bill_id = 10"),
            [](TListInvoices& f) { return column(f.db, "FinalDues", web::fmt::number(2)); }, "0.00"),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.open();
        web::Form* f = c.shownForm();
        ASSERT_NE(f, nullptr) << lastMessage();
        // If something else were already on top, covering this window would prove nothing about
        // its return.
        ASSERT_EQ(ts().session().topWindow(), f);
        const std::string before = c.shows(*f);
        // Were the old text equal to the wanted one, a window that never reads again would pass.
        ASSERT_NE(before, c.want);
        // The change goes straight to the database, so the window can learn of it only by reading
        // again.
        coverWhile(c.elsewhere);
        EXPECT_EQ(c.shows(*f), c.want);
        ts().closeForm(*f);
        // A window that refused to close would stay under the next case. This ends the whole test,
        // as later cases count on the box amounts left by earlier ones.
        ASSERT_EQ(c.shownForm(), nullptr) << lastMessage();
    }
}

}  // namespace

// A TEST_P body runs only for the parameters instantiated for its suite, so this line is what
// makes the test run.
VW_INSTANTIATE_ENGINES(BackOnTopTest);
