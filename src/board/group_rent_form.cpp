/*
 * Runs the screen for checking in a group: a header row, its lines by unit type and the units
 * rented under each line. Moving in Header refills the header panel and reopens Types, and moving
 * in Types refills the line panel and reopens Units, so data flows one way from group to line to
 * unit. Typed values stay in the boxes under the flags headerEdited_ and lineEdited_ until a save,
 * and showing_ marks the moments when the code itself fills the boxes. Planning and writing are
 * left to the group rent functions; the form then reloads and announces the units touched.
 * LoadGroups has to run before the panels hold anything.
 */
#include "board/group_rent_form.h"

#include "board/group_rent_search.h"
#include "cash/group_vouchers.h"
#include "foundation/boxes.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/tourism_sender.h"
#include "platform/web/catalogue.h"
#include "reports/group_prints.h"
#include "reports/invoice_prints.h"
#include "reports/rent_contract_print.h"
#include "session/amount_bounds.h"
#include "session/balance_texts.h"
#include "session/group_span.h"
#include "session/guarded_data.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/customer_editor.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/pickers.h"
#include "shell/question_forms.h"

using db::Currency;

namespace {

// Hands out the session's connection by reference and raises a user error when it is closed, so
// the queries below need no null check of their own.
db::Connection& groupConnection() {
    db::Connection* c = UniMainModule().Conn.Connection();
    if (!c) throw web::UserError("The database connection is closed.", "الاتصال بقاعدة البيانات مغلق.");
    return *c;
}

// A date of zero or less gives an empty text, so a missing date leaves its box blank.
std::string dateText(int date) {
    return date > 0 ? DateIntToDashText(date, UniMainModule().IsRTL) : std::string();
}

// A picked search row as a line of the group.
TGroupRentLine lineOf(const TReservationListGroupInfoRec& r) {
    // The arrival time is the clock's at this moment, not one from the search, while the date in
    // is the picked row's. The row's customer is not carried over here: AddFromSearch decides the
    // guest for the whole group.
    TGroupRentLine l;
    l.Unit_type = r.Unit_type;
    l.Rate_type = r.Rate_type;
    l.Freq = r.Freq;
    l.Rate = r.Rate;
    l.RequiredRentedUnits = r.RequiredUnits;
    l.RequiredRentedCapacity = r.RequiredCapacity;
    l.Date_in = r.Date_in;
    l.Time_in = NowTimeInt();
    l.Units = r.UList;
    return l;
}

// After a commit: every unit touched gets its tile again, and every stay written is reported to the
// tourism platform. The sender's form closes on its own; this form stays open for the rest of the group.
void announceGroupUnits(const std::vector<TGroupRentSaveResult::Stay>& stays,
                        const std::vector<std::string>& released) {
    // Released units are refreshed before the stays, so a unit given up and taken again in the
    // same save has its last refresh after both.
    TUniMainModule& m = UniMainModule();
    for (const std::string& unit : released) BoardUpdateUnit(unit);
    for (const TGroupRentSaveResult::Stay& s : stays) {
        BoardUpdateUnit(s.Unit_id);
        // A stay may hold a second, attached unit; its tile is refreshed as well, and an empty id
        // means there is none.
        if (!s.Att_Units_Id.empty()) BoardUpdateUnit(s.Att_Units_Id);
        TScthSendParams p;
        p.Operation = std::string(ScthOperation::Rent);
        p.HotelId = m.CurrentHotelID;
        p.MainId = s.Bill_id;
        p.SecondId = s.Att_Bill_id;
        p.ServiceName = std::string(ScthService::createOrUpdateBooking);
        p.IsRent = true;
        SendToTourismPlatform(p);
    }
}

// Puts the unit in place of the first "@": "Unit @ need to raise" with unit 101 becomes "Unit 101
// need to raise". The text must contain an "@", in both languages, because replace throws when
// find gives no position.
std::string withUnitId(std::string text, const std::string& unit) {
    text.replace(text.find('@'), 1, unit);
    return text;
}

// Passed as a callback to PlanGroupRent and PlanGroupLineEdit, which keeps the question to the
// clerk out of the planning code.
bool askRaiseToMax(const std::string& unit) {
    return Sure(
        withUnitId(web::tr("Unit @ need to raise to maxmum capacity", "الوحدة @ سيتم رفعها الى اقصى سعة"), unit),
        false);
}

}  // namespace

