/*
 * Computes a cashier book's balances for one day and builds the day's printed report for either
 * book. The voucher types and the balance rules come from fixed tables chosen by the book kind,
 * and user 0 stands for all cashiers. A print checks the permission, reads the day's live
 * vouchers, hands them to the report as "db", loads the layout, sets the variables and shows the
 * result. The variables take their amounts from CashBookBalances, not from the printed rows, so
 * both must keep to the same hotel, date and user. A failed query or load ends it early.
 */
#include "reports/cash_book_prints.h"

#include <array>

#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "platform/report/report.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/cash_books.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"

namespace {

using db::Currency;
using Op = TCashBalanceOp;

// CashBookVoucherTypes hands out views of these two arrays, so they must stay in static storage.
// No type stands in both, which keeps a voucher from being listed in two books.
constexpr std::array<int, 6> kNormalTypes{0, 1, 3, 4, 9, 10};
constexpr std::array<int, 4> kInsuranceTypes{5, 6, 7, 8};

// The balance rules of one row of a book's panel: previous balance and day sums, for every cashier and
// for one.
struct TFigureOps {
    // The User variants are the rules for a single cashier; figure() picks between the two of a
    // pair. The table below fills the members by position, so their order here must not change
    // alone.
    Op Previous, PreviousUser, Current, CurrentUser;
};
// [book][cash, cheques, cards]
constexpr TFigureOps kFigureOps[2][3] = {
    {{Op::PreviousCashAmount, Op::PreviousCashAmountUser, Op::CurrentCashAmount, Op::CurrentCashAmountUser},
     {Op::PreviousCheckAmount, Op::PreviousCheckAmountUser, Op::CurrentCheckAmount, Op::CurrentCheckAmountUser},
     {Op::PreviousCreditCardAmount, Op::PreviousCreditCardAmountUser, Op::CurrentCreditCardAmount,
      Op::CurrentCreditCardAmountUser}},
    {{Op::PreviousCashInsuranceAmount, Op::PreviousCashInsuranceAmountUser, Op::CurrentCashInsuranceAmount,
      Op::CurrentCashInsuranceAmountUser},
     {Op::PreviousCheckInsuranceAmount, Op::PreviousCheckInsuranceAmountUser, Op::CurrentCheckInsuranceAmount,
      Op::CurrentCheckInsuranceAmountUser},
     {Op::PreviousCreditCardInsuranceAmount, Op::PreviousCreditCardInsuranceAmountUser,
      Op::CurrentCreditCardInsuranceAmount, Op::CurrentCreditCardInsuranceAmountUser}},
};

// A non-zero user selects the single-cashier rules, and 0 the rules over all cashiers. The
// previous balance is returned, while CashBookSums writes the day's credits and debits straight
// into the figure.
TCashBookFigure figure(TUniMainModule& m, const TFigureOps& ops, int hotel, int date, int user) {
    TCashBookFigure f;
    const bool one = user != 0;
    f.Previous = CashBookBalance(m, one ? ops.PreviousUser : ops.Previous, hotel, date, user);
    CashBookSums(m, one ? ops.CurrentUser : ops.Current, hotel, date, user, f.Credits, f.Debits);
    return f;
}

// The stay row current at the voucher's moment, by the eight cases of a payment against a stay: during
// a row (four ways of meeting its ends), after the stay (the last row), before it (a later row, or the
// first row on its first day).
constexpr const char* kUnitSql =
    "CASE WHEN V.Bill_id > 0 THEN COALESCE((SELECT B.Unit_id FROM Bills_b B WHERE B.Hotel_id = V.Hotel_id AND "
    "B.Bill_id = V.Bill_id AND ("
    "(B.Date_in = V.Voucher_date AND B.Time_in <= V.Voucher_time AND B.Date_out = V.Voucher_date AND "
    "B.Time_out >= V.Voucher_time) "
    "OR (B.Date_in < V.Voucher_date AND B.Date_out > V.Voucher_date) "
    "OR (B.Date_in = V.Voucher_date AND B.Date_out > V.Voucher_date AND B.Time_in <= V.Voucher_time) "
    "OR (B.Date_in < V.Voucher_date AND B.Date_out = V.Voucher_date AND B.Time_out >= V.Voucher_time) "
    "OR (B.Date_out = V.Voucher_date AND B.Time_out < V.Voucher_time AND B.Row_id = (SELECT MAX(X.Row_id) FROM "
    "Bills_b X WHERE X.Hotel_id = V.Hotel_id AND X.Bill_id = V.Bill_id)) "
    "OR (B.Date_out < V.Voucher_date AND B.Row_id = (SELECT MAX(X.Row_id) FROM Bills_b X WHERE X.Hotel_id = "
    "V.Hotel_id AND X.Bill_id = V.Bill_id)) "
    "OR (B.Date_in > V.Voucher_date) "
    "OR (B.Date_in = V.Voucher_date AND B.Time_in > V.Voucher_time AND B.Row_id = (SELECT MIN(X.Row_id) FROM "
    "Bills_b X WHERE X.Hotel_id = V.Hotel_id AND X.Bill_id = V.Bill_id))) "
    "ORDER BY B.Row_id LIMIT 1), '0') "
    "WHEN V.Bill_id < 0 THEN COALESCE((SELECT R.Unit_id FROM Reservations R WHERE R.Hotel_id = V.Hotel_id AND "
    "R.Trans_id = 0 - V.Bill_id ORDER BY R.Unique_Row_ID LIMIT 1), '0') "
    "ELSE '' END";

// The joins carry the hotel terms, so a voucher whose guest or cashier row is missing is still listed
// (and counted, as the balance rules count it).
constexpr const char* kDaySql =
    "SELECT V.*, VT.Name_a AS VoucherTypeNameA, VT.Name_e AS VoucherTypeNameE, C.Cust_name AS Cust_name, "
    "C.Cust_name AS CustNameA, C.Cust_name AS CustNameE, SU.User_name AS User_name, "
    "IntToDateStr(V.Voucher_date, @0) AS Voucherdate, IntToDateStr(V.Voucher_dateH, @0) AS VoucherdateH, "
    "IntToDateStr(V.Check_date, @0) AS Checkdate, IntToDateStr(V.Check_dateH, @0) AS CheckdateH, ";

// Starts with the alias because the unit expression stands right before it, and ends inside an
// open IN list that CashBookDayRows fills and closes. Its two marks take the hotel and then the
// date, ahead of the types.
constexpr const char* kDayFrom =
    " AS Unit_ID FROM ((Vouchers V LEFT JOIN VoucherTypes VT ON VT.Voucher_type = V.Voucher_type) "
    "LEFT JOIN Customers C ON C.Hotel_id = V.Hotel_id AND C.Cust_id = V.Cust_id) "
    "LEFT JOIN secUsers SU ON SU.Hotel_id = V.Hotel_id AND SU.User_id = V.User_id "
    "WHERE V.Hotel_id = ? AND V.Voucher_date = ? AND V.Voucher_type IN (";

// Rebuilds the record set with two text columns at the end, worked out here because they depend on
// the session's language and time format. Column list and rows are copied, extended alike and put
// back together.
void addComputedColumns(TUniMainModule& m, db::Recordset& rows) {
    std::vector<db::ColumnInfo> columns = rows.columns();
    for (const char* name : {"PaymentMethodName", "Vouchertime"}) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = db::ColumnType::VarChar;
    }
    // Both positions are looked up before the rows change; they stay right because the new values
    // are appended behind the existing ones.
    const auto pay = static_cast<std::size_t>(rows.fieldIndex("Pay_method"));
    const auto time = static_cast<std::size_t>(rows.fieldIndex("Voucher_time"));
    std::vector<std::vector<db::Variant>> all = rows.rows();
    for (auto& row : all) {
        // The value is copied, not referenced: the appends below may move the row's storage and
        // leave a reference dangling.
        const db::Variant payMethod = row[pay];
        // A voucher without a time is shown as time 0.
        const int at = row[time].isNull() ? 0 : static_cast<int>(row[time].toInt());
        // The two values must be appended in the order of the column names above, payment name
        // first, as a column finds its value by position.
        row.emplace_back(CashBookPaymentName(payMethod, m.IsRTL));
        row.emplace_back(TimeIntToSessionText(m, at));
    }
    rows = db::Recordset(std::move(columns), std::move(all));
}

