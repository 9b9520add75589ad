/*
 * Runs the dialog that adds or changes one unit, together with the checks and type lookups the
 * dialog needs. OpenUnitEdit tests the user's rights and the unit number, creates the form and has
 * LoadUnit fill dsUnit before the dialog is shown. From then on the data set drives everything: a
 * field change refreshes the visible parts, and a post runs checkBeforePost, then SaveUnitRow,
 * then afterSave. The members newUnit_ and remembered_ carry the state between saves, since they
 * decide whether a number counts as new, changed or the unit's own. A refusal is thrown as an
 * error, which stops the save before anything is written.
 */
#include "shell/unit_editor.h"

#include <cmath>

#include "foundation/daily_log.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/pickers.h"
#include "shell/unit_form_helpers.h"
#include "shell/units_list.h"

// The "@" stands for the extension and is filled in by refuseExt. These constants can be used from
// other sources only because the included header declares them extern; a plain const at namespace
// scope would be local to this file.
const TLangText kUnitExtTaken{"The extension (@) already registered for another unit.",
                              "رقم التحويلة (@) مستخدم في وحدة أخرى."};
const TLangText kUnitBadNumber{"Incorrect unit number.", "رقم الوحدة غير صحيح."};
const TLangText kUnitDuplicate{"Duplicated record. The specified unit number already exists.",
                               "تكرار في السجل. رقم الوحدة موجود بالفعل."};
const TLangText kUnitBadRate{"Incorrect rate amount.", "سعر التأجير غير صحيح."};
const TLangText kUnitBadType{"Incorrect unit type.", "نوع الوحدة غير صحيح."};
const TLangText kUnitExtPart{"The extension (@) is part of existing extension.",
                             "رقم التحويلة (@) جزء من رقم تحويل اخر."};

namespace {

using shell::hasRow;
using shell::intField;
using shell::kPeriods;
using shell::kRentIconFolder;
using shell::PeriodText;

constexpr const char* kUnitEditScreen = "Unit_Edit";
constexpr int kEditorWidth = 640;

// Fills the "@" in both languages, since the error carries the two texts. It never returns, so
// callers need no branch after it.
[[noreturn]] void refuseExt(const TLangText& t, const std::string& ext) {
    throw web::UserError(ReplaceText(t.English, "@", ext), ReplaceText(t.Arabic, "@", ext));
}

}  // namespace

// ---- Shared rules -----------------------------------------------------------------------------------

std::string ReduceUnitNumber(std::string_view typed) {
    // Characters outside the set are dropped, not converted, so lower-case letters vanish: "B
    // 12-a" becomes "B12". The result can be empty, which checkBeforePost refuses.
    std::string out;
    for (char c : typed)
        if (c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) out += c;
    return out;
}

