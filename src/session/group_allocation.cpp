/*
 * Turns a list of checked units into rows per unit type and per unit, places the wanted units or
 * persons on them, and packs the picked rows into the result records. CheckGroupSearchTerms judges
 * the terms first; AllocateGroup then builds, fills and prices both grids. After an edit,
 * PriceGroupRow, CheckGroupRow, DistributeTypeRow and SyncTypeChecked bring a row and its
 * counterparts back into line, and BuildGroupResult reads the ticks and counts they leave. No
 * state is kept between calls: the grids travel in TGroupSelection, and a type row is tied to its
 * units just by hotel and unit type.
 */
#include "session/group_allocation.h"

#include <algorithm>
#include <tuple>

#include "foundation/business_days.h"
#include "foundation/dates.h"

using db::Currency;

namespace {

// Guards the four-element tables indexed by rate type: the day counts here and the rate bounds in
// TUnitTypeFacts.
bool validRateType(int rateType) {
    return rateType >= 0 && rateType <= 3;
}

int switchedOrZero(int date) {
    return date > 0 ? SwitchCalendarDate(date) : 0;
}

// The pointer leads into the caller's table and holds as long as that entry does. A null result
// means the type has no facts; its rows then get an empty name, no rate from the type and no
// bounds check.
const TUnitTypeFacts* factsOf(const TUnitTypeTable& types, int hotel, int unitType) {
    const auto it = types.find({hotel, unitType});
    return it == types.end() ? nullptr : &it->second;
}

// Both parts are compared because hotels may use the same unit type number for different types.
bool sameType(const TGroupSearchRow& a, int hotel, int unitType) {
    return a.Hotel_ID == hotel && a.Unit_type == unitType;
}

// What a free unit still holds: with single-occupancy units nothing overlaps a free unit, so this
// is its capacity; with shared units the persons already in it over the period are taken off.
struct FreePlaces {
    int current = 0;
    int max = 0;
};

// Each figure stops at 0 on its own: a unit with a current capacity of 2, a maximum of 4 and 3
// persons in it gives 0 current and 1 maximum.
FreePlaces freePlaces(const TunitCheck& u) {
    const int taken = u.CurrRenCapacity + u.CurrResCapacity;
    return {std::max(0, u.UCurrCapacity - taken), std::max(0, u.UCapacityMax - taken)};
}

// The places a unit offers on its rows.
FreePlaces offeredPlaces(const TunitCheck& u, const TGroupAllocationRules& rules) {
    return rules.NetOfTaken ? freePlaces(u) : FreePlaces{u.UCurrCapacity, u.UCapacityMax};
}

// Fills what the search terms and the unit's type decide. Counts start at 0, and the rate, date
// out and costs wait for PriceGroupRow.
TGroupSearchRow newRow(const TunitCheck& u, const TGroupSearchTerms& terms, const TUnitTypeFacts* facts,
                       const std::string& hotelName) {
    TGroupSearchRow row;
    row.IsBackupOverRes = terms.Backup;
    row.Hotel_ID = u.Hotel_ID;
    row.HotelName = hotelName;
    row.Unit_type = u.Unit_type;
    row.Unit_typestr = facts ? facts->Name : std::string();
    row.Date_in = terms.DateIn;
    row.Date_inH = switchedOrZero(terms.DateIn);
    row.Rate_type = terms.RateType;
    row.Freq = terms.Freq;
    return row;
}

// Must run again after a change of rate, frequency or wanted units. A rate of 100 for 3 periods
// costs 300, and 600 for 2 units; a row that wants no units has a total of 0.
void costRow(TGroupSearchRow& row) {
    row.Cost = row.Rate * row.Freq;
    row.Total_Cost = row.Cost * row.RequiredUnits;
}

std::string withBounds(std::string text, const Currency& min, const Currency& max) {
    for (auto [mark, value] : {std::pair<const char*, const Currency*>{"@1", &min}, {"@2", &max}}) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, 2, value->toString());
    }
    return text;
}

}  // namespace

