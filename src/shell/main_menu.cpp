/*
 * Keeps the main page's menus and tool-bar clicks in one table and runs board operations for the
 * rest of the program. While the page is constructed, MenuItemsBefore adds items in table order
 * around the page's own two; BuildMainMenu then adds what is left and connects the clicks. A click
 * comes back through the page to MainMenuClick, which finds the row by control name and prefers a
 * registered opener to the row's own action. The registered openers are shared by all sessions and
 * guarded by a mutex, whereas board operations work on the calling session's page and may build
 * its board first.
 */
#include "shell/main_menu.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "foundation/daily_log.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/main_module.h"
#include "session/settings.h"
#include "shell/about_box.h"
#include "shell/banks_list.h"
#include "shell/customer_list.h"
#include "shell/lists_editor.h"
#include "shell/main_form.h"
#include "shell/master_data.h"
#include "shell/renting_customers.h"
#include "shell/settings_editor.h"
#include "shell/unit_types_form.h"
#include "shell/units_list.h"
#include "shell/user_admin.h"

namespace {

// ---- The menu table --------------------------------------------------------------------------------

enum : unsigned {
    // The flags are separate bits and may be combined: an insurance voucher carries kBill |
    // kInsurance, so it is both tied to the setting and handed a bill.
    kSubmenu = 1u << 0,    // holds items; a click only opens it
    kBill = 1u << 1,       // a voucher item: its opener gets the selected unit's bill
    kInsurance = 1u << 2,  // acts only while the insurance cash book is allowed
    kPageOwn = 1u << 4,    // an item the page makes and handles itself
    kCatalogue = 1u << 5,  // made only while the form catalogue is on (--form-catalogue)
};

using PageAction = void (*)(TMainForm&);

// Declared ahead of their bodies because the table below takes their addresses.
void findUnitClick(TMainForm& page);
void setDesktopLock(TMainForm& page, bool locked);
void openFormCatalogue(TMainForm& page);

// Row order is the order of the items in a menu, and a sub-menu's row must stand before the rows
// inside it, since parentOf() needs the parent to exist already. Names must be unique, because
// rowNamed() stops at the first match.
struct MenuRow {
    TMainMenuItem Item;
    unsigned Flags;
    // What the item does when it is a form of this folder or the page's own work; null for a form
    // of a later folder (registered at start) or one not in this build.
    PageAction Open;
};

// Order clauses of "Arrange icons by"; the floor arrangement orders like the building one and
// differs only in where a new row starts.
constexpr const char* kOrderByBuilding = " order by  BuildNo,FloorNo,Unit_type,Unit_id,Status_id";
// Status_id leads, so tiles of one status come out next to each other; without that, a new row at
// each change of status would split a status over several rows.
constexpr const char* kOrderByStatus = " order by  Status_id,BuildNo,FloorNo,Unit_type,Unit_id";

// clang-format off
const MenuRow kMenu[] = {
    // Tool bar: controls of the page whose clicks the table serves.
    {{"", "btnFind", "Find", "بحث", "BoardFindUnit"}, 0, findUnitClick},
    {{"", "btnLock", "Lock", "قفل", "LockDesktop"}, 0, [](TMainForm& p) { setDesktopLock(p, true); }},
    {{"", "btnUnlock", "Unlock", "فتح القفل", "UnlockDesktop"}, 0, [](TMainForm& p) { setDesktopLock(p, false); }},
    {{"", "btCheckOut", "Check out Today", "خروج  اليوم", "OpenRep480"}, 0, nullptr},
    {{"", "btnc_Reports", "&Reports", "تقارير", "OpenRepGeneric"}, 0, nullptr},

    // "Setup data"
    {{"pmSetupdata", "mSetupList", "Setup program list", "اعداد قوائم البرنامج", "OpenSetupList"}, 0,
     [](TMainForm&) { OpenSetupList(); }},
    {{"pmSetupdata", "mBanksList", "Banks List", "قوائم البنوك", "OpenBanksList"}, 0,
     [](TMainForm&) { OpenBanksList(); }},
    {{"pmSetupdata", "mCustomers", "Customers", "قوائم النزلاء", "OpenCustList"}, 0,
     [](TMainForm&) { OpenCustList(); }},
    {{"pmSetupdata", "mUnitTypes", "Unit Types", "أنواع الوحدات", "OpenUnitTypesList"}, 0,
     [](TMainForm&) { OpenUnitTypesList(); }},
    {{"pmSetupdata", "mUnits", "Units", "بيانات الوحدات", "OpenUnitsList"}, 0,
     [](TMainForm&) { OpenUnitsList(); }},

    // "Operations"
    {{"pmTransactions", "mCashBook", "Cash book", "الصندوق", "OpenCashBook"}, 0, nullptr},
    {{"pmTransactions", "mCashTransfer", "Cash book transfer", "تحويلات الصندوق", "OpenCashTransfer"}, 0, nullptr},
    {{"pmTransactions", "mCashDeposit", "Cash deposit", "إيداع بالصندوق", "OpenCashDeposit"}, 0, nullptr},
    {{"pmTransactions", "mCashDraw", "Cash draw", "سحب من الصندوق", "OpenCashDraw"}, 0, nullptr},
    {{"pmTransactions", "mCashDrawExpenses", "Cash draw - Expenses", "سحب من الصندوق - مصروفات",
      "OpenCashDrawExpences"}, 0, nullptr},
    {{"pmTransactions", "mChequeDraw", "Cheque draw", "سند سحب شيكات", "OpenChequeDraw"}, 0, nullptr},
    {{"pmTransactions", "mCreditCardDraw", "Credit card draw", "سند سحب  بطاقات إئتمان", "OpenCreditCardDraw"}, 0,
     nullptr},
    {{"pmTransactions", "mSearchVouchers", "Search Vouchers", "بحث السندات", "OpenVouchersPreview"}, 0, nullptr},
    {{"pmTransactions", "mSearchReservations", "Search Reservations", "بحث الحجوزات", "OpenSearchReservation"}, 0,
     nullptr},
    {{"pmTransactions", "mSearchInvoices", "Search Invoices", "بحث الفواتير", "OpenListInvoices"}, 0, nullptr},
    {{"pmTransactions", "mReservations", "Reservations", "الحجوزات", "OpenListReservations"}, 0, nullptr},
    {{"pmTransactions", "mPostToAccounts", "Post records to Accounts", "ترحيل السجلات للمحاسبة", "OpenAccPost"}, 0,
     nullptr},
    {{"pmTransactions", "mReservationGroups", "Reservations  groups", "حجز مجموعات ", "OpenResGroup"}, 0, nullptr},
    {{"pmTransactions", "mRentGroups", "Rent Groups", "تاجير مجموعة", "OpenRentGroupEdit"}, 0, nullptr},
    {{"pmTransactions", "mCheckoutGroup", "Check out Group", "خروج مجموعة", "OpenCheckoutGroup"}, 0, nullptr},
    {{"pmTransactions", "mAllHotelsGroupReservations", "All hotels group reservasions", "حجز مجموعات كل الفنادق",
      "OpenResGroupAllHotels"}, 0, nullptr},
    {{"pmTransactions", "mGroupVouchers", "Group vouchers", "تسديد مجمع", "OpenGrVouchersList"}, 0, nullptr},
    // The plain voucher items act as the insurance pair does: the expense outlay has no other way in, and an
    // item that can never be used only puzzles the cashier.
    {{"pmTransactions", "mVoucherFromCustomer", "Voucher From Customer", "سند قبض عميل", "OpenVoucherCollect"},
     kBill, nullptr},
    // The paying-out voucher reads "صرف" (pay out): sharing the collecting voucher's caption would put two
    // identical items that move money in opposite directions side by side.
    {{"pmTransactions", "mVoucherToCustomer", "Voucher To Customer", "سند صرف عميل", "OpenVoucherOutlay"},
     kBill, nullptr},
    {{"pmTransactions", "mVoucherExpenseOutlay", "Voucher Expense Outlay", "سند مصروفات ", "OpenVoucherExpenceOutlay"},
     kBill, nullptr},
    {{"pmTransactions", "mInsuranceCashBook", "Insurance Cash Book", "صندوق التأمين", "OpenCashInsuranceBook"}, 0,
     nullptr},
    {{"pmTransactions", "mInsuranceCashDeposit", "Insurance Cash Deposit", "سند ايداع تأمين",
      "OpenCashInsuranceDeposit"}, kInsurance, nullptr},
    {{"pmTransactions", "mInsuranceCashDraw", "Insurance Cash  draw", "سند سحب تأمين", "OpenCashInsuranceDraw"},
     kInsurance, nullptr},
    {{"pmTransactions", "mCashInsuranceTransfer", "Cash Insurance Transfer", "تحويل مالية صندوق التأمين",
      "OpenCashInsuranceTransfer"}, 0, nullptr},
    {{"pmTransactions", "mTransferBetweenBooks", "Transfer Vouchers Between Books", "تحويلات مالية بين الصناديق",
      "OpenCashTransferBetweenBooks"}, 0, nullptr},
    {{"pmTransactions", "mInsuranceDues", "Insurace Dues", "مستحقات تأمين", "OpenListInsuranceInvoices"}, 0, nullptr},
    {{"pmTransactions", "mInsuranceVoucherFromCustomer", "Insurance Voucher From Customer", "سند قبض تأمين",
      "OpenVoucherInsurCollect"}, kBill | kInsurance, nullptr},
    {{"pmTransactions", "mInsuranceVoucherToCustomer", "Insurance Voucher To Customer", "سند صرف تأمين",
      "OpenVoucherInsurOutlay"}, kBill | kInsurance, nullptr},
    {{"pmTransactions", "mMailSmsSender", "(Mail - SMS) Sender ", "مرسل (البريد - SMS)", "OpenMailSender"}, 0,
     nullptr},
    {{"pmTransactions", "mRentingCustomers", "Renting Customers", "النزلاء المؤجرين حاليا", "OpenRentingCustomers"}, 0,
     [](TMainForm&) { OpenRentingCustomers(); }},
    {{"pmTransactions", "mPayCheckedoutDues", "Paying Checked out Dues", "سداد مستحقات النزلاء المغادرين",
      "OpenPayCheckedoutDues"}, 0, nullptr},
    {{"pmTransactions", "mHouseKeepingManagement", "House Keeping Management", "ادارة خدمة الغرف",
      "OpenHouseKeepingManager"}, 0, nullptr},
    {{"pmTransactions", "MunicipalitySender1", "Municipality  Sender", "مرسل البلدية", "OpenMunicipalitySender"}, 0,
     nullptr},
    {{"pmTransactions", "MunicipalityHistory1", "Municipality  History", "سجل البلدية", "OpenMunicipalityHistory"}, 0,
     nullptr},
    {{"pmTransactions", "SCTHHistory1", "SCTH  History", "تاريخ الارسال SCTH", "OpenScthSendHistory"}, 0, nullptr},

    // "Options"
    {{"pmSystemcontrol", "mUsersSecurity", "Users and security", "الصلاحيات", "OpenGroupSec"}, 0,
     [](TMainForm&) { OpenGroupSec(); }},
    {{"pmSystemcontrol", "mChangeCurrentUser", "Change Current user", "تغيير  المستخدم الحالى", "RestartSession"},
     kPageOwn, nullptr},
    {{"pmSystemcontrol", "mAboutProgram", "About program", "معلومات عن البرنامج", "ShowAbout"}, 0,
     [](TMainForm&) { OpenAbout(); }},
    {{"pmSystemcontrol", "mGeneralSetting", "General setting", "الإعدادات العامة", "OpenSettingsGeneral"}, 0,
     [](TMainForm&) { OpenSettingsGeneral(); }},
    {{"pmSystemcontrol", "Upgrade1", "Upgrade db", "تحديث قاعدة البيانات", "UpgradeSessionDatabase"}, 0, nullptr},
    {{"pmSystemcontrol", "mArrangeIcons", "Arrange icons by", "ترتيب الايقونات ", ""}, kSubmenu, nullptr},
    {{"mArrangeIcons", "mArrangeByUnitNo", "Unit no.", "رقم الوحدة", "BoardArrangeUnits"}, 0,
     [](TMainForm&) { BoardArrangeUnits(0); }},
    {{"mArrangeIcons", "mArrangeByUnitType", "Unit type", "نوع الوحدة", "BoardArrangeUnits"}, 0,
     [](TMainForm&) { BoardArrangeUnits(1); }},
    {{"mArrangeIcons", "mArrangeByBuilding", "By build no", "حسب المبنى ", "BoardArrangeByQuery"}, 0,
     [](TMainForm&) { BoardArrangeByQuery(kOrderByBuilding, true, false, false, false); }},
    {{"mArrangeIcons", "mArrangeByFloor", "By floor no", "حسب الدور", "BoardArrangeByQuery"}, 0,
     [](TMainForm&) { BoardArrangeByQuery(kOrderByBuilding, false, true, false, false); }},
    {{"mArrangeIcons", "mArrangeByStatus", "By Rent status", "حسب حالة الايجار", "BoardArrangeByQuery"}, 0,
     [](TMainForm&) { BoardArrangeByQuery(kOrderByStatus, false, false, true, false); }},
    {{"pmSystemcontrol", "mTesaHT28", "TESA HT28", "", ""}, kSubmenu, nullptr},
    {{"mTesaHT28", "mTesaNewCard", "Tesa New Card", "", "OpenTesaNewCard"}, 0, nullptr},
    {{"mTesaHT28", "mTesaCopyCard", "Tesa Copy Card", "", "OpenTesaCopyCard"}, 0, nullptr},
    {{"mTesaHT28", "mTesaOneTime", "Tesa One Time", "", "OpenTesaOneTime"}, 0, nullptr},
    {{"mTesaHT28", "mTesaCheckOut", "Tesa Check Out", "", "OpenTesaCheckOut"}, 0, nullptr},
    {{"mTesaHT28", "mTesaCardInfo", "Tesa Card Info", "", "OpenTesaCardInfo"}, 0, nullptr},
    {{"pmSystemcontrol", "mTemicLock", "Temic Hotel Lock v20", "", ""}, kSubmenu, nullptr},
    {{"mTemicLock", "mTemicHotelLock", "Temic Hotel Lock v20", "", "OpenTemicHotelLock"}, 0, nullptr},
    {{"pmSystemcontrol", "mZkLock", "ZK Lock", "", ""}, kSubmenu, nullptr},
    {{"mZkLock", "mZkNewCard", " New Card", "", "OpenZkManCard"}, 0, nullptr},
    {{"pmSystemcontrol", "mEndProgram", "End Program", "", "mEndProgramClick"}, kPageOwn, nullptr},
    {{"pmSystemcontrol", "mFormCatalogue", "Form catalogue", "فهرس النماذج", "ShowCatalogue"}, kCatalogue,
     openFormCatalogue},
};
// clang-format on

const MenuRow* rowNamed(std::string_view name) {
    // The comparison is by content, as name is a string_view. An empty name matches no row, and
    // neither does a top menu such as pmSetupdata, which appears only as a parent; topMenuOf()
    // relies on this to stop.
    for (const MenuRow& r : kMenu)
        if (name == r.Item.Name) return &r;
    return nullptr;
}

// The top menu a row is in, through the sub-menus above it.
std::string_view topMenuOf(const MenuRow& r) {
    // Climbs until the parent is no row of the table. For mArrangeByFloor the parent is
    // mArrangeIcons, whose own parent pmSystemcontrol has no row, so pmSystemcontrol is the
    // answer. A tool-bar row gives an empty name. Rows that named each other as parents would make
    // this loop endless.
    std::string_view parent = r.Item.Parent;
    while (const MenuRow* up = rowNamed(parent)) parent = up->Item.Parent;
    return parent;
}

// A parent that is absent, or is there but cannot hold controls, is a mistake in the table or its
// order, so it throws instead of dropping the item silently.
web::Container& parentOf(const web::Container& root, const TMainMenuItem& it) {
    auto* parent = dynamic_cast<web::Container*>(root.find(it.Parent));
    if (!parent) throw std::logic_error(std::string("main menu: no menu ") + it.Parent + " for " + it.Name);
    return *parent;
}

// A row with an empty Arabic caption, such as "TESA HT28", shows its English one in both
// languages. The click is not connected here, because MenuItemsBefore() runs while the page is
// still being constructed; BuildMainMenu() does it later.
web::MenuItem& addItem(web::Container& parent, const MenuRow& r) {
    const TMainMenuItem& it = r.Item;
    auto& item = parent.add<web::MenuItem>(it.Name, web::tr(it.English, *it.Arabic ? it.Arabic : it.English));
    return item;
}

// ---- Openers registered by later folders -------------------------------------------------------

struct Registered {
    // At most one of the two is filled for an item, since registrableRow() ties the kind of opener
    // to the kBill flag. Both empty means that nothing was registered.
    TMenuOpener open;
    TMenuBillOpener openBill;
};

// Guards each access to the map below, which the sessions share.
std::mutex registryMutex;
// The map is made on first use, so an opener can be registered during static initialisation of
// another source file. std::less<> allows a lookup by string_view without building a string.
std::map<std::string, Registered, std::less<>>& registry() {
    static std::map<std::string, Registered, std::less<>> openers;
    return openers;
}

// Returns a copy so that the lock is released before the opener runs. An opener called under this
// non-recursive mutex would deadlock as soon as it reached the registry again.
Registered registeredFor(std::string_view name) {
    std::lock_guard lk(registryMutex);
    auto it = registry().find(name);
    return it == registry().end() ? Registered{} : it->second;
}

// Checks a registration before anything is stored, so a misspelt name or the wrong kind of opener
// fails at once and not at the first click. For example, SetMenuOpener("mVoucherToCustomer", ...)
// throws, because that row has kBill and needs SetMenuBillOpener().
const MenuRow& registrableRow(std::string_view name, bool bill) {
    const MenuRow* row = rowNamed(name);
    if (!row || (row->Flags & (kSubmenu | kPageOwn)))
        throw std::logic_error("SetMenuOpener: no menu item " + std::string(name) + " takes an opener");
    if (static_cast<bool>(row->Flags & kBill) != bill)
        throw std::logic_error("SetMenuOpener: the item " + std::string(name) +
                               (bill ? " opens without a bill" : " opens with the selected unit's bill"));
    return *row;
}

// ---- The page's own work ---------------------------------------------------------------------------

void findUnitClick(TMainForm& page) {
    // Blanks around the number are dropped, and a box with nothing else in it makes the click do
    // nothing.
    const std::string unitNo = Trim(page.edUnit.text());
    if (unitNo.empty()) return;
    // A board built by the find itself would answer "not found" for every unit, so the find works
    // on a board that is there first.
    if (!page.Board()) page.CreateBoard(false);
    if (!page.Board()) return;  // the page has said why
    // Null stands for a unit that is not on the board and also for a search that failed;
    // boardFind() has logged the latter.
    TBoardTile* tile = BoardFindUnit(unitNo);
    if (!tile) {
        web::showMessage(page.Fx.GetItem(11));
        return;
    }
    BoardSelectTile(*tile);
    // Emptied only after a hit, so a number that was not found stays in the box to be corrected.
    page.edUnit.setText("");
}

void setDesktopLock(TMainForm& page, bool locked) {
    TUniMainModule& m = UniMainModule();
    // The session's own copy changes first and does not depend on the database: with no connection
    // or a failed write, the lock still takes effect on this page and is merely not saved.
    m.SetupData.LockDesktop = locked;
    // Only this user's lock row: writing the whole settings record back would undo what other
    // sessions changed since this one loaded it.
    if (db::Connection* conn = m.Conn.Connection()) {
        TSettingsContext context;
        context.CurrentUserID = m.CurrentUserID();
        context.StartFolder = m.StartFolder;
        if (!WriteHotelSetting(*conn, context, m.CurrentHotelID, 108, "LockDesktop", SettingBoolText(locked), 0,
                               m.CurrentUserID()))
            WriteAppLog("LockDesktop: the setting was not saved");
    }
    // Exactly one of the two buttons is visible, the one that leads to the other state.
    page.btnLock.setVisible(!locked);
    page.btnUnlock.setVisible(locked);
    // With no board on the page the cast gives null and nothing is told; a board is not built just
    // for this.
    if (auto* board = dynamic_cast<TRoomBoard*>(page.Board())) board->DesktopLockChanged(locked);
}

// A door to every form for the layout test: only when the server was started with it, and only for
// an administrator, since it opens editors past the screens' own openers.
void openFormCatalogue(TMainForm&) {
    // BuildMainMenu() makes the item by the server's switch alone, without looking at the user, so
    // the user's right has to be decided here, at the click.
    if (!web::catalogueEnabled()) return;
    if (!IsAdministrator(UniMainModule().UserInfo)) RefuseWith(kNoRightText);
    web::showCatalogue();
}

void openWithSelectedBill(const TMenuBillOpener& open) {
    // The bill has three outcomes: zero when no tile is selected or the tile has no bill, which is
    // passed on to the opener as it is; a real bill; or -1 for several bills. As -1 only comes
    // from an existing tile, the pointer can be used in that branch without a null test.
    TBoardTile* tile = BoardSelectedTile();
    const db::Currency bill = TileBillId(tile);
    if (bill == db::Currency::fromInt(-1)) {
        // The opener is captured by copy because the choice may arrive after this function has
        // returned, when the caller's local copy is gone. A zero choice runs no opener.
        tile->PickUnitInvoice([open](db::Currency picked) {
            if (!picked.isZero()) open(picked);
        });
        return;
    }
    open(bill);
}

// ---- Board access ----------------------------------------------------------------------------------

// The session page's board, or null after building one (or when none can be built).
TRoomBoard* boardOrBuild(TMainForm& page, bool& built) {
    // The flag separates two reasons for a null result: true means that the page had no board and
    // was asked to build one, false that the page's frame is of another type. boardChange() treats
    // the two differently.
    built = false;
    if (!page.Board()) {
        page.CreateBoard(false);
        built = true;
        return nullptr;
    }
    return dynamic_cast<TRoomBoard*>(page.Board());
}

// Gives lines such as "BoardFindUnit:message", with no blank after the colon.
void logBoardError(std::string_view operation, std::string_view message) {
    WriteAppLog(std::string(operation) + ":" + std::string(message));
}

// Finding: null on any error.
template <class F>
TBoardTile* boardFind(std::string_view operation, F&& find) {
    // When the page has no board yet, this call only builds one and returns null, even for a unit
    // that exists; a second call can find it. That is why findUnitClick() makes sure of the board
    // beforehand.
    TMainForm& page = MainForm();
    bool built = false;
    TRoomBoard* board = boardOrBuild(page, built);
    if (!board) return nullptr;
    // Only the search itself is covered. An exception from building the board above passes on to
    // the caller.
    try {
        return find(*board);
    } catch (const std::exception& e) {
        logBoardError(operation, e.what());
        return nullptr;
    }
}

// Tile refreshes: errors swallowed.
template <class F>
void boardRefresh(std::string_view operation, F&& refresh) {
    // A board that was just built is not refreshed as well. An error leaves the existing board
    // standing, unlike in boardChange(), so one tile that cannot be refreshed does not cost the
    // user the whole board.
    TMainForm& page = MainForm();
    bool built = false;
    TRoomBoard* board = boardOrBuild(page, built);
    if (!board) return;
    try {
        refresh(*board);
    } catch (const std::exception& e) {
        logBoardError(operation, e.what());
    }
}

// The other operations: an error rebuilds the board.
template <class F>
void boardChange(std::string_view operation, F&& change) {
    TMainForm& page = MainForm();
    bool built = false;
    TRoomBoard* board = boardOrBuild(page, built);
    // Tests the flag and not the pointer, so that a frame of another type goes on to the throw
    // below and is then logged and replaced like any other failure.
    if (built) return;
    try {
        if (!board) throw std::runtime_error("the page's board is not a room board");
        change(*board);
    } catch (const std::exception& e) {
        // Logged before the decision below, so the cause is on record whether the error is
        // rethrown or the board is rebuilt.
        logBoardError(operation, e.what());
        // A server that is away would only fail the new board too, and leave the page without one.
        if (ServerUnavailable(e)) throw;
        // A change that broke off may have left the tiles half altered, so the board is built
        // anew. This call is outside the try block, and its own exceptions reach the caller.
        page.CreateBoard(false);
    }
}

void fitToHost(TMainForm& page, TRoomBoard& board) {
    board.setSize(page.UniScrollBox1.width(), page.UniScrollBox1.height());
}

}  // namespace

