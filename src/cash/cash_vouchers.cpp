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

using Op = TCashBalanceOp;
using Limit = TCashBoxLimit;

// Cash into the normal box; the hotel's cash goes up with it.
constexpr TCashBoxVoucher kCashDepositVoucher{
    .VoucherType = 3,
    .JournalTag = "Cash_Deposit",
    .CaptionE = "Cash deposit",
    .CaptionA = "إيداع نقدي بالصندوق",
    .AmountField = "Credits",
    .Balance = Op::CashAmount,
    .Limit = Limit::CashBook,
    .HotelCashLedger = true,
};
constexpr TCashBoxVoucher kCashDrawVoucher{
    .VoucherType = 4,
    .JournalTag = "Cash_Draw",
    .CaptionE = "Cash draw",
    .CaptionA = "سحب نقدي من الصندوق",
    .AmountField = "Debits",
    .Balance = Op::CashAmount,
    .Limit = Limit::CashBook,
    .WholeBalanceRule = true,
    .Truncated = true,
    .HotelCashLedger = true,
};
// Cheques leave the box for the bank; the hotel's cash ledger holds cash only.
constexpr TCashBoxVoucher kChequeDrawVoucher{
    .VoucherType = 9,
    .JournalTag = "Cheque_Draw",
    .CaptionE = "Cheque draw",
    .CaptionA = "سحب شيك من الصندوق",
    .AmountField = "Debits",
    .PayMethod = 1,
    .Balance = Op::CheckAmount,
    .Limit = Limit::Balance,
    .ShortE = "Not enough cheque to draw.",
    .ShortA = "رصيد المستخدم في الصندوق لا يكفي لسحب هذا الشيك.",
    .WholeBalanceRule = true,
    .Truncated = true,
};
constexpr TCashBoxVoucher kCreditCardDrawVoucher{
    .VoucherType = 10,
    .JournalTag = "CreditCard_Draw",
    .CaptionE = "Credit Card draw",
    .CaptionA = "سند سحب كارت إئتمان",
    .AmountField = "Debits",
    .PayMethod = 2,
    .Balance = Op::CreditCardAmount,
    .Limit = Limit::Balance,
    .ShortE = "Not enough credit card to draw.",
    .ShortA = "رصيد المستخدم في الصندوق لا يكفي لسحب كارت الإئتمان.",
    .WholeBalanceRule = true,
};
constexpr TCashBoxVoucher kInsuranceDepositVoucher{
    .VoucherType = 7,
    .JournalTag = "Cash_Insurance_Deposit",
    .CaptionE = "Insurance Cash Deposit",
    .CaptionA = "إيداع نقدى بصندوق التأمين",
    .AmountField = "Credits",
    .Balance = Op::CashInsuranceAmount,
    .Limit = Limit::InsuranceBook,
};
constexpr TCashBoxVoucher kInsuranceDrawVoucher{
    .VoucherType = 8,
    .JournalTag = "Cash_Insurance_Draw",
    .CaptionE = "Insurance Cash Draw",
    .CaptionA = "سحب نقدى من صندوق التأمين",
    .AmountField = "Debits",
    .Balance = Op::CashInsuranceAmount,
    .Limit = Limit::InsuranceBook,
    .WholeBalanceRule = true,
};
constexpr TCashBoxVoucher kExpenseDrawVoucher{
    .VoucherType = 4,
    .JournalTag = "Cash_Expence_Draw",
    .CaptionE = "Cash draw - Expenses",
    .CaptionA = "سحب نقدي من الصندوق - مصروفات",
    .AmountField = "Debits",
    .Balance = Op::CashAmount,
    .Limit = Limit::CashBook,
    .WholeBalanceRule = true,
    .HotelCashLedger = true,
    .ExpenseType = true,
};

bool mayOpen() {
    TUniMainModule* m = TryUniMainModule();
    return m && m->LoggedIn && m->CurrentUserID() != 0;
}

