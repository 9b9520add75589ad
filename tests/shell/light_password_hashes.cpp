// The shell tests log in and set passwords hundreds of times, and at the usual Argon2id cost the
// hashes took about two thirds of the program's time. What they check of a password is who gets in,
// not what a hash costs (tests/database/password_hash_test.cpp keeps the usual cost), so every hash
// this program makes and checks is light, from before the first test: a hash made at one cost and
// checked at the other would be rewritten at the login.

#include "database/password_hash.h"

namespace {

const bool lightHashes = [] {
    SetLightPasswordHashes(true);
    return true;
}();

}  // namespace
