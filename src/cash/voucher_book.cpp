/*
 * Turns a TVouchers record into a row of Vouchers and keeps the bill, the reservation and the
 * ledgers in step with it. SaveVoucher guards the whole path for one voucher, while InsertVoucher
 * is the inner step for new rows and relies on its caller for the transaction, the lock and the
 * checks. Both go through bookEffects, which can also run backwards, so an edit is the old voucher
 * taken back and the new one booked. The amount stays in Credits, with De as its side, until a row
 * or ledger needs two columns.
 */
#include "cash/voucher_book.h"

#include <string_view>

#include "cash/cash_helpers.h"
#include "foundation/business_days.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/web/user_error.h"
#include "session/cash_books.h"
#include "session/change_journal.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"

namespace {

using cash::notSaved;
using cash::refuse;

// The order is shared with rowValues and with the 25 markers of the insert. The three key columns
// must stay in front, because VoucherUpdateStatement cuts them off by position.
constexpr const char* kColumns =
    "Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, Cust_id, Bill_id, Debits, "
    "Credits, Pay_method, Check_id, Check_date, Check_dateH, Check_bank, Card_type, Remarks, User_id, Deleted, "
    "Posted, Bank_id, Is_Transfer, Is_insTransfer, ExpenseType, Parent_Voucher_id";

// A voucher's amount as it is stored and booked: to the halala.
db::Currency debitOf(const TVouchers& v) {
    return v.De ? ToHalala(v.Credits) : db::Currency();
}
// One of debitOf and creditOf is 0, so credit minus debit is the signed movement: 75 collected
// gives +75, 75 paid out gives -75.
db::Currency creditOf(const TVouchers& v) {
    return v.De ? db::Currency() : ToHalala(v.Credits);
}

// Parent_Voucher_id is set only by the group collection; 0 stays null as the table's default.
db::Variant parentOf(const TVouchers& v) {
    return v.Parent_Voucher_id ? db::Variant(v.Parent_Voucher_id) : db::Variant();
}

// A card's number is kept as its last four digits: the desk needs no more to find a payment.
std::string storedCheckId(const TVouchers& v) {
    // The full card number stays in v. The row gets the masked one, and so does the journal, whose
    // text is made from the same statement.
    return v.Pay_method == kPayCard ? MaskCardNumber(v.Check_id) : v.Check_id;
}

db::Params rowValues(const TVouchers& v) {
    return {v.Hotel_id,     v.Voucher_type,   v.Voucher_id,     v.Voucher_date, v.Voucher_dateH,
            v.Voucher_time, v.Cust_id,        v.Bill_id,        debitOf(v),     creditOf(v),
            v.Pay_method,   storedCheckId(v), v.Check_date,     v.Check_dateH,  v.Check_bank,
            v.Card_type,    v.Remarks,        v.User_id,        v.Deleted,      v.Posted,
            v.Bank_id,      v.Is_Transfer,    v.Is_insTransfer, v.ExpenseType,  parentOf(v)};
}

// The effects of one voucher on its bill and ledgers, with sign +1 to book them and -1 to take them
// back. A ledger that refuses ends the save.
void bookEffects(TUniMainModule& m, db::Connection& conn, const TVoucherKind& kind, const TVouchers& v, int sign) {
    // With sign -1 an outlay of 200 becomes a debit of -200, which moves the bill by +200. Booking
    // it again as 150 moves the bill by -150, so the edit leaves a net +50.
    const db::Currency debit = debitOf(v) * sign;
    const db::Currency credit = creditOf(v) * sign;
    const int user = m.CurrentUserID();
    // Only a positive Bill_id names a row of Bills_a. A reservation's voucher carries a negative
    // one and still books the ledgers below.
    if (*kind.BillColumn && v.Bill_id > db::Currency()) {
        const std::string column = kind.BillColumn;
        // The change is bound, not a new total, so the figure need not be read into memory first.
        conn.exec("UPDATE Bills_a SET " + column + " = " + db::Dialect::movedMoney(column) +
                      " WHERE Hotel_id = ? AND Bill_id = ?",
                  {credit - debit, v.Hotel_id, v.Bill_id});
    }
    if (kind.CustLedger && !DoUpdateCustLedger(m, user, v.Hotel_id, v.Cust_id, v.Voucher_date, debit, credit))
        notSaved(m.LastErrorMsg);
    // The hotel's cash goes up with a collection: the cash ledger sees the voucher's sides swapped.
    if (kind.CashLedger && v.Pay_method == kPayCash &&
        !DoUpdateCashLedger(m, user, v.Hotel_id, v.Voucher_date, credit, debit))
        notSaved(m.LastErrorMsg);
}

// The cashier's cash may not drop below zero on any day by this change; the refusal names which day.
void checkCashBook(TUniMainModule& m, const TVoucherKind& kind, const TVouchers& v,
                   const std::optional<TVouchers>& old) {
    if (!kind.CashLedger) return;
    // The old and new sides are judged in one call. When a cash collection of 100 is changed to a
    // card payment, the new side goes in as date 0 and amount 0 and the old side as 100, so the
    // loss of that cash is still tested.
    const bool newCash = v.Pay_method == kPayCash;
    const bool oldCash = old && old->Pay_method == kPayCash;
    if (!newCash && !oldCash) return;
    if (ValidateCashLedger(m, v.Hotel_id, v.User_id, newCash ? v.Voucher_date : 0, newCash ? v.Credits : db::Currency(),
                           oldCash ? old->Voucher_date : 0, oldCash ? old->Credits : db::Currency(), v.Voucher_type,
                           true))
        return;
    const std::string& why = m.LastErrorMsg;
    // A reason that refuseBelowZero does not raise as its own refusal goes on to notSaved, so a
    // failed validation cannot reach the write.
    cash::refuseBelowZero(why);
    notSaved(why);
}

}  // namespace