// Builds the widgets, ties the grids to their data sets and wires the events, but reads no group;
// OpenRentGroupEdit calls LoadGroups once the form is shown.
TRentGroupEdit::TRentGroupEdit() {
    using web::tr;
    setCaption(tr("Group Guest check-in", "  تأجير/تسكين وحدة مجموعة"));
    setSize(1180, 700);
    setLayout(web::Layout::Column, 6, 8);
    ToolBar.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnFirst.setIcon("⏮").setHint(tr("First", "الأول"));
    btnPrior.setIcon("◀").setHint(tr("Prior", "السابق"));
    btnNext.setIcon("▶").setHint(tr("Next", "التالي"));
    btnLast.setIcon("⏭").setHint(tr("Last", "الأخير"));
    btnPrintAll.setIcon("🖶").setCaption(tr("Print all", "طباعة الكل"));
    btnRefresh.setIcon("⟳").setHint(tr("Refresh [CTR+F5]", "تحديث [CTR+F5]")).setShortcut("Ctrl+F5");
    btnAdd.setIcon("+").setCaption(tr("Add", "إضافة"));
    btnSave.setIcon("✔").setCaption(tr("Save", "حفظ"));
    btnCancel.setIcon("↶").setCaption(tr("Cancel", "إلغاء")).setDiscards();
    btnFind.setIcon("🔍").setCaption(tr("Find", "بحث"));
    btnDelete.setIcon("✕").setCaption(tr("Delete", "حذف"));

    gbHeader.setCaption(tr("Rent Data", "بيانات التأجير"));
    for (web::Panel* p : {&PHead1, &PHead2}) p->setLayout(web::Layout::Wrap, 10);
    xMain_Bill_id.setLabel(tr("Rent No.", "رقم التأجير")).setWidth(90);
    xCust_name.setLabel(tr("Customer name", "اسم العميل")).setWidth(220);
    btnNewCust.setCaption(tr("New", "جديد")).setIcon("+");
    AmountBox(xCredits).setLabel(tr("Advance payment", "دفعة مقدمة")).setDecimals(2).setWidth(110);
    xGrVoucher_id.setLabel(tr("Group voucher", "سند المجموعة")).setWidth(90);
    xCustBalance.setLabel(tr("Customer balance", "رصيد العميل")).setWidth(160);
    xBill_date.setLabel(tr("Date", "التاريخ")).setWidth(110);
    xBill_time.setLabel(tr("Time", "الوقت")).setWidth(90);
    xRate_type.setLabel(tr("Rate type", "نوع الإيجار")).setWidth(110);
    xFreq.setLabel(tr("Frequency", "المدة")).setDecimals(0).setWidth(80);
    // A date box holds its calendar button beside the date: 130 shows a whole date.
    xDate_in.setLabel(tr("Date in", "تاريخ الدخول")).setWidth(130);
    xDate_out.setLabel(tr("Date out", "تاريخ الخروج")).setWidth(110);
    xTotal_Cost.setLabel(tr("Total cost with tax", "الإجمالي مع الضريبة")).setWidth(120);
    xRemarks.setLabel(tr("Remarks", "ملاحظات")).setWidth(260).setMaxLength(100);
    // These boxes show stored or computed values. The header values that can be typed are the
    // advance payment, the time and the remarks, the same three that headerOfPanel collects.
    for (web::Edit* e : {&xMain_Bill_id, &xCust_name, &xGrVoucher_id, &xCustBalance, &xBill_date, &xDate_out,
                         &xTotal_Cost, &xTypeDate_out, &xTypeCost})
        e->setReadOnly(true);
    // The group's period is its lines' and is shown from them: a stay's dates change through its line.
    xRate_type.setReadOnly(true);
    xFreq.setReadOnly(true);
    xDate_in.setReadOnly(true);

    // The line's boxes keep to one row beside the grids, its time out with them.
    PType.setLayout(web::Layout::Wrap, 8);
    lblTypeCust.setCaption(tr("Guest :", "النزيل :"));
    xTypeCust_name.setWidth(180).setReadOnly(true);
    btnTypeCust.setCaption("....").setHint(tr("Find guest", "بحث عن نزيل"));
    cbUnit_type.setLabel(tr("Unit type", "نوع الوحدة")).setWidth(130);
    cbTypeRate_type.setLabel(tr("Rate type", "نوع الإيجار")).setWidth(100);
    xTypeFreq.setLabel(tr("Frequency", "المدة")).setDecimals(0).setWidth(70);
    xTypeDate_in.setLabel(tr("Date in", "تاريخ الدخول")).setWidth(130);
    xTypeTime_in.setLabel(tr("Time in", "وقت الدخول")).setWidth(76);
    xTypeDate_out.setLabel(tr("Date out", "تاريخ الخروج")).setWidth(100);
    xTypeTime_out.setLabel(tr("Time out", "وقت الخروج")).setWidth(76).setReadOnly(true);
    AmountBox(xTypeRate).setLabel(tr("Period rate", "سعر المدة")).setDecimals(2).setWidth(90);
    xTypeCost.setLabel(tr("Cost", "التكلفة")).setWidth(80);
    AmountBox(xTypeExtraDay).setLabel(tr("Extra day", "اليوم الإضافي")).setDecimals(2).setWidth(80);
    xTypePersons.setLabel(tr("Persons", "الأشخاص")).setDecimals(0).setWidth(60);
    xTypeUnits.setLabel(tr("Units", "الوحدات")).setDecimals(0).setWidth(60);
    btnSaveType.setIcon("✔").setCaption(tr("Save [F12]", "حفظ [F12]")).setShortcut("F12");
    btnCancelType.setIcon("↶").setCaption(tr("Cancel", "إلغاء")).setDiscards();
    btnDeleteUnit.setIcon("✕").setCaption(tr("Delete unit", "حذف الوحدة"));

    for (web::Panel* p : {&PTypeTools, &PUnitTools}) p->setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    lblTypes.setCaption(tr("Unit types", "أنواع الوحدات")).setBold(true);
    btnAddType.setIcon("+").setCaption(tr("Add [F4]", "إضافة [F4]")).setShortcut("F4");
    btnDeleteType.setIcon("✕").setCaption(tr("Delete [Ctrl+Del]", "إلغاء [Ctrl+Del]")).setShortcut("Ctrl+Del");
    lblUnits.setCaption(tr("Units", "الوحدات")).setBold(true);
    btnPrint.setIcon("🖶").setCaption(tr("Print", "طباعة"));
    btnDesign.setIcon("✎").setCaption(tr("Design", "تصميم"));
    btnPrintInvoice.setIcon("🖶").setCaption(tr("Print invoice", "طباعة الفاتورة"));

    // The column names are fields of the query in openTypes. Type_name and Cust_name come from its
    // joins, so renaming an alias there means renaming it here.
    GTypes.addColumn("Main_Row_id", tr("Invoice", "الفاتورة"), 70).setFormat(web::fmt::number(0));
    GTypes.addColumn("Type_name", tr("Unit type", "نوع الوحدة"), 130);
    GTypes.addColumn("Cust_name", tr("Guest", "النزيل"), 150);
    GTypes.addColumn("Date_in", tr("Date", "التاريخ"), 95).setFormat(web::fmt::date());
    GTypes.addColumn("Date_out", tr("Date out", "تاريخ الخروج"), 95).setFormat(web::fmt::date());
    GTypes.addColumn("Freq", tr("Frequency", "المدة"), 70);
    GTypes.addColumn("Rate", tr("Period rate", "سعر المدة"), 90).setFormat(web::fmt::number(2));
    GTypes.addColumn("RequiredRentedUnits", tr("Units", "الوحدات"), 70);
    GTypes.addColumn("RequiredRentedCapacity", tr("Persons", "الأشخاص"), 70);
    GTypes.addColumn("Cost", tr("Cost", "التكلفة"), 90).setFormat(web::fmt::number(2));
    // These names are columns of Bills_b, which openUnits reads whole.
    GUnits.addColumn("Date_in", tr("Date in", "تاريخ الدخول"), 95).setFormat(web::fmt::date());
    GUnits.addColumn("Time_in", tr("Time in", "وقت الدخول"), 70).setFormat(web::fmt::time());
    GUnits.addColumn("Date_out", tr("Date out", "تاريخ الخروج"), 95).setFormat(web::fmt::date());
    GUnits.addColumn("Bill_id", tr("Invoice", "الفاتورة"), 80).setFormat(web::fmt::number(0));
    GUnits.addColumn("Unit_id", tr("Unit ID", "رقم الوحدة"), 80);
    GUnits.addColumn("Checked_out", tr("Check", "مغادرة"), 60).setFormat(web::fmt::check()).setAlign("center");
    GUnits.addColumn("Cost", tr("Cost", "التكلفة"), 90).setFormat(web::fmt::number(2));
    GUnits.addColumn("RentedCapacity", tr("No person", "عدد الأشخاص"), 90);
    for (web::Grid* g : {&GTypes, &GUnits}) g->setFlex(1).setVisibleRows(3);
    GTypes.setDataSet(Types);
    GUnits.setDataSet(Units);
    btnPayment.setIcon("💳").setCaption(tr("Payment", "سداد"));
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true);
    SetupForm(*this);

    // First link of the chain: a new group refills the header panel, then its lines are read, and
    // openTypes goes on to the units.
    Header.afterScroll = [this](web::DataSet&) {
        showHeader();
        openTypes();
    };
    // Second link: a new line refills the line panel and its units are read. showLine also lowers
    // lineEdited_, so typed work has to be settled before the row moves.
    Types.afterScroll = [this](web::DataSet&) {
        showLine();
        openUnits();
    };
    // Another group, or the same one read again, is shown only once the typed work is settled.
    btnFirst.onClick = [this] {
        if (settleTyped()) Header.first();
    };
    btnPrior.onClick = [this] {
        if (settleTyped()) Header.prior();
    };
    btnNext.onClick = [this] {
        if (settleTyped()) Header.next();
    };
    btnLast.onClick = [this] {
        if (settleTyped()) Header.last();
    };
    // The group number is taken before the reload so that the same group is found again
    // afterwards. Its totals are recomputed first, so the reload shows the new figures; with no
    // group there is nothing to recompute and only the reload runs.
    btnRefresh.onClick = [this] {
        if (!settleTyped()) return;
        const Currency group = CurrentGroup();
        if (!group.isZero()) UpdateGroupTotals(UniMainModule(), group);
        LoadGroups(group);
    };
    // A zero group number tells AddFromSearch to make a new group from the picked units.
    btnAdd.onClick = [this] {
        if (!settleTyped()) return;
        OpenRentUnitsSearch([this](int r, const TReservationListGroupInfoRecArr& picked) {
            if (r == web::mrOk) AddFromSearch(picked, Currency());
        });
    };
    // The group is captured by value when the search opens, and the picked units go to that
    // number. Nothing is settled here because updateButtons disables this button while the header
    // or the line holds typed work.
    btnAddType.onClick = [this] {
        const Currency group = CurrentGroup();
        if (group.isZero()) return;
        OpenRentUnitsSearch([this, group](int r, const TReservationListGroupInfoRecArr& picked) {
            if (r == web::mrOk) AddFromSearch(picked, group);
        });
    };
    for (auto* onChange : {&xCredits.onChange, &xRemarks.onChange, &xBill_time.onChange})
        *onChange = [this] {
            // Values set by showHeader while showing_ is up are not typing, and with no group
            // there is nothing to save them to.
            if (showing_ || CurrentGroup().isZero()) return;
            headerEdited_ = true;
            updateButtons();
        };
    // The line's field rules: a unit type or rate type takes the type's rate, a rate its day rates, the
    // period its date out, the units their persons.
    for (web::LookupCombo* c : {&cbUnit_type, &cbTypeRate_type})
        c->onChange = [this] {
            // True fetches the rate of the chosen type before lineEdited works out the cost, so
            // the cost shown already uses the new rate.
            applyLineRates(true);
            lineEdited();
        };
    // False keeps the rate just typed and derives only the extra-day charge from it.
    xTypeRate.onChange = [this] {
        applyLineRates(false);
        lineEdited();
    };
    // These fields change the date out or the cost but not the rates, so an extra-day charge typed
    // here is not computed over.
    for (auto* onChange : {&xTypeFreq.onChange, &xTypeDate_in.onChange, &xTypeTime_in.onChange, &xTypeExtraDay.onChange,
                           &xTypePersons.onChange})
        *onChange = [this] { lineEdited(); };
    xTypeUnits.onChange = [this] {
        TUniMainModule& m = UniMainModule();
        // The least capacity of the unit type times the units gives the persons: a least of 2 with
        // 3 units sets 6. A type without a least capacity leaves the persons as they were, and the
        // clerk can still type another number afterwards.
        const int least = FieldAsIntSafe(MainDLookup(m, "UnitTypes", "UCapacityMin", "(Hotel_ID = ?) and Unit_type = ?",
                                                     {m.CurrentHotelID, cbUnit_type.value()}));
        if (least > 0) xTypePersons.setValue(static_cast<double>(least * static_cast<int>(xTypeUnits.value())));
        lineEdited();
    };
    btnTypeCust.onClick = [this] { pickLineGuest(); };
    btnSaveType.onClick = [this] { SaveGroupLine(); };
    // Filling the panel from the stored row again is the whole of the cancel: showLine also lowers
    // lineEdited_ and clears the unsaved mark unless the header is still typed in.
    btnCancelType.onClick = [this] { showLine(); };
    btnDeleteUnit.onClick = [this] { DeleteGroupUnitRow(); };
    // What was typed into the header or into a line is asked about before the form closes; Yes is the
    // Save of each. Saving one reloads both, so the header's typed values are taken first; a refused
    // line keeps the form open with its error shown.
    trackChanges([this] {
        const bool header = headerEdited_;
        const TGroupHeaderEdit typed = headerOfPanel();
        if (lineEdited_ && !SaveGroupLine()) throw web::AbortEvent();
        if (header) saveHeader(typed);
    });
    // A click on another line of the grid asks about the line typed: Yes saves it (the header's typed
    // values stay), No shows it as stored, Cancel stays on it.
    trackRowChanges(Types, {.typed = [this] { return lineEdited_; },
                            .save =
                                [this] {
                                    if (!SaveGroupLine()) throw web::AbortEvent();
                                },
                            .drop = [this] { showLine(); }});
    btnSave.onClick = [this] { SaveGroupRentHeader(); };
    // Only the header is put back. A line being typed keeps its values and its unsaved mark,
    // because showHeader looks at lineEdited_.
    btnCancel.onClick = [this] {
        headerEdited_ = false;
        showHeader();
    };
    btnFind.onClick = [this] {
        if (!settleTyped()) return;
        // The bounds are those of a 32-bit int, the type that FindGroup takes.
        AskForInteger(
            [this](TUniFormAskFor& f, int r) {
                if (r == web::mrOk) FindGroup(f.IntegerValue());
            },
            web::tr("Find", "بحث"), web::tr("Rent group No ", "رقم مجموعة التأجير"), 0, -2147483648.0, 2147483647.0);
    };
    btnDelete.onClick = [this] { DeleteGroupHeader(); };
    btnDeleteType.onClick = [this] { DeleteGroupLine(); };
    btnPrintAll.onClick = [this] {
        if (!CurrentGroup().isZero()) PrintRep471(false, CurrentGroup().truncated());
    };
    // Gives the bill of the selected unit, or zero when no unit is listed. The print buttons below
    // do nothing unless it is above zero.
    auto unitBill = [this] {
        return Units.active() && !Units.isEmpty() ? FieldAsCurrSafe(Units.field("Bill_id")) : Currency();
    };
    btnPrint.onClick = [this, unitBill] {
        if (unitBill() > Currency()) PrintRep434(FieldAsIntSafe(Units.field("Row_id")), false, unitBill().truncated());
    };
    btnDesign.onClick = [this, unitBill] {
        if (unitBill() > Currency()) PrintRep434(FieldAsIntSafe(Units.field("Row_id")), true, unitBill().truncated());
    };
    btnPrintInvoice.onClick = [this, unitBill] {
        if (unitBill() <= Currency()) return;
        // A unit already checked out and one still staying use different invoice reports.
        if (FieldAsBoolSafe(Units.field("Checked_out")))
            PrintRep467(false, unitBill().truncated());
        else
            PrintRep403(false, unitBill().truncated());
    };
    // The callback is empty, so a customer made here is not put into the group or its line.
    btnNewCust.onClick = [] { OpenCustEditProc([](TCusTuniEdit&, int) {}, Currency::fromInt(-1)); };
    btnPayment.onClick = [this] { OpenGroupPayment(); };
    btnClose.onClick = [this] { closeByUser(web::mrOk); };
}

