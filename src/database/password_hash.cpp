#include "database/password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/alarm_clock.h"
#include "foundation/daily_log.h"
#include "foundation/letter_pair.h"
#include "platform/processors.h"

namespace {

void initSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("The password hashing library could not start");
    });
}

constexpr std::string_view kHashPrefix = "$argon2id$";

constexpr std::size_t kMostSlots = 256;

std::size_t processorSlots() {
    const std::size_t half = platform::processorsAvailable() / 2;
    return std::clamp<std::size_t>(half, 2, kMostSlots);
}

thread_local std::optional<PasswordHashShare> threadShare;
// The turn this thread holds (PasswordHashTurn): its hashes take no slot of their own.
thread_local bool turnHeld = false;

// The slots, handed out by PasswordHashShare's order when hashes wait for them. A waiter holds no thread:
// it is told, on whichever thread hands it its slot (a release, a budget's time coming, a change of the
// slots), or on the thread that asks it to stop.
class HashGate {
public:
    // What a slot was taken as, for release().
    struct Taken {
        std::uint64_t ticket = 0;  // the grant's: a slot is given back once
        bool trusted = true;
        std::string network;  // the place it holds: an untrusted try's network, a trusted try's account
    };
    // Called once, outside the gate's lock: with the slot, or with none when `share.stop` asked the
    // waiter to give up. The waiter takes the slot by moving it out (std::exchange with nullopt): from
    // then on it gives it back itself, however it ends; a slot still there when it returns or throws is
    // given back by the gate.
    using Granted = std::function<void(std::optional<Taken>& slot)>;

    void acquireAsync(const std::optional<PasswordHashShare>& share, Granted granted) {
        auto w = std::make_shared<Waiter>();
        w->answer = std::move(granted);
        std::stop_token stop;
        Served served;
        {
            std::lock_guard lk(mu_);
            w->ticket = ++tickets_;
            if (share) {
                w->trusted = share->trusted;
                w->trust = share->trusted ? kTrusted : knownLocked(*share) ? kKnown : kStranger;
                std::vector<PasswordHashBudget> own = places(*share, w->trust == kKnown);
                // A known account's try takes its network's turn among the others of its class.
                if (w->trust == kKnown) w->keys.push_back(networkKey(*share));
                for (PasswordHashBudget& level : own) {
                    w->keys.push_back(level.key);
                    if (level.burst > 0) w->budgets.push_back(std::move(level));
                }
                if (!own.empty()) w->network = own.front().key;
                if (w->trust == kStranger && !share->account.key.empty()) {
                    // Within its narrowest place the names tried take turns, whoever sends most of them.
                    w->keys.push_back(w->keys.empty() ? share->account.key + "\t"
                                                      : w->keys.back() + share->account.key + "\t");
                    w->byName = true;
                }
                w->page = share->page;
                stop = share->stop;
            }
            // Nobody else's turn is taken by it, nor its by anybody's.
            if (w->keys.empty()) w->keys.push_back("#" + std::to_string(w->ticket));
            if (w->network.empty()) w->network = w->keys.front();
            // A place that waits for nothing yet joins the round behind those that do.
            for (const std::string& k : w->keys) ++joined(k).waiting;
            waiting_.push_back(w);
            // A trusted try may find a kept slot free while others wait for the rest.
            served = dispatchLocked();
        }
        // Registered once it waits: a session stopped already gives up at once, here.
        if (stop.stop_possible()) w->onStop.emplace(stop, [this, raw = w.get()] { cancel(raw); });
        tell(served);
    }

    // The blocking form, by the thread's share: the same line and the same turns.
    Taken acquire() {
        struct Outcome {
            std::mutex mu;
            std::condition_variable cv;
            bool told = false;
            std::optional<Taken> taken;
        };
        auto outcome = std::make_shared<Outcome>();
        acquireAsync(threadShare, [outcome](std::optional<Taken>& slot) {
            std::lock_guard lk(outcome->mu);
            outcome->taken = std::exchange(slot, std::nullopt);
            outcome->told = true;
            outcome->cv.notify_all();
        });
        std::unique_lock lk(outcome->mu);
        outcome->cv.wait(lk, [&] { return outcome->told; });
        if (!outcome->taken) throw PasswordHashCancelled();
        return std::move(*outcome->taken);
    }

