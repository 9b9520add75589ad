/*
 * Takes one voucher from opening to receipt through the events of its data set, which the
 * constructor wires up. LoadVoucher opens or appends the row; a post then runs beforePost for the
 * checks, apply for the write, and the afterPost handler for AfterSave and the close. The member
 * stored_ holds the row as last loaded or saved, and while it is empty the voucher counts as new.
 * justSaved_ lets only a real write close the form, and closing_ keeps a cancel made by the Close
 * button from being handled twice. Derived forms join in through the virtual methods called within
 * these steps.
 */
#include "cash/voucher_form.h"

#include <utility>
#include <vector>

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "reports/voucher_receipts.h"
#include "session/balance_texts.h"
#include "session/guarded_data.h"
#include "session/main_module.h"
#include "session/print_gate.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

// One printer for the whole process, created on first use and empty until SetVoucherPrinter fills
// it. While it is empty, PrintVoucher falls back to the standard receipt.
TVoucherPrinter& printer() {
    static TVoucherPrinter p;
    return p;
}

// "code: name" pairs of a list query, the name in the session's language.
std::vector<std::pair<db::Variant, std::string>> listItems(TUniMainModule& m, const std::string& sql,
                                                           const db::Params& params) {
    std::vector<std::pair<db::Variant, std::string>> items;
    std::optional<db::Recordset> rs = OpenMainRecordset(m, sql, params);
    // A query that could not be opened gives an empty list, not an error, so the form opens with
    // nothing to choose in that box.
    if (!rs) return items;
    const bool arabic = SessionIsRTL();
    // Columns are read by position, so each query must select the code, the Arabic name and the
    // other name in that order.
    for (const auto& row : rs->rows()) items.emplace_back(row.at(0), (arabic ? row.at(1) : row.at(2)).toString());
    return items;
}

}  // namespace

void SetupPaymentInputs(const TPaymentInputs& p) {
    using web::tr;
    p.PCheque.setLayout(web::Layout::Row, 10);
    p.xCheck_id.setLabel(tr("Cheque/card no.:", "رقم البطاقة/الشيك :")).setMaxLength(20).setFlex(1);
    p.cmdb_Bank.setLabel(tr("Bank name:", "إسم البنك")).setFlex(1);
    p.cmdb_Cardtype.setLabel(tr("Card type :", "نوع البطاقة :")).setFlex(1);
    p.PCheckDate.setLayout(web::Layout::Row, 8);
    // The hint is data as well as text: DateButtonClick splits it at the bar into the calendar (0
    // Gregorian, 1 Hijri) and the column to fill. Changing it breaks the button.
    p.btn_Check_date.setCaption(tr("Maturity date :", "تاريخ الإستحقاق :")).setHint("0|Check_date");
    p.btn_Check_dateH.setCaption(tr("Hijri", "هجري")).setHint("1|Check_date");
}

// Boxes are switched both ways, so going from cheque to card turns the bank and date buttons off
// and the card type on, while the number stays enabled. Nothing already entered is cleared here.
void EnablePaymentInputs(const TPaymentInputs& p, int payMethod) {
    // Other methods (paid by the company, online) keep what the form shows.
    if (payMethod > kPayCard) return;
    const bool cheque = payMethod == kPayCheque;
    const bool card = payMethod == kPayCard;
    SetEditsEnabled({&p.xCheck_id}, cheque || card);
    SetEditsEnabled({&p.btn_Check_date, &p.btn_Check_dateH, &p.cmdb_Bank}, cheque);
    SetEditsEnabled({&p.cmdb_Cardtype}, card);
}

void SetVoucherPrinter(TVoucherPrinter p) {
    printer() = std::move(p);
}

void PrintVoucher(int voucherType, int voucherId, bool design) {
    if (printer())
        printer()(voucherType, voucherId, design);
    else
        PrintVoucherReceipt(voucherType, voucherId, design);
}

// When no print slot is had, this only warns and returns. The voucher is already written, so the
// caller can go on to close the form as after a normal save.
void PrintSavedReceipt(int voucherId, const std::function<void()>& print) {
    if (PrintInTurn(print)) return;
    const std::string no = std::to_string(voucherId);
    web::showWarning(web::tr("The payment is saved as voucher no. " + no +
                                 ", but the server is too busy to print its receipt now. Print it again from "
                                 "Search Vouchers or the Cash book.",
                             "تم حفظ الدفعة بالسند رقم " + no +
                                 "، لكن الخادم مشغول الآن فلم يطبع إيصالها. اطبعه مرة أخرى من بحث السندات أو "
                                 "الصندوق."));
}

