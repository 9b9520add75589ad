/*
 * Writes and cancels transfers of a bill's money between the normal and the insurance cash book. A
 * save checks the bill's available credit and the cashier's box, then writes two vouchers, one out
 * of the source book and one into the target, moves the bill's credits, updates the cash and
 * customer ledgers and inserts the transfer row. A cancellation marks these rows deleted and books
 * the same move with negated amounts. Each runs in one transaction under the hotel's lock, and the
 * journal is written only after the commit. The voucher types come from the source book in both
 * directions of work, so the two must keep using the same mapping.
 */
#include "cash/book_transfers.h"

#include <optional>
#include <string_view>

#include "cash/cash_helpers.h"
#include "cash/voucher_book.h"
#include "foundation/safe_readers.h"
#include "platform/web/user_error.h"
#include "session/cash_books.h"
#include "session/change_journal.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "shell/main_menu.h"

namespace {

using cash::notDone;
using cash::refuse;
using db::Currency;

// A refused cash-book check names the day that would go below zero; any other answer is a failure.
void requireBoxStays(TUniMainModule& m, bool stays) {
    // The reason is read from LastErrorMsg, so nothing that could overwrite it may run between the
    // ledger check and this call.
    if (stays) return;
    const std::string& why = m.LastErrorMsg;
    cash::refuseBelowZero(why);
    notDone(why);
}

// Whether taking `amount` out of a box by a voucher of that type keeps the cashier's cash at or
// above zero; the normal and the insurance book are separate boxes. A cancelled voucher passes its
// date as the old one, a new voucher as the new one.
bool boxStays(TUniMainModule& m, int hotel, int user, int type, int date, Currency amount, bool cancelled) {
    // The unused side is passed as date 0 and amount 0. A new voucher of 200 goes in as new 200
    // and old 0; cancelling it goes in as new 0 and old 200.
    const int newDate = cancelled ? 0 : date, oldDate = cancelled ? date : 0;
    const Currency newAmount = cancelled ? Currency() : amount, oldAmount = cancelled ? amount : Currency();
    // Types 5 and 6 are the insurance side of a transfer and are checked against the insurance
    // ledger; the outlay and collection types go to the normal one.
    if (type == 5 || type == 6)
        return ValidateInsuranceCashLedger(m, hotel, user, newDate, newAmount, oldDate, oldAmount, type, true);
    return ValidateCashLedger(m, hotel, user, newDate, newAmount, oldDate, oldAmount, type, true);
}

struct TTransferBill {
    Currency CustId, TotalCost, Credits, InsuranceCredits, InsuranceDebits;
    bool CheckedOut = false;
};

// Missing amounts are read as 0, so the arithmetic on them needs no null checks. No value at all
// means the bill does not exist, which is different from a bill with zero figures.
std::optional<TTransferBill> readBill(db::Connection& conn, int hotel, Currency bill) {
    db::Recordset rs = conn.query(
        "SELECT Cust_id, COALESCE(Total_Cost, 0) AS Total_Cost, COALESCE(Credits, 0) AS Credits, "
        "COALESCE(InsuranceCredits, 0) AS InsuranceCredits, COALESCE(InsuranceDebits, 0) AS InsuranceDebits, "
        "COALESCE(Checked_out, 0) AS Checked_out FROM Bills_a WHERE Hotel_id = ? AND Bill_id = ?",
        {hotel, bill});
    if (rs.empty()) return std::nullopt;
    return TTransferBill{FieldAsCurrSafe(rs, "Cust_id"),         FieldAsCurrSafe(rs, "Total_Cost"),
                         FieldAsCurrSafe(rs, "Credits"),         FieldAsCurrSafe(rs, "InsuranceCredits"),
                         FieldAsCurrSafe(rs, "InsuranceDebits"), FieldAsBoolSafe(rs.field("Checked_out"))};
}

// Books a move (sign +1) or its cancellation (sign -1, the same sides with the amounts negated):
// the bill's two columns, the hotel's cash ledger and the customer's ledger.
void bookMove(TUniMainModule& m, db::Connection& conn, int hotel, Currency bill, Currency cust, int date, int bookFrom,
              Currency amount, int sign) {
    // The sign is applied once here, and all the amounts below derive from it. Moving 200 out of
    // the normal book gives a normalGain of -200: Credits fall by 200 and InsuranceCredits rise by
    // 200. Cancelling it gives +200 and restores both columns.
    const Currency moved = amount * sign;
    const bool fromNormal = FromNormalBook(bookFrom);
    const Currency normalGain = fromNormal ? Currency() - moved : moved;
    // One gain feeds both columns with opposite signs, so the sum of the two stays unchanged.
    // Exactly one bill row must be hit; otherwise the throw keeps the whole transaction from being
    // committed.
    if (conn.exec("UPDATE Bills_a SET Credits = " + db::Dialect::movedMoney("Credits") + ", InsuranceCredits = " +
                      db::Dialect::movedMoney("InsuranceCredits", '-') + " WHERE Hotel_id = ? AND Bill_id = ?",
                  {normalGain, normalGain, hotel, bill}) != 1)
        throw db::Error("the bill's credits were not written");
    // The hotel's cash ledger sees the normal book's side swapped: money out of it is a credit there
    // and a debit of the guest.
    const Currency cashDebit = fromNormal ? Currency() : moved, cashCredit = fromNormal ? moved : Currency();
    const int user = m.CurrentUserID();
    if (!DoUpdateCashLedger(m, user, hotel, date, cashDebit, cashCredit)) throw db::Error(m.LastErrorMsg);
    // The customer's ledger takes the two amounts in the opposite order to the cash ledger: 200
    // out of the normal book is a cash credit and a customer debit. A cancellation stays in the
    // same column with -200.
    if (!DoUpdateCustLedger(m, user, hotel, cust, date, cashCredit, cashDebit)) throw db::Error(m.LastErrorMsg);
}

// Both vouchers of a transfer are the same except for type and direction. The amount stands in
// Credits for both, and De alone tells money out from money in. The customer must already be set
// in the transfer; the caller adds the voucher number.
TVouchers transferVoucher(const TBookTransfer& t, int type, bool out) {
    TVouchers v;
    v.Hotel_id = t.Hotel_id;
    v.Voucher_type = type;
    v.Voucher_date = t.Transfer_date;
    v.Voucher_time = t.Transfer_time;
    v.Cust_id = t.Cust_id;
    v.Bill_id = t.Bill_id;
    v.De = out;
    v.Credits = t.Amount;
    v.Pay_method = kPayCash;
    v.Remarks = t.Remarks;
    v.User_id = t.User_id;
    v.Is_insTransfer = true;
    return v;
}

db::Connection& connectionOf(TUniMainModule& m) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) notDone("no database connection");
    return *conn;
}

}  // namespace

