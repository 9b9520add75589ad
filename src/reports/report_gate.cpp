/*
 * Holds one set of hotel and user pairs for the whole process, guarded by a mutex. Constructing a
 * slot adds the pair or throws, and destroying it removes the pair, so a slot has to live as long
 * as its report is being prepared.
 */
#include "reports/report_gate.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/web/user_error.h"

namespace {

struct Gate {
    std::mutex mu;
    std::set<std::pair<int, int>> users;
    // 12 hardware threads give 6; an unknown count, reported as 0, still gives 2.
    std::size_t capacity = std::max<std::size_t>(2, std::thread::hardware_concurrency() / 2);
};

Gate& gate() {
    static Gate g;
    return g;
}

}  // namespace

TReportSlot::TReportSlot(int hotelId, int userId) : hotel_(hotelId), user_(userId) {
    Gate& g = gate();
    std::lock_guard lk(g.mu);
    // Throwing here skips the destructor, so a refused try cannot erase the running report's pair.
    if (g.users.contains({hotelId, userId}))
        throw web::UserError("A report of yours is being prepared. Please wait until it is shown.",
                             "يتم الآن إعداد تقرير لك. من فضلك انتظر حتى يظهر.");
    if (g.users.size() >= g.capacity)
        throw web::UserError("The server is preparing other reports. Please try again in a moment.",
                             "الخادم يعد تقارير أخرى الآن. من فضلك حاول مرة أخرى بعد قليل.");
    g.users.emplace(hotelId, userId);
}

TReportSlot::~TReportSlot() {
    Gate& g = gate();
    std::lock_guard lk(g.mu);
    g.users.erase({hotel_, user_});
}

std::size_t TReportSlot::Capacity() {
    std::lock_guard lk(gate().mu);
    return gate().capacity;
}

void TReportSlot::SetCapacity(std::size_t slots) {
    std::lock_guard lk(gate().mu);
    gate().capacity = std::max<std::size_t>(1, slots);
}
