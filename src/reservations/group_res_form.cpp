/*
 * Drives two group-booking screens, one for the groups of the session's hotel and one for bookings
 * over several hotels, through a shared base that varies by Kind(), a permission key and the
 * search, print, convert and pay functions handed to setUp. Data runs down three levels: a move in
 * the headers reopens the lines, a move in the lines reopens the unit and backup rows, and the
 * boxes are refilled from the current rows. What the clerk types lives in the boxes and is found
 * by comparing them with those rows, so it is settled before another row is shown. Writes go
 * through the group booking functions and are followed by a reload; the platform hears of
 * cancellations before the write and of bookings after it.
 */
#include "reservations/group_res_form.h"

#include <algorithm>
#include <memory>

#include "cash/group_vouchers.h"
#include "foundation/boxes.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/scth_history.h"
#include "integrations/tourism_sender.h"
#include "platform/web/catalogue.h"
#include "reports/group_prints.h"
#include "reports/reservation_prints.h"
#include "reservations/group_availability.h"
#include "reservations/res_edit.h"
#include "reservations/res_list.h"
#include "session/amount_bounds.h"
#include "session/balance_texts.h"
#include "session/bill_figures.h"
#include "session/group_allocation.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/customer_editor.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/pickers.h"
#include "shell/question_forms.h"

using db::Currency;
using web::tr;

namespace {

// These keys choose whose rights apply: the openers and permitsGroupAction check permissions under
// them, and showGroupForm binds the form to the same key.
constexpr const char* kHotelScreen = "Res_Group";
constexpr const char* kChainScreen = "Res_Group_AllHotels";

std::string say(const TGroupBookText& t) {
    return tr(t.English, t.Arabic);
}

// Replaces the first '@' and no later one; a text without one comes back unchanged. "Unit @ need
// to raise" with the value 101 becomes "Unit 101 need to raise".
std::string withAt(std::string text, const std::string& value) {
    const auto at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, value);
    return text;
}

// A closed or empty dataset reads as 0, so callers can compare boxes and keys with "no row"
// without testing the dataset first.
int intOf(const web::DataSet& ds, const char* field) {
    return ds.active() && !ds.isEmpty() ? FieldAsIntSafe(ds.field(field)) : 0;
}
// The zero returned without a row is why the handlers test a group number with > Currency() before
// they act on it.
Currency currOf(const web::DataSet& ds, const char* field) {
    return ds.active() && !ds.isEmpty() ? FieldAsCurrSafe(ds.field(field)) : Currency();
}

// The platform hears of each booked or rewritten unit; its window closing never touches the form.
void announceReservations(const std::vector<TGroupBookResult::Written>& rows) {
    TUniMainModule& m = UniMainModule();
    for (const TGroupBookResult::Written& w : rows) {
        // BoardUpdateUnit takes a unit number without its hotel, so a chain unit of another hotel
        // is passed over; otherwise a unit of the same number in this hotel would be refreshed in
        // its place.
        if (w.Hotel == m.CurrentHotelID) BoardUpdateUnit(w.UnitId);
        TScthSendParams p;
        p.Callback = [](int) {};
        p.Operation = std::string(ScthOperation::SendReservasion);
        p.HotelId = m.CurrentHotelID;
        p.MainId = w.TransId;
        p.UpdateOccupancy = true;
        p.IsBackup = w.Backup;
        p.ServiceName = std::string(ScthService::createOrUpdateBooking);
        SendToTourismPlatform(p);
    }
}

// The platform hears of each cancellation in turn; done gets how many it took: all of them, or fewer
// when the clerk closed a send unconfirmed (the rest are not sent).
void sendCancels(std::shared_ptr<const std::vector<TGroupUnitCancel>> list, std::size_t next, int reason, bool charges,
                 std::function<void(std::size_t)> done) {
    // next is both the index to send and the count already taken. With three units, a clerk who
    // closes the second send ends the chain with done(1); three confirmations reach next == 3 and
    // give done(3). An empty list calls done(0) at once.
    if (next == list->size()) {
        done(next);
        return;
    }
    const TGroupUnitCancel& c = (*list)[next];
    TResRowValues row;
    row.HotelId = c.Hotel;
    row.TransId = c.TransId;
    row.AttBillId = c.AttBillId;
    row.UnitId = c.UnitId;
    // The next send starts from the callback of this one, so the units go strictly one after
    // another. Both lambdas copy the shared pointer, which keeps the list alive after the function
    // that started the chain has returned.
    SendReservationCancel(
        row, c.Backup, reason, charges, [=] { sendCancels(list, next + 1, reason, charges, done); },
        [=] { done(next); });
}

// Units the platform was told were cancelled but that stay booked are sent to it again.
void announceKept(const std::vector<TGroupUnitCancel>& cancels, std::size_t told) {
    // Units are cancelled in list order, so the first told entries are exactly those the platform
    // took. With told = 1 of 3, cancels[0] alone is sent again; the other two were never reported
    // as cancelled.
    std::vector<TGroupBookResult::Written> kept;
    for (std::size_t i = 0; i < told && i < cancels.size(); ++i)
        kept.push_back({cancels[i].Hotel, cancels[i].TransId, cancels[i].UnitId, cancels[i].Backup});
    announceReservations(kept);
}

void unitColumns(web::Grid& g) {
    g.addColumn("Trans_date", tr("Date", "التاريخ"), 90).setFormat(web::fmt::date());
    g.addColumn("Unit_id", tr("Unit no.", "رقم الوحدة"), 80);
    g.addColumn("Date_in", tr("In", "دخول"), 90).setFormat(web::fmt::date());
    g.addColumn("Date_inH", tr("In H", "دخول هـ"), 90).setFormat(web::fmt::date());
    g.addColumn("Date_out", tr("Out", "خروج"), 90).setFormat(web::fmt::date());
    g.addColumn("Date_outH", tr("Out H", "خروج هـ"), 90).setFormat(web::fmt::date());
    // Cost is the alias lineChanged's query gives to Rate x Freq, not a stored total: a rate of
    // 200 over 3 periods shows 600. Both unit tables are read with that query, which is why their
    // grids can share these columns.
    g.addColumn("Cost", tr("Rate", "التكلفة"), 90).setFormat(web::fmt::number(2));
    g.addColumn("RequiredCapacity", tr("No Persons", "عدد الأفراد"), 80);
    g.addColumn("Converted_TRent", tr("Rent", "تأجير"), 60).setFormat(web::fmt::check());
    g.setVisibleRows(3);
}

}  // namespace