int GroupDateOut(int dateIn, int rateType, int freq, const TGroupAllocationRules& rules) {
    if (dateIn <= 0 || freq <= 0) return 0;
    static constexpr int kDays[] = {1, 7, 30, 365};
    // The range test protects the index into kDays, since the rules' limit alone would let a
    // negative rate type through. Two weeks give 2 * 7 = 14 days.
    if (!validRateType(rateType) || rateType > rules.LastDatedRateType) return 0;
    return IncDaysDateInt(dateIn, freq * kDays[rateType]);
}

// Returns the first refusal met. GroupDateOut runs with the default rules here, so an annual stay
// passes even though kGroupRentRules gives its rows no date out.
std::optional<TGroupRefusal> CheckGroupSearchTerms(const TGroupSearchTerms& terms) {
    if (terms.DateIn <= 0) return TGroupRefusal{"Incorrect check in date.", "تاريخ الدخول غير صحيح."};
    if (terms.Freq <= 0) return TGroupRefusal{"Incorrect duration of the stay.", "مدة الإقامة غير صحيحة."};
    // A period without an end would overlap nothing and show every unit free.
    const int dateOut = GroupDateOut(terms.DateIn, terms.RateType, terms.Freq);
    // Also catches a rate type outside 0 to 3, for which GroupDateOut returns 0.
    if (dateOut <= terms.DateIn) return TGroupRefusal{"Incorrect date out.", "تاريخ الخروج غير صحيح."};
    if (terms.SingleBill && terms.Units <= 0) return TGroupRefusal{"Room no is incorrect", "عدد الغرف غير صحيح"};
    if (!terms.SingleBill && terms.Persons <= 0) return TGroupRefusal{"Determine no of persons", "حدد عدد الاشخاص "};
    return std::nullopt;
}