// ---- Board operations ------------------------------------------------------------------------------

TBoardTile* BoardFindBill(std::int64_t BillId) {
    return boardFind("BoardFindBill", [&](TRoomBoard& b) { return b.FindBill(BillId); });
}

TBoardTile* BoardFindUnit(std::string_view UnitId) {
    return boardFind("BoardFindUnit", [&](TRoomBoard& b) { return b.FindUnit(UnitId); });
}

// Null may mean no selection, no board until this call, or a logged error. TileBillId() turns all
// of these into a zero bill.
TBoardTile* BoardSelectedTile() {
    return boardFind("BoardSelectedTile", [](TRoomBoard& b) { return b.SelectedTile(); });
}

void BoardSelectTile(TBoardTile& tile) {
    boardRefresh("BoardSelectTile", [&](TRoomBoard& b) { b.SelectTile(tile); });
}

void BoardUpdateUnit(std::string_view UnitId) {
    boardRefresh("BoardUpdateUnit", [&](TRoomBoard& b) { b.UpdateUnit(UnitId); });
}

void BoardUpdateUnitOfStay(db::Currency BillId, int RowId) {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    // The query runs outside boardRefresh(), so a database error here reaches the caller, while an
    // error in the tile refresh itself is only logged.
    const db::Variant unit =
        conn->scalar("SELECT Unit_id FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ?",
                     {m.CurrentHotelID, BillId, RowId});
    // A stay row that does not exist, or has no unit, leaves the board alone. The number is
    // trimmed just as findUnitClick() trims what the user typed.
    if (!unit.isNull()) BoardUpdateUnit(Trim(unit.toString()));
}

