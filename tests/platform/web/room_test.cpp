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
// busy are (clicks, polls, signs that change nothing), but none was typed in unless a test says so.
struct Ledger {
    web::ServerOptions opt;
    std::vector<web::PageForRoom> pages;
    Clock::time_point now = Clock::time_point{} + 1h;
    int refused = 0, evicted = 0;

    bool open(const std::string& address, bool known = false) {
        const web::RoomAnswer room = web::roomForNewPage(opt, pages, pages.size(), address, known, now);
        if (!room.admit) {
            ++refused;
            return false;
        }
        if (room.evict) {
            pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(*room.evict));
            ++evicted;
        }
        pages.push_back({address, web::networksOf(address), known, now, std::nullopt});
        return true;
    }
    // The newest page of the address, as its user types in it.
    web::PageForRoom& last(const std::string& address) {
        return *std::find_if(pages.rbegin(), pages.rend(), [&](auto& p) { return p.address == address; });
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
            for (int host = 1; host <= 12; ++host)
                for (int page = 0; page < 4; ++page) l.open(stranger.address(net, host));
        EXPECT_LE(l.pages.size(), l.opt.maxAnonymous - l.opt.knownAddressShare);
        for (int clerk = 1; clerk <= 16; ++clerk) EXPECT_TRUE(l.open("198.51.100." + std::to_string(clerk))) << clerk;
        EXPECT_TRUE(l.open("2001:db8:99::1"));
        EXPECT_EQ(l.of("198.51.100.0/24"), 16u);
    }
}

// A stranger's pages that only poll and sign "typing" without a change hold the cap of the network he
// shares with a clerk (two addresses of the clerk's /24, the desks' own NAT address, a /56 inside the
// clerk's /48): the clerk's new page is admitted, a page of the crowd's busiest address making room,
// and once he types in it, no page the stranger opens after it ends it.
TEST(WebRoom, AFloodBesideAClerkGivesUpItsOwnPagesAndNeverHisHalfTypedOne) {
    const struct {
        const char* what;
        std::function<std::string(int)> stranger;
        int pages;
        const char* clerk;
    } floods[] = {
        {"two addresses of his /24", [](int i) { return i % 2 ? "203.0.113.9" : "203.0.113.10"; }, 200, "203.0.113.50"},
        {"the desks' own NAT address", [](int) { return "198.51.100.7"; }, 100, "198.51.100.7"},
        {"one /56 inside his /48",
         [](int i) {
             char a[64];
             std::snprintf(a, sizeof a, "2001:db8:7:1%02x::%x", i % 256, i / 256 + 1);
             return std::string(a);
         },
         400, "2001:db8:7:9900::5"},
    };
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.what);
        Ledger l;
        for (int i = 0; i < flood.pages; ++i) {
            EXPECT_TRUE(l.open(flood.stranger(i)));
            l.now += 1ms;
        }
        ASSERT_TRUE(l.open(flood.clerk)) << "his page is admitted";
        EXPECT_EQ(l.evicted, 1);
        l.last(flood.clerk).lastTyped = l.now;  // he types his user name
        for (int i = 0; i < 2 * flood.pages; ++i) {
            l.now += 1ms;
            EXPECT_TRUE(l.open(flood.stranger(i)));
        }
        EXPECT_EQ(std::count_if(l.pages.begin(), l.pages.end(), [&](auto& p) { return p.lastTyped.has_value(); }), 1)
            << "the half-typed page is kept";
    }
}

// The server full of the pages of a stranger's many addresses: the busiest address gives up a page,
// never a page typed in within the minute, and pages a stranger types in himself are his to keep only
// while their boxes change; the known addresses' share stays a clerk's way in.
TEST(WebRoom, AFullServerTakesFromTheBusiestAddressAndKeepsTypedPages) {
    Ledger l;
    l.opt.maxAnonymous = 40;
    l.opt.knownAddressShare = 10;
    l.opt.maxAnonymousPerAddress = 10;
    ASSERT_TRUE(l.open("198.51.100.4"));
    l.last("198.51.100.4").lastTyped = l.now;
    for (int i = 0; i < 17 * 10; ++i) l.open("10." + std::to_string(i % 17) + ".0.1");
    EXPECT_EQ(l.pages.size(), 30u);
    EXPECT_EQ(l.of("198.51.100.0/24"), 1u) << "the clerk's half-typed login is never the one that goes";
    for (auto& p : l.pages) p.lastTyped = l.now;  // every page typed in now
    EXPECT_FALSE(l.open("192.0.2.1"));
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(l.open("198.51.100." + std::to_string(10 + i), true)) << i;
    for (auto& p : l.pages) p.lastTyped = l.now;
    EXPECT_FALSE(l.open("198.51.100.30", true));
    l.now += l.opt.typedKeepsPage;
    EXPECT_TRUE(l.open("198.51.100.30", true));
    EXPECT_EQ(l.of("198.51.100.0/24"), 12u) << "the stranger's page made room, not a clerk's";
}

