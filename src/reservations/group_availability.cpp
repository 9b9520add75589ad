/*
 * Runs the screens that search free units for a group booking, in the session's hotel or over the
 * hotels of a chain. Find checks the wish, gets availability lines from the readUnitLines of the
 * screen in use, and lets AllocateGroup turn them into Sel, which holds the type rows and their
 * unit rows. The two grids show copies of Sel: an edit is checked and parked in pending_ before
 * the post, written to Sel after it, and showTypes then refills both grids. OkFinish builds Result
 * from Sel for the opener's callback. Prepare has to run before the form is shown.
 */
#include "reservations/group_availability.h"

#include <algorithm>

#include "foundation/boxes.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "reservations/res_list.h"
#include "session/availability.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "shell/calendar_picker.h"
#include "shell/customer_editor.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

using db::Currency;

namespace {

// These two screen names are asked for the right to delete a unit row; opening the searches is
// checked under other names.
constexpr const char* kGroupSearchScreen = "Units_Operation_Search";
constexpr const char* kChainSearchScreen = "Units_Operation_AllHotelsSearch";
// Reservations of this group number are left out of the counts: no real group has it.
const Currency kSearchGroupKey = Currency::fromInt(-800000);

db::ColumnInfo column(const char* name, db::ColumnType type, int size = 0) {
    db::ColumnInfo c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

// One set of columns serves both grids. The order must stay the same as in rowValues, which
// supplies bare values matched by position. Units_ID is wide because a type row shows its
// available units there, while a unit row holds a single unit number.
std::vector<db::ColumnInfo> rowColumns() {
    using T = db::ColumnType;
    return {column("IsBackupOverRes", T::Boolean),
            column("Checked", T::Boolean),
            column("Hotel_id", T::Integer),
            column("hotelName", T::VarChar, 100),
            column("Units_ID", T::VarChar, 1000),
            column("Unit_Type", T::SmallInt),
            column("Unit_typestr", T::VarChar, 60),
            column("Rate_type", T::SmallInt),
            column("Freq", T::SmallInt),
            column("RequiredUnits", T::SmallInt),
            column("RequiredCapacity", T::Integer),
            column("Date_in", T::Integer),
            column("Date_out", T::Integer),
            column("Rate", T::Money),
            column("Rate_Extra_day", T::Money),
            column("Rate_Decreased_day", T::Money),
            column("Cost", T::Money),
            column("Total_Cost", T::Money),
            column("Avail_Res_Units", T::Integer),
            column("Avail_Res_Capacity", T::Integer),
            column("Max_Avalable_Capacity", T::Integer)};
}

// Gives the values in the order of rowColumns; a field added to one of the two must be added at
// the same place in the other.
std::vector<db::Variant> rowValues(const TGroupSearchRow& r) {
    return {r.IsBackupOverRes,
            r.Checked,
            r.Hotel_ID,
            r.HotelName,
            r.Units_ID,
            r.Unit_type,
            r.Unit_typestr,
            r.Rate_type,
            r.Freq,
            r.RequiredUnits,
            r.RequiredCapacity,
            r.Date_in,
            r.Date_out,
            r.Rate,
            r.Rate_Extra_day,
            r.Rate_Decreased_day,
            r.Cost,
            r.Total_Cost,
            r.Avail_Res_Units,
            r.Avail_Res_Capacity,
            r.Max_Avalable_Capacity};
}

// The grid's editable fields of the edited row, over the row they were read from.
TGroupSearchRow editedRow(const web::DataSet& ds, TGroupSearchRow row) {
    // These five fields are taken from the grid; every other value, such as the keys and the
    // available counts, stays as Sel had it.
    row.RequiredUnits = FieldAsIntSafe(ds.field("RequiredUnits"));
    row.RequiredCapacity = FieldAsIntSafe(ds.field("RequiredCapacity"));
    row.Rate = FieldAsCurrSafe(ds.field("Rate"));
    row.Checked = FieldAsBoolSafe(ds.field("Checked"));
    row.IsBackupOverRes = FieldAsBoolSafe(ds.field("IsBackupOverRes"));
    return row;
}

void addColumns(web::Grid& g, bool unitGrid, bool chain) {
    using web::tr;
    // Hidden, yet the column is there in both data sets, and editedRow reads it back on each post.
    g.addColumn("IsBackupOverRes", tr("Backup", "احتياطي"), 60).setFormat(web::fmt::check()).setVisible(false);
    // Read-only because a tick has consequences for other rows: it is changed by a double click,
    // through ToggleType or ToggleUnit, which keep types and units in step.
    g.addColumn("Checked", tr("", ""), 34).setFormat(web::fmt::check()).setAlign("center").setReadOnly(true);
    if (chain && !unitGrid) g.addColumn("hotelName", tr("Hotel ", "الفندق"), 120).setReadOnly(true);
    if (unitGrid)
        g.addColumn("Units_ID", tr("Unit No", "رقم الوحدة"), 80).setReadOnly(true);
    else
        g.addColumn("Unit_typestr", tr("Unit type", "نوع الوحدة"), 120).setReadOnly(true);
    g.addColumn("RequiredUnits", tr("Units count", "عدد الوحدات"), 90);
    g.addColumn("RequiredCapacity", tr("Required Person", "الأشخاص المطلوبين"), 125);
    g.addColumn("Freq", chain ? tr("Frequency", "المدة") : tr("Freq", "المدة"), 55).setReadOnly(true);
    g.addColumn("Rate", tr("Rate", "السعر"), 80).setFormat(web::fmt::number(2));
    g.addColumn("Cost", tr("Cost", "التكلفة"), 85).setFormat(web::fmt::number(2)).setReadOnly(true);
    g.addColumn("Rate_Decreased_day", tr("Day Pay-back amount", "مرتجع اليوم"), 150)
        .setFormat(web::fmt::number(2))
        .setReadOnly(true);
    g.addColumn("Rate_Extra_day", tr("Extra Day Charge ", "اليوم الإضافي"), 130)
        .setFormat(web::fmt::number(2))
        .setReadOnly(true);
    g.addColumn("Total_Cost", tr("Total Cost", "إجمالي التكلفة"), 90).setFormat(web::fmt::number(2)).setReadOnly(true);
    g.addColumn("Avail_Res_Units", tr("Room Available", "الغرف المتاحة"), 115).setReadOnly(true);
    g.addColumn("Avail_Res_Capacity", tr("Person available ", "الأشخاص المتاح"), 125).setReadOnly(true);
    g.addColumn("Max_Avalable_Capacity", tr("Max Available Person", "أقصى عدد متاح"), 155).setReadOnly(true);
    if (!unitGrid) g.addColumn("Units_ID", tr("Avalable units", "الوحدات المتاحة"), 180).setReadOnly(true);
    g.setEditable(true);
    g.setStyleClass("keep-widths");
}

int numberIn(const web::Edit& box) {
    return StrToIntSafe(Trim(box.text()));
}

// Null when no facts were loaded for the row's type, so callers test the pointer before reading
// UCapacityMin. It points into the table that loadTypeFacts clears, so it must not be kept across
// a search.
const TUnitTypeFacts* factsIn(const TUnitTypeTable& types, const TGroupSearchRow& row) {
    const auto it = types.find({row.Hotel_ID, row.Unit_type});
    return it == types.end() ? nullptr : &it->second;
}

Currency moneyAt(const db::Recordset& rs, std::size_t r, std::size_t c) {
    return FieldAsCurrSafe(rs.value(r, c));
}

}  // namespace

// Builds the controls and connects the handlers for both kinds of search; the chain flag decides
// the captions, the hotel box and the hotel column. Lists and starting values come later, from
// Prepare.
TUnitsOperationSearchBase::TUnitsOperationSearchBase(bool chain) : chain_(chain) {
    using web::tr;
    setCaption(chain ? tr("All Hotels Reservation  Unit Search", "بحث عن الوحدات للحجز فى كل الفنادق")
                     : tr("  Reservation", "  حجز"));
    setSize(1240, 720);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 0, 6).setStyleClass("form-title");
    lblCap
        .setCaption(chain ? tr("All Hotels Reservation  Unit Search", "بحث عن الوحدات للحجز فى كل الفنادق")
                          : tr("Reservation Unit Search", "بحث عن الوحدات للحجز"))
        .setBold(true)
        .setFontSize(16);
    PInputs.setLayout(web::Layout::Wrap, 10);
    dlHotelName.setLabel(tr("Hotel Name:", "اسم الفندق:")).setWidth(200).setVisible(chain);
    dlUnitType.setLabel(tr("Unit type :", "نوع الوحدة :")).setWidth(180);
    dlRateType.setLabel(tr("Rate type :", "نوع الإيجار :")).setWidth(150);
    for (web::Edit* e : {&xFreq, &xRequiredRentedUnits, &xRequiredCapacity})
        e->setKeyFilter(web::KeyFilter::Digits).setMaxLength(4).setWidth(90);
    xFreq.setLabel(tr("Frequency :", "المدة :"));
    xRequiredRentedUnits.setLabel(tr("No Units:", "عدد الوحدات:"));
    xRequiredCapacity.setLabel(tr("No Persons:", "عدد الأشخاص:"));
    PDates.setLayout(web::Layout::Wrap, 8);
    lblFrom.setCaption(tr("Date in :", "تاريخ الدخول :"));
    lblTo.setCaption(tr("Date out :", "تاريخ الخروج :"));
    for (web::Button* b : {&btn_From, &btn_to}) b->setIcon("▦").setWidth(120);
    for (web::Button* b : {&btn_fromH, &btn_ToH}) b->setIcon("☾").setWidth(120);
    // The date out cannot be picked: UpdateDateOut derives it from the date in, the rate type and
    // the frequency, and these two buttons just display it in both calendars.
    btn_to.setEnabled(false);
    btn_ToH.setEnabled(false);
    lblCust.setCaption(tr("Guest no. :", "رقم النزيل :"));
    btnCust_ID.setIcon("…").setWidth(90);
    xCustName.setWidth(180);
    btnNew.setCaption(tr("New", "جديد")).setIcon("+");
    chIsBackupOverRes.setCaption(tr("Backup reservation", "حجز احتياطي"));
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true);

    for (web::Panel* p : {&PTypeTools, &PUnitTools}) p->setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnSelectAll.setCaption(tr("Select All", "تحديد الكل")).setIcon("☑");
    btnDeselectALl.setCaption(tr("Deselect All", "إلغاء تحديد الكل")).setIcon("☐");
    btnSelectAllD.setCaption(tr("Select All", "تحديد الكل")).setIcon("☑");
    btnDeselctAllD.setCaption(tr("Deselect All", "إلغاء تحديد الكل")).setIcon("☐");
    for (web::Button* b : {&btnSave, &btnSave2}) b->setCaption(tr("Save", "حفظ")).setIcon("✔");
    for (web::Button* b : {&btnCancel, &btnCancel2}) b->setCaption(tr("Cancel", "إهمال")).setIcon("↶");
    for (web::Button* b : {&btnDelete, &btnDelete2}) b->setCaption(tr("Delete", "حذف")).setIcon("✕");
    edUnit.setWidth(90).setMaxLength(15).setPlaceholder(tr("Unit", "الوحدة"));
    x11SpeedButton2.setCaption(tr("Find Room", "بحث عن غرفة")).setIcon("🔍");
    G.setFlex(1).setVisibleRows(4);
    g2.setFlex(1).setVisibleRows(4);
    addColumns(G, false, chain);
    addColumns(g2, true, chain);
    G.setDataSet(CDS);
    g2.setDataSet(cdsD);
    PBottom.setLayout(web::Layout::Row, 8);
    Progress.setFlex(1);
    btnOKFinish.setCaption(tr("ok", "موافق")).setIcon("✔");
    btnCancel3.setCaption(tr("Cancel", "إلغاء")).setDiscards();
    SetupForm(*this);
    bindEditButtons(CDS, {.edit = {&btnSave}, .cancel = {&btnCancel}, .browseRow = {&btnDelete}});
    bindEditButtons(cdsD, {.edit = {&btnSave2}, .cancel = {&btnCancel2}, .browseRow = {&btnDelete2}});

    // While showTypes opens and positions the type grid, showing_ holds back this handler;
    // showTypes then fills the unit grid once, when the right type row is current.
    CDS.afterScroll = [this](web::DataSet&) {
        if (!showing_) showUnits();
    };
    // The work is split around the post. The check before it can still stop the post by throwing,
    // while the change of Sel waits until after it because it ends in reopening this same data
    // set.
    CDS.beforePost = [this](web::DataSet&) { typeBeforePost(); };
    CDS.afterPost = [this](web::DataSet&) { typeAfterPost(); };
    cdsD.beforePost = [this](web::DataSet&) { unitBeforePost(); };
    cdsD.afterPost = [this](web::DataSet&) { unitAfterPost(); };
    G.onDblClick = [this] { ToggleType(); };
    g2.onDblClick = [this] { ToggleUnit(); };
    dlRateType.onChange = [this] { UpdateDateOut(); };
    xFreq.onChange = [this] { UpdateDateOut(); };
    btn_From.onClick = [this] {
        PickDateFromCalendar(
            [this](TTUniFormCalendar& c, int r) {
                if (r == web::mrOk) SetDateIn(c.SelectedDate, false);
            },
            false);
    };
    // Here the picked date counts as a Hijri date, and SetDateIn derives the other calendar's date
    // from it.
    btn_fromH.onClick = [this] {
        PickDateFromCalendar(
            [this](TTUniFormCalendar& c, int r) {
                if (r == web::mrOk) SetDateIn(c.SelectedDate, true);
            },
            true);
    };
    btnCust_ID.onClick = [this] {
        PickGuest(
            [this](TGeneralSearch& f, int r) {
                if (r == web::mrOk) SetCustomer(Currency::fromInt(f.PickedKey), f.PickedName);
            },
            false);
    };
    btnNew.onClick = [this] {
        OpenCustEditProc(
            [this](TCusTuniEdit& f, int r) {
                if (r != web::mrOk) return;
                // The editor is asked for the key alone, so the name to display is looked up by
                // that key within the current hotel.
                const Currency id = f.CustId();
                TUniMainModule& m = UniMainModule();
                SetCustomer(id,
                            FieldAsStrSafe(MainDLookup(m, "Customers", "Cust_name", "(Cust_id = ?) and (Hotel_ID = ?)",
                                                       {id, m.CurrentHotelID})));
            },
            Currency::fromInt(-1));
    };
    btnFind.onClick = [this] { Find(); };
    btnSelectAll.onClick = [this] { TickAllTypes(true); };
    btnDeselectALl.onClick = [this] { TickAllTypes(false); };
    btnSelectAllD.onClick = [this] { TickShownUnits(true); };
    btnDeselctAllD.onClick = [this] { TickShownUnits(false); };
    x11SpeedButton2.onClick = [this] { FindRoom(); };
    // Posting runs the checks of typeBeforePost, so the Save button takes the same path as any
    // other post of the grid.
    btnSave.onClick = [this] {
        if (CDS.editing()) CDS.post();
    };
    btnCancel.onClick = [this] {
        if (CDS.editing()) CDS.cancel();
    };
    btnSave2.onClick = [this] {
        if (cdsD.editing()) cdsD.post();
    };
    btnCancel2.onClick = [this] {
        if (cdsD.editing()) cdsD.cancel();
    };
    btnDelete.onClick = [this] { DeleteTypeRow(); };
    btnDelete2.onClick = [this] { DeleteUnitRow(); };
    btnOKFinish.onClick = [this] { OkFinish(); };
    btnCancel3.onClick = [this] { close(web::mrCancel); };
}

