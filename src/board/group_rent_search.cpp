/*
 * Searches free units for a group rent in a modal dialog and hands the operator's choice to a
 * callback. Find reads the boxes, checks them, asks for the units' availability and turns the
 * answer into type rows and unit rows, both kept in Sel. The two grids only show Sel: show and
 * showUnits rebuild their datasets from it, the before-post handlers write typed figures back into
 * it, and the after-post handlers then show it again. OkFinish turns Sel into Result, which the
 * callback receives when the dialog closes. Prepare has to run before the dialog is shown, since
 * it fills the lists and sets the starting dates.
 */
#include "board/group_rent_search.h"

#include <algorithm>
#include <utility>

#include "board/save_helpers.h"
#include "foundation/boxes.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/guarded_data.h"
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

using board::kNoBill;

std::optional<TGroupRentRefusal> searchRefusal(const char* english, const char* arabic) {
    return TGroupRentRefusal{english, arabic};
}

// Built once and shared by the type dataset and the unit dataset. The order is a contract with
// rowValues, which supplies its values by position: a column added, moved or removed here needs
// the same change there.
const std::vector<db::ColumnInfo>& rowColumns() {
    static const std::vector<db::ColumnInfo> cols = [] {
        using T = db::ColumnType;
        std::vector<db::ColumnInfo> c;
        auto add = [&](const char* name, T type, int size = 0) {
            db::ColumnInfo i;
            i.name = name;
            i.type = type;
            i.size = size;
            c.push_back(i);
        };
        add("Checked", T::Boolean);
        // Wide because a type row keeps the comma-separated numbers of all its units in this
        // column, while a unit row keeps a single number in it.
        add("Units_ID", T::VarChar, 1000);
        add("Unit_Type", T::SmallInt);
        add("Unit_typestr", T::VarChar, 60);
        add("RequiredUnits", T::SmallInt);
        add("RequiredCapacity", T::Integer);
        add("Rate", T::Money);
        add("Cost", T::Money);
        add("Total_Cost", T::Money);
        add("Avail_Res_Units", T::Integer);
        add("Avail_Res_Capacity", T::Integer);
        add("Max_Avalable_Capacity", T::Integer);
        return c;
    }();
    return cols;
}

// One value per column of rowColumns, in exactly that order. Nothing matches them by name, so two
// swapped values would show up under each other's titles.
std::vector<db::Variant> rowValues(const TGroupSearchRow& r) {
    return {r.Checked, r.Units_ID, r.Unit_type,  r.Unit_typestr,    r.RequiredUnits,      r.RequiredCapacity,
            r.Rate,    r.Cost,     r.Total_Cost, r.Avail_Res_Units, r.Avail_Res_Capacity, r.Max_Avalable_Capacity};
}

// Both grids get the same figures. They differ in how a row is named: a unit row starts with its
// unit number, a type row starts with the type's name and lists its units in the last column.
void addColumns(web::Grid& g, bool unitGrid) {
    using web::tr;
    // Read-only because a tick is more than a cell: the double click and the select buttons change
    // it in Sel, where the type's tick and its units' ticks are kept together.
    g.addColumn("Checked", tr("", ""), 34).setFormat(web::fmt::check()).setAlign("center").setReadOnly(true);
    if (unitGrid)
        g.addColumn("Units_ID", tr("Unit No", "رقم الوحدة"), 80).setReadOnly(true);
    else
        g.addColumn("Unit_typestr", tr("Unit type", "نوع الوحدة"), 120).setReadOnly(true);
    g.addColumn("RequiredUnits", tr("Units count", "عدد الوحدات"), 90);
    g.addColumn("RequiredCapacity", tr("Required Person", "الأشخاص المطلوبين"), 125);
    // A unit is placed at its line's rate: a rate of its own would be dropped.
    g.addColumn("Rate", tr("Rate", "السعر"), 80).setFormat(web::fmt::number(2)).setReadOnly(unitGrid);
    g.addColumn("Cost", tr("Cost", "التكلفة"), 85).setFormat(web::fmt::number(2)).setReadOnly(true);
    g.addColumn("Total_Cost", tr("Total Cost", "إجمالي التكلفة"), 90).setFormat(web::fmt::number(2)).setReadOnly(true);
    g.addColumn("Avail_Res_Units", tr("Room Available", "الغرف المتاحة"), 115).setReadOnly(true);
    g.addColumn("Avail_Res_Capacity", tr("Person available ", "الأشخاص المتاح"), 125).setReadOnly(true);
    g.addColumn("Max_Avalable_Capacity", tr("Max Available Person", "أقصى عدد متاح"), 155).setReadOnly(true);
    if (!unitGrid) g.addColumn("Units_ID", tr("Avalable units", "الوحدات المتاحة"), 180).setReadOnly(true);
    g.setEditable(true);
    g.setStyleClass("keep-widths");
}

