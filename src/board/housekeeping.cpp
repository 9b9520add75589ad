/*
 * Lists a hotel's units with their cleaning status, lets the operator give units a target status,
 * and writes the chosen targets to the units together with a record of each change. Search fills
 * the data set CDS, and a target reaches its rows either from a name picked in the grid or from
 * Apply. Posting a row stamps it with the server's date and time, and Save later writes those
 * stamps. The flag rebuilding_ keeps the data set's handlers quiet while code, not the operator,
 * is filling rows. Prepare must run before the form is shown, since it fills the boxes that the
 * other steps read.
 */
#include "board/housekeeping.h"

#include <algorithm>

#include "board/session_board.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/form_setup.h"
#include "shell/main_form.h"
#include "shell/main_menu.h"
#include "shell/master_data.h"

namespace {

constexpr const char* kHousekeepingScreen = "House_Keeping_Manager";
// Compared as text before any number is parsed, because positiveNumber accepts digits only and
// would turn "-1" into 0.
constexpr const char* kAllCode = "-1";

// loadStatuses reads these columns by position, so the order id, Arabic name, English name must
// stay. The same text also fills the three cleaning status boxes.
constexpr const char* kCleanStatusSql =
    "Select Clean_id,Name_a,Name_e From RoomCleanStatus where (Hotel_ID = ?) Order By Clean_id";

// The units' own hotel names the type, the occupancy name and the cleaning name, so a unit is listed
// once whatever other hotels define, and a unit without a type is listed too.
constexpr const char* kSearchSql =
    "Select a.*, 0 as ToClean_type, s.Name_a as CleanNameA, s.Name_e As CleanNameE, b.Name_a as BNameA, "
    "b.Name_e As BNameE, c.Name_a as CNameA, c.Name_e as CNameE "
    "from ((Units a left join UnitTypes b On (b.Hotel_id = a.Hotel_id) And (a.Unit_type = b.Unit_type)) "
    "left join LStatus c On a.Status_id = c.Status_id) "
    "left join RoomCleanStatus s On (s.Hotel_id = a.Hotel_id) And (a.CleanStatus_ID = s.Clean_id)";

// A null reads as 0, which the callers treat as no status, no target or no time. Decimals are cut
// off, not rounded.
int asInt(const db::Variant& v) {
    return v.isNull() ? 0 : static_cast<int>(v.toCurrency().truncated());
}

// A box's number above 0, else 0; text that is no whole number counts as none.
int positiveNumber(const std::string& text) {
    const std::string t = Trim(text);
    // Nine digits at most keep std::stoi inside the int range: 999999999 fits, while ten digits
    // could overflow and throw. "007" gives 7; "12a", "-1" and an empty text give 0.
    if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(t);
}

// Gives -1 for the All item, the code itself when it is above 0, and 0 for anything else. Callers
// test for > 0, so All and no choice both mean no filter. A real code 0 cannot be told from no
// choice here, so Search reads the unit status box another way.
int comboCode(const web::ComboBox& combo) {
    const std::string code = ComboSelectedCode(combo);
    if (code == kAllCode) return -1;
    return positiveNumber(code);
}

// The item goes at the end of the list, and selectAll relies on that place. Call it after the box
// has been filled.
void addAllItem(web::ComboBox& combo) {
    std::vector<std::string> items = combo.items();
    items.push_back(std::string(kAllCode) + ":" + PickLangText("All", "الكل"));
    combo.setItems(std::move(items));
}

// Picks the last item, the one addAllItem appended. An empty list gives index -1, which is no
// selection.
void selectAll(web::ComboBox& combo) {
    combo.setItemIndex(static_cast<int>(combo.items().size()) - 1);
}

// The tile reads the unit's row: the page's board recomputes it, or, without one, the cache does.
void refreshTile(TUniMainModule& m, const std::string& unit) {
    if (MainForm().Board()) {
        BoardUpdateUnit(unit);
        return;
    }
    // The statuses are saved already; a tile that cannot be computed must not read as a failed save.
    try {
        board::RecomputeSessionBoard(m, unit);
    } catch (const std::exception& e) {
        WriteAppLog("HouseKeeping: unit " + unit + ": " + e.what());
    }
}

}  // namespace

