/*
 * Drives the window where one unit's reservation is entered or changed, for either the live or the
 * backup table. An opener checks rights, sets table, screen key, unit and reservation number on
 * the form, and only then has the row loaded, because loading reads all four. While the clerk
 * types, each field change passes the whole row through the booking rules and back into the data
 * set, with a guard flag stopping the rules from triggering themselves. Saving does not post the
 * data set: the row is checked, tested for conflicts and written by the reservation functions,
 * then read back. After that come the caller's callback, the notices, the deposit voucher when one
 * is due, and the message to the tourism platform.
 */
#include "reservations/res_edit.h"

#include <cstdio>

#include "cash/voucher_collect.h"
#include "foundation/boxes.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/tourism_sender.h"
#include "platform/web/catalogue.h"
#include "session/amount_bounds.h"
#include "session/availability.h"
#include "session/balance_texts.h"
#include "session/bill_figures.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/customer_editor.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

using db::Currency;

namespace {

constexpr const char* kConvertedE = "This group converted to rent can not be edited ";
constexpr const char* kConvertedA = "هذه المجموعة تم تحويلها لايجار لا يمكن التعديل";

bool oneOf(std::string_view f, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (SameText(f, n)) return true;
    return false;
}

// Turns a yyyymmdd number into text: 20240305 gives 2024 by / 10000, 03 by / 100 % 100 and 05 by %
// 100, so "2024-03-05". Zero or a negative number means no date and gives an empty text. Gregorian
// and Hijri dates both pass through here, as only the digits are split.
std::string dashed(int date) {
    if (date <= 0) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
    return buf;
}

void showNoRight() {
    web::showError(web::tr(kNoPermissionText, kNoPermissionTextA));
}

// The live and the backup form can be open together, so each table's data set gets its own name.
std::string dataSetName(TResTable t) {
    return t == TResTable::Backup ? "ResBackupEdit" : "ResEdit";
}

// Declared ahead because afterSave calls it before its definition, which sits in the second
// unnamed namespace below.
void sendReservationToPlatform(TResEdit* form, TResTable table, const TResRow& saved);

}  // namespace

