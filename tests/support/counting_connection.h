#pragma once

// A connection that counts the statements it is asked to run and passes everything on to the real
// one: how a test or a benchmark sees how many round trips an operation costs.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

namespace testsupport {

class CountingConnection : public db::Connection {
public:
    explicit CountingConnection(std::unique_ptr<db::Connection> inner) : inner_(std::move(inner)) {}
    std::int64_t statements = 0;

    db::Engine engine() const override { return inner_->engine(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void close() override { inner_->close(); }
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        ++statements;
        return inner_->exec(sql, params);
    }
    db::Recordset query(std::string_view sql, std::span<const db::Variant> params) override {
        ++statements;
        return inner_->query(sql, params);
    }
    void begin() override { inner_->begin(); }
    bool tryBegin(std::chrono::milliseconds wait) override { return inner_->tryBegin(wait); }
    void commit() override { inner_->commit(); }
    void rollback() override { inner_->rollback(); }
    bool inTransaction() const override { return inner_->inTransaction(); }
    std::vector<std::string> tables() override { return inner_->tables(); }
    std::vector<db::ColumnInfo> columns(std::string_view table) override { return inner_->columns(table); }

private:
    std::unique_ptr<db::Connection> inner_;
};

}  // namespace testsupport