// Fills the choice lists and puts the form back to its starting state, dropping an earlier search
// and its result. For the chain the unit types are not filled here, since they depend on the hotel
// chosen; HotelChanged does that.
void TUnitsOperationSearchBase::Prepare() {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    if (chain_) {
        hotelNames_.clear();
        std::vector<std::string> items;
        if (db::Connection* c = m.Conn.Connection()) {
            const db::Recordset rs = c->query("SELECT Hotel_id, Hotel_name FROM Hotels ORDER BY Hotel_id");
            for (std::size_t r = 0; r < rs.recordCount(); ++r) {
                const int id = FieldAsIntSafe(rs.value(r, 0));
                hotelNames_[id] = FieldAsStrSafe(rs.value(r, 1));
                // The hotel number leads the text, as in "3: Name", because searchedHotel later
                // reads the number back from the chosen item.
                items.push_back(std::to_string(id) + ": " + hotelNames_[id]);
            }
        }
        // No hotel chosen: the search covers every hotel of the chain.
        dlHotelName.setItems(items);
        dlHotelName.setText("");
        FillComboFromSqlLang(dlRateType, "SELECT Rate_Type, Name_a, Name_e FROM RateTypes ORDER BY Rate_Type",
                             "Rate_Type", "Name_a", "Name_e", false);
    } else {
        FillComboFromSqlLang(dlUnitType, "SELECT Unit_type, Name_a, Name_e FROM UnitTypes WHERE Hotel_ID = ?",
                             "Unit_type", "Name_a", "Name_e", true, {hotel});
        FillComboFromSqlLang(dlRateType, "SELECT Rate_Type, Name_a, Name_e FROM RateTypes ORDER BY Rate_Type",
                             "Rate_Type", "Name_a", "Name_e", true);
        dlUnitType.setItemIndex(0);
    }
    if (!dlRateType.items().empty()) dlRateType.setItemIndex(0);
    xRequiredRentedUnits.setText("1");
    xRequiredCapacity.setText("");
    xFreq.setText("1");
    chIsBackupOverRes.setChecked(false);
    SetCustomer(Currency(), "");
    Sel = {};
    Result = {};
    // Comes after the rate type and the frequency are set, because it ends in UpdateDateOut, which
    // reads both boxes.
    SetDateIn(TodayDateInt(), false);
    // With Sel just emptied, this opens both grids without rows, so that they have their columns
    // before the first search.
    showTypes(0, 0);
}

