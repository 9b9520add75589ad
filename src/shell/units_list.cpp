/*
 * Lets the user edit the units of the session's hotel in a grid with a detail panel, and saves a
 * changed unit number as a renumbering across the related tables. One data set carries the data:
 * its bound controls fill it, posting runs the checks, then SaveUnitRow writes the row, then the
 * board's tiles are updated. The number held from the start of an edit is what the later steps
 * compare with to tell a renumbering from a plain change. A flag silences the field-change handler
 * while a new record receives its starting values. Rate boxes, type name and icon are not bound to
 * the data, so they are redrawn whenever the current row or its type changes.
 */
#include "shell/units_list.h"

#include "database/schema.h"
#include "foundation/daily_log.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/master_data.h"
#include "shell/pickers.h"
#include "shell/unit_editor.h"
#include "shell/unit_form_helpers.h"

namespace {

using shell::hasRow;
using shell::intField;
using shell::kPeriods;
using shell::PeriodText;

constexpr const char* kUnitsScreen = "Units_List";
constexpr const char* kUnitsIconFolder = "Large";

// Key columns of a Units row. The hotel is part of the key, so two hotels can each have a unit
// 101, and statements on units must name both columns.
const std::vector<std::string> kUnitKeys{"Hotel_id", "Unit_id"};

// Every column that holds a unit number, moved by a renumbering.
struct UnitColumn {
    const char* Table;
    const char* Column;
};
// One entry per column, not per table: Bills_b stands here three times, so a row that names the
// unit in two columns has both moved. The names are pasted into the SQL text, so they have to stay
// constants of the code.
constexpr UnitColumn kUnitColumns[] = {
    {"Units_Chart", "Unit_id"},
    {"Units_prices", "Unit_id"},
    {"Bills_b", "Unit_id"},
    {"Reservations", "Unit_id"},
    {"BackupReservations", "Unit_id"},
    {"CleanTrans_Details", "Unit_id"},
    // The links between units: a renumbered unit keeps its suite and its attached room.
    {"Units", "Attached_Unit_Id"},
    {"Suite_Units", "Main_Unit_id"},
    {"Suite_Units", "Attached_Unit_id"},
    {"Bills_b", "Att_Units_Id"},
    {"Bills_b", "MainSu_Units_Id"},
    {"Reservations", "Att_Units_Id"},
    {"Reservations", "MainSu_Units_Id"},
    {"BackupReservations", "Att_Units_Id"},
    {"BackupReservations", "MainSu_Units_Id"},
};
// The board's cached rows of a unit; the board builds them again.
constexpr const char* kUnitCaches[] = {"CurrentUnitsInfo", "CurrentUnitsRentInfo", "UserUnitsInfo"};

// Accepts one to nine digits and nothing else: "007" passes, while "", "12A", "-3" and a ten-digit
// number do not. The length limit also keeps std::stoll from overflowing and throwing in the
// caller.
bool wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// ---- Saving and renumbering -------------------------------------------------------------------------

std::string NextUnitNumber(db::Connection& conn, int hotelId) {
    // Starting at 0 gives "1" for a hotel without whole-number units. With "101", "A5" and "104"
    // the largest is 104 and the result "105"; the gaps at 102 and 103 are not filled.
    long long most = 0;
    db::Recordset rs = conn.query("SELECT Unit_id FROM Units WHERE Hotel_id = ?", {hotelId});
    for (const auto& row : rs.rows()) {
        const std::string id = Trim(row[0].toString());
        if (wholeNumber(id)) most = std::max(most, std::stoll(id));
    }
    return std::to_string(most + 1);
}

// Tells a plain write from a renumbering by comparing the number the row was loaded with to the
// number it has now. In a renumbering the row and its references share one transaction, so no
// reader of committed data sees bills or reservations that name a unit which is gone.
void SaveUnitRow(db::Connection& conn, web::DataSet& ds, web::UpdateKind kind) {
    const std::vector<std::string> columns = MasterTableColumns("Units", kUnitKeys);
    const std::string oldId = ds.oldValue("Unit_id").toString();
    const std::string newId = ds.field("Unit_id").toString();
    // Inserts, deletes and updates that keep the number touch the Units row alone; there is no old
    // number to move away from.
    if (kind != web::UpdateKind::Update || oldId == newId) {
        MasterApplyRow(conn, ds, kind, "Units", kUnitKeys, columns);
        return;
    }
    // Taken from the old values, like the old number, because the statements below look for the
    // rows as they are stored now.
    const int hotel = static_cast<int>(ds.oldValue("Hotel_id").toInt());
    MasterWrite([&] {
        db::Transaction tx(conn);
        // The unit's own row takes the new number first. If that write is refused, none of the
        // referring rows has been touched yet.
        MasterApplyRow(conn, ds, kind, "Units", kUnitKeys, columns);
        const db::Engine engine = conn.engine();
        // Renumbering unit 12 to 112 sets Reservations.Unit_id to 112 where it was 12, then does
        // the same for the next column in the list. The hotel condition keeps another hotel's unit
        // 12 as it is.
        for (const UnitColumn& c : kUnitColumns)
            conn.exec("UPDATE " + sqlName(engine, c.Table) + " SET " + c.Column + " = ? WHERE Hotel_id = ? AND " +
                          c.Column + " = ?",
                      {newId, hotel, oldId});
        for (const char* cache : kUnitCaches)
            conn.exec("DELETE FROM " + sqlName(engine, cache) + " WHERE Hotel_id = ? AND Unit_id = ?", {hotel, oldId});
        // Reached when the row, the references and the cache deletions have all gone through; an
        // exception from one of them skips the commit.
        tx.commit();
    });
    // Written after the transaction, so the log does not report a renumbering that failed.
    WriteAppLog("Units: unit " + oldId + " of hotel " + std::to_string(hotel) + " renumbered to " + newId);
}

// ---- The list ---------------------------------------------------------------------------------------

TUnitsList::TUnitsList() {
    setCaption(web::tr("Units list", "قائمة الوحدات"));
    setSize(900, 690);
    setLayout(web::Layout::Column, 8, 10);
    // Scrolling lets the body take the window's height, so the grid scrolls rather than the window.
    PBody.setLayout(web::Layout::Row, 10).setFlex(1).setScroll(true);
    grdUnits.setWidth(260);
    PDetail.setLayout(web::Layout::Column, 8).setFlex(1).setScroll(true);
    PTop.setLayout(web::Layout::Row, 8);
    xUnitId.setLabel(web::tr("Unit no.:", "رقم الوحدة :")).setMaxLength(15).setWidth(140);
    lblTypeCap.setCaption(web::tr("Unit type :", "نوع الوحدة :"));
    btnType.setCaption("....");
    lblType.setFlex(1);
    imgIcon.setSize(40, 40);
    xPhoneExt.setLabel(web::tr("Phone ext. :", "رقم التحويلة :")).setMaxLength(50);
    gbRates.setCaption(web::tr("Rental periods and rates", "فترات التأجير والأسعار"))
        .setLayout(web::Layout::Column, 6, 8);
    // The suffix ties a period's controls to its columns: "day" gives the boxes chUse_day,
    // xRate_day and xRMax_day here and the fields Use_day, Rate_day and RMax_day in the binding
    // below. A new period therefore needs columns that follow the same pattern.
    for (const PeriodText& p : kPeriods) {
        PeriodRow row;
        row.Suffix = p.Suffix;
        auto& line = gbRates.add<web::Panel>(std::string("PUse_") + p.Suffix).setLayout(web::Layout::Row, 10);
        row.Use = &line.add<web::CheckBox>(std::string("chUse_") + p.Suffix).setCaption(LangText(p.Allow));
        row.Use->setWidth(200);
        row.Rate = &line.add<web::NumberEdit>(std::string("xRate_") + p.Suffix);
        row.Rate->setLabel(web::tr("Rate start :", "السعر من :")).setMoney().setDecimals(2).setWidth(130);
        row.RMax = &line.add<web::NumberEdit>(std::string("xRMax_") + p.Suffix);
        row.RMax->setLabel(web::tr("To :", "إلى :")).setMoney().setDecimals(2).setWidth(130);
        // The row holds plain pointers to controls that belong to the panel line, so copying it
        // into the list copies no control.
        Periods.push_back(row);
    }
    PPlace.setLayout(web::Layout::Row, 10);
    xBuildNo.setLabel(web::tr("Build no.:", "رقم المبنى :")).setDecimals(0).setWidth(120);
    xFloorNo.setLabel(web::tr("Floor no:", "رقم الطابق :")).setDecimals(0).setWidth(120);
    xCapacity.setLabel(web::tr("Capacity :", "السعة :")).setDecimals(0).setWidth(120);
    xCapacityMax.setLabel(web::tr("Max Capacity :", "السعة القصوى :")).setDecimals(0).setWidth(120);
    xRemarks.setLabel(web::tr("Remarks :", "ملاحظات :")).setHeight(60);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnAdd.setCaption(web::tr("Add", "إضافة")).setWidth(90);
    btnSave.setCaption(web::tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setWidth(90);
    btnExit.setCaption(web::tr("Exit", "خروج")).setCancel(true).setWidth(90);
    SetupForm(*this);

    const bool arabic = SessionIsRTL();
    dsUnits._ScreenKey = kUnitsScreen;
    dsUnits.Name = "Units";
    grdUnits.setDataSet(dsUnits);
    grdUnits.addColumn("Unit_id", "#", 70);
    // The query delivers both names of the type; the session's reading direction decides which of
    // them the grid shows.
    grdUnits.addColumn(arabic ? "UnitTypeNameA" : "UnitTypeNameE", web::tr("Unit type", "نوع الوحدة"), 170);
    xUnitId.bind(dsUnits, "Unit_id");
    xPhoneExt.bind(dsUnits, "Phone_ext");
    xRemarks.bind(dsUnits, "Remarks");
    for (PeriodRow& p : Periods) {
        p.Use->bind(dsUnits, std::string("Use_") + p.Suffix);
        p.Rate->bind(dsUnits, std::string("Rate_") + p.Suffix);
        p.RMax->bind(dsUnits, std::string("RMax_") + p.Suffix);
    }
    xBuildNo.bind(dsUnits, "BuildNo");
    xFloorNo.bind(dsUnits, "FloorNo");
    xCapacity.bind(dsUnits, "UCurrCapacity");
    xCapacityMax.bind(dsUnits, "UCapacityMax");

    // Prepares a new unit. While filling_ is set the field-change handler returns at once;
    // otherwise the assignment of Unit_type would fetch the defaults of type 0 in the middle of
    // the filling.
    dsUnits.onNewRecord = [this](web::DataSet& ds) {
        TUniMainModule& m = UniMainModule();
        filling_ = true;
        ds.setField("Hotel_id", m.CurrentHotelID);
        // A proposal the user may overwrite. Another session can take the same number before this
        // unit is saved, which is why checkBeforePost counts again.
        ds.setField("Unit_id", NextUnitNumber(*m.Conn.Connection(), m.CurrentHotelID));
        // Type 0 means not chosen yet. checkBeforePost refuses it, so a new unit cannot be saved
        // before a type is picked.
        ds.setField("Unit_type", 0);
        ds.setField("Status_id", 0);
        for (const PeriodText& p : kPeriods) ds.setField(std::string("Use_") + p.Suffix, 1);
        ds.setField("UCurrCapacity", 1);
        ds.setField("UCapacityMax", 1);
        ds.setField("Gx", 10);
        ds.setField("Gy", 10);
        ds.setField("User_id", m.CurrentUserID());
        filling_ = false;
        // An empty remembered number marks an insert: afterSave then finds no old tile to take off
        // the board.
        remembered_.clear();
    };
    // Keeps the number as it was before the user typed. The duplicate check and afterSave both
    // rely on it, so it has to be taken when the edit begins.
    dsUnits.afterEdit = [this](web::DataSet& ds) { remembered_ = ds.field("Unit_id").toString(); };
    dsUnits.beforePost = [this](web::DataSet&) { checkBeforePost(); };
    dsUnits.onApply = [](web::DataSet& ds, web::UpdateKind kind) {
        SaveUnitRow(*UniMainModule().Conn.Connection(), ds, kind);
    };
    dsUnits.afterPost = [this](web::DataSet&) { afterSave(); };
    dsUnits.afterScroll = [this](web::DataSet&) { showUnit(); };
    dsUnits.afterInsert = [this](web::DataSet&) { showUnit(); };
    dsUnits.afterCancel = [this](web::DataSet&) { showUnit(); };
    // Picks out the two kinds of field that change what the panel shows. The length test asks for
    // something after the prefix, and User_id does not match because its first four characters are
    // "User", not "Use_".
    dsUnits.onFieldChange = [this](web::DataSet&, std::string_view field) {
        if (filling_) return;
        if (SameText(field, "Unit_type")) typeChanged();
        if (field.size() > 4 && SameText(field.substr(0, 4), "Use_")) showPeriods();
    };

    bindEditButtons(dsUnits, {.edit = {&btnSave}, .cancel = {&btnCancel}, .browse = {&btnAdd}, .row = {&btnType}});

    btnType.onClick = [this] { btnTypeClick(); };
    btnAdd.onClick = [this] { dsUnits.append(); };
    btnSave.onClick = [this] { dsUnits.post(); };
    btnCancel.onClick = [this] { dsUnits.cancel(); };
    btnExit.onClick = [this] { closeByUser(web::mrCancel); };
}

void TUnitsList::LoadUnits() {
    // Opened again from the menu while a unit is being changed: reloading would drop it.
    if (!settleChanges()) return;
    TUniMainModule& m = UniMainModule();
    // The left join keeps units whose type does not exist, for example type 0; their type names
    // are null. Joining on the hotel as well keeps out another hotel's type of the same number.
    OpenMainDataSet(m, dsUnits, "Units",
                    "Select u.*, t.Name_a As UnitTypeNameA, t.Name_e As UnitTypeNameE From Units u "
                    "Left Join UnitTypes t On (t.Hotel_id = u.Hotel_id) And (t.Unit_type = u.Unit_type) "
                    "Where (u.Hotel_ID = ?) Order By u.Unit_id",
                    {m.CurrentHotelID}, false);
    // Brings the unbound parts of the panel in line even when the hotel has no units and there is
    // no row to scroll to.
    showUnit();
}

void TUnitsList::showUnit() {
    showPeriods();
    showType();
}

// Shows a period's two rate boxes when its Use_ field is set and hides them otherwise. Without a
// current row they are hidden for all periods. The values stay in the row, so ticking the period
// again brings them back.
void TUnitsList::showPeriods() {
    for (PeriodRow& p : Periods) {
        const bool allowed = hasRow(dsUnits) && dsUnits.field(std::string("Use_") + p.Suffix).toBool();
        p.Rate->setVisible(allowed);
        p.RMax->setVisible(allowed);
    }
}

// Without a row the type counts as 0. An empty icon address hides the image, so no broken picture
// is left in its place.
void TUnitsList::showType() {
    TUniMainModule& m = UniMainModule();
    const int type = hasRow(dsUnits) ? intField(dsUnits, "Unit_type") : 0;
    lblType.setCaption(UnitTypeName(m, type));
    const std::string url = UnitIconUrl(UnitTypeIcon(m, type), kUnitsIconFolder);
    imgIcon.setUrl(url).setVisible(!url.empty());
}

// Runs from the field-change handler once Unit_type has its new value, and overwrites the row's
// values with the defaults of that type. The names set below match neither branch of that handler,
// so they do not start it again.
void TUnitsList::typeChanged() {
    TUniMainModule& m = UniMainModule();
    const int type = intField(dsUnits, "Unit_type");
    TakeUnitTypeDefaults(m, dsUnits, type, {"day", "week", "month", "annual"});
    // The grid's type names follow the type; a type that does not exist has none.
    for (const char* side : {"a", "e"}) {
        // Both languages are looked up, not just the session's, because the row carries both
        // columns: side "a" reads Name_a and fills UnitTypeNameA. A result without text is stored
        // as null.
        const db::Variant name = MainDLookup(m, "UnitTypes", std::string("Name_") + side,
                                             "(Hotel_ID = ?) and (Unit_Type = ?)", {m.CurrentHotelID, type});
        dsUnits.setField(std::string("UnitTypeName") + (side[0] == 'a' ? "A" : "E"),
                         name.textPtr() ? name : db::Variant());
    }
    showType();
    // Comes after the defaults, since it reads the Use_ fields they may have switched.
    showPeriods();
}

void TUnitsList::btnTypeClick() {
    if (!hasRow(dsUnits)) return;
    TUniMainModule& m = UniMainModule();
    PickFromSearchList(
        [this](TGeneralSearch& f, int result) {
            // The search answers later, when the list may have been closed, so the form has to be
            // showing still before the row is touched.
            if (result != web::mrOk || !showing()) return;
            dsUnits.edit();
            // Setting the field is enough: the change handler calls typeChanged, which fetches the
            // defaults, the names and the icon.
            dsUnits.setField("Unit_type", f.PickedKey);
        },
        " Select Unit_Type ,Name_a,Name_e From UnitTypes where (Hotel_ID = ?) ", "Unit_Type",
        m.IsRTL ? "Name_a" : "Name_e", "Name_a|Name_e", false, {m.CurrentHotelID});
}

// Runs before a post; a refusal ends it there and the row is not written. The cleaned number and
// extension go back into the data set, so the row is saved in the form that was checked.
void TUnitsList::checkBeforePost() {
    TUniMainModule& m = UniMainModule();
    // Not the unit editor's reduction: the number is kept as typed, but never blank.
    const std::string number = Trim(dsUnits.field("Unit_id").toString());
    if (number.empty()) RefuseWith(kUnitBadNumber);
    if (number != dsUnits.field("Unit_id").toString()) dsUnits.setField("Unit_id", number);
    // Type 0 is reported before the rates are checked, a negative type after them, so with several
    // mistakes this order decides which message appears.
    const int type = intField(dsUnits, "Unit_type");
    if (type == 0) RefuseWith(kUnitBadType);
    CheckUnitRates(dsUnits, {"day", "week", "month", "annual"});
    if (type < 0) RefuseWith(kUnitBadType);
    const std::string ext = CleanPhoneExt(dsUnits.field("Phone_ext").toString());
    if (ext != dsUnits.field("Phone_ext").toString()) dsUnits.setField("Phone_ext", ext);
    const bool inserting = dsUnits.state() == web::DataState::Insert;
    // An unchanged number is not counted, because the unit's own stored row would make the count
    // 1. Changing 101 to 102 does count, and needs 0 rows with 102.
    if ((inserting || number != remembered_) &&
        MainDCount(m, "Units", "(Hotel_ID = ?) and (Unit_id = ?)", {m.CurrentHotelID, number}) > 0)
        RefuseWith(kUnitDuplicate);
    // During an edit the stored row still has the old number, so the check is given the old and
    // the new one; an insert has no old number to give.
    CheckPhoneExt(m, ext, {inserting ? std::string() : remembered_, number});
}

// Runs after the row is written. The remembered number is copied before it is cleared, as the
// comparison below still needs it: 12 saved as 112 adds tile 112 and takes away tile 12.
void TUnitsList::afterSave() {
    const std::string saved = dsUnits.field("Unit_id").toString();
    const std::string old = remembered_;
    remembered_.clear();
    BoardAddOrUpdateUnit(saved);
    // The renumbered unit's old tile would stand for a unit that no longer exists.
    if (!old.empty() && old != saved) BoardDeleteUnit(old, false, true);
    showUnit();
}

void OpenUnitsList() {
    if (!MasterMayOpen(kUnitsScreen)) return;
    // The session keeps one units list, so opening it again finds the same form. If LoadUnits
    // returns early because of a pending change, the form is still shown, with that change in it.
    auto& form = web::session().instance<TUnitsList>();
    form.bindScreen(kUnitsScreen);
    form.LoadUnits();
    form.show();
}
