// Baseline figures of the database layer: bulk inserts, key look-ups and an aggregate on both
// engines, and the same look-ups through the raw SQLite API to show the layer's overhead.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/connection.h"

namespace {

constexpr int kRows = 100000;

// The same path on each call, so BM_RawSqliteLookup can reopen through the raw API the file that
// the layer has filled.
std::string sqlitePath() {
    return (std::filesystem::temp_directory_path() / "vw_db_bench.db").string();
}

// A PGHOST that is set but empty counts as absent; the null test must come first because getenv
// returns null for an unset variable.
bool havePostgres() {
    const char* h = std::getenv("PGHOST");
    return h && *h;
}

std::unique_ptr<db::Connection> open(bool server) {
    if (!server) return db::openSqlite(sqlitePath());
    return db::openPostgres({});
}

// Dropping first lets each case start empty even when an earlier case or run left its rows, whose
// keys would collide with the new ones. The primary key also serves the look-ups by Hotel_id and
// Row_id.
void createTable(db::Connection& c) {
    c.exec("DROP TABLE IF EXISTS BenchRows");
    c.exec(
        "CREATE TABLE BenchRows (Hotel_id INTEGER NOT NULL, Row_id INTEGER NOT NULL, Amount NUMERIC(19,4), "
        "Name VARCHAR(50), PRIMARY KEY (Hotel_id, Row_id))");
}

void fill(db::Connection& c, int rows) {
    // One transaction around the whole batch, so the insert figure holds a single commit rather
    // than one per row.
    db::Transaction tx(c);
    for (int i = 0; i < rows; ++i)
        c.exec("INSERT INTO BenchRows (Hotel_id, Row_id, Amount, Name) VALUES (?, ?, ?, ?)",
               {1, i, db::Currency::fromUnits(i * 12345LL), "Guest " + std::to_string(i)});
    tx.commit();
}

void BM_Insert(benchmark::State& state, bool server) {
    if (server && !havePostgres()) return state.SkipWithError("no PostgreSQL (PGHOST)");
    auto c = open(server);
    for (auto _ : state) {
        // The clock stops while the table is rebuilt, leaving only the inserts and their commit in
        // the figure.
        state.PauseTiming();
        createTable(*c);
        state.ResumeTiming();
        fill(*c, kRows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Lookup(benchmark::State& state, bool server) {
    if (server && !havePostgres()) return state.SkipWithError("no PostgreSQL (PGHOST)");
    auto c = open(server);
    createTable(*c);
    fill(*c, kRows);
    // 64 bits are needed: one pass adds 12345 * (0 + ... + 99999) = 61,724,382,750,000 units.
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i)
            sum += c->scalar("SELECT Amount FROM BenchRows WHERE Hotel_id = ? AND Row_id = ?", {1, i})
                       .toCurrency()
                       .units();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Aggregate(benchmark::State& state, bool server) {
    if (server && !havePostgres()) return state.SkipWithError("no PostgreSQL (PGHOST)");
    auto c = open(server);
    createTable(*c);
    // This count must match the one given to SetItemsProcessed below, or the rate comes out wrong.
    fill(*c, 10000);
    for (auto _ : state) {
        auto rs =
            c->query("SELECT COUNT(*), SUM(Amount), MAX(Amount), MIN(Name) FROM BenchRows WHERE Hotel_id = ?", {1});
        // Row 0, column 1 is SUM(Amount), here 12345 * 49,995,000 = 617,188,275,000 units.
        benchmark::DoNotOptimize(rs.value(0, 1).toCurrency());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_RawSqliteLookup(benchmark::State& state) {
    {
        // The inner block ends the layer's connection before the raw one opens the same file.
        auto c = open(false);
        createTable(*c);
        fill(*c, kRows);
    }
    sqlite3* h = nullptr;
    sqlite3_open(sqlitePath().c_str(), &h);
    sqlite3_stmt* st = nullptr;
    // Prepared once and reused for every key, so the loop times only bind, step and reset.
    sqlite3_prepare_v2(h, "SELECT Amount FROM BenchRows WHERE Hotel_id = ? AND Row_id = ?", -1, &st, nullptr);
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int(st, 1, 1);
            sqlite3_bind_int(st, 2, i);
            if (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int64(st, 0);
            // A stepped statement must be reset before it can be bound again.
            sqlite3_reset(st);
        }
    }
    benchmark::DoNotOptimize(sum);
    // The statement goes first, since sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(st);
    sqlite3_close(h);
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

// One iteration is already 100,000 inserts; real time also counts the waits on disk or server,
// which CPU time would miss.
BENCHMARK_CAPTURE(BM_Insert, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Insert, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Lookup, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RawSqliteLookup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Lookup, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Aggregate, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Aggregate, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
