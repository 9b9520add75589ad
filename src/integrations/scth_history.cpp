/*
 * Lists the logged SCTH sends of the current hotel, repeats a step of the row in view, and asks
 * for the parameters of a cancellation. Find turns the filter boxes into one bound query over
 * SCTH_Loger and hands the rows to the log view; each move to another row then decides which send
 * buttons show. The send handlers read their id from that current row, fill a TScthSendParams and
 * pass it through sendWithDone to SendToTourismPlatform. Day close takes its date from the
 * calendar instead of the row. The cancel dialog stands apart from the list and gives its answers
 * to the caller's callback.
 */
#include "integrations/scth_history.h"

#include <charconv>
#include <optional>
#include <utility>

#include "database/upgrade_checkpoints.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/tourism_sender.h"
#include "platform/db/dialect.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/master_data.h"
#include "shell/pickers.h"

namespace {

constexpr TLangText kBadBill{"Bill ID must be a number", "رقم الفاتورة يجب أن يكون رقماً"};
constexpr TLangText kBadBooking{"Res ID must be a number", "رقم الحجز يجب أن يكون رقماً"};

// A typed id filter: nothing for a blank text, else the whole number it holds. Anything else is
// refused before a statement runs, so the operator reads what is wrong rather than a database error.
std::optional<db::Currency> idFilter(std::string_view typed, const TLangText& bad) {
    const std::string text = Trim(typed);
    if (text.empty()) return std::nullopt;
    std::optional<db::Currency> id;
    // Only digits pass, so a sign, a decimal point or an inner space is refused: " 125 " is
    // trimmed and gives 125, while "-7" and "12 5" are refused. Text longer than 15 digits is
    // refused with the same message without being parsed.
    if (text.size() <= 15 && text.find_first_not_of("0123456789") == std::string::npos) id = db::Currency::parse(text);
    if (!id) RefuseWith(bad);
    return id;
}

// Gives 0 for empty text, for text that does not start with a number and for one too big for an
// int, so callers can take 0 as "nothing chosen". from_chars does not skip leading spaces, which
// is why text that may carry them is trimmed first.
int wholeNumber(std::string_view text) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() ? n : 0;
}

// The sender reports through its own form; the operator is told "done" only when closing it with OK.
void sendWithDone(TScthSendParams p) {
    // Hotel and callback are filled in here for every send, so the handlers leave both alone; a
    // callback set by a handler would be overwritten.
    p.HotelId = UniMainModule().CurrentHotelID;
    p.Callback = [](int result) {
        if (result == web::mrOk) web::showMessage(web::tr("done", "تم "));
    };
    SendToTourismPlatform(p);
}

// Comes first in each send handler and in DayClose. They test no result after it, so they rely on
// MasterRequireRight not returning when the right is missing.
void requireEdit() {
    MasterRequireRight(kScthHistoryScreen, kActionEdit);
}

}  // namespace

// ---- Send history ------------------------------------------------------------------------------------

