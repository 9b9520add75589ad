// Figures of the check-out on a generated hotel of 1,000 units with 20,000 stays over a year, the
// settings as a session logging in loads them, over real connections (SQLite always; PostgreSQL
// when PGHOST is set):
//
//   OneCheckOut   one check-out as the form runs it after "Ok": the preview of what remains (the
//                 posting rolled back), then the closing's transaction (the moment out, the bill
//                 recalculated with the discount, the guest's ledger, the row, the bill and the
//                 unit) and its journal; "statements" counts what it sends
//   Concurrent50  50 sessions, each with its own connection, check out 50 stays of different bills at
//                 the same moment, beside 50 more one after another ("serial_ms", "ratio"); "lost"
//                 counts the stays left open
//   Invoice       the final invoice of a checked-out stay as the check-out prints it: the layout
//                 loaded, the bill, its rows, services and vouchers read, the page prepared and
//                 drawn to PDF with its e-invoice code, and the viewer opened on it
//   InvoicesList  the stay invoices list searched over the whole year by bill date, as the clerk's
//                 "Find" runs it: the bills with their guests and first and last stay rows, the
//                 figures and totals, the grid filled; "rows" is how many bills it shows
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_company.h"
#include "checkout/checkout_close.h"
#include "checkout/invoice_list.h"
#include "database/schema.h"
#include "foundation/dates.h"
#include "foundation/security_records.h"
#include "reports/invoice_prints.h"
#include "session/settings.h"

namespace {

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

class CheckOutHotel {
public:
    explicit CheckOutHotel(bool server) : company_("vw_checkout_bench", server, hotelOptions()) {
        company_.logIn();
        company_.useShippedLayouts(VW_SOURCE_DIR);
    }

    // The oldest open stay, to be checked out at noon of its last day (or of its first, for a stay
    // booked beyond today).
    TCheckOutPost nextOpenStay() {
        db::Recordset rs =
            conn().query("SELECT Bill_id FROM Bills_b WHERE Hotel_id = ? AND Checked_out = 0 ORDER BY Bill_id, Row_id",
                         {company_.m().CurrentHotelID});
        if (rs.empty()) throw std::runtime_error("no open stay is left");
        return stayOf(rs.field("Bill_id").toCurrency());
    }

    // The n oldest open stays of n different bills, each its bill's only open stay.
    std::vector<TCheckOutPost> openStays(std::size_t n) {
        db::Recordset rs = conn().query(
            "SELECT Bill_id FROM Bills_b WHERE Hotel_id = ? AND Checked_out = 0 GROUP BY Bill_id HAVING COUNT(*) = 1 "
            "ORDER BY Bill_id",
            {company_.m().CurrentHotelID});
        std::vector<TCheckOutPost> out;
        for (rs.first(); !rs.eof() && out.size() < n; rs.next())
            out.push_back(stayOf(rs.field("Bill_id").toCurrency()));
        if (out.size() < n) throw std::runtime_error("not enough open stays are left");
        return out;
    }

    db::Connection& conn() { return company_.conn(); }
    benchsupport::BenchCompany& company() { return company_; }

private:
    // The bill's open stay, checked out at noon of its last day (or of its first, for a stay
    // booked beyond today).
    TCheckOutPost stayOf(db::Currency bill) {
        db::Recordset rs = conn().query(
            "SELECT Bill_id, Row_id, Date_in, Date_out FROM Bills_b WHERE Hotel_id = ? AND Bill_id = ? AND "
            "Checked_out = 0",
            {company_.m().CurrentHotelID, bill});
        TCheckOutPost p;
        p.BillId = rs.field("Bill_id").toCurrency();
        p.RowId = static_cast<int>(rs.field("Row_id").toInt());
        const int in = static_cast<int>(rs.field("Date_in").toInt());
        const int out = static_cast<int>(rs.field("Date_out").toInt());
        p.DateOut = out > kToday || out < in ? in : out;
        p.DateOutH = SwitchCalendarDate(p.DateOut);
        p.TimeOut = 1200;
        return p;
    }

