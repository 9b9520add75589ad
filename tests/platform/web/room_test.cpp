#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/web/server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(WebRoom, NetworksOfAddresses) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"203.0.113.9", {"203.0.113.0/24", "203.0.0.0/16"}},
        {"::ffff:203.0.113.9", {"203.0.113.0/24", "203.0.0.0/16"}},
        {"2001:db8:1:2:3:4:5:6", {"2001:db8:1:2::/64", "2001:db8:1::/56", "2001:db8:1::/48"}},
        {"2001:db8:1:2ff::1", {"2001:db8:1:2ff::/64", "2001:db8:1:200::/56", "2001:db8:1::/48"}},
        {"-", {"-"}},
    };
    for (const auto& [address, networks] : cases) {
        EXPECT_EQ(web::networksOf(address), networks) << address;
        EXPECT_EQ(web::networkOf(address), networks.front()) << address;
    }
}

// The server's own bookkeeping of anonymous pages, driven by roomForNewPage alone. The clock stands
// still unless a test moves it: every page was used a moment ago, as pages that a stranger keeps
// busy are.
struct Ledger {
    web::ServerOptions opt;
    std::vector<web::PageForRoom> pages;
    Clock::time_point now = Clock::time_point{} + 1h;
    int refused = 0, evicted = 0;

    bool open(const std::string& address, bool waiting = true, bool known = false) {
        const web::RoomAnswer room = web::roomForNewPage(opt, pages, pages.size(), address, known, now);
        if (!room.admit) {
            ++refused;
            return false;
        }
        if (room.evict) {
            pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(*room.evict));
            ++evicted;
        }
        pages.push_back({address, web::networksOf(address), waiting, known, now});
        return true;
    }
    std::size_t of(const std::string& network) const {
        return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(), [&](auto& p) {
            return std::find(p.networks.begin(), p.networks.end(), network) != p.networks.end();
        }));
    }
};

// With the shipped caps, login pages a stranger keeps in use: from two addresses they hold their
// network's cap; from the /64s of one /48, or the /24s of one or of many /16s, they stop well below the
// server's cap, and a clerk of another network still gets page after page, each taken from the crowd.
TEST(WebRoom, TheShippedCapsKeepAClerksRoomHoweverPagesAreSpread) {
    Ledger two;
    for (int i = 0; i < 5000; ++i) two.open(i % 2 ? "203.0.113.9" : "203.0.113.10");
    EXPECT_EQ(two.pages.size(), two.opt.maxAnonymousPerNetwork);
    EXPECT_TRUE(two.open("198.51.100.4"));

    // Network by network, as many pages as each takes, from as many of its addresses as it needs.
    const struct {
        const char* what;
        std::function<std::string(int net, int host)> address;
    } strangers[] = {
        {"63 /64s of one /48",
         [](int net, int host) {
             char a[64];
             std::snprintf(a, sizeof a, "2001:db8:7:%x::%x", net, host);
             return std::string(a);
         }},
        {"63 /24s of as many /16s",
         [](int net, int host) {
             return "127." + std::to_string(net) + "." + std::to_string(net) + "." + std::to_string(host);
         }},
        {"63 /24s of one /16",
         [](int net, int host) { return "127.0." + std::to_string(net) + "." + std::to_string(host); }},
    };
    for (const auto& stranger : strangers) {
        SCOPED_TRACE(stranger.what);
        Ledger l;
        for (int net = 0; net < 63; ++net)
            for (int host = 1; host <= 50; ++host)
                for (int page = 0; page < 4; ++page) l.open(stranger.address(net, host));
        EXPECT_LE(l.pages.size(), l.opt.maxAnonymous - l.opt.knownAddressShare);
        for (int clerk = 1; clerk <= 16; ++clerk) EXPECT_TRUE(l.open("198.51.100." + std::to_string(clerk))) << clerk;
        EXPECT_TRUE(l.open("2001:db8:99::1"));
        EXPECT_EQ(l.of("198.51.100.0/24"), 16u);
    }
}

// The last of the anonymous pages are kept for addresses somebody logged in from before: a stranger
// who fills the rest takes nothing of them, and ends none of their pages.
TEST(WebRoom, AddressesWithALoginHistoryHaveAShareOfTheirOwn) {
    Ledger l;
    l.opt.maxAnonymous = 40;
    l.opt.knownAddressShare = 10;
    for (int i = 0; i < 60; ++i) l.open("10." + std::to_string(i % 30) + ".0.1");
    EXPECT_EQ(l.pages.size(), 30u);
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(l.open("198.51.100." + std::to_string(i), true, true)) << i;
    EXPECT_EQ(l.pages.size(), 40u);
    EXPECT_EQ(l.evicted, 0) << "the known addresses took their share, not the stranger's pages";
}

