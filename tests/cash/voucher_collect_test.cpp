/*
 * Runs the collection voucher from its form down to the ledgers, mostly by opening the form,
 * setting values and pressing Save as a cashier would. A saved payment has to show up together in
 * the voucher row, the bill's credits and the customer ledger, and in the cash ledger when it is
 * paid in cash; a refused or failed one must leave all of them alone. Two cases call SaveVoucher
 * directly, to test numbering between sessions and the rounding of stored sums. Others follow what
 * the caller is told, how the form closes and how reservations are handled. Collections are
 * voucher type 0.
 */
#include "cash/voucher_collect.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "board/refusing_connection.h"
#include "cash/voucher_book.h"
#include "cash/voucher_outlay.h"
#include "cash_fixture.h"

using cashtest::money;
using cashtest::SaveCase;

namespace {

// Adds to the shared fixture a way to open the form and remember the result it closed with.
class VoucherCollectTest : public cashtest::CashTest {
protected:
    // The result is null when the opener refuses. Without onResult a save prints its receipt
    // itself; with it the caller is told of the save and printing is left to the caller.
    TVoucherCollect* open(int voucherId = 0, db::Currency bill = db::Currency::fromInt(10),
                          TVoucherResultMethod onResult = {}) {
        ts().run([&] { OpenVoucherCollect([this](int r) { closedWith = r; }, voucherId, bill, std::move(onResult)); });
        return shown<TVoucherCollect>();
    }
    // Puts values into the open row as the bound controls would, then presses Save.
    void save(TVoucherCollect& f, const std::vector<std::pair<std::string, db::Variant>>& values) {
        ts().run([&] {
            // A new voucher opens already being edited, but a stored one does not, and a refused
            // save leaves its row open; edit() is called only where it is needed.
            if (!f.db.editing()) f.db.edit();
            for (const auto& [field, value] : values) f.db.setField(field, value);
        });
        ts().click(f.btnSave);
    }

    // Holds the result of the latest close and is not reset by open(), so it says something about
    // a form only after that form has closed. The -1 stands until the first close.
    int closedWith = -1;
};

}  // namespace

