#include <gtest/gtest.h>

#include "platform/web/server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(WebRoom, NetworksOfAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"203.0.113.9", "203.0.113.0/24"},
        {"::ffff:203.0.113.9", "203.0.113.0/24"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8::1", "2001:db8::/64"},
        {"-", "-"},
    };
    for (const auto& [address, network] : cases) EXPECT_EQ(web::networkOf(address), network) << address;
}

// The server's own bookkeeping of anonymous pages, driven by roomForNewPage alone.
struct Ledger {
    web::ServerOptions opt;
    std::vector<web::PageForRoom> pages;
    Clock::time_point now = Clock::time_point{} + 1h;
    int refused = 0, evicted = 0;

    bool open(const std::string& address, bool waiting = true) {
        const web::RoomAnswer room = web::roomForNewPage(opt, pages, pages.size(), address, now);
        if (!room.admit) {
            ++refused;
            return false;
        }
        if (room.evict) {
            pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(*room.evict));
            ++evicted;
        }
        pages.push_back({address, web::networkOf(address), waiting, now});
        now += 1ms;
        return true;
    }
    std::size_t of(const std::string& network) const {
        return static_cast<std::size_t>(
            std::count_if(pages.begin(), pages.end(), [&](auto& p) { return p.network == network; }));
    }
};

// With the shipped caps: two addresses making 5,000 login pages hold their network's cap, and pages
// spread over the addresses of many networks never take the room kept for logins.
TEST(WebRoom, TheShippedCapsKeepAClerksRoomHoweverPagesAreSpread) {
    Ledger two;
    for (int i = 0; i < 5000; ++i) two.open(i % 2 ? "203.0.113.9" : "203.0.113.10");
    EXPECT_EQ(two.pages.size(), two.opt.maxAnonymousPerNetwork);
    EXPECT_EQ(two.refused, 5000 - static_cast<int>(two.opt.maxAnonymousPerNetwork));
    EXPECT_TRUE(two.open("198.51.100.4"));

    Ledger spread;
    for (int i = 0; i < 6000; ++i)
        spread.open("10." + std::to_string(i % 60) + ".0." + std::to_string(i / 60 % 250 + 1));
    EXPECT_EQ(spread.pages.size(), spread.opt.maxSessions - spread.opt.loginReserve);
    for (std::size_t clerk = 1; clerk <= spread.opt.fewAnonymousPerNetwork; ++clerk)
        EXPECT_TRUE(spread.open("198.51.100." + std::to_string(clerk))) << clerk;
    EXPECT_FALSE(spread.open("198.51.100.200")) << "a network's share of the reserve is small";
    EXPECT_TRUE(spread.open("192.0.2.1"));
    EXPECT_EQ(spread.evicted, 0);
}

// A page waiting for its user is ended for room only once it has been left alone a while: the
// address's own idle pages go first, a half-typed login stays.
TEST(WebRoom, APageWaitingForItsUserMakesRoomOnlyOnceLeftAlone) {
    Ledger l;
    l.opt.maxAnonymousPerAddress = 3;
    l.opt.waitingIdleForRoom = 60s;
    for (int i = 0; i < 3; ++i) l.open("203.0.113.9");
    EXPECT_FALSE(l.open("203.0.113.9")) << "all three are somebody's login";
    l.now += 61s;
    l.pages[0].lastSeen = l.now - 5s;  // typed in a moment ago
    EXPECT_TRUE(l.open("203.0.113.9"));
    EXPECT_EQ(l.evicted, 1);
    EXPECT_EQ(l.pages[0].lastSeen, l.now - 1ms - 5s) << "the half-typed one is kept";
    // A page not waiting for its user makes room however lately it was seen.
    l.pages[1].waiting = false;
    l.pages[1].lastSeen = l.now;
    EXPECT_TRUE(l.open("203.0.113.9"));
    EXPECT_EQ(l.pages.size(), 3u);
    EXPECT_TRUE(std::all_of(l.pages.begin(), l.pages.end(), [](auto& p) { return p.waiting; }));
}

}  // namespace
