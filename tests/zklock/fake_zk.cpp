// A stand-in for the ZK encoder's driver: it writes down every call and answers with the results a
// test sets. Built twice: fake_zk with all five calls, fake_zk_partial without ClearCard. When
// FAKE_ZK_LOG names a file, every call is also appended to it, one a line: the server program loads
// the driver afresh for each request, so a test outside it reads what was written there.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::string calls;
std::map<std::string, int> results;
std::string lockInfo = "lock 1";
std::string records = "rec 1";

int result(const char* name, int fallback) {
    auto it = results.find(name);
    return it == results.end() ? fallback : it->second;
}

void copyInto(char* buffer, int size, const std::string& text) {
    if (size <= 0) return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void record(const std::string& call) {
    calls += call + "\n";
    const char* file = std::getenv("FAKE_ZK_LOG");
    if (!file || !*file) return;
    if (std::FILE* f = std::fopen(file, "a")) {
        std::fputs(call.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" {

// Test controls.
void FakeZk_Reset() {
    calls.clear();
    results.clear();
    lockInfo = "lock 1";
    records = "rec 1";
}
void FakeZk_SetResult(const char* name, int r) {
    results[name] = r;
}
void FakeZk_SetRead(const char* info, const char* recs) {
    lockInfo = info;
    records = recs;
}
const char* FakeZk_Calls() {
    return calls.c_str();
}

// The driver's calls.
int OpenPort(int portnum, int baud, short buzzer) {
    record("OpenPort(" + std::to_string(portnum) + "," + std::to_string(baud) + "," + std::to_string(buzzer) + ")");
    return result("OpenPort", 4);
}
int ClosePort(int portnum) {
    record("ClosePort(" + std::to_string(portnum) + ")");
    return result("ClosePort", 0);
}
int WriteCard(int cardtype, int cardnum, const char* datetime, const char* carddata, int datalen, short buzzer) {
    record("WriteCard(" + std::to_string(cardtype) + "," + std::to_string(cardnum) + "," + datetime + "," + carddata +
           "," + std::to_string(datalen) + "," + std::to_string(buzzer) + ")");
    return result("WriteCard", 0);
}
int ReadCardS70(char* lockInfoBuffer, int lockInfoSize, char* recStr, int recStrSize, short buzzer) {
    record("ReadCardS70(" + std::to_string(lockInfoSize) + "," + std::to_string(recStrSize) + "," +
           std::to_string(buzzer) + ")");
    copyInto(lockInfoBuffer, lockInfoSize, lockInfo);
    copyInto(recStr, recStrSize, records);
    return result("ReadCardS70", 1);
}
#ifndef FAKE_ZK_WITHOUT_CLEAR
int ClearCard(int type, short buzzer) {
    record("ClearCard(" + std::to_string(type) + "," + std::to_string(buzzer) + ")");
    return result(type == 1 ? "ClearCard1" : "ClearCard2", 0);
}
#endif
}
