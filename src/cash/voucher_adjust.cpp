/*
 * Fills and checks a voucher that levels the balance of a bill or of a reservation's advance. The
 * sign of BillId steers the whole form: Balance picks its source by it, LoadAdjust decides which
 * edits are open, and NewRecordDefaults turns the balance into a proposed debit or credit.
 * OpenVoucherAdjust must therefore set the ids before it calls LoadAdjust.
 */
#include "cash/voucher_adjust.h"

#include "cash/cash_helpers.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/bill_figures.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"

// From the catalogue the form starts a new voucher, id 0, for the bill that cash::anyOpenBill
// gives.
VW_CATALOGUE_FORM(TVoucherAdjust, [] { OpenVoucherAdjust(0, cash::anyOpenBill()); });

TVoucherAdjust::TVoucherAdjust() : TVoucherForm(kAdjustVoucher) {
    using web::tr;
    Fx = Tx60MsgHolder(
        "Fx", "VoucherAdjust",
        {{1, "This record is deleted", "هذا السجل ملغي"},
         {2, "Please enter debits or credits correctly but not both of them.",
          "من فضلك أدخل المبلغ المدين أو الدائن بصورة صحيحة وليس الإثنين معاً."},
         {3, "Money paid must not exceeds @.", "المبلغ المسدد لايجب أن يتعدى @."},
         {4, "Please enter credit card information correctly.", "من فضلك أدخل بيانات بطاقة الإئتمان بصورة صحيحة."},
         {5, "Please enter all cheque information correctly.", "من فضلك أدخل كل بيانات الشيك بصورة صحيحة."},
         {6, "Invalid date.", "تاريخ السند غير صحيح."},
         {7, "Reservation :", "رقم الحجز :"},
         {8, "Adjust Credits for reservation number @. ", "تسوية الدفعة المقدمة للحجز رقم @."},
         {9, "Name_e", "Name_a"}});
    SetupForm(*this, {&Fx});
    setCaption(tr("  Adjustment", "سند تسوية"));
    xDebits.setLabel(tr("Debits", "مدين")).setMoney().setDecimals(2).setWidth(150);
    xCredits.setLabel(tr("Credits", "دائن"));
    // Nothing is paid: no pay method, cheque or card, and the receipt has no design of its own here.
    xPayMethod.setVisible(false);
    PCheque.setVisible(false);
    PCheckDate.setVisible(false);
    btnDesign.setVisible(false);
    setSize(640, 420);
}

bool TVoucherAdjust::HasRight(const char* action) const {
    return UniMainModule().CheckPermission(kVoucherAdjustScreen, action);
}

// A bill with Credits 500 and Total_cost 420 gives 80, and a missing figure counts as 0. A
// reservation comes in negated, so BillId -17 is looked up as reservation 17.
db::Currency TVoucherAdjust::Balance() const {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    if (BillId > db::Currency())
        return MainDLookup(m, "Bills_a", "COALESCE(Credits, 0) - COALESCE(Total_cost, 0)",
                           "Hotel_id = ? AND Bill_id = ?", {hotel, BillId})
            .toCurrency();
    return CalcReservationVoucherCredits(m, hotel, -BillId);
}

void TVoucherAdjust::LoadAdjust() {
    LoadVoucher();
    // The load can end without an open record; the amount edits have nothing to bind to then.
    if (!db.active()) return;
    xCredits.bind(db, "Credits");
    xDebits.bind(db, "Debits");
    // The cashier sets the adjustment's time, as its date; a reservation's adjustment keeps both.
    SetEditsEnabled({&xDebits, &zVoucherTime}, BillId > db::Currency());
}

void TVoucherAdjust::NewRecordDefaults() {
    // A balance of 80 proposes Debits 80, which lowers the bill's Credits to its cost; -120
    // proposes Credits 120. A balance of 0 leaves both at 0, which CheckLimit refuses.
    const db::Currency balance = Balance();
    const bool held = balance > db::Currency();
    db.setField("Debits", held ? balance : db::Currency());
    db.setField("Credits", held ? db::Currency() : -balance);
    if (BillId < db::Currency()) db.setField("Remarks", ReplaceText(Fx.GetItem(8), "@", (-BillId).toString()));
}

void TVoucherAdjust::CheckLimit(const TVouchers&, const std::optional<TVouchers>&) {
    // Both columns are read from the record because TVouchers holds a single amount and could not
    // show that both were filled. A negative amount fails too, since neither side is then positive
    // with the other at 0.
    const db::Currency debits = FieldAsCurrSafe(db.field("Debits"));
    const db::Currency credits = FieldAsCurrSafe(db.field("Credits"));
    const db::Currency zero;
    const bool one = (debits > zero && credits == zero) || (credits > zero && debits == zero);
    if (!one) throw web::UserError(Fx.GetStrE(2), Fx.GetStrA(2));
}

void TVoucherAdjust::AfterSave(const TVouchers& v) {
    PrintSavedVoucher(Kind().VoucherType, v.Voucher_id);
}

void OpenVoucherAdjust(int VoucherId, db::Currency BillId, std::function<void(int result)> OnClosed) {
    TUniMainModule* m = TryUniMainModule();
    // This return comes before a form exists, so OnClosed is not called.
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0 || !m->CheckPermission(kVoucherAdjustScreen, kActionOpen)) return;
    if (BillId == db::Currency())
        throw web::UserError("Invoice number must be specified.", "يجب تحديد رقم عقد الإيجار.");
    auto& f = web::create<TVoucherAdjust>();
    f.bindScreen(kVoucherAdjustScreen);
    f.VoucherId = VoucherId;
    f.BillId = BillId;
    f.LoadAdjust();
    f.showModal(std::move(OnClosed));
}
