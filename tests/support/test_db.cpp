#include "support/test_db.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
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

TestDatabase::~TestDatabase() {
    if (engine_ == "sqlite") {
        conn_.reset();
        std::error_code ec;
        for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(location_ + ext, ec);
    } else {
        try {
            if (conn_->inTransaction()) conn_->rollback();
            conn_->exec("DROP SCHEMA " + location_ + " CASCADE");
        } catch (...) {
        }
    }
}

std::unique_ptr<db::Connection> TestDatabase::openAnother() const {
    if (engine_ == "sqlite") return db::openSqlite(location_);
    auto c = db::openPostgres(pgParams());
    c->exec("SET search_path TO " + location_);
    return c;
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