// Blanks separate several extensions, so they are kept while other non-digits go: "101  10-2"
// becomes "101 102". A tab is dropped like a letter, which joins its neighbours: "101", tab, "102"
// gives "101102".
std::string CleanPhoneExt(std::string_view typed) {
    std::string out;
    for (char c : typed) {
        if (c != ' ' && (c < '0' || c > '9')) continue;
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    // A leading or trailing blank can still be in the text here, because the loop only drops a
    // blank that follows another blank.
    return Trim(out);
}

void CheckUnitRates(web::DataSet& ds, std::initializer_list<const char*> periods) {
    for (const char* p : periods) {
        const std::string rateField = std::string("Rate_") + p;
        const db::Currency rate = ds.field(rateField).toCurrency();
        // A null rate stays null and is not turned into 0. The local rate keeps its old value
        // after this write, which is why the comparison below clamps it to zero again.
        if (rate <= db::Currency() && !ds.field(rateField).isNull()) ds.setField(rateField, db::Currency());
        // The rate of a period that is not allowed is still raised to 0 above, but it is not held
        // against the maximum.
        if (!ds.field(std::string("Use_") + p).toBool()) continue;
        const db::Currency most = ds.field(std::string("RMax_") + p).toCurrency();
        // Only the rounded rate is compared; the stored one keeps its decimals. With a maximum of
        // 100, a rate of 100.50 rounds to 100 and passes, while 100.75 rounds to 101 and is
        // refused.
        if (std::max(rate, db::Currency()).roundBankers(0) > most) RefuseWith(kUnitBadRate);
    }
}

void CheckPhoneExt(TUniMainModule& m, std::string_view phoneExt, const std::vector<std::string>& ownNumbers) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    // Both checks below share this statement and its parameters. Each own number adds one
    // condition and one parameter, so text and values must grow together and in the same order.
    std::string others = "SELECT Unit_id FROM Units WHERE Hotel_id = ?";
    db::Params base{m.CurrentHotelID};
    for (const std::string& own : ownNumbers) {
        // A new unit has no remembered number yet, so its entry in the list is empty and adds no
        // condition.
        if (own.empty()) continue;
        others += " AND Unit_id <> ?";
        base.push_back(own);
    }
    std::string rest(phoneExt);
    // Each extension is tested by itself. The loop relies on NextWord taking the word off rest, as
    // nothing else here shortens it.
    while (!IsEmptyText(rest)) {
        const std::string ext = Trim(NextWord(rest, " "));
        // "0" is what a new unit starts with: no extension.
        if (ext.empty() || ext == "0") continue;
        db::Params params = base;
        // The extension goes in last, after the hotel and the own numbers, to match the condition
        // appended to the statement. The second query then replaces just this last value.
        params.push_back(ext);
        // The exact match has to come first: the LIKE below would find the same row and give the
        // less precise message. This one compares the whole stored text, so "101" does not match a
        // unit that holds "101 102"; the LIKE catches that.
        if (conn->query(others + " AND Phone_ext = ? LIMIT 1", params).recordCount() > 0) refuseExt(kUnitExtTaken, ext);
        // Matches the digits anywhere in the stored text, so "12" is refused when another unit has
        // "112" or "125".
        params.back() = "%" + ext + "%";
        if (conn->query(others + " AND Phone_ext LIKE ? LIMIT 1", params).recordCount() > 0)
            refuseExt(kUnitExtPart, ext);
    }
}

void TakeUnitTypeDefaults(TUniMainModule& m, web::DataSet& ds, int unitType,
                          std::initializer_list<const char*> ratePeriods) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn || unitType < 1) return;
    db::Recordset type =
        conn->query("SELECT * FROM UnitTypes WHERE Hotel_id = ? AND Unit_type = ?", {m.CurrentHotelID, unitType});
    // Leaving here keeps every field of the unit as it was, so values set by the caller beforehand
    // survive a type that does not exist.
    if (type.recordCount() == 0) return;
    type.first();
    // These three flags are copied whatever ratePeriods names; that list limits only the rates and
    // maxima below.
    for (const char* p : {"day", "week", "month"})
        ds.setField(std::string("Use_") + p, type.field(std::string("Use_") + p).toBool());
    for (const char* p : ratePeriods) {
        ds.setField(std::string("Rate_") + p, type.field(std::string("Rate_") + p));
        ds.setField(std::string("RMax_") + p, type.field(std::string("RMax_") + p));
    }
    // The type's minimum capacity becomes the unit's current capacity, the same pairing that the
    // type list uses when it applies capacities to existing units.
    ds.setField("UCurrCapacity", type.field("UCapacityMin"));
    ds.setField("UCapacityMax", type.field("UCapacityMax"));
}

std::string UnitTypeName(TUniMainModule& m, int unitType) {
    if (unitType < 1) return {};
    const db::Variant v = MainDLookup(m, "UnitTypes", m.IsRTL ? "Name_a" : "Name_e",
                                      "(Hotel_ID = ?) and (Unit_Type = ?)", {m.CurrentHotelID, unitType});
    // A lookup without a text result gives an empty name instead of an error, so the label simply
    // goes blank.
    return v.textPtr() ? *v.textPtr() : std::string();
}

int UnitTypeIcon(TUniMainModule& m, int unitType) {
    if (unitType < 1) return 0;
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return 0;
    db::Recordset rs = conn->query("SELECT Image_id FROM UnitTypes WHERE Hotel_id = ? AND Unit_type = ?",
                                   {m.CurrentHotelID, unitType});
    if (rs.recordCount() == 0) return 0;
    rs.first();
    const int icon = static_cast<int>(rs.field("Image_id").toInt());
    // An existing type without an icon number gets icon 1, which keeps 0 free to mean that there
    // is no such type.
    return icon == 0 ? 1 : icon;
}

// ---- Editor -----------------------------------------------------------------------------------------

