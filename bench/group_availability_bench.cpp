// Figures of the availability searches of a group booking over a chain of five generated hotels of
// 1,000 units each, every hotel with 20,000 stays over the past year and 2,000 reservations ahead,
// over real connections (SQLite always; PostgreSQL when PGHOST is set):
//
//   GroupSearch  "Find" of the group's search over the session's hotel for 30 nights from 20 June,
//                when about half the units are taken by stays and reservations, with 50 units wanted: the unit list of
//                the period, the facts of the unit types and the rows built and shown; "statements" counts what one
//                search sends, "free" the units offered
//   ChainSearch  the same over every hotel of the chain (no hotel chosen), with the units out of
//                service left out
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_company.h"
#include "database/schema.h"
#include "foundation/security_records.h"
#include "reservations/group_availability.h"
#include "session/settings.h"

namespace {

constexpr int kToday = 20240601;
constexpr int kHotels = 5;
// Nineteen days after the generated "today": the open stays have left and the reservations that
// fill the coming weeks take about half the units.
constexpr int kSearchFrom = 20240620;

SampleHotelOptions hotelOptions(int hotel) {
    SampleHotelOptions o;
    o.HotelId = hotel;
    o.HotelName = "Hotel " + std::to_string(hotel);
    o.AdminUserPass = "bench";
    o.Units = 1000;
    o.Stays = 20000;
    o.Reservations = 2000;
    o.PeriodDays = 365;
    o.Today = kToday;
    o.Seed = static_cast<std::uint32_t>(hotel);
    return o;
}

class Chain {
public:
    explicit Chain(bool server) : company_("vw_group_avail_bench", server, hotelOptions(1)) {
        TUniMainModule& m = company_.m();
        for (int hotel = 2; hotel <= kHotels; ++hotel) GenerateSampleHotel(m.Conn, hotelOptions(hotel));
        m.CurrentHotelID = 1;
        m.UserInfo.User_id = 2;
        m.LoggedIn = true;
        TSettingsContext context;
        context.CurrentUserID = m.CurrentUserID();
        context.StartFolder = company_.folder().string() + "/";
        LoadHotelSettings(company_.conn(), context, m.SetupData, m.CurrentHotelID, m.CurrentUserID());
        m.SetupData.RoomHasSingleBillCustomer = true;
    }
    benchsupport::BenchCompany& company() { return company_; }

private:
    benchsupport::BenchCompany company_;
};

std::map<bool, std::unique_ptr<Chain>> chains;

Chain* chainFor(benchmark::State& state, bool server) {
    if (server && !benchsupport::havePostgres()) {
        state.SkipWithError("PGHOST is not set");
        return nullptr;
    }
    auto& c = chains[server];
    if (!c) c = std::make_unique<Chain>(server);
    return c.get();
}

template <class Form>
void searchBench(benchmark::State& state, bool server) {
    Chain* c = chainFor(state, server);
    if (!c) return;
    benchsupport::BenchCompany& company = c->company();
    std::int64_t statements = 0, runs = 0;
    std::size_t free = 0, types = 0;
    try {
        for (auto _ : state) {
            state.PauseTiming();
            Form* f = nullptr;
            company.ts().run([&] {
                f = &web::create<Form>();
                f->Prepare();
                f->SetDateIn(kSearchFrom, false);
                f->xFreq.setText("30");
                f->xRequiredRentedUnits.setText("50");
            });
            const std::int64_t before = company.statements();
            state.ResumeTiming();
            company.ts().run([&] { f->Find(); });
            state.PauseTiming();
            statements += company.statements() - before;
            ++runs;
            free = f->Sel.Units.size();
            types = f->Sel.Types.size();
            company.ts().run([&] { f->close(); });
            state.ResumeTiming();
        }
        if (free == 0) {
            const auto shown = company.ts().messages();
            throw std::runtime_error("the search offered no unit" + (shown.empty() ? "" : ": " + shown.back()));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["statements"] = runs ? static_cast<double>(statements) / static_cast<double>(runs) : 0;
    state.counters["free"] = static_cast<double>(free);
    state.counters["types"] = static_cast<double>(types);
}

void BM_GroupSearch(benchmark::State& state, bool server) {
    searchBench<TUnitsOperationSearch>(state, server);
}

void BM_ChainSearch(benchmark::State& state, bool server) {
    searchBench<TUnitsOperationAllHotelsSearch>(state, server);
}

}  // namespace

BENCHMARK_CAPTURE(BM_GroupSearch, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GroupSearch, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainSearch, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainSearch, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    registerSchemaFunctions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    chains.clear();
    benchmark::Shutdown();
    return 0;
}
