#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "platform/web/server.h"

namespace web {

std::string networkOf(std::string_view address) {
    const std::string text(address);
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN + 4];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        std::snprintf(out, sizeof out, "%u.%u.%u.0/24", bytes[0], bytes[1], bytes[2]);
        return out;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return text;
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(bytes, bytes + 12, kMapped)) {
        std::snprintf(out, sizeof out, "%u.%u.%u.0/24", bytes[12], bytes[13], bytes[14]);
        return out;
    }
    std::fill(bytes + 8, bytes + 16, 0);
    if (!inet_ntop(AF_INET6, bytes, out, INET6_ADDRSTRLEN)) return text;
    return std::string(out) + "/64";
}

RoomAnswer roomForNewPage(const ServerOptions& opt, const std::vector<PageForRoom>& pages, std::size_t total,
                          std::string_view address, std::chrono::steady_clock::time_point now) {
    const std::string network = networkOf(address);
    std::size_t ofAddress = 0, ofNetwork = 0;
    std::optional<std::size_t> oldestOfAddress, oldestOfNetwork, oldest;
    auto older = [&](std::size_t i, const std::optional<std::size_t>& other) {
        return !other || pages[i].lastSeen < pages[*other].lastSeen;
    };
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageForRoom& p = pages[i];
        const bool mine = p.address == address, neighbour = p.network == network;
        ofAddress += mine;
        ofNetwork += neighbour;
        // Somebody's half-typed login or open question; one left alone that long is nobody's.
        if (p.waiting && now - p.lastSeen < opt.waitingIdleForRoom) continue;
        if (mine && older(i, oldestOfAddress)) oldestOfAddress = i;
        if (neighbour && older(i, oldestOfNetwork)) oldestOfNetwork = i;
        if (older(i, oldest)) oldest = i;
    }
    // The last sessions below the cap are kept for the addresses and networks that hold few.
    const bool reserved = pages.size() + opt.loginReserve >= opt.maxSessions &&
                          (ofAddress >= opt.fewAnonymous || ofNetwork >= opt.fewAnonymousPerNetwork);
    RoomAnswer answer;
    if (ofAddress >= opt.maxAnonymousPerAddress) {
        answer.evict = oldestOfAddress;
    } else if (ofNetwork >= opt.maxAnonymousPerNetwork || reserved) {
        answer.evict = oldestOfAddress ? oldestOfAddress : oldestOfNetwork;
    } else if (total >= opt.maxSessions) {
        answer.evict = oldest;
    } else {
        answer.admit = true;
        return answer;
    }
    answer.admit = answer.evict.has_value();
    if (!answer.admit)
        answer.why = std::to_string(total) + " sessions, " + std::to_string(ofAddress) +
                     " anonymous ones of the address, " + std::to_string(ofNetwork) +
                     " of its network, none of which may end";
    return answer;
}

}  // namespace web
