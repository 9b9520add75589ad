#pragma once

// What the HTTP and mail clients share over libcurl: owning handles and the one-time library set-up.

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace net {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// curl_global_init is not thread-safe itself; every transfer and every mail passes through here first.
inline void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace net
