/*
 * Prints two reports, the reservation list (414) and the phone calls of a stay (433), and offers
 * the list's rows as a function of its own. Both prints take the same path: check the permission,
 * query, copy the rows out with computed columns added, load the layout, set its variables and
 * show it. The list's conditions and their bound values are appended side by side, so the question
 * marks in the text and the values must keep the same order. The calls come from a separate
 * connection, which is open just for the query and the name lookups.
 */
#include "reports/reservation_prints.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "platform/report/report.h"
#include "platform/web/user_error.h"
#include "platform/web/web.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/bill_figures.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/row_writer.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/telephone_charges.h"

namespace {

// One text for both engines. The hotel terms on the guest and the booking user sit in the WHERE
// clause, so a reservation whose guest is not of the hotel, or whose user is not of the hotel that
// wrote it (ReservationWriterOn), is left out, as the screens that print this list leave it out. "Reservations" is the
// only spelling of the table in the text: the backup print swaps it for "BackupReservations".
const std::string kListSql =
    "SELECT Reservations.Trans_id, Reservations.Trans_date, Reservations.Trans_dateH, Reservations.Trans_time, "
    "Reservations.Cust_id, Reservations.Unit_id, Reservations.Date_in, Reservations.Date_inH, "
    "Reservations.Date_out, Reservations.Date_outH, Reservations.Rate_type, Reservations.Rate, Reservations.Freq, "
    "Reservations.Credits, Reservations.Voucher_id, Reservations.Rate_Extra_day, Reservations.Rate_Decreased_day, "
    "Reservations.User_id, Reservations.Deleted, Reservations.Converted_TRent, Reservations.Is_Suite, "
    "Reservations.Is_AttchedRoom, Reservations.Att_Bill_id, Reservations.MainSu_Bill_id, "
    "Reservations.MainSu_Units_Id, Reservations.Att_Units_Id, Reservations.Main_Trans_id, "
    "Customers.Cust_name, RateTypes.Name_a AS RateTypeNameA, RateTypes.Name_e AS rateTypeNameE, " +
    WriterName("secUsers", ReservationWriterHotel("Reservations"), "Reservations.Hotel_id") +
    " AS User_name, "
    "IntToDateStr(Reservations.Trans_date, @0) AS Transdate, IntToDateStr(Reservations.Trans_dateH, @0) AS TransdateH, "
    "IntToDateStr(Reservations.Date_in, @0) AS DateIn, IntToDateStr(Reservations.Date_inH, @0) AS DateInH, "
    "IntToDateStr(Reservations.Date_out, @0) AS Dateout, IntToDateStr(Reservations.Date_outH, @0) AS DateoutH "
    "FROM ((Reservations "
    "LEFT JOIN Customers ON Customers.Cust_id = Reservations.Cust_id AND Customers.Hotel_id = Reservations.Hotel_id) "
    "LEFT JOIN RateTypes ON RateTypes.Rate_type = Reservations.Rate_type) "
    "LEFT JOIN secUsers ON " +
    ReservationWriterOn("Reservations", "secUsers") + " Where (1=1)";

// Never returns, which its callers rely on: numberOf dereferences its optional right after the
// check that ends here.
[[noreturn]] void badNumber() {
    throw web::UserError(kRep414BadNumberE, kRep414BadNumberA);
}

// Turns a typed number into a value to bind. Digits and the minus sign are the sole characters let
// through, so "12.5" or "1e3" is refused even if the parser could read it, while "5-3" passes this
// first test and is left to the parser.
db::Currency numberOf(std::string_view typed) {
    const std::string t = Trim(typed);
    if (t.empty() || t.find_first_not_of("0123456789-") != std::string::npos) badNumber();
    std::optional<db::Currency> n = db::Currency::parse(t);
    if (!n) badNumber();
    return *n;
}

// "(field in (?, ?))" with one bound value per listed number.
std::string inList(std::string_view field, std::string_view list, db::Params& params) {
    std::string marks;
    std::size_t start = 0;
    // The bound is inclusive on purpose: after a trailing comma start equals the size, which gives
    // one last empty item, and the next step moves past the size and ends the loop. For "12, 15,"
    // the items are "12", "15" and an empty one, giving "in (?, ?)" with two values.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = Trim(list.substr(start, comma - start));
        if (!item.empty()) {
            params.emplace_back(numberOf(item));
            marks += marks.empty() ? "?" : ", ?";
        }
        start = comma + 1;
    }
    // A list of commas alone would give "in ()", which is not valid SQL, so it is reported as a
    // bad number.
    if (marks.empty()) badNumber();
    return std::string(field) + " in (" + marks + ")";
}

