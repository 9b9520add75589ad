/*
 * Connects the check-out screens to the main menu and to the menu of a unit's tile on the board.
 * Both tile actions receive a tile and a bill and can end in openCheckOutOf, the second only after
 * a question whose answer arrives through a callback. Once the stay is closed, the form hands back
 * the unit id and the board updates that unit.
 */
#include "checkout/checkout_forms.h"

#include "board/master_layout.h"
#include "checkout/ask_checkout.h"
#include "checkout/checkout_form.h"
#include "checkout/checkout_lists.h"
#include "checkout/group_checkout.h"
#include "checkout/invoice_list.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

void openCheckOutOf(TVireltanUnit& tile, db::Currency bill) {
    const int entry = tile.IndexOfBill(bill);
    if (entry < 0) return;
    const int row = tile.Data.Rents[static_cast<std::size_t>(entry)].RowId;
    OpenCheckOut(row, bill, [](const db::Variant& unit) { BoardUpdateUnit(unit.toString()); });
}

}  // namespace

void RegisterCheckOutForms() {
    RegisterCheckedOutLists();
    RegisterInvoiceList();
    RegisterGroupCheckout();
    SetUnitMenuAction("opCheckOut", openCheckOutOf);
    SetUnitMenuAction("AskCheckOutOrExtend", [](TVireltanUnit& tile, db::Currency bill) {
        const int entry = tile.IndexOfBill(bill);
        if (entry < 0) return;
        const bool arabic = SessionIsRTL();
        const board::TRentEntry& rent = tile.Data.Rents[static_cast<std::size_t>(entry)];
        const std::string current = arabic ? rent.CustA : rent.CustE;
        const std::string booked = arabic ? tile.Data.Reservation.CustA : tile.Data.Reservation.CustE;
        // Copied out for the dialog's callback, which may run after this handler has returned,
        // when a captured reference to the tile could dangle.
        const std::string unit = tile.Data.UnitId;
        AskCheckOutOrExtend(
            [unit, bill](TAskForCkeckOutExtend& dialog, int result) {
                // Only choice 1, confirmed with OK, goes on to the check-out.
                if (result != web::mrOk || dialog.Choice != 1) return;
                // The tile may have been redrawn while the question was open.
                if (auto* t = dynamic_cast<TVireltanUnit*>(BoardFindUnit(unit))) openCheckOutOf(*t, bill);
            },
            current, booked, unit);
    });
}
