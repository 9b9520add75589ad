// The server's shared state and its connections: one definition, instantiated for plain and for TLS
// streams in files of their own (server_plain.cpp, server_tls.cpp), as each instantiation is a large
// part of the slowest compile of the tree.
#pragma once

#include "platform/web/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/web/protocol.h"
#include "platform/web/user_error.h"

namespace web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace server_detail {

inline constexpr std::size_t kHeaderLimit = 16 * 1024;
inline constexpr std::string_view kPoke = "ops";

std::string percentDecode(std::string_view s);
std::string trim(std::string_view s);
std::map<std::string, std::string> parseCookies(std::string_view header);
std::map<std::string, std::string> parseQuery(std::string_view q);
std::optional<std::uint64_t> toId(const std::string& s);
const char* mimeType(const std::filesystem::path& p);
std::optional<std::filesystem::path> safeFile(const std::filesystem::path& root, std::string_view rel);
// The answer to a page whose cookie names no session of this server: a restart that says so, with
// the server's start mark, which tells the page whether the server started again meanwhile.
// `ended` says why when the server knows ("replaced"), else "unknown".
Json unknownSessionAnswer(const std::string& server, const std::string& ended = "unknown");

template <class Body>
void commonHeaders(http::response<Body>& res) {
    res.set(http::field::server, "VireltanWeb");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "same-origin");
    res.set("X-Frame-Options", "SAMEORIGIN");
    // Files go out whole; a list of ranges cannot multiply an answer.
    res.set(http::field::accept_ranges, "none");
}

}  // namespace server_detail

// ---- the server's shared state ----

struct Server::Impl {
    ServerOptions opt;
    std::optional<net::ssl::context> tls;
    mutable std::mutex mu;
    // What has arrived of the upload bodies on their way, in all, per session and per account; under mu.
    // Declared before the I/O context: an upload still on its way when the server goes gives its count
    // back as the context destroys its handlers.
    std::uint64_t uploadBytesInFlight = 0;
    std::map<const WebSession*, std::uint64_t> sessionUploadBytes;
    std::map<std::string, std::uint64_t> accountUploadBytes;
    net::io_context ioc;
    tcp::acceptor acceptor{net::make_strand(ioc)};
    net::steady_timer acceptBackoff{acceptor.get_executor()};
    bool acceptFailing = false;  // on the acceptor's strand
    std::vector<std::thread> ioThreads;
    std::thread reaper;
    int port = 0;

    std::condition_variable cv;
    std::map<std::string, std::shared_ptr<WebSession>> sessions;
    std::vector<std::shared_ptr<WebSession>> dying;
    bool stopping = false;
    bool stopRequested = false;
    // Differs between two runs of the server: a page that saw another one knows the server restarted.
    const std::string bootMark = randomHex(16);
    bool started = false;
    // The ids of the sessions logins of their users ended lately, newest last; under mu.
    std::deque<std::string> replacedIds;
    // What ended sessions handed over to the next session of their browser, by the ended session's id
    // (its browser's cookie); under mu. Taken once, and only for a short while.
    struct HandOver {
        Json what;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, HandOver> handOvers;
    static constexpr std::chrono::seconds kHandOverLife{60};
    // The pages that gave way for room, by their cookie, until their last answer is taken (or for
    // kHandOverLife); under mu.
    struct Leaver {
        std::shared_ptr<WebSession> session;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, Leaver> leavers;

    // A session's and an account's share of the budget: a whole file always fits in either.
    std::uint64_t sessionUploadShare() const {
        return std::max<std::uint64_t>(opt.sessionUploadBytesInFlight, opt.uploadLimit);
    }
    std::uint64_t accountUploadShare() const {
        return std::max<std::uint64_t>(opt.userUploadBytesInFlight, opt.uploadLimit);
    }

    void log(std::string_view s) const {
        if (opt.log)
            opt.log(s);
        else
            std::fprintf(stderr, "web: %.*s\n", static_cast<int>(s.size()), s.data());
    }

    std::string sessionCookie(const std::string& id) const {
        return std::string(kSessionCookie) + "=" + id + "; Path=/; HttpOnly; SameSite=Strict" + (tls ? "; Secure" : "");
    }

    std::string serverCookie(const WebSession::ServerCookie& c) const {
        return c.name + "=" + c.value + "; Path=/; Max-Age=" + std::to_string(c.maxAge.count()) +
               "; HttpOnly; SameSite=Strict" + (tls ? "; Secure" : "");
    }

    std::shared_ptr<WebSession> findSession(const std::map<std::string, std::string>& cookies,
                                            const std::string& address) {
        auto it = cookies.find(kSessionCookie);
        if (it == cookies.end()) return nullptr;
        std::shared_ptr<WebSession> s;
        {
            std::lock_guard lk(mu);
            auto f = sessions.find(it->second);
            if (f != sessions.end()) {
                s = f->second;
            } else {
                // A page that gave way is still its session's until it has heard why.
                auto l = leavers.find(it->second);
                if (l == leavers.end() || !l->second.session->lastAnswerWaits()) return nullptr;
                s = l->second.session;
            }
        }
        auto rest = cookies;
        rest.erase(kSessionCookie);
        s->setRequestCookies(std::move(rest));
        s->setClientAddress(address);
        return s;
    }