// Zero stands for no group, whether the data set is closed or empty. The other methods test for it
// before they read or write anything.
Currency TRentGroupEdit::CurrentGroup() const {
    if (!Header.active() || Header.isEmpty()) return {};
    return FieldAsCurrSafe(Header.field("Main_Bill_id"));
}

// Reads everything again and shows the asked group, or the last one when the number is zero or no
// longer found. It ends in showHeader and showLine, which lower both edited flags, so callers that
// must keep typed header values go through reloadKeepingHeader.
void TRentGroupEdit::LoadGroups(Currency locate) {
    TUniMainModule& m = UniMainModule();
    const char* name = m.IsRTL ? "Name_a" : "Name_e";
    // The lists are filled before the groups are opened, so the values shown afterwards have their
    // names ready. Unit types belong to the hotel, while rate types are read without a hotel
    // filter.
    UnitTypes.open(groupConnection().query(
        "SELECT Unit_type, Name_a, Name_e FROM UnitTypes WHERE Hotel_ID = ? ORDER BY Unit_type", {m.CurrentHotelID}));
    cbUnit_type.setList(UnitTypes, "Unit_type", name);
    RateTypes.open(groupConnection().query("SELECT Rate_Type, Name_a, Name_e FROM RateTypes ORDER BY Rate_Type"));
    xRate_type.setList(RateTypes, "Rate_Type", name);
    cbTypeRate_type.setList(RateTypes, "Rate_Type", name);
    // The left join keeps a group in the list when its customer row is missing. The order by
    // number makes the last row the group with the highest number.
    Header.open(groupConnection().query(
        "SELECT g.*, c.Cust_name FROM Bills_AMainGroups g LEFT JOIN Customers c ON c.Hotel_id = g.Hotel_id AND "
        "c.Cust_id = g.Cust_id WHERE g.Hotel_ID = ? ORDER BY g.Main_Bill_id",
        {m.CurrentHotelID}));
    if (locate.isZero() || !Header.locate("Main_Bill_id", locate)) Header.last();
    showHeader();
    openTypes();
}

