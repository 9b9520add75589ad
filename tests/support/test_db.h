#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace testsupport {

// The engines the database tests run on: "sqlite" always, "postgres" when the environment names
// a server (PGHOST).
std::vector<std::string> testEngines();
bool postgresAvailable();

// What a test database starts with: the statements that build it, run once per process and engine
// into a template that every later database of the same key copies. The key names the content:
// two seeds with one key must build the same database.
struct DatabaseSeed {
    std::string key;
    std::function<void(db::Connection&)> build;
};

// A fresh database of its own on one engine, removed again when the object goes: empty, or a copy
// of a seed's template. On SQLite the copy is the template's file; on PostgreSQL a database made
// from the template database, which costs the server a fraction of running the statements again.
class TestDatabase {
public:
    explicit TestDatabase(const std::string& engine);
    TestDatabase(const std::string& engine, const DatabaseSeed& seed);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    db::Connection& conn() { return *conn_; }
    // Another connection to the same database (for concurrency tests).
    std::unique_ptr<db::Connection> openAnother() const;
    const std::string& engine() const { return engine_; }
    // SQLite: the file; PostgreSQL: the schema that holds the tables (of an empty database) or the
    // database (of a seeded one).
    const std::string& location() const { return location_; }

private:
    std::unique_ptr<db::Connection> openHere() const;

    std::string engine_;
    std::string location_;
    bool ownDatabase_ = false;  // PostgreSQL: location_ is a database of its own, not a schema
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