// Works out the unit status that follows from a cleaning target. Statuses 1 and 4 win over every
// target, so (1, 3) stays 1. A unit in status 0 given target 2 or 3 goes to 3, and target 1 brings
// any remaining status back to 0, so (0, 2) gives 3 and (3, 1) gives 0. Other pairs keep the
// status, as (2, 3) gives 2. The order of the tests matters: the first line must come before the
// target 1 test, or status 1 or 4 would be reset to 0.
int HouseKeepingUnitStatus(int status, int target) {
    if (status == 1 || status == 4) return status;
    if (status == 0 && (target == 2 || target == 3)) return 3;
    if (target == 1) return 0;
    return status;
}

THouseKeepingManager::THouseKeepingManager() {
    using web::tr;
    setCaption(tr("House Keeping Manager", "مدير خدمة الغرف"));
    setSize(1060, 640);
    setPos(150, 80);
    setLayout(web::Layout::Column, 8, 10);
    PFilter.setLayout(web::Layout::Row, 8);
    xBuild_no.setLabel(tr("Building No :", "رقم المبنى :")).setKeyFilter(web::KeyFilter::Digits).setWidth(100);
    xFloorNo.setLabel(tr("Floor  No :", "رقم الطابق :")).setKeyFilter(web::KeyFilter::Digits).setWidth(90);
    XUnit_ID.setLabel(tr("Unit ID :", "رقم الوحدة :")).setMaxLength(15).setWidth(90);
    DLUnitType.setLabel(tr("Unit type :", "نوع الوحدة :")).setWidth(150);
    dlUnitStatus.setLabel(tr("Unit  Status :", "حالة الوحدة :")).setWidth(130);
    dlCleanStatus.setLabel(tr("Clean Status", "حالة النظافة")).setWidth(130);
    btnSearch.setCaption(tr("Search", "بحث")).setDefault(true).setWidth(80);
    btnCancel.setCaption(tr("Clear", "مسح")).setWidth(80);
    G2.setFlex(1).setVisibleRows(10).setEditable(true);
    PBulk.setLayout(web::Layout::Row, 8);
    DLRSourceCleanType.setLabel(tr("Source Clean type :", "حالة النظافة الحالية :")).setWidth(170);
    DlRToCleanType.setLabel(tr("To Clean Status", "إلى حالة النظافة")).setWidth(170);
    btnApply.setCaption(tr("Apply ", "تطبيق")).setWidth(90);
    lblHint.setCaption(tr("After Finish modifications press save", "بعد الانتهاء من التعديلات اضغط حفظ"));
    PBottom.setLayout(web::Layout::Row, 8);
    DateName.setFlex(1);
    prog1.setWidth(200);
    x11IconButton1.setCaption(tr("Save", "حفظ")).setWidth(90);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(90);
    SetupForm(*this);

    const bool arabic = UniMainModule().IsRTL;
    // The suffix picks the language of the name columns: the query returns both BNameA and BNameE,
    // and the grid shows one of them.
    const char* side = arabic ? "A" : "E";
    G2.setDataSet(CDS);
    G2.addColumn("BuildNo", tr("Build No", "المبنى"), 70).setReadOnly(true);
    G2.addColumn("FloorNo", tr("Floor No", "الطابق"), 70).setReadOnly(true);
    G2.addColumn("Unit_id", tr("Unit ID", "الوحدة"), 80).setReadOnly(true);
    G2.addColumn("CleanLastUpdateDate", tr("Last Date", "آخر تاريخ"), 95).setReadOnly(true).setFormat(web::fmt::date());
    G2.addColumn("Trans_Time", tr("Last Time", "آخر وقت"), 75).setReadOnly(true);
    G2.addColumn(std::string("BName") + side, tr("Type", "النوع"), 140).setReadOnly(true);
    G2.addColumn(std::string("CName") + side, tr("unit status", "حالة الوحدة"), 110).setReadOnly(true);
    G2.addColumn(std::string("CleanName") + side, tr("Clean type", "حالة النظافة"), 120).setReadOnly(true);
    // The one column left writable. It must stay the last one added, because loadStatuses puts the
    // list of names into columns().back().
    G2.addColumn(std::string("CleannewstatName") + side, tr("To Clean Type", "إلى حالة النظافة"), 140);

    // These fields are added to the data set because the query does not return them. Trans_Time is
    // filled by Search and stampRow, the two target names by stampRow.
    for (const auto& [name, size] :
         {std::pair{"Trans_Time", 10}, {"CleannewstatNameA", 100}, {"CleannewstatNameE", 100}})
        CDS.addField(web::FieldDef{
            db::ColumnInfo{
                .name = name, .type = db::ColumnType::VarChar, .size = size, .nullable = true, .defaultValue = {}},
            "", false});
    // A name picked in the grid names the target; the code is what Save writes.
    CDS.onFieldChange = [this, arabic](web::DataSet& ds, std::string_view field) {
        // Without the flag test, the names that stampRow writes would come back here and set the
        // code again. Only the name column of the form's language is followed.
        if (rebuilding_ || !SameText(field, arabic ? "CleannewstatNameA" : "CleannewstatNameE")) return;
        const std::string name = ds.field(field).toString();
        for (const CleanStatus& s : statuses_)
            if ((arabic ? s.NameA : s.NameE) == name) ds.setField("ToClean_type", s.Id);
    };
    // Rows posted by Search must keep their stored date and time, so they are not stamped.
    CDS.beforePost = [this](web::DataSet&) {
        if (!rebuilding_) stampRow();
    };

    btnSearch.onClick = [this] { Search(); };
    btnCancel.onClick = [this] { Clear(); };
    btnApply.onClick = [this] { Apply(); };
    x11IconButton1.onClick = [this] { Save(); };
    btnClose.onClick = [this] { CloseAsking(); };
}

