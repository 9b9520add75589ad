/*
 * Writes and edits the vouchers of a cashier's box and runs the form they are typed in. The
 * TCashBoxVoucher kind decides the voucher type, the direction, the pay method, the amount's
 * column and which balance check applies. Saving posts the dataset: beforePost checks the right,
 * apply turns the fields into a TVouchers and hands it to SaveCashBoxVoucher, and afterPost prints
 * and closes. The form keeps the voucher as last loaded or saved in stored_, and VoucherId is 0
 * until there is a written voucher. VoucherId must therefore be set before LoadVoucher runs, as it
 * chooses between a new record and a stored one.
 */
#include "cash/cash_voucher_form.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "cash/cash_helpers.h"
#include "cash/voucher_book.h"
#include "cash/voucher_form.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/change_journal.h"
#include "session/guarded_data.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"

namespace {

using cash::notSaved;
using cash::refuse;

// What the voucher adds to its book's balance: its credit less its debit.
db::Currency effectOf(const TVouchers& v) {
    // Credits holds the amount in either direction and De gives the sign: a draw of 50 counts as
    // -50.
    return v.De ? -v.Credits : v.Credits;
}

// The balance of the book up to and including `date`, on the connection of the save (errors raise).
db::Currency balanceUntil(db::Connection& conn, TCashBalanceOp op, int hotel, int user, int date) {
    // The query returns two totals and the balance is the first less the second, so 500 and 320
    // give 180. Called again after the voucher is written, it counts that row although the
    // transaction is still open.
    const db::Statement q = CashBalanceQuery(CashBalanceRule(op), hotel, date, user);
    db::Recordset rs = conn.query(q.sql, q.params);
    if (rs.empty()) return {};
    return rs.field(std::size_t{0}).toCurrency() - rs.field(std::size_t{1}).toCurrency();
}

// The lowest balance of the cashier's book on `from` and every later day it drops.
db::Currency lowestFrom(db::Connection& conn, TCashBalanceOp op, int hotel, int user, int from) {
    // Between draws the balance can only stay or rise, so its lowest point lies on the first day
    // or on a later day with a debit. With 100 on the first day, a draw of 70 on the next and a
    // deposit of 40 after it, the balances run 100, 30, 70, and 30 is found without looking at the
    // deposit's day.
    db::Currency lowest = balanceUntil(conn, op, hotel, user, from);
    db::Recordset days = conn.query(
        "SELECT DISTINCT Voucher_date FROM Vouchers WHERE Hotel_id = ? AND User_id = ? AND Pay_method = ? AND "
        "Deleted = 0 AND Debits > 0 AND Voucher_date > ? ORDER BY Voucher_date",
        {hotel, user, CashBalanceRule(op).PayMethod, from});
    for (const auto& row : days.rows())
        lowest = std::min(lowest, balanceUntil(conn, op, hotel, user, static_cast<int>(row.at(0).toInt())));
    return lowest;
}

// The cashier's cash in the normal or the insurance book may not drop below zero on any day; the
// refusal names which day.
void checkCashLedger(TUniMainModule& m, const TCashBoxVoucher& kind, const TVouchers& v,
                     const std::optional<TVouchers>& old) {
    // An edit passes the stored date and amount as the movement being replaced, and a new voucher
    // passes zeros. Raising a draw from 100 to 130 thus asks about 130 in place of 100, not about
    // 130 on top of it.
    const bool insurance = kind.Limit == TCashBoxLimit::InsuranceBook;
    const int oldDate = old ? old->Voucher_date : 0;
    const db::Currency oldAmount = old ? old->Credits : db::Currency();
    const bool kept = insurance ? ValidateInsuranceCashLedger(m, v.Hotel_id, v.User_id, v.Voucher_date, v.Credits,
                                                              oldDate, oldAmount, v.Voucher_type, true)
                                : ValidateCashLedger(m, v.Hotel_id, v.User_id, v.Voucher_date, v.Credits, oldDate,
                                                     oldAmount, v.Voucher_type, true);
    if (kept) return;
    const std::string& why = m.LastErrorMsg;
    cash::refuseBelowZero(why);
    notSaved(why);
}

// The hotel's cash goes up with a deposit: the cash ledger sees the voucher's sides swapped.
void bookCashLedger(TUniMainModule& m, const TVouchers& v, int sign) {
    // A sign of -1 takes an earlier booking back. Editing a deposit from 80 to 60 books a debit of
    // -80 and then one of 60, which lowers the day's debit by 20.
    const db::Currency amount = v.Credits * sign;
    const db::Currency debit = v.De ? db::Currency() : amount;
    const db::Currency credit = v.De ? amount : db::Currency();
    if (!DoUpdateCashLedger(m, m.CurrentUserID(), v.Hotel_id, v.Voucher_date, debit, credit)) notSaved(m.LastErrorMsg);
}

// The expense type's name in the session's language; empty when the hotel's list has no such item.
std::string expenseName(db::Connection& conn, int hotel, int item) {
    db::Recordset rs = conn.query("SELECT Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = ? AND Item_Id = ?",
                                  {hotel, kExpenseTypesList, item});
    if (rs.empty()) return {};
    // Name_a is column 0 and Name_e column 1, in the order of the SELECT. A name left blank in the
    // session's language gives the same empty text as a missing item, and writeCashBoxVoucher
    // refuses both.
    return FieldAsTextSafe2(rs.field(std::size_t{SessionIsRTL() ? 0u : 1u}));
}

std::string balanceCaption(TCashBalanceOp op) {
    using web::tr;
    switch (op) {
        case TCashBalanceOp::CheckAmount: return tr("Cheque balance :", "رصيد الشيكات :");
        case TCashBalanceOp::CreditCardAmount: return tr("Card balance :", "رصيد البطاقات :");
        case TCashBalanceOp::CashInsuranceAmount: return tr("Insurance cash :", "نقدية التأمين :");
        default: return tr("Cash :", "الرصيد :");
    }
}

}  // namespace