// A type row is ticked while any of its units is.
bool anyUnitTicked(const std::vector<TGroupSearchRow>& units, int unitType) {
    return std::ranges::any_of(units,
                               [unitType](const TGroupSearchRow& u) { return u.Unit_type == unitType && u.Checked; });
}

// Blanks around the number are dropped before it is converted, and the checks in
// CheckRentSearchTerms decide whether the resulting number is acceptable.
int numberIn(const web::Edit& box) {
    return StrToIntSafe(Trim(box.text()));
}

}  // namespace

// The callers here treat 0 as a rate type without a fixed length, for which the operator has to
// pick the date out by hand.
int RentSearchDateOut(int dateIn, int rateType, int freq) {
    return GroupDateOut(dateIn, rateType, freq, kGroupRentRules);
}

// The smallest number of periods whose date out is not before the wanted day, found by trying 1,
// 2, 3 and so on. With periods of 7 days and a wanted day 10 days after the date in, one period
// ends 3 days short and the second ends on day 14, so the answer is 2. The count stops at 9999
// even when the wanted day lies further away.
int RentSearchPeriodsTo(int dateIn, int rateType, int dateOut) {
    // The periods box holds four digits.
    static constexpr int kMostPeriods = 9999;
    // 0 tells the caller that no count of periods fits: the rate has no fixed length, or the
    // wanted day is not after the date in. The first test also keeps the loop below from running
    // to its limit on a date out that stays 0.
    if (RentSearchDateOut(dateIn, rateType, 1) == 0 || dateOut <= dateIn) return 0;
    int freq = 1;
    while (freq < kMostPeriods && RentSearchDateOut(dateIn, rateType, freq) < dateOut) ++freq;
    return freq;
}

// The first failing check decides the message. Only the figure that the occupancy setting works
// with is required: units when a unit has a single bill customer, persons when units are shared.
// The other one may stay 0.
std::optional<TGroupRentRefusal> CheckRentSearchTerms(const TRentSearchTerms& t, int today) {
    if (t.DateIn < 1) return searchRefusal("Incorrect check in date.", "تاريخ الدخول غير صحيح.");
    // A date out of 0 means none is set and passes, as does a date out equal to the date in; only
    // an earlier one is refused.
    if (t.DateOut > 0 && t.DateOut < t.DateIn) return searchRefusal("Incorrect date out.", "تاريخ الخروج غير صحيح.");
    if (t.Freq < 1) return searchRefusal("Incorrect duration of the stay.", "مدة الإقامة غير صحيحة.");
    if (t.DateIn > today) return searchRefusal("You can not rent for future", "لا يمكن التاجير لتاريخ مستقبلى ");
    if (t.SingleBill && t.Units < 1) return searchRefusal("Room no is incorrect", "عدد الغرف غير صحيح");
    if (!t.SingleBill && t.Persons < 1) return searchRefusal("Determine no of persons", "حدد عدد الاشخاص ");
    return std::nullopt;
}

// Adapts the dialog's data to AllocateGroup: the type table here is keyed by unit type alone,
// while the allocation wants it keyed by hotel and type.
TGroupSelection RentSearchRows(const TunitsCheck& list, const TRentSearchTerms& terms, const TRentTypeTable& types) {
    const TGroupSearchTerms wish{.DateIn = terms.DateIn,
                                 .RateType = terms.RateType,
                                 .Freq = terms.Freq,
                                 .Units = terms.Units,
                                 .Persons = terms.Persons,
                                 .SingleBill = terms.SingleBill};
    // One entry per hotel and type that occurs in the list: try_emplace leaves an existing entry
    // alone, so ten units of one type add one entry. A type missing from the table gets no entry.
    TUnitTypeTable facts;
    for (const TunitCheck& u : list.unitCheck)
        if (const auto t = types.find(u.Unit_type); t != types.end())
            facts.try_emplace({u.Hotel_ID, u.Unit_type}, t->second);
    return AllocateGroup(list, wish, facts, {}, kGroupRentRules);
}

// Changes the unit rows in place from the type row's figures. Callers pass Sel.Units and then have
// to show the rows again, because the grids hold copies.
void SpreadRentTypeRow(const TGroupSearchRow& type, std::vector<TGroupSearchRow>& units, bool single) {
    DistributeTypeRow(type, units, single, kGroupRentRules);
}