// Reloads the hotel's cleaning statuses and the names offered in the grid's target column. The
// list is emptied first, so a failed read leaves no statuses and no names to pick.
void THouseKeepingManager::loadStatuses() {
    TUniMainModule& m = UniMainModule();
    statuses_.clear();
    if (auto rs = OpenMainRecordset(m, kCleanStatusSql, {m.CurrentHotelID}))
        for (const auto& row : rs->rows()) statuses_.push_back({asInt(row[0]), row[1].toString(), row[2].toString()});
    std::vector<std::string> names;
    for (const CleanStatus& s : statuses_) names.push_back(m.IsRTL ? s.NameA : s.NameE);
    G2.columns().back().setItems(std::move(names));
}

void THouseKeepingManager::Prepare() {
    TUniMainModule& m = UniMainModule();
    const int today = TodayDateInt();
    DateName.setCaption("  " + DateIntToLongTextApp(today, m.IsRTL) + "  - " +
                        DateIntToLongText(SwitchCalendarDate(today), false, m.IsRTL));
    // A hotel without cleaning statuses gets three to start with, numbered 1 to 3.
    // HouseKeepingUnitStatus tests for these same numbers. One transaction covers the three rows,
    // so a half-filled set is not committed, which the zero count would later take for a complete
    // one.
    if (MainDCount(m, "RoomCleanStatus", "Hotel_id = ?", {m.CurrentHotelID}) == 0) {
        db::Connection& conn = *m.Conn.Connection();
        db::Transaction tx(conn);
        const char* names[][2] = {{"نظيفة", "Clean"}, {"تحت التجهيز", "Preparing"}, {"غير نظيفة", "Dirty"}};
        for (int i = 0; i < 3; ++i)
            conn.exec("Insert Into RoomCleanStatus (Hotel_id, Clean_id, Name_a, Name_e) Values (?, ?, ?, ?)",
                      {m.CurrentHotelID, i + 1, names[i][0], names[i][1]});
        tx.commit();
    }
    loadStatuses();
    const db::Params hotel{m.CurrentHotelID};
    FillComboFromSqlLang(DLUnitType, "Select Unit_type,Name_a,Name_e From UnitTypes where Hotel_ID = ?", "Unit_type",
                         "Name_a", "Name_e", false, hotel);
    FillComboFromSqlLang(dlUnitStatus, "Select Status_id,Name_a,Name_e From LStatus", "Status_id", "Name_a", "Name_e",
                         false);
    addAllItem(dlUnitStatus);
    FillComboFromSqlLang(dlCleanStatus, kCleanStatusSql, "Clean_id", "Name_a", "Name_e", false, hotel);
    addAllItem(dlCleanStatus);
    // The bulk boxes get no All item: for the source, no choice already means every listed unit,
    // and a target has to be one real status.
    for (web::ComboBox* bulk : {&DLRSourceCleanType, &DlRToCleanType})
        FillComboFromSqlLang(*bulk, kCleanStatusSql, "Clean_id", "Name_a", "Name_e", false, hotel);
    // Comes after the boxes are filled, since it selects their last item.
    Clear();
}

