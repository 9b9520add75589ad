#pragma once

// The closing of one unit of a group rent. Each unit closes as a single stay does (PostCheckOut):
// its row, its bill, its ledger and its unit in one transaction, or inside the transaction of the
// voucher that settles its dues. Around it the group's header is held for the length of the
// transaction, so that the closings of one group follow one another; each closing's bill brings the
// header's totals along (ReCalcBill), and the unit that leaves last closes the header too: its
// moment out is written with that unit, never before.

#include <vector>

#include "cash/group_netting.h"
#include "checkout/checkout_close.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"

class TUniMainModule;

struct TGroupUnitClosing {
    TCheckOutClosing Closing;
    bool GroupClosed = false;  // this unit was the group's last open one
};

// Closes the unit's stay on conn, whose transaction the caller holds: refuses a group that is not
// the hotel's, a stay that is not the group's or is closed already, and dues left over unless
// allowDues (web::UserError). A failure raises.
TGroupUnitClosing PostGroupUnit(TUniMainModule& m, db::Connection& conn, db::Currency mainBillId,
                                const TCheckOutPost& p, bool allowDues);

// The same in a transaction of its own, which takes the hotel first (LockHotelForNumbers), journalled
// after the commit. Refusals and failures raise web::UserError; nothing of the unit stays written then.
TGroupUnitClosing CloseGroupUnit(TUniMainModule& m, db::Currency mainBillId, const TCheckOutPost& p, bool allowDues);

// Rewrites the header's total from the rents of all the group's rows (the cost each charges), with
// the value-added and municipality taxes and the hotel's rounding. Raises on failure.
void UpdateGroupTotals(TUniMainModule& m, db::Connection& conn, db::Currency mainBillId);

// Settles the group's bills against each other before its leaving units close (NetGroupBills): those
// units' bills at their totals at the moment out, the bills that left before as they stand. In a
// transaction of its own that takes the hotel and then the group's header, as a closing does, and
// journalled after the commit; a group with nothing to move writes nothing. Refusals and failures
// raise web::UserError, and nothing of the netting stays written then.
TGroupNetting NetGroupAtCheckOut(TUniMainModule& m, db::Currency mainBillId,
                                 const std::vector<TGroupClosingBill>& closing, int date, int time);

// What the group's payment would ask of the group's customer: the dues of the group's bills of that
// customer, a bill owed money back lowering them (the group payment's own total).
db::Currency GroupNetDues(TUniMainModule& m, db::Currency mainBillId, db::Currency custId);