TEST_P(VoucherCollectTest, ASaveChecksAmountAndPaymentDataAndBooksWhatTheMethodMoves) {
    // The saved cases add up on one bill, so their order counts. The refusals come first, while
    // the dues are still the full 250. In a case that saves, Credits has to be the first value,
    // because the loop reads the amount from there, and a case with that single value is counted
    // as cash.
    const std::vector<SaveCase> cases{
        {"over the dues", {{"Credits", 300}}, "Money paid must not exceeds 250.00."},
        {"zero", {{"Credits", 0}}, "Incorrect amount of money."},
        {"negative", {{"Credits", -20}}, "Incorrect amount of money."},
        {"cheque without bank",
         {{"Credits", 50}, {"Pay_method", 1}, {"Check_id", "77"}, {"Check_date", 20240801}},
         "Please enter all cheque information correctly."},
        {"cheque number of blanks",
         {{"Credits", 50}, {"Pay_method", 1}, {"Check_id", "  "}, {"Check_date", 20240801}, {"Bank_id", 1}},
         "Please enter all cheque information correctly."},
        {"cheque without date",
         {{"Credits", 50}, {"Pay_method", 1}, {"Check_id", "77"}, {"Bank_id", 1}},
         "Please enter all cheque information correctly."},
        {"card without type", {{"Credits", 50}, {"Pay_method", 2}}, "Please enter credit card information correctly."},
        {"cash", {{"Credits", 100}}, nullptr},
        {"cheque",
         {{"Credits", 50}, {"Pay_method", 1}, {"Check_id", "77"}, {"Check_date", 20240801}, {"Bank_id", 1}},
         nullptr},
        {"card without number", {{"Credits", 40}, {"Pay_method", 2}, {"Card_type", 1}}, nullptr},
        {"card with number",
         {{"Credits", 5}, {"Pay_method", 2}, {"Card_type", 1}, {"Check_id", "4111111111111111"}},
         nullptr},
        {"paid by company", {{"Credits", 10}, {"Pay_method", 3}}, nullptr},
    };
    // Running totals of what the saved cases should have booked: 100 + 50 + 40 + 5 + 10 = 205 paid
    // in the end, of which 100 is cash.
    db::Currency paid, cash;
    int number = 0;
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ts().clearSent();
        TVoucherCollect* f = open();
        ASSERT_NE(f, nullptr);
        // The proposal shrinks with each saved case: 250 at first, 150 after the cash payment, 100
        // after the cheque.
        EXPECT_EQ(FieldAsCurrSafe(f->db.field("Credits")), db::Currency::fromInt(250) - paid) << "the dues proposed";
        save(*f, c.values);
        if (c.refusal) {
            EXPECT_EQ(lastMessage(), c.refusal);
            EXPECT_TRUE(f->db.editing()) << "the typed voucher stays";
            // A refused case must not use up a voucher number or leave a row behind.
            EXPECT_EQ(vouchers(), number);
            closeDropping(f->btnClose);
            EXPECT_EQ(closedWith, web::mrCancel);
            continue;
        }
        ++number;
        const db::Currency amount = c.values.front().second.toCurrency();
        paid += amount;
        // No Pay_method among the values means the form's default, which is cash.
        if (c.values.size() == 1) cash += amount;
        EXPECT_EQ(shown<TVoucherCollect>(), nullptr) << "a saved voucher closes its form";
        EXPECT_EQ(closedWith, web::mrOk);
        EXPECT_EQ(count("SELECT MAX(Voucher_id) FROM Vouchers WHERE Hotel_id = 1 AND Voucher_type = 0"), number);
        EXPECT_EQ(billCredits(), paid);
        EXPECT_EQ(custLedger(), "0/" + paid.toString());
        EXPECT_EQ(cashLedger(), cash.toString() + "/0") << "only cash reaches the cash ledger";
        // The print is recorded as "type:number", so the first saved case gives "0:1".
        EXPECT_EQ(prints.back(), "0:" + std::to_string(number)) << "without a caller the receipt is printed";
    }
    // Voucher 2 is the cheque, the second case that saves. It was given only Bank_id 1, and the
    // save stores the bank's name beside it.
    EXPECT_EQ(scalar("SELECT Check_bank FROM Vouchers WHERE Voucher_id = 2").toString(), "Gulf");
    // Voucher 4 is the card with a number. Its sixteen digits are stored as twelve stars and the
    // last four.
    EXPECT_EQ(scalar("SELECT Check_id FROM Vouchers WHERE Voucher_id = 4").toString(), "************1111")
        << "a card's number is kept as its last four digits";
    EXPECT_NE(journal().find("Voucher_Collect|INSERT INTO Vouchers"), std::string::npos);
}

// Money given back on a card needs no card data: the guest's card is not at hand.
TEST_P(VoucherCollectTest, ACardOutlayNeedsNoCardData) {
    exec("UPDATE Bills_a SET Credits = 300");  // 50 to give back
    ts().run([&] { OpenVoucherOutlay(0, db::Currency::fromInt(10), {}); });
    TVoucherOutlay* f = shown<TVoucherOutlay>();
    ASSERT_NE(f, nullptr);
    ts().run([&] {
        // The values are set without calling edit(), since a new voucher opens ready for typing.
        // No card type is given, which a collection by card would refuse.
        f->db.setField("Debits", 20);
        f->db.setField("Pay_method", 2);
    });
    ts().click(f->btnSave);
    EXPECT_EQ(shown<TVoucherOutlay>(), nullptr) << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 1 AND Pay_method = 2"), 1);
    // An outlay lowers what the bill counts as paid: 300 - 20 = 280.
    EXPECT_EQ(billCredits(), money("280"));
}

