#pragma once

// The list of one day's transfers of a cash box, of all users, cancelled ones included: Prior and
// Next step a day, Date picks one. New opens the new-transfer form and the list then shows the
// saved transfer; Print opens the report's criteria; Delete cancels the current transfer with its
// two vouchers (CancelCashTransfer) and reads the day again.
//
// TCashTransfer (screen "Cash_Transfer") lists the normal box, TCashInsuranceTransfer (screen
// "Cash_Insurance_Transfer") the insurance box.

#include "cash/cash_transfers.h"
#include "platform/web/web.h"

class TCashTransferList : public web::Form {
public:
    explicit TCashTransferList(const TCashTransferBook& book);

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Label& SelectedUser = FormCap.add<web::Label>("SelectedUser");
    web::Panel& PDay = add<web::Panel>("PDay");
    web::Button& btnPrior = PDay.add<web::Button>("btnPrior");
    web::Button& btnDate = PDay.add<web::Button>("btnDate");
    web::Button& btnNext = PDay.add<web::Button>("btnNext");
    web::Label& lblDate = PDay.add<web::Label>("lblDate");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& PButtons = add<web::Panel>("PButtons");
    web::Button& btnNew = PButtons.add<web::Button>("btnNew");
    web::Button& btnPrint = PButtons.add<web::Button>("btnPrint");
    web::Button& btnDelete = PButtons.add<web::Button>("btnDelete");
    web::Button& btnClose = PButtons.add<web::Button>("btnClose");

    web::DataSet db;

    const TCashTransferBook& Book() const { return book_; }
    int ShownDate() const { return date_; }
    // Shows the day (yyyymmdd) and reads its transfers.
    void LoadDay(int date);
    // Reads the shown day again and stays on the current transfer; also whenever the list comes back
    // on top.
    void ReadDayAgain();
    // The new-transfer form's result: the list moves to the saved transfer's day and row.
    void Notify(const db::Variant& transferId);
    // Cancels the current transfer.
    void DeleteClick();

protected:
    // Whether the user holds the action on the list's screen.
    virtual bool TransferListRight(const char* action) const = 0;
    virtual void OpenNewTransfer() = 0;
    virtual void OpenTransferReport() = 0;
    // The date label: the long form of the day, and its Hijri twin where the box shows it.
    virtual std::string DateCaption(int date) const;

private:
    void requireListRight(const char* action) const;
    void rowChanged();

    const TCashTransferBook& book_;
    int date_ = 0;
};

class TCashTransfer : public TCashTransferList {
public:
    TCashTransfer();

protected:
    bool TransferListRight(const char* action) const override;
    void OpenNewTransfer() override;
    void OpenTransferReport() override { OpenRep456(); }
};

class TCashInsuranceTransfer : public TCashTransferList {
public:
    TCashInsuranceTransfer();

protected:
    bool TransferListRight(const char* action) const override;
    void OpenNewTransfer() override;
    void OpenTransferReport() override { OpenRep457(); }
    std::string DateCaption(int date) const override;
};
