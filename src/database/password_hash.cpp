#include "database/password_hash.h"

#include <sodium.h>

#include <mutex>
#include <stdexcept>

#include "foundation/letter_pair.h"

namespace {

void initSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("The password hashing library could not start");
    });
}

constexpr std::string_view kHashPrefix = "$argon2id$";

}  // namespace

bool IsPasswordHash(std::string_view storedValue) {
    return storedValue.substr(0, kHashPrefix.size()) == kHashPrefix;
}

std::string HashUserPassword(std::string_view password) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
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
        result.ok = crypto_pwhash_str_verify(stored.c_str(), typedPassword.data(), typedPassword.size()) == 0;
        result.needsRehash =
            result.ok && crypto_pwhash_str_needs_rehash(stored.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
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
