/*
 * Takes a guest's payment for a bill or a reservation and keeps it within what may still be
 * collected. NewRecordDefaults proposes an amount and CheckLimit sets the ceiling; both prefer the
 * amount of a Settlement, when there is one, to the stored figures. OpenVoucherCollect has to set
 * BillId and Settlement before LoadVoucher, as the defaults of a new record are taken from them. A
 * caller can learn the outcome through OnResult as well as through the closing of the form.
 */
#include "cash/voucher_collect.h"

#include "cash/cash_helpers.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/bill_figures.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"

namespace {

// OpenVoucherCollect and HasRight share this key, so opening the form and acting in it are ruled
// by the rights of one screen.
constexpr const char* kCollectScreen = "Voucher_Collect";

}  // namespace

VW_CATALOGUE_FORM(TVoucherCollect, [] { OpenVoucherCollect({}, 0, cash::anyOpenBill(), {}); });

TVoucherCollect::TVoucherCollect() : TVoucherForm(kCollectVoucher) {
    Fx = Tx60MsgHolder(
        "Fx", "VoucherCollect",
        {{1, "This record is deleted", "هذا السجل ملغي"},
         {2, "Incorrect amount of money.", "المبلغ المسدد غير صحيح."},
         {3, "Paid in advance for reservation number @. ", "دفعة تحت الحساب للحجز رقم @."},
         {4, "Please enter credit card information correctly.", "من فضلك أدخل بيانات بطاقة الإئتمان بصورة صحيحة."},
         {5, "Please enter all cheque information correctly.", "من فضلك أدخل كل بيانات الشيك بصورة صحيحة."},
         {6, "Cannot do checkout with remaining dues on customer ",
          "لا يمكن مغادرة العميل مع وجود مستحقات متبقية عليه"},
         {7, "Reservation :", "رقم الحجز :"},
         {8, "Voucher Collect", "سند قبض"},
         {9, "Insurance Collect", "تحصيل قيمة التأمين"},
         {10, "Insurance Value", "قيمة التأمين"},
         {11, "You have no Voucher collect permission.", "ليس لديك صلاحية إصدار- تعديل سند قبض."},
         {12, "Invalid date.", "تاريخ السند غير صحيح."},
         {13, "Please check [link to accounts] options",
          "من فضلك راجع (خيارات الربط بالمحاسبة) في شاشة خيارات التشغيل"},
         {14, "Name_e", "Name_a"},
         {15, "Money paid must not exceeds @.", "المبلغ المسدد لايجب أن يتعدى @."},
         {16, "Customer balance is @, so you cannot outlay more money for this bill.",
          "العميل مدين بمبلغ @ ,ولا يمكن صرف مبالغ أخرى لهذه الفاتورة."}});
    SetupForm(*this, {&Fx});
    setCaption(Fx.GetItem(8));
}

bool TVoucherCollect::HasRight(const char* action) const {
    return UniMainModule().CheckPermission(kCollectScreen, action);
}

web::UserError TVoucherCollect::RefusalText() const {
    return web::UserError(Fx.GetStrE(11), Fx.GetStrA(11));
}

// A bill with Total_cost 900 and Credits 650 gives 250, and an overpaid bill gives a negative
// figure. For a reservation this is the advance stored on it, not the price of the stay.
db::Currency TVoucherCollect::Dues() const {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    if (BillId > db::Currency())
        return MainDLookup(m, "Bills_a", "COALESCE(Total_cost, 0) - COALESCE(Credits, 0)",
                           "Hotel_id = ? AND Bill_id = ?", {hotel, BillId})
            .toCurrency();
    return MainDLookup(m, "Reservations", "Credits", "Hotel_id = ? AND Trans_id = ?", {hotel, -BillId}).toCurrency();
}

void TVoucherCollect::NewRecordDefaults() {
    const db::Currency dues = Settlement ? Settlement->Amount : Dues();
    // Nothing negative is proposed: an overpaid bill starts at 0, and SaveVoucher accepts only an
    // amount above that.
    db.setField("Credits", dues < db::Currency() ? db::Currency() : dues);
    if (BillId < db::Currency()) db.setField("Remarks", ReplaceText(Fx.GetItem(3), "@", (-BillId).toString()));
}

void TVoucherCollect::CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    db::Currency limit;
    if (Settlement) {
        limit = Settlement->Amount;
    } else if (BillId > db::Currency()) {
        limit = Dues();
    } else {
        const db::Variant rate =
            MainDLookup(m, "Reservations", "Rate", "Hotel_id = ? AND Trans_id = ?", {hotel, -BillId});
        const db::Variant freq =
            MainDLookup(m, "Reservations", "Freq", "Hotel_id = ? AND Trans_id = ?", {hotel, -BillId});
        // A reservation is limited by its full price, not by the advance that Dues proposes. Rate
        // 200 times Freq 3 is 600; with 450 already credited, 150 may still be paid.
        limit = rate.toCurrency() * freq.toInt() - CalcReservationVoucherCredits(m, hotel, -BillId);
    }
    // The stored figures still count the edited voucher's old amount as paid.
    if (stored && !stored->Deleted) limit += stored->Credits;
    if (v.Credits <= limit) return;
    // A limit of 0 or more is named as the ceiling. A negative one selects the other text and is
    // shown without its sign, -40 as 40.
    if (limit >= db::Currency())
        throw web::UserError(ReplaceText(Fx.GetStrE(15), "@", web::fmt::moneyText(limit)),
                             ReplaceText(Fx.GetStrA(15), "@", web::fmt::moneyText(limit)));
    throw web::UserError(ReplaceText(Fx.GetStrE(16), "@", web::fmt::moneyText(-limit)),
                         ReplaceText(Fx.GetStrA(16), "@", web::fmt::moneyText(-limit)));
}

void TVoucherCollect::CancelledNew() {
    TUniMainModule& m = UniMainModule();
    // Giving up a new voucher of a reservation clears the advance stored there, so Dues will give
    // 0 for it afterwards. A bill's figures stay untouched and only the listener is told.
    if (BillId < db::Currency())
        MainExec(m, "UPDATE Reservations SET Credits = 0 WHERE Hotel_id = ? AND Trans_id = ?",
                 {m.CurrentHotelID, -BillId});
    else
        Notify({0, -1, 0, kStageRefused, 0});
}

void OpenVoucherCollect(std::function<void(int result)> Callback, int VoucherId, db::Currency BillId,
                        TVoucherResultMethod OnResult, std::optional<TVoucherSettlement> Settlement) {
    TUniMainModule* m = TryUniMainModule();
    // No form exists at this point, so a refusal is answered through OnResult alone and Callback
    // is not called.
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0 || !m->CheckPermission(kCollectScreen, kActionOpen)) {
        web::showError(web::tr("You have no Voucher collect permission.", "ليس لديك صلاحية إصدار- تعديل سند قبض."));
        if (OnResult) OnResult({0, 3, 0, kStageRefused, 0});
        return;
    }
    if (BillId == db::Currency())
        throw web::UserError("Invoice number must be specified.", "يجب تحديد رقم عقد الإيجار.");
    auto& f = web::create<TVoucherCollect>();
    f.bindScreen(kCollectScreen);
    f.VoucherId = VoucherId;
    f.BillId = BillId;
    f.OnResult = std::move(OnResult);
    f.Settlement = std::move(Settlement);
    f.LoadVoucher();
    f.showModal(std::move(Callback));
}
