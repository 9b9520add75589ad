#pragma once

// The prints of groups: the reserved units of a group reservation ("Rep_470") and of a chain
// reservation over several hotels ("Rep_472"), and the invoice of a group rent (471).

#include <cstdint>

#include "platform/db/currency.h"

void PrintRep470(db::Currency MainTransId);
void PrintRep472(db::Currency UniqueTransId);
// A group number of 0 prints nothing.
void PrintRep471(bool Design, std::int64_t MainBillId);
