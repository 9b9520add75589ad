#pragma once

// The room board's tile state as a pure computation. The rows a tile depends on (its unit, the
// unit's open stay rows, its live reservations, the figures of the bills of those stays) are read
// beforehand, for the whole hotel or for one unit, by board_store.h; the rules here never touch a
// database, so one hotel-wide read serves every tile and a tile computes the same whichever way
// its rows were read.
//
// Automatic extension is only planned here: the rules describe the extension a recompute has to
// write and show the tile as it will be once written. With planning off (or after a writer failed)
// an overdue stay shows its due state instead, so that reading never changes a stay.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/business_days.h"
#include "platform/db/currency.h"
#include "session/tax_split.h"

namespace board {

using db::Currency;

// State codes of a tile's rent entry, also stored as StatusID in both cache tables.
enum TStateCode : std::uint8_t {
    scAvailable = 0,
    scRented = 1,
    scBooked = 2,
    scPreparing = 3,
    scNotAllowed = 4,
    scDueAtDayStart = 5,
    scDueAtDayEnd = 6,
    scExtended = 7,
    scBookedByOther = 8,
    scExtendedByReservation = 9,
    scDueSameGuestBooked = 10,
    scExtendedConflictTomorrow = 11,
    scTooManyExtensionsOld = 12,
    scTooManyExtensions = 13,
    scNone = 255,
};

// Blink colours as $00BBGGRR.
inline constexpr std::uint32_t kBlinkYellow = 0x00FFFF;
inline constexpr std::uint32_t kBlinkSkyBlue = 0xF0CAA6;
inline constexpr std::uint32_t kBlinkGreen = 0x008000;
inline constexpr std::uint32_t kBlinkRed = 0x0000FF;
inline constexpr std::uint32_t kBlinkBlue = 0xFF0000;
inline constexpr std::uint32_t kBlinkMaroon = 0x000080;

struct TStatusInfo {
    std::uint8_t StatusID = scNone;
    std::string NameA, NameE;
    std::array<std::string, 4> HintA, HintE;  // hint lines 1 to 4
    bool operator==(const TStatusInfo&) const = default;
};

// --- Input rows ------------------------------------------------------------------------------------

struct TUnitRow {
    std::string UnitId;
    int UnitType = 0;
    std::string UnitTypeA, UnitTypeE;
    int ImageId = 0;
    int StatusId = 0;  // Units.Status_id
    Currency RateDay, RateWeek, RateMonth;
    int MinCapacity = 0, MaxCapacity = 0;
    int BuildNo = 0, FloorNo = 0;
    int Gx = 0, Gy = 0;
    Currency BillId;  // Units.Bill_id / Row_id: the stay the unit is marked rented with
    int RowId = 0;
    bool operator==(const TUnitRow&) const = default;
};

// An open row of Bills_b with its customer's name.
struct TStayRow {
    std::string UnitId;
    Currency BillId;
    int RowId = 0;
    Currency CustId;
    std::string CustName;
    int DateIn = 0, DateOut = 0, TimeIn = 0, TimeOut = 0;
    Currency Rate, RateExtraDay, RateDecreasedDay;
    int RateType = 0, Freq = 0;
    int Capacity = 0;
    bool operator==(const TStayRow&) const = default;
};

// A live (not deleted) reservation with its customer's name.
struct TReservationRow {
    std::string UnitId;
    Currency TransId, CustId;
    std::string CustName;
    int VoucherId = 0;
    Currency Credits, Rate;
    int RateType = 0, Freq = 0;
    int DateIn = 0, DateOut = 0;
    bool operator==(const TReservationRow&) const = default;
};

// What a bill's totals are made of: the whole bill, every stay row and service of it.
struct TBillFigures {
    Currency ServicesCost;  // sum of Bills_c.Cost * Qty
    Currency StayCost;      // sum of Bills_b.Cost
    Currency Disc;          // Bills_a.Special_disc
    Currency Total;         // Bills_a.Total_cost
    Currency Credits;       // Bills_a.Credits
    Currency AddedTaxAmount, AddedTaxPerc, AddedTaxAmount2, AddedTaxPerc2, TaxBaladyAmount, TaxBaladyPerc;
    int MaxRowId = 0;  // the largest Bills_b.Row_id of the bill: a continuing stay takes the next
    // What the extensions the tile plans add: at the rows' rates (also in StayCost), and at the prices
    // those stand for, with their taxes when the hotel's prices include them.
    Currency PlannedCost, PlannedCharge;
};

// An automatic extension's notice a tile showed for a stay row, as the cache keeps it (states 7, 9
// and 11): it stands through the business day of the extension (ExtensionDay), so that a computation
// after the extension, which finds the stay simply running on, does not take it away before a clerk
// has seen it. Opening the unit's menu is seeing it.
struct TKeptNotice {
    Currency BillId;
    int RowId = 0;
    int Day = 0;
    TStatusInfo Status;
    bool operator==(const TKeptNotice&) const = default;
};

// The settings the rules read.
struct TBoardSettings {
    TDaySettings Day;
    TTotalRounding Rounding;
    Currency TaxPercent, TaxPercent2, TaxBaladyPercent;
    bool IncludesTaxes = false;  // RoomCost_include_taxs
    bool CheckAutoExtensionLimit = false;
    int AutoExtensionLimit = 0;
    // A unit takes one bill's stays at a time: the writers of the extensions claim it so (ClaimUnit).
    bool RoomHasSingleBillCustomer = true;
    // The price of a stay row's calls not yet billed (Row_id, Bill_id), while the telephone link is
    // on; empty when it is off. The calls live in the call accounting database, outside the rows.
    std::function<Currency(int, Currency)> PhoneCharges;
};

// The moment of the computation: the server's date, time hhmm and seconds.
struct TBoardClock {
    int Date = 0;
    int Time = 0;
    int Second = 0;
};

// One unit's rows. Stays are in (Bill_id, Row_id) order, reservations in (Date_in, Trans_id) order:
// the first matching reservation is the one a tile takes, so the order is part of the result.
struct TUnitInputs {
    TUnitRow Unit;
    std::vector<TStayRow> Stays;
    std::vector<TReservationRow> Reservations;
    std::map<Currency, TBillFigures> Bills;
    // The notices the unit's cached tile holds for its open stay rows.
    std::vector<TKeptNotice> Notices;
};

// --- Output ----------------------------------------------------------------------------------------

struct TRentEntry {
    Currency BillId;
    int RowId = 0;
    Currency CustId;
    std::string CustA, CustE;
    int FirstDate = 0, LastDate = 0;
    int DateIn = 0, DateOut = 0, TimeIn = 0, TimeOut = 0;
    Currency RateExtraDay, RateDecreasedDay, Rate;
    int RateType = 0, Freq = 0;
    Currency TotalA, TotalB, TotalC, Credits, Dues;
    int Capacity = 0;
    Currency AddedTaxAmount, AddedTaxPerc, AddedTaxAmount2, AddedTaxPerc2, TaxBaladyAmount, TaxBaladyPerc;
    TStatusInfo Status;
    // While Status is an extension's notice: the business day it stands through (TKeptNotice); else 0.
    int NoticeDay = 0;
    bool operator==(const TRentEntry&) const = default;
};

struct TReservationSummary {
    Currency TransId, CustId, Credit, Rate;
    std::string CustA, CustE;
    int VoucherId = 0, DateIn = 0, DateOut = 0, RateType = 0, Freq = 0;
    bool operator==(const TReservationSummary&) const = default;
};

// A write the recompute owes a stay. The stay's row as it was read is kept so that the writer can
// refuse to act when another session changed it first.
struct TPlannedExtension {
    enum Kind { ExtendDays, ByReservation } What = ExtendDays;
    std::size_t EntryIndex = 0;
    TStayRow Stay;            // the row as read
    int Days = 0;             // ExtendDays, and the nights a due stay ran on before its booking
    Currency Cost;            // Days x extra-day rate
    int NewDateOut = 0;       // after the days
    TReservationRow Booking;  // ByReservation
    // ByReservation: Days are the nights between the stay's last date and the booking's first (below
    // 0: nights an earlier extension ran into the booking, which go back). The old row closes at
    // OldRowDateOut/OldRowTimeOut (ContinuedStayClose) and is billed by the nights it then covers.
    int OldRowDateOut = 0, OldRowTimeOut = 0;
    int NewRowTimeIn = 0, NewRowDateOut = 0, NewRowTimeOut = 0;
    bool operator==(const TPlannedExtension&) const = default;
};

struct TUnitTile {
    TUnitRow Unit;
    std::string UnitId;  // cut to 15 characters
    std::string Folder;  // icon folder by unit status; empty when the status names none
    int ImageId = 0;
    int EffectiveStatus = 0;  // 1 whenever the unit has an open stay
    std::vector<TRentEntry> Rents;
    TReservationSummary Reservation;
    int FutureCount = 0;
    std::string FutureTextA, FutureTextE;
    int LastUpdateDate = 0, LastUpdateTime = 0;  // yyyymmdd, hhmmss
    int RentCapacity = 0;
    // What the tile was computed under besides its rows (TileRulesKey), set where the tile is cached.
    std::string RulesKey;
    std::optional<std::uint32_t> Blink;  // none: no blinking
    std::vector<TPlannedExtension> Plans;
    bool operator==(const TUnitTile&) const = default;
    // The state of the first entry, as CurrentUnitsInfo keeps it.
    const TStatusInfo& State() const { return Rents.front().Status; }
};

// Writes the code's names and hint lines into the status; "kept" fields stay as they are.
void SetRentState(TStatusInfo& status, std::uint8_t code, const TDaySettings& day, const std::string& custA,
                  const std::string& custE, const std::string& bookedA, const std::string& bookedE);

// True for the codes of an automatic extension's notice: extended (7), extended by the guest's own
// booking (9), extended up to another guest's booking of tomorrow (11).
bool IsExtensionNotice(std::uint8_t code);
// The business day an automatic extension charges when the clock stands in these bounds: the stays
// come due at the day start where the day's window is long (kind 1), else at the day end.
int ExtensionDay(const TDayBounds& now);

// The blink colour of a first-entry code; none for no blinking.
std::optional<std::uint32_t> BlinkOf(std::uint8_t code, Currency reservationTransId);

// "Room_07.ico" in "files/Graphics/<folder>/"; empty when there is no folder or icon number.
std::string IconPath(const TUnitTile& tile);

// Totals of one entry from its bill's figures and the hotel's tax and rounding settings.
void CalcRentTotals(TRentEntry& entry, const TBillFigures& bill, const TBoardSettings& settings);
// How the board's hotel prices its stays.
TStayPricing BoardStayPricing(const TBoardSettings& settings);

// The tile of one unit. With planExtensions the overdue stays get their extension planned (see
// above); without, they show the due state. A notice the inputs keep for a stay row of its business
// day stands where the computation finds the stay plainly running (1), and an extension's into
// tomorrow's booking (11) also where it finds that booking in the way (8), which it already names.
TUnitTile ComputeTile(const TUnitInputs& inputs, const TBoardSettings& settings, const TBoardClock& clock,
                      bool planExtensions);

// Everything besides a unit's rows that its tile depends on: the rule settings and where the clock
// stands among the business days' bounds. Two moments with the same key give every unit the same
// tile from the same rows, so a cached tile stays right until its unit's rows change or the key does.
// Empty while the telephone link is on: unbilled calls are outside the rows and carry no mark.
std::string TileRulesKey(const TBoardSettings& settings, const TBoardClock& clock);

// When a stay its guest's own booking continues gives way to it: the earlier of the moment a stay
// whose last day is the booking's first would check out, and the minute before that day starts. The
// stay's row closes then, covering the nights before the booking and none of its own; from then on
// every computation joins the booking to the stay.
TDayMoment ContinuedStayClose(const TDaySettings& day, int bookingFirstDay);

// Whole calendar days from one date to another.
int DaysBetweenDates(int from, int to);

}  // namespace board