TEST_P(VoucherCollectTest, AFailingLedgerLeavesNoVoucherAndNoCreditsAndSaysWhy) {
    // The wrapped connection makes the save fail at the cash ledger, after the customer ledger has
    // been written, so this shows that the earlier writes are undone too.
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner), "Cash_ledger");
    });
    TVoucherCollect* f = open();
    ASSERT_NE(f, nullptr);
    save(*f, {{"Credits", 100}});
    EXPECT_NE(lastMessage().find("The voucher was not saved"), std::string::npos) << lastMessage();
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(billCredits(), db::Currency());
    EXPECT_EQ(custLedger(), "none") << "the customer ledger booked before the failure is rolled back";
    EXPECT_TRUE(f->db.editing());
    // A number left in the row would make the next save look like an edit of a voucher that does
    // not exist.
    EXPECT_EQ(FieldAsIntSafe(f->db.field("Voucher_id")), 0) << "no number is kept from the failed save";
    EXPECT_TRUE(prints.empty());

    // A cheque does not touch the cash ledger and goes through on the same connection.
    save(*f, {{"Pay_method", 1}, {"Check_id", "9"}, {"Check_date", 20240801}, {"Bank_id", 1}});
    // The second save set only the cheque's data. The 100 comes from the failed attempt, whose
    // amount stayed in the open row.
    EXPECT_EQ(vouchers(), 1) << lastMessage();
    EXPECT_EQ(billCredits(), money("100"));
}

TEST_P(VoucherCollectTest, AnEditTakesTheOldAmountBackAfterWritingAndMayReachTheWholeBill) {
    TVoucherCollect* f = open();
    ASSERT_NE(f, nullptr);
    save(*f, {{"Credits", 250}});
    ASSERT_EQ(vouchers(), 1) << lastMessage();

    f = open(1);
    ASSERT_NE(f, nullptr);
    // A stored voucher opens for reading, and editing starts with the first change.
    EXPECT_FALSE(f->db.editing());
    save(*f, {{"Credits", 80}});
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr)
        << "a fully paid bill still lets its voucher be lowered: " << lastMessage();
    EXPECT_EQ(vouchers(), 1);
    // The old 250 is taken back and the new 80 added: 250 - 250 + 80 = 80. The ledgers below show
    // the same replacement, not a sum of both.
    EXPECT_EQ(billCredits(), money("80"));
    EXPECT_EQ(custLedger(), "0/80");
    EXPECT_EQ(cashLedger(), "80/0");
    EXPECT_NE(journal().find("Voucher_Collect|UPDATE Vouchers"), std::string::npos);

    f = open(1);
    ASSERT_NE(f, nullptr);
    save(*f, {{"Credits", 260}});
    // The limit is the open dues plus the voucher's own old amount: 170 + 80 = 250. Without the
    // old amount it would read 170.00, and counted twice 330.00.
    EXPECT_EQ(lastMessage(), "Money paid must not exceeds 250.00.") << "the old amount is counted back once";

    // A stored row that must not change: cancelled, already in the accounts, or half of a transfer.
    const std::vector<std::pair<const char*, const char*>> frozen{
        {"Deleted", "This record is deleted"},
        {"Posted", "This voucher is posted to the accounts and cannot be changed."},
        {"Is_Transfer", "Cann't edit or delete Transfer Vouchers from this form."},
        {"Is_insTransfer", "Cann't edit or delete Transfer Vouchers from this form."},
    };
    for (const auto& [column, refusal] : frozen) {
        SCOPED_TRACE(column);
        // The flag is set straight in the table while the form is open, so the save has to look at
        // the stored row and not at what the form loaded earlier. A column name cannot be bound as
        // a parameter, so it is joined into the text from the fixed list above.
        exec(std::string("UPDATE Vouchers SET ") + column + " = 1");
        save(*f, {{"Credits", 50}});
        EXPECT_EQ(lastMessage(), refusal);
        EXPECT_EQ(billCredits(), money("80"));
        EXPECT_EQ(custLedger(), "0/80");
        // The flag is cleared again so that the next column is refused for its own reason.
        exec(std::string("UPDATE Vouchers SET ") + column + " = 0");
    }
}

