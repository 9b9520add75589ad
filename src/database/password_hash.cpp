#include "database/password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include "foundation/letter_pair.h"

namespace {

void initSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("The password hashing library could not start");
    });
}

constexpr std::string_view kHashPrefix = "$argon2id$";

constexpr std::ptrdiff_t kMostSlots = 256;

std::size_t slotCount() {
    const std::size_t half = std::thread::hardware_concurrency() / 2;
    return std::clamp<std::size_t>(half, 2, kMostSlots);
}

std::counting_semaphore<kMostSlots>& slots() {
    static std::counting_semaphore<kMostSlots> s(static_cast<std::ptrdiff_t>(slotCount()));
    return s;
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
        slots().acquire();
        std::function<void()> p;
        {
            std::lock_guard lk(probeMutex);
            p = probe();
        }
        if (!p) return;
        try {
            p();
        } catch (...) {
            slots().release();
            throw;
        }
    }
    ~HashSlot() { slots().release(); }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
};

}  // namespace

std::size_t PasswordHashConcurrency() {
    return slotCount();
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