// Resets the filters and empties the list, and with it any targets not yet saved. The two bulk
// boxes keep their choice.
void THouseKeepingManager::Clear() {
    selectAll(dlUnitStatus);
    selectAll(dlCleanStatus);
    DLUnitType.setItemIndex(-1);
    xBuild_no.setText("");
    xFloorNo.setText("");
    XUnit_ID.setText("");
    CDS.close();
}

void THouseKeepingManager::Search() {
    TUniMainModule& m = UniMainModule();
    std::string where = " where (a.Hotel_ID = ?)";
    db::Params params{m.CurrentHotelID};
    // Adds a condition and its value in one step, so the question marks and the parameters stay in
    // the same order. The values are bound and never become part of the SQL text.
    const auto add = [&](const char* condition, db::Variant value) {
        where += std::string(" And (") + condition + ")";
        params.push_back(std::move(value));
    };
    // Status 0 is a real unit status, so this filter looks at the code's text instead of using
    // comboCode with > 0. Code "0" adds a.Status_id = 0, while All and no selection add nothing.
    if (const std::string code = ComboSelectedCode(dlUnitStatus);
        dlUnitStatus.itemIndex() >= 0 && code != kAllCode && !code.empty())
        add("a.Status_id = ?", positiveNumber(code));
    if (const int clean = comboCode(dlCleanStatus); clean > 0) add("a.CleanStatus_ID = ?", clean);
    if (const int type = comboCode(DLUnitType); type > 0) add("a.Unit_type = ?", type);
    if (const int build = positiveNumber(xBuild_no.text()); build > 0) add("a.BuildNo = ?", build);
    if (const int floor = positiveNumber(xFloorNo.text()); floor > 0) add("a.FloorNo = ?", floor);
    if (const std::string unit = Trim(XUnit_ID.text()); !unit.empty() && unit != "0") add("a.Unit_id = ?", unit);

    // Read again before the rows, so that the names to pick and the codes behind them match the
    // table as it is now.
    loadStatuses();
    CDS.close();
    auto rs = OpenMainRecordset(m, std::string(kSearchSql) + where + " order by a.BuildNo,a.FloorNo,a.Unit_id", params);
    if (!rs) return;  // the failure is shown
    // From here until the flag is cleared, posts do not stamp rows. Otherwise listing the units
    // would replace each one's last cleaning date and time with the present moment.
    rebuilding_ = true;
    try {
        CDS.open(std::move(*rs));
        prog1.setMax(static_cast<int>(CDS.recordCount())).setPosition(0);
        for (CDS.first(); !CDS.eof(); CDS.next()) {
            CDS.edit();
            // A missing time and a stored 0 both show as blank.
            const int time = asInt(CDS.field("CleanLastUpdateTime"));
            CDS.setField("Trans_Time", time == 0 ? std::string() : TimeIntToSessionText(m, time));
            CDS.post();
            // Record numbers start at 0, so the added 1 brings the bar to its maximum on the last
            // row.
            prog1.setPosition(static_cast<int>(CDS.recNo()) + 1);
        }
        CDS.sort("Unit_type");
        CDS.first();
    } catch (...) {
        // If the flag stayed set after a failure, later picks in the grid would neither set a code
        // nor be stamped.
        rebuilding_ = false;
        throw;
    }
    rebuilding_ = false;
}

