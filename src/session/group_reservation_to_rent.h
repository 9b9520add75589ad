#pragma once

// Turning a group reservation into a group rent. A group reservation is a header in
// Reservations_Group_Main, one line per unit type in Reservations_Group, and its reserved units as
// ordinary rows of Reservations and BackupReservations carrying the group's Main_Trans_id and their
// line's Main_Trans_Row. Its group rent has a header (Bills_AMainGroups) and lines (Bills_AGroups) of its
// own; every member that moves in becomes a bill of its own with its first stay row, as ReservationToRent
// converts a single reservation, tied to the group rent by Main_Bill_id (and its stay row by Main_Row_id =
// its line's Main_Trans_Row), with its customer ledger.
//
// One group rent per group reservation, whenever and by whichever road its members come in: the first
// conversion of any member (the group's own conversion, or a member converted alone from the reservations
// list, the search or the board) makes the group's rent, its header and lines, in that conversion's
// transaction, and keeps its number on the group's header (Converted_Rent_BillID); every later conversion
// of a member joins that rent. Group rents draw their numbers from a counter of their own: a member never
// takes the reservation group's number, which may be another group's rent.
//
// The group conversion converts, in one transaction, every member that can move in now: a member is left a
// live reservation when its Date_in is after the server clock's date (as a member converted alone is judged:
// before the day start one of today moves in, charged from the business day his stay begins in) or its unit
// is held, fully or in part, by a stay not checked out, and is named with the reason. Attached rooms and suites are not
// followed: an attached room is a member of its own; the caller links the suites of the group rent (its steps' Last, in
// the same transaction).

#include <string>
#include <vector>

#include "platform/db/currency.h"
#include "session/conversion_steps.h"

class TUniMainModule;
namespace db {
class Connection;
}

// A member the group conversion left a live reservation, and why, in both languages: "308: held by the
// stay of invoice 67 (Omar Smith), due out on 15-12-2026; reservation 12 stays booked".
struct TGroupMemberLeft {
    std::string UnitId;
    db::Currency TransId;
    std::string English, Arabic;
};

// The group's rent (made now, or the one an earlier conversion of a member made) when anything was done,
// else 0: the group was not found, it has no line, or it has neither a live member nor a rent yet; or the
// run stopped on an error. Each member left a reservation is named in `left` (when given). An error
// inside the transaction rolls all of it back, is kept in LastErrorMsg and logged "GroupReservationToGroupRent
// to Rent :". The group reservation's own header and lines are not changed here but for the link to its
// rent; steps adds the caller's statements to the transaction (the group's mark first, the suites' links
// last). A lost connection or a busy server (ServerUnavailable) is logged and goes on to the caller, whose
// event ends.
db::Currency GroupReservationToGroupRent(TUniMainModule& m, int HotelId, int UserId, db::Currency Main_Trans_id,
                                         const TConversionSteps& steps = {},
                                         std::vector<TGroupMemberLeft>* left = nullptr);

// The group rent of the hotel's group reservation mainTransId: the one its header names, with a line for
// each line of the reservation that the rent lacks (one added to the group since), or, when it names none
// (or one since deleted), a new one made now, header and lines, and named on the header. Inside the
// caller's transaction, after the hotel's lock (LockHotelForNumbers). 0 when the group reservation or its
// lines are not found: its member then converts as a bill of no group. Throws db::Error.
db::Currency GroupRentOfReservation(TUniMainModule& m, db::Connection& c, int hotelId, db::Currency mainTransId,
                                    int today, int now);
