/*
 * Asks how an amount is paid and returns the answer in a TVouchers record; the dialog itself
 * writes nothing to the database. The chosen pay method decides which edits are open, a picked
 * cheque date is held in two fields until Ok, and btnOkClick merges everything into Voucher. The
 * callback receives the dialog together with its result and can read Voucher from there.
 */
#include "cash/voucher_cri.h"

#include "cash/voucher_book.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "session/main_module.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"

VW_CATALOGUE_FORM(TVoucherCri, [] { OpenVoucherCri(TVouchers{}, {}); });

TVoucherCri::TVoucherCri() {
    using web::tr;
    setCaption(tr("Voucher Cri", "بيانات السداد"));
    setSize(480, 530);
    setLayout(web::Layout::Column, 8, 10);
    xPayMethod.setLabel(tr("Pay method :", "طريقة السداد :"));
    xCheck_id.setLabel(tr("Cheque/card no.:", "رقم البطاقة/الشيك :")).setMaxLength(20);
    PCheckDate.setLayout(web::Layout::Row, 6);
    xCheck_date.setLabel(tr("Maturity date :", "تاريخ الإستحقاق :")).setMaxLength(10).setReadOnly(true).setFlex(1);
    btn_Check_date.setCaption("...");
    cmdb_Cardtype.setLabel(tr("Card type :", "نوع البطاقة :"));
    cmdb_Bank.setLabel(tr("Bank name:", "إسم البنك"));
    xPayedAmount.setLabel(tr("Payed Amount :", "المبلغ المسدد :")).setMoney();
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true).setWidth(90);
    SetupForm(*this);

    TUniMainModule* m = TryUniMainModule();
    // Without a signed-in user the dialog closes before its lists are filled or its handlers
    // attached.
    if (!m || m->CurrentUserID() == 0) {
        close(web::mrCancel);
        return;
    }
    const int hotel = m->CurrentHotelID;
    FillComboFromSqlLang(xPayMethod,
                         "SELECT Pay_method, Name_a, Name_e FROM PayMethods WHERE Pay_method IN (0, 1, 2) "
                         "ORDER BY Pay_method",
                         "Pay_method", "Name_a", "Name_e", false);
    FillComboFromSqlLang(cmdb_Bank, "SELECT Bank_id, name_a, name_e FROM Banks WHERE Hotel_id = ? ORDER BY Bank_id",
                         "Bank_id", "name_a", "name_e", false, {hotel});
    FillComboFromSqlLang(
        cmdb_Cardtype, "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = 6 ORDER BY Item_Id",
        "Item_Id", "Name_a", "Name_e", false, {hotel});
    xPayMethod.setItemIndex(0);
    xPayedAmount.setValue(Voucher.Credits);
    // The change handler is attached further down, so selecting the first item has to be followed
    // by this direct call, or the edits would not match the method shown at the start.
    xPayMethodChange();

    xPayMethod.onChange = [this] { xPayMethodChange(); };
    btn_Check_date.onClick = [this] { btnCheckDateClick(); };
    btnOk.onClick = [this] { btnOkClick(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
}

void TVoucherCri::xPayMethodChange() {
    // The codes are the text forms of kPayCheque and kPayCard. The number edit serves both
    // methods, the date and bank only a cheque, the card type only a card.
    const std::string code = ComboSelectedCode(xPayMethod);
    const bool cheque = code == "1";
    const bool card = code == "2";
    SetEditsEnabled({&xCheck_id}, cheque || card);
    SetEditsEnabled({&btn_Check_date, &cmdb_Bank}, cheque);
    xCheck_date.setEnabled(cheque);
    SetEditsEnabled({&cmdb_Cardtype}, card);
}

void TVoucherCri::btnCheckDateClick() {
    PickDateFromCalendar(
        [this](TTUniFormCalendar& c, int result) {
            // The calendar may answer after this dialog has gone, hence the test of showing(). A
            // cancelled or empty choice keeps the date picked before.
            if (result != web::mrOk || c.SelectedDate == 0 || !showing()) return;
            pickedDate_ = c.SelectedDate;
            pickedDateH_ = SwitchCalendarDate(c.SelectedDate);
            // The text is for display only; btnOkClick takes the date from the two fields set
            // above and does not parse the edit.
            xCheck_date.setText(DateIntToDashText(pickedDate_, SessionIsRTL()));
        },
        false);
}

void TVoucherCri::btnOkClick() {
    // The edits go into a copy, so a refusal below leaves Voucher as it was and the dialog open.
    TVouchers v = Voucher;
    v.Hotel_id = UniMainModule().CurrentHotelID;
    v.Pay_method = VarAsIntSafe(ComboSelectedCode(xPayMethod));
    // Text that is no amount pays nothing: the rent form then keeps its own amount.
    v.Credits = xPayedAmount.currency();
    v.Check_id = xCheck_id.text();
    v.Bank_id = VarAsIntSafe(ComboSelectedCode(cmdb_Bank));
    v.Card_type = VarAsIntSafe(ComboSelectedCode(cmdb_Cardtype));
    // When no date was picked, the one that came in with the voucher is kept.
    if (pickedDate_ != 0) {
        v.Check_date = pickedDate_;
        v.Check_dateH = pickedDateH_;
    }
    // An amount of 0 is accepted, and the payment data are then not checked: a cheque without a
    // number passes if it pays nothing.
    if (v.Credits < db::Currency()) throw web::UserError("Incorrect amount of money.", "المبلغ المسدد غير صحيح.");
    // The rent form writes its voucher from this record: a cheque or card payment needs its data here.
    if (v.Credits > db::Currency()) CheckPaymentData(v);
    Voucher = v;
    close(web::mrOk);
}

bool OpenVoucherCri(const TVouchers& voucher, std::function<void(TVoucherCri& dialog, int result)> callback) {
    auto& f = web::create<TVoucherCri>();
    f.Voucher = voucher;
    // The constructor filled this edit from a Voucher that was still empty, so the amount must be
    // set again once the caller's record is in place.
    f.xPayedAmount.setValue(voucher.Credits);
    web::showModal(f, std::move(callback));
    // The returned value says nothing about the outcome, which arrives through the callback.
    return false;
}
