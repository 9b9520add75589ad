/*
 * Shows the transfers of one day for one cash book and lets the user step through days, add, print
 * and cancel. LoadDay is the centre: the day buttons, the calendar, a finished new transfer and a
 * cancellation all end in it, and it sets date_, the caption and the rows together. The other
 * methods then put the cursor back on a row and let rowChanged decide whether Delete is available.
 * The derived classes supply the book, the screen right, the form that New opens and the report.
 */
#include "cash/cash_transfer_list.h"

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"

namespace {

constexpr const char* kCashTransferScreen = "Cash_Transfer";
constexpr const char* kCashInsuranceTransferScreen = "Cash_Insurance_Transfer";

int today() {
    int date = 0, time = 0;
    GetServerDateAndTime(date, time);
    return date;
}

}  // namespace

TCashTransferList::TCashTransferList(const TCashTransferBook& book) : book_(book) {
    using web::tr;
    setSize(900, 560);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 10, 4);
    lblCap.setBold(true).setFontSize(16).setFlex(1);
    SelectedUser.setBold(true);
    PDay.setLayout(web::Layout::Row, 8);
    btnPrior.setCaption(tr("Prior", "السابق")).setIcon("◀");
    btnDate.setCaption(tr("Date", "التاريخ")).setIcon("▦");
    btnNext.setCaption(tr("Next", "التالي")).setIcon("▶");
    lblDate.setBold(true).setFlex(1);
    G.setFlex(1);
    G.addColumn("Transfer_id", tr("No.", "الرقم"), 70).setFormat(web::fmt::number(0));
    G.addColumn("Transfer_date", tr("Date", "التاريخ"), 100).setFormat(web::fmt::date());
    G.addColumn("UserNameFrom", tr("From User ", "من المستخدم"), 160);
    G.addColumn("Voucher_ID_From", tr("Draw ID", "رقم سند السحب"), 90).setFormat(web::fmt::number(0));
    G.addColumn("UserNameTo", tr("To User", "إلى المستخدم"), 160);
    G.addColumn("Voucher_ID_To", tr("Deposit ID", "رقم سند الإيداع"), 90).setFormat(web::fmt::number(0));
    G.addColumn("Amount", tr("Amount", "المبلغ"), 110).setFormat(web::fmt::number(2));
    // The list holds cancelled transfers too; the mark tells them apart.
    G.addColumn("Deleted", tr("Cancelled", "ملغي"), 70);
    SetGridCheckColumns(G, "Deleted");
    G.setDataSet(db);
    PButtons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnNew.setCaption(tr("New", "جديد")).setIcon("+").setWidth(100);
    btnPrint.setCaption(tr("Print", "طباعة")).setIcon("🖶").setWidth(100);
    btnDelete.setCaption(tr("Delete", "إلغاء")).setIcon("✕").setWidth(100);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(100);

    db.afterScroll = [this](web::DataSet&) { rowChanged(); };
    // Stepping must go through the date function, since date_ is a yyyymmdd number: for 20240301,
    // subtracting 1 would give 20240300, which is no day, while the day before is 20240229.
    btnPrior.onClick = [this] { LoadDay(IncDaysDateInt(date_, -1)); };
    btnNext.onClick = [this] { LoadDay(IncDaysDateInt(date_, 1)); };
    btnDate.onClick = [this] {
        PickDateFromCalendar(
            [this](TTUniFormCalendar& c, int result) {
                // The shown day stays as it is unless the calendar was confirmed with a real date
                // and this list still exists when the answer arrives.
                if (result == web::mrOk && c.SelectedDate > 0 && FormAlive(this)) LoadDay(c.SelectedDate);
            },
            false);
    };
    btnNew.onClick = [this] {
        requireListRight(kActionOpen);
        OpenNewTransfer();
    };
    btnPrint.onClick = [this] {
        requireListRight(kActionOpen);
        OpenTransferReport();
    };
    btnDelete.onClick = [this] { DeleteClick(); };
    btnClose.onClick = [this] { close(web::mrOk); };
    // Back on top, the day shows what other cashiers transferred or cancelled meanwhile.
    onActivate = [this] {
        if (date_ > 0) ReadDayAgain();
    };
}

