#pragma once

// User passwords of table secUsers. New values are Argon2id hashes in the self-describing text form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash", under 128 characters); databases written by earlier
// versions hold the letter-pair encoding of the password instead, which still verifies once so that
// the login can replace it by a hash.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The hash text of a password. Throws std::runtime_error when the hashing library cannot allocate
// its working memory.
std::string HashUserPassword(std::string_view password);

struct PasswordCheck {
    bool ok = false;           // the typed password matches the stored value
    bool needsRehash = false;  // it matched a legacy value or a hash of weaker parameters
};

// Compares a typed password with a stored User_pass value. An empty or null stored value never
// matches: a group row has no password and must not admit anyone.
PasswordCheck VerifyUserPassword(std::string_view storedValue, std::string_view typedPassword);

// True when the stored value is a hash of this module (not a legacy encoding).
bool IsPasswordHash(std::string_view storedValue);

// Every Argon2id hash and verify takes a slot of a process-wide limit (max(2, processors / 2)) and
// waits while none is free: each takes tens of megabytes, so parallel logins must not take the
// memory of the host.
std::size_t PasswordHashConcurrency();

// Whom the hashes a thread runs are for, so that strangers who send tries from many pages cannot keep a
// clerk's login waiting behind all of theirs. A free slot goes to the lowest rank first; within a rank
// the networks waiting take turns, the one served longest ago first, then the addresses of a network,
// and one address's hashes go in the order they came. Without a share (a password change, the set-up
// commands) a hash has rank 0 in a network and address of its own.
struct PasswordHashShare {
    // 0: the account logged in from this address before; 1: somebody did; 2: a stranger's.
    int rank = 0;
    std::string network;
    std::string address;
};
// The share of the hashes this thread runs while it lives.
class PasswordHashesFor {
public:
    explicit PasswordHashesFor(PasswordHashShare share);
    ~PasswordHashesFor();
    PasswordHashesFor(const PasswordHashesFor&) = delete;
    PasswordHashesFor& operator=(const PasswordHashesFor&) = delete;

private:
    std::optional<PasswordHashShare> previous_;
};
// Tests: how many hashes wait for a slot now; the number of slots (0 puts back the processors' count),
// returning the number before.
std::size_t PasswordHashesWaiting();
std::size_t SetPasswordHashConcurrency(std::size_t slots);
// Tests: runs inside each hash or verify while it holds its slot; empty to remove.
void SetPasswordHashProbe(std::function<void()> probe);
// Tests that log in hundreds of times to check something else: new hashes, and the check whether a
// stored one was made at another cost, take the library's least cost instead of the interactive one;
// false puts it back.
// Returns the setting before.
bool SetLightPasswordHashes(bool light);
