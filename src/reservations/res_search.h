#pragma once

// The reservation search (TSearchReservations, screen "Search_Reservation"): the hotel's live and
// converted reservations, or its backup ones, found by guest, unit, reservation or group number,
// booking dates and suite role. From a row the operator converts it into a rent, cancels it or its
// whole group with the tourism platform, sends it to the platform again, books or edits a
// reservation, settles its deposit and prints the result.
//
// Every typed value reaches SQL bound; a name matches names that begin with it, "*" standing for
// any run of characters while "%" and "_" stand for themselves. Rights are checked on opening and on
// every action. Row actions work on the table the grid was read from, whatever the "Backup
// reservation" box says since.

#include <string>

#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

class TSearchReservations : public web::Form {
public:
    TSearchReservations();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PFilter = add<web::Panel>("PFilter");
    web::Edit& xcust_Id = PFilter.add<web::Edit>("xcust_Id");
    web::Edit& xCust_name = PFilter.add<web::Edit>("xCust_name");
    web::Edit& xBillID = PFilter.add<web::Edit>("xBillID");
    web::Edit& xGroupResID = PFilter.add<web::Edit>("xGroupResID");
    web::Edit& xUnitNo = PFilter.add<web::Edit>("xUnitNo");
    web::Panel& PDates = add<web::Panel>("PDates");
    web::Label& lblDate = PDates.add<web::Label>("lblDate");
    web::Button& btnFromG = PDates.add<web::Button>("btnFromG");
    web::Button& btnFromH = PDates.add<web::Button>("btnFromH");
    web::Label& lblTo = PDates.add<web::Label>("lblTo");
    web::Button& btnToG = PDates.add<web::Button>("btnToG");
    web::Button& btnToH = PDates.add<web::Button>("btnToH");
    web::CheckBox& chIsBackupOverRes = PDates.add<web::CheckBox>("chIsBackupOverRes");
    web::CheckBox& ChIsSuite = PDates.add<web::CheckBox>("ChIsSuite");
    web::CheckBox& ChAttachedRoom = PDates.add<web::CheckBox>("ChAttachedRoom");
    web::Button& btnFind = PDates.add<web::Button>("btnFind");
    web::Button& btnEmpty = PDates.add<web::Button>("btnEmpty");
    web::Panel& PTools = add<web::Panel>("PTools");
    web::Button& btnRent = PTools.add<web::Button>("btnRent");
    web::Button& btnAddRes = PTools.add<web::Button>("btnAddRes");
    web::Button& btnEdit = PTools.add<web::Button>("btnEdit");
    web::Button& btnDel = PTools.add<web::Button>("btnDel");
    web::Button& btnDeleteGroup = PTools.add<web::Button>("btnDeleteGroup");
    web::Button& btnPay = PTools.add<web::Button>("btnPay");
    web::Button& btnAdjust = PTools.add<web::Button>("btnAdjust");
    web::Button& btnPrint = PTools.add<web::Button>("btnPrint");
    web::Button& btnSendSCTH = PTools.add<web::Button>("btnSendSCTH");
    web::Button& btnClose = PTools.add<web::Button>("btnClose");
    web::Grid& G = add<web::Grid>("G");

    web::DataSet db;

    // The booking-date bounds (Gregorian yyyymmdd; 0 unset).
    int DateFrom = 0, DateTo = 0;
    // The last search ran, and on which table.
    bool Searched = false;
    bool ShownBackup = false;

    // The condition of the search with its bound values. A number box holding no number refuses.
    db::Statement GetFilterCri() const;
    // Runs the search and fills the grid.
    void Find_Invoice();
    // Empties the name, the reservation and group numbers and the dates.
    void Empty_Filters();
    void Button_Click(web::Button& button);
    void btnSendSCTHClick();
    void xcust_IdChange();
    // A date bound picked on one calendar: the bound and both buttons' texts.
    void SetDateBound(bool to, int date, bool hijri);

private:
    void rowChanged();
    void rentRow();
    void addRes();
    void deleteRow();
    void deleteGroup();
    void payRow();
    void printResult();
    void pickDate(bool to, bool hijri);
};

// Needs "Open" on "Search_Reservation".
void OpenSearchReservation();
