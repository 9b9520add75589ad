#pragma once

// A guest's ledger against what his hotel's rows say he owes: the totals of his bills and of his
// bookings still waiting (each charged when it was booked), less the net of his live vouchers of the
// customer's kinds (collections, outlays, adjustments). Every writer moves the two together. A bill
// that a print re-priced before a recalculation booked its change on the ledger left them apart: its
// total moved, his ledger did not.
//
// The set-up command --guest-ledgers (shell/setup_cli.h) lists the guests whose two figures differ
// and, only when told, books each difference on the guest's ledger.

#include <optional>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/currency.h"

struct TGuestLedgerGap {
    int HotelId = 0;
    db::Currency CustId;
    std::string CustName;
    db::Currency Bills;     // Total_Cost of his bills that are not deleted
    db::Currency Bookings;  // Rate x Freq of his bookings neither cancelled nor converted, backups too
    db::Currency Paid;      // Credits - Debits of his live vouchers of types 0 to 2
    db::Currency Ledger;    // the closing balance (debits - credits) of his latest ledger month

    db::Currency Owed() const { return Bills + Bookings - Paid; }
    // What the ledger lacks: booked as a debit, or as a credit when negative.
    db::Currency Gap() const { return Owed() - Ledger; }
};

struct TGuestLedgerFilter {
    std::optional<int> HotelId;
    std::optional<db::Currency> CustId;  // with HotelId
};

// The guests (customers above 0) whose ledger differs from what they owe by half a halala or more, by
// hotel and guest. Reads only. Raises db::Error.
std::vector<TGuestLedgerGap> FindGuestLedgerGaps(db::Connection& conn, const TGuestLedgerFilter& filter = {});

// Books one guest's difference on his ledger in the month of `date` (yyyymmdd), in a transaction of
// its own that holds his hotel (LockHotelForNumbers) and reads his figures again under it, so that a
// second run, or a desk's save meanwhile, is never booked twice. A positive difference is booked as a
// debit, a negative one as a credit of its amount. Gives the difference booked: nothing when the
// figures agree by then. Raises db::Error (nothing booked).
db::Currency SettleGuestLedgerGap(db::Connection& conn, int hotelId, db::Currency custId, int date);
