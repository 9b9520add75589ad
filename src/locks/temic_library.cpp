/*
 * Loads a lock encoder's shared library at run time and turns its calls into results with English
 * and Arabic texts. The INI settings supply the path for LoadTemicDriver, whose object is then
 * passed to TemicWriteGuestCard or TemicReadCard. Every text argument goes through TemicWide
 * before it reaches the library, and one mutex covers both library calls. An unusable library is
 * reported by throwing TemicDriverError, while a code from the device comes back inside
 * TTemicResult.
 */
#include "locks/temic_library.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "foundation/ini_file.h"
#include "foundation/paths.h"

namespace {

using KeyCardFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char16_t*,
                                   const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                   const char16_t*, const char16_t*, const char16_t*, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t, std::int32_t, std::int32_t);
using ReadMessageFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t*, std::int32_t*,
                                       std::int32_t*, const char16_t*, const char16_t*, char*, char*);

// One encoder on the server, whichever form loaded the library: its calls never overlap.
std::mutex& encoderMutex() {
    // Created on first use and shared by every TemicDriver, so two objects loaded separately still
    // wait for each other.
    static std::mutex m;
    return m;
}

// A void pointer has no default deleter, so the unique_ptr below needs this one to unload the
// library.
struct DlClose {
    void operator()(void* handle) const { dlclose(handle); }
};

class TemicDriver : public ITemicEncoder {
public:
    explicit TemicDriver(void* handle) : handle_(handle) {}

    std::int32_t KeyCard(const TTemicCard& c) override {
        // The address from dlsym carries no type: the argument order and widths in KeyCardFn must
        // match the library exactly, as the compiler cannot check them.
        auto fn = reinterpret_cast<KeyCardFn>(entry("KeyCard"));
        // Named locals keep the UTF-16 buffers alive until the call returns. They are converted
        // before the lock is taken, so the mutex is held for little more than the device call.
        const std::u16string cardPass = TemicWide(c.CardPass), systemCode = TemicWide(c.SystemCode),
                             hotelCode = TemicWide(c.HotelCode), pass = TemicWide(c.Pass),
                             address = TemicWide(c.Address), dateIn = TemicWide(c.DateIn), timeIn = TemicWide(c.TimeIn),
                             dateOut = TemicWide(c.DateOut), timeOut = TemicWide(c.TimeOut);
        std::lock_guard lock(encoderMutex());
        return fn(c.Com, c.CardNo, c.nBlock, c.Encrypt, cardPass.c_str(), systemCode.c_str(), hotelCode.c_str(),
                  pass.c_str(), address.c_str(), dateIn.c_str(), timeIn.c_str(), dateOut.c_str(), timeOut.c_str(),
                  c.LevelPass, c.PassMode, c.AddressMode, c.AddressQty, c.TimeMode, c.V8, c.V16, c.V24, c.AlwaysOpen,
                  c.OpenBolt, c.TerminateOld, c.ValidTimes);
    }

    std::int32_t ReadMessage(const TTemicRead& r, std::int32_t& cardNo) override {
        auto fn = reinterpret_cast<ReadMessageFn>(entry("ReadMessage"));
        const std::u16string cardPass = TemicWide(r.CardPass), systemCode = TemicWide(r.SystemCode);
        std::int32_t no = 0, unused1 = 0, unused2 = 0;
        // The library writes into these, 128 bytes each as its interface states; their contents
        // are not passed on.
        std::array<char, 128> buffer1{}, buffer2{};
        std::lock_guard lock(encoderMutex());
        const std::int32_t result = fn(r.Com, r.nBlock, r.Encrypt, &no, &unused1, &unused2, cardPass.c_str(),
                                       systemCode.c_str(), buffer1.data(), buffer2.data());
        // Assigned whatever the result is, so after a failure cardNo holds 0 unless the library
        // wrote a number. Callers must test the code first.
        cardNo = no;
        return result;
    }

private:
    // Entry points are looked up at every call; a driver without one fails only the operation that needs it.
    void* entry(const char* name) {
        dlerror();
        void* p = dlsym(handle_.get(), name);
        if (!p)
            throw TemicDriverError(std::string("The lock library has no function ") + name + ".",
                                   std::string("مكتبة الأقفال لا تحتوي على الدالة ") + name + ".");
        return p;
    }

    // Addresses obtained from entry() are valid only while this handle is open.
    std::unique_ptr<void, DlClose> handle_;
};

}  // namespace

TTemicSettings ReadTemicSettings(const std::string& programIniFile) {
    IniFile ini(programIniFile.empty() ? ProgramIniFile() : programIniFile);
    TTemicSettings s;
    // Each key is paired with the field it fills. The field still holds its initial value when
    // read, and that value serves as the default for a missing key.
    for (auto [key, value] :
         {std::pair{"Library", &s.Library}, std::pair{"CardPass", &s.CardPass}, std::pair{"SystemCode", &s.SystemCode},
          std::pair{"HotelCode", &s.HotelCode}, std::pair{"Pass", &s.Pass}, std::pair{"Address", &s.Address}})
        *value = ini.ReadStringOrWrite(kTemicIniSection, key, *value);
    return s;
}

