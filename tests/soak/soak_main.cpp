// The soak test: many clerks of one hotel at once on the real server program, on each engine (SQLite
// always, PostgreSQL when PGHOST is set), then the hotel's books checked. `soak --short` (50 sessions,
// 40 s per engine) runs with every `make test`; `make soak` runs `soak --long` (10 minutes per engine).
// Exits non-zero on any error or broken rule.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "soak/invariants.h"
#include "soak/server_process.h"
#include "soak/soak_load.h"

namespace {

// Returns 2 so that main can end with `return usage()`: a wrong command line then differs from a
// failed run, which exits with 1.
int usage() {
    std::fprintf(stderr,
                 "usage: soak [--short | --long] [--sessions N] [--seconds S] [--seed N] [--engine sqlite|postgres]\n"
                 "            [--pause-ms MS] [--ramp-ms MS] [--patience S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    soak::LoadOptions options;
    options.sessions = 50;
    options.duration = std::chrono::seconds(40);
    std::vector<std::string> engines;
    // Arguments apply from left to right and a later one overwrites an earlier one: `--long
    // --seconds 5` runs 5 s, `--seconds 5 --long` runs 600 s.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on to the value, so the loop does not read it again as an option. With nothing
        // left it gives nullptr, and the caller ends with the usage text before a server is
        // started.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--short") {
            options.duration = std::chrono::seconds(40);
        } else if (a == "--long") {
            options.duration = std::chrono::seconds(600);
        } else if (a == "--sessions") {
            auto v = next();
            if (!v) return usage();
            options.sessions = std::atoi(v);
        } else if (a == "--seconds") {
            auto v = next();
            if (!v) return usage();
            options.duration = std::chrono::seconds(std::atoi(v));
        } else if (a == "--seed") {
            auto v = next();
            if (!v) return usage();
            options.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        } else if (a == "--pause-ms") {
            // Long pauses leave most sessions idle and logged in, as a hotel's desks are at a stop.
            auto v = next();
            if (!v) return usage();
            options.maxPause = std::chrono::milliseconds(std::atoi(v));
        } else if (a == "--ramp-ms") {
            auto v = next();
            if (!v) return usage();
            options.ramp = std::chrono::milliseconds(std::atoi(v));
        } else if (a == "--patience") {
            auto v = next();
            if (!v) return usage();
            options.patience = std::chrono::seconds(std::atoi(v));
        } else if (a == "--engine") {
            auto v = next();
            if (!v) return usage();
            engines.emplace_back(v);
        } else {
            return usage();
        }
    }
    // Engines named with --engine replace the default list and run in the order given. A PGHOST
    // that is set but empty counts as not set.
    if (engines.empty()) {
        engines.emplace_back("sqlite");
        const char* pg = std::getenv("PGHOST");
        if (pg && *pg) engines.emplace_back("postgres");
    }

    bool ok = true;
    for (const auto& engine : engines) {
        // The try stands inside the loop, so an engine that throws marks the run as failed and the
        // next engine still gets its turn.
        try {
            soak::ServerProcess server(engine);
            server.start();
            // The port and login belong to this engine's server and are read after its start. The
            // same options object serves each engine, so these three must be set again every time;
            // the seed and the rest stay equal.
            options.port = server.port();
            options.user = server.user();
            options.password = server.password();
            std::printf("soak [%s]: %d sessions for %lld s on port %d\n", engine.c_str(), options.sessions,
                        static_cast<long long>(options.duration.count()), options.port);
            // Flushed because the load may run for minutes, and piped output would otherwise sit
            // in the buffer until then.
            std::fflush(stdout);
            soak::LoadReport report = soak::runLoad(options);
            // Must be read before stop(): afterwards a server that died under the load could not
            // be told from one that was just stopped.
            const bool alive = server.running();
            std::printf("soak [%s]: stopping the server\n", engine.c_str());
            std::fflush(stdout);
            const auto stopFrom = std::chrono::steady_clock::now();
            const bool stopped = server.stop();
            const auto stopMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopFrom)
                    .count();
            std::printf("soak [%s]: %s", engine.c_str(), soak::formatReport(report).c_str());
            std::printf("soak [%s]: the server stopped with %d sessions in %lld ms\n", engine.c_str(), options.sessions,
                        static_cast<long long>(stopMs));
            if (!stopped) {
                std::printf("soak [%s]: FAILED: the server did not stop on SIGTERM and was killed\n", engine.c_str());
                ok = false;
            }
            // Sums the operations that ended well, over all names. A run with 0 done, 500 refused
            // and no errors breaks no other check here, so a total of 0 has to fail by itself.
            std::int64_t total = 0;
            for (auto& [name, f] : report.operations) total += f.done;
            if (!alive) {
                std::printf("soak [%s]: FAILED: the server ended during the load\n", engine.c_str());
                ok = false;
            }
            // Refused operations do not fail the run; an error or a request without an answer
            // does, even a single one.
            if (report.errors > 0 || report.lostConnections > 0) ok = false;
            if (total == 0) {
                std::printf("soak [%s]: FAILED: no operation ended as wanted\n", engine.c_str());
                ok = false;
            }
            // The books are read after the stop, so the server's sessions are no longer writing to
            // them. This happens even when a check above has failed, so one run shows both kinds
            // of trouble.
            auto conn = server.connect();
            auto broken = soak::checkInvariants(*conn);
            for (auto& b : broken) std::printf("soak [%s]: BROKEN: %s\n", engine.c_str(), b.c_str());
            if (!broken.empty()) ok = false;
            std::printf("soak [%s]: %s\n", engine.c_str(), broken.empty() ? "every rule holds" : "rules broken");
        } catch (const std::exception& e) {
            std::printf("soak [%s]: FAILED: %s\n", engine.c_str(), e.what());
            ok = false;
        }
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
