/*
 * Tests moving a guest's money between the normal cash book (1) and the insurance cash book (2). A
 * move writes a pair of vouchers, changes the credits of the bill, the guest and cash ledgers and
 * a row of its own, and the tests check that these change together or not at all. They work
 * through the entry form, the list that cancels moves and the two routines beneath them,
 * SaveBookTransfer and CancelBookTransfer. Most tests first pay money in with pay(), since a move
 * is limited by what the bill holds beyond its cost or damages. The last one runs two sessions
 * against one database.
 */
#include "cash/book_transfers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "board/refusing_connection.h"
#include "cash/book_transfer_forms.h"
#include "cash/voucher_insurance.h"
#include "cash_fixture.h"
#include "session/cash_books.h"

using cashtest::money;
using db::Currency;

namespace {

// Bill 10 (cost 250) of guest 5, staying in unit 101; its money reaches the cashier's boxes through
// real vouchers, so that the boxes hold what the bill says was paid.
class BookTransfersTest : public cashtest::CashTest {
protected:
    // Puts the guest in unit 101, the unit that the board is later told to update.
    BookTransfersTest() {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Checked_out) "
            "VALUES (1, 10, 1, 5, '101', 20240701, 20240703, 0)");
    }

    // Saves through SaveVoucher rather than by SQL, so the bill's credits and the ledgers follow
    // each payment. The amount goes into Credits for every kind; De marks the kinds that take
    // money out.
    void pay(const TVoucherKind& kind, const char* amount) {
        TVouchers v;
        v.Hotel_id = 1;
        v.Voucher_date = 20240701;
        v.Cust_id = Currency::fromInt(5);
        v.Bill_id = Currency::fromInt(10);
        v.Credits = money(amount);
        // Outlays and draws take money out of a box.
        v.De = kind.VoucherType == 1 || kind.VoucherType == 4 || kind.VoucherType == 6;
        v.User_id = 2;
        ts().run([&] { SaveVoucher(m(), kind, v); });
    }
    // Written straight to the bill: damages reduce what may leave the insurance book, and no cash
    // moves.
    void damages(const char* amount) {
        exec("UPDATE Bills_a SET InsuranceDebits = ? WHERE Bill_id = 10", {money(amount)});
    }
    Currency insuranceCredits() {
        return scalar("SELECT InsuranceCredits FROM Bills_a WHERE Bill_id = 10").toCurrency();
    }
    // "type:Debits/Credits:Deleted" of the transfer's vouchers, by type.
    std::string transferVouchers() {
        // A move of 200 out of the normal book reads "1:200/0:0 5:0/200:0 ". Each voucher ends
        // with a space, the last one included, so the expected strings do too.
        const db::Recordset rs = conn().query(
            "SELECT Voucher_type, Debits, Credits, Deleted FROM Vouchers WHERE Is_insTransfer = 1 ORDER BY "
            "Voucher_type");
        std::string out;
        for (const auto& row : rs.rows())
            out += std::to_string(row[0].toInt()) + ":" + row[1].toCurrency().toString() + "/" +
                   row[2].toCurrency().toString() + ":" + std::to_string(FieldAsIntSafe(row[3])) + " ";
        return out;
    }

    // Returns null when the form did not open. The bill is always number 10; the callback is
    // optional and receives the number of the saved move.
    TNewCashTransferBetweenBooks* openForm(int from, int to, TTransferPostedMethod posted = {}) {
        ts().run([&] { OpenNewCashTransferBetweenBooks(from, to, std::move(posted), Currency::fromInt(10)); });
        return shown<TNewCashTransferBetweenBooks>();
    }
    // A refused save leaves the form open and in editing, so this can be called again on the same
    // form.
    void save(TNewCashTransferBetweenBooks& f, const char* amount) {
        ts().type(f.xAmount, money(amount).toString());
        ts().click(f.btnSave);
    }
    // Names only the source book. From 1 the move writes vouchers of types 1 and 5, from 2 those
    // of types 0 and 6.
    TBookTransfer transfer(int from, const char* amount) {
        TBookTransfer t;
        t.Hotel_id = 1;
        t.Transfer_date = 20240701;
        t.Bill_id = Currency::fromInt(10);
        t.User_id = 2;
        t.Book_ID_From = from;
        t.Amount = money(amount);
        return t;
    }
    TCashTransferBetweenBooks* openList() {
        ts().run([] { OpenCashTransferBetweenBooks(); });
        return shown<TCashTransferBetweenBooks>();
    }
};

}  // namespace