// Builds the controls both screens share and wires their events, reading no data. The captions and
// line columns that depend on the kind of group are left to setUp, which the derived constructors
// call once this base is built.
TResGroupBase::TResGroupBase()
    : Fx("Fx", "ResGroup",
         {{18, "Exist conflict with rent of unit @", "يوجد تعارض مع ايجارات الوحدة @"},
          {21, "Unit @ need to raise to maxmum capacity", "الوحدة @ سيتم رفعها الى اقصى سعة"},
          {22, "Reservation number (@) will be converted to rent.", "سيتم تحويل الحجز رقم (@) إلى تأجير."}}) {
    setCaption(tr("  Reservation", "  حجز وحدة فندقية"));
    setWidth(1180);
    setLayout(web::Layout::Column, 8, 10);
    FormCap.setStyleClass("form-title");
    lblCap.setBold(true);

    ToolBar.setLayout(web::Layout::Row, 6);
    btnFirst.setCaption("|<").setHint(tr("First record", "السجل الأول"));
    btnPrior.setCaption("<").setHint(tr("Previous record", "السجل السابق"));
    btnNext.setCaption(">").setHint(tr("Next record", "السجل التالي"));
    btnLast.setCaption(">|").setHint(tr("Last record", "السجل الأخير"));
    btnAdd.setCaption(tr("Add", "إضافة"));
    btnSave.setCaption(tr("Save", "حفظ"));
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setDiscards();
    btnFind.setCaption(tr("Find", "بحث"));
    btnRent.setCaption(tr("Reservation To Rent", "حجز الى تأجير")).setHint(tr("Reservation To Rent", "حجز الى تأجير"));
    btnPay.setCaption(tr("Payment", "سداد"));
    btnPrintAll.setCaption(tr("Print [F10]", "طباعة [F10]")).setShortcut("F10");
    btnRefresh.setCaption(tr("Refresh [CTR+F5]", "تحديث   [CTR+F5]")).setShortcut("Ctrl+F5");

    gbHeader.setLayout(web::Layout::Column, 6, 0);
    PHead.setLayout(web::Layout::Row, 8);
    xMain_Trans_id.setLabel(tr("Group no. :", "رقم المجموعة :")).setWidth(120);
    xTrans_date.setLabel(tr("Date :", "التاريخ :")).setWidth(100);
    xTrans_dateH.setLabel(tr("H", "هـ")).setWidth(100);
    xTrans_time.setLabel(tr("Time :", "الوقت :")).setWidth(90);
    xCust_name.setLabel(tr("Customer :", "العميل :")).setFlex(1);
    xCust_id.setCaption("...").setHint(tr("Find customer", "بحث عن عميل"));
    NewCustomer.setCaption(tr("New", "جديد"));
    PPeriod.setLayout(web::Layout::Row, 8);
    // A date box holds its calendar button beside the date: 130 shows a whole date.
    xDate_in.setLabel(tr("Date in :", "تاريخ الدخول :")).setWidth(130);
    xDate_out.setLabel(tr("Date out :", "تاريخ الخروج :")).setWidth(110);
    xRate_type.setLabel(tr("Rate type :", "نوع الإيجار :")).setWidth(100);
    xFreq.setLabel(tr("Frequency :", "المدة :")).setDecimals(0).setWidth(70);
    chIsBackupOverRes.setCaption(tr("Backup reservation", "حجز احتياطي"));
    xTotal_Cost.setLabel(tr("Total :", "الإجمالي :")).setWidth(100);
    AmountBox(xCredits).setLabel(tr("Credits :", "المدفوع مقدما :")).setWidth(100);
    xGrVoucher_id.setLabel(tr("Voucher #:", "رقم السند:")).setWidth(80);
    xCustBalance.setLabel(tr("Balance :", "الرصيد :")).setWidth(150);
    xRemarks.setLabel(tr("Remarks :", "ملاحظات :")).setMaxLength(100).setFlex(1);

    gbLines.setCaption(tr("Unit types", "أنواع الوحدات")).setLayout(web::Layout::Column, 6, 8);
    btnAdd2.setCaption(tr("Add [F4]", "إضافة [F4]")).setShortcut("F4");
    btnSave2.setCaption(tr("Save changes [F12]", " [F12]حفظ التعديلات")).setShortcut("F12");
    btnCancel2.setCaption(tr("Cancel changes", "إهمال التعديلات")).setDiscards();
    btnDelete2.setCaption(tr("Delete [Ctrl+Del]", "إلغاء [Ctrl+Del]")).setShortcut("Ctrl+Del");
    PLineList.setLayout(web::Layout::Row, 8);
    GLines.setFlex(1);
    PLineTools.setLayout(web::Layout::Column, 4);
    GLines.setDataSet(dsLines);
    GLines.setVisibleRows(3);
    PLine.setLayout(web::Layout::Row, 8);
    xLineHotel.setLabel(tr("Hotel Name :", "اسم الفندق :")).setWidth(170);
    xUnit_Type.setLabel(tr("Unit type :", "نوع الوحدة :")).setWidth(130);
    cbLineRate_type.setLabel(tr("Rate type :", "نوع الإيجار :")).setWidth(110);
    xLineFreq.setLabel(tr("Frequency :", "المدة :"))
        .setDecimals(0)
        .setRange(Currency::fromInt(1), std::nullopt)
        .setWidth(80);
    AmountBox(xLineRate).setLabel(tr("Rate :", "السعر :")).setWidth(90);
    AmountBox(xLineExtraDay).setLabel(tr("Extra day :", "اليوم الإضافي :")).setWidth(90);
    AmountBox(xLinePayBack).setLabel(tr("Day pay-back :", "خصم اليوم :")).setWidth(90);
    xLineUnits.setLabel(tr("Units :", "الوحدات :")).setDecimals(0).setWidth(70);
    xLinePersons.setLabel(tr("Persons :", "الأشخاص :")).setDecimals(0).setWidth(70);
    lblLineDateIn.setBold(true);
    btn_Date_in.setCaption("....");
    lblLineDateInH.setBold(true);
    btn_Date_inH.setCaption("....");

    tsRes.setCaption(tr("Reservasions", "الحجوزات")).setLayout(web::Layout::Row, 8, 6);
    PResTools.setLayout(web::Layout::Column, 4);
    GUnits.setFlex(1);
    btnEdit.setCaption(tr("Edit", "تعديل"));
    btnDel.setCaption(tr("Delete", "حذف"));
    btnPrint.setCaption(tr("Print", "طباعة"));
    GUnits.setDataSet(dsUnits);
    unitColumns(GUnits);
    tsBackup.setCaption(tr("Backup reservation", "الحجز الاحتياطي")).setLayout(web::Layout::Row, 8, 6);
    PBackupTools.setLayout(web::Layout::Column, 4);
    GBackup.setFlex(1);
    btnResDelete.setCaption(tr("Delete", "حذف"));
    GBackup.setDataSet(dsBackup);
    unitColumns(GBackup);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true);

    // These boxes are for display and refreshButtons does not switch them on again. Their values
    // come from the rows or are worked out, so no save reads them back.
    SetEditsEnabled({&xMain_Trans_id, &xTrans_date, &xTrans_dateH, &xCust_name, &xDate_out, &xTotal_Cost,
                     &xGrVoucher_id, &xCustBalance, &xLineHotel},
                    false);
    chIsBackupOverRes.setEnabled(false);
    SetupForm(*this, {&Fx});

    // The scroll events are the path from a header to its lines and from a line to its units. Code
    // that moves a dataset, such as moveHeader or FindGroup, therefore needs no refresh of its
    // own.
    dsMain.afterScroll = [this](web::DataSet&) { headerChanged(); };
    dsLines.afterScroll = [this](web::DataSet&) { lineChanged(); };
    // Delete follows the unit row: a live one keeps it, a converted one has its stay.
    dsUnits.afterScroll = [this](web::DataSet&) { refreshButtons(); };
    dsBackup.afterScroll = [this](web::DataSet&) { refreshButtons(); };
    // Another group is shown only once the typed work of this one is settled.
    auto move = [this](int to) {
        return [this, to] {
            if (settleTyped()) moveHeader(to);
        };
    };
    // 0, 1, 2 and 3 are the codes moveHeader reads as first, previous, next and last.
    btnFirst.onClick = move(0);
    btnPrior.onClick = move(1);
    btnNext.onClick = move(2);
    btnLast.onClick = move(3);
    btnAdd.onClick = [this] {
        if (settleTyped()) AddGroup();
    };
    btnSave.onClick = [this] { SaveHeader(); };
    // Outside a reload kept_ is empty, so showHeader refills every editable box from the stored
    // row and the typed header is dropped. The typed line is not touched.
    btnCancel.onClick = [this] { showHeader(); };
    btnFind.onClick = [this] {
        if (settleTyped()) FindGroup();
    };
    btnRent.onClick = [this] { Convert(); };
    btnPay.onClick = [this] { Pay(); };
    btnPrintAll.onClick = [this] {
        if (groupOfRow() > Currency()) roads_.Print(groupOfRow());
    };
    btnRefresh.onClick = [this] {
        if (!settleTyped()) return;
        if (groupOfRow() > Currency()) {
            // The total is written before LoadGroups reads the headers, so the list shows the new
            // figure. CurrentGroup is set so that the reload comes back to this group.
            RecalcGroupBookTotal(UniMainModule(), Kind(), groupOfRow());
            CurrentGroup = groupOfRow();
        }
        LoadGroups();
    };
    xCust_id.onClick = [this] { pickCustomer(); };
    NewCustomer.onClick = [] { OpenCustEditProc([](TCusTuniEdit&, int) {}, Currency::fromInt(-1)); };
    btnAdd2.onClick = [this] { AddLines(); };
    btnSave2.onClick = [this] { SaveLine(); };
    btnCancel2.onClick = [this] { showLine(); };
    btnDelete2.onClick = [this] {
        if (!requireAction(kActionDelete)) return;
        // A line holds its unit rows; they are cancelled one by one, each with the platform.
        web::showError(tr("Group has sub data", "المجموعة بها بيانات فرعية"));
    };
    // The line's field rules: a unit type or rate type takes the type's rate, a rate its day rates,
    // the units their persons.
    xUnit_Type.onChange = [this] { lineRates(true); };
    cbLineRate_type.onChange = [this] { lineRates(true); };
    xLineRate.onChange = [this] { lineRates(false); };
    // Suggests the persons as the type's least capacity times the units: a least capacity of 2 and
    // 5 units give 10. The type is looked up in the line's own hotel, and a null result leaves the
    // persons as they were.
    xLineUnits.onChange = [this] {
        TUniMainModule& m = UniMainModule();
        const int hotel = Kind().Chain ? intOf(dsLines, "Hotel_id") : m.CurrentHotelID;
        const db::Variant least = MainDLookup(m, "UnitTypes", "UCapacityMin", "(Hotel_ID = ?) and Unit_type = ?",
                                              {hotel, xUnit_Type.value()});
        if (!least.isNull())
            xLinePersons.setValue(static_cast<double>(FieldAsIntSafe(least) * static_cast<int>(xLineUnits.value())));
    };
    btn_Date_in.onClick = [this] { pickLineDate(false); };
    btn_Date_inH.onClick = [this] { pickLineDate(true); };
    // The header's date out follows its period as it is typed; Save writes them.
    for (auto* onChange : {&xDate_in.onChange, &xRate_type.onChange, &xFreq.onChange})
        *onChange = [this] {
            // Only a preview: SaveHeader sends the date in, rate type and periods, never this
            // text. A result of 0 or less empties the box.
            const int out = GroupDateOut(xDate_in.date(), static_cast<int>(xRate_type.value().toInt()),
                                         static_cast<int>(xFreq.value()));
            xDate_out.setText(out > 0 ? DateIntToDashText(out, UniMainModule().IsRTL) : std::string());
        };
    btnEdit.onClick = [this] { EditUnit(); };
    btnDel.onClick = [this] { DeleteUnit(false); };
    btnResDelete.onClick = [this] { DeleteUnit(true); };
    // The clerk checks the group against the whole house, so the tab prints the hotel's list.
    btnPrint.onClick = [] { PrintRep414(); };
    btnClose.onClick = [this] { closeByUser(web::mrCancel); };
    // Yes to "Save changes?": the line first (its save keeps the header's typed values), then the
    // header. A refusal, or a line whose old units still wait for their cancellation, keeps the form.
    trackChanges([this] {
        if (lineTyped() && !SaveLine()) throw web::AbortEvent();
        if (headerTyped() && !SaveHeader()) throw web::AbortEvent();
    });
    // A click on another line of the grid asks about the line typed: Yes saves it (the header's typed
    // values stay), No shows it as stored, Cancel stays on it.
    trackRowChanges(dsLines, {.typed = [this] { return lineTyped(); },
                              .save =
                                  [this] {
                                      if (!SaveLine()) throw web::AbortEvent();
                                  },
                              .drop = [this] { showLine(); }});
}

