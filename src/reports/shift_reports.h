#pragma once

// The shift report ("Shift_report") and the end-of-day report ("Daily_summary_Report"), each with a
// form of its own that the report catalogue opens.
//
// Both list stay rows with the cash, cheque and card their guests paid, and close with the cash
// book of the session's hotel: the balance carried in, the movements of the period and the balance
// the cashier hands over. Every figure is of the session's hotel only, and every value reaches SQL
// bound.

#include <optional>

#include "platform/web/web.h"
#include "reports/report_templates.h"

// A work shift: one day, or a night from DateFrom (from TimeFrom on) into the next day DateTo (until
// TimeTo). Dates yyyymmdd (Gregorian), times hhmm; UserId 0 is every user.
struct TShiftRequest {
    int DateFrom = 0, DateTo = 0;
    int TimeFrom = 0, TimeTo = 0;
    int UserId = 0;
};

// Refuses (web::UserError) a date after today, then, unless design, a shift that is neither one day
// nor two consecutive days.
void CheckShiftDates(int dateFrom, int dateTo, int today, bool design);

// The shift report's rows and variables. Each live voucher of a stay counts with one stay row of its
// bill: the row whose window holds it, else the bill's latest row. The rows are those stay rows with
// a voucher of the shift, one per stay row and voucher day, with ShiftCash, ShiftCheck and ShiftCard:
// what counted with the row that day by pay method (of the user, when one is chosen), and
// Timein/Timeout. Nothing when the query failed (shown already).
std::optional<TReportData> ShiftReportData(const TShiftRequest& request);
// The end-of-day report's rows and variables: the open stay rows of the hotel begun on or before the
// day, a guest past the planned date out included, with
// what their guests paid on that day by pay method.
std::optional<TReportData> EndOfDayReportData(int day);

// Checks the right ("Open", and "Edit" for design) and the dates, then prints or offers the layout.
void RunShiftReport(const TShiftRequest& request, bool design);
void RunEndOfDayReport(int day, bool design);

// "WorkDay Report": user, the shift's dates (Gregorian with the Hijri twin) and times.
class TRep408 : public web::Form {
public:
    TRep408();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::ComboBox& User_id = add<web::ComboBox>("User_id");
    web::Panel& PFrom = add<web::Panel>("PFrom");
    web::Button& FromDate = PFrom.add<web::Button>("FromDate");
    web::Label& XFrom = PFrom.add<web::Label>("XFrom");
    web::Label& XFromH = PFrom.add<web::Label>("XFromH");
    web::TimeEdit& FromTime = PFrom.add<web::TimeEdit>("FromTime");
    web::Panel& PTo = add<web::Panel>("PTo");
    web::Button& ToDate = PTo.add<web::Button>("ToDate");
    web::Label& Xto = PTo.add<web::Label>("Xto");
    web::Label& XtoH = PTo.add<web::Label>("XtoH");
    web::TimeEdit& ToTime = PTo.add<web::TimeEdit>("ToTime");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnDesign = buttons.add<web::Button>("btnDesign");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // The user list; both dates today and both times now.
    void LoadCriteria();
    void SetDates(int from, int to);
    // What the form holds as a request.
    TShiftRequest Request() const;

private:
    void showDates();
    int from_ = 0, to_ = 0;
};

// "End of day Report": the day (Gregorian with the Hijri twin).
class TRep409 : public web::Form {
public:
    TRep409();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PFrom = add<web::Panel>("PFrom");
    web::Button& FromDate = PFrom.add<web::Button>("FromDate");
    web::Label& XFrom = PFrom.add<web::Label>("XFrom");
    web::Label& XFromH = PFrom.add<web::Label>("XFromH");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnDesign = buttons.add<web::Button>("btnDesign");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    void SetDay(int day);
    int Day() const { return day_; }

private:
    int day_ = 0;
};

// The shift report form, not modal; the caller has checked "Open" on "Shift_report".
void OpenRep408();
// The end-of-day form, not modal; the caller has checked "Open" on "Daily_summary_Report".
void OpenRep409();
