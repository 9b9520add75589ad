#pragma once

// What the sender form and the send history both show of the tourism platform's log (SCTH_Loger):
// the rows with their process type, the selected row's request and answer pretty-printed, and the
// platform's explanation of the row's error codes (ErrorCodeList).

#include <string>
#include <string_view>

#include "platform/db/currency.h"
#include "platform/db/recordset.h"
#include "platform/web/web.h"

class TUniMainModule;

// The flags of a log row as words: the texts of every set flag in a fixed order, without separators
// ("CheckIN", "Reservasion", "Checkout", "OccupanyUpdate", "Ren Expense", "Cancel Booking" and their
// update twins), Arabic in a right-to-left session.
std::string ScthProcessType(const db::Recordset& rows, std::size_t row, bool arabic);

// The rows with a "ProccessType" text column appended, computed by ScthProcessType.
db::Recordset WithScthProcessType(db::Recordset rows, bool arabic);

// A request or answer for a memo: re-indented, then the escaped line breaks of the platform's
// messages turned into real ones ("\r" a blank, "\n" a carriage return). Raises EJsonReformatError
// for a text that is not JSON; the callers say what they show then.
std::string ScthMemoText(const std::string& json);

// The catalogue's service name of a log row's service: "OccupanyUpdate" for the occupancy and day
// close, else the service itself.
std::string ScthErrorListService(std::string_view serviceName);

// The log's grid, the two memos and the error list of the selected row.
class TScthLogView : public web::Panel {
public:
    TScthLogView();

    web::Grid& grid = add<web::Grid>("grid");
    web::Panel& memos = add<web::Panel>("memos");
    web::Memo& UniMemo1 = memos.add<web::Memo>("UniMemo1");  // request
    web::Memo& UniMemo2 = memos.add<web::Memo>("UniMemo2");  // answer
    web::Grid& GValueList = add<web::Grid>("GValueList");

    web::DataSet ClientDataSet1;  // the log rows
    web::DataSet dbgen;           // the error list of the selected row

    // Shows rows of SCTH_Loger (any columns; those of the grid are expected), newest first as read.
    void ShowRows(db::Recordset rows);
    // The same for a list's head of its filter (web::readListRows).
    void ShowList(web::ListRows list);
    // The selected row's memos and error list; called when the cursor moves.
    void ShowCurrentRow();
    // The selected row's value of a field; empty when there is no row.
    db::Variant Current(std::string_view field) const;
};
