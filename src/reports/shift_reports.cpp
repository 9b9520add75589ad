#include "reports/shift_reports.h"

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "platform/web/catalogue.h"
#include "platform/web/user_error.h"
#include "reports/report_criteria.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/cash_books.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"

namespace {

constexpr const char* kShiftReportScreen = "Shift_report";
constexpr const char* kEndOfDayScreen = "Daily_summary_Report";

using db::Currency;
using TAmounts = std::array<Currency, 3>;  // by pay method: cash, cheque, card

// Every stay row of a bill with a live voucher in the shift, paired with each live voucher of the bill
// on the shift's days; which row a voucher counts with is chosen in code. The customer, unit and unit
// type are the stay's own hotel's (left joins, so a row missing one is still listed). The first
// kShiftListColumns columns are the report's.
constexpr const char* kShiftListSql =
    "SELECT B.Cust_id, B.Bill_id, B.Row_id, IntToDateStr(B.Date_in, @0) AS Date_In, "
    "IntToDateStr(B.Date_inH, @0) AS Date_InH, B.Date_in AS DateIn, B.Time_in, IntToDateStr(B.Date_out, @0) AS "
    "Date_Out, IntToDateStr(B.Date_outH, @0) AS Date_OutH, B.Date_out AS DateOut, B.Time_out, C.Cust_name, "
    "B.Unit_id, UT.Name_a AS UnitTypeNameA, UT.Name_e AS UnitTypeNameE, IntToDateStr(V.Voucher_date, @0) AS "
    "Voucher_date, IntToDateStr(V.Voucher_dateH, @0) AS Voucher_dateH, V.Voucher_date AS Voucherdate, "
    "V.Voucher_type AS VType, V.Voucher_id AS VId, V.Voucher_time AS VTime, V.Pay_method AS VPay, V.User_id AS "
    "VUser, COALESCE(V.Credits, 0) - COALESCE(V.Debits, 0) AS VNet "
    "FROM (((Bills_b B INNER JOIN Vouchers V ON V.Hotel_id = B.Hotel_id AND V.Bill_id = B.Bill_id) "
    "LEFT JOIN Customers C ON C.Hotel_id = B.Hotel_id AND C.Cust_id = B.Cust_id) "
    "LEFT JOIN Units U ON U.Hotel_id = B.Hotel_id AND U.Unit_id = B.Unit_id) "
    "LEFT JOIN UnitTypes UT ON UT.Hotel_id = B.Hotel_id AND UT.Unit_type = U.Unit_type "
    "WHERE B.Hotel_id = ? AND COALESCE(V.Deleted, 0) = 0 AND V.Voucher_type IN (0, 1, 3, 4) "
    "AND V.Voucher_date IN (?, ?) AND EXISTS (SELECT 1 FROM Vouchers W WHERE W.Hotel_id = B.Hotel_id "
    "AND W.Bill_id = B.Bill_id AND COALESCE(W.Deleted, 0) = 0 AND W.Voucher_type IN (0, 1, 3, 4) AND ";
constexpr std::size_t kShiftListColumns = 18;
constexpr const char* kShiftListOrder = ") ORDER BY Voucherdate, DateIn, B.Unit_id, B.Bill_id, B.Row_id";

// The open stay rows of the hotel begun on or before the day. A planned date out already past does not
// end a stay: the guest is in the house until checked out.
constexpr const char* kEndOfDaySql =
    "SELECT B.Cust_id, C.Cust_name, B.Unit_id, B.Bill_id, B.Row_id, UT.Name_a AS UnitTypeNameA, UT.Name_e AS "
    "UnitTypeNameE, B.Time_in, B.Time_out AS Time_Out, B.Date_in AS Date_In, B.Date_inH AS Date_InH, B.Date_out "
    "AS Date_Out, B.Date_outH AS Date_OutH, IntToDateStr(B.Date_in, @0) AS DateIn, IntToDateStr(B.Date_inH, @0) "
    "AS DateInH, IntToDateStr(B.Date_out, @0) AS DateOut, IntToDateStr(B.Date_outH, @0) AS DateOutH "
    "FROM ((Bills_b B LEFT JOIN Customers C ON C.Hotel_id = B.Hotel_id AND C.Cust_id = B.Cust_id) "
    "LEFT JOIN Units U ON U.Hotel_id = B.Hotel_id AND U.Unit_id = B.Unit_id) "
    "LEFT JOIN UnitTypes UT ON UT.Hotel_id = B.Hotel_id AND UT.Unit_type = U.Unit_type "
    "WHERE B.Hotel_id = ? AND COALESCE(B.Checked_out, 0) = 0 AND B.Date_in <= ? "
    "ORDER BY B.Unit_id, B.Bill_id, B.Row_id";

[[noreturn]] void refuseShiftRight() {
    throw web::UserError(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

bool ShiftReportAllowed(const char* action) {
    return UniMainModule().CheckPermission(kShiftReportScreen, action);
}

bool EndOfDayReportAllowed(const char* action) {
    return UniMainModule().CheckPermission(kEndOfDayScreen, action);
}

// The vouchers of the shift (columns of `alias`): from TimeFrom on DateFrom and until TimeTo on DateTo,
// both ends included.
db::Statement shiftWindow(const TShiftRequest& r, const std::string& alias = {}) {
    const std::string d = alias + "Voucher_date", t = alias + "Voucher_time";
    if (r.DateFrom == r.DateTo)
        return {"(" + d + " = ? AND " + t + " >= ? AND " + t + " <= ?)", {r.DateTo, r.TimeFrom, r.TimeTo}};
    return {"((" + d + " = ? AND " + t + " >= ?) OR (" + d + " = ? AND " + t + " <= ?))",
            {r.DateFrom, r.TimeFrom, r.DateTo, r.TimeTo}};
}

// Whether a moment lies in a stay row's window: the rule StayWindowBound writes in SQL.
bool InStayWindow(int date, int time, int dateIn, int timeIn, int dateOut, int timeOut) {
    if (dateIn == dateOut) return date == dateIn && time >= timeIn && time <= timeOut;
    if (dateIn > dateOut) return false;
    return (date > dateIn && date < dateOut) || (date == dateIn && time >= timeIn) ||
           (date == dateOut && time <= timeOut);
}

// Whether a moment lies in the shift: the rule shiftWindow writes in SQL.
bool InShift(const TShiftRequest& r, int date, int time) {
    if (r.DateFrom == r.DateTo) return date == r.DateTo && time >= r.TimeFrom && time <= r.TimeTo;
    return (date == r.DateFrom && time >= r.TimeFrom) || (date == r.DateTo && time <= r.TimeTo);
}

// One sum of the hotel's live vouchers (an expression over Credits and Debits) under the terms; a
// failing query is shown and gives nothing, so that no report prints a figure it could not read.
std::optional<Currency> voucherSum(TUniMainModule& m, std::string_view amount, const db::Statement& terms) {
    db::Params params{m.CurrentHotelID};
    params.insert(params.end(), terms.params.begin(), terms.params.end());
    const std::string sql = "SELECT SUM(" + std::string(amount) +
                            ") AS Amount FROM Vouchers WHERE Hotel_id = ? AND COALESCE(Deleted, 0) = 0 AND " +
                            terms.sql;
    std::optional<db::Recordset> rs = OpenMainRecordset(m, sql, params);
    if (!rs) return std::nullopt;
    return rs->empty() ? Currency() : FieldAsCurrSafe(rs->value(0, 0));
}

constexpr const char* kNet = "COALESCE(Credits, 0) - COALESCE(Debits, 0)";

std::string typeList(std::span<const int> types) {
    std::string list;
    for (int t : types) list += (list.empty() ? "" : ", ") + std::to_string(t);
    return list;
}

// What the guest of a stay row paid by pay method: the live collections and refunds of the row's
// bill and customer that fall in the row's stay window, under the period's terms.
std::optional<TAmounts> rowAmounts(TUniMainModule& m, const db::Recordset& rows, std::size_t r, const char* dateIn,
                                   const char* dateOut, const char* timeOut, const db::Statement& period) {
    auto at = [&](const char* name) { return rows.value(r, static_cast<std::size_t>(rows.fieldIndex(name))); };
    const db::Statement stay =
        StayWindowBound("Voucher_date", "Voucher_time", FieldAsIntSafe(at(dateIn)), FieldAsIntSafe(at("Time_in")),
                        FieldAsIntSafe(at(dateOut)), FieldAsIntSafe(at(timeOut)));
    db::Params params{m.CurrentHotelID, at("Bill_id"), at("Cust_id")};
    params.insert(params.end(), stay.params.begin(), stay.params.end());
    params.insert(params.end(), period.params.begin(), period.params.end());
    std::optional<db::Recordset> sums = OpenMainRecordset(
        m,
        "SELECT Pay_method, SUM(" + std::string(kNet) +
            ") AS Amount FROM Vouchers WHERE Hotel_id = ? AND Bill_id = ? AND Cust_id = ? AND COALESCE(Deleted, 0) = 0 "
            "AND Voucher_type IN (0, 1, 3, 4) AND " +
            stay.sql + " AND " + period.sql + " GROUP BY Pay_method",
        params);
    if (!sums) return std::nullopt;
    TAmounts amounts{};
    for (std::size_t i = 0; i < sums->recordCount(); ++i) {
        const int method = FieldAsIntSafe(sums->value(i, 0));
        if (method >= 0 && method < 3) amounts[static_cast<std::size_t>(method)] = FieldAsCurrSafe(sums->value(i, 1));
    }
    return amounts;
}

// Adds ShiftCash, ShiftCheck, ShiftCard, Timein and Timeout to every row; the amounts' period comes
// from the row. The rows' amounts add up in `totals`. False when a sum could not be read (shown).
template <class Period>
bool addRowAmounts(TUniMainModule& m, db::Recordset& rows, const char* dateIn, const char* dateOut, const char* timeOut,
                   Period period, TAmounts& totals) {
    std::vector<db::ColumnInfo> columns = rows.columns();
    for (const char* name : {"ShiftCash", "ShiftCheck", "ShiftCard", "Timein", "Timeout"}) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = name[0] == 'S' ? db::ColumnType::Money : db::ColumnType::VarChar;
    }
    std::vector<std::vector<db::Variant>> all = rows.rows();
    const auto timeIn = static_cast<std::size_t>(rows.fieldIndex("Time_in"));
    const auto timeOutAt = static_cast<std::size_t>(rows.fieldIndex(timeOut));
    for (std::size_t r = 0; r < all.size(); ++r) {
        const std::optional<TAmounts> amounts = rowAmounts(m, rows, r, dateIn, dateOut, timeOut, period(r));
        if (!amounts) return false;
        for (std::size_t k = 0; k < 3; ++k) {
            all[r].emplace_back((*amounts)[k]);
            totals[k] = totals[k] + (*amounts)[k];
        }
        all[r].emplace_back(TimeIntToSessionText(m, FieldAsIntSafe(all[r][timeIn])));
        all[r].emplace_back(TimeIntToSessionText(m, FieldAsIntSafe(all[r][timeOutAt])));
    }
    rows = db::Recordset(std::move(columns), std::move(all));
    return true;
}

// The cash book of the hotel (of the user, when one is chosen) around a period: the balance before
// the period's first day, the movements of that day before the period (a later shift of the same
// day), the period's movements and what is left to hand over, by pay method; and the period's
// deposits, draws and insurance book movements. Sums of the listed stays come in as `stays`.
bool addBookVariables(TUniMainModule& m, int firstDay, const db::Statement& before, const db::Statement& period,
                      int user, const TAmounts& stays, TReportVarList& vars) {
    static constexpr TCashBalanceOp kAll[] = {TCashBalanceOp::PreviousCashAmount, TCashBalanceOp::PreviousCheckAmount,
                                              TCashBalanceOp::PreviousCreditCardAmount};
    static constexpr TCashBalanceOp kUser[] = {TCashBalanceOp::PreviousCashAmountUser,
                                               TCashBalanceOp::PreviousCheckAmountUser,
                                               TCashBalanceOp::PreviousCreditCardAmountUser};
    auto withUser = [user](db::Statement s) {
        if (user != 0) {
            s.sql += " AND User_id = ?";
            s.params.emplace_back(user);
        }
        return s;
    };
    auto typed = [&](std::string_view types, const db::Statement& window) {
        db::Statement s{"Voucher_type IN (" + std::string(types) + ") AND " + window.sql, window.params};
        return withUser(std::move(s));
    };
    const std::optional<Currency> deposit = voucherSum(m, "COALESCE(Credits, 0)", typed("3", period));
    const std::optional<Currency> draw = voucherSum(m, "COALESCE(Debits, 0)", typed("4", period));
    const std::optional<Currency> insurance = voucherSum(m, kNet, typed("5, 6, 7, 8", period));
    if (!deposit || !draw || !insurance) return false;

    static const char* const kPrevNames[] = {"PrevCredits", "PrevCheckAmount", "PrevCreditCardAmount"};
    static const char* const kKinds[] = {"Cash", "Check", "Card"};
    Currency total;
    for (std::size_t k = 0; k < 3; ++k) {
        const TCashBalanceRule& rule = CashBalanceRule(user != 0 ? kUser[k] : kAll[k]);
        const db::Statement q = CashBalanceQuery(rule, m.CurrentHotelID, firstDay, user);
        std::optional<db::Recordset> prevRs = OpenMainRecordset(m, q.sql, q.params);
        if (!prevRs) return false;
        const Currency prev =
            prevRs->empty() ? Currency() : FieldAsCurrSafe(prevRs->value(0, 0)) - FieldAsCurrSafe(prevRs->value(0, 1));
        db::Statement kind = typed(typeList(rule.VoucherTypes), before);
        kind.sql += " AND Pay_method = ?";
        kind.params.emplace_back(rule.PayMethod);
        const std::optional<Currency> earlier = voucherSum(m, kNet, kind);
        kind = typed(typeList(rule.VoucherTypes), period);
        kind.sql += " AND Pay_method = ?";
        kind.params.emplace_back(rule.PayMethod);
        const std::optional<Currency> moved = voucherSum(m, kNet, kind);
        if (!earlier || !moved) return false;
        // Whatever moved besides the listed stays, the deposits and the draws: vouchers without a
        // stay (reservations, walk-in payments) and payments outside every stay's window.
        Currency other = *moved - stays[k];
        if (k == 0) other = other - *deposit + *draw;
        const Currency balance = prev + *earlier + *moved;
        total = total + balance;
        vars.emplace_back(kPrevNames[k], prev.toString());
        vars.emplace_back(std::string("Earlier") + kKinds[k], earlier->toString());
        vars.emplace_back(std::string("Stays") + kKinds[k], stays[k].toString());
        vars.emplace_back(std::string("Other") + kKinds[k], other.toString());
        vars.emplace_back(std::string("Balance") + kKinds[k], balance.toString());
    }
    vars.emplace_back("BalanceTotal", total.toString());
    vars.emplace_back("TotalDeposit", deposit->toString());
    vars.emplace_back("TotalDraw", draw->toString());
    vars.emplace_back("TotalInsurance", insurance->toString());
    return true;
}

std::string hijriFlag(const TUniMainModule& m) {
    return m.SetupData.ShowHijriInReport ? "1" : "0";
}

void printReport(std::optional<TReportData> data, std::string_view layout) {
    if (!data) return;  // shown already
    report::Report rep;
    rep.setDataSet("db", std::move(data->Rows));
    if (!LoadReport(rep, layout, data->Vars)) return;  // the loader has shown its message
    DataFrTools().MyFrxShow(rep.prepare());
}

int todayServer() {
    int today = 0, time = 0;
    GetServerDateAndTime(today, time);
    return today;
}

}  // namespace

void CheckShiftDates(int dateFrom, int dateTo, int today, bool design) {
    if (dateFrom <= 0 || dateTo <= 0 || dateFrom > today || dateTo > today)
        throw web::UserError("Workday date must be smaller than or equal to today",
                             "تاريخ الوردية يجب أن يكون أقل من أو يساوي تاريخ اليوم");
    if (!design && dateFrom != dateTo && dateTo != IncDaysDateInt(dateFrom, 1))
        throw web::UserError("Incorrect Workday date.", "تاريخ الوردية غير صحيح.");
}

std::optional<TReportData> ShiftReportData(const TShiftRequest& r) {
    TUniMainModule& m = UniMainModule();
    const db::Statement window = shiftWindow(r);
    const db::Statement billWindow = shiftWindow(r, "W.");
    db::Params params{m.CurrentHotelID, r.DateFrom, r.DateTo};
    params.insert(params.end(), billWindow.params.begin(), billWindow.params.end());
    std::optional<db::Recordset> pairs =
        OpenMainRecordset(m, ApplySqlPlaceholders(m, kShiftListSql + billWindow.sql + kShiftListOrder), params);
    if (!pairs) return std::nullopt;
    const std::vector<std::vector<db::Variant>>& all = pairs->rows();
    auto col = [&](const char* name) { return static_cast<std::size_t>(pairs->fieldIndex(name)); };
    const std::size_t cBill = col("Bill_id"), cRow = col("Row_id"), cIn = col("DateIn"), cTimeIn = col("Time_in"),
                      cOut = col("DateOut"), cTimeOut = col("Time_out"), cDay = col("Voucherdate"),
                      cType = col("VType"), cId = col("VId"), cTime = col("VTime"), cPay = col("VPay"),
                      cUser = col("VUser"), cNet = col("VNet");
    auto at = [&](std::size_t p, std::size_t c) { return FieldAsIntSafe(all[p][c]); };

    // A payment counts once, with the stay row that held the guest when it was taken; one taken
    // outside every row of its bill (at check-out, after the last minute of the stay) with the
    // bill's latest row, so that the stay and not "other vouchers" carries it. At a change of room
    // both rows hold the moment: the room moved into wins.
    struct Choice {
        std::size_t pair;
        bool holds;
    };
    std::map<std::tuple<int, int, int>, Choice> chosen;  // by bill, voucher type and voucher id
    auto voucherKey = [&](std::size_t p) { return std::tuple{at(p, cBill), at(p, cType), at(p, cId)}; };
    auto rowOrder = [&](std::size_t p) { return std::tuple{at(p, cIn), at(p, cTimeIn), at(p, cRow)}; };
    for (std::size_t p = 0; p < all.size(); ++p) {
        const bool holds =
            InStayWindow(at(p, cDay), at(p, cTime), at(p, cIn), at(p, cTimeIn), at(p, cOut), at(p, cTimeOut));
        auto [it, fresh] = chosen.try_emplace(voucherKey(p), Choice{p, holds});
        Choice& c = it->second;
        if (!fresh && (holds > c.holds || (holds == c.holds && rowOrder(p) > rowOrder(c.pair)))) c = {p, holds};
    }

    // One report row per stay row and voucher day with a payment of the shift; it shows what its guest
    // paid that day, before and after the shift too, to the chosen user; the hand-over box counts the
    // shift's payments only.
    struct Group {
        std::size_t first;
        TAmounts amounts{};
        bool listed = false;
    };
    std::vector<Group> groups;
    std::map<std::tuple<int, int, int>, std::size_t> groupOf;  // by bill, row and voucher day
    TAmounts stays{};
    for (std::size_t p = 0; p < all.size(); ++p) {
        if (chosen.at(voucherKey(p)).pair != p) continue;
        auto [it, fresh] = groupOf.try_emplace(std::tuple{at(p, cBill), at(p, cRow), at(p, cDay)}, groups.size());
        if (fresh) groups.push_back({p});
        Group& g = groups[it->second];
        const bool taken = InShift(r, at(p, cDay), at(p, cTime));
        g.listed = g.listed || taken;
        const int method = at(p, cPay);
        if ((r.UserId != 0 && at(p, cUser) != r.UserId) || method < 0 || method > 2) continue;
        const Currency net = FieldAsCurrSafe(all[p][cNet]);
        const auto k = static_cast<std::size_t>(method);
        g.amounts[k] = g.amounts[k] + net;
        if (taken) stays[k] = stays[k] + net;
    }
    std::vector<db::ColumnInfo> columns(pairs->columns().begin(),
                                        pairs->columns().begin() + static_cast<std::ptrdiff_t>(kShiftListColumns));
    for (const char* name : {"ShiftCash", "ShiftCheck", "ShiftCard", "Timein", "Timeout"}) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = name[0] == 'S' ? db::ColumnType::Money : db::ColumnType::VarChar;
    }
    std::vector<std::vector<db::Variant>> listed;
    for (const Group& g : groups) {
        if (!g.listed) continue;
        const std::vector<db::Variant>& pair = all[g.first];
        std::vector<db::Variant> row(pair.begin(), pair.begin() + static_cast<std::ptrdiff_t>(kShiftListColumns));
        for (const Currency& amount : g.amounts) row.emplace_back(amount);
        row.emplace_back(TimeIntToSessionText(m, at(g.first, cTimeIn)));
        row.emplace_back(TimeIntToSessionText(m, at(g.first, cTimeOut)));
        listed.push_back(std::move(row));
    }
    std::optional<db::Recordset> rows{std::in_place, std::move(columns), std::move(listed)};