std::unique_ptr<ITemicEncoder> LoadTemicDriver(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty())
        throw TemicDriverError(
            "The Temic lock library is not set: give its full path as Library in section [Temic] "
            "of the program INI file.",
            "لم يتم تحديد مكتبة أقفال تيميك: اكتب مسارها الكامل في المفتاح Library من القسم "
            "[Temic] في ملف إعدادات البرنامج.");
    // Given a bare name, dlopen would search the system's library directories; a full path pins
    // the exact file.
    if (!fs::path(path).is_absolute())
        throw TemicDriverError("The Temic lock library must be given by its full path: " + path,
                               "يجب تحديد مكتبة أقفال تيميك بمسارها الكامل: " + path);
    // With an error code the check does not throw: a path that cannot be examined is reported as
    // not found.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw TemicDriverError("The Temic lock library was not found: " + path,
                               "لم يتم العثور على مكتبة أقفال تيميك: " + path);
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a card operation,
    // and RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the text copied; the path
        // stands in if there is none.
        const char* why = dlerror();
        const std::string detail = why ? why : path;
        throw TemicDriverError("The Temic lock library could not be loaded: " + detail,
                               "تعذر تحميل مكتبة أقفال تيميك: " + detail);
    }
    return std::make_unique<TemicDriver>(handle);
}

TTemicResult TemicWriteGuestCard(ITemicEncoder& encoder, const TTemicCard& card) {
    // Code -1 is set here without calling the encoder. A TemicDriverError from KeyCard is not
    // caught and reaches the caller.
    if (card.SystemCode.empty() || card.HotelCode.empty())
        return {false, -1, "Hotel code or system code error !", "خطأ في كود الفندق أو كود النظام !"};
    const std::int32_t code = encoder.KeyCard(card);
    if (code == 0) return {true, 0, "Proccess Done", "تمت العملية"};
    return {false, code, "Issue Failded  .Code : " + std::to_string(code),
            "فشل إصدار الكارت. الرمز : " + std::to_string(code)};
}

TTemicResult TemicReadCard(ITemicEncoder& encoder, const TTemicRead& read) {
    std::int32_t cardNo = 0;
    const std::int32_t code = encoder.ReadMessage(read, cardNo);
    if (code == 0) return {true, 0, "Done : " + std::to_string(cardNo), "تمت القراءة : " + std::to_string(cardNo)};
    return {false, code, "Read Card Failed .Code : " + std::to_string(code),
            "فشلت قراءة الكارت. الرمز : " + std::to_string(code)};
}

std::string MakeLockPassFromTime(DateTimeValue moment) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    DecodeDateValue(moment, year, month, day);
    DecodeTimeValue(moment, hour, minute, second);
    // A non-negative remainder keeps the six year bits in range for any year.
    const unsigned yearTerm = static_cast<unsigned>((((year - 8) % 1000) % 63 + 63) % 63);
    // Each term is shifted past the widest value of those below it, so the sums never carry into
    // each other. Year 2024, month 5, day 17 at 14:37 gives 16, 5, 17, 14 and 9, which prints as
    // 4162E9. Moments within the same four minutes give the same pass, and the year term returns
    // to 0 after 63 years: 2008 and 2071 share it.
    const unsigned value = (yearTerm << 18) + (static_cast<unsigned>(month) << 14) + (static_cast<unsigned>(day) << 9) +
                           (static_cast<unsigned>(hour) << 4) + static_cast<unsigned>(minute / 4);
    char text[48];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string TemicDateText(int yyyymmdd) {
    char text[48];
    // 20240517 splits into 24, 5 and 17 and gives "24-05-17"; the century is dropped.
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", (yyyymmdd / 10000) % 100, (yyyymmdd / 100) % 100,
                  yyyymmdd % 100);
    return text;
}

std::string TemicTimeText(int hhmm, int second) {
    char text[48];
    // 1405 with second 0 gives "14:05:00".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hhmm / 100, hhmm % 100, second);
    return text;
}

std::u16string TemicWide(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
        // cannot start a sequence.
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the text is refused here, before the loop could read
        // past it.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c >> 6) != 2)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Surrogate values and anything above U+10FFFF are not characters, even when the bits are
        // well formed.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so a valid character right after a broken one is kept. A
            // text ending in the bytes E2 82 therefore yields two U+FFFD.
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        // Characters above U+FFFF take two units: U+1F511 leaves F511 after the subtraction and
        // becomes D83D DD11.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}
