#pragma once

// Fails a write at each of its statements in turn and checks that every failure leaves the database
// as it was and tells the user, and that the run without a fault writes the whole.
//
//     faulttest::FaultySession link;
//     connectTo(tdb_, link.wrap());                 // the session now talks through link.conn()
//     faulttest::FaultCase c;
//     c.run = [&] { ...set up the form, click Save...; return faulttest::Outcome{ok, toldText}; };
//     c.reset = [&] { ...undo a successful save so the next try starts from the same data... };
//     c.whole = [&] { ...EXPECT what a whole save wrote... };
//     const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
//     failCommit(link.conn(), conn(), c);
//
// A failed try must leave no trace, so the tries run one after another on the same database; only a
// try that succeeded (the fault fell on a statement the operation may lose, or came too late) is
// undone by reset. A fault outside any transaction that finds the database changed came after the
// commit: the save must then be whole (counted as late). The snapshot is read through the test's own connection; the
// session's connection is checked to have no transaction left open, since a half-written transaction left open would
// look clean from outside and be committed by whatever ran next.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/connection.h"
#include "support/db_snapshot.h"
#include "support/failing_connection.h"

namespace faulttest {

// What the user saw of one try: whether the operation said it was done, and the text of the error
// box (or refusal) shown; empty when nothing was said.
struct Outcome {
    bool ok = false;
    std::string told;
};

struct FaultCase {
    // Runs before each try with no fault armed: opening the form, typing into it.
    std::function<void()> prepare;
    // Sets up the form state and runs the save the way the user's click does.
    std::function<Outcome()> run;
    // Puts the data back as it was before a successful run (may be empty when a success leaves
    // nothing that stops the next run, which is rare).
    std::function<void()> reset;
    // Checks, right after a successful run, that the whole was written.
    std::function<void()> whole;
    // Tables left out of the comparison (lower case), each only for a reason a test states.
    std::set<std::string> skip;
    // Whether every successful run must leave the database exactly as a first run without any fault
    // did (which needs a reset that brings back the very same data, numbers included).
    bool sameAsCleanRun = false;
    // A stop for an operation that never ends its statements.
    std::int64_t limit = 3000;
    // Whether each fault loses the connection (testsupport::FailingConnection::lose): everything after
    // the failing statement fails too, as after a restart of the database server.
    bool loseConnection = false;
    // For loseConnectionAtEachStatement: checks what a try whose connection was lost left behind.
    std::function<void()> afterLoss;
};

struct FaultReport {
    std::int64_t statements = 0;  // statements of the whole run (the first N that did not fire, minus one)
    int failures = 0;             // tries in which the fault fired and the operation said it failed
    int survived = 0;             // tries in which the fault fired and the operation still succeeded
    int late = 0;                 // tries failed after the commit: the save is whole, the user saw an error
};

// A FailingConnection that remembers whether its fault fell inside a transaction: a fault after the
// commit (the form reading the saved rows back) finds the save whole, which is not a trace.
class TracingConnection : public testsupport::FailingConnection {
public:
    using FailingConnection::FailingConnection;
    bool firedInTransaction = false;

    using db::Connection::exec;
    using db::Connection::query;
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        return traced<std::int64_t>([&] { return FailingConnection::exec(sql, params); });
    }
    db::Recordset query(std::string_view sql, std::span<const db::Variant> params) override {
        return traced<db::Recordset>([&] { return FailingConnection::query(sql, params); });
    }

private:
    template <class R, class F>
    R traced(F f) {
        const bool inside = inTransaction(), hadFired = fired;
        try {
            return f();
        } catch (...) {
            if (!hadFired && fired) firedInTransaction = inside;
            throw;
        }
    }
};

// The session's connection wrapped in a TracingConnection; wrap() goes to SessionHost::connectTo.
class FaultySession {
public:
    std::function<std::unique_ptr<db::Connection>(std::unique_ptr<db::Connection>)> wrap() {
        return [this](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
            auto c = std::make_unique<TracingConnection>(std::move(inner));
            current_ = c.get();
            return c;
        };
    }
    TracingConnection& conn() { return *current_; }

private:
    TracingConnection* current_ = nullptr;
};

namespace detail {

inline void checkSuccess(const FaultCase& c, const std::string& where, db::Connection& probe,
                         const testsupport::DbSnapshot* clean) {
    SCOPED_TRACE(where);
    if (c.whole) c.whole();
    if (clean) {
        EXPECT_EQ(testsupport::snapshotDifference(*clean, testsupport::takeSnapshot(probe, c.skip)), "")
            << "not what a run without a fault writes";
    }
    if (c.reset) c.reset();
}

// A try that failed: told, nothing left open, nothing written.
inline void checkFailure(testsupport::FailingConnection& fc, db::Connection& probe, const FaultCase& c,
                         const testsupport::DbSnapshot& before, const Outcome& o, const std::string& where) {
    EXPECT_FALSE(o.told.empty()) << where << ": the failure was not reported";
    EXPECT_FALSE(fc.inTransaction()) << where << ": a transaction was left open";
    if (fc.inTransaction()) fc.rollback();
    const std::string diff = testsupport::snapshotDifference(before, testsupport::takeSnapshot(probe, c.skip));
    EXPECT_EQ(diff, "") << where << ": a failed save left a trace";
}

}  // namespace detail