    // The answer to a page whose session is gone: a session a login of its user ended says so, and
    // one the stopping server has already let go of says the server stopped, as its session would.
    Json goneAnswer(const std::map<std::string, std::string>& cookies) const {
        auto it = cookies.find(kSessionCookie);
        std::lock_guard lk(mu);
        if (stopping) return server_detail::unknownSessionAnswer(bootMark, "stopped");
        const bool replaced =
            it != cookies.end() && std::find(replacedIds.begin(), replacedIds.end(), it->second) != replacedIds.end();
        return server_detail::unknownSessionAnswer(bootMark, replaced ? "replaced" : "unknown");
    }

    // A new session for a page that has none; nullptr when the server is full or stopping. Past the
    // bound of anonymous pages, the one left alone longest makes room, else a waiting page of the
    // network holding most gives way (roomForNewPage). Given `soon`, a refusal that may turn within
    // moments (RoomAnswer::soon) sets it and is not logged: the caller asks again.
    std::shared_ptr<WebSession> newSession(std::map<std::string, std::string> cookies, const std::string& address,
                                           std::string& setCookie, bool* soon = nullptr) {
        SessionOptions so;
        so.cacheRoot = opt.cacheFolder;
        so.module = opt.module;
        so.log = opt.log;
        so.askTimeout = opt.askTimeout;
        // Before the room is decided, and outside the lock: a browser that logged in before has room.
        if (opt.deviceOf) so.device = opt.deviceOf(cookies);
        std::shared_ptr<WebSession> evicted;
        bool givesWay = false;
        {
            std::lock_guard lk(mu);
            if (stopping) return nullptr;
            std::vector<PageForRoom> pages;
            std::vector<std::map<std::string, std::shared_ptr<WebSession>>::iterator> where;
            const auto now = std::chrono::steady_clock::now();
            for (auto it = sessions.begin(); it != sessions.end(); ++it) {
                if (it->second->authenticated()) continue;
                WebSession::Standing st = it->second->standing();
                pages.push_back({st.lastActive, st.proven, st.waiting,
                                 st.left || (!st.present && now - st.lastHeard >= opt.pageSilence),
                                 std::move(st.address), it->second->device(), std::move(st.mayGiveWay)});
                where.push_back(it);
            }
            const NewPage newcomer{address, so.device};
            RoomAnswer room = roomForNewPage(opt, pages, sessions.size(), newcomer);
            // A waiting page whose wait went on meanwhile keeps its room: the rule is asked again.
            while (room.givesWay && !where[*room.evict]->second->leaveForRoom()) {
                pages[*room.evict].yields.reset();
                room = roomForNewPage(opt, pages, sessions.size(), newcomer);
            }
            if (!room.admit) {
                if (soon && room.soon) {
                    *soon = true;
                    return nullptr;
                }
                log("refused a new session of " + address + ": " + std::to_string(sessions.size()) + " sessions, " +
                    std::to_string(pages.size()) +
                    " of them pages nobody has logged in to, each proven or waiting for its event's answer, and its "
                    "network holds as many as any");
                return nullptr;
            }
            if (room.evict) {
                evicted = where[*room.evict]->second;
                givesWay = room.givesWay;
                dying.push_back(evicted);
                // Its page asks on for the answer to its event, which says it must come back: the request
                // that carries it may come only after the session is out of the room.
                if (givesWay) leavers[where[*room.evict]->first] = {evicted, now};
                sessions.erase(where[*room.evict]);
            }
            so.arabic = opt.arabic;
            so.theme = opt.theme;
            // The browser of a session that ended handing something over comes back with its cookie.
            if (auto c = cookies.find(kSessionCookie); c != cookies.end()) {
                if (auto h = handOvers.find(c->second); h != handOvers.end()) {
                    if (std::chrono::steady_clock::now() - h->second.at < kHandOverLife)
                        so.handedOver = std::move(h->second.what);
                    handOvers.erase(h);
                }
            }
        }
        if (evicted && givesWay) {
            evicted->callLeave();
            log("a waiting page of " + evicted->clientAddress() + " that nobody had logged in to gave way, its " +
                "network holding most of the pages, to make room for " + address +
                (so.device.empty() ? std::string() : std::string(", a browser that logged in before")));
        } else if (evicted) {
            evicted->stop();
            log("ended the page of " + evicted->clientAddress() +
                " that nobody had logged in to and was left alone longest, to make room for " + address);
        }
        // The module factory runs on the session's thread as soon as the session exists, and the
        // main form it shows reads the browser's cookies.
        cookies.erase(kSessionCookie);
        so.cookies = std::move(cookies);
        std::string id = randomHex(32);
        auto s = std::make_shared<WebSession>(id, std::move(so));
        s->setClientAddress(address);
        s->onRestart = [this](WebSession& ended) { retire(ended.id(), ended.takeHandOver()); };
        s->onLogIn = [this](WebSession& who, const std::string& account) { admitLogin(who, account); };
        {
            std::lock_guard lk(mu);
            if (stopping) {
                s->stop();
                dying.push_back(s);
                return nullptr;
            }
            sessions[id] = s;
        }
        setCookie = sessionCookie(id);
        return s;
    }

    // The session asked for a new id: it is filed under it and the browser gets the cookie.
    std::string renewCookie(WebSession& s) {
        const std::string old = s.id();
        auto fresh = s.takeRenewedId();
        if (!fresh) return {};
        std::lock_guard lk(mu);
        auto it = sessions.find(old);
        if (it == sessions.end()) return {};
        auto keep = std::move(it->second);
        sessions.erase(it);
        sessions[*fresh] = std::move(keep);
        return sessionCookie(*fresh);
    }

