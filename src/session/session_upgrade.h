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
// Completed" ("تم التحديث" in an Arabic session), a blank and the version reached, then
// web::AbortEvent; the next call finds it current. A database a newer build upgraded is refused with
// a web::UserError, nothing changed in it. False, doing nothing, when the session is not connected. An
// error of the run leaves as its exception, the stored version unchanged.
bool UpgradeSessionDatabase(TUniMainModule& m, TUpgradeProgress* progress = nullptr,
                            TUpgradeWhen when = TUpgradeWhen::Always);

// The ladder's step that prices, by their own hotel's settings, the open bills a desk of another hotel
// of the chain wrote (a chain's booking converted there) or that came from a chain's booking: each in a
// transaction of its own, its stay rows that such a desk wrote with the rates its own hotel keeps for
// the booked prices (the price itself where that hotel's prices exclude the taxes) derived again from
// the booking as the bill's hotel keeps them, then the bill recalculated and its guest's ledger moved by
// what its total moved. The daily log names each bill it changed ("Chain bill repriced: ...", with the
// rows derived again) and each such row whose rate a clerk changed since, which is left as it is
// ("Chain bill row left: ..."). A bill that fails is logged and left. A second run changes nothing.
void RepriceChainBills(TDBUpgradeRunner& run);
