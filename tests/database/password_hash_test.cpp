#include "database/password_hash.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/letter_pair.h"

// Which test thread a hash runs for. At namespace scope, so that every thread gets its own made: a
// function's static is made only in the threads that pass its declaration.
namespace {
thread_local std::string label;
}  // namespace

// At the usual cost, whatever the program's other tests use.
class PasswordHash : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = SetLightPasswordHashes(false);
        ForgetPasswordHashStandings();
    }
    void TearDown() override { SetLightPasswordHashes(before_); }

private:
    bool before_ = false;
};

TEST_F(PasswordHash, HashVerifiesOnlyItsPasswordAndHidesIt) {
    const std::string hash = HashUserPassword("947");
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_LT(hash.size(), 128u);  // fits secUsers.User_pass
    // Three digits stand in a random salt now and then; a pass phrase never does unless it was copied there.
    const std::string phrase = "a pass phrase of 947 letters";
    const std::string phraseHash = HashUserPassword(phrase);
    EXPECT_EQ(phraseHash.find(phrase), std::string::npos);
    EXPECT_EQ(phraseHash.find(EncodeLetterPairs(phrase)), std::string::npos);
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

// A server started on some of the machine's processors (a container's CPU set, taskset) runs as many
// checks at once as half of those, not of every processor the machine has.
TEST_F(PasswordHash, TheSlotsFollowTheProcessorsTheServerMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::size_t slots = 0;
    const int most = std::min(CPU_COUNT(&all), 6);
    std::thread([&] {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < most; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const std::size_t before = SetPasswordHashConcurrency(0);
        slots = PasswordHashConcurrency();
        SetPasswordHashConcurrency(before);
    }).join();
    EXPECT_EQ(slots, std::max<std::size_t>(2, static_cast<std::size_t>(most) / 2));
}

// Hashes waiting for a slot: a network holds one slot at a time, however many of its addresses and
// /64s send tries, and the slots it leaves go to other networks at once; a try of a browser that logged
// in before takes the slots kept for such tries at once, from the stranger's network too; networks that
// wait take turns; and a try whose page went away leaves the line.
TEST_F(PasswordHash, WhereTriesComeFromTakesTurnsAndTrustedTriesHaveSlotsOfTheirOwn) {
    const bool light = SetLightPasswordHashes(true);
    const std::string hash = HashUserPassword("947");
    const std::size_t slots = SetPasswordHashConcurrency(4);
    ASSERT_EQ(PasswordHashSlotsKept(), 1u);
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> entered;
    int let = 0;
    bool all = false;
    SetPasswordHashProbe([&] {
        std::unique_lock lk(mu);
        entered.push_back(label);
        cv.notify_all();
        // Only the stranger's are let go one by one.
        cv.wait(lk, [&] { return all || (let > 0 && label == "stranger"); });
        if (!all) --let;
    });
    auto enteredReach = [&](std::size_t n) {
        std::unique_lock lk(mu);
        return cv.wait_for(lk, std::chrono::seconds(60), [&] { return entered.size() >= n; });
    };
    auto waitingReach = [&](std::size_t n) {
        for (int i = 0; i < 6000 && PasswordHashesWaiting() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return PasswordHashesWaiting() == n;
    };
    std::vector<std::thread> threads;
    std::stop_source leaving;
    std::atomic<bool> cancelled{false};
    auto verify = [&](std::string who, PasswordHashShare share) {
        threads.emplace_back([&, who, share] {
            label = who;
            const PasswordHashesFor mine(share);
            try {
                EXPECT_TRUE(VerifyUserPassword(hash, "947").ok);
            } catch (const PasswordHashCancelled&) {
                cancelled = true;
            }
        });
    };
    auto stranger = [](int i) {
        const std::string net64 = "2001:db8:0:" + std::to_string(i) + "::/64";
        return std::vector<PasswordHashBudget>{{"2001:db8::/48"}, {"2001:db8::/56"}, {net64}};
    };
    auto network = [](const std::string& n) { return std::vector<PasswordHashBudget>{{n + ".0/24"}, {n + ".7"}}; };
    for (int i = 0; i < 6; ++i) verify("stranger", {false, stranger(i), {}, {}, {}});
    ASSERT_TRUE(enteredReach(1));
    ASSERT_TRUE(waitingReach(5)) << "one of the stranger's at a time";
    verify("clerk", {false, network("192.0.2"), {}, {}, {}});
    verify("other", {false, network("198.51.100"), {}, {}, {}});
    ASSERT_TRUE(enteredReach(3)) << "the slots the stranger leaves are the others'";
    verify("waiting", {false, network("203.0.113"), {}, {}, {}});
    verify("leaving", {false, network("100.64.0"), leaving.get_token(), {}, {}});
    ASSERT_TRUE(waitingReach(7));
    verify("trusted", {true, stranger(99), {}, {}, {}});
    ASSERT_TRUE(enteredReach(4)) << "the kept slot goes at once, from the stranger's own network too";
    leaving.request_stop();
    for (int i = 0; i < 500 && !cancelled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(cancelled.load());
    EXPECT_EQ(PasswordHashesWaiting(), 6u) << "the stranger's five and the other network's";
    // The stranger's check ends: the network that waited has the slot, else his next and then it.
    auto letOneGo = [&] {
        {
            std::lock_guard lk(mu);
            ++let;
        }
        cv.notify_all();
    };
    letOneGo();
    ASSERT_TRUE(enteredReach(5));
    bool turned = false;
    {
        std::lock_guard lk(mu);
        EXPECT_EQ(entered[3], "trusted");
        turned = entered[4] == "waiting";
    }
    if (!turned) {
        letOneGo();
        ASSERT_TRUE(enteredReach(6));
        std::lock_guard lk(mu);
        EXPECT_EQ(entered[5], "waiting") << "the networks take turns";
    }
    {
        std::lock_guard lk(mu);
        all = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    SetPasswordHashProbe({});
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

// A place past its budget (a network that started its burst of hashes and gets one more only after a
// long while) waits, refused nothing, while tries of other places and trusted tries of its own go; a
// right password gives its share back, and a try whose page went away leaves the line.
TEST_F(PasswordHash, APlacePastItsBudgetWaitsWhileOthersGo) {
    const bool light = SetLightPasswordHashes(true);
    const std::string hash = HashUserPassword("947");
    const std::size_t slots = SetPasswordHashConcurrency(4);
    const std::vector<PasswordHashBudget> flood = {{"203.0.113.0/24", 2, 0.001}, {"203.0.113.9", 10, 10}};
    auto verify = [&](PasswordHashShare share) {
        const PasswordHashesFor mine(std::move(share));
        return VerifyUserPassword(hash, "947").ok;
    };
    EXPECT_TRUE(verify({false, flood, {}, {}, {}}));
    EXPECT_TRUE(verify({false, flood, {}, {}, {}}));
    auto waiting = [](std::size_t n) {
        for (int i = 0; i < 500 && PasswordHashesWaiting() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return PasswordHashesWaiting() == n;
    };
    std::atomic<int> third{0}, fourth{0};
    std::thread late([&] { third = verify({false, flood, {}, {}, {}}) ? 1 : 2; });
    EXPECT_TRUE(waiting(1)) << "past the network's burst, with every slot free";
    EXPECT_TRUE(verify({false, {{"198.51.100.0/24", 2, 0.001}, {"198.51.100.4", 10, 10}}, {}, {}, {}}))
        << "another network";
    EXPECT_TRUE(verify({true, flood, {}, {}, {}})) << "a trusted try of its own network";
    EXPECT_EQ(third.load(), 0) << "still waiting";
    ReturnPasswordHashBudget({false, flood, {}, {}, {}});
    late.join();
    EXPECT_EQ(third.load(), 1) << "a right password's share given back";

    std::stop_source gone;
    std::thread leaving([&] {
        try {
            fourth = verify({false, flood, gone.get_token(), {}, {}}) ? 1 : 2;
        } catch (const PasswordHashCancelled&) {
            fourth = 3;
        }
    });
    EXPECT_TRUE(waiting(1));
    gone.request_stop();
    leaving.join();
    EXPECT_EQ(fourth.load(), 3);
    EXPECT_EQ(PasswordHashesWaiting(), 0u);
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

namespace password_hash_gate {

// Verifies on threads of their own, each under a label, held inside their slot until let go by label:
// the order they entered in, and how many of one label were ever inside at once.
class HeldChecks {
public:
    HeldChecks() : hash_(HashUserPassword("947")) {
        SetPasswordHashProbe([this] {
            std::unique_lock lk(mu_);
            entered_.push_back(label);
            const int inside = ++inside_[label];
            most_[label] = std::max(most_[label], inside);
            cv_.notify_all();
            cv_.wait(lk, [&] { return all_ || let_[label] > 0; });
            if (!all_) --let_[label];
            --inside_[label];
        });
    }
    ~HeldChecks() {
        letAllGo();
        for (auto& t : threads_) t.join();
        SetPasswordHashProbe({});
    }
    void start(const std::string& who, PasswordHashShare share) {
        threads_.emplace_back([this, who, share] {
            label = who;
            const PasswordHashesFor mine(share);
            EXPECT_TRUE(VerifyUserPassword(hash_, "947").ok) << who;
        });
    }
    // Waits for that many to have entered; false when they did not within a minute.
    bool entered(std::size_t n) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, std::chrono::seconds(60), [&] { return entered_.size() >= n; });
    }
    static bool waiting(std::size_t n) {
        for (int i = 0; i < 6000 && PasswordHashesWaiting() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return PasswordHashesWaiting() == n;
    }
    std::string enteredAt(std::size_t i) {
        std::lock_guard lk(mu_);
        return i < entered_.size() ? entered_[i] : std::string();
    }
    int mostInside(const std::string& who) {
        std::lock_guard lk(mu_);
        return most_[who];
    }
    void letGo(const std::string& who) {
        {
            std::lock_guard lk(mu_);
            ++let_[who];
        }
        cv_.notify_all();
    }
    void letAllGo() {
        {
            std::lock_guard lk(mu_);
            all_ = true;
        }
        cv_.notify_all();
    }
    // The next checks to enter, `before` having entered already, are `expected` in this order, each let
    // go as it enters.
    void expectTurns(const std::vector<std::string>& expected, std::size_t before) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(entered(before + i + 1)) << expected[i];
            EXPECT_EQ(enteredAt(before + i), expected[i]) << "turn " << i + 1;
            letGo(enteredAt(before + i));
        }
    }

private:
    std::string hash_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> entered_;
    std::map<std::string, int> let_, inside_, most_;
    bool all_ = false;
    std::vector<std::thread> threads_;
};

// A try from a browser of an account's, each from another address.
PasswordHashShare trustedTry(const std::string& account, int browser, PasswordHashBudget pace = {}) {
    const std::string net = "10.0." + std::to_string(browser);
    pace.key = account;
    return {true, {{net + ".0/24"}, {net + ".5"}}, {}, pace, {}};
}
PasswordHashShare newBrowserTry(const std::string& net) {
    return {false, {{net + ".0/24"}, {net + ".7"}}, {}, {}, {}};
}

}  // namespace password_hash_gate

// One user's browsers with his device cookie, however many, have one check under way at a time, on a
// slot kept for such tries while the networks' tries fill the others; on a shared slot another account's
// browser goes before a new browser's try, though that network waited longer, and the network has the
// next slot while the account's other browsers wait for its one check.
TEST_F(PasswordHash, AnAccountsBrowsersHaveOneCheckAtATimeAndGoBeforeTheNetworks) {
    using namespace password_hash_gate;
    const bool light = SetLightPasswordHashes(true);
    const std::size_t slots = SetPasswordHashConcurrency(4);
    ASSERT_EQ(PasswordHashSlotsKept(), 1u);
    {
        HeldChecks checks;
        for (const char* net : {"192.0.2", "198.51.100", "203.0.113"}) checks.start(net, newBrowserTry(net));
        ASSERT_TRUE(checks.entered(3));
        checks.start("late network", newBrowserTry("100.64.0"));
        ASSERT_TRUE(HeldChecks::waiting(1)) << "the kept slot is not a new browser's";
        for (int browser = 1; browser <= 6; ++browser) checks.start("insider", trustedTry("Demo|1|clerk1", browser));
        ASSERT_TRUE(checks.entered(4));
        EXPECT_EQ(checks.enteredAt(3), "insider") << "the kept slot";
        ASSERT_TRUE(HeldChecks::waiting(6)) << "one of the account's browsers at a time";
        checks.start("other account", trustedTry("Demo|1|clerk2", 9));
        ASSERT_TRUE(HeldChecks::waiting(7));

        checks.letGo("192.0.2");
        ASSERT_TRUE(checks.entered(5));
        EXPECT_EQ(checks.enteredAt(4), "other account") << "a browser its user logged in from goes first";
        checks.letGo("198.51.100");
        ASSERT_TRUE(checks.entered(6));
        EXPECT_EQ(checks.enteredAt(5), "late network");
        checks.letAllGo();
        ASSERT_TRUE(checks.entered(11));
        EXPECT_EQ(checks.mostInside("insider"), 1);
    }
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

// An account's browsers with its device cookie spend one budget together, each from wherever it is,
// while another account's and the new browsers of their networks go; a right password gives back the
// share its own try took, and not that of a place it did not spend.
TEST_F(PasswordHash, AnAccountsBrowsersArePacedTogetherAndARightPasswordGivesBackOnlyItsShare) {
    using namespace password_hash_gate;
    const bool light = SetLightPasswordHashes(true);
    const std::string hash = HashUserPassword("947");
    const std::size_t slots = SetPasswordHashConcurrency(4);
    const PasswordHashBudget slow{"", 2, 0.001};
    auto verify = [&](PasswordHashShare share) {
        const PasswordHashesFor mine(std::move(share));
        return VerifyUserPassword(hash, "947").ok;
    };
    EXPECT_TRUE(verify(trustedTry("Demo|1|clerk1", 1, slow)));
    EXPECT_TRUE(verify(trustedTry("Demo|1|clerk1", 2, slow)));
    std::atomic<bool> third{false}, newBrowser{false};
    std::thread late([&] { third = verify(trustedTry("Demo|1|clerk1", 3, slow)); });
    EXPECT_TRUE(HeldChecks::waiting(1)) << "past the account's budget, from a browser and address of its own";
    EXPECT_TRUE(verify(trustedTry("Demo|1|clerk2", 3, slow))) << "another account, from the same address";
    PasswordHashShare network = newBrowserTry("10.0.3");
    network.origin.front().burst = 2;
    network.origin.front().perSecond = 0.001;
    EXPECT_TRUE(verify(network));
    EXPECT_TRUE(verify(network));
    std::thread stranger([&] { newBrowser = verify(network); });
    EXPECT_TRUE(HeldChecks::waiting(2));

    ReturnPasswordHashBudget(trustedTry("Demo|1|clerk2", 3, slow));
    EXPECT_EQ(PasswordHashesWaiting(), 2u) << "another account's right password, from the network";
    ReturnPasswordHashBudget(trustedTry("Demo|1|clerk1", 1, slow));
    EXPECT_TRUE(HeldChecks::waiting(1)) << "the account's own share";
    late.join();
    EXPECT_TRUE(third.load());
    EXPECT_FALSE(newBrowser.load()) << "a trusted right password gives its network nothing";
    ReturnPasswordHashBudget(network);
    stranger.join();
    EXPECT_TRUE(newBrowser.load());
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

// A try may wait for its check's turn holding no thread: it is told on whichever thread its turn comes
// on, in the same line and by the same turns as the tries that block, a budget's time coming tells it
// by itself, a try whose page went away hears so at once, and the turn it was given is taken over by
// the thread that runs its check (whose hashes then take no second slot) and given back once.
TEST_F(PasswordHash, ATryWaitsForItsTurnHoldingNoThread) {
    const bool light = SetLightPasswordHashes(true);
    const std::string hash = HashUserPassword("947");
    // One slot for tries from new browsers, one kept.
    const std::size_t slots = SetPasswordHashConcurrency(2);
    ASSERT_EQ(PasswordHashSlotsKept(), 1u);
    auto from = [](const std::string& n, double burst = 0, double perSecond = 0) {
        return std::vector<PasswordHashBudget>{{n + ".0/24", burst, perSecond}, {n + ".7"}};
    };
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> order;
    std::map<std::string, std::optional<PasswordHashGrant>> held;
    std::map<std::string, std::thread::id> toldOn;
    // Should the test end early, the tries still in line leave it before what they are told into goes.
    std::stop_source ending;
    struct End {
        std::stop_source& s;
        ~End() { s.request_stop(); }
    } end{ending};
    auto await = [&](const std::string& who, PasswordHashShare share) {
        if (!share.stop.stop_possible()) share.stop = ending.get_token();
        AwaitPasswordHashTurn(share, [&, who](std::optional<PasswordHashGrant> turn) {
            std::lock_guard lk(mu);
            order.push_back(who + (turn ? "" : " gave up"));
            toldOn[who] = std::this_thread::get_id();
            held.emplace(who, std::move(turn));
            cv.notify_all();
        });
    };
    auto told = [&](std::size_t n) {
        std::unique_lock lk(mu);
        return cv.wait_for(lk, std::chrono::seconds(10), [&] { return order.size() >= n; });
    };
    auto letGo = [&](const std::string& who) {
        std::optional<PasswordHashGrant> turn;
        {
            std::lock_guard lk(mu);
            turn = std::move(held.at(who));
        }
    };

    await("first", {false, from("192.0.2"), {}, {}, {}});
    ASSERT_TRUE(told(1)) << "a free slot is taken at once";
    await("b1", {false, from("198.51.100"), {}, {}, {}});
    await("b2", {false, from("198.51.100"), {}, {}, {}});
    await("c1", {false, from("203.0.113"), {}, {}, {}});
    std::stop_source leaving;
    await("leaving", {false, from("100.64.0"), leaving.get_token(), {}, {}});
    EXPECT_EQ(PasswordHashesWaiting(), 4u);
    await("trusted", {true, from("172.16.0"), {}, {}, {}});
    ASSERT_TRUE(told(2)) << "the kept slot";
    leaving.request_stop();
    ASSERT_TRUE(told(3));
    EXPECT_EQ(PasswordHashesWaiting(), 3u);
    // Each turn given back hands the slot on, on the thread that gave it back; the networks take turns.
    letGo("first");
    ASSERT_TRUE(told(4));
    letGo("b1");
    ASSERT_TRUE(told(5));
    letGo("c1");
    ASSERT_TRUE(told(6));
    {
        std::lock_guard lk(mu);
        EXPECT_EQ(order, (std::vector<std::string>{"first", "trusted", "leaving gave up", "b1", "c1", "b2"}));
        EXPECT_EQ(toldOn["c1"], std::this_thread::get_id());
    }

    // The check's thread takes its turn over: its hash runs at once, though every slot it might take
    // is busy (the kept one too).
    std::optional<PasswordHashGrant> b2;
    {
        std::lock_guard lk(mu);
        b2 = std::move(held.at("b2"));
    }
    std::thread check([&] {
        const PasswordHashesFor mine({false, from("198.51.100"), {}, {}, {}});
        const PasswordHashTurn turn(std::move(*b2));
        EXPECT_TRUE(VerifyUserPassword(hash, "947").ok);
    });
    check.join();
    EXPECT_THROW(PasswordHashTurn{std::move(*b2)}, std::logic_error) << "a turn is taken over once";
    letGo("trusted");

    // Past its budget, a try is told when the budget lets it start, by nobody's thread of its own.
    await("paced1", {false, from("10.0.0", 1, 5), {}, {}, {}});
    ASSERT_TRUE(told(7));
    letGo("paced1");
    await("paced2", {false, from("10.0.0", 1, 5), {}, {}, {}});
    EXPECT_EQ(PasswordHashesWaiting(), 1u);
    ASSERT_TRUE(told(8)) << "the budget's time came and nobody told the try";
    {
        std::lock_guard lk(mu);
        EXPECT_EQ(order.back(), "paced2");
        EXPECT_NE(toldOn["paced2"], std::this_thread::get_id());
    }
    letGo("paced2");
    EXPECT_EQ(PasswordHashesWaiting(), 0u);
    // Every slot came back: both are free again.
    await("last1", {true, from("10.1.0"), {}, {}, {}});
    await("last2", {true, from("10.2.0"), {}, {}, {}});
    EXPECT_TRUE(told(10));
    letGo("last1");
    letGo("last2");
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

// A try whose page ended just as its turn came may fail after it took its turn (the event it would go
// on with is over): the turn goes back once, whether the try threw holding it or after handing it on,
// so the line counts no check that is not running and the next tries go as before.
TEST_F(PasswordHash, ATurnIsGivenBackOnceWhenItsTryFailsOnTakingIt) {
    // One slot for tries from new browsers, one kept.
    const std::size_t slots = SetPasswordHashConcurrency(2);
    auto from = [](const std::string& n) { return PasswordHashShare{false, {{n + ".0/24"}, {n + ".7"}}, {}, {}, {}}; };
    using Taker = std::function<void(std::optional<PasswordHashGrant>)>;
    const std::pair<const char*, Taker> takers[] = {
        {"throws holding it", [](std::optional<PasswordHashGrant>) { throw std::logic_error("the event ended"); }},
        {"throws after handing it on",
         [](std::optional<PasswordHashGrant> turn) {
             auto held = std::make_shared<std::optional<PasswordHashGrant>>(std::move(turn));
             std::function<void()> then = [held] {};
             throw std::logic_error("the event ended");
         }},
    };
    for (const auto& [how, taker] : takers) {
        AwaitPasswordHashTurn(from("192.0.2"), taker);
        EXPECT_EQ(PasswordHashesWaiting(), 0u) << how;
        // The one slot is free again, once: the next try has it, the one after waits for it.
        std::optional<PasswordHashGrant> next, after;
        AwaitPasswordHashTurn(from("198.51.100"), [&](std::optional<PasswordHashGrant> t) { next = std::move(t); });
        EXPECT_TRUE(next && PasswordHashesWaiting() == 0) << how << ": the turn given back";
        AwaitPasswordHashTurn(from("203.0.113"), [&](std::optional<PasswordHashGrant> t) { after = std::move(t); });
        EXPECT_FALSE(after) << how << ": given back twice, the slot would be counted free twice";
        EXPECT_EQ(PasswordHashesWaiting(), 1u) << how;
        next.reset();
        EXPECT_TRUE(after) << how;
        after.reset();
    }
    SetPasswordHashConcurrency(slots);
}

// The turns go by what each place showed lately: a network without wrong passwords before those with,
// though it came last; among failing networks the one that started fewer checks this minute first;
// within an address, the account that had a right password from its network before the names made up
// there, whatever order they came in.
TEST_F(PasswordHash, TurnsGoByWhatEachPlaceShowedLately) {
    using namespace password_hash_gate;
    const bool light = SetLightPasswordHashes(true);
    // One slot for tries from new browsers.
    const std::size_t slots = SetPasswordHashConcurrency(2);
    auto from = [](const std::string& net, const std::string& host, const std::string& name) {
        return PasswordHashShare{false, {{net + ".0/24"}, {net + "." + host}}, {}, {name}, {}};
    };
    {
        const PasswordHashesFor earlier(from("10.9.1", "7", "a1"));
        EXPECT_TRUE(VerifyUserPassword(HashUserPassword("947"), "947").ok);
    }
    NotePasswordHashFailure(from("10.9.1", "7", "a1"));
    NotePasswordHashFailure(from("10.9.2", "7", "b1"));
    ReturnPasswordHashBudget(from("10.9.3", "4", "clerk"));
    EXPECT_TRUE(PasswordHashAccountKnown(from("10.9.3", "9", "clerk"))) << "from any address of the network";
    EXPECT_FALSE(PasswordHashAccountKnown(from("10.9.4", "9", "clerk"))) << "another network";
    EXPECT_FALSE(PasswordHashAccountKnown(from("10.9.3", "9", "nobody"))) << "another name";
    {
        HeldChecks checks;
        checks.start("busy", from("10.9.5", "7", "x"));
        ASSERT_TRUE(checks.entered(1));
        checks.start("first failing", from("10.9.1", "7", "a2"));
        checks.start("second failing", from("10.9.2", "7", "b2"));
        ASSERT_TRUE(HeldChecks::waiting(2));
        checks.start("made up", from("10.9.3", "9", "r1"));
        checks.start("made up", from("10.9.3", "9", "r2"));
        ASSERT_TRUE(HeldChecks::waiting(4));
        checks.start("known", from("10.9.3", "9", "clerk"));
        checks.start("clean", from("10.9.6", "7", "c"));
        ASSERT_TRUE(HeldChecks::waiting(6));
        checks.letGo("busy");
        checks.expectTurns({"known", "clean", "made up", "made up", "second failing", "first failing"}, 1);
    }
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

// A try whose page went away by the time its turn comes leaves the line unchecked: it is told it gave
// up, and spends neither its network's budget nor the turn, which the next try of the network takes.
TEST_F(PasswordHash, ATryWhosePageWentAwayLeavesAtItsTurnSpendingNothing) {
    const std::size_t slots = SetPasswordHashConcurrency(2);
    std::atomic<bool> pageGone{false};
    // One check of the network's budget, and the next only after a long while.
    const std::vector<PasswordHashBudget> network{{"10.8.1.0/24", 1, 0.001}, {"10.8.1.7"}};
    std::vector<std::string> told;
    std::optional<PasswordHashGrant> first, next;
    AwaitPasswordHashTurn({false, {{"10.8.2.0/24"}, {"10.8.2.7"}}, {}, {}, {}},
                          [&](std::optional<PasswordHashGrant> t) { first = std::move(t); });
    ASSERT_TRUE(first);
    AwaitPasswordHashTurn(
        {false, network, {}, {}, [&] { return pageGone ? PasswordHashPage::Gone : PasswordHashPage::Asking; }},
        [&](std::optional<PasswordHashGrant> t) { told.push_back(t ? "gone" : "gone gave up"); });
    AwaitPasswordHashTurn({false, network, {}, {}, {}}, [&](std::optional<PasswordHashGrant> t) {
        told.push_back(t ? "next" : "next gave up");
        next = std::move(t);
    });
    EXPECT_EQ(PasswordHashesWaiting(), 2u);
    pageGone = true;
    first.reset();
    EXPECT_EQ(told, (std::vector<std::string>{"gone gave up", "next"}));
    EXPECT_EQ(PasswordHashesWaiting(), 0u);
    next.reset();
    SetPasswordHashConcurrency(slots);
}

// A try's turn goes first by what a stranger cannot fake: a browser its user logged in from before, then
// the accounts that had a right password from the try's network, their networks taking turns, then
// everybody else. The desks' network looking worst by every count a stranger can move (a wrong password
// lately, the most checks this minute) holds none of its known accounts back, and its strangers' tries
// wait behind them, even while a known account's try waits for its own budget; the strangers' class has
// one grant after three in a row went to the classes before it.
TEST_F(PasswordHash, TurnsGoFirstByWhatAStrangerCannotFake) {
    using namespace password_hash_gate;
    const bool light = SetLightPasswordHashes(true);
    // One slot for tries from new browsers, one kept.
    const std::size_t slots = SetPasswordHashConcurrency(2);
    auto from = [](const std::string& net, const std::string& name, PasswordHashBudget pace = {}) {
        pace.key = name;
        return PasswordHashShare{false, {{net + ".0/24"}, {net + ".9"}}, {}, pace, {}};
    };
    for (const char* account : {"clerk", "night"}) ReturnPasswordHashBudget(from("10.7.2", account));
    ReturnPasswordHashBudget(from("10.7.3", "manager"));
    for (int i = 0; i < 3; ++i) {
        const PasswordHashesFor earlier(from("10.7.2", "guess" + std::to_string(i)));
        EXPECT_TRUE(VerifyUserPassword(HashUserPassword("947"), "947").ok);
    }
    NotePasswordHashFailure(from("10.7.2", "guess0"));
    ASSERT_EQ(kPasswordHashShareEvery, 4u) << "the order below";
    {
        HeldChecks checks;
        checks.start("kept", trustedTry("Demo|1|held", 1));
        checks.start("busy", from("10.7.5", "x"));
        ASSERT_TRUE(checks.entered(2));
        const std::pair<const char*, PasswordHashShare> line[] = {
            {"desks stranger", from("10.7.2", "r1")},  {"clerk", from("10.7.2", "clerk")},
            {"manager", from("10.7.3", "manager")},    {"night", from("10.7.2", "night")},
            {"browser", trustedTry("Demo|1|desk", 4)}, {"stranger", from("10.7.1", "r2")},
        };
        for (std::size_t i = 0; i < std::size(line); ++i) {
            checks.start(line[i].first, line[i].second);
            ASSERT_TRUE(HeldChecks::waiting(i + 1)) << line[i].first;
        }
        checks.letGo("busy");
        checks.expectTurns({"browser", "clerk", "manager", "stranger", "night", "desks stranger"}, 2);

        // A known account past its budget there: the slot stays free for the while, the network's
        // stranger waits behind it.
        const PasswordHashBudget paced{"", 1, 0.5};
        checks.start("night paced", from("10.7.2", "night", paced));
        ASSERT_TRUE(checks.entered(9));
        checks.letGo("night paced");
        checks.start("night again", from("10.7.2", "night", paced));
        ASSERT_TRUE(HeldChecks::waiting(1));
        checks.start("desks stranger again", from("10.7.2", "r3"));
        ASSERT_TRUE(checks.entered(10));
        EXPECT_EQ(checks.enteredAt(9), "night again");
        checks.letGo("night again");
        ASSERT_TRUE(checks.entered(11));
        EXPECT_EQ(checks.enteredAt(10), "desks stranger again");
    }
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

// However its network looks, a stranger's try waits for a bounded number of turns: fresh clean
// networks whose tries came after it go first, until they passed it kPasswordHashOverdueAfter times;
// then it goes before the next of them.
TEST_F(PasswordHash, AFailingNetworksTryIsPassedOverABoundedNumberOfTimes) {
    using namespace password_hash_gate;
    const bool light = SetLightPasswordHashes(true);
    const std::size_t slots = SetPasswordHashConcurrency(2);
    NotePasswordHashFailure(newBrowserTry("10.6.1"));
    {
        HeldChecks checks;
        checks.start("busy", newBrowserTry("10.6.2"));
        ASSERT_TRUE(checks.entered(1));
        checks.start("failing", newBrowserTry("10.6.1"));
        ASSERT_TRUE(HeldChecks::waiting(1));
        std::vector<std::string> expected;
        for (std::size_t i = 0; i <= kPasswordHashOverdueAfter; ++i) {
            const std::string clean = "clean " + std::to_string(i);
            checks.start(clean, newBrowserTry("10.6." + std::to_string(10 + i)));
            ASSERT_TRUE(HeldChecks::waiting(i + 2));
            if (i == kPasswordHashOverdueAfter) expected.push_back("failing");
            expected.push_back(clean);
        }
        checks.letGo("busy");
        checks.expectTurns(expected, 1);
    }
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

// A stranger's try of the desks' network waits behind the tries of an account known there, but not
// without bound: held back, it counts in its class's share and as passed over by the known account's
// tries that came after it, so with a clean network's tries taking the first shares of the class, once
// passed over kPasswordHashOverdueAfter times it has the next, however many of the account's tries still
// wait.
TEST_F(PasswordHash, AStrangersTryHeldBackByAKnownAccountOfItsNetworkWaitsABoundedNumberOfTurns) {
    using namespace password_hash_gate;
    const bool light = SetLightPasswordHashes(true);
    const std::size_t slots = SetPasswordHashConcurrency(2);
    auto from = [](const std::string& net, const std::string& name) {
        return PasswordHashShare{false, {{net + ".0/24"}, {net + ".9"}}, {}, {name}, {}};
    };
    ReturnPasswordHashBudget(from("10.8.2", "clerk"));
    NotePasswordHashFailure(from("10.8.2", "guess"));
    ASSERT_EQ(kPasswordHashShareEvery, 4u) << "the order below";
    ASSERT_EQ(kPasswordHashOverdueAfter, 8u) << "the order below";
    {
        HeldChecks checks;
        checks.start("busy", newBrowserTry("10.8.9"));
        ASSERT_TRUE(checks.entered(1));
        std::vector<std::pair<std::string, PasswordHashShare>> line{{"desk", from("10.8.2", "desk")}};
        for (int i = 0; i < 13; ++i) line.emplace_back("clerk " + std::to_string(i), from("10.8.2", "clerk"));
        for (int i = 0; i < 2; ++i)
            line.emplace_back("stranger " + std::to_string(i), from("10.8." + std::to_string(20 + i), "x"));
        for (std::size_t i = 0; i < line.size(); ++i) {
            checks.start(line[i].first, line[i].second);
            ASSERT_TRUE(HeldChecks::waiting(i + 1)) << line[i].first;
        }
        checks.letGo("busy");
        checks.expectTurns(
            {"clerk 0", "clerk 1", "clerk 2", "stranger 0", "clerk 3", "clerk 4", "clerk 5", "stranger 1", "clerk 6",
             "clerk 7", "clerk 8", "desk", "clerk 9", "clerk 10", "clerk 11", "clerk 12"},
            1);
    }
    SetPasswordHashConcurrency(slots);
    SetLightPasswordHashes(light);
}

// A try whose browser gave up its request leaves the line unchecked at its turn while another try's page
// asks for its answer, and is checked when none does; a try whose page went away leaves whatever the
// others do.
TEST_F(PasswordHash, ATryWhoseBrowserGaveUpItsRequestLeavesAtOnceWhileAnotherPageAsks) {
    const std::size_t slots = SetPasswordHashConcurrency(2);
    using P = PasswordHashPage;
    const struct {
        P page, other;
        bool checked;
    } cases[] = {
        {P::Left, P::Asking, false},
        {P::Left, P::Quiet, true},
        {P::Gone, P::Quiet, false},
        {P::Quiet, P::Asking, true},
    };
    auto from = [](const std::string& net, P page) {
        return PasswordHashShare{false, {{net + ".0/24"}, {net + ".7"}}, {}, {}, [page] { return page; }};
    };
    for (const auto& c : cases) {
        const std::string what =
            std::to_string(static_cast<int>(c.page)) + " beside " + std::to_string(static_cast<int>(c.other));
        std::optional<PasswordHashGrant> first, other;
        std::vector<std::string> told;
        AwaitPasswordHashTurn(from("10.5.1", P::Asking),
                              [&](std::optional<PasswordHashGrant> t) { first = std::move(t); });
        ASSERT_TRUE(first);
        AwaitPasswordHashTurn(from("10.5.2", c.page),
                              [&](std::optional<PasswordHashGrant> t) { told.push_back(t ? "checked" : "left"); });
        AwaitPasswordHashTurn(from("10.5.3", c.other), [&](std::optional<PasswordHashGrant> t) {
            told.push_back(t ? "other" : "other left");
            other = std::move(t);
        });
        first.reset();
        ASSERT_FALSE(told.empty()) << what;
        EXPECT_EQ(told.front(), c.checked ? "checked" : "left") << what;
        if (c.checked) continue;
        EXPECT_EQ(told, (std::vector<std::string>{"left", "other"})) << what << ": the slot goes on at once";
        other.reset();
        EXPECT_EQ(PasswordHashesWaiting(), 0u) << what;
    }
    SetPasswordHashConcurrency(slots);
}