// Used after a line or unit is saved or deleted, when the header may hold typed values that a
// plain reload would replace with the stored ones.
void TRentGroupEdit::reloadKeepingHeader(Currency group) {
    if (!headerEdited_) return LoadGroups(group);
    // The header's boxes as typed, put back once the group is shown again (a reload passes its first
    // group on the way); the advance payment by its amount, so an untouched one keeps its last decimal.
    const Currency credits = xCredits.currency();
    const std::string remarks = xRemarks.text();
    const int time = xBill_time.time();
    LoadGroups(group);
    // When the reload landed on another group, the typed values are dropped rather than put on a
    // group they were not typed for.
    if (CurrentGroup() != group) return;
    xCredits.setValue(credits);
    xBill_time.setTime(time);
    xRemarks.setText(remarks);
    // The reload lowered the flag and may have marked the form saved, so both are raised again;
    // otherwise Save would stay disabled and closing would not ask about these values.
    headerEdited_ = true;
    markChanged();
    updateButtons();
}

// Gives true when the caller may move on: nothing was typed, or the question was answered and
// settled. On false the caller must leave the group and the boxes as they are.
bool TRentGroupEdit::settleTyped() {
    if (!unsavedChanges()) return true;
    if (!settleChanges()) return false;
    // After a No the typed values are still in their boxes: the stored ones come back.
    showHeader();
    // By now showHeader has lowered headerEdited_, so showLine finds no typed header and can mark
    // the form saved.
    showLine();
    return true;
}