// Recomputes the date out in both calendars from the current inputs. When no valid date results
// (zero or less), DateOutH becomes 0 and both buttons are left blank.
void TUnitsOperationSearchBase::UpdateDateOut() {
    DateOut = GroupDateOut(DateIn, StrToIntSafe(ComboSelectedCode(dlRateType)), numberIn(xFreq));
    DateOutH = DateOut > 0 ? SwitchCalendarDate(DateOut) : 0;
    const TUniMainModule& m = UniMainModule();
    btn_to.setCaption(DateOut > 0 ? DateIntToDashText(m, DateOut) : "");
    btn_ToH.setCaption(DateOutH > 0 ? DateIntToDashText(m, DateOutH) : "");
}

// Takes a date in either calendar and sets both forms of it, so that DateIn and DateInH always
// name the same day. A zero date is ignored and the earlier one stays. The date out depends on it
// and is recomputed last.
void TUnitsOperationSearchBase::SetDateIn(int date, bool hijri) {
    if (date == 0) return;
    DateIn = hijri ? SwitchCalendarDate(date) : date;
    DateInH = hijri ? date : SwitchCalendarDate(date);
    const TUniMainModule& m = UniMainModule();
    btn_From.setCaption(DateIntToDashText(m, DateIn));
    btn_fromH.setCaption(DateIntToDashText(m, DateInH));
    UpdateDateOut();
}

