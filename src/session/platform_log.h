#pragma once

// The tourism authority's platform answers every accepted booking message with a transaction id and a
// correlation id, which later messages about the same booking repeat. They are kept on the booking's
// own row (Last_TransactionID and Last_CorrelationID of Bills_a, Reservations, BackupReservations) and
// in the log table SCTH_Loger, which holds one row per call to the platform; a successful call is a
// row whose ErrorCode is "0". Here: finding the last ids of a reservation or a bill, and writing one
// log row.

#include <string>

#include "platform/db/currency.h"
#include "platform/db/variant.h"

class TUniMainModule;

// One SCTH_Loger row in memory.
struct TSCTH_Loger {
    int Hotel_id = 0;      // written for a new row; 0 stands for the session's hotel
    db::Currency SCTH_Id;  // the key within the hotel; 0 for a new row, set by saveSCTH_Loger
    db::Currency Bill_id;
    db::Currency bookingNo;
    bool IsBackupOverRes = false;
    db::Currency Row_id;
    int Send_date = 0, Send_Time = 0;  // not written: the row takes the server's clock
    int NoOfRooms = 0;
    int CUFlag = 0;  // 1 create, 2 update
    int TotalDurationDays = 0;
    std::string AllotedRoomNo;
    db::Currency DailyRoomRate, TotalRoomRate, VAT, MunicipalityTax, Discount, GrandTotal;
    int NoOfGuest = 0;
    std::string ServiceName;
    std::string Response, Request;
    std::string ErrorCode;   // written trimmed
    std::string itemNumber;  // not written
    std::string TransactionID, CorrelationID;
    bool ForceItemFlagUpdate_ = false;  // not written
    bool IS_Res_CR = false, IS_Res_UP = false;
    bool Is_RentCheckIN_Cr = false, Is_RentCheckIN_Up = false;
    bool Is_RentCheckout_CR = false, Is_RentCheckout_UP = false;
    bool IS_BookingExpenseDetails_CR = false, IS_BookingExpenseDetails_UP = false;
    bool IS_OccupanyUpdate = false;
    bool Is_IS_CancelBooking_Cr = false, Is_IS_CancelBooking_Up = false;
    bool IS_OccupanyUpdateV2_Cr = false, IS_OccupanyUpdateV2_Up = false;
    bool SCTH_DayClose = false;
    int SCTH_Capacity = 0;  // not written
    int SCTH_totalAdults = 0, SCTH_TotalChildren = 0, SCTH_totalGuests = 0;
    db::Currency SCTH_totalRevenue;
    int CancelId = 0;
    bool UseOLdRoom = false, DelteWithCharge = false;
    int DaycloseDay = 0;
    bool Recovered = false;
};

// The last ids of a reservation (its Trans_id) of the session's hotel: those on its own row, else
// those of its latest successful log row. True when a transaction id other than "0" was found. A
// missing or empty value reads "0".
bool GetReservationLastScthIds(TUniMainModule& m, db::Currency transId, std::string& transactionId,
                               std::string& correlationId);
// The last ids of a rent bill: those on its own row, else those of the reservation converted into it,
// else those of its latest successful log row. resTransId receives the converted reservation's
// Trans_id (of Reservations, else of BackupReservations; 0 for none).
bool GetBillLastScthIds(TUniMainModule& m, db::Currency billId, std::string& transactionId, std::string& correlationId,
                        db::Currency& resTransId);
// Whether the bill's check-in reached the platform (GetBillLastScthIds found a transaction id).
bool BillCheckInSent(TUniMainModule& m, db::Currency billId);

// "1" when the value reads as true, "0" when false or unreadable.
std::string VariantBoolToText(const db::Variant& value);

// Writes the row: an update of the row SCTH_Id of its hotel when that exists, else an insert under
// the hotel's largest SCTH_Id plus one, handed back in SCTH_Id. Send_date and Send_Time take the
// server's clock. Never raises: false (nothing written) on a failure, which is logged
// "saveSCTH_Loger:".
bool saveSCTH_Loger(TUniMainModule& m, TSCTH_Loger& row);
