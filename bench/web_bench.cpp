// What a front desk meets: browsers logged in to a company database, each on a keep-alive
// connection of its own, all sending a clerk's events at once to the server as the program sets it
// up (StartServerModule on a fresh start folder, then MainServerOptions; nothing tuned but the TLS
// proxy a chain puts in front, named in [Port] TrustedProxies). The clerks are a chain's: each logs
// in as a user of his own (made as copies of the administrator, with his password), from a desk of
// his own, the desks spread over the addresses of five networks, whose addresses reach the server
// through the proxy's X-Forwarded-For. Logging the browsers in (up to 1,000 Argon2id checks) is
// set-up and not timed.
//
// BM_FrontDesk works on the demo company the server makes as a file database. BM_FrontDeskPostgres
// works on a company database of the PostgreSQL server named by PGHOST (tools/with_postgres.sh starts
// one), made as a chain's installation has it and reached through the server's connection pool as
// it comes (its size and wait untouched); without PGHOST those cases are skipped.
//
// The clerk's event: open the units list from the "Setup data" menu and close it with its Exit
// button, two round trips. A clerk opens such a list many times a day; opening it checks the screen
// permission, queries the hotel's units joined with their types on the session's own connection and
// sends the form with a grid of the demo hotel's 27 units (about 5 KB of JSON); closing frees it. So
// one round trip does real work and the other little.
//
// The server runs in a child process of its own, as in production: its memory, threads, open files
// and processor time are then its alone, not the simulated browsers'. It is forked on the main
// thread before the first run on its company, when this process has no other thread (the browsers'
// threads of earlier runs have ended), so the child copies no lock another thread held.
//
// BM_ShiftChange and BM_ShiftChangePostgres time the login itself, on the same server and company:
// thirty clerks of one office /24, each a user of his own, log in ten times each from new browsers
// at once, as at a shift change; each login's time is that of its Ok, until the main page came. With
// known:1 the office is one the clerks work at: each has logged in there once before the round.
// Counters: logins and seconds of a shift change, p50_ms p90_ms p99_ms max_ms of its logins, and
// first_p50_ms first_max_ms of each clerk's first login of the round (new to the network, unless known).
//
// Counters (Google Benchmark's own time columns average over the threads and mean little here):
//   events/s       round trips per second of wall time, all browsers together
//   p50_ms p99_ms max_ms   one round trip as its browser waited for it
//   errors         round trips whose answer was not the expected one (refusal, error box, restart)
//   bytes/session  the server's resident memory per logged-in session, beyond the first session's
//   bytes/idle     the same per idle connection; idle_open: how many were still open at the end
//   srv_us/event cli_us/event   processor time per round trip of the server and of the browsers
//   srv_threads srv_files       the server's threads and open files at the end of the run
//   pg_conns_max   PostgreSQL: the most server connections the company database had during the run
//   pg_conns_after PostgreSQL: those it still had right after the run, the sessions still logged in
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "database/connection_settings.h"
#include "database/kzv_connection.h"
#include "database/password_hash.h"
#include "database/sample_database.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/db/connection.h"
#include "platform/report/log.h"
#include "platform/web/server.h"
#include "platform/web/web.h"
#include "reports/user_log_print.h"
#include "shell/hotels_form.h"
#include "shell/server_start.h"
#include "shell/upgrade_form.h"
#include "shell/user_admin.h"
#include "shell/user_security.h"