    TReportData data{std::move(*rows), {}};
    data.Vars.emplace_back("ShowHijriInReport", hijriFlag(m));
    data.Vars.emplace_back("DateName",
                           "(" + DateIntToDashText(m, r.DateFrom) + ")  -  (" + DateIntToDashText(m, r.DateTo) + ")");
    std::string user = PickLangText("All users", "جميع المستخدمين");
    if (r.UserId != 0) {
        const db::Variant name =
            MainDLookup(m, "secUsers", "User_name", "Hotel_id = ? AND User_id = ?", {m.CurrentHotelID, r.UserId});
        user = name.isNull() || name.toString() == "0" ? std::string() : name.toString();  // "0": no such user
    }
    data.Vars.emplace_back("UserName", user);
    data.Vars.emplace_back("FromTime", TimeIntToSessionText(m, r.TimeFrom));
    data.Vars.emplace_back("ToTime", TimeIntToSessionText(m, r.TimeTo));
    const db::Statement before{"(Voucher_date = ? AND Voucher_time < ?)", {r.DateFrom, r.TimeFrom}};
    if (!addBookVariables(m, r.DateFrom, before, window, r.UserId, stays, data.Vars)) return std::nullopt;
    return data;
}

std::optional<TReportData> EndOfDayReportData(int day) {
    TUniMainModule& m = UniMainModule();
    std::optional<db::Recordset> rows =
        OpenMainRecordset(m, ApplySqlPlaceholders(m, kEndOfDaySql), {m.CurrentHotelID, day});
    if (!rows) return std::nullopt;
    const db::Statement dayWindow{"(Voucher_date = ?)", {day}};
    TAmounts stays{};
    if (!addRowAmounts(
            m, *rows, "Date_In", "Date_Out", "Time_Out", [&](std::size_t) { return dayWindow; }, stays))
        return std::nullopt;

    TReportData data{std::move(*rows), {}};
    data.Vars.emplace_back("ShowHijriInReport", hijriFlag(m));
    data.Vars.emplace_back("DateName", DateIntToLongTextApp(day, SessionIsRTL()));
    // Every open stay row of the hotel, whatever the day: the units rented now.
    data.Vars.emplace_back(
        "RentedUnits",
        std::to_string(MainDCount(m, "Bills_b", "Hotel_id = ? AND COALESCE(Checked_out, 0) = 0", {m.CurrentHotelID})));
    const db::Statement nothingBefore{"(1 = 0)", {}};
    if (!addBookVariables(m, day, nothingBefore, dayWindow, 0, stays, data.Vars)) return std::nullopt;
    return data;
}

