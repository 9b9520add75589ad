/*
 * Offers the units that pass a filter in a modal drop-down and hands the chosen id to the caller's
 * callback. OpenSelectUnit resets the picker, FillUnits runs the query built by SelectUnitSql and
 * SelectUnitFilter, and btnOkClick turns the selected item into UnitId before closing with mrOk.
 */
#include "board/unit_picker.h"

#include "platform/web/catalogue.h"
#include "session/main_module.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

TSelectUnit::TSelectUnit() {
    setCaption(web::tr("Select Unit", "اختيار وحدة"));
    setWidth(320);
    setLayout(web::Layout::Column, 10, 10);
    cbUnits.setLabel(web::tr("Unit", "الوحدة"));
    StylePickerButtons(buttons, btnOk, btnCancel);
    btnOk.onClick = [this] { btnOkClick(); };
    SetupForm(*this);
}

std::string SelectUnitFilter(bool OnlyStatus2, std::string_view Filter) {
    std::string filter(Filter);
    if (OnlyStatus2) {
        if (!filter.empty()) filter += " And ";
        filter += " (Status_id = 2)";
    }
    // And binds tighter than Or, so a caller's filter with an Or at its top level must bring its
    // own parentheses, or the hotel conditions will bind to its last branch alone.
    if (!filter.empty()) filter += " And ";
    // The hotel travels as a bound value, twice: once for the unit and once for its type.
    filter += " (Units.Hotel_ID = ?)and  (UnitTypes.Hotel_ID = ?)";
    return filter;
}

std::string SelectUnitSql(bool OnlyStatus2, std::string_view Filter) {
    return "SELECT Units.Unit_id, UnitTypes.Name_a, UnitTypes.Name_e,  UnitTypes.Name_a as UnitName_a,  "
           "UnitTypes.Name_e as UnitName_e  FROM Units INNER JOIN UnitTypes ON Units.Unit_type = UnitTypes.Unit_type "
           " where " +
           SelectUnitFilter(OnlyStatus2, Filter);
}

void TSelectUnit::FillUnits(bool OnlyStatus2, std::string_view Filter) {
    const int hotel = UniMainModule().CurrentHotelID;
    FillComboFromSqlLang(cbUnits, SelectUnitSql(OnlyStatus2, Filter), "Unit_id", "UnitName_a", "UnitName_e", false,
                         {hotel, hotel});
}

void TSelectUnit::btnOkClick() {
    const int i = cbUnits.itemIndex();
    // An index outside the list, such as -1 for no selection, gives an empty id, yet the dialog
    // still closes with mrOk, so callbacks must expect an empty UnitId.
    const bool chosen = i >= 0 && i < static_cast<int>(cbUnits.items().size());
    UnitId = chosen ? ComboSelectedCode(cbUnits) : std::string();
    close(web::mrOk);
}

void OpenSelectUnit(TSelectUnitCallback OnPicked, bool OnlyStatus2, std::string_view Filter, std::string& UnitId) {
    // Cleared ahead of the login check, so the caller holds no stale id even when nothing opens.
    UnitId.clear();
    if (!PickerSessionHasUser()) return;
    auto& f = PickerInstance<TSelectUnit>();
    f.UnitId.clear();
    f.cbUnits.setItemIndex(-1);
    f.FillUnits(OnlyStatus2, Filter);
    web::showModal(f, std::move(OnPicked));
}

namespace {
// OpenSelectUnit takes its last argument by non-const reference, which a temporary cannot bind to.
std::string catalogueUnit;
}  // namespace

VW_CATALOGUE_FORM(TSelectUnit, [] { OpenSelectUnit({}, false, " Units.Status_id= 1", catalogueUnit); });