namespace {

namespace fs = std::filesystem;
using web::Json;
using Clock = std::chrono::steady_clock;

#ifndef VW_SOURCE_DIR
#error "VW_SOURCE_DIR must name the source tree (bench/CMakeLists.txt)"
#endif

// The login throttle counts a try before it checks it, and password checks beyond the process's
// Argon2id slots only queue: no more logins at once than either takes.
int loginThreads() {
    return static_cast<int>(std::min<std::size_t>(TLoginThrottle::kFreeFailures, PasswordHashConcurrency()));
}

// ---- the chain's clerks -----------------------------------------------------------------------------

// As many clerks as the largest run has browsers.
constexpr std::size_t kClerks = 1000;

std::string clerkName(std::size_t i) {
    std::string number = std::to_string(i + 1);
    return "clerk" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
}

// Clerk i's desk: the hotels of the chain are five networks, each desk an address of its own.
std::string deskAddress(std::size_t i) {
    return "10.20." + std::to_string(i % 5) + "." + std::to_string(i / 5 + 1);
}

// The clerks of hotel 1, each a copy of its administrator: his group, rights and password.
void addClerks(db::Connection& c) {
    db::Transaction tx(c);
    for (std::size_t i = 0; i < kClerks; ++i)
        c.exec(
            "INSERT INTO secUsers (Hotel_ID, User_id, Parent_id, User_name, User_pass, Features) "
            "SELECT Hotel_ID, ?, Parent_id, ?, User_pass, Features FROM secUsers WHERE Hotel_ID = 1 AND User_id = 2",
            {db::Variant(static_cast<int>(1000 + i)), db::Variant(clerkName(i))});
    tx.commit();
}

// ---- the server process ---------------------------------------------------------------------------

// A start folder as a fresh installation has it: the client, the pictures and the layouts of the
// source tree, and a files folder in which the server makes the demo database on its first start.
// Removed with everything in it when the object goes.
class StartFolder {
public:
    StartFolder() : path_(fs::temp_directory_path() / ("vw-web-bench-" + std::to_string(getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_ / "files");
        const fs::path source = VW_SOURCE_DIR;
        fs::create_directory_symlink(source / "web", path_ / "web");
        fs::create_directory_symlink(source / "Imgs", path_ / "Imgs");
        fs::create_directory_symlink(source / "files" / "Reports", path_ / "files" / "Reports");
        // The desks' addresses come from the proxy in front, as a chain's TLS proxy sends them.
        IniFile(SessionPaths(path_.string()).ProgramIniFile).WriteString("Port", "TrustedProxies", "127.0.0.1");
    }
    ~StartFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    StartFolder(const StartFolder&) = delete;
    StartFolder& operator=(const StartFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// What src/main.cpp does before it serves, with its --host 127.0.0.1 --port 0. Serves until the
// parent closes `stopFd`; the server's log lines go to server.log in the start folder.
[[noreturn]] void serve(const fs::path& start, int portFd, int stopFd) {
    int code = 0;
    try {
        auto file = std::make_shared<std::ofstream>(start / "server.log");
        auto mu = std::make_shared<std::mutex>();
        web::Logger log = [file, mu](std::string_view line) {
            std::lock_guard lk(*mu);
            *file << line << std::endl;
        };
        report::setLogger([log](std::string_view line) { log("report: " + std::string(line)); });
        SetUserLogPrinter(PrintUserLog);
        RegisterHotelList();
        RegisterDatabaseUpgrade();
        for (const std::string& warning : StartServerModule(start.string())) log(warning);
        web::ServerOptions options = MainServerOptions(log);
        options.host = "127.0.0.1";
        options.port = 0;
        web::Server server(options);
        const int port = server.start();
        if (write(portFd, &port, sizeof port) != sizeof port) throw std::runtime_error("cannot report the port");
        char c;
        for (ssize_t n; (n = read(stopFd, &c, 1)) != 0;)
            if (n < 0 && errno != EINTR) break;
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "web_bench server: %s\n", e.what());
        code = 1;
    }
    _exit(code);
}

class ServerProcess {
public:
    explicit ServerProcess(fs::path start) : start_(std::move(start)) {
        int portPipe[2], stopPipe[2];
        if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            close(portPipe[0]);
            close(stopPipe[1]);
            serve(start_, portPipe[1], stopPipe[0]);
        }
        close(portPipe[1]);
        close(stopPipe[0]);
        stop_ = stopPipe[1];
        const bool started = read(portPipe[0], &port_, sizeof port_) == sizeof port_;
        close(portPipe[0]);
        if (!started) {
            stop();
            throw std::runtime_error("the server did not start");
        }
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    const fs::path& start() const { return start_; }

    long residentBytes() const {
        std::ifstream statm("/proc/" + std::to_string(pid_) + "/statm");
        long size = 0, resident = 0;
        statm >> size >> resident;
        return resident * sysconf(_SC_PAGESIZE);
    }
    // Processor time the server has used, user and system.
    double cpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::stod(field);
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    long threads() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("Threads:")) return std::stol(line.substr(8));
        return 0;
    }
    long openFiles() const {
        std::error_code ec;
        long n = 0;
        for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec);
             !ec && it != fs::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    }

    // Ends the server and waits for its process.
    void stop() {
        if (stop_ >= 0) close(stop_);
        stop_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    fs::path start_;
    pid_t pid_ = -1;
    int stop_ = -1;
    int port_ = 0;
};

// ---- one browser ----------------------------------------------------------------------------------

std::optional<std::uint64_t> controlId(const Json& control, std::string_view name) {
    if (control.value("name", std::string()) == name) return control.at("id").get<std::uint64_t>();
    if (auto it = control.find("children"); it != control.end())
        for (const Json& child : *it)
            if (auto id = controlId(child, name)) return id;
    return std::nullopt;
}

const Json* formOp(const Json& answer, std::string_view cls) {
    for (const Json& op : answer.at("ops"))
        if (op.value("op", std::string()) == "form" && op.value("cls", std::string()) == cls) return &op;
    return nullptr;
}

std::uint64_t need(const Json& form, std::string_view name) {
    auto id = controlId(form.at("form"), name);
    if (!id) throw std::runtime_error("no control " + std::string(name) + " in " + form.value("cls", std::string()));
    return *id;
}

// The page's side of the protocol, as web/app.js speaks it: events carry the typed values and the
// page's number, a busy answer is polled for the rest, cookies the page sets are sent back.
class Browser {
public:
    // A desk at `address`, behind the proxy on the loopback address.
    Browser(int port, const std::string& address) : http_("127.0.0.1", port) {
        http_.headers.emplace("X-Forwarded-For", address);
    }