// Works in three passes: collect the free units into rows, place the wish, then price and sort.
// Pricing follows placing because the total cost depends on RequiredUnits, and sorting comes last
// because it makes the positions in typeAt and unitAt stale.
TGroupSelection AllocateGroup(const TunitsCheck& units, const TGroupSearchTerms& terms, const TUnitTypeTable& types,
                              const TUnitSet& outOfService, const TGroupAllocationRules& rules) {
    TGroupSelection sel;
    // Indices of the rows by key while they are built; sorted once at the end.
    std::map<std::pair<int, int>, std::size_t> typeAt;
    std::map<std::pair<int, std::string>, std::size_t> unitAt;
    // Points into the caller's list and keeps its order, which is the order in which the wish is
    // placed.
    std::vector<const TunitCheck*> free;
    for (const TunitCheck& u : units.unitCheck) {
        if (u.UnitStatus != uaFree || outOfService.count({u.Hotel_ID, u.Unit_id})) continue;
        // A unit listed twice counts once, with its first entry, so the type's sums are not
        // inflated.
        if (unitAt.count({u.Hotel_ID, u.Unit_id})) continue;
        free.push_back(&u);
        const TUnitTypeFacts* facts = factsOf(types, u.Hotel_ID, u.Unit_type);
        const FreePlaces places = offeredPlaces(u, rules);

        // The current size is the position the new row is about to take. For a known type nothing
        // is inserted and the iterator gives the earlier position.
        auto [it, added] = typeAt.try_emplace({u.Hotel_ID, u.Unit_type}, sel.Types.size());
        if (added) sel.Types.push_back(newRow(u, terms, facts, {}));
        TGroupSearchRow& type = sel.Types[it->second];
        type.Units_ID += (type.Units_ID.empty() ? "" : ",") + u.Unit_id;
        ++type.Avail_Res_Units;
        type.Avail_Res_Capacity += places.current;
        type.Max_Avalable_Capacity += places.max;
        type.Avail_Rent_Units = type.Avail_Res_Units;
        type.Avail_Ren_Capacity = type.Avail_Res_Capacity;

        unitAt.emplace(std::pair{u.Hotel_ID, u.Unit_id}, sel.Units.size());
        TGroupSearchRow unit = newRow(u, terms, facts, {});
        unit.Units_ID = u.Unit_id;
        unit.Avail_Res_Units = 1;
        unit.Avail_Res_Capacity = places.current;
        unit.Max_Avalable_Capacity = places.max;
        unit.Avail_Rent_Units = 1;
        unit.Avail_Ren_Capacity = places.current;
        sel.Units.push_back(std::move(unit));
    }

    // The wish, placed in list order.
    int unitsLeft = terms.Units, personsLeft = terms.Persons;
    // A wish larger than what is free is placed as far as it goes; the unit rows' RequiredUnits
    // and RequiredCapacity show how much that was.
    for (const TunitCheck* u : free) {
        TGroupSearchRow& type = sel.Types[typeAt.at({u->Hotel_ID, u->Unit_type})];
        TGroupSearchRow& unit = sel.Units[unitAt.at({u->Hotel_ID, u->Unit_id})];
        if (terms.SingleBill) {
            if (unitsLeft <= 0) break;
            // Passing over the unit leaves unitsLeft unchanged, so the next unit in the list is
            // tried for the same wish.
            if (rules.SkipOccupiedUnits && (u->CurrRenCapacity > 0 || u->CurrResCapacity > 0)) continue;
            unit.RequiredUnits = 1;
            unit.RequiredCapacity = unit.Avail_Res_Capacity;
            --unitsLeft;
        } else {
            if (personsLeft <= 0) break;
            // Shared places are always those left by what overlaps the period.
            const int share = std::min(personsLeft, freePlaces(*u).max);
            // A full unit gets no share, stays unticked and is not counted in its type's
            // RequiredUnits.
            if (share <= 0) continue;
            unit.RequiredUnits = 1;
            unit.RequiredCapacity = share;
            // Five persons over units with 3 and 4 free places: the first takes 3, the second the
            // remaining 2.
            personsLeft -= share;
        }
        ++type.RequiredUnits;
        const bool lastShare = rules.TypeShowsLastShare && !terms.SingleBill;
        // With shares of 3 and then 2, the type row ends at 2 when it shows the last share and at
        // 5 otherwise.
        type.RequiredCapacity = (lastShare ? 0 : type.RequiredCapacity) + unit.RequiredCapacity;
        if (rules.TickPlaced) type.Checked = unit.Checked = true;
    }

    for (auto* rows : {&sel.Types, &sel.Units})
        for (TGroupSearchRow& row : *rows) PriceGroupRow(row, factsOf(types, row.Hotel_ID, row.Unit_type), true, rules);
    std::sort(sel.Types.begin(), sel.Types.end(), [](const TGroupSearchRow& a, const TGroupSearchRow& b) {
        return std::tie(a.Hotel_ID, a.Unit_type) < std::tie(b.Hotel_ID, b.Unit_type);
    });
    std::sort(sel.Units.begin(), sel.Units.end(), [](const TGroupSearchRow& a, const TGroupSearchRow& b) {
        // Unit numbers compare as text, so "10" comes before "9" within a hotel.
        return std::tie(a.Hotel_ID, a.Units_ID) < std::tie(b.Hotel_ID, b.Units_ID);
    });
    return sel;
}

// The steps depend on each other: the day rates derive from the rate set first, and the costs need
// the final rate together with the RequiredUnits already on the row.
void PriceGroupRow(TGroupSearchRow& row, const TUnitTypeFacts* facts, bool rateFromType,
                   const TGroupAllocationRules& rules) {
    if (rateFromType && facts && row.Rate_type >= 0 && row.Rate_type <= 2) row.Rate = facts->Rate[row.Rate_type];
    row.Rate_Extra_day = DailyRateFromPeriod(row.Rate_type, row.Rate);
    row.Rate_Decreased_day = row.Rate_Extra_day;
    row.Date_out = GroupDateOut(row.Date_in, row.Rate_type, row.Freq, rules);
    row.Date_outH = switchedOrZero(row.Date_out);
    costRow(row);
}

