/*
 * Gives each of the seven cashier's box vouchers its settings row, its permission screen and a way
 * to open it. The openers share one template that checks the session and the screen's open right,
 * loads the voucher, shows it modally and reports back through the caller's callback. Further
 * actions on the open form are judged by CashBoxRight. Opener and class name the screen
 * separately, so a change of screen must be made in both.
 */
#include "cash/cash_vouchers.h"

#include <utility>

#include "foundation/screen_registry.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

// The cash draw has no screen of its own: one right governs the deposit and the draw.
constexpr const char* kCashDepositScreen = "Cash_Deposit";
constexpr const char* kChequeDrawScreen = "Cheque_Draw";
// Also the expense draw's screen: one right governs both.
constexpr const char* kCreditCardDrawScreen = "CreditCard_Draw";
constexpr const char* kInsuranceDepositScreen = "Cash_Insurance_Deposit";
constexpr const char* kInsuranceDrawScreen = "Cash_Insurance_Draw";

// False without a session, before login and for user number 0; the null test has to come first
// because TryUniMainModule may yield no module.
bool mayOpen() {
    TUniMainModule* m = TryUniMainModule();
    return m && m->LoggedIn && m->CurrentUserID() != 0;
}

template <class Form>
void openCashBoxVoucher(const char* screenKey, int VoucherId, std::function<void()> OnClosed) {
    // The session test stays on the left, so a right is asked only for a known user. Either
    // failure returns silently, and OnClosed then does not run.
    if (!mayOpen() || !UniMainModule().CheckPermission(screenKey, kActionOpen)) return;
    auto& f = web::create<Form>();
    f.bindScreen(screenKey);
    // Must precede LoadVoucher, which reads it to choose between a new row (0) and a stored one.
    f.VoucherId = VoucherId;
    f.LoadVoucher();
    // Openers default OnClosed to an empty function, and calling an empty std::function throws,
    // hence the test inside. The modal result is ignored, so a cancelled form reports back too.
    f.showModal([OnClosed = std::move(OnClosed)](int) {
        if (OnClosed) OnClosed();
    });
}

}  // namespace

// The base keeps a reference to the settings row, not a copy, so a row must outlive its form; the
// header's constants have static lifetime.
TCashDeposit::TCashDeposit() : TCashVoucherForm(kCashDepositVoucher) {}
bool TCashDeposit::CashBoxRight(const char* action) const {
    return UniMainModule().CheckPermission(kCashDepositScreen, action);
}

TCashDraw::TCashDraw() : TCashVoucherForm(kCashDrawVoucher) {}
bool TCashDraw::CashBoxRight(const char* action) const {
    return UniMainModule().CheckPermission(kCashDepositScreen, action);
}

TChequeDraw::TChequeDraw() : TCashVoucherForm(kChequeDrawVoucher) {}
bool TChequeDraw::CashBoxRight(const char* action) const {
    return UniMainModule().CheckPermission(kChequeDrawScreen, action);
}

TCreditcardDraw::TCreditcardDraw() : TCashVoucherForm(kCreditCardDrawVoucher) {}
bool TCreditcardDraw::CashBoxRight(const char* action) const {
    return UniMainModule().CheckPermission(kCreditCardDrawScreen, action);
}

TCashInsuranceDeposit::TCashInsuranceDeposit() : TCashVoucherForm(kInsuranceDepositVoucher) {}
bool TCashInsuranceDeposit::CashBoxRight(const char* action) const {
    return UniMainModule().CheckPermission(kInsuranceDepositScreen, action);
}

TCashInsuranceDraw::TCashInsuranceDraw() : TCashVoucherForm(kInsuranceDrawVoucher) {}
bool TCashInsuranceDraw::CashBoxRight(const char* action) const {
    return UniMainModule().CheckPermission(kInsuranceDrawScreen, action);
}

TCashDrawExpences::TCashDrawExpences() : TCashVoucherForm(kExpenseDrawVoucher) {
    xExpenseType.setLabel(web::tr("Expense type :", "نوع المصروفات :")).setFlex(1);
    // The remarks are the expense type's name.
    xRemarks.setVisible(false);
}
// The voucher carries the cash draw's type 4, yet the cash deposit right that governs that draw
// has no say here.
bool TCashDrawExpences::CashBoxRight(const char* action) const {
    return UniMainModule().CheckPermission(kCreditCardDrawScreen, action);
}
void TCashDrawExpences::LoadLists() {
    TUniMainModule& m = UniMainModule();
    std::vector<std::pair<db::Variant, std::string>> items;
    if (std::optional<db::Recordset> rs = OpenMainRecordset(
            m, "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = ? ORDER BY Item_Id",
            {m.CurrentHotelID, kExpenseTypesList})) {
        // Columns are read by position: 0 is the stored id, 1 the Arabic name, 2 the English one.
        // A row with id 5 and English name Fuel shows as Fuel in a left-to-right session.
        const bool arabic = SessionIsRTL();
        for (const auto& row : rs->rows()) items.emplace_back(row.at(0), (arabic ? row.at(1) : row.at(2)).toString());
    }
    // Also reached after a failed query, with an empty list.
    xExpenseType.setItems(std::move(items));
    xExpenseType.bind(db, "ExpenseType");
}

void OpenCashDeposit(int VoucherId, std::function<void()> OnClosed) {
    openCashBoxVoucher<TCashDeposit>(kCashDepositScreen, VoucherId, std::move(OnClosed));
}
void OpenCashDraw(int VoucherId, std::function<void()> OnClosed) {
    openCashBoxVoucher<TCashDraw>(kCashDepositScreen, VoucherId, std::move(OnClosed));
}
void OpenChequeDraw(int VoucherId, std::function<void()> OnClosed) {
    openCashBoxVoucher<TChequeDraw>(kChequeDrawScreen, VoucherId, std::move(OnClosed));
}
void OpenCreditCardDraw(int VoucherId, std::function<void()> OnClosed) {
    openCashBoxVoucher<TCreditcardDraw>(kCreditCardDrawScreen, VoucherId, std::move(OnClosed));
}
void OpenCashInsuranceDeposit(int VoucherId, std::function<void()> OnClosed) {
    openCashBoxVoucher<TCashInsuranceDeposit>(kInsuranceDepositScreen, VoucherId, std::move(OnClosed));
}
void OpenCashInsuranceDraw(int VoucherId, std::function<void()> OnClosed) {
    openCashBoxVoucher<TCashInsuranceDraw>(kInsuranceDrawScreen, VoucherId, std::move(OnClosed));
}
void OpenCashDrawExpences(int VoucherId, std::function<void()> OnClosed) {
    openCashBoxVoucher<TCashDrawExpences>(kCreditCardDrawScreen, VoucherId, std::move(OnClosed));
}

// These menu items pass number 0 and no callback, so each starts a new voucher.
void RegisterCashVoucherForms() {
    SetMenuOpener("mCashDeposit", [] { OpenCashDeposit(0); });
    SetMenuOpener("mCashDraw", [] { OpenCashDraw(0); });
    SetMenuOpener("mChequeDraw", [] { OpenChequeDraw(0); });
    SetMenuOpener("mCreditCardDraw", [] { OpenCreditCardDraw(0); });
    SetMenuOpener("mInsuranceCashDeposit", [] { OpenCashInsuranceDeposit(0); });
    SetMenuOpener("mInsuranceCashDraw", [] { OpenCashInsuranceDraw(0); });
    SetMenuOpener("mCashDrawExpenses", [] { OpenCashDrawExpences(0); });
}
