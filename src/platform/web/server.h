#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/session.h"

namespace web {

// A folder served read-only under a URL prefix ("/Imgs/" -> start folder + "Imgs").
struct StaticFolder {
    std::string urlPrefix;
    std::filesystem::path folder;
};

struct ServerOptions {
    std::string host = "0.0.0.0";        // the address to listen on
    int port = 8085;                     // 0: any free port (see Server::port())
    std::filesystem::path clientFolder;  // index.html, app.js, app.css
    std::vector<StaticFolder> imageFolders;
    // One folder per session is made below it; whatever a previous run left there is removed at
    // start. Empty: a fresh folder of its own under the system's temporary folder.
    std::filesystem::path cacheFolder;
    ModuleFactory module;  // makes each session's module (and shows its main form)
    Logger log;
    // TLS: both files set (PEM) turn it on; the session cookie is then Secure. One without the
    // other, or a file that is missing, empty or no PEM of its kind, stops the constructor with a
    // message that names the file.
    std::filesystem::path tlsCertificate;
    std::filesystem::path tlsKey;

    std::size_t uploadLimit = 20 * 1024 * 1024;          // one file
    std::size_t sessionUploadLimit = 200 * 1024 * 1024;  // all the files of one session
    // Upload bodies go to files in the session's folder as they arrive: a session may send this many
    // at once; what has arrived of them (not the length they announce) counts against the session's
    // share and against all the sessions' budget. An upload past any of them is refused with 503,
    // at its header or as its bytes come. The share is at least uploadLimit.
    int sessionUploadsInFlight = 2;
    std::size_t sessionUploadBytesInFlight = 20 * 1024 * 1024;
    std::size_t uploadBytesInFlight = 64 * 1024 * 1024;
    // All the sessions of one account (WebSession::account) together hold at most this much of the
    // budget, at least uploadLimit: one user's pages cannot take every other user's room.
    std::size_t userUploadBytesInFlight = 24 * 1024 * 1024;
    // Once uploadRateGrace has passed since its header, an upload must have sent at least
    // uploadMinRate bytes for every second since: a slower one ends, and what it held with it.
    // 0 turns the rule off.
    std::size_t uploadMinRate = 4 * 1024;
    std::chrono::milliseconds uploadRateGrace = std::chrono::seconds(10);
    std::chrono::milliseconds sessionTimeout = std::chrono::minutes(30);
    // A session nobody has logged in to is only a page (the main page, the login dialog): it holds no
    // connection, no settings and no user, and ends once nobody used it for anonymousTimeout (polls and
    // the page's typing signs do not count). The page makes it again at its next request, sending what
    // its boxes hold (WebSession::remakeAsync), so its user never notices.
    std::chrono::milliseconds anonymousTimeout = std::chrono::minutes(5);
    // A page from which nothing came for this long (no request, no answer taken, no socket open or
    // answering) is gone: its browser was closed, or its network. Its user's next login may end it,
    // whatever it held. Its socket is pinged so that a dead one closes within half of it.
    std::chrono::milliseconds pageSilence = std::chrono::minutes(2);
    std::size_t maxSessions = 5000;
    // Pages nobody has logged in to take at most maxAnonymous of them, and logged-in sessions at most
    // maxLoggedIn: a bound of memory only. A page past it ends the page left alone longest, whoever's
    // it is (never one whose user proved a right another way, WebSession::setProven, nor one whose event
    // waits for its answer while its browser is there); that page is made again at its next request.
    // Where every page is such a one, the pages are shared by network (roomForNewPage): a page of a
    // network holding fewer than the network holding most takes the room of a waiting page there, which
    // gives way (WebSession::leaveForRoom). Where such a page is only in the midst of an event on its
    // thread, the newcomer's request waits up to roomPatience for it to fall idle or wait (the room is
    // asked again every little while); any other is refused.
    std::size_t maxAnonymous = 2000;
    std::chrono::milliseconds roomPatience = std::chrono::seconds(3);
    std::size_t maxLoggedIn = 3000;
    // The device a request's cookies prove, checked without the database (a signature): a browser that
    // logged in before. Such a page gets room whatever the networks hold, while its device holds fewer
    // than pagesPerDevice live pages nobody has logged in to. Empty: no request proves one.
    std::function<std::string(const std::map<std::string, std::string>& cookies)> deviceOf;
    std::size_t pagesPerDevice = 4;
    // Logged-in sessions: at most maxSessionsPerUser of one account (WebSession::logIn) in this
    // server; at most maxLoggedInPerAddress from the address a login came from and
    // maxLoggedInPerNetwork from its /24 or /64. A login past the account's cap ends the account's
    // page gone longest (pageSilence), else its live page used least recently that holds no work
    // (WebSession::holdsWork), else is refused.
    std::size_t maxSessionsPerUser = 20;
    std::size_t maxLoggedInPerAddress = 300;
    std::size_t maxLoggedInPerNetwork = 600;
    // Addresses of reverse proxies in front of the server (a TLS proxy): for a connection from one of
    // them the client is the last address its X-Forwarded-For names. Nobody else's header counts.
    std::vector<std::string> trustedProxies;
    std::chrono::milliseconds askTimeout = std::chrono::minutes(15);
    // How long one request waits for a handler before the browser asks again.
    std::chrono::milliseconds longPoll = std::chrono::seconds(20);
    // A request's header must arrive whole within headerTimeout of the connection's last answer
    // (an idle keep-alive connection closes then too), its body within bodyTimeout, and an
    // upload's within uploadTimeout.
    std::chrono::milliseconds headerTimeout = std::chrono::seconds(60);
    std::chrono::milliseconds bodyTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds uploadTimeout = std::chrono::minutes(10);
    // Runs once as the server begins to stop, before its sessions end: whatever keeps a handler
    // waiting (a connection pool, a queue) lets go, so the sessions end within moments.
    std::function<void()> onStopping;
    int backlog = 1024;
    int threads = 0;  // I/O threads; 0: one per core, at most 4
    std::string title = "VireltanWeb";
    // Language and theme of new sessions.
    bool arabic = false;
    std::string theme = "light";
};

// ---- room for a new page, and for a login ----

// The network an address belongs to for the logged-in sessions' bounds: "a.b.c.0/24" for IPv4 (a
// mapped IPv6 one too), the first 64 bits for IPv6; anything else stands for itself.
std::string networkOf(std::string_view address);
// Every network an address is counted in, narrowest first: networkOf(address), then for IPv6 its /56
// and /48 (one customer's allocation); anything else only itself.
std::vector<std::string> networksOf(std::string_view address);

// The network whose pages share the room of pages nobody has logged in to: an IPv4 address's /24, an
// IPv6 address's /48 (one customer's allocation); anything else stands for itself.
std::string roomNetworkOf(std::string_view address);

// A page nobody has logged in to as the memory bound sees it.
struct PageForRoom {
    std::chrono::steady_clock::time_point lastActive;  // its last use by a person: an event or a load
    bool proven = false;                               // WebSession::setProven
    bool waiting = false;                              // an event of it is under way (a login, its check)
    // Its browser went away: it gave up its last request, or nothing came from it for pageSilence.
    bool away = false;
    std::string address{};  // its browser's latest
    std::string device{};   // the device its first request proved (ServerOptions::deviceOf); empty for none
    // Its event waits without a thread and may give way for room (WebSession::suspend with a WaitFor):
    // what it waits under and how firmly it holds its place.
    std::optional<WaitFor> yields{};
};
// The page asking for room: where its request came from and the device its cookies prove.
struct NewPage {
    std::string address{};
    std::string device{};
};
struct RoomAnswer {
    bool admit = false;
    // The page that ends to make room, an index into the pages given; none when there was room.
    std::optional<std::size_t> evict;
    // It is a page whose event waits: it gives way (WebSession::leaveForRoom) rather than just ending.
    bool givesWay = false;
    // Refused for now, but a page the newcomer could take the room of is in the midst of an event
    // on its thread: once that is over it falls idle or waits, and the room may be asked again.
    bool soon = false;
};
// Whether a new page gets a session when `total` sessions exist, of which `pages` are the anonymous
// ones. Within maxAnonymous and maxSessions it does. Past them the page left alone longest makes room,
// of those neither proven nor waiting with their browser there. Where every page is so, the pages are
// shared max-min by network (roomNetworkOf; proven pages apart): the newcomer takes the room of a page
// that may give way (PageForRoom::yields) of the network holding most, provided his own network holds
// fewer, or his device (pagesPerDevice) proves him whatever the networks hold. The page that gives way:
// of those networks holding most, the one that holds its place least firmly (a stranger's login before a
// user's who logged in from its network before, his before a browser's that logged in before), then of
// the address holding most, then of the name holding most, then left alone longest. Else he is refused,
// and told whether such a page is only busy for a moment (RoomAnswer::soon).
RoomAnswer roomForNewPage(const ServerOptions& opt, const std::vector<PageForRoom>& pages, std::size_t total,
                          const NewPage& newcomer = {});

// A logged-in session as the rules for a login see it.
struct LoginForRoom {
    std::string account;
    std::string address;     // the one its login came from
    bool live = true;        // heard from within pageSilence, or a request or socket of it open now
    bool holdsWork = false;  // WebSession::holdsWork
    std::chrono::steady_clock::time_point lastActive;  // its last use by a person
    std::chrono::steady_clock::time_point lastHeard;   // the last sign of its browser
};
struct LoginRoomAnswer {
    bool admit = false;
    std::optional<std::size_t> evict;  // the account's session that makes room
    std::string english, arabic;       // why not, for the user
};
// Whether a login to `account` from `address` may hold a session beside the `sessions` logged in.
LoginRoomAnswer roomForLogin(const ServerOptions& opt, const std::vector<LoginForRoom>& sessions,
                             std::string_view account, std::string_view address);

// The HTTP server: the client files, the image folders, the JSON event endpoint, the session's
// produced files and uploads, and nothing else.
class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving on background threads; returns the port. Throws when the port
    // cannot be bound.
    int start();
    // Whether it speaks HTTPS (both TLS files were given).
    bool secure() const;
    // Blocks until stop() or requestStop(); no session can stop the server.
    void wait();
    // Ends every session and stops serving.
    void stop();
    // Makes wait() return, which then stops the server; safe from any thread (one that waits for
    // signals, say) while another is in wait().
    void requestStop();
    int port() const;
    std::size_t sessionCount() const;
    // How many of them hold a thread now.
    std::size_t sessionThreadCount() const;
    // Ends the sessions idle for longer than the time-out; runs by itself every few seconds.
    void reapIdleSessions();