TEST_P(VoucherCollectTest, TheOpenerRefusesAndTheCallerHearsEveryStage) {
    std::vector<std::string> heard;
    // Joins the values of one call with commas, so that each entry in heard is one call and both
    // their content and their order can be compared.
    auto listen = [&heard](const VoucherResultArray& a) {
        std::string s;
        for (const db::Variant& v : a) s += (s.empty() ? "" : ",") + v.toString();
        heard.push_back(s);
    };
    // A zero bill is refused with a message and no form.
    EXPECT_EQ(open(0, db::Currency()), nullptr);
    EXPECT_EQ(lastMessage(), "Invoice number must be specified.");

    permissions({mastertest::rights("Voucher_Collect", false)});
    EXPECT_EQ(open(0, db::Currency::fromInt(10), listen), nullptr);
    EXPECT_EQ(lastMessage(), "You have no Voucher collect permission.");
    // A refused opener still calls the listener once, so a caller waiting for an answer is not
    // left without one.
    EXPECT_EQ(heard, std::vector<std::string>{"0,3,0,0,0"});

    // The list is emptied before each part, because the comparisons below expect exactly the calls
    // of that part.
    heard.clear();
    // Opening is allowed here but adding is not, so the refusal comes at the save and not at the
    // opener.
    permissions({mastertest::rights("Voucher_Collect", true, false, true)});
    TVoucherCollect* f = open(0, db::Currency::fromInt(10), listen);
    ASSERT_NE(f, nullptr);
    save(*f, {{"Credits", 100}});
    EXPECT_EQ(lastMessage(), "You have no Voucher collect permission.") << "a new voucher needs the right to add";
    EXPECT_EQ(vouchers(), 0);
    closeDropping(f->btnClose);
    EXPECT_EQ(closedWith, web::mrCancel) << "an unsaved voucher is not reported as saved";
    // The refused save itself reports nothing; the one call comes from closing the form without a
    // saved voucher.
    EXPECT_EQ(heard, std::vector<std::string>{"0,-1,0,0,0"});

    heard.clear();
    permissions({});
    f = open(0, db::Currency::fromInt(10), listen);
    save(*f, {{"Credits", 100}});
    // One successful save calls the listener twice, in this order, and both calls carry the amount
    // of 100.
    EXPECT_EQ(heard, (std::vector<std::string>{"10,0,0,1,100", "10,1,0,2,100"}));
    EXPECT_TRUE(prints.empty()) << "the caller prints";
}

TEST_P(VoucherCollectTest, AReservationsAdvanceIsProposedLockedAndMarksItsFirstVoucher) {
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, Rate, Freq, "
        "Credits, Voucher_id) VALUES (1, 15, 20240701, 14460125, 900, 5, 100, 3, 120, 0)");
    // The negative number selects reservation 15 instead of a bill. The proposed amount is the
    // reservation's stored advance of 120.
    TVoucherCollect* f = open(0, db::Currency::fromInt(-15));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->L1.caption(), "Reservation :");
    EXPECT_EQ(f->xBill_id.text(), "15");
    EXPECT_EQ(FieldAsTextSafe2(f->db.field("Remarks")), "Paid in advance for reservation number 15. ");
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Credits")), money("120"));
    ts().click(f->btnSave);
    EXPECT_EQ(count("SELECT Voucher_id FROM Reservations WHERE Trans_id = 15"), 1);

    f = open(0, db::Currency::fromInt(-15));
    save(*f, {{"Credits", 190}});
    // Three times the rate of 100 makes 300, and the 120 already collected leaves 180 as the most
    // that can be paid.
    EXPECT_EQ(lastMessage(), "Money paid must not exceeds 180.00.");
    // The refused form is still open, so the same voucher is saved again with an amount exactly at
    // the limit, which is accepted.
    save(*f, {{"Credits", 180}});
    // The reservation keeps the number of its first voucher; a second payment must not overwrite
    // it.
    EXPECT_EQ(count("SELECT Voucher_id FROM Reservations WHERE Trans_id = 15"), 1) << "the first voucher stays";
    EXPECT_EQ(billCredits(), db::Currency()) << "no bill is touched";

    f = open(0, db::Currency::fromInt(-15));
    ts().click(f->btnCancel);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
    // The advance was inserted as 120. After the two payments and the cancelled third form it
    // reads zero.
    EXPECT_EQ(scalar("SELECT Credits FROM Reservations WHERE Trans_id = 15").toCurrency(), db::Currency());
}