    // The login road of a clerk: the page, the data source's name and the login button, then
    // hotel 1, user and password in the login dialog, and its Ok.
    void logIn(const std::string& dataSource, const std::string& user, const std::string& password) {
        openLogin(dataSource);
        if (auto refused = pressOk(user, password)) throw std::runtime_error("the login was refused: " + *refused);
    }
    // The road up to the login dialog.
    void openLogin(const std::string& dataSource) {
        Json page = exchange("/api/start", Json::object());
        const Json* main = formOp(page, "TMainForm");
        if (!main) throw std::runtime_error("the start shows no main page");
        mainForm_ = main->at("form").at("id").get<std::uint64_t>();
        unitsItem_ = need(*main, "mUnits");
        const std::uint64_t database = need(*main, "xDatabaseName");
        Json dialog = click(mainForm_, need(*main, "btnLogin"), {{std::to_string(database), dataSource}});
        const Json* login = formOp(dialog, "TSecLogin");
        if (!login) throw std::runtime_error("no login dialog: " + dialog.dump().substr(0, 300));
        login_ = login->at("form").at("id").get<std::uint64_t>();
        loginOk_ = need(*login, "btnOk");
        userBox_ = need(*login, "XUserName");
        passwordBox_ = need(*login, "XPassword");
    }
    // The dialog's Ok with a user and password: none when the dialog closed, else the text of the box
    // that refused it. The time it took is lastMs().
    std::optional<std::string> pressOk(const std::string& user, const std::string& password) {
        Json in =
            click(login_, loginOk_, {{std::to_string(userBox_), user}, {std::to_string(passwordBox_), password}}, true);
        std::optional<std::string> refused;
        for (const Json& op : in.at("ops")) {
            const std::string kind = op.value("op", std::string());
            if (kind == "close" && op.value("form", 0ull) == login_) return std::nullopt;
            if (kind == "message") refused = op.value("text", std::string());
        }
        if (!refused) throw std::runtime_error("the login dialog stayed without a word: " + in.dump().substr(0, 300));
        return refused;
    }
    double lastMs() const { return lastMs_; }

    // The clerk's event, two round trips; the time each spent on the wire goes to `times` (ms).
    void openAndCloseUnits(std::vector<double>& times) {
        Json list = click(mainForm_, unitsItem_);
        times.push_back(lastMs_);
        const Json* form = formOp(list, "TUnitsList");
        if (!form) throw std::runtime_error("the units list did not open: " + list.dump().substr(0, 300));
        const std::uint64_t id = form->at("form").at("id").get<std::uint64_t>();
        Json closed = click(id, need(*form, "btnExit"));
        times.push_back(lastMs_);
        for (const Json& op : closed.at("ops"))
            if (op.value("op", std::string()) == "close" && op.value("form", 0ull) == id) return;
        throw std::runtime_error("the units list stayed open: " + closed.dump().substr(0, 300));
    }

private:
    Json click(std::uint64_t form, std::uint64_t control, Json values = Json::object(), bool refusals = false) {
        return exchange("/api/event",
                        {{"form", form},
                         {"control", control},
                         {"event", "click"},
                         {"args", Json::object()},
                         {"values", std::move(values)}},
                        refusals);
    }

    // One request and the polls a busy answer asks for; their operations together. Throws on a
    // refusal, an error box (unless `refusals` are answers too), a stale page or a restart: a clerk
    // would see something go wrong.
    Json exchange(const std::string& path, Json body, bool refusals = false) {
        lastMs_ = 0;
        Json all = Json::array();
        for (std::string target = path;; target = "/api/poll") {
            if (page_) body["page"] = page_;
            const auto start = Clock::now();
            web::HttpClient::Response res = http_.post(target, body.dump());
            lastMs_ += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (res.status != 200)
                throw std::runtime_error(target + ": HTTP " + std::to_string(res.status) + " " +
                                         res.body.substr(0, 200));
            Json answer = Json::parse(res.body);
            page_ = answer.value("page", page_);
            for (Json& op : answer.at("ops")) {
                const std::string kind = op.value("op", std::string());
                if (kind == "restart" || kind == "stale" ||
                    (!refusals && kind == "message" && op.value("type", std::string()) == "error"))
                    throw std::runtime_error(target + ": " + op.dump().substr(0, 300));
                if (kind == "cookie")
                    http_.cookies()[op.value("name", std::string())] = op.value("value", std::string());
                all.push_back(std::move(op));
            }
            if (!answer.value("busy", false)) return Json{{"ops", std::move(all)}};
            body = Json::object();
        }
    }

    web::HttpClient http_;
    std::uint64_t page_ = 0;
    std::uint64_t mainForm_ = 0;
    std::uint64_t unitsItem_ = 0;
    std::uint64_t login_ = 0, loginOk_ = 0, userBox_ = 0, passwordBox_ = 0;
    double lastMs_ = 0;
};

// ---- idle connections -----------------------------------------------------------------------------

// A TCP connection to the server that sends nothing, or one that fetched the page and then sits on
// its kept-alive connection, as a browser tab left open does.
class IdleConnection {
public:
    IdleConnection(int port, bool fetchPage) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot open an idle connection");
        if (fetchPage) readPage();
    }
    ~IdleConnection() {
        if (fd_ >= 0) close(fd_);
    }
    IdleConnection(const IdleConnection&) = delete;
    IdleConnection& operator=(const IdleConnection&) = delete;

