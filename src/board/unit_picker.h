#pragma once

// The unit picker TSelectUnit: one unit of the session's hotel chosen from a drop-down list whose
// items read "<unit id>: <unit type name>". Callers narrow the list with a condition of their own
// (program text, never typed by the user) and read the choice in their callback:
//
//     std::string unit;
//     OpenSelectUnit(
//         [this](TSelectUnit& f, int r) { if (r == web::mrOk) useUnit(f.UnitId); },
//         false, " Units.Status_id= 1", unit);
//
// The dialog has no screen key and checks no right; nothing is shown, and the callback never runs,
// while nobody is logged in.

#include <functional>
#include <string>
#include <string_view>

#include "platform/db/variant.h"
#include "platform/web/web.h"

class TSelectUnit : public web::Form {
public:
    TSelectUnit();

    web::ComboBox& cbUnits = add<web::ComboBox>("cbUnits");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Result: the chosen unit id; empty until an item is chosen and OK pressed (the list's "0" for
    // no choice is never handed on as a unit).
    std::string UnitId;

    // Fills the list with the units that pass the filter (SelectUnitFilter); a failed query shows its
    // error in a box and leaves what was filled.
    void FillUnits(bool OnlyStatus2, std::string_view Filter);
    // The chosen item's unit id (empty when none is chosen) becomes the result; closes with mrOk.
    void btnOkClick();
};

// The where clause of the list, the session's hotel given as "?" twice: the caller's filter, the
// state-2 condition when OnlyStatus2, then the hotel conditions, joined by " And ".
std::string SelectUnitFilter(bool OnlyStatus2, std::string_view Filter);
// The list's query: the units joined to their types, " where " and the filter.
std::string SelectUnitSql(bool OnlyStatus2, std::string_view Filter);

using TSelectUnitCallback = std::function<void(TSelectUnit& form, int result)>;
// Clears UnitId, fills the session's picker with the units that pass and shows it modally; the
// choice reaches the caller only through OnPicked (form.UnitId when the result is mrOk).
void OpenSelectUnit(TSelectUnitCallback OnPicked, bool OnlyStatus2, std::string_view Filter, std::string& UnitId);