// Returns nothing on success and fills out; otherwise returns the refusal to show. The date in is
// checked again because it comes from the dialog as it stands now, not from the moment of the
// search.
std::optional<TGroupRentRefusal> RentSearchResult(const TGroupSelection& sel, int unitsBox, Currency custId,
                                                  bool single, int dateIn, int today,
                                                  TReservationListGroupInfoRecArr& out) {
    if (dateIn > today) return searchRefusal("You can not rent for future", "لا يمكن التاجير لتاريخ مستقبلى ");
    // The count comes from the ticked type rows, not from the unit rows. With ticked types asking
    // 2 and 1 units and 4 in the box, 3 is not 4 and the result is refused. Shared occupancy skips
    // the comparison, since persons matter there.
    int asked = 0;
    for (const TGroupSearchRow& t : sel.Types)
        if (t.Checked) asked += t.RequiredUnits;
    if (single && asked != unitsBox)
        return searchRefusal("Select units not equal to required units",
                             "عدد الوحدات المطلوبة لا يساوى عدد الوحدات المختارة");
    if (auto r = BuildGroupResult(sel, custId, single, false, false, out))
        return TGroupRentRefusal{r->English, r->Arabic};
    return std::nullopt;
}

// ---- The dialog -----------------------------------------------------------------------------------

TRentUnitsOperationSearch::TRentUnitsOperationSearch() {
    using web::tr;
    setCaption(tr("Rent", "تأجير"));
    setSize(1180, 700);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 0, 6).setStyleClass("form-title");
    lblCap.setCaption(tr("Rent Unit Search", "بحث عن الوحدات للنأجير")).setBold(true).setFontSize(16);
    PInputs.setLayout(web::Layout::Wrap, 10);
    dlUnitType.setLabel(tr("Unit type :", "نوع الوحدة :")).setWidth(180);
    dlRateType.setLabel(tr("Rate type :", "نوع الإيجار :")).setWidth(150);
    // Four digits match the limit of RentSearchPeriodsTo, so the highest count it can return still
    // fits the box.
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
    lblCust.setCaption(tr("Guest no. :", "رقم النزيل :"));
    btnCust_ID.setIcon("…").setWidth(90);
    xCustName.setWidth(180);
    btnNew.setCaption(tr("New", "جديد")).setIcon("+");
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true);
    for (web::Panel* p : {&PTypeTools, &PUnitTools}) p->setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    for (web::Button* b : {&btnSelectAll, &btnSelectAllD}) b->setCaption(tr("Select All", "تحديد الكل")).setIcon("☑");
    for (web::Button* b : {&btnDeselectALl, &btnDeselctAllD})
        b->setCaption(tr("Deselect All", "إلغاء تحديد الكل")).setIcon("☐");
    edUnit.setWidth(90).setMaxLength(15).setPlaceholder(tr("Unit", "الوحدة"));
    btnFindRoom.setCaption(tr("Find Room", "بحث عن غرفة")).setIcon("🔍");
    for (web::Button* b : {&btnSave, &btnSave2}) b->setCaption(tr("Save", "حفظ")).setIcon("✔");
    for (web::Button* b : {&btnCancel, &btnCancel2}) b->setCaption(tr("Cancel", "إهمال")).setIcon("↶");
    for (web::Button* b : {&btnDelete, &btnDelete2}) b->setCaption(tr("Delete", "حذف")).setIcon("✕");
    G.setFlex(1).setVisibleRows(4);
    g2.setFlex(1).setVisibleRows(4);
    addColumns(G, false);
    addColumns(g2, true);
    G.setDataSet(CDS);
    g2.setDataSet(cdsD);
    PBottom.setLayout(web::Layout::Row, 8);
    btnOKFinish.setCaption(tr("ok", "موافق")).setIcon("✔");
    btnCancel3.setCaption(tr("Cancel", "إلغاء")).setDiscards();
    SetupForm(*this);
    bindEditButtons(CDS, {.edit = {&btnSave}, .cancel = {&btnCancel}, .browseRow = {&btnDelete}});
    bindEditButtons(cdsD, {.edit = {&btnSave2}, .cancel = {&btnCancel2}, .browseRow = {&btnDelete2}});
    // Moving to another type shows other units: a typed unit row is settled first.
    CDS.addDetail(cdsD);

    // Each move in the type grid refills the unit grid. While show reopens the dataset and looks
    // for its row, the moves are ignored, because show refills the units itself once the final row
    // is current.
    CDS.afterScroll = [this](web::DataSet&) {
        if (!showing_) showUnits();
    };
    CDS.beforePost = [this](web::DataSet&) { typeBeforePost(); };
    // A type marked in typeBeforePost is shown again here, once the post is over. The mark is
    // cleared before show runs, so a later post that sets no mark does not rebuild the grids.
    CDS.afterPost = [this](web::DataSet&) {
        if (shownAfterPost_ != 0) show(std::exchange(shownAfterPost_, 0));
    };
    cdsD.beforePost = [this](web::DataSet&) { unitBeforePost(); };
    // Rebuilding the unit grid loses the current row, so the posted unit is looked up again by its
    // number. Both marks are taken and cleared together.
    cdsD.afterPost = [this](web::DataSet&) {
        if (shownAfterPost_ == 0) return;
        show(std::exchange(shownAfterPost_, 0));
        cdsD.locate("Units_ID", std::exchange(unitAfterPost_, {}));
    };
    // A double click is the way to change a single row's tick, as the tick column itself is
    // read-only.
    G.onDblClick = [this] { ToggleType(); };
    g2.onDblClick = [this] { ToggleUnit(); };
    dlRateType.onChange = [this] { updateDateOut(); };
    xFreq.onChange = [this] { updateDateOut(); };
    btn_From.onClick = [this] { pickDate(false, false); };
    btn_fromH.onClick = [this] { pickDate(false, true); };
    btn_to.onClick = [this] { pickDate(true, false); };
    btn_ToH.onClick = [this] { pickDate(true, true); };
    btnCust_ID.onClick = [this] {
        PickGuest(
            [this](TGeneralSearch& f, int r) {
                if (r == web::mrOk) SetCustomer(Currency::fromInt(f.PickedKey));
            },
            false);
    };
    btnNew.onClick = [this] {
        OpenCustEditProc(
            [this](TCusTuniEdit& f, int r) {
                if (r == web::mrOk) SetCustomer(f.CustId());
            },
            Currency::fromInt(-1));
    };
    btnFind.onClick = [this] { Find(); };
    btnFindRoom.onClick = [this] { FindRoom(); };
    btnSelectAll.onClick = [this] { TickAll(true, false); };
    btnDeselectALl.onClick = [this] { TickAll(false, false); };
    btnSelectAllD.onClick = [this] { TickAll(true, true); };
    btnDeselctAllD.onClick = [this] { TickAll(false, true); };
    btnSave.onClick = [this] {
        if (CDS.editing()) CDS.post();
    };
    btnCancel.onClick = [this] {
        if (CDS.editing()) CDS.cancel();
    };
    btnDelete.onClick = [this] { DeleteRentTypeRow(); };
    btnSave2.onClick = [this] {
        if (cdsD.editing()) cdsD.post();
    };
    btnCancel2.onClick = [this] {
        if (cdsD.editing()) cdsD.cancel();
    };
    btnDelete2.onClick = [this] { DeleteRentUnitRow(); };
    btnOKFinish.onClick = [this] { OkFinish(); };
    btnCancel3.onClick = [this] { close(web::mrCancel); };
}

