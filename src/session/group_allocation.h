#pragma once

// The allocation behind the unit searches for a group rent, a group reservation and a chain: which
// units of the searched hotels are free over a period, how they sum up per unit type, how a wish for
// units or persons is placed on them, and the result records handed to the group forms. Nothing here
// touches the database or the screen: the searches read the unit list (CheckUnitsStatus or
// CheckAllHotelsUnitsStatus) and the facts of the unit types in a few statements, and the forms show
// and edit the rows this builds. It sits with the session so that the room board's rent search and
// the reservations' searches share one set of rules; where the two searches count differently, the
// caller names its TGroupAllocationRules.
//
// Two modes follow the setting RoomHasSingleBillCustomer. On, a unit is booked whole and the wish
// is a number of units; a type's persons are the current capacities of its picked units. Off, units
// are shared by places and the wish is a number of persons placed on the free places of each unit in
// list order; a type row then holds the persons placed on its units and the number of units that got
// any.
//
// Safe forms kept throughout: a unit that is out of service, or whose status is not free, is never
// offered; a row's units stay those of its own hotel; no share is ever divided by zero units and no
// count of persons left goes below zero.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/currency.h"
#include "session/availability.h"

// One picked unit type with its picked units, as every unit search returns it.
struct TReservationListGroupInfoRec {
    bool IsBackupOverRes = false;
    int Hotel_ID = 0;
    bool Checked = false;
    std::string Units_ID;
    std::string SelectedUnit_ID;
    db::Currency Cust_ID;
    int Unit_type = 0;
    int Date_in = 0, Date_inH = 0;
    int Date_out = 0, Date_outH = 0;
    int Rate_type = 0;
    int Freq = 0;
    db::Currency Rate;
    db::Currency Credits;
    db::Currency Rate_Extra_day;
    db::Currency Rate_Decreased_day;
    int RequiredCapacity = 0;
    int RequiredUnits = 0;
    db::Currency Cost;
    db::Currency Total_Cost;
    int actual_CurrentRentedUnits = 0, actual_CurrentRentedCapacity = 0;
    int actual_CurrentResvUnits = 0, actual_CurrentRescCapacity = 0;
    int Avail_Res_Units = 0, Avail_Res_Capacity = 0;
    int Avail_Rent_Units = 0, Avail_Ren_Capacity = 0;
    int Max_Avalable_Capacity = 0;
    std::string Unit_typestr;
    db::Currency Main_Trans_id;
    int Main_Trans_Row = 0;
    TunitsCheck UList;
};

struct TReservationListGroupInfoRecArr {
    std::vector<TReservationListGroupInfoRec> resList;
};

// A row of the type grid (Units_ID: the free units of the type, comma-separated) or of the unit
// grid (Units_ID: the unit). UList stays empty on rows.
struct TGroupSearchRow : TReservationListGroupInfoRec {
    std::string HotelName;
};

// What the searches know of a unit type of a hotel: its name in the session's language, its rates
// per rate type (day, week, month, year), its minimum persons per unit, and the rate bounds of its
// first unit (a minimum of 0 leaves the rate unbounded, a maximum of 0 leaves it open above).
struct TUnitTypeFacts {
    std::string Name;
    db::Currency Rate[4];
    int UCapacityMin = 0;
    db::Currency MinRate[4];
    db::Currency MaxRate[4];
};
// Keyed by (hotel, unit type).
using TUnitTypeTable = std::map<std::pair<int, int>, TUnitTypeFacts>;
// Units taken out of service, by (hotel, unit).
using TUnitSet = std::set<std::pair<int, std::string>>;

