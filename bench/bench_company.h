#pragma once

// A generated hotel in a company database of its own, with a session connected to it through a
// statement counter: a file database in a temporary folder, or a schema of its own on the
// PostgreSQL server PGHOST names. Both go with the object.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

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

}  // namespace benchsupport
