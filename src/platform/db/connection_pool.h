#pragma once

// Server connections shared by the sessions of the process. A session holds a server connection only
// while it works (a statement, a unit of work, a data set being filled) and gives it back to its data
// source's pool afterwards, so the server sees at most the pool's size however many browsers are
// logged in. That is safe because nothing of a session stays behind on a connection between two pieces
// of work: data sets are read into memory whole, the texts a connection keeps prepared carry no values,
// no cursor outlives its statement and no SET is sent; the temporary tables of the schema upgrade live
// inside one event.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

namespace db {

// A statement could not reach the server: its connection broke and no new one could be made, or it
// broke inside a unit of work, which the server has rolled back.
class ConnectionLost : public Error {
public:
    using Error::Error;
};

// Every connection of the pool stayed in use for the whole wait.
class PoolBusy : public Error {
public:
    using Error::Error;
};

// True when a server's refusal of a new connection says that its own limit of connections (for the
// server, a database or a role) is reached: the server is busy, not broken, and the try may be repeated.
bool ServerConnectionLimitReached(std::string_view message);

struct PoolOptions {
    std::size_t maxSize = 20;
    std::chrono::milliseconds wait = std::chrono::seconds(15);
};

class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<Connection>()>;

    explicit ConnectionPool(Factory factory, PoolOptions options = {});
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // An idle connection; else a new one while fewer than maxSize are open; else the first one given
    // back within the wait. Throws PoolBusy when the wait runs out, and the factory's error when a
    // new connection cannot be made.
    std::unique_ptr<Connection> acquire();
    // Takes a connection back. A broken one, or one still inside a transaction, is closed instead.
    void release(std::unique_ptr<Connection> conn);
    // Closes the idle connections: once one broke, the others to the same server are suspect (a
    // restart of the server ends them all).
    void dropIdle();

    // From now on nobody waits for a connection given back: an idle one is still lent (what runs may
    // finish), else acquire() throws PoolBusy at once. A stopping server must not keep its sessions
    // queued for the whole wait.
    void stopWaiting();

    // A smaller size takes effect as connections come back.
    void setOptions(const PoolOptions& options);
    PoolOptions options() const;

    struct Counts {
        std::size_t open = 0;  // idle, lent and being opened
        std::size_t idle = 0;
        std::size_t peak = 0;  // the most open at once
    };
    Counts counts() const;

private:
    Factory factory_;
    mutable std::mutex mu_;
    std::condition_variable freed_;
    PoolOptions options_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
    std::size_t peak_ = 0;
    bool stopping_ = false;
};

// The process's pool of the server database these parameters name. It lives while a connection made
// on it does; the options of the latest call apply. A new connection the server refuses for its
// connection limit is PoolBusy.
std::shared_ptr<ConnectionPool> serverPool(const PostgresParams& params, const PoolOptions& options);
// stopWaiting() on every pool serverPool() made that still lives.
void stopServerPoolWaits();

// A session's connection on a pool: it takes a server connection for a statement and keeps it until
// release(), or, inside a unit of work, until the work ends. A statement outside a unit of work whose
// connection turns out broken runs once more on a new one; an error of the statement itself is never
// repeated.
class PooledConnection final : public Connection {
public:
    // Takes a connection once and gives it back, so that a server that cannot be reached, or that
    // refuses the login, fails here.
    explicit PooledConnection(std::shared_ptr<ConnectionPool> pool);
    ~PooledConnection() override;

    using Connection::exec;
    using Connection::query;

    Engine engine() const override { return engine_; }
    // Open until close(), whether or not it holds a server connection at the moment.
    bool isOpen() const override { return !closed_; }
    void close() override;

    std::int64_t exec(std::string_view sql, std::span<const Variant> params = {}) override;
    Recordset query(std::string_view sql, std::span<const Variant> params = {}) override;
    void begin() override;
    bool tryBegin(std::chrono::milliseconds wait) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return inTx_; }
    std::vector<std::string> tables() override;
    std::vector<ColumnInfo> columns(std::string_view table) override;

    // Gives the server connection back unless a unit of work holds it.
    void release();
    // Rolls back a unit of work still open and gives the server connection back. True when there was
    // one. Never throws.
    bool reset() noexcept;
    bool holdsConnection() const { return lease_ != nullptr; }
    ConnectionPool& pool() const { return *pool_; }
    // How many statements since the last release() or reset() found the server away or the pool
    // busy. Once one has, the others of that piece of work fail at once, without waiting for the
    // pool or the server again: a handler that goes on after the first failure must not keep its
    // user waiting once per statement.
    int unavailableCount() const { return unavailable_; }

    // Runs before a ConnectionLost or PoolBusy leaves a statement, and may throw an exception of its
    // own in its place (a session tells its user in the user's language and ends the event).
    std::function<void(const Error&)> onUnavailable;

private:
    template <class F>
    auto run(F&& fn) -> decltype(fn(std::declval<Connection&>()));
    void take();
    void dropBroken();
    template <class E>
    [[noreturn]] void unavailable(const E& error);

    std::shared_ptr<ConnectionPool> pool_;
    std::unique_ptr<Connection> lease_;
    Engine engine_ = Engine::Server;
    bool inTx_ = false;
    bool closed_ = false;
    int unavailable_ = 0;
    bool busy_ = false;  // the last of them was a busy pool, not a server away
};

}  // namespace db
