#pragma once

// The closing of a stay. A check-out is one transaction: the chosen moment out on the stay row, the
// call charges booked as a service, the bill recalculated with the discount, the guest's ledger
// moved by the change of the bill's total, and then the row, the bill and the unit closed. When the
// dues are settled by a voucher, the voucher's own save holds the closing in its transaction
// (TVoucherSettlement), so that the money and the closing stand or fall together.
//
// The open row is claimed first (its update matches only while it is open), so of two sessions
// closing one stay the second waits for the first and is then told the stay is closed already.

#include <string>
#include <vector>

#include "checkout/checkout_compute.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/web/user_error.h"

class TUniMainModule;

// What the check-out form posts.
struct TCheckOutPost {
    db::Currency BillId;
    int RowId = 0;
    int DateOut = 0, DateOutH = 0, TimeOut = 0;
    int RemarkId = 0;
    db::Currency Discount;  // 0 keeps the bill's stored discount
};

struct TCheckOutClosing {
    std::string UnitId;
    db::Currency CustId, AttBillId;
    db::Currency Total;        // Total_cost once recalculated
    db::Currency Remaining;    // Total_cost − Credits once recalculated: above 0 due, below 0 to pay back
    db::Currency TotalChange;  // the recalculated Total_cost less the stored one: the guest's ledger moves by it
    std::vector<std::string> Journal;  // the change journal's entries, written after the commit
};

// The message number of the first check of the moment out that fails, 0 when it passes: 15 no out
// date or one before the date in, 26 no time out (below 0) or one before the time in on a one-day
// stay, 17 a moment after the server's, 14 a negative rate.
int ValidateCheckOut(const TCheckOutRow& row, int serverDate, int serverTime);

// Posts the check-out on conn, whose transaction the caller holds. With close false it stops after
// the recalculation and writes nothing lasting beyond what the caller rolls back; with close it
// also moves the ledger and closes the row, the bill and the unit, refusing (web::UserError) dues
// left over unless allowDues. Refuses a stay that is closed already; a failure raises.
TCheckOutClosing PostCheckOut(TUniMainModule& m, db::Connection& conn, const TCheckOutPost& p, bool close,
                              bool allowDues);

// What would remain to collect (or to pay back) once the check-out is posted, found by posting it
// and rolling back. Refusals and failures raise web::UserError.
TCheckOutClosing PreviewCheckOut(TUniMainModule& m, const TCheckOutPost& p);

// Closes the stay in a transaction of its own and journals it. Refusals and failures raise
// web::UserError; nothing stays written then.
TCheckOutClosing CloseStay(TUniMainModule& m, const TCheckOutPost& p, bool allowDues);

// After the commit: the journal's entries and the calls stamped with the bill (the call accounting
// lives in its own database, outside the transaction).
void FinishClosing(TUniMainModule& m, const TCheckOutPost& p, const TCheckOutClosing& c);

// The refusal of dues left over at a check-out.
web::UserError RemainingDuesRefusal();