// A current balance as the layouts print it: a positive one on the credit side, any other negated on
// the debit side.
void addCurrent(std::vector<std::pair<std::string, db::Variant>>& vars, const std::string& prefix, Currency current) {
    // A current balance of 150 gives C 150 and D 0, one of -40 gives C 0 and D 40, and a balance
    // of 0 gives 0 in both.
    vars.emplace_back(prefix + "C", current > Currency() ? current : Currency());
    vars.emplace_back(prefix + "D", current > Currency() ? Currency() : Currency() - current);
}

// The shared path of both prints. The callers have checked the right to their own screen already,
// as nothing here does.
void printDay(TCashBookKind book, const char* layout, int Date, int UserId) {
    TUniMainModule& m = UniMainModule();
    std::optional<db::Recordset> rows = CashBookDayRows(m, book, Date, UserId, true);
    if (!rows) return;  // the opener has shown what failed
    report::Report rep;
    // The rows are moved into the report, so the record set must not be read after this line.
    rep.setDataSet("db", std::move(*rows));
    if (!LoadReport(rep, layout)) return;  // the loader has shown its message
    for (auto& [name, value] : CashBookPrintVariables(m, book, Date, UserId)) rep.setVariable(name, value);
    DataFrTools().MyFrxShow(rep.prepare());
}

}  // namespace

