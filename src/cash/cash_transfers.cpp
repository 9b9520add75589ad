/*
 * Moves cash from one user's box to another's, takes such moves back, reads a box's balance and
 * hooks the two transfer screens into the main menu. Saving and cancelling follow the same path:
 * open a transaction, take the hotel's number lock, read and check, write the transfer row and
 * both vouchers, commit. The book passed in supplies the table, the voucher types and the choice
 * of ledger check, so the same code serves both boxes. Refusals pass through as raised, while
 * other standard exceptions are kept under the book's journal tag and reach the user as a failure
 * message.
 */
#include "cash/cash_transfers.h"

#include <map>
#include <string_view>

#include "cash/cash_helpers.h"
#include "cash/voucher_book.h"
#include "foundation/safe_readers.h"
#include "platform/web/user_error.h"
#include "session/cash_books.h"
#include "session/change_journal.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "shell/main_menu.h"

namespace {

using cash::notDone;
using cash::refuse;

// The box check of the book: a movement of NewAmount on NewDate in place of OldAmount on OldDate.
bool boxStaysCovered(TUniMainModule& m, const TCashTransferBook& book, int user, int newDate, db::Currency newAmount,
                     int oldDate, db::Currency oldAmount, int voucherType) {
    // A save fills just the new pair and a cancellation just the old one, with zeros for the
    // other. For 200 on 20240310 the save passes (20240310, 200, 0, 0) and the cancellation (0, 0,
    // 20240310, 200).
    const int hotel = m.CurrentHotelID;
    return book.Insurance
               ? ValidateInsuranceCashLedger(m, hotel, user, newDate, newAmount, oldDate, oldAmount, voucherType, true)
               : ValidateCashLedger(m, hotel, user, newDate, newAmount, oldDate, oldAmount, voucherType, true);
}

// A box check said no: the engine's own refusal in both languages, else why it could not tell.
[[noreturn]] void refuseUncovered(const std::string& why) {
    // Comes back when the text is not a below-zero refusal; notDone must then throw, because a
    // [[noreturn]] function may not return.
    cash::refuseBelowZero(why);
    notDone(why);
}

// User_name by User_id of the hotel's users among the two; a group is no user here.
std::map<int, std::string> userNames(db::Connection& conn, int hotel, int a, int b) {
    // Keyed by id, so the map's size tells the caller whether both users were found: one unknown
    // id leaves a size of 1.
    std::map<int, std::string> names;
    db::Recordset rs =
        conn.query("SELECT User_id, User_name FROM secUsers WHERE Hotel_id = ? AND Parent_ID > 0 AND User_id IN (?, ?)",
                   {hotel, a, b});
    for (const auto& row : rs.rows()) names[FieldAsIntSafe(row.at(0))] = FieldAsTextSafe2(row.at(1));
    return names;
}

TVouchers transferVoucher(const TCashTransferRow& t, int hotel, int type, bool draw, int user,
                          const std::string& remarks) {
    // Both halves carry the amount in Credits and De alone tells them apart: a transfer of 150
    // gives a draw with De true and a deposit with De false, each with Credits 150. User_id is the
    // owner of the box, not the person who entered the transfer. The caller must still set
    // Voucher_id before building the insert.
    TVouchers v;
    v.Hotel_id = hotel;
    v.Voucher_type = type;
    v.Voucher_date = t.Transfer_date;
    v.Voucher_dateH = t.Transfer_dateH;
    v.Voucher_time = t.Transfer_time;
    v.De = draw;
    v.Credits = t.Amount;
    v.Pay_method = kPayCash;
    v.User_id = user;
    v.Is_Transfer = true;
    v.Remarks = remarks;
    return v;
}

}  // namespace

