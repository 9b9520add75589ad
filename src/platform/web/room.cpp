#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <tuple>

#include "platform/web/server.h"

namespace web {

namespace {

std::string v4Network(const unsigned char* b) {
    char out[32];
    std::snprintf(out, sizeof out, "%u.%u.%u.0/24", b[0], b[1], b[2]);
    return out;
}

std::string v6Network(const unsigned char* address, int bits) {
    unsigned char b[16];
    std::copy(address, address + 16, b);
    std::fill(b + bits / 8, b + 16, 0);
    char out[INET6_ADDRSTRLEN + 4];
    if (!inet_ntop(AF_INET6, b, out, INET6_ADDRSTRLEN)) return {};
    return std::string(out) + "/" + std::to_string(bits);
}

}  // namespace

std::vector<std::string> networksOf(std::string_view address) {
    const std::string text(address);
    unsigned char bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return {v4Network(bytes)};
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return {text};
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(bytes, bytes + 12, kMapped)) return {v4Network(bytes + 12)};
    std::vector<std::string> out;
    for (int bits : {64, 56, 48}) out.push_back(v6Network(bytes, bits));
    if (std::any_of(out.begin(), out.end(), [](const std::string& n) { return n.empty(); })) return {text};
    return out;
}

std::string networkOf(std::string_view address) {
    return networksOf(address).front();
}

std::string roomNetworkOf(std::string_view address) {
    return networksOf(address).back();
}

namespace {

// Where a page's address stands within its network when the network gives way: an IPv6 address's /64
// (a host may take any address of it), any other address itself.
std::string roomAddressOf(const std::string& address) {
    const std::vector<std::string> levels = networksOf(address);
    return levels.size() > 1 ? levels.front() : address;
}

}  // namespace

RoomAnswer roomForNewPage(const ServerOptions& opt, const std::vector<PageForRoom>& pages, std::size_t total,
                          const NewPage& newcomer) {
    RoomAnswer answer;
    if (pages.size() < opt.maxAnonymous && total < opt.maxSessions) {
        answer.admit = true;
        return answer;
    }
    // Any page may go that holds nothing its page cannot send again: not one whose user proved a right,
    // nor one whose event waits for its answer while its browser asks for it (it would start over).
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageForRoom& p = pages[i];
        if (p.proven || (p.waiting && !p.away)) continue;
        if (!answer.evict || p.lastActive < pages[*answer.evict].lastActive) answer.evict = i;
    }
    if (answer.evict) {
        answer.admit = true;
        return answer;
    }
    // Every page waits with its browser there (or is proven): the networks share the room, so that no
    // network's pages, however many it sends, keep another network's first page out.
    std::map<std::string, std::size_t> ofNetwork, ofAddress, ofName;
    std::size_t ofDevice = 0;
    std::vector<std::string> networks(pages.size()), addresses(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageForRoom& p = pages[i];
        if (p.proven) continue;
        networks[i] = roomNetworkOf(p.address);
        addresses[i] = roomAddressOf(p.address);
        ++ofNetwork[networks[i]];
        ++ofAddress[addresses[i]];
        if (p.yields) ++ofName[addresses[i] + "\n" + p.yields->name];
        ofDevice += !newcomer.device.empty() && p.device == newcomer.device && !p.away;
    }
    // A browser that logged in before, within its device's few pages, is let in whatever the networks hold.
    const bool proved = !newcomer.device.empty() && ofDevice < opt.pagesPerDevice;
    const auto mine = ofNetwork.find(roomNetworkOf(newcomer.address));
    const std::size_t own = mine == ofNetwork.end() ? 0 : mine->second;
    // Of the networks holding most, the page holding its place least firmly, then of the address holding
    // most, then of the name holding most, then the page left alone longest.
    using Rank = std::tuple<std::size_t, int, std::size_t, std::size_t, std::chrono::steady_clock::time_point>;
    std::optional<Rank> best;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageForRoom& p = pages[i];
        if (p.proven) continue;
        const std::size_t held = ofNetwork[networks[i]];
        if (!proved && held <= own) continue;
        // Its event runs on its thread now: the page falls idle, or waits and may give way, once that
        // step is over, which is moments for anything a page nobody logged in to does.
        if (!p.yields) {
            answer.soon = true;
            continue;
        }
        const Rank rank{pages.size() - held, p.yields->hold, pages.size() - ofAddress[addresses[i]],
                        pages.size() - ofName[addresses[i] + "\n" + p.yields->name], p.lastActive};
        if (!best || rank < *best) {
            best = rank;
            answer.evict = i;
        }
    }
    answer.admit = answer.givesWay = answer.evict.has_value();
    if (answer.admit) answer.soon = false;
    return answer;
}