// Fills the header panel from the current row, or blanks it when there is no group. It discards
// typed header values by design and lowers headerEdited_, but leaves a typed line alone.
void TRentGroupEdit::showHeader() {
    TUniMainModule& m = UniMainModule();
    const bool any = Header.active() && !Header.isEmpty();
    auto text = [&](const char* f) { return any ? FieldAsStrSafe(Header.field(f)) : std::string(); };
    auto date = [&](const char* f) { return any ? dateText(FieldAsIntSafe(Header.field(f))) : std::string(); };
    const Currency group = CurrentGroup();
    xMain_Bill_id.setText(group.isZero() ? "" : group.toString(0));
    xCust_name.setText(text("Cust_name"));
    xCredits.setValue(any ? FieldAsCurrSafe(Header.field("Credits")) : Currency());
    const int voucher = any ? FieldAsIntSafe(Header.field("GrVoucher_id")) : 0;
    xGrVoucher_id.setText(voucher > 0 ? std::to_string(voucher) : "");
    // Nothing of a group whose units have all checked out is written again; a group already paid through a
    // grouping voucher keeps the advance it was paid.
    checkedOut_ = any && GroupRentCheckedOut(m, group);
    xCredits.setReadOnly(voucher > 0 || checkedOut_);
    xRemarks.setReadOnly(checkedOut_);
    xBill_time.setReadOnly(checkedOut_);
    xCustBalance.setText(any ? CustomerBalanceText(m, 0, 0, FieldAsCurrSafe(Header.field("Cust_id"))) : std::string());
    xBill_date.setText(date("Bill_date"));
    // The period as the lines hold it, whatever an earlier build saved on the header apart from them.
    TGroupSpan period;
    // The header's own dates, rate type and frequency are only the fallback for a group whose
    // lines give no period. Otherwise the period of the lines replaces them all at once, so the
    // four never mix two sources.
    if (any) {
        period = {FieldAsIntSafe(Header.field("Date_in")), 0, FieldAsIntSafe(Header.field("Rate_type")),
                  FieldAsIntSafe(Header.field("Freq")), FieldAsIntSafe(Header.field("Date_out"))};
        if (auto lines = GroupSpanOfLines(groupConnection(), GroupRentLines(m.CurrentHotelID, group))) period = *lines;
    }
    // While this is up the onChange handlers ignore the boxes being filled, so showing a stored
    // group does not count as typing.
    showing_ = true;
    // -1 is set when there is no group, because 0 would read as midnight.
    xBill_time.setTime(any ? FieldAsIntSafe(Header.field("Bill_time")) : -1);
    xRate_type.setValue(any ? db::Variant(period.RateType) : db::Variant());
    xFreq.setValue(static_cast<double>(period.Freq));
    xDate_in.setDate(period.DateIn);
    showing_ = false;
    xDate_out.setText(dateText(period.DateOut));
    xTotal_Cost.setText(any ? web::fmt::moneyText(FieldAsCurrSafe(Header.field("Total_Cost"))) : std::string());
    xRemarks.setText(text("Remarks"));
    headerEdited_ = false;
    // A line typed in stays unsaved work until the line is shown again.
    if (lineEdited_)
        markChanged();
    else
        markSaved();
    updateButtons();
}

void TRentGroupEdit::openTypes() {
    TUniMainModule& m = UniMainModule();
    // With no group the query asks for number -1, which gives an open but empty list, so the code
    // that follows can test isEmpty as usual. The left joins keep a line that has no guest of its
    // own or whose unit type is missing.
    Types.open(groupConnection().query(
        std::string("SELECT a.*, t.") + (m.IsRTL ? "Name_a" : "Name_e") +
            " AS Type_name, c.Cust_name FROM Bills_AGroups a LEFT JOIN UnitTypes t ON t.Hotel_id = a.Hotel_id AND "
            "t.Unit_type = a.Unit_type LEFT JOIN Customers c ON c.Hotel_id = a.Hotel_id AND c.Cust_id = a.Cust_id "
            "WHERE a.Hotel_ID = ? AND a.Main_Bill_id = ? ORDER BY a.Main_Row_id",
        {m.CurrentHotelID, CurrentGroup().isZero() ? Currency::fromInt(-1) : CurrentGroup()}));
    // Called here directly, so the panel and the units also follow when the list came back empty.
    showLine();
    openUnits();
}

// Fills the line panel from the stored row, or clears it when there is no line. Anything typed in
// the line is lost here, which is what Cancel and a No to the question rely on.
void TRentGroupEdit::showLine() {
    const bool any = Types.active() && !Types.isEmpty();
    auto num = [&](const char* f) { return any ? FieldAsIntSafe(Types.field(f)) : 0; };
    auto money = [&](const char* f) { return any ? FieldAsCurrSafe(Types.field(f)) : Currency(); };
    // A line without a guest of its own has the group's.
    const bool own = !money("Cust_id").isZero();
    // The id kept here is the one SaveGroupLine hands on as the guest, so a line using the group's
    // guest is saved with that guest's id and not with zero.
    lineCust_ = own || !any ? money("Cust_id") : FieldAsCurrSafe(Header.field("Cust_id"));
    // Without this flag, a change event raised by filling the unit type or rate type would let
    // applyLineRates replace the stored rate with the rate of the units.
    showing_ = true;
    xTypeCust_name.setText(any ? FieldAsStrSafe((own ? Types : Header).field("Cust_name")) : std::string());
    cbUnit_type.setValue(any ? db::Variant(num("Unit_type")) : db::Variant());
    cbTypeRate_type.setValue(any ? db::Variant(num("Rate_type")) : db::Variant());
    xTypeFreq.setValue(static_cast<double>(num("Freq")));
    xTypeDate_in.setDate(num("Date_in"));
    xTypeTime_in.setTime(any ? num("Time_in") : -1);
    xTypeRate.setValue(money("Rate"));
    xTypeExtraDay.setValue(money("Rate_Extra_day"));
    xTypePersons.setValue(static_cast<double>(num("RequiredRentedCapacity")));
    xTypeUnits.setValue(static_cast<double>(num("RequiredRentedUnits")));
    showing_ = false;
    // Comes after the boxes are filled because it works from what they hold, not from the stored
    // row.
    showLineDateOut();
    lineEdited_ = false;
    // The line shown as stored holds nothing unsaved; typed header values still do.
    if (!headerEdited_) markSaved();
    updateButtons();
}

