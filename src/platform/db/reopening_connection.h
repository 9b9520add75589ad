#pragma once

// A connection that lets go of the engine's connection between pieces of work and makes a new one
// when the next statement comes: a page nobody has logged in to (thousands may be open) holds no
// database file between its events. It stays the same object, so whoever keeps a reference to it
// keeps a working one. Only what lives inside one piece of work may rely on the engine's
// connection: a transaction keeps it until it ends.

#include <functional>
#include <memory>

#include "platform/db/connection.h"

namespace db {

class ReopeningConnection final : public Connection {
public:
    using Factory = std::function<std::unique_ptr<Connection>()>;
    // Makes the first connection at once, so that a database that cannot be opened fails here.
    explicit ReopeningConnection(Factory factory);

    using Connection::exec;
    using Connection::query;

    Engine engine() const override { return engine_; }
    bool isOpen() const override { return !closed_; }
    void close() override;
    std::int64_t exec(std::string_view sql, std::span<const Variant> params = {}) override;
    Recordset query(std::string_view sql, std::span<const Variant> params = {}) override;
    void begin() override;
    bool tryBegin(std::chrono::milliseconds wait) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return inner_ && inner_->inTransaction(); }
    std::vector<std::string> tables() override;
    std::vector<ColumnInfo> columns(std::string_view table) override;

    // Closes the engine's connection unless a transaction holds it.
    void release();
    bool holdsConnection() const { return inner_ != nullptr; }

private:
    template <class F>
    auto run(F&& fn) -> decltype(fn(std::declval<Connection&>()));

    Factory factory_;
    std::unique_ptr<Connection> inner_;
    Engine engine_ = Engine::File;
    bool closed_ = false;
};

}  // namespace db