TUniTuniEdit::TUniTuniEdit() {
    setCaption(web::tr("  Unit details", "  بيانات الوحدة"));
    setWidth(kEditorWidth);
    setLayout(web::Layout::Column, 8, 12);
    PTop.setLayout(web::Layout::Row, 8);
    xUnitId.setLabel(web::tr("Record no.", "رقم الوحدة")).setMaxLength(15).setWidth(140);
    lblTypeCap.setCaption(web::tr("Unit type :", "نوع الوحدة :"));
    btnType.setCaption("....");
    lblType.setFlex(1);
    imgIcon.setSize(40, 40);
    xPhoneExt.setLabel(web::tr("Phone ext.", "رقم التحويلة")).setMaxLength(50);
    gbRates.setCaption(web::tr("Rental periods and rates", "فترات التأجير والأسعار"))
        .setLayout(web::Layout::Column, 6, 8);
    // The rows are built from kPeriods, and the suffix also names the fields bound further down
    // (Use_day, Rate_day, RMax_day). A new period therefore needs matching columns in Units.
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
        // The row holds pointers to controls that belong to the form, so copying it into the
        // vector is harmless.
        Periods.push_back(row);
    }
    PPlace.setLayout(web::Layout::Row, 10);
    xBuildNo.setLabel(web::tr("Build no.:", "رقم المبنى :")).setDecimals(0).setWidth(130);
    xFloorNo.setLabel(web::tr("Floor no:", "رقم الطابق :")).setDecimals(0).setWidth(130);
    xCapacity.setLabel(web::tr("Capacity :", "السعة :")).setDecimals(0).setWidth(130);
    xCapacityMax.setLabel(web::tr("Max Capacity :", "السعة القصوى :")).setDecimals(0).setWidth(130);
    xRemarks.setLabel(web::tr("Remarks :", "ملاحظات :")).setHeight(70);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnSave.setCaption(web::tr("Save", "حفظ")).setDefault(true).setWidth(96);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setWidth(96);
    btnClose.setCaption(web::tr("Close", "إغلاق")).setCancel(true).setWidth(96);
    SetupForm(*this);

    dsUnit._ScreenKey = kUnitEditScreen;
    dsUnit.Name = "Units";
    xUnitId.bind(dsUnit, "Unit_id");
    xPhoneExt.bind(dsUnit, "Phone_ext");
    xRemarks.bind(dsUnit, "Remarks");
    for (PeriodRow& p : Periods) {
        p.Use->bind(dsUnit, std::string("Use_") + p.Suffix);
        p.Rate->bind(dsUnit, std::string("Rate_") + p.Suffix);
        p.RMax->bind(dsUnit, std::string("RMax_") + p.Suffix);
    }
    xBuildNo.bind(dsUnit, "BuildNo");
    xFloorNo.bind(dsUnit, "FloorNo");
    xCapacity.bind(dsUnit, "UCurrCapacity");
    xCapacityMax.bind(dsUnit, "UCapacityMax");

    // Throwing from this hook is how a save is refused: the row is then neither applied nor
    // reported to the callback.
    dsUnit.beforePost = [this](web::DataSet&) { checkBeforePost(); };
    dsUnit.onApply = [](web::DataSet& ds, web::UpdateKind kind) {
        SaveUnitRow(*UniMainModule().Conn.Connection(), ds, kind);
    };
    dsUnit.afterPost = [this](web::DataSet&) { afterSave(); };
    dsUnit.afterScroll = [this](web::DataSet&) { showUnit(); };
    // Dropped changes may have hidden or shown rate pairs and named another type.
    dsUnit.afterCancel = [this](web::DataSet&) { showUnit(); };
    bindEditButtons(dsUnit, {.edit = {&btnSave}, .cancel = {&btnCancel}});
    dsUnit.onFieldChange = [this](web::DataSet&, std::string_view field) {
        // While a new record gets its first values, the writes must not count as the user's
        // changes.
        if (filling_) return;
        if (SameText(field, "Unit_type")) typeChanged();
        // The length test demands something after the four characters of the prefix, so only a
        // period flag such as "Use_day" gets through.
        if (field.size() > 4 && SameText(field.substr(0, 4), "Use_")) showPeriods();
    };

    btnType.onClick = [this] { btnTypeClick(); };
    btnSave.onClick = [this] { dsUnit.post(); };
    btnCancel.onClick = [this] {
        // The state has to be read before cancel(), which ends the insert. A cancelled new unit
        // leaves nothing to show, so the dialog closes; a cancelled change keeps it open on the
        // unit.
        const bool inserting = dsUnit.state() == web::DataState::Insert;
        dsUnit.cancel();
        if (inserting) close(web::mrCancel);
    };
    btnClose.onClick = [this] { closeByUser(web::mrCancel); };
}

