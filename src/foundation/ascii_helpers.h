#pragma once

// Letter case of ASCII bytes only: the bytes of a multi-byte UTF-8 letter are left as they are.

namespace foundation {

inline char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace foundation
