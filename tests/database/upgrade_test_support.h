#pragma once

// Fixtures of the schema upgrade tests: a company database of its own on each engine, reached
// through the connection wrapper the upgrade works on, with the daily log caught in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "database/schema.h"
#include "database/upgrade_runner.h"
#include "foundation/ado_connection.h"
#include "foundation/trace_log.h"
#include "support/test_db.h"

namespace upgradetest {

// The daily log lines of the calling thread while the object lives.
class LogCapture {
public:
    LogCapture() {
        previous_ = SetThreadDailyLogWriter([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { SetThreadDailyLogWriter(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::size_t count(std::string_view part) const {
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    std::string all() const {
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }

    std::vector<std::string> lines;

private:
    DailyLogWriter previous_;
};

class RecordingProgress : public TUpgradeProgress {
public:
    void Show() override {
        ++shows;
        showing = true;
    }
    void Free() override {
        ++frees;
        showing = false;
    }
    void SetRange(int m) override {
        max = m;
        position = 0;
    }
    void StepIt() override { ++position; }

    int shows = 0, frees = 0, max = -1, position = 0;
    bool showing = false;
};

class UpgradeDbTest : public ::testing::TestWithParam<std::string> {
protected:
    UpgradeDbTest() : tdb_(GetParam()), conn(tdb_.conn()) {}

    db::Connection& sql() { return tdb_.conn(); }
    db::Variant scalar(const std::string& query, const db::Params& params = {}) { return sql().scalar(query, params); }
    long long count(const std::string& table, const std::string& where = "", const db::Params& params = {}) {
        return scalar("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where), params).toInt();
    }
    bool hasColumn(const std::string& table, const std::string& column) { return sql().fieldExists(table, column); }
    bool hasTable(const std::string& table) { return sql().tableExists(table); }

    // A new database at the current version.
    void createCurrent() {
        createCompanySchema(sql());
        conn.SaveSetting(1, "Version", "4.0.171");
    }
    void setVersion(const std::string& version) {
        sql().exec("UPDATE Settings SET Setting_value = ? WHERE Setting_id = 1", {version});
    }
    std::string storedVersion() { return scalar("SELECT Setting_value FROM Settings WHERE Setting_id = 1").toString(); }

    // Every table and column with its type, for comparing a database before and after.
    std::set<std::string> schemaSnapshot() {
        std::set<std::string> out;
        for (const auto& t : sql().tables())
            for (const auto& c : sql().columns(t))
                out.insert(t + "." + c.name + ":" + db::columnTypeName(c.type) + "(" + std::to_string(c.size) + ")");
        return out;
    }

    testsupport::TestDatabase tdb_;
    Tx11AdoConnection conn;
    LogCapture log;
};

}  // namespace upgradetest
