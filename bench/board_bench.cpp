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
//   BoardToBrowser_Full      the main page builds its board as a login does while the last
//                            recompute is fresh: from the call to the operations for the browser;
//                            *_recalc recomputes every tile first
//   BoardToBrowser_OneTile   a free unit's status changed behind the board and its tile refreshed
//   Refresh50       fifty desks press the page's Refresh at the same moment, beside the same fifty
//                   one after another ("serial_ms", "ratio"); "boards" the desks with a whole board
//
// The browser cases count the bytes of the operations sent ("bytes", the JSON text) and the tiles
// on the board, or for one tile's refresh the tiles whose changes are sent.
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
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_company.h"
#include "board/board_store.h"
#include "board/master_layout.h"
#include "database/schema.h"
#include "foundation/dates.h"
#include "session/settings.h"
#include "shell/main_form.h"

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

    // The main page after a login, shown once.
    web::TestSession& page() {
        if (!pageShown_) {
            TUniMainModule& m = company_.m();
            m.LoggedIn = true;
            m.UserInfo.User_name = "Admin";
            company_.ts().run([] { MainForm().show(); });
            pageShown_ = true;
        }
        return company_.ts();
    }
    // The operations a handler sends, as the browser receives them; the session's record of all it
    // ever sent would otherwise grow with every run.
    web::Json toBrowser(const std::function<void()>& fn) {
        web::TestSession& ts = page();
        ts.clearSent();
        return ts.run(fn)["ops"];
    }
    TMasterLayout& board() {
        TMasterLayout* b = nullptr;
        toBrowser([&] {
            if (!MainForm().Board()) MainForm().CreateBoard(false);
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        if (!b) throw std::runtime_error("the main page built no room board");
        return *b;
    }

    // The page recomputes the board and stamps the hotel, as the desk before a login leaves it. A
    // recompute that finds every cached tile fresh computes nothing and leaves the stamps as they were
    // (none after the bare recomputes above), so one unit's cached tile is dropped first.
    void stampedRecompute() {
        conn().exec("DELETE FROM CurrentUnitsInfo WHERE Hotel_id = ? AND Unit_id = ?", {hotelId(), rentedUnit_});
        toBrowser([] { MainForm().CreateBoard(true); });
    }

    db::Connection& conn() { return company_.conn(); }
    benchsupport::BenchCompany& company() { return company_; }
    std::int64_t statements() const { return company_.statements(); }
    const std::vector<std::string>& units() const { return units_; }
    const std::string& rentedUnit() const { return rentedUnit_; }
    int hotelId() { return company_.m().CurrentHotelID; }
    // What the next board of the page will do, by the stamps it last read.
    board::TLoadDecision nextBoardLoad() {
        const TAppSetupDataRec& s = company_.m().SetupData;
        return board::DecideBoardLoad({s.Recalc_StartDate, s.Recalc_StartTime, s.Recalc_EndDate, s.Recalc_EndTime,
                                       s.Recalc_TimeOut > 0 ? s.Recalc_TimeOut : 5},
                                      kClock.Date, kClock.Time, board::BoardSettingsOf(s).Day);
    }
    std::int64_t firstRunStatements() const { return firstRunStatements_; }

    // Seconds of one full recompute as FullRecompute last measured it; none before it ran.
    std::optional<double> fullSeconds;

private:
    benchsupport::BenchCompany company_;
    board::TBoardSettings settings_;
    std::vector<std::string> units_;
    std::string rentedUnit_;
    std::int64_t firstRunStatements_ = 0;
    bool pageShown_ = false;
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
// the same rows and rewrites the same cache. BoardToBrowser_Full/*_recalc adds the page's side.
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

// BoardToBrowser_Full adds the page's side.
void BM_LoadBoardCache(benchmark::State& state, bool server) {
    BoardHotel* h = hotel(state, server);
    if (!h) return;
    std::size_t tiles = 0;
    const std::int64_t before = h->statements();
    if (!timed(state, [&] { tiles = h->loadCache().size(); })) return;
    state.counters["statements"] = perIteration(state, static_cast<double>(h->statements() - before));
    state.counters["tiles"] = static_cast<double>(tiles);
}

// Timed from the call to the operations' arrival, as the browser waits for them; the JSON text is
// made after the clock stops, so serialize_ms shows what writing it out adds.
void BM_BoardToBrowser_Full(benchmark::State& state, bool server, bool recalc) {
    BoardHotel* h = hotel(state, server);
    if (!h) return;
    std::size_t bytes = 0, tiles = 0;
    std::int64_t statements = 0;
    double serialize = 0;
    try {
        h->stampedRecompute();
        if (!recalc && h->nextBoardLoad() != board::TLoadDecision::LoadOnly)
            throw std::runtime_error("the board would not load the cache");
        for (auto _ : state) {
            const std::int64_t before = h->statements();
            const auto start = Clock::now();
            const web::Json ops = h->toBrowser([recalc] { MainForm().CreateBoard(recalc); });
            state.SetIterationTime(secondsSince(start));
            statements += h->statements() - before;
            const auto dumpStart = Clock::now();
            bytes = ops.dump().size();
            serialize += secondsSince(dumpStart);
        }
        tiles = h->board().Tiles().size();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (tiles != h->units().size()) state.SkipWithError("the board lacks tiles");
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["statements"] = perIteration(state, static_cast<double>(statements));
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["serialize_ms"] = perIteration(state, serialize * 1000);
}

// The tiles whose properties the operations change.
std::size_t tilesSent(const web::Json& ops, const TMasterLayout& board) {
    std::set<std::int64_t> tileIds, sent;
    for (const TVireltanUnit* t : board.Tiles()) tileIds.insert(t->id());
    for (const auto& op : ops)
        if (op.value("op", std::string()) == "update")
            for (const auto& c : op["controls"])
                if (tileIds.count(c["id"].get<std::int64_t>())) sent.insert(c["id"].get<std::int64_t>());
    return sent.size();
}

// The status change is written outside the clock; only the refresh the page makes is timed.
void BM_BoardToBrowser_OneTile(benchmark::State& state, bool server) {
    BoardHotel* h = hotel(state, server);
    if (!h) return;
    std::size_t bytes = 0, tiles = 0;
    std::int64_t statements = 0;
    try {
        TMasterLayout& board = h->board();
        const int hotelId = h->hotelId();
        const std::string unit =
            h->conn()
                .scalar(
                    "SELECT MIN(Unit_id) FROM Units u WHERE Hotel_id = ? AND Status_id = 0 AND NOT EXISTS "
                    "(SELECT 1 FROM Bills_b b WHERE b.Hotel_id = u.Hotel_id AND b.Unit_id = u.Unit_id "
                    "AND b.Checked_out = 0)",
                    {hotelId})
                .toString();
        if (unit.empty()) throw std::runtime_error("no free unit");
        int status = 0;
        const auto setStatus = [&](int s) {
            h->conn().exec("UPDATE Units SET Status_id = ? WHERE Hotel_id = ? AND Unit_id = ?", {s, hotelId, unit});
            status = s;
        };
        for (auto _ : state) {
            setStatus(status == 0 ? 3 : 0);
            const std::int64_t before = h->statements();
            const auto start = Clock::now();
            const web::Json ops = h->toBrowser([&] { board.UpdateUnit(unit); });
            state.SetIterationTime(secondsSince(start));
            statements += h->statements() - before;
            bytes = ops.dump().size();
            tiles = tilesSent(ops, board);
        }
        // The other cases find the unit as the hotel was made.
        if (status != 0) {
            setStatus(0);
            h->toBrowser([&] { board.UpdateUnit(unit); });
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["statements"] = perIteration(state, static_cast<double>(statements));
    state.counters["tiles"] = static_cast<double>(tiles);
}

// Fifty desks press Refresh at the same moment, then one after another; "boards" counts the desks
// whose board shows every unit.
void BM_Refresh50(benchmark::State& state, bool server) {
    BoardHotel* h = hotel(state, server);
    if (!h) return;
    try {
        h->page();
        benchsupport::Desks desks(h->company(), 50);
        for (std::size_t i = 0; i < desks.size(); ++i) desks[i].run([] { MainForm().show(); });
        auto refresh = [](std::size_t) { MainForm().btnRefreshClick(); };
        if (!benchsupport::Desks::measure(
                state, [&](bool atOnce) { return atOnce ? desks.atOnce(refresh) : desks.oneAfterAnother(refresh); }))
            return;
        std::size_t boards = 0;
        for (std::size_t i = 0; i < desks.size(); ++i)
            desks[i].run([&] {
                auto* b = dynamic_cast<TMasterLayout*>(MainForm().Board());
                boards += b && b->Tiles().size() == h->units().size();
            });
        state.counters["boards"] = static_cast<double>(boards);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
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
BENCHMARK_CAPTURE(BM_BoardToBrowser_Full, sqlite, false, false)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BoardToBrowser_Full, postgres, true, false)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BoardToBrowser_Full, sqlite_recalc, false, true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BoardToBrowser_Full, postgres_recalc, true, true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BoardToBrowser_OneTile, sqlite, false)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_BoardToBrowser_OneTile, postgres, true)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Refresh50, sqlite, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Refresh50, postgres, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    registerSchemaFunctions();
    // The page reads the day and the time from the server's clock: the core's cases' moment.
    SetClock([] {
        return EncodeDateValue(kClock.Date / 10000, kClock.Date / 100 % 100, kClock.Date % 100) +
               EncodeTimeValue(kClock.Time / 100, kClock.Time % 100, kClock.Second);
    });
    RegisterRoomBoard();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    hotels.clear();
    benchmark::Shutdown();
    return 0;
}