TEST_P(VoucherCollectTest, ConcurrentSavesOfTwoSessionsTakeDistinctNumbers) {
    // A second session on the same database, so the two threads compete for voucher numbers as two
    // desks would.
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    other.connectTo(tdb_);
    // SaveVoucher is called without a form or a login, so hotel, login state and user are set by
    // hand. The cast gives both list elements one pointer type, which the braced list needs.
    for (sessiontest::SessionHost* s : {static_cast<sessiontest::SessionHost*>(this), &other}) {
        s->m().CurrentHotelID = 1;
        s->m().LoggedIn = true;
        s->m().UserInfo.User_id = 2;
    }
    exec("UPDATE Bills_a SET Total_Cost = 100000");
    constexpr int kEach = 12;
    std::vector<std::string> errors;
    std::mutex errorsLock;
    auto saveMany = [&](sessiontest::SessionHost& s) {
        for (int i = 0; i < kEach; ++i)
            s.run([&] {
                // Voucher_id is not set, which leaves the choice of the number to SaveVoucher.
                TVouchers v;
                v.Hotel_id = 1;
                v.Voucher_date = 20240701;
                v.Cust_id = db::Currency::fromInt(5);
                v.Bill_id = db::Currency::fromInt(10);
                v.Credits = db::Currency::fromInt(1);
                v.User_id = 2;
                // Errors are collected and checked after the joins, because an exception leaving a
                // thread's function would end the whole process. Both threads add to the list,
                // hence the lock.
                try {
                    SaveVoucher(s.m(), kCollectVoucher, v);
                } catch (const std::exception& e) {
                    std::lock_guard lock(errorsLock);
                    errors.push_back(e.what());
                }
            });
    };
    std::thread a([&] { saveMany(*this); });
    std::thread b([&] { saveMany(other); });
    a.join();
    b.join();
    other.m().Conn.Close();
    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(count("SELECT COUNT(DISTINCT Voucher_id) FROM Vouchers"), 2 * kEach);
    // Together with the distinct count this shows numbers without gaps: 24 different numbers with
    // 24 as the highest are 1 to 24.
    EXPECT_EQ(count("SELECT MAX(Voucher_id) FROM Vouchers"), 2 * kEach);
    // Each save adds 1 to the same bill, so an update lost between the sessions would leave less
    // than 24 here.
    EXPECT_EQ(billCredits(), db::Currency::fromInt(2 * kEach));
    EXPECT_EQ(cashLedger(), std::to_string(2 * kEach) + "/0");
}

// The cheque and card boxes follow the pay method as the cashier picks it, before any save.
TEST_P(VoucherCollectTest, ThePaymentBoxesFollowThePayMethodAsItIsPicked) {
    TVoucherCollect* f = open();
    ASSERT_NE(f, nullptr);
    expectPaymentBoxesFollow(f->xPayMethod, f->Payment);
    // Picking a method changes only the boxes on the form and stores nothing.
    EXPECT_EQ(vouchers(), 0);
}

// Closing the voucher over a typed amount asks "Save changes?" whichever way it is closed: Cancel
// keeps the form and the amount, No drops the voucher (reported as cancelled), Yes saves it and
// prints its receipt. A voucher nobody touched closes at once.
TEST_P(VoucherCollectTest, ClosingOverATypedVoucherAsksToSaveIt) {
    TVoucherCollect* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnClose);
    EXPECT_TRUE(ts().openDialog().is_null()) << "the proposed dues are not the cashier's typing";
    EXPECT_EQ(closedWith, web::mrCancel);

    f = open();
    ASSERT_NE(f, nullptr);
    // The amount goes in through the box, as the cashier's typing, which is what makes the close
    // ask.
    ts().type(f->xCredits, "100");
    ts().click(f->btnClose);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    // The pointer is compared too: it must be the same form, not a new one opened in its place.
    ASSERT_EQ(shown<TVoucherCollect>(), f) << "Cancel keeps the form";
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Credits")), money("100")) << "and the typed amount";
    // This closes the form itself and not through its Close button; the question has to come
    // either way.
    ts().closeForm(*f);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrNo);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
    EXPECT_EQ(closedWith, web::mrCancel);
    EXPECT_EQ(vouchers(), 0);

    f = open();
    ASSERT_NE(f, nullptr);
    ts().type(f->xCredits, "100");
    ts().closeForm(*f);
    ts().answer(web::mrYes);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
    EXPECT_EQ(closedWith, web::mrOk);
    EXPECT_EQ(billCredits(), money("100"));
    // The voucher gets number 1, since the two forms closed before it used none.
    EXPECT_EQ(prints.back(), "0:1");
}

