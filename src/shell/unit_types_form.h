#pragma once

// The unit-types editor TUnitTypesList ("Unit types", screen key "UnitTypes_List") over table
// UnitTypes of the session's hotel, and its icon picker TSelectUniTUNIImage ("Unit types icons").
//
// A type's values are the defaults its units take; Apply Prices and Apply Capacity copy the type's
// current rates or capacities onto every unit of the type in the hotel at once. Both change units,
// so they need the right "Edit" on the screen like a change of the type itself.

#include <functional>
#include <vector>

#include "platform/web/web.h"
#include "session/guarded_data.h"

class TUnitTypesList : public web::Form {
public:
    TUnitTypesList();

    web::Panel& PBody = add<web::Panel>("PBody");
    web::Grid& grdTypes = PBody.add<web::Grid>("grdTypes");
    web::Panel& PDetail = PBody.add<web::Panel>("PDetail");
    web::Panel& PNames = PDetail.add<web::Panel>("PNames");
    web::Edit& xUnitType = PNames.add<web::Edit>("xUnitType");
    web::Edit& xNameA = PNames.add<web::Edit>("xNameA");
    web::Edit& xNameE = PNames.add<web::Edit>("xNameE");
    web::GroupBox& gbRates = PDetail.add<web::GroupBox>("gbRates");
    // One row per period: the Allow box, then "Rate start :" and "To :".
    struct PeriodRow {
        web::Panel* Row = nullptr;
        web::CheckBox* Use = nullptr;
        web::NumberEdit* Rate = nullptr;
        web::NumberEdit* RMax = nullptr;
        const char* Suffix = "";  // "day", "week", "month", "annual"
    };
    std::vector<PeriodRow> Periods;
    web::Panel& PCapacity = PDetail.add<web::Panel>("PCapacity");
    web::NumberEdit& xCapacityMin = PCapacity.add<web::NumberEdit>("xCapacityMin");
    web::NumberEdit& xCapacityMax = PCapacity.add<web::NumberEdit>("xCapacityMax");
    web::Panel& PIcon = PCapacity.add<web::Panel>("PIcon");
    web::Image& imgIcon = PIcon.add<web::Image>("imgIcon");
    web::Button& btnImage = PIcon.add<web::Button>("btnImage");
    web::Panel& PRoomType = PDetail.add<web::Panel>("PRoomType");
    web::Label& lblRoomTypeCap = PRoomType.add<web::Label>("lblRoomTypeCap");
    web::Button& btnRoomType = PRoomType.add<web::Button>("btnRoomType");
    web::Label& lblRoomType = PRoomType.add<web::Label>("lblRoomType");
    web::Panel& PApply = PRoomType.add<web::Panel>("PApply");
    web::Button& btnApplyPrices = PApply.add<web::Button>("btnApplyPrices");
    web::Button& btnCapacity = PApply.add<web::Button>("btnCapacity");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnAdd = buttons.add<web::Button>("btnAdd");
    web::Button& btnDelete = buttons.add<web::Button>("btnDelete");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnExit = buttons.add<web::Button>("btnExit");

    Tx60ADODataSet dsTypes;

    void LoadTypes();
    void btnDeleteClick();
    void btnImageClick();
    void btnRoomTypeClick();
    void btnApplyPricesClick();
    void btnCapacityClick();

private:
    void showRow();
    void showPeriods();
    void showIcon();
    void showRoomType();
};

// The icon picker: every "Room_NN.ico" of files/Graphics/Rent/, eight to a row; a click marks an
// icon and makes it the pick.
class TSelectUniTUNIImage : public web::Form {
public:
    TSelectUniTUNIImage();

    web::Panel& PIcons = add<web::Panel>("PIcons");
    web::Panel& imgMarker = PIcons.add<web::Panel>("imgMarker");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Places the icons and puts the marker on the current one (0: on the eighth cell of the first row).
    void Load(int current);
    void Pick(int number);

    int Picked = 0;
    std::vector<web::Image*> Icons;
};

// Shows the icon picker modally; the callback gets the modal result and the picked number (0 when
// nothing was clicked).
void PickUnitTypeIcon(std::function<void(int result, int picked)> callback, int current);

// Opens the unit-types editor when the user may open "UnitTypes_List".
void OpenUnitTypesList();
