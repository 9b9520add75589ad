/*
 * Lends a limited number of server connections to many sessions and hides from a session that the
 * connection under it may change. PooledConnection passes its statements through run(), which
 * takes a lease from the ConnectionPool when it holds none and replaces one that broke; the lease
 * stays until release() or reset() hands it back. The pool's list and counters are guarded by mu_,
 * and open_ includes connections still being opened, so these count against the limit while a
 * connect runs unlocked. serverPool() finds the pool for a set of parameters in a map with its own
 * mutex, which is taken first where both are held.
 */
#include "platform/db/connection_pool.h"

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace db {

ConnectionPool::ConnectionPool(Factory factory, PoolOptions options) : factory_(std::move(factory)), options_(options) {
    // With a size of zero acquire() could never open anything, so at least one connection is
    // allowed.
    if (options_.maxSize == 0) options_.maxSize = 1;
}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<Connection> ConnectionPool::acquire() {
    std::unique_lock lk(mu_);
    // The deadline is fixed once, so a waiter that wakes and finds nothing does not start its wait
    // again.
    const auto deadline = std::chrono::steady_clock::now() + options_.wait;
    for (;;) {
        if (!idle_.empty()) {
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        if (open_ < options_.maxSize) {
            // The slot is reserved before the lock is dropped; otherwise several threads could see
            // the same free slot and open more than maxSize.
            ++open_;
            peak_ = std::max(peak_, open_);
            lk.unlock();
            // Connecting takes a round trip or more; the others must not wait for it.
            try {
                std::unique_ptr<Connection> c = factory_();
                if (!c || !c->isOpen()) throw Error("The connection could not be opened");
                return c;
            } catch (...) {
                // The reserved slot is given back under the lock, and one waiter is woken to try
                // opening a connection in it.
                lk.lock();
                --open_;
                freed_.notify_one();
                throw;
            }
        }
        if (stopping_) throw PoolBusy("The server is stopping");
        // A timeout alone is not enough to give up: a connection or slot may have come free just
        // as the wait ended, and the loop then takes it.
        if (freed_.wait_until(lk, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= options_.maxSize)
            throw PoolBusy("All " + std::to_string(options_.maxSize) +
                           " connections to the database server stayed in use");
    }
}

void ConnectionPool::release(std::unique_ptr<Connection> conn) {
    if (!conn) return;
    const bool reusable = conn->isOpen() && !conn->inTransaction();
    std::unique_ptr<Connection> doomed;
    {
        std::lock_guard lk(mu_);
        // After the size was lowered the surplus goes here: with 8 open and a maxSize of 6, the
        // next two returned are closed, and the third is kept because 6 <= 6.
        if (reusable && open_ <= options_.maxSize) {
            idle_.push_back(std::move(conn));
        } else {
            doomed = std::move(conn);
            --open_;
        }
        // Either branch helps one waiter: it finds an idle connection or room to open one.
        freed_.notify_one();
    }
    // Closing talks to the server: outside the lock.
    doomed.reset();
}

void ConnectionPool::dropIdle() {
    // Declared outside the locked block, so the connections are destroyed after mu_ is released.
    std::vector<std::unique_ptr<Connection>> doomed;
    {
        std::lock_guard lk(mu_);
        doomed.swap(idle_);
        open_ -= doomed.size();
        freed_.notify_all();
    }
}

void ConnectionPool::stopWaiting() {
    std::lock_guard lk(mu_);
    stopping_ = true;
    freed_.notify_all();
}

void ConnectionPool::setOptions(const PoolOptions& options) {
    std::lock_guard lk(mu_);
    options_ = options;
    if (options_.maxSize == 0) options_.maxSize = 1;
    // A larger size may make room for several waiters at once. Those already waiting keep the
    // deadline they started with.
    freed_.notify_all();
}

PoolOptions ConnectionPool::options() const {
    std::lock_guard lk(mu_);
    return options_;
}

ConnectionPool::Counts ConnectionPool::counts() const {
    std::lock_guard lk(mu_);
    return Counts{open_, idle_.size(), peak_};
}

namespace {
struct ServerPools {
    std::mutex mu;
    // Weak, so the map does not keep a pool alive once its last user is gone.
    std::map<std::string, std::weak_ptr<ConnectionPool>> pools;
};
ServerPools& serverPools() {
    static ServerPools pools;
    return pools;
}
}  // namespace

void stopServerPoolWaits() {
    // Strong references are collected under the map's lock and used after it, so no pool's mutex
    // is taken while the map is locked.
    std::vector<std::shared_ptr<ConnectionPool>> live;
    {
        auto& all = serverPools();
        std::lock_guard lk(all.mu);
        for (auto& [key, weak] : all.pools)
            if (auto pool = weak.lock()) live.push_back(std::move(pool));
    }
    for (auto& pool : live) pool->stopWaiting();
}

bool ServerConnectionLimitReached(std::string_view message) {
    // A shift change's logins meet max_connections (or a role's or database's CONNECTION LIMIT) at
    // the server while this pool still has room: the clerk is told the server is busy, never that
    // his connection is wrong.
    for (std::string_view cue : {"too many clients already", "remaining connection slots are reserved",
                                 "too many connections for role", "too many connections for database"})
        if (message.find(cue) != std::string_view::npos) return true;
    // A refusal in any other wording counts as an ordinary connection error.
    return false;
}

std::shared_ptr<ConnectionPool> serverPool(const PostgresParams& params, const PoolOptions& options) {
    auto& all = serverPools();
    auto& mu = all.mu;
    auto& pools = all.pools;
    std::string key;
    for (const std::string* part :
         {&params.host, &params.port, &params.user, &params.password, &params.database, &params.applicationName}) {
        key += *part;
        // The separator keeps the parts apart: host "db1" with port "5" and host "db" with port
        // "15" would otherwise give the same key. As the password is part of the key, a login with
        // a different one never borrows connections opened with this one.
        key += '\0';
    }
    std::lock_guard lk(mu);
    std::erase_if(pools, [](const auto& entry) { return entry.second.expired(); });
    if (std::shared_ptr<ConnectionPool> pool = pools[key].lock()) {
        pool->setOptions(options);
        return pool;
    }
    auto pool = std::make_shared<ConnectionPool>(
        [params] {
            try {
                return openPostgres(params);
            } catch (const PoolBusy&) {
                throw;
            } catch (const Error& e) {
                // The type matters later: take() passes PoolBusy on as it is but turns other
                // errors into ConnectionLost.
                if (ServerConnectionLimitReached(e.what())) throw PoolBusy(e.what());
                throw;
            }
        },
        options);
    pools[key] = pool;
    return pool;
}

// ---- PooledConnection ----

PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {
    // Calls the pool directly instead of take(), so a failed login reaches the caller with its own
    // error type.
    lease_ = pool_->acquire();
    engine_ = lease_->engine();
    release();
}

PooledConnection::~PooledConnection() {
    close();
}

void PooledConnection::close() {
    reset();
    closed_ = true;
}

// Records the failure before calling the hook, since the hook may leave with its own exception.
// Otherwise the error is thrown with the type E.
template <class E>
void PooledConnection::unavailable(const E& error) {
    lastError_ = error.what();
    ++unavailable_;
    busy_ = std::is_same_v<E, PoolBusy>;
    if (onUnavailable) onUnavailable(error);
    throw error;
}

void PooledConnection::take() {
    // An earlier failure in this piece of work is repeated with its text and kind, without asking
    // the pool again; release() or reset() ends this state.
    if (unavailable_ > 0) {
        const std::string last = lastError_;
        if (busy_) unavailable(PoolBusy(last));
        unavailable(ConnectionLost(last));
    }
    try {
        lease_ = pool_->acquire();
    } catch (const PoolBusy& e) {
        unavailable(e);
    } catch (const Error& e) {
        unavailable(ConnectionLost(e.what()));
    }
}

void PooledConnection::dropBroken() {
    // The move leaves lease_ empty, which makes the next round of run() take another connection.
    pool_->release(std::move(lease_));
    pool_->dropIdle();
}

template <class F>
auto PooledConnection::run(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    if (closed_) fail("Connection is closed");
    for (bool retried = false;; retried = true) {
        if (!lease_) take();
        try {
            return fn(*lease_);
        } catch (const Error& e) {
            lastError_ = e.what();
            // A connection that still stands means the engine refused the statement itself.
            if (lease_->isOpen()) throw;
            dropBroken();
            // Earlier statements of the unit of work went with the connection, so repeating only
            // this one would be wrong. The flag is cleared first because unavailable() throws, and
            // release() does nothing while it is set.
            if (inTx_) {
                inTx_ = false;
                unavailable(ConnectionLost(e.what()));
            }
            if (retried) unavailable(ConnectionLost(e.what()));
        }
    }
}

std::int64_t PooledConnection::exec(std::string_view sql, std::span<const Variant> params) {
    return run([&](Connection& c) { return c.exec(sql, params); });
}

Recordset PooledConnection::query(std::string_view sql, std::span<const Variant> params) {
    return run([&](Connection& c) { return c.query(sql, params); });
}

std::vector<std::string> PooledConnection::tables() {
    return run([](Connection& c) { return c.tables(); });
}

std::vector<ColumnInfo> PooledConnection::columns(std::string_view table) {
    return run([&](Connection& c) { return c.columns(table); });
}

void PooledConnection::begin() {
    // Nothing of the work has run yet: a broken connection is replaced like any other's.
    run([](Connection& c) { c.begin(); });
    // Set only after success: while it is still false, run() may retry the begin on a new
    // connection.
    inTx_ = true;
}

bool PooledConnection::tryBegin(std::chrono::milliseconds wait) {
    bool begun = false;
    run([&](Connection& c) { begun = c.tryBegin(wait); });
    inTx_ = begun;
    return begun;
}

void PooledConnection::commit() {
    try {
        // inTx_ is still true here, so a connection that breaks during the commit is reported as
        // lost and not retried on a new one, which would have no transaction to commit.
        run([](Connection& c) { c.commit(); });
    } catch (...) {
        // A failed commit ends the work on the server too.
        inTx_ = false;
        throw;
    }
    inTx_ = false;
}

void PooledConnection::rollback() {
    // Also the way out after run() lost the connection inside the work and cleared the flag.
    if (!inTx_) return;
    inTx_ = false;
    if (!lease_) return;
    try {
        lease_->rollback();
    } catch (const Error& e) {
        lastError_ = e.what();
        // Broken, the server has rolled back by itself; otherwise the connection is in a state that
        // nobody should inherit, and goes.
        if (!lease_->isOpen()) {
            dropBroken();
            return;
        }
        // Closed first, so that the pool discards it and frees its slot instead of lending it
        // again.
        lease_->close();
        pool_->release(std::move(lease_));
        throw;
    }
}

void PooledConnection::release() {
    if (inTx_) return;
    unavailable_ = 0;
    if (lease_) pool_->release(std::move(lease_));
}

bool PooledConnection::reset() noexcept {
    // Read before rollback(), which clears the flag.
    const bool open = inTx_;
    try {
        rollback();
    } catch (...) {
        // The connection went back closed.
    }
    inTx_ = false;
    unavailable_ = 0;
    if (lease_) pool_->release(std::move(lease_));
    return open;
}

}  // namespace db