// The guest paid 450 against a cost of 250, so at most 200 may leave the normal book.
TEST_P(BookTransfersTest, FromTheNormalBookMovesOnlyTheCreditBeyondTheBillAndBooksEverythingTogether) {
    useRecordingBoard();
    pay(kCollectVoucher, "450");  // 200 beyond the bill's cost
    std::vector<std::string> posted;
    TNewCashTransferBetweenBooks* f = openForm(1, 2, [&](const db::Variant& id) { posted.push_back(id.toString()); });
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lblTitle.caption(), "Transfer from Normal to Insurance Cash Book.");
    EXPECT_EQ(f->xCustName.text(), "Guest");

    // 250 is above the surplus of 200; 0 and -5 are no valid amounts at all and get a different
    // message.
    for (const char* refused : {"250", "0", "-5"}) {
        save(*f, refused);
        EXPECT_EQ(lastMessage(), std::string(refused) == "250" ? "Transfer amount exceeds the current credit."
                                                               : "Incorrect amount of money.");
        EXPECT_TRUE(f->db.editing());
    }
    EXPECT_EQ(transferVouchers(), "");

    // Exactly the surplus is still allowed. The form closes once the move is saved, so a form
    // still open here means a refusal, and its message is printed.
    save(*f, "200");
    EXPECT_EQ(shown<TNewCashTransferBetweenBooks>(), nullptr) << lastMessage();
    EXPECT_EQ(posted, std::vector<std::string>{"1"});
    EXPECT_EQ(boardCalls, std::vector<std::string>{"update:101"});
    // One voucher takes 200 out of the normal book (type 1) and the other brings it into the
    // insurance book (type 5).
    EXPECT_EQ(transferVouchers(), "1:200/0:0 5:0/200:0 ");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Is_insTransfer = 1 AND Remarks = "
                    "'Transfer from Normal to Insurance Cash Book.' AND Bill_id = 10 AND Cust_id = 5 AND User_id = 2"),
              2);
    // 450 less 200 leaves the bill with exactly its cost.
    EXPECT_EQ(billCredits(), money("250"));
    EXPECT_EQ(insuranceCredits(), money("200"));
    // The payment of 450 and the move of 200 stand on opposite sides in the two ledgers: what is
    // credited to the guest is debited to cash.
    EXPECT_EQ(custLedger(), "200/450");
    EXPECT_EQ(cashLedger(), "450/200");
    db::Recordset row = conn().query(
        "SELECT Transfer_id, Cust_id, Book_ID_From, Book_ID_To, Amount, Voucher_ID_From, Voucher_ID_To, Deleted "
        "FROM CashTransferBetweenBooks");
    ASSERT_EQ(row.recordCount(), 1u);
    EXPECT_EQ(row.field("Cust_id").toCurrency(), Currency::fromInt(5));
    EXPECT_EQ(row.field("Book_ID_To").toInt(), 2);
    EXPECT_EQ(row.field("Amount").toCurrency(), money("200"));
    // Both numbers are 1 because vouchers are numbered within their type, and each of these is the
    // first of its type.
    EXPECT_EQ(row.field("Voucher_ID_From").toInt(), 1);
    EXPECT_EQ(row.field("Voucher_ID_To").toInt(), 1);
    EXPECT_NE(journal().find("New_Cash_TransferBetweenBooks|INSERT INTO CashTransferBetweenBooks"), std::string::npos);
}