// The last of the anonymous pages are kept for addresses somebody logged in from before: a stranger
// who fills the rest takes nothing of them, and ends none of their pages.
TEST(WebRoom, AddressesWithALoginHistoryHaveAShareOfTheirOwn) {
    Ledger l;
    l.opt.maxAnonymous = 40;
    l.opt.knownAddressShare = 10;
    for (int i = 0; i < 60; ++i) l.open("10." + std::to_string(i % 30) + ".0.1");
    EXPECT_EQ(l.pages.size(), 30u);
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(l.open("198.51.100." + std::to_string(i), true)) << i;
    EXPECT_EQ(l.pages.size(), 40u);
    EXPECT_EQ(l.evicted, 30) << "the known addresses took their share; the stranger's own made room for his";
}

// One user's sessions at his cap: a page gone (its browser closed) makes room first, the one gone
// longest; else his live page used least lately that holds no work; a page holding work never. Other
// users' and other addresses' sessions count only against the address, network and server bounds.
TEST(WebRoom, ALoginEndsTheUsersPageGoneOrUnusedOrIsRefused) {
    web::ServerOptions opt;
    opt.maxSessionsPerUser = 4;
    opt.maxLoggedInPerAddress = 6;
    opt.maxLoggedInPerNetwork = 7;
    opt.maxLoggedIn = 9;
    const Clock::time_point t{};
    // account, address, live, holds work, last used, last heard
    std::vector<web::LoginForRoom> in = {
        {"demo|1|7", "198.51.100.4", true, true, t, t + 9s},        // a form typed in long ago
        {"demo|1|7", "198.51.100.5", true, false, t + 3s, t + 9s},  // idle, used lately
        {"demo|1|7", "198.51.100.6", true, false, t + 1s, t + 9s},  // idle, used earlier
        {"demo|1|7", "198.51.100.6", false, true, t + 8s, t + 8s},  // closed with an editor open
        {"demo|2|7", "198.51.100.7", false, false, t, t},           // another hotel's user
        {"demo|1|8", "198.51.100.4", true, false, t, t},
    };
    auto room = web::roomForLogin(opt, in, "demo|1|7", "192.0.2.1");
    EXPECT_TRUE(room.admit);
    EXPECT_EQ(room.evict, 3u) << "the page whose browser is gone, whatever it held";
    in.push_back({"demo|1|7", "198.51.100.6", false, false, t + 9s, t + 2s});
    EXPECT_EQ(web::roomForLogin(opt, in, "demo|1|7", "192.0.2.1").evict, 6u) << "the one gone longest first";
    in.resize(4);
    in[3].live = true;
    EXPECT_EQ(web::roomForLogin(opt, in, "demo|1|7", "192.0.2.1").evict, 2u) << "used least lately, without work";
    EXPECT_TRUE(web::roomForLogin(opt, in, "demo|2|7", "192.0.2.1").admit) << "another hotel's user";
    EXPECT_FALSE(web::roomForLogin(opt, in, "demo|2|7", "192.0.2.1").evict);

    for (auto& s : in) s.holdsWork = true;
    room = web::roomForLogin(opt, in, "demo|1|7", "192.0.2.1");
    EXPECT_FALSE(room.admit);
    EXPECT_FALSE(room.evict);
    EXPECT_EQ(room.english.rfind("This user is logged in on 4 other pages, as many as a user may hold, and each of "
                                 "them is open with work in it now",
                                 0),
              0u)
        << room.english;
    EXPECT_NE(room.arabic.find("4 صفحات أخرى"), std::string::npos);

    const struct {
        const char* address;
        std::size_t more;  // further sessions of other users from 198.51.100.4
        bool admit;
        const char* says;
    } bounds[] = {
        {"198.51.100.4", 5, false, "6 sessions are logged in from this address"},
        {"198.51.100.9", 0, true, ""},
        {"198.51.100.9", 3, false, "7 sessions are logged in from this network"},
        {"192.0.2.1", 5, false, "The server holds 9 logged-in sessions"},
    };
    for (const auto& b : bounds) {
        SCOPED_TRACE(std::string(b.address) + " +" + std::to_string(b.more));
        auto more = in;
        for (std::size_t i = 0; i < b.more; ++i)
            more.push_back({"demo|1|" + std::to_string(20 + i), "198.51.100.4", true, false, t, t});
        room = web::roomForLogin(opt, more, "demo|1|9", b.address);
        EXPECT_EQ(room.admit, b.admit);
        EXPECT_EQ(room.english.rfind(b.says, 0), 0u) << room.english;
        EXPECT_EQ(room.arabic.empty(), b.admit);
    }
}

}  // namespace
