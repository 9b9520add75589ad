#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/counting_connection.h"

namespace sessiontest {

// Refuses the statements that hold a given text; passes everything else on.
class RefusingConnection : public testsupport::CountingConnection {
public:
    using CountingConnection::CountingConnection;
    std::string refuse;
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        if (!refuse.empty() && sql.find(refuse) != std::string_view::npos) throw db::Error("refused: " + refuse);
        return CountingConnection::exec(sql, params);
    }
};

}  // namespace sessiontest
