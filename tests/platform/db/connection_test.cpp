/*
 * Runs the database layer against live databases and checks what comes back: values, transactions,
 * schema lists, error texts, kept statements and queues of writers. The parameterised cases share
 * a fixture that owns one test database and run once for each engine name testEngines() gives, so
 * the same SQL and the same expectations must hold on each. Where the server differs, a case
 * branches on engine(). The plain cases at the end name their engine themselves: the SQLite ones
 * open further connections to one file to make writers compete, and the PostgreSQL one only needs
 * a connection that fails.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/db/connection.h"
#include "platform/db/sqlite_busy.h"
#include "support/test_db.h"

using db::Currency;
using db::Variant;
using testsupport::TestDatabase;

// GoogleTest builds a new fixture object for each case, so the constructor opens a database for
// the engine named by the parameter and the member's destructor ends it. Cases create their tables
// with a plain CREATE TABLE, which would fail if a table of that name were already there.
class ConnectionTest : public ::testing::TestWithParam<std::string> {
protected:
    ConnectionTest() : tdb(GetParam()) {}
    db::Connection& conn() { return tdb.conn(); }
    db::Dialect d() { return conn().dialect(); }

    // The type names come from the dialect, so one statement suits both engines. The order of the
    // columns matters: SchemaListsAndErrors reads them by index, 0 for Hotel_id up to 6 for Stamp.
    // The two-column key is what makes a second (1, 1) row fail in TransactionsRollBack.
    void createSample() {
        conn().exec("CREATE TABLE Sample (Hotel_id INTEGER NOT NULL, Item_id " + d().typeName(db::ColumnType::Integer) +
                    " NOT NULL, Small_v SMALLINT, Amount " + d().typeName(db::ColumnType::Money) + ", Name_a " +
                    d().typeName(db::ColumnType::VarChar, 50) + ", Notes TEXT, Stamp " +
                    d().typeName(db::ColumnType::DateTime) + ", PRIMARY KEY (Hotel_id, Item_id))");
    }

    TestDatabase tdb;
};

TEST_P(ConnectionTest, EveryColumnTypeRoundTrips) {
    createSample();
    // Arabic letters, a long dash and Arabic-Indic digits take several bytes each in UTF-8, so a
    // text cut or converted byte by byte would not compare equal.
    const std::string arabic = "فندق الواحة – جناح ١٢";
    auto stamp = *db::DateTime::parse("2026-12-12 15:30:00");
    conn().exec(
        "INSERT INTO Sample (Hotel_id, Item_id, Small_v, Amount, Name_a, Notes, Stamp) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {1, 7, -1, *Currency::parse("1234.5678"), arabic, "line1\nline2", stamp});
    // The five columns left out become NULL; the second row of the query below checks two of them.
    conn().exec("INSERT INTO Sample (Hotel_id, Item_id) VALUES (?, ?)", {1, 8});

    db::Recordset rs = conn().query("SELECT * FROM Sample WHERE Hotel_id = ? ORDER BY Item_id", {1});
    ASSERT_EQ(rs.recordCount(), 2u);
    EXPECT_EQ(rs.field("item_id").toInt(), 7);  // names ignore case
    EXPECT_EQ(rs.field("SMALL_V").toInt(), -1);
    EXPECT_EQ(rs.field("Amount").type(), db::VariantType::Currency);
    EXPECT_EQ(rs.field("Amount").toCurrency().toString(), "1234.5678");
    EXPECT_EQ(rs.field("Name_a").toString(), arabic);
    EXPECT_EQ(rs.field("Notes").toString(), "line1\nline2");
    ASSERT_TRUE(rs.field("Stamp").toDateTime());
    EXPECT_EQ(*rs.field("Stamp").toDateTime(), stamp);
    rs.next();
    EXPECT_TRUE(rs.field("Amount").isNull());
    EXPECT_TRUE(rs.field("Name_a").isNull());
    // Stepping past the last row gives eof, and reading a field there throws, so a caller cannot
    // mistake a missing row for a NULL.
    rs.next();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.field("Amount"), db::Error);

    // An aggregate over money comes back exact to four decimals on both engines.
    conn().exec("UPDATE Sample SET Amount = ? WHERE Item_id = ?", {*Currency::parse("0.0001"), 8});
    // 1234.5678 + 0.0001 = 1234.5679; a sum that lost the fourth decimal would show here.
    EXPECT_EQ(conn().scalar("SELECT SUM(Amount) FROM Sample").toCurrency().toString(), "1234.5679");
    // The recordset stands past its end by now, yet the first row is found, so the search does not
    // merely go forward from the current row. Column names ignore case here too.
    EXPECT_TRUE(rs.locate({{"NAME_A", arabic}}));
    EXPECT_EQ(rs.position(), 0u);
    EXPECT_FALSE(rs.locate({{"Item_id", 99}}));
}

// Texts full of quotes, semicolons and placeholder signs go in and are looked up as bound values.
// Were one pasted into the SQL, it could end the literal, drop the table or be counted as another
// placeholder.
TEST_P(ConnectionTest, BoundValuesStayData) {
    createSample();
    const char* hostile[] = {"O'Brien", "x'); DROP TABLE Sample; --", "a;b;c", "?", "' OR '1'='1", "\\'", "$1"};
    int id = 1;
    for (const char* h : hostile)
        conn().exec("INSERT INTO Sample (Hotel_id, Item_id, Name_a) VALUES (?, ?, ?)", {1, id++, h});
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample").toInt(), 7);
    // Exactly one match for each text. Pasted in unescaped, ' OR '1'='1 would turn the condition
    // into one that is true for all seven rows.
    for (const char* h : hostile)
        EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample WHERE Name_a = ?", {h}).toInt(), 1) << h;
    // Only one value is bound although three question marks appear: the two inside quotes are
    // literals and must not be numbered. As '?' = '?' holds, the row with the text ? is found.
    EXPECT_EQ(conn().scalar("SELECT Name_a FROM Sample WHERE Name_a = ? AND '?' = '?'", {"?"}).toString(), "?");
}

TEST_P(ConnectionTest, TransactionsRollBack) {
    createSample();
    {
        // This guard leaves its scope without commit(), so its destructor must roll the insert
        // back; the second block below differs only in committing.
        db::Transaction tx(conn());
        conn().exec("INSERT INTO Sample (Hotel_id, Item_id) VALUES (1, 1)");
        EXPECT_TRUE(conn().inTransaction());
    }
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample").toInt(), 0);
    {
        db::Transaction tx(conn());
        conn().exec("INSERT INTO Sample (Hotel_id, Item_id) VALUES (1, 1)");
        tx.commit();
    }
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample").toInt(), 1);

    // The middle statement repeats the key (1, 1) committed above, so it fails after one good
    // insert and before another.
    std::vector<db::Statement> batch{{"INSERT INTO Sample (Hotel_id, Item_id) VALUES (?, ?)", {1, 2}},
                                     {"INSERT INTO Sample (Hotel_id, Item_id) VALUES (?, ?)", {1, 1}},  // duplicate key
                                     {"INSERT INTO Sample (Hotel_id, Item_id) VALUES (?, ?)", {1, 3}}};
    // With true the batch is one unit: (1, 2) goes in, (1, 1) fails, and (1, 2) is undone, so the
    // count stays 1. failedIndex counts from zero.
    auto r = db::runBatch(conn(), batch, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedIndex, 1u);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample").toInt(), 1);
    // With false the insert of (1, 2) stays, giving 1 + 1 = 2 rows. A count of 3 would mean the
    // batch had gone on to (1, 3) after the failure.
    r = db::runBatch(conn(), batch, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample").toInt(), 2);  // the first one stays done
}

TEST_P(ConnectionTest, SchemaListsAndErrors) {
    createSample();
    EXPECT_TRUE(conn().tableExists("sample"));
    EXPECT_TRUE(conn().tableExists("SAMPLE"));
    EXPECT_FALSE(conn().tableExists("Other"));
    EXPECT_TRUE(conn().fieldExists("Sample", "name_A"));
    EXPECT_FALSE(conn().fieldExists("Sample", "Missing"));
    // The list must follow the order of CREATE TABLE, and the engine's own type names must map
    // back to the ColumnType values createSample() started from, with the 50 of VARCHAR(50) kept
    // as the size.
    auto cols = conn().columns("Sample");
    ASSERT_EQ(cols.size(), 7u);
    EXPECT_EQ(cols[1].type, db::ColumnType::Integer);
    EXPECT_EQ(cols[2].type, db::ColumnType::SmallInt);
    EXPECT_EQ(cols[3].type, db::ColumnType::Money);
    EXPECT_EQ(cols[4].type, db::ColumnType::VarChar);
    EXPECT_EQ(cols[4].size, 50);
    EXPECT_EQ(cols[5].type, db::ColumnType::Text);
    EXPECT_EQ(cols[6].type, db::ColumnType::DateTime);
    EXPECT_FALSE(cols[0].nullable);

    EXPECT_THROW(conn().exec("INSERT INTO Missing VALUES (1)"), db::Error);
    // The first letter is left out of the search because PostgreSQL folds unquoted names to lower
    // case and reports "missing", while SQLite keeps the spelling of the statement.
    EXPECT_NE(conn().lastError().find("issing"), std::string::npos) << conn().lastError();
    EXPECT_THROW(conn().query("SELEC 1"), db::Error);
    EXPECT_FALSE(conn().lastError().empty());
    // The connection keeps working after an error.
    EXPECT_EQ(conn().scalar("SELECT 1 + 1").toInt(), 2);
}

// A text a session runs again and again is kept ready by the connection: its answers must follow the
// values and the table's columns as they change, and many different texts must not exhaust it.
TEST_P(ConnectionTest, RepeatedTextsFollowValuesAndChangedColumns) {
    createSample();
    for (int id = 1; id <= 5; ++id)
        conn().exec("INSERT INTO Sample (Hotel_id, Item_id, Name_a) VALUES (?, ?, ?)",
                    {1, id, "n" + std::to_string(id)});
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(conn().scalar("SELECT Name_a FROM Sample WHERE Hotel_id = ? AND Item_id = ?", {1, id}).toString(),
                  "n" + std::to_string(id));
    // The same text with a value of another kind, and with none.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample WHERE Item_id = ?", {3}).toInt(), 1);
    // A string bound against an integer column must still match the number 4, even though the same
    // text has just run with an integer.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample WHERE Item_id = ?", {"4"}).toInt(), 1);
    // Comparing with NULL is never true in SQL, so no row is counted, and the 4 bound just before
    // must not linger.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Sample WHERE Item_id = ?", {Variant()}).toInt(), 0);

    const char* all = "SELECT * FROM Sample WHERE Hotel_id = ? AND Item_id = ?";
    // Three runs give the connection reason to keep the text before the table changes under it;
    // the query after the ALTER must then show eight columns, not the seven seen here.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(conn().query(all, {1, 2}).columns().size(), 7u);
    conn().exec("ALTER TABLE Sample ADD COLUMN Extra INTEGER");
    conn().exec("UPDATE Sample SET Extra = 9");
    db::Recordset rs = conn().query(all, {1, 2});
    ASSERT_EQ(rs.columns().size(), 8u);
    EXPECT_EQ(rs.field("Extra").toInt(), 9);
    {
        // Inside a transaction a changed table may fail the statement once; the next one is fine.
        for (int i = 0; i < 3; ++i) conn().query("SELECT * FROM Sample WHERE Item_id = ?", {1});
        conn().exec("ALTER TABLE Sample ADD COLUMN Extra2 INTEGER");
        db::Transaction tx(conn());
        // Both outcomes are accepted here: nine columns (seven plus Extra and Extra2) or an error.
        // PostgreSQL refuses a prepared statement whose result columns have changed, and the error
        // spoils the open transaction, so a quiet retry inside it is not possible. After the guard
        // has rolled back, the same text must work.
        try {
            EXPECT_EQ(conn().query("SELECT * FROM Sample WHERE Item_id = ?", {1}).columns().size(), 9u);
        } catch (const db::Error&) {
        }
    }
    EXPECT_EQ(conn().query("SELECT * FROM Sample WHERE Item_id = ?", {1}).columns().size(), 9u);
    // A table's star and a star after other columns are column lists too; a product is none, and its
    // text is kept like any other.
    const char* aliased = "SELECT s.* FROM Sample s WHERE s.Item_id = ?";
    const char* after = "SELECT Item_id, * FROM Sample WHERE Item_id = ?";
    // Here the stars are a multiplication and COUNT(*), not column lists. For item 2 the result is
    // 2 * 2 + 1 * 0 = 4.
    const char* product = "SELECT Item_id * 2 + COUNT(*) * 0 FROM Sample WHERE Item_id = ? GROUP BY Item_id";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(conn().query(aliased, {1}).columns().size(), 9u);
        EXPECT_EQ(conn().query(after, {1}).columns().size(), 10u);
        EXPECT_EQ(conn().scalar(product, {2}).toInt(), 4);
    }
    // The third added column makes ten for the table, and eleven where Item_id is named before the
    // star.
    conn().exec("ALTER TABLE Sample ADD COLUMN Extra3 INTEGER");
    EXPECT_EQ(conn().query(aliased, {1}).columns().size(), 10u);
    EXPECT_EQ(conn().query(after, {1}).columns().size(), 11u);
    if (conn().engine() == db::Engine::Server) {
        // Counts the prepared statements of this session whose text contains the part. The part is
        // bound as a value, so the counting query's own text does not contain it and cannot be
        // counted by mistake.
        auto kept = [&](const char* part) {
            return conn()
                .scalar("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE ?",
                        {"%" + std::string(part) + "%"})
                .toInt();
        };
        EXPECT_EQ(kept("Item_id * 2"), 1);
        EXPECT_EQ(kept("s.*"), 0);
        EXPECT_EQ(kept("Item_id, *"), 0);
    }

    // More texts than any connection keeps, each run twice, then the first ones again.
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 400; ++k)
            EXPECT_EQ(conn()
                          .scalar("SELECT COUNT(*) + " + std::to_string(k) + " FROM Sample WHERE Hotel_id = ?", {1})
                          .toInt(),
                      5 + k);
    // This is the text of k = 0 again, after 399 others have run in between, so it must answer
    // rightly whether or not it is still kept.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) + 0 FROM Sample WHERE Hotel_id = ?", {1}).toInt(), 5);
    if (conn().engine() == db::Engine::Server) {
        // A column's type changed under a kept text whose value's type the server worked out: the text
        // is planned afresh.
        const char* bySmall = "SELECT COUNT(*) FROM Sample WHERE Small_v = ?";
        // Small_v is NULL in the five rows, so nothing matches. The string "7" leaves it to the
        // server to take the value's type from the column, which is SMALLINT at this point.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(conn().scalar(bySmall, {"7"}).toInt(), 0);
        conn().exec("ALTER TABLE Sample ALTER COLUMN Small_v TYPE VARCHAR(10)");
        conn().exec("UPDATE Sample SET Small_v = 'x7' WHERE Item_id = 1");
        // x7 is no number: a plan that still took the value for a SMALLINT would refuse it instead
        // of finding the one row.
        EXPECT_EQ(conn().scalar(bySmall, {"x7"}).toInt(), 1);
        // Texts run in a spoilt transaction neither pile up kept plans on the server nor fail otherwise.
        {
            db::Transaction tx(conn());
            // The failed insert aborts the transaction on the server, which then refuses further
            // statements until a rollback. That is why the 600 runs below must throw although
            // their SQL is sound.
            EXPECT_THROW(conn().exec("INSERT INTO Missing VALUES (?)", {1}), db::Error);
            for (int round = 0; round < 2; ++round)
                for (int k = 0; k < 300; ++k)
                    EXPECT_THROW(conn().scalar("SELECT " + std::to_string(k) + " + ? FROM Sample", {1}), db::Error);
        }
        // The guard has rolled back by now, so statements work again: k + 1 for 300 texts not used
        // before.
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 300; ++k)
                EXPECT_EQ(conn().scalar("SELECT " + std::to_string(k) + " + ?", {1}).toInt(), k + 1);
        // Far more than 256 different texts have run on this connection, so the bound holds only
        // if old plans are dropped on the server as well, not just forgotten by the client.
        EXPECT_LE(conn().scalar("SELECT COUNT(*) FROM pg_prepared_statements").toInt(), 256);
    }
    // A text the server refuses is refused each time, and the connection goes on.
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(conn().query("SELECT Missing FROM Sample WHERE Item_id = ?", {1}), db::Error);
    EXPECT_EQ(conn().scalar("SELECT Name_a FROM Sample WHERE Hotel_id = ? AND Item_id = ?", {1, 5}).toString(), "n5");
}

TEST_P(ConnectionTest, ScriptsWithoutValuesMayHoldSeveralStatements) {
    // One call without bound values carries three statements, a line break and a closing
    // semicolon. Table B and the row in A show that the run did not stop after the first
    // statement.
    conn().exec("CREATE TABLE A (x INTEGER); CREATE TABLE B (y INTEGER);\n INSERT INTO A VALUES (1);");
    EXPECT_TRUE(conn().tableExists("B"));
    EXPECT_EQ(conn().scalar("SELECT x FROM A").toInt(), 1);
}

// The engine name becomes the suffix of the test name, so it has to be unique and made of letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Engines, ConnectionTest, ::testing::ValuesIn(testsupport::testEngines()),
                         [](const auto& info) { return info.param; });

TEST(SqliteConnection, ConcurrentWritersLoseNothing) {
    TestDatabase tdb("sqlite");
    tdb.conn().exec("CREATE TABLE Counter (Id INTEGER PRIMARY KEY, Writer INTEGER, N INTEGER)");
    constexpr int kThreads = 6, kRows = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto c = tdb.openAnother();
            for (int i = 0; i < kRows; ++i) {
                // The transaction has to begin before MAX(Id) is read. If two writers could read
                // the same maximum, both would insert the same Id and one would fail on the key.
                db::Transaction tx(*c);
                auto next = c->scalar("SELECT COALESCE(MAX(Id), 0) + 1 FROM Counter").toInt();
                c->exec("INSERT INTO Counter (Id, Writer, N) VALUES (?, ?, ?)", {next, t, i});
                tx.commit();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(tdb.conn().scalar("SELECT COUNT(*) FROM Counter").toInt(), kThreads * kRows);
    // 6 * 150 = 900 for both the count and the highest Id, so the numbers run from 1 to 900
    // without a gap.
    EXPECT_EQ(tdb.conn().scalar("SELECT MAX(Id) FROM Counter").toInt(), kThreads * kRows);
}

// Fifty desks saving at once on one file: a writer waits its turn and is served in the order it
// came, and one that waits longer than its time-out gives up with the engine's busy message while
// the others go on.
TEST(SqliteConnection, WritersTakeTurnsInTheOrderTheyCame) {
    TestDatabase tdb("sqlite");
    tdb.conn().exec("CREATE TABLE Turns (Seq INTEGER PRIMARY KEY, Writer INTEGER)");
    constexpr int kWriters = 8;
    std::vector<std::unique_ptr<db::Connection>> conns;
    for (int i = 0; i < kWriters; ++i) conns.push_back(tdb.openAnother());
    db::SqliteOptions impatient;
    impatient.busyTimeoutMs = 300;
    auto quitter = db::openSqlite(tdb.location(), impatient);

    // Polls until exactly n writers are queued, for 2000 rounds of 5 ms, about ten seconds, and
    // returns a last reading so that a failed check shows the real number.
    auto waiting = [&](std::size_t n) {
        for (int i = 0; i < 2000 && db::sqliteWritersWaiting(tdb.location()) != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return db::sqliteWritersWaiting(tdb.location());
    };
    std::vector<std::thread> threads;
    std::string quitterError;
    {
        // Holds the file's write turn while the others line up behind it; they are let go by the
        // commit at the end of this block.
        db::Transaction holder(tdb.conn());
        for (int i = 0; i < kWriters; ++i) {
            threads.emplace_back([&, i] {
                db::Transaction tx(*conns[i]);
                // Seq is the number of rows already there, so the first writer served stores 0,
                // the next 1, and the column records the order of service.
                conns[i]->exec("INSERT INTO Turns (Seq, Writer) VALUES ((SELECT COUNT(*) FROM Turns), ?)", {i});
                tx.commit();
            });
            // The next thread starts only once this one is seen in the queue; otherwise the order
            // of arrival would be up to the scheduler.
            ASSERT_EQ(waiting(static_cast<std::size_t>(i) + 1), static_cast<std::size_t>(i) + 1);
            // Five writers (0 to 4) are queued when the impatient one joins, and three come after
            // it has given up. The next check expects exactly six waiting, so it must have left
            // the queue by then.
            if (i == kWriters / 2) {
                try {
                    quitter->begin();
                } catch (const db::Error& e) {
                    quitterError = e.what();
                }
            }
        }
        holder.commit();
    }
    for (auto& t : threads) t.join();
    EXPECT_NE(quitterError.find("database is locked"), std::string::npos) << quitterError;
    const db::Recordset rs = tdb.conn().query("SELECT Writer FROM Turns ORDER BY Seq");
    ASSERT_EQ(rs.recordCount(), static_cast<std::size_t>(kWriters));
    for (int i = 0; i < kWriters; ++i) EXPECT_EQ(rs.value(static_cast<std::size_t>(i), 0).toInt(), i) << "turn " << i;
    EXPECT_EQ(db::sqliteWritersWaiting(tdb.location()), 0u);
    quitter->begin();  // the one that gave up may try again
    quitter->rollback();
}

// A writer that waits out its time-out behind another is told so by its session before the engine's
// words leave: both the statement outside a transaction and begin() give the session's own error.
TEST(SqliteConnection, AWriterThatWaitedTooLongHearsItsSessionsBusyMessage) {
    TestDatabase tdb("sqlite");
    tdb.conn().exec("CREATE TABLE T (Id INTEGER)");
    db::SqliteOptions impatient;
    impatient.busyTimeoutMs = 100;
    auto waiter = db::openSqlite(tdb.location(), impatient);
    int told = 0;
    // The handler throws an exception of its own, which must reach the caller in place of the
    // engine's error. It adds a prefix, so the text compared below shows which of the two arrived.
    db::onSqliteWritersBusy(*waiter, [&told](const db::WritersBusy& e) {
        ++told;
        throw std::runtime_error(std::string("busy, try again: ") + e.what());
    });
    db::Transaction holder(tdb.conn());
    tdb.conn().exec("INSERT INTO T (Id) VALUES (1)");
    // The loop tries two ways of asking for the write turn while the holder keeps it: a single
    // statement outside a transaction, and begin().
    for (auto write : std::initializer_list<std::function<void()>>{
             [&] { waiter->exec("INSERT INTO T (Id) VALUES (2)"); }, [&] { waiter->begin(); }}) {
        try {
            write();
            ADD_FAILURE() << "the writer did not wait for its turn";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "busy, try again: database is locked");
        }
    }
    EXPECT_EQ(told, 2);
    holder.commit();
    waiter->exec("INSERT INTO T (Id) VALUES (2)");  // its turn comes once the file is free
    // One row from the holder and one from the insert above; the earlier attempt that timed out
    // left none.
    EXPECT_EQ(tdb.conn().scalar("SELECT COUNT(*) FROM T").toInt(), 2);
}

TEST(SqliteConnection, RegisteredFunctionsAreAvailable) {
    // The function is registered before the database is opened, so the connection finds it already
    // known. It takes one argument, read as a[0].
    db::registerSqliteFunction("TwiceIt", 1, [](std::span<const Variant> a) { return Variant(a[0].toInt() * 2); });
    TestDatabase tdb("sqlite");
    EXPECT_EQ(tdb.conn().scalar("SELECT TwiceIt(?)", {21}).toInt(), 42);
}

// Without statistics the planner takes the key's leading columns for selective and walks every
// voucher of the hotel for one bill's; a closing connection gathers what its queries missed.
TEST(SqliteConnection, ClosingGathersTheStatisticsThePlannerMissed) {
    TestDatabase tdb("sqlite");
    const std::string byBill = "SELECT Credits FROM Vouchers WHERE Hotel_id = ? AND Bill_id = ? AND Voucher_type < 5";
    // Column 3 of SQLite's EXPLAIN QUERY PLAN is the readable detail, and row 0 describes how
    // Vouchers is searched.
    auto planOf = [&](db::Connection& c) {
        const db::Recordset plan = c.query("EXPLAIN QUERY PLAN " + byBill, {1, 7});
        return plan.value(0, 3).toString();
    };
    {
        auto c = tdb.openAnother();
        c->exec(
            "CREATE TABLE Vouchers (Hotel_id INTEGER NOT NULL, Voucher_type SMALLINT NOT NULL, Voucher_id INTEGER NOT "
            "NULL, Bill_id NUMERIC(19,4), Credits NUMERIC(19,4), PRIMARY KEY (Hotel_id, Voucher_type, Voucher_id))");
        c->exec("CREATE INDEX Vouchers_Bill ON Vouchers (Bill_id)");
        db::Transaction tx(*c);
        // id % 4 gives types 0 to 3, so Voucher_type < 5 filters out nothing. id / 2 drops the
        // remainder, so ids 14 and 15 both belong to bill 7: the two rows expected below.
        for (int id = 1; id <= 2000; ++id)
            c->exec("INSERT INTO Vouchers VALUES (1, ?, ?, ?, ?)",
                    {id % 4, id, Currency::fromInt(id / 2), Currency::fromInt(10)});
        tx.commit();
        EXPECT_EQ(c->query(byBill, {1, Currency::fromInt(7)}).recordCount(), 2u);
        // Before any statistics exist, the plan is a range over the primary key. The connection
        // then closes at the end of this block, and one opened afterwards must choose the index on
        // Bill_id.
        EXPECT_NE(planOf(*c).find("Voucher_type<?"), std::string::npos) << planOf(*c);
    }
    auto after = tdb.openAnother();
    EXPECT_NE(planOf(*after).find("Vouchers_Bill"), std::string::npos) << planOf(*after);
}

// A host that begins with a slash is taken by libpq as a directory of Unix sockets. This one does
// not exist, so opening must fail, and the failure must come from openPostgres() itself as a
// db::Error.
TEST(PostgresConnection, BadParametersGiveAnError) {
    db::PostgresParams p;
    p.host = "/nonexistent-socket-dir";
    p.database = "x'; DROP DATABASE y; --";
    p.connectTimeoutSeconds = 2;
    EXPECT_THROW(db::openPostgres(p), db::Error);
}