// Collects the line as typed. It carries neither the guest nor the extra-day charge: SaveGroupLine
// adds those from lineCust_ and xTypeExtraDay.
TGroupRentLine TRentGroupEdit::lineOfPanel() const {
    TGroupRentLine l;
    l.Main_Row_id = Types.active() && !Types.isEmpty() ? FieldAsCurrSafe(Types.field("Main_Row_id")) : Currency();
    l.Unit_type = static_cast<int>(cbUnit_type.value().toInt());
    l.Rate_type = static_cast<int>(cbTypeRate_type.value().toInt());
    l.Freq = static_cast<int>(xTypeFreq.value());
    l.Rate = xTypeRate.currency();
    l.Date_in = xTypeDate_in.date();
    // An empty time box gives a negative value, which is stored as 0.
    l.Time_in = std::max(0, xTypeTime_in.time());
    l.RequiredRentedUnits = static_cast<int>(xTypeUnits.value());
    l.RequiredRentedCapacity = static_cast<int>(xTypePersons.value());
    return l;
}

// Works out the date out, time out and cost from the boxes on a local copy, so a preview on each
// edit changes nothing stored.
void TRentGroupEdit::showLineDateOut() {
    TGroupRentLine l = lineOfPanel();
    ApplyGroupLineRules(UniMainModule(), l);
    const bool any = Types.active() && !Types.isEmpty() && l.Date_in > 0;
    xTypeDate_out.setText(any ? dateText(l.Date_out) : std::string());
    xTypeTime_out.setTime(any ? l.Time_out : -1);
    // The cost is the period rate times the frequency: 150.00 for 2 periods shows 300.00. The
    // extra-day charge is not part of it.
    xTypeCost.setText(any ? web::fmt::moneyText(l.Rate * l.Freq) : std::string());
}

// Does nothing while showLine fills the panel, so a stored rate and extra-day charge are shown as
// saved.
void TRentGroupEdit::applyLineRates(bool fromUnits) {
    if (showing_) return;
    TUniMainModule& m = UniMainModule();
    const int rateType = static_cast<int>(cbTypeRate_type.value().toInt());
    // The rate type is the index into this list: 0 reads Rate_day and 3 reads Rate_annual. The
    // range check below keeps other types out of the array, and the column name put into the SQL
    // comes only from these four.
    static const char* const kRates[] = {"Rate_day", "Rate_week", "Rate_month", "Rate_annual"};
    // An hourly rate is typed by hand.
    if (fromUnits && rateType >= 0 && rateType <= 3) {
        const db::Recordset u =
            groupConnection().query(std::string("SELECT ") + kRates[rateType] +
                                        " FROM Units WHERE Hotel_ID = ? AND Unit_type = ? ORDER BY Unit_id",
                                    {m.CurrentHotelID, cbUnit_type.value()});
        // The first unit by Unit_id gives the rate for the whole type, even when other units of
        // that type have another rate. A type with no units sets the rate to zero.
        xTypeRate.setValue(u.empty() ? Currency() : FieldAsCurrSafe(u.value(0, 0)));
    }
    // Runs for a fetched and for a typed rate alike and overwrites the extra-day box, so a special
    // charge has to be typed after the rate.
    xTypeExtraDay.setValue(DailyRateFromPeriod(rateType, xTypeRate.currency()));
}

// The common end of the line's edit handlers: it raises the flag, refreshes the computed boxes and
// switches the buttons. It ignores boxes filled by the form itself and a panel with no line behind
// it.
void TRentGroupEdit::lineEdited() {
    if (showing_ || !Types.active() || Types.isEmpty()) return;
    lineEdited_ = true;
    // A picked guest or rate type is as much unsaved work as a typed value.
    markChanged();
    showLineDateOut();
    updateButtons();
}

void TRentGroupEdit::pickLineGuest() {
    if (!Types.active() || Types.isEmpty()) return;
    PickGuest(
        [this](TGeneralSearch& f, int r) {
            // The answer arrives later, when the form may have closed or the lines may have gone,
            // so both are tested again before any member is touched.
            if (r != web::mrOk || !FormAlive(this) || !Types.active() || Types.isEmpty()) return;
            // The picked guest is held only in memory until SaveGroupLine writes it; showing the
            // line again brings back the stored one.
            lineCust_ = Currency::fromInt(f.PickedKey);
            xTypeCust_name.setText(f.PickedName);
            lineEdited();
        },
        false);
}

void TRentGroupEdit::openUnits() {
    TUniMainModule& m = UniMainModule();
    const bool any = Types.active() && !Types.isEmpty();
    const Currency row = any ? FieldAsCurrSafe(Types.field("Main_Row_id")) : Currency();
    // A line without numbers shows no unit rather than every single rent.
    const Currency group = any && !row.isZero() ? CurrentGroup() : Currency::fromInt(-1);
    // There is no filter on Checked_out, so units that have already left stay in the list with
    // their check mark.
    Units.open(
        groupConnection().query("SELECT * FROM Bills_b WHERE Hotel_ID = ? AND Main_Bill_id = ? AND Main_Row_id = "
                                "? ORDER BY Unit_id",
                                {m.CurrentHotelID, group, row}));
    updateButtons();
}

