// Figures of the room board core on a big hotel: 1,000 units with a year of stays behind the day
// and reservations ahead of it, the settings as a session logging in loads them (the defaults the
// hotel's rows are created with), the clock standing still on the hotel's day. Each case reports
// the statements it sends per run ("statements"), counted on the connection, besides its wall time
// (the database server's work is part of it). SQLite always; PostgreSQL when PGHOST is set.
//
//   FullRecompute   the whole hotel as a session recomputes it
//   TileByTile      the same board through the single-unit refresh, unit after unit; vs_full is
//                   its time over FullRecompute's on the same engine
//   OneTile         one rented unit's refresh
//   LoadBoardCache  the tiles as the last recompute stored them
//
// Targets: a full recompute in at most 20 statements and at least 20 times faster than tile by
// tile on PostgreSQL; the full board in the browser within 100 ms on SQLite.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_company.h"
#include "board/board_store.h"
#include "database/schema.h"
#include "session/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kToday = 20240601;
// A morning at the front desk of that day.
constexpr board::TBoardClock kClock{kToday, 1000, 0};

SampleHotelOptions hotelOptions() {
    SampleHotelOptions o;
    o.AdminUserPass = "bench";
    o.Units = 1000;
    o.Stays = 20000;
    o.PeriodDays = 365;
    o.Reservations = 2000;
    o.Today = kToday;
    return o;
}

// The generated hotel with the session logged in as its administrator, and the board computed
// once: that first recompute writes the due extensions and fills the cache.
class BoardHotel {
public:
    explicit BoardHotel(bool server) : company_("vw_board_bench", server, hotelOptions()) {
        TUniMainModule& m = company_.m();
        m.UserInfo.User_id = 2;  // the administrator the hotel's seeding makes
        TSettingsContext context;
        context.CurrentUserID = m.CurrentUserID();
        context.StartFolder = company_.folder().string() + "/";
        LoadHotelSettings(conn(), context, m.SetupData, m.CurrentHotelID, m.CurrentUserID());
        settings_ = board::BoardSettingsOf(m.SetupData);

        for (const auto& in : board::LoadBoardInputs(conn(), m.CurrentHotelID, kToday))
            units_.push_back(in.Unit.UnitId);
        rentedUnit_ =
            conn()
                .scalar("SELECT MIN(Unit_id) FROM Bills_b WHERE Hotel_id = ? AND Checked_out = 0", {m.CurrentHotelID})
                .toString();

        const std::int64_t before = statements();
        recompute();
        firstRunStatements_ = statements() - before;
    }

    std::vector<board::TUnitTile> recompute(const std::optional<std::string>& unitId = std::nullopt) {
        TUniMainModule& m = company_.m();
        return board::RecomputeBoard(conn(), m.CurrentHotelID, m.CurrentUserID(), settings_, kClock, {true, unitId});
    }
    std::vector<board::TUnitTile> loadCache() { return board::LoadBoardCache(conn(), company_.m().CurrentHotelID); }

    db::Connection& conn() { return company_.conn(); }
    std::int64_t statements() const { return company_.statements(); }
    const std::vector<std::string>& units() const { return units_; }
    const std::string& rentedUnit() const { return rentedUnit_; }
    std::int64_t firstRunStatements() const { return firstRunStatements_; }

    // Seconds of one full recompute as FullRecompute last measured it; none before it ran.
    std::optional<double> fullSeconds;

private:
    benchsupport::BenchCompany company_;
    board::TBoardSettings settings_;
    std::vector<std::string> units_;
    std::string rentedUnit_;
    std::int64_t firstRunStatements_ = 0;
};

// Made on first use by each engine, gone before the program ends.
std::map<bool, std::unique_ptr<BoardHotel>> hotels;

BoardHotel* hotel(benchmark::State& state, bool server) {
    if (server && !benchsupport::havePostgres()) {
        state.SkipWithError("no PostgreSQL (PGHOST)");
        return nullptr;
    }
    auto& h = hotels[server];
    try {
        if (!h) h = std::make_unique<BoardHotel>(server);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
    return h.get();
}

double perIteration(benchmark::State& state, double total) {
    return total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

// Runs the timed loop; a database error ends the case with its message.
bool timed(benchmark::State& state, const std::function<void()>& body) {
    try {
        for (auto _ : state) body();
        return true;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Steady state: the first recompute (set-up) has extended what was due, so every run here finds
// the same rows and rewrites the same cache. The board form will turn the tiles into the page's
// bytes here, making this the whole way to the browser.
void BM_FullRecompute(benchmark::State& state, bool server) {
    BoardHotel* h = hotel(state, server);
    if (!h) return;
    std::size_t tiles = 0;
    const std::int64_t before = h->statements();
    const auto start = Clock::now();
    if (!timed(state, [&] { tiles = h->recompute().size(); })) return;
    h->fullSeconds = perIteration(state, secondsSince(start));
    const double statements = perIteration(state, static_cast<double>(h->statements() - before));
    state.counters["statements"] = statements;
    if (static_cast<double>(h->firstRunStatements()) != statements)
        state.counters["first_run_statements"] = static_cast<double>(h->firstRunStatements());
    state.counters["tiles"] = static_cast<double>(tiles);
}

void BM_TileByTile(benchmark::State& state, bool server) {
    BoardHotel* h = hotel(state, server);
    if (!h) return;
    std::size_t tiles = 0;
    const std::int64_t before = h->statements();
    const auto start = Clock::now();
    if (!timed(state, [&] {
            tiles = 0;
            for (const auto& unit : h->units()) tiles += h->recompute(unit).size();
        }))
        return;
    const double pass = perIteration(state, secondsSince(start));
    state.counters["statements"] = perIteration(state, static_cast<double>(h->statements() - before));
    state.counters["tiles"] = static_cast<double>(tiles);
    if (!h->fullSeconds) {
        constexpr int kRuns = 3;
        const auto fullStart = Clock::now();
        for (int i = 0; i < kRuns; ++i) h->recompute();
        h->fullSeconds = secondsSince(fullStart) / kRuns;
    }
    state.counters["vs_full"] = pass / *h->fullSeconds;
}

void BM_OneTile(benchmark::State& state, bool server) {
    BoardHotel* h = hotel(state, server);
    if (!h) return;
    const std::int64_t before = h->statements();
    if (!timed(state, [&] { benchmark::DoNotOptimize(h->recompute(h->rentedUnit())); })) return;
    state.counters["statements"] = perIteration(state, static_cast<double>(h->statements() - before));
}

// As FullRecompute, the browser's bytes join here once the board form exists.
void BM_LoadBoardCache(benchmark::State& state, bool server) {
    BoardHotel* h = hotel(state, server);
    if (!h) return;
    std::size_t tiles = 0;
    const std::int64_t before = h->statements();
    if (!timed(state, [&] { tiles = h->loadCache().size(); })) return;
    state.counters["statements"] = perIteration(state, static_cast<double>(h->statements() - before));
    state.counters["tiles"] = static_cast<double>(tiles);
}

}  // namespace

// TileByTile after FullRecompute, whose time it divides by.
BENCHMARK_CAPTURE(BM_FullRecompute, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullRecompute, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TileByTile, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TileByTile, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OneTile, sqlite, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OneTile, postgres, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadBoardCache, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadBoardCache, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    registerSchemaFunctions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    hotels.clear();
    benchmark::Shutdown();
    return 0;
}
