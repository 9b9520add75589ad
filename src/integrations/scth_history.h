#pragma once

// The tourism platform's send history (TSCTHSendHistoryList_, screen "SCTHSendHistory") and the
// cancel parameters dialog (TSCTHCancelBookingParForm).
//
// The history lists the session's hotel's rows of SCTH_Loger, filtered by bill, reservation, unit,
// a word of the ids, messages or service, and the send date; it shows the selected call's request,
// answer and the catalogue's explanation of its error code, and re-sends a failed reservation,
// check-in, check-out or service report, or closes a chosen day. Re-sending and the day close need
// "Edit" on the screen; opening needs "Open".
//
// The dialog asks for the cancel reason and whether a cancellation is with charges; the reservation
// screens pass its answers on to SendToTourismPlatform.

#include <functional>

#include "integrations/scth_log_view.h"
#include "platform/web/web.h"

inline constexpr const char* kScthHistoryScreen = "SCTHSendHistory";

class TSCTHSendHistoryList_ : public web::Form {
public:
    TSCTHSendHistoryList_();

    web::Panel& filters = add<web::Panel>("filters");
    web::Edit& xBillID = filters.add<web::Edit>("xBillID");
    web::Edit& xREsbill = filters.add<web::Edit>("xREsbill");
    web::Edit& xunit_ID = filters.add<web::Edit>("xunit_ID");
    web::Edit& xtrans_ID = filters.add<web::Edit>("xtrans_ID");
    web::Button& btn_From = filters.add<web::Button>("btn_From");  // its hint holds the date (yyyymmdd)
    web::Label& XFrom = filters.add<web::Label>("XFrom");
    web::Button& btnFind = filters.add<web::Button>("btnFind");
    web::Button& btnClear = filters.add<web::Button>("btnClear");
    // Kept hidden: "Clear" unchecks them and nothing reads them.
    web::CheckBox& chForceFlagCr = filters.add<web::CheckBox>("chForceFlagCr");
    web::CheckBox& chForceFlagUpdate = filters.add<web::CheckBox>("chForceFlagUpdate");

    web::Panel& tools = add<web::Panel>("tools");
    web::Button& btnDayClose = tools.add<web::Button>("btnDayClose");
    web::Button& btnSend = tools.add<web::Button>("btnSend");
    web::Button& btnCheckIn = tools.add<web::Button>("btnCheckIn");
    web::Button& btnCheckOut = tools.add<web::Button>("btnCheckOut");
    web::Button& btnServices = tools.add<web::Button>("btnServices");
    web::Button& btnClose = tools.add<web::Button>("btnClose");

    TScthLogView& log = add<TScthLogView>("log");

    // The date filter (yyyymmdd); 0 when none is chosen.
    int FilterDate() const;
    void SetFilterDate(int date);

    // Reads the rows of the filters. A bill or reservation filter that is not a whole number
    // refuses with a bilingual error and leaves the list as it was.
    void Find();
    void Clear();
    // The re-send buttons for the selected row.
    void UpdateButtons();

    // The re-sends of the selected row; each refuses without "Edit" on the screen.
    void SendReservation();
    void SendCheckIn();
    void SendCheckOut();
    void SendServices();
    // Asks for the day on the calendar, then reports that day's occupancy with the day close.
    void DayClose();
    // The calendar for the date filter.
    void PickFilterDate();
};

// Fills an empty error catalogue, reads the list and shows it; needs "Open" on the screen.
void OpenScthSendHistory();

class TSCTHCancelBookingParForm : public web::Form {
public:
    TSCTHCancelBookingParForm();

    web::ComboBox& clCancelReson = add<web::ComboBox>("clCancelReson");
    web::CheckBox& chCancelWithChareg = add<web::CheckBox>("chCancelWithChareg");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Read by the caller after OK.
    int CancelReasonId = 0;  // the chosen reason's code; 0 when none was chosen
    bool WithCharges = false;

    void btnOkClick();
};

// Shows the session's dialog modally; the callback gets it and its modal result.
void ShowCancelBookingParams(std::function<void(TSCTHCancelBookingParForm&, int)> callback);

// The history's screen key and its menu item; called once at program start.
void RegisterScthHistory();