    void setSessionTimeout(std::chrono::milliseconds timeout);
    // Language and theme given to sessions started from now on.
    void setDefaults(bool arabic, std::string theme);

    // The server's state, shared with its connections (server.cpp).
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A small HTTP client for tests and benchmarks: one keep-alive connection (TLS when asked, without
// checking the certificate), and the cookies the server sets kept like a browser keeps them.
class HttpClient {
public:
    struct Response {
        int status = 0;  // 0: no answer (the connection failed or closed)
        std::string body;
        std::multimap<std::string, std::string> headers;
        std::string header(const std::string& name) const;
    };
    HttpClient(std::string host, int port, bool tls = false);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Response get(const std::string& path, const std::multimap<std::string, std::string>& headers = {});
    // Sends the header the server requires of every POST unless withGuard is false.
    Response post(const std::string& path, const std::string& body, bool withGuard = true);
    // A file for a FileUpload control, as the page sends it.
    Response upload(std::uint64_t form, std::uint64_t control, const std::string& fileName, const std::string& content);
    // Any request, as written; for tests of what a browser would never send.
    Response raw(const std::string& request);
    // A request whose answer has not begun to arrive within `patience` is given up, as a page that went
    // away gives it up: its connection is closed and it has no answer (status 0). None: wait.
    void giveUpAfter(std::optional<std::chrono::milliseconds> patience);
    std::map<std::string, std::string>& cookies() { return cookies_; }
    // Sent with every request but raw ones, as a proxy in front would add them (X-Forwarded-For).
    std::multimap<std::string, std::string> headers;

    // The page's socket: opens it with the client's cookies, then waits for a message.
    bool openSocket();
    std::optional<std::string> readSocket(std::chrono::milliseconds wait);
    // Holds another socket of the page open, answering the server's pings on a thread of its own, as a
    // browser holds its socket, until dropSocket() or the client goes (which is what closing the
    // browser does to it).
    bool holdSocket();
    void dropSocket();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::map<std::string, std::string> cookies_;
    void keepCookies(const Response& r);
    std::string cookieHeader() const;
};

// The header every POST must carry; a page of another site cannot set it.
inline constexpr const char* kGuardHeader = "X-VW-Request";
inline constexpr const char* kSessionCookie = "vwsid";

}  // namespace web
