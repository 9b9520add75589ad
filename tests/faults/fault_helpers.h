#pragma once

// What the fault tests of the cash and check-out writes share besides the runner: a copy of the
// whole database to start each case from, and a session's operation run as a click runs it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fault_runner.h"
#include "platform/db/connection.h"
#include "platform/web/user_error.h"
#include "session/session_test_fixture.h"

namespace faulttest {

// The business day of the cash fixture's clock, on which the cash faults' vouchers and transfers fall.
inline constexpr int kDate = 20240701;

// Runs fn on the session as a click's handler does: a refusal or failure is what the error box
// says. Another exception would reach the user as a bare error, without saying what was not done.
inline Outcome attempt(sessiontest::SessionHost& s, const std::function<void()>& fn) {
    Outcome o;
    s.run([&] {
        try {
            fn();
            o.ok = true;
        } catch (const web::UserError& e) {
            o.told = e.english();
        } catch (const std::exception& e) {
            o.told = e.what();
            ADD_FAILURE() << "a failure reached the user without its explanation: " << e.what();
        }
    });
    return o;
}

// The writes here hold all their statements in one transaction: each fault must be a failure told,
// none a success that went on without its statement nor one found after the commit.
inline void expectEveryFaultFails(const FaultReport& r) {
    // VW_FAULT_STATS=1 prints how many statements each write ran, to see what a change costs.
    if (std::getenv("VW_FAULT_STATS"))
        std::printf("[ faults ] %lld statements, %d failures told\n", static_cast<long long>(r.statements), r.failures);
    EXPECT_EQ(r.survived, 0);
    EXPECT_EQ(r.late, 0);
    EXPECT_EQ(r.failures, r.statements);
}

// Every row of every table kept in memory, to put a database back as it was after a write that
// succeeded: a fault test runs one write many times over the same data, and the write itself (a
// closing, a voucher numbered from the table's largest) would not run the same way twice.
class RestorePoint {
public:
    explicit RestorePoint(db::Connection& conn) : conn_(conn) { take(); }
    // Only the tables named (lower case), for a test that restores often and knows what its write touches.
    RestorePoint(db::Connection& conn, std::set<std::string> only) : conn_(conn), only_(std::move(only)) { take(); }

    void take() {
        tables_.clear();
        for (const std::string& table : conn_.tables()) {
            if (!kept(table)) continue;
            db::Recordset rs = conn_.query("SELECT * FROM " + quoted(table));
            tables_[table] = std::move(rs);
        }
    }

    // Empties every table and writes the kept rows back, in one transaction.
    void restore() {
        db::Transaction tx(conn_);
        for (const std::string& table : conn_.tables()) {
            if (!kept(table)) continue;
            conn_.exec("DELETE FROM " + quoted(table));
            const auto kept = tables_.find(table);
            if (kept == tables_.end() || kept->second.empty()) continue;
            const db::Recordset& rs = kept->second;
            std::string names, marks;
            for (const db::ColumnInfo& c : rs.columns()) {
                names += (names.empty() ? "" : ", ") + quoted(c.name);
                marks += marks.empty() ? "?" : ", ?";
            }
            const std::string sql = "INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ")";
            for (const auto& row : rs.rows()) conn_.exec(sql, db::Params(row.begin(), row.end()));
        }
        tx.commit();
    }

private:
    // Names as the engine lists them, some of which are not plain words.
    static std::string quoted(const std::string& name) { return '"' + name + '"'; }
    bool kept(std::string table) const {
        for (char& ch : table) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return only_.empty() || only_.count(table) > 0;
    }

    db::Connection& conn_;
    std::set<std::string> only_;
    std::map<std::string, db::Recordset> tables_;
};

}  // namespace faulttest