// Puts the dialog in its starting state. The order matters: rate type and frequency are set before
// SetDateIn, which counts the date out from them, and Sel is emptied before show draws the grids.
void TRentUnitsOperationSearch::Prepare() {
    const int hotel = UniMainModule().CurrentHotelID;
    FillComboFromSqlLang(dlUnitType, "SELECT Unit_type, Name_a, Name_e FROM UnitTypes WHERE Hotel_ID = ?", "Unit_type",
                         "Name_a", "Name_e", true, {hotel});
    FillComboFromSqlLang(dlRateType, "SELECT Rate_Type, Name_a, Name_e FROM RateTypes ORDER BY Rate_Type", "Rate_Type",
                         "Name_a", "Name_e", true);
    if (!dlRateType.items().empty()) dlRateType.setItemIndex(0);
    xRequiredRentedUnits.setText("1");
    xRequiredCapacity.setText("");
    xFreq.setText("1");
    SetCustomer(Currency());
    Sel = {};
    Result = {};
    SetDateIn(TodayDateInt());
    show(0);
}

int TRentUnitsOperationSearch::rateType() const {
    return StrToIntSafe(ComboSelectedCode(dlRateType));
}

// Replaces the date out with the one counted from date in, rate type and frequency, so a day
// picked by hand is lost when any of them changes. For a rate without a fixed length the date
// becomes 0 and its buttons go blank until a day is picked.
void TRentUnitsOperationSearch::updateDateOut() {
    DateOut = RentSearchDateOut(DateIn, rateType(), numberIn(xFreq));
    showDates();
}

// Each date is stored once and shown on two buttons, one per calendar; the second text is
// converted from the first. A date of 0 leaves both captions empty.
void TRentUnitsOperationSearch::showDates() {
    const TUniMainModule& m = UniMainModule();
    auto show = [&m](web::Button& gregorian, web::Button& hijri, int date) {
        gregorian.setCaption(date > 0 ? DateIntToDashText(m, date) : std::string());
        hijri.setCaption(date > 0 ? DateIntToDashText(m, SwitchCalendarDate(date)) : std::string());
    };
    show(btn_From, btn_fromH, DateIn);
    show(btn_to, btn_ToH, DateOut);
}

// A date of 0 or less is ignored and the old one stays. Future days are not refused here: pickDate
// does that for picked days, and the search and the ok button check again.
void TRentUnitsOperationSearch::SetDateIn(int date) {
    if (date <= 0) return;
    DateIn = date;
    updateDateOut();
}

