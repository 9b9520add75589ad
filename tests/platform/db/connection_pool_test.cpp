#include "platform/db/connection_pool.h"
#include "platform/db/reopening_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/test_db.h"

using namespace std::chrono_literals;
using testsupport::TestDatabase;

namespace {

class ConnectionPoolTest : public ::testing::TestWithParam<std::string> {
protected:
    ConnectionPoolTest() : tdb(GetParam()) {
        conn().exec("CREATE TABLE Rooms (Room_id INTEGER NOT NULL PRIMARY KEY, Hits INTEGER NOT NULL)");
        conn().exec("INSERT INTO Rooms (Room_id, Hits) VALUES (1, 0)");
    }

    db::Connection& conn() { return tdb.conn(); }
    bool server() const { return tdb.engine() == "postgres"; }

    // Connections to the test's database under a name of their own, so that the server's list of
    // connections tells them from everybody else's.
    std::unique_ptr<db::Connection> another() {
        ++made;
        if (!server()) return db::openSqlite(tdb.location());
        db::PostgresParams p;
        p.applicationName = tdb.location();
        auto c = db::openPostgres(p);
        c->exec("SET search_path TO " + tdb.location());
        return c;
    }
    std::shared_ptr<db::ConnectionPool> makePool(std::size_t size, std::chrono::milliseconds wait) {
        return std::make_shared<db::ConnectionPool>([this] { return another(); }, db::PoolOptions{size, wait});
    }
    int serverConnections() {
        return static_cast<int>(
            conn()
                .scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ?", {tdb.location()})
                .toInt());
    }
    // Ends the server side of the connection the handle holds, as a restart of the server would.
    void killServerSide(db::PooledConnection& c) {
        const db::Variant pid = c.scalar("SELECT pg_backend_pid()");
        conn().exec("SELECT pg_terminate_backend(CAST(? AS INTEGER))", {pid});
        while (conn().scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)", {pid}).toInt() > 0)
            std::this_thread::sleep_for(5ms);
    }
    std::int64_t hits() { return conn().scalar("SELECT Hits FROM Rooms WHERE Room_id = 1").toInt(); }

    TestDatabase tdb;
    std::atomic<int> made{0};
};

TEST_P(ConnectionPoolTest, FiveHundredSessionsNeverOpenMoreThanThePool) {
    constexpr std::size_t kPool = 4, kSessions = 500, kThreads = 25;
    auto pool = makePool(kPool, 60s);
    std::atomic<bool> done{false};
    std::atomic<int> mostOnServer{0};
    std::thread watch([&] {
        while (server() && !done) {
            mostOnServer = std::max(mostOnServer.load(), serverConnections());
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (std::size_t s = t; s < kSessions; s += kThreads) {
                db::PooledConnection c(pool);
                // An event: a look-up, then a unit of work, then the connection goes back.
                c.scalar("SELECT Hits FROM Rooms WHERE Room_id = 1");
                db::Transaction tx(c);
                c.exec("UPDATE Rooms SET Hits = Hits + 1 WHERE Room_id = 1");
                tx.commit();
                c.release();
                EXPECT_FALSE(c.holdsConnection());
            }
        });
    }
    for (auto& w : workers) w.join();
    done = true;
    watch.join();

    EXPECT_EQ(hits(), static_cast<std::int64_t>(kSessions));
    const db::ConnectionPool::Counts counts = pool->counts();
    EXPECT_LE(counts.peak, kPool);
    EXPECT_LE(made.load(), static_cast<int>(kPool)) << "connections are reused, not made again";
    EXPECT_EQ(counts.idle, counts.open);
    if (server()) {
        EXPECT_GE(mostOnServer.load(), 1);
        EXPECT_LE(mostOnServer.load(), static_cast<int>(kPool));
    }
}

TEST_P(ConnectionPoolTest, AUnitOfWorkKeepsItsConnectionFromOthers) {
    auto pool = makePool(1, 200ms);
    db::PooledConnection a(pool), b(pool);
    std::vector<std::string> told;
    b.onUnavailable = [&](const db::Error& e) { told.emplace_back(e.what()); };

    a.begin();
    a.exec("UPDATE Rooms SET Hits = 5");
    a.release();  // the session idles while its handler waits for the user
    EXPECT_TRUE(a.holdsConnection());
    EXPECT_THROW(b.scalar("SELECT Hits FROM Rooms"), db::PoolBusy);
    EXPECT_EQ(told.size(), 1u);
    // The rest of b's event fails at once, without waiting for the pool again; its next event tries anew.
    EXPECT_THROW(b.scalar("SELECT Hits FROM Rooms"), db::PoolBusy);
    EXPECT_EQ(b.unavailableCount(), 2);
    b.release();
    a.commit();
    a.release();
    EXPECT_FALSE(a.holdsConnection());
    EXPECT_EQ(b.scalar("SELECT Hits FROM Rooms").toInt(), 5);
    b.release();

    // A unit of work nobody finishes is rolled back when the connection must go back.
    a.begin();
    a.exec("UPDATE Rooms SET Hits = 6");
    EXPECT_TRUE(a.reset());
    EXPECT_FALSE(a.inTransaction());
    EXPECT_EQ(b.scalar("SELECT Hits FROM Rooms").toInt(), 5);
    EXPECT_EQ(pool->counts().open, 1u);
}

TEST_P(ConnectionPoolTest, AStoppingServerQueuesNobodyForThePool) {
    constexpr auto kWait = 600s;
    auto pool = makePool(1, kWait);
    db::PooledConnection a(pool), c(pool);
    a.begin();
    a.exec("UPDATE Rooms SET Hits = 1");  // the only connection is lent to a unit of work

    std::atomic<bool> threw{false};
    const auto from = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        try {
            c.scalar("SELECT Hits FROM Rooms");
        } catch (const db::PoolBusy&) {
            threw = true;
        }
    });
    std::this_thread::sleep_for(50ms);  // most likely waiting by now; if not, it must not start to
    pool->stopWaiting();
    waiter.join();
    EXPECT_TRUE(threw);
    EXPECT_LT(std::chrono::steady_clock::now() - from, kWait / 2) << "the waiter was let go, not timed out";

    // What runs still finishes: a connection given back is lent again at once.
    a.commit();
    a.release();
    db::PooledConnection d(pool);
    EXPECT_EQ(d.scalar("SELECT Hits FROM Rooms").toInt(), 1);
}