void BoardRecalcAll(bool KeepTiles) {
    boardChange("BoardRecalcAll", [&](TRoomBoard& b) { b.RecalcAllUnits(KeepTiles); });
}

void BoardAddOrUpdateUnit(std::string_view UnitId) {
    boardChange("BoardAddOrUpdateUnit", [&](TRoomBoard& b) { b.AddOrUpdateUnit(UnitId); });
}

// Ask and FromDb matter only when a board is already there: on a page without one, boardChange()
// builds it and returns before DeleteUnit() is reached.
void BoardDeleteUnit(std::string_view UnitId, bool Ask, bool FromDb) {
    boardChange("BoardDeleteUnit", [&](TRoomBoard& b) { b.DeleteUnit(UnitId, Ask, FromDb); });
}

// The menu uses Mode 0 for the order by unit number and 1 for the order by unit type. The fitting
// is part of the change, so a failure in it also leads to a rebuild.
void BoardArrangeUnits(int Mode) {
    boardChange("BoardArrangeUnits", [&](TRoomBoard& b) {
        b.ArrangeUnits(Mode);
        fitToHost(MainForm(), b);
    });
}

// OrderClause is a complete SQL "order by" text, and the flags say at which change of value a new
// row of tiles starts. "By floor no" passes kOrderByBuilding with only BreakOnFloor set, and "By
// build no" the same text with only BreakOnBuild.
void BoardArrangeByQuery(std::string_view OrderClause, bool BreakOnBuild, bool BreakOnFloor, bool BreakOnStatus,
                         bool BreakOnType) {
    boardChange("BoardArrangeByQuery", [&](TRoomBoard& b) {
        b.Arrangbydb(OrderClause, BreakOnBuild, BreakOnFloor, BreakOnStatus, BreakOnType);
        fitToHost(MainForm(), b);
    });
}