void RunShiftReport(const TShiftRequest& request, bool design) {
    if (!ShiftReportAllowed(kActionOpen) || (design && !ShiftReportAllowed(kActionEdit))) refuseShiftRight();
    CheckShiftDates(request.DateFrom, request.DateTo, todayServer(), design);
    if (design) return OfferReportLayout(kShiftReportScreen);
    if (request.TimeFrom < 0 || request.TimeTo < 0)
        throw web::UserError("Incorrect Workday time.", "وقت الوردية غير صحيح.");
    printReport(ShiftReportData(request), kShiftReportScreen);
}

void RunEndOfDayReport(int day, bool design) {
    if (!EndOfDayReportAllowed(kActionOpen) || (design && !EndOfDayReportAllowed(kActionEdit))) refuseShiftRight();
    if (day <= 0 || day > todayServer())
        throw web::UserError("Date Selected must be smaller than or equal to current date",
                             "التاريخ المختار يجب أن يكون أقل من أو يساوي تاريخ اليوم");
    if (design) return OfferReportLayout(kEndOfDayScreen);
    printReport(EndOfDayReportData(day), kEndOfDayScreen);
}

// --- The forms -------------------------------------------------------------------------------------

namespace {

// A date and its Hijri twin in the session's one date form.
void showDatePair(int date, web::Label& gregorian, web::Label& hijri) {
    const bool arabic = SessionIsRTL();
    gregorian.setCaption(date > 0 ? DateIntToDashText(date, arabic) : std::string());
    hijri.setCaption(date > 0 ? DateIntToDashText(SwitchCalendarDate(date), arabic) : std::string());
}

// The two forms' frame: caption, size, title line and the Ok, Design and Cancel row.
void styleCriteriaForm(web::Form& f, std::string caption, int width, int height, web::Panel& cap, web::Label& title,
                       std::string titleText, web::Panel& buttons, web::Button& ok, web::Button& design,
                       web::Button& cancel) {
    using web::tr;
    f.setCaption(std::move(caption));
    f.setSize(width, height);
    title.setCaption(std::move(titleText));
    f.setLayout(web::Layout::Column, 8, 10);
    cap.setLayout(web::Layout::Row, 6, 4);
    title.setBold(true).setFontSize(15).setFlex(1);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    ok.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(90);
    design.setCaption(tr("Design", "تصميم")).setWidth(90);
    cancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true).setWidth(90);
    cancel.onClick = [&f] { f.close(web::mrCancel); };
}

