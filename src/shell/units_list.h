#pragma once

// The units list TUnitsList ("Units list", screen key "Units_List"): every rentable unit of the
// session's hotel in a grid with a panel in which units are added and edited. A unit's number is
// its key wherever a unit is named, so saving a unit under a new number renumbers it: the Units row
// and every row that names the old number move to the new one in one transaction, and the board's
// cached rows of the old number go.

#include <string>

#include "platform/db/connection.h"
#include "platform/web/web.h"
#include "session/guarded_data.h"

class TUnitsList : public web::Form {
public:
    TUnitsList();

    web::Panel& PBody = add<web::Panel>("PBody");
    web::Grid& grdUnits = PBody.add<web::Grid>("grdUnits");
    web::Panel& PDetail = PBody.add<web::Panel>("PDetail");
    web::Panel& PTop = PDetail.add<web::Panel>("PTop");
    web::Edit& xUnitId = PTop.add<web::Edit>("xUnitId");
    web::Label& lblTypeCap = PTop.add<web::Label>("lblTypeCap");
    web::Button& btnType = PTop.add<web::Button>("btnType");
    web::Label& lblType = PTop.add<web::Label>("lblType");
    web::Image& imgIcon = PTop.add<web::Image>("imgIcon");
    web::Edit& xPhoneExt = PDetail.add<web::Edit>("xPhoneExt");
    web::GroupBox& gbRates = PDetail.add<web::GroupBox>("gbRates");
    struct PeriodRow {
        web::CheckBox* Use = nullptr;
        web::NumberEdit* Rate = nullptr;
        web::NumberEdit* RMax = nullptr;
        const char* Suffix = "";
    };
    std::vector<PeriodRow> Periods;
    web::Panel& PPlace = PDetail.add<web::Panel>("PPlace");
    web::NumberEdit& xBuildNo = PPlace.add<web::NumberEdit>("xBuildNo");
    web::NumberEdit& xFloorNo = PPlace.add<web::NumberEdit>("xFloorNo");
    web::NumberEdit& xCapacity = PPlace.add<web::NumberEdit>("xCapacity");
    web::NumberEdit& xCapacityMax = PPlace.add<web::NumberEdit>("xCapacityMax");
    web::Memo& xRemarks = PDetail.add<web::Memo>("xRemarks");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnAdd = buttons.add<web::Button>("btnAdd");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnExit = buttons.add<web::Button>("btnExit");

    Tx60ADODataSet dsUnits;

    void LoadUnits();
    void btnTypeClick();

    // The number of the unit before the current edit; empty while a new unit is inserted.
    const std::string& RememberedUnitId() const { return remembered_; }

private:
    void showUnit();
    void showPeriods();
    void showType();
    void typeChanged();
    void checkBeforePost();
    void afterSave();

    std::string remembered_;
    bool filling_ = false;
};

// Opens the units list when the user may open "Units_List".
void OpenUnitsList();

// The next unit number of the hotel: the largest whole-number unit number plus one ("1" when the
// hotel has none); numbers with other characters are passed over.
std::string NextUnitNumber(db::Connection& conn, int hotelId);

// Writes a unit's row of the data set. Saving an existing unit under a new number moves, in the
// same transaction, every row of the hotel that names the old number (charts, price periods, stay
// rows, reservations, housekeeping, suites and attached units) to the new number and drops the
// board's cached rows of the old number; a refusal (the new number taken) leaves everything as it
// was and ends the handler with its text.
void SaveUnitRow(db::Connection& conn, web::DataSet& ds, web::UpdateKind kind);