    benchsupport::BenchCompany company_;
};

benchsupport::HotelPerEngine<CheckOutHotel> hotels;

CheckOutHotel* hotelFor(benchmark::State& state, bool server) {
    return hotels.get(state, server);
}

void BM_OneCheckOut(benchmark::State& state, bool server) {
    CheckOutHotel* h = hotelFor(state, server);
    if (!h) return;
    std::int64_t statements = 0, runs = 0;
    try {
        for (auto _ : state) {
            state.PauseTiming();
            const TCheckOutPost p = h->nextOpenStay();
            const std::int64_t before = h->company().statements();
            state.ResumeTiming();
            h->company().ts().run([&] {
                TUniMainModule& m = h->company().m();
                PreviewCheckOut(m, p);
                CloseStay(m, p, true);
            });
            statements += h->company().statements() - before;
            ++runs;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["statements"] = runs ? static_cast<double>(statements) / static_cast<double>(runs) : 0;
}

// Fifty desks check out fifty stays at the same moment, then fifty more one after another.
void BM_Concurrent50(benchmark::State& state, bool server) {
    CheckOutHotel* h = hotelFor(state, server);
    if (!h) return;
    benchsupport::Desks desks(h->company(), 50);
    std::int64_t lost = 0;
    auto round = [&](bool atOnce) {
        const std::vector<TCheckOutPost> stays = h->openStays(desks.size());
        // A check-out that failed leaves its stay open, which is what is counted.
        auto work = [&](std::size_t i) {
            try {
                CloseStay(desks[i].session().module<TUniMainModule>(), stays[i], true);
            } catch (const std::exception&) {
            }
        };
        const double took = atOnce ? desks.atOnce(work) : desks.oneAfterAnother(work);
        for (const auto& p : stays)
            lost += h->conn()
                        .scalar("SELECT COUNT(*) FROM Bills_b WHERE Hotel_id = ? AND Bill_id = ? AND Checked_out = 0",
                                {h->company().m().CurrentHotelID, p.BillId})
                        .toInt();
        return took;
    };
    if (!benchsupport::Desks::measure(state, round)) return;
    state.counters["lost"] = static_cast<double>(lost);
}

void BM_Invoice(benchmark::State& state, bool server) {
    CheckOutHotel* h = hotelFor(state, server);
    if (!h) return;
    try {
        TUniMainModule& m = h->company().m();
        const std::int64_t bill =
            h->conn()
                .scalar("SELECT MAX(Bill_id) FROM Bills_a WHERE Hotel_id = ? AND Checked_out <> 0", {m.CurrentHotelID})
                .toInt();
        if (bill == 0) throw std::runtime_error("no checked-out bill");
        m.IsRTL = true;  // the Arabic layout, as most desks print
        m.Permissions = {TzSecUsersFormPreviliges{"Rep_467", "", "", true, true, true, true}};
        const std::filesystem::path folder = h->company().ts().session().folder();
        auto pdfs = [&] {
            std::size_t n = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().extension() == ".pdf";
            return n;
        };
        const std::size_t before = pdfs();
        std::int64_t prints = 0;
        for (auto _ : state) {
            h->company().ts().run([&] { PrintRep467(false, bill); });
            ++prints;
        }
        if (pdfs() - before != static_cast<std::size_t>(prints)) throw std::runtime_error("an invoice was not printed");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_InvoicesList(benchmark::State& state, bool server) {
    CheckOutHotel* h = hotelFor(state, server);
    if (!h) return;
    try {
        TUniMainModule& m = h->company().m();
        m.Permissions = {TzSecUsersFormPreviliges{"List_Invoices", "", "", true, true, true, true}};
        std::size_t rows = 0;
        for (auto _ : state) {
            h->company().ts().run([&] {
                auto& list = web::create<TListInvoices>();
                list.BillFrom.SetDate(IncDaysDateInt(kToday, -365));
                list.BillTo.SetDate(kToday);
                list.Find_Invoice();
                rows = list.db.recordCount();
                list.close();
            });
        }
        if (rows == 0) throw std::runtime_error("the list showed no bill");
        state.counters["rows"] = static_cast<double>(rows);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_OneCheckOut, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK_CAPTURE(BM_OneCheckOut, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK_CAPTURE(BM_Concurrent50, sqlite, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Concurrent50, postgres, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Invoice, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Invoice, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_InvoicesList, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_InvoicesList, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    registerSchemaFunctions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    hotels.clear();
    benchmark::Shutdown();
    return 0;
}