    void giveBack(const PasswordHashShare& share) {
        Served served;
        {
            std::lock_guard lk(mu_);
            const auto now = Clock::now();
            for (const PasswordHashBudget& b : places(share, knownOf(share)))
                if (b.burst > 0) {
                    Bucket& k = bucket(b, now);
                    k.tokens = std::min(b.burst, k.tokens + 1);
                }
            if (const std::string key = knownKey(share); !key.empty()) {
                if (known_.size() >= kMostKnown && !known_.contains(key)) forgetOldestKnownLocked();
                known_[key] = now;
            }
            served = dispatchLocked();
        }
        tell(served);
    }

    void wrong(const PasswordHashShare& share) {
        std::lock_guard lk(mu_);
        const auto now = Clock::now();
        for (const PasswordHashBudget& b : places(share, knownOf(share))) standingOf(b.key, now).lastWrong = now;
    }

    bool known(const PasswordHashShare& share) {
        std::lock_guard lk(mu_);
        return knownLocked(share);
    }

    void forgetStandings() {
        std::lock_guard lk(mu_);
        standing_.clear();
        known_.clear();
        skipped_.fill(0);
    }

    void release(const Taken& taken) {
        Served served;
        bool held = false;
        {
            std::lock_guard lk(mu_);
            // A slot given back twice would free a slot another check holds, and in the end count
            // checks that never run: only one held is given back.
            held = held_.erase(taken.ticket) == 1;
            if (held) {
                --busy_;
                if (!taken.trusted) --busyUntrusted_;
                busyPlaces_.erase(taken.network);
                served = dispatchLocked();
            }
        }
        if (!held) WriteAppLog("Password checks: a slot was given back that was not held; the line is as it was");
        tell(served);
    }

