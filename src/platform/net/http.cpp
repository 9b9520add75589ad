/*
 * Runs one blocking HTTP transfer per call and turns whatever libcurl reports into an
 * HttpResponse. send makes sure the library is set up, then perform configures a fresh handle;
 * while curl_easy_perform runs, the two callbacks fill a Transfer that lives in perform's own
 * frame. Errors take two paths: a failed transfer is classified from its CURLcode, while an option
 * or list entry that cannot be set throws and is turned into a response by send. The request must
 * stay unchanged until send returns, because libcurl reads the POST body straight from it.
 */
#include "platform/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/net/curl_helpers.h"

namespace net {

namespace {

using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& line) {
    // On failure curl returns null and leaves the old list alone, so it still belongs to the
    // caller's handle when the exception leaves.
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    (void)list.release();
    // For a list that already has entries, grown is the same head pointer; without the release
    // before it, this reset would free the very list it is about to keep.
    list.reset(grown);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // Folds ASCII letters only, so the result does not depend on the process locale.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

struct Transfer {
    HttpResponse response;
    std::size_t maxBodyBytes = 0;
    bool bodyTooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // An answer of exactly maxBodyBytes passes. With a limit of 10 and 8 bytes stored, a chunk of
    // 2 is taken; a chunk of 3 is refused whole, and nothing of it is stored.
    if (t.response.body.size() + bytes > t.maxBodyBytes) {
        t.bodyTooLarge = true;
        return 0;  // makes libcurl end the transfer with CURLE_WRITE_ERROR
    }
    t.response.body.append(data, bytes);
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& headers = static_cast<Transfer*>(user)->response.headers;
    const size_t bytes = size * count;
    // The data has no terminating zero, so the view takes its length from the arguments.
    std::string_view line(data, bytes);
    // Each status line starts a new answer (an interim 100, a redirect): keep only the last one's.
    if (line.starts_with("HTTP/")) {
        headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Only the first colon splits, so a value such as a URL keeps its own. The blank line that
        // ends the headers has no colon and is passed over.
        headers.emplace_back(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
    }
    // Any other count would make libcurl abort the transfer.
    return bytes;
}

// The write error caused by onBody's refusal falls under Other; perform then supplies its own text
// for it.
HttpFailure failureOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailure::Resolve;
        case CURLE_COULDNT_CONNECT: return HttpFailure::Connect;
        case CURLE_OPERATION_TIMEDOUT: return HttpFailure::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: return HttpFailure::Tls;
        default: return HttpFailure::Other;
    }
}

// curl_easy_setopt is variadic and cannot convert its argument, so T must be exactly the type the
// option expects: hence the 1L literals and the casts to long and curl_off_t at the calls.
template <class T>
void set(CURL* handle, CURLoption option, T value) {
    if (CURLcode code = curl_easy_setopt(handle, option, value); code != CURLE_OK)
        throw std::runtime_error(std::string("curl_easy_setopt: ") + curl_easy_strerror(code));
}

HttpResponse perform(const HttpRequest& request) {
    EasyHandle easy(curl_easy_init());
    if (!easy) {
        HttpResponse r;
        r.failure = HttpFailure::Other;
        r.error = "cannot create a transfer handle";
        return r;
    }
    CURL* h = easy.get();
    Transfer transfer;
    transfer.maxBodyBytes = request.maxBodyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    set(h, CURLOPT_URL, request.url.c_str());
    set(h, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for time-outs: the process has many threads
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    set(h, CURLOPT_MAXREDIRS, 5L);
    set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    set(h, CURLOPT_USERAGENT, request.userAgent.c_str());
    set(h, CURLOPT_ERRORBUFFER, errorBuffer);
    set(h, CURLOPT_WRITEFUNCTION, &onBody);
    set(h, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(h, CURLOPT_HEADERFUNCTION, &onHeader);
    set(h, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));

    // libcurl keeps the pointer to this list without copying it, so the owner sits at function
    // level, where it outlives the transfer.
    Slist headers;
    for (const auto& [name, value] : request.headers) append(headers, name + ": " + value);
    // POSTFIELDS is not copied either. The size is given explicitly, so a body with zero bytes in
    // it goes out complete.
    if (request.method == HttpMethod::Post) {
        set(h, CURLOPT_POST, 1L);
        set(h, CURLOPT_POSTFIELDS, request.body.data());
        set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // Waiting for "100 Continue" only adds a round trip; some services never send it.
        append(headers, "Expect:");
    }
    // Set only after the Post branch, whose append may have created the first entry of the list.
    if (headers) set(h, CURLOPT_HTTPHEADER, headers.get());

    if (!request.user.empty()) {
        set(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        set(h, CURLOPT_USERNAME, request.user.c_str());
        set(h, CURLOPT_PASSWORD, request.password.c_str());
    }

    Slist connectTo;
    if (!request.connectTo.empty()) {
        append(connectTo, request.connectTo);
        set(h, CURLOPT_CONNECT_TO, connectTo.get());
    }

    const CURLcode code = curl_easy_perform(h);
    HttpResponse& r = transfer.response;
    // Asked for even after a failure: a transfer that broke off in the middle of the body still
    // has the status that was received.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    if (code != CURLE_OK) {
        r.failure = failureOf(code);
        if (transfer.bodyTooLarge)
            r.error = "the answer is larger than " + std::to_string(request.maxBodyBytes) + " bytes";
        else
            r.error = errorBuffer[0] != '\0' ? std::string(trimmed(errorBuffer)) : curl_easy_strerror(code);
    }
    // r is a reference into transfer, so a plain return would copy the whole body.
    return std::move(r);
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (equalsIgnoreCase(n, name)) return v;
    return {};
}

HttpResponse send(const HttpRequest& request) {
    initCurlOnce();
    try {
        return perform(request);
    } catch (const std::exception& e) {
        // An option libcurl refuses (a build without a protocol, no memory) is no network failure,
        // but the callers treat any failed transfer alike.
        HttpResponse r;
        r.failure = HttpFailure::Other;
        r.error = e.what();
        return r;
    }
}

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Worst case: each byte becomes three characters.
    out.reserve(text.size() * 3);
    for (char c : text) {
        // Bytes from 0x80 up would be negative in a signed char and give a bad index into kHex.
        // The byte 0xC3 yields 12 and 3, so "%C3".
        auto u = static_cast<unsigned char>(c);
        bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
                          u == '.' || u == '_' || u == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

}  // namespace net