// Stops at the first refusal, availability before rates. Backup rows skip the availability part,
// as they may go beyond what is free.
std::optional<TGroupRefusal> CheckGroupRow(const TGroupSearchRow& row, bool singleBill, const TUnitTypeFacts* facts,
                                           bool skipAvailability) {
    if (!row.IsBackupOverRes && !skipAvailability) {
        if (row.RequiredUnits > row.Avail_Res_Units)
            return TGroupRefusal{"units count is greater than avalable units", "عدد الوحدات اكبر من الوحدات المتاحة "};
        // With single bills this refusal is a question. The rate checks have not run when it is
        // returned; a call with skipAvailability runs them alone.
        if (row.RequiredCapacity > row.Avail_Res_Capacity)
            return TGroupRefusal{"Person count  is greater than avalable ", "عدد الاشخاص اكير من المتاح ", singleBill};
    }
    if (row.Rate < Currency()) return TGroupRefusal{"Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."};
    // With a minimum of 100 and a maximum of 0, a rate of 90 is refused and 500 passes. With a
    // minimum of 0 the maximum is not looked at.
    if (facts && validRateType(row.Rate_type)) {
        const Currency& min = facts->MinRate[row.Rate_type];
        const Currency& max = facts->MaxRate[row.Rate_type];
        // A maximum of 0 was never set: it bounds nothing.
        if (min > Currency() && (row.Rate < min || (max > Currency() && row.Rate > max)))
            return TGroupRefusal{withBounds("Stay rate out og range.Value must be between @1 and @2", min, max),
                                 withBounds("تكلفة المدة غير صحيحة. يجب ان تكون بين @1 و @2", min, max)};
    }
    return std::nullopt;
}

// Rebuilds the placement of the type's units from nothing, whatever they held before. It changes
// unit rows alone, so the type row's own tick needs SyncTypeChecked afterwards.
void DistributeTypeRow(const TGroupSearchRow& type, std::vector<TGroupSearchRow>& units, bool singleBill,
                       const TGroupAllocationRules& rules) {
    // The order is fixed before any row is touched, because the loop below clears the ticks it is
    // based on. The pointers hold since units is not resized here.
    std::vector<TGroupSearchRow*> order;
    for (bool ticked : {true, false})
        for (TGroupSearchRow& u : units)
            if (sameType(u, type.Hotel_ID, type.Unit_type) && u.Checked == ticked) order.push_back(&u);
    const bool byUnits = rules.SpreadByUnits;
    // Under SpreadByUnits an unticked type starts with 0 units, which clears all its units and
    // places nobody.
    int unitsLeft = byUnits && !type.Checked ? 0 : std::max(0, type.RequiredUnits);
    int personsLeft = std::max(0, type.RequiredCapacity);
    // The even share of persons per wanted unit; a wish of persons without units has none, and
    // then the units are filled by their places as shared units are (or not at all, by units).
    const int share = unitsLeft > 0 ? personsLeft / unitsLeft : 0;
    // Seven persons over 3 units give a share of 2 and a rest of 1; the units get 2, 2 and, as the
    // last takes what is left, 3.
    const int rest = unitsLeft > 0 ? personsLeft % unitsLeft : 0;
    // Gives a unit at most the persons still left, so personsLeft cannot fall below 0. A unit
    // placed with 0 persons is still ticked and counts as wanted, as when 1 person is spread over
    // 3 whole units.
    auto place = [&personsLeft](TGroupSearchRow& u, int persons) {
        u.RequiredUnits = 1;
        u.RequiredCapacity = std::clamp(persons, 0, personsLeft);
        personsLeft -= u.RequiredCapacity;
        u.Checked = true;
    };
    for (TGroupSearchRow* u : order) {
        // The type's rate and frequency are copied before costRow runs at the end of the loop, so
        // the unit's costs follow them.
        if (byUnits) {
            u->Freq = type.Freq;
            u->Rate_type = type.Rate_type;
            u->Rate = type.Rate;
            u->Rate_Extra_day = type.Rate_Extra_day;
            u->Rate_Decreased_day = type.Rate_Decreased_day;
        }
        u->Checked = false;
        u->RequiredUnits = 0;
        u->RequiredCapacity = 0;
        if (singleBill && unitsLeft > 0) {
            --unitsLeft;
            // The last wanted unit takes whatever persons are left.
            int persons = unitsLeft == 0 ? personsLeft : share;
            if (byUnits && unitsLeft > 0 && u->Max_Avalable_Capacity < share && personsLeft < share) persons = rest;
            place(*u, persons);
        } else if (byUnits) {
            // Both limits apply: with 5 persons, 1 wanted unit and 3 places in it, 3 are placed
            // and 2 remain unplaced.
            if (!singleBill && unitsLeft > 0 && personsLeft > 0) {
                --unitsLeft;
                place(*u, u->Max_Avalable_Capacity);
            }
        } else if (personsLeft > 0 && (!singleBill || type.RequiredUnits <= 0)) {
            // Units without places are passed over and stay unticked: 5 persons over maximums of
            // 3, 0 and 4 are placed as 3, none and 2.
            if (std::min(personsLeft, u->Max_Avalable_Capacity) > 0) place(*u, u->Max_Avalable_Capacity);
        }
        // Runs for cleared units too, so that their total cost drops to 0.
        costRow(*u);
    }
}

