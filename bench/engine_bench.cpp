// Figures of the session engine on a big hotel: 1,000 units with a year of stays behind the day
// and reservations ahead of it. The availability of the whole hotel over a week and over a year,
// the recalculation of a bill of 30 stay rows, and the roll of a customer's ledger month through
// the eleven months after it. Each case reports the statements it sends per run ("statements"),
// counted on the connection, besides its time. SQLite always; PostgreSQL when PGHOST is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "bench_company.h"
#include "database/sample_database.h"
#include "database/schema.h"
#include "foundation/dates.h"
#include "platform/db/connection.h"
#include "session/availability.h"
#include "session/bill_figures.h"
#include "session/ledgers.h"
#include "session/main_module.h"

using db::Currency;

namespace {

constexpr int kUnits = 1000;
constexpr int kStays = 36500;  // about a hundred check-ins a day over the year
constexpr int kReservations = 3000;
constexpr int kToday = 20240601;
constexpr int kBigBill = 1000000;  // the 30-row bill, beyond the generated ones
constexpr int kLedgerCustomer = 1;

using benchsupport::havePostgres;

// One generated hotel in a database of its own, with a logged-in session on it.
class BenchHotel {
public:
    explicit BenchHotel(bool server) : company_("vw_engine_bench", server, hotelOptions()) {
        addThirtyRowBill();
        addLedgerYear();

        TAppSetupDataRec& s = m().SetupData;
        s.DayStart = 600;
        s.DayEnd = 1400;
        s.UseDayCheck = true;
        s.RoomHasSingleBillCustomer = true;
        s.Taxpercentage = Currency::fromInt(15);
    }

    TUniMainModule& m() { return company_.m(); }
    db::Connection& conn() { return company_.conn(); }
    std::int64_t statements() const { return company_.statements(); }

private:
    // A long stay of one guest, moved from unit to unit every few days: 30 rows, services and
    // payments.
    void addThirtyRowBill() {
        db::Transaction tx(conn());
        conn().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, ?, 20240101, 0, 1)",
            {kBigBill});
        int dateIn = 20240101;
        for (int row = 1; row <= 30; ++row) {
            const int dateOut = IncDaysDateInt(dateIn, 3);
            conn().exec(
                "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, "
                "Time_out, Rate_type, Rate, Freq, Rate_Extra_day, Checked_out) VALUES (1, ?, ?, 1, ?, ?, 1500, ?, "
                "1200, 0, ?, 3, ?, 1)",
                {kBigBill, row, std::to_string(100 + row), dateIn, dateOut, Currency::fromInt(200 + row),
                 Currency::fromInt(150)});
            conn().exec(
                "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Qty, Cost) VALUES (1, ?, ?, "
                "2, ?, 1, ?)",
                {kBigBill, row, dateIn, Currency::fromInt(35)});
            dateIn = dateOut;
        }
        for (int v = 1; v <= 5; ++v)
            conn().exec(
                "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Bill_id, Cust_id, Credits) "
                "VALUES (1, 0, ?, 20240101, ?, 1, ?)",
                {kBigBill + v, kBigBill, Currency::fromInt(2000)});
        tx.commit();
    }

    // A customer with a ledger row for every month of the year.
    void addLedgerYear() {
        for (int month = 1; month <= 12; ++month)
            RollLedgerMonth(conn(), TLedgerAccount::Cust(1, Currency::fromInt(kLedgerCustomer)),
                            MakeDateInt(2023, month, 15), Currency::fromInt(100 * month), Currency::fromInt(40));
    }

    static SampleHotelOptions hotelOptions() {
        SampleHotelOptions o;
        o.AdminUserPass = "bench";
        o.Units = kUnits;
        o.Stays = kStays;
        o.PeriodDays = 365;
        o.Reservations = kReservations;
        o.Today = kToday;
        return o;
    }

    benchsupport::BenchCompany company_;
};

// Made on first use by each engine, gone before the program ends.
std::map<bool, std::unique_ptr<BenchHotel>> hotels;

BenchHotel* hotel(benchmark::State& state, bool server) {
    if (server && !havePostgres()) {
        state.SkipWithError("no PostgreSQL (PGHOST)");
        return nullptr;
    }
    auto& h = hotels[server];
    if (!h) h = std::make_unique<BenchHotel>(server);
    return h.get();
}

void reportStatements(benchmark::State& state, std::int64_t before, std::int64_t after) {
    state.counters["statements"] = benchmark::Counter(
        static_cast<double>(after - before) / static_cast<double>(std::max<std::int64_t>(1, state.iterations())));
}