    std::size_t slots() {
        std::lock_guard lk(mu_);
        return slots_;
    }
    std::size_t kept() {
        std::lock_guard lk(mu_);
        return keptLocked();
    }
    std::size_t setSlots(std::size_t slots) {
        Served served;
        std::size_t before;
        {
            std::lock_guard lk(mu_);
            before = slots_;
            slots_ = slots == 0 ? processorSlots() : std::min(slots, kMostSlots);
            served = dispatchLocked();
        }
        tell(served);
        return before;
    }
    std::size_t waiting() {
        std::lock_guard lk(mu_);
        return waiting_.size();
    }

private:
    using Clock = std::chrono::steady_clock;
    // A try's class, in the order they are served: from a browser its user logged in from before; for an
    // account that had a right password from its network lately; anybody else.
    enum Trust : std::size_t { kTrusted, kKnown, kStranger, kClasses };
    // Where a try takes turns from and what paces it: a trusted try's account, under a key no level of
    // an origin has (those end in a line break); a known account's try that account at its network; any
    // other's levels of origin, each under a key that names it and every wider one. A trusted try without
    // an account has none, and so a place of its own.
    static std::vector<PasswordHashBudget> places(const PasswordHashShare& share, bool known) {
        std::vector<PasswordHashBudget> out;
        if (share.trusted) {
            if (!share.account.key.empty())
                out.push_back({share.account.key + "\taccount", share.account.burst, share.account.perSecond});
            return out;
        }
        if (known) {
            out.push_back({knownKey(share) + "\tknown", share.account.burst, share.account.perSecond});
            return out;
        }
        std::string key;
        for (const PasswordHashBudget& level : share.origin) {
            key += level.key;
            key += '\n';
            out.push_back({key, level.burst, level.perSecond});
        }
        return out;
    }
    struct Waiter {
        std::uint64_t ticket = 0;
        bool trusted = true;
        Trust trust = kTrusted;
        // Where it comes from, level by level: each key names its level and every wider one; a stranger's
        // last names its account within the narrowest (byName). A known account's are its network and
        // its place there.
        std::vector<std::string> keys;
        bool byName = false;
        std::vector<PasswordHashBudget> budgets;  // by those keys
        std::string network;                      // the place that holds one slot at a time
        // How often a try of its class that came after it started while it could have.
        std::size_t passedOver = 0;
        // Asked at its turn: how its page stands; it may leave before its check.
        std::function<PasswordHashPage()> page;
        // Told once, with its slot or that it gave up.
        Granted answer;
        // Asks the gate to let it give up once its session stops; destroyed outside the gate's lock.
        std::optional<std::stop_callback<std::function<void()>>> onStop;
    };
    // What a place may still start: tokens that come back at its rate, up to its burst.
    struct Bucket {
        double tokens = 0;
        Clock::time_point at{};
    };
    Bucket& bucket(const PasswordHashBudget& b, Clock::time_point now) {
        auto [it, added] = buckets_.try_emplace(b.key);
        Bucket& k = it->second;
        if (added) {
            k.tokens = b.burst;
        } else {
            const double seconds = std::chrono::duration<double>(now - k.at).count();
            k.tokens = std::min(b.burst, k.tokens + seconds * b.perSecond);
        }
        k.at = now;
        return k;
    }
    bool withinBudgets(const Waiter& w, Clock::time_point now) {
        for (const PasswordHashBudget& b : w.budgets)
            if (bucket(b, now).tokens < 1) return false;
        return true;
    }
    // When every budget of the waiter lets one more start; now when they do already.
    Clock::time_point readyAt(const Waiter& w, Clock::time_point now) {
        Clock::time_point ready = now;
        for (const PasswordHashBudget& b : w.budgets) {
            const Bucket& k = bucket(b, now);
            if (k.tokens >= 1) continue;
            const double seconds = b.perSecond > 0 ? (1 - k.tokens) / b.perSecond : 3600;
            ready = std::max(ready,
                             now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
        }
        return ready;
    }
    // A place's turn in its round: the grant it was last served by (or joined at).
    struct Turn {
        std::uint64_t lastServed = 0;
        std::size_t waiting = 0;
    };
    Turn& joined(const std::string& key) {
        auto [it, added] = turns_.try_emplace(key);
        if (added) it->second.lastServed = grants_;
        return it->second;
    }
    void left(const std::string& key, bool served) {
        auto it = turns_.find(key);
        if (served) it->second.lastServed = grants_;
        if (--it->second.waiting == 0) turns_.erase(it);
    }

    // What a place (a level of origin, a trusted try's account) showed lately, which orders the turns:
    // places without a wrong password for kFailingFor before those with one, and among those alike the
    // one that started fewer checks in the current kWindow first, so that a network's first try goes
    // ahead of another's n-th.
    static constexpr auto kFailingFor = std::chrono::minutes(10);
    static constexpr auto kWindow = std::chrono::minutes(1);
    struct Standing {
        Clock::time_point lastWrong{};
        Clock::time_point windowStart{};
        std::uint64_t started = 0;  // in the window that began at windowStart
        Clock::time_point seen{};
    };
    Standing& standingOf(const std::string& key, Clock::time_point now) {
        // Places quiet for longer than anything they showed counts hold nothing worth keeping.
        if (standing_.size() > 20000)
            std::erase_if(standing_, [&](const auto& p) { return now - p.second.seen > kFailingFor; });
        Standing& st = standing_[key];
        st.seen = now;
        return st;
    }
    // The place's standing as turns compare it: failing or not, then the checks it started this window.
    void appendStanding(std::vector<std::uint64_t>& o, const std::string& key, Clock::time_point now) const {
        auto it = standing_.find(key);
        if (it == standing_.end()) {
            o.insert(o.end(), {0, 0});
            return;
        }
        const Standing& st = it->second;
        const bool failing = st.lastWrong != Clock::time_point{} && now - st.lastWrong < kFailingFor;
        o.push_back(failing ? 1 : 0);
        o.push_back(now - st.windowStart < kWindow ? st.started : 0);
    }
    void startedLocked(const Waiter& w, Clock::time_point now) {
        // A known account's checks are no evidence against its network.
        if (w.trust == kKnown) return;
        for (std::size_t i = 0; i < w.keys.size(); ++i) {
            // A hash of no place (a password change) is nobody's evidence.
            if ((w.byName && i + 1 == w.keys.size()) || w.keys[i].starts_with('#')) break;
            Standing& st = standingOf(w.keys[i], now);
            if (now - st.windowStart >= kWindow) {
                st.windowStart = now;
                st.started = 0;
            }
            ++st.started;
        }
    }

    // The accounts that had a right password from a network lately (its widest level of origin): a
    // made-up name never has one.
    static constexpr auto kKnownFor = std::chrono::hours(24 * 30);
    static constexpr std::size_t kMostKnown = 100000;
    static std::string knownKey(const PasswordHashShare& share) {
        if (share.origin.empty() || share.account.key.empty()) return {};
        return share.origin.front().key + "\n" + share.account.key;
    }
    // The key of the share's network, as its widest level of origin is kept.
    static std::string networkKey(const PasswordHashShare& share) { return share.origin.front().key + "\n"; }
    bool knownOf(const PasswordHashShare& share) const { return !share.trusted && knownLocked(share); }
    bool knownLocked(const PasswordHashShare& share) const {
        auto it = known_.find(knownKey(share));
        return it != known_.end() && Clock::now() - it->second < kKnownFor;
    }
    // Past the bound the half heard of longest ago goes.
    void forgetOldestKnownLocked() {
        std::vector<Clock::time_point> times;
        times.reserve(known_.size());
        for (const auto& [key, at] : known_) times.push_back(at);
        auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        const Clock::time_point cut = *middle;
        std::erase_if(known_, [&](const auto& k) { return k.second <= cut; });
    }

    std::size_t keptLocked() const { return slots_ >= 2 ? std::max<std::size_t>(1, slots_ / 4) : 0; }
    // A try also waits while another of its place hashes: however many tries a network sends, or an
    // account from however many of its browsers, it holds one slot at a time.
    bool mayTake(const Waiter& w) const {
        return busy_ < slots_ && !busyPlaces_.contains(w.network) &&
               (w.trusted || busyUntrusted_ < slots_ - keptLocked());
    }
    void take(const Waiter& w) {
        ++busy_;
        if (!w.trusted) ++busyUntrusted_;
        busyPlaces_.insert(w.network);
        held_.insert(w.ticket);
    }

    // What a pass over the line decided, told outside the lock: the waiters given a slot, and those
    // whose page went away before their turn.
    struct Served {
        std::vector<std::shared_ptr<Waiter>> granted, gone;
    };

    // Where a waiter's turn comes within its class. A trusted account: without a wrong password lately
    // first, then fewer checks started this window, then served longest ago. A known account: its
    // network served longest ago, then the account there. A stranger's try overdue (passed over too
    // often) before the others, oldest first; else level by level, widest first, the place without recent
    // wrong passwords, then the one that started fewest checks this window, then the one served longest
    // ago; within its narrowest place the name served longest ago. Last the order they came in.
    std::vector<std::uint64_t> orderLocked(const Waiter& w, Clock::time_point now) const {
        if (w.trust == kStranger && w.passedOver >= kPasswordHashOverdueAfter) return {0, w.ticket};
        std::vector<std::uint64_t> o;
        if (w.trust == kStranger) o.push_back(1);
        for (std::size_t i = 0; i < w.keys.size(); ++i) {
            if (w.trust != kKnown && !(w.byName && i + 1 == w.keys.size())) appendStanding(o, w.keys[i], now);
            o.push_back(turns_.at(w.keys[i]).lastServed);
        }
        o.push_back(w.ticket);
        return o;
    }

    // At its turn: a try whose page went away leaves the line unchecked, and so does one whose browser
    // gave up its request while another try's page asks for its answer.
    bool leavesUnchecked(const Waiter& w) const {
        if (!w.page) return false;
        const PasswordHashPage page = w.page();
        if (page != PasswordHashPage::Left) return page == PasswordHashPage::Gone;
        return std::any_of(waiting_.begin(), waiting_.end(), [](const std::shared_ptr<Waiter>& other) {
            return !other->page || other->page() == PasswordHashPage::Asking;
        });
    }

    // The waiters that may start now, in their turns, each with its slot taken; a try past a budget
    // is looked at again when the budget lets one more start. A try whose page went away at its turn
    // leaves the line unchecked, and spends nothing.
    Served dispatchLocked() {
        Served served;
        const auto now = Clock::now();
        for (;;) {
            // Where a known account's try waits, the strangers' tries of its network wait behind it,
            // outside their class's share and until overdue: held back so they count as passed over.
            std::unordered_set<std::string> knownWaiting;
            for (const auto& w : waiting_)
                if (w->trust == kKnown) knownWaiting.insert(w->keys.front());
            // The first in turn of each class among the tries that may start now, the strangers' tries
            // that may, and the first of those a known account's try holds back.
            struct First {
                std::list<std::shared_ptr<Waiter>>::iterator at;
                std::vector<std::uint64_t> order;
                bool any = false;
                void consider(std::list<std::shared_ptr<Waiter>>::iterator it, std::vector<std::uint64_t> o) {
                    if (!any || o < order) *this = {it, std::move(o), true};
                }
            };
            std::array<First, kClasses> first;
            First heldBack;
            std::vector<Waiter*> strangers, held;
            for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
                Waiter& w = **it;
                if (!mayTake(w) || !withinBudgets(w, now)) continue;
                if (w.trust == kStranger) strangers.push_back(&w);
                if (w.trust == kStranger && w.passedOver < kPasswordHashOverdueAfter &&
                    knownWaiting.contains(w.keys.front())) {
                    held.push_back(&w);
                    heldBack.consider(it, orderLocked(w, now));
                    continue;
                }
                first[w.trust].consider(it, orderLocked(w, now));
            }
            std::size_t turn = 0;
            while (turn < kClasses && !first[turn].any) ++turn;
            if (turn == kClasses) break;
            // A class the classes before it kept waiting has its share; the strangers' held back count in
            // theirs, and the share goes to the first in turn of them all.
            auto able = [&](std::size_t c) { return first[c].any || (c == kStranger && heldBack.any); };
            for (std::size_t later = turn + 1; later < kClasses; ++later)
                if (able(later) && skipped_[later] + 1 >= kPasswordHashShareEvery) {
                    turn = later;
                    if (later == kStranger && heldBack.any &&
                        (!first[later].any || heldBack.order < first[later].order))
                        first[later] = heldBack;
                    break;
                }
            std::shared_ptr<Waiter> w = std::move(*first[turn].at);
            waiting_.erase(first[turn].at);
            if (leavesUnchecked(*w)) {
                for (const std::string& k : w->keys) left(k, false);
                served.gone.push_back(std::move(w));
                continue;
            }
            for (std::size_t c = 0; c < kClasses; ++c)
                if (c == turn)
                    skipped_[c] = 0;
                else if (c > turn && able(c))
                    ++skipped_[c];
            if (turn == kStranger)
                for (Waiter* passed : strangers)
                    if (passed != w.get() && passed->ticket < w->ticket) ++passed->passedOver;
            // A stranger's try held back is passed over by the known accounts' tries of its network too.
            if (turn == kKnown)
                for (Waiter* passed : held)
                    if (passed->keys.front() == w->keys.front() && passed->ticket < w->ticket) ++passed->passedOver;
            // Places long quiet hold full buckets, which a new one would hold too.
            if (buckets_.size() > 20000)
                std::erase_if(buckets_, [&](const auto& b) { return now - b.second.at > std::chrono::hours(1); });
            for (const PasswordHashBudget& b : w->budgets) bucket(b, now).tokens -= 1;
            ++grants_;
            for (const std::string& k : w->keys) left(k, true);
            startedLocked(*w, now);
            take(*w);
            served.granted.push_back(std::move(w));
        }
        // The earliest a waiter held by its budgets alone may start, when nothing is due by then.
        std::optional<Clock::time_point> due;
        for (const auto& w : waiting_)
            if (const auto ready = readyAt(*w, now); ready > now && (!due || ready < *due)) due = ready;
        if (due && (!alarm_ || *due < *alarm_ || *alarm_ <= now)) {
            alarm_ = *due;
            RunAt(*due, [this] {
                Served served;
                {
                    std::lock_guard lk(mu_);
                    alarm_.reset();
                    served = dispatchLocked();
                }
                tell(served);
            });
        }
        return served;
    }