// Every writer that adds money in SQL stores the sum to the halala: on the file engine 333.33 + 555.55
// is 888.8799999999999, which a later comparison of the stored figure takes for another amount. The
// figures are compared in SQL, where that dust shows; a read into money would round it away.
TEST_P(VoucherCollectTest, TheSumsAPaymentStoresAreWholeHalalas) {
    // The cost is raised from 250 so that the two payments, 888.88 together, stay within what the
    // bill owes.
    exec("UPDATE Bills_a SET Total_Cost = 1000");
    // The payments run one after the other, so the second is added in SQL to the stored 333.33,
    // which is where the inexact sum could arise.
    for (const char* amount : {"333.33", "555.55"}) {
        TVouchers v;
        v.Hotel_id = 1;
        v.Voucher_date = 20240701;
        v.Cust_id = db::Currency::fromInt(5);
        v.Bill_id = db::Currency::fromInt(10);
        v.Credits = money(amount);
        v.User_id = 2;
        ts().run([&] { SaveVoucher(m(), kCollectVoucher, v); });
    }
    // The places where a cash payment adds to a stored figure: the bill, the customer, and the
    // movement and closing columns of both ledgers.
    const struct {
        const char* table;
        const char* column;
    } stored[] = {{"Bills_a", "Credits"},   {"Cust_ledger", "Trans_credits"}, {"Cust_ledger", "End_credits"},
                  {"Customers", "Credits"}, {"Cash_ledger", "Trans_debits"},  {"Cash_ledger", "End_debits"}};
    // Exactly one row has to match, so both payments must have landed in the same ledger row. On
    // failure the difference is read as a double, which keeps the small remainder visible.
    for (const auto& s : stored)
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + s.table + " WHERE " + s.column + " = 888.88"), 1)
            << s.table << "." << s.column << " is off by "
            << scalar(std::string("SELECT ") + s.column + " - 888.88 FROM " + s.table).toDouble();
}

// An amount the box does not take, sent with the Save (a JSON number, a currency after it, a comma, an
// exponent), stops that Save with a word: nothing is booked and the box shows the proposed dues again,
// which the Save would otherwise have booked whole.
TEST_P(VoucherCollectTest, AnAmountTheBoxDoesNotTakeStopsItsSave) {
    TVoucherCollect* f = open();
    ASSERT_NE(f, nullptr);
    // The first entry is a JSON number and is refused for its type; the others are text that does
    // not read as a plain amount. "1e1" would be 10 to a lenient parser, so it must not slip
    // through.
    const std::pair<web::Json, std::string> sent[] = {
        {10, "\"Amount\" takes text: 10 was not taken."},
        {"10 SAR", "\"Amount\" takes a number: \"10 SAR\" was not taken."},
        {"10,00", "\"Amount\" takes a number: \"10,00\" was not taken."},
        {"1e1", "\"Amount\" takes a number: \"1e1\" was not taken."},
    };
    for (const auto& [amount, refusal] : sent) {
        SCOPED_TRACE(amount.dump());
        // The amount and the click belong together: the refusal of the box has to stop the Save
        // that comes with it, not just a later one.
        ts().type(f->xCredits, amount).click(f->btnSave);
        EXPECT_EQ(lastMessage(), refusal);
        ASSERT_EQ(shown<TVoucherCollect>(), f);
        EXPECT_EQ(f->xCredits.text(), "250.00");
        EXPECT_EQ(vouchers(), 0);
        EXPECT_EQ(billCredits(), db::Currency());
    }
    // The same amount as plain text is accepted on the same form, so four refusals in a row have
    // not blocked it.
    ts().type(f->xCredits, "10").click(f->btnSave);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
    EXPECT_EQ(billCredits(), money("10"));
}

// Without this instantiation the TEST_P bodies above would not run.
VW_INSTANTIATE_ENGINES(VoucherCollectTest);
