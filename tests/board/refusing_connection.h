#pragma once

// A counting connection that refuses every statement holding a given text: how the tests make one
// step of a write fail part-way.

#include <memory>
#include <string>

#include "support/counting_connection.h"

namespace boardtest {

class RefusingConnection : public testsupport::CountingConnection {
public:
    explicit RefusingConnection(std::unique_ptr<db::Connection> inner, std::string refuse = {})
        : CountingConnection(std::move(inner)), refuse_(std::move(refuse)) {}
    using db::Connection::exec;
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        if (!refuse_.empty() && sql.find(refuse_) != std::string_view::npos) throw db::Error("refused for the test");
        return CountingConnection::exec(sql, params);
    }

private:
    std::string refuse_;
};

}  // namespace boardtest