    // False once the server has closed it.
    bool open() const {
        char c;
        const ssize_t n = recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

private:
    void readPage() {
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
            throw std::runtime_error("cannot ask for the page");
        std::string in;
        char buf[16384];
        for (;;) {
            const auto end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const auto at = in.find("Content-Length: ");
                if (at != std::string::npos && in.size() >= end + 4 + std::stoul(in.substr(at + 16))) return;
            }
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) throw std::runtime_error("the page did not come");
            in.append(buf, static_cast<std::size_t>(n));
        }
    }

    int fd_ = -1;
};

// ---- a company database on the PostgreSQL server -------------------------------------------------

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool havePostgres() {
    return !env("PGHOST").empty();
}

// host[:port], as a data source names its server.
std::string pgServerName() {
    return env("PGPORT").empty() ? env("PGHOST") : env("PGHOST") + ":" + env("PGPORT");
}

std::unique_ptr<Tx11AdoConnection> pgConnection(const std::string& database) {
    auto conn = TKZVAdoConnection::GetSQLADOConnection(pgServerName(), env("PGUSER"), "", database, false);
    if (!conn) throw std::runtime_error("cannot connect to database " + database + " on " + pgServerName());
    return conn;
}

// A company database on the server with hotel 1 (27 units, the administrator's default password),
// and its data source in Database.ini of the start folder, as a chain's installation has them.
// Dropped when the object goes, which must be after the server that used it has stopped.
class ServerCompany {
public:
    explicit ServerCompany(const fs::path& start) : name_("vw_web_bench_" + std::to_string(getpid())) {
        const std::string files = (start / "files").string() + "/";
        const std::string programIni = SessionPaths(start.string()).ProgramIniFile;
        TMMConnectionSettings s(files, programIni);
        s.InitConn();
        s.DatabaseName = name_;
        s.Description = "Chain";
        s.EngineType = etSQLServer;
        s.ConnectionType = dbctServer;
        s.ServerName = pgServerName();
        s.SQLUsr = env("PGUSER");
        s.AdminGroupName = std::string(kDefaultAdminGroupName);
        s.AdminUserName = std::string(kDefaultAdminUserName);
        s.AdminUserPass = DefaultAdminPassword(programIni);
        s.InitUSerData = true;
        // A database left over by an aborted run of a process with the same number.
        drop();
        try {
            TKZVAdoConnection manager("", TKZVSessionLinks{nullptr, files, programIni, {}, {}});
            if (!manager.CreateNewSQLServerDatabase(name_, false, s.ServerName, s.SQLUsr, "", s, true, false))
                throw std::runtime_error("cannot create database " + name_ + " on " + s.ServerName);
            if (!s.SaveDBSettings()) throw std::runtime_error("cannot write the data source " + name_);
            SampleHotelOptions hotel;
            hotel.AdminUserPass = s.AdminUserPass;
            auto conn = pgConnection(name_);
            GenerateSampleHotel(*conn, hotel);
            addClerks(*conn->Connection());
        } catch (...) {
            drop();
            throw;
        }
    }
    ~ServerCompany() { drop(); }
    ServerCompany(const ServerCompany&) = delete;
    ServerCompany& operator=(const ServerCompany&) = delete;

    const std::string& name() const { return name_; }

private:
    // The server waits a few seconds for the backends of a stopped server process to end.
    void drop() noexcept {
        try {
            pgConnection("postgres")->Connection()->exec("DROP DATABASE IF EXISTS \"" + name_ + "\"");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "web_bench: database %s was not dropped: %s\n", name_.c_str(), e.what());
        }
    }

    std::string name_;
};

// How many server connections a database has, polled from a thread of its own on a connection of
// its own (to another database, so not counted itself) until finish().
class ConnectionWatch {
public:
    struct Counts {
        int most = 0;
        int after = 0;
    };

    explicit ConnectionWatch(std::string database) : conn_(pgConnection("postgres")), database_(std::move(database)) {
        thread_ = std::thread([this] {
            try {
                while (!done_) {
                    most_ = std::max(most_, held());
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
    }
    ~ConnectionWatch() { stop(); }
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // The most seen while it watched, and those held now. Throws what stopped the polling.
    Counts finish() {
        stop();
        if (failure_) std::rethrow_exception(failure_);
        return {most_, held()};
    }

private:
    int held() {
        return static_cast<int>(
            conn_->Connection()
                ->scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ? AND backend_type = 'client backend'",
                         {database_})
                .toInt());
    }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::unique_ptr<Tx11AdoConnection> conn_;
    std::string database_;
    std::atomic<bool> done_{false};
    int most_ = 0;
    std::exception_ptr failure_;
    std::thread thread_;
};

// ---- the rig --------------------------------------------------------------------------------------

// Where the browsers log in: the demo company the server makes, or one on the PostgreSQL server.
enum class Company { Demo, Postgres };

struct Span {
    Clock::time_point first{};
    Clock::time_point last{};
};

double processSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// Runs fn(i) for every i of [from, to) on that many threads; throws the first failure after all
// have stopped.
template <class F>
void inParallel(std::size_t from, std::size_t to, int threads, F fn) {
    std::atomic<std::size_t> next{from};
    std::string failure;
    std::mutex mu;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < to;) {
                try {
                    fn(i);
                } catch (const std::exception& e) {
                    std::lock_guard lk(mu);
                    if (failure.empty()) failure = "browser " + std::to_string(i) + ": " + e.what();
                    next = to;
                }
            }
        });
    for (auto& w : workers) w.join();
    if (!failure.empty()) throw std::runtime_error(failure);
}

