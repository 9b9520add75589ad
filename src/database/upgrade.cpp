#include "database/upgrade.h"

#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include "database/database_admin.h"
#include "database/upgrade_checkpoints.h"
#include "database/upgrade_legacy.h"
#include "database/upgrade_repairs.h"
#include "foundation/text_utils.h"

namespace {

int versionPart(std::string& rest) {
    const std::string word = NextWord(rest, ".");
    const std::string_view digits = TrimView(word);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        throw std::invalid_argument("'" + word + "' is not a valid integer value");
    return value;
}

// The databases whose schema this process has checked, by identity; and one gate per database, at
// which the concurrent first logins of this process wait for the one that checks.
struct CheckedSchemas {
    std::mutex mu;
    std::set<std::string> done;
    std::map<std::string, std::shared_ptr<std::mutex>> gates;
};
CheckedSchemas& checkedSchemas() {
    static CheckedSchemas checked;
    return checked;
}

// The database the connection reaches, however a data source names it, and the schema version stored
// in it, in one read. On the server its name, its oid and the server's start: a database made again
// under the same name, or another server's database of that name, is another one. A file database is
// its file. The version is that of the first row of setting 1, as the ladder reads it (empty: none
// stored); none at all when the database has no table Settings.
struct SeenDatabase {
    std::string identity;
    std::optional<std::string> version;
};

SeenDatabase seenDatabase(db::Connection& c) {
    const std::string identity =
        c.engine() == db::Engine::Server
            ? "(SELECT current_database() || ':' || CAST(oid AS TEXT) || ':' || CAST(pg_postmaster_start_time() AS "
              "TEXT) FROM pg_database WHERE datname = current_database())"
            : "(SELECT 'file:' || file FROM pragma_database_list WHERE name = 'main')";
    try {
        const db::Recordset rs =
            c.query("SELECT " + identity + ", (SELECT Setting_value FROM Settings WHERE Setting_id = 1 LIMIT 1)");
        return {rs.value(0, 0).toString(), rs.value(0, 1).toString()};
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        return {c.scalar("SELECT " + identity).toString(), std::nullopt};
    }
}

// Upgrades of one database by several server processes wait for each other, so that two first
// logins never change the schema at once. A file database has one writer at a time anyway, and
// its processes' first logins are held by the process's gate.
constexpr std::int64_t kUpgradeLockKey = 0x56574442555047;  // "VWDBUPG"

class ServerUpgradeLock {
public:
    explicit ServerUpgradeLock(db::Connection& c) : c_(c.engine() == db::Engine::Server ? &c : nullptr) {
        if (c_) c_->scalar("SELECT pg_advisory_lock(?)", {kUpgradeLockKey});
    }
    ~ServerUpgradeLock() {
        if (!c_) return;
        try {
            c_->scalar("SELECT pg_advisory_unlock(?)", {kUpgradeLockKey});
        } catch (const std::exception&) {
            // A connection that broke took its lock with it.
        }
    }
    ServerUpgradeLock(const ServerUpgradeLock&) = delete;
    ServerUpgradeLock& operator=(const ServerUpgradeLock&) = delete;

private:
    db::Connection* c_;
};

}  // namespace

TSchemaVersion ParseSchemaVersion(std::string_view text) {
    std::string rest(text);
    TSchemaVersion v;
    v.Major = versionPart(rest);
    v.Minor = versionPart(rest);
    v.Build = versionPart(rest);
    return v;
}

TUpgradeResult RunUpgrade(TDBUpgradeRunner& run) {
    Tx11AdoConnection& conn = run.Conn();
    const std::string current(kCurrentSchemaVersion);

    std::string version;
    if (run.TableExists("Settings")) {
        version = conn.ReadSetting(1, current).toString();
    } else {
        // The oldest layout keeps its version in Options. Once its ladder has made Settings, the
        // version it reached is stored there, or the next read would take the database for a
        // current one.
        UpgradeLegacyVersion(run, version);
        conn.SaveSetting(1, "Version", version);
    }
    if (CompareVersionText(version, current) > 0) throw TNewerSchema(version);

    CheckRecentTables(run);
    RunStoredRoutines(run);
    CheckRecentColumns(run);
    MaskStoredCardNumbers(run);

    if (version == current) {
        run.Progress().Free();
        return {};
    }
    run.Progress().SetRange(0);
    run.Progress().Show();

    std::string held;
    try {
        held = conn.ReadSetting(1, current).toString();
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        held = "3.0.0";
    }
    if (held == current) {
        run.Progress().Free();
        return {};
    }

    const TSchemaVersion v = ParseSchemaVersion(held);
    int major = v.Major;
    int build = v.Build;
    if (major == 3) {
        UpgradeMajor3(run);
        major = 4;
        build = 0;
    }
    if (major == 4) RunCheckpoints(run, build);
    conn.SaveSetting(1, "Version", current);
    return {true, current};
}

TUpgradeResult UpgradeDatabase(Tx11AdoConnection& conn, TUpgradeProgress* progress) {
    if (!conn.Connected()) return {};
    TDBUpgradeRunner run(conn, progress);
    // Even the oldest layout has one of the two; without either the ladder has nothing to start from.
    if (!run.TableExists("Settings") && !run.TableExists("Options")) throw TNoCompanyTables();
    run.Progress().Show();
    try {
        return RunUpgrade(run);
    } catch (...) {
        run.Progress().Free();
        throw;
    }
}

TUpgradeResult UpgradeDatabaseOnce(Tx11AdoConnection& conn, TUpgradeProgress* progress) {
    db::Connection* c = conn.Connection();
    if (!c) return {};
    const SeenDatabase seen = seenDatabase(*c);
    const std::string& identity = seen.identity;
    // A database checked before is served while it holds this build's version; one that another build
    // upgraded since (or wrote its own older version back into) is checked again, as at a first login:
    // a newer one is refused, an older one upgraded.
    const bool current = seen.version && (seen.version->empty() || *seen.version == kCurrentSchemaVersion);
    CheckedSchemas& checked = checkedSchemas();
    std::shared_ptr<std::mutex> gate;
    {
        std::lock_guard lk(checked.mu);
        if (checked.done.contains(identity)) {
            if (current) return {};
            checked.done.erase(identity);
        }
        std::shared_ptr<std::mutex>& g = checked.gates[identity];
        if (!g) g = std::make_shared<std::mutex>();
        gate = g;
    }
    std::lock_guard waitForTheFirst(*gate);
    {
        std::lock_guard lk(checked.mu);
        if (checked.done.contains(identity)) return {};
    }
    TUpgradeResult result;
    {
        ServerUpgradeLock lock(*c);
        result = UpgradeDatabase(conn, progress);
    }
    // Only a run that came to its end counts: one that failed is tried again at the next login.
    std::lock_guard lk(checked.mu);
    checked.done.insert(identity);
    checked.gates.erase(identity);
    return result;
}

void ForgetCheckedSchemas() {
    std::lock_guard lk(checkedSchemas().mu);
    checkedSchemas().done.clear();
}
