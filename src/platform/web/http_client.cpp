// The test and benchmark client: blocking calls over one keep-alive connection.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include <poll.h>

#include <chrono>
#include <optional>
#include <thread>
#include <variant>

#include "platform/web/server.h"

namespace web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Works byte by byte, so a multi-byte character becomes several escapes. Taking each byte as
// unsigned keeps both hex indexes between 0 and 15 even above 127. For "&", 38, they are 38 >> 4 =
// 2 and 38 & 15 = 6, giving "%26".
std::string urlEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The page's socket held on a thread of its own that always reads, so that the server's pings are
// answered whatever the client's requests do meanwhile.
class HeldSocket {
public:
    HeldSocket(const std::string& host, int port, const std::string& cookie) {
        tcp::resolver resolver(ioc_);
        beast::get_lowest_layer(ws_).connect(resolver.resolve(host, std::to_string(port)));
        // The decorator runs while handshake() builds the upgrade request, so it has to be set
        // before that call for the cookie to be sent.
        ws_.set_option(websocket::stream_base::decorator([cookie](websocket::request_type& req) {
            if (!cookie.empty()) req.set(http::field::cookie, cookie);
        }));
        ws_.handshake(host + ":" + std::to_string(port), "/api/ws");
        // The first read is queued before the thread starts, because run() returns at once when
        // the context has no work.
        read();
        thread_ = std::thread([this] { ioc_.run(); });
    }
    ~HeldSocket() {
        // The close is posted so that the thread running ioc_ is the one that touches the socket.
        // It fails the pending read, which then queues no other, so run() returns and join() can
        // finish. If a read error has already ended the thread, the posted work does not run and
        // join() returns directly.
        net::post(ioc_, [this] {
            beast::error_code ec;
            beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
            beast::get_lowest_layer(ws_).socket().close(ec);
        });
        thread_.join();
    }
    HeldSocket(const HeldSocket&) = delete;
    HeldSocket& operator=(const HeldSocket&) = delete;

private:
    void read() {
        ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
            if (ec) return;
            buffer_.consume(buffer_.size());
            read();
        });
    }

    // Declared before ws_, which is built on it and has to be destroyed first.
    net::io_context ioc_;
    websocket::stream<beast::tcp_stream> ws_{ioc_};
    beast::flat_buffer buffer_;
    std::thread thread_;
};

}  // namespace

// Ignores case and gives the first match. A missing header and an empty one both come back as an
// empty string.
std::string HttpClient::Response::header(const std::string& name) const {
    for (auto& [k, v] : headers)
        if (beast::iequals(k, name)) return v;
    return {};
}

// The connection state behind HttpClient. Requests use either plain or secure, as tls says, and
// keep that stream between calls; socket shares ioc with them, while held runs a context and a
// thread of its own. The streams are declared after ioc and ctx so that they are destroyed before
// them.
struct HttpClient::Impl {
    using Ssl = beast::ssl_stream<beast::tcp_stream>;
    std::string host;
    int port;
    bool tls;
    net::io_context ioc;
    net::ssl::context ctx{net::ssl::context::tls_client};
    std::unique_ptr<beast::tcp_stream> plain;
    std::unique_ptr<Ssl> secure;
    beast::flat_buffer buffer;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> socket;
    beast::flat_buffer socketBuffer;
    std::unique_ptr<HeldSocket> held;

    Impl(std::string h, int p, bool t) : host(std::move(h)), port(p), tls(t) {
        ctx.set_verify_mode(net::ssl::verify_none);
    }

    void connect() {
        tcp::resolver resolver(ioc);
        auto endpoints = resolver.resolve(host, std::to_string(port));
        // Bytes left over from an earlier connection would otherwise be parsed as the start of the
        // next answer.
        buffer.clear();
        if (tls) {
            secure = std::make_unique<Ssl>(ioc, ctx);
            beast::get_lowest_layer(*secure).expires_after(std::chrono::seconds(10));
            beast::get_lowest_layer(*secure).connect(endpoints);
            beast::get_lowest_layer(*secure).socket().set_option(tcp::no_delay(true));
            secure->handshake(net::ssl::stream_base::client);
        } else {
            plain = std::make_unique<beast::tcp_stream>(ioc);
            plain->expires_after(std::chrono::seconds(10));
            plain->connect(endpoints);
            plain->socket().set_option(tcp::no_delay(true));
        }
    }

    // Tells only that a stream object exists. connect() creates it before the network calls, so
    // after a failure the caller has to drop() it or the next request would use a stream that
    // never connected.
    bool connected() const { return tls ? static_cast<bool>(secure) : static_cast<bool>(plain); }
    void drop() {
        plain.reset();
        secure.reset();
    }