// With a fixed-length rate the picked day is rounded up to whole periods: a day 10 days after the
// date in, with periods of 7 days, sets the frequency to 2 and the date out to day 14. When no
// count of periods fits, the picked day is kept as it is and the frequency stays.
void TRentUnitsOperationSearch::SetDateOut(int date) {
    if (date <= 0) return;
    DateOut = date;
    // Find counts the date to from the periods again: they follow the picked day, so that it stays.
    if (const int freq = RentSearchPeriodsTo(DateIn, rateType(), date); freq > 0) {
        xFreq.setText(std::to_string(freq));
        updateDateOut();
        return;
    }
    showDates();
}

void TRentUnitsOperationSearch::pickDate(bool dateOut, bool hijri) {
    PickDatePair(
        [this, dateOut](int gregorian, int) {
            // The picker answers later, when this dialog may already be closed; touching its
            // members then would use a destroyed form.
            if (!FormAlive(this)) return;
            if (dateOut) return SetDateOut(gregorian);
            // Only the date in is bound to today or earlier. A date out has already returned
            // above, since a stay may well end in the future.
            if (gregorian > TodayDateInt())
                throw web::UserError("You can not rent for future", "لا يمكن التاجير لتاريخ مستقبلى ");
            SetDateIn(gregorian);
        },
        hijri);
}

// A zero number clears the guest and both captions. Otherwise the name is looked up within the
// session's hotel, because the query matches the customer number and the hotel together.
void TRentUnitsOperationSearch::SetCustomer(Currency id) {
    TUniMainModule& m = UniMainModule();
    CustId = id;
    btnCust_ID.setCaption(id.isZero() ? std::string() : id.toString());
    xCustName.setCaption(id.isZero()
                             ? std::string()
                             : FieldAsStrSafe(MainDLookup(m, "Customers", "Cust_name",
                                                          "(Cust_id = ?) and (Hotel_ID = ?)", {id, m.CurrentHotelID})));
}

// Read again for every search, so changed names, rates or capacities of the hotel's types are
// picked up. The values are taken by position, so the column order of the query must stay in step
// with the indexes below.
void TRentUnitsOperationSearch::loadTypes() {
    TUniMainModule& m = UniMainModule();
    Types.clear();
    const db::Recordset rs = m.Conn.Connection()->query(
        "SELECT Unit_type, Name_a, Name_e, Rate_day, Rate_week, Rate_month, UCapacityMin FROM UnitTypes WHERE "
        "Hotel_ID = ?",
        {m.CurrentHotelID});
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        TUnitTypeFacts& f = Types[FieldAsIntSafe(rs.value(r, 0))];
        // Column 1 is the Arabic name, used for a right-to-left session, and column 2 the English
        // one.
        f.Name = FieldAsStrSafe(rs.value(r, m.IsRTL ? 1 : 2));
        // The rates lie side by side in columns 3 to 5: k = 0 reads the day rate, 1 the week rate
        // and 2 the month rate.
        for (std::size_t k = 0; k < 3; ++k) f.Rate[k] = FieldAsCurrSafe(rs.value(r, 3 + k));
        f.UCapacityMin = FieldAsIntSafe(rs.value(r, 6));
    }
}

// The terms are checked before anything is changed, so a refusal leaves the rows of the last
// search in place. After that the type table has to be loaded before RentSearchRows, which takes
// the facts of each type from it.
void TRentUnitsOperationSearch::Find() {
    TUniMainModule& m = UniMainModule();
    TRentSearchTerms terms;
    terms.DateIn = DateIn;
    terms.DateOut = DateOut;
    terms.RateType = rateType();
    terms.Freq = numberIn(xFreq);
    terms.Units = numberIn(xRequiredRentedUnits);
    terms.Persons = numberIn(xRequiredCapacity);
    terms.SingleBill = m.SetupData.RoomHasSingleBillCustomer;
    if (auto r = CheckRentSearchTerms(terms, TodayDateInt())) throw web::UserError(r->English, r->Arabic);
    // A rate without a fixed length keeps the date to picked for it.
    if (RentSearchDateOut(DateIn, terms.RateType, 1) > 0) updateDateOut();
    // Emptied before the availability is asked for: when that fails or brings no lines, the grids
    // come up empty instead of showing units found for other terms.
    Sel = {};
    loadTypes();
    // The code 0 is sent when no unit type is selected, and again below when the selected entry
    // has an empty code.
    const std::string unitType = dlUnitType.itemIndex() >= 0 ? ComboSelectedCode(dlUnitType) : "0";
    // Uses the member DateOut, which may just have been counted anew, and not the copy in terms
    // taken before that. The hotel's day settings turn it into the date and time at which the stay
    // ends.
    const TCheckOutMoment out = RentCheckOutDateTime(DaySettingsOf(m.SetupData), DateOut);
    std::string lines;
    if (CheckUnitsStatus(m, m.CurrentHotelID, DateIn, NowTimeInt(), out.Date, out.Time,
                         IsEmptyText(unitType) ? "0" : unitType, kNoBill, TUnitRequest::Rent, lines) &&
        !IsEmptyText(lines))
        Sel = RentSearchRows(ParseUnitsStatus(lines), terms, Types);
    show(0);
}

