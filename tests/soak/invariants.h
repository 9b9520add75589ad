#pragma once

// What must hold of a hotel's data whatever happened to the server: no unit with two overlapping open
// stays, no reservation double-booked, no duplicate numbers, no chain booking marked converted while one
// of its units is still a live reservation, no group member's bill outside his group's rent, every bill's
// credits equal to its live
// vouchers, every customer ledger equal to its bills less its vouchers, every cash book equal to its
// live vouchers, a change-journal line for every write.

#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace soak {

// One line per broken rule, naming the rows; empty when everything holds.
std::vector<std::string> checkInvariants(db::Connection& conn);

}  // namespace soak
