#include "reports/group_prints.h"

#include "platform/web/web.h"

namespace {
void notBuilt() {
    web::showMessage(web::tr("This part of the program is not available yet.", "هذا الجزء من البرنامج غير متاح بعد."));
}
}  // namespace

void PrintRep470(db::Currency) {
    notBuilt();
}

void PrintRep472(db::Currency) {
    notBuilt();
}

void PrintRep471(bool, std::int64_t) {
    notBuilt();
}
