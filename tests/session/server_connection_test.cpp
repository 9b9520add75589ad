// The session's connection on a pool of server connections: held only while the session works, and
// what the user is told when the server goes away.

#include <gtest/gtest.h>

#include <thread>

#include "database/kzv_connection.h"
#include "platform/db/connection_pool.h"
#include "session/session_data.h"
#include "session_test_fixture.h"

using namespace std::chrono_literals;

namespace {

// A session whose connection comes from a pool of at most two, with a 500 ms wait for a free one.
// tdb_ keeps a connection of its own outside the pool, used to look at the session's work from the
// outside and to end its server side.
class ServerConnectionTest : public ::testing::TestWithParam<std::string>, public sessiontest::SessionHost {
protected:
    ServerConnectionTest() : SessionHost(std::nullopt), tdb_(GetParam()) {
        tdb_.conn().exec("CREATE TABLE Notes (Note_id INTEGER NOT NULL PRIMARY KEY, Note VARCHAR(20))");
        // The pool calls this opener whenever it needs a new connection. Raising serverDown_
        // therefore stops new connections, while those already open are untouched.
        pool_ = std::make_shared<db::ConnectionPool>(
            [this]() -> std::unique_ptr<db::Connection> {
                if (serverDown_) throw db::Error("could not connect to server: Connection refused");
                return tdb_.openAnother();
            },
            db::PoolOptions{2, 500ms});
        connect(false);
    }
    // tdb_ and pool_ are destroyed before the SessionHost base, so the session must let go of its
    // connection here, while both still exist.
    ~ServerConnectionTest() override { m().Conn.Close(); }

    // Reopens the session's connection with the language its error messages will use; rightToLeft
    // picks the Arabic texts. The old connection is closed first, so the new opener takes effect.
    void connect(bool rightToLeft) {
        m().Conn.Close();
        m().Conn.SetOpener([this, rightToLeft](const std::optional<Tx11AdoConnection::Credentials>&) {
            return OpenSessionServerConnection(pool_, rightToLeft);
        });
        m().Conn.Open();
    }
    // Throws std::bad_cast when the session's connection is not a pooled one, as after the file
    // opener of the last test.
    db::PooledConnection& pooled() { return dynamic_cast<db::PooledConnection&>(*m().Conn.Connection()); }
    db::Connection& sql() { return *m().Conn.Connection(); }
    // Counts through the test's own connection, so work the session has not committed does not
    // show.
    std::int64_t notes() { return tdb_.conn().scalar("SELECT COUNT(*) FROM Notes").toInt(); }
    bool server() const { return tdb_.engine() == "postgres"; }
    // Ends the server side of the connection the session holds, as a restart of the server would.
    void killServerSide() {
        // The id must be asked for on the session's connection, since the function names the
        // backend that serves the caller. The order to end it has to come from another connection.
        const db::Variant pid = sql().scalar("SELECT pg_backend_pid()");
        tdb_.conn().exec("SELECT pg_terminate_backend(CAST(? AS INTEGER))", {pid});
        // pg_terminate_backend only sends a signal. Without waiting for the backend to disappear,
        // the session's next statement could still succeed.
        while (
            tdb_.conn().scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)", {pid}).toInt() >
            0)
            std::this_thread::sleep_for(5ms);
    }

    testsupport::TestDatabase tdb_;
    std::shared_ptr<db::ConnectionPool> pool_;
    std::atomic<bool> serverDown_{false};
};

TEST_P(ServerConnectionTest, TheConnectionGoesBackAfterEachEventAndWhileTheUserIsAskedOutsideAUnitOfWork) {
    run([&] {
        sql().exec("INSERT INTO Notes (Note_id, Note) VALUES (1, 'before')");
        EXPECT_TRUE(pooled().holdsConnection());
    });
    EXPECT_FALSE(pooled().holdsConnection());
    EXPECT_EQ(pool_->counts().idle, pool_->counts().open);

    // Declared outside the event because run returns at the first question; the rest of the body
    // runs inside the answer calls.
    bool finished = false;
    run([&] {
        sql().scalar("SELECT COUNT(*) FROM Notes");
        web::ask("Go on?");
        // From here the open transaction ties the session to its connection, so the second
        // question must not give it back.
        db::Transaction tx(sql());
        sql().exec("INSERT INTO Notes (Note_id, Note) VALUES (2, 'inside')");
        web::ask("Save?");
        tx.commit();
        finished = true;
    });
    EXPECT_FALSE(pooled().holdsConnection()) << "asked before the unit of work";
    ts().answer(web::mrYes);
    EXPECT_TRUE(pooled().holdsConnection()) << "asked inside the unit of work";
    // The resumed event took the idle connection again instead of opening a second one.
    EXPECT_EQ(pool_->counts().open, 1u);
    ts().answer(web::mrYes);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(pooled().holdsConnection());
    EXPECT_EQ(notes(), 2);

    // No handler is left to finish a unit of work after its event: it is rolled back.
    run([&] {
        // A bare begin, without a Transaction object whose scope would end it, so the end of the
        // event has to clean up.
        sql().begin();
        sql().exec("INSERT INTO Notes (Note_id, Note) VALUES (3, 'left open')");
    });
    EXPECT_FALSE(pooled().holdsConnection());
    EXPECT_EQ(notes(), 2);
    EXPECT_NE(dailyLog().find("a unit of work was still open after the event; rolled back"), std::string::npos);
    // The rollback is written to the log only; the user sees nothing beyond the two questions.
    EXPECT_EQ(ts().messages(), (std::vector<std::string>{"Go on?", "Save?"}));
}

