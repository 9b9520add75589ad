#pragma once

// The reservation form TResEdit ("  Reservation"): books one unit for one guest over a period, or
// edits a booked one. The same form serves the over-booking (backup) reservations under the screen
// key "Res_Backup_Edit" over BackupReservations. The rules and the save live in res_save.h; the form
// shows the row, runs the rules while the operator types, asks the conflict question and follows a
// save with the deposit voucher, the notices and the tourism platform.

#include <functional>
#include <string>

#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/db/variant.h"
#include "platform/web/web.h"
#include "reservations/res_save.h"
#include "session/guarded_data.h"

// The callback gets the saved row's unit id after every save.
using TResSavedCallback = std::function<void(const db::Variant& unitId)>;

class TResEdit : public web::Form {
public:
    TResEdit();

    web::Panel& ToolBar = add<web::Panel>("ToolBar");
    web::Button& btnSave = ToolBar.add<web::Button>("btnSave");
    web::Button& btnCancel = ToolBar.add<web::Button>("btnCancel");
    web::Button& btnClose = ToolBar.add<web::Button>("btnClose");

    // The booking and the unit.
    web::GroupBox& gbBooking = add<web::GroupBox>("gbBooking");
    web::Panel& PHead = gbBooking.add<web::Panel>("PHead");
    web::Edit& xTrans_id = PHead.add<web::Edit>("xTrans_id");
    web::Edit& xTrans_date = PHead.add<web::Edit>("xTrans_date");
    web::Edit& xTrans_dateH = PHead.add<web::Edit>("xTrans_dateH");
    web::TimeEdit& xTrans_time = PHead.add<web::TimeEdit>("xTrans_time");
    web::Edit& xMain_Trans_id = PHead.add<web::Edit>("xMain_Trans_id");
    web::Panel& PUnit = gbBooking.add<web::Panel>("PUnit");
    web::Image& imgUnitType = PUnit.add<web::Image>("imgUnitType");
    web::Edit& xUnit_id = PUnit.add<web::Edit>("xUnit_id");
    web::Edit& xUnitType = PUnit.add<web::Edit>("xUnitType");

    // The period and its price.
    web::GroupBox& gbStay = add<web::GroupBox>("gbStay");
    web::Panel& PRate = gbStay.add<web::Panel>("PRate");
    web::LookupCombo& cbRate_Type = PRate.add<web::LookupCombo>("cbRate_Type");
    web::NumberEdit& xFreq = PRate.add<web::NumberEdit>("xFreq");
    web::NumberEdit& xRate = PRate.add<web::NumberEdit>("xRate");
    web::NumberEdit& xCost = PRate.add<web::NumberEdit>("xCost");
    web::Panel& PIn = gbStay.add<web::Panel>("PIn");
    web::Label& lblDateInCap = PIn.add<web::Label>("lblDateInCap");
    web::Label& lblDateIn = PIn.add<web::Label>("lblDateIn");
    web::Button& btnDateIn = PIn.add<web::Button>("btnDateIn");
    web::Label& lblDateInH = PIn.add<web::Label>("lblDateInH");
    web::Button& btnDateInH = PIn.add<web::Button>("btnDateInH");
    web::Panel& POut = gbStay.add<web::Panel>("POut");
    web::Edit& xDate_out = POut.add<web::Edit>("xDate_out");
    web::Edit& xDate_outH = POut.add<web::Edit>("xDate_outH");
    web::NumberEdit& xRate_Extra_day = POut.add<web::NumberEdit>("xRate_Extra_day");
    web::NumberEdit& xRate_Decreased_day = POut.add<web::NumberEdit>("xRate_Decreased_day");

    // The guest and the deposit.
    web::GroupBox& gbGuest = add<web::GroupBox>("gbGuest");
    web::Panel& PGuest = gbGuest.add<web::Panel>("PGuest");
    web::Button& btnCust = PGuest.add<web::Button>("btnCust");
    web::NumberEdit& xCust_id = PGuest.add<web::NumberEdit>("xCust_id");
    web::Label& lblCustName = PGuest.add<web::Label>("lblCustName");
    web::Button& btnCustEdit = PGuest.add<web::Button>("btnCustEdit");
    web::Button& btnCustNew = PGuest.add<web::Button>("btnCustNew");
    web::Panel& PMoney = gbGuest.add<web::Panel>("PMoney");
    web::NumberEdit& xCredits = PMoney.add<web::NumberEdit>("xCredits");
    web::Edit& xVoucher_id = PMoney.add<web::Edit>("xVoucher_id");
    web::Edit& xCustBalance = PMoney.add<web::Edit>("xCustBalance");
    web::Panel& PPersons = gbGuest.add<web::Panel>("PPersons");
    web::NumberEdit& xRequiredCapacity = PPersons.add<web::NumberEdit>("xRequiredCapacity");
    web::NumberEdit& xSCTH_totalAdults = PPersons.add<web::NumberEdit>("xSCTH_totalAdults");
    web::NumberEdit& xSCTH_TotalChildren = PPersons.add<web::NumberEdit>("xSCTH_TotalChildren");

    Tx60ADODataSet db;
    web::DataSet dbRateTypes;
    Tx60MsgHolder Fx;

    // Where the form works: the live table under "Res_Edit", the backup table under
    // "Res_Backup_Edit".
    TResTable Table = TResTable::Live;
    std::string ScreenKey = "Res_Edit";

    // Opener's state. TransId is 0 for a new reservation until its first save.
    TResSavedCallback Callback;
    db::Currency TransId;
    std::string UnitId;

    void LoadResForm();
    // The checks, the conflict question, the save and the after-save steps; false when nothing was
    // saved (the reason is shown).
    bool Save();
    void CancelEdit();

private:
    void newRecord();
    void fieldChange(std::string_view field);
    void showRow();
    void showCalculated();
    void RefreshDateLabels();
    void RefreshButtons();
    void pickDateIn(bool hijri);
    void pickGuest();
    void newGuest();
    void afterSave(const TResRow& saved, bool voucherDue);

    bool initialising_ = false;
    bool ruleGuard_ = false;
};

// A reservation of the unit: TransId 0 opens a new one, otherwise the reservation to edit.
void OpenResEdit(const std::string& UnitId, TResSavedCallback Callback, db::Currency TransId);
// The same form over the backup (over-booking) reservations.
void OpenResBackupEdit(const std::string& UnitId, TResSavedCallback Callback, db::Currency TransId);