class Rig {
public:
    explicit Rig(Company company)
        : company_(company),
          database_(company == Company::Postgres ? std::make_unique<ServerCompany>(start_.path()) : nullptr),
          server_(start_.path()),
          dataSource_(database_ ? database_->name() : std::string(kSampleDataSource)) {
        password_ = DefaultAdminPassword(SessionPaths(server_.start().string()).ProgramIniFile);
        // The demo company is the server's own, made at its start.
        if (!database_) {
            db::SqliteOptions o;
            o.create = false;
            addClerks(*db::openSqlite((server_.start() / "files" / "Data" / "Demo.db").string(), o));
        }
        // The first session loads what every later one shares; it sets the base of the memory count.
        addBrowsers(1);
        std::vector<double> ignored;
        browsers_[0]->openAndCloseUnits(ignored);
        baseBytes_ = server_.residentBytes();
    }
    ~Rig() {
        watch_.reset();
        idle_.clear();
        browsers_.clear();
        server_.stop();
        summarizeLog(server_.start() / "server.log");
    }

    Company company() const { return company_; }

    // Logs in browsers until there are n; records the server's memory per logged-in session.
    void growTo(std::size_t n) {
        if (n <= browsers_.size()) return;
        addBrowsers(n - browsers_.size());
        bytesPerSession_ =
            static_cast<double>(server_.residentBytes() - baseBytes_) / static_cast<double>(browsers_.size() - 1);
    }

    // Rounds of the clerk's event by the first n browsers, all at once and untimed: a connection
    // that sat idle through the logins may have been closed by the server and is opened again here,
    // and the first rounds after many logins run slower than the later ones.
    void warmUp(std::size_t n) {
        inParallel(0, n, static_cast<int>(n), [this](std::size_t i) {
            std::vector<double> ignored;
            for (int round = 0; round < 5; ++round) browsers_[i]->openAndCloseUnits(ignored);
        });
    }

    void openIdle(std::size_t n) {
        const long before = server_.residentBytes();
        for (std::size_t i = 0; i < n; ++i)
            idle_.push_back(std::make_unique<IdleConnection>(server_.port(), i % 2 == 1));
        bytesPerIdle_ = n ? static_cast<double>(server_.residentBytes() - before) / static_cast<double>(n) : 0;
    }
    void closeIdle() { idle_.clear(); }
    std::size_t idleOpen() const {
        return static_cast<std::size_t>(std::count_if(idle_.begin(), idle_.end(), [](auto& c) { return c->open(); }));
    }

    // The server connections of the company database during a run: watched from its start, counted at
    // its end. Nothing for the demo company, whose file the server opens itself.
    void watchConnections() {
        if (database_) watch_ = std::make_unique<ConnectionWatch>(database_->name());
    }
    std::optional<ConnectionWatch::Counts> connectionsWatched() {
        if (!watch_) return std::nullopt;
        auto counts = watch_->finish();
        watch_.reset();
        return counts;
    }
    void stopWatching() { watch_.reset(); }

    Browser& browser(std::size_t i) { return *browsers_[i]; }
    const std::string& dataSource() const { return dataSource_; }
    const std::string& password() const { return password_; }
    const ServerProcess& server() const { return server_; }
    double bytesPerSession() const { return bytesPerSession_; }
    double bytesPerIdle() const { return bytesPerIdle_; }

    // Per thread of a run; written inside the timed loop, read after its closing barrier.
    std::vector<std::vector<double>> latency;
    std::vector<Span> spans;
    std::vector<int> errors;
    // Processor time of the server and of the browsers when the run began.
    double serverCpu = 0;
    double browserCpu = 0;

    void noteError(const std::string& what) {
        std::lock_guard lk(errorMu_);
        if (firstError_.empty()) firstError_ = what;
    }
    std::string takeFirstError() {
        std::lock_guard lk(errorMu_);
        return std::exchange(firstError_, {});
    }

private:
    void addBrowsers(std::size_t count) {
        const std::size_t from = browsers_.size();
        browsers_.resize(from + count);
        inParallel(from, browsers_.size(), loginThreads(), [this](std::size_t i) {
            auto b = std::make_unique<Browser>(server_.port(), deskAddress(i));
            b->logIn(dataSource_, clerkName(i), password_);
            browsers_[i] = std::move(b);
        });
    }

