/*
 * Lets a hotel's user edit its lookup lists, one list at a time, in two linked grids.
 * OpenSetupList checks the right to the screen, then LoadLists fills empty platform code tables
 * and opens the lists; moving to a list runs OpenItems, which loads its items. OpenItems also sets
 * listId_, which the item hooks and the buttons read to number a new row, refuse a deletion or
 * choose a platform table, so it must follow the list on show. Rights are checked in the data
 * set's hooks, so they hold for the grid as well as for the buttons.
 */
#include "shell/lists_editor.h"

#include "database/schema.h"
#include "foundation/daily_log.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/master_data.h"
#include "shell/pickers.h"

namespace {

constexpr const char* kListsScreen = "Setup_list_Form";
// These are List_Id values, fixed in the data: the code treats these three lists specially, so a
// list stored under another number would lose that treatment.
constexpr int kMonths = 1;
constexpr int kNationalities = 3;
constexpr int kServices = 5;

constexpr TLangText kListNameRequired{" Lis name  required", "مطلوب اسم القائمة"};

// Together these name one row of Lists. Hotel_id belongs to the key because each hotel has its own
// copy of a list with the same item ids.
const std::vector<std::string> kListKeys{"Hotel_id", "List_Id", "Item_Id"};

// Where the hotel's rows keep the items of each list.
bool itemInUse(TUniMainModule& m, int listId, const db::Variant& item) {
    // A new column that stores an item of one of these lists must be added to its case, or items
    // it names could be deleted. List 4, for one, is looked up in three tables.
    switch (listId) {
        case 2: return MasterKeyInUse(m, {{"Customers", "Religion_id"}}, item);
        case 3: return MasterKeyInUse(m, {{"Customers", "National_id"}}, item);
        case 4:
            return MasterKeyInUse(m, {{"Customers", "ID_type"}, {"Bills_d", "ID_type"}, {"Bills_E", "ID_type"}}, item);
        case 5: return MasterKeyInUse(m, {{"Bills_c", "Service_id"}}, item);
        case 6: return MasterKeyInUse(m, {{"Vouchers", "Card_type"}, {"GrVouchers", "Card_type"}}, item);
        case 7: return MasterKeyInUse(m, {{"Customers", "Job_id"}}, item);
        case 8: return MasterKeyInUse(m, {{"Customers", "Gender"}}, item);
        case 10: return MasterKeyInUse(m, {{"Damages", "InsuranceCostID"}}, item);
        case 11: return MasterKeyInUse(m, {{"Vouchers", "ExpenseType"}, {"GrVouchers", "ExpenseType"}}, item);
        // A list without a case has no recorded use, so its items count as free. Months come here
        // too, but refuseDelete turns them away before asking.
        default: return false;
    }
}

// Runs twice for a deletion by the button: before the question, so that nobody confirms what will
// be refused, and again from beforeDelete, as a row may have come into use while the question
// stood open. Months are refused first, whatever rights the user has.
void refuseDelete(TUniMainModule& m, const web::DataSet& items, int listId) {
    if (listId == kMonths) RefuseWith(kNoRightText);
    MasterRequireRight(kListsScreen, kActionDelete);
    if (itemInUse(m, listId, items.field("Item_Id"))) RefuseInUse();
}

// The platform's name of a code, in the session's language.
std::string platformName(TUniMainModule& m, int listId, const db::Variant& code) {
    db::Connection* conn = m.Conn.Connection();
    // An empty name for an empty code also clears the old name in the row when the user removes
    // the code.
    if (!conn || code.isNull()) return {};
    const db::Engine engine = conn->engine();
    // The nationalities' table has a hyphen in its name, so it is written through sqlName;
    // unquoted, SQL would read the hyphen as a minus. Both queries give the Arabic name first and
    // the English second, which the reading below relies on.
    db::Recordset rs =
        listId == kNationalities
            ? conn->query("SELECT ArabicName, EnglishName FROM " + sqlName(engine, "Nationalities-Shomos") +
                              " WHERE NIC_Code = ?",
                          {code.toInt()})
            : conn->query("SELECT ExpenseTypeAr, ExpenseTypeEn FROM BookingExpenses WHERE ExpenseTypeID = ?",
                          {code.toInt()});
    if (rs.recordCount() == 0) return {};
    rs.first();
    const std::string arabic = rs.field(std::size_t{0}).toString(), english = rs.field(std::size_t{1}).toString();
    // A right-to-left session gets the English name when the Arabic one is empty, rather than a
    // blank cell.
    return m.IsRTL && !arabic.empty() ? arabic : english;
}

}  // namespace

