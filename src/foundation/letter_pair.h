#pragma once

// The reversible letter-pair encoding in which user names, passwords and the connection
// credentials of the INI files are kept: every 16-bit character code c of the text becomes the
// letter 65 + (c mod 16) followed by the character 65 + (c div 16). It hides nothing from a reader
// who knows the rule; it is a storage form, not protection.
//
// Texts are UTF-8; the codes are those of the text's UTF-16 form, so a character beyond the basic
// plane is encoded as its two surrogate codes.

#include <string>
#include <string_view>

std::string EncodeLetterPairs(std::string_view text);
// Takes the text two characters at a time. A pair that no encoding produces (a first letter outside
// "A".."P", a second below "A") and a trailing odd character give U+FFFD.
std::string DecodeLetterPairs(std::string_view text);
// True when the text is a well-formed encoding (even length, every pair decodable).
bool IsLetterPairText(std::string_view text);

// The same encoder under the names the user, password and connection screens use.
inline std::string EncodeLetterPairsCT(std::string_view text) {
    return EncodeLetterPairs(text);
}
inline std::string EncodeLetterPairsT13(std::string_view text) {
    return EncodeLetterPairs(text);
}
inline std::string DecodeLetterPairsT13(std::string_view text) {
    return DecodeLetterPairs(text);
}
