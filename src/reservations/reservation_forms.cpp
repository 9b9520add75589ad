/*
 * Ties the unit tiles' actions and the main menu's entries to the reservation screens by their
 * string keys; RegisterReservationForms has to run before those keys can open anything.
 */
#include "reservations/reservation_forms.h"

#include "board/master_layout.h"
#include "reservations/group_res_form.h"
#include "reservations/res_edit.h"
#include "reservations/res_list.h"
#include "reservations/res_search.h"
#include "shell/main_menu.h"

void RegisterReservationForms() {
    SetUnitMenuAction("opBook", [](TVireltanUnit& tile, db::Currency) {
        // The callback redraws the tile of the unit it is given; the empty number stands for a new
        // reservation.
        OpenResEdit(tile.Data.UnitId, [](const db::Variant& unit) { BoardUpdateUnit(unit.toString()); }, {});
    });
    auto refreshTile = [](const db::Variant& unit) { BoardUpdateUnit(unit.toString()); };
    SetUnitMenuAction("opReservations", [refreshTile](TVireltanUnit& tile, db::Currency) {
        OpenListReservations(tile.Data.UnitId, refreshTile);
    });
    SetMenuOpener("mReservations", [] { OpenListReservations("", {}); });
    SetMenuOpener("mSearchReservations", [] { OpenSearchReservation(); });
    SetMenuOpener("mReservationGroups", [] { OpenResGroup(); });
    SetMenuOpener("mAllHotelsGroupReservations", [] { OpenResGroupAllHotels(); });
}
