#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/web/server.h"

namespace web {

namespace {

std::string v4Network(const unsigned char* b, int bits) {
    char out[32];
    if (bits == 24)
        std::snprintf(out, sizeof out, "%u.%u.%u.0/24", b[0], b[1], b[2]);
    else
        std::snprintf(out, sizeof out, "%u.%u.0.0/16", b[0], b[1]);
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
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return {v4Network(bytes, 24), v4Network(bytes, 16)};
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return {text};
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(bytes, bytes + 12, kMapped)) return {v4Network(bytes + 12, 24), v4Network(bytes + 12, 16)};
    std::vector<std::string> out;
    for (int bits : {64, 56, 48}) out.push_back(v6Network(bytes, bits));
    if (std::any_of(out.begin(), out.end(), [](const std::string& n) { return n.empty(); })) return {text};
    return out;
}

std::string networkOf(std::string_view address) {
    return networksOf(address).front();
}

RoomAnswer roomForNewPage(const ServerOptions& opt, const std::vector<PageForRoom>& pages, std::size_t total,
                          std::string_view address, bool known, std::chrono::steady_clock::time_point now) {
    const std::vector<std::string> networks = networksOf(address);
    const std::size_t levels = networks.size();
    auto within = [&](const PageForRoom& p, std::size_t level) {
        return level < p.networks.size() && p.networks[level] == networks[level];
    };
    auto capOf = [&](std::size_t level) {
        return level == 0 ? opt.maxAnonymousPerNetwork : opt.maxAnonymousPerWideNetwork;
    };
    // Somebody's half-typed login or open question is kept for a while; one left alone that long is
    // nobody's.
    auto mayEnd = [&](const PageForRoom& p) { return !p.waiting || now - p.lastActive >= opt.waitingIdleForRoom; };
    // The page of those `in` takes that was left alone longest: of those that may end, or of all.
    auto leftLongest = [&](auto in, bool any) {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (in(pages[i]) && (any || mayEnd(pages[i])) && (!found || pages[i].lastActive < pages[*found].lastActive))
                found = i;
        return found;
    };
    auto ofAddress = [&](const PageForRoom& p) { return p.address == address; };

    std::size_t mine = 0;
    std::vector<std::size_t> ofNetwork(levels, 0);
    for (const PageForRoom& p : pages) {
        mine += ofAddress(p);
        for (std::size_t l = 0; l < levels; ++l) ofNetwork[l] += within(p, l);
    }
    std::optional<std::size_t> fullLevel;
    for (std::size_t l = 0; l < levels && !fullLevel; ++l)
        if (ofNetwork[l] >= capOf(l)) fullLevel = l;
    const std::size_t limit =
        known ? opt.maxAnonymous : opt.maxAnonymous - std::min(opt.maxAnonymous, opt.knownAddressShare);

    RoomAnswer answer;
    if (mine >= opt.maxAnonymousPerAddress) {
        answer.evict = leftLongest(ofAddress, false);
    } else if (fullLevel) {
        answer.evict = leftLongest(ofAddress, false);
        if (!answer.evict)
            answer.evict = leftLongest([&](const PageForRoom& p) { return within(p, *fullLevel); }, false);
    } else if (pages.size() >= limit || total >= opt.maxSessions) {
        answer.evict = leftLongest([](const PageForRoom&) { return true; }, false);
        if (!answer.evict) {
            // Every page was used lately: the widest network holding the most gives up its page left
            // alone longest to a network that holds fewer, so a stranger's many networks share the
            // room with a clerk's instead of keeping it.
            std::map<std::string, std::size_t> crowds;
            for (const PageForRoom& p : pages) ++crowds[p.networks.back()];
            auto crowd = std::max_element(crowds.begin(), crowds.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
            if (crowd != crowds.end() && crowd->second > ofNetwork.back() + 1) {
                const std::string& wide = crowd->first;
                answer.evict = leftLongest([&](const PageForRoom& p) { return p.networks.back() == wide; }, true);
            }
        }
    } else {
        answer.admit = true;
        return answer;
    }
    answer.admit = answer.evict.has_value();
    if (!answer.admit)
        answer.why = std::to_string(total) + " sessions, " + std::to_string(pages.size()) + " anonymous, " +
                     std::to_string(mine) + " of the address, " + std::to_string(ofNetwork.front()) +
                     " of its network, none of which may end";
    return answer;
}

LoginRoomAnswer roomForLogin(const ServerOptions& opt, const std::vector<LoginForRoom>& sessions,
                             std::string_view account, std::string_view address) {
    const std::string network = networkOf(address);
    std::size_t ofAccount = 0, ofAddress = 0, ofNetwork = 0;
    LoginRoomAnswer answer;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const LoginForRoom& s = sessions[i];
        ofAddress += s.address == address;
        ofNetwork += networkOf(s.address) == network;
        if (s.account != account) continue;
        ++ofAccount;
        if (!s.busy && (!answer.evict || s.lastSeen < sessions[*answer.evict].lastSeen)) answer.evict = i;
    }
    auto refuse = [&](std::string english, std::string arabic) {
        answer.evict.reset();
        answer.english = std::move(english);
        answer.arabic = std::move(arabic);
        return answer;
    };
    if (ofAccount >= opt.maxSessionsPerUser) {
        // One of the user's own pages makes room, never one at work: the user decides which goes.
        if (answer.evict) {
            answer.admit = true;
            return answer;
        }
        const std::string n = std::to_string(ofAccount);
        return refuse("You are logged in on " + n +
                          " other pages, all of them at work now, and a user may hold no more. Finish the work "
                          "on one of them and leave it (Options, Change Current user), then log in again.",
                      "أنت مسجّل الدخول في " + n +
                          " صفحات أخرى، وكلها تعمل الآن، ولا يُسمح للمستخدم بأكثر منها. أنهِ العمل في إحداها "
                          "واخرج منها (إعدادات، تغيير  المستخدم الحالى)، ثم سجّل الدخول من جديد.");
    }
    answer.evict.reset();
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
