/*
 * Records a transfer of cash between two users' boxes, for the normal or the insurance book. An
 * opener checks the screen right, showNew creates the form and LoadTransfer gives it one appended
 * row to fill in. Save posts that row: beforePost checks the rights again, apply passes the values
 * to SaveCashTransfer, and afterPost reports the new id and closes. The base class does all of
 * this against the book it was given, while the two derived classes supply the book, the caption
 * and the screen whose rights count.
 */
#include "cash/cash_transfer_form.h"

#include <utility>

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"

namespace {

constexpr const char* kNewCashTransferScreen = "New_Cash_Transfer";
constexpr const char* kNewCashInsuranceTransferScreen = "New_Cash_Insurance_Transfer";

// The hotel's users (not their groups: a group has no cash book to hold the money), by id.
std::vector<std::pair<db::Variant, std::string>> hotelUsers(TUniMainModule& m) {
    std::vector<std::pair<db::Variant, std::string>> items;
    std::optional<db::Recordset> rs = OpenMainRecordset(
        m,
        "SELECT User_id, User_name FROM secUsers WHERE Hotel_id = ? AND User_id > 0 AND Parent_ID > 0 ORDER BY "
        "User_id",
        {m.CurrentHotelID});
    // When no recordset comes back the list stays empty, and the form opens with no users to
    // choose from.
    if (!rs) return items;
    for (const auto& row : rs->rows()) items.emplace_back(row.at(0), FieldAsTextSafe2(row.at(1)));
    return items;
}

// The caller's method must be in place before the form can be used, since afterPost calls it. When
// LoadTransfer returns false it has already closed the form, so show must not follow.
template <class Form>
void showNew(const char* screenKey, TTransferPostedMethod OnPosted) {
    auto& f = web::create<Form>();
    f.bindScreen(screenKey);
    f.OnPosted = std::move(OnPosted);
    if (f.LoadTransfer()) f.show();
}

}  // namespace