    // Runs f on the stream in use, so f has to accept both stream types and return the same type
    // for each. A stream must exist: call connect() first.
    template <class F>
    auto withStream(F&& f) {
        if (tls) {
            beast::get_lowest_layer(*secure).expires_after(std::chrono::seconds(120));
            return f(*secure);
        }
        plain->expires_after(std::chrono::seconds(120));
        return f(*plain);
    }

    // A request not answered within it is given up (HttpClient::giveUpAfter).
    std::optional<std::chrono::milliseconds> patience;

    // Whether the answer began to arrive within the patience; without one, always.
    bool answered(tcp::socket& socket) const {
        // The patience covers only the wait for the first bytes; the rest of the answer is read
        // without it. A closed connection also wakes poll(), and the read that follows then
        // reports the error.
        if (!patience) return true;
        pollfd fd{socket.native_handle(), POLLIN, 0};
        return ::poll(&fd, 1, static_cast<int>(patience->count())) > 0;
    }

    // Sends the request and reads the whole answer, connecting first if needed. An exception drops
    // the connection and the same request is sent once more on a new one; a second failure gives a
    // default Response. Running out of patience is not an exception, so it is not retried.
    Response exchange(http::request<http::string_body>& req) {
        // A keep-alive connection the server closed meanwhile is opened again once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (!connected()) connect();
                http::response<http::string_body> res;
                bool givenUp = false;
                withStream([&](auto& s) {
                    http::write(s, req);
                    if (!answered(beast::get_lowest_layer(s).socket())) {
                        givenUp = true;
                        return 0;
                    }
                    http::response_parser<http::string_body> parser;
                    // Beast's default body limit would make a large answer fail.
                    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
                    http::read(s, buffer, parser);
                    res = parser.release();
                    return 0;
                });
                if (givenUp) {
                    // An answer arriving late on this connection would be taken for the answer to
                    // the next request.
                    drop();
                    return Response{};
                }
                Response out;
                out.status = static_cast<int>(res.result_int());
                out.body = std::move(res.body());
                for (auto& f : res) out.headers.emplace(std::string(f.name_string()), std::string(f.value()));
                // True when the server will not keep the connection alive or the body ends only
                // with the connection, so the next request needs a new one.
                if (res.need_eof()) drop();
                return out;
            } catch (const std::exception&) {
                drop();
                if (attempt == 1) return Response{};
            }
        }
        return Response{};
    }
};

HttpClient::HttpClient(std::string host, int port, bool tls) : impl_(std::make_unique<Impl>(host, port, tls)) {}
HttpClient::~HttpClient() = default;

// Keeps the name and value and leaves out the attributes: "sid=abc; Path=/" is cut to "sid=abc"
// and stored as sid with the value abc. Only the first "=" splits, so a value may contain more of
// them. A later cookie of the same name replaces the earlier one, and text without "=" is skipped.
void HttpClient::keepCookies(const Response& r) {
    auto range = r.headers.equal_range("Set-Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        std::string c = it->second.substr(0, it->second.find(';'));
        auto eq = c.find('=');
        if (eq != std::string::npos) cookies_[c.substr(0, eq)] = c.substr(eq + 1);
    }
}

std::string HttpClient::cookieHeader() const {
    std::string h;
    for (auto& [k, v] : cookies_) h += (h.empty() ? "" : "; ") + k + "=" + v;
    return h;
}

namespace {
http::request<http::string_body> request(http::verb verb, const std::string& host, const std::string& path) {
    http::request<http::string_body> req{verb, path, 11};
    req.set(http::field::host, host);
    req.keep_alive(true);
    return req;
}
}  // namespace

// set() replaces a field of the same name, so the order gives the priority: the headers of this
// call win over the client's own, and both win over the stored cookies.
HttpClient::Response HttpClient::get(const std::string& path, const std::multimap<std::string, std::string>& headers) {
    auto req = request(http::verb::get, impl_->host, path);
    if (!cookies_.empty()) req.set(http::field::cookie, cookieHeader());
    for (auto& [k, v] : this->headers) req.set(k, v);
    for (auto& [k, v] : headers) req.set(k, v);
    auto r = impl_->exchange(req);
    keepCookies(r);
    return r;
}

