#include "reports/vouchers_list_print.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "platform/report/report.h"
#include "platform/web/user_error.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/guarded_data.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/print_gate.h"
#include "session/row_writer.h"
#include "session/session_data.h"
#include "session/session_text.h"

namespace {

constexpr const char* kVouchersListScreen = "Rep_432";

// A whole number as typed (a reservation's bill is negative), or nothing.
std::optional<db::Currency> signedWholeNumber(std::string_view typed) {
    const std::string t = Trim(typed);
    const std::size_t digits = !t.empty() && t[0] == '-' ? 1 : 0;
    if (t.size() == digits || t.size() > 15 || t.find_first_not_of("0123456789", digits) != std::string::npos)
        return std::nullopt;
    return db::Currency::parse(t);
}

[[noreturn]] void refuseNumbers(const char* captionE, const char* captionA) {
    throw web::UserError(std::string(captionE) + ": whole numbers separated by commas are expected.",
                         std::string(captionA) + ": يجب إدخال أرقام صحيحة تفصل بينها فواصل.");
}

// One text for both engines: IntToDateStr is a stored routine of the server database and a
// registered function of the file database, and "@0" becomes the session's date order. The names
// sit in left joins of the session's hotel, so a voucher without a customer or cashier row is
// listed all the same.
// The cashier is the voucher's writer, named with his hotel when he is of another (VoucherWriterOn).
const std::string kVouchersListSql =
    "SELECT V.*, IntToDateStr(V.Voucher_date, @0) AS Voucherdate, IntToDateStr(V.Voucher_dateH, @0) AS "
    "VoucherdateH, IntToDateStr(V.Check_date, @0) AS Checkdate, IntToDateStr(V.Check_dateH, @0) AS CheckdateH, "
    "VT.Name_a AS VoucherTypeNameA, VT.Name_e AS VoucherTypeNameE, C.Cust_name, " +
    WriterName("SU", VoucherWriterHotel("V"), "V.Hotel_id") +
    " AS User_name "
    "FROM ((Vouchers V LEFT JOIN VoucherTypes VT ON VT.Voucher_type = V.Voucher_type) "
    "LEFT JOIN Customers C ON C.Hotel_id = V.Hotel_id AND C.Cust_id = V.Cust_id) "
    "LEFT JOIN secUsers SU ON " +
    VoucherWriterOn("V", "SU") + " WHERE ";

}  // namespace

db::Statement VouchersCondition(const TVouchersCriteria& c, int hotel) {
    db::Statement s{"V.Hotel_id = ?", {hotel}};
    auto term = [&s](std::string_view sql, std::initializer_list<db::Variant> values) {
        s.sql += " AND ";
        s.sql += sql;
        s.params.insert(s.params.end(), values);
    };
    // A user of this hotel: not the user of another hotel with the same number (a group payment's share).
    if (c.UserId != 0) term("V.User_id = ? AND " + VoucherWriterHotel("V") + " = V.Hotel_id", {c.UserId});
    term(c.Deleted ? "COALESCE(V.Deleted, 0) <> 0" : "COALESCE(V.Deleted, 0) = 0", {});
    if (!Trim(c.Groups).empty()) {
        std::string marks;
        db::Params groups{hotel};
        for (const std::string& item : SplitDelimited(',', c.Groups)) {
            if (Trim(item).empty()) continue;
            const std::optional<db::Currency> n = signedWholeNumber(item);
            if (!n) refuseNumbers("Group ID", "رقم المجموعة");
            groups.emplace_back(*n);
            marks += marks.empty() ? "?" : ", ?";
        }
        if (marks.empty()) refuseNumbers("Group ID", "رقم المجموعة");
        s.sql +=
            " AND V.Bill_id IN (SELECT Bills_a.Bill_id FROM Bills_a WHERE Bills_a.Hotel_id = ? AND "
            "Bills_a.Main_Bill_id IN (" +
            marks + "))";
        s.params.insert(s.params.end(), groups.begin(), groups.end());
    }
    if (!c.CustName.empty()) term("C.Cust_name = ?", {c.CustName});
    if (!Trim(c.BillId).empty()) {
        const std::optional<db::Currency> bill = signedWholeNumber(c.BillId);
        if (!bill) refuseNumbers("Bill ID", "رقم الفاتورة");
        term("V.Bill_id = ?", {*bill});
    }
    if (c.VoucherType) term("V.Voucher_type = ?", {*c.VoucherType});
    if (c.DateFrom > 0) term("V.Voucher_date >= ?", {c.DateFrom});
    if (c.DateTo > 0) term("V.Voucher_date <= ?", {c.DateTo});
    return s;
}

namespace {

db::Statement vouchersListStatement(TUniMainModule& m, const TVouchersCriteria& criteria) {
    db::Statement where = VouchersCondition(criteria, m.CurrentHotelID);
    where.sql = ApplySqlPlaceholders(
        m, kVouchersListSql + where.sql + " ORDER BY V.Voucher_date DESC, V.Voucher_time DESC, V.Voucher_id DESC");
    return where;
}

// The layouts format an integer as a number or a date, never as a time of day.
db::Recordset withVoucherTime(TUniMainModule& m, db::Recordset rows) {
    std::vector<db::ColumnInfo> columns = rows.columns();
    columns.emplace_back();
    columns.back().name = "Vouchertime";
    columns.back().type = db::ColumnType::VarChar;
    const auto time = static_cast<std::size_t>(rows.fieldIndex("Voucher_time"));
    std::vector<std::vector<db::Variant>> all = std::move(rows.rows());
    for (auto& row : all) row.emplace_back(TimeIntToSessionText(m, FieldAsIntSafe(row[time])));
    return db::Recordset(std::move(columns), std::move(all));
}

}  // namespace

std::optional<db::Recordset> VouchersListData(const TVouchersCriteria& criteria) {
    TUniMainModule& m = UniMainModule();
    const db::Statement list = vouchersListStatement(m, criteria);
    std::optional<db::Recordset> rows = OpenMainRecordset(m, list.sql, list.params);
    if (!rows) return rows;
    return withVoucherTime(m, std::move(*rows));
}

std::optional<web::ListRows> VouchersListPage(const TVouchersCriteria& criteria) {
    TUniMainModule& m = UniMainModule();
    const db::Statement list = vouchersListStatement(m, criteria);
    std::optional<web::ListRows> page = OpenMainListRows(m, list.sql, list.params, {"Credits", "Debits"});
    if (page) page->rows = withVoucherTime(m, std::move(page->rows));
    return page;
}

void PrintRep432(const TVouchersCriteria& Criteria, int UserId) {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kVouchersListScreen, kActionOpen)) {
        ShowMsg(PickLangText(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة"));
        return;
    }
    // The whole list is read for the print: its memory is the slot's to ration, not only its pages'.
    const std::shared_ptr<const void> slot = TakePrintSlot();
    std::optional<db::Recordset> rows = VouchersListData(Criteria);
    if (!rows) return;  // the opener has shown what failed
    std::string user = PickLangText("All users", "جميع المستخدمين");
    if (UserId != 0) {
        const db::Variant name =
            MainDLookup(m, "secUsers", "User_name", "Hotel_id = ? AND User_id = ?", {m.CurrentHotelID, UserId});
        user = name.isNull() || name.toString() == "0" ? std::string() : name.toString();  // "0": no such user
    }
    report::Report rep;
    rep.setDataSet("db", std::move(*rows));
    if (!LoadReport(rep, "432", {{"UserName", user}})) return;  // the loader has shown its message
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    DataFrTools().MyFrxShow(rep.prepare());
}
