/*
 * Handles the two deposit vouchers of a bill: one takes insurance money in, the other pays it
 * back. Each opener checks the session, the right to open and the bill number, then show() fills
 * in the form before loading it, because the balance is looked up by BillId. TVoucherInsurance
 * holds what both share: the deposit balance, the whole-amount rule and what follows a save. The
 * two derived forms turn the sign of that balance into opposite proposals, and only the refund
 * also uses it as a ceiling.
 */
#include "cash/voucher_insurance.h"

#include "cash/cash_helpers.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/balance_texts.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"

namespace {

// The same key is used for the rights check in the opener, for HasRight and for binding the form
// to its screen, so the three must stay in step.
constexpr const char* kInsuranceCollectScreen = "Voucher_Insur_Collect";
constexpr const char* kInsuranceOutlayScreen = "Voucher_Insur_Outlay";

// The column text goes into the query as it stands and may be a whole expression, as InsuranceHeld
// passes one. Give it constant text only; the hotel and bill travel as bound values.
db::Variant billColumn(TUniMainModule& m, const char* column, db::Currency bill) {
    return MainDLookup(m, "Bills_a", column, "Hotel_id = ? AND Bill_id = ?", {m.CurrentHotelID, bill});
}

// The newest open bill of the hotel that holds a deposit, for the form catalogue.
db::Currency anyInsuredBill() {
    // Without a session there is no hotel to search in, so the result is zero, the same value that
    // stands for no bill.
    TUniMainModule* m = TryUniMainModule();
    if (!m) return {};
    const db::Currency insured =
        MainDMax(*m, "Bills_a", "Bill_id", "Hotel_id = ? AND Checked_out = 0 AND InsuranceCredits > 0",
                 {m->CurrentHotelID})
            .toCurrency();
    // Zero means no open bill holds a deposit; the highest open bill number then serves instead.
    if (!insured.isZero()) return insured;
    return MainDMax(*m, "Bills_a", "Bill_id", "Hotel_id = ? AND Checked_out = 0", {m->CurrentHotelID}).toCurrency();
}

// A reservation ends the opener without a word, as a refused right does; a bill must be named.
bool isBill(db::Currency BillId) {
    // The sign decides: -12 is a reservation and returns false, 0 throws, 12 passes.
    if (BillId < db::Currency()) return false;
    if (BillId == db::Currency())
        throw web::UserError("Invoice number must be specified.", "يجب تحديد رقم عقد الإيجار.");
    return true;
}

// The voucher number, bill and callback are set before LoadVoucher, since the balance and the
// proposed amount depend on BillId. A null screenKey leaves the form without a bound screen, as
// the catalogue's refund does.
template <class Form>
void show(int VoucherId, db::Currency BillId, TInsuranceResultMethod OnResult, const char* screenKey = nullptr) {
    auto& f = web::create<Form>();
    if (screenKey) f.bindScreen(screenKey);
    f.VoucherId = VoucherId;
    f.BillId = BillId;
    f.OnInsurResult = std::move(OnResult);
    f.LoadVoucher();
    f.showModal({});
}

}  // namespace

TVoucherInsurance::TVoucherInsurance(const TVoucherKind& kind) : TVoucherForm(kind) {
    // Both vouchers use this box for the deposit balance that RefreshInfo writes into it, so the
    // label is set once here.
    xBill_dues.setLabel(web::tr("Insurance dues", "مستحقات التأمين"));
}

// Reads the stored bill, so an amount still being typed is not in it. Null columns count as zero.
// With credits of 500 and debits of 120 the result is 380; with 100 and 150 it is -50, meaning the
// damages exceed the deposit by 50.
db::Currency TVoucherInsurance::InsuranceHeld() const {
    return billColumn(UniMainModule(), "COALESCE(InsuranceCredits, 0) - COALESCE(InsuranceDebits, 0)", BillId)
        .toCurrency();
}

void TVoucherInsurance::RefreshInfo() {
    TVoucherForm::RefreshInfo();
    // With no voucher loaded the box is left as it is; with one loaded but no positive bill
    // number, the next line empties it.
    if (!db.active() || db.isEmpty()) return;
    xBill_dues.setText(BillId > db::Currency() ? InsuranceBalanceText(UniMainModule(), BillId) : std::string());
}

