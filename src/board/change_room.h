#pragma once

// The change of room TChangeRoom ("  Change room", screen key "Change_Room"): moves the guest of an
// open stay row to another free unit without closing the bill. The upper panel shows the stay being
// left, closed at the present moment; the lower one builds the new stay row on the chosen unit. The
// rules and the move itself live in change_room_save.h; this form shows the rows, runs the rules as
// the operator leaves each box and asks for the confirmation.

#include <functional>
#include <set>
#include <string>

#include "board/change_room_save.h"
#include "foundation/msg_holder.h"
#include "platform/db/variant.h"
#include "platform/web/web.h"

using TChangeRoomCallback = std::function<void(const db::Variant& unitId)>;

class TChangeRoom : public web::Form {
public:
    TChangeRoom();

    // The stay being left.
    web::GroupBox& gbCurrent = add<web::GroupBox>("gbCurrent");
    web::Panel& PCur1 = gbCurrent.add<web::Panel>("PCur1");
    web::Image& Img1 = PCur1.add<web::Image>("Img1");
    web::Edit& xBill_id = PCur1.add<web::Edit>("xBill_id");
    web::Edit& xCustName = PCur1.add<web::Edit>("xCustName");
    web::Edit& xUnit_id = PCur1.add<web::Edit>("xUnit_id");
    web::Edit& xUnitType = PCur1.add<web::Edit>("xUnitType");
    web::Panel& PCur2 = gbCurrent.add<web::Panel>("PCur2");
    web::Edit& xRate_Type = PCur2.add<web::Edit>("xRate_Type");
    web::Edit& xFreq = PCur2.add<web::Edit>("xFreq");
    web::Edit& xRate = PCur2.add<web::Edit>("xRate");
    web::Edit& xRate_Extra_Day = PCur2.add<web::Edit>("xRate_Extra_Day");
    web::Panel& PCur3 = gbCurrent.add<web::Panel>("PCur3");
    web::Edit& xDate_in = PCur3.add<web::Edit>("xDate_in");
    web::Edit& xTime_in = PCur3.add<web::Edit>("xTime_in");
    web::Edit& xDate_out = PCur3.add<web::Edit>("xDate_out");
    web::Edit& xTime_out = PCur3.add<web::Edit>("xTime_out");
    web::Edit& lActual = PCur3.add<web::Edit>("lActual");
    web::Edit& lCost1 = PCur3.add<web::Edit>("lCost1");
    web::Panel& PCur4 = gbCurrent.add<web::Panel>("PCur4");
    web::CheckBox& chCalc_last_Day = PCur4.add<web::CheckBox>("chCalc_last_Day");
    web::Edit& xCalc_Last_Day_Amount = PCur4.add<web::Edit>("xCalc_Last_Day_Amount");

    // The new stay.
    web::GroupBox& gbNew = add<web::GroupBox>("gbNew");
    web::Panel& PNew1 = gbNew.add<web::Panel>("PNew1");
    web::Image& Img2 = PNew1.add<web::Image>("Img2");
    web::ComboBox& xUnitID2 = PNew1.add<web::ComboBox>("xUnitID2");
    web::Button& btnPickUnit = PNew1.add<web::Button>("btnPickUnit");
    web::CheckBox& ChChangeAllSuite = PNew1.add<web::CheckBox>("ChChangeAllSuite");
    web::Edit& xUnitType2 = PNew1.add<web::Edit>("xUnitType2");
    web::Panel& PNew2 = gbNew.add<web::Panel>("PNew2");
    web::ComboBox& xRate_Type2 = PNew2.add<web::ComboBox>("xRate_Type2");
    web::Edit& xFreq2 = PNew2.add<web::Edit>("xFreq2");
    // The new row's rates as the prices the hotel types (with their taxes where its prices include them).
    web::NumberEdit& xRate2 = PNew2.add<web::NumberEdit>("xRate2");
    web::NumberEdit& xRate_Extra_Day2 = PNew2.add<web::NumberEdit>("xRate_Extra_Day2");
    web::Panel& PNew3 = gbNew.add<web::Panel>("PNew3");
    web::Edit& xDate_in2 = PNew3.add<web::Edit>("xDate_in2");
    web::Edit& xTime_in2 = PNew3.add<web::Edit>("xTime_in2");
    web::Edit& xDate_out2 = PNew3.add<web::Edit>("xDate_out2");
    web::Edit& xTime_out2 = PNew3.add<web::Edit>("xTime_out2");
    web::Edit& lCost2 = PNew3.add<web::Edit>("lCost2");
    web::Panel& PNew4 = gbNew.add<web::Panel>("PNew4");
    web::CheckBox& chCalc_First_Day = PNew4.add<web::CheckBox>("chCalc_First_Day");
    web::Edit& xCalc_First_Day_Amount = PNew4.add<web::Edit>("xCalc_First_Day_Amount");

    web::Panel& Buttons = add<web::Panel>("Buttons");
    web::Button& btnOk = Buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = Buttons.add<web::Button>("btnCancel");

    Tx60MsgHolder Fx;

    // Opener's state.
    db::Currency BillId;
    int RowId = 0;
    TChangeRoomCallback OnUpdate;

    TRoomChangeCurrent Current;
    TRoomChangeNew New;

    // Reads the stay, prices it up to now and sets the new row's defaults.
    void LoadChangeRoom();
    // The unit box left: the unit is taken (a refusal is shown unless silent).
    void UnitExit(bool silent);
    void FreqExit();
    // The rate boxes left: a price typed becomes the new row's rate; a box showing the row's price
    // leaves its rate as it is.
    void RateExit();
    void ExtraDayExit();
    void FillUnits(bool suites);
    // Ok: the checks, the confirmation, the move, then the board, the money and the notices.
    void OkClick();

private:
    // Leaves out of a unit list the units that reservations or rents fill during the new stay.
    void dropTakenUnits(web::ComboBox& units) const;
    std::set<std::string> takenUnits_;
    void showCurrent();
    void showNew();
    // What the box holds into the new row, without showing it again.
    void takeFreq();
    void takeRate();
    void takeExtraDay();
    std::string chosenUnitText() const;
};

// Needs the screen right "Change_Room" ("Open"); shows the form on the stay row (BillId, RowId).
void OpenChangeRoom(int RowId, TChangeRoomCallback OnUpdate, db::Currency BillId);

// Connects the board's unit-menu item "Change Room".
void RegisterChangeRoom();