void styleDateRow(web::Panel& row, web::Button& pick, web::Label& gregorian, web::Label& hijri, std::string caption) {
    row.setLayout(web::Layout::Row, 8);
    pick.setCaption(std::move(caption)).setIcon("▦").setWidth(110);
    for (web::Label* l : {&gregorian, &hijri}) l->setWidth(96);
}

}  // namespace

TRep408::TRep408() {
    using web::tr;
    styleCriteriaForm(*this, tr("WorkDay Report", "تقرير الوردية"), 560, 345, FormCap, lblCap,
                      tr("The stays and the cash book of a work shift", "الإقامات وحركة الصندوق خلال الوردية"), buttons,
                      btnOk, btnDesign, btnCancel);
    User_id.setLabel(tr("User", "المستخدم"));
    styleDateRow(PFrom, FromDate, XFrom, XFromH, tr("From", "من"));
    styleDateRow(PTo, ToDate, Xto, XtoH, tr("To", "إلى"));
    for (web::TimeEdit* t : {&FromTime, &ToTime}) t->setWidth(130);
    FromTime.setLabel(tr("From time", "من الساعة"));
    ToTime.setLabel(tr("To time", "إلى الساعة"));
    FromDate.onClick = [this] {
        PickDatePair(
            [this](int g, int) {
                if (FormAlive(this)) SetDates(g, to_);
            },
            false);
    };
    ToDate.onClick = [this] {
        PickDatePair(
            [this](int g, int) {
                if (FormAlive(this)) SetDates(from_, g);
            },
            false);
    };
    btnOk.onClick = [this] { RunShiftReport(Request(), false); };
    btnDesign.onClick = [this] { RunShiftReport(Request(), true); };
    SetupForm(*this);
}

