/*
 * Maintains the hotel's unit types in a list with a detail panel, and lets the user pick a type's
 * icon from a grid of pictures. The data set dsTypes is the centre: controls are bound to it,
 * buttons only start actions on it, and its hooks redraw the parts that are not bound, namely the
 * rate pairs, the icon and the room type name. Two buttons go further and copy the current type's
 * prices or capacities to its units with a direct update, outside the data set. The icon picker
 * works on its own and hands its result back through a callback.
 */
#include "shell/unit_types_form.h"

#include <algorithm>

#include "foundation/daily_log.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/master_data.h"
#include "shell/pickers.h"
#include "shell/unit_form_helpers.h"

namespace {

using shell::intField;
using shell::kPeriods;
using shell::kRentIconFolder;
using shell::PeriodText;

constexpr const char* kUnitTypesScreen = "UnitTypes_List";

constexpr TLangText kApplyPricesQuestion{"The Prices will be applied on all of the units related to this type.",
                                         "سيتم تفعيل هذه الأسعار على كل الوحدات التابعة لهذا النوع."};
constexpr TLangText kNamesRequired{"Please enter Arabic and English names.", "من فضلك أدخل الإسم العربي أو الأجنبي."};
constexpr TLangText kApplyCapacityQuestion{"The capacity will be applied to all the units related to this type.",
                                           "سيتم تفعيل السعة على كل الوحدات التابعة لهذا النوع"};
constexpr TLangText kNotApplied{"The units were not changed: ", "لم يتم تعديل الوحدات: "};

// Together these columns identify a row, as type numbers are counted per hotel. The list serves
// both the saving of the row and the choice of the columns to save.
const std::vector<std::string> kUnitTypeKeys{"Hotel_id", "Unit_type"};

}  // namespace

// ---- Editor -----------------------------------------------------------------------------------------