    // A waiter that leaves the line unserved hears so; nothing was taken for it.
    static void toldItGaveUp(Waiter& w) {
        try {
            std::optional<Taken> none;
            w.answer(none);
        } catch (...) {
        }
    }

    // Outside the lock: each served waiter hears of its slot, and one it did not take goes back.
    void tell(Served& served) {
        for (auto& w : served.gone) {
            toldItGaveUp(*w);
            w.reset();
        }
        for (auto& w : served.granted) {
            std::optional<Taken> slot = Taken{w->ticket, w->trusted, w->network};
            try {
                w->answer(slot);
            } catch (const std::exception& e) {
                WriteAppLog(std::string("Password checks: a try could not hear of its turn: ") + e.what());
            } catch (...) {
                WriteAppLog("Password checks: a try could not hear of its turn");
            }
            if (slot) release(*slot);
            w.reset();
        }
    }

    // Its session stopped: a waiter still waiting leaves the line, and hears that it gave up.
    void cancel(Waiter* raw) {
        std::shared_ptr<Waiter> w;
        Served served;
        {
            std::lock_guard lk(mu_);
            auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& x) { return x.get() == raw; });
            if (it == waiting_.end()) return;
            w = std::move(*it);
            waiting_.erase(it);
            for (const std::string& k : w->keys) left(k, false);
            // Its place in a round may have held others back.
            served = dispatchLocked();
        }
        toldItGaveUp(*w);
        tell(served);
    }

    std::mutex mu_;
    std::size_t slots_ = processorSlots();
    std::size_t busy_ = 0, busyUntrusted_ = 0;
    std::uint64_t tickets_ = 0, grants_ = 0;
    std::list<std::shared_ptr<Waiter>> waiting_;
    std::unordered_map<std::string, Turn> turns_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::unordered_set<std::string> busyPlaces_;  // the networks and accounts that hold a slot
    std::unordered_set<std::uint64_t> held_;      // the tickets of the slots taken and not given back
    std::unordered_map<std::string, Standing> standing_;
    std::unordered_map<std::string, Clock::time_point> known_;
    // How many grants in a row went to the classes before each while it had a try that could start.
    std::array<std::size_t, kClasses> skipped_{};
    // When the alarm clock looks at the budgets' waiters next.
    std::optional<Clock::time_point> alarm_;
};

