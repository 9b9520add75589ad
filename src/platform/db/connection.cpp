/*
 * Finds and replaces the "?" placeholders of SQL text, and runs statements under a transaction
 * guard. Both rewriting functions rely on one scanner, so they agree on what a placeholder is. A
 * Transaction not committed rolls back in its destructor, which runBatch uses to leave early on an
 * error.
 */
#include "platform/db/connection.h"

#include <strings.h>

namespace db {

// Offsets of each "?" outside quotes and comments, in rising order. An unclosed quote or comment
// runs to the end of the text, and a "?" inside it is not counted.
std::vector<std::size_t> placeholderPositions(std::string_view sql) {
    std::vector<std::size_t> out;
    std::size_t i = 0, n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            char q = c;
            ++i;
            while (i < n) {
                if (sql[i] == q) {
                    // A doubled quote is a literal quote and does not end the string: in 'it''s ?'
                    // the "?" is still text.
                    if (i + 1 < n && sql[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(sql[i] == '*' && sql[i + 1] == '/')) ++i;
            i += 2;
        } else {
            if (c == '?') out.push_back(i);
            ++i;
        }
    }
    return out;
}

// "a = ? AND b = ?" becomes "a = $1 AND b = $2". The offsets refer to the original text, so the
// result is built separately.
std::string numberPlaceholders(std::string_view sql) {
    auto pos = placeholderPositions(sql);
    if (pos.empty()) return std::string(sql);
    std::string out;
    out.reserve(sql.size() + pos.size() * 2);
    std::size_t last = 0;
    for (std::size_t k = 0; k < pos.size(); ++k) {
        out.append(sql.substr(last, pos[k] - last));
        out += '$';
        out += std::to_string(k + 1);
        last = pos[k] + 1;
    }
    out.append(sql.substr(last));
    return out;
}

std::string renderStatement(std::string_view sql, std::span<const Variant> params) {
    auto pos = placeholderPositions(sql);
    std::string out;
    std::size_t last = 0;
    for (std::size_t k = 0; k < pos.size(); ++k) {
        out.append(sql.substr(last, pos[k] - last));
        // Too few values leave the "?" standing; surplus values are ignored. Inserted text is not
        // scanned again, so a "?" inside a value stays as it is.
        out += k < params.size() ? params[k].toSqlLiteral() : "?";
        last = pos[k] + 1;
    }
    out.append(sql.substr(last));
    return out;
}

// No row gives a default Variant, the same as a first cell holding that value.
Variant Connection::scalar(std::string_view sql, std::span<const Variant> params) {
    Recordset rs = query(sql, params);
    if (rs.empty() || rs.columnCount() == 0) return Variant();
    return rs.value(0, 0);
}

// Lengths are compared first, because strncasecmp alone would accept a longer name with the same
// beginning.
bool Connection::tableExists(std::string_view table) {
    for (auto& t : tables())
        if (t.size() == table.size() && strncasecmp(t.data(), table.data(), t.size()) == 0) return true;
    return false;
}

bool Connection::fieldExists(std::string_view table, std::string_view field) {
    for (auto& c : columns(table))
        if (c.name.size() == field.size() && strncasecmp(c.name.data(), field.data(), field.size()) == 0) return true;
    return false;
}

void Connection::fail(const std::string& message) {
    lastError_ = message;
    throw Error(message);
}

namespace {

TransactionEvents& transactionEvents() {
    static TransactionEvents events;
    return events;
}

}  // namespace

void setTransactionEvents(TransactionEvents events) {
    transactionEvents() = std::move(events);
}

void Transaction::reportBegun() {
    if (transactionEvents().begun) transactionEvents().begun();
}

Transaction::~Transaction() {
    if (!done_) {
        // An exception leaving a destructor would end the program, so it is swallowed;
        // ended(false) is still reported.
        try {
            conn_.rollback();
        } catch (...) {
            // A rollback after a lost connection has nothing left to undo.
        }
        if (transactionEvents().ended) transactionEvents().ended(false);
    }
}

void Transaction::commit() {
    conn_.commit();
    // Set only after the commit succeeded: if that throws, the destructor still rolls back.
    done_ = true;
    if (transactionEvents().ended) transactionEvents().ended(true);
}

BatchResult runBatch(Connection& conn, std::span<const Statement> statements, bool inTransaction) {
    BatchResult result;
    std::unique_ptr<Transaction> tx;
    try {
        if (inTransaction) tx = std::make_unique<Transaction>(conn);
    } catch (const Error& e) {
        result.ok = false;
        result.error = e.what();
        return result;
    }
    for (std::size_t i = 0; i < statements.size(); ++i) {
        try {
            conn.exec(statements[i]);
        } catch (const Error& e) {
            result.ok = false;
            result.failedIndex = i;
            result.error = e.what();
            return result;  // the guard rolls back
        }
    }
    if (tx) {
        try {
            tx->commit();
        } catch (const Error& e) {
            result.ok = false;
            // One past the last index tells a failed commit from a failed statement: of three
            // statements, the second failing gives 1, the commit 3.
            result.failedIndex = statements.size();
            result.error = e.what();
        }
    }
    return result;
}

}  // namespace db
