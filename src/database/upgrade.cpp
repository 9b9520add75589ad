#include "database/upgrade.h"

#include <charconv>
#include <stdexcept>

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
    } catch (const std::exception&) {
        held = "3.0.0";
    }
    if (held == current) {
        run.Progress().Free();
        return {};
    }

    const TSchemaVersion v = ParseSchemaVersion(held);
    int major = v.Major;
    int build = v.Build;
    std::string text = held;
    if (major == 3) {
        UpgradeMajor3(run);
        major = 4;
        build = 0;
    }
    if (major == 4) RunCheckpoints(run, build, text);
    conn.SaveSetting(1, "Version", current);
    return {true, text};
}

TUpgradeResult UpgradeDatabase(Tx11AdoConnection& conn, TUpgradeProgress* progress) {
    if (!conn.Connected()) return {};
    TDBUpgradeRunner run(conn, progress);
    run.Progress().Show();
    return RunUpgrade(run);
}
