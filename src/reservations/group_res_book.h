#pragma once

// Group bookings without the screen: a group of one hotel (Reservations_Group_Main, one line per unit
// type in Reservations_Group) and a chain booking over the hotels of the database (Res_All_Hotel_Main
// and Res_All_Hotel_Groups). Both keep their units as ordinary reservations carrying the group's keys,
// so the board, the lists and the reservation form see them as they see any other.
//
// Every write is one transaction that first locks the rows of the hotels it numbers in (in ascending
// order, so that two writers never wait on each other crosswise): the group, line and reservation
// numbers are taken inside it, and each unit's availability is read again there. A unit that another
// session took since the operator's search refuses the whole save; nothing of the group stays. A
// reservation number comes from one count over both reservation tables, as a single reservation's
// does, so a group's unit never shares its number (and its deposit key) with a single reservation.
//
// The allocation is planned before the transaction (the operator may be asked about partly used
// units) and verified inside it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/currency.h"
#include "session/availability.h"
#include "session/group_allocation.h"

class TUniMainModule;

// The tables and keys of one kind of group booking.
struct TGroupBookKind {
    bool Chain = false;
    const char* MainTable;    // the headers
    const char* LineTable;    // the lines
    const char* GroupKey;     // the group's number in headers, lines and reservations
    const char* RowKey;       // the line's number in lines and reservations
    const char* HeaderHotel;  // the header's hotel column: the hotel whose session booked it
};
extern const TGroupBookKind kHotelGroupBook;
extern const TGroupBookKind kChainGroupBook;

// A refusal or failure in both languages.
struct TGroupBookText {
    std::string English, Arabic;
};

// ---- Allocation -------------------------------------------------------------------------------------

// One unit row to write: the unit (with its hotel and capacities as the list read them), its persons
// and whether it goes to the over-booking table.
struct TGroupPlacement {
    TunitCheck Unit;
    int Persons = 0;
    bool Backup = false;
};

struct TGroupLineWish {
    int Units = 0;    // RequiredUnits, the measure with RoomHasSingleBillCustomer on
    int Persons = 0;  // RequiredCapacity, the measure with it off
    bool SingleBill = true;
    bool BackupLine = false;  // units beyond the free ones go to the over-booking table
    bool FromSearch = false;  // the units are the search's picks, each with its own persons
};

// The unit rows of one line over the unit list (the search's picks, or every unit of the type when
// the search gave none) and, for a backup line's overflow, over the units of `all` that are not free.
// askPartlyUsed is asked before a partly used unit is raised to its maximum (shared units only).
std::optional<TGroupBookText> PlanGroupLine(const TGroupLineWish& wish, const TunitsCheck& list, const TunitsCheck& all,
                                            const std::function<bool(const TunitCheck&)>& askPartlyUsed,
                                            std::vector<TGroupPlacement>& out);

// One line to add: the search element and its planned unit rows.
struct TGroupLinePlan {
    TReservationListGroupInfoRec Element;
    std::vector<TGroupPlacement> Placements;
};

// Reads each element's unit list and plans its rows; a refusal names the line's problem.
std::optional<TGroupBookText> PlanGroupLines(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId,
                                             const TReservationListGroupInfoRecArr& sel,
                                             const std::function<bool(const TunitCheck&)>& askPartlyUsed,
                                             std::vector<TGroupLinePlan>& out);

// ---- Saves ------------------------------------------------------------------------------------------

struct TGroupBookResult {
    bool Ok = false;
    TGroupBookText Why;
    db::Currency GroupId;
    // The reservations written, for the notices that follow the save.
    struct Written {
        int Hotel = 0;
        db::Currency TransId;
        std::string UnitId;
        bool Backup = false;
    };
    std::vector<Written> Rows;
};

// A new group (groupId 0: header from the first element, customer custId) or more lines of an
// existing one, with their unit rows and the group's total, in one transaction.
TGroupBookResult SaveGroupLines(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId,
                                const std::vector<TGroupLinePlan>& lines);

// The header's period: its date in, rate type and periods; the date out follows.
struct TGroupPeriod {
    int DateIn = 0, RateType = 0, Freq = 1;
};

// The header's own fields the operator edits, its period too when one is given (checked as a line's:
// a date in and at least one period). Refused for a converted or missing group; credits only while
// no grouping voucher holds them. A period other than the stored one is refused for a group with lines:
// the header's period follows its lines (every save of a line writes it), and a line's own move, with its
// check of the units, is how the group moves.
std::optional<TGroupBookText> UpdateGroupHeader(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId,
                                                const std::string& remarks, db::Currency credits, int transTime,
                                                const std::optional<TGroupPeriod>& period = std::nullopt);