// A page waiting for its user is ended for room only once it has been left alone a while: the
// address's own idle pages go first, a half-typed login stays.
TEST(WebRoom, APageWaitingForItsUserMakesRoomOnlyOnceLeftAlone) {
    Ledger l;
    l.opt.maxAnonymousPerAddress = 3;
    l.opt.waitingIdleForRoom = 60s;
    for (int i = 0; i < 3; ++i) {
        l.open("203.0.113.9");
        l.now += 1ms;
    }
    EXPECT_FALSE(l.open("203.0.113.9")) << "all three are somebody's login";
    l.now += 61s;
    l.pages[0].lastActive = l.now - 5s;  // typed in a moment ago
    EXPECT_TRUE(l.open("203.0.113.9"));
    EXPECT_EQ(l.evicted, 1);
    EXPECT_EQ(l.pages[0].lastActive, l.now - 5s) << "the half-typed one is kept";
    // A page not waiting for its user makes room however lately it was used.
    l.pages[1].waiting = false;
    l.pages[1].lastActive = l.now;
    EXPECT_TRUE(l.open("203.0.113.9"));
    EXPECT_EQ(l.pages.size(), 3u);
    EXPECT_TRUE(std::all_of(l.pages.begin(), l.pages.end(), [](auto& p) { return p.waiting; }));
}

// One user's sessions: his page idle longest makes room, never one at work; other users' and other
// addresses' sessions count only against the address, network and server bounds.
TEST(WebRoom, ALoginEndsTheUsersSessionIdleLongestOrIsRefused) {
    web::ServerOptions opt;
    opt.maxSessionsPerUser = 3;
    opt.maxLoggedInPerAddress = 5;
    opt.maxLoggedInPerNetwork = 6;
    opt.maxLoggedIn = 8;
    const Clock::time_point t{};
    std::vector<web::LoginForRoom> in = {
        {"demo|1|7", "198.51.100.4", false, t + 3s}, {"demo|1|7", "198.51.100.5", false, t + 1s},
        {"demo|1|7", "198.51.100.6", true, t},       {"demo|2|7", "198.51.100.7", false, t},
        {"demo|1|8", "198.51.100.4", false, t},
    };
    auto room = web::roomForLogin(opt, in, "demo|1|7", "192.0.2.1");
    EXPECT_TRUE(room.admit);
    EXPECT_EQ(room.evict, 1u) << "idle longest of those not at work";
    EXPECT_TRUE(web::roomForLogin(opt, in, "demo|2|7", "192.0.2.1").admit) << "another hotel's user";
    EXPECT_FALSE(web::roomForLogin(opt, in, "demo|2|7", "192.0.2.1").evict);

    for (auto& s : in) s.busy = s.account == "demo|1|7";
    room = web::roomForLogin(opt, in, "demo|1|7", "192.0.2.1");
    EXPECT_FALSE(room.admit);
    EXPECT_FALSE(room.evict);
    EXPECT_EQ(room.english.rfind("You are logged in on 3 other pages, all of them at work now", 0), 0u) << room.english;
    EXPECT_NE(room.arabic.find("3 صفحات أخرى"), std::string::npos);

    const struct {
        const char* address;
        std::size_t more;  // further sessions of other users from 198.51.100.4
        bool admit;
        const char* says;
    } bounds[] = {
        {"198.51.100.4", 3, false, "5 sessions are logged in from this address"},
        {"198.51.100.9", 0, true, ""},
        {"198.51.100.9", 1, false, "6 sessions are logged in from this network"},
        {"192.0.2.1", 3, false, "The server holds 8 logged-in sessions"},
    };
    for (const auto& b : bounds) {
        SCOPED_TRACE(std::string(b.address) + " +" + std::to_string(b.more));
        auto more = in;
        for (std::size_t i = 0; i < b.more; ++i)
            more.push_back({"demo|1|" + std::to_string(20 + i), "198.51.100.4", false, t});
        room = web::roomForLogin(opt, more, "demo|1|9", b.address);
        EXPECT_EQ(room.admit, b.admit);
        EXPECT_EQ(room.english.rfind(b.says, 0), 0u) << room.english;
        EXPECT_EQ(room.arabic.empty(), b.admit);
    }
}

}  // namespace