// Must run once in each derived constructor. The button handlers call the functions in roads_
// without testing them, so all four have to be given, and a second call would add the grid columns
// again.
void TResGroupBase::setUp(const std::string& english, const std::string& arabic, TGroupFormRoads roads) {
    roads_ = std::move(roads);
    lblCap.setCaption(tr(english, arabic));
    const bool chain = Kind().Chain;
    xLineHotel.setVisible(chain);
    xMain_Trans_id.setLabel(chain ? tr("Chain no. :", "رقم الحجز الموحد :") : tr("Group no. :", "رقم المجموعة :"));
    GLines.addColumn(Kind().RowKey, "#", 40);
    if (chain) GLines.addColumn("Hotel_name", tr("Hotel", "الفندق"), 140);
    GLines.addColumn("TypeName", tr("Unit type", "نوع الوحدة"), 100);
    GLines.addColumn("Trans_date", tr("Date", "التاريخ"), 90).setFormat(web::fmt::date());
    GLines.addColumn("Date_in", tr("In", "دخول"), 90).setFormat(web::fmt::date());
    GLines.addColumn("Date_inH", tr("In H", "دخول هـ"), 90).setFormat(web::fmt::date());
    GLines.addColumn("Date_out", tr("Out", "خروج"), 90).setFormat(web::fmt::date());
    GLines.addColumn("Date_outH", tr("Out H", "خروج هـ"), 90).setFormat(web::fmt::date());
    GLines.addColumn("RequiredRentedUnits", tr("Units", "الوحدات"), 60);
    // Cost is headerChanged's alias for Rate x Freq x RequiredRentedUnits: 200 for 3 periods and 4
    // units shows 2400.
    GLines.addColumn("Cost", tr("Rate", "التكلفة"), 100).setFormat(web::fmt::number(2));
}

// Tells the clerk of a missing right. Callers that should stay silent, such as AddGroup, ask
// permitsGroupAction directly.
bool TResGroupBase::requireAction(const char* action) {
    if (permitsGroupAction(action)) return true;
    web::showError(tr("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة"));
    return false;
}

// The number in the header row now shown, zero without one. CurrentGroup differs: it is the group
// the next reload returns to, and after a save it may name one that the loaded list does not hold
// yet.
Currency TResGroupBase::groupOfRow() const {
    return currOf(dsMain, Kind().GroupKey);
}

int TResGroupBase::lineRowOfRow() const {
    return intOf(dsLines, Kind().RowKey);
}

