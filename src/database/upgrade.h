#pragma once

// The schema upgrade ladder: brings a company database of any older version up to the current one.
// It runs on the session's connection at the first login to a database in each server process
// (UpgradeDatabaseOnce) and from the main menu's "Upgrade db".
//
// Order of a run: the stored version is read (a database of the oldest layout, without table
// Settings, first goes through the legacy ladder and counts as "3.0.76"); the steps of every call
// run; a database at the current version is done. Otherwise the version is read again, parsed as
// "major.minor.build", a major-3 database is lifted to major 4, the major-4 checkpoints are walked
// from the stored build, and the current version is written.
//
// There is no transaction around the ladder: every statement stands on its own, and a run that
// stops leaves the version as stored, so that the next run repeats the steps (they probe before
// they change). A few steps whose rows must change together run in a transaction of their own (a
// table created with its rows, a list replaced, a table rebuilt under a new key).

#include <stdexcept>
#include <string>
#include <string_view>

#include "database/upgrade_runner.h"

inline constexpr std::string_view kCurrentSchemaVersion = "4.0.171";

struct TUpgradeResult {
    // The stored version was another than the current one and the ladder ran.
    bool Upgraded = false;
    // The version reached, which the closing message names.
    std::string VersionText;
};

struct TSchemaVersion {
    int Major = 0;
    int Minor = 0;
    int Build = 0;
};

// "major.minor.build"; std::invalid_argument ("'x' is not a valid integer value") for a missing or
// non-numeric part.
TSchemaVersion ParseSchemaVersion(std::string_view text);

// The ladder on the runner's connection. A stored version newer than the current one throws
// TNewerSchema before any step runs. Errors that no step catches (a malformed version, a failed
// major-3 step, a lost connection) leave as exceptions; the version is then not written.
TUpgradeResult RunUpgrade(TDBUpgradeRunner& run);

// The database was upgraded by a newer build of the program than this one: this build neither walks
// it back to its own version nor works on a schema it does not know. Thrown before anything is changed.
class TNewerSchema : public std::runtime_error {
public:
    explicit TNewerSchema(std::string version)
        : std::runtime_error("The database's version " + version + " is newer than the program's " +
                             std::string(kCurrentSchemaVersion)),
          Version(std::move(version)) {}
    std::string Version;
};
// What the user reads of it (and of a database the connection wizard would adopt, copy or drop).
inline constexpr const char* kNewerSchemaText = "Program version older than database version, can't continue.";
inline constexpr const char* kNewerSchemaTextA = "إصدار البرنامج أقدم من إصدار قاعدة البيانات ، لايمكن الإستمرار.";

// The database has none of the company tables (a new empty database, or another program's).
class TNoCompanyTables : public std::runtime_error {
public:
    TNoCompanyTables() : std::runtime_error("The database has no company tables") {}
};

// Shows the progress (without waiting) and runs the ladder; nothing on a closed connection. Throws
// TNoCompanyTables, showing nothing, when there is nothing to upgrade; the progress goes away when
// the run fails.
TUpgradeResult UpgradeDatabase(Tx11AdoConnection& conn, TUpgradeProgress* progress = nullptr);

// UpgradeDatabase once per database and server process: the first login of a process runs it (the
// steps of every run, and the ladder when the stored version is behind), under a lock that the
// first logins of other processes wait at; later ones cost one statement, which tells the database
// apart. A run that throws counts as not done.
TUpgradeResult UpgradeDatabaseOnce(Tx11AdoConnection& conn, TUpgradeProgress* progress = nullptr);
// The next login to any database checks it again (after this process made or replaced one).
void ForgetCheckedSchemas();
