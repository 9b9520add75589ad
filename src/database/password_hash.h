#pragma once

// User passwords of table secUsers. New values are Argon2id hashes in the self-describing text form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash", under 128 characters); databases written by earlier
// versions hold the letter-pair encoding of the password instead, which still verifies once so that
// the login can replace it by a hash.

#include <cstddef>
#include <functional>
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
// Tests: runs inside each hash or verify while it holds its slot; empty to remove.
void SetPasswordHashProbe(std::function<void()> probe);
// Tests that log in hundreds of times to check something else: new hashes, and the check whether a
// stored one was made at another cost, take the library's least cost instead of the interactive one;
// false puts it back.
// Returns the setting before.
bool SetLightPasswordHashes(bool light);
