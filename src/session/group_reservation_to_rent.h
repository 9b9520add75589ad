#pragma once

// Turning a group reservation into a group rent. A group reservation is a header in
// Reservations_Group_Main, one line per unit type in Reservations_Group, and its reserved units as
// ordinary rows of Reservations and BackupReservations carrying the group's Main_Trans_id and their
// line's Main_Trans_Row. The group rent gets a header (Bills_AMainGroups) and lines (Bills_AGroups)
// of its own, written first; then every member that can move in now becomes a bill of its own with its
// first stay row, as ReservationToRent converts a single reservation, tied to the group rent by
// Main_Bill_id (and its stay row by Main_Row_id = its line's Main_Trans_Row), with its customer
// ledger. All of it is one transaction: a failure anywhere leaves no group rent and no member moved.
//
// A member is left a live reservation when its Date_in is after today or its unit is held, fully or
// in part, by a stay not checked out. Attached rooms and suites are not followed: an attached room is
// a member of its own; the caller links the suites of the new group rent (its steps' Last, in the same
// transaction).

#include "platform/db/currency.h"
#include "session/conversion_steps.h"

class TUniMainModule;

// The new group rent's Main_Bill_id, or 0 when nothing was written (the group was not found, it has
// no line, or no live member is left to convert) or when the run stopped on an error. An error while
// composing one member is kept in LastErrorMsg, logged "GroupReservationToGroupRent:" and the run goes
// on with the next member; an error inside a member's transaction rolls that member back, is logged
// "GroupReservationToGroupRent to Rent :" and stops the run (the header, the lines and the members
// committed before stay). The group reservation's own header and lines are not changed here; steps adds the
// caller's statements to the transaction (the group's mark first, the suites' links last). A lost connection
// or a busy server (ServerUnavailable) is logged and goes on to the caller, whose event ends.
db::Currency GroupReservationToGroupRent(TUniMainModule& m, int HotelId, int UserId, db::Currency Main_Trans_id,
                                         const TConversionSteps& steps = {});
