#include "cash/cash_vouchers.h"

#include "platform/web/web.h"

namespace {
void notBuilt() {
    web::showMessage(web::tr("This part of the program is not available yet.", "هذا الجزء من البرنامج غير متاح بعد."));
}
}  // namespace

void OpenCashDeposit(int, std::function<void()>) {
    notBuilt();
}
void OpenCashDraw(int, std::function<void()>) {
    notBuilt();
}
void OpenChequeDraw(int, std::function<void()>) {
    notBuilt();
}
void OpenCreditCardDraw(int, std::function<void()>) {
    notBuilt();
}
void OpenCashInsuranceDeposit(int, std::function<void()>) {
    notBuilt();
}
void OpenCashInsuranceDraw(int, std::function<void()>) {
    notBuilt();
}
void OpenCashDrawExpences(int, std::function<void()>) {
    notBuilt();
}

void RegisterCashVoucherForms() {}
