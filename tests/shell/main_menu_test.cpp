/*
 * Tests the main page's menus, find box, room-board operations and desktop lock by driving a web
 * test session with clicks and typed text. A fixed board of three tiles takes the place of the
 * real one and logs the calls it receives, so a test can click an item and then compare the log,
 * the message boxes or the openers' counts. The board maker, menu openers and program paths are
 * set outside the session, so the fixture installs them before a test and undoes them afterwards.
 * The usual order is session(), logIn(), then clicks. A login leaves the board unbuilt unless
 * asked, which lets a test watch the first operation build it.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "database/schema.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/main_form.h"
#include "support/company_seed.h"
#include "support/test_db.h"

namespace {

using db::Currency;

// Compared with the whole message text, so it must match the page's wording exactly.
constexpr const char* kNotAvailable = "This part of the program is not available yet.";

// ---- A room board of fixed tiles -------------------------------------------------------------------

class FakeTile : public TBoardTile {
public:
    FakeTile(std::string unit, std::vector<Currency> bills) : unit_(std::move(unit)), bills_(std::move(bills)) {}
    std::string UnitId() const override { return unit_; }
    std::vector<Currency> RentBills() const override { return bills_; }
    // Answers at once, inside the call, so a click on a voucher item has run to its end when the
    // test checks the result. A cancelled picker does not invoke the callback at all, whereas
    // "nothing picked" invokes it with an empty Currency. The count goes up in both cases, so a
    // test can tell a picker that was cancelled (1) from one that was not asked (0).
    void PickUnitInvoice(std::function<void(Currency)> picked) override {
        ++picks;
        if (pickAnswer) picked(*pickAnswer);  // nullopt: the picker was cancelled
    }
    void CalcRentTotals(int) override {}
    void SaveUnitInfo() override {}

    int picks = 0;
    std::optional<Currency> pickAnswer;

private:
    std::string unit_;
    std::vector<Currency> bills_;
};

// Finds and selects among its own tiles, but merely logs the operations that would change or
// arrange units. Tests compare that log as exact strings, so the text built here and the expected
// strings have to change together.
class FakeBoard : public TRoomBoard {
public:
    // The tiles cover the cases a voucher item distinguishes: index 0 has no rent, index 1 has one
    // (bill 7) and index 2 has two (bills 8 and 9). No bill appears twice, so a bill leads to
    // exactly one tile. Tests rely on these indices and numbers.
    FakeBoard() {
        tiles.push_back(std::make_unique<FakeTile>("101", std::vector<Currency>{}));
        tiles.push_back(std::make_unique<FakeTile>("102", std::vector<Currency>{Currency::fromInt(7)}));
        tiles.push_back(
            std::make_unique<FakeTile>("103", std::vector<Currency>{Currency::fromInt(8), Currency::fromInt(9)}));
    }

    TBoardTile* FindBill(std::int64_t BillId) override {
        call("FindBill");
        // Looks through all bills of a tile, not just the first: for BillId 9 it passes 8 and
        // returns the third tile.
        for (auto& t : tiles)
            for (Currency b : t->RentBills())
                if (b == Currency::fromInt(BillId)) return t.get();
        return nullptr;
    }
    TBoardTile* FindUnit(std::string_view UnitId) override {
        call("FindUnit");
        for (auto& t : tiles)
            if (t->UnitId() == UnitId) return t.get();
        return nullptr;
    }
    TBoardTile* SelectedTile() override {
        call("SelectedTile");
        return selected;
    }
    void SelectTile(TBoardTile& tile) override {
        // Logged before the selection changes, so a failing board throws here and keeps its old
        // selection.
        call("SelectTile");
        selected = &tile;
    }
    void UpdateUnit(std::string_view UnitId) override { call("UpdateUnit " + std::string(UnitId)); }
    void RecalcAllUnits(bool KeepTiles) override { call(std::string("RecalcAllUnits ") + (KeepTiles ? "1" : "0")); }
    void AddOrUpdateUnit(std::string_view UnitId) override { call("AddOrUpdateUnit " + std::string(UnitId)); }
    void DeleteUnit(std::string_view UnitId, bool, bool) override { call("DeleteUnit " + std::string(UnitId)); }
    void ArrangeUnits(int Mode) override { call("ArrangeUnits " + std::to_string(Mode)); }
    void DesktopLockChanged(bool Locked) override { call(std::string("DesktopLockChanged ") + (Locked ? "1" : "0")); }
    void Arrangbydb(std::string_view OrderClause, bool BreakOnBuild, bool BreakOnFloor, bool BreakOnStatus,
                    bool BreakOnType) override {
        // Nothing is put between the name and the clause, so the space seen in the expected
        // strings comes from the clause itself. The four flags follow as digits in the order
        // building, floor, status, type: a break on floor alone ends in "|0100".
        call("Arrangbydb" + std::string(OrderClause) + "|" + std::to_string(BreakOnBuild) +
             std::to_string(BreakOnFloor) + std::to_string(BreakOnStatus) + std::to_string(BreakOnType));
    }

    FakeTile& tile(std::size_t i) { return *tiles[i]; }

    // Held through pointers so that a tile keeps its address. The selected pointer and the results
    // of the find methods refer to these objects and are valid only as long as this board lives.
    std::vector<std::unique_ptr<FakeTile>> tiles;
    TBoardTile* selected = nullptr;
    std::vector<std::string> calls;
    // When set, every logged operation throws, which lets a test see how the page's board
    // functions treat errors.
    bool fail = false;

private:
    void call(std::string what) {
        // Recorded before the throw, so a failing call still shows up in the log.
        calls.push_back(std::move(what));
        if (fail) throw std::runtime_error("the board failed");
    }
};

// ---- Fixture ---------------------------------------------------------------------------------------

// A start folder of its own and a session whose page builds the fake board.
class MainMenuTest : public ::testing::Test {
protected:
    // The old paths are saved in the initializer list, before the body redirects them to the
    // temporary folder. Saving them later would make the destructor restore the test's own folder.
    MainMenuTest() : previous_(GetProgramPaths()) {
        SetServerStartFolder(dir.str());
        SetSessionPaths(dir.str());
        std::filesystem::create_directories(dir.path() / "files");
        useFakeBoard();
    }
    void useFakeBoard() {
        // The maker captures this fixture to count builds, so it must not outlive it; the
        // destructor replaces it with an empty one. The flag passed by the page is ignored.
        TMainForm::SetBoardMaker([this](web::ScrollBox& host, bool) -> web::Frame& {
            ++builds;
            return host.add<FakeBoard>("MasterLayout");
        });
    }
    ~MainMenuTest() override {
        // Openers stay registered after the session that used them, so they are emptied here.
        // Otherwise a later test would find an item available that it expects to have no form, as
        // the check on mCashDeposit before its registration does.
        for (const char* item : registered) SetMenuOpener(item, {});
        for (const char* item : registeredBill) SetMenuBillOpener(item, {});
        TMainForm::SetBoardMaker({});
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }

    web::TestSession& session(bool arabic = false) {
        // Written before the session is created, so that the new page finds the language already
        // set. It is written for English too, because a test may call this twice on the same
        // folder and the earlier value would remain.
        IniFile(dir.str() + "/VireltanWeb.ini").WriteBool("Lang", "RTL", arabic);
        // A second call replaces the session, so references to the old page, its items or its
        // board are dead afterwards, and the new session has to log in again.
        ts = std::make_unique<web::TestSession>(MainModuleFactory());
        return *ts;
    }
    TMainForm& page() { return ts->form<TMainForm>(); }
    TUniMainModule& m() { return ts->session().module<TUniMainModule>(); }
    // The login brings the board along; most tests here start without one, as after a login
    // whose board could not be built.
    void logIn(bool withBoard = false) {
        // With an empty maker the login cannot build a board. The fake maker is put back at the
        // end of this method, so the first operation that needs a board builds one and builds goes
        // from 0 to 1.
        if (!withBoard) TMainForm::SetBoardMaker({});
        ts->run([&] {
            // The desktop lock test reads its setting back for this same user id.
            m().UserInfo.User_id = 7;
            m().UserInfo.User_name = "Sara";
            m().LoggedIn = true;
            MainForm().AfterLogin();
        });
        useFakeBoard();
    }
    web::MenuItem& item(const char* name) { return page().get<web::MenuItem>(name); }
    // Gives null while the page has no board. Ask again after a rebuild instead of keeping the
    // pointer, since the page then holds a different board.
    FakeBoard* board() { return dynamic_cast<FakeBoard*>(page().Board()); }
    // Counts the calls of an item's opener for the rest of the test.
    int& count(const char* itemName) {
        // The opener and the fixture share the counter. Because the list stores pointers, a
        // reference returned earlier stays valid when another counter is added, so a test can hold
        // several at once.
        auto n = std::make_shared<int>(0);
        counters.push_back(n);
        SetMenuOpener(itemName, [n] { ++*n; });
        registered.push_back(itemName);
        return *n;
    }

    testsupport::TempDir dir;
    ProgramPaths previous_;
    // Declared after dir and therefore destroyed before it, so the folder still exists while the
    // session shuts down.
    std::unique_ptr<web::TestSession> ts;
    int builds = 0;
    std::vector<std::shared_ptr<int>> counters;
    std::vector<const char*> registered;
    // Filled by the test itself, as count() handles plain openers only.
    std::vector<const char*> registeredBill;
};

}  // namespace

TEST_F(MainMenuTest, MenusHoldEveryItemWithItsCaptionsInBothLanguages) {
    struct Row {
        const char *parent, *name, *english, *arabic;
    };
    // Rows with the same parent must stand in the menu's own order, because the order check below
    // reads them from top to bottom. Odd spacing and spelling in the captions is part of the
    // expected text.
    const Row rows[] = {
        {"pmSetupdata", "mSetupList", "Setup program list", "اعداد قوائم البرنامج"},
        {"pmSetupdata", "mBanksList", "Banks List", "قوائم البنوك"},
        {"pmSetupdata", "mCustomers", "Customers", "قوائم النزلاء"},
        {"pmSetupdata", "mUnitTypes", "Unit Types", "أنواع الوحدات"},
        {"pmSetupdata", "mUnits", "Units", "بيانات الوحدات"},
        {"pmTransactions", "mCashBook", "Cash book", "الصندوق"},
        {"pmTransactions", "mCashTransfer", "Cash book transfer", "تحويلات الصندوق"},
        {"pmTransactions", "mCashDeposit", "Cash deposit", "إيداع بالصندوق"},
        {"pmTransactions", "mCashDraw", "Cash draw", "سحب من الصندوق"},
        {"pmTransactions", "mCashDrawExpenses", "Cash draw - Expenses", "سحب من الصندوق - مصروفات"},
        {"pmTransactions", "mChequeDraw", "Cheque draw", "سند سحب شيكات"},
        {"pmTransactions", "mCreditCardDraw", "Credit card draw", "سند سحب  بطاقات إئتمان"},
        {"pmTransactions", "mSearchVouchers", "Search Vouchers", "بحث السندات"},
        {"pmTransactions", "mSearchReservations", "Search Reservations", "بحث الحجوزات"},
        {"pmTransactions", "mSearchInvoices", "Search Invoices", "بحث الفواتير"},
        {"pmTransactions", "mReservations", "Reservations", "الحجوزات"},
        {"pmTransactions", "mPostToAccounts", "Post records to Accounts", "ترحيل السجلات للمحاسبة"},
        {"pmTransactions", "mReservationGroups", "Reservations  groups", "حجز مجموعات "},
        {"pmTransactions", "mRentGroups", "Rent Groups", "تاجير مجموعة"},
        {"pmTransactions", "mCheckoutGroup", "Check out Group", "خروج مجموعة"},
        {"pmTransactions", "mAllHotelsGroupReservations", "All hotels group reservasions", "حجز مجموعات كل الفنادق"},
        {"pmTransactions", "mGroupVouchers", "Group vouchers", "تسديد مجمع"},
        {"pmTransactions", "mVoucherFromCustomer", "Voucher From Customer", "سند قبض عميل"},
        {"pmTransactions", "mVoucherToCustomer", "Voucher To Customer", "سند صرف عميل"},
        {"pmTransactions", "mVoucherExpenseOutlay", "Voucher Expense Outlay", "سند مصروفات "},
        {"pmTransactions", "mInsuranceCashBook", "Insurance Cash Book", "صندوق التأمين"},
        {"pmTransactions", "mInsuranceCashDeposit", "Insurance Cash Deposit", "سند ايداع تأمين"},
        {"pmTransactions", "mInsuranceCashDraw", "Insurance Cash  draw", "سند سحب تأمين"},
        {"pmTransactions", "mCashInsuranceTransfer", "Cash Insurance Transfer", "تحويل مالية صندوق التأمين"},
        {"pmTransactions", "mTransferBetweenBooks", "Transfer Vouchers Between Books", "تحويلات مالية بين الصناديق"},
        {"pmTransactions", "mInsuranceDues", "Insurace Dues", "مستحقات تأمين"},
        {"pmTransactions", "mInsuranceVoucherFromCustomer", "Insurance Voucher From Customer", "سند قبض تأمين"},
        {"pmTransactions", "mInsuranceVoucherToCustomer", "Insurance Voucher To Customer", "سند صرف تأمين"},
        {"pmTransactions", "mMailSmsSender", "(Mail - SMS) Sender ", "مرسل (البريد - SMS)"},
        {"pmTransactions", "mRentingCustomers", "Renting Customers", "النزلاء المؤجرين حاليا"},
        {"pmTransactions", "mPayCheckedoutDues", "Paying Checked out Dues", "سداد مستحقات النزلاء المغادرين"},
        {"pmTransactions", "mHouseKeepingManagement", "House Keeping Management", "ادارة خدمة الغرف"},
        {"pmTransactions", "MunicipalitySender1", "Municipality  Sender", "مرسل البلدية"},
        {"pmTransactions", "MunicipalityHistory1", "Municipality  History", "سجل البلدية"},
        {"pmTransactions", "SCTHHistory1", "SCTH  History", "تاريخ الارسال SCTH"},
        {"pmSystemcontrol", "mUsersSecurity", "Users and security", "الصلاحيات"},
        {"pmSystemcontrol", "mChangeCurrentUser", "Change Current user", "تغيير  المستخدم الحالى"},
        {"pmSystemcontrol", "mAboutProgram", "About program", "معلومات عن البرنامج"},
        {"pmSystemcontrol", "mGeneralSetting", "General setting", "الإعدادات العامة"},
        {"pmSystemcontrol", "Upgrade1", "Upgrade db", "تحديث قاعدة البيانات"},
        {"pmSystemcontrol", "mArrangeIcons", "Arrange icons by", "ترتيب الايقونات "},
        {"mArrangeIcons", "mArrangeByUnitNo", "Unit no.", "رقم الوحدة"},
        {"mArrangeIcons", "mArrangeByUnitType", "Unit type", "نوع الوحدة"},
        {"mArrangeIcons", "mArrangeByBuilding", "By build no", "حسب المبنى "},
        {"mArrangeIcons", "mArrangeByFloor", "By floor no", "حسب الدور"},
        {"mArrangeIcons", "mArrangeByStatus", "By Rent status", "حسب حالة الايجار"},
        {"pmSystemcontrol", "mTesaHT28", "TESA HT28", "TESA HT28"},
        {"mTesaHT28", "mTesaNewCard", "Tesa New Card", "Tesa New Card"},
        {"mTesaHT28", "mTesaCopyCard", "Tesa Copy Card", "Tesa Copy Card"},
        {"mTesaHT28", "mTesaOneTime", "Tesa One Time", "Tesa One Time"},
        {"mTesaHT28", "mTesaCheckOut", "Tesa Check Out", "Tesa Check Out"},
        {"mTesaHT28", "mTesaCardInfo", "Tesa Card Info", "Tesa Card Info"},
        {"pmSystemcontrol", "mTemicLock", "Temic Hotel Lock v20", "Temic Hotel Lock v20"},
        {"mTemicLock", "mTemicHotelLock", "Temic Hotel Lock v20", "Temic Hotel Lock v20"},
        {"pmSystemcontrol", "mZkLock", "ZK Lock", "ZK Lock"},
        {"mZkLock", "mZkNewCard", " New Card", " New Card"},
        {"pmSystemcontrol", "mEndProgram", "End Program", "إنهاء البرنامج"},
    };
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        session(arabic);
        int items = 0;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            web::MenuItem& it = item(r.name);
            EXPECT_EQ(it.parent()->name(), r.parent);
            EXPECT_EQ(it.caption(), arabic ? r.arabic : r.english);
            ++items;
        }
        // Nothing more than the table: every item of the three menus is one of its rows.
        std::function<int(const web::Container&)> countItems = [&](const web::Container& c) {
            // Counts an item and everything below it: mTesaHT28 with its five cards gives 1 + 5 =
            // 6. The table has a row for a submenu as well as for its entries, so both sides count
            // alike. An item added to a menu without a row here makes the totals differ.
            int n = 0;
            for (auto& child : c.children())
                if (auto* mi = dynamic_cast<web::MenuItem*>(child.get())) n += 1 + countItems(*mi);
            return n;
        };
        EXPECT_EQ(
            countItems(page().pmSetupdata) + countItems(page().pmTransactions) + countItems(page().pmSystemcontrol),
            items);
        // And in the table's order, also around the two items the page makes itself.
        std::map<std::string, std::vector<std::string>> expected, actual;
        for (const Row& r : rows) {
            expected[r.parent].push_back(r.name);
            const auto* menu = dynamic_cast<const web::Container*>(item(r.name).parent());
            // A parent's children are read once, at its first row; reading them again for its
            // other rows would list them repeatedly.
            if (actual.count(r.parent)) continue;
            for (auto& child : menu->children()) actual[r.parent].push_back(child->name());
        }
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(item("mEndProgram").prop("shortcut"), "Alt+X");
        // Every voucher item can be used.
        for (const char* name :
             {"mVoucherFromCustomer", "mVoucherToCustomer", "mVoucherExpenseOutlay", "mInsuranceVoucherFromCustomer"})
            EXPECT_TRUE(item(name).enabled()) << name;
        // A menu button with items opens its menu in the browser.
        EXPECT_EQ(page().btnc_Setupdata.prop("dropdown"), page().pmSetupdata.id());
    }
}

TEST_F(MainMenuTest, NothingRunsBeforeLoginAndTheOpenerRunsAfterIt) {
    session();
    int& deposits = count("mCashDeposit");
    // A browser cannot reach the hidden tool bar's menus, and a direct call is refused as well.
    ts->click(item("mCashDeposit"));
    // Calls the handler directly, passing by the hidden tool bar, to show that the handler checks
    // the login itself. The find button goes through the same handler and must not build a board
    // either.
    ts->run([&] { page().MenueClick(item("mCashDeposit")); });
    ts->run([&] { page().MenueClick(page().btnFind); });
    EXPECT_EQ(deposits, 0);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(page().xStatus.caption(), "");
    EXPECT_TRUE(ts->messages().empty());

    logIn();
    ts->click(item("mCashDeposit"));
    EXPECT_EQ(deposits, 1);
    EXPECT_EQ(page().xStatus.caption(), "");
}

TEST_F(MainMenuTest, ItemsWhoseFormsAreNotBuiltSaySoInABoxEveryTime) {
    session();
    logIn();
    // With the setting off, insurance items do nothing and show no box, so they could not pass the
    // check below.
    ts->run([&] { m().SetupData.AllowInsuranceCashBook = true; });
    int tried = 0;
    for (const TMainMenuItem& it : MainMenuItems()) {
        auto* c = page().find(it.Name);
        // Ends the test on a missing control, since the next lines use the pointer.
        ASSERT_NE(c, nullptr) << it.Name;
        // A control that is not a menu item, such as a button, counts as having no submenu. Items
        // with children are left out because they open a submenu instead of a form.
        const bool submenu = dynamic_cast<web::MenuItem*>(c) && !static_cast<web::MenuItem*>(c)->children().empty();
        if (submenu || MenuItemAvailable(it.Name) || !c->usable()) continue;
        SCOPED_TRACE(it.Name);
        const std::size_t forms = ts->session().forms().size();
        const std::size_t shown = ts->messages().size();
        ts->click(*c);
        // Compares with the count taken just before the click, so a box left over from an earlier
        // item cannot satisfy the check.
        ASSERT_EQ(ts->messages().size(), shown + 1);
        EXPECT_EQ(ts->messages().back(), kNotAvailable);
        EXPECT_EQ(page().xStatus.caption(), "") << "the status line is for status only";
        EXPECT_EQ(ts->session().forms().size(), forms);
        ++tried;
    }
    // Guards against a loop that skips nearly everything and passes without having tested much.
    EXPECT_GT(tried, 40);
    EXPECT_EQ(builds, 0) << "no board was built by an item that does nothing";
    EXPECT_FALSE(ts->session().restartRequested());
}

TEST_F(MainMenuTest, AnOpenerIsRegisteredOnlyForAnItemOfItsKind) {
    // Besides an unknown name, a submenu and the end item, the table mixes up the two kinds:
    // mVoucherFromCustomer takes an opener with a bill, mCashDeposit one without.
    const struct {
        const char* name;
        bool bill;
    } refused[] = {
        {"mNoSuchItem", false},          {"mArrangeIcons", false}, {"mEndProgram", false},
        {"mVoucherFromCustomer", false}, {"mCashDeposit", true},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        if (r.bill)
            EXPECT_THROW(SetMenuBillOpener(r.name, [](Currency) {}), std::logic_error);
        else
            EXPECT_THROW(SetMenuOpener(r.name, [] {}), std::logic_error);
    }
    // Comes after the refused attempt on the same item, so it also shows that a refusal leaves
    // nothing registered.
    EXPECT_FALSE(MenuItemAvailable("mCashDeposit"));
    count("mCashDeposit");
    EXPECT_TRUE(MenuItemAvailable("mCashDeposit"));
    EXPECT_TRUE(MenuItemAvailable("mUsersSecurity")) << "built in this folder";
}

TEST_F(MainMenuTest, InsuranceItemsActOnlyWhileTheInsuranceBookIsAllowed) {
    session();
    logIn();
    int& deposits = count("mInsuranceCashDeposit");
    int& book = count("mInsuranceCashBook");
    // Both openers are registered, so a count of 0 means the setting held the item back and not
    // that its form was missing.
    ts->click(item("mInsuranceCashDeposit"));
    ts->click(item("mInsuranceCashBook"));
    EXPECT_EQ(deposits, 0);
    EXPECT_EQ(book, 1) << "the insurance book itself is not tied to the setting";
    EXPECT_EQ(page().xStatus.caption(), "");
    ts->run([&] { m().SetupData.AllowInsuranceCashBook = true; });
    ts->click(item("mInsuranceCashDeposit"));
    EXPECT_EQ(deposits, 1);
}

TEST_F(MainMenuTest, VoucherItemsOpenWithTheBillOfTheSelectedUnit) {
    session();
    logIn();
    ts->run([&] { m().SetupData.AllowInsuranceCashBook = true; });
    std::vector<Currency> opened;
    SetMenuBillOpener("mInsuranceVoucherFromCustomer", [&](Currency bill) { opened.push_back(bill); });
    SetMenuBillOpener("mVoucherFromCustomer", [&](Currency bill) { opened.push_back(bill); });
    // Noted before the first ASSERT, which may leave the test early. The openers refer to the
    // local list above, so the fixture has to drop them in that case too.
    registeredBill = {"mInsuranceVoucherFromCustomer", "mVoucherFromCustomer"};
    auto click = [&] { ts->click(item("mInsuranceVoucherFromCustomer")); };

    // No board yet: the item builds it and opens the voucher without a bill.
    click();
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(opened, (std::vector<Currency>{Currency()}));

    // In the opens column, {Currency()} means the voucher opens without a bill, while {} means it
    // does not open at all. For the third row, tile 2 has bills 8 and 9, so the picker is asked
    // once, answers 9, and the voucher opens with 9.
    const struct {
        std::size_t tile;
        std::optional<Currency> picked;  // the picker's answer; nullopt: cancelled
        std::vector<Currency> opens;
        int picks;
    } cases[] = {
        {0, {}, {Currency()}, 0},                              // no open rent
        {1, {}, {Currency::fromInt(7)}, 0},                    // one rent: its bill
        {2, Currency::fromInt(9), {Currency::fromInt(9)}, 1},  // two rents: the picked one
        {2, std::nullopt, {}, 1},                              // picker cancelled
        {2, Currency(), {}, 1},                                // nothing picked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        // The board exists only since the click above, so it cannot be fetched any earlier.
        FakeTile& tile = board()->tile(c.tile);
        board()->selected = &tile;
        tile.pickAnswer = c.picked;
        // Three rows use the same tile, so the count starts again for each.
        tile.picks = 0;
        opened.clear();
        click();
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(tile.picks, c.picks);
    }

    // The plain voucher items open the same way.
    opened.clear();
    board()->selected = &board()->tile(1);
    ts->click(item("mVoucherFromCustomer"));
    EXPECT_EQ(opened, (std::vector<Currency>{Currency::fromInt(7)}));
    EXPECT_EQ(page().xStatus.caption(), "");
}

TEST(TileBillId, OneRentGivesItsBillSeveralGiveMinusOne) {
    // The first rent decides before the number of rents does: with an empty bill followed by 3 the
    // result is empty, neither 3 nor -1. The value -1 stands for "several, ask the picker", and a
    // null tile gives the same empty result as a tile without rent.
    const struct {
        const char* name;
        std::vector<Currency> bills;
        Currency expected;
    } cases[] = {
        {"no rent", {}, Currency()},
        {"one rent", {Currency::fromInt(12)}, Currency::fromInt(12)},
        {"first rent without a bill", {Currency(), Currency::fromInt(3)}, Currency()},
        {"two rents", {Currency::fromInt(12), Currency::fromInt(13)}, Currency::fromInt(-1)},
    };
    for (const auto& c : cases) {
        FakeTile tile("101", c.bills);
        EXPECT_EQ(TileBillId(&tile), c.expected) << c.name;
    }
    EXPECT_EQ(TileBillId(nullptr), Currency());
}

TEST_F(MainMenuTest, BoardOperationsBuildAMissingBoardAndKeepItsErrorsAway) {
    session();
    logIn();
    // Starts as a pointer that is not null and is never followed, so the null seen below must come
    // from the call.
    TBoardTile* found = reinterpret_cast<TBoardTile*>(1);
    // Before a board exists: built (without recalculation), and the operation is not carried out.
    ts->run([&] { found = BoardFindBill(7); });
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(builds, 1);
    EXPECT_TRUE(board()->calls.empty());

    ts->run([&] {
        EXPECT_EQ(BoardFindBill(9), &board()->tile(2));
        EXPECT_EQ(BoardFindUnit("102"), &board()->tile(1));
        EXPECT_EQ(BoardFindUnit("999"), nullptr);
        BoardUpdateUnit("102");
        BoardRecalcAll(true);
    });
    // The whole log is compared, so an extra call or a different order fails as well.
    EXPECT_EQ(board()->calls,
              (std::vector<std::string>{"FindBill", "FindUnit", "FindUnit", "UpdateUnit 102", "RecalcAllUnits 1"}));
    EXPECT_EQ(builds, 1);

    // A failing board: finding gives nothing, a tile refresh is swallowed, anything else rebuilds.
    board()->fail = true;
    ts->run([&] {
        EXPECT_EQ(BoardFindUnit("102"), nullptr);
        BoardUpdateUnit("102");
    });
    EXPECT_EQ(builds, 1);
    // The recalculation throws inside the old board, and the page answers by building a new one.
    // From here on board() returns that second board, whose fail flag is off again.
    ts->run([&] { BoardRecalcAll(false); });
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(board()->fail) << "a fresh board";
    EXPECT_TRUE(ts->messages().empty());
}

TEST_F(MainMenuTest, ArrangeItemsPassTheirOrderAndRowBreaks) {
    session();
    logIn();
    // Built beforehand, because an operation that finds no board may just build one and not be
    // carried out, and the log would stay empty.
    ts->run([&] { page().CreateBoard(false); });
    const struct {
        const char* item;
        const char* call;
    } cases[] = {
        {"mArrangeByUnitNo", "ArrangeUnits 0"},
        {"mArrangeByUnitType", "ArrangeUnits 1"},
        {"mArrangeByBuilding", "Arrangbydb order by  BuildNo,FloorNo,Unit_type,Unit_id,Status_id|1000"},
        {"mArrangeByFloor", "Arrangbydb order by  BuildNo,FloorNo,Unit_type,Unit_id,Status_id|0100"},
        {"mArrangeByStatus", "Arrangbydb order by  Status_id,BuildNo,FloorNo,Unit_type,Unit_id|0010"},
    };
    for (const auto& c : cases) {
        // Leaves just the calls of this click, so the comparison also shows that arranging
        // triggers no other board operation.
        board()->calls.clear();
        ts->click(item(c.item));
        EXPECT_EQ(board()->calls, std::vector<std::string>{c.call}) << c.item;
    }
}

TEST_F(MainMenuTest, TheLoginBringsTheBoard) {
    session();
    // Keeps the fake maker in place during the login, so the single build counted here is the
    // login's own.
    logIn(true);
    EXPECT_EQ(builds, 1);
    ASSERT_NE(board(), nullptr);
    EXPECT_TRUE(ts->messages().empty());
}

TEST_F(MainMenuTest, FindSelectsTheTypedUnitOrSaysThereIsNone) {
    session();
    logIn();
    // An empty box does nothing at all, not even build the board.
    ts->type(page().edUnit, "  ").click(page().btnFind);
    EXPECT_EQ(builds, 0);

    // The first find builds the board and still finds the unit.
    ts->type(page().edUnit, " 103 ").click(page().btnFind);
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(board()->selected, &board()->tile(2));
    EXPECT_EQ(page().edUnit.text(), "");

    // A failed search keeps both the typed text and the previous selection, so the user can
    // correct the number.
    ts->type(page().edUnit, "999").click(page().btnFind);
    EXPECT_EQ(ts->messages(), std::vector<std::string>{"Incorrect Room No"});
    EXPECT_EQ(page().edUnit.text(), "999");
    EXPECT_EQ(board()->selected, &board()->tile(2));
    EXPECT_EQ(builds, 1);
}

// ---- Desktop lock ----------------------------------------------------------------------------------

class MainMenuLockTest : public MainMenuTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(MainMenuLockTest, LockButtonsSwapAndStoreTheUsersLock) {
    // The parameter chooses the database engine. This object is local and goes before the
    // fixture's session does, which is why the test closes the session's connection at its end.
    testsupport::TestDatabase db(GetParam(), testsupport::companySeed());
    session();
    logIn();
    ts->run([&] {
        // Must be set before Open, which uses it to get the connection. The hotel set here and the
        // user id from logIn() are the keys of the row read below.
        m().Conn.SetOpener([&db](const auto&) { return db.openAnother(); });
        m().Conn.Open();
        m().CurrentHotelID = 1;
    });
    auto stored = [&] {
        // Reads through the test's own connection, not the session's, so the value must really
        // have reached the database.
        return db.conn()
            .scalar("SELECT Setting_value FROM Settings WHERE Hotel_id = 1 AND Setting_id = 108 AND User_id = 7")
            .toString();
    };
    ts->click(page().btnLock);
    EXPECT_FALSE(page().btnLock.visible());
    EXPECT_TRUE(page().btnUnlock.visible());
    EXPECT_TRUE(m().SetupData.LockDesktop);
    EXPECT_EQ(stored(), "True");
    ts->click(page().btnUnlock);
    EXPECT_TRUE(page().btnLock.visible());
    EXPECT_FALSE(page().btnUnlock.visible());
    EXPECT_EQ(stored(), "False");
    ts->run([&] { m().Conn.Close(); });
}

// Supplies the engine names; without it the parameterized test above would have no values to run
// with.
VW_INSTANTIATE_ENGINES(MainMenuLockTest);

TEST_F(MainMenuTest, TheFormCatalogueIsOffByDefaultAndOpensFormsOnlyForAnAdministrator) {
    session();
    logIn();
    EXPECT_EQ(page().find("mFormCatalogue"), nullptr) << "no door without --form-catalogue";

    web::setCatalogueEnabled(true);
    // Switches the catalogue off again however the test ends. The setting outlives the session,
    // and the menu table test has no row for this item.
    struct Off {
        ~Off() { web::setCatalogueEnabled(false); }
    } off;
    // A new session is needed because the page made before the switch was turned on lacks the
    // item.
    session();
    logIn();
    const std::size_t forms = ts->session().forms().size();
    ts->click(item("mFormCatalogue"));
    EXPECT_EQ(ts->messages().back(), "You do not have permission to do this task");
    // The refusal must come before the form is created, not after, so the number of forms stays
    // the same.
    EXPECT_EQ(ts->session().forms().size(), forms);

    ts->run([&] {
        // The same user in the same session now gets all six rights, so the different outcome of
        // the next click is due to them alone.
        auto& r = m().UserInfo.secUser;
        r.CanAddGroup = r.CanDelGroup = r.CanAddUser = r.CanDelUser = r.CanEditPerm = r.CanViewUserLog = true;
    });
    ts->click(item("mFormCatalogue"));
    // Forms of this folder register themselves; a click opens one in place of the catalogue.
    ts->click(ts->form("FormCatalogue").get<web::Button>("TAskForRangeF"));
    EXPECT_TRUE(ts->form("TAskForRangeF").showing());
    // Looking up a form that is gone throws, which shows that the catalogue closed when the chosen
    // form opened.
    EXPECT_THROW(ts->form("FormCatalogue"), std::out_of_range);
}