// Gives the zero-based position in RentBills(), the first one if the bill occurs twice, or -1 if
// it is absent.
int TBoardTile::IndexOfBill(db::Currency bill) const {
    const auto bills = RentBills();
    for (std::size_t i = 0; i < bills.size(); ++i)
        if (bills[i] == bill) return static_cast<int>(i);
    return -1;
}

// No tile, no bills or a zero first bill give 0; exactly one bill gives that bill; more give the
// marker -1, which callers must test for before using the result as a bill number. So {57} gives
// 57, {57, 58} gives -1, and {0, 58} gives 0, because the first entry is looked at before the
// count.
db::Currency TileBillId(const TBoardTile* tile) {
    if (!tile) return {};
    const std::vector<db::Currency> bills = tile->RentBills();
    if (bills.empty() || bills.front().isZero()) return {};
    if (bills.size() == 1) return bills.front();
    return db::Currency::fromInt(-1);
}

// ---- Menus -----------------------------------------------------------------------------------------

std::vector<TMainMenuItem> MainMenuItems() {
    // Lists the rows in table order, including the tool-bar buttons and the page's own two items;
    // only the form catalogue can be left out.
    std::vector<TMainMenuItem> items;
    for (const MenuRow& r : kMenu)
        if (!(r.Flags & kCatalogue) || web::catalogueEnabled()) items.push_back(r.Item);
    return items;
}

