#pragma once

// The schema upgrade of the session's company database, run by the login road right after the
// connection is made and by the main menu's "Upgrade db".

#include "database/upgrade_runner.h"

class TUniMainModule;

enum class TUpgradeWhen {
    Always,      // the main menu's "Upgrade db"
    FirstLogin,  // the login: once per database and server process (UpgradeDatabaseOnce)
};

// Runs the upgrade ladder on the session's connection Conn; `progress` shows it (the shell's
// upgrade form; null shows nothing). A database that was current goes on: true, after the steps of
// every login. A database that was upgraded ends the calling event: the information box "Upgrade
// Completed" ("تم التحديث" in an Arabic session) directly followed by the version text, then
// web::AbortEvent; the next call finds it current. False, doing nothing, when the session is not
// connected. An error of the run leaves as its exception, the stored version unchanged.
bool UpgradeSessionDatabase(TUniMainModule& m, TUpgradeProgress* progress = nullptr,
                            TUpgradeWhen when = TUpgradeWhen::Always);