// A line's new unit type, rate, periods, arrival, extra-day charge, day pay-back, units and persons. Its live unit
// rows follow (availability read again over the new period, the group's own reservations not holding
// a unit against it; the guest's ledger moved from the old amount to the new in the month each row
// was booked); a single-bill line's rows take its persons over its units. Units or persons beyond
// what the line holds are allocated anew, as a new line's are; fewer take nothing away. Another unit
// type cancels the line's live units of the old type, as a reservation's cancellation does (the
// charge leaves the ledger today), and books the new type's in the same transaction; an old unit
// holding payments refuses it.
struct TGroupUnitCancel {
    int Hotel = 0;
    db::Currency TransId, AttBillId;
    std::string UnitId;
    bool Backup = false;
};
struct TGroupLineEdit {
    db::Currency Rate;
    int RateType = 0, Freq = 1, DateIn = 0;
    int UnitType = 0;
    int Units = 0, Persons = 0;
    // The charge of a day more and the pay-back of a day less; the period's day rate when not given.
    std::optional<db::Currency> ExtraDay, PayBack;
    std::vector<TGroupPlacement> Placements;  // the units added, from PlanGroupLineEdit
    std::vector<TGroupUnitCancel> Cancels;    // the old type's units, from PlanGroupLineEdit
};
// Checks the edit, plans the units it adds (askPartlyUsed as for PlanGroupLine) and names those a
// type change cancels; the platform hears of those cancellations before EditGroupLine writes them.
// A unit the line keeps that another reservation or a stay holds over the new period refuses it as
// a conflict with that unit's reservations or rents; EditGroupLine's own check, after this read,
// tells a reservation that appeared meanwhile as another user's booking.
std::optional<TGroupBookText> PlanGroupLineEdit(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId,
                                                int lineRow, TGroupLineEdit& edit,
                                                const std::function<bool(const TunitCheck&)>& askPartlyUsed);
// Writes a planned edit in one transaction; Rows are the unit rows rewritten and added.
TGroupBookResult EditGroupLine(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId, int lineRow,
                               const TGroupLineEdit& edit);

// Cancels one unit row (in its own hotel): refused when it holds payments or was converted or
// cancelled meanwhile; the charge leaves the ledger and the group's total follows.
std::optional<TGroupBookText> CancelGroupUnit(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId,
                                              int hotel, db::Currency transId, bool backup);

// Writes the group's total: a backup group's lines (rate x periods x units), otherwise its live and
// converted unit rows. On the caller's connection, inside its transaction when one is open.
void RecalcGroupBookTotal(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId);

// ---- Conversion to rents ----------------------------------------------------------------------------

struct TGroupConvertResult {
    bool Ok = false;
    TGroupBookText Why;                   // converted: the units left reservations, a line each with its reason
    db::Currency GroupBill;               // the hotel group's group rent
    std::vector<std::string> BoardUnits;  // units of the session's hotel whose tiles changed
};

// Why the group may not be converted now (unknown, converted already, or arriving after the server clock's
// date, with the date it arrives), read before the clerk is asked; nothing when it may.
std::optional<TGroupBookText> GroupConvertRefusal(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId);
// For the question before the conversion, once for the whole group, in the session's language: that members
// due now arrive after the business day their stays would start in (before the day start, yesterday's, by
// each booked hotel's day), and the days a conversion now charges beyond their booking; empty when none does.
std::string GroupEarlyArrivalNote(TUniMainModule& m, const TGroupBookKind& kind, db::Currency groupId);

// The hotel group: refused once the group is marked converted; arrivals after today refuse before
// anything is written. The engine converts the members due and free into the group's rent (made now, or
// the one its first member converted alone made) in one transaction whose first statement marks the group
// (of two sessions converting at once, one alone goes on) and whose last links the suites of the group
// rent: a failure, a lost connection included, leaves the group as it was. The mark closes the header and
// lines, not the members left: each keeps its Delete and converts later, alone, into the same rent.
TGroupConvertResult ConvertHotelGroupToRent(TUniMainModule& m, db::Currency groupId);

// The chain booking: each live unit row becomes a rent of its own hotel in a transaction of its own, and
// the one that leaves no unit of the chain a live reservation marks the chain converted. A unit that
// fails stays a reservation and the chain open: the next try converts what is left.
TGroupConvertResult ConvertChainGroupToRent(TUniMainModule& m, db::Currency uniqueId);