// Dividing the units by the scale drops the fraction, so the rebuilt amount equals the original
// only when it is whole: 12.50 becomes 12 and is refused, 12.00 passes. The stored voucher plays
// no part here.
void TVoucherInsurance::CheckLimit(const TVouchers& v, const std::optional<TVouchers>&) {
    if (v.Credits != db::Currency::fromInt(v.Credits.units() / db::Currency::kScale))
        throw web::UserError(Fx.GetStrE(2), Fx.GetStrA(2));
}

void TVoucherInsurance::AfterSave(const TVouchers& v) {
    // The figure is looked up again after the save, so the caller hears the bill's new total and
    // not the voucher's amount. The receipt comes second, so a callback that throws keeps it from
    // printing.
    if (OnInsurResult) OnInsurResult(billColumn(UniMainModule(), "InsuranceCredits", v.Bill_id));
    PrintSavedVoucher(Kind().VoucherType, v.Voucher_id);
}

TVoucherInsurCollect::TVoucherInsurCollect() : TVoucherInsurance(kInsurCollectVoucher) {
    // Texts are fetched by number, and the numbers differ between the two forms: an invalid date
    // is 3 here and 9 in the refund. Number 2 must mean the same in both, because the shared
    // CheckLimit asks for it.
    Fx = Tx60MsgHolder(
        "Fx", "VoucherInsurCollect",
        {{1, "This record is deleted", "هذا السجل ملغي"},
         {2, "Incorrect amount of money.", "المبلغ المسدد غير صحيح."},
         {3, "Invalid date.", "تاريخ السند غير صحيح."},
         {4, "Please enter credit card information correctly.", "من فضلك أدخل بيانات بطاقة الإئتمان بصورة صحيحة."},
         {5, "Please enter all cheque information correctly.", "من فضلك أدخل كل بيانات الشيك بصورة صحيحة."},
         {6, "Cannot do checkout with remaining dues on customer ",
          "لا يمكن مغادرة العميل مع وجود مستحقات متبقية عليه"},
         {9, "Insurance Collect", "تحصيل قيمة التأمين"},
         {10, "Insurance Value", "قيمة التأمين"},
         {13, "Please check [link to accounts] options",
          "من فضلك راجع (خيارات الربط بالمحاسبة) في شاشة خيارات التشغيل"},
         {14, "Name_e", "Name_a"}});
    SetupForm(*this, {&Fx});
    setCaption(Fx.GetItem(9));
    xCredits.setLabel(Fx.GetItem(10));
}

bool TVoucherInsurCollect::HasRight(const char* action) const {
    return UniMainModule().CheckPermission(kInsuranceCollectScreen, action);
}

void TVoucherInsurCollect::NewRecordDefaults() {
    // A deposit that should cover the damages charged beyond what is held.
    const db::Currency owed = -InsuranceHeld();
    // If 100 is held and 150 charged, InsuranceHeld gives -50 and 50 is proposed. A balance of
    // zero or more proposes zero, so the field never starts negative.
    db.setField("Credits", owed > db::Currency() ? owed : db::Currency());
}

TVoucherInsurOutlay::TVoucherInsurOutlay() : TVoucherInsurance(kInsurOutlayVoucher) {
    Fx = Tx60MsgHolder(
        "Fx", "VoucherInsurOutlay",
        {{1, "This record is deleted", "هذا السجل ملغي"},
         {2, "Incorrect amount of money.", "المبلغ المسدد غير صحيح."},
         {3, "Money paid must not exceeds @.", "المبلغ المسدد لايجب أن يتعدى @."},
         {4, "Please enter credit card information correctly.", "من فضلك أدخل بيانات بطاقة الإئتمان بصورة صحيحة."},
         {5, "Please enter all cheque information correctly.", "من فضلك أدخل كل بيانات الشيك بصورة صحيحة."},
         {6, "Reservation :", "رقم الحجز :"},
         {7, "Paid back credit value of reservation.", "إسترداد القيمة المدفوعة فى الحجز."},
         {8, "Customer balance is @, so you cannot outlay more money for this bill.",
          "العميل مدين بمبلغ @ ,ولا يمكن صرف مبالغ أخرى لهذه الفاتورة."},
         {9, "Invalid date.", "تاريخ السند غير صحيح."},
         {13, "Please check [link to accounts] options",
          "من فضلك راجع (خيارات الربط بالمحاسبة) في شاشة خيارات التشغيل"},
         {14, "Name_e", "Name_a"}});
    SetupForm(*this, {&Fx});
    setCaption(web::tr("  Insurance Debits advise", "سند صرف تأمين"));
    // A refund's time is the cashier's to set.
    zVoucherTime.setReadOnly(false);
}

