#pragma once

// The forms of the transfers between books (book_transfers.h):
// - TNewCashTransferBetweenBooks (screen "New_Cash_TransferBetweenBooks"): one new transfer of a
//   bill, its direction fixed by the opener; Save writes it through SaveBookTransfer, tells the
//   caller the new number, brings the unit's tile up to date and closes; Cancel closes.
// - TCashTransferBetweenBooks (screen "Cash_TransferBetweenBooks"): the hotel's transfers of one
//   day, cancelled ones included, with Prior/Next/Date to move the day and Delete to cancel the
//   current transfer of a bill that is still open (right "Delete").

#include "cash/book_transfers.h"
#include "foundation/msg_holder.h"
#include "platform/web/web.h"

class TNewCashTransferBetweenBooks : public web::Form {
public:
    TNewCashTransferBetweenBooks();

    web::Label& lblTitle = add<web::Label>("lblTitle");
    web::Panel& PHead = add<web::Panel>("PHead");
    web::Edit& xTransfer_id = PHead.add<web::Edit>("xTransfer_id");
    web::Edit& xBill_id = PHead.add<web::Edit>("xBill_id");
    web::Label& lblDeleted = PHead.add<web::Label>("lblDeleted");
    web::Panel& PCust = add<web::Panel>("PCust");
    web::Edit& xCustName = PCust.add<web::Edit>("xCustName");
    web::Edit& xBill_dues = PCust.add<web::Edit>("xBill_dues");
    web::Edit& xBill_Ins_Dues = PCust.add<web::Edit>("xBill_Ins_Dues");
    web::Panel& PDate = add<web::Panel>("PDate");
    web::Button& btn_Transfer_date = PDate.add<web::Button>("btn_Transfer_date");
    web::Label& lblTransfer_date = PDate.add<web::Label>("lblTransfer_date");
    web::Button& btn_Transfer_dateH = PDate.add<web::Button>("btn_Transfer_dateH");
    web::Label& lblTransfer_dateH = PDate.add<web::Label>("lblTransfer_dateH");
    web::TimeEdit& zTransferTime = PDate.add<web::TimeEdit>("zTransferTime");
    web::Panel& PAmount = add<web::Panel>("PAmount");
    web::NumberEdit& xAmount = PAmount.add<web::NumberEdit>("xAmount");
    web::Edit& xRemarks = PAmount.add<web::Edit>("xRemarks");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    web::DataSet db;

    // Form state, set by the opener before LoadTransfer.
    int BookFrom = kBookNormal;
    int BookTo = kBookInsurance;
    db::Currency BillId;
    TTransferPostedMethod OnPosted;

    // Opens the data set on a new row with its defaults; errors are shown.
    void LoadTransfer();
    // Picks a date for "0|Transfer_date" or "1|Transfer_date".
    void DateButtonClick(const std::string& hint);

private:
    void refreshLabels();
    void apply();
    void afterPost();

    bool saved_ = false;
};

class TCashTransferBetweenBooks : public web::Form {
public:
    TCashTransferBetweenBooks();

    web::Panel& PTop = add<web::Panel>("PTop");
    web::Button& btnPrior = PTop.add<web::Button>("btnPrior");
    web::Button& btnDate = PTop.add<web::Button>("btnDate");
    web::Button& btnNext = PTop.add<web::Button>("btnNext");
    web::Label& lblDate = PTop.add<web::Label>("lblDate");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnDelete = buttons.add<web::Button>("btnDelete");
    web::Button& btnPrint = buttons.add<web::Button>("btnPrint");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    web::DataSet db;
    Tx60MsgHolder Fx;

    // The day shown (yyyymmdd).
    int D = 0;

    // Loads the day D into the grid and the date label.
    void LoadDay();
    // Loads the day D again and stays on the current transfer; also whenever the list comes back on top.
    void ReadDayAgain();
    // Cancels the current transfer after the user's yes; the day is loaded again.
    void DeleteCurrent();

private:
    void rowChanged();
};