bool TResGroupBase::converted() const {
    return dsMain.active() && !dsMain.isEmpty() && FieldAsBoolSafe(dsMain.field("Converted_TRent"));
}

// Keeps whatever is typed in the header and the line. The saves call reload themselves with the
// flag of the saved part off, so that part is shown as stored.
void TResGroupBase::LoadGroups() {
    reload(true, true);
}

void TResGroupBase::reload(bool keepHeader, bool keepLine) {
    TUniMainModule& m = UniMainModule();
    const TGroupBookKind& k = Kind();
    // Taken before the datasets are reopened, because "typed" means different from the rows still
    // loaded. headerChanged, showHeader and showLine read kept_ further down this call to decide
    // which boxes to leave alone. The period has a flag of its own, so typed remarks alone do not
    // hold back a period that a line's save has changed.
    kept_ = {groupOfRow(), lineRowOfRow(), keepHeader && headerTyped(), keepLine && lineTyped(),
             keepHeader && periodTyped()};
    // Clears kept_ on every way out, exceptions included. Left set, it would make a later Cancel
    // keep the typed values in the boxes instead of bringing the stored ones back.
    struct Forget {
        TKeptTyping& kept;
        ~Forget() { kept = {}; }
    } forget{kept_};
    // Opening a dataset may scroll it. While this is set headerChanged, lineChanged and lineRates
    // return at once, so none of them works on half-loaded lists. Each exit below has to clear it,
    // or the screen would stop following its rows.
    loading_ = true;
    try {
        OpenMainDataSet(m, dsRateTypes, "RateTypes",
                        "SELECT Rate_type, Name_a, Name_e FROM RateTypes ORDER BY Rate_type");
        cbLineRate_type.setList(dsRateTypes, "Rate_type", m.IsRTL ? "Name_a" : "Name_e");
        xRate_type.setList(dsRateTypes, "Rate_type", m.IsRTL ? "Name_a" : "Name_e");
        // A chain's lines name types of their own hotels; the numbers are read as the line has them.
        OpenMainDataSet(m, dsUnitTypes, "UnitTypes",
                        std::string("SELECT Unit_type, MIN(") + (m.IsRTL ? "Name_a" : "Name_e") +
                            ") AS Name FROM UnitTypes" + (Kind().Chain ? "" : " WHERE Hotel_ID = ?") +
                            " GROUP BY Unit_type ORDER BY Unit_type",
                        Kind().Chain ? db::Params{} : db::Params{m.CurrentHotelID});
        // The query groups by type number and takes one name for each, so a number shared by
        // several hotels of a chain appears once in the list.
        xUnit_Type.setList(dsUnitTypes, "Unit_type", "Name");
        // Reads the headers booked from the session's hotel, for a chain too. The left join keeps
        // a group whose customer row is missing; it then shows without a name.
        OpenMainDataSet(m, dsMain, "ResGroupMain",
                        std::string("SELECT H.*, C.Cust_name FROM ") + k.MainTable +
                            " H LEFT JOIN Customers C ON C.Hotel_id = H." + k.HeaderHotel +
                            " AND C.Cust_id = H.Cust_id WHERE H." + k.HeaderHotel + " = ? ORDER BY H." + k.GroupKey,
                        {m.CurrentHotelID});
    } catch (const web::UserError&) {
        loading_ = false;
        throw;
    } catch (const std::exception& e) {
        loading_ = false;
        web::showError(e.what());
        return;
    }
    loading_ = false;
    if (dsMain.active() && !dsMain.isEmpty()) {
        // With no group remembered, or one that is not in the list, the last row is shown, which
        // the ORDER BY makes the highest group number.
        if (CurrentGroup <= Currency() || !dsMain.locate(k.GroupKey, CurrentGroup))
            dsMain.moveTo(dsMain.recordCount() - 1);
    }
    // Called by hand because the scroll events were muted during the load. It runs for an empty
    // list as well, so the lines, units and boxes are cleared.
    headerChanged();
}

void TResGroupBase::headerChanged() {
    if (loading_) return;
    TUniMainModule& m = UniMainModule();
    const TGroupBookKind& k = Kind();
    const Currency group = groupOfRow();
    // An empty list leaves CurrentGroup as it was, so a later reload can still find the group.
    if (group > Currency()) CurrentGroup = group;
    // A hotel group's lines need the hotel and the number together, while a chain's are found by
    // Unique_Trans_ID alone, whatever hotel each line is in. The left joins keep a line whose unit
    // type or hotel row is missing.
    const std::string lineSql =
        std::string("SELECT L.*, L.Rate * L.Freq * L.RequiredRentedUnits AS Cost, ") +
        (m.IsRTL ? "T.Name_a" : "T.Name_e") + " AS TypeName, HT.Hotel_name FROM " + k.LineTable +
        " L LEFT JOIN UnitTypes T ON T.Hotel_id = L.Hotel_id AND T.Unit_type = L.Unit_Type LEFT JOIN Hotels HT ON "
        "HT.Hotel_id = L.Hotel_id WHERE " +
        (k.Chain ? "L.Unique_Trans_ID = ?" : "L.Hotel_id = ? AND L.Main_Trans_id = ?") + " ORDER BY L." + k.RowKey;
    // Muted so that the units are not read for the first line before the kept line has been
    // located; the single lineChanged call below then reads them once for the right row.
    loading_ = true;
    OpenMainDataSet(m, dsLines, "ResGroupLines", lineSql,
                    k.Chain ? db::Params{group} : db::Params{m.CurrentHotelID, group});
    // The line typed in before a reload stays current.
    if (kept_.Line && group == kept_.Group) dsLines.locate(k.RowKey, kept_.Row);
    loading_ = false;
    // Comes after the lines are open because the customer's balance is shown only for a group that
    // has lines.
    showHeader();
    lineChanged();
}

void TResGroupBase::lineChanged() {
    if (loading_) return;
    TUniMainModule& m = UniMainModule();
    const TGroupBookKind& k = Kind();
    const Currency group = currOf(dsLines, k.GroupKey);
    const int row = lineRowOfRow();
    // A chain line's rows lie in the line's hotel.
    const int hotel = k.Chain ? intOf(dsLines, "Hotel_id") : m.CurrentHotelID;
    // One query serves the live and the backup table. Cancelled rows are left out, but a converted
    // row stays even if it is marked deleted. The last condition repeats the group number: without
    // a line it is 0, so the query returns nothing and the grids are emptied instead of keeping
    // the previous line's units.
    for (auto [ds, table, name] : {std::tuple{&dsUnits, "Reservations", "ResGroupUnits"},
                                   std::tuple{&dsBackup, "BackupReservations", "ResGroupBackup"}})
        OpenMainDataSet(m, *ds, name,
                        std::string("SELECT R.*, R.Rate * R.Freq AS Cost FROM ") + table +
                            " R WHERE R.Hotel_id = ? AND R." + k.GroupKey + " = ? AND R." + k.RowKey +
                            " = ? AND (R.Deleted = 0 OR R.Converted_TRent <> 0) AND ? > 0 ORDER BY R.Trans_id",
                        {hotel, group, row, group});
    showLine();
}

