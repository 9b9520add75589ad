#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dialect.h"
#include "platform/db/recordset.h"
#include "platform/db/variant.h"

namespace db {

// Any failure of the database layer: a statement the engine refused, a lost connection.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Params = std::vector<Variant>;

// One statement with its bound values.
struct Statement {
    std::string sql;
    Params params;
};

// The statement with its values written out as SQL literals, for logs and the change journal.
std::string renderStatement(std::string_view sql, std::span<const Variant> params);
inline std::string renderStatement(const Statement& s) {
    return renderStatement(s.sql, s.params);
}

// Positions of the "?" placeholders outside quoted texts, quoted names and comments.
std::vector<std::size_t> placeholderPositions(std::string_view sql);
// "?" placeholders renumbered to "$1", "$2"... for the server engine.
std::string numberPlaceholders(std::string_view sql);

class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    virtual ~Connection() = default;

    // Expires when this object goes: whoever keeps a plain reference to a connection that someone
    // else owns asks it before each use.
    std::weak_ptr<const void> lifetime() const { return alive_; }

    virtual Engine engine() const = 0;
    Dialect dialect() const { return Dialect(engine()); }
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Runs a statement and returns the number of rows it changed. Throws Error.
    virtual std::int64_t exec(std::string_view sql, std::span<const Variant> params = {}) = 0;
    std::int64_t exec(std::string_view sql, std::initializer_list<Variant> params) {
        return exec(sql, std::span<const Variant>(params.begin(), params.size()));
    }
    std::int64_t exec(const Statement& s) { return exec(s.sql, s.params); }
    // Runs a query and returns its rows. Throws Error.
    virtual Recordset query(std::string_view sql, std::span<const Variant> params = {}) = 0;
    Recordset query(std::string_view sql, std::initializer_list<Variant> params) {
        return query(sql, std::span<const Variant>(params.begin(), params.size()));
    }
    // The first column of the first row; null when there is no row. Throws Error.
    Variant scalar(std::string_view sql, std::span<const Variant> params = {});
    Variant scalar(std::string_view sql, std::initializer_list<Variant> params) {
        return scalar(sql, std::span<const Variant>(params.begin(), params.size()));
    }

    virtual void begin() = 0;
    // Begins a transaction unless the engine makes this writer wait longer than `wait` for its turn
    // (the file engine's writers take turns); false then, with nothing begun and nothing said to the
    // user. Engines whose writers do not queue begin at once.
    virtual bool tryBegin(std::chrono::milliseconds wait) {
        (void)wait;
        begin();
        return true;
    }
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // The text of the last error this connection met; kept until the next error.
    const std::string& lastError() const { return lastError_; }

    // Schema lists. Names are compared without regard to case; system tables are left out.
    virtual std::vector<std::string> tables() = 0;
    virtual std::vector<ColumnInfo> columns(std::string_view table) = 0;
    bool tableExists(std::string_view table);
    bool fieldExists(std::string_view table, std::string_view field);

protected:
    [[noreturn]] void fail(const std::string& message);
    std::string lastError_;

private:
    std::shared_ptr<const void> alive_ = std::make_shared<const int>(0);
};

// Whoever keeps a record of what a thread's units of work wrote (the change journal) hears how each
// Transaction of that thread ends, so that nothing it recorded of a rolled-back one stands as done.
// `begun` comes once the transaction is open; `ended` once it is committed, or once it is rolled back
// (on scope exit, after a failed commit, or by a server that lost the connection). Process-wide; the
// functions run on the thread of the transaction and must not throw.
struct TransactionEvents {
    std::function<void()> begun;
    std::function<void(bool committed)> ended;
};
void setTransactionEvents(TransactionEvents events);

// Rolls back on scope exit unless committed.
class Transaction {
public:
    explicit Transaction(Connection& conn) : conn_(conn) {
        conn_.begin();
        reportBegun();
    }
    // With a patience, a transaction begun when the writer's turn comes within it, none otherwise;
    // without one, begun as the constructor begins it.
    static std::optional<Transaction> begin(Connection& conn, std::optional<std::chrono::milliseconds> patience) {
        if (!patience) return std::optional<Transaction>(std::in_place, conn);
        if (!conn.tryBegin(*patience)) return std::nullopt;
        return std::optional<Transaction>(std::in_place, conn, Begun{});
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

    struct Begun {};
    Transaction(Connection& conn, Begun) : conn_(conn) { reportBegun(); }

private:
    static void reportBegun();
    Connection& conn_;
    bool done_ = false;
};

struct BatchResult {
    bool ok = true;
    std::size_t failedIndex = 0;  // the statement that failed, when !ok
    std::string error;
};

// Runs statements in order and stops at the first failure. Inside a transaction the whole batch
// is rolled back on a failure; without one, the statements before the failure stay done.
BatchResult runBatch(Connection& conn, std::span<const Statement> statements, bool inTransaction);

struct SqliteOptions {
    int busyTimeoutMs = 10000;
    bool create = true;
    bool readOnly = false;
};

// Connection parameters of the server engine, passed to the client library as parameters.
struct PostgresParams {
    std::string host;  // a host name, an address or a socket folder
    std::string port;
    std::string user;
    std::string password;
    std::string database;
    std::string applicationName = "VireltanWeb";
    int connectTimeoutSeconds = 10;
};

std::unique_ptr<Connection> openSqlite(const std::string& path, const SqliteOptions& options = {});
std::unique_ptr<Connection> openPostgres(const PostgresParams& params);
// How many connections of this process have the SQLite file open now.
std::size_t openSqliteConnections(const std::string& path);
// How many connections of this process wait to begin a transaction on the SQLite file now.
std::size_t sqliteWritersWaiting(const std::string& path);

// A scalar SQL function made available on every SQLite connection opened after it is
// registered (the server engine gets the same functions as SQL code).
using ScalarFunction = std::function<Variant(std::span<const Variant>)>;
void registerSqliteFunction(const std::string& name, int argCount, ScalarFunction fn);

}  // namespace db
