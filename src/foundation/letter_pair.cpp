/*
 * Turns text into pairs of characters and back, one pair for each UTF-16 code unit. The low four
 * bits become a letter from A to P and the upper twelve a code point counted from "A", which can
 * lie beyond ASCII, so both directions pass through the UTF-8 helpers. Characters above U+FFFF
 * travel as two surrogate units, hence two pairs, and are joined again on decoding. The check
 * function applies the decoder's pair test without producing text.
 */
#include "foundation/letter_pair.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points of a UTF-8 text; a malformed sequence gives U+FFFD for its first byte.
std::vector<char32_t> decodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The leading bits give the sequence length; 0 marks a byte that cannot start a character.
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            // Only one byte is skipped, so a valid character right after a broken one is still
            // read.
            ++i;
            continue;
        }
        // Four bytes can carry values above the Unicode limit; these are replaced as a whole.
        out.push_back(cp > 0x10FFFF ? kReplacement : cp);
        i += len;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;  // a lone surrogate is not a character
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<char16_t> decodePair(char32_t x, char32_t y) {
    // y is compared with "A" before the subtraction, which would wrap in an unsigned type. The
    // largest pair gives 15 + 0x0FFF * 16 = 0xFFFF, exactly one unit.
    if (x < U'A' || x > U'P' || y < U'A' || y - U'A' > 0x0FFF) return std::nullopt;
    return static_cast<char16_t>((x - U'A') + (y - U'A') * 16);
}

}  // namespace

std::string EncodeLetterPairs(std::string_view text) {
    std::string out;
    // U+0645 is 1605: 1605 % 16 = 5 gives "F", and 1605 / 16 = 100 gives U+00A5. Decoding computes
    // 5 + 100 * 16.
    auto emit = [&out](char16_t c) {
        out += static_cast<char>('A' + (c % 16));
        appendUtf8(out, U'A' + (c / 16));
    };
    for (char32_t cp : decodeUtf8(text)) {
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string DecodeLetterPairs(std::string_view text) {
    std::vector<char32_t> in = decodeUtf8(text);
    std::string out;
    std::optional<char16_t> high;  // a high surrogate waiting for its partner
    auto flushHigh = [&] {
        if (high) appendUtf8(out, kReplacement);
        high.reset();
    };
    for (std::size_t i = 0; i < in.size(); i += 2) {
        // A lone last character has no partner and decodes to U+FFFD.
        std::optional<char16_t> unit = i + 1 < in.size() ? decodePair(in[i], in[i + 1]) : std::nullopt;
        if (!unit) {
            flushHigh();
            appendUtf8(out, kReplacement);
        } else if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            flushHigh();
            high = *unit;
        } else if (*unit >= 0xDC00 && *unit <= 0xDFFF && high) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(*high) - 0xD800) << 10) + (*unit - 0xDC00));
            high.reset();
        } else {
            // A low surrogate with no high one before it also lands here, and appendUtf8 replaces
            // it.
            flushHigh();
            appendUtf8(out, *unit);
        }
    }
    flushHigh();
    return out;
}

// Empty text passes, and surrogate units are not checked for partners.
bool IsLetterPairText(std::string_view text) {
    std::vector<char32_t> in = decodeUtf8(text);
    if (in.size() % 2) return false;
    for (std::size_t i = 0; i < in.size(); i += 2)
        if (!decodePair(in[i], in[i + 1])) return false;
    return true;
}