void TResGroupBase::showHeader() {
    TUniMainModule& m = UniMainModule();
    const bool any = dsMain.active() && !dsMain.isEmpty();
    const bool arabic = m.IsRTL;
    auto dateText = [&](const char* f) { return any ? DateIntToDashText(intOf(dsMain, f), arabic) : std::string(); };
    xMain_Trans_id.setText(any ? groupOfRow().toString() : std::string());
    xTrans_date.setText(dateText("Trans_date"));
    xTrans_dateH.setText(dateText("Trans_dateH"));
    xCust_name.setText(any ? FieldAsTextSafe2(dsMain.field("Cust_name")) : std::string());
    // A reload of the same group leaves what the clerk typed.
    const bool sameGroup = groupOfRow() == kept_.Group;
    // Typed values survive only if the reload ended on the same group; on another group they would
    // be saved to the wrong header. Outside a reload the flag is false and the stored values are
    // shown.
    if (!kept_.Header || !sameGroup) {
        xTrans_time.setTime(any ? intOf(dsMain, "Trans_time") : -1);
        xCredits.setValue(currOf(dsMain, "Credits"));
        xRemarks.setText(any ? FieldAsTextSafe2(dsMain.field("Remarks")) : std::string());
    }
    if (!kept_.Period || !sameGroup) {
        xDate_in.setDate(any ? intOf(dsMain, "Date_in") : 0);
        xDate_out.setText(dateText("Date_out"));
        xRate_type.setValue(any ? db::Variant(intOf(dsMain, "Rate_type")) : db::Variant());
        xFreq.setValue(any ? static_cast<double>(intOf(dsMain, "Freq")) : 0.0);
    }
    chIsBackupOverRes.setChecked(any && FieldAsBoolSafe(dsMain.field("IsBackupOverRes")));
    xTotal_Cost.setText(any ? web::fmt::moneyText(currOf(dsMain, "Total_Cost")) : std::string());
    xGrVoucher_id.setText(any ? std::to_string(intOf(dsMain, "GrVoucher_id")) : std::string());
    const Currency cust = currOf(dsMain, "Cust_id");
    const int today = TodayDateInt();
    // The date is a yyyymmdd number, so the balance is asked for its year and month: 20240315
    // gives 2024 and 3.
    xCustBalance.setText(cust > Currency() && !dsLines.isEmpty()
                             ? CustomerBalanceText(m, today / 10000, today / 100 % 100, cust)
                             : std::string());
    syncUnsaved();
    refreshButtons();
}

void TResGroupBase::showLine() {
    const bool any = dsLines.active() && !dsLines.isEmpty();
    const bool arabic = UniMainModule().IsRTL;
    xLineHotel.setText(any ? FieldAsTextSafe2(dsLines.field("Hotel_name")) : std::string());
    // The line being typed keeps its boxes and lineDateIn_ through the reload. The marks and
    // buttons are still refreshed, because the stored row under it may have changed.
    if (kept_.Line && groupOfRow() == kept_.Group && lineRowOfRow() == kept_.Row) {
        syncUnsaved();
        refreshButtons();
        return;
    }
    xUnit_Type.setValue(any ? db::Variant(intOf(dsLines, "Unit_Type")) : db::Variant());
    xLineExtraDay.setValue(currOf(dsLines, "Rate_Extra_day"));
    xLinePayBack.setValue(currOf(dsLines, "Rate_Decreased_day"));
    xLineUnits.setValue(static_cast<double>(intOf(dsLines, "RequiredRentedUnits")));
    xLinePersons.setValue(static_cast<double>(intOf(dsLines, "RequiredCapacity")));
    cbLineRate_type.setValue(any ? db::Variant(intOf(dsLines, "Rate_type")) : db::Variant());
    xLineFreq.setValue(static_cast<double>(intOf(dsLines, "Freq")));
    xLineRate.setValue(currOf(dsLines, "Rate"));
    // The arrival has no edit box: this number is the value lineTyped compares and SaveLine sends,
    // and the two captions are made from it.
    lineDateIn_ = intOf(dsLines, "Date_in");
    lblLineDateIn.setCaption(any ? DateIntToDashText(lineDateIn_, arabic) : std::string());
    lblLineDateInH.setCaption(any ? DateIntToDashText(SwitchCalendarDate(lineDateIn_), arabic) : std::string());
    syncUnsaved();
    refreshButtons();
}

// Compares the boxes with the stored row, so typing a value and then restoring it counts as no
// change. An empty time box gives a negative time and counts as 0, the value SaveHeader would
// write for it.
bool TResGroupBase::headerTyped() const {
    if (!dsMain.active() || dsMain.isEmpty()) return false;
    return xRemarks.text() != FieldAsTextSafe2(dsMain.field("Remarks")) ||
           xCredits.currency() != currOf(dsMain, "Credits") ||
           std::max(xTrans_time.time(), 0) != intOf(dsMain, "Trans_time") || periodTyped();
}

bool TResGroupBase::periodTyped() const {
    if (!dsMain.active() || dsMain.isEmpty()) return false;
    return xDate_in.date() != intOf(dsMain, "Date_in") || xRate_type.value().toInt() != intOf(dsMain, "Rate_type") ||
           static_cast<int>(xFreq.value()) != intOf(dsMain, "Freq");
}

// A field added to the line has to be handled here, in showLine and in SaveLine. If it is missing
// here, its change raises no question and is lost at the next move.
bool TResGroupBase::lineTyped() const {
    if (!dsLines.active() || dsLines.isEmpty()) return false;
    return xUnit_Type.value().toInt() != intOf(dsLines, "Unit_Type") ||
           cbLineRate_type.value().toInt() != intOf(dsLines, "Rate_type") ||
           static_cast<int>(xLineFreq.value()) != intOf(dsLines, "Freq") ||
           xLineRate.currency() != currOf(dsLines, "Rate") ||
           xLineExtraDay.currency() != currOf(dsLines, "Rate_Extra_day") ||
           xLinePayBack.currency() != currOf(dsLines, "Rate_Decreased_day") ||
           static_cast<int>(xLineUnits.value()) != intOf(dsLines, "RequiredRentedUnits") ||
           static_cast<int>(xLinePersons.value()) != intOf(dsLines, "RequiredCapacity") ||
           lineDateIn_ != intOf(dsLines, "Date_in");
}

// One mark covers the header and the line together, so it is worked out from both: refilling the
// header must not clear it while a line is still typed.
void TResGroupBase::syncUnsaved() {
    if (headerTyped() || lineTyped())
        markChanged();
    else
        markSaved();
}

// True means nothing typed is left and the caller may show another group; false means the clerk
// stays on this one with the typing in place.
bool TResGroupBase::settleTyped() {
    if (!settleChanges()) return false;
    // A No leaves the typed values in their boxes: the stored ones come back.
    showHeader();
    showLine();
    return true;
}

