#pragma once

// A group rent checked in as its form saves it, for tests that need a group in the house: one line of
// units of one type, planned and saved.

#include <optional>
#include <vector>

#include "board/group_rent_save.h"
#include "platform/db/currency.h"

namespace boardtest {

// The line of `units` units of type `unitType` for `nights` nights at `rate`, from `dateIn` at
// `timeIn`.
inline TGroupRentLine groupLine(int unitType, db::Currency rate, int nights, int units, int dateIn, int timeIn) {
    TGroupRentLine l;
    l.Unit_type = unitType;
    l.Rate = rate;
    l.Freq = nights;
    l.RequiredRentedUnits = units;
    l.Date_in = dateIn;
    l.Time_in = timeIn;
    return l;
}

// The customer's group of that one line, planned and saved on the session's thread (inside its run);
// a refused plan gives the refusal.
inline TGroupRentSaveResult checkInGroup(TUniMainModule& m, db::Currency cust, const TGroupRentLine& line) {
    TGroupRentHeader h;
    h.Cust_id = cust;
    h.Date_in = line.Date_in;
    std::vector<TGroupRentLine> lines{line};
    if (const std::optional<TGroupRentRefusal> refused = PlanGroupRent(m, h, lines, {})) {
        TGroupRentSaveResult r;
        r.English = refused->English;
        r.Arabic = refused->Arabic;
        return r;
    }
    return SaveGroupRent(m, h, lines);
}

}  // namespace boardtest