// The columns come through a function, so the mapping does not depend on what holds the row;
// ReadVoucher passes a recordset's fields.
TVouchers VoucherFromFields(const std::function<db::Variant(const char*)>& field, const char* amountField) {
    auto i = [&](const char* f) { return FieldAsIntSafe(field(f)); };
    auto c = [&](const char* f) { return FieldAsCurrSafe(field(f)); };
    auto s = [&](const char* f) { return FieldAsTextSafe2(field(f)); };
    auto b = [&](const char* f) { return FieldAsBoolSafe(field(f)); };
    TVouchers v;
    v.Hotel_id = i("Hotel_id");
    v.Voucher_type = i("Voucher_type");
    v.Voucher_id = i("Voucher_id");
    v.Voucher_date = i("Voucher_date");
    v.Voucher_dateH = i("Voucher_dateH");
    v.Voucher_time = i("Voucher_time");
    v.Cust_id = c("Cust_id");
    v.Bill_id = c("Bill_id");
    // A named column fixes the side even when its amount is 0. Without a name a nonzero Debits
    // decides: Debits 0 and Credits 50 give a credit of 50, and if both were filled the debit
    // would be kept.
    if (*amountField) {
        v.De = std::string_view(amountField) == "Debits";
        v.Credits = c(amountField);
    } else {
        v.De = c("Debits") != db::Currency();
        v.Credits = v.De ? c("Debits") : c("Credits");
    }
    v.Pay_method = i("Pay_method");
    v.Check_id = s("Check_id");
    v.Check_date = i("Check_date");
    v.Check_dateH = i("Check_dateH");
    v.Check_bank = s("Check_bank");
    v.Card_type = i("Card_type");
    v.Remarks = s("Remarks");
    v.User_id = i("User_id");
    v.Deleted = b("Deleted");
    v.Posted = b("Posted");
    v.Bank_id = i("Bank_id");
    v.Is_Transfer = b("Is_Transfer");
    v.Is_insTransfer = b("Is_insTransfer");
    v.ExpenseType = i("ExpenseType");
    v.Parent_Voucher_id = i("Parent_Voucher_id");
    return v;
}

// All three values are needed to find one voucher, since each hotel and type has its own number
// series.
std::optional<TVouchers> ReadVoucher(db::Connection& conn, int hotel, int type, int id) {
    db::Recordset rs = conn.query(
        std::string("SELECT ") + kColumns + " FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ?",
        {hotel, type, id});
    if (rs.empty()) return std::nullopt;
    return VoucherFromFields([&](const char* f) { return rs.field(f); });
}

// Deleted rows are counted as well, so a cancelled voucher's number is not given out again while
// its row exists. With 41 as the highest the next is 42, and gaps below it stay open.
int NextVoucherNumber(db::Connection& conn, int hotel, int type) {
    return static_cast<int>(conn.scalar("SELECT MAX(Voucher_id) FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = ?",
                                        {hotel, type})
                                .toInt()) +
           1;
}

db::Statement VoucherInsertStatement(const TVouchers& v) {
    return {std::string("INSERT INTO Vouchers (") + kColumns +
                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            rowValues(v)};
}

db::Statement VoucherUpdateStatement(const TVouchers& v) {
    db::Params p = rowValues(v);
    // The key stays; the rest of the row is rewritten.
    p.erase(p.begin(), p.begin() + 3);
    // The key values move to the end to meet the WHERE markers: 22 assigned values come first,
    // then hotel, type and number. A new column must take the same place in the SET list as in
    // kColumns.
    p.insert(p.end(), {v.Hotel_id, v.Voucher_type, v.Voucher_id});
    return {
        "UPDATE Vouchers SET Voucher_date = ?, Voucher_dateH = ?, Voucher_time = ?, Cust_id = ?, Bill_id = ?, "
        "Debits = ?, Credits = ?, Pay_method = ?, Check_id = ?, Check_date = ?, Check_dateH = ?, Check_bank = ?, "
        "Card_type = ?, Remarks = ?, User_id = ?, Deleted = ?, Posted = ?, Bank_id = ?, Is_Transfer = ?, "
        "Is_insTransfer = ?, ExpenseType = ?, Parent_Voucher_id = ? "
        "WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ?",
        std::move(p)};
}

