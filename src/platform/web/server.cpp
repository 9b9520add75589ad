// The only place that compiles the HTTP library.
#include "platform/web/server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace web {

namespace {

std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::map<std::string, std::string> parseCookies(const std::string& header) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < header.size()) {
        std::size_t end = header.find(';', i);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(i, end - i);
        i = end + 1;
        auto eq = part.find('=');
        if (eq == std::string::npos) continue;
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
            return s;
        };
        out[trim(part.substr(0, eq))] = percentDecode(trim(part.substr(eq + 1)));
    }
    return out;
}

const char* mimeType(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::map<std::string, const char*> types{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".bmp", "image/bmp"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".pdf", "application/pdf"},
        {".csv", "text/csv; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".xls", "application/vnd.ms-excel"},
        {".fr3", "application/xml"},
        {".xml", "application/xml"},
        {".woff2", "font/woff2"},
    };
    auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

bool readFile(const std::filesystem::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = std::move(ss).str();
    return true;
}

// The file under root named by a URL path, or nothing when the path would leave root, names a
// hidden file or is not a regular file.
std::optional<std::filesystem::path> safeFile(const std::filesystem::path& root, std::string_view rel) {
    if (root.empty() || rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path p;
    std::size_t i = 0;
    while (i <= rel.size()) {
        std::size_t end = rel.find('/', i);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view seg = rel.substr(i, end - i);
        i = end + 1;
        if (seg.empty()) continue;
        if (seg[0] == '.') return std::nullopt;  // "..", "." and hidden files
        p /= std::string(seg);
    }
    if (p.empty()) return std::nullopt;
    std::error_code ec;
    auto base = std::filesystem::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    auto full = std::filesystem::weakly_canonical(base / p, ec);
    if (ec) return std::nullopt;
    auto relToBase = full.lexically_relative(base);
    if (relToBase.empty() || relToBase.native().starts_with("..")) return std::nullopt;
    if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
    return full;
}

std::string uploadExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 8) return {};
    for (auto& c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "." + ext;
}

void sendJson(httplib::Response& res, const Json& j) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(j.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

}  // namespace

struct Server::Impl {
    ServerOptions opt;
    httplib::Server svr;
    std::thread listener;
    std::thread reaper;
    int port = 0;

    mutable std::mutex mu;
    std::condition_variable cv;
    std::map<std::string, std::shared_ptr<WebSession>> sessions;
    std::vector<std::shared_ptr<WebSession>> dying;
    bool stopping = false;
    bool stopRequested = false;
    bool started = false;

    void log(std::string_view s) const {
        if (opt.log)
            opt.log(s);
        else
            std::fprintf(stderr, "web: %.*s\n", static_cast<int>(s.size()), s.data());
    }

    std::shared_ptr<WebSession> findSession(const httplib::Request& req) {
        auto cookies = parseCookies(req.get_header_value("Cookie"));
        auto it = cookies.find(kSessionCookie);
        if (it == cookies.end()) return nullptr;
        std::shared_ptr<WebSession> s;
        {
            std::lock_guard lk(mu);
            auto f = sessions.find(it->second);
            if (f == sessions.end()) return nullptr;
            s = f->second;
        }
        cookies.erase(it);
        s->setRequestCookies(std::move(cookies));
        return s;
    }

    std::shared_ptr<WebSession> newSession(const httplib::Request& req, httplib::Response& res) {
        std::string id = randomHex(32);
        SessionOptions so;
        so.cacheRoot = opt.cacheFolder;
        so.module = opt.module;
        so.log = opt.log;
        so.askTimeout = opt.askTimeout;
        {
            std::lock_guard lk(mu);
            if (stopping) return nullptr;
            so.arabic = opt.arabic;
            so.theme = opt.theme;
        }
        // The module factory runs on the session's thread as soon as the session exists, and the
        // main form it shows reads the browser's cookies.
        so.cookies = parseCookies(req.get_header_value("Cookie"));
        so.cookies.erase(kSessionCookie);
        auto s = std::make_shared<WebSession>(id, std::move(so));
        s->onRestart = [this](WebSession& ended) { retire(ended.id(), ended.terminateRequested()); };
        {
            std::lock_guard lk(mu);
            sessions[id] = s;
        }
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + id + "; Path=/; HttpOnly; SameSite=Strict");
        return s;
    }

    // Runs on the ending session's own thread, so the session may not be destroyed here.
    void retire(const std::string& id, bool terminate) {
        std::lock_guard lk(mu);
        auto it = sessions.find(id);
        if (it != sessions.end()) {
            dying.push_back(std::move(it->second));
            sessions.erase(it);
        }
        if (terminate) {
            stopRequested = true;
            cv.notify_all();
        }
    }

    void reap() {
        auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<WebSession>> finished;
        std::lock_guard lk(mu);
        for (auto it = sessions.begin(); it != sessions.end();) {
            if (now - it->second->lastSeen() > opt.sessionTimeout) {
                it->second->stop();
                dying.push_back(std::move(it->second));
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = dying.begin(); it != dying.end();) {
            if ((*it)->finished()) {
                finished.push_back(std::move(*it));
                it = dying.erase(it);
            } else {
                ++it;
            }
        }
        // finished sessions are joined as the vector goes, outside nothing else's way
    }

    bool guarded(const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value(kGuardHeader) == "1") return true;
        res.status = 403;
        res.set_content("forbidden", "text/plain");
        return false;
    }

    void serveStatic(const httplib::Request& req, httplib::Response& res) {
        const std::string& path = req.path;
        for (auto& f : opt.imageFolders) {
            if (path.starts_with(f.urlPrefix)) {
                if (auto file = safeFile(f.folder, std::string_view(path).substr(f.urlPrefix.size()))) {
                    std::string body;
                    if (readFile(*file, body)) {
                        res.set_content(std::move(body), mimeType(*file));
                        return;
                    }
                }
                res.status = 404;
                return;
            }
        }
        std::string rel = path == "/" ? "index.html" : path.substr(1);
        auto file = safeFile(opt.clientFolder, rel);
        std::string body;
        if (!file || !readFile(*file, body)) {
            res.status = 404;
            return;
        }
        if (file->extension() == ".html") {
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' data:; style-src 'self'; frame-src 'self'; "
                           "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'self'");
            res.set_header("Cache-Control", "no-cache");
        }
        res.set_content(std::move(body), mimeType(*file));
    }

    void serveProduced(const httplib::Request& req, httplib::Response& res) {
        auto s = findSession(req);
        std::string rest = req.path.substr(std::string("/api/file/").size());
        std::string token = rest.substr(0, rest.find('/'));
        auto file = s ? s->servedFile(token) : std::nullopt;
        std::string body;
        if (!file || !readFile(file->path, body)) {
            res.status = 404;
            return;
        }
        std::string name;
        for (unsigned char c : file->name)
            name += std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c) : '_';
        res.set_header("Content-Disposition",
                       std::string(file->attachment ? "attachment" : "inline") + "; filename=\"" + name + "\"");
        res.set_header("Cache-Control", "private, no-store");
        res.set_content(std::move(body), mimeType(file->path));
    }

    void setup() {
        svr.new_task_queue = [n = opt.threads] { return new httplib::ThreadPool(static_cast<std::size_t>(n)); };
        svr.set_payload_max_length(std::max<std::size_t>(opt.uploadLimit + 64 * 1024, 1 << 20));
        // Small answers go out at once rather than waiting on the peer's delayed acknowledgement.
        svr.set_tcp_nodelay(true);
        svr.set_keep_alive_max_count(1000);
        svr.set_keep_alive_timeout(10);
        svr.set_read_timeout(30, 0);
        svr.set_write_timeout(30, 0);
        svr.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "same-origin"},
                                 {"X-Frame-Options", "SAMEORIGIN"}});
        svr.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                log(std::string("request failed: ") + e.what());
            } catch (...) {
                log("request failed");
            }
            res.status = 500;
            res.set_content("server error", "text/plain");
        });

        svr.Post("/api/start", [this](const httplib::Request& req, httplib::Response& res) {
            if (!guarded(req, res)) return;
            auto s = findSession(req);
            if (!s) s = newSession(req, res);
            if (!s) {
                res.status = 503;
                return;
            }
            Json answer = s->start(opt.longPoll);
            answer["title"] = opt.title;
            sendJson(res, answer);
        });
        svr.Post("/api/event", [this](const httplib::Request& req, httplib::Response& res) {
            if (!guarded(req, res)) return;
            auto s = findSession(req);
            if (!s) return sendJson(res, Json{{"ops", Json::array({{{"op", "restart"}}})}, {"busy", false}});
            Json ev = Json::parse(req.body, nullptr, false);
            if (!ev.is_object()) {
                res.status = 400;
                return;
            }
            sendJson(res, s->post(std::move(ev), opt.longPoll));
        });
        svr.Post("/api/poll", [this](const httplib::Request& req, httplib::Response& res) {
            if (!guarded(req, res)) return;
            auto s = findSession(req);
            if (!s) return sendJson(res, Json{{"ops", Json::array({{{"op", "restart"}}})}, {"busy", false}});
            sendJson(res, s->poll(opt.longPoll));
        });
        svr.Post("/api/upload", [this](const httplib::Request& req, httplib::Response& res) {
            if (!guarded(req, res)) return;
            auto s = findSession(req);
            if (!s) return sendJson(res, Json{{"ops", Json::array({{{"op", "restart"}}})}, {"busy", false}});
            if (!req.is_multipart_form_data() || !req.has_file("file")) {
                res.status = 400;
                return;
            }
            auto file = req.get_file_value("file");
            if (file.content.size() > opt.uploadLimit) {
                res.status = 413;
                return;
            }
            std::uint64_t form = 0, control = 0;
            try {
                form = std::stoull(req.get_file_value("form").content);
                control = std::stoull(req.get_file_value("control").content);
            } catch (...) {
                res.status = 400;
                return;
            }
            UploadedFile up;
            up.path = s->folder() / (randomHex(16) + uploadExtension(file.filename));
            up.originalName = file.filename;
            up.size = file.content.size();
            {
                std::ofstream out(up.path, std::ios::binary);
                out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
                if (!out) {
                    res.status = 500;
                    return;
                }
            }
            sendJson(res, s->upload(form, control, std::move(up), opt.longPoll));
        });
        svr.Get(R"(/api/file/.*)",
                [this](const httplib::Request& req, httplib::Response& res) { serveProduced(req, res); });
        svr.Get(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        svr.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serveStatic(req, res); });
    }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
    if (impl_->opt.cacheFolder.empty()) impl_->opt.cacheFolder = std::filesystem::temp_directory_path() / "vw-web";
    std::filesystem::create_directories(impl_->opt.cacheFolder);
    impl_->setup();
}

