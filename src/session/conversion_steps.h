#pragma once

// A caller's own statements that belong to a conversion's work (ReservationToRent, and
// GroupReservationToGroupRent for a whole group), run on the conversion's connection inside its
// transaction: First before the conversion's own statements, Last after them, with the new bill (the
// group rent's for a group), before the commit. A throw from either rolls the whole conversion back, as a
// failure of its own statements does.
//
// A mark that says work is done (a group's or a chain's converted flag) is written so, in the
// transaction of that work and never in one of its own: a connection lost between the two would leave
// the mark beside live reservations and no bill, or the bills without their mark.

#include <functional>

#include "platform/db/connection.h"
#include "platform/db/currency.h"

struct TConversionSteps {
    std::function<void(db::Connection& conn)> First;
    std::function<void(db::Connection& conn, db::Currency bill)> Last;
};
