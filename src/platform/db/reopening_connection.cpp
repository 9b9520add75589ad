/*
 * Forwards database work to an inner connection that can be dropped and made again by a factory.
 * Statements go through run(), which reopens after release() but refuses after close().
 */
#include "platform/db/reopening_connection.h"

namespace db {

ReopeningConnection::ReopeningConnection(Factory factory) : factory_(std::move(factory)) {
    inner_ = factory_();
    // Remembered so that engine() can answer while no inner connection is held.
    engine_ = inner_->engine();
}

void ReopeningConnection::close() {
    if (inner_) inner_->close();
    inner_.reset();
    closed_ = true;
}

template <class F>
auto ReopeningConnection::run(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    if (closed_) fail("Connection is closed");
    // Reached after release(); the new connection shares no session state with the old one.
    if (!inner_) inner_ = factory_();
    try {
        // A failed statement is not retried; its message is kept in this object, which outlives
        // the inner connection.
        return fn(*inner_);
    } catch (const Error& e) {
        lastError_ = e.what();
        throw;
    }
}

std::int64_t ReopeningConnection::exec(std::string_view sql, std::span<const Variant> params) {
    return run([&](Connection& c) { return c.exec(sql, params); });
}

Recordset ReopeningConnection::query(std::string_view sql, std::span<const Variant> params) {
    return run([&](Connection& c) { return c.query(sql, params); });
}

void ReopeningConnection::begin() {
    run([](Connection& c) { c.begin(); });
}

bool ReopeningConnection::tryBegin(std::chrono::milliseconds wait) {
    return run([&](Connection& c) { return c.tryBegin(wait); });
}

void ReopeningConnection::commit() {
    run([](Connection& c) { c.commit(); });
}

void ReopeningConnection::rollback() {
    // Without an inner connection there is no transaction to undo, so none is opened for it.
    if (inner_) inner_->rollback();
}

std::vector<std::string> ReopeningConnection::tables() {
    return run([](Connection& c) { return c.tables(); });
}

std::vector<ColumnInfo> ReopeningConnection::columns(std::string_view table) {
    return run([&](Connection& c) { return c.columns(table); });
}

void ReopeningConnection::release() {
    // Inside a transaction this does nothing, so it must be called again once that ends.
    if (!inner_ || inner_->inTransaction()) return;
    inner_->close();
    inner_.reset();
}

}  // namespace db
