/*
 * Builds the text behind an invoice's QR code and converts bytes to and from hexadecimal. The
 * payload grows in one string, item by item in tag order 1 to 5, each item being a tag byte, a
 * length byte and the value; Base64 is applied once, to the finished string. The hexadecimal
 * functions share no state with it.
 */
#include "foundation/einvoice_qr.h"

#include <cstdio>

#include "foundation/base64.h"
#include "foundation/dates.h"

namespace {

constexpr std::size_t kMaxValueBytes = 255;

// Cuts a UTF-8 text to at most the given number of bytes without splitting a character.
std::string_view fitUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[n] is the first byte left out; if it continues a character, the cut moves back to that
    // character's start. With a two-byte character at bytes 254 and 255, n falls from 255 to 254.
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

void appendItem(std::string& out, unsigned char tag, std::string_view value) {
    // The cut comes before the length byte is written, because a size of 256 would wrap to 0
    // there.
    value = fitUtf8(value, kMaxValueBytes);
    out += static_cast<char>(tag);
    out += static_cast<char>(static_cast<unsigned char>(value.size()));
    out += value;
}

std::string timeStamp(int date, int time) {
    int year, month, day;
    SplitDateInt(date, year, month, day);
    int hour, minute;
    SplitTimeInt(time, hour, minute);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:00", year, month, day, hour, minute);
    return buf;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string BuildQrPayload(const TQrReq& request) {
    std::string bytes;
    appendItem(bytes, 1, request.firmName);
    // Texts are UTF-8 throughout, as the e-invoice format asks; a VAT number is digits, whose
    // bytes and characters are the same.
    appendItem(bytes, 2, request.VatNo);
    appendItem(bytes, 3, timeStamp(request.BillDate, request.BillTime));
    appendItem(bytes, 4, request.BillAmoun.toString(2));
    appendItem(bytes, 5, request.Taxamount.toString(2));
    return Base64Encode(bytes);
}

std::string BytesToHexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string HexTextToBytes(std::string_view hex) {
    std::string out;
    // An odd last digit is ignored: "4A7" gives the single byte 4A.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}