TSCTHSendHistoryList_::TSCTHSendHistoryList_() {
    using web::tr;
    setCaption(tr("SCTH_ history", "تاريخ الارسال SCTH"));
    setSize(1100, 720);
    setLayout(web::Layout::Column, 6, 8);

    filters.setLayout(web::Layout::Row, 6);
    xBillID.setLabel(tr("Bill ID", "رقم الفاتورة")).setWidth(100);
    xREsbill.setLabel(tr("Res  ID", "رقم الحجز")).setWidth(100);
    xunit_ID.setLabel(tr("Unit ID", "رقم الغرفة")).setWidth(90);
    xtrans_ID.setLabel(tr("Gen Word", "كلمة عامة")).setWidth(180);
    btn_From.setCaption(tr("Date", "التاريخ")).setIcon("📅");
    XFrom.setWidth(90);
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true);
    btnClear.setCaption(tr("Clear", "إخلاء"));
    chForceFlagCr.setVisible(false);
    chForceFlagUpdate.setVisible(false);

    tools.setLayout(web::Layout::Row, 6);
    btnDayClose.setCaption(tr("Day close", "نهاية اليوم"));
    btnSend.setCaption(tr(" SCTH send", "ارسال SCTH"));
    btnCheckIn.setCaption(tr(" SCTH Check In", " SCTH  دخول"));
    btnCheckOut.setCaption(tr(" SCTH Check out", " SCTH  خروج"));
    btnServices.setCaption(tr(" SCTH Services", " SCTH  خدمات"));
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true);
    SetupForm(*this);

    // The row's details and the send buttons both depend on the current row, so they are refreshed
    // together; buttons left over from the row before could offer a step this row does not allow.
    log.ClientDataSet1.afterScroll = [this](web::DataSet&) {
        log.ShowCurrentRow();
        UpdateButtons();
    };
    btnFind.onClick = [this] { Find(); };
    btnClear.onClick = [this] { Clear(); };
    btn_From.onClick = [this] { PickFilterDate(); };
    btnDayClose.onClick = [this] { DayClose(); };
    btnSend.onClick = [this] { SendReservation(); };
    btnCheckIn.onClick = [this] { SendCheckIn(); };
    btnCheckOut.onClick = [this] { SendCheckOut(); };
    btnServices.onClick = [this] { SendServices(); };
    btnClose.onClick = [this] { close(web::mrOk); };
    UpdateButtons();
}

// The hint of btn_From is the only store of the chosen date. An empty hint reads as 0, which Find
// takes as no date condition.
int TSCTHSendHistoryList_::FilterDate() const {
    return wholeNumber(btn_From.hint());
}

// Keeps the two places in step: the hint holds the number Find searches by, XFrom the text the
// operator reads. Zero or less empties both.
void TSCTHSendHistoryList_::SetFilterDate(int date) {
    btn_From.setHint(date > 0 ? std::to_string(date) : std::string());
    XFrom.setCaption(date > 0 ? DateIntToDashText(date, SessionIsRTL()) : std::string());
}

void TSCTHSendHistoryList_::Find() {
    TUniMainModule& m = UniMainModule();
    // Both ids are checked before anything is read, so a refused one leaves the rows already
    // listed in place.
    const std::optional<db::Currency> bill = idFilter(xBillID.text(), kBadBill);
    const std::optional<db::Currency> booking = idFilter(xREsbill.text(), kBadBooking);
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    // Units are named by the hotel and messages hold any letter case: both are found whatever the
    // case, with "%" and "_" searched as typed.
    const std::string like = std::string(" ") + conn->dialect().likeCi() + " ? ESCAPE '\\'";

    // Placeholders are matched by position, so each filter must add its condition and its value
    // together and in the same order. Bill 125 with unit "A1" gives three conditions, with the
    // hotel, 125 and the pattern for A1 bound in that order.
    std::string sql = "SELECT * FROM SCTH_Loger WHERE Hotel_ID = ?";
    db::Params params{m.CurrentHotelID};
    if (bill) {
        sql += " AND Bill_id = ?";
        params.emplace_back(*bill);
    }
    if (booking) {
        sql += " AND BookingNo = ?";
        params.emplace_back(*booking);
    }
    if (const std::string unit = Trim(xunit_ID.text()); !unit.empty()) {
        sql += " AND AllotedRoomNo" + like;
        params.emplace_back(LikeContainsPattern(unit));
    }
    if (const std::string word = Trim(xtrans_ID.text()); !word.empty()) {
        // The same pattern is bound five times, once per column. The outer brackets matter: AND
        // binds tighter than OR, so without them a match in a later column would bring in rows of
        // other hotels and ignore the other filters.
        std::string any;
        for (const char* column : {"TransactionID", "CorrelationID", "Request", "Response", "ServiceName"}) {
            any += std::string(any.empty() ? "" : " OR ") + "(" + column + like + ")";
            params.emplace_back(LikeContainsPattern(word));
        }
        sql += " AND (" + any + ")";
    }
    if (const int date = FilterDate(); date > 0) {
        sql += " AND Send_date = ?";
        params.emplace_back(date);
    }
    // Descending SCTH_Id puts the newest rows first, so a cut of a long list drops the oldest.
    sql += " ORDER BY SCTH_Id DESC, Send_date, Send_Time";
    // Each logged send keeps its request and answer: a long history holds its newest rows only.
    web::ListRows list = web::readListRows(*conn, sql, params);
    log.ShowList(std::move(list));
    // Asked for here too, so that the buttons are right even when the new list causes no scroll,
    // as an empty one may.
    UpdateButtons();
}