// Runs just before a row is posted by the operator or by Apply. The date and time are those of the
// choice, and Save writes them unchanged, however much later it runs. A target of 0, or one not in
// statuses_, leaves both names empty.
void THouseKeepingManager::stampRow() {
    TUniMainModule& m = UniMainModule();
    int date = 0, time = 0;
    GetServerDateAndTime(date, time);
    CDS.setField("CleanLastUpdateDate", date);
    CDS.setField("CleanLastUpdateTime", time);
    CDS.setField("Trans_Time", TimeIntToSessionText(m, time));
    const int target = asInt(CDS.field("ToClean_type"));
    std::string nameA, nameE;
    for (const CleanStatus& s : statuses_)
        if (s.Id == target) nameA = s.NameA, nameE = s.NameE;
    rebuilding_ = true;  // the names follow the code here, not the other way round
    CDS.setField("CleannewstatNameA", nameA);
    CDS.setField("CleannewstatNameE", nameE);
    rebuilding_ = false;
}

// Gives the chosen target to the listed rows without writing to the database. With source 3 and
// target 1, a row in status 3 gets ToClean_type 1 and a row in status 2 is passed over. A target
// picked earlier in a matching row is replaced.
void THouseKeepingManager::Apply() {
    if (!CDS.active()) return;
    const int target = comboCode(DlRToCleanType);
    if (target <= 0) return;
    // A chosen source narrows the change to the units now in that status.
    const int source = comboCode(DLRSourceCleanType);
    for (CDS.first(); !CDS.eof(); CDS.next()) {
        if (source > 0 && asInt(CDS.field("CleanStatus_ID")) != source) continue;
        CDS.edit();
        CDS.setField("ToClean_type", target);
        // Posting runs stampRow, which fills in the names for the code set above.
        CDS.post();
    }
    CDS.first();
}

