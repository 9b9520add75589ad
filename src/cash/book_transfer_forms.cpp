/*
 * Runs two screens over the transfers between a hotel's normal and insurance cash books: one
 * enters a new transfer for a bill, the other lists a day's transfers and cancels them. The entry
 * form edits one row of a data set, but its post goes through apply(), which hands the values to
 * SaveBookTransfer and copies the resulting numbers back into the row; afterPost() then tells the
 * caller and closes. The books, the bill and the callback must be set before LoadTransfer, because
 * the new row's defaults come from them. The list builds its rows in memory in LoadDay and reloads
 * them after a cancellation.
 */
#include "cash/book_transfer_forms.h"

#include <utility>
#include <vector>

#include "cash/cash_helpers.h"
#include "foundation/boxes.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "platform/web/catalogue.h"
#include "session/balance_texts.h"
#include "session/guarded_data.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

using cash::loggedIn;
using db::Currency;

// Both guards below refuse with this one pair of texts, English first and Arabic second.
constexpr const char* kNoTransferRightE = kNoPermissionText;
constexpr const char* kNoTransferRightA = kNoPermissionTextA;

// Adding a transfer needs the form's screen opened and added to.
void requireNewBookTransferRight() {
    TUniMainModule& m = UniMainModule();
    // The login test comes first, so permissions are asked only of a logged-in session. The right
    // to open the screen is not enough to save: the right to add is needed too.
    if (!loggedIn(&m) || !m.CheckPermission(kNewBookTransferScreen, kActionOpen) ||
        !m.CheckPermission(kNewBookTransferScreen, kActionAdd))
        throw web::UserError(kNoTransferRightE, kNoTransferRightA);
}

// DeleteCurrent calls this before it looks at the row or asks anything, so a user who may only
// view the list gets the refusal and not the confirmation question.
void requireBookTransferCancelRight() {
    TUniMainModule& m = UniMainModule();
    if (!loggedIn(&m) || !m.CheckPermission(kBookTransfersScreen, kActionOpen) ||
        !m.CheckPermission(kBookTransfersScreen, kActionDelete))
        throw web::UserError(kNoTransferRightE, kNoTransferRightA);
}

// Looks only at the bill's rows that are not checked out. An empty result means there is no tile
// to refresh, and afterPost() then leaves the board alone.
std::string openStayUnit(TUniMainModule& m, Currency bill) {
    return MainDLookup(m, "Bills_b", "Unit_id", "Hotel_id = ? AND Checked_out = 0 AND Bill_id = ?",
                       {m.CurrentHotelID, bill})
        .toString();
}

}  // namespace

// ---- The new transfer ------------------------------------------------------------------------------------

