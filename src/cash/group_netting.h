#pragma once

// A group rent settled as a whole when its guests leave. What one of its bills was paid beyond its
// cost (a group payment spread over the bills as they stood when the group came, before the guests
// left early) is applied to the group's bills of the same customer that still owe. Each move is a
// linked pair of adjustment vouchers on that customer, no money of any box: a debit taking the amount
// off the over-paid bill and a credit giving it to the owing one. So each bill's paid column still
// equals its vouchers, the customer's ledger keeps its balance and every cash book stays as it was.
// Both halves are marked as a transfer's: no voucher form or cash book changes or cancels one of them
// without the other. Afterwards a customer's bills of the group all owe (together what the group
// owes) or all hold what is to be paid back.

#include <vector>

#include "platform/db/connection.h"
#include "platform/db/currency.h"

class TUniMainModule;

// One bill as the netting sees it: what it owes (above 0) or holds beyond its cost (below 0).
struct TGroupBillDues {
    db::Currency BillId;
    db::Currency CustId;
    db::Currency Dues;
};

// An amount moved from an over-paid bill to an owing bill of the same customer.
struct TGroupNettingMove {
    db::Currency CustId;
    db::Currency From, To;
    db::Currency Amount;
};

// The moves that apply each customer's surplus to his owing bills, both taken in the order given and
// as far as either goes. A customer's sum of dues is kept, and no move joins two customers.
std::vector<TGroupNettingMove> PlanGroupNetting(const std::vector<TGroupBillDues>& bills);

// A bill of the group that closes now, with its total at the moment out (what its closing will
// recalculate), which is not stored yet.
struct TGroupClosingBill {
    db::Currency BillId;
    db::Currency Total;
};

// The group's bills whose dues are settled: those closed before, as stored, and the closing ones at
// their totals, each less its credits as they stand; in bill order.
std::vector<TGroupBillDues> ReadGroupNettingBills(db::Connection& conn, int hotel, db::Currency mainBillId,
                                                  const std::vector<TGroupClosingBill>& closing);

struct TGroupNetting {
    std::vector<TGroupBillDues> Bills;     // every bill taken in, with its dues after the netting
    std::vector<TGroupNettingMove> Moves;  // what was moved
    std::vector<db::Statement> Written;    // the vouchers' rows, for the change journal after the commit
    // The dues of a bill after the netting; `otherwise` for a bill that was not taken in.
    db::Currency DuesOf(db::Currency bill, db::Currency otherwise) const;
};

// Reads the bills (ReadGroupNettingBills), plans the moves and writes each as its pair of adjustment
// vouchers dated `date` at `time`, on conn inside the caller's transaction, which holds the hotel's
// number lock (LockHotelForNumbers). A failure raises; the caller's rollback leaves nothing of it.
TGroupNetting NetGroupBills(TUniMainModule& m, db::Connection& conn, db::Currency mainBillId,
                            const std::vector<TGroupClosingBill>& closing, int date, int time);
