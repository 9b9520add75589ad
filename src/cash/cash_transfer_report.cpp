/*
 * Collects the criteria of the cash transfer reports, two users and a period, and starts the
 * printing. The dates are kept as Gregorian numbers in from_ and to_; each change goes through
 * SetDates, which normalises them and redraws the four labels. Print checks the rights, reads the
 * two combos and passes everything on as one request. The two derived forms differ in book,
 * layout, caption and the screen whose rights apply.
 */
#include "cash/cash_transfer_report.h"

#include <cstdlib>
#include <string>

#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "platform/web/catalogue.h"
#include "reports/cash_transfer_prints.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"

namespace {

constexpr const char* kRep456Screen = "Rep_456";
// The insurance report has no screen of its own: it is reached from the insurance transfer list.
constexpr const char* kRep457Screen = "Cash_Insurance_Transfer";

[[noreturn]] void noRight() {
    throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

// Either calendar may supply a date. A Hijri one is converted and a Gregorian one passes
// unchanged, so running a stored date through here again does no harm.
int gregorian(int date) {
    return IsHijriDate(date) ? SwitchCalendarDate(date) : date;
}

}  // namespace

TCashTransferReportForm::TCashTransferReportForm(const TCashTransferBook& book, const char* layout)
    : book_(book), layout_(layout) {
    using web::tr;
    setSize(560, 330);
    setLayout(web::Layout::Column, 8, 10);
    FormCap.setLayout(web::Layout::Row, 6, 4);
    lblCap.setBold(true).setFontSize(15).setFlex(1);
    PUsers.setLayout(web::Layout::Row, 10);
    cbFromUser.setLabel(tr("From user", "من المستخدم")).setFlex(1);
    cbToUser.setLabel(tr("To user", "إلى المستخدم")).setFlex(1);
    for (web::Panel* p : {&PFrom, &PTo}) p->setLayout(web::Layout::Row, 8);
    btnFromDate.setCaption(tr("From date", "من تاريخ"));
    btnToDate.setCaption(tr("To date", "حتى تاريخ"));
    for (web::Button* b : {&btnFromDate, &btnToDate}) b->setIcon("▦").setWidth(110);
    for (web::Button* b : {&btnFromDateH, &btnToDateH}) b->setCaption(tr("H", "هـ")).setIcon("☾").setWidth(60);
    for (web::Label* l : {&lblFromDate, &lblFromDateH, &lblToDate, &lblToDateH}) l->setWidth(96);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(90);
    btnDesign.setCaption(tr("Design", "تصميم")).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true).setWidth(90);