// Never destroyed: the alarm clock and the sessions' threads may reach it while the process ends.
HashGate& gate() {
    static HashGate& g = *new HashGate;
    return g;
}

std::atomic<bool> light{false};
unsigned long long opsLimit() {
    return light ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}
std::size_t memLimit() {
    return light ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

std::mutex probeMutex;
std::function<void()>& probe() {
    static std::function<void()> p;
    return p;
}

// Holds one slot of the limit for the life of a hash or verify.
class HashSlot {
public:
    HashSlot() : own_(!turnHeld) {
        if (own_) taken_ = gate().acquire();
        std::function<void()> p;
        {
            std::lock_guard lk(probeMutex);
            p = probe();
        }
        if (!p) return;
        try {
            p();
        } catch (...) {
            if (own_) gate().release(taken_);
            throw;
        }
    }
    ~HashSlot() {
        if (own_) gate().release(taken_);
    }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;

private:
    bool own_;
    HashGate::Taken taken_;
};

}  // namespace

PasswordHashGrant::PasswordHashGrant(std::uint64_t ticket, bool trusted, std::string network) noexcept
    : held_(true), ticket_(ticket), trusted_(trusted), network_(std::move(network)) {}

PasswordHashGrant::PasswordHashGrant(PasswordHashGrant&& other) noexcept
    : held_(std::exchange(other.held_, false)),
      ticket_(other.ticket_),
      trusted_(other.trusted_),
      network_(std::move(other.network_)) {}

