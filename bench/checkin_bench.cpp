// Figures of the check-in on a generated hotel of 300 free units, the settings as a session logging
// in loads them, over real connections (SQLite always; PostgreSQL when PGHOST is set):
//
//   OneCheckIn         one check-in with a cash payment, as the rent form saves it: the checks, then
//                      the save's transaction (bill, stay row, bill figures, guest ledger, unit,
//                      voucher, cash ledger); "statements" counts what it sends
//   Concurrent50       50 sessions, each with its own connection, check guests into 50 distinct units
//                      at the same moment; "checkins_per_s" is the throughput, "lost" the check-ins
//                      that failed and "duplicates" the bill or voucher numbers taken twice (both
//                      must be 0); the same fifty one after another beside it ("serial_ms", and
//                      "ratio", which should stay under 3)
//   Receipt            the receipt of a check-in's voucher as the voucher form prints it: the
//                      layout loaded, the voucher read, the page prepared and drawn to PDF, and
//                      the viewer opened on it
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_company.h"
#include "board/rent_save.h"
#include "database/schema.h"
#include "foundation/security_records.h"
#include "reports/voucher_receipts.h"
#include "session/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

SampleHotelOptions hotelOptions() {
    SampleHotelOptions o;
    o.AdminUserPass = "bench";
    o.Units = 300;
    return o;
}

class CheckInHotel {
public:
    explicit CheckInHotel(bool server) : company_("vw_checkin_bench", server, hotelOptions()) {
        company_.logIn();
        TUniMainModule& m = company_.m();
        guest_ =
            conn().scalar("SELECT MIN(Cust_id) FROM Customers WHERE Hotel_id = ?", {m.CurrentHotelID}).toCurrency();
        if (guest_.isZero()) {
            conn().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (?, 1, 'Bench guest')",
                        {m.CurrentHotelID});
            guest_ = db::Currency::fromInt(1);
        }
    }

    // The next unit without an open stay; every stay is closed first when none is left.
    std::string freeUnit() {
        if (auto unit = firstFreeUnit(); !unit.empty()) return unit;
        checkOutAll();
        return firstFreeUnit();
    }
    std::string firstFreeUnit() {
        const std::string unit = conn()
                                     .scalar(
                                         "SELECT MIN(Unit_id) FROM Units u WHERE Hotel_id = ? AND NOT EXISTS (SELECT 1 "
                                         "FROM Bills_b b WHERE b.Hotel_id = u.Hotel_id AND b.Unit_id = u.Unit_id AND "
                                         "b.Checked_out = 0)",
                                         {company_.m().CurrentHotelID})
                                     .toString();
        return unit;
    }
    std::vector<std::string> freeUnits(std::size_t n) {
        std::vector<std::string> out;
        db::Recordset rs = conn().query(
            "SELECT Unit_id FROM Units u WHERE Hotel_id = ? AND NOT EXISTS (SELECT 1 FROM Bills_b b WHERE "
            "b.Hotel_id = u.Hotel_id AND b.Unit_id = u.Unit_id AND b.Checked_out = 0) ORDER BY Unit_id",
            {company_.m().CurrentHotelID});
        for (rs.first(); !rs.eof() && out.size() < n; rs.next()) out.push_back(rs.field("Unit_id").toString());
        if (out.size() < n) throw std::runtime_error("not enough free units");
        return out;
    }
    // Every open stay closed and its unit freed, so that the units serve again.
    void checkOutAll() {
        const int h = company_.m().CurrentHotelID;
        conn().exec("UPDATE Bills_b SET Checked_out = 1 WHERE Hotel_id = ?", {h});
        conn().exec("UPDATE Bills_a SET Checked_out = 1 WHERE Hotel_id = ?", {h});
        conn().exec("UPDATE Units SET Status_id = 0 WHERE Hotel_id = ?", {h});
    }

    // One check-in of a session: the checks, then the save. Throws when it was refused or failed.
    static TRentSaveResult checkIn(TUniMainModule& m, const std::string& unit, db::Currency guest) {
        TRentRow row = NewRentRow(m, unit);
        row.Cust_id = guest;
        const db::Currency dues = StayAmount(m, row);
        TRentCheckInput in;
        in.Paid = dues;
        in.BillDues = dues;
        in.Confirm = [](const std::string&) { return true; };
        if (auto refused = CheckRentRow(m, row, in)) throw std::runtime_error("refused: " + refused->English);
        TRentPayment pay;
        pay.Paid = dues;
        return SaveRent(m, row, false, {}, pay);
    }

    db::Connection& conn() { return company_.conn(); }
    benchsupport::BenchCompany& company() { return company_; }
    db::Currency guest() const { return guest_; }

private:
    benchsupport::BenchCompany company_;
    db::Currency guest_;
};

benchsupport::HotelPerEngine<CheckInHotel> hotels;

