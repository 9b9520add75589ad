#include "session/session_upgrade.h"

#include "database/upgrade.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"

bool UpgradeSessionDatabase(TUniMainModule& m, TUpgradeProgress* progress) {
    if (!m.Conn.Connected()) return false;
    const TUpgradeResult result = UpgradeDatabase(m.Conn, progress);
    // The login that found an older database stops here; the user logs in again to a current one.
    if (result.Upgraded) ShowInfoAbort(PickLangText("Upgrade Completed", "تم التحديث") + result.VersionText);
    return true;
}