std::span<const int> CashBookVoucherTypes(TCashBookKind book) {
    // Any kind other than Insurance falls to the normal book, just as the choice of rules in
    // CashBookBalances does.
    if (book == TCashBookKind::Insurance) return kInsuranceTypes;
    return kNormalTypes;
}

// Adds column by column, so the current balance of a sum equals the sum of the current balances.
TCashBookFigure& TCashBookFigure::operator+=(const TCashBookFigure& other) {
    Previous += other.Previous;
    Credits += other.Credits;
    Debits += other.Debits;
    return *this;
}

// Starts from a copy of the cash figure, which stays unchanged. Currents of 130 in cash, 20 in
// cheques and -50 in cards give a total whose current balance is 100.
TCashBookFigure TCashBookBalances::Total() const {
    TCashBookFigure t = Cash;
    t += Checks;
    t += Cards;
    return t;
}

TCashBookBalances CashBookBalances(TUniMainModule& m, TCashBookKind book, int HotelId, int Date, int UserId) {
    // The first index is the book, the second the pay method. The three figures are returned by
    // position as Cash, Checks and Cards, so the table's columns must keep that order.
    const auto& ops = kFigureOps[book == TCashBookKind::Insurance ? 1 : 0];
    return {figure(m, ops[0], HotelId, Date, UserId), figure(m, ops[1], HotelId, Date, UserId),
            figure(m, ops[2], HotelId, Date, UserId)};
}

std::string CashBookPaymentName(const db::Variant& payMethod, bool arabic) {
    // A missing pay method has to leave here, since 0 is a real method and means cash.
    if (payMethod.isNull()) return {};
    switch (payMethod.toInt()) {
        case 0: return arabic ? "نقدى" : "Cash";
        case 1: return arabic ? "شيك" : "Check";
        case 2: return arabic ? "كارت إئتمان" : "Credit card";
        default: return {};
    }
}