// Three levels decide the state: any needs a header, open also needs it not converted, and line
// also needs a current line. A converted group can thus still be browsed, paid and printed, but
// not edited. Everything that changes the rows or their state has to end here.
void TResGroupBase::refreshButtons() {
    const bool any = dsMain.active() && !dsMain.isEmpty();
    const bool open = any && !converted();
    const bool line = open && dsLines.active() && !dsLines.isEmpty();
    for (web::Button* b : {&btnFirst, &btnPrior, &btnNext, &btnLast, &btnFind}) b->setEnabled(any);
    btnSave.setEnabled(open);
    btnCancel.setEnabled(open);
    btnRent.setEnabled(open);
    btnPay.setEnabled(any);
    btnPrintAll.setEnabled(any);
    btnAdd2.setEnabled(open);
    btnSave2.setEnabled(line);
    btnCancel2.setEnabled(line);
    btnDelete2.setEnabled(line);
    btn_Date_in.setEnabled(line);
    btn_Date_inH.setEnabled(line);
    SetEditsEnabled({&xLineFreq, &xLineRate, &cbLineRate_type, &xUnit_Type, &xLineExtraDay, &xLinePayBack, &xLineUnits,
                     &xLinePersons},
                    line);
    SetEditsEnabled({&xRemarks, &xTrans_time, &xDate_in, &xRate_type, &xFreq}, open);
    // Once a grouping voucher holds the credits, the payment owns them.
    SetEditsEnabled({&xCredits}, open && intOf(dsMain, "GrVoucher_id") <= 0);
    const bool units = dsUnits.active() && !dsUnits.isEmpty();
    // Edit needs a row and nothing more, so it stays on for a converted one, while the Delete
    // buttons below ask for a live row.
    btnEdit.setEnabled(units);
    // The group's converted mark closes its header and lines, not its members left reservations: each
    // may still be cancelled, or converted alone into the group's rent.
    auto live = [](const web::DataSet& ds) {
        return ds.active() && !ds.isEmpty() && !FieldAsBoolSafe(ds.field("Converted_TRent"));
    };
    btnDel.setEnabled(live(dsUnits));
    btnPrint.setEnabled(any);
    btnResDelete.setEnabled(live(dsBackup));
}

// Record numbers count from 0: with 5 groups the last is 4. Previous on the first row and next on
// the last do nothing.
void TResGroupBase::moveHeader(int to) {
    if (!dsMain.active() || dsMain.isEmpty()) return;
    if (to == 0) dsMain.first();
    if (to == 1 && dsMain.recNo() > 0) dsMain.moveTo(dsMain.recNo() - 1);
    if (to == 2 && dsMain.recNo() + 1 < dsMain.recordCount()) dsMain.moveTo(dsMain.recNo() + 1);
    if (to == 3) dsMain.moveTo(dsMain.recordCount() - 1);
}

void TResGroupBase::AddGroup() {
    if (!permitsGroupAction(kActionAdd)) return;
    roads_.Search([this](int result, const TReservationListGroupInfoRecArr& sel) {
        // The search answers later, when this form may already be closed, so FormAlive has to be
        // asked before a member is used. The group number 0 passed on stands for a new group.
        if (result != web::mrOk || !FormAlive(this)) return;
        WriteSelection(Currency(), sel);
    });
}

void TResGroupBase::AddLines() {
    const Currency group = groupOfRow();
    if (group <= Currency() || !requireAction(kActionAdd)) return;
    if (converted()) {
        web::showError(
            tr("This group converted to rent can not be edited ", "هذه المجموعة تم تحويلها لايجار لا يمكن التعديل"));
        return;
    }
    // The group is fixed at the click, so the lines found go to it even if another header is
    // current when the search answers.
    roads_.Search([this, group](int result, const TReservationListGroupInfoRecArr& sel) {
        if (result != web::mrOk || !FormAlive(this)) return;
        WriteSelection(group, sel);
    });
}

// Plans first, since that may ask the clerk about partly used units, and then writes the plan in
// one call. A refusal at either step returns false with nothing written, nothing reloaded and
// nothing announced.
bool TResGroupBase::WriteSelection(Currency groupId, const TReservationListGroupInfoRecArr& sel) {
    TUniMainModule& m = UniMainModule();
    std::vector<TGroupLinePlan> plan;
    auto askPartly = [this](const TunitCheck& u) { return web::ask(withAt(Fx.GetItem(21), u.Unit_id)) == web::mrYes; };
    if (auto refused = PlanGroupLines(m, Kind(), groupId, sel, askPartly, plan)) {
        web::showError(say(*refused));
        return false;
    }
    const TGroupBookResult r = SaveGroupLines(m, Kind(), groupId, plan);
    if (!r.Ok) {
        web::showError(say(r.Why));
        return false;
    }
    // For a new group the number is first known here, and it must be set before LoadGroups so that
    // the reload lands on the group just written.
    CurrentGroup = r.GroupId;
    LoadGroups();
    announceReservations(r.Rows);
    return true;
}

bool TResGroupBase::SaveHeader() {
    const Currency group = groupOfRow();
    if (group <= Currency() || !requireAction(kActionEdit)) return false;
    TUniMainModule& m = UniMainModule();
    const Currency credits = xCredits.currency();
    const TGroupPeriod period{xDate_in.date(), static_cast<int>(xRate_type.value().toInt()),
                              static_cast<int>(xFreq.value())};
    // A time box left empty has a negative time and is saved as 0, the same reading headerTyped
    // uses, so an empty box does not stay marked as unsaved.
    if (auto refused = UpdateGroupHeader(m, Kind(), group, xRemarks.text(), credits,
                                         xTrans_time.time() < 0 ? 0 : xTrans_time.time(), period)) {
        web::showError(say(*refused));
        return false;
    }
    CurrentGroup = group;
    // The header is shown as stored, while a line still being typed keeps its values.
    reload(false, true);
    // Credits that no voucher holds yet lead straight to the payment. The voucher number is read
    // from the reloaded row, the amount from what was saved.
    if (credits > Currency() && intOf(dsMain, "GrVoucher_id") <= 0) Pay();
    return true;
}

// False does not mean that nothing will be written. When a new unit type cancels old units, this
// returns while the dialogs are still open, and writeLineEdit runs later from their callback. True
// means the line is stored and reloaded.
bool TResGroupBase::SaveLine() {
    const Currency group = groupOfRow();
    if (group <= Currency() || !dsLines.active() || dsLines.isEmpty() || !requireAction(kActionEdit)) return false;
    TGroupLineEdit edit;
    edit.Rate = xLineRate.currency();
    edit.RateType = static_cast<int>(cbLineRate_type.value().toInt());
    edit.Freq = static_cast<int>(xLineFreq.value());
    edit.DateIn = lineDateIn_;
    edit.UnitType = static_cast<int>(xUnit_Type.value().toInt());
    edit.Units = static_cast<int>(xLineUnits.value());
    edit.Persons = static_cast<int>(xLinePersons.value());
    // Both day amounts are given even when zero, so a typed zero is kept and no day rate is put in
    // its place.
    edit.ExtraDay = xLineExtraDay.currency();
    edit.PayBack = xLinePayBack.currency();
    const int row = lineRowOfRow();
    TUniMainModule& m = UniMainModule();
    auto ask = [this](const TunitCheck& u) { return web::ask(withAt(Fx.GetItem(21), u.Unit_id)) == web::mrYes; };
    // Planning also fills the edit: the units to add go into Placements and the old type's units
    // into Cancels. The same object must therefore be handed on to the write.
    if (auto refused = PlanGroupLineEdit(m, Kind(), group, row, edit, ask)) {
        web::showError(say(*refused));
        return false;
    }
    if (edit.Cancels.empty()) return writeLineEdit(group, row, edit);
    // Another unit type: the old type's units leave as any reservation is cancelled, with the same
    // question and the platform's cancellation, before the line is written.
    std::string ids;
    for (const TGroupUnitCancel& c : edit.Cancels) ids += (ids.empty() ? "" : ",") + c.TransId.toString();
    if (web::ask(tr(restext::DeleteQuestionE, restext::DeleteQuestionA) + ":" + ids) != web::mrYes) return false;
    // The clerk already holds the right to edit, but a type change cancels reservations and so
    // needs the right to delete as well. It is checked before the platform hears anything.
    if (!requireAction(kActionDelete)) return false;
    // The edit, its group and its line are copied into the callback: SaveLine has returned by the
    // time it runs, and the current row may be another one.
    ShowCancelBookingParams([this, group, row, edit](TSCTHCancelBookingParForm& f, int result) {
        if (result != web::mrOk) return;
        auto cancels = std::make_shared<const std::vector<TGroupUnitCancel>>(edit.Cancels);
        sendCancels(cancels, 0, f.CancelReasonId, f.WithCharges, [this, group, row, edit, cancels](std::size_t told) {
            // A send left unconfirmed, or the form closed meanwhile, leaves the line as it was.
            if (told < cancels->size() || !FormAlive(this)) {
                announceKept(*cancels, told);
                return;
            }
            writeLineEdit(group, row, edit);
        });
    });
    return false;
}