// Rebuilds both grids from Sel and returns to the row of keepType; 0 asks for no particular row.
// Sel itself is not changed, so pointers into it stay valid across the call.
void TRentUnitsOperationSearch::show(int keepType) {
    showing_ = true;
    std::vector<std::vector<db::Variant>> rows;
    for (const TGroupSearchRow& t : Sel.Types) rows.push_back(rowValues(t));
    CDS.open(db::Recordset(rowColumns(), std::move(rows)));
    if (keepType != 0) CDS.locate("Unit_Type", keepType);
    showing_ = false;
    showUnits();
}

// Fills the unit grid with the units of the current type and counts them. Three units with one
// ticked give the caption "(3)Room ( 1 / 3)"; without a current type the grid is empty and both
// counts are 0.
void TRentUnitsOperationSearch::showUnits() {
    const TGroupSearchRow* type = currentType();
    std::vector<std::vector<db::Variant>> rows;
    int ticked = 0;
    if (type)
        for (const TGroupSearchRow& u : Sel.Units)
            if (u.Unit_type == type->Unit_type) {
                rows.push_back(rowValues(u));
                ticked += u.Checked ? 1 : 0;
            }
    const std::size_t n = rows.size();
    cdsD.open(db::Recordset(rowColumns(), std::move(rows)));
    lblRecCount.setCaption("(" + std::to_string(n) + ")" + web::tr("Room", "حجرة") + " ( " + std::to_string(ticked) +
                           " / " + std::to_string(n) + ")");
}

// Finds the Sel entry behind the current grid row, or null when there is none. The old value is
// read so that the row is found by its stored type even during an edit. The pointer leads into
// Sel.Types and is lost as soon as a type is erased or Sel is replaced.
TGroupSearchRow* TRentUnitsOperationSearch::currentType() {
    if (!CDS.active() || CDS.isEmpty()) return nullptr;
    const int type = FieldAsIntSafe(CDS.oldValue("Unit_Type"));
    for (TGroupSearchRow& t : Sel.Types)
        if (t.Unit_type == type) return &t;
    return nullptr;
}

// The checks of a type row or a unit row the operator posts; a refusal ends the post.
void TRentUnitsOperationSearch::checkPostedRow(const TGroupSearchRow& row) {
    // Runs inside the before-post handlers, so an exception from here stops the post and keeps the
    // row in edit. A finding marked Ask is put as a question: yes goes on to the rate check, no
    // ends the post without a further message.
    const bool single = UniMainModule().SetupData.RoomHasSingleBillCustomer;
    // The type's rate bounds are read from its units below, where a maximum of 0 refuses every rate.
    if (auto r = CheckGroupRow(row, single, nullptr)) {
        if (!r->Ask) throw web::UserError(r->English, r->Arabic);
        if (!Sure(web::tr(r->English, r->Arabic), false)) throw web::AbortEvent();
    }
    // A rate out of the type's bounds is told as it is typed, not only when the group is saved.
    if (auto r = GroupRateOutOfBounds(UniMainModule(), row.Unit_type, row.Rate_type, row.Rate))
        throw web::UserError(r->English, r->Arabic);
}

// Works on a copy of the row and stores it only after the checks, so a refused post leaves Sel as
// it was. The order is read, complete, price, check, store, spread to the units.
void TRentUnitsOperationSearch::typeBeforePost() {
    TGroupSearchRow* type = currentType();
    if (!type) throw web::AbortEvent();
    TGroupSearchRow row = *type;
    row.RequiredUnits = FieldAsIntSafe(CDS.field("RequiredUnits"));
    row.RequiredCapacity = FieldAsIntSafe(CDS.field("RequiredCapacity"));
    row.Rate = FieldAsCurrSafe(CDS.field("Rate"));
    const auto facts = Types.find(row.Unit_type);
    // A changed unit count with no persons given gets the type's minimum per unit: 3 units with a
    // minimum of 2 become 6 persons. A number of persons already typed is kept.
    if (row.RequiredUnits != type->RequiredUnits && row.RequiredCapacity == 0 && facts != Types.end())
        row.RequiredCapacity = facts->second.UCapacityMin * row.RequiredUnits;
    PriceGroupRow(row, nullptr, false, kGroupRentRules);
    checkPostedRow(row);
    // Asking for at least one unit ticks the row and asking for 0 unticks it, whatever the tick
    // was before.
    row.Checked = row.RequiredUnits > 0;
    *type = row;
    SpreadRentTypeRow(row, Sel.Units, UniMainModule().SetupData.RoomHasSingleBillCustomer);
    // The grid's own post finishes first; the rows are shown again after it.
    shownAfterPost_ = row.Unit_type;
}

