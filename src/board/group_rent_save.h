#pragma once

// A group rent without the screen: one customer checks in on several units at once. The group is a
// header (Bills_AMainGroups, numbered by Main_Bill_id per hotel), one line per unit type asked for
// (Bills_AGroups, Main_Row_id inside the header) and, per placed unit, an ordinary rent (a Bills_a
// header and its first Bills_b stay row) carrying both group numbers. Check-out, vouchers and the
// room board treat each unit's bill like a single rent.
//
// The work is split in two so that no question is asked while the hotel is locked:
//   PlanGroupRent  chooses the units of every line (from the units the search picked, or from a
//                  fresh availability list) and asks whether partly taken units may be filled up;
//   SaveGroupRent  writes the whole plan in ONE transaction. It takes the hotel's number lock first,
//                  so group numbers and bill numbers never collide with another session's, reads
//                  every planned unit's state again (a unit another session took since the plan, or
//                  one put out of service, refuses the whole save with its number in the message),
//                  and writes header, lines, bills, stay rows, bill figures, the guest's ledger, the
//                  units' status and the group's totals, or nothing at all.
// The caller refreshes the board's tiles and tells the tourism platform after the commit.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/currency.h"
#include "session/availability.h"

class TUniMainModule;

// A refusal in both languages.
struct TGroupRentRefusal {
    std::string English, Arabic;
};

// The group header as the operator gives it; Main_Bill_id 0 makes a new group.
struct TGroupRentHeader {
    db::Currency Main_Bill_id;
    db::Currency Cust_id;
    int Date_in = 0;
    int Rate_type = 0;
    int Freq = 1;
    db::Currency Credits;
    std::string Remarks;
};

// One unit placed on a line, with the persons it takes.
struct TGroupRentUnit {
    std::string Unit_id;
    int Persons = 0;
};

// One line of a group rent: a unit type with its wish, period and rate. Units: the search's picked
// units (may be empty: a fresh availability list is read). Placed: filled by PlanGroupRent.
struct TGroupRentLine {
    db::Currency Main_Row_id;  // 0 for a new line; a saved line's number when it is edited
    int Unit_type = 0;
    int Rate_type = 0;
    int Freq = 1;
    db::Currency Rate;
    int RequiredRentedUnits = 0;
    int RequiredRentedCapacity = 0;
    int Date_in = 0, Time_in = 0;
    int Date_out = 0, Time_out = 0;  // filled by the day rules
    db::Currency Rate_Extra_day, Rate_Decreased_day;
    TunitsCheck Units;
    std::vector<TGroupRentUnit> Placed;
    // A saved line's new date in moves the stays begun with the line only when the clerk agreed;
    // otherwise guests already in the house keep their arrival.
    bool MoveRunningStays = false;
};

// The units of a line chosen from a unit list, in list order, by the hotel's occupancy setting.
// Single (RoomHasSingleBillCustomer on): every wholly free unit takes one of the wanted units and the
// persons its list entry asks (at least one). Shared: free units take persons up to their maximum
// until none remain; then units partly taken by others are offered to raiseToMax (fill them up to
// their maximum?) and take what they still hold when it says yes. Entries not free are never taken.
std::vector<TGroupRentUnit> PlaceGroupUnits(const TunitsCheck& list, int units, int persons, bool single,
                                            const std::function<bool(const std::string& unitId)>& raiseToMax);

// A line's rate against the bounds of its unit type (those of the type's first unit for the rate type;
// none for an hourly rate): a refusal naming both bounds when it lies outside them.
std::optional<TGroupRentRefusal> GroupRateOutOfBounds(TUniMainModule& m, int unitType, int rateType, db::Currency rate);

// The line's date out, time out and day rates from its date and time in, rate type and periods.
void ApplyGroupLineRules(TUniMainModule& m, TGroupRentLine& line);

// The checks of the header and of every line, then the placement of every line. A line that gets
// fewer units (single) or persons (shared) than it asks is refused: a group is never left smaller
// than its lines. raiseToMax as for PlaceGroupUnits.
std::optional<TGroupRentRefusal> PlanGroupRent(TUniMainModule& m, const TGroupRentHeader& header,
                                               std::vector<TGroupRentLine>& lines,
                                               const std::function<bool(const std::string& unitId)>& raiseToMax);

