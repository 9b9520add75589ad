// A stand-in for the Temic lock library: it writes down each call with its arguments and answers
// with the codes the test set. Built without ReadMessage when FAKE_TEMIC_NO_READ is defined. When
// FAKE_TEMIC_LOG names a file, every call is also appended to it, one a line, for a test that sees
// the library only through the server program.

#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::int32_t keyCardResult = 0;
std::int32_t readResult = 0;
std::int32_t readCardNo = 0;
int calls = 0;
std::string lastCall;
// A call can be held inside the library for a while, to see whether callers ever overlap.
int holdMs = 0;
std::atomic<int> inside{0};
std::atomic<int> mostInside{0};

struct Inside {
    Inside() {
        const int now = ++inside;
        for (int seen = mostInside; now > seen && !mostInside.compare_exchange_weak(seen, now);) {
        }
        if (holdMs > 0) {
            const timespec t{holdMs / 1000, (holdMs % 1000) * 1000000L};
            nanosleep(&t, nullptr);
        }
    }
    ~Inside() { --inside; }
};

std::string narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s) {
        if (*s < 0x80) {
            out.push_back(static_cast<char>(*s));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(*s));
            out += buf;
        }
    }
    return out;
}

// Decimal text without std::to_string, whose inline table would be a unique symbol that keeps
// the library loaded after its last dlclose.
std::string num(std::int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
    return buf;
}

// Appends the call to the log file the environment names, if any.
void logCall() {
    const char* file = std::getenv("FAKE_TEMIC_LOG");
    if (!file || !*file) return;
    if (std::FILE* f = std::fopen(file, "a")) {
        std::fputs(lastCall.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" {

void FakeTemicReset(std::int32_t keyCard, std::int32_t read, std::int32_t cardNo) {
    keyCardResult = keyCard;
    readResult = read;
    readCardNo = cardNo;
    calls = 0;
    lastCall.clear();
    holdMs = 0;
    mostInside = 0;
}

void FakeTemicHold(int ms) {
    holdMs = ms;
}

// The most calls that were inside the library at one time since the reset.
int FakeTemicMostInside() {
    return mostInside;
}

int FakeTemicCalls() {
    return calls;
}

const char* FakeTemicLastCall() {
    return lastCall.c_str();
}

std::int32_t KeyCard(std::int32_t Com, std::int32_t CardNo, std::int32_t nBlock, std::int32_t Encrypt,
                     const char16_t* CardPass, const char16_t* SystemCode, const char16_t* HotelCode,
                     const char16_t* Pass, const char16_t* Address, const char16_t* DateIn, const char16_t* TimeIn,
                     const char16_t* DateOut, const char16_t* TimeOut, std::int32_t LevelPass, std::int32_t PassMode,
                     std::int32_t AddressMode, std::int32_t AddressQty, std::int32_t TimeMode, std::int32_t V8,
                     std::int32_t V16, std::int32_t V24, std::int32_t AlwaysOpen, std::int32_t OpenBolt,
                     std::int32_t TerminateOld, std::int32_t ValidTimes) {
    Inside held;
    ++calls;
    auto n = num;
    lastCall = "KeyCard(" + n(Com) + "," + n(CardNo) + "," + n(nBlock) + "," + n(Encrypt) + "," + narrow(CardPass) +
               "," + narrow(SystemCode) + "," + narrow(HotelCode) + "," + narrow(Pass) + "," + narrow(Address) + "," +
               narrow(DateIn) + "," + narrow(TimeIn) + "," + narrow(DateOut) + "," + narrow(TimeOut) + "," +
               n(LevelPass) + "," + n(PassMode) + "," + n(AddressMode) + "," + n(AddressQty) + "," + n(TimeMode) + "," +
               n(V8) + "," + n(V16) + "," + n(V24) + "," + n(AlwaysOpen) + "," + n(OpenBolt) + "," + n(TerminateOld) +
               "," + n(ValidTimes) + ")";
    logCall();
    return keyCardResult;
}

#ifndef FAKE_TEMIC_NO_READ
std::int32_t ReadMessage(std::int32_t Com, std::int32_t nBlock, std::int32_t Encrypt, std::int32_t* CardNo,
                         std::int32_t* out2, std::int32_t* out3, const char16_t* CardPass, const char16_t* SystemCode,
                         char* buffer1, char* buffer2) {
    Inside held;
    ++calls;
    *CardNo = readCardNo;
    *out2 = 7;
    *out3 = 8;
    // The device fills both buffers to their end.
    std::memset(buffer1, 'x', 128);
    std::memset(buffer2, 'y', 128);
    lastCall = "ReadMessage(" + num(Com) + "," + num(nBlock) + "," + num(Encrypt) + "," + narrow(CardPass) + "," +
               narrow(SystemCode) + ")";
    logCall();
    return readResult;
}
#endif
}