// Fails statement 1, 2, ... of c.run until a run no longer reaches the armed statement. Every try
// that fails must be reported and leave no trace; every try that succeeds must be whole.
inline FaultReport failEachStatement(TracingConnection& fc, db::Connection& probe, const FaultCase& c) {
    FaultReport report;
    std::optional<testsupport::DbSnapshot> clean;
    if (c.sameAsCleanRun) {
        fc.disarm();
        if (c.prepare) c.prepare();
        const Outcome o = c.run();
        EXPECT_TRUE(o.ok) << "the run without a fault failed: " << o.told;
        clean = testsupport::takeSnapshot(probe, c.skip);
        if (c.reset) c.reset();
    }
    const testsupport::DbSnapshot* cleanRun = clean ? &*clean : nullptr;
    // Read after prepare, which may write (the data an operation works on, once a reset took it).
    testsupport::DbSnapshot before;
    bool stale = true;
    for (std::int64_t n = 1; n <= c.limit; ++n) {
        const std::string where = "statement " + std::to_string(n);
        if (c.prepare) c.prepare();
        if (stale) before = testsupport::takeSnapshot(probe, c.skip);
        stale = false;
        fc.arm(n, c.loseConnection);
        Outcome o = c.run();
        const bool fired = fc.fired;
        const std::int64_t ran = fc.statements;
        fc.disarm();
        if (!fired) {
            EXPECT_TRUE(o.ok) << "the run without a fault failed: " << o.told;
            report.statements = ran;
            if (o.ok) detail::checkSuccess(c, "the run without a fault", probe, cleanRun);
            return report;
        }
        if (o.ok) {
            ++report.survived;
            detail::checkSuccess(c, where + " failed and the save went on", probe, cleanRun);
            stale = true;
            continue;
        }
        if (!fc.firedInTransaction && !fc.inTransaction()) {
            const testsupport::DbSnapshot after = testsupport::takeSnapshot(probe, c.skip);
            if (!testsupport::snapshotDifference(before, after).empty()) {
                ++report.late;
                EXPECT_FALSE(o.told.empty()) << where << ": the failure was not reported";
                detail::checkSuccess(c, where + " failed outside the transaction after the save", probe, cleanRun);
                stale = true;
                continue;
            }
        }
        ++report.failures;
        detail::checkFailure(fc, probe, c, before, o, where);
        if (::testing::Test::HasFatalFailure()) return report;
    }
    ADD_FAILURE() << "the operation ran past " << c.limit << " statements";
    return report;
}

// The commit fails after every statement ran: reported, nothing written.
inline void failCommit(testsupport::FailingConnection& fc, db::Connection& probe, const FaultCase& c) {
    fc.disarm();
    if (c.prepare) c.prepare();
    const testsupport::DbSnapshot before = testsupport::takeSnapshot(probe, c.skip);
    fc.fired = false;
    fc.failCommit = true;
    fc.lose = c.loseConnection;
    Outcome o = c.run();
    const bool fired = fc.fired;
    fc.disarm();
    ASSERT_TRUE(fired) << "the operation never committed";
    if (o.ok) {
        ADD_FAILURE() << "a failed commit was reported as a success";
        if (c.reset) c.reset();
        return;
    }
    detail::checkFailure(fc, probe, c, before, o, "the commit");
}

// For a write of several transactions, which a lost connection may leave with the transactions it
// committed (a chain's conversion, unit by unit): loses the connection at statement 1, 2, ... of c.run,
// then runs it again without a fault on the data the lost try left. Each lost try must be told, leave
// no transaction open and leave what c.afterLoss accepts; each try after it must end whole (c.whole),
// and c.reset brings back the data for the next.
inline FaultReport loseConnectionAtEachStatement(TracingConnection& fc, db::Connection& probe, const FaultCase& c) {
    FaultReport report;
    for (std::int64_t n = 1; n <= c.limit; ++n) {
        SCOPED_TRACE("the connection lost at statement " + std::to_string(n));
        if (c.prepare) c.prepare();
        fc.arm(n, true);
        const Outcome lost = c.run();
        const bool fired = fc.fired;
        const std::int64_t ran = fc.statements;
        fc.disarm();
        if (!fired) {
            EXPECT_TRUE(lost.ok) << "the run without a fault failed: " << lost.told;
            report.statements = ran;
            if (lost.ok) detail::checkSuccess(c, "the run without a fault", probe, nullptr);
            return report;
        }
        ++report.failures;
        EXPECT_FALSE(lost.ok) << "a lost connection was reported as a success";
        EXPECT_FALSE(lost.told.empty()) << "the lost connection was not told";
        EXPECT_FALSE(fc.inTransaction()) << "a transaction was left open";
        if (fc.inTransaction()) fc.rollback();
        if (c.afterLoss) c.afterLoss();
        if (c.prepare) c.prepare();
        const Outcome again = c.run();
        EXPECT_TRUE(again.ok) << "the try after the lost one failed: " << again.told;
        if (again.ok)
            detail::checkSuccess(c, "the try after the lost one", probe, nullptr);
        else if (c.reset)
            c.reset();
        if (::testing::Test::HasFatalFailure()) return report;
    }
    ADD_FAILURE() << "the operation ran past " << c.limit << " statements";
    return report;
}

}  // namespace faulttest
