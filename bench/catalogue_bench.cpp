// The largest report of the catalogue over a year of a 1,000-unit hotel (the sample generator's data:
// 20,000 stays over 365 days with their vouchers): the money transactions of the whole year, as the
// catalogue builds it (its query, bound and hotel-scoped), then the layout prepared, then drawn to PDF.
// The three steps are measured apart; "rows" is the data set's size, "pages/s" prepared pages per
// second of the step.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "bench_company.h"
#include "database/schema.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "platform/report/export.h"
#include "platform/report/log.h"
#include "platform/report/report.h"
#include "reports/report_loading.h"
#include "reports/report_templates.h"
#include "session/settings.h"

namespace {

// The day as a yyyymmdd integer. The generated data ends on it and the report's criteria count
// back from it, so both cover the same year.
constexpr int kToday = 20240601;

SampleHotelOptions hotelOptions() {
    SampleHotelOptions o;
    o.AdminUserPass = "bench";
    o.Units = 1000;
    o.Stays = 20000;
    o.PeriodDays = 365;
    o.Today = kToday;
    return o;
}

class ReportHotel {
public:
    // The login comes first because it loads the hotel's settings into the session the reports run
    // in. The layouts are linked into that session's files folder, where later cases find them.
    explicit ReportHotel(bool server) : company_("vw_catalogue_bench", server, hotelOptions()) {
        company_.logIn();
        company_.m().IsRTL = true;  // the Arabic layout, as most desks print
        company_.useShippedLayouts(VW_SOURCE_DIR);
    }

    // The year's money transactions as the catalogue asks for them.
    TReportData data() {
        TCatalogueCriteria c;
        c.ReportKey = "Money_transactions";
        // 365 days back from 20240601 is 20230602, since 29 February 2024 lies between. Both ends
        // are included in the condition below.
        c.DateFrom = IncDaysDateInt(kToday, -365);
        c.DateTo = kToday;
        // The values bind to the question marks in order, first day then last; as yyyymmdd
        // integers they compare in calendar order.
        c.Where = {"(V.Voucher_date >= ?) And (V.Voucher_date <= ?)", {c.DateFrom, c.DateTo}};
        c.DateFromText = DateIntToText(c.DateFrom, false);
        c.DateToText = DateIntToText(c.DateTo, false);
        std::optional<TReportData> d;
        // BuildReportSql is handed neither connection nor hotel, so it is called inside the
        // session's run; the optional carries its result out of the lambda.
        company_.ts().run([&] { d = BuildReportSql(c); });
        // An empty report would give a meaningless time, so it throws, and the calling case ends
        // with this message.
        if (!d || d->Rows.recordCount() == 0) throw std::runtime_error("the report gave no rows");
        // The move is spelled out because returning *d would copy the whole data set.
        return std::move(*d);
    }

    // Takes the data by value: the rows move into the report, and after that only d.Vars may be
    // read.
    report::Report loaded(TReportData d) {
        report::Report rep;
        rep.setDataSet("db", std::move(d.Rows));
        bool ok = false;
        company_.ts().run([&] { ok = LoadReport(rep, "MONEY_TRANSACTIONS", d.Vars, rlmArabic); });
        if (!ok) throw std::runtime_error("the layout was not loaded");
        return rep;
    }

    benchsupport::BenchCompany& company() { return company_; }

private:
    benchsupport::BenchCompany company_;
};

benchsupport::HotelPerEngine<ReportHotel> hotels;

// Null means the case is already marked as skipped, so callers just return.
ReportHotel* hotelFor(benchmark::State& state, bool server) {
    return hotels.get(state, server);
}

// The hotel is made before the loop, so generating it is not timed. Each iteration builds and runs
// the whole query again.
void BM_Query(benchmark::State& state, bool server) {
    ReportHotel* h = hotelFor(state, server);
    if (!h) return;
    try {
        std::size_t rows = 0;
        for (auto _ : state) rows = h->data().Rows.recordCount();
        state.counters["rows"] = static_cast<double>(rows);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_Prepare(benchmark::State& state, bool server) {
    ReportHotel* h = hotelFor(state, server);
    if (!h) return;
    try {
        // Loaded once, outside the loop, so neither the query nor the layout's loading counts.
        report::Report rep = h->loaded(h->data());
        std::size_t pages = 0;
        for (auto _ : state) {
            report::PreparedReport p = rep.prepare();
            pages += p.pages.size();
            benchmark::DoNotOptimize(p);
        }
        state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
        // pages sums over the iterations: 10 runs of 300 pages make 3000, reported here as 300,
        // while the rate above takes the full sum.
        state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_Pdf(benchmark::State& state, bool server) {
    ReportHotel* h = hotelFor(state, server);
    if (!h) return;
    try {
        const report::PreparedReport p = h->loaded(h->data()).prepare();
        const std::filesystem::path file = h->company().folder() / "catalogue.pdf";
        // Every iteration writes to the same path, in the folder that goes with the hotel.
        for (auto _ : state) report::exportPdf(p, file);
        state.counters["pages/s"] =
            benchmark::Counter(static_cast<double>(p.pages.size() * state.iterations()), benchmark::Counter::kIsRate);
        state.counters["pages"] = static_cast<double>(p.pages.size());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Query, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Query, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();
// Preparing and drawing run on SQLite alone: their rows are fetched before the timed loop.
BENCHMARK_CAPTURE(BM_Prepare, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pdf, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    registerSchemaFunctions();
    report::setLogger({});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Closes the sessions and removes folders and schemas while main still runs, not during static
    // destruction.
    hotels.clear();
    benchmark::Shutdown();
    return 0;
}