PasswordHashGrant& PasswordHashGrant::operator=(PasswordHashGrant&& other) noexcept {
    if (this != &other) {
        giveUp();
        held_ = std::exchange(other.held_, false);
        ticket_ = other.ticket_;
        trusted_ = other.trusted_;
        network_ = std::move(other.network_);
    }
    return *this;
}

PasswordHashGrant::~PasswordHashGrant() {
    giveUp();
}

void PasswordHashGrant::giveUp() noexcept {
    if (!std::exchange(held_, false)) return;
    try {
        gate().release({ticket_, trusted_, network_});
    } catch (...) {
        // Only memory for the line's bookkeeping can fail here.
    }
}

void AwaitPasswordHashTurn(const PasswordHashShare& share,
                           std::function<void(std::optional<PasswordHashGrant>)> granted) {
    gate().acquireAsync(share, [granted = std::move(granted)](std::optional<HashGate::Taken>& slot) {
        if (!slot) return granted(std::nullopt);
        // From here the grant holds the slot and gives it back once, however `granted` ends: the gate
        // gives back only a slot left in `slot`.
        PasswordHashGrant grant(slot->ticket, slot->trusted, std::move(slot->network));
        slot.reset();
        granted(std::move(grant));
    });
}

PasswordHashTurn::PasswordHashTurn() {
    if (turnHeld) throw std::logic_error("a thread holds one password check's turn at a time");
    HashGate::Taken taken = gate().acquire();
    grant_ = PasswordHashGrant(taken.ticket, taken.trusted, std::move(taken.network));
    turnHeld = true;
}