CheckInHotel* hotelFor(benchmark::State& state, bool server) {
    return hotels.get(state, server);
}

void BM_OneCheckIn(benchmark::State& state, bool server) {
    CheckInHotel* h = hotelFor(state, server);
    if (!h) return;
    std::int64_t statements = 0;
    std::int64_t runs = 0;
    try {
        for (auto _ : state) {
            state.PauseTiming();
            const std::string unit = h->freeUnit();
            if (unit.empty()) throw std::runtime_error("no free unit");
            const std::int64_t before = h->company().statements();
            state.ResumeTiming();
            TRentSaveResult r;
            h->company().ts().run([&] { r = CheckInHotel::checkIn(h->company().m(), unit, h->guest()); });
            if (!r.Ok) throw std::runtime_error(r.English);
            statements += h->company().statements() - before;
            ++runs;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["statements"] = runs ? static_cast<double>(statements) / static_cast<double>(runs) : 0;
}

void BM_Concurrent50(benchmark::State& state, bool server) {
    CheckInHotel* h = hotelFor(state, server);
    if (!h) return;
    benchsupport::Desks desks(h->company(), 50);
    std::int64_t lost = 0, duplicates = 0;
    // Every desk checks a guest into a unit of its own; what failed is counted, and bill and voucher
    // numbers taken twice.
    auto round = [&](bool atOnce) {
        h->checkOutAll();
        const std::vector<std::string> units = h->freeUnits(desks.size());
        const auto billsBefore = h->conn().scalar("SELECT COUNT(*) FROM Bills_a").toInt();
        std::vector<TRentSaveResult> results(desks.size());
        auto work = [&](std::size_t i) {
            try {
                results[i] = CheckInHotel::checkIn(desks[i].session().module<TUniMainModule>(), units[i], h->guest());
            } catch (const std::exception& e) {
                results[i].English = e.what();
            }
        };
        const double took = atOnce ? desks.atOnce(work) : desks.oneAfterAnother(work);
        for (const auto& r : results) lost += r.Ok ? 0 : 1;
        const auto bills = h->conn().scalar("SELECT COUNT(*) FROM Bills_a").toInt() - billsBefore;
        const auto distinctBills = h->conn().scalar("SELECT COUNT(DISTINCT Bill_id) FROM Bills_a").toInt();
        const auto allBills = h->conn().scalar("SELECT COUNT(*) FROM Bills_a").toInt();
        const auto distinctVouchers =
            h->conn().scalar("SELECT COUNT(DISTINCT Voucher_id) FROM Vouchers WHERE Voucher_type = 0").toInt();
        const auto allVouchers = h->conn().scalar("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 0").toInt();
        duplicates += (allBills - distinctBills) + (allVouchers - distinctVouchers);
        if (bills != static_cast<std::int64_t>(desks.size())) lost += static_cast<std::int64_t>(desks.size()) - bills;
        return took;
    };
    if (!benchsupport::Desks::measure(state, round)) return;
    state.counters["checkins_per_s"] = static_cast<double>(desks.size()) * 1000 / state.counters["concurrent_ms"];
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["duplicates"] = static_cast<double>(duplicates);
}

void BM_Receipt(benchmark::State& state, bool server) {
    CheckInHotel* h = hotelFor(state, server);
    if (!h) return;
    try {
        const std::string unit = h->freeUnit();
        TRentSaveResult r;
        h->company().ts().run([&] { r = CheckInHotel::checkIn(h->company().m(), unit, h->guest()); });
        if (!r.Ok) throw std::runtime_error(r.English);
        const int voucher =
            static_cast<int>(h->conn()
                                 .scalar("SELECT MAX(Voucher_id) FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = 0",
                                         {h->company().m().CurrentHotelID})
                                 .toInt());
        TUniMainModule& m = h->company().m();
        h->company().useShippedLayouts(VW_SOURCE_DIR);
        m.IsRTL = true;  // the Arabic layout, as most desks print
        m.Permissions = {TzSecUsersFormPreviliges{"Rep_402", "", "", true, true, true, true}};
        const std::filesystem::path folder = h->company().ts().session().folder();
        auto pdfs = [&] {
            std::size_t n = 0;
            for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().extension() == ".pdf";
            return n;
        };
        const std::size_t before = pdfs();
        std::int64_t prints = 0;
        for (auto _ : state) {
            h->company().ts().run([&] { PrintRep402(voucher, false); });
            ++prints;
        }
        if (pdfs() - before != static_cast<std::size_t>(prints)) throw std::runtime_error("a receipt was not printed");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_OneCheckIn, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OneCheckIn, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Receipt, sqlite, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Receipt, postgres, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Concurrent50, sqlite, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Concurrent50, postgres, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    registerSchemaFunctions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    hotels.clear();
    benchmark::Shutdown();
    return 0;
}
