#include "session/print_gate.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/report/report.h"
#include "platform/web/session.h"
#include "platform/web/user_error.h"
#include "session/main_module.h"

namespace {

struct Holder {
    const web::WebSession* session = nullptr;
    int depth = 0;
};

struct Gate {
    std::mutex mu;
    std::map<std::pair<int, int>, Holder> users;
    std::size_t capacity = std::max<std::size_t>(2, std::thread::hardware_concurrency() / 2);
};

Gate& gate() {
    static Gate g;
    return g;
}

}  // namespace

TReportSlot::TReportSlot(int hotelId, int userId) : hotel_(hotelId), user_(userId) {
    Gate& g = gate();
    const web::WebSession* session = web::WebSession::tryCurrent();
    std::lock_guard lk(g.mu);
    if (auto it = g.users.find({hotelId, userId}); it != g.users.end()) {
        // One action's nested prints share the slot; waiting on it would never end.
        if (session && it->second.session == session) {
            ++it->second.depth;
            return;
        }
        throw web::UserError("A report of yours is being prepared. Please wait until it is shown.",
                             "يتم الآن إعداد تقرير لك. من فضلك انتظر حتى يظهر.");
    }
    if (g.users.size() >= g.capacity)
        throw web::UserError("The server is preparing other reports. Please try again in a moment.",
                             "الخادم يعد تقارير أخرى الآن. من فضلك حاول مرة أخرى بعد قليل.");
    g.users.emplace(std::pair{hotelId, userId}, Holder{session, 1});
}

TReportSlot::~TReportSlot() {
    Gate& g = gate();
    std::lock_guard lk(g.mu);
    auto it = g.users.find({hotel_, user_});
    if (it != g.users.end() && --it->second.depth == 0) g.users.erase(it);
}

std::size_t TReportSlot::Capacity() {
    std::lock_guard lk(gate().mu);
    return gate().capacity;
}

void TReportSlot::SetCapacity(std::size_t slots) {
    std::lock_guard lk(gate().mu);
    gate().capacity = std::max<std::size_t>(1, slots);
}

std::shared_ptr<const void> TakePrintSlot() {
    const TUniMainModule* m = TryUniMainModule();
    if (!m) return nullptr;
    return std::make_shared<const TReportSlot>(m->CurrentHotelID, m->CurrentUserID());
}

void InstallPrintGate() {
    static std::once_flag once;
    std::call_once(once, [] { report::setPrintGate(TakePrintSlot); });
}