// Needed after ticks change in the unit rows, since BuildGroupResult skips an unticked type
// together with its units. The type's wanted counts are left as they are.
void SyncTypeChecked(TGroupSelection& sel, int hotel, int unitType) {
    const bool any = std::any_of(sel.Units.begin(), sel.Units.end(),
                                 [&](const TGroupSearchRow& u) { return sameType(u, hotel, unitType) && u.Checked; });
    for (TGroupSearchRow& t : sel.Types)
        if (sameType(t, hotel, unitType)) t.Checked = any;
}

// Collects into a local result and moves it to out at the end, so a refusal leaves the caller's
// records untouched.
std::optional<TGroupRefusal> BuildGroupResult(const TGroupSelection& sel, Currency custId, bool singleBill, bool backup,
                                              bool chain, TReservationListGroupInfoRecArr& out) {
    if (custId == Currency()) return TGroupRefusal{"Customer name is incorrect", "اسم العميل غير صحيح"};
    const TGroupRefusal none{"No selected data", "لا يوجد بيانات مختارة"};
    TReservationListGroupInfoRecArr result;
    for (const TGroupSearchRow& t : sel.Types) {
        // The count that matters follows the mode: units with single bills, persons with shared
        // places.
        if (!t.Checked || (singleBill ? t.RequiredUnits : t.RequiredCapacity) <= 0) continue;
        // Copies the shared part of the row and drops HotelName. Units_ID still lists the type's
        // free units; the picked ones go into UList.
        TReservationListGroupInfoRec e = t;
        e.IsBackupOverRes = backup;
        e.Hotel_ID = chain ? t.Hotel_ID : 0;
        e.Cust_ID = custId;
        e.SelectedUnit_ID.clear();
        e.Credits = Currency();
        e.Main_Trans_id = Currency();
        e.Main_Trans_Row = 0;
        for (const TGroupSearchRow& u : sel.Units) {
            // Matches on the type row's hotel and not on e.Hotel_ID, which is 0 outside a chain.
            if (!sameType(u, t.Hotel_ID, t.Unit_type) || !u.Checked) continue;
            // Fields not assigned below, such as UnitStatus and UCurrCapacity, keep their
            // defaults.
            TunitCheck c;
            c.Hotel_ID = u.Hotel_ID;
            c.Unit_id = u.Units_ID;
            c.Unit_type = u.Unit_type;
            c.RequiredUnits = u.RequiredUnits;
            c.RequiredCapacity = u.RequiredCapacity;
            c.Date_in = u.Date_in;
            c.Date_out = u.Date_out;
            c.Date_inH = u.Date_inH;
            c.Date_outH = u.Date_outH;
            c.Rate_type = u.Rate_type;
            c.Freq = u.Freq;
            c.Rate = u.Rate;
            c.Rate_Extra_day = u.Rate_Extra_day;
            c.Rate_Decreased_day = u.Rate_Decreased_day;
            c.CurrRenUnits = u.actual_CurrentRentedUnits;
            c.CurrRenCapacity = u.actual_CurrentRentedCapacity;
            c.CurrResUnits = u.actual_CurrentResvUnits;
            c.CurrResCapacity = u.actual_CurrentRescCapacity;
            // Under NetOfTaken this is what the unit had left, not its full size: a maximum of 4
            // with 1 place taken is passed on as 3.
            c.UCapacityMax = u.Max_Avalable_Capacity;
            e.UList.unitCheck.push_back(std::move(c));
        }
        result.resList.push_back(std::move(e));
    }
    if (result.resList.empty()) return none;
    out = std::move(result);
    return std::nullopt;
}
