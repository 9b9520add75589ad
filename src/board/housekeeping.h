#pragma once

// The housekeeping manager THouseKeepingManager ("House Keeping Manager", screen key
// "House_Keeping_Manager"): the hotel's units with their cleaning status, a target status chosen per
// unit or for every listed unit, and a Save that writes each changed unit's cleaning status (and the
// occupancy status that follows from it), logs it in CleanTrans_Details and refreshes its tile.

#include <string>

#include "platform/web/web.h"

class THouseKeepingManager : public web::Form {
public:
    THouseKeepingManager();

    web::Panel& PFilter = add<web::Panel>("PFilter");
    web::Edit& xBuild_no = PFilter.add<web::Edit>("xBuild_no");
    web::Edit& xFloorNo = PFilter.add<web::Edit>("xFloorNo");
    web::Edit& XUnit_ID = PFilter.add<web::Edit>("XUnit_ID");
    web::ComboBox& DLUnitType = PFilter.add<web::ComboBox>("DLUnitType");
    web::ComboBox& dlUnitStatus = PFilter.add<web::ComboBox>("dlUnitStatus");
    web::ComboBox& dlCleanStatus = PFilter.add<web::ComboBox>("dlCleanStatus");
    web::Button& btnSearch = PFilter.add<web::Button>("btnSearch");
    web::Button& btnCancel = PFilter.add<web::Button>("btnCancel");
    web::Grid& G2 = add<web::Grid>("G2");
    web::Panel& PBulk = add<web::Panel>("PBulk");
    web::ComboBox& DLRSourceCleanType = PBulk.add<web::ComboBox>("DLRSourceCleanType");
    web::ComboBox& DlRToCleanType = PBulk.add<web::ComboBox>("DlRToCleanType");
    web::Button& btnApply = PBulk.add<web::Button>("btnApply");
    web::Label& lblHint = PBulk.add<web::Label>("lblHint");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Label& DateName = PBottom.add<web::Label>("DateName");
    web::ProgressBar& prog1 = PBottom.add<web::ProgressBar>("prog1");
    web::Button& x11IconButton1 = PBottom.add<web::Button>("x11IconButton1");
    web::Button& btnClose = PBottom.add<web::Button>("btnClose");

    // The working list: the found units with their target ToClean_type (0: left as it is).
    web::DataSet CDS;

    // Fills the boxes (making the hotel's three cleaning statuses when it has none) and clears.
    void Prepare();
    void Search();
    void Clear();
    void Apply();
    void Save();
    // Close and the close box: targets chosen and not yet saved are asked about first.
    void CloseAsking();

protected:
    void closeRequested() override { CloseAsking(); }

private:
    struct CleanStatus {
        int Id;
        std::string NameA, NameE;
    };
    std::vector<CleanStatus> statuses_;
    bool rebuilding_ = false;

    bool hasUnsavedTargets();
    void loadStatuses();
    void stampRow();
    void fillTargetNames();
};

// Opens the housekeeping manager when the user may open "House_Keeping_Manager".
void OpenHouseKeepingManager();

// The occupancy status a unit of occupancy status `status` takes with the cleaning target `target`.
int HouseKeepingUnitStatus(int status, int target);

// The cleaning status "Dirty" of the hotel's three (1 clean, 2 preparing, 3 dirty).
inline constexpr int kCleanStatusDirty = 3;

// Connects the main menu's housekeeping item; called once at program start.
void RegisterHouseKeeping();
