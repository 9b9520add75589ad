/*
 * Turns log rows into a list with details for the selected row. ShowRows and ShowList pass the
 * rows through WithScthProcessType, open ClientDataSet1 with them and refresh the details; later
 * cursor moves reach the same ShowCurrentRow through afterScroll. ShowCurrentRow reads the row
 * through Current, fills both memos and then fills dbgen from one of two sources: the failure text
 * found in the answer, or else a catalogue query for the row's codes. Old details are cleared
 * first, so a row without usable data leaves them empty.
 */
#include "integrations/scth_log_view.h"

#include <sstream>

#include "foundation/text_utils.h"
#include "integrations/json_utils.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"

namespace {

// A column the query did not read counts as a flag that is off, so narrower row sets still work.
bool flag(const db::Recordset& rows, std::size_t row, std::string_view name) {
    const int i = rows.fieldIndex(name);
    return i >= 0 && rows.value(row, static_cast<std::size_t>(i)).toBool();
}

// Gives an empty variant for an absent column; the index -1 must not reach the cast, where it
// would become a huge position.
db::Variant valueOf(const db::Recordset& rows, std::size_t row, std::string_view name) {
    const int i = rows.fieldIndex(name);
    return i >= 0 ? rows.value(row, static_cast<std::size_t>(i)) : db::Variant();
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// The codes of a log row ("0", or "0,15" for an expense answer) as numbers; nothing for a text that
// holds anything else, so that no catalogue look-up runs on it.
std::vector<db::Variant> errorCodes(const std::string& text) {
    std::vector<db::Variant> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        part = Trim(part);
        // Blank parts are passed over: "0, ,15" still gives 0 and 15.
        if (part.empty()) continue;
        // One bad part also drops the codes already collected: "0,abc" gives none. At most nine
        // characters are accepted, which keeps the number well inside the range of long long.
        if (part.find_first_not_of("-0123456789") != std::string::npos || part.size() > 9) return {};
        out.emplace_back(std::stoll(part));
    }
    return out;
}

// Why a send failed without an answer of the platform: the text after the "SystemError:" that the
// sender logs for a failed transfer or a gateway's refusal; empty for an answer of the platform.
std::string failureReason(const std::string& response) {
    static constexpr std::string_view kMark = "SYSTEMERROR:";
    // The mark is searched in an upper-cased copy but the reason is cut from the original, so this
    // relies on upper-casing leaving every byte position unchanged.
    const std::size_t at = UpperCaseAscii(response).find(kMark);
    if (at == std::string::npos) return {};
    const std::string reason = Trim(response.substr(at + kMark.size()));
    // With nothing behind the mark the whole answer is returned, so a marked answer never gives an
    // empty reason, which ShowCurrentRow would take for an answer of the platform.
    return reason.empty() ? Trim(response) : reason;
}

}  // namespace

std::string ScthProcessType(const db::Recordset& rows, std::size_t row, bool arabic) {
    auto t = [arabic](std::string_view english, std::string_view arabicText) {
        return std::string(arabic ? arabicText : english);
    };
    const std::string checkIn = t("CheckIN", "تاجير");
    const std::string occupancy = t("OccupanyUpdate", "تحديث الاشغال");
    const std::string update = t(" update", "تحديث ");
    std::string out;
    // The booking number decides the word for a created reservation: BookingNo 0 gives "CheckIN",
    // 1207 gives "Reservasion".
    if (flag(rows, row, "IS_Res_CR"))
        out += valueOf(rows, row, "BookingNo").toCurrency() <= db::Currency() ? checkIn : t("Reservasion", "حجز");
    if (flag(rows, row, "SCTH_DayClose")) out += occupancy;
    if (flag(rows, row, "IS_Res_UP")) out += t("Reservasion update", "حجز تحديث ");
    if (flag(rows, row, "Is_RentCheckout_CR")) out += t("Checkout", "مغادرة");
    if (flag(rows, row, "Is_RentCheckout_UP")) out += t("Checkout", "مغادرة") + " " + update;
    if (flag(rows, row, "Is_RentCheckIN_Cr")) out += checkIn;
    if (flag(rows, row, "Is_RentCheckIN_Up")) out += checkIn + " " + update;
    // These three flags share one text and add it once, however many are set. SCTH_DayClose adds
    // its own copy above, so a row with both kinds reads "OccupanyUpdateOccupanyUpdate".
    if (flag(rows, row, "IS_OccupanyUpdate") || flag(rows, row, "IS_OccupanyUpdateV2_Up") ||
        flag(rows, row, "IS_OccupanyUpdateV2_Cr"))
        out += occupancy;
    if (flag(rows, row, "IS_BookingExpenseDetails_CR")) out += t("Ren Expense", "تكاليف الفاتورة");
    if (flag(rows, row, "IS_BookingExpenseDetails_UP")) out += t("Ren Expense", "تكاليف الفاتورة") + " " + update;
    if (flag(rows, row, "Is_IS_CancelBooking_Cr")) out += t("Cancel Booking", "الغاء الحجز");
    if (flag(rows, row, "Is_IS_CancelBooking_Up")) out += t("Cancel Booking", "الغاء الحجز") + " " + update;
    return out;
}

