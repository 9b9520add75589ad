#pragma once

// The dues of a group rent: one main bill (Main_Bill_id) whose stay rows belong to several unit bills.
// Every bill is priced as its closing at a moment would leave it (its open rows up to the group's
// check-out moment, or to their own Date_out and Time_out), with its services, its share of a discount
// and its taxes by the bill's own rule (BillFiguresAtClosing); the bills' figures add up to the group's,
// so that the group's summary is what its check-out books and its invoice prints.

#include "platform/db/currency.h"

class TUniMainModule;
namespace db {
class Connection;
}

// The services (Cost * Qty of Bills_c) of a stay of the bill: dated strictly inside it, or on its first
// day from the time in, or on its last day up to the time out (both bounds on a one-day stay).
db::Currency StayServices(db::Connection& c, int HotelId, db::Currency BillId, int DateIn, int TimeIn, int DateOut,
                          int TimeOut);

// The group's figures. CalcGroupDues adds to what the record holds (normally zeros). The three
// percents are those of the last row; every other figure is a sum over the rows.
struct TGroupDues {
    db::Currency NetBeforeTaxes;         // cost + services − discount
    db::Currency NetBeforeTaxes2;        // the same
    db::Currency TotalAfterTaxes;        // with the three taxes, rounded by the hotel's switches
    db::Currency BaladyTax, BaladyPerc;  // municipality tax
    db::Currency VAT, VATPerc;           // value-added tax
    db::Currency VAT2, VAT2Perc;         // second value-added tax
    db::Currency Dues;                   // total − each bill's credits once
    db::Currency Credits;                // each bill's credits once
    db::Currency RentCost;               // the stays' charges before their taxes
    // The most a discount over the group takes: the stays' charges, with their taxes where the hotel's
    // prices include them (its rows' RowPrices).
    db::Currency DiscountMost;
    db::Currency Discounts;  // each bill's discount as it comes off before its taxes (TBillFigures::DiscBase)
    db::Currency Services;   // the bills' services, with the calls not yet charged
    db::Currency Services2;  // the same
};

// Walks the bills of the group in the order of their number.
//
// DateOut and TimeOut: the moment the stays end (the group's check-out); both 0 to price every row to
// its own Date_out and Time_out. A checked-out bill counts as it was closed.
//
// GroupDiscount: a discount over the whole group as its box takes it (where prices include their taxes,
// off what the guests pay), handed out row by row as far as each row's charge goes (its cost, or its
// price with its taxes: RowPrices); 0 gives every bill its own Special_disc (counted once per bill). A discount below
// 0, finer than a halala or beyond the group's rent raises web::UserError before anything is written (AmountRefusal).
// With WriteDiscount each bill's Special_disc becomes the discount its rows took (KeptDiscount), the bill is
// recalculated and its guest's ledger moves by the change of its total, in one transaction per bill. A bill whose
// stored total no longer fits its rows' own ends is recalculated (ReCalcBill), a checked-out one only by a walk that
// writes discounts.
//
// A failure ends the walk with the figures added so far (logged "CalcGroupDues:", the message kept
// in LastErrorMsg); the bills already written stay written.
void CalcGroupDues(TUniMainModule& m, int HotelId, int UserId, db::Currency MainBillId, db::Currency GroupDiscount,
                   int DateOut, int TimeOut, bool WriteDiscount, TGroupDues& dues);