    // On the session's own thread, from WebSession::logIn: the session counts as logged in for the
    // account, or UserError says why not. The account's session it ends to make room is stopped
    // after the lock, as newSession does.
    void admitLogin(WebSession& who, const std::string& account) {
        const std::string address = who.clientAddress();
        std::shared_ptr<WebSession> evicted;
        {
            std::lock_guard lk(mu);
            std::vector<LoginForRoom> loggedIn;
            std::vector<std::map<std::string, std::shared_ptr<WebSession>>::iterator> where;
            const auto now = std::chrono::steady_clock::now();
            for (auto it = sessions.begin(); it != sessions.end(); ++it) {
                if (it->second.get() == &who || !it->second->authenticated()) continue;
                WebSession::Standing st = it->second->standing();
                loggedIn.push_back({std::move(st.account), std::move(st.loginAddress),
                                    st.present || now - st.lastHeard < opt.pageSilence, st.holdsWork, st.lastActive,
                                    st.lastHeard});
                where.push_back(it);
            }
            const LoginRoomAnswer room = roomForLogin(opt, loggedIn, account, address);
            if (!room.admit) {
                log("refused a login from " + address + ": " + room.english);
                throw UserError(room.english, room.arabic);
            }
            if (room.evict) {
                evicted = where[*room.evict]->second;
                dying.push_back(evicted);
                sessions.erase(where[*room.evict]);
            }
            who.setLoggedIn(account, address);
            if (evicted) {
                // Its page is told why at its next request; the last few hundred are enough for that.
                replacedIds.push_back(evicted->id());
                if (replacedIds.size() > 500) replacedIds.pop_front();
            }
        }
        if (evicted) {
            evicted->stop("replaced");
            log("ended a session of " + evicted->loginAddress() +
                " of its user, gone or unused and holding no work, to make room for a login from " + address);
        }
    }

    // Runs on the ending session's own thread, so the session may not be destroyed here.
    void retire(const std::string& id, Json handOver = {}) {
        std::lock_guard lk(mu);
        if (!handOver.is_null()) {
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(handOvers, [&](const auto& h) { return now - h.second.at >= kHandOverLife; });
            handOvers[id] = {std::move(handOver), now};
        }
        auto it = sessions.find(id);
        if (it != sessions.end()) {
            dying.push_back(std::move(it->second));
            sessions.erase(it);
        }
    }

    void reap() {
        auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<WebSession>> finished;
        std::lock_guard lk(mu);
        for (auto it = sessions.begin(); it != sessions.end();) {
            // A page nobody logged in to that only polls is left alone all the same: its page makes it
            // again at its next request.
            const WebSession::Standing st = it->second->standing();
            const bool over = st.authenticated ? now - it->second->lastSeen() > opt.sessionTimeout
                                               : now - st.lastActive > opt.anonymousTimeout;
            if (over && !it->second->busy()) {
                it->second->stop();
                dying.push_back(std::move(it->second));
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(leavers, [&](const auto& l) {
            return now - l.second.at >= kHandOverLife || !l.second.session->lastAnswerWaits();
        });
        for (auto it = dying.begin(); it != dying.end();) {
            if ((*it)->finished()) {
                finished.push_back(std::move(*it));
                it = dying.erase(it);
            } else {
                ++it;
            }
        }
        // Sessions no connection holds any more are joined as the vector goes.
    }

    void accept();
};

namespace server_detail {

// ---- the page's socket ----

// After the page opened it, the socket tells the browser when operations wait for it that no
// request is there to take (a handler's progress, a change another session made); the browser
// then asks for them with an ordinary request, so every operation still travels in order.
template <class Stream>
class SocketConnection : public std::enable_shared_from_this<SocketConnection<Stream>> {
public:
    SocketConnection(Stream&& stream, std::shared_ptr<WebSession> session, std::chrono::milliseconds silence)
        : ws_(std::move(stream)), session_(std::move(session)), silence_(silence) {}

    ~SocketConnection() {
        if (key_) session_->clearNotifier(key_);
        if (opened_) session_->socketClosed();
    }

    void run(http::request<http::string_body> req) {
        beast::get_lowest_layer(ws_).expires_never();
        // An open socket shows the page's browser is there, so a dead one must close: pinged when idle
        // for a quarter of the page's silence, it closes at half of it without an answer (ten seconds at
        // the least, which a loaded machine's pause does not reach). The browser answers pings by
        // itself, also in a tab it throttles.
        auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeout.idle_timeout = std::max<std::chrono::steady_clock::duration>(silence_ / 2, std::chrono::seconds(10));
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.control_callback([s = session_.get()](websocket::frame_type, beast::string_view) { s->socketHeard(); });
        ws_.read_message_max(4096);
        ws_.async_accept(req, beast::bind_front_handler(&SocketConnection::onAccept, this->shared_from_this()));
    }

private:
    void onAccept(beast::error_code ec) {
        if (ec) return;
        opened_ = true;
        session_->socketOpened();
        std::weak_ptr<SocketConnection> weak = this->shared_from_this();
        auto ex = ws_.get_executor();
        key_ = session_->setNotifier([weak, ex] {
            net::post(ex, [weak] {
                if (auto self = weak.lock()) self->poke();
            });
        });
        read();
    }

    void read() {
        ws_.async_read(buffer_, beast::bind_front_handler(&SocketConnection::onRead, this->shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t) {
        if (ec) return;  // closed; the destructor lets go of the session's notifier
        session_->socketHeard();
        buffer_.consume(buffer_.size());
        read();
    }

    void poke() {
        if (writing_) {
            again_ = true;
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(kPoke.data(), kPoke.size()),
                        beast::bind_front_handler(&SocketConnection::onWrite, this->shared_from_this()));
    }

    void onWrite(beast::error_code ec, std::size_t) {
        writing_ = false;
        if (ec) return;
        if (again_) {
            again_ = false;
            poke();
        }
    }

    websocket::stream<Stream> ws_;
    std::shared_ptr<WebSession> session_;
    std::chrono::milliseconds silence_;
    beast::flat_buffer buffer_;
    std::uint64_t key_ = 0;
    bool opened_ = false;
    bool writing_ = false;
    bool again_ = false;
};

// ---- one HTTP connection ----

template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(Server::Impl& server, Stream&& stream, std::string address)
        : srv_(server), stream_(std::move(stream)), address_(std::move(address)), timer_(stream_.get_executor()) {}

    void start() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            readHeader();
        } else {
            beast::get_lowest_layer(stream_).expires_after(srv_.opt.headerTimeout);
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->readHeader();
                                    });
        }
    }

private:
    using Request = http::request<http::string_body>;