// The message numbers matter: showCalculated finds the duration and rate labels by adding 2 or 5
// to the rate type, so items 2 to 7 must keep their order. The year's labels stand apart as 19 and
// 20. Item 1 is no message but the name column for the session's language, used in the unit type
// lookup.
TResEdit::TResEdit()
    : Fx("Fx", "ResEdit",
         {{1, "Name_e", "Name_a"},
          {2, "No. of days:", "عدد الأيام:"},
          {3, "No. of weeks:", "عدد الأسابيع:"},
          {4, "No. of monthes:", "عدد الشهور:"},
          {5, "Day rate:", "تكلفة اليوم:"},
          {6, "Week rate:", "تكلفة الاسبوع:"},
          {7, "Month rate:", "تكلفة الشهر:"},
          {8, "Incorrect date out.", "تاريخ الخروج غير صحيح."},
          {9, "Incorrect duration of the stay.", "مدة الإقامة غير صحيحة."},
          {10, "Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."},
          {12, "Please, enter correct guest information.", "من فضلك أدخل معلومات النزيل بشكل صحيح."},
          {13, "This guest is blocked.", "هذا النزيل موقوف ولا يمكن التأجير له."},
          {14, "Incorrect check in date.", "تاريخ الدخول غير صحيح."},
          {17, "Exist conflict with reservation to unit @", "يوجد تعارض مع حجوزات الوحدة @"},
          {18, "Exist conflict with rent of unit @", "يوجد تعارض مع ايجارات الوحدة @"},
          {19, "No. of years:", "عدد السنوات:"},
          {20, "Year rate:", "تكلفة السنة:"}}) {
    using web::tr;
    setCaption(tr("  Reservation", "  حجز وحدة فندقية"));
    setWidth(640);
    setLayout(web::Layout::Column, 8, 10);

    ToolBar.setLayout(web::Layout::Row, 6);
    btnSave.setCaption(tr("Save", "حفظ")).setDefault(true);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setDiscards();
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true);

    gbBooking.setCaption(tr("Reservation", "الحجز")).setLayout(web::Layout::Column, 6, 8);
    PHead.setLayout(web::Layout::Row, 8);
    xTrans_id.setLabel(tr("Reservation #:", "رقم الحجز:")).setWidth(100);
    xTrans_date.setLabel(tr("Date :", "التاريخ :")).setWidth(100);
    xTrans_dateH.setLabel(tr("H", "هـ")).setWidth(100);
    xTrans_time.setLabel(tr("Time :", "الوقت :")).setWidth(100);
    xMain_Trans_id.setLabel(tr("Group ID:", "رقم المجموعة:")).setWidth(90);
    PUnit.setLayout(web::Layout::Row, 8);
    imgUnitType.setSize(48, 48);
    xUnit_id.setLabel(tr("Unit :", "الوحدة :")).setWidth(100);
    xUnitType.setLabel(tr("Unit type", "نوع الوحدة")).setFlex(1);

    gbStay.setCaption(tr("Period", "المدة")).setLayout(web::Layout::Column, 6, 8);
    PRate.setLayout(web::Layout::Row, 8);
    cbRate_Type.setLabel(tr("Rate type :", "نوع الإيجار :")).setWidth(130);
    // The duration is a whole number of periods, at least 1, with no upper limit set here.
    xFreq.setLabel(tr("Frequency :", "المدة :"))
        .setDecimals(0)
        .setRange(Currency::fromInt(1), std::nullopt)
        .setWidth(100);
    AmountBox(xRate).setLabel(tr("Period cost :", "تكلفة المدة :")).setWidth(110);
    xCost.setLabel(tr("Total cost :", "إجمالي التكلفة :")).setMoney().setWidth(120);
    PIn.setLayout(web::Layout::Row, 8);
    lblDateInCap.setCaption(tr("Date in :", "تاريخ الدخول :"));
    lblDateIn.setBold(true);
    btnDateIn.setCaption("....").setHint("0|Date_in");
    lblDateInH.setBold(true);
    btnDateInH.setCaption("....").setHint("1|Date_in");
    POut.setLayout(web::Layout::Row, 8);
    xDate_out.setLabel(tr("Date out :", "تاريخ الخروج :")).setWidth(110);
    xDate_outH.setLabel(tr("H", "هـ")).setWidth(110);
    AmountBox(xRate_Extra_day).setLabel(tr("Extra Day Charge :", "تكلفة اليوم الإضافي :")).setWidth(130);
    // Hidden, yet still bound to Rate_Decreased_day below like the visible rate boxes.
    AmountBox(xRate_Decreased_day).setLabel(tr("Day Pay-back amount:", "مبلغ اليوم المرتجع:")).setVisible(false);

    gbGuest.setCaption(tr("Guest", "النزيل")).setLayout(web::Layout::Column, 6, 8);
    PGuest.setLayout(web::Layout::Row, 6);
    btnCust.setCaption("...").setHint(tr("Find guest", "بحث عن نزيل"));
    xCust_id.setLabel(tr("Guest no. :", "رقم النزيل :")).setDecimals(0).setWidth(100);
    lblCustName.setBold(true).setFlex(1);
    btnCustEdit.setCaption(tr("Edit", "تعديل"));
    btnCustNew.setCaption(tr("New", "جديد"));
    PMoney.setLayout(web::Layout::Row, 8);
    AmountBox(xCredits).setLabel(tr("Credits :", "المدفوع مقدما :")).setWidth(110);
    xVoucher_id.setLabel(tr("Voucher #:", "رقم السند:")).setWidth(90);
    xCustBalance.setLabel(tr("Balance :", "الرصيد :")).setFlex(1);
    PPersons.setLayout(web::Layout::Row, 8);
    xRequiredCapacity.setLabel(tr("Capcity :", "عدد الأفراد :")).setDecimals(0).setWidth(90);
    xSCTH_totalAdults.setLabel(tr("Adult :", "البالغين :")).setDecimals(0).setWidth(80);
    xSCTH_TotalChildren.setLabel(tr("Childrens:", "الأطفال:")).setDecimals(0).setWidth(80);

    // The clerk cannot type into these. Some are bound and show stored values, such as the numbers
    // and the time; the dates, unit type, cost and balance are unbound and are filled by
    // showCalculated and showRow.
    SetEditsEnabled({&xTrans_id, &xTrans_date, &xTrans_dateH, &xTrans_time, &xUnit_id, &xUnitType, &xCost, &xDate_out,
                     &xDate_outH, &xCustBalance, &xVoucher_id, &xMain_Trans_id},
                    false);
    SetupForm(*this, {&Fx});

    db.Name = "db";
    db._PostedField = "Converted_TRent";
    db._PostedMsg_e = kConvertedE;
    db._PostedMsg_a = kConvertedA;
    xTrans_id.bind(db, "Trans_id");
    xTrans_time.bind(db, "Trans_time");
    xMain_Trans_id.bind(db, "Main_Trans_id");
    xUnit_id.bind(db, "Unit_id");
    cbRate_Type.bind(db, "Rate_type");
    xFreq.bind(db, "Freq");
    xRate.bind(db, "Rate");
    xRate_Extra_day.bind(db, "Rate_Extra_day");
    xRate_Decreased_day.bind(db, "Rate_Decreased_day");
    xCust_id.bind(db, "Cust_id");
    xCredits.bind(db, "Credits");
    xVoucher_id.bind(db, "Voucher_id");
    xRequiredCapacity.bind(db, "RequiredCapacity");
    xSCTH_totalAdults.bind(db, "SCTH_totalAdults");
    xSCTH_TotalChildren.bind(db, "SCTH_TotalChildren");
    // fieldChange derives the guest's name, the rates, the date out and the cost from these boxes,
    // so a late report would leave old figures on the screen.
    ReportChangesAtOnce({&xCust_id, &cbRate_Type, &xFreq, &xRate, &xCredits});

    db.onNewRecord = [this](web::DataSet&) { newRecord(); };
    db.onFieldChange = [this](web::DataSet&, std::string_view f) { fieldChange(f); };
    db.afterScroll = [this](web::DataSet&) { showRow(); };
    db.onStateChange = [this](web::DataSet&) { RefreshButtons(); };

    btnSave.onClick = [this] { Save(); };
    btnCancel.onClick = [this] { CancelEdit(); };
    // Closing asks about a typed booking; its Yes is the whole save, the conflict question included.
    watchEdits(db, [this] {
        // The callback returns nothing, so a refused save can only be told to its caller by
        // throwing.
        if (!Save()) throw web::AbortEvent();
    });
    btnClose.onClick = [this] { closeByUser(web::mrCancel); };
    btnDateIn.onClick = [this] { pickDateIn(false); };
    btnDateInH.onClick = [this] { pickDateIn(true); };
    btnCust.onClick = [this] { pickGuest(); };
    btnCustNew.onClick = [this] { newGuest(); };
    // A guest number of zero or less means no guest is chosen yet, so there is nobody to edit.
    btnCustEdit.onClick = [this] {
        if (db.active() && !db.isEmpty() && db.field("Cust_id").toCurrency() > Currency())
            OpenCustEdit(db.field("Cust_id").toCurrency());
    };
}