Server::~Server() {
    stop();
}

int Server::start() {
    Impl& m = *impl_;
    if (m.opt.port == 0) {
        m.port = m.svr.bind_to_any_port(m.opt.host);
    } else {
        m.port = m.svr.bind_to_port(m.opt.host, m.opt.port) ? m.opt.port : -1;
    }
    if (m.port <= 0) throw std::runtime_error("cannot listen on port " + std::to_string(m.opt.port));
    m.started = true;
    m.listener = std::thread([&m] { m.svr.listen_after_bind(); });
    m.reaper = std::thread([&m] {
        std::unique_lock lk(m.mu);
        while (!m.stopping) {
            m.cv.wait_for(lk, std::chrono::seconds(1));
            if (m.stopping) break;
            lk.unlock();
            m.reap();
            lk.lock();
        }
    });
    while (!m.svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m.port;
}

void Server::wait() {
    Impl& m = *impl_;
    {
        std::unique_lock lk(m.mu);
        m.cv.wait(lk, [&] { return m.stopRequested || m.stopping; });
    }
    stop();
}

void Server::requestStop() {
    Impl& m = *impl_;
    std::lock_guard lk(m.mu);
    m.stopRequested = true;
    m.cv.notify_all();
}

void Server::stop() {
    Impl& m = *impl_;
    std::map<std::string, std::shared_ptr<WebSession>> sessions;
    std::vector<std::shared_ptr<WebSession>> dying;
    {
        std::lock_guard lk(m.mu);
        if (m.stopping && !m.started) return;
        m.stopping = true;
        m.cv.notify_all();
        sessions = std::move(m.sessions);
        dying = std::move(m.dying);
        m.sessions.clear();
        m.dying.clear();
    }
    for (auto& [id, s] : sessions) s->stop();
    if (m.started) {
        m.svr.stop();
        if (m.listener.joinable()) m.listener.join();
        if (m.reaper.joinable()) m.reaper.join();
        m.started = false;
    }
    sessions.clear();
    dying.clear();
}

int Server::port() const {
    return impl_->port;
}

std::size_t Server::sessionCount() const {
    std::lock_guard lk(impl_->mu);
    return impl_->sessions.size();
}

void Server::reapIdleSessions() {
    impl_->reap();
}

void Server::setSessionTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lk(impl_->mu);
    impl_->opt.sessionTimeout = timeout;
}

