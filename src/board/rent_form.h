#pragma once

// The rent form TRenTuniEdit ("  Guest check-in", screen key "Rent_Edit"): checks a guest in on one
// unit, or edits one stay row of a rent. The room board opens it from a tile: "Check in" on a free
// unit starts a new rent, "Edit Rent" and a double click on a rented tile edit the tile's stay row.
// The rules and the save live in rent_save.h; this form shows the row, runs the rules while the
// operator types and asks the questions.

#include <functional>
#include <string>

#include "board/rent_save.h"
#include "foundation/msg_holder.h"
#include "platform/web/web.h"
#include "session/guarded_data.h"
#include "shell/voucher_record.h"

using TRentSavedCallback = std::function<void(const db::Variant& unitId)>;

class TRenTuniEdit : public web::Form {
public:
    TRenTuniEdit();

    // Tool bar.
    web::Panel& ToolBar = add<web::Panel>("ToolBar");
    web::Button& btnSave = ToolBar.add<web::Button>("btnSave");
    web::Button& btnCancel = ToolBar.add<web::Button>("btnCancel");
    web::Button& btnPrintContract = ToolBar.add<web::Button>("btnPrintContract");
    web::Button& btnDesign = ToolBar.add<web::Button>("btnDesign");
    web::Button& btnClose = ToolBar.add<web::Button>("btnClose");

    // The unit and the bill.
    web::Panel& PUnit = add<web::Panel>("PUnit");
    web::Image& imgUnitType = PUnit.add<web::Image>("imgUnitType");
    web::Edit& xUnit_id = PUnit.add<web::Edit>("xUnit_id");
    web::Edit& xUnitType = PUnit.add<web::Edit>("xUnitType");
    web::Edit& xBill_id = PUnit.add<web::Edit>("xBill_id");
    web::Edit& xMain_Bill_id = PUnit.add<web::Edit>("xMain_Bill_id");

    web::Panel& PBody = add<web::Panel>("PBody");
    web::Panel& PLeft = PBody.add<web::Panel>("PLeft");
    web::Panel& PRight = PBody.add<web::Panel>("PRight");

    // The guest.
    web::GroupBox& gbGuest = PLeft.add<web::GroupBox>("gbGuest");
    web::Panel& PGuest = gbGuest.add<web::Panel>("PGuest");
    web::NumberEdit& xCust_id = PGuest.add<web::NumberEdit>("xCust_id");
    web::Button& btnCust = PGuest.add<web::Button>("btnCust");
    web::Button& btnCustEdit = PGuest.add<web::Button>("btnCustEdit");
    web::Button& btnCustNew = PGuest.add<web::Button>("btnCustNew");
    web::Label& lblCustName = PGuest.add<web::Label>("lblCustName");
    web::Panel& PPersons = gbGuest.add<web::Panel>("PPersons");
    web::NumberEdit& xRentedCapacity = PPersons.add<web::NumberEdit>("xRentedCapacity");
    web::NumberEdit& xSCTH_totalAdults = PPersons.add<web::NumberEdit>("xSCTH_totalAdults");
    web::NumberEdit& xSCTH_TotalChildren = PPersons.add<web::NumberEdit>("xSCTH_TotalChildren");
    web::Edit& xCustBalance = PPersons.add<web::Edit>("xCustBalance");

    // The stay.
    web::GroupBox& gbStay = PLeft.add<web::GroupBox>("gbStay");
    web::Panel& PRate = gbStay.add<web::Panel>("PRate");
    web::LookupCombo& cbRate_Type = PRate.add<web::LookupCombo>("cbRate_Type");
    web::NumberEdit& xFreq = PRate.add<web::NumberEdit>("xFreq");
    web::NumberEdit& xRate = PRate.add<web::NumberEdit>("xRate");
    web::NumberEdit& xRate_Extra_day = PRate.add<web::NumberEdit>("xRate_Extra_day");
    web::Panel& PIn = gbStay.add<web::Panel>("PIn");
    web::Label& lblDateInCap = PIn.add<web::Label>("lblDateInCap");
    web::Label& lblDateIn = PIn.add<web::Label>("lblDateIn");
    web::Button& btnDateIn = PIn.add<web::Button>("btnDateIn");
    web::Label& lblDateInH = PIn.add<web::Label>("lblDateInH");
    web::Button& btnDateInH = PIn.add<web::Button>("btnDateInH");
    web::TimeEdit& xTime_in = PIn.add<web::TimeEdit>("xTime_in");
    web::Panel& POut = gbStay.add<web::Panel>("POut");
    web::Edit& xDate_out = POut.add<web::Edit>("xDate_out");
    web::Edit& xDate_outH = POut.add<web::Edit>("xDate_outH");
    web::TimeEdit& xTime_out = POut.add<web::TimeEdit>("xTime_out");
    web::Panel& PFlags = gbStay.add<web::Panel>("PFlags");
    web::CheckBox& chCalc_First_Day = PFlags.add<web::CheckBox>("chCalc_First_Day");
    web::CheckBox& chEmpHouseUse = PFlags.add<web::CheckBox>("chEmpHouseUse");
    web::CheckBox& chhospitalityUse = PFlags.add<web::CheckBox>("chhospitalityUse");
    web::Panel& pnlSuite = gbStay.add<web::Panel>("pnlSuite");
    web::CheckBox& chIs_Suite = pnlSuite.add<web::CheckBox>("chIs_Suite");
    web::Edit& xAtt_Units_Id = pnlSuite.add<web::Edit>("xAtt_Units_Id");
    web::Edit& xAtt_Bill_id = pnlSuite.add<web::Edit>("xAtt_Bill_id");
    web::Panel& pnlAttached = gbStay.add<web::Panel>("pnlAttached");
    web::CheckBox& chIs_AttchedRoom = pnlAttached.add<web::CheckBox>("chIs_AttchedRoom");
    web::Edit& xMainSu_Units_Id = pnlAttached.add<web::Edit>("xMainSu_Units_Id");
    web::Edit& xMainSu_Bill_id = pnlAttached.add<web::Edit>("xMainSu_Bill_id");