void PrintSavedVoucher(int voucherType, int voucherId) {
    PrintSavedReceipt(voucherId, [&] { PrintVoucher(voucherType, voucherId, false); });
}

// The kind is kept by reference, so the object passed in must outlive the form; a namespace-scope
// constant such as kExpenseVoucher does.
TVoucherForm::TVoucherForm(const TVoucherKind& kind) : kind_(kind) {
    using web::tr;
    setSize(640, 580);
    setLayout(web::Layout::Column, 8, 10);
    PHead.setLayout(web::Layout::Row, 10);
    L1.setCaption(tr("Invoice no. :", "رقم الفاتورة :"));
    xBill_id.setReadOnly(true).setWidth(110);
    xVoucher_id.setLabel(tr("Voucher no.", "رقم السند")).setReadOnly(true).setWidth(110);
    lblDeleted.setFontColor("#c00").setBold(true);
    PCust.setLayout(web::Layout::Row, 10);
    xCustName.setLabel(tr("Customer", "العميل")).setReadOnly(true).setFlex(2);
    xCustBalance.setLabel(tr("Customer balance", "رصيد العميل")).setReadOnly(true).setFlex(1);
    xBill_dues.setLabel(tr("Invoice balance", "رصيد الفاتورة")).setReadOnly(true).setFlex(1);
    PDate.setLayout(web::Layout::Row, 8);
    btn_Voucher_date.setCaption(tr("Date", "التاريخ")).setHint("0|Voucher_date");
    btn_Voucher_dateH.setCaption(tr("Hijri date", "التاريخ الهجري")).setHint("1|Voucher_date");
    zVoucherTime.setLabel(tr("Time", "الوقت")).setReadOnly(true);
    PPay.setLayout(web::Layout::Row, 10);
    xCredits.setLabel(tr("Amount", "المبلغ")).setMoney().setDecimals(2).setWidth(150);
    xPayMethod.setLabel(tr("Pay method :", "طريقة السداد :")).setFlex(1);
    SetupPaymentInputs(Payment);
    xRemarks.setLabel(tr("Remarks", "ملاحظات")).setMaxLength(100);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnSave.setCaption(tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setWidth(90);
    btnPrint.setCaption(tr("Print", "طباعة")).setWidth(90);
    btnDesign.setCaption(tr("Design", "تصميم")).setWidth(90);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(90);

    // Runs when LoadVoucher appends a row, so BillId must be set by then: it decides both the
    // customer and the Bill_id column.
    db.onNewRecord = [this](web::DataSet& ds) {
        TUniMainModule& m = UniMainModule();
        const int hotel = m.CurrentHotelID;
        int date = 0, time = 0;
        GetServerDateAndTime(date, time);
        ds.setField("Hotel_id", hotel);
        ds.setField("Voucher_type", kind_.VoucherType);
        ds.setField("Voucher_date", date);
        // The Hijri twin of the same day, so the two date columns agree from the start.
        ds.setField("Voucher_dateH", SwitchCalendarDate(date));
        ds.setField("Voucher_time", time);
        // The sign of BillId picks the table: 57 looks up bill 57, while -15 looks up the
        // reservation whose Trans_id is 15.
        ds.setField("Cust_id",
                    BillId > db::Currency()
                        ? MainDLookup(m, "Bills_a", "Cust_id", "Hotel_id = ? AND Bill_id = ?", {hotel, BillId})
                        : MainDLookup(m, "Reservations", "Cust_id", "Hotel_id = ? AND Trans_id = ?", {hotel, -BillId}));
        ds.setField("Bill_id", BillId);
        // Both amount columns start at zero because the form binds its amount box to only one of
        // them, the one AmountField names.
        ds.setField("Debits", db::Currency());
        ds.setField("Credits", db::Currency());
        ds.setField("Pay_method", kPayCash);
        ds.setField("User_id", m.CurrentUserID());
        ds.setField("Deleted", false);
        ds.setField("Is_Transfer", false);
        ds.setField("Is_insTransfer", false);
        // Called last so that a derived form can replace any of the common defaults above.
        NewRecordDefaults();
    };
    db.beforePost = [this](web::DataSet&) { beforePost(); };
    db.onApply = [this](web::DataSet&, web::UpdateKind) { apply(); };
    db.afterCancel = [this](web::DataSet&) { afterCancel(); };
    // The flag is set only by apply and is cleared as it is read, so a post that wrote nothing
    // neither notifies, prints nor closes. AfterSave comes before the close and gets the record
    // with its final number.
    db.afterPost = [this](web::DataSet&) {
        if (!std::exchange(justSaved_, false) || !stored_) return;
        AfterSave(*stored_);
        close(web::mrOk);
    };
    db.onFieldChange = [this](web::DataSet&, std::string_view field) {
        if (SameText(field, "Pay_method")) Field_Change();
    };
    db.onStateChange = [this](web::DataSet&) { RefreshDateLabels(); };
    // Back on top (a window it opened closed): the payment boxes follow the row, and a voucher being
    // written shows the balances as they stand now, whatever was paid elsewhere meanwhile.
    onActivate = [this] {
        Field_Change();
        if (db.editing()) RefreshInfo();
    };
    bindEditButtons(db, {.edit = {&btnSave}, .cancel = {&btnCancel}, .row = {&btnPrint, &btnDesign}});
    // The cheque and card boxes follow the pay method as it is picked, not at the next save.
    ReportChangesAtOnce({&xPayMethod});

    // The button pointer is captured by value, since the loop variable is gone by the time a click
    // arrives. The four buttons differ only in their hints.
    for (web::Button* b : {&btn_Voucher_date, &btn_Voucher_dateH, &btn_Check_date, &btn_Check_dateH})
        b->onClick = [this, b] { DateButtonClick(b->prop("hint").get<std::string>()); };
    btnSave.onClick = [this] { db.post(); };
    btnCancel.onClick = [this] { db.cancel(); };
    // The right is asked before the state is looked at. Nothing is printed while the row is being
    // edited, so a receipt is not asked for with changes still unsaved.
    btnPrint.onClick = [this] {
        RequireRight(kActionOpen);
        if (db.active() && !db.isEmpty() && !db.editing()) PrintReceipt(VoucherId, false);
    };
    btnDesign.onClick = [this] {
        RequireRight(kActionOpen);
        if (db.active() && !db.isEmpty() && !db.editing()) PrintReceipt(VoucherId, true);
    };
    btnClose.onClick = [this] { btnCloseClick(); };
}

web::UserError TVoucherForm::RefusalText() const {
    return web::UserError(kNoPermissionText, kNoPermissionTextA);
}

// Checks the session, the right to open and the action itself at the time of each call, so a user
// who loses the open right while the form is up can no longer save or print.
void TVoucherForm::RequireRight(const char* action) const {
    TUniMainModule& m = UniMainModule();
    if (!m.LoggedIn || m.CurrentUserID() == 0 || !HasRight(kActionOpen) || !HasRight(action)) throw RefusalText();
}

void TVoucherForm::LoadVoucher() {
    TUniMainModule& m = UniMainModule();
    if (m.CurrentUserID() == 0) {
        close(web::mrCancel);
        return;
    }
    try {
        const int hotel = m.CurrentHotelID;
        // Pay methods are read without a hotel filter, unlike the banks and card types below,
        // which belong to the current hotel.
        xPayMethod.setItems(listItems(m, "SELECT Pay_method, Name_a, Name_e FROM PayMethods ORDER BY Pay_method", {}));
        cmdb_Bank.setItems(
            listItems(m, "SELECT Bank_id, name_a, name_e FROM Banks WHERE Hotel_id = ? ORDER BY Bank_id", {hotel}));
        cmdb_Cardtype.setItems(listItems(
            m, "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = 6 ORDER BY Item_Id",
            {hotel}));
        OpenMainDataSet(m, db, kind_.JournalTag,
                        "SELECT * FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ?",
                        {hotel, kind_.VoucherType, VoucherId}, false);
        xVoucher_id.bind(db, "Voucher_id");
        zVoucherTime.bind(db, "Voucher_time");
        xCredits.bind(db, AmountField());
        xPayMethod.bind(db, "Pay_method");
        xCheck_id.bind(db, "Check_id");
        cmdb_Bank.bind(db, "Bank_id");
        cmdb_Cardtype.bind(db, "Card_type");
        xRemarks.bind(db, "Remarks");
        // Returns with the boxes bound but no row behind them. A derived form that binds more
        // boxes after LoadVoucher has to test db.active() itself, as LoadExpense does.
        if (!db.active()) return;
        if (VoucherId == 0) {
            // Appending fires onNewRecord, which fills the defaults. stored_ stays empty, and that
            // is how beforePost later knows to ask for the add right.
            db.append();
        } else if (db.isEmpty()) {
            // The code carries on after this message; Field_Change, RefreshInfo and
            // RefreshDateLabels each return at once when there is no row.
            web::showError(ReplaceText(web::tr("Voucher number (@) not found.", "السند رقم (@) غير موجود."), "@",
                                       std::to_string(VoucherId)));
        } else {
            stored_ = CurrentVoucher();
            // A voucher opened by its number speaks for its own bill.
            BillId = FieldAsCurrSafe(db.field("Bill_id"));
        }
        const bool reservation = BillId < db::Currency();
        L1.setCaption(reservation ? ReservationCaption() : web::tr("Invoice no. :", "رقم الفاتورة :"));
        xBill_id.setText((reservation ? -BillId : BillId).toString());
        // On a reservation's voucher the date and the amount cannot be changed here; the pay
        // method and its boxes still can.
        SetEditsEnabled({&btn_Voucher_date, &btn_Voucher_dateH, &xCredits}, !reservation);
        Field_Change();
        RefreshInfo();
        RefreshDateLabels();
    } catch (const web::UserError&) {
        // User errors go on to the caller with their own text. This handler must stay ahead of the
        // general one, which shows the message and leaves the form open.
        throw;
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

TVouchers TVoucherForm::CurrentVoucher() const {
    // The amount lands in the record's Credits whichever column the form uses, which is why the
    // checks and notices read v.Credits even for an outlay.
    TVouchers v = VoucherFromFields([this](const char* f) { return db.field(f); }, AmountField());
    v.Voucher_type = kind_.VoucherType;
    return v;
}

void TVoucherForm::Field_Change() {
    if (!db.active() || db.isEmpty()) return;
    EnablePaymentInputs(Payment, FieldAsIntSafe(db.field("Pay_method")));
}

void TVoucherForm::RefreshInfo() {
    TUniMainModule& m = UniMainModule();
    if (!db.active() || db.isEmpty()) return;
    const db::Currency cust = FieldAsCurrSafe(db.field("Cust_id"));
    xCustName.setText(
        MainDLookup(m, "Customers", "Cust_name", "Hotel_id = ? AND Cust_id = ?", {m.CurrentHotelID, cust}).toString());
    // A voucher that settles a check-out shows what the guest owes once it is done, beside the amount
    // it asks.
    if (Settlement && Settlement->BillDues) {
        // The shift is added to the stored balance, as the joined work has not run yet: a stored
        // 300 with a shift of -100 is shown as a balance of 200.
        xCustBalance.setText(BalanceText(GetCustomerBalance(m, 0, 0, cust) + Settlement->CustomerShift, m.IsRTL));
        xBill_dues.setText(BalanceText(*Settlement->BillDues, m.IsRTL));
    } else {
        xCustBalance.setText(CustomerBalanceText(m, 0, 0, cust));
        // A reservation has no invoice balance, so the box is left blank.
        xBill_dues.setText(BillId > db::Currency() ? BillBalanceText(m, BillId) : std::string());
    }
    lblDeleted.setCaption(FieldAsBoolSafe(db.field("Deleted")) ? Fx.GetItem(1) : std::string());
}

void TVoucherForm::RefreshDateLabels() {
    if (!db.active() || db.isEmpty()) return;
    const bool arabic = SessionIsRTL();
    lblVoucher_date.setCaption(DateIntToDashText(FieldAsIntSafe(db.field("Voucher_date")), arabic));
    lblVoucher_dateH.setCaption(DateIntToDashText(FieldAsIntSafe(db.field("Voucher_dateH")), arabic));
    // A voucher without a cheque has no maturity date to show.
    auto orEmpty = [&](const char* f) {
        const int date = FieldAsIntSafe(db.field(f));
        return date > 0 ? DateIntToDashText(date, arabic) : std::string();
    };
    lblCheck_date.setCaption(orEmpty("Check_date"));
    lblCheck_dateH.setCaption(orEmpty("Check_dateH"));
}

// For "1|Check_date" the picker opens in Hijri and the column is Check_date; the pick then fills
// both Check_date and Check_dateH. A hint without a bar is ignored.
void TVoucherForm::DateButtonClick(const std::string& hint) {
    const auto bar = hint.find('|');
    if (bar == std::string::npos) return;
    const bool hijri = hint.substr(0, bar) == "1";
    const std::string column = hint.substr(bar + 1);
    PickDatePair(
        [this, column](int gregorian, int hijriDate) {
            // The pick arrives later, when the form may have been closed or may have no open row.
            if (!showing() || !db.active()) return;
            // Picking a date on a saved voucher starts an edit, so the change is written only on
            // Save and the edit right is checked there.
            if (!db.editing()) db.edit();
            db.setField(column, gregorian);
            db.setField(column + "H", hijriDate);
            RefreshDateLabels();
        },
        hijri);
}

// The plain form sets no limit; a derived form refuses by throwing, which stops the post before
// anything is written.
void TVoucherForm::CheckLimit(const TVouchers&, const std::optional<TVouchers>&) {}

// A throw anywhere in here refuses the post. The steps run from the right, through the columns
// filled in by code, to the checks on the finished record.
void TVoucherForm::beforePost() {
    RequireRight(stored_ ? kActionEdit : kActionAdd);
    // The bank's name is stored beside its id, taken from the text in the box, and is emptied when
    // no bank is chosen.
    db.setField("Check_bank", FieldAsIntSafe(db.field("Bank_id")) > 0 ? cmdb_Bank.text() : std::string());
    if (FieldAsIntSafe(db.field("Pay_method")) < 0) db.setField("Pay_method", kPayCash);
    // Read only after the bank name and pay method are settled, so the checks see the values that
    // will be written.
    const TVouchers v = CurrentVoucher();
    if (v.Voucher_date <= 0) throw InvalidDateText();
    if (v.Credits <= db::Currency()) throw web::UserError(Fx.GetStrE(2), Fx.GetStrA(2));
    CheckPaymentData(v, kind_.CardNeedsType);
    // CheckLimit or the write itself can still fail after this notice, so a caller must not take
    // kStageWriting to mean that the voucher is saved.
    Notify({BillId, v.Voucher_id, kind_.VoucherType, kStageWriting, v.Credits});
    CheckLimit(v, stored_);
}

// Reads the row afresh because CheckLimit may have changed it since beforePost took its copy. If
// SaveVoucher throws, the lines after it do not run, so a new voucher still counts as new and can
// be posted again.
void TVoucherForm::apply() {
    TVouchers v = CurrentVoucher();
    SaveVoucher(UniMainModule(), kind_, v, Settlement ? Settlement->Joined : TVoucherJoinedWork());
    // The number is taken from the record after the save and put in the row and in VoucherId,
    // which printing and cancelling rely on.
    db.setField("Voucher_id", v.Voucher_id);
    VoucherId = v.Voucher_id;
    stored_ = v;
    justSaved_ = true;
}

void TVoucherForm::AfterSave(const TVouchers& v) {
    if (v.Bill_id > db::Currency()) {
        try {
            // The board is searched by whole bill number, while a currency value counts in
            // fractions of kScale: bill 57 is held as 57 times kScale units, and the division
            // gives 57 back. Reservations, with their negative numbers, skip this block.
            if (TBoardTile* tile = BoardFindBill(v.Bill_id.units() / db::Currency::kScale)) {
                const int entry = tile->IndexOfBill(v.Bill_id);
                // A negative index means the tile does not hold this bill, so there is nothing to
                // recalculate.
                if (entry >= 0) {
                    tile->CalcRentTotals(entry);
                    tile->SaveUnitInfo();
                }
            }
        } catch (const std::exception&) {
            // The voucher is saved; the tile follows with the board's next refresh.
        }
    }
    // It is one or the other: a caller that sets OnResult gets the result and no receipt is
    // printed from here.
    if (OnResult)
        Notify({BillId, v.Voucher_id, kind_.VoucherType, kStageWritten, v.Credits});
    else
        PrintSavedReceipt(v.Voucher_id, [&] { PrintReceipt(v.Voucher_id, false); });
}

void TVoucherForm::afterCancel() {
    RefreshDateLabels();
    // btnCloseClick finishes the close itself. Without this test, closing a new voucher would run
    // cancelNew twice.
    if (closing_) return;
    // Cancelling changes to a saved voucher keeps the form open, with the payment boxes set back
    // to the restored pay method. Only a new voucher goes on to close.
    if (VoucherId != 0) {
        Field_Change();
        return;
    }
    cancelNew();
}

void TVoucherForm::cancelNew() {
    CancelledNew();
    close(web::mrCancel);
}

// settleChanges is asked only when something was changed. If it returns false the form stays open;
// if the form is no longer showing afterwards, the save or the drop has already closed it and
// nothing is left to do.
void TVoucherForm::btnCloseClick() {
    // What the user typed is saved or dropped only as the user answers; a save closes the form, and
    // so does the drop of a new voucher.
    if (db.modified() && (!settleChanges() || !showing())) return;
    // A voucher that was never written is not reported as saved: its close is its cancel.
    if (db.active() && db.state() == web::DataState::Insert) {
        // The flag silences afterCancel during this cancel, so CancelledNew and the close run
        // once, from the call below.
        closing_ = true;
        db.cancel();
        closing_ = false;
        cancelNew();
        return;
    }
    // A saved voucher still in edit is put back before the form closes. CancelledNew is not
    // called, since the voucher itself remains.
    if (db.editing()) {
        closing_ = true;
        db.cancel();
        closing_ = false;
    }
    close(web::mrCancel);
}