void TRep408::LoadCriteria() {
    TUniMainModule& m = UniMainModule();
    FillComboFromSqlLang(User_id,
                         "SELECT User_id, User_name FROM secUsers WHERE Hotel_id = ? AND User_id > 0 ORDER BY User_id",
                         "User_id", "User_name", "User_name", false, {m.CurrentHotelID});
    std::vector<std::string> items = User_id.items();
    items.insert(items.begin(), "0: " + PickLangText("All users", "جميع المستخدمين"));
    User_id.setItems(items);
    User_id.setItemIndex(0);
    int today = 0, now = 0;
    GetServerDateAndTime(today, now);
    SetDates(today, today);
    FromTime.setTime(now);
    ToTime.setTime(now);
}

void TRep408::SetDates(int from, int to) {
    from_ = from;
    to_ = to;
    showDatePair(from_, XFrom, XFromH);
    showDatePair(to_, Xto, XtoH);
}

TShiftRequest TRep408::Request() const {
    TShiftRequest r;
    r.DateFrom = from_;
    r.DateTo = to_;
    r.TimeFrom = FromTime.time();
    r.TimeTo = ToTime.time();
    r.UserId = std::atoi(ComboSelectedCode(User_id).c_str());
    return r;
}

TRep409::TRep409() {
    using web::tr;
    styleCriteriaForm(*this, tr("End of day Report", "تقرير نهاية اليوم"), 480, 190, FormCap, lblCap,
                      tr("The open stays and the cash book of a day", "الإقامات المفتوحة وحركة الصندوق خلال اليوم"),
                      buttons, btnOk, btnDesign, btnCancel);
    styleDateRow(PFrom, FromDate, XFrom, XFromH, tr("Day", "اليوم"));
    FromDate.onClick = [this] {
        PickDatePair(
            [this](int g, int) {
                if (FormAlive(this)) SetDay(g);
            },
            false);
    };
    btnOk.onClick = [this] { RunEndOfDayReport(day_, false); };
    btnDesign.onClick = [this] { RunEndOfDayReport(day_, true); };
    SetupForm(*this);
}

void TRep409::SetDay(int day) {
    day_ = day;
    showDatePair(day_, XFrom, XFromH);
}

void OpenRep408() {
    if (!SessionHasUser()) return;
    auto& f = web::create<TRep408>();
    f.LoadCriteria();
    f.show();
}

void OpenRep409() {
    if (!SessionHasUser()) return;
    auto& f = web::create<TRep409>();
    f.SetDay(todayServer());
    f.show();
}

VW_CATALOGUE_FORM(TRep408, [] { OpenRep408(); });
VW_CATALOGUE_FORM(TRep409, [] { OpenRep409(); });
