#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/session.h"

namespace web {

// A folder served read-only under a URL prefix ("/Imgs/" -> start folder + "Imgs").
struct StaticFolder {
    std::string urlPrefix;
    std::filesystem::path folder;
};

struct ServerOptions {
    std::string host = "0.0.0.0";
    int port = 8085;                     // 0: any free port (see Server::port())
    std::filesystem::path clientFolder;  // index.html, app.js, app.css
    std::vector<StaticFolder> imageFolders;
    std::filesystem::path cacheFolder;  // one folder per session is made below it
    ModuleFactory module;               // makes each session's module (and shows its main form)
    Logger log;
    std::size_t uploadLimit = 20 * 1024 * 1024;
    std::chrono::milliseconds sessionTimeout = std::chrono::minutes(30);
    std::chrono::milliseconds askTimeout = std::chrono::minutes(15);
    // How long one request waits for a handler before the browser asks again.
    std::chrono::milliseconds longPoll = std::chrono::seconds(20);
    int threads = 64;
    std::string title = "VireltanWeb";
    // Language and theme of new sessions.
    bool arabic = false;
    std::string theme = "light";
};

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
    // Blocks until stop() (or a session's terminateServer()).
    void wait();
    // Ends every session and stops serving.
    void stop();
    // Makes wait() return, which then stops the server; safe from any thread (one that waits for
    // signals, say) while another is in wait().
    void requestStop();
    int port() const;
    std::size_t sessionCount() const;
    // Ends the sessions idle for longer than the time-out; runs by itself every few seconds.
    void reapIdleSessions();

    void setSessionTimeout(std::chrono::milliseconds timeout);
    // Language and theme given to sessions started from now on.
    void setDefaults(bool arabic, std::string theme);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A small HTTP client over the same library, for tests and benchmarks. It keeps the cookies
// the server sets, like a browser.
class HttpClient {
public:
    struct Response {
        int status = 0;
        std::string body;
        std::multimap<std::string, std::string> headers;
    };
    HttpClient(std::string host, int port);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Response get(const std::string& path);
    // Sends the header the server requires of every POST unless withGuard is false.
    Response post(const std::string& path, const std::string& body, bool withGuard = true);
    Response upload(const std::string& path, const std::map<std::string, std::string>& fields,
                    const std::string& fileName, const std::string& content);
    std::map<std::string, std::string>& cookies() { return cookies_; }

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
