// Round trips of browser events over loopback with many sessions at once, and the memory an
// idle session holds.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/web/server.h"
#include "platform/web/web.h"

namespace {

using web::Json;
constexpr int kSessions = 200;
constexpr int kEventsPerSession = 50;

class TCounter : public web::Form {
public:
    web::Label& lblCount = add<web::Label>("lblCount", "0");
    web::Button& btnAdd = add<web::Button>("btnAdd", "Add");
    int count = 0;
    TCounter() {
        setFullPage(true);
        // A page of a realistic size: a few dozen controls that do not change.
        for (int i = 0; i < 40; ++i) add<web::Label>("tile" + std::to_string(i), std::to_string(100 + i));
        btnAdd.onClick = [this] { lblCount.setCaption(std::to_string(++count)); };
    }
};

web::ServerOptions options(const std::filesystem::path& cache) {
    web::ServerOptions opt;
    opt.host = "127.0.0.1";
    opt.port = 0;
    opt.cacheFolder = cache;
    opt.log = [](std::string_view) {};
    opt.module = [](web::WebSession&) {
        web::create<TCounter>().show();
        return std::unique_ptr<web::SessionModule>();
    };
    return opt;
}

struct Browser {
    web::HttpClient http;
    std::string event;
    Browser(int port) : http("127.0.0.1", port) {
        Json start = Json::parse(http.post("/api/start", "{}").body);
        for (auto& op : start["ops"]) {
            if (op["op"] != "form") continue;
            for (auto& c : op["form"]["children"])
                if (c["name"] == "btnAdd")
                    event = Json{{"form", op["form"]["id"]}, {"control", c["id"]}, {"event", "click"}}.dump();
        }
    }
};

struct Rig {
    std::filesystem::path cache = std::filesystem::temp_directory_path() / ("vw-bench-" + std::to_string(getpid()));
    web::Server server{options(cache)};
    std::vector<std::unique_ptr<Browser>> browsers;
    std::vector<std::vector<double>> latency;  // per thread, milliseconds
    Rig() {
        int port = server.start();
        for (int i = 0; i < kSessions; ++i) browsers.push_back(std::make_unique<Browser>(port));
        latency.resize(kSessions);
    }
    ~Rig() {
        browsers.clear();
        server.stop();
        std::filesystem::remove_all(cache);
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Every thread is one browser clicking a button and waiting for the answer, all at once.
void BM_EventRoundTrip(benchmark::State& state) {
    Rig& r = rig();
    int t = state.thread_index();
    Browser& b = *r.browsers[t];
    auto& mine = r.latency[t];
    mine.clear();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto res = b.http.post("/api/event", b.event);
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (res.status != 200) state.SkipWithError("event failed");
        mine.push_back(ms);
    }
    // The loop ends on a barrier of all threads, so every thread's figures are in.
    std::vector<double> all;
    for (auto& v : r.latency) all.insert(all.end(), v.begin(), v.end());
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = benchmark::Counter(percentile(all, 0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"] = benchmark::Counter(percentile(all, 0.99), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_EventRoundTrip)->Threads(kSessions)->Iterations(kEventsPerSession)->UseRealTime();

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Sessions that opened their page and then sit idle: the server's memory per session.
void BM_IdleSessionMemory(benchmark::State& state) {
    for (auto _ : state) {
        auto cache = std::filesystem::temp_directory_path() / ("vw-bench-idle-" + std::to_string(getpid()));
        web::Server server(options(cache));
        int port = server.start();
        { Browser warm(port); }
        long before = residentBytes();
        for (int i = 0; i < kSessions; ++i) Browser b(port);  // the session stays after its browser left
        long after = residentBytes();
        state.counters["bytes/session"] = static_cast<double>(after - before) / kSessions;
        state.counters["sessions"] = static_cast<double>(server.sessionCount());
        server.stop();
        std::filesystem::remove_all(cache);
    }
}
BENCHMARK(BM_IdleSessionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
