#pragma once

// The message bodies of the tourism authority's hotels platform, built from the data a TUnitSBills
// gathered, and the reading of the platform's answers. Every message is one JSON object whose values
// are all JSON strings (only "expenseItems" is an array of such objects), its members in the order
// the platform documents. Each builder also fills the booking columns and the operation flags of the
// call's log row; the sender fills the rest of the row, posts the body and writes the row.
//
// Nothing here touches the database: what a message needs from the log (an earlier successful
// cancellation or check-out) or from the bill's ids is found by the sender and handed in.

#include <string>

#include "platform/db/currency.h"
#include "session/platform_log.h"
#include "session/sender_bill_data.h"

// The settings and the dispatcher's choices one message takes.
struct TScthMessageContext {
    db::Currency Taxpercentage;     // value-added tax, percent
    db::Currency TaxbaladyPercent;  // municipality tax, percent
    std::string SCTH_PMS;           // the "channel" of every message
    bool IsBackup = false;          // the reservation lies in BackupReservations
    int CancelReasonId = 0;
    bool WithCharges = false;
    bool AsBooking = false;  // a bill reported as a new booking (its check-in never reached the platform)
    bool ForceFlagUpdate = false;
    bool ForceFlagCr = false;
};

// "createOrUpdateBooking" for a reservation: the backup block of the data when IsBackup, else the
// reservation block; the reservation is bill.ResBill_ID.
std::string BuildBookingJson(const TUnitSBills& bill, const TScthMessageContext& ctx, TSCTH_Loger& log);

// "CancelBooking" for a reservation. cancelSentBefore: the log holds a successful cancellation of it.
std::string BuildCancelJson(const TUnitSBills& bill, const TScthMessageContext& ctx, bool cancelSentBefore,
                            TSCTH_Loger& log);

// "createOrUpdateBooking" for a bill: its check-in, its check-out once RentInfo.Checked_out is set, or a
// booking when ctx.AsBooking. convertedResId: the reservation the rent was converted from (0 for a
// walk-in). checkoutSentBefore: the log holds a successful check-out of the bill.
std::string BuildRentJson(const TUnitSBills& bill, const TScthMessageContext& ctx, db::Currency convertedResId,
                          bool checkoutSentBefore, TSCTH_Loger& log);

// "BookingExpenseDetails": the bill's service lines, each numbered by its Row_id, which the platform
// echoes in the "itemNumber" of its answer.
std::string BuildExpenseJson(const TUnitSBills& bill, const TScthMessageContext& ctx, TSCTH_Loger& log);

// The hotel's figures of one occupancy report, counted by the sender.
struct TOccupancyFigures {
    int UpdateDate = 0;  // yyyymmdd
    int TotalRooms = 0, RoomsOccupied = 0, RoomsOnMaintenance = 0, RoomsBooked = 0;
    int TotalAdults = 0, TotalChildren = 0;
    db::Currency TotalRevenue;
    std::string TransactionID;  // of the dispatch's bill; empty for none
};

// "OccupancyUpdate", "OccupancyUpdate2" or "Dayclose" (compared without regard to case); the day close
// carries "dayClosing". Rooms available never go below 0, even when more units are taken than exist.
std::string BuildOccupancyJson(const std::string& service, const TOccupancyFigures& figures, const std::string& channel,
                               TSCTH_Loger& log);

// One answer of the platform.
struct TScthAnswer {
    bool IsJson = false;  // false for an empty text, a "SystemError:" of the poster or any other text
    // The values of the keys at any depth, joined by "," (one per item of an expense answer), without
    // quote characters.
    std::string ErrorCode, TransactionID, CorrelationID, itemNumber;
    // A JSON answer whose error codes, commas removed, read as 0 (or which has none). An answer that is
    // not JSON never counts as accepted.
    bool Succeeded = false;
};

TScthAnswer ReadScthAnswer(const std::string& response);
