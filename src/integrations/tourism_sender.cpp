/*
 * Reports bookings, stays, service expenses, cancellations and occupancy to the tourism platform
 * and records each attempt. SendToTourismPlatform maps an operation to one or more dispatches; a
 * dispatch gathers the data, has a message built, posts it, reads the answer, saves a log row and
 * then updates the booking or bill. The log is also an input: earlier accepted rows decide between
 * create and update, and whether expenses or a day close may go out. That makes the order matter:
 * check-out comes before expenses, and the row must be saved before its id is stored elsewhere.
 * The session's sender form collects the saved row ids and shows them at the end.
 */
#include "integrations/tourism_sender.h"

#include <chrono>
#include <sstream>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "integrations/json_utils.h"
#include "integrations/scth_history.h"
#include "integrations/tourism_helpers.h"
#include "integrations/tourism_messages.h"
#include "platform/net/http.h"
#include "platform/web/catalogue.h"
#include "session/main_module.h"
#include "session/platform_log.h"
#include "session/sender_bill_data.h"
#include "session/session_data.h"
#include "session/settings.h"
#include "shell/form_setup.h"
#include "shell/login.h"

using db::Currency;

namespace {

// Marks an answer that was made here and not by the platform. Such a text is not JSON, so
// ReadScthAnswer counts it as a failure without further checks.
const std::string kSystemError = "SystemError:";

bool same(std::string_view a, std::string_view b) {
    return SameText(a, b);
}

bool isOccupancy(std::string_view service) {
    return same(service, ScthService::OccupancyUpdate) || same(service, ScthService::OccupancyUpdate2) ||
           same(service, ScthService::Dayclose);
}

// Gives callers a reference they need not test: a closed connection ends the operation with a
// message to the user.
db::Connection& connectionOf(TUniMainModule& m) {
    db::Connection* c = m.Conn.Connection();
    if (!c) throw web::UserError("The database connection is closed.", "الاتصال بقاعدة البيانات مغلق.");
    return *c;
}

// A count that a failing statement turns into 0 (logged), so that a message still goes out.
long long countOf(TUniMainModule& m, const std::string& sql, const db::Params& params) {
    try {
        return connectionOf(m).scalar(sql, params).toInt();
    } catch (const db::Error& e) {
        WriteAppLog(std::string("SendToTourismPlatform: ") + e.what());
        return 0;
    }
}

// The counterpart of countOf for amounts: a failing statement is logged and counts as zero.
Currency sumOf(TUniMainModule& m, const std::string& sql, const db::Params& params) {
    try {
        return connectionOf(m).scalar(sql, params).toCurrency();
    } catch (const db::Error& e) {
        WriteAppLog(std::string("SendToTourismPlatform: ") + e.what());
        return {};
    }
}

// A follow-up statement: a failure is written to the daily log and otherwise ignored, as the
// platform already has the message.
void execLogged(TUniMainModule& m, const std::string& sql, const db::Params& params) {
    if (!MainExec(m, sql, params)) WriteAppLog("SendToTourismPlatform: " + sql + " failed: " + m.Conn.ErrorMessage);
}

// Looks at the day of sending, not the day reported on, since a day close normally covers the day
// before.
bool dayCloseSentToday(TUniMainModule& m) {
    return countOf(m,
                   "SELECT COUNT(*) FROM SCTH_Loger WHERE (Hotel_Id = ?) AND (Send_date = ?) AND "
                   "(SCTH_DayClose = ?) AND (ErrorCode = '0')",
                   {m.CurrentHotelID, TodayDateInt(), true}) > 0;
}

// A successful earlier call of this kind about the booking or bill (flag column, key column).
bool sentBefore(TUniMainModule& m, const char* flagColumn, const char* keyColumn, Currency key) {
    // Column names can't be bound as parameters, so they are joined into the text and must be
    // literals from the code, as they are in the calls below. The values themselves are bound.
    return countOf(m,
                   std::string("SELECT COUNT(*) FROM SCTH_Loger WHERE (ErrorCode = '0') AND (") + flagColumn +
                       " = ?) AND (" + keyColumn + " = ?) AND (Hotel_ID = ?)",
                   {true, key, m.CurrentHotelID}) > 0;
}

// Joins the hotel's settings with the choices of this one dispatch, so the builders need neither
// the main module nor the dispatch.
TScthMessageContext contextOf(TUniMainModule& m, const TScthDispatch& d) {
    TScthMessageContext ctx;
    ctx.Taxpercentage = m.SetupData.Taxpercentage;
    ctx.TaxbaladyPercent = m.SetupData.TaxbaladyPercent;
    ctx.SCTH_PMS = m.SetupData.SCTH_PMS;
    ctx.IsBackup = d.IsBackup;
    ctx.CancelReasonId = d.CancelReasonId;
    ctx.WithCharges = d.WithCharges;
    ctx.AsBooking = d.AsBooking;
    ctx.ForceFlagUpdate = d.ForceFlagUpdate;
    ctx.ForceFlagCr = d.ForceFlagCr;
    return ctx;
}

// The reservation as the messages take it; nothing when the hotel has no such reservation.
std::optional<TUnitSBills> gatherReservation(TUniMainModule& m, const TScthDispatch& d) {
    const char* table = d.IsBackup ? "BackupReservations" : "Reservations";
    // Checks the id together with the hotel before anything is gathered, so another hotel's
    // reservation is treated as not found.
    if (connectionOf(m)
            .query(std::string("SELECT Trans_id FROM ") + table + " WHERE (Trans_id = ?) AND (Hotel_ID = ?)",
                   {d.Id, m.CurrentHotelID})
            .empty())
        return std::nullopt;
    TUnitSBills b = TUnitSBills::CreateBillUnit();
    // Just one of the two kinds is set, and it must agree with the block chosen below and with
    // ctx.IsBackup, from which the builders choose theirs.
    b.IsReservation = !d.IsBackup;
    b.IsBackupReservation = d.IsBackup;
    b.ResBill_ID = d.Id;
    b.Hotel_ID = m.CurrentHotelID;
    b.ISSCTH = true;
    // The kind, ids and ISSCTH have to be in place by now, as RecalcUnitInfo is handed nothing
    // else about the booking.
    if (!b.RecalcUnitInfo(m)) return std::nullopt;
    ReservationInfoRec& r = d.IsBackup ? b.BackupReservationInfo : b.ReservationInfo;
    // Only a reservation that already carries a platform id has its last ids looked up; one never
    // sent keeps its empty state and becomes a create.
    if (integrations::validId(r.TransactionID)) GetReservationLastScthIds(m, d.Id, r.TransactionID, r.CorrelationID);
    if (d.WithCharges) r.cancelWithCharges = true;
    return b;
}

// The bill with its last stay row, discount, check-out state and platform ids; nothing when the
// hotel has no such bill. convertedResId receives the reservation the rent came from.
std::optional<TUnitSBills> gatherRent(TUniMainModule& m, const TScthDispatch& d, Currency& convertedResId) {
    db::Connection& c = connectionOf(m);
    const int hotel = m.CurrentHotelID;
    db::Recordset a = c.query("SELECT Checked_out FROM Bills_a WHERE (Bill_id = ?) AND (Hotel_ID = ?)", {d.Id, hotel});
    if (a.empty()) return std::nullopt;
    TUnitSBills b = TUnitSBills::CreateBillUnit();
    b.IsRent = true;
    b.Bill_ID = d.Id;
    b.Hotel_ID = hotel;
    b.ISSCTH = true;
    // A bill can have several stay rows; the highest Row_id is the latest and is the one reported.
    b.RowID = static_cast<int>(
        c.scalar("SELECT MAX(Row_id) FROM Bills_b WHERE (Hotel_ID = ?) AND (Bill_id = ?)", {hotel, d.Id}).toInt());
    // The discount comes with the bill's figures: what it takes off before the taxes.
    if (!b.RecalcUnitInfo(m)) return std::nullopt;
    // Set after the recalculation from the row read at the start. It decides whether the message
    // is a check-in or a check-out, and whether expenses may be sent.
    b.RentInfo.Checked_out = FieldAsBoolSafe(a.field("Checked_out"));
    GetBillLastScthIds(m, d.Id, b.RentInfo.TransactionID, b.RentInfo.CorrelationID, convertedResId);
    return b;
}

// The hotel's counts now and the guests and revenue of the report date.
TOccupancyFigures occupancyFigures(TUniMainModule& m, int reportDate) {
    const int hotel = m.CurrentHotelID;
    TOccupancyFigures f;
    f.UpdateDate = reportDate;
    f.TotalRooms = static_cast<int>(countOf(m, "SELECT COUNT(*) FROM Units WHERE Hotel_Id = ?", {hotel}));
    f.RoomsOccupied = static_cast<int>(
        countOf(m, "SELECT COUNT(*) FROM Bills_b WHERE (Hotel_Id = ?) AND (Checked_out = 0)", {hotel}));
    f.RoomsOnMaintenance =
        static_cast<int>(countOf(m, "SELECT COUNT(*) FROM Units WHERE (Hotel_Id = ?) AND (Status_id = 4)", {hotel}));
    // Counts arrivals due today in both tables, leaving out deleted ones. The date is today's even
    // when the report covers another day.
    for (const char* table : {"Reservations", "BackupReservations"})
        f.RoomsBooked += static_cast<int>(countOf(
            m,
            std::string("SELECT COUNT(*) FROM ") + table + " WHERE (Hotel_Id = ?) AND (Date_in = ?) AND (Deleted = 0)",
            {hotel, TodayDateInt()}));
    // Shared by the three sums below. Its first placeholder is the date and its second the hotel,
    // so the parameters must keep that order. BETWEEN includes both ends, so a stay that leaves on
    // the report date is still counted.
    const std::string stays = " FROM Bills_b WHERE (? BETWEEN Date_in AND Date_out) AND (Hotel_Id = ?)";
    f.TotalAdults = static_cast<int>(sumOf(m, "SELECT SUM(SCTH_totalAdults)" + stays, {reportDate, hotel}).truncated());
    f.TotalChildren =
        static_cast<int>(sumOf(m, "SELECT SUM(SCTH_TotalChildren)" + stays, {reportDate, hotel}).truncated());
    // Revenue is the rate plus the municipality tax and both added taxes, summed over the same
    // stays as the guests.
    f.TotalRevenue = sumOf(m, "SELECT SUM(Rate + Tax_Balady_amount + Added_Tax_amount + Added_Tax_amount2)" + stays,
                           {reportDate, hotel});
    return f;
}

// The occupancy message, or nothing when today's day close is logged already.
std::optional<std::string> buildOccupancy(TUniMainModule& m, const TScthDispatch& d, TSCTH_Loger& log) {
    int reportDate = d.ReportDate;
    // Zero means the caller gave no date. A given date is used as it is and skips the check for an
    // earlier day close, so a past day can be sent again.
    if (reportDate == 0) {
        if (same(d.ServiceName, ScthService::Dayclose)) {
            if (dayCloseSentToday(m)) return std::nullopt;
            // A day close reports the day that has ended: sent on the 10th, it carries the 9th.
            reportDate = DateToInt(NowDateTime() - 1.0);
        } else {
            reportDate = TodayDateInt();
        }
    }
    TOccupancyFigures f = occupancyFigures(m, reportDate);
    if (d.Id > Currency()) {
        Currency converted;
        std::string correlation;
        // Only the transaction id is wanted; the correlation id and the reservation are fetched
        // because the function returns them together.
        GetBillLastScthIds(m, d.Id, f.TransactionID, correlation, converted);
        if (!integrations::validId(f.TransactionID)) f.TransactionID.clear();
    }
    return BuildOccupancyJson(d.ServiceName, f, m.SetupData.SCTH_PMS, log);
}

struct TBuilt {
    std::string body;
    Currency billId;  // the bill of a rent or expense message
    std::optional<TUnitSBills> bill;
};

// Pairs of the answer's comma lists ("0,15" with "3,4").
std::vector<std::pair<std::string, std::string>> pairs(const std::string& codes, const std::string& items) {
    std::vector<std::string> a, b;
    // Fills both lists with the same splitting code. An empty part between two commas is kept, so
    // later codes stay beside their own items.
    for (auto* list : {&a, &b}) {
        std::stringstream in(list == &a ? codes : items);
        for (std::string part; std::getline(in, part, ',');) list->push_back(Trim(part));
    }
    std::vector<std::pair<std::string, std::string>> out;
    // Stops at the shorter list, so a code without an item, or an item without a code, is dropped.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) out.emplace_back(a[i], b[i]);
    return out;
}

std::string reservationTable(bool backup) {
    return backup ? "BackupReservations" : "Reservations";
}

// A zero or negative setting falls back too, so the request can't end up with a timeout of
// nothing.
std::chrono::milliseconds iniSeconds(const char* key, int fallback) {
    const long long s = ReadIniValue("SCTH", key, fallback).toInt();
    return std::chrono::seconds(s > 0 ? s : fallback);
}

void showTitle(TTouristSenderForm& form, std::string_view english, std::string_view arabic) {
    form.pnlState.setCaption(std::string(SessionIsRTL() ? arabic : english));
}

}  // namespace

