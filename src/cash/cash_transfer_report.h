#pragma once

// The criteria of the transfers report of a cash box: the giving and the receiving user (both are
// required) and the period, each end picked on the Gregorian or the Hijri calendar and starting
// today. Ok prints the report (PrintCashTransferReport), Design hands out its layout, Cancel
// closes.
//
// TRep456 (screen "Rep_456") reports the normal box on layout "457"; TRep457 the insurance box on
// layout "459", under the insurance transfer list's screen "Cash_Insurance_Transfer".

#include "cash/cash_transfers.h"
#include "platform/web/web.h"

class TCashTransferReportForm : public web::Form {
public:
    TCashTransferReportForm(const TCashTransferBook& book, const char* layout);

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PUsers = add<web::Panel>("PUsers");
    web::ComboBox& cbFromUser = PUsers.add<web::ComboBox>("cbFromUser");
    web::ComboBox& cbToUser = PUsers.add<web::ComboBox>("cbToUser");
    web::Panel& PFrom = add<web::Panel>("PFrom");
    web::Button& btnFromDate = PFrom.add<web::Button>("btnFromDate");
    web::Label& lblFromDate = PFrom.add<web::Label>("lblFromDate");
    web::Button& btnFromDateH = PFrom.add<web::Button>("btnFromDateH");
    web::Label& lblFromDateH = PFrom.add<web::Label>("lblFromDateH");
    web::Panel& PTo = add<web::Panel>("PTo");
    web::Button& btnToDate = PTo.add<web::Button>("btnToDate");
    web::Label& lblToDate = PTo.add<web::Label>("lblToDate");
    web::Button& btnToDateH = PTo.add<web::Button>("btnToDateH");
    web::Label& lblToDateH = PTo.add<web::Label>("lblToDateH");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnDesign = buttons.add<web::Button>("btnDesign");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Fills the user lists; both dates are today.
    void LoadCriteria();
    // The period's ends (yyyymmdd, Gregorian); either calendar's date may be given.
    void SetDates(int from, int to);
    int DateFrom() const { return from_; }
    int DateTo() const { return to_; }
    // Checks the right and the criteria, then prints (or hands out the layout).
    void Print(bool design);

protected:
    // Whether the user holds the action on the report's screen.
    virtual bool TransferReportRight(const char* action) const = 0;

private:
    void pick(bool to, bool hijri);
    void showDates();

    const TCashTransferBook& book_;
    const char* layout_;
    int from_ = 0;
    int to_ = 0;
};

class TRep456 : public TCashTransferReportForm {
public:
    TRep456();

protected:
    bool TransferReportRight(const char* action) const override;
};

class TRep457 : public TCashTransferReportForm {
public:
    TRep457();

protected:
    bool TransferReportRight(const char* action) const override;
};