TEST_P(ConnectionPoolTest, ABrokenConnectionIsReplacedOnlyOutsideAUnitOfWork) {
    if (!server()) GTEST_SKIP() << "a file database has no connection to lose";
    auto pool = makePool(2, 1s);
    db::PooledConnection c(pool);
    int told = 0;
    c.onUnavailable = [&](const db::Error& e) {
        ++told;
        EXPECT_NE(dynamic_cast<const db::ConnectionLost*>(&e), nullptr);
    };

    // An error of the statement itself is the caller's; it is not run again elsewhere.
    const db::Variant pid = c.scalar("SELECT pg_backend_pid()");
    EXPECT_THROW(c.exec("UPDATE NoSuchTable SET Hits = 1"), db::Error);
    EXPECT_EQ(c.scalar("SELECT pg_backend_pid()"), pid);

    // Outside a unit of work the statement runs again on a new connection.
    killServerSide(c);
    EXPECT_EQ(c.scalar("SELECT Hits FROM Rooms").toInt(), 0);
    EXPECT_NE(c.scalar("SELECT pg_backend_pid()"), pid);
    EXPECT_EQ(told, 0);

    // Inside one, the server has rolled the work back: the caller is told, nothing is repeated.
    c.begin();
    c.exec("UPDATE Rooms SET Hits = 7");
    killServerSide(c);
    EXPECT_THROW(c.exec("UPDATE Rooms SET Hits = Hits + 1"), db::ConnectionLost);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(c.inTransaction());
    EXPECT_NO_THROW(c.rollback());  // the caller's guard has nothing left to undo
    EXPECT_EQ(hits(), 0);
    c.release();  // the event ends; the next one gets a connection again
    EXPECT_EQ(c.scalar("SELECT Hits FROM Rooms").toInt(), 0);
    c.release();
    EXPECT_EQ(pool->counts().open, pool->counts().idle);
}

TEST_P(ConnectionPoolTest, AReopeningConnectionLetsGoBetweenPiecesOfWorkButNotInsideOne) {
    db::ReopeningConnection c([this] { return another(); });
    EXPECT_EQ(made.load(), 1) << "a database that cannot be opened fails at once";
    c.release();
    EXPECT_FALSE(c.holdsConnection());
    if (server()) {
        // The server's side ends a moment after the client closed it.
        for (int i = 0; i < 400 && serverConnections() > 0; ++i) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(serverConnections(), 0);
    }
    EXPECT_EQ(c.scalar("SELECT Hits FROM Rooms WHERE Room_id = 1").toInt(), 0);
    EXPECT_EQ(made.load(), 2);

    c.begin();
    c.exec("UPDATE Rooms SET Hits = Hits + 1 WHERE Room_id = 1");
    c.release();
    EXPECT_TRUE(c.holdsConnection()) << "a unit of work keeps it";
    c.commit();
    EXPECT_EQ(hits(), 1);
    c.release();
    EXPECT_FALSE(c.holdsConnection());

    EXPECT_THROW(c.exec("UPDATE Rooms SET Nope = 1"), db::Error);
    EXPECT_FALSE(c.lastError().empty());
    c.close();
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(c.exec("UPDATE Rooms SET Hits = 0"), db::Error);
}

VW_INSTANTIATE_ENGINES(ConnectionPoolTest);

}  // namespace