// Serves the page's member initialisers: the call for mChangeCurrentUser adds mUsersSecurity, and
// the one for mEndProgram adds the rows between the two, each time just before the page appends
// its own item. The menu itself is returned so that the initialiser can go on with item().
web::PopupMenu& MenuItemsBefore(web::PopupMenu& menu, std::string_view itemName) {
    for (const MenuRow& r : kMenu) {
        // Rows from here on are left to a later call or to BuildMainMenu(). The catalogue row must
        // stay below mEndProgram, because its switch is not tested in this loop. A name that is
        // not in the table would let the loop add the menu's rows to the very end.
        if (r.Item.Name == itemName) break;
        // The search in the menu passes over items added by an earlier call, so the second call
        // does not make mUsersSecurity again.
        if ((r.Flags & kPageOwn) || menu.name() != topMenuOf(r) || menu.find(r.Item.Name)) continue;
        // A direct item goes into the menu at hand; a deeper one, such as mArrangeByUnitNo, goes
        // into its sub-menu, which an earlier row has already put there.
        addItem(menu.name() == r.Item.Parent ? menu : parentOf(menu, r.Item), r);
    }
    return menu;
}

void BuildMainMenu(TMainForm& page) {
    for (const MenuRow& r : kMenu) {
        // Rows without a parent are tool-bar buttons, which the page creates itself, and its own
        // two menu items are left to it as well.
        if (!*r.Item.Parent || (r.Flags & kPageOwn)) continue;
        if ((r.Flags & kCatalogue) && !web::catalogueEnabled()) continue;
        // An item that MenuItemsBefore() already made is taken as it is and only gets its click;
        // adding it again would put a second item of the same name on the page.
        auto* item = dynamic_cast<web::MenuItem*>(page.find(r.Item.Name));
        if (!item) item = &addItem(parentOf(page, r.Item), r);
        // The pointer is captured by value, since the variable ends with each pass of the loop;
        // the page is held by reference and must outlive the click handler.
        if (!(r.Flags & kSubmenu)) item->onClick = [&page, item] { page.MenueClick(*item); };
    }
}