bool TResGroupBase::writeLineEdit(Currency group, int row, const TGroupLineEdit& edit) {
    const TGroupBookResult r = EditGroupLine(UniMainModule(), Kind(), group, row, edit);
    if (!r.Ok) {
        // This point is reached with nothing to cancel or with every cancellation taken by the
        // platform. As the refused write leaves those units booked, the whole list is sent to it
        // again.
        announceKept(edit.Cancels, edit.Cancels.size());
        web::showError(say(r.Why));
        return false;
    }
    TUniMainModule& m = UniMainModule();
    // Refreshes the units given up, in the session's hotel alone; the rewritten and added ones are
    // refreshed by announceReservations.
    for (const TGroupUnitCancel& c : edit.Cancels)
        if (c.Hotel == m.CurrentHotelID) BoardUpdateUnit(c.UnitId);
    CurrentGroup = group;
    // The header's typed values outlive the line's save.
    reload(true, false);
    // A reload returns to the former line only when its typing is kept, which is not the case
    // here, so the saved line is found again by its number.
    dsLines.locate(Kind().RowKey, row);
    announceReservations(r.Rows);
    return true;
}

void TResGroupBase::Convert() {
    const Currency group = groupOfRow();
    if (group <= Currency()) return;
    TUniMainModule& m = UniMainModule();
    // With backup reservations hidden, a backup line is not converted from here.
    if (!m.SetupData.ShowBackupReservasion && dsLines.active() && !dsLines.isEmpty() &&
        FieldAsBoolSafe(dsLines.field("IsBackupOverRes")))
        return;
    // The mark the conversion leaves is an edit of the header.
    if (!requireAction(kActionEdit)) return;
    if (converted()) {
        web::showError(
            tr("This group converted to rent can not be edited ", "هذه المجموعة تم تحويلها لايجار لا يمكن التعديل"));
        return;
    }
    // A group that cannot move in now is told so before the clerk is asked to convert it.
    if (auto refused = GroupConvertRefusal(m, Kind(), group)) {
        web::showError(say(*refused));
        return;
    }
    const std::string early = GroupEarlyArrivalNote(m, Kind(), group);
    // The note on early arrivals goes into the same question, so the clerk answers once for the
    // whole group.
    if (web::ask(withAt(Fx.GetItem(22), group.toString()) + (early.empty() ? "" : "\n" + early)) != web::mrYes) return;
    const TGroupConvertResult r = roads_.Convert(group);
    // Done before the result is looked at: a chain converts unit by unit, so a failed run may
    // still have changed some tiles.
    for (const std::string& unit : r.BoardUnits) BoardUpdateUnit(unit);
    CurrentGroup = group;
    if (FormAlive(this)) LoadGroups();
    if (!r.Ok) {
        web::showError(say(r.Why));
        return;
    }
    // The group rent's number is added when there is one; a chain's units become rents of their
    // own hotels, and its answer then carries no number.
    const std::string done = tr("Reservasion converted to rent ", "تم تحويل الحجز الى تأجير") +
                             (r.GroupBill > Currency() ? " : " + r.GroupBill.toString() : std::string());
    // The units left reservations, each with its reason, in the same answer: each converts later, alone.
    if (r.Why.English.empty())
        web::showMessage(done);
    else
        web::showWarning(done + "\n" + say(r.Why));
}

void TResGroupBase::Pay() {
    const Currency group = groupOfRow();
    if (group <= Currency()) return;
    // Reloads only when a voucher was really made. The new voucher number then locks the credits
    // box through refreshButtons.
    roads_.Pay(currOf(dsMain, "Cust_id"), group, [this, group](int result, int grVoucher) {
        if (result != web::mrOk || grVoucher <= 0 || !FormAlive(this)) return;
        CurrentGroup = group;
        LoadGroups();
    });
}

void TResGroupBase::FindGroup() {
    // Looks among the headers already loaded, so a group booked from another hotel is not found. A
    // hit moves the dataset, and its scroll event shows the group. The upper bound is the largest
    // 32-bit integer.
    AskForInteger(
        [this](TUniFormAskFor& f, int result) {
            if (result != web::mrOk || !FormAlive(this)) return;
            if (!dsMain.active() || !dsMain.locate(Kind().GroupKey, f.IntegerValue()))
                web::showError(tr("Incorrect Reservation no ", "رقم الحجز غير صحيح"));
        },
        tr("Reservation No ", "رقم الحجز"), tr("Reservation No ", "رقم الحجز"), 0, 1, 2147483647.0);
}

void TResGroupBase::EditUnit() {
    if (!dsUnits.active() || dsUnits.isEmpty()) return;
    // The reservation form works on the session's hotel.
    if (intOf(dsUnits, "Hotel_id") != UniMainModule().CurrentHotelID) {
        web::showError(tr("This reservation belongs to another hotel.", "هذا الحجز تابع لفندق آخر."));
        return;
    }
    // The reservation's number goes with the unit, since one unit may hold several reservations.
    OpenResEdit(FieldAsTextSafe2(dsUnits.field("Unit_id")), {}, currOf(dsUnits, "Trans_id"));
}

