/*
 * Runs the real server program as a child process for the soak tests, on a temporary start folder
 * of its own and, for postgres, a company database of its own. The constructor lays out the folder
 * and database, start() spawns the program and learns its port from the log, and the destructor
 * stops it and clears up. The methods share the child's pid and port in State; whichever of them
 * reaps the child resets the pid to -1, so no later call signals or waits for a process that is
 * gone. Folder and database outlast stop() and kill(), so a test can start the server again on the
 * same data.
 */
#include "soak/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "database/connection_settings.h"
#include "database/kzv_connection.h"
#include "database/sample_database.h"
#include "foundation/ini_file.h"

extern char** environ;

namespace soak {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An unset variable and an empty one both come back as "", so callers test with empty() alone.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string serverProgram() {
    // VW_SERVER from the environment wins over the path compiled in.
    std::string p = env("VW_SERVER");
#ifdef VW_SERVER_PATH
    if (p.empty()) p = VW_SERVER_PATH;
#endif
    if (p.empty() || !fs::exists(p)) throw std::runtime_error("the server program is missing (VW_SERVER): " + p);
    return p;
}

// The web client, pictures and layouts come from the source tree, as an installation has them beside
// the program.
fs::path sourceDir() {
    std::string s = env("VW_SOURCE_DIR");
    if (s.empty()) s = fs::current_path().string();
    if (!fs::exists(fs::path(s) / "web")) throw std::runtime_error("VW_SOURCE_DIR does not name the source tree: " + s);
    return s;
}

// Joins host and port as "host:port", or gives the host alone when PGPORT is unset.
std::string pgServerName() {
    return env("PGPORT").empty() ? env("PGHOST") : env("PGHOST") + ":" + env("PGPORT");
}

// Opens the file afresh at each call, so it sees what the server has appended since the last one.
std::string readFrom(const fs::path& file, std::uintmax_t offset) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

struct ServerProcess::State {
    std::string engine;
    std::string program;
    fs::path work;   // removed at the end
    fs::path start;  // the start folder
    fs::path log;    // the server's stdout and stderr, every run appended
    std::string pgDatabase;
    std::string password;
    // Above 0 while a child is still to be reaped, otherwise -1.
    pid_t pid = -1;
    int port = 0;