// The guard header and the content type are set after the client's headers and so replace theirs.
// Without withGuard, the guard header is sent only if the client's headers hold it.
HttpClient::Response HttpClient::post(const std::string& path, const std::string& body, bool withGuard) {
    auto req = request(http::verb::post, impl_->host, path);
    if (!cookies_.empty()) req.set(http::field::cookie, cookieHeader());
    for (auto& [k, v] : headers) req.set(k, v);
    if (withGuard) req.set(kGuardHeader, "1");
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    // Sets the content length from the body, so it has to follow the assignment of the body.
    req.prepare_payload();
    auto r = impl_->exchange(req);
    keepCookies(r);
    return r;
}

// Holds for later get(), post() and upload() calls, but not for raw(); nullopt waits without a
// limit.
void HttpClient::giveUpAfter(std::optional<std::chrono::milliseconds> patience) {
    impl_->patience = patience;
}

HttpClient::Response HttpClient::upload(std::uint64_t form, std::uint64_t control, const std::string& fileName,
                                        const std::string& content) {
    auto req = request(http::verb::post, impl_->host,
                       "/api/upload?form=" + std::to_string(form) + "&control=" + std::to_string(control) +
                           "&name=" + urlEncode(fileName));
    if (!cookies_.empty()) req.set(http::field::cookie, cookieHeader());
    for (auto& [k, v] : headers) req.set(k, v);
    req.set(kGuardHeader, "1");
    req.set(http::field::content_type, "application/octet-stream");
    req.body() = content;
    req.prepare_payload();
    auto r = impl_->exchange(req);
    keepCookies(r);
    return r;
}

// Writes the text exactly as given, adding no headers or cookies, and keeps no cookies from the
// answer. It uses a connection of its own, dropped before and after, so that unusual text cannot
// disturb other requests. It does not retry, and a failure gives status 0.
HttpClient::Response HttpClient::raw(const std::string& text) {
    Response out;
    try {
        impl_->drop();
        impl_->connect();
        impl_->withStream([&](auto& s) {
            net::write(s, net::buffer(text));
            http::response_parser<http::string_body> parser;
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());
            http::read(s, impl_->buffer, parser);
            auto res = parser.release();
            out.status = static_cast<int>(res.result_int());
            out.body = std::move(res.body());
            for (auto& f : res) out.headers.emplace(std::string(f.name_string()), std::string(f.value()));
            return 0;
        });
    } catch (const std::exception&) {
        out.status = 0;
    }
    impl_->drop();
    return out;
}

// The new socket replaces the former one only once its handshake succeeds. Nothing runs its
// context between calls of readSocket(), so pings are answered only during those; holdSocket() is
// for a socket that must stay alive by itself.
bool HttpClient::openSocket() {
    try {
        auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(impl_->ioc);
        tcp::resolver resolver(impl_->ioc);
        beast::get_lowest_layer(*ws).connect(resolver.resolve(impl_->host, std::to_string(impl_->port)));
        const std::string cookie = cookieHeader();
        ws->set_option(websocket::stream_base::decorator([cookie](websocket::request_type& req) {
            if (!cookie.empty()) req.set(http::field::cookie, cookie);
        }));
        ws->handshake(impl_->host + ":" + std::to_string(impl_->port), "/api/ws");
        impl_->socket = std::move(ws);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool HttpClient::holdSocket() {
    try {
        impl_->held = std::make_unique<HeldSocket>(impl_->host, impl_->port, cookieHeader());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Waits for the holding thread to end. A socket from openSocket() is not affected.
void HttpClient::dropSocket() {
    impl_->held.reset();
}

// Waits for one message. nullopt means that no socket is open, that the read failed or that the
// time ran out; after a timeout openSocket() is needed before reading again.
std::optional<std::string> HttpClient::readSocket(std::chrono::milliseconds wait) {
    if (!impl_->socket) return std::nullopt;
    auto& ws = *impl_->socket;
    std::optional<std::string> out;
    bool done = false;
    ws.async_read(impl_->socketBuffer, [&](beast::error_code ec, std::size_t) {
        done = true;
        if (!ec) out = beast::buffers_to_string(impl_->socketBuffer.data());
        impl_->socketBuffer.consume(impl_->socketBuffer.size());
    });
    // A context that ran out of work in an earlier call stays stopped, and run_for() would return
    // at once without this.
    impl_->ioc.restart();
    impl_->ioc.run_for(wait);
    if (!done) {
        // The read is given up; a cancelled socket cannot read again, so it is closed.
        beast::error_code ec;
        beast::get_lowest_layer(ws).socket().cancel(ec);
        // The cancelled read's handler refers to out and done on this stack frame, so it has to
        // run before the function returns.
        impl_->ioc.restart();
        impl_->ioc.run();
        impl_->socket.reset();
    }
    return out;
}

}  // namespace web