// The matching operator differs between the engines, so the dialect of the open connection
// supplies it; plain LIKE is the fallback when there is no connection.
std::string likeOperator(TUniMainModule& m) {
    db::Connection* c = m.Conn.Connection();
    return c ? c->dialect().likeCi() : "LIKE";
}

// Adds the heading only. The caller must append one cell to every row for each column added, in
// the same order.
void addColumn(std::vector<db::ColumnInfo>& columns, const char* name, db::ColumnType type) {
    columns.emplace_back();
    columns.back().name = name;
    columns.back().type = type;
}

}  // namespace

// Builds a "starts with" pattern in which * is the user's wildcard. The characters LIKE treats
// specially are escaped so that they match themselves: "ab*c_1" becomes "ab%c\_1%". The query must
// therefore name the backslash in its ESCAPE clause. A leading * finds the text anywhere in the
// name.
std::string ReservationNamePattern(std::string_view typed) {
    std::string out;
    for (char c : typed) {
        if (c == '\\' || c == '%' || c == '_') {
            out += '\\';
            out += c;
        } else if (c == '*') {
            out += '%';
        } else {
            out += c;
        }
    }
    return out + "%";
}

// Runs the list query and returns its rows with two computed columns, or nothing if the query
// could not be opened. A null filter lists the hotel's reservations without further conditions. No
// permission is checked here; printList does that before calling.
std::optional<db::Recordset> ReservationListData(const TRep414Filter* filter) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    std::string sql = kListSql;
    db::Params params;
    // Without a filter no condition on the state is added, so deleted reservations are listed too.
    // LiveOnly counts a null Deleted as not deleted; other filters also keep deleted reservations
    // that were converted.
    if (filter && filter->LiveOnly)
        sql += " and (COALESCE(Reservations.Deleted, 0) = 0)";
    else if (filter)
        sql += " and ((Reservations.Deleted=0) or (Reservations.Converted_TRent<>0))";
    // These tests on the joined tables undo the outer joins: a reservation without a matching
    // guest or user has nulls there and drops out.
    sql += " and (Reservations.Hotel_Id=?) and (Customers.Hotel_Id=?) and (secUsers.Hotel_Id IS NOT NULL)";
    params.insert(params.end(), {hotel, hotel});
    if (filter) {
        const TRep414Filter& f = *filter;
        std::string where;
        if (!Trim(f.CustId).empty()) {
            AddCondition("Reservations.Cust_ID = ?", where, true);
            params.emplace_back(numberOf(f.CustId));
        }
        if (!Trim(f.UnitId).empty()) {
            AddCondition("Reservations.Unit_id = ?", where, true);
            params.emplace_back(Trim(f.UnitId));
        }
        if (!Trim(f.CustNameMask).empty()) {
            AddCondition("Customers.Cust_Name " + likeOperator(m) + " ? ESCAPE '\\'", where, true);
            // The pattern is bound as a value, so quotes in a typed name cannot break the text.
            params.emplace_back(ReservationNamePattern(Trim(f.CustNameMask)));
        }
        // inList binds its values while it builds its text, so this must stay between the name and
        // the date conditions to keep values and question marks aligned.
        if (!Trim(f.TransIds).empty()) AddCondition(inList("Reservations.Trans_id", f.TransIds, params), where, true);
        if (!Trim(f.MainTransIds).empty())
            AddCondition(inList("Reservations.Main_Trans_id", f.MainTransIds, params), where, true);
        // Both ends are needed: a range with just one date set is ignored. The two end days are
        // included.
        if (f.DateFrom > 0 && f.DateTo > 0) {
            AddCondition("Reservations.Trans_date between ? and ?", where, true);
            params.insert(params.end(), {f.DateFrom, f.DateTo});
        }
        // Both flags together widen the list to reservations of either kind; they do not ask for
        // rows that are both.
        if (f.Suite && f.Attached)
            AddCondition("(Reservations.Is_Suite <> 0) or (Reservations.Is_AttchedRoom <> 0)", where, true);
        else if (f.Attached)
            AddCondition("Reservations.Is_AttchedRoom <> 0", where, true);
        else if (f.Suite)
            AddCondition("Reservations.Is_Suite <> 0", where, true);
        if (!where.empty()) sql += " and " + where;
    }
    sql += " ORDER BY Reservations.Trans_date DESC, Reservations.Trans_time DESC, Reservations.Trans_id DESC";
    sql = ApplySqlPlaceholders(m, sql);
    // The swap comes last so that it reaches every part of the text, the added conditions and the
    // ORDER BY included. Typed values are bound separately and are not touched by it.
    if (filter && filter->FromBackup) sql = ReplaceText(sql, "Reservations", "BackupReservations", rfReplaceAll);

    std::optional<db::Recordset> rows = OpenMainRecordset(m, sql, params);
    if (!rows) return rows;
    std::vector<db::ColumnInfo> columns = rows->columns();
    addColumn(columns, "Transtime", db::ColumnType::VarChar);
    addColumn(columns, "ActualCredits", db::ColumnType::Money);
    std::vector<std::vector<db::Variant>> out = rows->rows();
    const auto timeCol = static_cast<std::size_t>(rows->fieldIndex("Trans_time"));
    const auto idCol = static_cast<std::size_t>(rows->fieldIndex("Trans_id"));
    for (auto& row : out) {
        // The cells follow the order of the two addColumn calls above: first the time as text,
        // then the credits calculated from the reservation's vouchers.
        row.emplace_back(TimeIntToSessionText(m, FieldAsIntSafe(row[timeCol])));
        row.emplace_back(CalcReservationVoucherCredits(m, hotel, FieldAsCurrSafe(row[idCol])));
    }
    return db::Recordset(std::move(columns), std::move(out));
}