void Server::setDefaults(bool arabic, std::string theme) {
    std::lock_guard lk(impl_->mu);
    impl_->opt.arabic = arabic;
    impl_->opt.theme = std::move(theme);
}

// ---- HttpClient ----

struct HttpClient::Impl {
    httplib::Client cli;
    Impl(const std::string& host, int port) : cli(host, port) {
        cli.set_keep_alive(true);
        cli.set_tcp_nodelay(true);
        cli.set_read_timeout(120, 0);
        cli.set_connection_timeout(10, 0);
    }
};

HttpClient::HttpClient(std::string host, int port) : impl_(std::make_unique<Impl>(host, port)) {}
HttpClient::~HttpClient() = default;

namespace {
HttpClient::Response convert(const httplib::Result& r) {
    HttpClient::Response out;
    if (!r) return out;
    out.status = r->status;
    out.body = r->body;
    for (auto& [k, v] : r->headers) out.headers.emplace(k, v);
    return out;
}
}  // namespace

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

HttpClient::Response HttpClient::get(const std::string& path) {
    httplib::Headers h;
    if (!cookies_.empty()) h.emplace("Cookie", cookieHeader());
    auto r = convert(impl_->cli.Get(path.c_str(), h));
    keepCookies(r);
    return r;
}

HttpClient::Response HttpClient::post(const std::string& path, const std::string& body, bool withGuard) {
    httplib::Headers h;
    if (!cookies_.empty()) h.emplace("Cookie", cookieHeader());
    if (withGuard) h.emplace(kGuardHeader, "1");
    auto r = convert(impl_->cli.Post(path.c_str(), h, body, "application/json"));
    keepCookies(r);
    return r;
}

HttpClient::Response HttpClient::upload(const std::string& path, const std::map<std::string, std::string>& fields,
                                        const std::string& fileName, const std::string& content) {
    httplib::Headers h;
    if (!cookies_.empty()) h.emplace("Cookie", cookieHeader());
    h.emplace(kGuardHeader, "1");
    httplib::MultipartFormDataItems items;
    for (auto& [k, v] : fields) items.push_back({k, v, "", ""});
    items.push_back({"file", content, fileName, "application/octet-stream"});
    auto r = convert(impl_->cli.Post(path.c_str(), h, items));
    keepCookies(r);
    return r;
}

}  // namespace web