db::Recordset WithScthProcessType(db::Recordset rows, bool arabic) {
    std::vector<db::ColumnInfo> columns = rows.columns();
    // The cells are filled in a copy, because ScthProcessType still looks up the flags by name in
    // the unchanged rows.
    std::vector<std::vector<db::Variant>> data = rows.rows();
    const bool had = rows.hasField("ProccessType");
    if (!had) columns.push_back(db::ColumnInfo{"ProccessType", db::ColumnType::VarChar, 200, true, {}});
    // An existing column is overwritten in place, so a second pass adds no duplicate. Otherwise
    // the new column is the last: 12 columns read make 13 after the push_back, and index 12 is the
    // cell that emplace_back adds to each row.
    const auto at = static_cast<std::size_t>(had ? rows.fieldIndex("ProccessType") : int(columns.size()) - 1);
    for (std::size_t r = 0; r < data.size(); ++r) {
        if (!had) data[r].emplace_back();
        data[r][at] = db::Variant(ScthProcessType(rows, r, arabic));
    }
    return db::Recordset(std::move(columns), std::move(data));
}

std::string ScthMemoText(const std::string& json) {
    // Re-indenting comes first, while the breaks are still two-character escapes: a raw line break
    // inside a string is not valid JSON. An escaped "\r\n" ends up as a blank and one carriage
    // return.
    std::string text = TConverters::JsonReformat(json, true);
    text = replaceAll(std::move(text), "\\r", " ");
    return replaceAll(std::move(text), "\\n", "\r");
}

// The result is a look-up key that ShowCurrentRow compares with servicename, ignoring case only,
// so its spelling must stay that of the catalogue.
std::string ScthErrorListService(std::string_view serviceName) {
    if (SameText(serviceName, "OccupancyUpdate") || SameText(serviceName, "OccupancyUpdate2") ||
        SameText(serviceName, "Dayclose"))
        return "OccupanyUpdate";
    return std::string(serviceName);
}

TScthLogView::TScthLogView() {
    using web::tr;
    setLayout(web::Layout::Column, 6);
    setFlex(1);
    grid.setFlex(1);
    grid.addColumn("SCTH_Id", tr("No", "الرقم"), 60).setFormat(web::fmt::plain());
    grid.addColumn("ServiceName", tr("Service", "الخدمة"), 150);
    grid.addColumn("ProccessType", tr("Process", "العملية"), 150);
    grid.addColumn("Send_date", tr("Date", "التاريخ"), 90).setFormat(web::fmt::date());
    grid.addColumn("Send_Time", tr("Time", "الوقت"), 60).setFormat(web::fmt::time());
    grid.addColumn("Bill_id", tr("Bill ID", "رقم الفاتورة"), 80).setFormat(web::fmt::plain());
    grid.addColumn("BookingNo", tr("Res  ID", "رقم الحجز"), 80).setFormat(web::fmt::plain());
    grid.addColumn("AllotedRoomNo", tr("Unit ID", "رقم الغرفة"), 70);
    grid.addColumn("TransactionID", tr("Transaction ID", "رقم العملية"), 140);
    grid.addColumn("CorrelationID", tr("Correlation ID", "رقم الربط"), 140);
    grid.addColumn("ErrorCode", tr("Error Code", "رمز الخطأ"), 70);
    grid.setDataSet(ClientDataSet1);

    memos.setLayout(web::Layout::Row, 6).setFlex(1);
    UniMemo1.setLabel(tr("Request", "الطلب")).setReadOnly(true).setFlex(1);
    UniMemo2.setLabel(tr("Result", "النتيحة")).setReadOnly(true).setFlex(1);

    GValueList.setVisibleRows(3);
    GValueList.addColumn("ErrorCode", tr("Error Code", "رمز الخطأ"), 80);
    GValueList.addColumn("Description", tr("desc", "الوصف"), 600);
    GValueList.setDataSet(dbgen);

    // The handler captures this and is held by a member data set, so it relies on the view staying
    // at its address.
    ClientDataSet1.afterScroll = [this](web::DataSet&) { ShowCurrentRow(); };
}

