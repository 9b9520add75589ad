#pragma once

// The municipality platform's send log (TMunicipalitySendHistoryList_): the session hotel's rows of
// Municipality_Loger, newest first, with the request and the answer of the selected entry. The
// program never writes the log; the screen only reads it.
//
// Filters, all bound: "Bill ID" finds the entries whose bill list (Bill_ids) holds that bill, "Gen
// Word" the entries whose request or answer holds the word (any letter case; "%" and "_" are
// searched as typed), and "Date" the entries sent that day.

#include <string>

#include "platform/web/web.h"

// "Upload Invoice", "check Status" or "check Invoice" for the entry's flags in that order, the last
// set one winning; empty when none is set.
std::string MunicipalityProcessType(bool upload, bool checkStatus, bool checkInvoice, bool arabic);

class TMunicipalitySendHistoryList_ : public web::Form {
public:
    TMunicipalitySendHistoryList_();

    web::Panel& filters = add<web::Panel>("filters");
    web::Edit& xBillID = filters.add<web::Edit>("xBillID");
    web::Edit& xGenWord = filters.add<web::Edit>("xGenWord");
    web::Button& btnDate = filters.add<web::Button>("btnDate");
    web::Label& lblDate = filters.add<web::Label>("lblDate");
    web::Button& btnFind = filters.add<web::Button>("btnFind");
    web::Button& btnClear = filters.add<web::Button>("btnClear");
    web::Button& btnClose = filters.add<web::Button>("btnClose");

    web::Grid& G = add<web::Grid>("G");
    web::Panel& PMemos = add<web::Panel>("PMemos");
    web::Memo& mRequest = PMemos.add<web::Memo>("mRequest");
    web::Memo& mResponse = PMemos.add<web::Memo>("mResponse");

    // The log rows with the worked-out ProccessType.
    web::DataSet db;

    // The date filter (yyyymmdd); 0 when none is picked.
    int FilterDate = 0;
    void SetFilterDate(int date);

    // Reads the rows of the filters; a bill id that is not a whole number is refused with a message
    // and the list stays as it was.
    void Find();
    // Empties the three filters; no search.
    void Clear();

private:
    void showCurrent();
};

// Shows the session's log screen with every entry of the hotel.
void OpenMunicipalityHistory();