void FillPlatformCodeTables(db::Connection& conn) {
    // Each table has its own try block and transaction, so a failure with the first does not keep
    // the second from being filled.
    for (const char* table : {"BookingExpenses", "Nationalities-Shomos"}) {
        const std::string name = sqlName(conn.engine(), table);
        try {
            // A single row is enough to leave the table alone. That makes the call harmless to
            // repeat at each opening of the editor, and codes changed since are not overwritten.
            if (conn.scalar("SELECT COUNT(*) FROM " + name).toInt() > 0) continue;
            db::Transaction tx(conn);
            for (const SchemaSeed& seed : companySchema().seeds()) {
                if (!SameText(seed.table, table)) continue;
                std::string sql = "INSERT INTO " + name + " (";
                std::string marks;
                // Builds the column list and the marks side by side: three columns A, B, C give
                // "(A, B, C) VALUES (?, ?, ?)". The values of a seed row must therefore stand in
                // the order of its columns.
                for (std::size_t i = 0; i < seed.columns.size(); ++i) {
                    sql += (i ? ", " : "") + sqlName(conn.engine(), seed.columns[i]);
                    marks += i ? ", ?" : "?";
                }
                sql += ") VALUES (" + marks + ")";
                for (const db::Params& row : seed.rows) conn.exec(sql, row);
            }
            tx.commit();
        } catch (const std::exception& e) {
            WriteAppLog(std::string("Setup lists: ") + table + " was not filled:" + e.what());
        }
    }
}