bool TUniTuniEdit::LoadUnit(const std::string& UnitId, int UnitType, TUnitEditCallback callback) {
    TUniMainModule& m = UniMainModule();
    callback_ = std::move(callback);
    newUnit_ = UnitId.empty();
    remembered_.clear();
    // An empty number finds no row, which is fine for a new unit: append() below then supplies the
    // row.
    OpenMainDataSet(m, dsUnit, "Units", "Select * From Units Where (Hotel_Id = ?) and Unit_id = ? Order By Unit_id",
                    {m.CurrentHotelID, UnitId}, false);
    if (!dsUnit.active()) return false;
    // Renumbering here moves nothing but the unit: only while no stay and no reservation names a unit.
    const bool inUse = MainDCount(m, "Bills_b", "(Hotel_ID = ?) and (Unit_id <> ?)", {m.CurrentHotelID, "0"}) > 0 ||
                       MainDCount(m, "Reservations", "(Hotel_ID = ?) and (Unit_id <> ?)", {m.CurrentHotelID, "0"}) > 0;
    xUnitId.setReadOnly(!newUnit_ && inUse);
    if (newUnit_) {
        // The hook must be in place before append(), which triggers it. UnitType is captured by
        // value because the hook outlives this call.
        dsUnit.onNewRecord = [this, UnitType](web::DataSet& ds) {
            TUniMainModule& mm = UniMainModule();
            // Without the flag, writing Unit_type would run typeChanged in the middle of the
            // filling, and the fixed values written after it would replace the capacities taken
            // from the type.
            filling_ = true;
            ds.setField("Hotel_id", mm.CurrentHotelID);
            ds.setField("Unit_type", UnitType);
            ds.setField("Status_id", 0);
            for (const char* p : {"day", "week", "month"}) ds.setField(std::string("Use_") + p, 1);
            ds.setField("UCurrCapacity", 1);
            ds.setField("UCapacityMax", 1);
            ds.setField("Phone_ext", "0");
            ds.setField("Gx", static_cast<int>(std::lround(kEditorWidth / 2.0)));
            const db::Variant gy = MainDMax(mm, "UserUnitsInfo", "Gy", "(Hotel_ID = ?) and User_id = ?",
                                            {mm.CurrentHotelID, mm.CurrentUserID()});
            // Places the new unit below the user's lowest one: a largest Gy of 152 gives 228. Gx
            // above is half the editor width, 320.
            ds.setField("Gy", static_cast<int>(gy.toInt()) + 76);
            ds.setField("User_id", mm.CurrentUserID());
            filling_ = false;
            // Comes last so that the type's periods, rates and capacities replace the fixed values
            // above, which remain when the type does not exist.
            TakeUnitTypeDefaults(mm, ds, UnitType, {"day", "week", "month"});
        };
        dsUnit.append();
    } else {
        if (dsUnit.isEmpty()) return false;
        // The number as stored at loading; later saves are compared with it to recognise a
        // renumbering.
        remembered_ = dsUnit.field("Unit_id").toString();
    }
    showUnit();
    return true;
}

void TUniTuniEdit::showUnit() {
    showPeriods();
    showType();
}

void TUniTuniEdit::showPeriods() {
    for (PeriodRow& p : Periods) {
        // Without a row every pair is hidden. Hiding leaves the field values alone, so ticking the
        // period again brings the same rates back.
        const bool allowed = hasRow(dsUnit) && dsUnit.field(std::string("Use_") + p.Suffix).toBool();
        p.Rate->setVisible(allowed);
        p.RMax->setVisible(allowed);
    }
}

void TUniTuniEdit::showType() {
    TUniMainModule& m = UniMainModule();
    const int type = hasRow(dsUnit) ? intField(dsUnit, "Unit_type") : 0;
    lblType.setCaption(UnitTypeName(m, type));
    const std::string url = UnitIconUrl(UnitTypeIcon(m, type), kRentIconFolder);
    imgIcon.setUrl(url).setVisible(!url.empty());
}

