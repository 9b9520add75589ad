#include "support/test_db.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>

namespace testsupport {

namespace {

std::string uniqueSuffix() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    return std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
}

db::PostgresParams pgParams() {
    // Empty fields leave libpq to the PG* environment variables.
    db::PostgresParams p;
    return p;
}

// Templates are made once per process and engine; the mutex keeps two threads of one test from
// making the same one twice.
std::mutex templatesMutex;

// SQLite templates live in the temporary folder until the process ends.
class SqliteTemplates {
public:
    ~SqliteTemplates() {
        std::error_code ec;
        for (auto& [key, file] : files_) std::filesystem::remove(file, ec);
    }
    std::string get(const DatabaseSeed& seed) {
        std::lock_guard lock(templatesMutex);
        auto found = files_.find(seed.key);
        if (found != files_.end()) return found->second;
        std::string file = (std::filesystem::temp_directory_path() / ("vw_tpl_" + uniqueSuffix() + ".db")).string();
        {
            auto conn = db::openSqlite(file);
            seed.build(*conn);
            // The copies take the file alone: everything written goes into it first.
            conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        files_[seed.key] = file;
        return file;
    }

private:
    std::map<std::string, std::string> files_;
};

SqliteTemplates& sqliteTemplates() {
    static SqliteTemplates templates;
    return templates;
}

// A database name of the key's letters and digits.
std::string pgTemplateName(const std::string& key) {
    std::string name = "vw_tpl_";
    for (char c : key) name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    return name.substr(0, 63);
}

// The template database of a seed on the server, made by the first process that needs it: others
// wait on an advisory lock meanwhile, and a template is published under its name only when whole, so
// a run killed half-way leaves nothing another run would copy.
std::string pgTemplate(const DatabaseSeed& seed) {
    static std::map<std::string, std::string> known;
    std::lock_guard lock(templatesMutex);
    auto found = known.find(seed.key);
    if (found != known.end()) return found->second;
    const std::string name = pgTemplateName(seed.key);
    auto admin = db::openPostgres(pgParams());
    admin->scalar("SELECT pg_advisory_lock(hashtext(?))", {name});
    try {
        if (admin->scalar("SELECT COUNT(*) FROM pg_database WHERE datname = ?", {name}).toInt() == 0) {
            const std::string building = "vw_building_" + uniqueSuffix();
            admin->exec("CREATE DATABASE " + building);
            {
                db::PostgresParams p = pgParams();
                p.database = building;
                auto conn = db::openPostgres(p);
                seed.build(*conn);
            }
            admin->exec("ALTER DATABASE " + building + " RENAME TO " + name);
        }
    } catch (...) {
        admin->scalar("SELECT pg_advisory_unlock(hashtext(?))", {name});
        throw;
    }
    admin->scalar("SELECT pg_advisory_unlock(hashtext(?))", {name});
    known[seed.key] = name;
    return name;
}

}  // namespace

bool postgresAvailable() {
    const char* host = std::getenv("PGHOST");
    return host && *host;
}

std::vector<std::string> testEngines() {
    std::vector<std::string> out{"sqlite"};
    if (postgresAvailable()) out.push_back("postgres");
    return out;
}

TestDatabase::TestDatabase(const std::string& engine) : engine_(engine) {
    if (engine == "sqlite") {
        location_ = (std::filesystem::temp_directory_path() / ("vw_test_" + uniqueSuffix() + ".db")).string();
        conn_ = db::openSqlite(location_);
    } else {
        conn_ = db::openPostgres(pgParams());
        location_ = "t_" + uniqueSuffix();
        conn_->exec("CREATE SCHEMA " + location_);
        conn_->exec("SET search_path TO " + location_);
    }
}

TestDatabase::TestDatabase(const std::string& engine, const DatabaseSeed& seed) : engine_(engine) {
    if (engine == "sqlite") {
        const std::string from = sqliteTemplates().get(seed);
        location_ = (std::filesystem::temp_directory_path() / ("vw_test_" + uniqueSuffix() + ".db")).string();
        std::filesystem::copy_file(from, location_);
    } else {
        const std::string from = pgTemplate(seed);
        location_ = "t_" + uniqueSuffix();
        // FILE_COPY copies the template's files as they are, where the default strategy logs every page.
        db::openPostgres(pgParams())
            ->exec("CREATE DATABASE " + location_ + " TEMPLATE " + from + " STRATEGY FILE_COPY");
        ownDatabase_ = true;
    }
    conn_ = openHere();
}

TestDatabase::~TestDatabase() {
    if (engine_ == "sqlite") {
        conn_.reset();
        std::error_code ec;
        for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(location_ + ext, ec);
    } else if (ownDatabase_) {
        conn_.reset();
        try {
            // Connections a test left open (a session's) are ended with the database.
            db::openPostgres(pgParams())->exec("DROP DATABASE " + location_ + " WITH (FORCE)");
        } catch (...) {
        }
    } else {
        try {
            if (conn_->inTransaction()) conn_->rollback();
            conn_->exec("DROP SCHEMA " + location_ + " CASCADE");
        } catch (...) {
        }
    }
}

std::unique_ptr<db::Connection> TestDatabase::openHere() const {
    if (engine_ == "sqlite") return db::openSqlite(location_);
    db::PostgresParams p = pgParams();
    if (ownDatabase_) {
        p.database = location_;
        return db::openPostgres(p);
    }
    auto c = db::openPostgres(p);
    c->exec("SET search_path TO " + location_);
    return c;
}

std::unique_ptr<db::Connection> TestDatabase::openAnother() const {
    return openHere();
}

TempDir::TempDir() {
    path_ = std::filesystem::temp_directory_path() / ("vw_tmp_" + uniqueSuffix());
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
