#include "session/print_gate.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/processors.h"
#include "platform/report/report.h"
#include "platform/web/session.h"
#include "session/main_module.h"

namespace {

// The slots long prints leave to short ones: the first short prints take them.
constexpr std::size_t kShortOnlySlots = 1;
// Short prints one user prepares at once: one account at several desks may hand out two receipts
// together, but a user printing one invoice after another on many pages cannot take every slot.
constexpr int kShortPerUser = 2;

struct Holder {
    int hotel = 0;
    int user = 0;
    const web::WebSession* session = nullptr;
    TPrintKind kind = TPrintKind::Long;
    int depth = 0;
};

struct Gate {
    std::mutex mu;
    std::condition_variable changed;
    std::map<std::uint64_t, Holder> holders;
    std::uint64_t lastId = 0;
    struct Waiting {
        std::uint64_t ticket = 0;
        int hotel = 0;
        int user = 0;
    };
    std::list<Waiting> queue;  // the short prints waiting, oldest first
    std::size_t capacity = std::max<std::size_t>(2, platform::processorsAvailable() / 2);
    // A clerk who saved a payment waits this long for its receipt before he is told where to print it.
    std::chrono::milliseconds shortWait{10'000};
};

Gate& gate() {
    static Gate g;
    return g;
}

int shortPrintsOf(const Gate& g, int hotel, int user) {
    int n = 0;
    for (const auto& [id, h] : g.holders) n += h.kind == TPrintKind::Short && h.hotel == hotel && h.user == user;
    return n;
}

// Every print of any kind counts against the capacity, but the short prints first fill the slots that
// only they may take.
bool roomForLong(const Gate& g) {
    std::size_t shorts = 0;
    for (const auto& [id, h] : g.holders) shorts += h.kind == TPrintKind::Short;
    return g.holders.size() < g.capacity + std::min(shorts, kShortOnlySlots);
}

// The short print waiting longest whose user may start one more; none when every waiting one's user
// prints as many as he may.
std::optional<std::uint64_t> nextShort(const Gate& g) {
    for (const Gate::Waiting& w : g.queue)
        if (shortPrintsOf(g, w.hotel, w.user) < kShortPerUser) return w.ticket;
    return std::nullopt;
}

// Waits, oldest first, until a short print may take a slot; TPrintBusy past the wait. A user's print
// past his own short prints waits for one of them, and lets the prints of others behind it go.
void awaitShortSlot(Gate& g, std::unique_lock<std::mutex>& lk, int hotel, int user) {
    const std::uint64_t ticket = ++g.lastId;
    g.queue.push_back({ticket, hotel, user});
    g.changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + g.shortWait;
    const bool turn = g.changed.wait_until(
        lk, deadline, [&] { return nextShort(g) == ticket && g.holders.size() < g.capacity + kShortOnlySlots; });
    g.queue.remove_if([&](const Gate::Waiting& w) { return w.ticket == ticket; });
    // The next in line may fit as well, or may be first now.
    g.changed.notify_all();
    if (!turn) throw TPrintBusy();
}

}  // namespace

TPrintBusy::TPrintBusy()
    : web::UserError("The server is preparing other reports. Please try again in a moment.",
                     "الخادم يعد تقارير أخرى الآن. من فضلك حاول مرة أخرى بعد قليل.") {}

TReportSlot::TReportSlot(int hotelId, int userId, TPrintKind kind) {
    Gate& g = gate();
    const web::WebSession* session = web::WebSession::tryCurrent();
    std::unique_lock lk(g.mu);
    // One action's nested prints share the slot; waiting on it would never end.
    if (session)
        for (auto& [id, h] : g.holders)
            if (h.session == session) {
                ++h.depth;
                holder_ = id;
                return;
            }
    if (kind == TPrintKind::Long) {
        for (const auto& [id, h] : g.holders)
            if (h.kind == TPrintKind::Long && h.hotel == hotelId && h.user == userId)
                throw web::UserError("A report of yours is being prepared. Please wait until it is shown.",
                                     "يتم الآن إعداد تقرير لك. من فضلك انتظر حتى يظهر.");
        // A slot that a short print waiting for one may take now is promised to it.
        const bool owed = nextShort(g) && g.holders.size() < g.capacity + kShortOnlySlots;
        if (owed || !roomForLong(g)) throw TPrintBusy();
    } else {
        awaitShortSlot(g, lk, hotelId, userId);
    }
    holder_ = ++g.lastId;
    g.holders.emplace(holder_, Holder{hotelId, userId, session, kind, 1});
}

TReportSlot::~TReportSlot() {
    Gate& g = gate();
    std::lock_guard lk(g.mu);
    auto it = g.holders.find(holder_);
    if (it == g.holders.end() || --it->second.depth > 0) return;
    g.holders.erase(it);
    g.changed.notify_all();
}

std::size_t TReportSlot::Capacity() {
    std::lock_guard lk(gate().mu);
    return gate().capacity;
}

void TReportSlot::SetCapacity(std::size_t slots) {
    std::lock_guard lk(gate().mu);
    gate().capacity = std::max<std::size_t>(1, slots);
    gate().changed.notify_all();
}

std::chrono::milliseconds TReportSlot::ShortWait() {
    std::lock_guard lk(gate().mu);
    return gate().shortWait;
}

void TReportSlot::SetShortWait(std::chrono::milliseconds wait) {
    std::lock_guard lk(gate().mu);
    gate().shortWait = wait;
}

void TReportSlot::AwaitWaitingPrint() {
    Gate& g = gate();
    std::unique_lock lk(g.mu);
    g.changed.wait(lk, [&] { return !g.queue.empty(); });
}

std::shared_ptr<const void> TakePrintSlot(TPrintKind kind) {
    const TUniMainModule* m = TryUniMainModule();
    if (!m) return nullptr;
    return std::make_shared<const TReportSlot>(m->CurrentHotelID, m->CurrentUserID(), kind);
}

bool PrintInTurn(const std::function<void()>& print) {
    try {
        print();
        return true;
    } catch (const TPrintBusy&) {
        return false;
    }
}

void InstallPrintGate() {
    static std::once_flag once;
    std::call_once(once, [] { report::setPrintGate([] { return TakePrintSlot(); }); });
}