namespace {

void printList(const TRep414Filter* filter) {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission("Rep_414", kActionOpen)) return;
    std::optional<db::Recordset> rows = ReservationListData(filter);
    if (!rows) return;
    report::Report rep;
    rep.setDataSet("db", std::move(*rows));
    if (!LoadReport(rep, "414")) return;  // the loader has shown its message
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    DataFrTools().MyFrxShow(rep.prepare());
}

}  // namespace

void PrintRep414() {
    printList(nullptr);
}

void PrintRep414Filtered(const std::string& CustId, const std::string& UnitId, const std::string& CustNameMask,
                         const std::string& TransIds, const std::string& MainTransIds, int DateFrom, int DateTo,
                         bool FromBackup, bool Suite, bool Attached) {
    const TRep414Filter f{CustId,   UnitId, CustNameMask, TransIds, MainTransIds,
                          DateFrom, DateTo, FromBackup,   Suite,    Attached};
    printList(&f);
}

void PrintRep414For(const TRep414Filter& filter) {
    printList(&filter);
}

// Formats seconds as hours, minutes and seconds: 3725 gives "01:02:05". Hours are not wrapped into
// days, so 90000 gives "25:00:00". A negative duration counts as zero.
std::string CallDurationText(long long seconds) {
    if (seconds < 0) seconds = 0;
    auto pad = [](long long v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); };
    return pad(seconds / 3600) + ":" + pad(seconds / 60 % 60) + ":" + pad(seconds % 60);
}

