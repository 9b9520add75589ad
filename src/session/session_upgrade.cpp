#include "session/session_upgrade.h"

#include <exception>
#include <map>
#include <optional>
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
#include "session/tax_split.h"

namespace {

using db::Currency;

// A stay row's three rates: the rate, the extra day's and the decreased day's.
struct TRowRates {
    Currency Rate, ExtraDay, DecreasedDay;
};

// The rates of the chain's booking a bill was converted from, as the booked hotel types prices; none
// for a bill that no chain booking names.
std::optional<TRowRates> bookedRatesOf(db::Connection& c, int hotel, Currency bill) {
    for (const char* table : {"Reservations", "BackupReservations"}) {
        const db::Recordset rs =
            c.query(std::string("SELECT Rate, Rate_Extra_day, Rate_Decreased_day FROM ") + table +
                        " WHERE Hotel_id = ? AND Converted_Rent_BillID = ? AND Unique_Trans_ID > 0",
                    {hotel, bill});
        if (!rs.empty())
            return TRowRates{FieldAsCurrSafe(rs.value(0, 0)), FieldAsCurrSafe(rs.value(0, 1)),
                             FieldAsCurrSafe(rs.value(0, 2))};
    }
    return std::nullopt;
}

// A desk of another hotel converted a chain's booking with the rates its own hotel would keep for the
// booked prices: the price itself where that hotel's prices exclude the taxes. The bill's hotel keeps
// them in its own basis (StayRate), as a conversion now writes them. Each such row of the bill is derived
// again from the booking; a row whose rate neither the desk's settings nor the booked price explain is left as
// it is and named in the daily log: nothing tells where its rate came from. Rows of the hotel's own desk, and
// the attached unit of a suite, keep theirs. Gives the changes, for the log line.
std::string deriveRowsAgain(db::Connection& c, int hotel, Currency bill, int billWriter, const TStayPricing& own,
                            const std::string& name) {
    const std::optional<TRowRates> booked = bookedRatesOf(c, hotel, bill);
    if (!booked) return {};
    const db::Recordset rows = c.query(
        "SELECT Row_id, Rate, Rate_Extra_day, Rate_Decreased_day, User_Hotel_ID, Is_AttchedRoom FROM Bills_b WHERE "
        "Hotel_id = ? AND Bill_id = ? ORDER BY Row_id",
        {hotel, bill});
    std::map<int, TStayPricing> desks;
    std::string changes;
    for (std::size_t i = 0; i < rows.recordCount(); ++i) {
        const int rowId = FieldAsIntSafe(rows.value(i, 0));
        const TRowRates stored{FieldAsCurrSafe(rows.value(i, 1)), FieldAsCurrSafe(rows.value(i, 2)),
                               FieldAsCurrSafe(rows.value(i, 3))};
        const int rowWriter = FieldAsIntSafe(rows.value(i, 4));
        const int writer = rowWriter > 0 ? rowWriter : billWriter;
        if (writer <= 0 || writer == hotel || FieldAsBoolSafe(rows.value(i, 5))) continue;
        const Currency rate = StayRate(own, booked->Rate);
        if (stored.Rate == rate) continue;
        auto desk = desks.find(writer);
        if (desk == desks.end()) desk = desks.emplace(writer, StayPricingOf(StoredHotelPricing(c, writer).Bill)).first;
        // A rate as the desk wrote it: the price itself (an earlier build copied the rates as booked), or what
        // the desk's hotel keeps for the price. That hotel's settings are read as they are now, and it may
        // have switched its basis since: the price itself is the desk's whatever its basis was then.
        const auto deskWrote = [&](Currency storedRate, Currency price) {
            return storedRate == price || storedRate == StayRate(desk->second, price);
        };
        const std::string row = "row " + std::to_string(rowId);
        if (!deskWrote(stored.Rate, booked->Rate)) {
            WriteAppLog("Chain bill row left: " + name + ", " + row + " holds the rate " + stored.Rate.toString() +
                        ", which the booked price " + booked->Rate.toString() + " gives neither at hotel " +
                        std::to_string(writer) + "'s desk nor at its own hotel (" + rate.toString() +
                        "): neither the desk's settings nor the booked price explain it");
            continue;
        }
        // A day rate as the desk wrote it is derived again too; one a clerk changed stays.
        const auto again = [&](Currency storedRate, Currency price) {
            return deskWrote(storedRate, price) ? StayRate(own, price) : storedRate;
        };
        const TRowRates derived{rate, again(stored.ExtraDay, booked->ExtraDay),
                                again(stored.DecreasedDay, booked->DecreasedDay)};
        c.exec(
            "UPDATE Bills_b SET Rate = ?, Rate_Extra_day = ?, Rate_Decreased_day = ? WHERE Hotel_id = ? AND "
            "Bill_id = ? AND Row_id = ?",
            {derived.Rate, derived.ExtraDay, derived.DecreasedDay, hotel, bill, rowId});
        changes += ", " + row + " rate " + stored.Rate.toString() + " -> " + derived.Rate.toString() +
                   " (the booked price " + booked->Rate.toString() + ")";
    }
    return changes;
}

}  // namespace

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
        "SELECT A.Hotel_id, A.Bill_id, A.User_Hotel_ID FROM Bills_a A WHERE COALESCE(A.Checked_out, 0) = 0 AND "
        "COALESCE(A.Deleted, 0) = 0 AND ((A.User_Hotel_ID > 0 AND A.User_Hotel_ID <> A.Hotel_id) OR EXISTS (" +
        fromReservations + ") OR EXISTS (" + fromBackups + ")) ORDER BY A.Hotel_id, A.Bill_id");
    for (std::size_t i = 0; i < bills.recordCount(); ++i) {
        const int hotel = FieldAsIntSafe(bills.value(i, 0));
        const Currency bill = FieldAsCurrSafe(bills.value(i, 1));
        const std::string name = "hotel " + std::to_string(hotel) + ", bill " + bill.toString(0);
        try {
            db::Transaction tx(*c);
            LockHotelForNumbers(*c, hotel);
            const TBillPricing pricing = StoredHotelPricing(*c, hotel).Bill;
            const std::string rows =
                deriveRowsAgain(*c, hotel, bill, FieldAsIntSafe(bills.value(i, 2)), StayPricingOf(pricing), name);
            const TBillTotalMove moved = RecalcBillWith(*c, hotel, bill, pricing);
            tx.commit();
            // A bill already priced by its hotel is not named: a later run over it changes nothing.
            if (rows.empty() && moved.After == moved.Before) continue;
            WriteAppLog("Chain bill repriced: " + name + ", total " + moved.Before.toString() + " -> " +
                        moved.After.toString() + ", ledger of customer " + moved.CustId.toString(0) + " moved by " +
                        (moved.After - moved.Before).toString() + rows);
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
