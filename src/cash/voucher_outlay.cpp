/*
 * Pays money back to a guest, taking it from a bill when BillId is positive and from a
 * reservation's advance when it is negative. One figure, the settlement's amount if there is one
 * and otherwise Refundable(), serves both as the proposal for a new voucher and as the ceiling
 * when it is checked. The opener must therefore set BillId and Settlement before it loads the
 * form.
 */
#include "cash/voucher_outlay.h"

#include "cash/cash_helpers.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/bill_figures.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"

namespace {

constexpr const char* kOutlayScreen = "Voucher_Outlay";

}  // namespace

VW_CATALOGUE_FORM(TVoucherOutlay, [] { OpenVoucherOutlay(0, cash::anyOpenBill(), {}); });

TVoucherOutlay::TVoucherOutlay(const TVoucherKind& kind) : TVoucherForm(kind) {
    // The methods fetch these texts by number: 3 and 8 for the limit, 9 for a refused right, 10
    // for an invalid date and 11 for the reservation remark. An @ is the place where an amount or
    // number is put in.
    Fx = Tx60MsgHolder(
        "Fx", "VoucherOutlay",
        {{1, "This record is deleted", "هذا السجل ملغي"},
         {2, "Incorrect amount of money.", "المبلغ المسدد غير صحيح."},
         {3, "Money paid must not exceeds @.", "المبلغ المسدد لايجب أن يتعدى @."},
         {4, "Please enter credit card information correctly.", "من فضلك أدخل بيانات بطاقة الإئتمان بصورة صحيحة."},
         {5, "Please enter all cheque information correctly.", "من فضلك أدخل كل بيانات الشيك بصورة صحيحة."},
         {6, "Reservation :", "رقم الحجز :"},
         {7, "Paid back credit value of reservation.", "إسترداد القيمة المدفوعة فى الحجز."},
         {8, "Customer balance is @, so you cannot outlay more money for this bill.",
          "العميل مدين بمبلغ @ ,ولا يمكن صرف مبالغ أخرى لهذه الفاتورة."},
         {9, "You have no Voucher Outlay permission.", "ليس لديك صلاحية إصدار - تعديل سند صرف"},
         {10, "Invalid date.", "تاريخ السند غير صحيح."},
         {11, "Paid back the credits reservation number @. ", "إستعادة مقدم الحجز رقم @."},
         {13, "Please check [link to accounts] options",
          "من فضلك راجع (خيارات الربط بالمحاسبة) في شاشة خيارات التشغيل"},
         {14, "Name_e", "Name_a"}});
    SetupForm(*this, {&Fx});
    setCaption(web::tr("  Debits advise", "سند صرف"));
}

bool TVoucherOutlay::HasRight(const char* action) const {
    return UniMainModule().CheckPermission(kOutlayScreen, action);
}

web::UserError TVoucherOutlay::RefusalText() const {
    return web::UserError(Fx.GetStrE(9), Fx.GetStrA(9));
}

// For a bill with credits of 800 and a cost of 650 the result is 150; if the cost is 900 it is
// -100, which means the guest still owes. Callers must expect a negative figure.
db::Currency TVoucherOutlay::Refundable() const {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    if (BillId > db::Currency())
        return MainDLookup(m, "Bills_a", "COALESCE(Credits, 0) - COALESCE(Total_cost, 0)",
                           "Hotel_id = ? AND Bill_id = ?", {hotel, BillId})
            .toCurrency();
    // Reservations carry their number negated, so -42 is looked up as 42. Zero would also end up
    // here, which is why the opener refuses it.
    return CalcReservationVoucherCredits(m, hotel, -BillId);
}

void TVoucherOutlay::NewRecordDefaults() {
    // A settlement's amount takes the place of the computed one. Either way a negative figure is
    // proposed as zero.
    const db::Currency back = Settlement ? Settlement->Amount : Refundable();
    db.setField("Debits", back < db::Currency() ? db::Currency() : back);
    if (BillId < db::Currency()) db.setField("Remarks", ReplaceText(Fx.GetItem(11), "@", (-BillId).toString()));
}

// With 150 still refundable and a stored voucher of 50 being edited, the limit is 150 + 50 = 200.
// A deleted stored voucher adds nothing.
void TVoucherOutlay::CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) {
    db::Currency limit = Settlement ? Settlement->Amount : Refundable();
    // The stored figures still count the edited voucher's old amount as paid back.
    if (stored && !stored->Deleted) limit += stored->Credits;
    if (v.Credits <= limit) return;
    // The sign of the limit picks the message. Zero or more names the highest amount allowed; a
    // limit of -75 means the guest owes, and the text shows 75 as the balance.
    if (limit >= db::Currency())
        throw web::UserError(ReplaceText(Fx.GetStrE(3), "@", web::fmt::moneyText(limit)),
                             ReplaceText(Fx.GetStrA(3), "@", web::fmt::moneyText(limit)));
    throw web::UserError(ReplaceText(Fx.GetStrE(8), "@", web::fmt::moneyText(-limit)),
                         ReplaceText(Fx.GetStrA(8), "@", web::fmt::moneyText(-limit)));
}

void TVoucherOutlay::CancelledNew() {
    Notify({0, -1, 1, kStageRefused, 0});
}

void OpenVoucherOutlay(int VoucherId, db::Currency BillId, TVoucherResultMethod OnResult,
                       std::optional<TVoucherSettlement> Settlement, std::function<void(int result)> OnClosed) {
    TUniMainModule* m = TryUniMainModule();
    // The null test comes first because the other conditions use m. Here a refused right is shown
    // to the user, unlike in the insurance vouchers, where the opener just returns.
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0 || !m->CheckPermission(kOutlayScreen, kActionOpen)) {
        web::showError(web::tr("You have no Voucher Outlay permission.", "ليس لديك صلاحية إصدار - تعديل سند صرف"));
        return;
    }
    if (BillId == db::Currency())
        throw web::UserError("Invoice number must be specified.", "يجب تحديد رقم عقد الإيجار.");
    auto& f = web::create<TVoucherOutlay>();
    f.bindScreen(kOutlayScreen);
    // All of these are set before LoadVoucher, since the proposal is worked out from BillId and
    // Settlement.
    f.VoucherId = VoucherId;
    f.BillId = BillId;
    f.OnResult = std::move(OnResult);
    f.Settlement = std::move(Settlement);
    f.LoadVoucher();
    f.showModal(std::move(OnClosed));
}