namespace {

// Arabic and English names by code, from a query on the call accounting database. A database without
// the table names nothing: the calls still print.
using TCallNames = std::map<std::int64_t, std::pair<std::string, std::string>>;

// Needs the call accounting connection to be open. Rows with a null code are skipped, and if a
// code occurs twice the later row wins.
TCallNames callNames(TUniMainModule& m, const std::string& sql, const db::Params& params) {
    TCallNames names;
    db::Connection* conn = m.conComm.Connection();
    if (!conn) return names;
    try {
        const db::Recordset rows = conn->query(sql, params);
        for (const auto& row : rows.rows())
            if (!row.at(0).isNull()) names[row.at(0).toInt()] = {FieldAsStrSafe(row.at(1)), FieldAsStrSafe(row.at(2))};
    } catch (const db::Error& e) {
        m.KeepError("PrintRep433", e.what());
    }
    return names;
}

}  // namespace

void PrintRep433(int RowId, db::Currency BillId) {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission("Rep_433", kActionOpen)) return;
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    if (GetCallsCount(m, hotel, RowId, BillId, user) == 0) ShowLangMsgAbort("No Phone Calls", "لا توجد مكالمات هاتفية");
    db::Statement criteria;
    GetExtList(m, hotel, RowId, BillId, user, criteria);
    // With no criteria the query would end in a bare "where"; the false condition keeps it valid
    // and lists no calls.
    if (criteria.sql.empty()) criteria.sql = "(1=2)";
    try {
        OpenCommConnection(m, m.SetupData.TelvarinPath);
    } catch (const db::Error& e) {
        ShowMsg(e.what());
        return;
    }
    std::optional<db::Recordset> rows = OpenRecordset(
        m.conComm,
        "SELECT Calls.Call_id, Calls.Call_date, Calls.Trunk, Calls.Ext, Calls.Duration, Calls.Phone, Calls.Cost, "
        "Calls.Invoice_id, Calls.Key_id, Calls.Call_key, Calls.Call_type FROM Calls where " +
            criteria.sql + " order by Calls.Call_date, Calls.Call_id",
        criteria.params);
    // The call types (pick list 1 of the hotel) and the cost items of the call accounting database.
    const TCallNames types =
        callNames(m, "Select Item_id, Name_a, Name_e From Lists Where (Hotel_ID = ?) and List_id = 1", {hotel});
    const TCallNames items = callNames(m, "Select Key_id, Name_a, Name_e From Table_01", {});
    // Closed before the result is checked, so a failed query does not leave the connection open.
    // The name maps hold their own copies and stay usable.
    CloseCommConnection(m);
    if (!rows) return;
    std::vector<db::ColumnInfo> columns = rows->columns();
    for (const char* name : {"DurStr", "CallTypeA", "CallTypeE", "Name_a", "Name_e"})
        addColumn(columns, name, db::ColumnType::VarChar);
    std::vector<std::vector<db::Variant>> out = rows->rows();
    const auto durCol = static_cast<std::size_t>(rows->fieldIndex("Duration"));
    const auto typeCol = static_cast<std::size_t>(rows->fieldIndex("Call_type"));
    const auto keyCol = static_cast<std::size_t>(rows->fieldIndex("Key_id"));
    for (auto& row : out) {
        row.emplace_back(CallDurationText(row[durCol].isNull() ? 0 : row[durCol].toInt()));
        // The type names are added before the item names, matching the order of the columns above.
        // An unknown or null code still adds two empty texts, because a skipped cell would leave
        // the row shorter than its columns.
        for (const auto& [names, col] : {std::pair{&types, typeCol}, {&items, keyCol}}) {
            const auto it = row[col].isNull() ? names->end() : names->find(row[col].toInt());
            row.emplace_back(it == names->end() ? std::string() : it->second.first);
            row.emplace_back(it == names->end() ? std::string() : it->second.second);
        }
    }

    report::Report rep;
    rep.setDataSet("db", db::Recordset(std::move(columns), std::move(out)));
    if (!LoadReport(rep, "433")) return;
    rep.setVariable("PrintZeroCost", "0");
    rep.setVariable("Unit_id", FieldAsStrSafe(MainDLookup(m, "Bills_b", "Unit_id", "(Hotel_ID = ?) and Bill_id = ?",
                                                          {hotel, BillId})));
    DataFrTools().MyFrxShow(rep.prepare());
}
