#include <gtest/gtest.h>

#include <optional>

#include "platform/web/server.h"
#include "platform/web/session.h"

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
// ends a page left alone longer or a waiting one whose browser went away first; a page whose event
// cannot give way (it waits holding its thread, or said nothing of what it waits for) is never ended,
// and a server full of such pages refuses the new one.
TEST(WebRoom, APageWaitingForItsLoginIsEndedForRoomOnlyAfterThePagesLeftAlone) {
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

// Past the bound, with every page waiting for its login's answer while its browser asks for it, the
// pages are shared by network (an IPv4 /24, an IPv6 /48): a newcomer whose network holds fewer than the
// network holding most takes the room of a waiting page there, whose wait gives way; a newcomer of a
// network that holds as many as any is refused. Within the networks holding most, a stranger's try goes
// before a try of a user who logged in from its network before, his before a browser's that logged in
// before; then the address holding most, the name holding most there, the page left alone longest.
// Proven pages neither count nor go.
TEST(WebRoom, PagesAreSharedByNetworkWhenEveryPageWaits) {
    web::ServerOptions opt;
    opt.maxAnonymous = 4;
    const Clock::time_point t{};
    auto waits = [&](const char* address, const char* name, int hold, int second) {
        web::PageForRoom p{t + std::chrono::seconds(second), false, true, false, address};
        p.yields = web::WaitFor{name, hold};
        return p;
    };
    // Three pages of 198.51.100.0/24 (two of them at .7), two of 2001:db8:5::/48, one of 203.0.113.0/24.
    const std::vector<web::PageForRoom> full = {
        waits("198.51.100.7", "nobody1", 0, 5),
        waits("198.51.100.7", "nobody2", 0, 6),
        waits("198.51.100.8", "nobody3", 0, 1),
        waits("2001:db8:5:1::9", "x", 0, 2),
        waits("2001:db8:5:2::9", "y", 0, 3),
        waits("203.0.113.4", "clerk", 1, 4),
        {t, true},                                    // proven, of no network's share
        {t + 9s, false, true, false, "203.0.113.9"},  // in its check: it cannot give way
    };
    const struct {
        const char* newcomer;
        std::optional<std::size_t> evict;
    } cases[] = {
        {"192.0.2.1", 0},                 // a new network: the /24 holding most, its address holding most, left longest
        {"2001:db8:77::1", 0},            // another /48
        {"2001:db8:5:3::1", 0},           // the /48 holds two, fewer than three
        {"203.0.113.200", 0},             // its /24 holds two: its own in its check counts
        {"198.51.100.99", std::nullopt},  // the network holding most itself
    };
    for (const auto& c : cases) {
        const web::RoomAnswer room = web::roomForNewPage(opt, full, 8, {c.newcomer});
        EXPECT_EQ(room.evict, c.evict) << c.newcomer;
        EXPECT_EQ(room.admit, c.evict.has_value()) << c.newcomer;
        EXPECT_EQ(room.givesWay, c.evict.has_value()) << c.newcomer;
        EXPECT_FALSE(room.soon) << c.newcomer;
    }

    // Every page at work in an event on its thread, none waiting as a WaitFor: a newcomer that could
    // take the room of one once its event is over is told so; the network holding most is not.
    std::vector<web::PageForRoom> atWork = {
        {t, false, true, false, "198.51.100.7"},
        {t, false, true, false, "198.51.100.8"},
        {t, false, true, false, "2001:db8:5:1::9"},
        {t, true},
    };
    for (const auto& [newcomer, soon] :
         {std::pair{"192.0.2.1", true}, {"2001:db8:5:3::1", true}, {"198.51.100.99", false}}) {
        const web::RoomAnswer room = web::roomForNewPage(opt, atWork, 8, {newcomer});
        EXPECT_FALSE(room.admit) << newcomer;
        EXPECT_EQ(room.soon, soon) << newcomer;
    }
    EXPECT_TRUE(web::roomForNewPage(opt, atWork, 8, {"198.51.100.99", "device-1"}).soon) << "a proved browser";

    // Networks holding as many: the one whose page holds its place least firmly, whichever it is.
    std::vector<web::PageForRoom> tied = {
        waits("203.0.113.4", "clerk", 1, 1),     waits("203.0.113.5", "Admin", 2, 2),
        waits("198.51.100.7", "nobody", 0, 9),   waits("198.51.100.8", "nobody", 0, 8),
        waits("2001:db8:5:1::1", "clerk", 1, 3), waits("2001:db8:5:2::2", "clerk", 1, 4)};
    EXPECT_EQ(web::roomForNewPage(opt, tied, 8, {"192.0.2.1"}).evict, 3u) << "a stranger's, left alone longest";
    tied.erase(tied.begin() + 2, tied.begin() + 4);
    EXPECT_EQ(web::roomForNewPage(opt, tied, 8, {"192.0.2.1"}).evict, 0u) << "known users' before a trusted browser's";
    // Within a network: the address holding most, then the name holding most there.
    const std::vector<web::PageForRoom> one = {waits("198.51.100.7", "a", 0, 1), waits("198.51.100.8", "b", 0, 2),
                                               waits("198.51.100.8", "c", 0, 3), waits("198.51.100.8", "c", 0, 4),
                                               waits("198.51.100.8", "d", 0, 0)};
    EXPECT_EQ(web::roomForNewPage(opt, one, 8, {"192.0.2.1"}).evict, 2u);
}

// A page whose cookies prove a browser that logged in before (ServerOptions::deviceOf) is let in
// whatever the networks hold, its own the fullest too, while its device holds fewer than pagesPerDevice
// live pages; past them, or where no waiting page may give way, it is a newcomer like any other.
TEST(WebRoom, ABrowserThatLoggedInBeforeGetsAPageWithinItsDevicesFew) {
    web::ServerOptions opt;
    opt.maxAnonymous = 3;
    opt.pagesPerDevice = 2;
    const Clock::time_point t{};
    auto waits = [&](const char* address, const char* device, int second) {
        web::PageForRoom p{t + std::chrono::seconds(second), false, true, false, address, device};
        p.yields = web::WaitFor{"nobody", 0};
        return p;
    };
    std::vector<web::PageForRoom> pages = {waits("198.51.100.7", "", 1), waits("198.51.100.8", "", 2),
                                           waits("198.51.100.9", "d1", 3)};
    // {newcomer's device, evicted}
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {"", std::nullopt},  // of the network holding most
        {"d1", 0},           // one live page of its device
        {"d2", 0},
    };
    for (const auto& [device, evict] : cases)
        EXPECT_EQ(web::roomForNewPage(opt, pages, 3, {"198.51.100.10", device}).evict, evict) << device;
    pages.push_back(waits("198.51.100.9", "d1", 4));
    EXPECT_FALSE(web::roomForNewPage(opt, pages, 4, {"198.51.100.10", "d1"}).admit) << "its device holds its few";
    for (auto& p : pages) p.yields.reset();
    EXPECT_FALSE(web::roomForNewPage(opt, pages, 4, {"198.51.100.10", "d2"}).admit) << "no page may give way";
}

// A session made for a page is the page's before its first answer: the room sees it waiting, not left
// alone, until its page has asked for the page (its thread may fall idle before the request is queued).
TEST(WebRoom, ASessionMadeForAPageHoldsItsRoomUntilItsPageIsAskedFor) {
    web::SessionOptions o;
    web::WebSession s("fresh", std::move(o));
    s.call([] {}, std::chrono::seconds(10));
    EXPECT_TRUE(s.standing().waiting) << "made, its start not asked for yet";
    s.start(std::chrono::seconds(10));
    EXPECT_FALSE(s.standing().waiting) << "its page sent";
}

}  // namespace