    fs::path files() const { return start / "files"; }
    fs::path programIni() const { return start / "VireltanWeb.ini"; }
};

ServerProcess::ServerProcess(std::string engine) : s_(std::make_unique<State>()) {
    s_->engine = std::move(engine);
    if (s_->engine != "sqlite" && s_->engine != "postgres") throw std::invalid_argument("unknown engine " + s_->engine);
    s_->program = serverProgram();
    const fs::path src = sourceDir();
    // mkdtemp writes the real name over the X's in place, so the pattern must be a writable string
    // and names the folder afterwards.
    std::string pattern = (fs::temp_directory_path() / "vw-soak-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    s_->work = pattern;
    s_->start = s_->work / "start";
    s_->log = s_->work / "server.log";
    fs::create_directories(s_->files());
    fs::create_directory_symlink(src / "web", s_->start / "web");
    fs::create_directory_symlink(src / "Imgs", s_->start / "Imgs");
    fs::create_directory_symlink(src / "files" / "Reports", s_->files() / "Reports");
    fs::create_directory_symlink(src / "files" / "Graphics", s_->files() / "Graphics");
    s_->password = DefaultAdminPassword(s_->programIni().string());
    // The load's clients stand for as many desks, all logged in as the one administrator.
    IniFile(s_->programIni().string()).WriteInteger("Sessions", "PerUser", 1000);
    // pgDatabase stays empty here, which tells the destructor that there is nothing to drop.
    if (s_->engine == "sqlite") return;  // the server makes its demo database on first start

    // The demo data source points at a company database of its own on the test server; the server
    // finds the section and leaves its file database unmade.
    if (env("PGHOST").empty()) throw std::runtime_error("no PostgreSQL server (PGHOST)");
    // The process id keeps test programs running side by side apart, the counter the objects
    // within one: process 4711 makes vw_soak_4711_1, then vw_soak_4711_2.
    static int serial = 0;
    s_->pgDatabase = "vw_soak_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    TMMConnectionSettings settings(s_->files().string() + "/", s_->programIni().string());
    settings.InitConn();
    settings.DatabaseName = std::string(kSampleDataSource);
    settings.ServerDatabase = s_->pgDatabase;
    settings.Description = "Demo hotel";
    settings.EngineType = etSQLServer;
    settings.ConnectionType = dbctServer;
    settings.ServerName = pgServerName();
    settings.SQLUsr = env("PGUSER");
    settings.AdminGroupName = std::string(kDefaultAdminGroupName);
    settings.AdminUserName = std::string(kDefaultAdminUserName);
    settings.AdminUserPass = s_->password;
    settings.InitUSerData = true;
    EnsureSchemaFunctions();
    TKZVAdoConnection manager("", TKZVSessionLinks{nullptr, settings.FilesFolder(), settings.ProgramIni(), {}, {}});
    if (!manager.CreateNewSQLServerDatabase(s_->pgDatabase, false, settings.ServerName, settings.SQLUsr, "", settings,
                                            true, false))
        throw std::runtime_error("the company database " + s_->pgDatabase + " could not be made");
    auto conn = TKZVAdoConnection::GetSQLADOConnection(settings.ServerName, settings.SQLUsr, "", s_->pgDatabase, false);
    if (!conn) throw std::runtime_error("the company database " + s_->pgDatabase + " cannot be opened");
    SampleHotelOptions hotel = DemoHotelOptions();
    hotel.AdminUserPass = s_->password;
    GenerateSampleHotel(*conn, hotel);
    if (!settings.SaveDBSettings()) throw std::runtime_error("Database.ini cannot be written");
    // Many sessions logging in at once wait for the pool rather than being turned away.
    IniFile(s_->programIni().string()).WriteInteger("ServerPool", "WaitSeconds", 300);
}

ServerProcess::~ServerProcess() {
    // The server goes first, since it works in the folder and database removed below. Exceptions
    // are swallowed because one leaving a destructor would end the test program.
    try {
        stop();
    } catch (...) {
    }
    if (!s_->pgDatabase.empty()) {
        // Connects to "postgres" because a database cannot be dropped from a connection to itself;
        // FORCE ends sessions still open on it.
        if (auto server =
                TKZVAdoConnection::GetSQLADOConnection(pgServerName(), env("PGUSER"), "", "postgres", false)) {
            try {
                server->Connection()->exec("DROP DATABASE IF EXISTS \"" + s_->pgDatabase + "\" WITH (FORCE)");
            } catch (...) {
            }
        }
    }
    // VW_SOAK_KEEP keeps the folder (server log, journal, file database) to look into a failure.
    if (!env("VW_SOAK_KEEP").empty()) {
        // Only the folder is kept: a postgres run's database is already dropped by now.
        std::fprintf(stderr, "kept %s\n", s_->work.c_str());
        return;
    }
    // The error_code form reports a failed removal without throwing. remove_all deletes the
    // symbolic links themselves and does not follow them, so the source tree is untouched.
    std::error_code ec;
    fs::remove_all(s_->work, ec);
}

void ServerProcess::start(const std::vector<std::string>& more) {
    // running() also reaps a server that ended by itself, so a start after a crash is allowed.
    if (running()) throw std::logic_error("the server is already running");
    const int fd = ::open(s_->log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + s_->log.string());
    std::error_code ec;
    // The log's size before this run. Reading from here keeps the "listening on" line of an
    // earlier run, with its old port, from being taken for this one's.
    const std::uintmax_t from = fs::exists(s_->log) ? fs::file_size(s_->log, ec) : 0;

    // Output goes to a file, never a pipe: a pipe nobody drains would one day stop the server mid-write.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    const std::string startArg = s_->start.string();
    std::vector<std::string> args = {s_->program, "--start-folder", startArg, "--port", "0", "--host", "127.0.0.1"};
    args.insert(args.end(), more.begin(), more.end());
    // The pointers lead into the strings of args, which must not change until the spawn; the list
    // ends with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, s_->program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) throw std::runtime_error("cannot start " + s_->program + ": " + std::strerror(rc));
    s_->pid = pid;

    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFrom(s_->log, from);
        constexpr std::string_view kListening = "listening on ";
        if (const auto at = text.find(kListening); at != std::string::npos) {
            const auto digits = at + kListening.size();
            const auto end = text.find_first_not_of("0123456789", digits);
            // The number counts only once another character follows it. The log may be read in
            // mid-write, when "listening on 80" could be the beginning of "listening on 8080"; the
            // next round then reads it whole.
            if (end != std::string::npos && end > digits) {
                s_->port = std::stoi(text.substr(digits, end - digits));
                return;
            }
        }
        int status = 0;
        // With WNOHANG waitpid gives 0 at once while the child lives, and its pid when it has
        // ended and is now reaped.
        if (waitpid(s_->pid, &status, WNOHANG) == s_->pid) {
            s_->pid = -1;
            throw std::runtime_error("the server ended before it listened:\n" + text);
        }
        std::this_thread::sleep_for(20ms);
    }
    kill();
    throw std::runtime_error("the server did not listen within 3 minutes:\n" + readFrom(s_->log, from));
}

void ServerProcess::kill() {
    if (s_->pid <= 0) return;
    ::kill(s_->pid, SIGKILL);
    int status = 0;
    // Waits without a limit, as SIGKILL cannot be caught or ignored; without the wait the child
    // would remain a zombie.
    waitpid(s_->pid, &status, 0);
    s_->pid = -1;
    s_->port = 0;
}

// True when the server ended on SIGTERM within 30 seconds or none was running, false when it had
// to be killed.
bool ServerProcess::stop() {
    if (s_->pid <= 0) return true;
    ::kill(s_->pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(s_->pid, &status, WNOHANG) == s_->pid) {
            s_->pid = -1;
            s_->port = 0;
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    kill();  // a server that will not stop is no use to the next test either
    return false;
}

bool ServerProcess::running() const {
    if (s_->pid <= 0) return false;
    int status = 0;
    if (waitpid(s_->pid, &status, WNOHANG) == s_->pid) {
        // State is reached through a pointer, so this const method can still record the end it has
        // just found.
        s_->pid = -1;
        s_->port = 0;
        return false;
    }
    return true;
}

int ServerProcess::pid() const {
    return s_->pid;
}

// 0 until start() has read a port and again once the server's end is noticed. A restart may bring
// another port, so ask again after each start().
int ServerProcess::port() const {
    return s_->port;
}

std::string ServerProcess::user() const {
    return std::string(kDefaultAdminUserName);
}

std::string ServerProcess::password() const {
    return s_->password;
}

std::string ServerProcess::startFolder() const {
    return s_->start.string();
}

std::unique_ptr<db::Connection> ServerProcess::connect() const {
    if (s_->engine == "sqlite") {
        db::SqliteOptions o;
        // The server makes this file on its first start, so a sqlite test calls start() before
        // connect(). The postgres database exists from the constructor on.
        o.create = false;
        return db::openSqlite((s_->files() / "Data" / "Demo.db").string(), o);
    }
    db::PostgresParams p;
    p.host = env("PGHOST");
    p.port = env("PGPORT");
    p.user = env("PGUSER");
    p.database = s_->pgDatabase;
    p.applicationName = "vw-soak-check";
    return db::openPostgres(p);
}

}  // namespace soak