LoginRoomAnswer roomForLogin(const ServerOptions& opt, const std::vector<LoginForRoom>& sessions,
                             std::string_view account, std::string_view address) {
    const std::string network = networkOf(address);
    std::size_t ofAccount = 0, ofAddress = 0, ofNetwork = 0;
    // Of the account's pages: the one gone longest, and the live one without work used least lately.
    std::optional<std::size_t> gone, unused;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const LoginForRoom& s = sessions[i];
        ofAddress += s.address == address;
        ofNetwork += networkOf(s.address) == network;
        if (s.account != account) continue;
        ++ofAccount;
        if (!s.live) {
            if (!gone || s.lastHeard < sessions[*gone].lastHeard) gone = i;
        } else if (!s.holdsWork && (!unused || s.lastActive < sessions[*unused].lastActive)) {
            unused = i;
        }
    }
    LoginRoomAnswer answer;
    auto refuse = [&](std::string english, std::string arabic) {
        answer.english = std::move(english);
        answer.arabic = std::move(arabic);
        return answer;
    };
    if (ofAccount >= opt.maxSessionsPerUser) {
        // A page whose browser is gone holds nothing anybody can go on with; a live one holding work is
        // somebody's, at this desk or another.
        answer.evict = gone ? gone : unused;
        if (answer.evict) {
            answer.admit = true;
            return answer;
        }
        const std::string n = std::to_string(ofAccount);
        return refuse("This user is logged in on " + n +
                          " other pages, as many as a user may hold, and each of them is open with work in it now "
                          "(changes not saved, a question, or a task still running). Finish or close the work on "
                          "one of them, or close one of those pages (a closed page makes room within minutes), then "
                          "log in again.",
                      "هذا المستخدم مسجّل الدخول في " + n +
                          " صفحات أخرى، وهو أقصى ما يُسمح به للمستخدم، وكل منها مفتوحة وفيها عمل الآن (تغييرات لم "
                          "تُحفظ، أو سؤال، أو مهمة ما زالت جارية). أنهِ العمل في إحداها أو أغلقه، أو أغلق إحدى تلك "
                          "الصفحات (تُفسح الصفحة المغلقة المجال خلال دقائق)، ثم سجّل الدخول من جديد.");
    }
    if (ofAddress >= opt.maxLoggedInPerAddress || ofNetwork >= opt.maxLoggedInPerNetwork) {
        const bool ofIt = ofAddress >= opt.maxLoggedInPerAddress;
        const std::string n = std::to_string(ofIt ? ofAddress : ofNetwork);
        return refuse(n + " sessions are logged in from this " + (ofIt ? "address" : "network") +
                          ", as many as the server allows. Leave a page that is not in use (Options, Change "
                          "Current user), or ask the administrator.",
                      "يوجد " + n + " جلسة مسجّلة الدخول من " + (ofIt ? "هذا العنوان" : "هذه الشبكة") +
                          "، وهو أقصى ما يسمح به الخادم. اخرج من صفحة لا تستخدمها (إعدادات، تغيير  المستخدم "
                          "الحالى)، أو راجع مدير النظام.");
    }
    if (sessions.size() >= opt.maxLoggedIn) {
        const std::string n = std::to_string(sessions.size());
        return refuse("The server holds " + n + " logged-in sessions, as many as it allows. Try again in a while.",
                      "يحمل الخادم " + n + " جلسة مسجّلة الدخول، وهو أقصى ما يسمح به. حاول مرة أخرى بعد قليل.");
    }
    answer.admit = true;
    return answer;
}

}  // namespace web
