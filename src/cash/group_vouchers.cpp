#include "cash/group_vouchers.h"

#include "platform/web/web.h"

namespace {
void notBuilt() {
    web::showMessage(web::tr("This part of the program is not available yet.", "هذا الجزء من البرنامج غير متاح بعد."));
}
}  // namespace

void OpenGrVoucherCollect(TGrVoucherCallback, const std::vector<db::Currency>&, std::int64_t, std::int64_t,
                          std::int64_t, std::int64_t) {
    notBuilt();
}

void OpenGrVouchersList() {
    notBuilt();
}

void PrintRep402_2(int, bool) {
    notBuilt();
}

void RegisterGroupVoucherForms() {}