template <class Form>
void openCashBoxVoucher(int VoucherId, std::function<void()> OnClosed) {
    auto& f = web::create<Form>();
    f.VoucherId = VoucherId;
    f.LoadVoucher();
    f.showModal([OnClosed = std::move(OnClosed)](int) {
        if (OnClosed) OnClosed();
    });
}

}  // namespace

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
bool TCashDrawExpences::CashBoxRight(const char* action) const {
    return UniMainModule().CheckPermission(kCreditCardDrawScreen, action);
}
void TCashDrawExpences::LoadLists() {
    TUniMainModule& m = UniMainModule();
    std::vector<std::pair<db::Variant, std::string>> items;
    if (std::optional<db::Recordset> rs = OpenMainRecordset(
            m, "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = ? ORDER BY Item_Id",
            {m.CurrentHotelID, kExpenseTypesList})) {
        const bool arabic = SessionIsRTL();
        for (const auto& row : rs->rows()) items.emplace_back(row.at(0), (arabic ? row.at(1) : row.at(2)).toString());
    }
    xExpenseType.setItems(std::move(items));
    xExpenseType.bind(db, "ExpenseType");
}

void OpenCashDeposit(int VoucherId, std::function<void()> OnClosed) {
    if (!mayOpen() || !UniMainModule().CheckPermission(kCashDepositScreen, kActionOpen)) return;
    openCashBoxVoucher<TCashDeposit>(VoucherId, std::move(OnClosed));
}
void OpenCashDraw(int VoucherId, std::function<void()> OnClosed) {
    if (!mayOpen() || !UniMainModule().CheckPermission(kCashDepositScreen, kActionOpen)) return;
    openCashBoxVoucher<TCashDraw>(VoucherId, std::move(OnClosed));
}
void OpenChequeDraw(int VoucherId, std::function<void()> OnClosed) {
    if (!mayOpen() || !UniMainModule().CheckPermission(kChequeDrawScreen, kActionOpen)) return;
    openCashBoxVoucher<TChequeDraw>(VoucherId, std::move(OnClosed));
}
void OpenCreditCardDraw(int VoucherId, std::function<void()> OnClosed) {
    if (!mayOpen() || !UniMainModule().CheckPermission(kCreditCardDrawScreen, kActionOpen)) return;
    openCashBoxVoucher<TCreditcardDraw>(VoucherId, std::move(OnClosed));
}
void OpenCashInsuranceDeposit(int VoucherId, std::function<void()> OnClosed) {
    if (!mayOpen() || !UniMainModule().CheckPermission(kInsuranceDepositScreen, kActionOpen)) return;
    openCashBoxVoucher<TCashInsuranceDeposit>(VoucherId, std::move(OnClosed));
}
void OpenCashInsuranceDraw(int VoucherId, std::function<void()> OnClosed) {
    if (!mayOpen() || !UniMainModule().CheckPermission(kInsuranceDrawScreen, kActionOpen)) return;
    openCashBoxVoucher<TCashInsuranceDraw>(VoucherId, std::move(OnClosed));
}
void OpenCashDrawExpences(int VoucherId, std::function<void()> OnClosed) {
    if (!mayOpen() || !UniMainModule().CheckPermission(kCreditCardDrawScreen, kActionOpen)) return;
    openCashBoxVoucher<TCashDrawExpences>(VoucherId, std::move(OnClosed));
}

void RegisterCashVoucherForms() {
    SetMenuOpener("mCashDeposit", [] { OpenCashDeposit(0); });
    SetMenuOpener("mCashDraw", [] { OpenCashDraw(0); });
    SetMenuOpener("mChequeDraw", [] { OpenChequeDraw(0); });
    SetMenuOpener("mCreditCardDraw", [] { OpenCreditCardDraw(0); });
    SetMenuOpener("mInsuranceCashDeposit", [] { OpenCashInsuranceDeposit(0); });
    SetMenuOpener("mInsuranceCashDraw", [] { OpenCashInsuranceDraw(0); });
    SetMenuOpener("mCashDrawExpenses", [] { OpenCashDrawExpences(0); });
}