db::Currency TransferBoxCash(TUniMainModule& m, const TCashTransferBook& book, int UserId, int Date) {
    if (UserId <= 0) return {};
    // Date is the function's own copy, so putting today's date in it does not reach the caller.
    if (Date <= 0) {
        int time = 0;
        GetServerDateAndTime(Date, time);
    }
    const int hotel = m.CurrentHotelID;
    return book.Insurance ? CashInsuranceAmount(m, hotel, UserId, Date) : CashAmount(m, hotel, UserId, Date);
}

void SaveCashTransfer(TUniMainModule& m, const TCashTransferBook& book, TCashTransferRow& t) {
    if (t.User_ID_From <= 0 || t.User_ID_To <= 0) refuse("InValid From user  or To user.", " رقم المستخدم غير صحيح");
    if (t.User_ID_From == t.User_ID_To)
        refuse("Cann't Transfer cash to the same user.", "لا يمكن عمل تحويل نقدى لنفس المستخدم.");
    // This also stops a negative amount, which would turn the direction of the transfer round.
    if (t.Amount <= db::Currency()) refuse("Incorrect amount of money.", "المبلغ غير صحيح.");
    if (t.Transfer_date <= 0) refuse("Invalid date.", "التاريخ غير صحيح");
    db::Connection* conn = m.Conn.Connection();
    if (!conn) notDone("no database connection");
    const int hotel = m.CurrentHotelID;
    const std::string table = book.Table;
    db::Statement written;
    // The numbers go into a copy, so a save that fails leaves the caller's row without numbers
    // that were never committed.
    TCashTransferRow saved = t;
    try {
        db::Transaction tx(*conn);
        // The lock comes before the balance check and the numbering. Without it two saves could
        // both read 41 as the highest Transfer_id and both take 42.
        LockHotelForNumbers(*conn, hotel);
        const std::map<int, std::string> names = userNames(*conn, hotel, t.User_ID_From, t.User_ID_To);
        // The two ids are known to differ here, so a size of 2 means both exist. The names.at()
        // calls below rely on it.
        if (names.size() != 2) refuse("InValid From user  or To user.", " رقم المستخدم غير صحيح");
        // Under the lock the giver's box is what it will be when the draw is written.
        if (!boxStaysCovered(m, book, t.User_ID_From, t.Transfer_date, t.Amount, 0, db::Currency(), book.DrawType))
            refuseUncovered(m.LastErrorMsg);
        // Cancelled transfers count in the maximum too, so the number of the latest transfer is
        // not given out again after its cancellation.
        saved.Transfer_id =
            static_cast<int>(
                conn->scalar("SELECT MAX(Transfer_id) FROM " + table + " WHERE Hotel_id = ?", {hotel}).toInt()) +
            1;
        saved.Voucher_ID_From = NextVoucherNumber(*conn, hotel, book.DrawType);
        saved.Voucher_ID_To = NextVoucherNumber(*conn, hotel, book.DepositType);
        // Each voucher's remark names the other party. The remarks typed by the user go into the
        // transfer row alone.
        TVouchers draw = transferVoucher(t, hotel, book.DrawType, true, t.User_ID_From,
                                         "تحويل إلى المستخدم " + names.at(t.User_ID_To));
        draw.Voucher_id = saved.Voucher_ID_From;
        TVouchers deposit = transferVoucher(t, hotel, book.DepositType, false, t.User_ID_To,
                                            "تحويل من المستخدم " + names.at(t.User_ID_From));
        deposit.Voucher_id = saved.Voucher_ID_To;
        conn->exec(VoucherInsertStatement(draw));
        conn->exec(VoucherInsertStatement(deposit));
        written = {"INSERT INTO " + table +
                       " (Hotel_id, Transfer_id, Transfer_date, Transfer_dateH, Transfer_time, User_id, User_ID_From, "
                       "User_ID_To, Amount, Voucher_ID_From, Voucher_ID_To, Remarks, Deleted) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                   {hotel, saved.Transfer_id, t.Transfer_date, t.Transfer_dateH, t.Transfer_time, t.User_id,
                    t.User_ID_From, t.User_ID_To, t.Amount, saved.Voucher_ID_From, saved.Voucher_ID_To, t.Remarks}};
        conn->exec(written);
        // Journalled before the commit, as a voucher is: a kill just after it still leaves the line, and
        // a commit that fails gets its second line from the journal's own watch of the transaction.
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), hotel, JournalText(book.JournalTag, written));
        tx.commit();
    } catch (const web::UserError&) {
        // The transaction object is already destroyed when a handler runs, so neither handler has
        // anything to undo itself.
        throw;
    } catch (const std::exception& e) {
        m.KeepError(std::string(book.JournalTag) + "Save", e.what());
        notDone(e.what());
    }
    t = saved;
}