// A zero key stands for no guest and is shown as an empty button, not as "0".
void TUnitsOperationSearchBase::SetCustomer(Currency id, const std::string& name) {
    CustId = id;
    btnCust_ID.setCaption(id == Currency() ? std::string() : id.toString());
    xCustName.setCaption(name);
}

// Runs the whole search: checks the wish, reads the availability, loads the type facts, allocates
// units and checks the rates of the proposed rows. The search window starts at the hotel's
// DayStart on the date in and ends at the check-out moment computed from the day settings.
void TUnitsOperationSearchBase::Find() {
    if (busy_) return;
    busy_ = true;
    // Clears busy_ on every way out, including the throws and the early return below; otherwise
    // the next Find would return at once.
    struct Done {
        bool& b;
        ~Done() { b = false; }
    } done{busy_};
    TUniMainModule& m = UniMainModule();
    // Computes the date out afresh, since the availability is read for the period up to it.
    UpdateDateOut();
    TGroupSearchTerms terms;
    terms.DateIn = DateIn;
    terms.RateType = StrToIntSafe(ComboSelectedCode(dlRateType));
    terms.Freq = numberIn(xFreq);
    terms.Units = numberIn(xRequiredRentedUnits);
    terms.Persons = numberIn(xRequiredCapacity);
    terms.SingleBill = m.SetupData.RoomHasSingleBillCustomer;
    terms.Backup = chIsBackupOverRes.checked();
    if (auto refusal = CheckGroupSearchTerms(terms)) throw web::UserError(refusal->English, refusal->Arabic);

    // The earlier result goes only once the terms are accepted: a refused wish leaves the grids as
    // they were, while a failed reading of the units leaves them empty.
    Sel = {};
    showTypes(0, 0);
    // "0" is passed on when no unit type is chosen.
    const std::string unitType = dlUnitType.itemIndex() >= 0 ? ComboSelectedCode(dlUnitType) : "0";
    const TCheckOutMoment out = RentCheckOutDateTime(DaySettingsOf(m.SetupData), DateOut);
    std::string lines;
    if (!readUnitLines(DateIn, m.SetupData.DayStart, out.Date, out.Time, unitType, lines)) return;
    const TunitsCheck units = ParseUnitsStatus(lines);
    Progress.setMax(static_cast<int>(units.unitCheck.size())).setPosition(0);

    const int hotel = searchedHotel();
    // Must precede the allocation and the rate checks below, since both work from Types.
    loadTypeFacts(hotel);
    TUnitSet outOfService;
    if (chain_) {
        // The chain's list holds units of every state; one taken out of service is not for booking.
        db::Statement s{"SELECT Hotel_id, Unit_id FROM Units WHERE Status_id = 4", {}};
        // Hotel 0 means every hotel, so the condition is left out.
        if (hotel != 0) {
            s.sql += " AND Hotel_id = ?";
            s.params.emplace_back(hotel);
        }
        const db::Recordset rs = m.Conn.Connection()->query(s.sql, s.params);
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            outOfService.emplace(FieldAsIntSafe(rs.value(r, 0)), FieldAsStrSafe(rs.value(r, 1)));
    }
    Sel = AllocateGroup(units, terms, Types, outOfService);
    // The names come from the list Prepare read; a hotel missing from that list gets an empty
    // name.
    for (auto* rows : {&Sel.Types, &Sel.Units})
        for (TGroupSearchRow& row : *rows) row.HotelName = chain_ ? hotelNames_[row.Hotel_ID] : std::string();
    // The search's own rows meet the rate checks: a rate outside its type's bounds stops it. Their
    // wish lies within the free units and places by construction; shared units may take persons up
    // to their maximum, beyond the current capacity that the operator's own edits are held to.
    for (const TGroupSearchRow& t : Sel.Types)
        if (auto refusal = CheckGroupRow(t, terms.SingleBill, factsIn(Types, t), true)) {
            // The whole allocation is dropped, not just the row at fault. The grids were emptied
            // before the search, so the screen and Sel still agree when the error appears.
            Sel = {};
            throw web::UserError(refusal->English, refusal->Arabic);
        }
    showTypes(0, 0);
    Progress.setPosition(static_cast<int>(units.unitCheck.size()));
}

