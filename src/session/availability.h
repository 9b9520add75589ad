#pragma once

// Unit availability: whether a unit, or every unit of a hotel, is free over a requested period.
//
// A rent row (Bills_b) holds moments in and out; it overlaps the request when either period holds
// a moment of the other, touching moments included: a stay that ends at 12:00 on the 3rd overlaps
// a request from 12:00 on the 3rd, not one from 13:00. A reservation holds the nights from its
// Date_in to the night before its Date_out and is measured against the business days of the
// requested moments (RentDayBounds). A booking's request (a reservation check, or a group check asked
// for a booking: a group reservation or a chain booking) holds nights too: a stay meets it only on a business day both
// hold, so a stay that leaves at the check-out of the day a booking begins on meets nothing of it.
//
// A stay holds its unit until it is checked out, whatever end it has stored: an open stay ends at the
// later of its planned check-out and now. A guest who did not leave on his day, and a stay moved in on
// its last day after the check-out hour (its out moment equal to its in moment), hold their unit
// against a rent (a check-in, a group rent, a change of room, a conversion) as any running stay does.
// A booking of tonight meets a guest whose planned check-out has come (he did not leave when he was
// to); one of a later day is kept for him, as he is expected to leave by then.
//
// Every overlapping rent row takes its RentedCapacity persons, every live reservation its
// RequiredCapacity. The setting RoomHasSingleBillCustomer makes a unit single-occupancy: any
// overlap makes it unavailable. A unit is checked by its own hotel's settings (its business day and that
// rule, HotelPricing), whichever hotel's desk asks: a chain books and converts the units of every hotel.
// A check over every hotel at once measures all by the session's business day, each unit by its own
// hotel's rule.
//
// The work is done by the database: a one-unit check is one statement, a check of a whole hotel
// (or of every hotel) is one statement whatever the number of units, and one pass over its rows
// turns the sums into codes; a hotel other than the session's costs one read of its settings more.
//
// A check that cannot be made never answers "free": it gives uaCheckFailed (the list checks give
// false and no lines), keeps the error in LastErrorMsg, writes "<operation>:<message>" to the daily
// log and shows the user a bilingual box.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/currency.h"

namespace db {
class Connection;
}

class TUniMainModule;

// The result of the one-unit checks and the status field of a unit line.
enum UnitAvailability : int {
    uaCheckFailed = -1,        // the check could not be made; the unit is not free
    uaFree = 0,                // nothing overlaps, or the overlapping rows stay below UCurrCapacity
    uaFullByRents = 1,         // rents take UCapacityMax, or any rent in a single-occupancy hotel
    uaFullByReservations = 2,  // reservations (over what rents leave) take UCapacityMax
    uaPartlyRented = 3,        // rents take UCurrCapacity or more, below UCapacityMax
    uaPartlyReserved = 4,      // rents and reservations together take UCurrCapacity or more
};

// One unit of a search. The availability checks fill Hotel_ID through UCapacityMax; the rest belongs
// to the searches and booking forms that carry the list.
struct TunitCheck {
    int Hotel_ID = 0;
    int Unit_type = 0;
    std::string Unit_id;
    int UnitStatus = 0;
    int CurrRenCapacity = 0;
    int CurrResCapacity = 0;
    int CurrRenUnits = 0;
    int CurrResUnits = 0;
    int CurrRenCapacityD = 0;
    int CurrResCapacityD = 0;
    int UCurrCapacity = 0;
    int UCurrCapacityD = 0;
    int UCapacityMax = 0;
    int RequiredUnits = 0;
    int RequiredCapacity = 0;
    int Date_in = 0;
    int Date_out = 0;
    int Rate_type = 0;
    int Freq = 0;
    int Date_inH = 0;
    int Date_outH = 0;
    db::Currency Rate_Extra_day;
    db::Currency Rate_Decreased_day;
    db::Currency Rate;
    bool Checked = false;
    int BCurrResCapacity = 0;
    int BUnitStatus = 0;
    bool Is_Suite = false;
    std::string Att_Units_Id = "0";
    bool Is_AttchedRoom = false;
    std::string MainSu_Units_Id;
    db::Currency Att_Bill_id;
    db::Currency MainSu_Bill_id;
    db::Currency Added_Tax_Perc;
    db::Currency Tax_Balady_Perc;
    db::Currency Added_Tax_Perc2;
    db::Currency Added_Tax_amount;
    db::Currency Added_Tax_amount2;
    db::Currency Tax_Balady_amount;
    db::Currency Cost;
    int SCTH_Capacity = 0;
    int SCTH_totalAdults = 0;
    int SCTH_TotalChildren = 0;
    int SCTH_totalGuests = 0;
    db::Currency SCTH_totalRevenue;
};

struct TunitsCheck {
    std::vector<TunitCheck> unitCheck;
};

// The code of a unit from what overlaps it: the number of rent rows and reservations and the
// persons they take, against the unit's capacities.
int UnitAvailabilityCode(bool roomHasSingleBillCustomer, int rentRows, int rentedPersons, int reservationRows,
                         int reservedPersons, int uCurrCapacity, int uCapacityMax);

// --- One unit -----------------------------------------------------------------------------------------

