#include "reservations/reservation_forms.h"

#include "board/master_layout.h"
#include "reservations/res_edit.h"
#include "shell/main_menu.h"

void RegisterReservationForms() {
    SetUnitMenuAction("opBook", [](TVireltanUnit& tile, db::Currency) {
        OpenResEdit(tile.Data.UnitId, [](const db::Variant& unit) { BoardUpdateUnit(unit.toString()); }, {});
    });
}
