#pragma once

// The municipality's monthly lists (TListMunicipalitySender, screen "List_MunicipalitySender"): the
// stay rows of the hotel's checked-out bills whose bill has a stay row checked out in the shown month,
// one grid row per stay row, with the cost of the listed bills (each bill once) and the count of rows.
// From the list the operator prints the current bill's invoice, prints the whole list (layout
// "ListInvs3") and exports it for the municipality platform through the Excel export (layout
// "Municipality"). Nothing is sent to the platform from here.
//
// The month dialog (TAskForMonth) picks a year and a month for the list.
//
// Every typed value reaches SQL bound: "Bill ID" takes whole numbers separated by commas (anything
// else is refused with a message), "Unit No" unit ids separated by commas.

#include <functional>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/db/recordset.h"
#include "platform/web/web.h"

inline constexpr const char* kMunicipalitySenderScreen = "List_MunicipalitySender";

// The month a step of delta months away: Prev from January is December of the year before.
void MunicipalityMonthStep(int& year, int& month, int delta);

class TListMunicipalitySender : public web::Form {
public:
    TListMunicipalitySender();

    web::Panel& PTop = add<web::Panel>("PTop");
    web::Button& btnPrev = PTop.add<web::Button>("btnPrev");
    web::Label& lblMonth = PTop.add<web::Label>("lblMonth");
    web::Button& btnNext = PTop.add<web::Button>("btnNext");
    web::Button& btnMonth = PTop.add<web::Button>("btnMonth");
    web::Button& btnClose = PTop.add<web::Button>("btnClose");

    web::Panel& PFilter = add<web::Panel>("PFilter");
    web::Edit& xBillID = PFilter.add<web::Edit>("xBillID");
    web::Edit& xUnitNo = PFilter.add<web::Edit>("xUnitNo");
    // The check-out range: the shown month's first and last day on both calendars; read only.
    web::GroupBox& gbOut = PFilter.add<web::GroupBox>("gbOut");
    web::Label& lblFrom = gbOut.add<web::Label>("lblFrom");
    web::Label& lblFromH = gbOut.add<web::Label>("lblFromH");
    web::Label& lblTo = gbOut.add<web::Label>("lblTo");
    web::Label& lblToH = gbOut.add<web::Label>("lblToH");
    web::Button& btnFind = PFilter.add<web::Button>("btnFind");
    web::Button& btnClear = PFilter.add<web::Button>("btnClear");

    web::Panel& POperations = add<web::Panel>("POperations");
    web::Button& btnPrint = POperations.add<web::Button>("btnPrint");
    web::Button& btnPrintAll = POperations.add<web::Button>("btnPrintAll");
    web::Button& btnExport = POperations.add<web::Button>("btnExport");
    web::ProgressBar& Progress = POperations.add<web::ProgressBar>("Progress");

    web::Grid& G = add<web::Grid>("G");

    web::Panel& PFooter = add<web::Panel>("PFooter");
    web::Label& lblCost = PFooter.add<web::Label>("lblCost");
    web::Label& lblCount = PFooter.add<web::Label>("lblCount");

    // One row per stay row: every Bills_a column, Cust_name, FinalDues, the stay row's columns, and
    // the worked-out ResRoomDaysNo, BillDate, BillDateH, DateIn and DateOut texts.
    web::DataSet db;

    int Year = 0, Month = 0;
    // The check-out range (yyyymmdd); 0 after Clear.
    int FromDate = 0, ToDate = 0, FromDateH = 0, ToDateH = 0;
    // Total_Cost of the listed bills, each bill once.
    db::Currency SumCost;

    // Shows the month: label, range, and the list read again.
    void ShowMonth(int year, int month);
    // The list's condition (after WHERE) with its bound values; a bill id that is not a whole
    // number refuses (web::UserError).
    db::Statement FilterCri() const;
    void Find();
    // Reads again and goes back to the stay row that was current.
    void RefreshList();
    // Empties Bill ID, Unit No and the check-out range; no search.
    void Clear();
    void PrintCurrent();
    void PrintAll();
    // The export rows of the listed stay rows, all text: Unit_ID, Date_IN, Date_Out, Rate,
    // CustomerName, ReservasionNo, RoomType, Remark.
    db::Recordset ExportRows();
    void Export();
    const db::Recordset& Rows() const { return rows_; }

private:
    db::Recordset withFigures(const db::Recordset& rows) const;
    void rowChanged();
    db::Recordset rows_;
};

// Needs "Open" on "List_MunicipalitySender"; shows the screen on the current month, or, when it is
// open already, brings it to the front and reads its list again. The list is read again too whenever it
// comes back to the front.
void OpenMunicipalitySender();

class TAskForMonth : public web::Form {
public:
    TAskForMonth();

    web::Edit& xYear = add<web::Edit>("xYear");
    web::ComboBox& cbMonth = add<web::ComboBox>("cbMonth");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Set by Ok.
    int Year = 0, Month = 0;

    // Refuses a year outside 1000..9999 ("Incorrect year.") and no month ("Incorrect month."),
    // leaving the dialog open; else closes with OK.
    void btnOkClick();
};

using TAskForMonthCallback = std::function<void(int result, int year, int month)>;
// Shows the dialog modally on the year and month; the callback gets the result and, after OK, the
// chosen year and month (1 to 12).
void AskForMonth(TAskForMonthCallback callback, int year, int month);