// Like currentType, but found by unit number. The pointer leads into Sel.Units and must not be
// used after a unit has been erased.
TGroupSearchRow* TRentUnitsOperationSearch::currentUnit() {
    if (!cdsD.active() || cdsD.isEmpty()) return nullptr;
    const std::string id = FieldAsStrSafe(cdsD.oldValue("Units_ID"));
    for (TGroupSearchRow& u : Sel.Units)
        if (u.Units_ID == id) return &u;
    return nullptr;
}

// The unit counterpart of typeBeforePost, again on a copy until the checks have passed. The rate
// is not read from the grid, where it is read-only, so the row keeps the one it has in Sel.
void TRentUnitsOperationSearch::unitBeforePost() {
    TGroupSearchRow* unit = currentUnit();
    TGroupSearchRow* type = currentType();
    if (!unit || !type) throw web::AbortEvent();
    TGroupSearchRow row = *unit;
    row.RequiredUnits = FieldAsIntSafe(cdsD.field("RequiredUnits"));
    row.RequiredCapacity = FieldAsIntSafe(cdsD.field("RequiredCapacity"));
    PriceGroupRow(row, nullptr, false, kGroupRentRules);
    checkPostedRow(row);
    row.Checked = row.RequiredUnits > 0;
    *unit = row;
    // Has to follow the storing of the row, because the ticks are read from Sel.Units. Unticking
    // the last ticked unit of a type unticks the type too.
    type->Checked = anyUnitTicked(Sel.Units, type->Unit_type);
    // The grid's own post finishes first; the rows are shown again after it.
    shownAfterPost_ = row.Unit_type;
    // Showing the rows again would otherwise leave the operator on another unit than the one just
    // posted.
    unitAfterPost_ = row.Units_ID;
}

void TRentUnitsOperationSearch::ToggleType() {
    // An open edit is posted first so that its figures reach Sel before they are spread. A refused
    // post throws, and the tick then stays as it was.
    if (CDS.editing()) CDS.post();
    TGroupSearchRow* type = currentType();
    if (!type) return;
    type->Checked = !type->Checked;
    // The units follow the type's new state, whether it was just ticked or unticked.
    SpreadRentTypeRow(*type, Sel.Units, UniMainModule().SetupData.RoomHasSingleBillCustomer);
    show(type->Unit_type);
}

void TRentUnitsOperationSearch::ToggleUnit() {
    if (cdsD.editing()) cdsD.post();
    TGroupSearchRow* type = currentType();
    if (!type || !cdsD.active() || cdsD.isEmpty()) return;
    // Copied because show reopens the dataset below, and the number is needed afterwards to return
    // to the same row.
    const std::string id = FieldAsStrSafe(cdsD.field("Units_ID"));
    bool any = false;
    for (TGroupSearchRow& u : Sel.Units) {
        if (u.Units_ID == id) {
            u.Checked = !u.Checked;
            // A freshly ticked unit has to ask for something: 0 units become 1, and 0 persons
            // become all the unit can still take, for example 3 when 3 places are available.
            // Figures already present are kept, and unticking does not clear them.
            if (u.Checked && u.RequiredUnits == 0) u.RequiredUnits = 1;
            if (u.Checked && u.RequiredCapacity == 0) u.RequiredCapacity = u.Avail_Res_Capacity;
        }
        // Read after the change above, so the clicked unit counts with its new tick. The type ends
        // up ticked when at least one of its units is.
        if (u.Unit_type == type->Unit_type && u.Checked) any = true;
    }
    type->Checked = any;
    show(type->Unit_type);
    cdsD.locate("Units_ID", id);
}

// Sets the ticks of all types and units, or with shownOnly just those of the current type. Only
// ticks change: unlike ToggleType it does not spread the type's figures, and unlike ToggleUnit it
// fills in no units or persons.
void TRentUnitsOperationSearch::TickAll(bool checked, bool shownOnly) {
    const TGroupSearchRow* type = currentType();
    const int shown = type ? type->Unit_type : 0;
    if (shownOnly && !type) return;
    for (TGroupSearchRow& u : Sel.Units)
        if (!shownOnly || u.Unit_type == shown) u.Checked = checked;
    for (TGroupSearchRow& t : Sel.Types)
        if (!shownOnly || t.Unit_type == shown) t.Checked = checked;
    show(shown);
}