    void readHeader() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        // A declared length is checked against the limit of its endpoint once the header is in.
        parser_->body_limit(std::max<std::uint64_t>(srv_.opt.uploadLimit, kMaxEventBytes));
        upload_.reset();
        beast::get_lowest_layer(stream_).expires_after(srv_.opt.headerTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&HttpConnection::onHeader, this->shared_from_this()));
    }

    void onHeader(beast::error_code ec, std::size_t) {
        if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "too large");
        // Mostly a browser that gathered cookies of this host (other applications on it, or long ago): a
        // closed connection would leave it at "Connection Error" for good, so it is told what to do.
        if (ec == http::error::header_limit)
            return refuse(http::status::request_header_fields_too_large,
                          "This browser sends too many cookies to this address. Delete the cookies of this site in "
                          "the browser's settings, then load the page again.\n"
                          "يرسل هذا المتصفح ملفات تعريف ارتباط كثيرة إلى هذا العنوان. احذف ملفات تعريف الارتباط لهذا "
                          "الموقع من إعدادات المتصفح، ثم أعد تحميل الصفحة.");
        if (ec) return close();
        auto& req = parser_->get();
        target_ = std::string(req.target());
        auto q = target_.find('?');
        path_ = percentDecode(target_.substr(0, q));
        query_ = q == std::string::npos ? std::string() : target_.substr(q + 1);
        std::size_t limit = 0;
        auto timeout = srv_.opt.bodyTimeout;
        if (req.method() == http::verb::post) {
            if (req[kGuardHeader] != "1") return refuse(http::status::forbidden, "forbidden");
            if (path_ == "/api/upload") return prepareUpload(req) ? readUploadBody() : void();
            limit = kMaxEventBytes;
        }
        // The limit holds for the decoded body whatever the transfer encoding: a declared length is
        // checked here, chunks as they come.
        if (auto length = parser_->content_length(); length && *length > limit)
            return refuse(http::status::payload_too_large, "too large");
        parser_->body_limit(limit);
        beast::get_lowest_layer(stream_).expires_after(timeout);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&HttpConnection::onBody, this->shared_from_this()));
    }

    void onBody(beast::error_code ec, std::size_t) {
        if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "too large");
        if (ec) return close();
        beast::get_lowest_layer(stream_).expires_never();
        try {
            handle();
        } catch (const std::exception& e) {
            srv_.log(std::string("request failed: ") + e.what());
            refuse(http::status::internal_server_error, "server error");
        }
    }

    // An upload's body goes to its file as it arrives: a stalled upload holds a file of what came,
    // not memory, and only that counts against the session's share and the server's budget. The
    // request's header stays behind for the answer.
    void readUploadBody() {
        http::request_header<> header = parser_->get().base();
        uploadParser_.emplace(std::move(*parser_));
        parser_.emplace();
        parser_->get().base() = std::move(header);
        Upload& u = *upload_;
        u.file = std::make_unique<PartialFile>(u.session->folder() / (randomHex(16) + fileExtension(u.name)));
        beast::error_code ec;
        uploadParser_->get().body().open(u.file->path.c_str(), beast::file_mode::write, ec);
        if (ec) {
            srv_.log("cannot store an upload: " + ec.message());
            uploadParser_.reset();
            return refuse(http::status::internal_server_error, "cannot store the file");
        }
        uploadParser_->body_limit(srv_.opt.uploadLimit);
        uploadStart_ = std::chrono::steady_clock::now();
        uploadDeadline_ = uploadStart_ + srv_.opt.uploadTimeout;
        readUploadPart(0);
    }

    // Part by part: what arrived is counted as it comes, and a pause longer than the body's time-out
    // ends the upload (and its share) long before the upload's own time-out; so does falling behind
    // the minimum rate, which a byte now and then would otherwise keep for the whole time-out.
    void readUploadPart(std::uint64_t arrived) {
        const auto now = std::chrono::steady_clock::now();
        auto until = std::min<std::chrono::steady_clock::time_point>(now + srv_.opt.bodyTimeout, uploadDeadline_);
        slowest_ = false;
        if (srv_.opt.uploadMinRate > 0) {
            // The moment the bytes that came would fall below the rate.
            const auto due = uploadStart_ + srv_.opt.uploadRateGrace +
                             std::chrono::milliseconds(arrived * 1000 / srv_.opt.uploadMinRate);
            if (due < until) {
                until = due;
                slowest_ = true;
            }
        }
        beast::get_lowest_layer(stream_).expires_after(std::max<std::chrono::steady_clock::duration>(until - now, {}));
        http::async_read_some(stream_, buffer_, *uploadParser_,
                              beast::bind_front_handler(&HttpConnection::onUploadPart, this->shared_from_this()));
    }

    void onUploadPart(beast::error_code ec, std::size_t) {
        beast::error_code posError;
        const std::uint64_t arrived = uploadParser_->get().body().file().pos(posError);
        if (ec == beast::error::timeout && slowest_)
            srv_.log("ended an upload slower than " + std::to_string(srv_.opt.uploadMinRate) + " bytes a second (" +
                     std::to_string(arrived) + " bytes came)");
        if (!ec && (posError || !upload_->inFlight->grow(arrived))) {
            uploadParser_->get().body().close();
            uploadParser_.reset();
            // The file and its share go now, not once the rest of the body has been drained.
            upload_.reset();
            srv_.log("refused an upload on its way: its session's or user's share or the server's budget is full");
            return refuse(http::status::service_unavailable, "too many files on their way");
        }
        if (!ec && !uploadParser_->is_done()) return readUploadPart(arrived);
        onUploadBody(ec, arrived);
    }

    void onUploadBody(beast::error_code ec, std::uint64_t size) {
        uploadParser_->get().body().close();
        uploadParser_.reset();
        if (ec) upload_.reset();
        if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "too large");
        if (ec) return close();
        beast::get_lowest_layer(stream_).expires_never();
        keepAlive_ = parser_->get().keep_alive();
        try {
            apiUpload(size);
        } catch (const std::exception& e) {
            srv_.log(std::string("request failed: ") + e.what());
            refuse(http::status::internal_server_error, "server error");
        }
    }

    // An answer sent before the body was read, or to a request that cannot go on: the connection
    // closes after it, so nothing unread is taken for the next request.
    void refuse(http::status status, std::string_view text) {
        keepAlive_ = false;
        sendText(status, text);
    }

    void handle() {
        Request& req = parser_->get();
        keepAlive_ = req.keep_alive();
        if (websocket::is_upgrade(req)) return upgrade();
        if (req.method() == http::verb::post) {
            if (path_ == "/api/start") return apiStart();
            if (path_ == "/api/event") return apiEvent();
            if (path_ == "/api/poll") return apiPoll();
            return sendText(http::status::not_found, "not found");
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return sendText(http::status::method_not_allowed, "method not allowed");
        if (path_.starts_with("/api/file/")) return serveProduced();
        if (path_.starts_with("/api/")) return sendText(http::status::not_found, "not found");
        serveStatic();
    }

    std::map<std::string, std::string> cookies() const {
        return parseCookies(std::string_view(parser_->get()[http::field::cookie]));
    }

    // The browser's address: the peer's, or behind a trusted proxy the one the proxy appended last.
    std::string clientAddress() {
        const auto& proxies = srv_.opt.trustedProxies;
        if (!parser_ || std::find(proxies.begin(), proxies.end(), address_) == proxies.end()) return address_;
        // Several lines of the header are one list in their order (RFC 9110): the proxy appends to the
        // last line, and an earlier one may be the client's own.
        std::string forwarded;
        for (auto [line, end] = parser_->get().equal_range("X-Forwarded-For"); line != end; ++line)
            forwarded += (forwarded.empty() ? "" : ",") + std::string(line->value());
        if (forwarded.empty()) return address_;
        const auto comma = forwarded.rfind(',');
        std::string last = trim(comma == std::string::npos ? std::string_view(forwarded)
                                                           : std::string_view(forwarded).substr(comma + 1));
        beast::error_code ec;
        net::ip::make_address(last, ec);
        return ec ? address_ : last;
    }
    std::shared_ptr<WebSession> session() { return srv_.findSession(cookies(), clientAddress()); }

    // ---- the JSON endpoints ----

    void apiStart() {
        RequestBody body = parseControlBody(parser_->get().body());
        if (!body.error.empty()) return sendText(http::status::bad_request, body.error);
        auto start = [this](std::shared_ptr<WebSession> s, std::string setCookie) {
            if (!s) return sendText(http::status::service_unavailable, "the server is busy; try again shortly");
            awaitAnswer(
                s, [s](WebSession::AnswerFn fn) { return s->startAsync(std::move(fn)); }, setCookie, true);
        };
        if (auto s = session()) return start(std::move(s), {});
        withNewSession(std::move(start));
    }

    void apiEvent() {
        RequestBody body = parseEvent(parser_->get().body());
        if (!body.error.empty()) return sendText(http::status::bad_request, body.error);
        auto s = session();
        if (!s) return remakeOrGone(std::move(body.json), true);
        awaitAnswer(s, [s, ev = std::move(body.json)](WebSession::AnswerFn fn) mutable {
            return s->postAsync(std::move(ev), std::move(fn));
        });
    }

    void apiPoll() {
        RequestBody body = parseControlBody(parser_->get().body());
        if (!body.error.empty()) return sendText(http::status::bad_request, body.error);
        auto s = session();
        if (!s) return remakeOrGone(std::move(body.json), false);
        awaitAnswer(s, [s, req = std::move(body.json)](WebSession::AnswerFn fn) mutable {
            return s->pollAsync(std::move(req), std::move(fn));
        });
    }

    // A request whose session is gone. A page nobody had logged in to says what it showed: it gets a
    // new session made again from that, with its event run there; any other page is told why its
    // session ended.
    void remakeOrGone(Json request, bool isEvent) {
        if (!request.contains("remake")) return sendJson(srv_.goneAnswer(cookies()));
        Json remake = std::move(request["remake"]);
        Json event = isEvent
                         ? Json{{"event", request.value("event", "")}, {"args", request.value("args", Json::object())}}
                         : Json();
        withNewSession([this, remake = std::move(remake), event = std::move(event)](std::shared_ptr<WebSession> s,
                                                                                    std::string setCookie) mutable {
            if (!s) return sendText(http::status::service_unavailable, "the server is busy; try again shortly");
            awaitAnswer(
                s,
                [s, remake = std::move(remake), event = std::move(event)](WebSession::AnswerFn fn) mutable {
                    return s->remakeAsync(std::move(remake), std::move(event), std::move(fn));
                },
                setCookie, true);
        });
    }

    // A new session for the page, or nullptr (the server is full or stopping), given to `then`. Where
    // a page whose room it could take is only in the midst of an event, the room is asked again every
    // little while, without a thread, until roomPatience is over: a clerk's first page is not turned
    // away because a flood's pages all happened to be at work at one instant.
    template <class Then>
    void withNewSession(Then then, std::chrono::steady_clock::time_point until = {}) {
        const auto now = std::chrono::steady_clock::now();
        if (until == std::chrono::steady_clock::time_point{}) until = now + srv_.opt.roomPatience;
        std::string setCookie;
        bool soon = false;
        auto s = srv_.newSession(cookies(), clientAddress(), setCookie, now < until ? &soon : nullptr);
        if (s || !soon) return then(std::move(s), std::move(setCookie));
        timer_.expires_after(std::min<std::chrono::steady_clock::duration>(kRoomLook, until - now));
        timer_.async_wait(
            [self = this->shared_from_this(), then = std::move(then), until](beast::error_code ec) mutable {
                // Cancelled: the server is going, and the connection with it.
                if (ec) return;
                self->withNewSession(std::move(then), until);
            });
    }
    static constexpr std::chrono::milliseconds kRoomLook{20};

    // Checked on the header, before a byte of the file is read: the session, its upload control
    // of a shown form, and the session's total.
    bool prepareUpload(const Request& req) {
        auto q = parseQuery(query_);
        auto form = toId(q["form"]);
        auto control = toId(q["control"]);
        if (!form || !control) {
            refuse(http::status::bad_request, "bad upload");
            return false;
        }
        auto s = session();
        if (!s) {
            keepAlive_ = false;
            sendJson(srv_.goneAnswer(cookies()));
            return false;
        }
        if (!s->acceptsUpload(*form, *control)) {
            refuse(http::status::forbidden, "no such upload");
            return false;
        }
        auto length = parser_->content_length();
        const std::uint64_t size = length ? *length : srv_.opt.uploadLimit;
        if (length && *length > srv_.opt.uploadLimit) {
            refuse(http::status::payload_too_large, "too large");
            return false;
        }
        if (!s->reserveUpload(size, srv_.opt.sessionUploadLimit)) {
            refuse(http::status::payload_too_large, "the session's uploads are too large");
            return false;
        }
        if (!s->beginUpload(srv_.opt.sessionUploadsInFlight)) {
            s->releaseUpload(size);
            refuse(http::status::service_unavailable, "the session is sending files already");
            return false;
        }
        auto inFlight = std::make_shared<InFlight>(srv_, s, size);
        // The announced length holds nothing; a file that could not fit beside what has arrived of
        // the others is refused before its first byte.
        if (!inFlight->fits(length.value_or(0))) {
            srv_.log("refused an upload: no room for " + std::to_string(length.value_or(0)) + " bytes on their way");
            refuse(http::status::service_unavailable, "too many files on their way");
            return false;
        }
        (void)req;
        upload_ = Upload{s, *form, *control, q["name"], std::move(inFlight), nullptr};
        return true;
    }

    void apiUpload(std::uint64_t size) {
        if (!upload_ || !upload_->file) return sendText(http::status::bad_request, "bad upload");
        Upload u = std::move(*upload_);
        upload_.reset();
        UploadedFile up;
        up.path = u.file->release();
        up.originalName = u.name;
        up.size = size;
        // The session gives the reservation back once its handler is done with the file.
        up.reserved = std::exchange(u.inFlight->reserved, 0);
        u.inFlight.reset();
        awaitAnswer(u.session, [s = u.session, form = u.form, control = u.control,
                                up = std::move(up)](WebSession::AnswerFn fn) mutable {
            return s->uploadAsync(form, control, std::move(up), std::move(fn));
        });
    }

    // Waits without a thread for the session's answer: it comes from the session through the
    // connection's strand, or the long poll's timer ends the wait with what there is.
    template <class Begin>
    void awaitAnswer(const std::shared_ptr<WebSession>& s, Begin begin, std::string setCookie = {},
                     bool withTitle = false) {
        auto self = this->shared_from_this();
        auto ex = stream_.get_executor();
        // The answer comes on the session's thread, and the function is destroyed there: it hands
        // its references on to the connection's strand, so that the session's last one is never let
        // go on the session's own thread (which cannot join itself).
        // (An init-capture: a copy of the const reference `s` would be const, and would not move.)
        std::uint64_t id = begin([self, ex, session = s, setCookie, withTitle](Json answer) mutable {
            net::post(ex, [self = std::move(self), s = std::move(session), setCookie = std::move(setCookie), withTitle,
                           answer = std::move(answer)]() mutable {
                self->timer_.cancel();
                self->stopWatchingForClose();
                if (withTitle) {
                    answer["title"] = self->srv_.opt.title;
                    answer["server"] = self->srv_.bootMark;
                }
                std::vector<std::string> cookies;
                std::string renewed = self->srv_.renewCookie(*s);
                if (!renewed.empty() || !setCookie.empty()) cookies.push_back(renewed.empty() ? setCookie : renewed);
                for (const WebSession::ServerCookie& c : s->takeServerCookies())
                    cookies.push_back(self->srv_.serverCookie(c));
                self->sendJson(std::move(answer), cookies);
            });
        });
        timer_.expires_after(srv_.opt.longPoll);
        timer_.async_wait([s, id](beast::error_code ec) {
            if (!ec) s->expire(id);
        });
        watchForClose(s, id);
    }

    // A browser that gives up its request (its page closed, its machine gone) closes the connection
    // while the answer is awaited: the request stops waiting then rather than at the long poll's end, so
    // its page counts as left at once, and as gone once it stays silent (WebSession::presence). Over plain HTTP, a
    // proxy's too, the close shows as a socket readable with nothing to read; the closing words of a TLS peer are not
    // read here, and its request waits out the long poll. The look never blocks the I/O thread, and a wait that ends
    // for an earlier request (its answer went out meanwhile) looks at nothing.
    void watchForClose(const std::shared_ptr<WebSession>& s, std::uint64_t id) {
        awaiting_ = true;
        const std::uint64_t watch = ++watches_;
        beast::get_lowest_layer(stream_).socket().async_wait(
            tcp::socket::wait_read, [self = this->shared_from_this(), s, id, watch](beast::error_code ec) {
                if (ec || !self->awaiting_ || watch != self->watches_) return;
                char byte = 0;
                const auto fd = beast::get_lowest_layer(self->stream_).socket().native_handle();
                const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    return s->requestClosed(id);
                // Nothing to read after all: the watch goes on. Bytes the peer sent early are its next
                // request's, read once this one is answered.
                if (n < 0) self->watchForClose(s, id);
            });
    }
    // The answer came: nothing but the wait for the close is under way on the socket.
    void stopWatchingForClose() {
        if (!std::exchange(awaiting_, false)) return;
        beast::error_code ec;
        beast::get_lowest_layer(stream_).socket().cancel(ec);
    }

    // ---- the socket ----

    void upgrade() {
        Request& req = parser_->get();
        if (path_ != "/api/ws") return refuse(http::status::not_found, "not found");
        // The socket carries no data, but a page of another site has no business opening one.
        auto origin = req[http::field::origin];
        auto host = req[http::field::host];
        if (!origin.empty() && !host.empty()) {
            auto scheme = origin.find("://");
            if (scheme == std::string_view::npos || origin.substr(scheme + 3) != host)
                return refuse(http::status::forbidden, "forbidden");
        }
        auto s = session();
        if (!s) return refuse(http::status::forbidden, "no session");
        auto socket =
            std::make_shared<SocketConnection<Stream>>(std::move(stream_), std::move(s), srv_.opt.pageSilence);
        socket->run(parser_->release());
    }

    // ---- files ----

    void serveStatic() {
        for (auto& f : srv_.opt.imageFolders) {
            if (path_.starts_with(f.urlPrefix)) {
                auto file = safeFile(f.folder, std::string_view(path_).substr(f.urlPrefix.size()));
                if (!file) return sendText(http::status::not_found, "not found");
                return sendFile(*file, {});
            }
        }
        std::string rel = path_ == "/" ? "index.html" : path_.substr(1);
        auto file = safeFile(srv_.opt.clientFolder, rel);
        if (!file) return sendText(http::status::not_found, "not found");
        sendFile(*file, {});
    }

    void serveProduced() {
        auto s = session();
        std::string rest = path_.substr(std::string_view("/api/file/").size());
        std::string token = rest.substr(0, rest.find('/'));
        auto file = s ? s->servedFile(token) : std::nullopt;
        if (!file) return sendText(http::status::not_found, "not found");
        std::string name;
        for (unsigned char c : file->name)
            name += std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c) : '_';
        sendFile(file->path, std::string(file->attachment ? "attachment" : "inline") + "; filename=\"" + name + "\"");
    }

    void sendFile(const std::filesystem::path& path, const std::string& disposition) {
        http::file_body::value_type body;
        beast::error_code ec;
        body.open(path.c_str(), beast::file_mode::scan, ec);
        if (ec) return sendText(http::status::not_found, "not found");
        http::response<http::file_body> res{http::status::ok, parser_->get().version()};
        commonHeaders(res);
        res.set(http::field::content_type, mimeType(path));
        if (!disposition.empty()) {
            res.set(http::field::content_disposition, disposition);
            res.set(http::field::cache_control, "private, no-store");
        } else {
            res.set(http::field::cache_control, "no-cache");
        }
        if (path.extension() == ".html")
            res.set("Content-Security-Policy",
                    "default-src 'self'; img-src 'self' data:; style-src 'self'; frame-src 'self'; "
                    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
                    "frame-ancestors 'self'");
        const bool head = parser_->get().method() == http::verb::head;
        if (head) {
            res.content_length(body.size());
            http::response<http::empty_body> h{res.result(), res.version()};
            for (auto& field : res) h.set(field.name_string(), field.value());
            h.keep_alive(keepAlive_);
            return send(std::move(h));
        }
        res.body() = std::move(body);
        res.prepare_payload();
        send(std::move(res));
    }

    // ---- writing ----

    void sendText(http::status status, std::string_view text) {
        http::response<http::string_body> res{status, parser_ ? parser_->get().version() : 11};
        commonHeaders(res);
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.body() = std::string(text);
        res.prepare_payload();
        send(std::move(res));
    }

    void sendJson(Json answer, const std::vector<std::string>& setCookies = {}) {
        http::response<http::string_body> res{http::status::ok, parser_->get().version()};
        commonHeaders(res);
        res.set(http::field::content_type, "application/json; charset=utf-8");
        res.set(http::field::cache_control, "no-store");
        for (const std::string& c : setCookies) res.insert(http::field::set_cookie, c);
        res.body() = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
        res.prepare_payload();
        send(std::move(res));
    }

    template <class Body>
    void send(http::response<Body>&& msg) {
        auto res = std::make_shared<http::response<Body>>(std::move(msg));
        res->keep_alive(keepAlive_);
        beast::get_lowest_layer(stream_).expires_after(srv_.opt.headerTimeout);
        http::async_write(stream_, *res, [self = this->shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (ec || res->need_eof()) return self->close();
            self->readHeader();
        });
    }

    void close() {
        beast::error_code ec;
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
            drain();
        } else {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        }
    }

    // Reads what the peer still sends after our last answer (a refused body, say) until it closes,
    // so that closing does not reset the connection before the peer has read the answer.
    void drain() {
        if (drained_ > kDrainLimit) return;
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
        auto scratch = std::make_shared<std::array<char, 16 * 1024>>();
        stream_.async_read_some(net::buffer(*scratch),
                                [self = this->shared_from_this(), scratch](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (!ec) self->drain();
                                });
    }

    static constexpr std::size_t kDrainLimit = 64 * 1024 * 1024;

    // An upload's body on its way: what has arrived of it is counted for its session and for the
    // server until the body is read (or the connection ends), and its reservation of the session's
    // total given back unless the file reached the session.
    struct InFlight {
        Server::Impl& srv;
        std::shared_ptr<WebSession> session;
        // The account logged in when the upload began ("" for none: the session's share alone).
        const std::string account;
        std::uint64_t arrived = 0;   // counted in flight
        std::uint64_t reserved = 0;  // against the session's total, until handed over
        InFlight(Server::Impl& server, std::shared_ptr<WebSession> s, std::uint64_t reservedBytes)
            : srv(server), session(std::move(s)), account(session->account()), reserved(reservedBytes) {}
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        ~InFlight() {
            session->endUpload();
            session->releaseUpload(reserved);
            std::lock_guard lk(srv.mu);
            count(0);
        }
        // Whether that many more bytes would stay within the session's and the account's shares and the
        // budget.
        bool fits(std::uint64_t more) const {
            std::lock_guard lk(srv.mu);
            return roomFor(more);
        }
        // Counts the body's bytes that have arrived so far; false, counting nothing more, past a
        // share or the server's budget.
        bool grow(std::uint64_t total) {
            std::lock_guard lk(srv.mu);
            if (total > arrived && !roomFor(total - arrived)) return false;
            count(total);
            return true;
        }

    private:
        // Under srv.mu.
        bool roomFor(std::uint64_t more) const {
            auto fits = [more](std::uint64_t held, std::uint64_t share) {
                return more <= share - std::min(held, share);
            };
            auto it = srv.sessionUploadBytes.find(session.get());
            if (!fits(it == srv.sessionUploadBytes.end() ? 0 : it->second, srv.sessionUploadShare())) return false;
            if (!account.empty()) {
                auto a = srv.accountUploadBytes.find(account);
                if (!fits(a == srv.accountUploadBytes.end() ? 0 : a->second, srv.accountUploadShare())) return false;
            }
            return fits(srv.uploadBytesInFlight, srv.opt.uploadBytesInFlight);
        }
        // Moves a count from what had arrived to the new total; a count back at zero goes.
        template <class Map, class Key>
        void recount(Map& counts, const Key& key, std::uint64_t total) {
            std::uint64_t& held = counts[key];
            held = held - std::min(held, arrived) + total;
            if (held == 0) counts.erase(key);
        }
        void count(std::uint64_t total) {
            recount(srv.sessionUploadBytes, session.get(), total);
            if (!account.empty()) recount(srv.accountUploadBytes, account, total);
            srv.uploadBytesInFlight = srv.uploadBytesInFlight - std::min(srv.uploadBytesInFlight, arrived) + total;
            arrived = total;
        }
    };
    // What came of an upload that its handler never got is removed with the connection.
    struct PartialFile {
        std::filesystem::path path;
        explicit PartialFile(std::filesystem::path p) : path(std::move(p)) {}
        PartialFile(const PartialFile&) = delete;
        PartialFile& operator=(const PartialFile&) = delete;
        ~PartialFile() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove(path, ec);
        }
        std::filesystem::path release() { return std::exchange(path, {}); }
    };
    struct Upload {
        std::shared_ptr<WebSession> session;
        std::uint64_t form = 0;
        std::uint64_t control = 0;
        std::string name;
        std::shared_ptr<InFlight> inFlight;
        std::unique_ptr<PartialFile> file;
    };

    Server::Impl& srv_;
    Stream stream_;
    std::string address_;
    net::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::request_parser<http::file_body>> uploadParser_;
    std::string target_;
    std::string path_;
    std::string query_;
    std::optional<Upload> upload_;
    std::chrono::steady_clock::time_point uploadStart_;
    std::chrono::steady_clock::time_point uploadDeadline_;
    bool slowest_ = false;  // the minimum rate set the read's time-out
    std::size_t drained_ = 0;
    bool keepAlive_ = true;
    bool awaiting_ = false;  // an answer is awaited, and the socket watched for the peer's close
    std::uint64_t watches_ = 0;
};

// A connection accepted by the server, served over a plain or a TLS stream.
void startPlainConnection(Server::Impl& server, tcp::socket socket, std::string address);
void startTlsConnection(Server::Impl& server, tcp::socket socket, std::string address);

}  // namespace server_detail
}  // namespace web