    // The money: one line per tax (its percent and the amount of one period), then the totals.
    web::GroupBox& gbMoney = PRight.add<web::GroupBox>("gbMoney");
    web::Panel& PTax1 = gbMoney.add<web::Panel>("PTax1");
    web::Label& lblTax1 = PTax1.add<web::Label>("lblTax1");
    web::NumberEdit& xAdded_Tax_Perc = PTax1.add<web::NumberEdit>("xAdded_Tax_Perc");
    web::NumberEdit& xAdded_Tax_amount = PTax1.add<web::NumberEdit>("xAdded_Tax_amount");
    web::Panel& PTax2 = gbMoney.add<web::Panel>("PTax2");
    web::Label& lblTax2 = PTax2.add<web::Label>("lblTax2");
    web::NumberEdit& xAdded_Tax_Perc2 = PTax2.add<web::NumberEdit>("xAdded_Tax_Perc2");
    web::NumberEdit& xAdded_Tax_amount2 = PTax2.add<web::NumberEdit>("xAdded_Tax_amount2");
    web::Panel& PTax3 = gbMoney.add<web::Panel>("PTax3");
    web::Label& lblTax3 = PTax3.add<web::Label>("lblTax3");
    web::NumberEdit& xTax_Balady_Perc = PTax3.add<web::NumberEdit>("xTax_Balady_Perc");
    web::NumberEdit& xTax_Balady_amount = PTax3.add<web::NumberEdit>("xTax_Balady_amount");
    web::Panel& PTotals = gbMoney.add<web::Panel>("PTotals");
    web::NumberEdit& xCost = PTotals.add<web::NumberEdit>("xCost");
    web::Edit& xBill_dues = PTotals.add<web::Edit>("xBill_dues");
    web::Panel& PIns = gbMoney.add<web::Panel>("PIns");
    web::Edit& xBill_Ins_dues = PIns.add<web::Edit>("xBill_Ins_dues");
    web::Button& btnCollectInsurance = PIns.add<web::Button>("btnCollectInsurance");
    web::Panel& PPay = gbMoney.add<web::Panel>("PPay");
    web::NumberEdit& xPayedAmount = PPay.add<web::NumberEdit>("xPayedAmount");
    web::Button& btn_Pay = PPay.add<web::Button>("btn_Pay");

    Tx60ADODataSet db;
    web::DataSet Bill;
    web::DataSet Q;
    web::DataSet dbPay;
    Tx60MsgHolder Fx;

    // Opener's state.
    std::string UnitId;
    int RowId = 0;
    db::Currency BillId;
    TRentSavedCallback OnSaved;
    bool EditMode = false;
    // The payment picked in the payment dialog; its Credits is the amount to collect.
    TVouchers Payment;
    bool PaymentPicked = false;

    void LoadRentForm();
    // Posts the row: the checks, the save in one transaction, then the board, the notices and the
    // platform. False when the row was not saved (the reason is shown).
    bool Save();
    void CancelEdit();

    // The stay being entered, rounded as the hotel rounds totals.
    db::Currency RoundedStayAmount() const;
    // The guest's, the bill's and the insurance balances again, after a voucher the form opened.
    void RefreshBalances();

private:
    void openDataSets();
    void newRecord();
    void fieldChange(std::string_view field);
    void calcFields();
    void showRow();
    void showDateInLabels();
    void updateButtons();
    void pickDateIn(bool hijri);
    void pickGuest();
    void newGuest();
    void payClick();
    void afterSave(const TRentSaveResult& r, const TRentRow& row);
    db::Currency billDues() const;
    // What the row's rates are priced by: its percents and the hotel's basis.
    TStayPricing rowPricing() const;

    bool fieldGuard_ = false;
    bool defaultsGuard_ = false;
    bool costGuard_ = false;
    db::Currency oldCustId_;
};

// Opens the form on the unit: a new check-in when BillId is 0, else the stay row (BillId, RowId).
// Needs the screen right "Rent_Edit" ("Add" for a new rent, "Edit" for a stay row).
void OpenRentEdit(int RowId, const std::string& UnitId, db::Currency BillId, TRentSavedCallback OnSaved);

// The unit and guest information of a board tile (TfrxentInfo, screen key "RentInfo").
void RegisterRentForms();
