#pragma once

// The reservation list print (layout "414", screen key "Rep_414") and the phone-call print of a
// stay row (layout "433", screen key "Rep_433"). Both follow the print-form pattern of the
// receipts: the "Open" right of the screen key (refused: a silent return), the data set "db" from
// one bound query, the layout of the session's language, the variables, the PDF in the viewer.
//
// Data set "db" of the reservation list: the reservation's columns; Unit_id, Cust_name,
// RateTypeNameA, rateTypeNameE and User_name; the display dates Transdate, TransdateH, DateIn,
// DateInH, Dateout and DateoutH ("yyyy/mm/dd" in Arabic, "dd/mm/yyyy" in English); Transtime, the
// booking time as the hotel shows times; ActualCredits, the live credit of the reservation's
// vouchers. Newest booking first. Variable ShowHijriInReport "1" or "0".
//
// Every filter value is bound; a name mask matches names that begin with it, "*" standing for any
// run of characters while "%" and "_" stand for themselves.

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/recordset.h"

// The filters of the reservation screens; blank texts, zero dates and false flags filter nothing.
struct TRep414Filter {
    std::string CustId{}, UnitId{}, CustNameMask{};
    std::string TransIds{}, MainTransIds{};  // numbers separated by ","
    int DateFrom = 0, DateTo = 0;            // the booking date; both must be set
    bool FromBackup = false, Suite = false, Attached = false;
    // Only the reservations neither cancelled nor converted, as the reservation lists show them.
    bool LiveOnly = false;
};

// Shown when a number filter holds something that is no number.
inline constexpr const char* kRep414BadNumberE = "The number filter must hold numbers only.";
inline constexpr const char* kRep414BadNumberA = "يجب أن يحتوي حقل الرقم على أرقام فقط.";

// The LIKE pattern of a typed name beginning ("*" any run, "%", "_" and "\" themselves), for
// "LIKE ? ESCAPE '\'".
std::string ReservationNamePattern(std::string_view typed);

// The rows of the print in the session's hotel: every reservation (deleted ones too) without a
// filter, else the live and converted ones that match. A number filter that is no number refuses
// with the box above (web::UserError); a failed query gives nothing (the opener has shown why).
std::optional<db::Recordset> ReservationListData(const TRep414Filter* filter);

// Every reservation of the session's hotel.
void PrintRep414();
void PrintRep414Filtered(const std::string& CustId, const std::string& UnitId, const std::string& CustNameMask,
                         const std::string& TransIds, const std::string& MainTransIds, int DateFrom, int DateTo,
                         bool FromBackup, bool Suite, bool Attached);
void PrintRep414For(const TRep414Filter& filter);

// A duration in seconds as "hh:mm:ss", the hours growing past two digits when they must.
std::string CallDurationText(long long seconds);
// The calls of the stay row RowId of bill BillId, charged or not; "No Phone Calls" when none of
// them is still to be charged (always so with the call accounting off).
void PrintRep433(int RowId, db::Currency BillId);