    // The server's own log lines, counted by their text without numbers: errors under load show here.
    static void summarizeLog(const fs::path& file) {
        std::ifstream in(file);
        std::map<std::string, int> counts;
        for (std::string line; std::getline(in, line);) {
            std::string key;
            for (char c : line)
                if (!std::isdigit(static_cast<unsigned char>(c)) || key.empty() || key.back() != '#')
                    key += std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
            ++counts[key.substr(0, 160)];
        }
        std::fprintf(stderr, "server log (%zu kinds of line):\n", counts.size());
        for (auto& [line, n] : counts) std::fprintf(stderr, "  %6d  %s\n", n, line.c_str());
    }

    Company company_;
    // Made before the server starts and gone after it stopped: the server reads the data source at
    // its start, and the database cannot be dropped while the server's connections are on it.
    StartFolder start_;
    std::unique_ptr<ServerCompany> database_;
    ServerProcess server_;
    std::string dataSource_;
    std::unique_ptr<ConnectionWatch> watch_;
    std::string password_;
    std::vector<std::unique_ptr<Browser>> browsers_;
    std::vector<std::unique_ptr<IdleConnection>> idle_;
    long baseBytes_ = 0;
    double bytesPerSession_ = 0;
    double bytesPerIdle_ = 0;
    std::mutex errorMu_;
    std::string firstError_;
};

// One rig at a time: the runs on a company come together, and the servers' sessions of another
// company would only take memory and processor time from the one measured.
std::unique_ptr<Rig> theRig;
std::optional<Company> rigCompany;
std::string rigFailure;

Rig* rig(Company company) {
    if (rigCompany != company) {
        theRig.reset();
        rigFailure.clear();
        rigCompany = company;
        try {
            theRig = std::make_unique<Rig>(company);
        } catch (const std::exception& e) {
            rigFailure = e.what();
            std::fprintf(stderr, "web_bench: %s\n", rigFailure.c_str());
        }
    }
    return theRig.get();
}

// Before each run, outside its timing: the sessions logged in and the idle connections opened.
void setUp(const benchmark::State& state, Company company) {
    Rig* r = rig(company);
    if (!r) return;
    const auto sessions = static_cast<std::size_t>(state.range(0));
    try {
        r->growTo(sessions);
        r->openIdle(static_cast<std::size_t>(state.range(1)));
        r->warmUp(sessions);
        r->watchConnections();
    } catch (const std::exception& e) {
        rigFailure = e.what();
    }
    const auto threads = static_cast<std::size_t>(state.threads());
    r->latency.assign(threads, {});
    for (auto& v : r->latency) v.reserve(2 * static_cast<std::size_t>(state.max_iterations));
    r->spans.assign(threads, {});
    r->errors.assign(threads, 0);
    r->takeFirstError();
    r->serverCpu = r->server().cpuSeconds();
    r->browserCpu = processSeconds();
}

void setUpDemo(const benchmark::State& state) {
    setUp(state, Company::Demo);
}

void setUpPostgres(const benchmark::State& state) {
    if (havePostgres()) setUp(state, Company::Postgres);
}

