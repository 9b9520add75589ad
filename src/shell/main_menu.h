#pragma once

// The main page's menus and what their items do, and the operations through which forms of every
// part of the program reach the room board.
//
// Menus. BuildMainMenu() fills the drop-down menus of the page (pmSetupdata, pmTransactions,
// pmSystemcontrol) from one table in main_menu.cpp: every item with its name, captions and what it
// opens. TMainForm::MenueClick() hands every click to MainMenuClick() first. An item whose form is
// not part of this build stays visible and, when clicked, only says so in the status line; a form
// that lands later fills its item in:
//
//   - a form of this folder (src/shell) puts its opener into the item's row of the table;
//   - a form of a folder built after this one (cash, board, reservations...) cannot be named here,
//     so its folder registers the opener at program start, before any session runs:
//         SetMenuOpener("mCashDeposit", [] { OpenCashDeposit(0); });
//         SetMenuBillOpener("mVoucherFromCustomer", [](db::Currency bill) { OpenVoucherCollect(..., bill); });
//     A name that is not in the table, or an opener of the wrong kind, is refused (std::logic_error).
//
// Openers check the user's permission for their screen and "Open" themselves; the dispatcher only
// refuses everything before a login.
//
// Room board. The board frame (built by the maker registered with TMainForm::SetBoardMaker) derives
// from TRoomBoard and its tiles from TBoardTile. The Board... functions work on the session's main
// page: when the page has no board yet they build one (TMainForm::CreateBoard without Recalc) and
// do not carry out the operation, so a caller that finds nothing gets a freshly computed board
// instead. Errors inside the board never reach the caller: finding gives null, tile refreshes are
// swallowed, the other operations rebuild the board.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/currency.h"
#include "platform/web/web.h"

class TMainForm;

// ---- Room board ------------------------------------------------------------------------------------

// One unit of the board, as the page's operations see it.
class TBoardTile {
public:
    virtual ~TBoardTile() = default;
    virtual std::string UnitId() const = 0;
    // The bills of the unit's open rents, one per rent, in the tile's order.
    virtual std::vector<db::Currency> RentBills() const = 0;
    // Lets the user pick one of the open rents' bills in a modal picker; `picked` runs after an OK
    // with the picked bill (0 when none was picked) and never after a cancel.
    virtual void PickUnitInvoice(std::function<void(db::Currency bill)> picked) = 0;
    // The rent entry of a bill in the tile's order; -1 when the tile has none.
    int IndexOfBill(db::Currency bill) const;
    // A form that changed a bill's figures without changing its unit re-totals the bill's entry
    // from the database and stores the tile again.
    virtual void CalcRentTotals(int entry) = 0;
    virtual void SaveUnitInfo() = 0;
};

// The room board frame.
class TRoomBoard : public web::Frame {
public:
    virtual TBoardTile* FindBill(std::int64_t BillId) = 0;
    virtual TBoardTile* FindUnit(std::string_view UnitId) = 0;
    virtual TBoardTile* SelectedTile() = 0;
    virtual void SelectTile(TBoardTile& tile) = 0;
    // Recomputes one unit's tile.
    virtual void UpdateUnit(std::string_view UnitId) = 0;
    // Recomputes every tile; KeepTiles keeps the tiles and only refreshes their state.
    virtual void RecalcAllUnits(bool KeepTiles) = 0;
    virtual void AddOrUpdateUnit(std::string_view UnitId) = 0;
    virtual void DeleteUnit(std::string_view UnitId, bool Ask, bool FromDb) = 0;
    // Mode 0: by unit number, 1: by unit type.
    virtual void ArrangeUnits(int Mode) = 0;
    // Tiles in the order of an ORDER BY text of the program's own, a new row where the named
    // column changes.
    virtual void Arrangbydb(std::string_view OrderClause, bool BreakOnBuild, bool BreakOnFloor, bool BreakOnStatus,
                            bool BreakOnType) = 0;
    // The desktop lock was switched: tiles may or may no longer be dragged.
    virtual void DesktopLockChanged(bool Locked) = 0;
};

// The tile of a rented unit one of whose rents is on the bill; null when not found, on an error or
// when the board had to be built.
TBoardTile* BoardFindBill(std::int64_t BillId);
// The unit's tile; null when not found, on an error or when the board had to be built.
TBoardTile* BoardFindUnit(std::string_view UnitId);
// The board's selected tile; null when none, on an error or when the board had to be built.
TBoardTile* BoardSelectedTile();
void BoardSelectTile(TBoardTile& tile);
// Recomputes the unit's tile.
void BoardUpdateUnit(std::string_view UnitId);
// Recomputes the tile of the unit a stay (bill and row) was in, open or closed: a form that finds
// the stay another desk closed since the board was drawn brings the tile up to date.
void BoardUpdateUnitOfStay(db::Currency BillId, int RowId);
// Recomputes every tile.
void BoardRecalcAll(bool KeepTiles);
void BoardAddOrUpdateUnit(std::string_view UnitId);
void BoardDeleteUnit(std::string_view UnitId, bool Ask, bool FromDb);
void BoardArrangeUnits(int Mode);
void BoardArrangeByQuery(std::string_view OrderClause, bool BreakOnBuild, bool BreakOnFloor, bool BreakOnStatus,
                         bool BreakOnType);

// The bill a voucher of the tile is for: 0 for no tile, a tile without open rents or whose first
// rent has no bill; that bill when the unit has exactly one open rent; -1 when it has several.
db::Currency TileBillId(const TBoardTile* tile);

// ---- Menus -----------------------------------------------------------------------------------------

using TMenuOpener = std::function<void()>;
// The voucher items' openers get the bill of the selected unit (0: none selected).
using TMenuBillOpener = std::function<void(db::Currency bill)>;

// One row of the menu table.
struct TMainMenuItem {
    // The menu the item is in (pmSetupdata, pmTransactions, pmSystemcontrol), the name of the item
    // whose sub-menu it is in, or "" for a control the page itself holds (a tool-bar button).
    const char* Parent;
    const char* Name;
    const char* English;
    const char* Arabic;  // "": the English caption in both languages
    // The design's name of what it opens or does ("OpenCashDeposit"); "" for a sub-menu.
    const char* Action;
};

// Every item of the three menus and every tool-bar control the menu table serves, in menu order;
// the form catalogue's item (web/catalogue.h) only while the catalogue is on.
std::vector<TMainMenuItem> MainMenuItems();

// Fills the page's drop-down menus and connects their items to the page's MenueClick. Called once
// by the page's constructor, before AttachMenus().
void BuildMainMenu(TMainForm& page);
// Adds to a menu the table's items that stand before the named one and are not there yet, so that
// the items the page makes itself ("Change Current user", "End Program") take their places in the
// menu's order. Returns the menu.
web::PopupMenu& MenuItemsBefore(web::PopupMenu& menu, std::string_view itemName);

// The dispatcher for the items of the table. True when it dealt with the click (also when it
// decided to do nothing: a disabled voucher item, an insurance item while the insurance cash book
// is off); false for a control that is not in the table or whose opener is not in this build,
// which the page then reports as not available.
bool MainMenuClick(TMainForm& page, web::Control& sender);

// True when the item's opener is there (built here or registered).
bool MenuItemAvailable(std::string_view itemName);

// Registration of openers of later folders; see the top of this file. An empty function takes the
// opener away again (tests).
void SetMenuOpener(std::string_view itemName, TMenuOpener opener);
void SetMenuBillOpener(std::string_view itemName, TMenuBillOpener opener);