TSetupList::TSetupList() {
    setCaption(web::tr("Setup programs lists", "إعداد قوائم البرنامج"));
    setSize(940, 580);
    setLayout(web::Layout::Column, 8, 10);
    // Scrolling lets the body take the window's height, so the grid scrolls rather than the window.
    PBody.setLayout(web::Layout::Row, 10).setFlex(1).setScroll(true);
    grdLists.setWidth(300);
    PItems.setLayout(web::Layout::Column, 6).setFlex(1);
    grdItems.setFlex(1).setEditable(true);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnAdd.setCaption(web::tr("Add", "إضافة")).setWidth(90);
    btnDelete.setCaption(web::tr("Delete", "حذف")).setWidth(90);
    btnSave.setCaption(web::tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setWidth(90);
    btnScth.setCaption(web::tr("Platform code ...", "رمز المنصة ..."));
    btnClose.setCaption(web::tr("Close", "إغلاق")).setCancel(true).setWidth(90);
    SetupForm(*this);

    grdLists.setDataSet(dsLists);
    grdLists.addColumn("List_Id", "List_Id", 40).setVisible(false);
    grdLists.addColumn("Name_a", web::tr("Arabic name", "الاسم العربي"), 140);
    grdLists.addColumn("Name_e", web::tr("English Name", "الاسم الإنجليزي"), 140);
    grdItems.setDataSet(dsItems);
    // Read-only because the id is part of the row's key and is given by onNewRecord.
    grdItems.addColumn("Item_Id", "#", 60).setReadOnly(true);
    grdItems.addColumn("Name_a", web::tr("Arabic Name", "الاسم العربي"), 170);
    grdItems.addColumn("Name_e", web::tr("English Name", "الاسم الإنجليزي"), 170);
    // -1 is "no code": shown empty.
    grdItems.addColumn("SCTH_ID", web::tr("Platform code", "رمز المنصة"), 80).setFormat([](const db::Variant& v) {
        return v.isNull() || v.toInt() == -1 ? std::string() : v.toString();
    });
    grdItems.addColumn("SCTH_NIC", web::tr("Platform nationality", "جنسية المنصة"), 170).setReadOnly(true);
    grdItems.addColumn("SCTH_ExpenseType", web::tr("Platform expense type", "نوع المصروف بالمنصة"), 170)
        .setReadOnly(true);

    dsItems._ScreenKey = kListsScreen;
    dsItems.Name = "Lists";
    // Adding and changing an item both need both rights.
    dsItems.beforeInsert = [](web::DataSet&) { MasterRequireRight(kListsScreen, kActionEdit); };
    dsItems.beforeEdit = [](web::DataSet&) { MasterRequireRight(kListsScreen, kActionAdd); };
    // Both rights are checked together here, for a new row and a changed one alike; the two hooks
    // above check one each as the work starts.
    dsItems.beforePost = [](web::DataSet& ds) {
        MasterRequireRight(kListsScreen, kActionAdd);
        MasterRequireRight(kListsScreen, kActionEdit);
        MasterFillNames(ds, "Name_a", "Name_e", kListNameRequired);
    };
    dsItems.beforeDelete = [this](web::DataSet& ds) { refuseDelete(UniMainModule(), ds, listId_); };
    dsItems.onNewRecord = [this](web::DataSet& ds) {
        TUniMainModule& m = UniMainModule();
        // Hotel and list must equal the values OpenItems filters by, or the saved row would be
        // missing when the list is next read.
        ds.setField("Hotel_id", m.CurrentHotelID);
        ds.setField("List_Id", listId_);
        // Numbered over every hotel's copy of the list, so an item id means the same in each.
        ds.setField("Item_Id", Get_Next_ID(m, "Lists", "Item_Id", "List_Id = ?", {listId_}));
    };
    // The rows also carry SCTH_NIC and SCTH_ExpenseType, which the query computes and Lists does
    // not store, so the columns to write are taken from the table and not from the row.
    dsItems.onApply = [](web::DataSet& ds, web::UpdateKind kind) {
        MasterApplyRow(*UniMainModule().Conn.Connection(), ds, kind, "Lists", kListKeys,
                       MasterTableColumns("Lists", kListKeys));
    };
    // Keeps the name shown beside a code in step with it before the row is saved, whether the code
    // was typed or picked. The name set here is another field, so a change event for it ends at
    // the first test.
    dsItems.onFieldChange = [this](web::DataSet& ds, std::string_view field) {
        if (!SameText(field, "SCTH_ID") || (listId_ != kNationalities && listId_ != kServices)) return;
        ds.setField(listId_ == kNationalities ? "SCTH_NIC" : "SCTH_ExpenseType",
                    platformName(UniMainModule(), listId_, ds.field("SCTH_ID")));
    };
    bindEditButtons(dsItems, {.edit = {&btnSave},
                              .cancel = {&btnCancel},
                              .browse = {&btnAdd},
                              .browseRow = {&btnDelete},
                              .row = {&btnScth}});
    // The items follow the chosen list: moving to another list settles a changed item first.
    dsLists.addDetail(dsItems);
    dsLists.afterScroll = [this](web::DataSet&) { OpenItems(); };

    btnAdd.onClick = [this] {
        if (dsItems.active()) dsItems.append();
    };
    btnDelete.onClick = [this] { btnDeleteClick(); };
    btnSave.onClick = [this] { dsItems.post(); };
    btnCancel.onClick = [this] { dsItems.cancel(); };
    btnScth.onClick = [this] { btnScthClick(); };
    btnClose.onClick = [this] { closeByUser(web::mrCancel); };
}

void TSetupList::LoadLists() {
    // Opened again from the menu while an item is being changed: reloading would drop it.
    if (!settleChanges()) return;
    TUniMainModule& m = UniMainModule();
    // Done before the lists open, because the items' query takes the platform names from these
    // tables.
    if (db::Connection* conn = m.Conn.Connection()) FillPlatformCodeTables(*conn);
    OpenMainDataSet(m, dsLists, "List_Names",
                    "Select * from List_Names where (Hotel_ID = ?) and (Is_system = 0) Order By List_Id",
                    {m.CurrentHotelID});
    // An empty result has no row to move to, so the items are refreshed by hand; otherwise those
    // of an earlier list could stay on show.
    if (dsLists.active() && dsLists.isEmpty()) OpenItems();
}

void TSetupList::OpenItems() {
    TUniMainModule& m = UniMainModule();
    // Zero stands for no list chosen; the items are then closed below, and Add and Delete do
    // nothing.
    listId_ = dsLists.active() && !dsLists.isEmpty() ? static_cast<int>(dsLists.field("List_Id").toInt()) : 0;
    auto& columns = grdItems.columns();
    for (auto& c : columns) {
        if (c.field == "SCTH_NIC") c.visible = listId_ == kNationalities;
        if (c.field == "SCTH_ExpenseType") c.visible = listId_ == kServices;
    }
    grdItems.columnsChanged();
    db::Connection* conn = m.Conn.Connection();
    const std::string nationalities = conn ? sqlName(conn->engine(), "Nationalities-Shomos") : "";
    const std::string nic = m.IsRTL ? "COALESCE(n.ArabicName, n.EnglishName)" : "n.EnglishName";
    const std::string expense = m.IsRTL ? "COALESCE(e.ExpenseTypeAr, e.ExpenseTypeEn)" : "e.ExpenseTypeEn";
    // The names come from subqueries rather than joins: an item without a matching code still
    // appears, with a null name, and Max yields one value where a code occurs twice, so no item is
    // doubled.
    OpenMainDataSet(m, dsItems, "Lists",
                    "Select l.*, (Select Max(" + nic + ") From " + nationalities +
                        " n Where n.NIC_Code = l.SCTH_ID) As SCTH_NIC, (Select Max(" + expense +
                        ") From BookingExpenses e Where e.ExpenseTypeID = l.SCTH_ID) As SCTH_ExpenseType "
                        "from Lists l where (l.Hotel_ID = ?) and (l.List_ID = ?) Order By l.Item_Id",
                    {m.CurrentHotelID, listId_}, false);
    // Without a list there is nothing to add an item to.
    if (listId_ == 0) dsItems.close();
    btnScth.setVisible(listId_ == kNationalities || listId_ == kServices);
}

void TSetupList::btnDeleteClick() {
    // A row still being changed is not deleted: the user saves or cancels it first.
    if (!dsItems.active() || dsItems.isEmpty() || dsItems.editing()) return;
    MasterRequireRight(kListsScreen, "delete");
    refuseDelete(UniMainModule(), dsItems, listId_);
    MasterConfirmDelete([this] { dsItems.remove(); });
}

void TSetupList::btnScthClick() {
    if (!dsItems.active() || dsItems.isEmpty()) return;
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    // Runs when the picker closes, which may be after the editor was closed or its items were,
    // hence the tests. The row must be in edit state before the field is set; setting it brings in
    // the name through onFieldChange, and the code is stored only when the row is posted.
    auto done = [this](TGeneralSearch& f, int result) {
        if (result != web::mrOk || !showing() || !dsItems.active()) return;
        dsItems.edit();
        dsItems.setField("SCTH_ID", f.PickedKey);
    };
    if (listId_ == kNationalities) {
        PickFromSearchList(done,
                           "Select NIC_Code,ArabicName,EnglishName  From " +
                               sqlName(conn->engine(), "Nationalities-Shomos") + "  where (1=1)",
                           "NIC_Code", m.IsRTL ? "ArabicName" : "EnglishName", "ArabicName|EnglishName", false);
    } else if (listId_ == kServices) {
        PickFromSearchList(done, "Select ExpenseTypeID,ExpenseTypeEn,ExpenseTypeAr from BookingExpenses  where (1=1)",
                           "ExpenseTypeID", m.IsRTL ? "ExpenseTypeAr" : "ExpenseTypeEn", "ExpenseTypeAr|ExpenseTypeEn",
                           false);
    }
}

void OpenSetupList() {
    if (!MasterMayOpen(kListsScreen)) return;
    // The session keeps one editor, so opening it again from the menu returns the same form,
    // perhaps with a change in progress, which LoadLists settles before it reloads.
    auto& form = web::session().instance<TSetupList>();
    form.bindScreen(kListsScreen);
    form.LoadLists();
    form.show();
}