void THouseKeepingManager::Save() {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kHousekeepingScreen, kActionEdit))
        ShowMsgAbort(PickLangText("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة"));
    if (!CDS.active()) return;
    // A row still being edited is posted first, so its target is counted and its time stamped.
    if (CDS.editing()) CDS.post();

    struct Change {
        std::string Unit;
        int Source, Target, Status, NewStatus, Date, Time;
    };
    // The changes are copied out of the list first; the writing and the tile refresh then work
    // from this copy and do not depend on the list's cursor.
    std::vector<Change> changes;
    for (std::size_t row = 0; row < CDS.recordCount(); ++row) {
        CDS.moveTo(row);
        const int target = asInt(CDS.field("ToClean_type"));
        if (target <= 0) continue;  // a unit nobody gave a target keeps its status
        const int status = asInt(CDS.field("Status_id"));
        changes.push_back({CDS.field("Unit_id").toString(), asInt(CDS.field("CleanStatus_ID")), target, status,
                           HouseKeepingUnitStatus(status, target), asInt(CDS.field("CleanLastUpdateDate")),
                           asInt(CDS.field("CleanLastUpdateTime"))});
    }
    if (changes.empty()) return;

    db::Connection& conn = *m.Conn.Connection();
    MasterWrite([&] {
        db::Transaction tx(conn);
        // All units of one Save share this number. With no earlier rows the maximum is null, read
        // as 0, so the first number is 1; after 41 comes 42.
        const int transId =
            asInt(conn.scalar("Select Max(Trans_id) From CleanTrans_Details Where Hotel_id = ?", {m.CurrentHotelID})) +
            1;
        // The unit's update and its history row stand in the same transaction, so neither is
        // committed without the other. The history row keeps the cleaning and unit status from
        // before and after the change.
        for (const Change& c : changes) {
            conn.exec(
                "Update Units set CleanStatus_ID = ?, CleanLastUpdateDate = ?, CleanLastUpdateTime = ?, Status_id = ? "
                "where Hotel_ID = ? and Unit_Id = ?",
                {c.Target, c.Date, c.Time, c.NewStatus, m.CurrentHotelID, c.Unit});
            conn.exec(
                "Insert Into CleanTrans_Details (Hotel_id, Trans_id, Trans_time, Trans_date, Trans_dateH, Unit_id, "
                "SourceClean_type, ToClean_type, OrgUnit_Status_ID, ToUnit_Status_ID, Clean_Sponsor, Clean_Manager, "
                "Remarks, User_id, Deleted, Posted) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', '', ?, ?, ?)",
                {m.CurrentHotelID, transId, c.Time, c.Date, c.Date ? SwitchCalendarDate(c.Date) : 0, c.Unit, c.Source,
                 c.Target, c.Status, c.NewStatus, m.CurrentUserID(), false, false});
        }
        tx.commit();
    });
    prog1.setMax(static_cast<int>(changes.size())).setPosition(0);
    int done = 0;
    // The tiles come after the commit because they are computed from the units' saved rows.
    for (const Change& c : changes) {
        refreshTile(m, c.Unit);
        prog1.setPosition(++done);
        web::flush();
    }
    // Loads the list again with the same filters. The query returns 0 for each target, so nothing
    // counts as unsaved any more. A unit moved from 3 to 1 drops out of a list filtered on
    // cleaning status 3.
    Search();
}

// The working list holds the chosen targets until Save writes them; the list is no data set the form
// watches (its rows are posted as soon as a target is picked), so the form asks on its own.
bool THouseKeepingManager::hasUnsavedTargets() {
    if (!CDS.active()) return false;
    // A name picked in a row that is not yet posted counts as a choice too.
    if (CDS.editing()) CDS.post();
    // The loop moves the cursor, so the operator's row is remembered and restored below. An empty
    // list has no row to return to.
    const std::size_t at = CDS.recNo();
    bool unsaved = false;
    for (std::size_t row = 0; row < CDS.recordCount() && !unsaved; ++row) {
        CDS.moveTo(row);
        unsaved = asInt(CDS.field("ToClean_type")) > 0;
    }
    if (CDS.recordCount() > 0) CDS.moveTo(at);
    return unsaved;
}

// Yes saves and then closes, No closes and drops the targets, and any other answer leaves the form
// open with its targets kept.
void THouseKeepingManager::CloseAsking() {
    if (hasUnsavedTargets()) {
        switch (web::ask(PickLangText("Save changes?", "هل تريد حفظ التغييرات؟"), web::Buttons::YesNoCancel)) {
            case web::mrYes: Save(); break;  // a refused save ends here with its box, the form open
            case web::mrNo: break;
            default: return;
        }
    }
    close(web::mrCancel);
}

void OpenHouseKeepingManager() {
    if (!MasterMayOpen(kHousekeepingScreen)) return;
    // The form belongs to the session and is reused, so Prepare runs at each opening to refill the
    // boxes and clear what the last use left behind.
    auto& form = web::session().instance<THouseKeepingManager>();
    form.bindScreen(kHousekeepingScreen);
    form.Prepare();
    form.show();
}

void RegisterHouseKeeping() {
    SetMenuOpener("mHouseKeepingManagement", [] { OpenHouseKeepingManager(); });
}