// Must run after any change to the edited flags or the open data sets, since the state of the
// buttons is worked out here from those alone.
void TRentGroupEdit::updateButtons() {
    const bool any = !CurrentGroup().isZero();
    btnSave.setEnabled(headerEdited_);
    btnCancel.setEnabled(headerEdited_);
    // Moving to another group is blocked while the header is typed in. A typed line leaves these
    // buttons enabled, because their handlers ask about it through settleTyped.
    for (web::Button* b : {&btnFirst, &btnPrior, &btnNext, &btnLast, &btnAdd, &btnFind, &btnRefresh})
        b->setEnabled(!headerEdited_);
    for (web::Button* b : {&btnDelete, &btnPrintAll, &btnPayment}) b->setEnabled(any && !headerEdited_);
    const bool line = Types.active() && !Types.isEmpty();
    // Deleting a line or a unit is allowed with a typed header, since both reload through
    // reloadKeepingHeader. It is blocked with a typed line, whose values the reload would drop.
    btnDeleteType.setEnabled(line && !lineEdited_);
    btnAddType.setEnabled(any && !headerEdited_ && !lineEdited_ && !checkedOut_);
    btnSaveType.setEnabled(lineEdited_);
    btnTypeCust.setEnabled(line);
    btnCancelType.setEnabled(lineEdited_);
    SetEditsEnabled({&cbUnit_type, &cbTypeRate_type, &xTypeFreq, &xTypeDate_in, &xTypeTime_in, &xTypeRate,
                     &xTypeExtraDay, &xTypePersons, &xTypeUnits},
                    line);
    const bool unit = Units.active() && !Units.isEmpty();
    for (web::Button* b : {&btnPrint, &btnDesign, &btnPrintInvoice}) b->setEnabled(unit);
    btnDeleteUnit.setEnabled(unit && !lineEdited_);
}

// Plans and saves the picked search rows as lines, either of a new group (mainBill zero, needs the
// add right) or of an existing one (needs the edit right). It shows its own errors and gives false
// when nothing was saved.
bool TRentGroupEdit::AddFromSearch(const TReservationListGroupInfoRecArr& picked, Currency mainBill) {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission("Rent_Group_Edit", mainBill.isZero() ? kActionAdd : kActionEdit)) {
        web::showError(web::tr(kNoPermissionText, kNoPermissionTextA));
        return false;
    }
    if (picked.resList.empty()) return false;
    TGroupRentHeader h;
    h.Main_Bill_id = mainBill;
    const TReservationListGroupInfoRec& first = picked.resList.front();
    // A new group takes the customer of the first picked row, and an existing one keeps its own.
    // The period of the header also comes from the first row, while each line keeps the period of
    // its own row.
    h.Cust_id = mainBill.isZero() ? first.Cust_ID : FieldAsCurrSafe(Header.field("Cust_id"));
    h.Date_in = first.Date_in;
    h.Rate_type = first.Rate_type;
    h.Freq = first.Freq;
    std::vector<TGroupRentLine> lines;
    for (const TReservationListGroupInfoRec& r : picked.resList) lines.push_back(lineOf(r));
    // The plan returns a refusal or nothing. A refusal stops here, before SaveGroupRent is called.
    if (auto r = PlanGroupRent(m, h, lines, askRaiseToMax)) {
        web::showError(m.IsRTL ? r->Arabic : r->English);
        return false;
    }
    const TGroupRentSaveResult saved = SaveGroupRent(m, h, lines);
    if (!saved.Ok) {
        web::showError(m.IsRTL ? saved.Arabic : saved.English);
        return false;
    }
    // The group is loaded before the tiles and the tourism platform are told, so this screen
    // already shows the saved group when the sender starts.
    LoadGroups(saved.Main_Bill_id);
    announceGroupUnits(saved.Stays, {});
    return true;
}

TGroupHeaderEdit TRentGroupEdit::headerOfPanel() const {
    TGroupHeaderEdit e;
    e.Credits = xCredits.currency();
    e.Remarks = xRemarks.text();
    e.Bill_time = std::max(0, xBill_time.time());
    return e;
}

void TRentGroupEdit::SaveGroupRentHeader() {
    if (headerEdited_) saveHeader(headerOfPanel());
}

// Takes the typed values as an argument rather than from the boxes, because the save on closing
// may have reloaded the panel already. A refusal is thrown, which also stops the close that asked
// for the save.
void TRentGroupEdit::saveHeader(const TGroupHeaderEdit& e) {
    TUniMainModule& m = UniMainModule();
    const Currency group = CurrentGroup();
    if (group.isZero()) return;
    if (!m.CheckPermission("Rent_Group_Edit", kActionEdit)) throw web::UserError(kNoPermissionText, kNoPermissionTextA);
    if (auto r = UpdateGroupRentHeader(m, group, e)) throw web::UserError(r->English, r->Arabic);
    // Read from the row before the reload. An advance above zero leads on to the payment form, but
    // not when the group already has its voucher.
    const bool paid = FieldAsIntSafe(Header.field("GrVoucher_id")) > 0;
    LoadGroups(group);
    if (e.Credits > Currency() && !paid) OpenGroupPayment();
}