// Runs no search: the rows listed stay until Find is pressed.
void TSCTHSendHistoryList_::Clear() {
    for (web::Edit* e : {&xBillID, &xREsbill, &xunit_ID, &xtrans_ID}) e->setText("");
    SetFilterDate(0);
    chForceFlagCr.setChecked(false);
    chForceFlagUpdate.setChecked(false);
}

// Decides which steps the current row offers. A failed bill row offers check-in, check-out and
// services alike. With ErrorCode "0" and Is_RentCheckIN_Cr set, check-in is hidden and check-out
// shows, while services waits for one of the check-out flags.
void TSCTHSendHistoryList_::UpdateButtons() {
    auto on = [this](const char* flag) { return log.Current(flag).toBool(); };
    // An empty code is no answer at all, so it counts as a failure too.
    const bool failed = log.Current("ErrorCode").toString() != "0";
    // A row with IS_BookingExpenseDetails_CR set offers none of the three bill steps, even when
    // its code is a failure.
    const bool billRow = log.Current("Bill_id").toCurrency() > db::Currency() && !on("IS_BookingExpenseDetails_CR");
    btnSend.setVisible(log.Current("BookingNo").toCurrency() > db::Currency() && failed);
    btnCheckIn.setVisible(billRow && failed);
    // A check-in that went through is followed by its check-out, a check-out by its services.
    btnCheckOut.setVisible(billRow && (failed || on("Is_RentCheckIN_Cr") || on("Is_RentCheckIN_Up")));
    btnServices.setVisible(billRow && (failed || on("Is_RentCheckout_CR") || on("Is_RentCheckout_UP")));
}

void TSCTHSendHistoryList_::SendReservation() {
    requireEdit();
    // The button shows for any failed row with a booking number, whichever service was logged;
    // only a booking row is sent again, and any other press ends here without a message.
    if (!SameText(log.Current("ServiceName").toString(), "CreateOrUpdateBooking")) return;
    TScthSendParams p;
    p.Operation = ScthOperation::SendReservasion;
    p.ServiceName = ScthService::createOrUpdateBooking;
    // The booking is the key here, while the three bill steps below send Bill_id.
    p.MainId = log.Current("BookingNo").toCurrency();
    p.IsBackup = log.Current("IsBackupOverRes").toBool();
    p.UpdateOccupancy = true;
    sendWithDone(std::move(p));
}

// Check-in and check-out go through the same service; Operation and the IsRent or IsCheckout flag
// tell them apart, so the two must be set as a pair.
void TSCTHSendHistoryList_::SendCheckIn() {
    requireEdit();
    TScthSendParams p;
    p.Operation = ScthOperation::Rent;
    p.ServiceName = ScthService::createOrUpdateBooking;
    p.MainId = log.Current("Bill_id").toCurrency();
    p.IsRent = true;
    sendWithDone(std::move(p));
}

void TSCTHSendHistoryList_::SendCheckOut() {
    requireEdit();
    TScthSendParams p;
    p.Operation = ScthOperation::Checkout;
    p.ServiceName = ScthService::createOrUpdateBooking;
    p.MainId = log.Current("Bill_id").toCurrency();
    p.IsCheckout = true;
    sendWithDone(std::move(p));
}

void TSCTHSendHistoryList_::SendServices() {
    requireEdit();
    TScthSendParams p;
    p.Operation = ScthOperation::Services;
    p.ServiceName = ScthService::BookingExpenseDetails;
    p.MainId = log.Current("Bill_id").toCurrency();
    p.IsServices = true;
    sendWithDone(std::move(p));
}