TNewCashTransferBetweenBooks::TNewCashTransferBetweenBooks() {
    using web::tr;
    setCaption(tr("  New Cash Transfer", "  سند تحويل ما بين الصناديق"));
    setSize(620, 400);
    setLayout(web::Layout::Column, 8, 10);
    lblTitle.setBold(true).setFontSize(15).setFontColor("var(--accent)");
    PHead.setLayout(web::Layout::Row, 10);
    xTransfer_id.setLabel(tr("Transfer no.", "رقم التحويل")).setReadOnly(true).setWidth(110);
    xBill_id.setLabel(tr("Invoice no.", "رقم الفاتورة")).setReadOnly(true).setWidth(110);
    lblDeleted.setFontColor("var(--danger)").setBold(true);
    PCust.setLayout(web::Layout::Row, 10);
    xCustName.setLabel(tr("Customer", "العميل")).setReadOnly(true).setFlex(2);
    xBill_dues.setLabel(tr("Invoice balance", "رصيد الفاتورة")).setReadOnly(true).setFlex(1);
    xBill_Ins_Dues.setLabel(tr("Insurance balance", "رصيد التأمين")).setReadOnly(true).setFlex(1);
    PDate.setLayout(web::Layout::Row, 8);
    // The hints of the two date buttons double as parameters: their click handlers pass the hint
    // to DateButtonClick, which reads the calendar from the digit before the bar. Changing this
    // text changes which calendar opens.
    btn_Transfer_date.setCaption(tr("Date", "التاريخ")).setHint("0|Transfer_date");
    btn_Transfer_dateH.setCaption(tr("Hijri date", "التاريخ الهجري")).setHint("1|Transfer_date");
    zTransferTime.setLabel(tr("Time", "الوقت"));
    PAmount.setLayout(web::Layout::Row, 10);
    xAmount.setLabel(tr("Amount", "المبلغ")).setMoney().setDecimals(2).setWidth(150);
    xRemarks.setLabel(tr("Remarks", "ملاحظات")).setMaxLength(100).setFlex(1);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnSave.setCaption(tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setWidth(90);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(90);
    SetupForm(*this);

    // Fills the row that LoadTransfer appends. The transfer and voucher numbers stay 0 because the
    // real ones are given only inside the save's transaction; apply() puts them into the row
    // afterwards.
    db.onNewRecord = [this](web::DataSet& ds) {
        TUniMainModule& m = UniMainModule();
        int date = 0, time = 0;
        GetServerDateAndTime(date, time);
        ds.setField("Hotel_id", m.CurrentHotelID);
        ds.setField("Transfer_id", 0);
        ds.setField("Transfer_date", date);
        // Derived from the same server date as the field above, so both calendars start on the
        // same day.
        ds.setField("Transfer_dateH", SwitchCalendarDate(date));
        ds.setField("Transfer_time", time);
        ds.setField("User_id", m.CurrentUserID());
        ds.setField("Book_ID_From", BookFrom);
        ds.setField("Book_ID_To", BookTo);
        ds.setField("Voucher_ID_From", 0);
        ds.setField("Voucher_ID_To", 0);
        ds.setField("Bill_id", BillId);
        // Needed here so that LoadTransfer can show the customer's name. The save does not rely on
        // it: it reads the customer from the bill again.
        ds.setField("Cust_id",
                    MainDLookup(m, "Bills_a", "Cust_id", "Hotel_id = ? AND Bill_id = ?", {m.CurrentHotelID, BillId}));
        ds.setField("Amount", ProposedTransferAmount(m, BillId, BookFrom));
        ds.setField("Remarks", BookTransferTitle(BookFrom, SessionIsRTL()));
        ds.setField("Deleted", false);
    };
    // The right is checked again at the moment of posting, not just when the form opens; a throw
    // here ends the post before apply() writes anything.
    db.beforePost = [](web::DataSet&) { requireNewBookTransferRight(); };
    db.onApply = [this](web::DataSet&, web::UpdateKind) { apply(); };
    db.afterPost = [this](web::DataSet&) { afterPost(); };
    db.afterCancel = [this](web::DataSet&) {
        if (showing()) close(web::mrCancel);
    };
    db.onStateChange = [this](web::DataSet&) { refreshLabels(); };
    bindEditButtons(db, {.edit = {&btnSave}, .cancel = {&btnCancel}});

    // Both buttons share one handler, and the captured pointer tells them apart through the
    // button's own hint.
    for (web::Button* b : {&btn_Transfer_date, &btn_Transfer_dateH})
        b->onClick = [this, b] { DateButtonClick(b->prop("hint").get<std::string>()); };
    btnSave.onClick = [this] { db.post(); };
    btnCancel.onClick = [this] { db.cancel(); };
    // Nothing written yet: a typed transfer is saved or dropped as the user answers.
    btnClose.onClick = [this] { closeByUser(web::mrCancel); };
}

// The order matters: the data set is opened and the edits are bound, then the row is appended, and
// only then are the captions filled, since the customer's name is looked up from the Cust_id that
// the new row's defaults supply. A session that is no longer logged in just closes the form.
void TNewCashTransferBetweenBooks::LoadTransfer() {
    TUniMainModule& m = UniMainModule();
    if (!loggedIn(&m)) {
        close(web::mrCancel);
        return;
    }
    try {
        // Transfer numbers start at 1: the form only ever holds its new row.
        OpenMainDataSet(m, db, kNewBookTransferScreen,
                        "SELECT * FROM CashTransferBetweenBooks WHERE Hotel_id = ? AND Transfer_id = 0",
                        {m.CurrentHotelID}, false);
        xTransfer_id.bind(db, "Transfer_id");
        zTransferTime.bind(db, "Transfer_time");
        xAmount.bind(db, "Amount");
        xRemarks.bind(db, "Remarks");
        // Without an open data set there is no row to append, so the form stays as it is.
        if (!db.active()) return;
        db.append();
        const bool arabic = SessionIsRTL();
        lblTitle.setCaption(BookTransferTitle(BookFrom, arabic)).setHint(BookTransferTitle(BookFrom, true));
        xBill_id.setText(BillId.toString());
        xCustName.setText(MainDLookup(m, "Customers", "Cust_name", "Hotel_id = ? AND Cust_id = ?",
                                      {m.CurrentHotelID, db.field("Cust_id")})
                              .toString());
        // The balances are looked up only for a real invoice number; with 0 both boxes stay blank.
        const bool bill = BillId > Currency();
        xBill_dues.setText(bill ? BillBalanceText(m, BillId) : std::string());
        xBill_Ins_Dues.setText(bill ? InsuranceBalanceText(m, BillId) : std::string());
        refreshLabels();
    } catch (const web::UserError&) {
        // Messages meant for the user travel on unchanged to the caller; other failures are shown
        // here and the form stays open.
        throw;
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

// The date and deleted captions are plain labels, not bound to the data set, so whatever changes
// those fields has to call this. The guard is needed because a state change can also arrive while
// there is no row to read.
void TNewCashTransferBetweenBooks::refreshLabels() {
    if (!db.active() || db.isEmpty()) return;
    const bool arabic = SessionIsRTL();
    lblTransfer_date.setCaption(DateIntToDashText(FieldAsIntSafe(db.field("Transfer_date")), arabic));
    lblTransfer_dateH.setCaption(DateIntToDashText(FieldAsIntSafe(db.field("Transfer_dateH")), arabic));
    lblDeleted.setCaption(FieldAsBoolSafe(db.field("Deleted")) ? web::tr("This record is deleted", "هذا السجل ملغي")
                                                               : std::string());
}

// The prefix only chooses the calendar shown first: "1|Transfer_date" opens the Hijri one, any
// other hint the Gregorian. Either way the picker hands back both dates, and both are stored
// together so they cannot name different days.
void TNewCashTransferBetweenBooks::DateButtonClick(const std::string& hint) {
    const bool hijri = hint.starts_with("1|");
    PickDatePair(
        [this](int gregorian, int hijriDate) {
            // The answer comes through a callback, by which time the form may be closed or its
            // data set shut.
            if (!FormAlive(this) || !db.active()) return;
            if (!db.editing()) db.edit();
            db.setField("Transfer_date", gregorian);
            db.setField("Transfer_dateH", hijriDate);
            refreshLabels();
        },
        hijri);
}

// Only the dates, time, amount and remarks are taken from the row. Hotel and user come from the
// session, bill and source book from the form, so an edited row cannot redirect the transfer.
void TNewCashTransferBetweenBooks::apply() {
    TUniMainModule& m = UniMainModule();
    TBookTransfer t;
    t.Hotel_id = m.CurrentHotelID;
    t.Transfer_date = FieldAsIntSafe(db.field("Transfer_date"));
    t.Transfer_dateH = FieldAsIntSafe(db.field("Transfer_dateH"));
    t.Transfer_time = FieldAsIntSafe(db.field("Transfer_time"));
    t.Bill_id = BillId;
    t.User_id = m.CurrentUserID();
    t.Book_ID_From = BookFrom;
    t.Amount = FieldAsCurrSafe(db.field("Amount"));
    t.Remarks = FieldAsTextSafe2(db.field("Remarks"));
    // When this throws, the lines below do not run: the row keeps its zero numbers, saved_ stays
    // false and the user can correct the values and save again.
    SaveBookTransfer(m, t);
    db.setField("Transfer_id", t.Transfer_id);
    db.setField("Cust_id", t.Cust_id);
    db.setField("Book_ID_To", t.Book_ID_To);
    db.setField("Voucher_ID_From", t.Voucher_ID_From);
    db.setField("Voucher_ID_To", t.Voucher_ID_To);
    // Tells afterPost() that a transfer was really written by this post.
    saved_ = true;
}

// Taking the flag also clears it, so one save leads to one callback at most.
void TNewCashTransferBetweenBooks::afterPost() {
    if (!std::exchange(saved_, false)) return;
    refreshLabels();
    // Called before the tile refresh and the closing, while the row still holds the new number.
    if (OnPosted) OnPosted(db.field("Transfer_id"));
    try {
        const std::string unit = openStayUnit(UniMainModule(), BillId);
        if (!unit.empty()) BoardUpdateUnit(unit);
    } catch (const std::exception&) {
        // The transfer is saved; the tile follows with the board's next refresh.
    }
    if (showing()) close(web::mrOk);
}

// Login and right are checked silently: without them nothing opens. A bill number of zero or less
// is an error of the caller and is reported.
void OpenNewCashTransferBetweenBooks(int BookFrom, int BookTo, TTransferPostedMethod OnPosted, Currency BillId) {
    TUniMainModule* m = TryUniMainModule();
    if (!loggedIn(m) || !m->CheckPermission(kNewBookTransferScreen, kActionOpen)) return;
    if (BillId <= Currency()) throw web::UserError("Invoice number must be specified.", "يجب تحديد رقم عقد الإيجار.");
    auto& f = web::create<TNewCashTransferBetweenBooks>();
    f.bindScreen(kNewBookTransferScreen);
    f.BookFrom = BookFrom;
    // The target is always the other book; the save writes it so whatever is passed.
    f.BookTo = BookTo;
    f.BillId = BillId;
    f.OnPosted = std::move(OnPosted);
    // The form is shown first because LoadTransfer may close it again. All the state above must
    // already be set, as appending the row reads it.
    f.show();
    f.LoadTransfer();
}

// The catalogue has no invoice to pass, so it takes the highest bill number not yet checked out
// and moves from the normal to the insurance book, with an empty callback.
VW_CATALOGUE_FORM(TNewCashTransferBetweenBooks, [] {
    TUniMainModule& m = UniMainModule();
    OpenNewCashTransferBetweenBooks(
        kBookNormal, kBookInsurance, {},
        MainDMax(m, "Bills_a", "Bill_id", "Hotel_id = ? AND Checked_out = 0", {m.CurrentHotelID}).toCurrency());
});

// ---- The list of one day's transfers ------------------------------------------------------------------------

TCashTransferBetweenBooks::TCashTransferBetweenBooks() {
    using web::tr;
    // Item 5 is the question DeleteCurrent asks before cancelling; the number there must match
    // this one.
    Fx = Tx60MsgHolder(
        "Fx", "Cash_TransferBetweenBooks",
        {{5, "Attempt to delete vouchers related to this transfer.", "سيتم إلغاء السندات المرتبطة بالتحويل"}});
    setCaption(tr(" Transfer Vouchers Between Books", " تحويلات مالية بين الصناديق"));
    setSize(980, 560);
    setLayout(web::Layout::Column, 8, 10);
    PTop.setLayout(web::Layout::Row, 8);
    btnPrior.setCaption(tr("Prior", "السابق")).setWidth(90);
    btnDate.setCaption(tr("Date", "التاريخ")).setWidth(90);
    btnNext.setCaption(tr("Next", "التالي")).setWidth(90);
    lblDate.setBold(true);
    G.setFlex(1);
    G.addColumn("Transfer_id", tr("No.", "الرقم"), 60).setFormat(web::fmt::number(0));
    // The names here must match the columns of LoadDay: Transferdate, FromBookName and ToBookName
    // are computed there, CustName comes from its join, the others from the transfers table.
    G.addColumn("Transferdate", tr("Date", "التاريخ"), 110);
    G.addColumn("Bill_id", tr("Bill No", "رقم الفاتورة"), 80).setFormat(web::fmt::number(0));
    G.addColumn("CustName", tr("Customer", "العميل"), 200);
    G.addColumn("FromBookName", tr("From Book", "من صندوق"), 90);
    G.addColumn("Voucher_ID_From", tr("Deposit ID", "رقم سند الصرف"), 90).setFormat(web::fmt::number(0));
    G.addColumn("ToBookName", tr("To Book", "إلى صندوق"), 90);
    G.addColumn("Voucher_ID_To", tr("Collect ID", "رقم سند القبض"), 90).setFormat(web::fmt::number(0));
    G.addColumn("Amount", tr("Amount", "المبلغ"), 100).setFormat(web::fmt::number(2));
    G.addColumn("Deleted", tr("Cancelled", "ملغى"), 70);
    SetGridCheckColumns(G, "Deleted");
    G.setDataSet(db);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    // Starts disabled because no row is loaded yet; rowChanged() decides from then on.
    btnDelete.setCaption(tr("Delete", "إلغاء")).setWidth(90).setEnabled(false);
    btnPrint.setCaption(tr("Print", "طباعة")).setWidth(90).setVisible(false);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(90);
    SetupForm(*this, {&Fx});

    db.afterScroll = [this](web::DataSet&) { rowChanged(); };
    btnPrior.onClick = [this] {
        // D holds yyyymmdd, so a day is stepped by the date helper and not by arithmetic: 20250301
        // - 1 would give 20250300, which is no date.
        D = IncDaysDateInt(D, -1);
        LoadDay();
    };
    btnNext.onClick = [this] {
        D = IncDaysDateInt(D, 1);
        LoadDay();
    };
    btnDate.onClick = [this] {
        PickDateFromCalendar(
            [this](TTUniFormCalendar& c, int result) {
                // A cancelled picker, an empty date or a form closed meanwhile leaves the shown
                // day as it was.
                if (result != web::mrOk || c.SelectedDate == 0 || !FormAlive(this)) return;
                D = c.SelectedDate;
                LoadDay();
            },
            false);
    };
    btnDelete.onClick = [this] { DeleteCurrent(); };
    btnClose.onClick = [this] { close(web::mrCancel); };
    // Back on top, the day shows what was moved between the books or cancelled meanwhile.
    onActivate = [this] {
        // D is 0 until the opener sets it, and there is no day to read before that.
        if (D > 0) ReadDayAgain();
    };
}

void TCashTransferBetweenBooks::LoadDay() {
    TUniMainModule& m = UniMainModule();
    lblDate.setCaption("  " + DateIntToLongTextApp(D, SessionIsRTL()) + "  - " +
                       DateIntToLongText(m, SwitchCalendarDate(D), false));
    // Both joins are LEFT joins, so a transfer stays listed even if its customer or bill row is
    // missing; such a bill counts as not checked out.
    std::optional<db::Recordset> rows = OpenMainRecordset(
        m,
        "SELECT T.*, C.Cust_name AS CustName, COALESCE(B.Checked_out, 0) AS BillCheckedOut "
        "FROM (CashTransferBetweenBooks T LEFT JOIN Customers C ON C.Hotel_id = T.Hotel_id AND C.Cust_id = T.Cust_id) "
        "LEFT JOIN Bills_a B ON B.Hotel_id = T.Hotel_id AND B.Bill_id = T.Bill_id "
        "WHERE T.Hotel_id = ? AND T.Transfer_date = ? ORDER BY T.Transfer_id",
        {m.CurrentHotelID, D});
    // With no result the old day's rows must not stay under the new date, so the data set is
    // closed and Delete is switched off.
    if (!rows) {
        db.close();
        rowChanged();
        return;
    }
    std::vector<db::ColumnInfo> columns = rows->columns();
    // These three are added in the same order in which the loop below appends their values to each
    // row. Changing one order without the other would put texts under the wrong headings.
    for (const char* name : {"Transferdate", "FromBookName", "ToBookName"})
        columns.push_back(
            {.name = name, .type = db::ColumnType::VarChar, .size = 20, .nullable = true, .defaultValue = {}});
    const auto date = static_cast<std::size_t>(rows->fieldIndex("Transfer_date"));
    const auto from = static_cast<std::size_t>(rows->fieldIndex("Book_ID_From"));
    const bool arabic = SessionIsRTL();
    const std::string normal = web::tr("Normal", "العادي"), insurance = web::tr("Insurance", "التأمين");
    std::vector<std::vector<db::Variant>> all = rows->rows();
    for (auto& row : all) {
        const int book = FieldAsIntSafe(row[from]);
        // The target's name is derived from the source book: a source of kBookInsurance reads
        // Insurance, then Normal. A source that is neither book leaves both cells blank.
        const bool known = book == kBookNormal || book == kBookInsurance;
        row.emplace_back(DateIntToDashText(FieldAsIntSafe(row[date]), arabic));
        row.emplace_back(known ? (book == kBookNormal ? normal : insurance) : std::string());
        row.emplace_back(known ? (book == kBookNormal ? insurance : normal) : std::string());
    }
    db.open(db::Recordset(std::move(columns), std::move(all)));
    db.first();
    // Called directly so that Delete is also settled for a day without transfers, which has no
    // current row to move to.
    rowChanged();
}

// Delete needs a current row that is not cancelled and whose bill is not checked out. This only
// steers the button from loaded data; CancelBookTransfer checks the same conditions again on the
// stored rows.
void TCashTransferBetweenBooks::rowChanged() {
    btnDelete.setEnabled(db.active() && !db.isEmpty() && !FieldAsBoolSafe(db.field("Deleted")) &&
                         !FieldAsBoolSafe(db.field("BillCheckedOut")));
}

void TCashTransferBetweenBooks::DeleteCurrent() {
    requireBookTransferCancelRight();
    if (!db.active() || db.isEmpty()) return;
    // Taken before the question, so the answer applies to the transfer that was current when it
    // was asked.
    const int id = FieldAsIntSafe(db.field("Transfer_id"));
    if (!Sure(Fx.GetItem(5), false)) return;
    const std::string unit = CancelBookTransfer(UniMainModule(), id);
    if (!unit.empty()) BoardUpdateUnit(unit);
    ReadDayAgain();
}

// The number is kept before LoadDay replaces the rows, since the position is lost with them. If
// the day was empty, the list simply starts at its first row.
void TCashTransferBetweenBooks::ReadDayAgain() {
    const bool any = db.active() && !db.isEmpty();
    const db::Variant id = any ? db.field("Transfer_id") : db::Variant();
    LoadDay();
    if (any && db.active()) db.locate("Transfer_id", id);
    rowChanged();
}

void OpenCashTransferBetweenBooks() {
    TUniMainModule* m = TryUniMainModule();
    if (!loggedIn(m) || !m->CheckPermission(kBookTransfersScreen, kActionOpen)) return;
    auto& f = web::create<TCashTransferBetweenBooks>();
    f.bindScreen(kBookTransfersScreen);
    int time = 0;
    // Writes the server's date straight into D, so the list opens on today; the time is not used.
    // D must be set before show(), as activating the form reloads the day when D is above 0.
    GetServerDateAndTime(f.D, time);
    f.show();
    f.LoadDay();
}

VW_CATALOGUE_FORM(TCashTransferBetweenBooks, [] { OpenCashTransferBetweenBooks(); });