// Where the group rent's search counts by rules of its own; the reservations' searches take the
// defaults.
struct TGroupAllocationRules {
    // The last rate type whose stay has a date out: the rent's search stops at a month, so an annual
    // stay has none there.
    int LastDatedRateType = 3;
    // A unit's places net of what already overlaps the period; off, the places a unit offers are its
    // own current and maximum capacities (its reservable places, as the rent's person check counts).
    bool NetOfTaken = true;
    // With single bills, a unit that already holds someone over the period is not taken whole.
    bool SkipOccupiedUnits = false;
    // With shared places, a type row shows the persons placed on its last unit rather than their sum.
    bool TypeShowsLastShare = false;
    // Rows that get a share of the wish start ticked.
    bool TickPlaced = false;
    // Spreading a type row: its units take its rate, periods and costs; an unticked type or a wish
    // without units places nothing; each unit placed with shared places takes one of the wanted
    // units; a unit too small for the even share takes the remainder once fewer persons than the
    // share are left.
    bool SpreadByUnits = false;
};

inline constexpr TGroupAllocationRules kGroupReservationRules{};
inline constexpr TGroupAllocationRules kGroupRentRules{.LastDatedRateType = 2,
                                                       .NetOfTaken = false,
                                                       .SkipOccupiedUnits = true,
                                                       .TypeShowsLastShare = true,
                                                       .TickPlaced = true,
                                                       .SpreadByUnits = true};

struct TGroupSearchTerms {
    int DateIn = 0;
    int RateType = 0;
    int Freq = 0;
    int Units = 0;    // wanted with RoomHasSingleBillCustomer on
    int Persons = 0;  // wanted with it off
    bool SingleBill = true;
    bool Backup = false;
};

// A refusal in both languages; Ask: a question the operator may answer Yes to and go on.
struct TGroupRefusal {
    std::string English, Arabic;
    bool Ask = false;
};

struct TGroupSelection {
    std::vector<TGroupSearchRow> Types;  // ordered by hotel, then unit type
    std::vector<TGroupSearchRow> Units;  // ordered by hotel, then unit number as text
};

// The date out of a stay of Freq periods of a day, a week, thirty days or a year; 0 when the date in
// or the frequency is 0 or for a rate type past the rules' last dated one.
int GroupDateOut(int dateIn, int rateType, int freq, const TGroupAllocationRules& rules = kGroupReservationRules);

// The checks of a search before it runs, in the order the operator meets them.
std::optional<TGroupRefusal> CheckGroupSearchTerms(const TGroupSearchTerms& terms);

// The rows of a search: one type row per (hotel, unit type) with free units and one unit row per
// free unit, the wish placed on them in list order. Rates come from the types' facts.
TGroupSelection AllocateGroup(const TunitsCheck& units, const TGroupSearchTerms& terms, const TUnitTypeTable& types,
                              const TUnitSet& outOfService = {},
                              const TGroupAllocationRules& rules = kGroupReservationRules);

// The field-change rules of a row: the rate of its type and rate type when rateFromType, the day
// rates of its rate, its dates out and the costs.
void PriceGroupRow(TGroupSearchRow& row, const TUnitTypeFacts* facts, bool rateFromType,
                   const TGroupAllocationRules& rules = kGroupReservationRules);

// The checks of a row before it is kept. skipAvailability: rows that the search or the spreading
// built within the free units and places meet only the rate checks.
std::optional<TGroupRefusal> CheckGroupRow(const TGroupSearchRow& row, bool singleBill, const TUnitTypeFacts* facts,
                                           bool skipAvailability = false);

// Spreads the type row's wish over its own hotel's units of its type: ticked units first, then the
// others, each group in unit order. Units that get nothing are left unticked.
void DistributeTypeRow(const TGroupSearchRow& type, std::vector<TGroupSearchRow>& units, bool singleBill,
                       const TGroupAllocationRules& rules = kGroupReservationRules);

// The type row is ticked while at least one of its units is.
void SyncTypeChecked(TGroupSelection& sel, int hotel, int unitType);

// The result of OK: one element per ticked type row that wants something, in type order, each with
// its ticked units. chain: each element and unit names its hotel (the group search leaves the
// element's hotel 0).
std::optional<TGroupRefusal> BuildGroupResult(const TGroupSelection& sel, db::Currency custId, bool singleBill,
                                              bool backup, bool chain, TReservationListGroupInfoRecArr& out);