// Out of the normal book the pair is an outlay and type 5; out of the insurance book it is type 6
// and a collection. Cancelling works the types out again from the stored source book, so changing
// this mapping would stop it from finding vouchers already written.
int TransferVoucherTypeFrom(int bookFrom) {
    return FromNormalBook(bookFrom) ? kOutlayVoucher.VoucherType : 6;
}

int TransferVoucherTypeTo(int bookFrom) {
    return FromNormalBook(bookFrom) ? 5 : kCollectVoucher.VoucherType;
}

std::string BookTransferTitle(int bookFrom, bool arabic) {
    // A source that is neither book gives an empty title.
    if (bookFrom == kBookNormal)
        return arabic ? "تحويل من الصندوق العادى إلى صندوق التأمين." : "Transfer from Normal to Insurance Cash Book.";
    if (bookFrom == kBookInsurance)
        return arabic ? "تحويل من صندوق التأمين إلى الصندوق العادى." : "Transfer from Insurance to Normal Cash Book.";
    return {};
}

// Proposes what would bring the bill's insurance to zero. With 300 credited and 450 debited, a
// move from the normal book proposes 150; with 300 and 100, a move from the insurance book
// proposes 200. In the opposite cases the result is negative and becomes 0. The normal book's own
// credit is not looked at here, so the save may still refuse the proposal.
Currency ProposedTransferAmount(TUniMainModule& m, Currency billId, int bookFrom) {
    const db::Variant held = MainDLookup(m, "Bills_a", "COALESCE(InsuranceCredits, 0) - COALESCE(InsuranceDebits, 0)",
                                         "Hotel_id = ? AND Bill_id = ?", {m.CurrentHotelID, billId});
    const Currency proposed = FromNormalBook(bookFrom) ? Currency() - held.toCurrency() : held.toCurrency();
    return proposed > Currency() ? proposed : Currency();
}

