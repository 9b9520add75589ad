#pragma once

// The Temic Hotel Lock v20 encoder: its vendor library's two functions behind a C++ interface, the
// library loaded at run time from the absolute path the program INI file gives, and the card
// operations with their result texts.
//
// The library exports (C linkage, 32-bit integers, texts as zero-terminated UTF-16 strings, 0 for
// success and a device error code otherwise):
//   KeyCard(Com, CardNo, nBlock, Encrypt, CardPass, SystemCode, HotelCode, Pass, Address, DateIn,
//           TimeIn, DateOut, TimeOut, LevelPass, PassMode, AddressMode, AddressQty, TimeMode, V8, V16,
//           V24, AlwaysOpen, OpenBolt, TerminateOld, ValidTimes)
//   ReadMessage(Com, nBlock, Encrypt, &CardNo, &out2, &out3, CardPass, SystemCode, buf128, buf128)

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/dates.h"

// The program INI file's section of the encoder. Library has no default: a hotel names the
// driver's absolute path. The card keys start with the values every installation had built in.
inline constexpr const char* kTemicIniSection = "Temic";
struct TTemicSettings {
    std::string Library;
    std::string CardPass = "3C71E5B20D4A";
    std::string SystemCode = "7E41C96B";
    std::string HotelCode = "1";
    std::string Pass = "907634";
    std::string Address = "82889798288";
};
// Reads the section of the program INI file (or of the file given); missing keys are written back
// with their defaults so that the administrator finds them.
TTemicSettings ReadTemicSettings(const std::string& programIniFile = {});

// Everything KeyCard is handed, already converted.
struct TTemicCard {
    std::int32_t Com = 1, CardNo = 0, nBlock = 4, Encrypt = 1;
    std::string CardPass, SystemCode, HotelCode, Pass, Address;
    std::string DateIn, TimeIn, DateOut, TimeOut;  // "yy-MM-dd" and "hh:nn:ss"
    std::int32_t LevelPass = 3, PassMode = 1, AddressMode = 0, AddressQty = 1, TimeMode = 0;
    std::int32_t V8 = 255, V16 = 255, V24 = 255, AlwaysOpen = 0, OpenBolt = 0, TerminateOld = 0;
    std::int32_t ValidTimes = 255;
};

struct TTemicRead {
    std::int32_t Com = 1, nBlock = 4, Encrypt = 1;
    std::string CardPass, SystemCode;
};

// The encoder as the card operations see it. A missing function of the driver throws
// TemicDriverError; otherwise the device's code is returned.
class ITemicEncoder {
public:
    virtual ~ITemicEncoder() = default;
    virtual std::int32_t KeyCard(const TTemicCard& card) = 0;
    // The card number read goes to cardNo.
    virtual std::int32_t ReadMessage(const TTemicRead& read, std::int32_t& cardNo) = 0;
};

// A driver that cannot be used, in both languages.
class TemicDriverError : public std::exception {
public:
    TemicDriverError(std::string english, std::string arabic)
        : English(std::move(english)), Arabic(std::move(arabic)) {}
    const char* what() const noexcept override { return English.c_str(); }
    std::string English, Arabic;
};

// Loads the driver. Refuses an empty or relative path and a missing file before anything is
// loaded; the library is released when the returned object goes.
std::unique_ptr<ITemicEncoder> LoadTemicDriver(const std::string& path);

// The outcome of a card operation: its code (0 done) and the text the operator is shown.
struct TTemicResult {
    bool Ok = false;
    std::int32_t Code = 0;
    std::string English, Arabic;
};

// Writes a guest card; the system and hotel codes must be filled.
TTemicResult TemicWriteGuestCard(ITemicEncoder& encoder, const TTemicCard& card);
TTemicResult TemicReadCard(ITemicEncoder& encoder, const TTemicRead& read);

// The card pass a "terminate old cards" card carries, made from the moment: the bits, from the
// lowest, hold minute div 4 (4 bits), hour (5), day (5), month (4) and ((year - 8) mod 1000) mod 63
// (6), written in capital hexadecimal without leading zeros.
std::string MakeLockPassFromTime(DateTimeValue moment);

// The picker values as the library takes them: yyyymmdd as "yy-MM-dd", hhmm (and seconds) as
// "hh:nn:ss".
std::string TemicDateText(int yyyymmdd);
std::string TemicTimeText(int hhmm, int second = 0);

// UTF-8 to the library's UTF-16 (a broken sequence becomes U+FFFD).
std::u16string TemicWide(std::string_view utf8);
