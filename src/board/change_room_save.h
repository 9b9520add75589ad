#pragma once

// The change of room of a stay, without the screen: the stay being left as it stands now, the new
// stay row's defaults and the rules that follow the operator's typing, the checks before the move
// and the move itself.
//
// A move is one transaction: the old row closed at the closing moment (remark 3), the new row of
// the same bill under the bill's next row number, the old unit freed (or set to preparing), the new
// unit rented, the bill's figures recomputed with its discount kept, and the guest's ledger moved
// from the old total to the new one; all of it or none. Inside it the hotel's row is locked first
// (LockHotelForNumbers) and what the form saw is checked again: of two sessions moving the same stay,
// or moving two guests into one free unit, one wins and the other is told. Notices come after the
// commit and never undo the move.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "board/rent_save.h"
#include "foundation/business_days.h"
#include "platform/db/currency.h"

class TUniMainModule;

// The open stay row being left, with the figures it closes with.
struct TRoomChangeCurrent {
    db::Currency Bill_id;
    int Row_id = 0;
    db::Currency Cust_id;
    std::string Unit_id;
    int Date_in = 0, Time_in = 0;
    int Rate_type = 0;
    db::Currency Rate;
    int Freq = 0;
    int User_id = 0;
    db::Currency Rate_extra_day, Rate_decreased_day;
    db::Currency Main_Bill_id, Main_Row_id;
    bool Calc_First_Day = true, Calc_Last_Day = true;
    db::Currency Calc_First_Day_Amount, Calc_Last_Day_Amount;
    int RentedCapacity = 0, SCTH_totalAdults = 0, SCTH_TotalChildren = 0;
    // The closing moment: today and a minute before now, so that the new row begins after it.
    int CloseDate = 0, CloseTime = 0;
    db::Currency Cost;  // up to the closing moment
    int ActualDays = 0;
    int RemainingDays = 0;  // ActualDays less the booked days; negative while booked days remain
    int UnitType = 0, ImageId = 1;
    std::string UnitTypeName, GuestName;
};

// The new stay row as the form builds it (always a day rental).
struct TRoomChangeNew {
    std::string Unit_id;  // empty until a unit is chosen
    int Row_id = 0;       // the bill's next row number, as it stood when the form opened
    int Date_in = 0, Time_in = 0;
    int Date_out = 0, Time_out = 0;
    int Freq = 0;
    db::Currency Rate, Rate_Extra_day, Rate_Decreased_day;
    db::Currency Cost;
    db::Currency Low, High;  // the unit's Rate_day and RMax_day
    int UnitType = -1, ImageId = -1;
    std::string UnitTypeName;
    bool Calc_First_Day = true;
    db::Currency Calc_First_Day_Amount;
};

// "Currently" minus one minute, in hhmm; at midnight the closing stays at 00:00.
int MinuteBefore(int hhmm);

// Reads the open row (Bill_id, Row_id) of the session's hotel and prices it up to the closing
// moment taken from now. Raises web::UserError when the row is missing or already closed.
TRoomChangeCurrent LoadRoomChangeCurrent(TUniMainModule& m, db::Currency billId, int rowId);

// Whether the closing row's last day is charged by its share of the rate: a row begun today before
// the day start while the day has not ended yet, or a row begun before today once today's business
// day has started.
bool DefaultCalcLastDay(const TDaySettings& day, const TRoomChangeCurrent& cur, int today, int now);

// The new row's defaults: from now, the booked days still left, no unit yet.
TRoomChangeNew NewRoomChangeRow(TUniMainModule& m, const TRoomChangeCurrent& cur);

// Date_out and Time_out from Date_in, Time_in and Freq (never before the moment in).
void ApplyRoomChangeDateOut(TUniMainModule& m, TRoomChangeNew& nw);

// The new row's cost by the stay rules.
db::Currency RoomChangeNewCost(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw);

// The unit typed or picked (the code before ":"): a unit of the hotel other than the current one.
// Takes its type, bounds and day rates; the rate stays when it lies within the new bounds, else
// the lower bound. A refusal clears the new unit ("Please choose room." / "Can't Change to the same
// unit").
std::optional<TRentRefusal> ChooseRoomChangeUnit(TUniMainModule& m, const TRoomChangeCurrent& cur, TRoomChangeNew& nw,
                                                 const std::string& unitText);

// The checks before the move, in their order: a unit chosen and not the current one, the new unit's
// state on the board (free and booked pass; preparing and out of service name the state; anything
// else is rented), no rent overlapping the new stay, a reservation overlapping it only when confirm
// answers the check-in's question with Yes (a No, or no confirm, is a refusal without words), the
// rate within the unit's bounds.
std::optional<TRentRefusal> CheckRoomChange(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw,
                                            const std::function<bool(const std::string& question)>& confirm = {});

// The units whose reservations (or rents) fill them during the new row's period: the change of room
// does not offer them.
std::set<std::string> RoomChangeTakenUnits(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw);

struct TRoomChangeResult {
    bool Ok = false;
    std::string English, Arabic;  // why it failed
    int NewRowId = 0;
    db::Currency Total, Credits;  // the bill after the move
};

// The move in one transaction, as the top of this file says. calcLastDay and lastDayAmount are the
// closing row's last-day switch and fixed amount.
TRoomChangeResult SaveRoomChange(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw,
                                 bool calcLastDay, db::Currency lastDayAmount);

// ---- Notices ------------------------------------------------------------------------------------------

struct TRoomChangeNotices {
    std::string ManagersMail, GuestMail, GuestMailTo;  // bodies; empty when that mail is not to go
    std::string ManagersSms, GuestSms, GuestNumber;    // texts; empty when that SMS is not to go
};
// What the settings ask to be sent after a move; rateTypeText names the new row's rate type.
TRoomChangeNotices ComposeRoomChangeNotices(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw,
                                            const std::string& newUnitText, const std::string& rateTypeText);
// Sends them; a failed send is written to the daily log and never undoes the move.
void SendRoomChangeNotices(TUniMainModule& m, const TRoomChangeNotices& notices);
