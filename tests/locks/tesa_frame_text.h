#pragma once

// TESA frames spelt readably in tests: "<" STX, "|" SEP, ">" ETX, "~" CR.

#include <string>
#include <string_view>

#include "locks/tesa_protocol.h"

namespace tesatest {

inline std::string Show(std::string_view bytes) {
    std::string s;
    for (char c : bytes) {
        if (c == tesa::STX)
            s += '<';
        else if (c == tesa::SEP)
            s += '|';
        else if (c == tesa::ETX)
            s += '>';
        else if (c == tesa::CR)
            s += '~';
        else
            s += c;
    }
    return s;
}

// The inverse of Show, for answers written in tests.
inline std::string Bytes(std::string_view shown) {
    std::string s;
    for (char c : shown) {
        if (c == '<')
            s += tesa::STX;
        else if (c == '|')
            s += tesa::SEP;
        else if (c == '>')
            s += tesa::ETX;
        else if (c == '~')
            s += tesa::CR;
        else
            s += c;
    }
    return s;
}

}  // namespace tesatest
