#pragma once

// A small blocking HTTP client over libcurl for the senders to outside services (SMS gateways, the
// tourism platform). One call makes one transfer on its own handle, so calls from different threads
// are independent. A network failure never throws: it comes back as HttpResponse::error.
//
// Proxies follow the environment (http_proxy, https_proxy, no_proxy), the server's counterpart of a
// desktop's preconfigured proxy settings.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

enum class HttpMethod { Get, Post };

using HttpHeader = std::pair<std::string, std::string>;

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url{};
    // Sent as "name: value"; a Content-Type here replaces libcurl's form type for a POST body.
    std::vector<HttpHeader> headers{};
    std::string body{};  // sent with Post only
    // HTTP basic authentication when user is not empty.
    std::string user{};
    std::string password{};
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    // The whole transfer, connection included.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    std::string userAgent = "VireltanWeb";
    bool followRedirects = true;
    // A larger answer ends the transfer with an error instead of filling the memory.
    std::size_t maxBodyBytes = 16u << 20;
    // Tests only: "host:port:connect-host:connect-port" (either side's host or port may be empty,
    // meaning any) sends the connection elsewhere while the URL, the Host header and TLS names stay
    // as they are. This lets a test point a sender whose behaviour depends on the URL's host name at
    // a local peer without touching name resolution.
    std::string connectTo{};
};

enum class HttpFailure {
    None,
    Resolve,  // the host name (or the proxy's) is unknown
    Connect,  // refused or unreachable
    Timeout,
    Tls,
    Other,  // a broken answer, an answer too large, a malformed URL…
};

struct HttpResponse {
    long status = 0;  // 0 when no answer came
    // The headers of the last answer (after redirects), in the order received.
    std::vector<HttpHeader> headers;
    std::string body;
    HttpFailure failure = HttpFailure::None;
    // Why the transfer failed; empty when it completed (whatever the status).
    std::string error;

    bool transferred() const { return failure == HttpFailure::None; }
    // The transfer completed with a 2xx status.
    bool ok() const { return transferred() && status >= 200 && status < 300; }
    // The first header of that name, without regard to case; empty when there is none.
    std::string header(std::string_view name) const;
};

HttpResponse send(const HttpRequest& request);

// Percent-encoding of everything but the unreserved characters of RFC 3986 (letters, digits,
// "-", ".", "_", "~"), byte by byte, so UTF-8 text goes as its bytes. For query values and path
// segments.
std::string percentEncode(std::string_view text);

}  // namespace net
