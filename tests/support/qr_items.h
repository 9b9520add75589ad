#pragma once

// The tag-length-value items of an e-invoice QR text, by tag (tag 4 the total, tag 5 the VAT).

#include <string>
#include <vector>

#include "foundation/base64.h"

namespace testsupport {

inline std::vector<std::string> qrItems(const std::string& base64) {
    const std::string bytes = Base64Decode(base64);
    std::vector<std::string> items(6);
    for (std::size_t i = 0; i + 1 < bytes.size();) {
        const auto tag = static_cast<unsigned char>(bytes[i]), len = static_cast<unsigned char>(bytes[i + 1]);
        if (tag < items.size()) items[tag] = bytes.substr(i + 2, len);
        i += 2u + len;
    }
    return items;
}

}  // namespace testsupport