TEST_P(BookTransfersTest, FromTheInsuranceBookProposesAndMovesTheDepositBeyondTheDamages) {
    pay(kInsurCollectVoucher, "500");
    damages("150");
    TNewCashTransferBetweenBooks* f = openForm(2, 1);
    ASSERT_NE(f, nullptr);
    // 500 deposited less 150 of damages: the form proposes all that may be moved.
    EXPECT_EQ(f->xAmount.currency(), money("350"));
    EXPECT_EQ(f->xRemarks.text(), "Transfer from Insurance to Normal Cash Book.");
    save(*f, "400");
    EXPECT_EQ(lastMessage(), "Transfer amount exceeds the current credit.");
    save(*f, "350");
    EXPECT_EQ(shown<TNewCashTransferBetweenBooks>(), nullptr) << lastMessage();
    // The opposite direction uses the other pair: type 6 takes 350 out of the insurance book and
    // type 0 collects it in the normal one.
    EXPECT_EQ(transferVouchers(), "0:0/350:0 6:350/0:0 ");
    EXPECT_EQ(insuranceCredits(), money("150"));
    EXPECT_EQ(billCredits(), money("350"));
    // Both ledger figures show only the 350 that reached the normal book, not the 500 collected as
    // insurance.
    EXPECT_EQ(custLedger(), "0/350");
    EXPECT_EQ(cashLedger(), "350/0");

    // Towards the insurance book the form proposes the insurance still owed, even beyond the
    // guest's surplus, and the save then refuses it.
    damages("900");
    pay(kCollectVoucher, "100");  // 350 + 100 paid against 250: 200 surplus
    f = openForm(1, 2);
    ASSERT_NE(f, nullptr);
    // 900 of damages less the 150 still held as insurance. The form proposes what is owed and
    // leaves the limit of 200 to the save.
    EXPECT_EQ(f->xAmount.currency(), money("750"));
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Transfer amount exceeds the current credit.");
}

TEST_P(BookTransfersTest, RefusalsAndFailuresLeaveNothingHalfMoved) {
    pay(kCollectVoucher, "450");
    struct Case {
        const char* name;
        std::function<void(TBookTransfer&)> change;
        std::function<void()> before;
        // Null stands for the general "The transfer was not saved" message, which is then looked
        // for as a part of the text and not compared whole.
        const char* refusal;
    };
    const std::vector<Case> cases{
        {"no date", [](TBookTransfer& t) { t.Transfer_date = 0; }, {}, "Invalid date."},
        {"another hotel's bill", [](TBookTransfer& t) { t.Hotel_id = 2; }, {}, nullptr},
        // The guest's money was handed over to the safe: the cashier's box holds less than the move.
        {"box would go below zero",
         {},
         [this] {
             // Draws 400 of the 450 in the box, leaving 50 for a move of 100. The bill's surplus
             // is still 200, so only the check on the box can refuse. The draw stays in place for
             // the next case, where the closed bill is reported although the box is short as well.
             pay(TVoucherKind{4, "Cash_Draw", "", false, true, false}, "400");
         },
         kCashBelowZeroE.data()},
        {"checked out",
         {},
         [this] { exec("UPDATE Bills_a SET Checked_out = 1"); },
         "The account of this bill is closed; its money can no longer be moved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the figures are noted, so the comparison below covers the save alone.
        if (c.before) c.before();
        const Currency credits = billCredits();
        const std::string cust = custLedger(), cash = cashLedger();
        TBookTransfer t = transfer(1, "100");
        if (c.change) c.change(t);
        std::string error;
        ts().run([&] {
            try {
                SaveBookTransfer(m(), t);
            } catch (const web::UserError& e) {
                error = e.text(false);
            }
        });
        if (c.refusal)
            EXPECT_EQ(error, c.refusal);
        else
            EXPECT_NE(error.find("The transfer was not saved"), std::string::npos) << error;
        // The number must stay 0 after a refusal, so the caller can't take the record for a saved
        // one.
        EXPECT_EQ(t.Transfer_id, 0);
        EXPECT_EQ(transferVouchers(), "");
        EXPECT_EQ(billCredits(), credits);
        EXPECT_EQ(custLedger(), cust);
        EXPECT_EQ(cashLedger(), cash);
        EXPECT_EQ(count("SELECT COUNT(*) FROM CashTransferBetweenBooks"), 0);
    }

    // The last write of the save fails: the vouchers, the bill and the ledgers written before it go too.
    for (const char* table : {"Vouchers", "Cust_ledger", "Cash_ledger"}) exec(std::string("DELETE FROM ") + table);
    // Clears the earlier cases from the bill, as the deletes above do for vouchers and ledgers, so
    // the 450 paid next is all there is.
    exec("UPDATE Bills_a SET Checked_out = 0, Credits = 0");
    pay(kCollectVoucher, "450");
    // Wraps the session's connection in one that refuses the insert of the move's own row and
    // passes the rest on. 100 is well within the surplus, so the save gets past its checks and
    // fails only at that write.
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner),
                                                               "INSERT INTO CashTransferBetweenBooks");
    });
    m().CurrentHotelID = 1;
    TNewCashTransferBetweenBooks* f = openForm(1, 2);
    ASSERT_NE(f, nullptr);
    save(*f, "100");
    EXPECT_NE(lastMessage().find("The transfer was not saved"), std::string::npos) << lastMessage();
    EXPECT_TRUE(f->db.editing());
    EXPECT_EQ(transferVouchers(), "");
    // Back to the state after the payment: 450 on the bill, no insurance, and ledgers that hold
    // the payment alone.
    EXPECT_EQ(billCredits(), money("450"));
    EXPECT_EQ(insuranceCredits(), Currency());
    EXPECT_EQ(custLedger(), "0/450");
    EXPECT_EQ(cashLedger(), "450/0");
}