void RefuseTransferHalf(const TVouchers& stored) {
    if (stored.Is_Transfer || stored.Is_insTransfer) refuse(kTransferVoucherE, kTransferVoucherA);
}

void CheckPaymentData(const TVouchers& v, bool cardNeedsType) {
    // A cheque number of blanks only counts as missing, and a date or bank of 0 as not chosen.
    if (v.Pay_method == kPayCheque && (Trim(v.Check_id).empty() || v.Check_date <= 0 || v.Bank_id <= 0))
        refuse("Please enter all cheque information correctly.", "من فضلك أدخل كل بيانات الشيك بصورة صحيحة.");
    if (cardNeedsType && v.Pay_method == kPayCard && v.Card_type <= 0)
        refuse("Please enter credit card information correctly.", "من فضلك أدخل بيانات بطاقة الإئتمان بصورة صحيحة.");
}

db::Statement InsertVoucher(TUniMainModule& m, db::Connection& conn, const TVoucherKind& kind, TVouchers& v) {
    v.Voucher_type = kind.VoucherType;
    // The number is free only while the hotel's lock is held. Without it two sessions could read
    // the same maximum and write the same number.
    v.Voucher_id = NextVoucherNumber(conn, v.Hotel_id, v.Voucher_type);
    db::Statement written = VoucherInsertStatement(v);
    conn.exec(written);
    bookEffects(m, conn, kind, v, +1);
    return written;
}

void SaveVoucher(TUniMainModule& m, const TVoucherKind& kind, TVouchers& v, const TVoucherJoinedWork& joined) {
    if (v.Voucher_date <= 0) refuse("Invalid date.", "تاريخ السند غير صحيح.");
    // The amount must be positive for outlays too, because the direction lies in De and not in the
    // sign.
    if (v.Credits <= db::Currency()) refuse("Incorrect amount of money.", "المبلغ المسدد غير صحيح.");
    CheckPaymentData(v, kind.CardNeedsType);
    db::Connection* conn = m.Conn.Connection();
    if (!conn) notSaved("no database connection");
    v.Voucher_type = kind.VoucherType;
    // Values a user cannot give a voucher through these forms.
    v.Is_Transfer = false;
    v.Is_insTransfer = false;

    // InsertVoucher puts the new number into v before the commit is certain. On failure the given
    // id comes back, so a retry of a new voucher starts from 0 again and is not taken for an edit
    // of a row that was rolled back.
    const int givenId = v.Voucher_id;
    db::Statement written;
    try {
        db::Transaction tx(*conn);
        // The lock comes before both the stored row and the next number are read, so that what
        // follows rests on figures taken under it.
        LockHotelForNumbers(*conn, v.Hotel_id);
        std::optional<TVouchers> old;
        if (v.Voucher_id != 0) {
            old = ReadVoucher(*conn, v.Hotel_id, v.Voucher_type, v.Voucher_id);
            if (!old) notSaved("voucher " + std::to_string(v.Voucher_id) + " is not there");
            // A cancelled voucher's effects are gone already; booking them again would count it twice.
            if (old->Deleted) refuse("This record is deleted", "هذا السجل ملغي");
            // The accounts hold a posted voucher's entry as it was; a changed row would no longer match it.
            if (old->Posted)
                refuse("This voucher is posted to the accounts and cannot be changed.",
                       "هذا السند مرحل للحسابات ولا يمكن تعديله.");
            RefuseTransferHalf(*old);
        }
        // This runs before any booking, while the ledgers still contain the old voucher, which is
        // why the old amount is handed over with the new one.
        checkCashBook(m, kind, v, old);
        if (old) {
            written = VoucherUpdateStatement(v);
            conn->exec(written);
            // The reversal works from the stored row, not from v, as the customer, bill, date or
            // pay method may have changed. A voucher of 300 edited from cash to card takes 300 out
            // of the cash ledger and books nothing back there.
            bookEffects(m, *conn, kind, *old, -1);
            bookEffects(m, *conn, kind, v, +1);
        } else {
            written = InsertVoucher(m, *conn, kind, v);
        }
        // The condition on Voucher_id keeps the first voucher: later ones match no row. Bill_id
        // -17 marks reservation 17.
        if (kind.MarksReservation && v.Bill_id < db::Currency())
            conn->exec(
                "UPDATE Reservations SET Voucher_id = ? WHERE Hotel_id = ? AND Trans_id = ? AND "
                "(Voucher_id IS NULL OR Voucher_id < 1)",
                {v.Voucher_id, v.Hotel_id, -v.Bill_id});
        // The joined work comes after the insert so that it sees the voucher's final number.
        if (joined) joined(*conn, v);
        // Journalled before the commit: a server killed just after it still leaves the line; a commit
        // that fails is told by the second line the journal writes for a transaction rolled back.
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), v.Hotel_id,
                        JournalText(kind.JournalTag, written));
        tx.commit();
    } catch (const web::UserError&) {
        v.Voucher_id = givenId;
        throw;
    } catch (const std::exception& e) {
        v.Voucher_id = givenId;
        m.KeepError(std::string(kind.JournalTag) + "Save", e.what());
        notSaved(e.what());
    }
}