void tearDown(const benchmark::State&) {
    if (!theRig) return;
    theRig->stopWatching();
    theRig->closeIdle();
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    auto at = v.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

// Every thread is one clerk's browser; an iteration is one open and close. Without a pause they all
// send as fast as answers come (the server's throughput); with one, each clerk waits a random time
// around it between actions, as people at a desk do (the latency a clerk meets at that load).
void frontDesk(benchmark::State& state, Company company) {
    Rig* r = rigCompany == company ? theRig.get() : nullptr;
    if (!r || !rigFailure.empty()) state.SkipWithError(rigFailure.empty() ? "no rig" : rigFailure.c_str());
    const auto t = static_cast<std::size_t>(state.thread_index());
    const auto pause = static_cast<int>(state.range(2));
    // Seeded through a seed sequence: the first draws of a linear generator seeded 1, 2, 3... all
    // lie near zero, which would start every clerk at once.
    std::seed_seq seed{static_cast<unsigned>(t)};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> think(0, 2 * pause);
    for (auto _ : state) {
        // The pause comes first: the clerks begin spread out, as they would, not all at the
        // moment the benchmark starts them together.
        if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(think(random)));
        Span& span = r->spans[t];
        if (span.first == Clock::time_point{}) span.first = Clock::now();
        try {
            r->browser(t).openAndCloseUnits(r->latency[t]);
        } catch (const std::exception& e) {
            ++r->errors[t];
            r->noteError(e.what());
        }
        span.last = Clock::now();
    }
    if (t != 0 || !r || !rigFailure.empty()) return;

    std::vector<double> all;
    int errors = 0;
    Span wall = r->spans[0];
    for (std::size_t i = 0; i < r->latency.size(); ++i) {
        all.insert(all.end(), r->latency[i].begin(), r->latency[i].end());
        errors += r->errors[i];
        wall.first = std::min(wall.first, r->spans[i].first);
        wall.last = std::max(wall.last, r->spans[i].last);
    }
    const double seconds = std::chrono::duration<double>(wall.last - wall.first).count();
    state.counters["events/s"] = seconds > 0 ? static_cast<double>(all.size()) / seconds : 0;
    state.counters["p50_ms"] = percentile(all, 0.50);
    state.counters["p99_ms"] = percentile(all, 0.99);
    state.counters["max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    state.counters["errors"] = errors;
    state.counters["bytes/session"] = r->bytesPerSession();
    state.counters["bytes/idle"] = r->bytesPerIdle();
    state.counters["idle_open"] = static_cast<double>(r->idleOpen());
    const double events = static_cast<double>(all.size());
    state.counters["srv_us/event"] = events > 0 ? (r->server().cpuSeconds() - r->serverCpu) * 1e6 / events : 0;
    state.counters["cli_us/event"] = events > 0 ? (processSeconds() - r->browserCpu) * 1e6 / events : 0;
    state.counters["srv_threads"] = static_cast<double>(r->server().threads());
    state.counters["srv_files"] = static_cast<double>(r->server().openFiles());
    try {
        if (auto held = r->connectionsWatched()) {
            state.counters["pg_conns_max"] = held->most;
            state.counters["pg_conns_after"] = held->after;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(("the server connections could not be counted: " + std::string(e.what())).c_str());
    }
    if (std::string e = r->takeFirstError(); !e.empty()) std::fprintf(stderr, "first error: %s\n", e.c_str());
}

void BM_FrontDesk(benchmark::State& state) {
    frontDesk(state, Company::Demo);
}

// A benchmark on the chain's company, skipped where no PostgreSQL server is at hand.
void onPostgres(benchmark::State& state, void (*run)(benchmark::State&, Company)) {
    if (!havePostgres())
        return state.SkipWithError("no PostgreSQL server: PGHOST is not set (tools/with_postgres.sh starts one)");
    run(state, Company::Postgres);
}

void BM_FrontDeskPostgres(benchmark::State& state) {
    onPostgres(state, frontDesk);
}

// A shift change at one office: desks of an IPv4 /24 the server never saw a login from, the clerks of
// kShiftUsers users (each user at as many desks), press the login's Ok at one instant, each in a new
// browser, and a desk that logs in more than once opens a new browser and logs in again as soon as it
// is in; nobody types a wrong password. A desk told to try again in so many seconds presses again then,
// as a clerk does. A login's wait runs from its first Ok until its dialog closed. Each run takes another
// /24, so that what the server learnt of a network in a run before counts for nothing; in an office the
// clerks know, each user first logs in once from one address of it outside the desks', untimed.
constexpr std::size_t kShiftUsers = 30;

// How long a refusal of the login asks the clerk to wait before he presses Ok again; none when it asks
// nothing of the kind (a wrong password, say).
std::optional<std::chrono::milliseconds> toldToWait(const std::string& refusal) {
    if (refusal.find("try again in a moment") != std::string::npos) return std::chrono::seconds(1);
    constexpr std::string_view kIn = "try again in ";
    const auto at = refusal.find(kIn);
    if (at == std::string::npos) return std::nullopt;
    const int n = std::atoi(refusal.c_str() + at + kIn.size());
    if (n <= 0) return std::nullopt;
    return refusal.find("minute", at) != std::string::npos ? std::chrono::minutes(n) : std::chrono::seconds(n);
}

// Presses the login's Ok as the user until he is in, waiting as long as each refusal asks; counts the
// presses again in `again`.
void pressUntilIn(Browser& b, const std::string& user, const std::string& password, std::atomic<int>& again) {
    for (;;) {
        const auto refused = b.pressOk(user, password);
        if (!refused) return;
        const auto wait = toldToWait(*refused);
        if (!wait) throw std::runtime_error("the login was refused: " + *refused);
        ++again;
        std::this_thread::sleep_for(*wait);
    }
}

// range(0) desks, each logging in range(1) times; range(2) 1 when the clerks know the office.
void shiftChange(benchmark::State& state, Company company) {
    Rig* r = rig(company);
    if (!r || !rigFailure.empty()) return state.SkipWithError(rigFailure.empty() ? "no rig" : rigFailure.c_str());
    const auto desks = static_cast<std::size_t>(state.range(0));
    const auto times = static_cast<std::size_t>(state.range(1));
    const bool known = state.range(2) != 0;
    static int office = 0;
    std::vector<double> all, first;
    int errors = 0, again = 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::string network = "10.30." + std::to_string(office++ % 250) + ".";
        std::vector<std::vector<double>> waited(desks);
        std::atomic<int> failed{0}, pressedAgain{0};
        if (known) {
            state.PauseTiming();
            std::atomic<int> before{0};
            try {
                inParallel(0, kShiftUsers, loginThreads(), [&](std::size_t u) {
                    Browser b(r->server().port(), network + "254");
                    b.openLogin(r->dataSource());
                    pressUntilIn(b, clerkName(u), r->password(), before);
                });
            } catch (const std::exception& e) {
                return state.SkipWithError(("a clerk's earlier login failed: " + std::string(e.what())).c_str());
            }
            state.ResumeTiming();
        }
        std::latch ready(static_cast<std::ptrdiff_t>(desks) + 1);
        std::vector<std::thread> threads;
        for (std::size_t d = 0; d < desks; ++d)
            threads.emplace_back([&, d] {
                const std::string address = network + std::to_string(d % 250 + 1);
                bool arrived = false;
                for (std::size_t i = 0; i < times; ++i) {
                    try {
                        Browser b(r->server().port(), address);
                        b.openLogin(r->dataSource());
                        if (!std::exchange(arrived, true)) ready.arrive_and_wait();
                        const auto pressed = Clock::now();
                        pressUntilIn(b, clerkName(d % kShiftUsers), r->password(), pressedAgain);
                        waited[d].push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
                    } catch (const std::exception& e) {
                        if (!std::exchange(arrived, true)) ready.count_down();
                        ++failed;
                        r->noteError("desk " + std::to_string(d) + ": " + e.what());
                        break;
                    }
                }
            });
        // The desks' pages are open: the timing starts with their first Oks.
        state.PauseTiming();
        ready.arrive_and_wait();
        state.ResumeTiming();
        const auto start = Clock::now();
        for (auto& t : threads) t.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        errors += failed;
        again += pressedAgain;
        // Each user's first login in: his first right password from the network.
        std::vector<double> firstIn(kShiftUsers, -1);
        for (std::size_t d = 0; d < desks; ++d) {
            all.insert(all.end(), waited[d].begin(), waited[d].end());
            if (waited[d].empty()) continue;
            double& f = firstIn[d % kShiftUsers];
            if (f < 0 || waited[d].front() < f) f = waited[d].front();
        }
        for (double f : firstIn)
            if (f >= 0) first.push_back(f);
    }
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["logins"] = static_cast<double>(all.size()) / runs;
    state.counters["seconds"] = seconds / runs;
    state.counters["p50_ms"] = percentile(all, 0.50);
    state.counters["p90_ms"] = percentile(all, 0.90);
    state.counters["p99_ms"] = percentile(all, 0.99);
    state.counters["max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    state.counters["first_p50_ms"] = percentile(first, 0.50);
    state.counters["first_max_ms"] = first.empty() ? 0 : *std::max_element(first.begin(), first.end());
    state.counters["again"] = again;
    state.counters["errors"] = errors;
    if (std::string e = r->takeFirstError(); !e.empty()) std::fprintf(stderr, "first error: %s\n", e.c_str());
}

void BM_ShiftChange(benchmark::State& state) {
    shiftChange(state, Company::Demo);
}

void BM_ShiftChangePostgres(benchmark::State& state) {
    onPostgres(state, shiftChange);
}

// sessions, idle connections, a clerk's mean pause between actions (0: none); each browser does this
// many actions.
void cases(benchmark::internal::Benchmark* b, int sessions, int idle, int events, int pauseMs = 0,
           void (*setup)(const benchmark::State&) = setUpDemo) {
    b->Args({sessions, idle, pauseMs})
        ->ArgNames({"sessions", "idle", "pause_ms"})
        ->Threads(sessions)
        ->Iterations(events)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Setup(setup)
        ->Teardown(tearDown);
}

void postgresCases(benchmark::internal::Benchmark* b, int sessions, int idle, int events, int pauseMs = 0) {
    cases(b, sessions, idle, events, pauseMs, setUpPostgres);
}

BENCHMARK(BM_FrontDesk)->Apply([](benchmark::internal::Benchmark* b) { cases(b, 200, 0, 100); });
BENCHMARK(BM_FrontDesk)->Apply([](benchmark::internal::Benchmark* b) { cases(b, 200, 200, 100); });
BENCHMARK(BM_FrontDesk)->Apply([](benchmark::internal::Benchmark* b) { cases(b, 1000, 0, 20); });
BENCHMARK(BM_FrontDesk)->Apply([](benchmark::internal::Benchmark* b) { cases(b, 1000, 200, 20); });
// A busy desk: every clerk acts about once a second.
BENCHMARK(BM_FrontDesk)->Apply([](benchmark::internal::Benchmark* b) { cases(b, 200, 0, 20, 1000); });
BENCHMARK(BM_FrontDesk)->Apply([](benchmark::internal::Benchmark* b) { cases(b, 1000, 0, 20, 1000); });
BENCHMARK(BM_FrontDesk)->Apply([](benchmark::internal::Benchmark* b) { cases(b, 1000, 200, 20, 1000); });
// A chain's company on the database server: more sessions than the server takes connections.
BENCHMARK(BM_FrontDeskPostgres)->Apply([](benchmark::internal::Benchmark* b) { postgresCases(b, 500, 0, 20, 1000); });
BENCHMARK(BM_FrontDeskPostgres)->Apply([](benchmark::internal::Benchmark* b) { postgresCases(b, 500, 0, 20); });
// A shift change of 300 desks at once, and one of 30 desks each logging in ten times in a row, at an
// office new to the server; and the 300 desks at an office the clerks have logged in from before.
void shiftCases(benchmark::internal::Benchmark* b) {
    b->Args({300, 1, 0})
        ->Args({30, 10, 0})
        ->Args({300, 1, 1})
        ->ArgNames({"desks", "times", "known"})
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
}
BENCHMARK(BM_ShiftChange)->Apply(shiftCases);
BENCHMARK(BM_ShiftChangePostgres)->Apply(shiftCases);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset();
    return 0;
}