TUnitTypesList::TUnitTypesList() {
    setCaption(web::tr("  Unit types", "  أنواع الوحدات"));
    setSize(880, 640);
    setLayout(web::Layout::Column, 8, 10);
    // Scrolling lets the body take the window's height, so the grid scrolls rather than the window.
    PBody.setLayout(web::Layout::Row, 10).setFlex(1).setScroll(true);
    grdTypes.setWidth(250);
    PDetail.setLayout(web::Layout::Column, 8).setFlex(1).setScroll(true);
    PNames.setLayout(web::Layout::Row, 8);
    xUnitType.setLabel(web::tr("Record no.", "رقم السجل")).setReadOnly(true).setWidth(90);
    xNameA.setLabel(web::tr("Arabic name", "الاسم العربي")).setMaxLength(50).setFlex(1);
    xNameE.setLabel(web::tr("English name", "الاسم الإنجليزي")).setMaxLength(50).setFlex(1);
    gbRates.setCaption(web::tr("Rental periods and rates", "فترات التأجير والأسعار"))
        .setLayout(web::Layout::Column, 6, 8);
    // The suffix links each row to its columns: the bindings below and the price update build
    // names such as Use_day and Rate_day from it.
    for (const PeriodText& p : kPeriods) {
        PeriodRow row;
        row.Suffix = p.Suffix;
        row.Row = &gbRates.add<web::Panel>(std::string("PUse_") + p.Suffix).setLayout(web::Layout::Row, 10);
        row.Use = &row.Row->add<web::CheckBox>(std::string("chUse_") + p.Suffix).setCaption(LangText(p.Allow));
        row.Use->setWidth(200);
        row.Rate = &row.Row->add<web::NumberEdit>(std::string("xRate_") + p.Suffix);
        row.Rate->setLabel(web::tr("Rate start :", "السعر من :")).setMoney().setDecimals(2).setWidth(130);
        row.RMax = &row.Row->add<web::NumberEdit>(std::string("xRMax_") + p.Suffix);
        row.RMax->setLabel(web::tr("To :", "إلى :")).setMoney().setDecimals(2).setWidth(130);
        Periods.push_back(row);
    }
    PCapacity.setLayout(web::Layout::Row, 10);
    xCapacityMin.setLabel(web::tr("Min Capacity :", "السعة الدنيا :")).setDecimals(0).setWidth(130);
    xCapacityMax.setLabel(web::tr("Max Capacity :", "السعة القصوى :")).setDecimals(0).setWidth(130);
    PIcon.setLayout(web::Layout::Row, 10);
    imgIcon.setSize(48, 48);
    btnImage.setCaption(web::tr("Image", "الصورة"));
    PRoomType.setLayout(web::Layout::Row, 8);
    lblRoomTypeCap.setCaption(web::tr("SCTH Type Name :", "نوع الوحدة في المنصة :"));
    btnRoomType.setCaption("....");
    lblRoomType.setFlex(1);
    PApply.setLayout(web::Layout::Row, 8);
    btnApplyPrices.setCaption(web::tr("Apply Prices", "تطبيق الأسعار"));
    btnCapacity.setCaption(web::tr("Apply Capacity", "تطبيق السعة"));
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnAdd.setCaption(web::tr("Add", "إضافة")).setWidth(90);
    btnDelete.setCaption(web::tr("Delete", "حذف")).setWidth(90);
    btnSave.setCaption(web::tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setWidth(90);
    btnExit.setCaption(web::tr("Exit", "خروج")).setCancel(true).setWidth(90);
    SetupForm(*this);

    // Read once while the form is built, so the grid keeps the name column of that language for
    // the life of the form.
    const bool arabic = SessionIsRTL();
    dsTypes._ScreenKey = kUnitTypesScreen;
    dsTypes.Name = "UnitTypes";
    grdTypes.setDataSet(dsTypes);
    grdTypes.addColumn("Unit_type", "#", 50);
    grdTypes.addColumn(arabic ? "Name_a" : "Name_e", web::tr("Unit type", "نوع الوحدة"), 180);
    xUnitType.bind(dsTypes, "Unit_type");
    xNameA.bind(dsTypes, "Name_a");
    xNameE.bind(dsTypes, "Name_e");
    for (PeriodRow& p : Periods) {
        p.Use->bind(dsTypes, std::string("Use_") + p.Suffix);
        p.Rate->bind(dsTypes, std::string("Rate_") + p.Suffix);
        p.RMax->bind(dsTypes, std::string("RMax_") + p.Suffix);
    }
    xCapacityMin.bind(dsTypes, "UCapacityMin");
    xCapacityMax.bind(dsTypes, "UCapacityMax");

    dsTypes.onNewRecord = [](web::DataSet& ds) {
        TUniMainModule& m = UniMainModule();
        ds.setField("Hotel_id", m.CurrentHotelID);
        // The number comes from here and not from the user, which is why xUnitType is read-only.
        // The condition limits the count to this hotel.
        ds.setField("Unit_type", Get_Next_ID(m, "UnitTypes", "Unit_Type", "(Hotel_ID = ?)", {m.CurrentHotelID}));
        for (const PeriodText& p : kPeriods) ds.setField(std::string("Use_") + p.Suffix, 1);
        ds.setField("UCapacityMin", 1);
        ds.setField("UCapacityMax", 1);
        ds.setField("Image_id", 5);
        ds.setField("RoomType_Id", 1);
    };
    dsTypes.beforePost = [](web::DataSet& ds) { MasterFillNames(ds, "Name_a", "Name_e", kNamesRequired); };
    // Repeats the test of btnDeleteClick because this hook runs at the removal itself: a unit may
    // have been given the type while the confirmation was open.
    dsTypes.beforeDelete = [](web::DataSet& ds) {
        if (MasterKeyInUse(UniMainModule(), {{"Units", "Unit_type"}, {"Units_prices", "Unit_type"}},
                           ds.field("Unit_type")))
            RefuseInUse();
    };
    dsTypes.onApply = [](web::DataSet& ds, web::UpdateKind kind) {
        MasterApplyRow(*UniMainModule().Conn.Connection(), ds, kind, "UnitTypes", kUnitTypeKeys,
                       MasterTableColumns("UnitTypes", kUnitTypeKeys));
    };
    dsTypes.afterPost = [this](web::DataSet& ds) {
        // The key is copied before the refresh, which reads the rows anew and may leave another
        // row current. locate() then returns to the saved type, so that the detail panel does not
        // jump.
        const db::Variant saved = ds.field("Unit_type");
        ds.refresh();
        ds.locate("Unit_type", saved);
        showRow();
    };
    dsTypes.afterScroll = [this](web::DataSet&) { showRow(); };
    // These four events can change the row or its values without a scroll, for instance when a
    // cancel restores a period flag, so each gets the same redraw.
    for (auto* hook : {&dsTypes.afterInsert, &dsTypes.afterEdit, &dsTypes.afterCancel, &dsTypes.afterDelete})
        *hook = [this](web::DataSet&) { showRow(); };
    // Covers changes within the current row, and redraws only the part that depends on the field,
    // which avoids a room type lookup for every edit.
    dsTypes.onFieldChange = [this](web::DataSet&, std::string_view field) {
        if (field.size() > 4 && SameText(field.substr(0, 4), "Use_")) showPeriods();
        if (SameText(field, "Image_id")) showIcon();
        if (SameText(field, "RoomType_Id")) showRoomType();
    };

    bindEditButtons(dsTypes, {.edit = {&btnSave},
                              .cancel = {&btnCancel},
                              .browse = {&btnAdd},
                              .browseRow = {&btnDelete},
                              .row = {&btnImage, &btnRoomType, &btnApplyPrices, &btnCapacity}});

    btnAdd.onClick = [this] { dsTypes.append(); };
    btnDelete.onClick = [this] { btnDeleteClick(); };
    btnSave.onClick = [this] { dsTypes.post(); };
    btnCancel.onClick = [this] { dsTypes.cancel(); };
    btnExit.onClick = [this] { closeByUser(web::mrCancel); };
    btnImage.onClick = [this] { btnImageClick(); };
    btnRoomType.onClick = [this] { btnRoomTypeClick(); };
    btnApplyPrices.onClick = [this] { btnApplyPricesClick(); };
    btnCapacity.onClick = [this] { btnCapacityClick(); };
}

void TUnitTypesList::LoadTypes() {
    // Opened again from the menu while a type is being changed: reloading would drop it.
    if (!settleChanges()) return;
    TUniMainModule& m = UniMainModule();
    OpenMainDataSet(m, dsTypes, "UnitTypes", "Select * From UnitTypes where (Hotel_ID = ?) Order By Unit_Type",
                    {m.CurrentHotelID}, false);
    // Called explicitly so that the detail parts are also cleared when the hotel has no types yet.
    showRow();
}

// The one place that brings all unbound parts in line with the current row; a new unbound part
// belongs here and, if it can be edited, in the field-change hook as well.
void TUnitTypesList::showRow() {
    showPeriods();
    showIcon();
    showRoomType();
}

void TUnitTypesList::showPeriods() {
    const bool row = dsTypes.active() && !dsTypes.isEmpty();
    for (PeriodRow& p : Periods) {
        // The test for a row comes first, so no field is read from a closed or empty data set; all
        // the pairs are then hidden.
        const bool allowed = row && dsTypes.field(std::string("Use_") + p.Suffix).toBool();
        p.Rate->setVisible(allowed);
        p.RMax->setVisible(allowed);
    }
}

void TUnitTypesList::showIcon() {
    const bool row = dsTypes.active() && !dsTypes.isEmpty();
    // Without a row the address is empty, which also hides the picture on the next line.
    const std::string url = row ? UnitIconUrl(intField(dsTypes, "Image_id"), kRentIconFolder) : std::string();
    imgIcon.setUrl(url).setVisible(!url.empty());
}

void TUnitTypesList::showRoomType() {
    // Starts empty so that a row without a room type, or with an unknown one, clears the name left
    // by the row before.
    std::string name;
    if (dsTypes.active() && !dsTypes.isEmpty()) {
        const int id = intField(dsTypes, "RoomType_Id");
        if (id >= 1) {
            TUniMainModule& m = UniMainModule();
            const db::Variant v =
                MainDLookup(m, "RoomTypes", m.IsRTL ? "RoomType_Ar" : "RoomType_En", "(RoomType_Id = ?)", {id});
            if (v.textPtr()) name = *v.textPtr();
        }
    }
    lblRoomType.setCaption(name);
}

void TUnitTypesList::btnDeleteClick() {
    // A row that is being added or changed cannot be deleted; the user has to save or cancel
    // first.
    if (!dsTypes.active() || dsTypes.isEmpty() || dsTypes.editing()) return;
    MasterRequireRight(kUnitTypesScreen, "delete");
    // Tested before the question is asked, so the user is not made to confirm a deletion that
    // would then be refused.
    if (MasterKeyInUse(UniMainModule(), {{"Units", "Unit_type"}, {"Units_prices", "Unit_type"}},
                       dsTypes.field("Unit_type")))
        RefuseInUse();
    MasterConfirmDelete([this] { dsTypes.remove(); });
}

void TUnitTypesList::btnImageClick() {
    if (!dsTypes.active() || dsTypes.isEmpty()) return;
    PickUnitTypeIcon(
        [this](int result, int picked) {
            // Picked is 0 when the user pressed Ok without clicking an icon, and the type then
            // keeps the icon it has.
            if (result != web::mrOk || picked == 0 || !showing()) return;
            dsTypes.edit();
            // The new picture appears through the field-change hook, which calls showIcon for this
            // field.
            dsTypes.setField("Image_id", picked);
        },
        intField(dsTypes, "Image_id"));
}

void TUnitTypesList::btnRoomTypeClick() {
    if (!dsTypes.active() || dsTypes.isEmpty()) return;
    PickFromSearchList(
        [this](TGeneralSearch& f, int result) {
            if (result != web::mrOk || !showing()) return;
            dsTypes.edit();
            dsTypes.setField("RoomType_Id", f.PickedKey);
            lblRoomType.setCaption(f.PickedName);
        },
        " Select RoomType_Id as id ,RoomType_Ar as Name_a, RoomType_En as Name_e  From RoomTypes where (1=1) ", "id",
        SessionIsRTL() ? "Name_a" : "Name_e", "RoomType_Ar|RoomType_En", false);
}

void TUnitTypesList::btnApplyPricesClick() {
    if (!dsTypes.active() || dsTypes.isEmpty()) return;
    MasterRequireRight(kUnitTypesScreen, kActionEdit);
    // The question is answered later, so everything below works on the row and values present at
    // the answer, not at the click.
    web::confirm(LangText(kApplyPricesQuestion), [this](int answer) {
        if (answer != web::mrYes || !showing()) return;
        // The values as the editor shows them, saved or not; a value left empty keeps each unit's own.
        std::string set;
        db::Params params;
        // Adds a column and its value in one step, which keeps the question marks and the
        // parameters in the same order. With Use_day 1, Rate_day 200 and all else null, the text
        // is "Use_day = ? , Rate_day = ?" and the values are 1 and 200.
        auto assign = [&](const std::string& column, db::Variant value) {
            if (value.isNull()) return;
            set += (set.empty() ? "" : " , ") + column + " = ?";
            params.push_back(MasterColumnValue("Units", column, value));
        };
        for (const PeriodText& p : kPeriods)
            assign(std::string("Use_") + p.Suffix, dsTypes.field(std::string("Use_") + p.Suffix));
        for (const char* prefix : {"Rate_", "RMax_"})
            for (const PeriodText& p : kPeriods)
                assign(prefix + std::string(p.Suffix), dsTypes.field(prefix + std::string(p.Suffix)));
        // With every value null there is nothing to assign, and an update with an empty Set part
        // would not be valid SQL.
        if (set.empty()) return;
        TUniMainModule& m = UniMainModule();
        // The hotel and the type have to follow the assigned values, because their question marks
        // stand in the Where part at the end.
        params.push_back(m.CurrentHotelID);
        params.push_back(MasterColumnValue("Units", "Unit_type", dsTypes.field("Unit_type")));
        // Reaches every unit of this type in the hotel, so rates set individually in the unit
        // editor are overwritten wherever the type has a value.
        if (!MainExec(m, "Update Units Set " + set + " Where (Hotel_ID = ?) and Unit_type = ?", params)) {
            WriteAppLog("Apply Prices:" + m.Conn.ErrorMessage);
            // The failure is logged first and then thrown, so the user sees the database's message
            // behind the text in either language.
            throw web::UserError(kNotApplied.English + m.Conn.ErrorMessage, kNotApplied.Arabic + m.Conn.ErrorMessage);
        }
    });
}

void TUnitTypesList::btnCapacityClick() {
    if (!dsTypes.active() || dsTypes.isEmpty()) return;
    MasterRequireRight(kUnitTypesScreen, kActionEdit);
    web::confirm(LangText(kApplyCapacityQuestion), [this](int answer) {
        if (answer != web::mrYes || !showing()) return;
        TUniMainModule& m = UniMainModule();
        // The unit's current capacity takes the type's minimum, as it does when a unit is given
        // the type in the editor. Both columns are written each time, whereas the price update
        // passes over empty values.
        if (!MainExec(m, "Update Units Set UCurrCapacity = ?, UCapacityMax = ? Where (Hotel_ID = ?) and Unit_type = ?",
                      {intField(dsTypes, "UCapacityMin"), intField(dsTypes, "UCapacityMax"), m.CurrentHotelID,
                       intField(dsTypes, "Unit_type")})) {
            WriteAppLog("Apply Capacity:" + m.Conn.ErrorMessage);
            throw web::UserError(kNotApplied.English + m.Conn.ErrorMessage, kNotApplied.Arabic + m.Conn.ErrorMessage);
        }
    });
}

// ---- Icon picker ------------------------------------------------------------------------------------

namespace {

constexpr int kIconsPerRow = 8;
constexpr int kCell = 52;

// Icon numbers start at 1 and fill the rows from the left. Icon 10 has (10 - 1) % 8 = 1 and (10 -
// 1) / 8 = 1, so it lies at 52, 52. Number 0 would give a left edge of -52, so callers must pass 1
// or more.
int cellLeft(int number) {
    return kCell * ((number - 1) % kIconsPerRow);
}
int cellTop(int number) {
    return kCell * ((number - 1) / kIconsPerRow);
}

}  // namespace

TSelectUniTUNIImage::TSelectUniTUNIImage() {
    setCaption(web::tr("  Unit types icons", "  أيقونات أنواع الوحدات"));
    setLayout(web::Layout::Column, 10, 12);
    // Eight cells of 52 plus a margin of 4 on each side, 424 in all.
    PIcons.setWidth(kCell * kIconsPerRow + 8);
    // The marker is 8 larger than an icon of 48. Placed at the bare cell position, while icons are
    // shifted by 4, it forms an even frame around the icon.
    imgMarker.setBorder(true).setStyleClass("card vw-marker").setSize(56, 56);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    // Both buttons carry only a modal result and no click handler; the callback given to showModal
    // receives that result.
    btnOk.setCaption(web::tr("Ok", "موافق")).setDefault(true).setModalResult(web::mrOk).setWidth(96);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(96);
    SetupForm(*this);
}

void TSelectUniTUNIImage::Load(int current) {
    const int count = UnitIconCount(kRentIconFolder);
    // Rounds up to whole rows: 17 icons give (17 + 7) / 8 = 3 rows. With no icons the division
    // gives 0, and the minimum of one row keeps room for the marker.
    const int rows = std::max(1, (count + kIconsPerRow - 1) / kIconsPerRow);
    PIcons.setHeight(kCell * rows + 8);
    // Pictures are added without removing earlier ones, so this method expects a fresh picker,
    // which PickUnitTypeIcon creates for each call.
    for (int i = 1; i <= count; ++i) {
        web::Image& img = PIcons.add<web::Image>("Icon" + std::to_string(i));
        img.setUrl(UnitIconUrl(i, kRentIconFolder))
            .setBounds(4 + cellLeft(i), 4 + cellTop(i), 48, 48)
            .setHint(std::to_string(i));
        // The number is captured by value, because the loop variable is gone by the time of a
        // click.
        img.onClick = [this, i] { Pick(i); };
        Icons.push_back(&img);
    }
    // With no icon the marker waits on the last cell of the first row.
    const int at = current > 0 ? current : kIconsPerRow;
    // Without a current icon this uses number 8, which puts the marker at left 364 and top 0.
    imgMarker.setPos(cellLeft(at), cellTop(at));
    // The marker may already frame the current icon, but that does not count as a choice; only a
    // click sets a number.
    Picked = 0;
}

// Only notes the choice and moves the marker, so the user can click several icons before pressing
// Ok.
void TSelectUniTUNIImage::Pick(int number) {
    Picked = number;
    imgMarker.setPos(cellLeft(number), cellTop(number));
}

void PickUnitTypeIcon(std::function<void(int result, int picked)> callback, int current) {
    auto& picker = web::create<TSelectUniTUNIImage>();
    picker.Load(current);
    // The callback is moved into the handler because the dialog ends after this function has
    // returned. It is called on a cancel too, with whatever was clicked last, so the receiver has
    // to test the result.
    web::showModal(picker, [callback = std::move(callback)](TSelectUniTUNIImage& p, int result) {
        if (callback) callback(result, p.Picked);
    });
}

// ---- Opener -----------------------------------------------------------------------------------------

void OpenUnitTypesList() {
    if (!MasterMayOpen(kUnitTypesScreen)) return;
    // The session keeps one instance of this form, so opening it again from the menu may meet
    // unsaved changes, which LoadTypes settles first.
    auto& form = web::session().instance<TUnitTypesList>();
    form.bindScreen(kUnitTypesScreen);
    // Loads after bindScreen and before show, so the form appears with its rows in place.
    form.LoadTypes();
    form.show();
}

// Opens the picker with icon 1 marked and an empty callback, which PickUnitTypeIcon checks before
// calling.
VW_CATALOGUE_FORM(TSelectUniTUNIImage, [] { PickUnitTypeIcon({}, 1); });
