#include "database/password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "foundation/letter_pair.h"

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
    const std::size_t half = std::thread::hardware_concurrency() / 2;
    return std::clamp<std::size_t>(half, 2, kMostSlots);
}

thread_local std::optional<PasswordHashShare> threadShare;

// The slots, handed out by PasswordHashShare's order when hashes wait for them.
class HashGate {
public:
    void acquire() {
        std::unique_lock lk(mu_);
        Waiter w;
        w.ticket = ++tickets_;
        if (threadShare) {
            w.rank = threadShare->rank;
            w.network = threadShare->network;
            w.address = threadShare->network + '\n' + threadShare->address;
        } else {
            // Nobody else's turn is taken by it, nor its by anybody's.
            w.network = w.address = "#" + std::to_string(w.ticket);
        }
        if (busy_ < slots_ && waiting_.empty()) {
            ++busy_;
            return;
        }
        // A network or address that waits for nothing yet joins the round behind those that do.
        ++joined(networks_, w.network).waiting;
        ++joined(addresses_, w.address).waiting;
        waiting_.push_back(&w);
        granted_.wait(lk, [&] { return w.granted; });
    }

    void release() {
        std::lock_guard lk(mu_);
        --busy_;
        dispatchLocked();
    }

    std::size_t slots() {
        std::lock_guard lk(mu_);
        return slots_;
    }
    std::size_t setSlots(std::size_t slots) {
        std::lock_guard lk(mu_);
        const std::size_t before = slots_;
        slots_ = slots == 0 ? processorSlots() : std::min(slots, kMostSlots);
        dispatchLocked();
        return before;
    }
    std::size_t waiting() {
        std::lock_guard lk(mu_);
        return waiting_.size();
    }

private:
    struct Waiter {
        std::uint64_t ticket = 0;
        int rank = 0;
        std::string network, address;
        bool granted = false;
    };
    // A network's or address's place in the round: the grant it was last served by (or joined at).
    struct Turn {
        std::uint64_t lastServed = 0;
        std::size_t waiting = 0;
    };
    Turn& joined(std::unordered_map<std::string, Turn>& turns, const std::string& key) {
        auto [it, added] = turns.try_emplace(key);
        if (added) it->second.lastServed = grants_;
        return it->second;
    }
    void served(std::unordered_map<std::string, Turn>& turns, const std::string& key) {
        auto it = turns.find(key);
        it->second.lastServed = grants_;
        if (--it->second.waiting == 0) turns.erase(it);
    }

    void dispatchLocked() {
        bool any = false;
        while (busy_ < slots_ && !waiting_.empty()) {
            auto order = [&](const Waiter* w) {
                return std::tuple(w->rank, networks_.at(w->network).lastServed, addresses_.at(w->address).lastServed,
                                  w->ticket);
            };
            auto next = std::min_element(waiting_.begin(), waiting_.end(),
                                         [&](const Waiter* a, const Waiter* b) { return order(a) < order(b); });
            Waiter* w = *next;
            waiting_.erase(next);
            ++grants_;
            served(networks_, w->network);
            served(addresses_, w->address);
            w->granted = true;
            ++busy_;
            any = true;
        }
        if (any) granted_.notify_all();
    }

    std::mutex mu_;
    std::condition_variable granted_;
    std::size_t slots_ = processorSlots();
    std::size_t busy_ = 0;
    std::uint64_t tickets_ = 0, grants_ = 0;
    std::list<Waiter*> waiting_;
    std::unordered_map<std::string, Turn> networks_, addresses_;
};

HashGate& gate() {
    static HashGate g;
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
    HashSlot() {
        gate().acquire();
        std::function<void()> p;
        {
            std::lock_guard lk(probeMutex);
            p = probe();
        }
        if (!p) return;
        try {
            p();
        } catch (...) {
            gate().release();
            throw;
        }
    }
    ~HashSlot() { gate().release(); }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
};

}  // namespace

std::size_t PasswordHashConcurrency() {
    return gate().slots();
}

std::size_t SetPasswordHashConcurrency(std::size_t slots) {
    return gate().setSlots(slots);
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
