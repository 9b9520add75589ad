#pragma once

// A generated hotel in a company database of its own, with a session connected to it through a
// statement counter: a file database in a temporary folder, or a schema of its own on the
// PostgreSQL server PGHOST names. Both go with the object.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/sample_database.h"
#include "database/schema.h"
#include "database/upgrade.h"
#include "foundation/paths.h"
#include "platform/db/connection.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "session/settings.h"
#include "support/counting_connection.h"

namespace benchsupport {

inline bool havePostgres() {
    const char* h = std::getenv("PGHOST");
    return h && *h;
}

class BenchCompany {
public:
    // `name` keeps the folders and schemas of different programs apart.
    BenchCompany(const std::string& name, bool server, const SampleHotelOptions& options) : server_(server) {
        folder_ = std::filesystem::temp_directory_path() /
                  (name + "_" + std::to_string(getpid()) + (server ? "_pg" : "_sqlite"));
        std::filesystem::create_directories(folder_ / "files");
        SetServerStartFolder(folder_.string() + "/");
        schema_ = name + "_" + std::to_string(getpid());
        session_ =
            std::make_unique<web::TestSession>([](web::WebSession& s) { return std::make_unique<TUniMainModule>(s); });

        if (server_) db::openPostgres({})->exec("CREATE SCHEMA " + schema_);
        m().Conn.SetOpener([this](const std::optional<Tx11AdoConnection::Credentials>&) {
            std::unique_ptr<db::Connection> inner =
                server_ ? db::openPostgres({}) : db::openSqlite((folder_ / "hotel.db").string());
            if (server_) inner->exec("SET search_path TO " + schema_);
            auto counting = std::make_unique<testsupport::CountingConnection>(std::move(inner));
            counter_ = counting.get();
            return counting;
        });
        m().Conn.Open();
        createCompanySchema(conn());
        GenerateSampleHotel(m().Conn, options);
        // The first login brings a new database up to the program's schema.
        UpgradeDatabase(m().Conn);
        m().CurrentHotelID = options.HotelId;
    }
    ~BenchCompany() {
        m().Conn.Close();
        session_.reset();
        if (server_) {
            try {
                db::openPostgres({})->exec("DROP SCHEMA " + schema_ + " CASCADE");
            } catch (...) {
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    BenchCompany(const BenchCompany&) = delete;
    BenchCompany& operator=(const BenchCompany&) = delete;

    // Another connection to the same database, as a second session would hold it.
    std::unique_ptr<db::Connection> openAnother() const {
        std::unique_ptr<db::Connection> c =
            server_ ? db::openPostgres({}) : db::openSqlite((folder_ / "hotel.db").string());
        if (server_) c->exec("SET search_path TO " + schema_);
        return c;
    }

    // The hotel's user 2 logged in with the hotel's settings, as a desk works.
    void logIn() {
        TUniMainModule& mm = m();
        mm.UserInfo.User_id = 2;
        mm.LoggedIn = true;
        TSettingsContext context;
        context.CurrentUserID = mm.CurrentUserID();
        context.StartFolder = folder_.string() + "/";
        LoadHotelSettings(conn(), context, mm.SetupData, mm.CurrentHotelID, mm.CurrentUserID());
    }
    // The report layouts as the program ships them, in the session's files folder.
    void useShippedLayouts(const std::filesystem::path& sourceDir) {
        const std::filesystem::path reports = std::filesystem::path(m().FilesPath) / "Reports";
        if (!std::filesystem::exists(reports))
            std::filesystem::create_directory_symlink(sourceDir / "files" / "Reports", reports);
    }

    TUniMainModule& m() { return session_->session().module<TUniMainModule>(); }
    web::TestSession& ts() { return *session_; }
    db::Connection& conn() { return *m().Conn.Connection(); }
    std::int64_t statements() const { return counter_->statements; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    bool server_;
    std::filesystem::path folder_;
    std::string schema_;
    std::unique_ptr<web::TestSession> session_;
    testsupport::CountingConnection* counter_ = nullptr;
};

// One hotel of type H (made from the engine flag) per engine, made on first use and kept for the
// program's run; nothing when the server engine is asked for and PGHOST is not set.
template <class H>
class HotelPerEngine {
public:
    H* get(benchmark::State& state, bool server) {
        if (server && !havePostgres()) {
            state.SkipWithError("PGHOST is not set");
            return nullptr;
        }
        auto& h = hotels_[server];
        if (!h) h = std::make_unique<H>(server);
        return h.get();
    }
    void clear() { hotels_.clear(); }

private:
    std::map<bool, std::unique_ptr<H>> hotels_;
};

// Desks of the company's hotel, each a session logged in as the company's own on a connection of
// its own, and their work timed two ways: every desk at the same moment, and the same work desk
// after desk. "concurrent_ms" and "serial_ms" are the two times per round of all the desks' work,
// "ratio" the first over the second: what a hotel's busy morning costs over a quiet one.
class Desks {
public:
    Desks(BenchCompany& company, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            auto s = std::make_unique<web::TestSession>(
                [](web::WebSession& ws) { return std::make_unique<TUniMainModule>(ws); });
            TUniMainModule& m = s->session().module<TUniMainModule>();
            m.Conn.SetOpener(
                [&company](const std::optional<Tx11AdoConnection::Credentials>&) { return company.openAnother(); });
            m.Conn.Open();
            m.CurrentHotelID = company.m().CurrentHotelID;
            m.UserInfo = company.m().UserInfo;
            m.LoggedIn = true;
            m.SetupData = company.m().SetupData;
            sessions_.push_back(std::move(s));
        }
    }
    ~Desks() {
        for (auto& s : sessions_) s->session().module<TUniMainModule>().Conn.Close();
    }
    std::size_t size() const { return sessions_.size(); }
    web::TestSession& operator[](std::size_t i) { return *sessions_[i]; }

    // work(i) on desk i's session, on every desk at once; the seconds until the last one ends.
    double atOnce(const std::function<void(std::size_t)>& work) {
        std::atomic<std::size_t> ready{0};
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < sessions_.size(); ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < sessions_.size()) std::this_thread::yield();
                sessions_[i]->run([&] { work(i); });
            });
        for (auto& t : threads) t.join();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The same work desk after desk.
    double oneAfterAnother(const std::function<void(std::size_t)>& work) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < sessions_.size(); ++i) sessions_[i]->run([&] { work(i); });
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The timed loop of a case of desks: each iteration one round of the work on every desk at once,
    // whose time is the iteration's, and one round desk after desk; round(atOnce) does a round and
    // gives its seconds. False when a round failed: the case then ends with its message.
    static bool measure(benchmark::State& state, const std::function<double(bool atOnce)>& round) {
        double seconds = 0, serialSeconds = 0;
        std::int64_t rounds = 0;
        try {
            for (auto _ : state) {
                const double took = round(true);
                state.SetIterationTime(took);
                seconds += took;
                serialSeconds += round(false);
                ++rounds;
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return false;
        }
        if (rounds == 0) return false;
        state.counters["concurrent_ms"] = seconds * 1000 / static_cast<double>(rounds);
        state.counters["serial_ms"] = serialSeconds * 1000 / static_cast<double>(rounds);
        state.counters["ratio"] = serialSeconds > 0 ? seconds / serialSeconds : 0;
        return true;
    }

private:
    std::vector<std::unique_ptr<web::TestSession>> sessions_;
};

}  // namespace benchsupport
