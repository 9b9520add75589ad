#pragma once

// The report of the transfers between two cashiers' boxes over a period: layout "457" for the
// normal box (CashTransfer) and "459" for the insurance box (CashInsuranceTransfer), each with its
// English "_e" twin. Cancelled transfers are left out.
//
// Layout variables, besides the header ones of LoadReport: DateMsg (the period in the session's
// language) and ShowHijriInReport ("1" or "0"; the layout prints the Hijri date under the date
// on "1"). Data set "db": the transfer columns with Transferdate and TransferdateH (date texts),
// Transfertime (the time as the hotel shows times), FromUserName and ToUserName.

#include <optional>
#include <string>

#include "platform/db/recordset.h"

class TUniMainModule;

struct TTransferReportRequest {
    std::string Table;   // "CashTransfer" or "CashInsuranceTransfer"
    std::string Layout;  // "457" or "459"
    int UserFrom = 0;
    int UserTo = 0;
    int DateFrom = 0;
    int DateTo = 0;
};

// The rows of the report, by date, time and number; nothing when the query failed (shown).
std::optional<db::Recordset> CashTransferReportRows(TUniMainModule& m, const TTransferReportRequest& request);

// Prepares the report and shows its PDF; with Design the browser gets the layout file to edit
// instead. A layout that cannot be loaded shows "Can't load report file.".
void PrintCashTransferReport(const TTransferReportRequest& request, bool Design);
