#pragma once

// TDBUpgrade: the small window that shows the schema upgrade's progress, one per session; and the
// registration that lets the login road and the main menu's "Upgrade db" run the upgrade with it.
//
// A run shows the window without waiting; a database that needed nothing takes it away again in
// the same event, so the browser never sees it. After a real upgrade it stays with its bar (its
// close box takes it away) until the next run frees it.

#include "database/upgrade_runner.h"
#include "platform/web/web.h"
#include "session/session_upgrade.h"

class TUniMainModule;

class TDBUpgrade : public web::Form, public TUpgradeProgress {
public:
    TDBUpgrade();

    web::ProgressBar& Prog = add<web::ProgressBar>("Prog");

    void Show() override;
    void Free() override;
    void SetRange(int max) override;
    void StepIt() override;
};

// The session's upgrade of its database, shown on the session's TDBUpgrade (UpgradeSessionDatabase
// with the form). False when the session is not connected.
bool UpgradeDatabaseWithForm(TUniMainModule& m, TUpgradeWhen when = TUpgradeWhen::Always);

// At program start, before any session: the login road's upgrade step (once per database and
// process) and the main menu's "Upgrade db" (always) run UpgradeDatabaseWithForm.
void RegisterDatabaseUpgrade();