// Opens the row named by Table and TransId again from the database, or starts a new one when
// TransId is not above zero. Besides the opener, Save and the voucher's callback use it to show
// what is really stored, so it must work on a form that already holds a row.
void TResEdit::LoadResForm() {
    TUniMainModule& m = UniMainModule();
    db._ScreenKey = ScreenKey;
    // showCalculated and showRow stop early while this flag is set, so it has to be down before a
    // row is shown.
    initialising_ = false;
    try {
        db.close();
        OpenMainDataSet(m, dbRateTypes, "RateTypes",
                        "SELECT Rate_type, Name_a, Name_e FROM RateTypes ORDER BY Rate_type");
        cbRate_Type.setList(dbRateTypes, "Rate_type", m.IsRTL ? "Name_a" : "Name_e");
        OpenMainDataSet(m, db, dataSetName(Table),
                        std::string("SELECT * FROM ") + ResTableName(Table) + " WHERE Hotel_ID = ? AND Trans_id = ?",
                        {m.CurrentHotelID, TransId}, false);
        // Appending fires onNewRecord, and so newRecord fills the defaults before this call
        // returns.
        if (TransId <= Currency() && db.active()) db.append();
        // Fills the unbound boxes once the row is complete; calls that arrive while newRecord is
        // writing stop at initialising_.
        showRow();
    } catch (const web::UserError&) {
        // Passed on untouched for the caller to handle; other exceptions are shown as an error
        // here and go no further.
        throw;
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

// Fills a fresh row with the defaults for UnitId. Both flags are needed: ruleGuard_ keeps
// fieldChange from recalculating after each copied field on a half-filled row, and initialising_
// keeps the display methods from looking things up for it.
void TResEdit::newRecord() {
    initialising_ = true;
    ruleGuard_ = true;
    const TResRow row = NewResRow(UniMainModule(), UnitId);
    ResRowToDataSet(row, db);
    ruleGuard_ = false;
    initialising_ = false;
}

// Applies the booking rules after a field changes. The row is copied out, changed and written back
// whole; that writing fires this handler again, and ruleGuard_ makes those inner calls return at
// once. A new Rate_type runs all three rules, a typed Rate only the daily rates, and a new Freq or
// Date_in only the date out.
void TResEdit::fieldChange(std::string_view field) {
    if (ruleGuard_ || !db.editing()) return;
    TUniMainModule& m = UniMainModule();
    ruleGuard_ = true;
    TResRow row = ResRowFromDataSet(db);
    if (SameText(field, "Rate_type")) ApplyResUnitRate(m, row);
    // Comes after ApplyResUnitRate so that, on a change of rate type, the daily rates are worked
    // out from the row that step leaves.
    if (oneOf(field, {"Rate_type", "Rate"})) ApplyResDailyRates(row);
    if (oneOf(field, {"Rate_type", "Date_in", "Freq"})) ApplyResDateOut(row);
    ResRowToDataSet(row, db);
    ruleGuard_ = false;
    // The lookup is limited to the session's hotel, and a cleared guest number clears the name
    // too.
    if (SameText(field, "Cust_id"))
        lblCustName.setCaption(row.Cust_id <= Currency()
                                   ? std::string()
                                   : MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and (Cust_id = ?)",
                                                 {m.CurrentHotelID, row.Cust_id})
                                         .toString());
    showCalculated();
}

// Refreshes what no bound box shows: cost, balance, dates and the labels that depend on the rate
// type. It only reads the data set, so it can run after any field change without setting off the
// rules again.
void TResEdit::showCalculated() {
    // Done before the early return, so that the date labels are emptied even when there is no row.
    RefreshDateLabels();
    if (initialising_ || !db.active() || db.isEmpty()) return;
    TUniMainModule& m = UniMainModule();
    const TResRow row = ResRowFromDataSet(db);
    if (row.Rate_type == rtYear) {
        xFreq.setLabel(Fx.GetItem(19));
        xRate.setLabel(Fx.GetItem(20));
    } else if (row.Rate_type >= rtDay && row.Rate_type <= rtMonth) {
        // Rate type 0 takes items 2 and 5 (days, day rate), and type 2 takes items 4 and 7
        // (months, month rate). Renumbering either the messages or the rate types breaks this.
        xFreq.setLabel(Fx.GetItem(row.Rate_type + 2));
        xRate.setLabel(Fx.GetItem(row.Rate_type + 5));
    }
    xCost.setValue(ResCost(row));
    const int today = TodayDateInt();
    // Today's number is split into year and month for the balance: 20240305 gives 2024 and 3.
    // Without a guest the box stays empty.
    xCustBalance.setText(row.Cust_id > Currency()
                             ? CustomerBalanceText(m, today / 10000, today / 100 % 100, row.Cust_id)
                             : std::string());
    xTrans_date.setText(dashed(row.Trans_date));
    xTrans_dateH.setText(dashed(row.Trans_dateH));
    xDate_out.setText(dashed(row.Date_out));
    xDate_outH.setText(dashed(row.Date_outH));
}

// Runs on each scroll and after a load or a cancel. It adds the lookups that typing does not
// change, the unit's type and picture, to what showCalculated refreshes; these go by UnitId, the
// unit the form was opened for.
void TResEdit::showRow() {
    RefreshButtons();
    showCalculated();
    if (initialising_ || !db.active() || db.isEmpty()) return;
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    const int type = static_cast<int>(
        MainDLookup(m, "Units", "Unit_type", "(Hotel_ID = ?) and Unit_id = ?", {hotel, UnitId}).toInt());
    // Item 1 supplies the column to read, Name_e or Name_a, not a text to show.
    xUnitType.setText(
        MainDLookup(m, "UnitTypes", Fx.GetItem(1), "(Hotel_ID = ?) and Unit_type = ?", {hotel, type}).toString());
    int image = static_cast<int>(
        MainDLookup(m, "UnitTypes", "Image_id", "(Hotel_ID = ?) and Unit_type = ?", {hotel, type}).toInt());
    // An Image_id of 0 falls back to the first picture, Room_01.ico; 12 would give Room_12.ico.
    if (image == 0) image = 1;
    char icon[64];
    std::snprintf(icon, sizeof icon, "files/Graphics/Large/Room_%02d.ico", image);
    imgUnitType.setUrl(icon);
    const Currency cust = db.field("Cust_id").toCurrency();
    lblCustName.setCaption(
        cust > Currency()
            ? MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and (Cust_id = ?)", {hotel, cust}).toString()
            : std::string());
}

// Empties both labels first, so a closed or empty data set never leaves the previous row's dates
// standing.
void TResEdit::RefreshDateLabels() {
    lblDateIn.setCaption({});
    lblDateInH.setCaption({});
    if (!db.active() || db.isEmpty()) return;
    const bool arabic = UniMainModule().IsRTL;
    lblDateIn.setCaption(DateIntToDashText(static_cast<int>(db.field("Date_in").toInt()), arabic));
    lblDateInH.setCaption(DateIntToDashText(static_cast<int>(db.field("Date_inH").toInt()), arabic));
}

// Called on every state change of the data set, so Save and Cancel are enabled only while a row is
// being edited or inserted.
void TResEdit::RefreshButtons() {
    const bool editing = db.active() && db.editing();
    btnSave.setEnabled(editing);
    btnCancel.setEnabled(editing);
    // The deposit of a backup row has no voucher road: the collection voucher reads live rows only.
    const bool noVoucher = db.active() && !db.isEmpty() && db.field("Voucher_id").toInt() <= 0;
    // Once Voucher_id is above zero the box is locked on a live row as well, so the deposit cannot
    // be changed here apart from its voucher.
    SetEditsEnabled({&xCredits}, noVoucher && Table == TResTable::Live);
}

// One picker serves both buttons and returns the date in both calendars; the flag only passes on
// which button was pressed. The answer comes through a callback, so the data set's state is
// checked again there.
void TResEdit::pickDateIn(bool hijri) {
    PickDatePair(
        [this](int gregorian, int hijriDate) {
            if (!db.active()) return;
            if (!db.editing()) db.edit();
            // The Hijri date goes first: setting Date_in runs the date-out rule, which reads the
            // whole row and should find the matching Hijri date already in it.
            db.setField("Date_inH", hijriDate);
            db.setField("Date_in", gregorian);
            RefreshDateLabels();
        },
        hijri);
}

void TResEdit::pickGuest() {
    PickGuest(
        [this](TGeneralSearch& f, int r) {
            if (r != web::mrOk || !db.active()) return;
            if (!db.editing()) db.edit();
            // Goes through setField rather than the box, so fieldChange runs and refreshes the
            // balance for the new guest.
            db.setField("Cust_id", f.PickedKey);
            lblCustName.setCaption(f.PickedName);
        },
        true);
}

void TResEdit::newGuest() {
    OpenCustEditProc(
        [this](TCusTuniEdit& f, int r) {
            if (r != web::mrOk || !db.active()) return;
            if (!db.editing()) db.edit();
            // The name needs no line of its own here, because fieldChange looks it up from the new
            // number.
            db.setField("Cust_id", f.CustId());
        },
        Currency::fromInt(-1));
}

// Drops the typed values. A reservation never saved has no stored row to return to, so its form
// closes; a stored one is shown again.
void TResEdit::CancelEdit() {
    if (!db.active() || !db.editing()) return;
    db.cancel();
    if (TransId <= Currency()) {
        close(web::mrCancel);
        return;
    }
    showRow();
}

// Checks in order the right, the row itself and the unit's availability, asks about a conflict,
// and only then writes. False means nothing was saved, whether refused, failed or declined by the
// clerk, and the typed values stay in the form. The closing question relies on that result.
bool TResEdit::Save() {
    if (!db.active() || !db.editing()) return false;
    TUniMainModule& m = UniMainModule();
    // Decided by TransId and not by the data set's state; the same test picks the right to check
    // and the number to save under.
    const bool insert = TransId <= Currency();
    if (!m.CheckPermission(ScreenKey, insert ? kActionAdd : kActionEdit)) {
        showNoRight();
        return false;
    }
    TResRow row = ResRowFromDataSet(db);
    // The keys come from the form, not from the boxes: a new row goes in with number zero and the
    // form's unit, a stored one keeps the number it was opened with.
    row.Trans_id = insert ? Currency() : TransId;
    if (insert) row.Unit_id = UnitId;
    if (auto refused = CheckResRow(m, row)) {
        web::showError(m.IsRTL ? refused->Arabic : refused->English);
        return false;
    }
    const int code = ResUnitStatus(m, row, Table);
    // A failed check is kept apart from a conflict, so that it neither counts as a free unit nor
    // becomes a question the clerk could answer with Yes.
    if (code == uaCheckFailed) {
        web::showError(web::tr("The unit's availability could not be checked.", "تعذر التحقق من إتاحة الوحدة."));
        return false;
    }
    const std::string question = ResConflictQuestion(m, code, row.Unit_id);
    if (!question.empty() && web::ask(question) != web::mrYes) return false;
    // The last argument is the conflict the clerk has just accepted, or 0 when there was nothing
    // to ask.
    const TResSaveResult r = SaveReservation(m, row, Table, question.empty() ? 0 : code);
    if (!r.Ok) {
        web::showError(m.IsRTL ? r.Arabic : r.English);
        return false;
    }
    // The deposit is asked for once: not when a voucher holds it or money was already collected.
    const bool voucherDue = Table == TResTable::Live && r.Saved.Credits > Currency() && r.Saved.Voucher_id <= 0 &&
                            CalcReservationVoucherCredits(m, m.CurrentHotelID, r.Saved.Trans_id).isZero();
    // Must precede the reload: with TransId still zero LoadResForm would append another new row.
    // From here on the form edits the stored reservation, and a further Save needs the Edit right.
    TransId = r.Saved.Trans_id;
    // SaveReservation has already written the row, so the data set's own pending copy is dropped,
    // not posted.
    db.cancel();
    LoadResForm();
    afterSave(r.Saved, voucherDue);
    return true;
}

// Follows a successful save in a fixed order: caller, notices, voucher, platform. When a deposit
// is due the platform is told only after the voucher closes. It works from the saved row passed
// in, not from the boxes.
void TResEdit::afterSave(const TResRow& saved, bool voucherDue) {
    TUniMainModule& m = UniMainModule();
    if (Callback) Callback(db::Variant(saved.Unit_id));
    SendResNotices(m, saved);
    // The form may be gone by the time the voucher closes (closed with a Yes to "Save changes?").
    if (voucherDue) {
        // The row and the table are captured by value, because the form's members cannot be read
        // if it is gone by then.
        OpenVoucherCollect(
            [this, saved, table = Table](int) {
                // The voucher form wrote Voucher_id, or cleared Credits when its voucher was dropped.
                if (FormAlive(this) && showing()) LoadResForm();
                sendReservationToPlatform(this, table, saved);
            },
            0, -saved.Trans_id, {});
        // The callback above sends the message in this case; going on would send it twice.
        return;
    }
    sendReservationToPlatform(this, Table, saved);
}

namespace {

// The platform hears of the booking; its sender's window closes the form, when still open.
void sendReservationToPlatform(TResEdit* form, TResTable table, const TResRow& saved) {
    TScthSendParams p;
    // Runs when the sender is done, perhaps after the form was closed, so FormAlive has to be
    // tested before the pointer is used.
    p.Callback = [form](int) {
        if (FormAlive(form) && form->showing()) form->close(web::mrOk);
    };
    p.Operation = std::string(ScthOperation::SendReservasion);
    p.HotelId = UniMainModule().CurrentHotelID;
    p.MainId = saved.Trans_id;
    p.SecondId = saved.Att_Bill_id;
    p.UpdateOccupancy = true;
    // Taken from the parameter and not from form->Table, as the form may no longer exist when this
    // is called after a voucher.
    p.IsBackup = table == TResTable::Backup;
    p.ServiceName = std::string(ScthService::createOrUpdateBooking);
    SendToTourismPlatform(p);
}

// The common way in for both tables. A missing session, a user without Open and a reservation
// marked as deleted end it silently; only a missing Add right is reported.
void openReservation(TResTable table, const char* screenKey, const std::string& unitId, TResSavedCallback callback,
                     Currency transId) {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission(screenKey, kActionOpen)) return;
    // A new reservation is refused before its window shows: without Add the window would hold no row.
    if (transId <= Currency() && !m->CheckPermission(screenKey, kActionAdd)) {
        showNoRight();
        return;
    }
    if (transId > Currency() &&
        MainDLookup(*m, ResTableName(table), "Deleted", "(Hotel_ID = ?) and Trans_ID = ?", {m->CurrentHotelID, transId})
            .toBool())
        return;
    // One form per table: the live and the backup form may be open side by side.
    TResEdit* form = nullptr;
    // The table is compared as well as the type, since the live and the backup form share one
    // class. A form found here is given the new reservation instead of opening a second window.
    for (auto& f : web::session().forms())
        if (auto* r = dynamic_cast<TResEdit*>(f.get()); r && r->Table == table) form = r;
    if (!form) form = &web::session().create<TResEdit>();
    form->Table = table;
    form->ScreenKey = screenKey;
    form->bindScreen(screenKey);
    form->Callback = std::move(callback);
    // Any number not above zero becomes plain zero, the form's mark for a new reservation.
    form->TransId = transId > Currency() ? transId : Currency();
    form->UnitId = unitId;
    form->show();
    form->LoadResForm();
}

}  // namespace

void OpenResEdit(const std::string& UnitId, TResSavedCallback Callback, Currency TransId) {
    openReservation(TResTable::Live, "Res_Edit", UnitId, std::move(Callback), TransId);
}

// Uses a screen key of its own, so rights on backup reservations are checked separately from those
// on live ones.
void OpenResBackupEdit(const std::string& UnitId, TResSavedCallback Callback, Currency TransId) {
    openReservation(TResTable::Backup, "Res_Backup_Edit", UnitId, std::move(Callback), TransId);
}

// Opens a new reservation for a unit of the current hotel whose Status_id is 0. The empty callback
// is allowed, as afterSave tests it before calling.
VW_CATALOGUE_FORM(TResEdit, [] {
    TUniMainModule& m = UniMainModule();
    const std::string unit =
        MainDLookup(m, "Units", "Unit_id", "(Hotel_ID = ?) and (Status_id = 0)", {m.CurrentHotelID}).toString();
    OpenResEdit(unit, {}, {});
});
