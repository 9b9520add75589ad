#pragma once

// The test's hold on the fake ZK driver: the library stays loaded between requests, so what it wrote
// down can be read after the writer has let it go.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace zktest {

class FakeZk {
public:
    explicit FakeZk(const char* path = FAKE_ZK_PATH) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) throw std::runtime_error(dlerror());
        reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "FakeZk_Reset"));
        set_ = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle_, "FakeZk_SetResult"));
        read_ = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle_, "FakeZk_SetRead"));
        calls_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "FakeZk_Calls"));
        reset_();
    }
    ~FakeZk() { dlclose(handle_); }
    FakeZk(const FakeZk&) = delete;
    FakeZk& operator=(const FakeZk&) = delete;

    // The answer of a call: "OpenPort", "WriteCard", "ReadCardS70", "ClearCard1", "ClearCard2".
    void answer(const char* call, int result) { set_(call, result); }
    void cardHolds(const char* lockInfo, const char* records) { read_(lockInfo, records); }
    // The calls so far, one a line.
    std::string calls() const { return calls_(); }

private:
    void* handle_;
    void (*reset_)();
    void (*set_)(const char*, int);
    void (*read_)(const char*, const char*);
    const char* (*calls_)();
};

}  // namespace zktest
