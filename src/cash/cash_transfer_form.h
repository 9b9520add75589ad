#pragma once

// The new-transfer form of a cash box, one new row each time it opens: the giver and the receiver
// with the cash each box holds on the transfer's day, the amount, the date (Gregorian or Hijri
// button) and time, and remarks. Save hands the row to SaveCashTransfer (one transaction), tells
// the caller the new Transfer_id and closes; Cancel and Close close without writing.
//
// TNewCashTransfer (screen "New_Cash_Transfer") works on the normal box, TNewCashInsuranceTransfer
// (screen "New_Cash_Insurance_Transfer") on the insurance box; they differ in their book, caption,
// screen right and how a box's cash is rounded for showing.

#include "cash/cash_transfers.h"
#include "platform/web/web.h"

class TCashTransferForm : public web::Form {
public:
    explicit TCashTransferForm(const TCashTransferBook& book);

    web::Panel& PHead = add<web::Panel>("PHead");
    web::Edit& xTransfer_id = PHead.add<web::Edit>("xTransfer_id");
    web::Panel& PDate = add<web::Panel>("PDate");
    web::Button& btn_Transfer_date = PDate.add<web::Button>("btn_Transfer_date");
    web::Label& lblTransfer_date = PDate.add<web::Label>("lblTransfer_date");
    web::Button& btn_Transfer_dateH = PDate.add<web::Button>("btn_Transfer_dateH");
    web::Label& lblTransfer_dateH = PDate.add<web::Label>("lblTransfer_dateH");
    web::TimeEdit& zTransferTime = PDate.add<web::TimeEdit>("zTransferTime");
    web::Panel& PFrom = add<web::Panel>("PFrom");
    web::LookupCombo& xUser_ID_From = PFrom.add<web::LookupCombo>("xUser_ID_From");
    web::Edit& xCashFrom = PFrom.add<web::Edit>("xCashFrom");
    web::Panel& PTo = add<web::Panel>("PTo");
    web::LookupCombo& xUser_ID_To = PTo.add<web::LookupCombo>("xUser_ID_To");
    web::Edit& xCashTo = PTo.add<web::Edit>("xCashTo");
    web::NumberEdit& xAmount = add<web::NumberEdit>("xAmount");
    web::Edit& xRemarks = add<web::Edit>("xRemarks");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    web::DataSet db;
    TTransferPostedMethod OnPosted;

    const TCashTransferBook& Book() const { return book_; }
    // Opens the user lists and a new row; a session without a user closes the form (false).
    bool LoadTransfer();
    // The cash of both boxes on the row's date, as the labels show it.
    void RefreshCash();
    // Picks a date for "0|Transfer_date" (Gregorian) or "1|Transfer_date" (Hijri).
    void DateButtonClick(bool hijri);

protected:
    // Whether the user holds the action on the form's screen.
    virtual bool NewTransferRight(const char* action) const = 0;

private:
    void RefreshDateLabels();
    void apply();

    const TCashTransferBook& book_;
    bool saved_ = false;
};

class TNewCashTransfer : public TCashTransferForm {
public:
    TNewCashTransfer();

protected:
    bool NewTransferRight(const char* action) const override;
};

class TNewCashInsuranceTransfer : public TCashTransferForm {
public:
    TNewCashInsuranceTransfer();

protected:
    bool NewTransferRight(const char* action) const override;
};