void CancelCashTransfer(TUniMainModule& m, const TCashTransferBook& book, int TransferId) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) notDone("no database connection");
    const int hotel = m.CurrentHotelID;
    const std::string table = book.Table;
    db::Statement written;
    try {
        db::Transaction tx(*conn);
        LockHotelForNumbers(*conn, hotel);
        // Read under the lock, so of two cancellations of the same transfer the second one finds
        // Deleted already set and is refused.
        db::Recordset rs = conn->query(
            "SELECT Transfer_date, User_ID_To, Amount, Voucher_ID_From, Voucher_ID_To, "
            "Deleted FROM " +
                table + " WHERE Hotel_id = ? AND Transfer_id = ?",
            {hotel, TransferId});
        if (rs.empty())
            refuse("Transfer number " + std::to_string(TransferId) + " not found.",
                   "التحويل رقم " + std::to_string(TransferId) + " غير موجود.");
        if (FieldAsBoolSafe(rs.field("Deleted"))) refuse(kTransferDeletedE, kTransferDeletedA);
        const int date = FieldAsIntSafe(rs.field("Transfer_date"));
        const db::Currency amount = FieldAsCurrSafe(rs.field("Amount"));
        // Taking the giver's draw back only adds to his box; the receiver's box must still hold the deposit.
        if (!boxStaysCovered(m, book, FieldAsIntSafe(rs.field("User_ID_To")), 0, db::Currency(), date, amount,
                             book.DepositType))
            refuseUncovered(m.LastErrorMsg);
        // Voucher numbers are drawn per type, so an id finds its voucher only together with the
        // type it was numbered under.
        const std::pair<int, int> vouchers[] = {{book.DrawType, FieldAsIntSafe(rs.field("Voucher_ID_From"))},
                                                {book.DepositType, FieldAsIntSafe(rs.field("Voucher_ID_To"))}};
        // Exactly one row must change for each half. Any other count throws before the commit, so
        // one half is not left cancelled without the other.
        for (const auto& [type, id] : vouchers)
            if (conn->exec("UPDATE Vouchers SET Deleted = 1 WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ?",
                           {hotel, type, id}) != 1)
                throw db::Error("voucher " + std::to_string(id) + " of type " + std::to_string(type) + " is not there");
        written = {"UPDATE " + table + " SET Deleted = 1 WHERE Hotel_id = ? AND Transfer_id = ?", {hotel, TransferId}};
        conn->exec(written);
        tx.commit();
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        m.KeepError(std::string(book.JournalTag) + "Cancel", e.what());
        throw web::UserError("The transfer was not cancelled: " + std::string(e.what()),
                             "لم يتم إلغاء التحويل: " + std::string(e.what()));
    }
    // Reached only after the commit, so a cancellation that was refused or failed writes no line
    // here. This is why the statement is declared outside the try block.
    SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), hotel, JournalText(book.JournalTag, written));
}

void RegisterCashTransferForms() {
    // The openers run when the menu item is picked, so the right to open the screen is checked
    // then and not at registration.
    SetMenuOpener("mCashTransfer", [] { OpenCashTransfer(); });
    SetMenuOpener("mCashInsuranceTransfer", [] { OpenCashInsuranceTransfer(); });
}
