#pragma once

// An accounting database as the posting writes into it: a file with the two journal tables, and its
// entries read back in the order they were written.

#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/currency.h"

namespace testsupport {

// A new accounting file at path with empty Journals_1 (entry headers) and Journals_2 (entry lines).
inline std::unique_ptr<db::Connection> makeAccountsFile(const std::string& path) {
    std::unique_ptr<db::Connection> accounts = db::openSqlite(path);
    accounts->exec(
        "CREATE TABLE Journals_1 (Firm_id INTEGER, Year_id INTEGER, Period_id INTEGER, Journal_id INTEGER, "
        "Journal_date DATETIME, Notes TEXT, Curr_id INTEGER, Factor NUMERIC, FDebits NUMERIC, FCredits NUMERIC, "
        "Debits NUMERIC, Credits NUMERIC, DCount INTEGER, CCount INTEGER, Posted INTEGER, User_id INTEGER, "
        "User_date DATETIME)");
    accounts->exec(
        "CREATE TABLE Journals_2 (Firm_id INTEGER, Year_id INTEGER, Period_id INTEGER, Journal_id INTEGER, "
        "Journal_date DATETIME, Acc_id REAL, Curr_id INTEGER, FDebits NUMERIC, FCredits NUMERIC, Debits NUMERIC, "
        "Credits NUMERIC, Cost_id INTEGER, Acc_2 REAL)");
    return accounts;
}

// Each entry of the accounting file (of one firm, when firm is above 0) as "notes: debit account ->
// credit account amount", by Journal_id; an entry's debit line is written first.
inline std::vector<std::string> journalEntries(db::Connection& accounts, int firm = 0) {
    std::vector<std::string> out;
    const db::Recordset rs = accounts.query(
        "SELECT Firm_id, Year_id, Journal_id, Notes, Debits FROM Journals_1 WHERE ? = 0 OR Firm_id = ? "
        "ORDER BY Journal_id",
        {firm, firm});
    for (const auto& r : rs.rows()) {
        const db::Recordset lines = accounts.query(
            "SELECT Acc_id FROM Journals_2 WHERE Firm_id = ? AND Year_id = ? AND Journal_id = ? ORDER BY rowid",
            {r[0], r[1], r[2]});
        std::string text = r[3].toString() + ":";
        for (const auto& line : lines.rows()) text += (text.back() == ':' ? " " : " -> ") + line[0].toString();
        out.push_back(text + " " + r[4].toCurrency().toString());
    }
    return out;
}

}  // namespace testsupport