// Gives the balance without the voucher on screen, so that an edit is not measured against its own
// earlier amount. With 500 in the book, a stored deposit of 100 gives 400 and a stored draw of 100
// gives 600.
db::Currency CashBoxBalance(TUniMainModule& m, const TCashBoxVoucher& kind, const TVouchers& v,
                            const std::optional<TVouchers>& stored) {
    int date = v.Voucher_date;
    if (date <= 0) {
        int time = 0;
        GetServerDateAndTime(date, time);
    }
    // The stored voucher is taken out only where it can be part of this balance: not deleted, in
    // the same user's book and dated no later than the day asked for. Otherwise it would be
    // subtracted without having been counted.
    db::Currency balance = CashBookBalance(m, kind.Balance, v.Hotel_id, date, v.User_id);
    if (stored && !stored->Deleted && stored->User_id == v.User_id && stored->Voucher_date <= date)
        balance -= effectOf(*stored);
    return balance;
}

namespace {

// The stored voucher that an edit rewrites; refused when it is gone, cancelled or posted, as its
// booking is gone already or belongs to the accounts now: writing it again would count it twice.
std::optional<TVouchers> editedVoucher(db::Connection& conn, const TVouchers& v) {
    // An id of 0 marks a voucher not yet numbered; the empty result makes the caller insert a row
    // instead of updating one.
    if (v.Voucher_id == 0) return std::nullopt;
    std::optional<TVouchers> old = ReadVoucher(conn, v.Hotel_id, v.Voucher_type, v.Voucher_id);
    if (!old) notSaved("voucher " + std::to_string(v.Voucher_id) + " is not there");
    if (old->Deleted) refuse("This record is deleted", "هذا السجل ملغي");
    if (old->Posted)
        refuse("This voucher is posted to the accounts and cannot be changed.",
               "هذا السند مرحل إلى الحسابات ولا يمكن تعديله.");
    // Checked here, under the lock, whichever road reached the voucher: the preview's "Open" shows a
    // transfer's draw or deposit in this form.
    RefuseTransferHalf(*old);
    return old;
}

// The save's work inside its transaction, under the hotel's number lock; gives the row's statement.
db::Statement writeCashBoxVoucher(TUniMainModule& m, db::Connection& conn, const TCashBoxVoucher& kind, TVouchers& v) {
    // The lock comes before the stored row is read, since the old amount and date found there are
    // what gets replaced in the balances and reversed in the ledger.
    LockHotelForNumbers(conn, v.Hotel_id);
    const std::optional<TVouchers> old = editedVoucher(conn, v);
    // The caller has only checked that the type is at least 1; this confirms that the hotel's list
    // holds it. The type's name replaces whatever remarks were typed.
    if (kind.ExpenseType) {
        v.Remarks = expenseName(conn, v.Hotel_id, v.ExpenseType);
        if (v.Remarks.empty()) refuse("Invalid expenses type.", "نوع المصروفات غير صحيح.");
    }
    // A change may not take the book below zero, nor lower it further when it is below already.
    const bool ownBalance = kind.Limit == TCashBoxLimit::Balance;
    // Moving a voucher touches the days between its two dates as well. A deposit moved from
    // 20240305 to 20240309 lowers the 5th to the 8th, so the check starts at the earlier date.
    const int from = old ? std::min(old->Voucher_date, v.Voucher_date) : v.Voucher_date;
    // This has to be read before the row is written, because the balance query sees the
    // transaction's own changes. It is filled and used only for kinds checked against their own
    // balance.
    db::Currency lowestBefore;
    if (ownBalance)
        lowestBefore = lowestFrom(conn, kind.Balance, v.Hotel_id, v.User_id, from);
    else
        checkCashLedger(m, kind, v, old);
    if (!old) v.Voucher_id = NextVoucherNumber(conn, v.Hotel_id, v.Voucher_type);
    db::Statement row = old ? VoucherUpdateStatement(v) : VoucherInsertStatement(v);
    conn.exec(row);
    // Judged after the write, so a refusal here relies on the caller's transaction to undo the
    // row. A lowest balance going from 20 to -10 or from -50 to -70 is refused, while -50 to -30
    // passes because it improves the book.
    if (ownBalance) {
        const db::Currency lowestAfter = lowestFrom(conn, kind.Balance, v.Hotel_id, v.User_id, from);
        if (lowestAfter < db::Currency() && lowestAfter < lowestBefore) refuse(kind.ShortE, kind.ShortA);
    }
    if (kind.HotelCashLedger) {
        // The old booking is reversed on its own date and the new one made on the new date, so an
        // edit that changes the date moves the amount from one day to the other.
        if (old) bookCashLedger(m, *old, -1);
        bookCashLedger(m, v, +1);
    }
    return row;
}

}  // namespace