// Every unit of the hotel (not N/A) against the stays and reservations of the period from today.
void BM_HotelAvailability(benchmark::State& state, bool server) {
    BenchHotel* h = hotel(state, server);
    if (!h) return;
    const int days = static_cast<int>(state.range(0));
    const int dateOut = IncDaysDateInt(kToday, days);
    std::string lines;
    std::size_t units = 0;
    const std::int64_t before = h->statements();
    for (auto _ : state) {
        if (!CheckUnitsStatus(h->m(), 1, kToday, 1500, dateOut, 1200, "0", Currency(), TUnitRequest::Rent, lines))
            return state.SkipWithError(h->m().GetLastErrorMsg().c_str());
        units = ParseUnitsStatus(lines).unitCheck.size();
        benchmark::DoNotOptimize(units);
    }
    reportStatements(state, before, h->statements());
    state.counters["units"] = static_cast<double>(units);
}

// The same answer unit by unit, one statement each: what the whole-hotel check saves.
void BM_HotelAvailabilityUnitByUnit(benchmark::State& state, bool server) {
    BenchHotel* h = hotel(state, server);
    if (!h) return;
    const int dateOut = IncDaysDateInt(kToday, static_cast<int>(state.range(0)));
    const db::Recordset units = h->conn().query("SELECT Unit_id FROM Units WHERE Hotel_id = 1 AND Status_id <> 4");
    const std::int64_t before = h->statements();
    int free = 0;
    for (auto _ : state) {
        free = 0;
        for (std::size_t i = 0; i < units.recordCount(); ++i) {
            int rented = 0, reserved = 0;
            if (CheckGroupUnitStatus(h->m(), 1, kToday, 1500, dateOut, 1200, units.value(i, 0).toString(), rented,
                                     reserved, Currency(), TUnitRequest::Rent) == uaFree)
                ++free;
        }
        benchmark::DoNotOptimize(free);
    }
    reportStatements(state, before, h->statements());
    state.counters["units"] = static_cast<double>(units.recordCount());
}

void BM_UnitAvailability(benchmark::State& state, bool server) {
    BenchHotel* h = hotel(state, server);
    if (!h) return;
    int rented = 0, reserved = 0, code = 0;
    const std::int64_t before = h->statements();
    for (auto _ : state) {
        code = CheckUnitStatus(h->m(), 1, kToday, 1500, IncDaysDateInt(kToday, 7), 1200, "101", rented, reserved,
                               Currency(), false);
        benchmark::DoNotOptimize(code);
    }
    if (code == uaCheckFailed) return state.SkipWithError(h->m().GetLastErrorMsg().c_str());
    reportStatements(state, before, h->statements());
}

void BM_ReCalcBill30Rows(benchmark::State& state, bool server) {
    BenchHotel* h = hotel(state, server);
    if (!h) return;
    const std::int64_t before = h->statements();
    for (auto _ : state)
        if (!ReCalcBill(h->m(), 1, Currency::fromInt(kBigBill)))
            return state.SkipWithError(h->m().GetLastErrorMsg().c_str());
    reportStatements(state, before, h->statements());
}

// A movement booked into the first month of a year on record, carried into the eleven after it;
// booked and taken back in turn so that the balances stay put.
void BM_CustLedgerMonthRoll(benchmark::State& state, bool server) {
    BenchHotel* h = hotel(state, server);
    if (!h) return;
    const TLedgerAccount account = TLedgerAccount::Cust(1, Currency::fromInt(kLedgerCustomer));
    Currency amount = Currency::fromInt(25);
    const std::int64_t before = h->statements();
    for (auto _ : state) {
        RollLedgerMonth(h->conn(), account, 20230110, amount, Currency());
        amount = -amount;
    }
    reportStatements(state, before, h->statements());
}

}  // namespace

BENCHMARK_CAPTURE(BM_HotelAvailability, sqlite, false)->Arg(7)->Arg(365)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HotelAvailability, postgres, true)->Arg(7)->Arg(365)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HotelAvailabilityUnitByUnit, sqlite, false)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HotelAvailabilityUnitByUnit, postgres, true)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnitAvailability, sqlite, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UnitAvailability, postgres, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReCalcBill30Rows, sqlite, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReCalcBill30Rows, postgres, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CustLedgerMonthRoll, sqlite, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CustLedgerMonthRoll, postgres, true)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    registerSchemaFunctions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    hotels.clear();
    benchmark::Shutdown();
    return 0;
}