// The names, rates and minimum persons of the types and the rate bounds of each type's first unit,
// in one statement for the hotel (or every hotel).
void TUnitsOperationSearchBase::loadTypeFacts(int hotel) {
    TUniMainModule& m = UniMainModule();
    Types.clear();
    // The inner SELECT picks one unit per type, which keeps a type from appearing once for each of
    // its units. The LEFT JOIN keeps types that have no unit at all; their rate bounds arrive as
    // null.
    std::string sql =
        "SELECT t.Hotel_id, t.Unit_type, t.Name_a, t.Name_e, t.Rate_day, t.Rate_week, t.Rate_month, t.Rate_annual, "
        "t.UCapacityMin, u.Rate_day, u.Rate_week, u.Rate_month, u.Rate_annual, u.RMax_day, u.RMax_week, u.RMax_month, "
        "u.RMax_annual FROM UnitTypes t LEFT JOIN Units u ON u.Hotel_id = t.Hotel_id AND u.Unit_type = t.Unit_type "
        "AND u.Unit_id = (SELECT MIN(f.Unit_id) FROM Units f WHERE f.Hotel_id = t.Hotel_id AND f.Unit_type = "
        "t.Unit_type)";
    db::Params params;
    if (hotel != 0) {
        sql += " WHERE t.Hotel_id = ?";
        params.emplace_back(hotel);
    }
    const db::Recordset rs = m.Conn.Connection()->query(sql, params);
    const bool arabic = SessionIsRTL();
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        // The key is hotel and type together, because two hotels may use the same type number.
        TUnitTypeFacts& f = Types[{FieldAsIntSafe(rs.value(r, 0)), FieldAsIntSafe(rs.value(r, 1))}];
        f.Name = FieldAsStrSafe(rs.value(r, arabic ? 2 : 3));
        // k runs over day, week, month and annual, in the order of the SELECT. For the month, k =
        // 2, the type's rate is column 6, the lower bound column 11 and the upper bound column 15;
        // column 8 between the groups is the minimum of persons.
        for (std::size_t k = 0; k < 4; ++k) {
            f.Rate[k] = moneyAt(rs, r, 4 + k);
            f.MinRate[k] = moneyAt(rs, r, 9 + k);
            f.MaxRate[k] = moneyAt(rs, r, 13 + k);
        }
        f.UCapacityMin = FieldAsIntSafe(rs.value(r, 8));
    }
}

// Copies Sel.Types into the type grid, returns to the row of the given hotel and type, and refills
// the unit grid to match. With 0 for both, no row is looked for. Every change of Sel ends here,
// because the grids do not follow Sel by themselves.
void TUnitsOperationSearchBase::showTypes(int keepHotel, int keepType) {
    showing_ = true;
    std::vector<std::vector<db::Variant>> rows;
    for (const TGroupSearchRow& t : Sel.Types) rows.push_back(rowValues(t));
    CDS.open(db::Recordset(rowColumns(), std::move(rows)));
    if (keepType != 0 || keepHotel != 0) CDS.locate({{"Hotel_id", keepHotel}, {"Unit_Type", keepType}});
    showing_ = false;
    showUnits();
}

// Fills the unit grid with the units of the current type, or with none when no type is current,
// and updates the count beside it.
void TUnitsOperationSearchBase::showUnits() {
    const TGroupSearchRow* type = currentType();
    std::vector<std::vector<db::Variant>> rows;
    if (type)
        for (const TGroupSearchRow& u : Sel.Units)
            if (u.Hotel_ID == type->Hotel_ID && u.Unit_type == type->Unit_type) rows.push_back(rowValues(u));
    const std::size_t count = rows.size();
    const std::size_t at = cdsD.active() ? cdsD.recNo() : 0;
    cdsD.open(db::Recordset(rowColumns(), std::move(rows)));
    // The position is kept by row number, not by unit. If the cursor was at 4 and 6 rows come
    // back, it returns to 4; with 3 rows it stays where opening the data set left it.
    if (at < count) cdsD.moveTo(at);
    lblRecCount.setCaption("(" + std::to_string(count) + ")" + web::tr("Room", "حجرة"));
}

// Finds the row of Sel behind the grid's current row, or null when the grid is closed, empty or
// shows a row that Sel no longer has. The pointer leads into Sel.Types, so it is invalid once rows
// are erased or Sel is replaced.
TGroupSearchRow* TUnitsOperationSearchBase::currentType() {
    if (!CDS.active() || CDS.isEmpty()) return nullptr;
    const int hotel = FieldAsIntSafe(CDS.oldValue("Hotel_id"));
    const int type = FieldAsIntSafe(CDS.oldValue("Unit_Type"));
    for (TGroupSearchRow& t : Sel.Types)
        if (t.Hotel_ID == hotel && t.Unit_type == type) return &t;
    return nullptr;
}

