#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>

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
    // Somebody types in a page whose boxes changed lately: his half-typed login stays whoever crowds
    // its network. Polls, and signs that change nothing, are no typing.
    auto mayEnd = [&](const PageForRoom& p) { return !p.lastTyped || now - *p.lastTyped >= opt.typedKeepsPage; };
    // The page that makes room among those `in` takes: of the address holding most of them, then of
    // the /24 or /64 holding most, then of the widest network holding most, the one left alone
    // longest. A crowd, however it is spread, gives up its own pages before anybody else's.
    auto victim = [&](auto in) {
        std::vector<std::size_t> scope;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (in(pages[i]) && mayEnd(pages[i])) scope.push_back(i);
        // Narrows the candidates to those whose key holds the most pages `in` takes; a key all of them
        // share decides nothing and is not counted.
        auto busiest = [&](auto key) {
            if (scope.size() < 2 || std::all_of(scope.begin(), scope.end(), [&](std::size_t i) {
                    return key(pages[i]) == key(pages[scope.front()]);
                }))
                return;
            std::unordered_map<std::string_view, std::size_t> held(2 * scope.size());
            for (const PageForRoom& p : pages)
                if (in(p)) ++held[key(p)];
            std::vector<std::size_t> counts(scope.size());
            for (std::size_t k = 0; k < scope.size(); ++k) counts[k] = held.find(key(pages[scope[k]]))->second;
            const std::size_t most = *std::max_element(counts.begin(), counts.end());
            std::size_t kept = 0;
            for (std::size_t k = 0; k < scope.size(); ++k)
                if (counts[k] == most) scope[kept++] = scope[k];
            scope.resize(kept);
        };
        busiest([](const PageForRoom& p) { return std::string_view(p.address); });
        busiest([](const PageForRoom& p) { return std::string_view(p.networks.front()); });
        busiest([](const PageForRoom& p) { return std::string_view(p.networks.back()); });
        std::optional<std::size_t> found;
        for (std::size_t i : scope)
            if (!found || pages[i].lastActive < pages[*found].lastActive) found = i;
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
    if (mine >= opt.maxAnonymousPerAddress)
        answer.evict = victim(ofAddress);
    else if (fullLevel)
        answer.evict = victim([&](const PageForRoom& p) { return within(p, *fullLevel); });
    else if (pages.size() >= limit || total >= opt.maxSessions)
        answer.evict = victim([](const PageForRoom&) { return true; });
    else {
        answer.admit = true;
        return answer;
    }
    answer.admit = answer.evict.has_value();
    if (!answer.admit)
        answer.why = std::to_string(total) + " sessions, " + std::to_string(pages.size()) + " anonymous, " +
                     std::to_string(mine) + " of the address, " + std::to_string(ofNetwork.front()) +
                     " of its network, every one typed in lately";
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