TEST_P(BookTransfersTest, TheListCancelsAMoveWithBothVouchersAfterTheUsersYes) {
    useRecordingBoard();
    pay(kCollectVoucher, "450");
    pay(kInsurCollectVoucher, "300");
    ts().run([&] {
        // Move 1 takes 200 from normal to insurance and move 2 takes 120 back. The bill then holds
        // 450 - 200 + 120 = 370 and the insurance 300 + 200 - 120 = 380.
        TBookTransfer a = transfer(1, "200"), b = transfer(2, "120");
        SaveBookTransfer(m(), a);
        SaveBookTransfer(m(), b);
    });
    TCashTransferBetweenBooks* f = openList();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->db.recordCount(), 2u);
    EXPECT_EQ(f->db.field("FromBookName").toString(), "Normal");
    EXPECT_EQ(f->db.field("CustName").toString(), "Guest");
    EXPECT_TRUE(f->btnDelete.enabled());

    ts().click(f->btnDelete);
    EXPECT_EQ(ts().openDialog().value("text", std::string()),
              "Attempt to delete vouchers related to this transfer. Are you sure?");
    // Answering no must leave all four vouchers undeleted.
    ts().answer(web::mrNo);
    EXPECT_EQ(transferVouchers(), "0:0/120:0 1:200/0:0 5:0/200:0 6:120/0:0 ");

    ts().click(f->btnDelete);
    ts().answer(web::mrYes);
    // Only types 1 and 5, the pair of move 1, are flagged. Vouchers are marked and not removed, so
    // they stay in the list.
    EXPECT_EQ(transferVouchers(), "0:0/120:0 1:200/0:1 5:0/200:1 6:120/0:0 ") << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM CashTransferBetweenBooks WHERE Transfer_id = 1 AND Deleted = 1"), 1);
    // Cancelling gives the 200 back: 370 + 200 = 570 on the bill and 380 - 200 = 180 in the
    // insurance.
    EXPECT_EQ(billCredits(), money("570"));
    EXPECT_EQ(insuranceCredits(), money("180"));
    // Booked back on the same sides with the amounts negated: only the second move is left.
    EXPECT_EQ(custLedger(), "0/570");
    EXPECT_EQ(cashLedger(), "570/0");
    // One call in all: the two moves saved directly through SaveBookTransfer add none, and the
    // cancel from the list adds this one.
    EXPECT_EQ(boardCalls, std::vector<std::string>{"update:101"});
    EXPECT_FALSE(f->btnDelete.enabled());  // the list shows the cancelled move again

    // A cancelled move cannot be cancelled twice, nor one whose bill is checked out.
    exec("UPDATE Bills_a SET Checked_out = 1");
    // The list is loaded again because the bill was closed behind its back, by SQL.
    ts().run([&] { f->LoadDay(); });
    for (int id : {1, 2}) {
        ts().run([&] { f->db.locate("Transfer_id", id); });
        // The button and the routine are tested separately: the form disables the one, and
        // CancelBookTransfer refuses on its own when called directly.
        EXPECT_FALSE(f->btnDelete.enabled()) << id;
        std::string error;
        ts().run([&] {
            try {
                CancelBookTransfer(m(), id);
            } catch (const web::UserError& e) {
                error = e.text(false);
            }
        });
        // Move 1 is both cancelled and on a closed bill; the answer names the cancellation, so
        // that is checked first.
        EXPECT_EQ(error, id == 1 ? "Transfer number 1 is already cancelled." : kVoucherBillClosedE);
    }
    EXPECT_EQ(billCredits(), money("570"));

    // Cancelling the insurance-to-normal move takes cash out of the normal box, which has paid it out.
    exec("UPDATE Bills_a SET Checked_out = 0");
    // Pays out the whole 570 of the normal box. Cancelling move 2 would have to take another 120
    // from it, so it is refused and the vouchers stay as they were.
    pay(kOutlayVoucher, "570");
    std::string error;
    ts().run([&] {
        try {
            CancelBookTransfer(m(), 2);
        } catch (const web::UserError& e) {
            error = e.text(false);
        }
    });
    EXPECT_EQ(error, kCashBelowZeroE);
    EXPECT_EQ(transferVouchers(), "0:0/120:0 1:200/0:1 5:0/200:1 6:120/0:0 ");
}