void TSCTHSendHistoryList_::DayClose() {
    requireEdit();
    PickDateFromCalendar(
        [](TTUniFormCalendar& c, int result) {
            // Cancelling the calendar, or closing it with no day chosen, sends nothing.
            if (result != web::mrOk || c.SelectedDate <= 0) return;
            // A chosen day is closed whatever the hour and however often it was closed before.
            TScthSendParams p;
            p.Operation = ScthOperation::Occupacy;
            p.ServiceName = ScthService::Dayclose;
            p.ReportDate = c.SelectedDate;
            sendWithDone(std::move(p));
        },
        false);
}

void TSCTHSendHistoryList_::PickFilterDate() {
    PickDateFromCalendar(
        [this](TTUniFormCalendar& c, int result) {
            // Only the filter changes, and the list follows at the next Find. Cancelling keeps the
            // earlier date; Clear is what removes it.
            if (result == web::mrOk && c.SelectedDate > 0) SetFilterDate(c.SelectedDate);
        },
        false);
}

void OpenScthSendHistory() {
    if (!MasterMayOpen(kScthHistoryScreen)) return;
    TUniMainModule& m = UniMainModule();
    if (db::Connection* conn = m.Conn.Connection()) {
        try {
            // Seeds only an empty table, so codes already stored are left as they are.
            if (conn->scalar("SELECT COUNT(*) FROM ErrorCodeList").toInt() == 0) SeedErrorCodeList(*conn);
        } catch (const std::exception& e) {
            // The catalogue only explains the codes; the list opens without it and the next
            // opening tries again.
            m.Conn.ErrorMessage = e.what();
        }
    }
    auto& f = web::session().instance<TSCTHSendHistoryList_>();
    f.bindScreen(kScthHistoryScreen);
    // Searches before showing, so the form appears with its list already filled.
    f.Find();
    f.show();
}

VW_CATALOGUE_FORM(TSCTHSendHistoryList_, [] { OpenScthSendHistory(); });

// ---- Cancel parameters -------------------------------------------------------------------------------

TSCTHCancelBookingParForm::TSCTHCancelBookingParForm() {
    using web::tr;
    setCaption("Cancel Booking SCTH");
    setSize(460, 210);
    setLayout(web::Layout::Column, 8, 10);
    clCancelReson.setLabel(tr("Cancel Reason", "سبب الالغاء"));
    chCancelWithChareg.setCaption("Cancel with charge");
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(96);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setWidth(96);
    SetupForm(*this);
    // The reasons are read once, when the form is built. Cancel_Reason_Id is the code btnOkClick
    // reads back, and the session's direction is passed along for the choice between the Arabic
    // and English text.
    FillComboFromSql(SessionIsRTL(), clCancelReson,
                     "SELECT Cancel_Reason_Id, Cancel_Reason_AR, Cancel_Reason_EN FROM Cancel_Reasons "
                     "ORDER BY Cancel_Reason_Id",
                     "Cancel_Reason_Id", "Cancel_Reason_AR", "Cancel_Reason_EN");
    btnOk.onClick = [this] { btnOkClick(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
}

// Stores the answers before closing, because the callback reads them from the form. A code that is
// blank or not a number becomes 0 and the dialog still closes with OK, so the caller has to handle
// 0.
void TSCTHCancelBookingParForm::btnOkClick() {
    WithCharges = chCancelWithChareg.checked();
    CancelReasonId = wholeNumber(Trim(ComboSelectedCode(clCancelReson)));
    close(web::mrOk);
}

// The callback gets the form and the result. WithCharges and CancelReasonId are set only by OK, so
// they count only when the result is web::mrOk.
void ShowCancelBookingParams(std::function<void(TSCTHCancelBookingParForm&, int)> callback) {
    web::showModal(web::session().instance<TSCTHCancelBookingParForm>(), std::move(callback));
}

VW_CATALOGUE_FORM(TSCTHCancelBookingParForm, [] { ShowCancelBookingParams({}); });

// ---- Registration ------------------------------------------------------------------------------------

void RegisterScthHistory() {
    // The check keeps a repeated call from registering the screen twice; the menu opener is simply
    // set again.
    if (!IsScreenRegistered(kScthHistoryScreen))
        RegisterScreen(kScthHistoryScreen, "SCTH_ history", "تاريخ الارسال SCTH");
    SetMenuOpener("SCTHHistory1", [] { OpenScthSendHistory(); });
}