// Searches the units of every type found, not just those on display, and switches to the unit's
// type before going to its row. The row is located by the number as stored, not as typed.
void TRentUnitsOperationSearch::FindRoom() {
    const std::string unit = Trim(edUnit.text());
    for (const TGroupSearchRow& u : Sel.Units)
        if (SameText(u.Units_ID, unit)) {
            show(u.Unit_type);
            cdsD.locate("Units_ID", u.Units_ID);
            return;
        }
    throw web::UserError("Unit Not found", "الغرفة غير موجوده");
}

// Deleting a row only takes it out of this dialog's selection, yet it asks for the same delete
// right as the group rent screen.
void TRentUnitsOperationSearch::requireRowDeleteRight() {
    if (!UniMainModule().CheckPermission("Rent_Group_Edit", kActionDelete))
        throw web::UserError(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

void TRentUnitsOperationSearch::DeleteRentTypeRow() {
    requireRowDeleteRight();
    const TGroupSearchRow* type = currentType();
    if (!type) return;
    // The type number is copied because the first erase moves or destroys the entry that the
    // pointer leads to, while the second erase still needs the number.
    const int t = type->Unit_type;
    std::erase_if(Sel.Types, [t](const TGroupSearchRow& r) { return r.Unit_type == t; });
    std::erase_if(Sel.Units, [t](const TGroupSearchRow& r) { return r.Unit_type == t; });
    show(0);
}

void TRentUnitsOperationSearch::DeleteRentUnitRow() {
    requireRowDeleteRight();
    TGroupSearchRow* type = currentType();
    const TGroupSearchRow* unit = currentUnit();
    if (!type || !unit) return;
    // A copy, since the erase below invalidates the unit pointer and the figures are still needed
    // for the subtraction. The type pointer stays good because only Sel.Units shrinks.
    const TGroupSearchRow gone = *unit;
    std::erase_if(Sel.Units, [&](const TGroupSearchRow& u) { return u.Units_ID == gone.Units_ID; });
    // The type row offers what is left of its units.
    std::string ids;
    // Rebuilt from the remaining units: after 102 goes from "101,102,103" the type row lists
    // "101,103".
    for (const TGroupSearchRow& u : Sel.Units)
        if (u.Unit_type == type->Unit_type) ids += (ids.empty() ? "" : ",") + u.Units_ID;
    type->Units_ID = ids;
    // The type's figures are sums over its units, so the removed unit's share is taken off each: 7
    // available persons less a unit of 2 leaves 5. What the type row asks for is left alone.
    type->Avail_Rent_Units -= gone.Avail_Rent_Units;
    type->Avail_Res_Units -= gone.Avail_Res_Units;
    type->Avail_Ren_Capacity -= gone.Avail_Ren_Capacity;
    type->Avail_Res_Capacity -= gone.Avail_Res_Capacity;
    type->Max_Avalable_Capacity -= gone.Max_Avalable_Capacity;
    type->Checked = anyUnitTicked(Sel.Units, type->Unit_type);
    show(type->Unit_type);
}

// Open edits are posted first so that the last typed figures count; a refused post throws and the
// dialog stays open. The result is built in a local variable, so Result is replaced only when
// everything has passed.
void TRentUnitsOperationSearch::OkFinish() {
    if (CDS.editing()) CDS.post();
    if (cdsD.editing()) cdsD.post();
    const TUniMainModule& m = UniMainModule();
    TReservationListGroupInfoRecArr out;
    if (auto r = RentSearchResult(Sel, numberIn(xRequiredRentedUnits), CustId, m.SetupData.RoomHasSingleBillCustomer,
                                  DateIn, TodayDateInt(), out))
        throw web::UserError(r->English, r->Arabic);
    Result = std::move(out);
    close(web::mrOk);
}

// Without a signed-in user it returns quietly and the callback is not called; without the add
// right it throws. After the dialog closes the callback gets the closing code also on cancel, with
// the Result that Prepare emptied, so it has to look at the code first.
void OpenRentUnitsSearch(TRentUnitsSearchCallback callback) {
    if (!SessionHasUser()) return;
    if (!UniMainModule().CheckPermission("Rent_Group_Edit", kActionAdd))
        throw web::UserError(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة");
    auto& f = web::create<TRentUnitsOperationSearch>();
    f.bindScreen("Rent_Group_Edit", kActionAdd);
    f.Prepare();
    web::showModal(f, [callback = std::move(callback)](TRentUnitsOperationSearch& form, int result) {
        if (callback) callback(result, form.Result);
    });
}

// Opened from the catalogue the dialog has an empty callback, which the test before the call
// skips, so the choice goes nowhere.
VW_CATALOGUE_FORM(TRentUnitsOperationSearch, [] { OpenRentUnitsSearch({}); });