// Looks for hotel and unit number together, since in the chain's search the number alone may fit
// units of several hotels.
TGroupSearchRow* TUnitsOperationSearchBase::currentUnit() {
    if (!cdsD.active() || cdsD.isEmpty()) return nullptr;
    const int hotel = FieldAsIntSafe(cdsD.oldValue("Hotel_id"));
    const std::string unit = FieldAsStrSafe(cdsD.oldValue("Units_ID"));
    for (TGroupSearchRow& u : Sel.Units)
        if (u.Hotel_ID == hotel && u.Units_ID == unit) return &u;
    return nullptr;
}

// Sorts a refusal into three outcomes. One that may be overruled is put as a question when ask is
// set, and a "no" abandons the action silently; without ask it is let through. A firm refusal is
// thrown with its message in either case.
void TUnitsOperationSearchBase::refuseOrAsk(const std::optional<TGroupRefusal>& refusal, bool ask) {
    if (!refusal) return;
    if (refusal->Ask && ask) {
        if (Sure(PickLangText(refusal->English, refusal->Arabic), false)) return;
        throw web::AbortEvent();
    }
    if (refusal->Ask) return;
    throw web::UserError(refusal->English, refusal->Arabic);
}

// Builds the row as it will be stored, priced and checked, without touching Sel. If the check
// throws or the user declines, the post is stopped and Sel keeps its old row.
void TUnitsOperationSearchBase::typeBeforePost() {
    TGroupSearchRow* type = currentType();
    if (!type) throw web::AbortEvent();
    TGroupSearchRow row = editedRow(CDS, *type);
    // May be null, in which case the persons are not filled in. With a minimum of 2 per unit, a
    // wish changed to 3 units and 0 persons becomes 6 persons; persons entered as 5 would stay 5.
    const TUnitTypeFacts* facts = factsIn(Types, row);
    // A wish of units without persons takes the type's least persons per unit.
    if (row.RequiredUnits != type->RequiredUnits && row.RequiredCapacity == 0 && facts)
        row.RequiredCapacity = facts->UCapacityMin * row.RequiredUnits;
    // Priced before the check, so the row that is checked is the very one kept for the commit.
    PriceGroupRow(row, facts, false);
    refuseOrAsk(CheckGroupRow(row, UniMainModule().SetupData.RoomHasSingleBillCustomer, facts), true);
    pending_ = std::move(row);
}

// Stores the row that typeBeforePost left behind. It is moved out and pending_ is cleared first,
// so that a later post cannot store it a second time. No question is asked here, as the user has
// already answered it before the post.
void TUnitsOperationSearchBase::typeAfterPost() {
    if (!pending_) return;
    TGroupSearchRow row = std::move(*pending_);
    pending_.reset();
    commitType(std::move(row), false);
}

// Writes a type row into Sel and carries its tick to the units: a ticked row is distributed over
// its units again, an unticked one clears their ticks. With ask set, the row is checked first, and
// a refusal leaves Sel unchanged. A type no longer in Sel is ignored.
void TUnitsOperationSearchBase::commitType(TGroupSearchRow row, bool ask) {
    TGroupSearchRow* type = nullptr;
    for (TGroupSearchRow& t : Sel.Types)
        if (t.Hotel_ID == row.Hotel_ID && t.Unit_type == row.Unit_type) type = &t;
    if (!type) return;
    const bool single = UniMainModule().SetupData.RoomHasSingleBillCustomer;
    if (ask) refuseOrAsk(CheckGroupRow(row, single, factsIn(Types, row)), true);
    *type = row;
    // While a search is running the unit rows are left as they are, so that they are not
    // redistributed halfway through it.
    if (!busy_) {
        if (row.Checked) {
            DistributeTypeRow(row, Sel.Units, single);
        } else {
            for (TGroupSearchRow& u : Sel.Units)
                if (u.Hotel_ID == row.Hotel_ID && u.Unit_type == row.Unit_type) u.Checked = false;
        }
    }
    showTypes(row.Hotel_ID, row.Unit_type);
}

// The counterpart of typeBeforePost for one unit, with one difference: a changed unit count
// replaces the persons whatever was entered. Going from 0 to 1 unit with a minimum of 2 per unit
// gives 2 persons.
void TUnitsOperationSearchBase::unitBeforePost() {
    TGroupSearchRow* unit = currentUnit();
    if (!unit) throw web::AbortEvent();
    TGroupSearchRow row = editedRow(cdsD, *unit);
    const TUnitTypeFacts* facts = factsIn(Types, row);
    if (row.RequiredUnits != unit->RequiredUnits && facts)
        row.RequiredCapacity = facts->UCapacityMin * row.RequiredUnits;
    PriceGroupRow(row, facts, false);
    refuseOrAsk(CheckGroupRow(row, UniMainModule().SetupData.RoomHasSingleBillCustomer, facts), true);
    pending_ = std::move(row);
}

// Works as typeAfterPost does, and has the type's tick brought up to date as well, since the edit
// may have changed the unit's own tick.
void TUnitsOperationSearchBase::unitAfterPost() {
    if (!pending_) return;
    TGroupSearchRow row = std::move(*pending_);
    pending_.reset();
    commitUnit(std::move(row), false, true);
}