void SaveBookTransfer(TUniMainModule& m, TBookTransfer& t) {
    if (t.Amount <= Currency()) refuse("Incorrect amount of money.", "المبلغ غير صحيح.");
    if (t.Transfer_date <= 0) refuse("Invalid date.", "تاريخ السند غير صحيح.");
    if (t.Bill_id <= Currency()) refuse("Invoice number must be specified.", "يجب تحديد رقم عقد الإيجار.");
    db::Connection& conn = connectionOf(m);
    const bool fromNormal = FromNormalBook(t.Book_ID_From);
    // Overwrites whatever target the caller set. It is done before the copy below, so it remains
    // even after a failed save.
    t.Book_ID_To = fromNormal ? kBookInsurance : kBookNormal;
    // Restored on failure, so the caller does not keep numbers of rows that were never committed.
    const TBookTransfer given = t;
    db::Statement written;
    try {
        db::Transaction tx(conn);
        // Taken before the bill is read and the numbers are drawn, so both the credit check and
        // the new numbers rest on figures read under the lock.
        LockHotelForNumbers(conn, t.Hotel_id);
        const std::optional<TTransferBill> bill = readBill(conn, t.Hotel_id, t.Bill_id);
        if (!bill) notDone("bill " + t.Bill_id.toString() + " is not there");
        if (bill->CheckedOut)
            refuse("The account of this bill is closed; its money can no longer be moved.",
                   "تم إقفال حساب هذه الفاتورة ولا يمكن تحويل مبالغها.");
        // From the normal book only what was paid beyond the bill's cost can move: credits of 500
        // and a cost of 350 leave 150, so 200 is refused. From the insurance book it is what is
        // still held.
        Currency available =
            fromNormal ? bill->Credits - bill->TotalCost : bill->InsuranceCredits - bill->InsuranceDebits;
        if (available < Currency()) available = Currency();
        if (t.Amount > available)
            refuse("Transfer amount exceeds the current credit.", "المبلغ المحول تعدى الرصيد المتاح.");
        const int typeFrom = TransferVoucherTypeFrom(t.Book_ID_From), typeTo = TransferVoucherTypeTo(t.Book_ID_From);
        // The money leaves one of the cashier's boxes; that box may not go below zero.
        requireBoxStays(m, boxStays(m, t.Hotel_id, t.User_id, typeFrom, t.Transfer_date, t.Amount, false));

        // Must come before the vouchers are built, because they copy the customer from here.
        t.Cust_id = bill->CustId;
        // One above the highest number in the hotel: 41 gives 42. Cancelled transfers count too,
        // so their numbers are not used again.
        t.Transfer_id = static_cast<int>(conn.scalar("SELECT MAX(Transfer_id) FROM CashTransferBetweenBooks "
                                                     "WHERE Hotel_id = ?",
                                                     {t.Hotel_id})
                                             .toInt()) +
                        1;
        TVouchers out = transferVoucher(t, typeFrom, true);
        TVouchers in = transferVoucher(t, typeTo, false);
        // Each voucher number is stored in the voucher and in the transfer at once; cancelling
        // finds the vouchers by the pair of type and number.
        out.Voucher_id = t.Voucher_ID_From = NextVoucherNumber(conn, t.Hotel_id, typeFrom);
        in.Voucher_id = t.Voucher_ID_To = NextVoucherNumber(conn, t.Hotel_id, typeTo);
        conn.exec(VoucherInsertStatement(out));
        conn.exec(VoucherInsertStatement(in));
        bookMove(m, conn, t.Hotel_id, t.Bill_id, t.Cust_id, t.Transfer_date, t.Book_ID_From, t.Amount, +1);
        // Kept in a variable that outlives the try block, because the journal records this same
        // statement after the commit.
        written = db::Statement{
            "INSERT INTO CashTransferBetweenBooks (Hotel_id, Transfer_id, Transfer_date, Transfer_dateH, "
            "Transfer_time, Cust_id, Bill_id, User_id, Book_ID_From, Book_ID_To, Amount, Voucher_ID_From, "
            "Voucher_ID_To, Remarks, Deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {t.Hotel_id, t.Transfer_id, t.Transfer_date, t.Transfer_dateH, t.Transfer_time, t.Cust_id, t.Bill_id,
             t.User_id, t.Book_ID_From, t.Book_ID_To, t.Amount, t.Voucher_ID_From, t.Voucher_ID_To, t.Remarks, false}};
        conn.exec(written);
        tx.commit();
    } catch (const web::UserError&) {
        // Refusals keep their own text. This handler stands before the general one so that they
        // are not reported as a technical failure.
        t = given;
        throw;
    } catch (const std::exception& e) {
        t = given;
        m.KeepError("SaveBookTransfer", e.what());
        notDone(e.what());
    }
    SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), t.Hotel_id,
                    JournalText(kNewBookTransferScreen, written));
}