std::optional<db::Recordset> CashBookDayRows(TUniMainModule& m, TCashBookKind book, int Date, int UserId,
                                             bool liveOnly) {
    // The parameters must be added in the order of the question marks in the text: hotel, date,
    // the types, then the cashier.
    db::Params params{m.CurrentHotelID, Date};
    std::string sql = std::string(kDaySql) + kUnitSql + kDayFrom;
    for (int type : CashBookVoucherTypes(book)) {
        // Hotel and date are in the list already, so a size above 2 means a type went before and a
        // comma is due. The insurance book's four types give "?, ?, ?, ?" and six parameters.
        sql += params.size() > 2 ? ", ?" : "?";
        params.emplace_back(type);
    }
    sql += ")";
    if (UserId != 0) {
        sql += " AND V.User_id = ?";
        params.emplace_back(UserId);
    }
    // A null Deleted counts as live, so such a voucher is printed too.
    if (liveOnly) sql += " AND COALESCE(V.Deleted, 0) = 0";
    sql += liveOnly ? " ORDER BY V.Voucher_date, V.Voucher_time, V.Voucher_type, V.Voucher_id"
                    : " ORDER BY V.Voucher_date DESC, V.Voucher_id DESC, V.Voucher_type DESC";
    // The text carries @0 marks besides the question marks, so it passes through
    // ApplySqlPlaceholders before it is opened.
    std::optional<db::Recordset> rows = OpenMainRecordset(m, ApplySqlPlaceholders(m, sql), params);
    if (rows) addComputedColumns(m, *rows);
    return rows;
}

std::vector<std::pair<std::string, db::Variant>> CashBookPrintVariables(TUniMainModule& m, TCashBookKind book, int Date,
                                                                        int UserId) {
    const bool arabic = m.IsRTL;
    std::string user = arabic ? "جميع المستخدمين" : "All users";
    if (UserId != 0) {
        const db::Variant name =
            MainDLookup(m, "secUsers", "User_name", "(Hotel_ID = ?) and (User_id = ?)", {m.CurrentHotelID, UserId});
        // A cashier whose name is not found prints as an empty name, so that one cashier's figures
        // do not appear under "All users".
        user = name.isNull() ? std::string() : name.toString();
    }
    const TCashBookBalances b = CashBookBalances(m, book, m.CurrentHotelID, Date, UserId);
    std::vector<std::pair<std::string, db::Variant>> vars{{"UserName", user},
                                                          {"DateName", DateIntToLongTextApp(Date, arabic)}};
    // The pairs hold pointers into b, which must stay alive and unmoved until the loop ends. The
    // prefixes are the first part of the names the layouts use.
    const std::pair<const char*, const TCashBookFigure*> kinds[] = {
        {"Cash", &b.Cash}, {"Checks", &b.Checks}, {"Cards", &b.Cards}};
    for (const auto& [prefix, f] : kinds) {
        const std::string p = prefix;
        vars.emplace_back(p + "PrevD", Currency());
        vars.emplace_back(p + "PrevC", f->Previous);
        vars.emplace_back(p + "D", f->Debits);
        vars.emplace_back(p + "C", f->Credits);
        addCurrent(vars, p + "Curr", f->Current());
    }
    // The total is taken before the sign is split: currents of 100 in cash and -30 in cheques give
    // CurrC 70 and CurrD 0, not 100 against 30.
    addCurrent(vars, "Curr", b.Total().Current());
    vars.emplace_back("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    return vars;
}

// The right is checked before any query runs, and a refusal returns without printing.
void PrintRep407(int Date, int UserId) {
    if (!UniMainModule().CheckPermission("Rep_407", kActionOpen)) return;
    printDay(TCashBookKind::Normal, "407", Date, UserId);
}

void PrintRep442(int Date, int UserId) {
    if (!UniMainModule().CheckPermission("Rep_442", kActionOpen)) return;
    printDay(TCashBookKind::Insurance, "442", Date, UserId);
}