void TScthLogView::ShowRows(db::Recordset rows) {
    ClientDataSet1.open(WithScthProcessType(std::move(rows), SessionIsRTL()));
    // Called explicitly so that the details are refreshed, or cleared for an empty list, without
    // relying on open to fire afterScroll.
    ShowCurrentRow();
}

void TScthLogView::ShowList(web::ListRows list) {
    // The conversion is handed over as a function because the rows are still inside the list; the
    // session's direction is asked each time it runs.
    ClientDataSet1.open(std::move(list),
                        [](db::Recordset rows) { return WithScthProcessType(std::move(rows), SessionIsRTL()); });
    ShowCurrentRow();
}

// The checks run before the read, so callers may ask for a field that the rows lack and get an
// empty value.
db::Variant TScthLogView::Current(std::string_view field) const {
    if (!ClientDataSet1.active() || ClientDataSet1.isEmpty() || ClientDataSet1.fieldIndex(field) < 0) return {};
    return ClientDataSet1.field(field);
}

// Clearing comes before the early return, so an emptied list does not keep the request, answer and
// errors of the row shown before.
void TScthLogView::ShowCurrentRow() {
    UniMemo1.setText("");
    UniMemo2.setText("");
    dbgen.close();
    if (!ClientDataSet1.active() || ClientDataSet1.isEmpty()) return;
    // Each memo has its own try, so an answer that is not JSON does not keep the request from
    // being formatted.
    for (auto [name, memo] : {std::pair{"Request", &UniMemo1}, std::pair{"Response", &UniMemo2}}) {
        const std::string text = Current(name).toString();
        try {
            memo->setText(ScthMemoText(text));
        } catch (const std::exception&) {
            // A send that failed before the platform answered is logged with its reason, and a gateway's
            // refusal with its page: shown as they are, so the clerk reads why.
            memo->setText(text);
        }
    }
    // A failed transfer takes precedence over the codes: "SystemError: timeout" gives one line
    // with an empty code and "The send failed: timeout", and the catalogue is not asked.
    if (const std::string reason = failureReason(Current("Response").toString()); !reason.empty()) {
        dbgen.open(db::Recordset(
            {db::ColumnInfo{"ErrorCode", db::ColumnType::VarChar, 20, true, {}},
             db::ColumnInfo{"Description", db::ColumnType::Text, 0, true, {}}},
            {{db::Variant(std::string()), db::Variant(PickLangText("The send failed: ", "فشل الإرسال: ") + reason)}}));
        return;
    }
    const std::vector<db::Variant> codes = errorCodes(Current("ErrorCode").toString());
    // Without codes the statement would contain "IN ()", which is not valid standard SQL.
    if (codes.empty()) return;
    // The catalogue names the booking service "CreateOrUpdateBooking", the log "createOrUpdateBooking";
    // many of its codes carry only their category.
    std::string sql =
        "SELECT ErrorCode, COALESCE(Description, Category) AS Description, servicename FROM ErrorCodeList WHERE "
        "ErrorCode IN (";
    db::Params params;
    for (const db::Variant& code : codes) {
        // The check must precede the push_back, as empty params mark the first code. The codes 0
        // and 15 give "IN (?,?)".
        sql += params.empty() ? "?" : ",?";
        params.push_back(code);
    }
    sql += ") AND (UPPER(servicename) = UPPER(?))";
    // Added after the codes because its placeholder is the last one: for "0,15" the parameters are
    // 0, 15 and the service name.
    params.emplace_back(ScthErrorListService(Current("ServiceName").toString()));
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    // With no connection the request and answer stay readable and just the error list remains
    // empty.
    if (!conn) return;
    try {
        dbgen.open(conn->query(sql, params));
    } catch (const std::exception&) {
        // The catalogue is help only; a failing read leaves the list empty.
    }
}