void TResGroupBase::DeleteUnit(bool backup) {
    web::DataSet& ds = backup ? dsBackup : dsUnits;
    if (!ds.active() || ds.isEmpty()) return;
    // The row as it is now: the list may be reloaded under the dialogs.
    TResRowValues row;
    row.HotelId = intOf(ds, "Hotel_id");
    row.TransId = currOf(ds, "Trans_id");
    row.AttBillId = currOf(ds, "Att_Bill_id");
    row.CustId = currOf(ds, "Cust_id");
    row.UnitId = FieldAsTextSafe2(ds.field("Unit_id"));
    row.Rate = currOf(ds, "Rate");
    row.Freq = intOf(ds, "Freq");
    const Currency group = groupOfRow();
    const std::string question =
        tr("System  will delete Reservation no", "سيتم حذف الحجز رقم ") + ":" + row.TransId.toString();
    if (web::ask(question) != web::mrYes) return;
    if (!permitsGroupAction(kActionDelete)) return;
    TUniMainModule& m = UniMainModule();
    // Payments stop the cancellation before the platform hears of it; CancelGroupUnit checks again
    // when it writes. Backup rows skip this early check.
    if (!backup && !CalcReservationVoucherCredits(m, row.HotelId, row.TransId).isZero()) {
        web::showError(tr("Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."));
        return;
    }
    ShowCancelBookingParams([this, row, backup, group](TSCTHCancelBookingParForm& f, int result) {
        if (result != web::mrOk) return;
        SendReservationCancel(row, backup, f.CancelReasonId, f.WithCharges, [this, row, backup, group] {
            TUniMainModule& mm = UniMainModule();
            // Runs only after the platform's send is confirmed. The row and group were copied at
            // the click, so the right reservation is cancelled even if the lists have moved since.
            if (auto refused = CancelGroupUnit(mm, Kind(), group, row.HotelId, row.TransId, backup)) {
                web::showError(say(*refused));
                return;
            }
            if (row.HotelId == mm.CurrentHotelID) BoardUpdateUnit(row.UnitId);
            if (FormAlive(this)) {
                CurrentGroup = group;
                // Read before the reload, which opens the lines anew; locating it afterwards
                // returns the clerk to the line whose unit was cancelled.
                const int line = lineRowOfRow();
                LoadGroups();
                dsLines.locate(Kind().RowKey, line);
            }
            web::showMessage(tr("done", "تم "));
        });
    });
}

// With fromType the rate comes from the unit type's price list; without it the typed rate stays.
// Both day amounts are then worked out again from the rate, so a special extra-day or pay-back
// amount has to be typed after the rate.
void TResGroupBase::lineRates(bool fromType) {
    if (loading_) return;
    TUniMainModule& m = UniMainModule();
    const int rateType = static_cast<int>(cbLineRate_type.value().toInt());
    static const char* const kRates[] = {"Rate_day", "Rate_week", "Rate_month"};
    // Other rate types keep the rate typed.
    if (fromType && rateType >= 0 && rateType <= 2) {
        // A chain line's price is read in its own hotel, where the same type number may cost
        // something else. Rate types 0, 1 and 2 index kRates, so 1 reads Rate_week.
        const int hotel = Kind().Chain ? intOf(dsLines, "Hotel_id") : m.CurrentHotelID;
        xLineRate.setValue(FieldAsCurrSafe(MainDLookup(
            m, "UnitTypes", kRates[rateType], "(Hotel_ID = ?) and Unit_type = ?", {hotel, xUnit_Type.value()})));
    }
    xLineExtraDay.setValue(DailyRateFromPeriod(rateType, xLineRate.currency()));
    xLinePayBack.setValue(DailyRateFromPeriod(rateType, xLineRate.currency()));
}

void TResGroupBase::pickLineDate(bool hijri) {
    PickDateFromCalendar(
        [this, hijri](TTUniFormCalendar& c, int r) {
            if (r != web::mrOk || c.SelectedDate == 0 || !FormAlive(this)) return;
            // Whichever calendar was picked from, lineDateIn_ keeps the calendar of the stored
            // Date_in. A Hijri pick is converted first, and the H caption is converted back from
            // it.
            lineDateIn_ = hijri ? SwitchCalendarDate(c.SelectedDate) : c.SelectedDate;
            const bool arabic = UniMainModule().IsRTL;
            lblLineDateIn.setCaption(DateIntToDashText(lineDateIn_, arabic));
            lblLineDateInH.setCaption(DateIntToDashText(SwitchCalendarDate(lineDateIn_), arabic));
            // The date is held outside an edit box, so the unsaved mark is worked out here.
            syncUnsaved();
        },
        hijri);
}

void TResGroupBase::pickCustomer() {
    // The group's guest is the search's; the pick only names a customer on the button.
    PickGuest(
        [this](TGeneralSearch& f, int r) {
            if (r == web::mrOk && FormAlive(this)) xCust_id.setHint(std::to_string(f.PickedKey));
        },
        true);
}

// ---- The hotel's group ------------------------------------------------------------------------------------

TResGroup::TResGroup() {
    setUp("Group  Reservation", "   حجز وحدة فندقية لمجموعة",
          {.Search = [](auto callback) { OpenUnitsOperationSearch(std::move(callback)); },
           .Print = [](Currency group) { PrintRep470(group); },
           .Convert = [](Currency group) { return ConvertHotelGroupToRent(UniMainModule(), group); },
           .Pay =
               [](Currency cust, Currency group, std::function<void(int, int)> callback) {
                   // The group number is the fifth argument and the last stays 0; the chain screen
                   // fills the last and leaves the fifth 0. Exchanged, the payment would be tied
                   // to the wrong kind of group.
                   OpenGrVoucherCollect(std::move(callback), {}, cust.truncated(), 0, group.truncated(), 0);
               }});
}

bool TResGroup::permitsGroupAction(const char* action) const {
    return UniMainModule().CheckPermission(kHotelScreen, action);
}

// ---- The chain ---------------------------------------------------------------------------------------------

TResGroupAllHotels::TResGroupAllHotels() {
    setCaption(tr("Group  Reservation for all  Hotels", "     حجز وحدة فندقية لمجموعة  على كل الفنادق"));
    setUp("Group  Reservation for all  Hotels", "     حجز وحدة فندقية لمجموعة  على كل الفنادق",
          {.Search = [](auto callback) { OpenUnitsOperationAllHotelsSearch({}, std::move(callback)); },
           .Print = [](Currency group) { PrintRep472(group); },
           .Convert = [](Currency group) { return ConvertChainGroupToRent(UniMainModule(), group); },
           .Pay =
               [](Currency cust, Currency group, std::function<void(int, int)> callback) {
                   OpenGrVoucherCollect(std::move(callback), {}, cust.truncated(), 0, 0, group.truncated());
               }});
}

bool TResGroupAllHotels::permitsGroupAction(const char* action) const {
    // The chain screen has rights of its own, so a user may be allowed to edit hotel groups and
    // not chains.
    return UniMainModule().CheckPermission(kChainScreen, action);
}

// ---- Openers -----------------------------------------------------------------------------------------------

namespace {

// Keeps one form of each kind in a session: an open one is shown again instead of a second being
// created.
template <class F>
F* showGroupForm(const char* screenKey) {
    F* form = nullptr;
    for (auto& f : web::session().forms())
        if (auto* g = dynamic_cast<F*>(f.get())) form = g;
    if (!form) form = &web::session().create<F>();
    form->bindScreen(screenKey);
    form->show();
    // The constructors read no data, so this is a new form's first load. On a form already open it
    // refreshes the lists and keeps what is typed.
    form->LoadGroups();
    return form;
}

}  // namespace

// Opens nothing and says nothing without a session module, a logged-in user or the right to open.
// The null test has to come first, as the other checks use the module.
void OpenResGroup() {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission(kHotelScreen, kActionOpen)) return;
    showGroupForm<TResGroup>(kHotelScreen);
}

void OpenResGroupAllHotels() {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission(kChainScreen, kActionOpen)) return;
    showGroupForm<TResGroupAllHotels>(kChainScreen);
}

// Registered through the openers rather than by creating the forms directly, so the catalogue
// passes the same login and permission checks.
VW_CATALOGUE_FORM(TResGroup, [] { OpenResGroup(); });
VW_CATALOGUE_FORM(TResGroupAllHotels, [] { OpenResGroupAllHotels(); });