// Checks what needs no database first, then fixes the fields that the kind dictates and does the
// writing in one transaction. The voucher's number and the final remarks reach the caller only
// when the commit has succeeded.
void SaveCashBoxVoucher(TUniMainModule& m, const TCashBoxVoucher& kind, TVouchers& v) {
    if (v.Voucher_date <= 0) refuse("Invalid date.", "تاريخ السند غير صحيح.");
    if (v.Credits <= db::Currency()) refuse("Incorrect amount of money.", "المبلغ غير صحيح.");
    if (kind.ExpenseType && v.ExpenseType < 1) refuse("Invalid expenses type.", "نوع المصروفات غير صحيح.");
    db::Connection* conn = m.Conn.Connection();
    if (!conn) notSaved("no database connection");
    // What a cashier's box voucher is, whatever the form held.
    v.Voucher_type = kind.VoucherType;
    v.De = kind.IsDraw();
    v.Pay_method = kind.PayMethod;
    v.Cust_id = {};
    v.Bill_id = {};
    v.Deleted = false;
    v.Posted = false;
    v.Is_Transfer = false;
    v.Is_insTransfer = false;

    // The fields set above are changed in the caller's voucher even if the save fails. What the
    // transaction fills in goes to this copy.
    TVouchers saved = v;
    // Declared outside the try block because the journal line is made from it after the commit.
    db::Statement row;
    try {
        db::Transaction tx(*conn);
        row = writeCashBoxVoucher(m, *conn, kind, saved);
        tx.commit();
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        m.KeepError(std::string(kind.JournalTag) + "Save", e.what());
        notSaved(e.what());
    }
    v = saved;
    // Written after the commit, so a voucher that was refused or rolled back gets no line here.
    SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), v.Hotel_id, JournalText(kind.JournalTag, row));
}