void TUniTuniEdit::typeChanged() {
    TUniMainModule& m = UniMainModule();
    // Replaces the unit's own rates and capacities with those of the newly chosen type. Unit_type
    // itself is not written here, so the field-change hook does not call this method again.
    TakeUnitTypeDefaults(m, dsUnit, intField(dsUnit, "Unit_type"), {"day", "week", "month"});
    showType();
    showPeriods();
}

void TUniTuniEdit::btnTypeClick() {
    if (!dsUnit.active()) return;
    TUniMainModule& m = UniMainModule();
    PickFromSearchList(
        [this](TGeneralSearch& f, int result) {
            // The answer arrives later, when the editor may already be closed, hence the test of
            // showing().
            if (result != web::mrOk || !showing()) return;
            dsUnit.edit();
            // This write alone starts the rest: the field-change hook calls typeChanged, which
            // takes the defaults and redraws.
            dsUnit.setField("Unit_type", f.PickedKey);
        },
        " Select Unit_Type ,Name_a,Name_e From UnitTypes where (Hotel_ID = ?) ", "Unit_Type",
        m.IsRTL ? "Name_a" : "Name_e", "Name_a|Name_e", false, {m.CurrentHotelID});
}

void TUniTuniEdit::checkBeforePost() {
    TUniMainModule& m = UniMainModule();
    const std::string number = ReduceUnitNumber(dsUnit.field("Unit_id").toString());
    if (number.empty()) RefuseWith(kUnitBadNumber);
    // The reduced number is written back so that the row is saved with exactly the text that was
    // checked.
    if (number != dsUnit.field("Unit_id").toString()) dsUnit.setField("Unit_id", number);
    // An unchanged number is skipped because the unit's own row would be counted as a duplicate.
    // Typing "A 12" over "A12" reduces to the same number and counts as unchanged.
    if ((newUnit_ || number != remembered_) &&
        MainDCount(m, "Units", "(Hotel_ID = ?) and (Unit_id = ?)", {m.CurrentHotelID, number}) > 0)
        RefuseWith(kUnitDuplicate);
    CheckUnitRates(dsUnit, {"day", "week", "month"});
    if (intField(dsUnit, "Unit_type") < 1) RefuseWith(kUnitBadType);
    const std::string ext = CleanPhoneExt(dsUnit.field("Phone_ext").toString());
    if (ext != dsUnit.field("Phone_ext").toString()) dsUnit.setField("Phone_ext", ext);
    // Both numbers are passed because during a renumbering the table still holds the unit under
    // the old one, and its own extension would otherwise look taken.
    CheckPhoneExt(m, ext, {remembered_, number});
}

void TUniTuniEdit::afterSave() {
    const std::string saved = dsUnit.field("Unit_id").toString();
    if (newUnit_) {
        // The dialog stays open after the first save, so from now on the unit is an existing one
        // and its own number must not be refused as a duplicate.
        newUnit_ = false;
        remembered_ = saved;
    } else if (saved != remembered_) {
        // Needs the old number, so it has to run before remembered_ takes the saved one.
        BoardDeleteUnit(remembered_, false, true);
        if (callback_) callback_(db::Variant(saved));
        remembered_ = saved;
    }
    if (callback_) callback_(db::Variant(saved));
    showUnit();
}

void OpenUnitEdit(const std::string& UnitId, int UnitType, TUnitEditCallback callback) {
    if (!MasterMayOpen(kUnitEditScreen)) return;
    TUniMainModule& m = UniMainModule();
    // Checked before the dialog is made, so that a refusal leaves no dialog behind.
    if (UnitId.empty()) {
        // Only adding asks for a further right here; an existing unit just has to be present in
        // the hotel.
        MasterRequireRight(kUnitEditScreen, kActionAdd);
    } else if (MainDCount(m, "Units", "(Hotel_ID = ?) and (Unit_id = ?)", {m.CurrentHotelID, UnitId}) == 0) {
        RefuseWith(kUnitBadNumber);
    }
    auto& editor = web::create<TUniTuniEdit>();
    editor.bindScreen(kUnitEditScreen);
    editor.LoadUnit(UnitId, UnitType, std::move(callback));
    // The dialog's result is ignored because saves are reported through the callback while it is
    // still open.
    editor.showModal([](int) {});
}

// Opens on a new unit of type 1 with an empty callback, which afterSave tests for before calling.
VW_CATALOGUE_FORM(TUniTuniEdit, [] { OpenUnitEdit("", 1, {}); });