// True means that the click is dealt with, even if nothing opened; false means that the table has
// nothing to run for this control and the caller must decide.
bool MainMenuClick(TMainForm& page, web::Control& sender) {
    const MenuRow* row = rowNamed(sender.name());
    // Names are unique on the page; a control of the board that happens to share one is not ours.
    if (!row || page.find(row->Item.Name) != &sender || (row->Flags & kPageOwn)) return false;
    // Opening the sub-menu is all that such a click does, so it counts as handled.
    if (row->Flags & kSubmenu) return true;
    // With the insurance cash book switched off, the click ends quietly as handled and is not
    // passed back as an item without an opener.
    if ((row->Flags & kInsurance) && !UniMainModule().SetupData.AllowInsuranceCashBook) return true;

    const Registered reg = registeredFor(row->Item.Name);
    // A bill item is served by a registered bill opener alone; the row's own Open is not consulted
    // for it.
    if (row->Flags & kBill) {
        if (!reg.openBill) return false;
        openWithSelectedBill(reg.openBill);
        return true;
    }
    // A registered opener takes precedence over the row's own action, so registering one for an
    // item such as mCustomers replaces what the table would open.
    if (reg.open) {
        reg.open();
        return true;
    }
    // Reached, for example, by btCheckOut while no opener is registered for it: its Open is null,
    // so the click goes back to the caller.
    if (!row->Open) return false;
    row->Open(page);
    return true;
}

