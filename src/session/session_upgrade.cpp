#include "session/session_upgrade.h"

#include <exception>
#include <string>

#include "database/upgrade.h"
#include "database/upgrade_checkpoints.h"
#include "foundation/daily_log.h"
#include "foundation/safe_readers.h"
#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_text.h"

void RepriceChainBills(TDBUpgradeRunner& run) {
    db::Connection* c = run.Conn().Connection();
    if (!c) return;
    const std::string fromChain =
        "SELECT 1 FROM {T} R WHERE R.Hotel_id = A.Hotel_id AND R.Converted_Rent_BillID = A.Bill_id AND "
        "R.Unique_Trans_ID > 0";
    std::string fromReservations = fromChain, fromBackups = fromChain;
    fromReservations.replace(fromReservations.find("{T}"), 3, "Reservations");
    fromBackups.replace(fromBackups.find("{T}"), 3, "BackupReservations");
    const db::Recordset bills = c->query(
        "SELECT A.Hotel_id, A.Bill_id FROM Bills_a A WHERE COALESCE(A.Checked_out, 0) = 0 AND "
        "COALESCE(A.Deleted, 0) = 0 AND ((A.User_Hotel_ID > 0 AND A.User_Hotel_ID <> A.Hotel_id) OR EXISTS (" +
        fromReservations + ") OR EXISTS (" + fromBackups + ")) ORDER BY A.Hotel_id, A.Bill_id");
    for (std::size_t i = 0; i < bills.recordCount(); ++i) {
        const int hotel = FieldAsIntSafe(bills.value(i, 0));
        const db::Currency bill = FieldAsCurrSafe(bills.value(i, 1));
        const std::string name = "hotel " + std::to_string(hotel) + ", bill " + bill.toString(0);
        try {
            db::Transaction tx(*c);
            LockHotelForNumbers(*c, hotel);
            const TBillTotalMove moved = RecalcBillWith(*c, hotel, bill, StoredHotelPricing(*c, hotel).Bill);
            tx.commit();
            WriteAppLog("Chain bill repriced: " + name + ", total " + moved.Before.toString() + " -> " +
                        moved.After.toString() + ", ledger of customer " + moved.CustId.toString(0) + " moved by " +
                        (moved.After - moved.Before).toString());
        } catch (const std::exception& e) {
            if (ServerUnavailable(e)) throw;
            run.LogProblem(e.what(), "Chain bill repriced: " + name);
        }
    }
}

bool UpgradeSessionDatabase(TUniMainModule& m, TUpgradeProgress* progress, TUpgradeWhen when) {
    if (!m.Conn.Connected()) return false;
    SetChainBillRepricing(&RepriceChainBills);
    TUpgradeResult result;
    try {
        result = when == TUpgradeWhen::FirstLogin ? UpgradeDatabaseOnce(m.Conn, progress)
                                                  : UpgradeDatabase(m.Conn, progress);
    } catch (const TNewerSchema& e) {
        WriteAppLog("UpgradeSessionDatabase: " + LogUserName(m.CurrentDBName) + " refused: " + e.what());
        throw web::UserError(kNewerSchemaText, kNewerSchemaTextA);
    }
    // The login that found an older database stops here; the user logs in again to a current one.
    if (result.Upgraded) ShowInfoAbort(PickLangText("Upgrade Completed", "تم التحديث") + " " + result.VersionText);
    return true;
}
