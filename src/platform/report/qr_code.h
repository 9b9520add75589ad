#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/layout.h"

namespace report {

// The modules of a QR code, without its quiet zone.
struct QrMatrix {
    int size = 0;                    // modules per side
    std::vector<std::uint8_t> dark;  // size * size, row by row
    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x] != 0; }
};

// Nothing for an empty text or one too long for a QR code.
std::optional<QrMatrix> encodeQr(std::string_view text, QrLevel level);

// A PNG image of the code: `margin` modules of quiet zone, `pixelSize` pixels per module, so the
// image is (size + 2 * margin) * pixelSize pixels wide. Empty when there is no code.
std::string qrPng(std::string_view text, int margin, int pixelSize, QrLevel level);

}  // namespace report