// Follows the same choice as MainMenuClick() but runs nothing. It tells whether the item has
// something to open, not whether the present settings allow it: an insurance item with an opener
// counts as available even while the insurance cash book is off.
bool MenuItemAvailable(std::string_view itemName) {
    const MenuRow* row = rowNamed(itemName);
    if (!row) return false;
    if (row->Flags & (kSubmenu | kPageOwn)) return true;
    const Registered reg = registeredFor(itemName);
    return (row->Flags & kBill) ? static_cast<bool>(reg.openBill) : (reg.open || row->Open);
}

// Throws for an unsuitable item before the lock is taken. Registering again replaces the earlier
// opener, and an empty one brings back the action from the table, if the row has one.
void SetMenuOpener(std::string_view itemName, TMenuOpener opener) {
    const MenuRow& row = registrableRow(itemName, false);
    std::lock_guard lk(registryMutex);
    registry()[row.Item.Name].open = std::move(opener);
}

// The counterpart for kBill rows. The opener may be called with a zero bill when no tile with a
// bill is selected, so it must cope with that. An empty opener makes the item unavailable again.
void SetMenuBillOpener(std::string_view itemName, TMenuBillOpener opener) {
    const MenuRow& row = registrableRow(itemName, true);
    std::lock_guard lk(registryMutex);
    registry()[row.Item.Name].openBill = std::move(opener);
}
