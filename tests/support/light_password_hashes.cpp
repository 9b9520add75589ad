// Test programs that log in and set passwords hundreds of times (the shell's, the database's) spent
// most of their time in Argon2id at its usual cost. What they check of a password is who gets in, not
// what a hash costs, so every hash such a program makes and checks is light, from before the first
// test: a hash made at one cost and checked at the other would be rewritten at the login.
// tests/database/password_hash_test.cpp puts the usual cost back for its own tests.

#include "database/password_hash.h"

namespace {

const bool lightHashes = [] {
    SetLightPasswordHashes(true);
    return true;
}();

}  // namespace
