#include <gtest/gtest.h>

#include <optional>

#include "platform/web/server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(WebRoom, NetworksOfAddresses) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"203.0.113.9", {"203.0.113.0/24"}},
        {"::ffff:203.0.113.9", {"203.0.113.0/24"}},
        {"2001:db8:1:2:3:4:5:6", {"2001:db8:1:2::/64", "2001:db8:1::/56", "2001:db8:1::/48"}},
        {"2001:db8:1:2ff::1", {"2001:db8:1:2ff::/64", "2001:db8:1:200::/56", "2001:db8:1::/48"}},
        {"-", {"-"}},
    };
    for (const auto& [address, networks] : cases) {
        EXPECT_EQ(web::networksOf(address), networks) << address;
        EXPECT_EQ(web::networkOf(address), networks.front()) << address;
    }
}

// Pages nobody has logged in to are bounded by memory alone: within the bound every page is admitted,
// whoever opens it; past it the page left alone longest ends (its page makes it again), never a
// proven one, and only a server full of proven pages refuses.
TEST(WebRoom, PagesNobodyLoggedInToAreBoundByMemoryAlone) {
    web::ServerOptions opt;
    opt.maxAnonymous = 4;
    opt.maxSessions = 10;
    const Clock::time_point t{};
    std::vector<web::PageForRoom> pages = {{t + 3s}, {t + 1s, true}, {t + 2s}};
    auto room = web::roomForNewPage(opt, pages, 3);
    EXPECT_TRUE(room.admit);
    EXPECT_FALSE(room.evict);
    pages.push_back({t + 4s});
    room = web::roomForNewPage(opt, pages, 4);
    EXPECT_TRUE(room.admit);
    EXPECT_EQ(room.evict, 2u) << "left alone longest, the proven page kept";
    EXPECT_EQ(web::roomForNewPage(opt, {{t + 9s}}, 10).evict, 0u) << "the server's bound counts logged-in sessions";
    for (auto& p : pages) p.proven = true;
    room = web::roomForNewPage(opt, pages, 4);
    EXPECT_FALSE(room.admit);
    EXPECT_FALSE(room.evict);
}

// A page whose login waits for its check is alive while its browser asks for the answer: the bound
// ends a page left alone longer or a waiting one whose browser went away, else refuses the new page.
TEST(WebRoom, APageWaitingForItsLoginIsNeverEndedForRoomWhileItsBrowserIsThere) {
    web::ServerOptions opt;
    opt.maxAnonymous = 3;
    const Clock::time_point t{};
    // {lastActive, proven, waiting, away}
    const struct {
        std::vector<web::PageForRoom> pages;
        std::optional<std::size_t> evict;
    } cases[] = {
        {{{t + 1s, false, true}, {t + 3s}, {t + 2s}}, 2},
        {{{t + 1s, false, true}, {t + 2s, false, true, true}, {t + 3s}}, 1},
        {{{t + 1s, false, true}, {t + 2s, false, true}, {t + 3s, true}}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const web::RoomAnswer room = web::roomForNewPage(opt, cases[i].pages, 3);
        EXPECT_EQ(room.evict, cases[i].evict) << i;
        EXPECT_EQ(room.admit, cases[i].evict.has_value()) << i;
    }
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
