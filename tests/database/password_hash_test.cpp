#include "database/password_hash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "foundation/letter_pair.h"

// At the usual cost, whatever the program's other tests use.
class PasswordHash : public ::testing::Test {
protected:
    void SetUp() override { before_ = SetLightPasswordHashes(false); }
    void TearDown() override { SetLightPasswordHashes(before_); }

private:
    bool before_ = false;
};

TEST_F(PasswordHash, HashVerifiesOnlyItsPasswordAndHidesIt) {
    const std::string hash = HashUserPassword("947");
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_LT(hash.size(), 128u);  // fits secUsers.User_pass
    EXPECT_EQ(hash.find("947"), std::string::npos);
    EXPECT_EQ(hash.find(EncodeLetterPairs("947")), std::string::npos);
    EXPECT_NE(HashUserPassword("947"), hash);  // salted

    struct Case {
        const char* typed;
        bool ok;
    } cases[] = {{"947", true}, {"948", false}, {"", false}, {"947 ", false}};
    for (auto& c : cases) {
        PasswordCheck check = VerifyUserPassword(hash, c.typed);
        EXPECT_EQ(check.ok, c.ok) << c.typed;
        EXPECT_FALSE(check.needsRehash) << c.typed;
    }
}

// The tests' light hashes verify like any other and are weaker than what a clerk's password gets: back
// at the usual cost, a login replaces them.
TEST_F(PasswordHash, LightHashesVerifyAndAreRehashedAtTheUsualCost) {
    SetLightPasswordHashes(true);
    const std::string light = HashUserPassword("947");
    EXPECT_NE(light.find("$m=8,"), std::string::npos) << light;
    EXPECT_TRUE(VerifyUserPassword(light, "947").ok);
    EXPECT_FALSE(VerifyUserPassword(light, "948").ok);
    EXPECT_FALSE(VerifyUserPassword(light, "947").needsRehash);
    SetLightPasswordHashes(false);
    const PasswordCheck check = VerifyUserPassword(light, "947");
    EXPECT_TRUE(check.ok);
    EXPECT_TRUE(check.needsRehash);
    EXPECT_EQ(HashUserPassword("947").find("$m=8,"), std::string::npos);
}

TEST_F(PasswordHash, LegacyAndEmptyStoredValues) {
    const std::string legacy = EncodeLetterPairs("كلمة");
    struct Case {
        std::string stored;
        std::string typed;
        bool ok;
        bool rehash;
    } cases[] = {
        {legacy, "كلمة", true, true},  // an old database's letter-pair value verifies once
        {legacy, "كلم", false, false},
        {legacy, legacy, false, false},  // the stored text itself is not the password
        {"", "", false, false},          // a group row has no password and admits nobody
        {"not letters!", "not letters!", false, false},
        {"$argon2id$broken", "x", false, false},
    };
    for (auto& c : cases) {
        PasswordCheck check = VerifyUserPassword(c.stored, c.typed);
        EXPECT_EQ(check.ok, c.ok) << c.stored;
        EXPECT_EQ(check.needsRehash, c.rehash) << c.stored;
    }
}

TEST_F(PasswordHash, NoMoreThanTheLimitRunAtOnce) {
    const std::string hash = HashUserPassword("947");
    const std::size_t limit = PasswordHashConcurrency();
    EXPECT_GE(limit, 2u);
    std::atomic<int> inside{0}, most{0};
    SetPasswordHashProbe([&] {
        const int now = ++inside;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Long enough for every thread to pile up behind the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --inside;
    });
    const int threads = static_cast<int>(limit) * 2;
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            if (i % 2 == 0)
                EXPECT_TRUE(VerifyUserPassword(hash, "947").ok);
            else
                EXPECT_TRUE(IsPasswordHash(HashUserPassword("x")));
        });
    for (auto& w : workers) w.join();
    SetPasswordHashProbe({});
    EXPECT_LE(most.load(), static_cast<int>(limit));
    EXPECT_GE(most.load(), 2) << "the limit holds calls back, it does not queue them one by one";
}