// A rent, a reservation or a change of room of one unit. For a rent (IsReservationCheck off) only
// stays not checked out count and the bill ownId is left out; for a reservation every stay counts
// and the reservation ownId (Trans_id) is left out. KeepOwnRow leaves nothing out. rentedPersons and
// reservedPersons receive the persons of the overlapping rows (0 when none or on a failure).
int CheckUnitStatus(TUniMainModule& m, int hotelId, int dateIn, int timeIn, int dateOut, int timeOut,
                    std::string_view unitId, int& rentedPersons, int& reservedPersons, db::Currency ownId,
                    bool IsReservationCheck, bool KeepOwnRow = false);

// What a group or multi-unit check is asked for. A booking (a group reservation, a chain booking, the
// searches behind them) holds nights: stays are measured against its business days. A rent (a group
// rent, a change of room) holds the moments it is asked for.
enum class TUnitRequest { Rent, Booking };

// One unit inside a group or multi-unit search. Every stay counts, checked out or not. For a booking a
// negative ownId is a group reservation whose lines (Main_Trans_id = |ownId|) are left out (0: none,
// as for a chain booking); for a rent ownId is a bill whose stays are left out.
int CheckGroupUnitStatus(TUniMainModule& m, int hotelId, int dateIn, int timeIn, int dateOut, int timeOut,
                         std::string_view unitId, int& rentedPersons, int& reservedPersons, db::Currency ownId,
                         TUnitRequest request);

// --- Many units -------------------------------------------------------------------------------------

// The units of one hotel that are not "N/A" (status 4), of one unit type or of every type ("0"),
// ordered by unit type, each checked as CheckGroupUnitStatus does; their unit lines joined into
// `lines` (empty when no unit qualifies). False, with no lines, when the check could not be made.
bool CheckUnitsStatus(TUniMainModule& m, int hotelId, int dateIn, int timeIn, int dateOut, int timeOut,
                      std::string_view unitType, db::Currency ownId, TUnitRequest request, std::string& lines);

// The same over the units of every status of one hotel, or of every hotel when hotelId is 0, each
// line with the unit's own hotel.
bool CheckAllHotelsUnitsStatus(TUniMainModule& m, int hotelId, int dateIn, int timeIn, int dateOut, int timeOut,
                               std::string_view unitType, db::Currency ownId, TUnitRequest request, std::string& lines);

// --- Unit lines ---------------------------------------------------------------------------------------

// "hotel,type,unit,code,rented,reserved,UCurrCapacity,UCapacityMax".
std::string UnitRecordLine(const TunitCheck& unit);
// Appends a line that is not blank, with "|" before it when the text already holds one.
void AppendUnitRecord(std::string_view line, std::string& text);
// The list of the lines of a text. An empty or blank text shows "There is no units available for
// reservasion " and ends the event (web::AbortEvent). Numbers are read leniently (0 when not one).
TunitsCheck ParseUnitsStatus(std::string_view text);

// The persons still free over the list: all of UCapacityMax less what overlaps, for the codes 0, 3
// and 4; nothing for 1 and 2. 0 when nothing is requested.
int CalcFreeCapacity(int requested, const TunitsCheck& units);
// The units of code 0; 0 when nothing is requested.
int CountFreeUnits(int requested, const TunitsCheck& units);

// --- The unit is occupied: the rule of every writer that puts a stay on a unit --------------------------
//
// Whatever the forms checked, each writer that puts a stay on a unit or moves one there (a check-in, a
// group rent, a conversion of a reservation or of a group reservation, a change of room, the board's
// join of a guest's own booking, a stay's edit) claims the unit inside its transaction, after the
// hotel's lock (LockHotelForNumbers): so that of two writers at one moment only one gets the unit, and a
// stay that still holds it keeps it, however its stored end reads.

// The open stay that keeps a unit from a stay of ownBill; its stays never keep the unit from it.
struct TUnitOccupant {
    db::Currency Bill_id;
    int Row_id = 0;
    std::string Guest;
    int Date_out = 0;
};

// What holds the unit against a stay of ownBill for `persons` persons, or nothing. A hotel of one bill
// per room (RoomHasSingleBillCustomer): any open stay of another bill on the unit, or the open stay of
// another bill that the unit is marked rented with while it is on the unit or is the suite whose attached
// room the unit is (an attached room is marked with its main unit's stay).
// A room of several bills is held when the persons of the other bills' open stays there and `persons`
// are more than its UCapacityMax. Throws db::Error.
std::optional<TUnitOccupant> UnitOccupant(db::Connection& conn, int hotelId, std::string_view unitId,
                                          db::Currency ownBill, bool roomHasSingleBillCustomer, int persons);

// A refusal's words, English and Arabic.
struct TUnitTaken {
    std::string English, Arabic;
};
// "The unit 101 is occupied by the stay of invoice 41 (Omar), due out on 02-03-2024." and its Arabic.
TUnitTaken UnitOccupiedText(std::string_view unitId, const TUnitOccupant& occupant);

// A writer's claim: the unit marked rented with the stay row (Bill_id, Row_id) for a stay of OwnBill
// (usually that bill; a suite's attached room is marked with its main unit's bill).
struct TUnitClaim {
    int HotelId = 0;
    std::string UnitId;
    db::Currency OwnBill;
    db::Currency Bill_id;
    int Row_id = 1;
    int Persons = 1;
    bool RoomHasSingleBillCustomer = true;
};

// Marks the unit rented (Status_id 1, Bill_id, Row_id) in one statement that changes its row only when
// nothing holds it (UnitOccupant). Nothing on success; otherwise the words of the refusal, naming the
// stay that holds the unit, and the writer rolls its whole transaction back. Throws db::Error.
std::optional<TUnitTaken> ClaimUnit(db::Connection& conn, const TUnitClaim& claim);
