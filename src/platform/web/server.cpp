// The HTTP front end: a few I/O threads serve any number of keep-alive connections; every wait for
// a session's answer is asynchronous, so an idle or slow connection holds no thread.
#include "platform/web/server_connection.h"

#include <fstream>

#include "platform/processors.h"

namespace web {
namespace server_detail {

// Turns %XX escapes into bytes in one pass, so "%2541" becomes "%41" and isn't decoded again. A
// percent sign without two hex digits after it is kept as it stands: "5%" stays "5%".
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

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t");
    // Blank input has to leave here: substr with a start of npos would throw.
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Splits at semicolons first and decodes each value last, so an escaped %3B inside a value cannot
// end it. "a=1; b=x%3By" gives a = "1" and b = "x;y". Names are trimmed but not decoded, parts
// without an equals sign are dropped, and the later of two equal names wins.
std::map<std::string, std::string> parseCookies(std::string_view header) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < header.size()) {
        std::size_t end = header.find(';', i);
        if (end == std::string_view::npos) end = header.size();
        std::string_view part = header.substr(i, end - i);
        // Moves on before the check below, whose continue would otherwise read the same part
        // forever.
        i = end + 1;
        auto eq = part.find('=');
        if (eq == std::string_view::npos) continue;
        out[trim(part.substr(0, eq))] = percentDecode(trim(part.substr(eq + 1)));
    }
    return out;
}

std::map<std::string, std::string> parseQuery(std::string_view q) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < q.size()) {
        std::size_t end = q.find('&', i);
        if (end == std::string_view::npos) end = q.size();
        std::string_view part = q.substr(i, end - i);
        i = end + 1;
        auto eq = part.find('=');
        if (eq == std::string_view::npos) continue;
        std::string value(part.substr(eq + 1));
        // The plus signs must become spaces before decoding, or an escaped plus would be lost too:
        // "a+b%2Bc" gives "a b+c".
        std::replace(value.begin(), value.end(), '+', ' ');
        out[std::string(part.substr(0, eq))] = percentDecode(value);
    }
    return out;
}

// Accepts plain decimal digits only, so a sign, a space or an empty string gives nothing. Nineteen
// digits at most keep stoull from throwing: the largest such number, 9999999999999999999, still
// fits in 64 bits, while some of twenty digits do not.
std::optional<std::uint64_t> toId(const std::string& s) {
    if (s.empty() || s.size() > 19 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return std::stoull(s);
}

// Looks the type up by the lower-cased extension, so "A.PNG" is image/png; an extension not listed
// is served as plain bytes. The pointers returned are to string literals and stay valid.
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

// The file under root named by a URL path, or nothing when the path would leave root, names a
// hidden file or is not a regular file.
std::optional<std::filesystem::path> safeFile(const std::filesystem::path& root, std::string_view rel) {
    // The loop below splits at forward slashes only, so a backslash, which some systems take as a
    // separator too, is refused outright. A zero byte would cut the name short in the system's
    // file calls.
    if (root.empty() || rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path p;
    std::size_t i = 0;
    // With a trailing slash the last round starts at rel.size() and finds an empty segment, which
    // is skipped like a doubled slash: "a//b/" names a/b.
    while (i <= rel.size()) {
        std::size_t end = rel.find('/', i);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view seg = rel.substr(i, end - i);
        i = end + 1;
        if (seg.empty()) continue;
        if (seg[0] == '.') return std::nullopt;  // "..", "." and hidden files
        p /= std::string(seg);
    }
    // Nothing but slashes, or an empty path, would name root itself.
    if (p.empty()) return std::nullopt;
    std::error_code ec;
    auto base = std::filesystem::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    // Resolves symbolic links, which the check of the segments cannot see. Both sides are
    // resolved, so a root that is itself reached through a link still compares equal.
    auto full = std::filesystem::weakly_canonical(base / p, ec);
    if (ec) return std::nullopt;
    auto relToBase = full.lexically_relative(base);
    // A link below /srv/img that leads to /etc/x gives "../../etc/x" here and is refused; an empty
    // result means the two paths have no relation.
    if (relToBase.empty() || relToBase.native().starts_with("..")) return std::nullopt;
    if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
    return full;
}

// Builds one "restart" operation in the ops list, with busy false. The extra braces make the three
// pairs a single object inside the array.
Json unknownSessionAnswer(const std::string& server, const std::string& ended) {
    return Json{{"ops", Json::array({{{"op", "restart"}, {"ended", ended}, {"server", server}}})}, {"busy", false}};
}

}  // namespace server_detail

using namespace server_detail;

// Keeps one accept pending at a time: each completion hands its socket on and calls accept()
// again, directly or after the back-off. A new path through the handler must do so too, or the
// server stops taking connections. Each socket gets a strand of its own, so handlers run through
// it do not overlap although several threads run the context.
void Server::Impl::accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        // The acceptor was closed or its wait cancelled: the server is stopping, so no further
        // accept is started.
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors (or another passing failure): the pending connection stays in the
            // backlog, so accepting again at once would only spin. Wait a moment and say so once.
            if (!acceptFailing) log("cannot accept connections: " + ec.message());
            // Remembers the failure across retries, so that a long shortage logs one line when it
            // begins and one when it ends rather than ten a second.
            acceptFailing = true;
            acceptBackoff.expires_after(std::chrono::milliseconds(100));
            acceptBackoff.async_wait([this](beast::error_code wec) {
                // A cancelled timer reports an error, which ends the retries when the server
                // stops.
                if (!wec) accept();
            });
            return;
        }
        if (acceptFailing) log("accepting connections again");
        acceptFailing = false;
        beast::error_code aec;
        // The client may have gone already; the error code keeps that from throwing, and the
        // address then becomes "-".
        std::string address = socket.remote_endpoint(aec).address().to_string();
        if (aec) address = "-";
        socket.set_option(tcp::no_delay(true), aec);
        if (tls)
            server_detail::startTlsConnection(*this, std::move(socket), std::move(address));
        else
            server_detail::startPlainConnection(*this, std::move(socket), std::move(address));
        accept();
    });
}

