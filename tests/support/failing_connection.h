#pragma once

// A connection that fails the N-th statement it is asked to run (and, when asked, the commit), passing
// everything else on to the real one: how the tests prove that a write of many statements happens whole
// or leaves no trace, as a storage engine proves its durability through a file system that fails on cue.
//
//     auto c = std::make_unique<FailingConnection>(std::move(real));
//     c->failAt = 3;            // the third statement from now throws db::Error
//     c->arm(3, true);          // or: the connection is lost there, and every statement after it fails
//     ... run the operation ...
//     c->statements              // how many were asked for, failing one included

#include <cstdint>
#include <memory>

#include "platform/db/connection_pool.h"
#include "support/counting_connection.h"

namespace testsupport {

class FailingConnection : public CountingConnection {
public:
    using CountingConnection::CountingConnection;

    // The statement (1-based, counted from the last arm()) that fails; 0 fails none.
    std::int64_t failAt = 0;
    // Whether the next commit fails instead (after its statements have all run).
    bool failCommit = false;
    // Whether the armed fault loses the connection, as a restart of the database server does: the
    // failing statement (or commit) and every statement, begin and commit after it throw
    // db::ConnectionLost, as a session's handle of the pool does for the rest of its event, until
    // disarm() (the next event's new connection). A rollback goes on: the server drops the work of a
    // connection it lost.
    bool lose = false;
    // Whether the armed fault has fired.
    bool fired = false;
    // Whether the connection is lost now.
    bool lost = false;

    // Counts from zero again and fails the n-th statement from now (losing the connection there when
    // loseConnection is set).
    void arm(std::int64_t n, bool loseConnection = false) {
        statements = 0;
        failAt = n;
        lose = loseConnection;
        fired = false;
        lost = false;
    }
    void disarm() {
        failAt = 0;
        failCommit = false;
        lose = false;
        lost = false;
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
    void begin() override {
        if (lost) throw db::ConnectionLost("connection lost on cue");
        CountingConnection::begin();
    }
    bool tryBegin(std::chrono::milliseconds wait) override {
        if (lost) throw db::ConnectionLost("connection lost on cue");
        return CountingConnection::tryBegin(wait);
    }
    void commit() override {
        if (lost) throw db::ConnectionLost("connection lost on cue");
        if (failCommit) {
            failCommit = false;
            fired = true;
            fail("commit failed on cue");
        }
        CountingConnection::commit();
    }

private:
    void trip() {
        if (lost) throw db::ConnectionLost("connection lost on cue");
        if (failAt > 0 && statements + 1 == failAt) {
            ++statements;
            fired = true;
            failAt = 0;
            fail("statement failed on cue");
        }
    }
    [[noreturn]] void fail(const char* what) {
        if (lose) {
            lost = true;
            throw db::ConnectionLost("connection lost on cue");
        }
        throw db::Error(what);
    }
};

}  // namespace testsupport