bool TVoucherInsurOutlay::HasRight(const char* action) const {
    return UniMainModule().CheckPermission(kInsuranceOutlayScreen, action);
}

// The reverse of the collect form's proposal: a balance of 380 proposes 380, while a negative one,
// with damages above the deposit, proposes zero.
void TVoucherInsurOutlay::NewRecordDefaults() {
    const db::Currency held = InsuranceHeld();
    db.setField("Debits", held > db::Currency() ? held : db::Currency());
}

// The whole-amount rule runs first, then the ceiling. The amount is compared through Credits
// although this form edits the Debits field. Example: of a deposit of 500 with no damages, 200 was
// refunded, so 300 is held; editing that refund gives a limit of 300 + 200 = 500, and 501 is
// refused. A deleted stored voucher adds nothing.
void TVoucherInsurOutlay::CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) {
    TVoucherInsurance::CheckLimit(v, stored);
    db::Currency limit = InsuranceHeld();
    // The stored credits are already lowered by the edited refund's old amount.
    if (stored && !stored->Deleted) limit += stored->Credits;
    if (v.Credits <= limit) return;
    throw web::UserError(ReplaceText(Fx.GetStrE(3), "@", web::fmt::moneyText(limit)),
                         ReplaceText(Fx.GetStrA(3), "@", web::fmt::moneyText(limit)));
}

void OpenVoucherInsurCollect(int VoucherId, db::Currency BillId, TInsuranceResultMethod OnResult) {
    TUniMainModule* m = TryUniMainModule();
    // The order matters: the session is tested before m is used, and the bill number comes last,
    // so a user without the right is turned away silently and never sees the message about a
    // missing number.
    if (!cash::loggedIn(m) || !m->CheckPermission(kInsuranceCollectScreen, kActionOpen) || !isBill(BillId)) return;
    show<TVoucherInsurCollect>(VoucherId, BillId, std::move(OnResult), kInsuranceCollectScreen);
}

// Only InsuranceCredits is tested for a new refund, not the damages. A bill with 100 paid in and
// 100 charged therefore still opens, with zero as the proposal.
void OpenVoucherInsurOutlay(int VoucherId, db::Currency BillId, TInsuranceResultMethod OnResult) {
    TUniMainModule* m = TryUniMainModule();
    if (!cash::loggedIn(m) || !m->CheckPermission(kInsuranceOutlayScreen, kActionOpen) || !isBill(BillId)) return;
    // A refund already written is reopened even when it paid back the whole deposit.
    if (VoucherId == 0 && billColumn(*m, "InsuranceCredits", BillId).toCurrency() <= db::Currency())
        throw web::UserError("Sorry, This customer has no insurance credits.",
                             "عفوا - لا يوجد رصيد تأمينى لهذا النزيل");
    show<TVoucherInsurOutlay>(VoucherId, BillId, std::move(OnResult), kInsuranceOutlayScreen);
}

// The catalogue shows the refund's layout even on a bill that holds no deposit yet.
VW_CATALOGUE_FORM(TVoucherInsurCollect, [] { OpenVoucherInsurCollect(0, anyInsuredBill(), {}); });
VW_CATALOGUE_FORM(TVoucherInsurOutlay, [] { show<TVoucherInsurOutlay>(0, anyInsuredBill(), {}); });
