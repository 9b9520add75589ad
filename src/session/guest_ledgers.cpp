#include "session/guest_ledgers.h"

#include <map>
#include <utility>

#include "foundation/safe_readers.h"
#include "session/ledgers.h"
#include "session/number_lock.h"

using db::Currency;

namespace {

// Half a halala: money columns are binary fractions on the file engine, so sums differ by dust.
constexpr std::int64_t kLeastGapUnits = Currency::kScale / 200;

using TGuestKey = std::pair<int, Currency>;

// " AND Cust_id > 0 AND Hotel_id = ? AND Cust_id = ?" as far as the filter names them, on the columns of
// `alias`. Only guests have a ledger: a row of customer 0 (the paying hotel's half of a chain's payment,
// a transfer voucher) belongs to nobody's.
std::string filterOf(const TGuestLedgerFilter& f, const std::string& alias, db::Params& params) {
    std::string sql = " AND " + alias + "Cust_id > 0";
    if (f.HotelId) {
        sql += " AND " + alias + "Hotel_id = ?";
        params.emplace_back(*f.HotelId);
    }
    if (f.CustId) {
        sql += " AND " + alias + "Cust_id = ?";
        params.emplace_back(*f.CustId);
    }
    return sql;
}

// Adds a sum per guest, read as (Hotel_id, Cust_id, amount), to the field `into` of each guest's row.
void addSums(db::Connection& conn, const std::string& from, const TGuestLedgerFilter& filter,
             std::map<TGuestKey, TGuestLedgerGap>& guests, Currency TGuestLedgerGap::*into,
             const std::string& alias = {}) {
    db::Params params;
    const std::string where = filterOf(filter, alias, params);
    const db::Recordset rs = conn.query(from + where + " GROUP BY " + alias + "Hotel_id, " + alias + "Cust_id", params);
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        const TGuestKey key{FieldAsIntSafe(rs.value(r, 0)), FieldAsCurrSafe(rs.value(r, 1))};
        TGuestLedgerGap& g = guests[key];
        g.HotelId = key.first;
        g.CustId = key.second;
        g.*into += FieldAsCurrSafe(rs.value(r, 2));
    }
}

std::map<TGuestKey, TGuestLedgerGap> readGuests(db::Connection& conn, const TGuestLedgerFilter& filter) {
    std::map<TGuestKey, TGuestLedgerGap> guests;
    addSums(conn, "SELECT Hotel_id, Cust_id, SUM(COALESCE(Total_Cost, 0)) FROM Bills_a WHERE COALESCE(Deleted, 0) = 0",
            filter, guests, &TGuestLedgerGap::Bills);
    for (const char* table : {"Reservations", "BackupReservations"})
        addSums(conn,
                std::string("SELECT Hotel_id, Cust_id, SUM(COALESCE(Rate, 0) * COALESCE(Freq, 0)) FROM ") + table +
                    " WHERE COALESCE(Deleted, 0) = 0 AND COALESCE(Converted_TRent, 0) = 0",
                filter, guests, &TGuestLedgerGap::Bookings);
    addSums(conn,
            "SELECT Hotel_id, Cust_id, SUM(COALESCE(Credits, 0) - COALESCE(Debits, 0)) FROM Vouchers WHERE "
            "COALESCE(Deleted, 0) = 0 AND Voucher_type IN (0, 1, 2)",
            filter, guests, &TGuestLedgerGap::Paid);
    // The latest month of each guest's ledger closes at his balance.
    addSums(conn,
            "SELECT l.Hotel_id, l.Cust_id, SUM(COALESCE(l.End_debits, 0) - COALESCE(l.End_credits, 0)) FROM "
            "Cust_ledger l WHERE NOT EXISTS (SELECT 1 FROM Cust_ledger n WHERE n.Hotel_id = l.Hotel_id AND n.Cust_id = "
            "l.Cust_id AND n.Year_id * 100 + n.Month_id > l.Year_id * 100 + l.Month_id)",
            filter, guests, &TGuestLedgerGap::Ledger, "l.");
    return guests;
}

}  // namespace

std::vector<TGuestLedgerGap> FindGuestLedgerGaps(db::Connection& conn, const TGuestLedgerFilter& filter) {
    std::vector<TGuestLedgerGap> gaps;
    for (auto& [key, g] : readGuests(conn, filter))
        if (g.Gap().abs().units() >= kLeastGapUnits) gaps.push_back(std::move(g));
    if (gaps.empty()) return gaps;
    db::Params params;
    const std::string namesSql =
        "SELECT Hotel_id, Cust_id, Cust_name FROM Customers WHERE 1 = 1" + filterOf(filter, "", params);
    const db::Recordset names = conn.query(namesSql, params);
    std::map<TGuestKey, std::string> byGuest;
    for (std::size_t r = 0; r < names.recordCount(); ++r)
        byGuest[{FieldAsIntSafe(names.value(r, 0)), FieldAsCurrSafe(names.value(r, 1))}] =
            FieldAsStrSafe(names.value(r, 2));
    for (TGuestLedgerGap& g : gaps)
        if (auto it = byGuest.find({g.HotelId, g.CustId}); it != byGuest.end()) g.CustName = it->second;
    return gaps;
}

Currency SettleGuestLedgerGap(db::Connection& conn, int hotelId, Currency custId, int date) {
    db::Transaction tx(conn);
    // Every writer of the guest's bills, bookings, vouchers and ledger holds his hotel first.
    LockHotelForNumbers(conn, hotelId);
    const auto guests = readGuests(conn, {hotelId, custId});
    const auto it = guests.find({hotelId, custId});
    const Currency gap = it == guests.end() ? Currency() : it->second.Gap();
    if (gap.abs().units() < kLeastGapUnits) return {};
    // What he owes beyond his ledger is a debit; what his ledger says beyond it, a credit.
    const bool credit = gap < Currency();
    RollLedgerMonth(conn, TLedgerAccount::Cust(hotelId, custId), date, credit ? Currency() : gap,
                    credit ? Currency() - gap : Currency());
    tx.commit();
    return gap;
}
