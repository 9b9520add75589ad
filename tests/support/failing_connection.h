#pragma once

// A connection that fails the N-th statement it is asked to run (and, when asked, the commit), passing
// everything else on to the real one: how the tests prove that a write of many statements happens whole
// or leaves no trace, as a storage engine proves its durability through a file system that fails on cue.
//
//     auto c = std::make_unique<FailingConnection>(std::move(real));
//     c->failAt = 3;            // the third statement from now throws db::Error
//     ... run the operation ...
//     c->statements              // how many were asked for, failing one included

#include <cstdint>
#include <memory>

#include "support/counting_connection.h"

namespace testsupport {

class FailingConnection : public CountingConnection {
public:
    using CountingConnection::CountingConnection;

    // The statement (1-based, counted from the last arm()) that fails; 0 fails none.
    std::int64_t failAt = 0;
    // Whether the next commit fails instead (after its statements have all run).
    bool failCommit = false;
    // Whether the armed fault has fired.
    bool fired = false;

    // Counts from zero again and fails the n-th statement from now.
    void arm(std::int64_t n) {
        statements = 0;
        failAt = n;
        fired = false;
    }
    void disarm() {
        failAt = 0;
        failCommit = false;
    }

    using db::Connection::exec;
    using db::Connection::query;
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        trip();
        return CountingConnection::exec(sql, params);
    }
    db::Recordset query(std::string_view sql, std::span<const db::Variant> params) override {
        trip();
        return CountingConnection::query(sql, params);
    }
    void commit() override {
        if (failCommit) {
            failCommit = false;
            fired = true;
            throw db::Error("commit failed on cue");
        }
        CountingConnection::commit();
    }

private:
    void trip() {
        if (failAt > 0 && statements + 1 == failAt) {
            ++statements;
            fired = true;
            failAt = 0;
            throw db::Error("statement failed on cue");
        }
    }
};

}  // namespace testsupport