// Returns only when the user holds the open right as well as the asked one, so Delete needs both.
// Otherwise it throws, which stops the click handler before it does anything.
void TCashTransferList::requireListRight(const char* action) const {
    TUniMainModule& m = UniMainModule();
    if (!m.LoggedIn || m.CurrentUserID() == 0 || !TransferListRight(kActionOpen) || !TransferListRight(action))
        throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

std::string TCashTransferList::DateCaption(int date) const {
    const bool arabic = SessionIsRTL();
    return "  " + DateIntToLongTextApp(date, arabic) + "  - " +
           DateIntToLongText(SwitchCalendarDate(date), false, arabic);
}

// Zero or a negative date means today by the server's clock, which is how the openers ask for the
// first day.
void TCashTransferList::LoadDay(int date) {
    TUniMainModule& m = UniMainModule();
    date_ = date > 0 ? date : today();
    SelectedUser.setCaption(m.CurrentUserName());
    lblDate.setCaption(DateCaption(date_));
    // A table name cannot be a query parameter, so it is joined into the text; it comes from the
    // book, while the hotel and the day are passed as parameters. The left joins keep a transfer
    // in the list when one of its users is no longer found, with that name empty. They match the
    // hotel too, so a user id is looked up only within its own hotel.
    const std::string table = book_.Table;
    OpenMainDataSet(m, db, table,
                    "SELECT T.*, F.User_name AS UserNameFrom, R.User_name AS UserNameTo FROM " + table +
                        " T LEFT JOIN secUsers F ON F.Hotel_id = T.Hotel_id AND F.User_id = T.User_ID_From "
                        "LEFT JOIN secUsers R ON R.Hotel_id = T.Hotel_id AND R.User_id = T.User_ID_To "
                        "WHERE T.Hotel_id = ? AND T.Transfer_date = ? ORDER BY T.Transfer_id",
                    {m.CurrentHotelID, date_});
    // Called directly so that Delete is also set correctly for a day without transfers, where
    // there is no row to scroll to.
    rowChanged();
}

void TCashTransferList::rowChanged() {
    const bool live = db.active() && !db.isEmpty() && !FieldAsBoolSafe(db.field("Deleted"));
    btnDelete.setEnabled(live);
}

// The id must be read before LoadDay replaces the rows. A transfer cancelled meanwhile is still
// listed, so the cursor finds it again, and rowChanged then disables Delete for it.
void TCashTransferList::ReadDayAgain() {
    const bool any = db.active() && !db.isEmpty();
    const db::Variant id = any ? db.field("Transfer_id") : db::Variant();
    LoadDay(date_);
    if (any && db.active()) db.locate("Transfer_id", id);
    rowChanged();
}

// The day is looked up because the new-transfer form lets the user choose another date. With
// 20240510 shown and a transfer saved for 20240508, the list moves to 20240508. If no date is
// found, the shown day is read again.
void TCashTransferList::Notify(const db::Variant& transferId) {
    TUniMainModule& m = UniMainModule();
    const int date = FieldAsIntSafe(MainDLookup(m, book_.Table, "Transfer_date", "Hotel_id = ? AND Transfer_id = ?",
                                                {m.CurrentHotelID, transferId}));
    LoadDay(date > 0 ? date : date_);
    if (db.active()) db.locate("Transfer_id", transferId);
    rowChanged();
}

// The right is checked at the click, whatever state the button is in. If CancelCashTransfer
// throws, the day is not read again and the list stays as it was.
void TCashTransferList::DeleteClick() {
    requireListRight(kActionDelete);
    if (!db.active() || db.isEmpty()) return;
    const db::Variant id = db.field("Transfer_id");
    CancelCashTransfer(UniMainModule(), book_, FieldAsIntSafe(id));
    ReadDayAgain();
}

TCashTransfer::TCashTransfer() : TCashTransferList(kCashTransferBook) {
    setCaption(web::tr(" Transfer Vouchers", " تحويلات مالية"));
    lblCap.setCaption(web::tr("Transfer Vouchers", "تحويلات مالية"));
    SetupForm(*this);
}

bool TCashTransfer::TransferListRight(const char* action) const {
    return UniMainModule().CheckPermission(kCashTransferScreen, action);
}

void TCashTransfer::OpenNewTransfer() {
    // The new-transfer form may report after this list has been closed, so the list is tested
    // before Notify uses it.
    OpenNewCashTransfer([this](const db::Variant& id) {
        if (FormAlive(this)) Notify(id);
    });
}

TCashInsuranceTransfer::TCashInsuranceTransfer() : TCashTransferList(kCashInsuranceTransferBook) {
    setCaption(web::tr(" Transfer Insurance Vouchers", " تحويلات مالية تأمين"));
    lblCap.setCaption(web::tr("Transfer Insurance Vouchers", "تحويلات مالية تأمين"));
    SetupForm(*this);
}

bool TCashInsuranceTransfer::TransferListRight(const char* action) const {
    return UniMainModule().CheckPermission(kCashInsuranceTransferScreen, action);
}

void TCashInsuranceTransfer::OpenNewTransfer() {
    OpenNewCashInsuranceTransfer([this](const db::Variant& id) {
        if (FormAlive(this)) Notify(id);
    });
}

// The insurance list shows the Gregorian day alone, without the Hijri half that the base class
// adds.
std::string TCashInsuranceTransfer::DateCaption(int date) const {
    return "  " + DateIntToLongTextApp(date, SessionIsRTL());
}

void OpenCashTransfer() {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kCashTransferScreen, kActionOpen)) return;
    auto& f = web::create<TCashTransfer>();
    f.bindScreen(kCashTransferScreen);
    // The day is loaded before the form is shown, so date_ is already set when onActivate first
    // runs.
    f.LoadDay(0);
    f.show();
}

void OpenCashInsuranceTransfer() {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kCashInsuranceTransferScreen, kActionOpen)) return;
    auto& f = web::create<TCashInsuranceTransfer>();
    f.bindScreen(kCashInsuranceTransferScreen);
    f.LoadDay(0);
    f.show();
}
