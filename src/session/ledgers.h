#pragma once

// The monthly customer and cash ledgers. Cust_ledger keeps, per hotel, customer and month, the
// opening balance, the month's movements and the closing balance; the customer's row of Customers
// carries the closing balance of the latest month. Cash_ledger keeps the same per hotel and month
// for the hotel's cash. A movement is booked into the month of its date and carried into every later
// month on record, so that each month opens with what the month before closed. Balances are held on
// one side: of a debit and a credit column at most one is not zero.
//
// Amounts are the Debits and Credits of the movement as Vouchers names them (a collection is a
// credit, an outlay a debit); a cancelled movement is booked again with both amounts negated.

#include "platform/db/connection.h"
#include "platform/db/currency.h"

class TUniMainModule;

// A balance on one side.
struct TLedgerSide {
    db::Currency Debit;
    db::Currency Credit;
    bool operator==(const TLedgerSide&) const = default;
};

// The pair of totals (D, C) held on one side: D > C gives (D - C, 0), C > D gives (0, C - D), equal
// totals give (0, 0).
TLedgerSide SplitLedgerBalance(db::Currency debits, db::Currency credits);

// Which ledger a movement goes to: a customer's (Cust_ledger) or the hotel's cash (Cash_ledger).
struct TLedgerAccount {
    int HotelId = 0;
    bool Customer = false;
    db::Currency CustId;  // Cust_ledger only

    static TLedgerAccount Cash(int hotelId) { return {hotelId, false, {}}; }
    static TLedgerAccount Cust(int hotelId, db::Currency custId) { return {hotelId, true, custId}; }
};

// The month roll on a plain connection, without journal or session: books (debit, credit) into the
// month of `date` (yyyymmdd), creating the month row with the previous month's closing balance as
// its opening when it is missing, shifts the openings and closings of every later month by the
// same amount and, for a customer, copies the latest month's closing balance into Customers.
// Runs in a transaction of its own, or as a savepoint of the caller's transaction when one is open
// on the connection; a failure leaves nothing of the roll either way (and the caller's
// transaction usable). Throws db::Error.
void RollLedgerMonth(db::Connection& conn, const TLedgerAccount& account, int date, db::Currency debit,
                     db::Currency credit);

// Journals the note "DoUpdateCustLedger (...):" and rolls the customer's ledger. True when the
// month, the later months and the customer's totals were written; on failure nothing of the roll
// stays, the error is kept in LastErrorMsg and logged as "UpdateCustLedger:". UserId only names
// the journal note's author.
bool DoUpdateCustLedger(TUniMainModule& m, int UserId, int HotelId, db::Currency CustId, int Date, db::Currency Debit,
                        db::Currency Credit);

// Removes cash-ledger rows without a hotel, journals the note "DoUpdateCashLedger (...):" and rolls
// the hotel's cash ledger. True when the month and the later months were written; failures as
// DoUpdateCustLedger, logged as "UpdateCashLedger:".
bool DoUpdateCashLedger(TUniMainModule& m, int UserId, int HotelId, int Date, db::Currency Debit, db::Currency Credit);
