#include "session/session_upgrade.h"

#include "database/upgrade.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"

bool UpgradeSessionDatabase(TUniMainModule& m, TUpgradeProgress* progress, TUpgradeWhen when) {
    if (!m.Conn.Connected()) return false;
    const TUpgradeResult result =
        when == TUpgradeWhen::FirstLogin ? UpgradeDatabaseOnce(m.Conn, progress) : UpgradeDatabase(m.Conn, progress);
    // The login that found an older database stops here; the user logs in again to a current one.
    if (result.Upgraded) ShowInfoAbort(PickLangText("Upgrade Completed", "تم التحديث") + result.VersionText);
    return true;
}