TEST_P(BookTransfersTest, TheRightsOfTheFormAndTheList) {
    pay(kCollectVoucher, "450");
    // Without the right to open them, neither the form nor the list comes up.
    permissions({mastertest::rights("New_Cash_TransferBetweenBooks", false),
                 mastertest::rights("Cash_TransferBetweenBooks", false)});
    EXPECT_EQ(openForm(1, 2), nullptr);
    EXPECT_EQ(openList(), nullptr);

    // Now both may be opened, but saving in the form and deleting in the list are withheld.
    permissions({mastertest::rights("New_Cash_TransferBetweenBooks", true, false),
                 mastertest::rights("Cash_TransferBetweenBooks", true, true, true, false)});
    TNewCashTransferBetweenBooks* f = openForm(1, 2);
    ASSERT_NE(f, nullptr);
    save(*f, "100");
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    EXPECT_EQ(transferVouchers(), "");
    ts().run([&] {
        TBookTransfer t = transfer(1, "100");
        // The routine called without the form goes through: the right is checked by the form, not
        // by SaveBookTransfer. This also gives the list a move to try to delete.
        SaveBookTransfer(m(), t);
    });
    TCashTransferBetweenBooks* list = openList();
    ASSERT_NE(list, nullptr);
    ts().click(list->btnDelete);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    // The refusal comes before the question, so no dialog may be open.
    EXPECT_TRUE(ts().openDialog().is_null());
    EXPECT_EQ(transferVouchers(), "1:100/0:0 5:0/100:0 ");
}

TEST_P(BookTransfersTest, TwoSessionsNeitherShareNumbersNorSpendTheSameCredit) {
    pay(kCollectVoucher, "260");  // 10 beyond the cost, moved in steps of 1 by two sessions
    // A second session on the same database, given its own hotel, login and user, as each session
    // keeps these for itself.
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    other.connectTo(tdb_);
    other.m().CurrentHotelID = 1;
    other.m().LoggedIn = true;
    other.m().UserInfo.User_id = 2;
    // Each session tries 8 moves of 1, so 16 attempts compete for a surplus of 10.
    constexpr int kEach = 8;
    std::vector<std::string> errors;
    std::mutex errorsLock;
    auto saveMany = [&](sessiontest::SessionHost& s) {
        for (int i = 0; i < kEach; ++i)
            s.run([&] {
                TBookTransfer t = transfer(1, "1");
                try {
                    SaveBookTransfer(s.m(), t);
                } catch (const web::UserError& e) {
                    // Both threads add to the same list, so it is locked. The move itself is a
                    // local of each turn and needs no lock.
                    std::lock_guard lock(errorsLock);
                    errors.push_back(e.text(false));
                }
            });
    };
    std::thread a([&] { saveMany(*this); });
    std::thread b([&] { saveMany(other); });
    // Both threads must end before the list and the database are read, as both are still changing
    // until then.
    a.join();
    b.join();
    other.m().Conn.Close();
    // 16 attempts less the 10 that the credit covers leave 6 refusals, all for the same reason.
    // Which session gets them is left open.
    EXPECT_EQ(errors, std::vector<std::string>(2 * kEach - 10, "Transfer amount exceeds the current credit."));
    // Ten different numbers with 10 as the highest mean 1 to 10 without a gap or a repeat, so a
    // refused attempt uses up no number. The voucher numbers below are checked in the same spirit.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT Transfer_id) FROM CashTransferBetweenBooks"), 10);
    EXPECT_EQ(count("SELECT MAX(Transfer_id) FROM CashTransferBetweenBooks"), 10);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT Voucher_id) FROM Vouchers WHERE Voucher_type = 5"), 10);
    EXPECT_EQ(count("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = 1"), 10);
    // The bill is left with exactly its cost, 260 - 10, and the insurance holds the ten that
    // moved.
    EXPECT_EQ(billCredits(), money("250"));
    EXPECT_EQ(insuranceCredits(), money("10"));
}

VW_INSTANTIATE_ENGINES(BookTransfersTest);
