#pragma once

// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks). Texts are taken as their bytes
// (UTF-8), so decoding an encoded text gives the text back.

#include <stdexcept>
#include <string>
#include <string_view>

std::string Base64Encode(std::string_view bytes);

// Raises Base64Error ("Base64: Incorrect string format") for a length that is not a multiple of four,
// a character outside the alphabet, or padding anywhere but at the end.
std::string Base64Decode(std::string_view text);

class Base64Error : public std::runtime_error {
public:
    Base64Error() : std::runtime_error("Base64: Incorrect string format") {}
};