// Replaces the unit's row in Sel after the optional check. The type's tick is brought in line
// after the replacement, because it has to reflect the new state of the unit, and the grids are
// refilled last.
void TUnitsOperationSearchBase::commitUnit(TGroupSearchRow row, bool ask, bool syncType) {
    if (ask) {
        refuseOrAsk(CheckGroupRow(row, UniMainModule().SetupData.RoomHasSingleBillCustomer, factsIn(Types, row)), true);
    }
    for (TGroupSearchRow& u : Sel.Units)
        if (u.Hotel_ID == row.Hotel_ID && u.Units_ID == row.Units_ID) u = row;
    if (syncType) SyncTypeChecked(Sel, row.Hotel_ID, row.Unit_type);
    showTypes(row.Hotel_ID, row.Unit_type);
}

// Posts an open edit first, so that the tick applies to the values the user sees and not to the
// older ones in Sel. The flip is made on a copy, so a refusal in commitType leaves the stored row
// unchanged.
void TUnitsOperationSearchBase::ToggleType() {
    if (CDS.editing()) CDS.post();
    TGroupSearchRow* type = currentType();
    if (!type) return;
    TGroupSearchRow row = *type;
    row.Checked = !row.Checked;
    commitType(std::move(row), true);
}

void TUnitsOperationSearchBase::ToggleUnit() {
    if (cdsD.editing()) cdsD.post();
    TGroupSearchRow* unit = currentUnit();
    if (!unit) return;
    TGroupSearchRow row = *unit;
    row.Checked = !row.Checked;
    // A ticked unit needs a wish: empty counts become one unit with all its available places. A
    // unit with 0 units, 0 persons and 3 places available becomes 1 unit for 3 persons. Counts
    // already entered are kept, and unticking changes none.
    if (row.Checked && row.RequiredUnits == 0) row.RequiredUnits = 1;
    if (row.Checked && row.RequiredCapacity == 0) row.RequiredCapacity = row.Avail_Res_Capacity;
    // The counts may just have been filled in, so the row is priced again before it is checked and
    // stored.
    PriceGroupRow(row, factsIn(Types, row), false);
    commitUnit(std::move(row), true, true);
}

// Sets the flags of types and units alike, which keeps them in step without a call for each type.
// Counts and prices stay as they are.
void TUnitsOperationSearchBase::TickAllTypes(bool checked) {
    for (TGroupSearchRow& t : Sel.Types) t.Checked = checked;
    for (TGroupSearchRow& u : Sel.Units) u.Checked = checked;
    Progress.setMax(static_cast<int>(Sel.Types.size())).setPosition(static_cast<int>(Sel.Types.size()));
    // Read before the grids are refilled, so that the user comes back to the same type row.
    const TGroupSearchRow* type = currentType();
    showTypes(type ? type->Hotel_ID : 0, type ? type->Unit_type : 0);
}

// Ticks or unticks just the units of the current type, then derives the type's own tick from them.
void TUnitsOperationSearchBase::TickShownUnits(bool checked) {
    const TGroupSearchRow* type = currentType();
    if (!type) return;
    const int hotel = type->Hotel_ID, unitType = type->Unit_type;
    for (TGroupSearchRow& u : Sel.Units)
        if (u.Hotel_ID == hotel && u.Unit_type == unitType) u.Checked = checked;
    SyncTypeChecked(Sel, hotel, unitType);
    showTypes(hotel, unitType);
}

void TUnitsOperationSearchBase::FindRoom() {
    // In the chain's search the number is sought in the hotel of the type row shown, as other
    // hotels may have a unit of the same number; with no row shown, the first match counts.
    const std::string unit = Trim(edUnit.text());
    const TGroupSearchRow* type = currentType();
    // The unit may be of another type than the one shown: its type row is shown first.
    for (const TGroupSearchRow& u : Sel.Units)
        if (u.Units_ID == unit && (!chain_ || !type || u.Hotel_ID == type->Hotel_ID)) {
            showTypes(u.Hotel_ID, u.Unit_type);
            // Works only after showTypes, because the unit grid holds the units of the current
            // type and no others.
            cdsD.locate("Units_ID", unit);
            return;
        }
    throw web::UserError("Unit Not found", "الغرفة غير موجوده");
}

// Takes the type and its units out of the search result together, so that no unit row is left
// without its type. The database is not touched, and a new search may bring them back.
void TUnitsOperationSearchBase::DeleteTypeRow() {
    const TGroupSearchRow* type = currentType();
    if (!type) return;
    // The keys are copied because erasing rows makes the pointer invalid; the second erase still
    // needs them.
    const int hotel = type->Hotel_ID, unitType = type->Unit_type;
    std::erase_if(Sel.Types, [&](const TGroupSearchRow& t) { return t.Hotel_ID == hotel && t.Unit_type == unitType; });
    std::erase_if(Sel.Units, [&](const TGroupSearchRow& u) { return u.Hotel_ID == hotel && u.Unit_type == unitType; });
    showTypes(0, 0);
}

// Removes one unit from the search result, not from the hotel's data. The right is checked before
// anything else and a missing one throws.
void TUnitsOperationSearchBase::DeleteUnitRow() {
    requireUnitRowDeleteRight();
    const TGroupSearchRow* unit = currentUnit();
    if (!unit) return;
    const int hotel = unit->Hotel_ID, unitType = unit->Unit_type;
    const std::string id = unit->Units_ID;
    std::erase_if(Sel.Units, [&](const TGroupSearchRow& u) { return u.Hotel_ID == hotel && u.Units_ID == id; });
    // Done after the erase, because the type's tick has to follow from the units that remain.
    SyncTypeChecked(Sel, hotel, unitType);
    showTypes(hotel, unitType);
}