// Returns the unit whose tile the caller should refresh, or an empty text when the bill has no
// open unit. Nothing is removed: the transfer and its vouchers stay, marked as deleted.
std::string CancelBookTransfer(TUniMainModule& m, int transferId) {
    db::Connection& conn = connectionOf(m);
    const int hotel = m.CurrentHotelID;
    db::Statement written{
        "UPDATE CashTransferBetweenBooks SET Deleted = ? WHERE Hotel_id = ? AND Transfer_id = ? AND "
        "COALESCE(Deleted, 0) = 0",
        {true, hotel, transferId}};
    std::string unit;
    try {
        db::Transaction tx(conn);
        LockHotelForNumbers(conn, hotel);
        db::Recordset rs = conn.query(
            "SELECT Transfer_date, Cust_id, Bill_id, User_id, Book_ID_From, Amount, Voucher_ID_From, Voucher_ID_To, "
            "Deleted FROM CashTransferBetweenBooks WHERE Hotel_id = ? AND Transfer_id = ?",
            {hotel, transferId});
        if (rs.empty())
            refuse("Transfer number " + std::to_string(transferId) + " not found.",
                   "التحويل رقم " + std::to_string(transferId) + " غير موجود.");
        if (FieldAsBoolSafe(rs.field("Deleted")))
            refuse("Transfer number " + std::to_string(transferId) + " is already cancelled.",
                   "التحويل رقم " + std::to_string(transferId) + " ملغى من قبل.");
        const int date = FieldAsIntSafe(rs, "Transfer_date"), bookFrom = FieldAsIntSafe(rs, "Book_ID_From");
        const Currency amount = FieldAsCurrSafe(rs, "Amount"), bill = FieldAsCurrSafe(rs, "Bill_id");
        const std::optional<TTransferBill> figures = readBill(conn, hotel, bill);
        // A missing bill passes this test but does not get through: bookMove must change one bill
        // row and throws when it finds none.
        if (figures && figures->CheckedOut) refuse(kVoucherBillClosedE, kVoucherBillClosedA);
        // The money goes back out of the box it went into.
        const int typeTo = TransferVoucherTypeTo(bookFrom);
        // The check uses the cashier stored on the transfer. If that box has since been emptied,
        // the cancellation is refused.
        requireBoxStays(m, boxStays(m, hotel, FieldAsIntSafe(rs, "User_id"), typeTo, date, amount, true));

        // Both vouchers must still be there and uncancelled. If one update misses its row, the
        // throw ends the work before the commit, so a transfer is not left with just one voucher
        // cancelled.
        for (const auto& [type, id] : {std::pair{TransferVoucherTypeFrom(bookFrom), rs.field("Voucher_ID_From")},
                                       std::pair{typeTo, rs.field("Voucher_ID_To")}})
            if (conn.exec("UPDATE Vouchers SET Deleted = ? WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ? "
                          "AND COALESCE(Deleted, 0) = 0",
                          {true, hotel, type, FieldAsIntSafe(id)}) != 1)
                throw db::Error("voucher " + std::to_string(FieldAsIntSafe(id)) + " of type " + std::to_string(type) +
                                " is not there or cancelled already");
        // The condition on Deleted is in the statement itself, so the row count shows whether this
        // call is the one that cancelled the transfer. The amounts are booked back only after
        // that, and so only once.
        if (conn.exec(written) != 1) throw db::Error("the transfer was cancelled meanwhile");
        bookMove(m, conn, hotel, bill, FieldAsCurrSafe(rs, "Cust_id"), date, bookFrom, amount, -1);
        unit = conn.scalar("SELECT MAX(Unit_id) FROM Bills_b WHERE Hotel_id = ? AND Checked_out = 0 AND Bill_id = ?",
                           {hotel, bill})
                   .toString();
        tx.commit();
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        m.KeepError("CancelBookTransfer", e.what());
        throw web::UserError("The transfer was not cancelled: " + std::string(e.what()),
                             "لم يتم إلغاء التحويل: " + std::string(e.what()));
    }
    // Reached only after a successful commit, so a refused or failed cancellation leaves no entry
    // from here.
    SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), hotel, JournalText(kBookTransfersScreen, written));
    return unit;
}

void RegisterBookTransferForms() {
    // The menu item needs no check of its own, since the opener tests login and right and does
    // nothing without them.
    SetMenuOpener("mTransferBetweenBooks", [] { OpenCashTransferBetweenBooks(); });
}
