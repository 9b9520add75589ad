#pragma once

// The unit editor TUniTuniEdit ("  Unit details", screen key "Unit_Edit"): one rentable unit of the
// session's hotel in a dialog, opened by the room board on a unit with the board's tile refresh as
// its callback. The rules on unit numbers, rates and telephone extensions at the end of this file
// are shared with the units list.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/web.h"
#include "session/guarded_data.h"
#include "shell/master_data.h"

class TUniMainModule;

// The caller's callback; it gets the saved unit number (a text).
using TUnitEditCallback = std::function<void(const db::Variant& UnitId)>;

class TUniTuniEdit : public web::Form {
public:
    TUniTuniEdit();

    web::Panel& PTop = add<web::Panel>("PTop");
    web::Edit& xUnitId = PTop.add<web::Edit>("xUnitId");
    web::Label& lblTypeCap = PTop.add<web::Label>("lblTypeCap");
    web::Button& btnType = PTop.add<web::Button>("btnType");
    web::Label& lblType = PTop.add<web::Label>("lblType");
    web::Image& imgIcon = PTop.add<web::Image>("imgIcon");
    web::Edit& xPhoneExt = add<web::Edit>("xPhoneExt");
    web::GroupBox& gbRates = add<web::GroupBox>("gbRates");
    struct PeriodRow {
        web::CheckBox* Use = nullptr;
        web::NumberEdit* Rate = nullptr;
        web::NumberEdit* RMax = nullptr;
        const char* Suffix = "";
    };
    std::vector<PeriodRow> Periods;
    web::Panel& PPlace = add<web::Panel>("PPlace");
    web::NumberEdit& xBuildNo = PPlace.add<web::NumberEdit>("xBuildNo");
    web::NumberEdit& xFloorNo = PPlace.add<web::NumberEdit>("xFloorNo");
    web::NumberEdit& xCapacity = PPlace.add<web::NumberEdit>("xCapacity");
    web::NumberEdit& xCapacityMax = PPlace.add<web::NumberEdit>("xCapacityMax");
    web::Memo& xRemarks = add<web::Memo>("xRemarks");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    Tx60ADODataSet dsUnit;

    // Loads the unit (an empty number: a new unit of the type). False when the unit is not found.
    bool LoadUnit(const std::string& UnitId, int UnitType, TUnitEditCallback callback);
    void btnTypeClick();

    bool IsNewUnit() const { return newUnit_; }
    const std::string& RememberedUnitId() const { return remembered_; }

private:
    void showUnit();
    void showPeriods();
    void showType();
    void typeChanged();
    void checkBeforePost();
    void afterSave();

    TUnitEditCallback callback_;
    std::string remembered_;
    bool newUnit_ = false;
    bool filling_ = false;
};

// Opens the editor on the unit of the session's hotel when the user may open "Unit_Edit"; an empty
// number makes a new unit of the type. After every save the callback gets the saved number.
void OpenUnitEdit(const std::string& UnitId, int UnitType, TUnitEditCallback callback);

// ---- Rules shared with the units list -------------------------------------------------------------

// The unit number as kept: only ".", "0" to "9" and "A" to "Z" of the typed text.
std::string ReduceUnitNumber(std::string_view typed);
// The extensions as kept: digits and blanks only, a pair of blanks made one, trimmed.
std::string CleanPhoneExt(std::string_view typed);
// For each period named ("day", "week"...): a rate of 0 or less becomes 0; when the period is allowed
// and its rate rounded to a whole number (halves to even) exceeds its maximum, the save is refused
// with "Incorrect rate amount.".
void CheckUnitRates(web::DataSet& ds, std::initializer_list<const char*> periods);
// Refuses an extension that another unit of the hotel holds ("The extension (@) already registered
// for another unit.") or holds inside a longer number ("The extension (@) is part of existing
// extension."). Units whose numbers are listed are not "another unit". Extension 0 means none.
void CheckPhoneExt(TUniMainModule& m, std::string_view phoneExt, const std::vector<std::string>& ownNumbers);
// The unit takes the type's periods (Use_day, Use_week, Use_month), rates and maxima of the periods
// named, and its capacities; nothing when the type does not exist.
void TakeUnitTypeDefaults(TUniMainModule& m, web::DataSet& ds, int unitType,
                          std::initializer_list<const char*> ratePeriods);
// The type's name in the session's language; empty for no type.
std::string UnitTypeName(TUniMainModule& m, int unitType);
// The type's icon number (1 when it has none); 0 when the type does not exist.
int UnitTypeIcon(TUniMainModule& m, int unitType);

// Texts of the unit forms.
extern const TLangText kUnitExtTaken;
extern const TLangText kUnitBadNumber;
extern const TLangText kUnitDuplicate;
extern const TLangText kUnitBadRate;
extern const TLangText kUnitBadType;
extern const TLangText kUnitExtPart;