TEST_P(ServerConnectionTest, ALostUnitOfWorkRollsBackAndSaysSoInTheSessionsLanguage) {
    if (!server()) GTEST_SKIP() << "a file database has no connection to lose";
    // Each pass reconnects in its language and clears the earlier messages, so the exact
    // comparison below sees one pass alone.
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        connect(arabic);
        ts().clearSent();
        bool reached = false;
        run([&] {
            db::Transaction tx(sql());
            sql().exec("INSERT INTO Notes (Note_id, Note) VALUES (1, 'lost')");
            killServerSide();
            // This must fail, not move quietly to a new connection: row 2 would then be committed
            // without row 1, half a unit of work.
            sql().exec("INSERT INTO Notes (Note_id, Note) VALUES (2, 'lost')");
            tx.commit();
            reached = true;
        });
        EXPECT_FALSE(reached);
        EXPECT_EQ(notes(), 0);
        EXPECT_EQ(ts().messages(),
                  std::vector<std::string>{std::string(arabic ? kConnectionLostArabic : kConnectionLostEnglish)});

        // Trying again works on a new connection.
        run([&] { sql().exec("INSERT INTO Notes (Note_id, Note) VALUES (1, 'again')"); });
        EXPECT_EQ(notes(), 1);
        EXPECT_EQ(ts().messages().size(), 1u);
        // The next pass inserts Note_id 1 again, which the primary key would refuse.
        tdb_.conn().exec("DELETE FROM Notes");
    }
}

TEST_P(ServerConnectionTest, AListOpensOnANewConnectionOrSaysTheServerIsGone) {
    if (!server()) GTEST_SKIP() << "a file database has no connection to lose";
    tdb_.conn().exec("INSERT INTO Notes (Note_id, Note) VALUES (1, 'kept')");
    web::DataSet ds;
    // Killed in an event of its own, so a dead connection goes back to the pool and the next event
    // has to cope with it.
    run([&] { killServerSide(); });
    run([&] { OpenMainDataSet(m(), ds, "dsNotes", "SELECT * FROM Notes"); });
    EXPECT_EQ(ds.recordCount(), 1u);
    EXPECT_TRUE(ts().messages().empty());

    // A server that stays away: the box, and the event ends rather than showing an empty list.
    run([&] { killServerSide(); });
    // Raised after the kill, which itself needs a working connection.
    serverDown_ = true;
    bool shown = false;
    run([&] {
        OpenMainDataSet(m(), ds, "dsNotes", "SELECT * FROM Notes");
        shown = true;
    });
    EXPECT_FALSE(shown);
    // The data set was open with one row from before; it must not go on showing that row.
    EXPECT_FALSE(ds.active());
    EXPECT_EQ(ts().messages(), std::vector<std::string>{std::string(kConnectionLostEnglish)});
    // The box gives the general message, and the log keeps the cause.
    EXPECT_NE(dailyLog().find("Connection refused"), std::string::npos);
}

TEST_P(ServerConnectionTest, ABusyPoolSaysSoAfterItsWait) {
    connect(true);
    db::PooledConnection other1(pool_), other2(pool_);
    // Two other sessions each in the middle of their work.
    other1.scalar("SELECT COUNT(*) FROM Notes");
    other2.scalar("SELECT COUNT(*) FROM Notes");
    bool reached = false;
    run([&] {
        // A count of 0 would look like an empty table, so the event is ended instead and the line
        // after it is not reached.
        MainDCount(m(), "Notes");
        reached = true;
    });
    EXPECT_FALSE(reached);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{std::string(kServerBusyArabic)});
}

// The file engine's writers queue in the process; one that waits past its time-out behind another
// desk's save says the database is busy in the session's language, as a busy pool does.
TEST_P(ServerConnectionTest, AFileWriterThatWaitsPastItsTimeOutSaysTheDatabaseIsBusy) {
    if (server()) GTEST_SKIP() << "the server engine's busy pool is the test above";
    // The pooled connection is swapped for a file connection with a short time-out, again with
    // Arabic messages.
    m().Conn.Close();
    m().Conn.SetOpener([this](const std::optional<Tx11AdoConnection::Credentials>&) {
        return OpenSessionFileConnection(tdb_.location(), true, 100);
    });
    m().Conn.Open();
    // The open transaction with its insert keeps the writer's place until the commit below, so the
    // session's insert has to wait.
    db::Transaction otherDesk(tdb_.conn());
    tdb_.conn().exec("INSERT INTO Notes (Note_id, Note) VALUES (1, 'saving')");
    bool reached = false;
    run([&] {
        sql().exec("INSERT INTO Notes (Note_id, Note) VALUES (2, 'waits')");
        reached = true;
    });
    EXPECT_FALSE(reached);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{std::string(kServerBusyArabic)});
    otherDesk.commit();
    // The same insert works once the other writer is done, which shows that the failed attempt
    // left neither a row nor a broken connection.
    run([&] { sql().exec("INSERT INTO Notes (Note_id, Note) VALUES (2, 'waits')"); });
    EXPECT_EQ(notes(), 2);
}

VW_INSTANTIATE_ENGINES(ServerConnectionTest);

}  // namespace