TCashTransferForm::TCashTransferForm(const TCashTransferBook& book) : book_(book) {
    using web::tr;
    setSize(620, 500);
    setLayout(web::Layout::Column, 8, 10);
    PHead.setLayout(web::Layout::Row, 10);
    xTransfer_id.setLabel(tr("Transfer no.", "رقم التحويل")).setReadOnly(true).setWidth(110);
    PDate.setLayout(web::Layout::Row, 8);
    btn_Transfer_date.setCaption(tr("Date", "التاريخ")).setHint("0|Transfer_date").setIcon("▦");
    btn_Transfer_dateH.setCaption(tr("Hijri date", "التاريخ الهجري")).setHint("1|Transfer_date").setIcon("☾");
    for (web::Label* l : {&lblTransfer_date, &lblTransfer_dateH}) l->setWidth(90);
    zTransferTime.setLabel(tr("Time", "الوقت"));
    PFrom.setLayout(web::Layout::Row, 10);
    PTo.setLayout(web::Layout::Row, 10);
    xUser_ID_From.setLabel(tr("From user", "من المستخدم")).setFlex(2);
    xUser_ID_To.setLabel(tr("To user", "إلى المستخدم")).setFlex(2);
    for (web::Edit* e : {&xCashFrom, &xCashTo})
        e->setLabel(tr("Cash in box", "رصيد الصندوق")).setReadOnly(true).setFlex(1);
    xAmount.setLabel(tr("Amount", "المبلغ")).setMoney().setDecimals(2).setWidth(160);
    xRemarks.setLabel(tr("Remarks", "ملاحظات")).setMaxLength(100);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnSave.setCaption(tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setWidth(90);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(90);

    // Both dates and the time come from one reading of the server clock, so the Gregorian and
    // Hijri fields start as the same day. The transfer and voucher ids stay 0 until apply writes
    // back the real ones.
    db.onNewRecord = [](web::DataSet& ds) {
        TUniMainModule& m = UniMainModule();
        int date = 0, time = 0;
        GetServerDateAndTime(date, time);
        ds.setField("Hotel_id", m.CurrentHotelID);
        ds.setField("Transfer_id", 0);
        ds.setField("Transfer_date", date);
        ds.setField("Transfer_dateH", SwitchCalendarDate(date));
        ds.setField("Transfer_time", time);
        ds.setField("User_id", m.CurrentUserID());
        ds.setField("User_ID_From", 0);
        ds.setField("User_ID_To", 0);
        ds.setField("Amount", db::Currency());
        ds.setField("Voucher_ID_From", 0);
        ds.setField("Voucher_ID_To", 0);
        ds.setField("Deleted", false);
    };
    // The opener tested only the open right, and that may have been a while ago. Saving needs both
    // open and add, and throwing here ends the post before apply is reached.
    db.beforePost = [this](web::DataSet&) {
        TUniMainModule& m = UniMainModule();
        if (!m.LoggedIn || m.CurrentUserID() == 0 || !NewTransferRight(kActionOpen) || !NewTransferRight(kActionAdd))
            throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
    };
    // The update kind is ignored: the row is saved through SaveCashTransfer, whichever kind the
    // data set reports.
    db.onApply = [this](web::DataSet&, web::UpdateKind) { apply(); };
    db.afterPost = [this](web::DataSet&) {
        // The flag is read and cleared in one step, so the form reports and closes once for each
        // successful apply. After a post in which apply did not run to its end, the form stays
        // open.
        if (!std::exchange(saved_, false)) return;
        // The id is copied before the callback runs, and the callback runs before the form closes,
        // so the list has already moved to the new transfer by then.
        const db::Variant id = db.field("Transfer_id");
        if (OnPosted) OnPosted(id);
        close(web::mrOk);
    };
    db.afterCancel = [this](web::DataSet&) { close(web::mrCancel); };
    // These three fields decide the two cash figures. The amount is not among them, because the
    // boxes show what they hold before this transfer.
    db.onFieldChange = [this](web::DataSet&, std::string_view field) {
        // Column names come in the engine's letter case.
        if (SameText(field, "User_ID_From") || SameText(field, "User_ID_To") || SameText(field, "Transfer_date"))
            RefreshCash();
    };
    db.onStateChange = [this](web::DataSet&) { RefreshDateLabels(); };
    bindEditButtons(db, {.edit = {&btnSave}, .cancel = {&btnCancel}});
    ReportChangesAtOnce({&xUser_ID_From, &xUser_ID_To});

    btn_Transfer_date.onClick = [this] { DateButtonClick(false); };
    btn_Transfer_dateH.onClick = [this] { DateButtonClick(true); };
    btnSave.onClick = [this] { db.post(); };
    btnCancel.onClick = [this] { db.cancel(); };
    btnClose.onClick = [this] { closeByUser(web::mrCancel); };
}

// The user lists are filled before the combos are bound to the row. If the data set does not open,
// the result is still true and the form appears without a row; RefreshCash and DateButtonClick's
// callback then do nothing, as they test for an active data set.
bool TCashTransferForm::LoadTransfer() {
    TUniMainModule& m = UniMainModule();
    if (m.CurrentUserID() == 0) {
        close(web::mrCancel);
        return false;
    }
    const std::vector<std::pair<db::Variant, std::string>> users = hotelUsers(m);
    xUser_ID_From.setItems(users);
    xUser_ID_To.setItems(users);
    // The form only ever adds a transfer: the table's columns without its rows.
    OpenMainDataSet(m, db, book_.JournalTag,
                    std::string("SELECT * FROM ") + book_.Table + " WHERE Hotel_id = ? AND Transfer_id < 0",
                    {m.CurrentHotelID}, false);
    xTransfer_id.bind(db, "Transfer_id");
    zTransferTime.bind(db, "Transfer_time");
    xUser_ID_From.bind(db, "User_ID_From");
    xUser_ID_To.bind(db, "User_ID_To");
    xAmount.bind(db, "Amount");
    xRemarks.bind(db, "Remarks");
    if (db.active()) {
        db.append();
        // The cash and the dates are filled here for the default values, so that the first display
        // does not depend on which events the append raises.
        RefreshCash();
        RefreshDateLabels();
    }
    return true;
}

// For each side the user id on the row and the row's Gregorian date go to TransferBoxCash with the
// form's book. Until a user is chosen the id is 0, and the figure is the one returned for user 0.
void TCashTransferForm::RefreshCash() {
    if (!db.active() || db.isEmpty()) return;
    TUniMainModule& m = UniMainModule();
    const int date = FieldAsIntSafe(db.field("Transfer_date"));
    auto text = [&](const char* field) {
        return web::fmt::moneyText(TransferBoxCash(m, book_, FieldAsIntSafe(db.field(field)), date));
    };
    xCashFrom.setText(text("User_ID_From"));
    xCashTo.setText(text("User_ID_To"));
}

// Both labels show the stored fields and nothing is converted here, so code that changes one date
// must set its twin too.
void TCashTransferForm::RefreshDateLabels() {
    if (!db.active() || db.isEmpty()) return;
    const bool arabic = SessionIsRTL();
    lblTransfer_date.setCaption(DateIntToDashText(FieldAsIntSafe(db.field("Transfer_date")), arabic));
    lblTransfer_dateH.setCaption(DateIntToDashText(FieldAsIntSafe(db.field("Transfer_dateH")), arabic));
}

void TCashTransferForm::DateButtonClick(bool hijri) {
    PickDatePair(
        [this](int gregorian, int hijriDate) {
            // The calendar answers later, when this form may already be closed or its data set
            // inactive, so both are tested before the row is touched.
            if (!FormAlive(this) || !db.active()) return;
            // A field can be set only while the row is being edited, so a row that has left that
            // state is put back into it first.
            if (!db.editing()) db.edit();
            // The Hijri date goes first because writing Transfer_date sets off RefreshCash through
            // onFieldChange. By then the row already holds both halves of the new date.
            db.setField("Transfer_dateH", hijriDate);
            db.setField("Transfer_date", gregorian);
            RefreshDateLabels();
        },
        hijri);
}

// Runs inside the post. The values are copied into a plain row without a transfer id, because
// SaveCashTransfer fills in that id and the two voucher ids.
void TCashTransferForm::apply() {
    TCashTransferRow t;
    t.Transfer_date = FieldAsIntSafe(db.field("Transfer_date"));
    t.Transfer_dateH = FieldAsIntSafe(db.field("Transfer_dateH"));
    t.Transfer_time = FieldAsIntSafe(db.field("Transfer_time"));
    // The recording user is taken from the session at the moment of saving, not from the row,
    // where it was set when the form opened.
    t.User_id = UniMainModule().CurrentUserID();
    t.User_ID_From = FieldAsIntSafe(db.field("User_ID_From"));
    t.User_ID_To = FieldAsIntSafe(db.field("User_ID_To"));
    t.Amount = FieldAsCurrSafe(db.field("Amount"));
    t.Remarks = FieldAsTextSafe2(db.field("Remarks"));
    SaveCashTransfer(UniMainModule(), book_, t);
    // The ids go back to the row because afterPost reads Transfer_id from there. If
    // SaveCashTransfer throws, neither these lines nor the flag are reached, and the form stays
    // open with the entered values.
    db.setField("Transfer_id", t.Transfer_id);
    db.setField("Voucher_ID_From", t.Voucher_ID_From);
    db.setField("Voucher_ID_To", t.Voucher_ID_To);
    saved_ = true;
}

TNewCashTransfer::TNewCashTransfer() : TCashTransferForm(kCashTransferBook) {
    setCaption(web::tr("  New Cash Transfer", "  سند تحويل مالية"));
    SetupForm(*this);
}

// The base class asks this from beforePost for both open and add, so the right to save always
// belongs to the screen of the box being used.
bool TNewCashTransfer::NewTransferRight(const char* action) const {
    return UniMainModule().CheckPermission(kNewCashTransferScreen, action);
}

TNewCashInsuranceTransfer::TNewCashInsuranceTransfer() : TCashTransferForm(kCashInsuranceTransferBook) {
    setCaption(web::tr("  New Cash Insurance Transfer", "  سند تحويل مالية تأمين"));
    SetupForm(*this);
}

bool TNewCashInsuranceTransfer::NewTransferRight(const char* action) const {
    return UniMainModule().CheckPermission(kNewCashInsuranceTransferScreen, action);
}

// Without a user or the open right this returns silently and no form appears. The transfer list
// checks its own screen before calling, so a user needs rights on both screens to get here from
// the list.
void OpenNewCashTransfer(TTransferPostedMethod OnPosted) {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kNewCashTransferScreen, kActionOpen)) return;
    showNew<TNewCashTransfer>(kNewCashTransferScreen, std::move(OnPosted));
}

void OpenNewCashInsuranceTransfer(TTransferPostedMethod OnPosted) {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kNewCashInsuranceTransferScreen, kActionOpen)) return;
    showNew<TNewCashInsuranceTransfer>(kNewCashInsuranceTransferScreen, std::move(OnPosted));
}

// The catalogue passes an empty callback, which afterPost tests for before calling.
VW_CATALOGUE_FORM(TNewCashTransfer, [] { OpenNewCashTransfer({}); });
VW_CATALOGUE_FORM(TNewCashInsuranceTransfer, [] { OpenNewCashInsuranceTransfer({}); });