// ---- Server ----

namespace {

// The TLS library says only "no such file" or "no start line": the administrator needs the path.
void checkTlsFile(const std::filesystem::path& file, const char* what) {
    // Asking for the size finds a missing file, and opening it finds one that exists but that this
    // process may not read; in that second case ec holds no error, hence the fixed text "no
    // access".
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    std::ifstream readable(file, std::ios::binary);
    if (ec || !readable)
        throw std::runtime_error(std::string("TLS: the ") + what + " " + file.string() +
                                 " cannot be read: " + (ec ? ec.message() : std::string("no access")));
    if (size == 0) throw std::runtime_error(std::string("TLS: the ") + what + " " + file.string() + " is empty");
}

}  // namespace

// Settles the cache folder and the TLS context before anything listens. A bad TLS setting throws
// here, so no Server object exists with half of it loaded.
Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.opt = std::move(options);
    if (m.opt.cacheFolder.empty()) {
        m.opt.cacheFolder = std::filesystem::temp_directory_path() / ("vw-web-" + randomHex(8));
    } else {
        // Folders of the sessions of a run that ended are nobody's now.
        std::error_code ec;
        // Removes everything in the configured folder, whatever made it, so the folder must be the
        // server's alone. With the error code a folder that does not exist yet is just an empty
        // listing, and it is made below.
        for (auto& entry : std::filesystem::directory_iterator(m.opt.cacheFolder, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }
    std::filesystem::create_directories(m.opt.cacheFolder);
    if (!m.opt.tlsCertificate.empty() || !m.opt.tlsKey.empty()) {
        // Half a configuration must not fall back to plain HTTP: the clerks' passwords would cross
        // the network readable while the administrator believes them protected.
        if (m.opt.tlsKey.empty())
            throw std::runtime_error("TLS: the certificate " + m.opt.tlsCertificate.string() +
                                     " is set but no key; set both files, or neither for plain HTTP");
        if (m.opt.tlsCertificate.empty())
            throw std::runtime_error("TLS: the key " + m.opt.tlsKey.string() +
                                     " is set but no certificate; set both files, or neither for plain HTTP");
        checkTlsFile(m.opt.tlsCertificate, "certificate");
        checkTlsFile(m.opt.tlsKey, "key");
        m.tls.emplace(net::ssl::context::tls_server);
        // Leaves TLS 1.2 and newer.
        m.tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                           net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
        beast::error_code ec;
        m.tls->use_certificate_chain_file(m.opt.tlsCertificate.string(), ec);
        if (ec)
            throw std::runtime_error("TLS: the certificate " + m.opt.tlsCertificate.string() +
                                     " is not a PEM certificate (chain): " + ec.message());
        // Has to come after the certificate: the library compares the key with the certificate
        // already loaded, so a key of another certificate fails here and not at the first
        // handshake.
        m.tls->use_private_key_file(m.opt.tlsKey.string(), net::ssl::context::pem, ec);
        if (ec)
            throw std::runtime_error("TLS: the key " + m.opt.tlsKey.string() +
                                     " is not a PEM private key of the certificate: " + ec.message());
    }
}

bool Server::secure() const {
    return impl_->tls.has_value();
}

Server::~Server() {
    stop();
}

// Opens, binds and listens on the calling thread, so a failure reaches the caller as an exception
// before any thread exists. Each step runs only if the one before it succeeded, and ec keeps the
// first error for the message.
int Server::start() {
    Impl& m = *impl_;
    beast::error_code ec;
    auto address = net::ip::make_address(m.opt.host, ec);
    if (ec) throw std::runtime_error("cannot listen on address " + m.opt.host);
    tcp::endpoint endpoint{address, static_cast<unsigned short>(m.opt.port)};
    m.acceptor.open(endpoint.protocol(), ec);
    // Must precede bind; it lets a restarted server take the port while old connections on it are
    // still timing out.
    if (!ec) m.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) m.acceptor.bind(endpoint, ec);
    if (!ec) m.acceptor.listen(m.opt.backlog, ec);
    if (ec) throw std::runtime_error("cannot listen on port " + std::to_string(m.opt.port) + ": " + ec.message());
    // Read back from the socket, since with port 0 the system picks the number.
    m.port = m.acceptor.local_endpoint().port();
    m.started = true;
    // Queued before the threads start, because run() returns at once when the context has no work.
    m.accept();
    // An explicit thread count is taken as it is; otherwise 16 processors give 4 threads and 2
    // give 2.
    int n = m.opt.threads > 0 ? m.opt.threads : static_cast<int>(std::clamp(platform::processorsAvailable(), 1u, 4u));
    for (int i = 0; i < n; ++i) m.ioThreads.emplace_back([&m] { m.ioc.run(); });
    m.reaper = std::thread([&m] {
        std::unique_lock lk(m.mu);
        while (!m.stopping) {
            // Sleeps for a second at most; a notification ends the sleep early, so stopping need
            // not wait it out.
            m.cv.wait_for(lk, std::chrono::seconds(1));
            if (m.stopping) break;
            // The mutex is let go while reaping, so that requests for it elsewhere are not held
            // up, and taken again before stopping is read.
            lk.unlock();
            m.reap();
            lk.lock();
        }
    });
    return m.port;
}