// Lays out the controls for the kind and then connects the dataset's events and the buttons. No
// voucher is read here; that is left to LoadVoucher.
TCashVoucherForm::TCashVoucherForm(const TCashBoxVoucher& kind) : kind_(kind) {
    using web::tr;
    setSize(560, 390);
    setLayout(web::Layout::Column, 8, 10);
    setCaption(tr(kind.CaptionE, kind.CaptionA));
    PFCaption.setLayout(web::Layout::Row, 8).setStyleClass("form-title");
    lblCaption.setCaption(tr(kind.CaptionE, kind.CaptionA)).setBold(true);
    PHead.setLayout(web::Layout::Row, 10);
    xVoucher_id.setLabel(tr("Voucher no.:", "رقم السند :")).setReadOnly(true).setWidth(110);
    zVoucherTime.setLabel(tr("Time :", "الوقت :")).setWidth(140);
    lblDeleted.setFontColor("var(--danger)").setBold(true);
    PDate.setLayout(web::Layout::Row, 8);
    xVoucher_date.setLabel(tr("Date :", "التاريخ :")).setReadOnly(true).setWidth(120);
    btn_Voucher_date.setCaption("....").setHint("0|Voucher_date");
    xVoucher_dateH.setLabel(tr("Hijri :", "هـ :")).setReadOnly(true).setWidth(120);
    btn_Voucher_dateH.setCaption("....").setHint("1|Voucher_date");
    PAmount.setLayout(web::Layout::Row, 10);
    xAmount.setLabel(tr("Amount :", "المبلغ :")).setMoney().setDecimals(2).setWidth(160);
    xBalance.setLabel(balanceCaption(kind.Balance)).setReadOnly(true).setWidth(170);
    PDetails.setLayout(web::Layout::Row, 10);
    xRemarks.setLabel(tr("Remarks :", "بيـــان :")).setMaxLength(100).setFlex(1);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnSave.setCaption(tr("Save", "تخزين")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setWidth(90);
    btnPrint.setCaption(tr("Print", "طباعة")).setWidth(90);
    btnClose.setCaption(tr("Close", "خروج")).setCancel(true).setWidth(90);
    SetupForm(*this);

    db.onNewRecord = [this](web::DataSet& ds) {
        TUniMainModule& m = UniMainModule();
        int date = 0, time = 0;
        GetServerDateAndTime(date, time);
        ds.setField("Hotel_id", m.CurrentHotelID);
        ds.setField("Voucher_type", kind_.VoucherType);
        ds.setField("Voucher_date", date);
        // Derived from the same server date, so the two calendars agree on a new voucher.
        // Voucher_id is not set here because the number is drawn during the save.
        ds.setField("Voucher_dateH", SwitchCalendarDate(date));
        ds.setField("Voucher_time", time);
        ds.setField("Debits", db::Currency());
        ds.setField("Credits", db::Currency());
        ds.setField("Pay_method", kind_.PayMethod);
        ds.setField("User_id", m.CurrentUserID());
        ds.setField("Deleted", false);
        ds.setField("Is_Transfer", false);
        ds.setField("Is_insTransfer", false);
    };
    // Stops an edit early, going by the voucher as loaded. Another user may cancel or post it
    // meanwhile, so editedVoucher checks the stored row again under the lock.
    db.beforeEdit = [this](web::DataSet&) {
        RequireCashBoxRight(kActionEdit);
        if (stored_ && stored_->Deleted) refuse("This record is deleted", "هذا السجل ملغي");
        if (stored_ && stored_->Posted)
            refuse("This voucher is posted to the accounts and cannot be changed.",
                   "هذا السند مرحل إلى الحسابات ولا يمكن تعديله.");
        if (stored_) RefuseTransferHalf(*stored_);
    };
    // An empty stored_ means a voucher not yet written, which needs the right to add rather than
    // to edit.
    db.beforePost = [this](web::DataSet&) { RequireCashBoxRight(stored_ ? kActionEdit : kActionAdd); };
    db.onApply = [this](web::DataSet&, web::UpdateKind) { apply(); };
    db.afterCancel = [this](web::DataSet&) { afterCancel(); };
    db.afterPost = [this](web::DataSet&) {
        // Reads the flag and clears it in one step, so a post that did not go through apply
        // neither prints nor closes the form.
        if (!std::exchange(justSaved_, false)) return;
        PrintSavedVoucher(kind_.VoucherType, VoucherId);
        close(web::mrOk);
    };
    db.onFieldChange = [this](web::DataSet&, std::string_view field) {
        // The balance shown runs up to the voucher's date, so a new date needs a new balance.
        if (SameText(field, "Voucher_date")) RefreshInfo();
    };
    db.onStateChange = [this](web::DataSet&) { RefreshInfo(); };
    // A voucher being written shows the book's balance as it stands when the form is back on top.
    onActivate = [this] {
        if (db.editing()) RefreshInfo();
    };
    bindEditButtons(db, {.edit = {&btnSave}, .cancel = {&btnCancel}, .browseRow = {&btnPrint}});

    btn_Voucher_date.onClick = [this] { PickVoucherDate(false); };
    btn_Voucher_dateH.onClick = [this] { PickVoucherDate(true); };
    btnSave.onClick = [this] { db.post(); };
    btnCancel.onClick = [this] { db.cancel(); };
    btnPrint.onClick = [this] {
        RequireCashBoxRight(kActionOpen);
        // Prints by number from what is stored, so a voucher that is unsaved or being edited is
        // left out.
        if (db.active() && !db.editing() && VoucherId != 0) PrintVoucher(kind_.VoucherType, VoucherId, false);
    };
    btnClose.onClick = [this] { closeByUser(web::mrCancel); };
}

void TCashVoucherForm::RequireCashBoxRight(const char* action) const {
    TUniMainModule& m = UniMainModule();
    // The right to open is needed along with the named action, so a user who may edit but not open
    // is refused as well.
    if (!m.LoggedIn || m.CurrentUserID() == 0 || !CashBoxRight(kActionOpen) || !CashBoxRight(action))
        refuse(kNoPermissionText, kNoPermissionTextA);
}

void TCashVoucherForm::LoadVoucher() {
    TUniMainModule& m = UniMainModule();
    // Without a signed-in user the form closes before anything is read.
    if (m.CurrentUserID() == 0) {
        close(web::mrCancel);
        return;
    }
    try {
        LoadLists();
        // Opened for a new voucher too, where VoucherId is 0, so that append() has a dataset to
        // add its record to.
        OpenMainDataSet(m, db, kind_.JournalTag,
                        "SELECT * FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ?",
                        {m.CurrentHotelID, kind_.VoucherType, VoucherId}, false);
        xVoucher_id.bind(db, "Voucher_id");
        zVoucherTime.bind(db, "Voucher_time");
        xAmount.bind(db, kind_.AmountField);
        xRemarks.bind(db, "Remarks");
        if (!db.active()) return;
        // A number that is not found shows an error and leaves the dataset empty and stored_
        // unset; RefreshInfo then returns without touching the form.
        if (VoucherId == 0)
            db.append();
        else if (!db.isEmpty())
            stored_ = CurrentVoucher();
        else
            web::showError(
                ReplaceText(web::tr(std::string(kVoucherNumberNotFoundE), std::string(kVoucherNumberNotFoundA)), "@",
                            std::to_string(VoucherId)));
        // A closed voucher, or half of a transfer, shows what it holds and takes no change.
        if (stored_ && (stored_->Deleted || stored_->Posted || stored_->Is_Transfer || stored_->Is_insTransfer))
            SetEditsEnabled({&zVoucherTime, &xAmount, &xRemarks, &btn_Voucher_date, &btn_Voucher_dateH}, false);
        RefreshInfo();
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

// The amount is read from the kind's own column but carried in Credits, which is where the save
// expects it. The type comes from the kind and not from the record.
TVouchers TCashVoucherForm::CurrentVoucher() const {
    TVouchers v = VoucherFromFields([this](const char* f) { return db.field(f); }, kind_.AmountField);
    v.Voucher_type = kind_.VoucherType;
    return v;
}

void TCashVoucherForm::RefreshInfo() {
    if (!db.active() || db.isEmpty()) return;
    const bool arabic = SessionIsRTL();
    xVoucher_date.setText(DateIntToDashText(FieldAsIntSafe(db.field("Voucher_date")), arabic));
    xVoucher_dateH.setText(DateIntToDashText(FieldAsIntSafe(db.field("Voucher_dateH")), arabic));
    lblDeleted.setCaption(FieldAsBoolSafe(db.field("Deleted")) ? web::tr("This record is deleted", "هذا السجل ملغي")
                                                               : std::string());
    xBalance.setText(web::fmt::moneyText(CashBoxBalance(UniMainModule(), kind_, CurrentVoucher(), stored_)));
}

// The picker answers later through the callback, when the form may be closed or its dataset shut,
// so both are checked before anything is touched.
void TCashVoucherForm::PickVoucherDate(bool hijri) {
    PickDatePair(
        [this](int gregorian, int hijriDate) {
            if (!FormAlive(this) || !db.active()) return;
            // Picking a date while browsing starts an edit, which runs the beforeEdit checks
            // before either date is changed.
            if (!db.editing()) db.edit();
            db.setField("Voucher_date", gregorian);
            db.setField("Voucher_dateH", hijriDate);
            // A refresh set off by the first field alone would still show the old Hijri date; this
            // one comes when both are set.
            RefreshInfo();
        },
        hijri);
}

void TCashVoucherForm::apply() {
    TVouchers v = CurrentVoucher();
    // A refusal leaves from here, before any field, VoucherId or justSaved_ is changed, so the
    // form still counts as unsaved.
    SaveCashBoxVoucher(UniMainModule(), kind_, v);
    db.setField("Voucher_id", v.Voucher_id);
    db.setField(kind_.AmountField, v.Credits);
    // Copied back because an expense voucher's remarks are replaced by the name of its type during
    // the save.
    db.setField("Remarks", v.Remarks);
    VoucherId = v.Voucher_id;
    // From here on the form treats the voucher as an existing one, both for the rights and for the
    // balance shown.
    stored_ = v;
    justSaved_ = true;
}

void TCashVoucherForm::afterCancel() {
    // The dates and the balance are plain texts and not bound to the dataset, so they have to be
    // put back by hand after a cancel.
    RefreshInfo();
    // A voucher never written ends with its cancel.
    if (VoucherId == 0 && showing()) close(web::mrCancel);
}