// The three occupancy services share one path; the message body tells them apart. An unknown
// service gives an empty path, which the poster turns into an error answer without sending.
std::string ScthGatewayPath(std::string_view service) {
    if (same(service, "createOrUpdateBooking")) return "/gateway/CreateOrUpdateBooking/1.0/createOrUpdateBooking";
    if (same(service, "cancelBooking")) return "/gateway/CancelBooking/1.0/cancelBooking";
    if (same(service, "BookingExpenseDetails")) return "/gateway/BookingExpense/1.0/bookingExpense";
    if (isOccupancy(service)) return "/gateway/OccupancyUpdate/2.0/occupancyUpdate";
    return {};
}

// ---- The poster ------------------------------------------------------------------------------------

std::string PostTourismRequest(TTouristSenderForm& form, const std::string& service, const std::string& body) {
    // Any outcome becomes a text, either the platform's reply or one starting with the error
    // marker, so the dispatcher can log and read it in one way.
    TUniMainModule& m = UniMainModule();
    const TAppSetupDataRec& s = m.SetupData;
    const std::string url = s.SCTH_MainURL + ScthGatewayPath(service);
    form.Memo1.setText(body);
    WriteAppLog("Request :" + url);
    form.edGetURL.setText(url);

    std::string answer;
    // Checked before the request is set up, so a hotel without an address still gets a log row
    // that says why nothing was sent.
    if (Trim(s.SCTH_MainURL).empty() || ScthGatewayPath(service).empty()) {
        answer = std::string(kSystemError) + " the platform's address (SCTH_MainURL) or the service's path is missing";
    } else {
        net::HttpRequest r;
        r.method = net::HttpMethod::Post;
        r.url = url;
        r.user = s.SCTH_UserId;
        r.password = s.SCTH_Password;
        r.headers = {{"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                     {"Accept-Charset", "utf-8, *;q=0.8"},
                     {"X-Gateway-APIKey", s.SCTH_ApiKey},
                     {"Content-Type", "application/json"}};
        r.body = body;
        r.connectTimeout = iniSeconds("ConnectTimeout", 10);
        r.timeout = iniSeconds("Timeout", 30);
        WriteAppLog("Request Body " + body);
        const net::HttpResponse resp = net::send(r);
        // No reply arrived at all, so the transport's own message becomes the answer.
        if (!resp.transferred()) {
            answer = std::string(kSystemError) + " " + resp.error;
        } else if (!resp.ok() && !ParseJsonText(resp.body)) {
            // The gateway's own refusals (authentication, a wrong path, a failing server) come without
            // the platform's JSON; the status says what happened.
            answer = std::string(kSystemError) + " HTTP " + std::to_string(resp.status);
            // At most 300 bytes of the body are kept, enough to recognise a refusal without
            // storing a whole error page in the log.
            if (!Trim(resp.body).empty()) answer += ": " + resp.body.substr(0, 300);
        } else {
            // A reply with an error status ends up here too if its body is JSON, because the
            // platform's error codes are in it and the dispatcher needs them for its retry.
            answer = resp.body;
        }
    }
    WriteAppLog((answer.starts_with(kSystemError) ? "Response Error " : "Response ") + answer);
    // The plain answer is shown first so that something remains on the form if the formatting
    // below throws.
    form.Memo2.setText(answer);
    try {
        form.Memo1.setText(ScthMemoText(body));
    } catch (const std::exception& e) {
        form.Memo2.setText(std::string(kSystemError) + e.what());
        WriteAppLog(std::string("Response Error ") + kSystemError + e.what());
    }
    try {
        form.Memo2.setText(ScthMemoText(answer));
    } catch (const std::exception&) {
        // The plain answer stays.
    }
    // Returns the reply as received. The formatted text in the memos is for display only and must
    // not be parsed or logged in its place.
    return answer;
}

// ---- The dispatcher --------------------------------------------------------------------------------

bool DispatchTourismOperation(TTouristSenderForm& form, const TScthDispatch& d) {
    // Each branch below either fills the body and the log row or returns early. A return before
    // the posting leaves no row: true means there was nothing to do, false that the message could
    // not be built.
    TUniMainModule& m = UniMainModule();
    // A hotel that doesn't use the platform counts as successful, so the work that led here is not
    // held up.
    if (!m.SetupData.UseSCTH) return true;
    const int hotel = m.CurrentHotelID;
    const TScthMessageContext ctx = contextOf(m, d);
    TSCTH_Loger log;
    std::string body;
    const std::string& service = d.ServiceName;
    const bool expense = same(service, ScthService::BookingExpenseDetails);
    const bool cancel = same(service, ScthService::CancelBooking);
    const bool booking = same(service, ScthService::createOrUpdateBooking);

    if (isOccupancy(service)) {
        auto built = buildOccupancy(m, d, log);
        if (!built) return false;
        body = std::move(*built);
    } else if (expense) {
        if (d.Id <= Currency()) return false;
        Currency converted;
        auto bill = gatherRent(m, d, converted);
        if (!bill) return false;
        // A bill without service lines has nothing to report, which is a success and is decided
        // before the check-out is demanded.
        if (bill->RentInfo.expenseItems.ex.empty()) return true;
        if (!bill->RentInfo.Checked_out)
            throw web::UserError("Bill must check out first", "يتم الارسال فقط بعد المغادرة ");
        // Either form of check-out will do, as a create or as an update, provided the platform
        // accepted it. The test runs before anything is built or posted.
        if (!sentBefore(m, "Is_RentCheckout_CR", "Bill_Id", d.Id) &&
            !sentBefore(m, "Is_RentCheckout_UP", "Bill_Id", d.Id))
            throw web::UserError("Bill must Send  check out data first", "لابد من ارسال عملية الخروج اولا");
        body = BuildExpenseJson(*bill, ctx, log);
    } else if (cancel) {
        if (d.Id <= Currency()) return false;
        // A reservation without a platform id was never reported, so there is nothing to cancel
        // there. The same call puts the last ids into the row for the steps below.
        if (!GetReservationLastScthIds(m, d.Id, log.TransactionID, log.CorrelationID)) return true;
        auto res = gatherReservation(m, d);
        if (!res) return false;
        // BuildCancelJson writes the reservation's own id over this one, so the logged id is kept
        // aside and put back if the other is empty.
        const std::string sentId = log.TransactionID;
        body = BuildCancelJson(*res, ctx, sentBefore(m, "Is_IS_CancelBooking_Cr", "BookingNo", d.Id), log);
        if (log.TransactionID.empty()) log.TransactionID = sentId;
        if (Trim(log.TransactionID).empty()) return false;
    } else if (booking) {
        if (d.Id <= Currency()) return false;
        if (d.IsReservation) {
            auto res = gatherReservation(m, d);
            if (!res) return false;
            body = BuildBookingJson(*res, ctx, log);
        } else {
            Currency converted;
            auto bill = gatherRent(m, d, converted);
            if (!bill) return false;
            // The log is searched only for a checked-out bill; for a check-in the question doesn't
            // arise and the query is skipped.
            body =
                BuildRentJson(*bill, ctx, converted,
                              bill->RentInfo.Checked_out && sentBefore(m, "Is_RentCheckout_CR", "Bill_id", d.Id), log);
        }
    } else {
        return false;
    }

    // Send and log.
    log.ServiceName = service;
    // The request and answer are kept in full in the row, whether the call succeeds or fails.
    log.Request = body;
    log.Response = PostTourismRequest(form, service, body);
    const TScthAnswer answer = ReadScthAnswer(log.Response);
    log.ErrorCode = answer.ErrorCode;
    // An answer without ids keeps those the message was about (a cancellation's).
    if (!answer.TransactionID.empty()) log.TransactionID = answer.TransactionID;
    if (!answer.CorrelationID.empty()) log.CorrelationID = answer.CorrelationID;
    log.itemNumber = answer.itemNumber;
    // The rent and expense builders only copy the flags stored on the bill. Where both flags of a
    // kind are still false, the dispatch's own kind sets the create flag, so that a later search
    // can find the row: a first check-out gets Is_RentCheckout_CR, which sentBefore looks for.
    if (!log.IS_Res_CR && !log.IS_Res_UP) log.IS_Res_CR = d.AsBooking;
    if (!log.Is_RentCheckIN_Cr && !log.Is_RentCheckIN_Up) log.Is_RentCheckIN_Cr = d.IsRent;
    if (!log.Is_RentCheckout_CR && !log.Is_RentCheckout_UP) log.Is_RentCheckout_CR = d.IsCheckout;
    if (!log.IS_BookingExpenseDetails_CR && !log.IS_BookingExpenseDetails_UP)
        log.IS_BookingExpenseDetails_CR = d.IsServices;
    log.Hotel_id = hotel;
    // Saving comes before the updates below because they store log.SCTH_Id. The id also joins the
    // form's list, which grows from "0" to something like "0,51,52", so all rows of one send are
    // shown together.
    if (saveSCTH_Loger(m, log)) form.IdList += "," + log.SCTH_Id.toString(0);
    form.ReloadRows();

    // A non-JSON answer, a failed transfer or an error code is a failure.
    const bool ok = answer.Succeeded;

    // What the platform accepted is remembered on the booking or bill.
    if (expense) {
        // Tells whether at least one line was accepted, in which case the bill is linked to this
        // row even though the message as a whole failed.
        bool anyMarked = ok;
        if (ok) {
            execLogged(m, "UPDATE Bills_c SET sent = ? WHERE (Hotel_ID = ?) AND (Bill_ID = ?)", {true, hotel, d.Id});
        } else {
            // Items the platform took (code 0) or has already (15, which asks for an update) are marked
            // by the number the message gave them: the line's Row_id.
            for (const auto& [code, item] : pairs(answer.ErrorCode, answer.itemNumber)) {
                if (code != "0" && code != "15") continue;
                // Remembered for the retry at the end, which sends all lines again as updates.
                if (code == "15") log.ForceItemFlagUpdate_ = true;
                // An item number that can't be read is passed over, since there is no line to
                // match it to.
                const auto row = Currency::parse(item);
                if (!row) continue;
                execLogged(m, "UPDATE Bills_c SET sent = ? WHERE (Hotel_ID = ?) AND (Row_id = ?) AND (Bill_ID = ?)",
                           {true, hotel, *row, d.Id});
                anyMarked = true;
            }
        }
        if (anyMarked)
            execLogged(m, "UPDATE Bills_a SET Last_SCTH_Id = ? WHERE (Hotel_ID = ?) AND (Bill_ID = ?)",
                       {log.SCTH_Id, hotel, d.Id});
    } else if (cancel && ok) {
        const std::string table = reservationTable(d.IsBackup);
        // The ids and the reason are stored apart from the Deleted mark below; as failures are
        // only logged, either statement can succeed without the other.
        execLogged(m,
                   "UPDATE " + table +
                       " SET Last_SCTH_Id = ?, Last_TransactionID = ?, Last_CorrelationID = ?, Cancel_Reason_Id = ? "
                       "WHERE (Hotel_ID = ?) AND (Trans_Id = ?)",
                   {log.SCTH_Id, log.TransactionID, log.CorrelationID, d.CancelReasonId, hotel, d.Id});
        execLogged(m, "UPDATE " + table + " SET Deleted = ? WHERE (Hotel_ID = ?) AND (Trans_id = ?)",
                   {true, hotel, d.Id});
    } else if (booking && ok) {
        // A bill and a reservation differ in table and key column but share the three Last_
        // columns, so one statement serves both.
        const std::string table = d.IsReservation ? reservationTable(d.IsBackup) : std::string("Bills_a");
        const std::string key = d.IsReservation ? "Trans_Id" : "Bill_ID";
        execLogged(m,
                   "UPDATE " + table + " SET Last_SCTH_Id = ?, Last_TransactionID = ?, Last_CorrelationID = ? " +
                       "WHERE (Hotel_ID = ?) AND (" + key + " = ?)",
                   {log.SCTH_Id, log.TransactionID, log.CorrelationID, hotel, d.Id});
    }

    // The platform asks once for the other create/update flag.
    if (!d.ForceFlagUpdate && !d.ForceFlagCr) {
        // The retry is a full dispatch: it gathers the data again, and so sees the lines just
        // marked as sent, and writes a row of its own. It carries a force flag, which keeps this
        // block from running a second time.
        TScthDispatch retry = d;
        const std::string& code = answer.ErrorCode;
        // Code 29 means the booking exists already and asks for an update; 33 means it does not
        // exist and asks for a create. A cancellation has its own code, 16, for the first case.
        if (booking && code == "29")
            retry.ForceFlagUpdate = true;
        else if (booking && code == "33")
            retry.ForceFlagCr = true;
        else if (cancel && code == "16")
            retry.ForceFlagUpdate = true;
        else if (expense && log.ForceItemFlagUpdate_)
            retry.ForceFlagUpdate = true;
        // The retry's outcome replaces this one, for the caller as well as for the form.
        if (retry.ForceFlagUpdate || retry.ForceFlagCr) return DispatchTourismOperation(form, retry);
    }
    form.LastResult = ok;
    return ok;
}

// ---- The entry -------------------------------------------------------------------------------------

bool SendToTourismPlatform(const TScthSendParams& p) {
    TUniMainModule& m = UniMainModule();
    if (!m.SetupData.UseSCTH) return true;
    const bool dayClose = same(p.ServiceName, ScthService::Dayclose);
    // A day close without a date is refused before the hotel's day start and once one has been
    // accepted today. This comes before the form is touched, so a refused call opens no window.
    if (p.ReportDate == 0 && dayClose && (NowTimeInt() < m.SetupData.DayStart || dayCloseSentToday(m))) return false;

    auto& form = web::session().instance<TTouristSenderForm>();
    // The form belongs to the session and is used again for each send, so the rows and title of
    // the last one must be cleared first.
    form.StartSend();
    TScthDispatch d;
    d.HotelId = m.CurrentHotelID;
    d.CancelReasonId = p.CancelReasonId;
    d.WithCharges = p.WithCharges;
    const std::string& op = p.Operation;
    // Keeps the first id even when it is zero, so the loop runs at least once and the dispatcher
    // turns the call down. Later ids must be positive: 12 and 0 give only 12, while 0 and 0 give a
    // single 0.
    auto bills = [&](std::initializer_list<Currency> ids) {
        std::vector<Currency> out;
        for (Currency id : ids)
            if (id > Currency() || out.empty()) out.push_back(id);
        return out;
    };
    // Works on a copy of the common settings, so what one call adjusts, such as AsBooking, doesn't
    // carry over into the next.
    auto call = [&](std::string_view service, Currency id, auto&& adjust) {
        TScthDispatch one = d;
        one.ServiceName = std::string(service);
        one.Id = id;
        adjust(one);
        return DispatchTourismOperation(form, one);
    };

    // Stays false when neither the operation nor the service matches a branch below.
    bool result = false;
    if (same(op, ScthOperation::SendReservasion)) {
        showTitle(form, "Send Resevation ", "ارسال حجز");
        // Both reservations are sent regardless of how the first one fares; the result is that of
        // the last.
        for (Currency id : bills({p.MainId, p.SecondId}))
            result = call(ScthService::createOrUpdateBooking, id, [&](TScthDispatch& x) {
                x.IsReservation = true;
                x.IsBackup = p.IsBackup;
            });
    } else if (same(op, ScthOperation::Rent)) {
        showTitle(form, "Send Rent", "ارسال ايجار");
        for (Currency id : bills({p.MainId, p.SecondId}))
            result = call(ScthService::createOrUpdateBooking, id, [](TScthDispatch& x) { x.IsRent = true; });
    } else if (same(op, ScthOperation::Services)) {
        showTitle(form, "Send Rent service expenses ", "ارسال  تكاليف الخدمات");
        result = call(ScthService::BookingExpenseDetails, p.MainId, [](TScthDispatch& x) { x.IsServices = true; });
    } else if (same(op, ScthOperation::Checkout)) {
        showTitle(form, "Send Check out ", "ارسال  مغادرة غرفة");
        result = call(ScthService::createOrUpdateBooking, p.MainId, [](TScthDispatch& x) { x.IsCheckout = true; });
    } else if (same(op, ScthOperation::FullCheckout)) {
        showTitle(form, "Send Check out ", "ارسال  مغادرة غرفة");
        // Each bill goes through up to three messages: a booking if its check-in is missing, the
        // check-out, then the expenses. The dispatcher refuses expenses without an accepted
        // check-out in the log, so the steps can't change places.
        for (Currency id : bills({p.MainId, p.SecondId})) {
            // A stay whose check-in never reached the platform is reported as a booking first.
            if (!BillCheckInSent(m, id) &&
                !call(ScthService::createOrUpdateBooking, id, [](TScthDispatch& x) { x.AsBooking = true; }))
                continue;
            // The expenses are taken only after the check-out, so a failed check-out stops here and the
            // form shows its row.
            if (!call(ScthService::createOrUpdateBooking, id, [](TScthDispatch& x) { x.IsCheckout = true; })) {
                result = false;
                continue;
            }
            result = call(ScthService::BookingExpenseDetails, id, [](TScthDispatch& x) { x.IsServices = true; });
        }
    } else if (same(op, ScthOperation::CancelBackupRes) || same(op, ScthOperation::CancelRes)) {
        showTitle(form, "Send Cancel reservasion ", "ارسال  الغاء حجز");
        const bool backup = same(op, ScthOperation::CancelBackupRes);
        // Used for both reservations; backup is captured by value and decides which table the
        // dispatcher reads and marks.
        auto asCancel = [backup](TScthDispatch& x) {
            x.IsReservation = true;
            x.IsBackup = backup;
        };
        // Only the main reservation decides the result; the second is cancelled whatever came of
        // the first.
        result = call(ScthService::CancelBooking, p.MainId, asCancel);
        // The dispatcher also returns true for a reservation the platform never received, and then
        // marks nothing. The statement here sets Deleted in that case as well.
        if (p.SecondId > Currency() && call(ScthService::CancelBooking, p.SecondId, asCancel))
            execLogged(
                m, "UPDATE " + reservationTable(backup) + " SET Deleted = ? WHERE (Hotel_ID = ?) AND (Trans_id = ?)",
                {true, m.CurrentHotelID, p.SecondId});
    } else if (dayClose || same(p.ServiceName, ScthService::OccupancyUpdate2)) {
        showTitle(form, "Send day close", "ارسال  نهاية اليوم");
        // Tested by service name ahead of the occupancy operation: the start-up hook passes
        // Occupacy together with Dayclose, and this order makes it go out as a day close.
        result = call(p.ServiceName, {}, [&](TScthDispatch& x) { x.ReportDate = p.ReportDate; });
    } else if (same(op, ScthOperation::Occupacy)) {
        showTitle(form, "Send Occupacy", "ارسال  حالة الاشغال ");
        result = call(ScthService::OccupancyUpdate, {}, [&](TScthDispatch& x) { x.ReportDate = p.ReportDate; });
    }

    form.LastResult = result;
    // After a success that can change the room figures, a fresh occupancy report follows with
    // today's date. Its outcome does not alter the value returned to the caller.
    if (result && (p.UpdateOccupancy || p.IsRent || p.IsCheckout || p.IsServices || p.Spare13 || p.Spare14))
        call(ScthService::OccupancyUpdate, {}, [](TScthDispatch&) {});
    // Opened once the sending is over, so the form shows the rows of all messages, retries
    // included.
    form.showModal(p.Callback);
    return result;
}

// ---- The sender form -------------------------------------------------------------------------------

TTouristSenderForm::TTouristSenderForm() {
    using web::tr;
    setCaption(tr("Tourist Sender", "مرسل البيانات السياحية"));
    setSize(980, 680);
    setLayout(web::Layout::Column, 6, 8);
    pnlCaption.setLayout(web::Layout::Row, 0, 6);
    lblCaption.setCaption(tr("Tourist Sender", "مرسل البيانات السياحية")).setStyleClass("title");
    pnlState.setBold(true);
    // The memos and the address field are hidden but still in use: the poster writes the request
    // and answer to them, and Finish reads the answer back.
    Memo1.setVisible(false);
    Memo2.setVisible(false);
    edGetURL.setVisible(false);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(104);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setWidth(104);
    SetupForm(*this);
    btnOk.onClick = [this] { Finish(web::mrOk); };
    btnCancel.onClick = [this] { Finish(web::mrCancel); };
}

// The list starts with "0" so that the IN clause built in ReloadRows has at least one value even
// when no row was saved.
void TTouristSenderForm::StartSend() {
    IdList = "0";
    LastResult = false;
    pnlState.setCaption("");
    log.ShowRows({});
}

// Reads back all rows collected since StartSend. The dispatcher calls it after each message, so
// the grid is current at every step.
void TTouristSenderForm::ReloadRows() {
    TUniMainModule& m = UniMainModule();
    db::Connection* c = m.Conn.Connection();
    if (!c) return;
    std::string sql = "SELECT * FROM SCTH_Loger WHERE (Hotel_ID = ?) AND (SCTH_Id IN (";
    db::Params params{m.CurrentHotelID};
    std::stringstream in(IdList);
    for (std::string id; std::getline(in, id, ',');) {
        // The hotel is already in params, so a size of 1 means this is the first id and needs no
        // comma. The list "0,51,52" becomes "?,?,?" with four parameters in all.
        sql += params.size() == 1 ? "?" : ",?";
        // A part that is not a number becomes 0 and still takes its placeholder, so the marks and
        // the parameters stay equal in number.
        params.emplace_back(Currency::parse(id).value_or(Currency()));
    }
    sql += ")) ORDER BY SCTH_Id DESC, Send_date, Send_Time";
    try {
        // When the query fails, ShowRows is not reached and the rows shown before stay in place.
        log.ShowRows(c->query(sql, params));
    } catch (const db::Error& e) {
        WriteAppLog(std::string("TTouristSenderForm: ") + e.what());
    }
}

// Both buttons end here, so the answer is written out even when the user cancels; only the result
// handed to close differs.
void TTouristSenderForm::Finish(int result) {
    // An INI value is one line: the shown answer's line breaks become blanks.
    std::string answer = Trim(Memo2.text());
    for (char& ch : answer)
        if (ch == '\r' || ch == '\n') ch = ' ';
    WriteIniValue("Result", "OutPut", answer);
    close(result);
}

// Opens the form on its own with an empty list; nothing is sent.
VW_CATALOGUE_FORM(TTouristSenderForm, [] {
    auto& f = web::session().instance<TTouristSenderForm>();
    f.StartSend();
    f.showModal();
});

// ---- Start-up --------------------------------------------------------------------------------------

void RegisterTourismSender() {
    // Hands the day close to the sender through a callback, so the code that closes the day
    // doesn't call this sender directly.
    SetDayCloseSender([](TUniMainModule& m, std::function<void(int)> done) {
        if (!m.SetupData.UseSCTH) return;
        TScthSendParams p;
        p.Operation = std::string(ScthOperation::Occupacy);
        p.HotelId = m.CurrentHotelID;
        p.ServiceName = std::string(ScthService::Dayclose);
        // The caller is notified with 1 only after an accepted day close. When the platform is not
        // in use, or the send fails or is refused, done is not called.
        if (SendToTourismPlatform(p) && done) done(1);
    });
    RegisterScthHistory();
}
