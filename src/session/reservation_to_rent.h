#pragma once

// Turning one live reservation into a running rent: its bill header (Bills_a, the invoice) and
// first stay row (Bills_b), the reservation's money moved onto the bill, the unit rented and the
// reservation marked converted, all in one transaction; then the customer ledger moves from the
// reserved amount to the rent's cost. A reservation with an attached room (Att_Bill_id > 0, the
// Trans_id of the attached room's own reservation) converts in the same run into a second bill of
// its own, which carries no amounts and points to the main bill.
//
// The stay starts now and ends at the check-out moment of the reservation's Date_out. Callers
// check permissions, dates and availability before; this operation checks neither.

#include "platform/db/currency.h"

class TUniMainModule;

// The new Bill_id of the reservation's own bill, or 0 when nothing was converted: the reservation
// is not live (missing, cancelled or converted already), or a failure left every row as it was
// (LastErrorMsg holds the error; the daily log "ReservationToRent:" for a failure while reading,
// "Res to Rent :" for one while writing). backup reads and marks BackupReservations instead of
// Reservations. No box is shown; the caller tells the user.
//
// Every live voucher of types 0, 1 and 2 booked on the reservation (Bill_id = -Trans_id) moves to
// the new bill, besides the deposit slip named in its Voucher_id; those of the attached room's
// reservation move to the main bill, which carries the cost. Live and backup reservations number
// their Trans_id apart and so share the voucher key: when the other table holds a live
// reservation of the same number, only the vouchers of this reservation's customer move, or, when
// both have the same customer, the named deposit slip alone.
db::Currency ReservationToRent(TUniMainModule& m, int HotelId, int UserId, db::Currency Trans_id, bool backup);
