#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace testsupport {

// The engines the database tests run on: "sqlite" always, "postgres" when the environment names
// a server (PGHOST).
std::vector<std::string> testEngines();
bool postgresAvailable();

// A fresh, empty database of its own on one engine, removed again when the object goes.
class TestDatabase {
public:
    explicit TestDatabase(const std::string& engine);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    db::Connection& conn() { return *conn_; }
    // Another connection to the same database (for concurrency tests).
    std::unique_ptr<db::Connection> openAnother() const;
    const std::string& engine() const { return engine_; }
    // SQLite: the file; PostgreSQL: the schema that holds the tables.
    const std::string& location() const { return location_; }

private:
    std::string engine_;
    std::string location_;
    std::unique_ptr<db::Connection> conn_;
};

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport

// Instantiates a value-parameterized suite over testEngines().
#define VW_INSTANTIATE_ENGINES(Suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(testsupport::testEngines()), \
                             [](const auto& info) { return info.param; })
