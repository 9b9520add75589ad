#pragma once

// Every row of every table kept in memory, to put a database back as it was after a write that
// succeeded: a fault test runs one write many times over the same data, and the write itself (a
// closing, a voucher numbered from the table's largest) would not run the same way twice.

#include <map>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace faulttest {

class RestorePoint {
public:
    explicit RestorePoint(db::Connection& conn) : conn_(conn) { take(); }

    void take() {
        tables_.clear();
        for (const std::string& table : conn_.tables()) {
            db::Recordset rs = conn_.query("SELECT * FROM " + quoted(table));
            tables_[table] = std::move(rs);
        }
    }

    // Empties every table and writes the kept rows back, in one transaction.
    void restore() {
        db::Transaction tx(conn_);
        for (const std::string& table : conn_.tables()) {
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

    db::Connection& conn_;
    std::map<std::string, db::Recordset> tables_;
};

}  // namespace faulttest