PasswordHashTurn::PasswordHashTurn(PasswordHashGrant granted) {
    if (turnHeld) throw std::logic_error("a thread holds one password check's turn at a time");
    if (!granted.held_) throw std::logic_error("a password check's turn taken twice");
    grant_ = std::move(granted);
    turnHeld = true;
}

PasswordHashTurn::~PasswordHashTurn() {
    turnHeld = false;
}

std::size_t PasswordHashConcurrency() {
    return gate().slots();
}

std::size_t SetPasswordHashConcurrency(std::size_t slots) {
    return gate().setSlots(slots);
}

void ReturnPasswordHashBudget(const PasswordHashShare& share) {
    gate().giveBack(share);
}

void NotePasswordHashFailure(const PasswordHashShare& share) {
    gate().wrong(share);
}

bool PasswordHashAccountKnown(const PasswordHashShare& share) {
    return gate().known(share);
}

void ForgetPasswordHashStandings() {
    gate().forgetStandings();
}

std::size_t PasswordHashSlotsKept() {
    return gate().kept();
}

std::size_t PasswordHashesWaiting() {
    return gate().waiting();
}

PasswordHashesFor::PasswordHashesFor(PasswordHashShare share) : previous_(std::move(threadShare)) {
    threadShare = std::move(share);
}

PasswordHashesFor::~PasswordHashesFor() {
    threadShare = std::move(previous_);
}

void SetPasswordHashProbe(std::function<void()> p) {
    std::lock_guard lk(probeMutex);
    probe() = std::move(p);
}

bool SetLightPasswordHashes(bool on) {
    return light.exchange(on);
}

bool IsPasswordHash(std::string_view storedValue) {
    return storedValue.substr(0, kHashPrefix.size()) == kHashPrefix;
}

std::string HashUserPassword(std::string_view password) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    const HashSlot slot;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), opsLimit(), memLimit(),
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("Out of memory while hashing a password");
    return out;
}

PasswordCheck VerifyUserPassword(std::string_view storedValue, std::string_view typedPassword) {
    PasswordCheck result;
    if (storedValue.empty()) return result;
    if (IsPasswordHash(storedValue)) {
        initSodium();
        // The library wants a terminated string of at most crypto_pwhash_STRBYTES characters.
        if (storedValue.size() >= crypto_pwhash_STRBYTES) return result;
        const std::string stored(storedValue);
        {
            const HashSlot slot;
            result.ok = crypto_pwhash_str_verify(stored.c_str(), typedPassword.data(), typedPassword.size()) == 0;
        }
        result.needsRehash = result.ok && crypto_pwhash_str_needs_rehash(stored.c_str(), opsLimit(), memLimit()) != 0;
        return result;
    }
    if (!IsLetterPairText(storedValue)) return result;
    const std::string decoded = DecodeLetterPairs(storedValue);
    initSodium();
    result.ok = decoded.size() == typedPassword.size() &&
                sodium_memcmp(decoded.data(), typedPassword.data(), decoded.size()) == 0;
    result.needsRehash = result.ok;
    return result;
}