// The thread that waits here also does the stopping, after the lock is released, since stop()
// takes the same mutex.
void Server::wait() {
    Impl& m = *impl_;
    {
        std::unique_lock lk(m.mu);
        m.cv.wait(lk, [&] { return m.stopRequested || m.stopping; });
    }
    stop();
}

// Only sets a flag and wakes wait(). It joins nothing, so unlike stop() it can be called from one
// of the server's own threads, which could not join itself.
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
        // An earlier stop() has finished, as when the destructor follows one. A server that was
        // never started passes once and skips the threads below.
        if (m.stopping && !m.started) return;
        m.stopping = true;
        m.cv.notify_all();
        // The sessions are taken out under the lock but stopped after it is released, so the mutex
        // is not held while they end.
        sessions = std::move(m.sessions);
        dying = std::move(m.dying);
        m.sessions.clear();
        m.dying.clear();
    }
    if (m.opt.onStopping) {
        try {
            // A failure here is logged and goes no further, so the sessions and threads are still
            // ended.
            m.opt.onStopping();
        } catch (const std::exception& e) {
            m.log(std::string("stopping: ") + e.what());
        }
    }
    // Sessions first: a stopped session answers its waiting requests and reaches the network no more.
    for (auto& [id, s] : sessions) s->stop("stopped");
    if (m.started) {
        net::post(m.acceptor.get_executor(), [&m] {
            beast::error_code ec;
            m.acceptor.close(ec);
            m.acceptBackoff.cancel();
        });
        m.ioc.stop();
        for (auto& t : m.ioThreads)
            if (t.joinable()) t.join();
        m.ioThreads.clear();
        if (m.reaper.joinable()) m.reaper.join();
        m.started = false;
    }
    // Releases the server's last hold on the sessions only now, once the I/O threads and the
    // reaper are joined and can no longer be using them.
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

std::size_t Server::sessionThreadCount() const {
    std::lock_guard lk(impl_->mu);
    return static_cast<std::size_t>(std::count_if(impl_->sessions.begin(), impl_->sessions.end(),
                                                  [](const auto& s) { return s.second->hasThread(); }));
}

void Server::reapIdleSessions() {
    impl_->reap();
}

void Server::setSessionTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lk(impl_->mu);
    impl_->opt.sessionTimeout = timeout;
    // Keeps a page without a login from outliving the general limit: with 5 minutes set for such
    // pages, a timeout of 2 minutes lowers them to 2, while one of 60 leaves them at 5.
    impl_->opt.anonymousTimeout = std::min(impl_->opt.anonymousTimeout, timeout);
}

void Server::setDefaults(bool arabic, std::string theme) {
    std::lock_guard lk(impl_->mu);
    impl_->opt.arabic = arabic;
    impl_->opt.theme = std::move(theme);
}

}  // namespace web
