#pragma once

// Turning one live reservation into a running rent: its bill header (Bills_a, the invoice) and
// first stay row (Bills_b), the reservation's money moved onto the bill, the unit rented and the
// reservation marked converted, and the customer ledger moved from the reserved amount to the
// rent's cost, all in one transaction. A reservation with an attached room (Att_Bill_id > 0, the
// Trans_id of the attached room's own reservation) converts in the same run into a second bill of
// its own, which carries no amounts and points to the main bill.
//
// The stay starts now and ends at the check-out moment of the reservation's Date_out. Callers
// check permissions, dates and availability before; this operation checks neither. A guest let in
// before the booked arrival stays the days in between too: a day rental counts them among its
// periods (Freq), so that the number of nights, the dates and the cost agree; another rate type
// charges them as days beyond its periods.

#include <optional>
#include <string>

#include "foundation/business_days.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "session/availability.h"
#include "session/bill_figures.h"
#include "session/bill_statements.h"
#include "session/conversion_steps.h"

class TUniMainModule;

// The new Bill_id of the reservation's own bill, or 0 when nothing was converted: the reservation
// is not live, or a failure left every row as it was. LastErrorMsg, cleared first, then holds why (the
// daily log "ReservationToRent:" for a failure while reading, "Res to Rent :" for the rest): for a
// reservation not live, in the session's language, that it is not found, was cancelled, or was converted
// already, by whom, naming the stay that holds its unit now (another desk's conversion of it came first).
// backup reads and marks BackupReservations instead of
// Reservations. No box is shown; the caller tells the user. A unit (or a suite's attached room) that an
// open stay holds, an overdue one too, is refused (ClaimUnit: any other stay with RoomHasSingleBillCustomer,
// else one the persons would overfill), LastErrorMsg naming that stay's invoice, guest and day out in
// the session's language. The daily log's line names the reservation's hotel and the user.
//
// Every live voucher of types 0, 1 and 2 booked on the reservation (Bill_id = -Trans_id) moves to
// the new bill, besides the deposit slip named in its Voucher_id; those of the attached room's
// reservation move to the main bill, which carries the cost. Live and backup reservations number
// their Trans_id apart and so share the voucher key: when the other table holds a live
// reservation of the same number, only the vouchers of this reservation's customer move, or, when
// both have the same customer, the named deposit slip alone.
//
// A member of a group reservation (Main_Trans_id > 0) joins his group's rent, in the same transaction: the one
// an earlier conversion of a member made, else one made now with its header and lines
// (GroupRentOfReservation); his bill and stay row carry its Main_Bill_id, the stay row his line as
// Main_Row_id, and the rent's totals follow. The reservation group's own number is never taken for a group
// rent's: the two number apart.
//
// steps adds the caller's own statements to the conversion's transaction (a chain's mark). A lost
// connection or a busy server (ServerUnavailable) is logged and goes on to the caller, whose event ends:
// the session's handle has told the user, and nothing of the reservation's rent was written.
db::Currency ReservationToRent(TUniMainModule& m, int HotelId, int UserId, db::Currency Trans_id, bool backup,
                               const TConversionSteps& steps = {});

// The days between the business day now begins and the reservation's arrival (0 when it arrives
// today or earlier), which a conversion now adds to the stay.
int EarlyArrivalDays(const TDaySettings& day, int reservationDateIn, int today, int now);

// For the question before a conversion, in the session's language: that the live reservation arrives
// after the business day a stay begun now starts on (by the booked hotel's day, so before the day start
// it is yesterday's), naming that day, and what converting it now adds; empty when it arrives on that
// day or earlier, or is not live.
std::string EarlyArrivalWarning(TUniMainModule& m, int hotelId, db::Currency transId, bool backup);
// That note's words: a reservation (or a whole group, which names no departure) arriving on arrival, after the
// business day businessDay that a stay begun now starts in, and charged days more than booked (until dateOut).
std::string EarlyArrivalText(bool arabic, bool group, int arrival, int businessDay, int days, int dateOut = 0);

// --- Pieces shared with the group conversion --------------------------------------------------------

// The columns of a reservation row that a conversion reads.
struct TReservationRow {
    db::Currency Trans_id;
    int Trans_date = 0;
    int Trans_dateH = 0;
    db::Currency Main_Trans_id;
    int Main_Trans_Row = 0;
    int RequiredCapacity = 0;
    db::Currency Cust_id;
    std::string Unit_id;
    int Date_in = 0;
    int Date_out = 0;
    int Rate_type = 0;
    db::Currency Rate;
    int Freq = 0;
    db::Currency Rate_Extra_Day;
    db::Currency Rate_Decreased_Day;
    db::Currency Credits;
    int Voucher_id = 0;
    db::Currency Att_Bill_id;
    bool Is_Suite = false;
    std::string Att_Units_Id;
    bool Is_AttchedRoom = false;
    std::string MainSu_Units_Id;
    int SCTH_Capacity = 0;
    int SCTH_totalAdults = 0;
    int SCTH_TotalChildren = 0;
    int SCTH_totalGuests = 0;
    db::Currency SCTH_totalRevenue;
};

// The current row of a record set of Reservations or BackupReservations.
TReservationRow ReservationRowOf(const db::Recordset& rs);

// A reservation's rent, priced by its hotel's pricing (HotelPricing) from now to the check-out moment
// of its Date_out at its rate (without the taxes when the hotel's rates include them): the bill header's statement and
// the first stay row, both under mainBillId, the stay row carrying the reservation's suite columns; the caller sets the
// stay row's group row and attached bill before building its statement.
struct TReservationRent {
    db::Statement Header;
    TBillsbValues Stay;
    db::Currency Rate;
    db::Currency Cost;   // the stay row's cost, before taxes
    db::Currency Total;  // the bill's total with its taxes, as a recalculation of the bill gives it
};
TReservationRent ComposeReservationRent(const TUniMainModule& m, const THotelPricing& pricing, int hotelId, int userId,
                                        const TReservationRow& r, db::Currency mainBillId, db::Currency billId,
                                        db::Currency credits, int today, int now);

// The move of the reservation's money onto a bill (see ReservationToRent), with the net of the live
// vouchers it moves: the bill is credited with that, not with the deposit the reservation was saved
// with, which a voucher never taken (a session or server that ended before it) leaves standing.
// Nothing when there is no money to move.
struct TReservationVoucherMove {
    db::Statement Move;
    db::Currency Credits;
};
std::optional<TReservationVoucherMove> ReservationVoucherMove(db::Connection& conn, bool backup, int hotelId,
                                                              const TReservationRow& r, db::Currency toBill);
// The claim of the reservation's unit by the stay of the bill (its first row) for the reservation's
// persons, by the setting of the unit's own hotel (HotelPricing): the unit is marked rented, or the
// conversion is refused (ClaimUnit).
TUnitClaim ReservationUnitClaim(const THotelPricing& hotel, int hotelId, const TReservationRow& r, db::Currency billId);
// Marks a live reservation converted into the bill; it must change exactly one row (none when another
// session converted or cancelled it meanwhile).
db::Statement ReservationConvertedStatement(bool backup, int hotelId, db::Currency transId, db::Currency billId);
