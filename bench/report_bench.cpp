// Figures of the report engine: a 1,000-row list (the money-transactions layout with its groups,
// sums and stretching cells) prepared, and prepared and drawn to PDF; and a one-page receipt, also as
// the first print on a fresh thread.
// "pages/s" counts prepared pages per second; the time per iteration is the time per document.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/report/export.h"
#include "platform/report/log.h"
#include "platform/report/report.h"

namespace {

// The source tree is fixed at compile time by the macro, while the layouts are read at run time,
// so that tree must still be in place when the benchmark runs.
std::filesystem::path reports() {
    return std::filesystem::path(VW_SOURCE_DIR) / "files" / "Reports";
}

// Sets the variables in place on the caller's report. The list and the receipt both use it, so
// changing a text here can shift the figures of both.
void bindFirm(report::Report& r) {
    r.setVariable("FirmName", "فندق النخيل الذهبي");
    r.setVariable("FirmNamee", "Golden Palm Hotel");
    r.setVariable("Address", "الرياض - طريق الملك فهد");
    r.setVariable("Phone", "هاتف: 0114567890");
    r.setVariable("AppName", "VireltanWeb");
}

// Loads the layout, fills the rows and binds the variables, all before a caller's timed loop. The
// figures of the list benchmarks therefore leave this work out. Values depend only on the row
// index, so every run gets the same data.
report::Report moneyList(int rows) {
    report::Report r(report::Layout::fromFile(reports() / "Money_transactions.fr3"));
    auto data = std::make_shared<report::RowSource>(
        std::vector<std::string>{"Voucher_date", "Voucher_id", "VoucherTypeNameA", "Cust_Name", "UnitID", "PayMethod_a",
                                 "Remarks", "Debits", "Credits"},
        std::vector<std::vector<db::Variant>>{});
    const char* names[] = {"محمد بن عبدالله الحربي", "سارة العتيبي", "Khalid Al-Qahtani", "فهد الدوسري"};
    for (int i = 0; i < rows; ++i) {
        // One row in five is a payment out: of 1,000 rows, 200 fill Debits and 800 fill Credits,
        // the other column getting a default Currency. Row 3 has a debit of 53.
        bool outlay = i % 5 == 3;
        // The moduli vary the rows independently: units run from 100 to 136, every third row is
        // paid by card, and every ninth has the long remark, 112 of 1,000 rows.
        data->addRow({"2024-03-" + std::to_string(10 + i / 40), 1000 + i, outlay ? "سند صرف" : "سند قبض", names[i % 4],
                      std::to_string(100 + i % 37), i % 3 ? "نقداً" : "بطاقة ائتمان",
                      i % 9 == 0 ? "دفعة مقدمة عن إقامة الأسبوع القادم شاملة الإفطار ومواقف السيارات" : "إيجار",
                      outlay ? db::Currency::fromInt(50 + i) : db::Currency(),
                      outlay ? db::Currency() : db::Currency::fromUnits(1234500 + i * 1000)});
    }
    r.setDataSet("db", data);
    bindFirm(r);
    r.setVariable("DateStart", "2024-03-10");
    r.setVariable("DateEnd", "2024-04-05");
    return r;
}

void BM_PrepareList1000(benchmark::State& state) {
    report::setLogger({});
    report::Report r = moneyList(1000);
    std::size_t pages = 0;
    for (auto _ : state) {
        // The same report is prepared again in each iteration, so preparing must leave it fit for
        // another pass with the same result.
        report::PreparedReport p = r.prepare();
        pages += p.pages.size();
        benchmark::DoNotOptimize(p);
    }
    // A rate counter divides the total by the elapsed time, which is processor time here because
    // the benchmark does not ask for real time.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    // The total covers all iterations, so it is divided back: 60 pages over 3 iterations give 20
    // per document.
    state.counters["pages/doc"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrepareList1000)->Unit(benchmark::kMillisecond);

void BM_ListToPdf1000(benchmark::State& state) {
    report::setLogger({});
    report::Report r = moneyList(1000);
    std::size_t pages = 0, bytes = 0;
    for (auto _ : state) {
        report::PreparedReport p = r.prepare();
        std::string pdf = report::renderPdf(p);
        pages += p.pages.size();
        bytes += pdf.size();
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["pages/doc"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["KB/doc"] = static_cast<double>(bytes) / 1024.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ListToPdf1000)->Unit(benchmark::kMillisecond);

void BM_ListToCsv1000(benchmark::State& state) {
    report::setLogger({});
    report::Report r = moneyList(1000);
    for (auto _ : state) benchmark::DoNotOptimize(report::renderCsv(r.prepare()));
}
BENCHMARK(BM_ListToCsv1000)->Unit(benchmark::kMillisecond);

// Load, bind, prepare and draw: the whole road of one receipt print.
void printReceipt() {
    report::Report r(report::Layout::fromFile(reports() / "402-1.fr3"));
    r.setDataSet("db", std::make_shared<report::RowSource>(
                           std::vector<std::string>{"Voucher_id", "Voucherdate", "Cust_name", "Credits", "Remarks"},
                           std::vector<std::vector<db::Variant>>{
                               {1234, "2024/03/12", "محمد الحربي", db::Currency::fromInt(1575), "إيجار"}}));
    bindFirm(r);
    // The words are fixed text for the 1575 in Credits; nothing derives them, so the two must be
    // changed together.
    r.setVariable("_Words", "فقط ألف وخمسمائة وخمسة وسبعون ريالاً");
    benchmark::DoNotOptimize(report::renderPdf(r.prepare()));
}

void BM_ReceiptToPdf(benchmark::State& state) {
    report::setLogger({});
    for (auto _ : state) printReceipt();
}
BENCHMARK(BM_ReceiptToPdf)->Unit(benchmark::kMillisecond);

// A desk's first print on its session's thread: the faces come from the reports drawn before on
// other threads, not loaded afresh.
void BM_ReceiptOnAFreshThread(benchmark::State& state) {
    report::setLogger({});
    // An untimed print first, so that whatever the process loads once is not charged to the first
    // iteration.
    printReceipt();
    // Joining inside the iteration makes its time cover starting the thread, the whole print and
    // the thread's end. An exception leaving the print would end the process, as nothing catches
    // it on that thread.
    for (auto _ : state) std::thread(printReceipt).join();
}
// Real time is needed because the print runs on another thread, and the benchmark thread's own
// processor time would hardly show it.
BENCHMARK(BM_ReceiptOnAFreshThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