struct TGroupRentSaveResult {
    bool Ok = false;
    std::string English, Arabic;  // why it failed
    db::Currency Main_Bill_id;
    struct Stay {
        std::string Unit_id;
        db::Currency Bill_id;
        // A suite's attached unit, rented with it under a bill of its own (empty and 0 for a unit).
        std::string Att_Units_Id;
        db::Currency Att_Bill_id;
    };
    std::vector<Stay> Stays;  // one per placed unit, in line order
};

// Writes a planned group rent, as the top of this file says. A header with a Main_Bill_id adds the
// lines to that group of the session's hotel.
TGroupRentSaveResult SaveGroupRent(TUniMainModule& m, const TGroupRentHeader& header,
                                   const std::vector<TGroupRentLine>& lines);

// ---- Corrections of a saved group ---------------------------------------------------------------
//
// Each correction is one transaction under the hotel's number lock, like SaveGroupRent: the line's
// unit bills, their ledgers, the group's totals and the units' status move together or not at all.
// The caller refreshes the tiles of Stays and Released and reports Stays to the tourism platform.

// A saved line's new unit type, period, rate and wish: its units of another type are released (see
// DeleteGroupUnit) and the fewer or more units or persons it now asks are placed in Placed over a
// fresh availability list. header.Main_Bill_id names the group, line.Main_Row_id the line.
std::optional<TGroupRentRefusal> PlanGroupLineEdit(TUniMainModule& m, const TGroupRentHeader& header,
                                                   TGroupRentLine& line,
                                                   const std::function<bool(const std::string& unitId)>& raiseToMax);

struct TGroupEditResult {
    bool Ok = false;
    std::string English, Arabic;                    // why it was refused or failed
    std::vector<TGroupRentSaveResult::Stay> Stays;  // units whose stay was written or rewritten
    std::vector<std::string> Released;              // units given back
};

// Writes a planned line edit: the line, every open unit bill of it rewritten from the line (its old
// total taken off the guest's ledger in the month it was booked, the new one booked), the released
// units' bills removed, the new units placed, the group's totals. Checked-out units stay as they are.
// Every open stay runs to the line's new end, but from its own start: a stay begun after the line's
// date in (a change of room, a unit placed later) or kept at its arrival is a day rental of its own
// days, so that the days a closed row billed are never billed again. Units placed now start now.
TGroupEditResult SaveGroupLineEdit(TUniMainModule& m, const TGroupRentHeader& header, const TGroupRentLine& line);

// Removes one unit of a group: its bill and stay rows go, its total leaves the guest's ledger, the
// unit is free again and its line asks one unit (and its persons) fewer. Refused for a checked-out
// unit and for a bill that holds payments, services or a change of room.
TGroupEditResult DeleteGroupUnit(TUniMainModule& m, db::Currency mainBill, db::Currency billId);

// Removes a line with all its units, each as DeleteGroupUnit; refused when any of them may not go.
TGroupEditResult DeleteGroupRentLine(TUniMainModule& m, db::Currency mainBill, db::Currency mainRow);

// The header's own fields: its time, advance payment and remarks. Its period is its lines' (HeaderFollowsLines,
// written by every save of a line) and is never typed on its own. Refused for a group whose units have all
// checked out: nothing of a settled group is written again.
struct TGroupHeaderEdit {
    int Bill_time = 0;
    db::Currency Credits;
    std::string Remarks;
};
std::optional<TGroupRentRefusal> UpdateGroupRentHeader(TUniMainModule& m, db::Currency mainBill,
                                                       const TGroupHeaderEdit& edit);
// Whether every stay of the group has checked out (a group without stays has not).
bool GroupRentCheckedOut(TUniMainModule& m, db::Currency mainBill);

// The group's totals from its stay rows: net, VAT, municipality tax and the rounded grand total,
// written to the header. Joins the caller's transaction.
void UpdateGroupTotals(TUniMainModule& m, db::Currency mainBillId);
