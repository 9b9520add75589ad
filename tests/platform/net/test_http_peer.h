#pragma once

// A local HTTP peer for the tests of the network clients and of the senders built on them: it listens
// on 127.0.0.1 at a free port, records every request and answers each with the reply the test set
// (a status and body, an answer held back past the client's time-out, or a connection closed without
// an answer). One connection at a time, one request per connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nettest {

struct PeerRequest {
    std::string method;
    std::string path;
    std::string query;  // raw, after "?"
    std::string headers;
    std::string body;

    // The value of a header line of the request ("" when missing), compared without regard to case.
    std::string header(const std::string& name) const {
        std::size_t pos = 0;
        while (pos < headers.size()) {
            std::size_t end = headers.find("\r\n", pos);
            if (end == std::string::npos) end = headers.size();
            std::string line = headers.substr(pos, end - pos);
            if (auto colon = line.find(':'); colon == name.size() && sameText(line.substr(0, colon), name)) {
                std::size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                return line.substr(v);
            }
            pos = end + 2;
        }
        return {};
    }

private:
    static bool sameText(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
};

struct PeerReply {
    int status = 200;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::chrono::milliseconds delay{0};  // before the answer is written
    bool hangUp = false;                 // close the connection without answering
};

class TestHttpPeer {
public:
    TestHttpPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(listener_);
            throw std::runtime_error("bind");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TestHttpPeer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        thread_.join();
        ::close(listener_);
    }
    TestHttpPeer(const TestHttpPeer&) = delete;
    TestHttpPeer& operator=(const TestHttpPeer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The reply to every request from now on.
    void reply(PeerReply r) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(r);
    }
    // A reply chosen per request (a peer that checks what it receives, or answers in sequence); it
    // takes the place of reply() while set. Runs on the peer's thread.
    void respond(std::function<PeerReply(const PeerRequest&)> responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }
    std::vector<PeerRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping()) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            handle(fd);
            ::close(fd);
        }
    }

    bool stopping() {
        std::lock_guard lock(mutex_);
        return stop_;
    }

    void handle(int fd) {
        std::string data;
        std::size_t headerEnd = std::string::npos;
        std::size_t total = 0;
        char buf[4096];
        while (true) {
            if (headerEnd == std::string::npos) {
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd != std::string::npos) total = headerEnd + 4 + contentLength(data.substr(0, headerEnd));
            }
            if (headerEnd != std::string::npos && data.size() >= total) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            data.append(buf, static_cast<std::size_t>(n));
        }

        PeerRequest req;
        std::string requestLine = data.substr(0, data.find("\r\n"));
        std::size_t sp1 = requestLine.find(' ');
        std::size_t sp2 = requestLine.rfind(' ');
        req.method = requestLine.substr(0, sp1);
        std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t q = target.find('?');
        req.path = target.substr(0, q);
        if (q != std::string::npos) req.query = target.substr(q + 1);
        std::size_t firstLineEnd = requestLine.size() + 2;
        req.headers = data.substr(firstLineEnd, headerEnd + 2 - firstLineEnd);
        req.body = data.substr(headerEnd + 4);

        PeerReply r;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
            r = responder_ ? responder_(req) : reply_;
        }
        if (r.delay.count() > 0 && !holdBack(fd, r.delay)) return;
        if (r.hangUp) return;
        std::string out = "HTTP/1.1 " + std::to_string(r.status) +
                          " Test\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
        out += "\r\n" + r.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    // Waits out the delay; false when the client gave up first or the peer is stopping, so that
    // the next request is not kept waiting behind an answer nobody reads.
    bool holdBack(int fd, std::chrono::milliseconds delay) {
        auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) {
            if (stopping()) return false;
            pollfd p{fd, POLLIN, 0};
            char c;
            if (::poll(&p, 1, 10) > 0 && ::recv(fd, &c, 1, MSG_PEEK) <= 0) return false;
        }
        return true;
    }

    static std::size_t contentLength(const std::string& head) {
        PeerRequest probe;
        probe.headers = head.substr(head.find("\r\n") + 2) + "\r\n";
        std::string v = probe.header("Content-Length");
        return v.empty() ? 0 : std::strtoul(v.c_str(), nullptr, 10);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    bool stop_ = false;
    PeerReply reply_;
    std::function<PeerReply(const PeerRequest&)> responder_;
    std::vector<PeerRequest> requests_;
};

// A port on 127.0.0.1 that refuses connections while the object lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("bind");
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace nettest