// Posts open edits in both grids first, since the result is built from Sel and would miss them. An
// edit that fails its check throws here and the form stays open.
void TUnitsOperationSearchBase::OkFinish() {
    if (CDS.editing()) CDS.post();
    if (cdsD.editing()) cdsD.post();
    const TUniMainModule& m = UniMainModule();
    // Built apart from Result, so that a refusal leaves the earlier Result as it was.
    TReservationListGroupInfoRecArr out;
    if (auto refusal = BuildGroupResult(Sel, CustId, m.SetupData.RoomHasSingleBillCustomer, chIsBackupOverRes.checked(),
                                        chain_, out))
        throw web::UserError(refusal->English, refusal->Arabic);
    Result = std::move(out);
    close(web::mrOk);
}

// ---- The group's search over the session's hotel --------------------------------------------------

TUnitsOperationSearch::TUnitsOperationSearch() : TUnitsOperationSearchBase(false) {}

// Reads the lines for the session's hotel alone. The search's own group key goes along so that no
// real group's reservations drop out of the counts.
bool TUnitsOperationSearch::readUnitLines(int dateIn, int timeIn, int dateOut, int timeOut, const std::string& unitType,
                                          std::string& lines) {
    TUniMainModule& m = UniMainModule();
    return CheckUnitsStatus(m, m.CurrentHotelID, dateIn, timeIn, dateOut, timeOut, unitType, kSearchGroupKey,
                            TUnitRequest::Booking, lines);
}

int TUnitsOperationSearch::searchedHotel() const {
    return UniMainModule().CurrentHotelID;
}

void TUnitsOperationSearch::requireUnitRowDeleteRight() const {
    if (!UniMainModule().CheckPermission(kGroupSearchScreen, "Delete"))
        throw web::UserError(restext::NoRightE, restext::NoRightA);
}

// ---- The chain's search ---------------------------------------------------------------------------

TUnitsOperationAllHotelsSearch::TUnitsOperationAllHotelsSearch() : TUnitsOperationSearchBase(true) {
    dlHotelName.onChange = [this] { HotelChanged(); };
}

// Refills the unit types for the hotel chosen. With none chosen the query asks for hotel 0, since
// searchedHotel gives 0 then.
void TUnitsOperationAllHotelsSearch::HotelChanged() {
    FillComboFromSqlLang(dlUnitType, "SELECT Unit_type, Name_a, Name_e FROM UnitTypes WHERE Hotel_id = ?", "Unit_type",
                         "Name_a", "Name_e", true, {searchedHotel()});
}

bool TUnitsOperationAllHotelsSearch::readUnitLines(int dateIn, int timeIn, int dateOut, int timeOut,
                                                   const std::string& unitType, std::string& lines) {
    return CheckAllHotelsUnitsStatus(UniMainModule(), searchedHotel(), dateIn, timeIn, dateOut, timeOut, unitType,
                                     kSearchGroupKey, TUnitRequest::Booking, lines);
}

// Gives 0 for every hotel, both when nothing is chosen and when the chosen text yields a number
// below 1; Find and loadTypeFacts leave out their hotel condition for 0.
int TUnitsOperationAllHotelsSearch::searchedHotel() const {
    const int hotel = dlHotelName.itemIndex() >= 0 ? StrToIntSafe(ComboSelectedCode(dlHotelName)) : 0;
    return hotel < 1 ? 0 : hotel;
}

void TUnitsOperationAllHotelsSearch::requireUnitRowDeleteRight() const {
    if (!UniMainModule().CheckPermission(kChainSearchScreen, "Delete"))
        throw web::UserError(restext::NoRightE, restext::NoRightA);
}

// ---- Openers --------------------------------------------------------------------------------------

namespace {

void requireGroupBookingAddRight() {
    if (!UniMainModule().CheckPermission("Res_Group", "Add"))
        throw web::UserError(restext::NoRightE, restext::NoRightA);
}

void requireChainBookingAddRight() {
    if (!UniMainModule().CheckPermission("Res_Group_AllHotels", "Add"))
        throw web::UserError(restext::NoRightE, restext::NoRightA);
}

template <class F>
void showSearch(F& f, TUnitsSearchCallback callback) {
    // The callback runs after a cancel too, so it must look at the result code before using the
    // rows. It may be empty, as it is for the openers registered at the end.
    web::showModal(f, [callback = std::move(callback)](F& form, int result) {
        if (callback) callback(result, form.Result);
    });
}

}  // namespace

// Without a signed-in user it returns quietly and the callback is not called; without the right to
// add group bookings it throws. Both are settled before the form is created.
void OpenUnitsOperationSearch(TUnitsSearchCallback callback) {
    if (!SessionHasUser()) return;
    requireGroupBookingAddRight();
    auto& f = web::create<TUnitsOperationSearch>();
    f.bindScreen("Res_Group", "Add");
    f.Prepare();
    showSearch(f, std::move(callback));
}

void OpenUnitsOperationAllHotelsSearch(const TReservationListGroupInfoRecArr& selection,
                                       TUnitsSearchCallback callback) {
    if (!SessionHasUser()) return;
    requireChainBookingAddRight();
    auto& f = web::create<TUnitsOperationAllHotelsSearch>();
    f.bindScreen("Res_Group_AllHotels", "Add");
    f.Prepare();
    // Prepare leaves the unit types unfilled for the chain, so they are filled here for the
    // starting state, in which no hotel is chosen.
    f.HotelChanged();
    // Set after Prepare, which empties Result. If the user cancels, the callback therefore gets
    // the caller's own selection back and not an empty list.
    f.Result = selection;
    showSearch(f, std::move(callback));
}

VW_CATALOGUE_FORM(TUnitsOperationSearch, [] { OpenUnitsOperationSearch({}); });
VW_CATALOGUE_FORM(TUnitsOperationAllHotelsSearch, [] { OpenUnitsOperationAllHotelsSearch({}, {}); });