// Saves the typed line and gives true only when it was stored. False covers both a refusal,
// already shown to the clerk, and nothing to save; the closing and row-change handlers turn it
// into an abort so the typed line stays on screen.
bool TRentGroupEdit::SaveGroupLine() {
    TUniMainModule& m = UniMainModule();
    const Currency group = CurrentGroup();
    if (!lineEdited_ || group.isZero() || !Types.active() || Types.isEmpty()) return false;
    if (!m.CheckPermission("Rent_Group_Edit", kActionEdit)) {
        web::showError(web::tr(kNoPermissionText, kNoPermissionTextA));
        return false;
    }
    TGroupRentHeader h;
    h.Main_Bill_id = group;
    h.Cust_id = lineCust_;
    TGroupRentLine line = lineOfPanel();
    // Guests already in the house keep their arrival unless the clerk moves it with the line's date in.
    const int storedIn = FieldAsIntSafe(Types.field("Date_in"));
    bool running = false;
    if (line.Date_in != storedIn && Units.active()) {
        // Reads the units by row number instead of scrolling, so the selected unit stays selected.
        auto at = [this](std::size_t r, const char* f) {
            return Units.value(r, static_cast<std::size_t>(Units.fieldIndex(f)));
        };
        for (std::size_t r = 0; r < Units.recordCount(); ++r)
            running = running || (!FieldAsBoolSafe(at(r, "Checked_out")) && FieldAsIntSafe(at(r, "Row_id")) == 1 &&
                                  FieldAsIntSafe(at(r, "Date_in")) <= storedIn);
    }
    if (running)
        line.MoveRunningStays =
            web::ask(web::tr("Move the date in of the guests already staying to " + dateText(line.Date_in) + "?",
                             "نقل تاريخ دخول النزلاء المقيمين إلى " + dateText(line.Date_in) + "؟")) == web::mrYes;
    if (auto r = PlanGroupLineEdit(m, h, line, askRaiseToMax)) {
        web::showError(m.IsRTL ? r->Arabic : r->English);
        return false;
    }
    // A typed extra-day charge outlives the day rates the rules computed.
    line.Rate_Extra_day = line.Rate_Decreased_day = xTypeExtraDay.currency();
    const TGroupEditResult saved = SaveGroupLineEdit(m, h, line);
    if (!saved.Ok) {
        web::showError(m.IsRTL ? saved.Arabic : saved.English);
        return false;
    }
    reloadKeepingHeader(group);
    // The reload leaves the list on a row of its own choosing, so the saved line is looked up
    // again by its number, which also brings back its units.
    Types.locate("Main_Row_id", line.Main_Row_id);
    announceGroupUnits(saved.Stays, saved.Released);
    return true;
}

void TRentGroupEdit::DeleteGroupUnitRow() {
    TUniMainModule& m = UniMainModule();
    const Currency group = CurrentGroup();
    if (group.isZero() || !Units.active() || Units.isEmpty()) return;
    if (!m.CheckPermission("Rent_Group_Edit", kActionDelete))
        throw web::UserError(kNoPermissionText, kNoPermissionTextA);
    if (!Sure(web::tr("Delete this record", "حذف هذا السجل "), false)) return;
    // The line number is taken before the delete, because the reload moves the cursor and the line
    // has to be found again afterwards.
    const Currency row = FieldAsCurrSafe(Types.field("Main_Row_id"));
    const TGroupEditResult done = DeleteGroupUnit(m, group, FieldAsCurrSafe(Units.field("Bill_id")));
    if (!done.Ok) throw web::UserError(done.English, done.Arabic);
    reloadKeepingHeader(group);
    Types.locate("Main_Row_id", row);
    announceGroupUnits({}, done.Released);
}

void TRentGroupEdit::OpenGroupPayment() {
    const Currency group = CurrentGroup();
    if (group.isZero()) return;
    // A voucher number above zero means a payment was made; the reload then shows the number and
    // makes the advance read-only. Leaving without a voucher changes nothing here.
    OpenGrVoucherCollect(
        [this, group](int, int voucher) {
            // The form may have closed meanwhile (a Yes to "Save changes?" that opened the payment).
            if (voucher > 0 && FormAlive(this)) LoadGroups(group);
        },
        {}, FieldAsCurrSafe(Header.field("Cust_id")).truncated(), group.truncated(), 0, 0);
}

void TRentGroupEdit::DeleteGroupHeader() {
    TUniMainModule& m = UniMainModule();
    const Currency group = CurrentGroup();
    if (group.isZero()) return;
    if (!m.CheckPermission("Rent_Group_Edit", kActionDelete))
        throw web::UserError(kNoPermissionText, kNoPermissionTextA);
    // A group can be deleted only when it has no lines and no group voucher, so the delete below
    // removes a single header row and leaves no lines behind.
    if (!Types.isEmpty() || FieldAsIntSafe(Header.field("GrVoucher_id")) > 0)
        throw web::UserError("Group has sub data", "المجموعة بها بيانات فرعية");
    if (!Sure(web::tr("Delete this record", "حذف هذا السجل "), false)) return;
    groupConnection().exec("DELETE FROM Bills_AMainGroups WHERE Hotel_ID = ? AND Main_Bill_id = ?",
                           {m.CurrentHotelID, group});
    LoadGroups();
}

void TRentGroupEdit::DeleteGroupLine() {
    TUniMainModule& m = UniMainModule();
    if (!Types.active() || Types.isEmpty()) return;
    if (!m.CheckPermission("Rent_Group_Edit", kActionDelete))
        throw web::UserError(kNoPermissionText, kNoPermissionTextA);
    if (!Sure(web::tr("Delete this record", "حذف هذا السجل "), false)) return;
    // Its units are rents of the group: they go with it, or the line stays.
    const Currency group = CurrentGroup();
    // The delete takes the line and its units together and reports the units it freed. Those units
    // get their tiles refreshed after the reload, and the line itself is not looked up again since
    // it is gone.
    const TGroupEditResult done = DeleteGroupRentLine(m, group, FieldAsCurrSafe(Types.field("Main_Row_id")));
    if (!done.Ok) throw web::UserError(done.English, done.Arabic);
    reloadKeepingHeader(group);
    announceGroupUnits({}, done.Released);
}

void TRentGroupEdit::FindGroup(int number) {
    // Finding the row is enough: the move in Header sets off the same chain as the arrow buttons.
    // A number not in this hotel's list raises the error.
    if (!Header.active() || !Header.locate("Main_Bill_id", Currency::fromInt(number)))
        throw web::UserError("Incorrect group no ", "رقم المجموعة");
}

void OpenRentGroupEdit() {
    // With no session, no login or no right to open the screen it returns without a message.
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission("Rent_Group_Edit", kActionOpen)) return;
    // The form is one instance per session, so opening it again brings back the same form, and the
    // load at the end reads its data afresh.
    auto& f = web::session().instance<TRentGroupEdit>();
    f.bindScreen("Rent_Group_Edit");
    f.show();
    f.LoadGroups();
}

void RegisterGroupRentForms() {
    SetMenuOpener("mRentGroups", [] { OpenRentGroupEdit(); });
}

// The catalogue opens the form through the same function as the menu, so the login and permission
// checks apply there too.
VW_CATALOGUE_FORM(TRentGroupEdit, [] { OpenRentGroupEdit(); });
