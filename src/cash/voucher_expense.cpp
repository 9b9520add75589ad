/*
 * Opens and saves a payment for an expense, on top of the shared outlay form.
 * OpenVoucherExpenceOutlay checks the right, the bill and the number, sets the form's public
 * fields and then calls LoadExpense, which fills the type list, lets LoadVoucher open the row and
 * binds the type box to it. On save, the base form's checks reach CheckLimit, which turns the
 * chosen type into the Remarks text before the outlay's own limit runs. The menu item and the
 * catalogue entry both go through the same opener.
 */
#include "cash/voucher_expense.h"

#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "reports/expense_receipt.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

// Used by the opener's message and by RefusalText, so a refusal reads the same before the form is
// shown and on a later action in it.
constexpr const char* kNoExpenseRightE = "You have no Voucher Expence Outlay permission.";
constexpr const char* kNoExpenseRightA = "ليس لديك صلاحية إصدار - تعديل سند مصروفات";

// The collection voucher's key: one permission entry governs both screens.
constexpr const char* kExpenseScreen = "Voucher_Collect";

bool ExpenseVoucherPermitted(TUniMainModule& m, const char* action) {
    return m.CheckPermission(kExpenseScreen, action);
}

}  // namespace

// No bill is given here, so the highest Bill_id not checked out stands in; a zero result is
// refused by the opener.
VW_CATALOGUE_FORM(TVoucherExpenceOutlay, [] {
    TUniMainModule* m = TryUniMainModule();
    if (!m) return;
    // The newest open bill of the hotel.
    OpenVoucherExpenceOutlay(
        0, {},
        MainDMax(*m, "Bills_a", "Bill_id", "Hotel_id = ? AND Checked_out = 0", {m->CurrentHotelID}).toCurrency());
});

TVoucherExpenceOutlay::TVoucherExpenceOutlay() : TVoucherOutlay(kExpenseVoucher) {
    using web::tr;
    setCaption(tr("Expences  Debits advise", "سند مصروفات"));
    xExpenseType.setLabel(tr("Expense type :", "نوع المصروفات :")).setFlex(1);
    // The expense type's name is the remark; it is written on save.
    xRemarks.setReadOnly(true);
}

bool TVoucherExpenceOutlay::HasRight(const char* action) const {
    return ExpenseVoucherPermitted(UniMainModule(), action);
}

web::UserError TVoucherExpenceOutlay::RefusalText() const {
    return web::UserError(kNoExpenseRightE, kNoExpenseRightA);
}

// The order matters: LoadVoucher opens db, and the type box can be bound only after that.
void TVoucherExpenceOutlay::LoadExpense() {
    TUniMainModule& m = UniMainModule();
    std::vector<std::pair<db::Variant, std::string>> items;
    // Columns are read by position: code, Arabic name, other name. If the query cannot be opened,
    // the list stays empty and the form still opens.
    if (std::optional<db::Recordset> rs = OpenMainRecordset(
            m, "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = ? ORDER BY Item_Id",
            {m.CurrentHotelID, kExpenseTypesListId})) {
        const bool arabic = SessionIsRTL();
        for (const auto& row : rs->rows()) items.emplace_back(row.at(0), (arabic ? row.at(1) : row.at(2)).toString());
    }
    xExpenseType.setItems(std::move(items));
    LoadVoucher();
    // LoadVoucher can return without an open row, for instance after showing an error; there is
    // then nothing to bind.
    if (db.active()) xExpenseType.bind(db, "ExpenseType");
}

// Type 0 means none chosen yet. CheckLimit refuses it, so a new voucher cannot be saved until the
// user picks a type.
void TVoucherExpenceOutlay::NewRecordDefaults() {
    TVoucherOutlay::NewRecordDefaults();
    db.setField("ExpenseType", 0);
}

// Runs from the base form's beforePost. The record v was read before Remarks is set here, so it
// lacks the new text; apply reads the row again and writes it.
void TVoucherExpenceOutlay::CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) {
    TUniMainModule& m = UniMainModule();
    // The type is the list item's own id: its place in the list moves as items are added or removed.
    const int type = FieldAsIntSafe(db.field("ExpenseType"));
    std::optional<db::Recordset> item;
    if (type > 0)
        item =
            OpenMainRecordset(m, "SELECT Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = ? AND Item_Id = ?",
                              {m.CurrentHotelID, kExpenseTypesListId, type});
    // No type, a failed query and a type since removed from the list all end here, so an old
    // voucher with a removed type needs a new one before it can be saved again.
    if (!item || item->empty()) throw web::UserError("Invalid expence type.", "نوع المصروفات غير صحيح.");
    // The name is stored in the language of the session that saves, so a later save in the other
    // language rewrites it.
    db.setField("Remarks", FieldAsTextSafe2(item->field(SessionIsRTL() ? "Name_a" : "Name_e")));
    TVoucherOutlay::CheckLimit(v, stored);
}

void TVoucherExpenceOutlay::PrintReceipt(int voucherId, bool design) const {
    PrintRep465(voucherId, design);
}

void OpenVoucherExpenceOutlay(int VoucherId, TVoucherResultMethod OnResult, db::Currency BillId) {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0 || !ExpenseVoucherPermitted(*m, kActionOpen)) {
        web::showError(web::tr(kNoExpenseRightE, kNoExpenseRightA));
        return;
    }
    // Only zero is refused: a negative number is a reservation. For an existing voucher,
    // LoadVoucher later replaces this value with the row's own bill.
    if (BillId == db::Currency())
        throw web::UserError("Invoice number must be specified.", "يجب تحديد رقم عقد الإيجار.");
    // An outlay without an expense type shares the numbers but is not this form's to edit.
    if (VoucherId != 0 &&
        MainDCount(*m, "Vouchers", "Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ? AND ExpenseType > 0",
                   {m->CurrentHotelID, kExpenseVoucher.VoucherType, VoucherId}) == 0)
        throw web::UserError(kVoucherNotFoundE, kVoucherNotFoundA);
    // VoucherId and BillId must be set before LoadExpense, because loading and the new row's
    // defaults read them.
    auto& f = web::create<TVoucherExpenceOutlay>();
    f.bindScreen(kExpenseScreen);
    f.VoucherId = VoucherId;
    f.BillId = BillId;
    f.OnResult = std::move(OnResult);
    f.LoadExpense();
    f.showModal({});
}

// The menu passes voucher 0 and no callback, so it starts a new voucher whose receipt is printed
// after the save.
void RegisterVoucherExpenseForms() {
    SetMenuBillOpener("mVoucherExpenseOutlay", [](db::Currency bill) { OpenVoucherExpenceOutlay(0, {}, bill); });
}