    btnFromDate.onClick = [this] { pick(false, false); };
    btnFromDateH.onClick = [this] { pick(false, true); };
    btnToDate.onClick = [this] { pick(true, false); };
    btnToDateH.onClick = [this] { pick(true, true); };
    btnOk.onClick = [this] { Print(false); };
    btnDesign.onClick = [this] { Print(true); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
}

// Both ends of the period start as today, so a report of the current day needs only the two users.
void TCashTransferReportForm::LoadCriteria() {
    TUniMainModule& m = UniMainModule();
    for (web::ComboBox* c : {&cbFromUser, &cbToUser})
        FillComboFromSqlLang(*c,
                             "SELECT User_id, User_name FROM secUsers WHERE Hotel_id = ? AND User_id > 0 "
                             "ORDER BY User_id",
                             "User_id", "User_name", "User_name", false, {m.CurrentHotelID});
    int today = 0, time = 0;
    GetServerDateAndTime(today, time);
    SetDates(today, today);
}

// Zero stands for no date: the label is then blank and Print refuses it.
void TCashTransferReportForm::SetDates(int from, int to) {
    from_ = from > 0 ? gregorian(from) : 0;
    to_ = to > 0 ? gregorian(to) : 0;
    showDates();
}

void TCashTransferReportForm::showDates() {
    const bool arabic = SessionIsRTL();
    auto text = [arabic](int date) { return date > 0 ? DateIntToDashText(date, arabic) : std::string(); };
    lblFromDate.setCaption(text(from_));
    // The Hijri labels are worked out from the stored Gregorian dates, so the two can't drift
    // apart. The test for zero comes first because there is no day to convert.
    lblFromDateH.setCaption(text(from_ > 0 ? SwitchCalendarDate(from_) : 0));
    lblToDate.setCaption(text(to_));
    lblToDateH.setCaption(text(to_ > 0 ? SwitchCalendarDate(to_) : 0));
}

// The first argument tells which end of the period is being set, the second which calendar opens.
void TCashTransferReportForm::pick(bool to, bool hijri) {
    PickDateFromCalendar(
        [this, to](TTUniFormCalendar& c, int result) {
            if (result != web::mrOk || c.SelectedDate <= 0 || !FormAlive(this)) return;
            // The end that was not picked is passed back as it stands. With 20240501 to 20240531
            // shown, choosing 20240615 for the end calls SetDates(20240501, 20240615).
            SetDates(to ? from_ : c.SelectedDate, to ? c.SelectedDate : to_);
        },
        hijri);
}

// Printing needs the open right, and opening the design needs the edit right as well. The form is
// not closed here, so the same criteria can be changed and printed again.
void TCashTransferReportForm::Print(bool design) {
    TUniMainModule& m = UniMainModule();
    if (!m.LoggedIn || m.CurrentUserID() == 0 || !TransferReportRight(kActionOpen)) noRight();
    if (design && !TransferReportRight(kActionEdit)) noRight();
    TTransferReportRequest r;
    r.Table = book_.Table;
    r.Layout = layout_;
    // atoi gives 0 for an empty or non-numeric code, so a combo without a choice is caught by the
    // test that follows. Both users are required; there is no setting for all users.
    r.UserFrom = std::atoi(ComboSelectedCode(cbFromUser).c_str());
    r.UserTo = std::atoi(ComboSelectedCode(cbToUser).c_str());
    if (r.UserFrom <= 0 || r.UserTo <= 0) throw web::UserError("Incorrect user name.", "اسم المستخدم غير صحيح");
    if (from_ <= 0 || to_ <= 0) throw web::UserError("Incorrect date.", "التاريخ غير صحيح");
    r.DateFrom = from_;
    r.DateTo = to_;
    PrintCashTransferReport(r, design);
}

// The layout name does not follow the class number: this form prints with "457", and TRep457 with
// "459".
TRep456::TRep456() : TCashTransferReportForm(kCashTransferBook, "457") {
    setCaption(web::tr("  Transfer Vouchers ", "  تقرير التحويلات المالية"));
    lblCap.setCaption(web::tr("Transfer vouchers within a period", "   تقرير التحويلات المالية خلال فترة"));
    SetupForm(*this);
}

bool TRep456::TransferReportRight(const char* action) const {
    return UniMainModule().CheckPermission(kRep456Screen, action);
}

TRep457::TRep457() : TCashTransferReportForm(kCashInsuranceTransferBook, "459") {
    setCaption(web::tr("  Transfer Insurance Vouchers ", "  تقرير التحويلات المالية للتأمين"));
    lblCap.setCaption(
        web::tr("Insurance transfer vouchers within a period", "   تقرير التحويلات المالية للتأمين خلال فترة"));
    SetupForm(*this);
}

// As the screen is that of the insurance transfer list, the edit right on that list is what allows
// a user to change this report's design.
bool TRep457::TransferReportRight(const char* action) const {
    return UniMainModule().CheckPermission(kRep457Screen, action);
}

// A session without a user is ignored silently, but a user without the right gets an error
// message, unlike the openers of the list and the new-transfer form, which just return.
void OpenRep456() {
    if (!SessionHasUser()) return;
    if (!UniMainModule().CheckPermission(kRep456Screen, kActionOpen)) noRight();
    auto& f = web::create<TRep456>();
    f.bindScreen(kRep456Screen);
    f.LoadCriteria();
    f.showModal();
}

void OpenRep457() {
    if (!SessionHasUser()) return;
    if (!UniMainModule().CheckPermission(kRep457Screen, kActionOpen)) noRight();
    auto& f = web::create<TRep457>();
    f.bindScreen(kRep457Screen);
    f.LoadCriteria();
    f.showModal();
}

// The catalogue uses the normal openers, so the same checks apply there.
VW_CATALOGUE_FORM(TRep456, [] { OpenRep456(); });
VW_CATALOGUE_FORM(TRep457, [] { OpenRep457(); });
