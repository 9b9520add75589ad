#include "reports/shift_reports.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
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

// The stay rows into which a live voucher of the shift falls, once per voucher day. The customer,
// unit and unit type are the stay's own hotel's (left joins, so a row missing one is still listed).
constexpr const char* kShiftListSql =
    "SELECT DISTINCT B.Cust_id, B.Bill_id, B.Row_id, IntToDateStr(B.Date_in, @0) AS Date_In, "
    "IntToDateStr(B.Date_inH, @0) AS Date_InH, B.Date_in AS DateIn, B.Time_in, IntToDateStr(B.Date_out, @0) AS "
    "Date_Out, IntToDateStr(B.Date_outH, @0) AS Date_OutH, B.Date_out AS DateOut, B.Time_out, C.Cust_name, "
    "B.Unit_id, UT.Name_a AS UnitTypeNameA, UT.Name_e AS UnitTypeNameE, IntToDateStr(V.Voucher_date, @0) AS "
    "Voucher_date, IntToDateStr(V.Voucher_dateH, @0) AS Voucher_dateH, V.Voucher_date AS Voucherdate "
    "FROM (((Bills_b B INNER JOIN Vouchers V ON V.Hotel_id = B.Hotel_id AND V.Bill_id = B.Bill_id) "
    "LEFT JOIN Customers C ON C.Hotel_id = B.Hotel_id AND C.Cust_id = B.Cust_id) "
    "LEFT JOIN Units U ON U.Hotel_id = B.Hotel_id AND U.Unit_id = B.Unit_id) "
    "LEFT JOIN UnitTypes UT ON UT.Hotel_id = B.Hotel_id AND UT.Unit_type = U.Unit_type "
    "WHERE B.Hotel_id = ? AND COALESCE(V.Deleted, 0) = 0 AND V.Voucher_type IN (0, 1, 3, 4) AND ";
constexpr const char* kShiftListOrder = " ORDER BY Voucherdate, DateIn, B.Unit_id, B.Bill_id, B.Row_id";

// The open stay rows of the hotel whose period covers the day.
constexpr const char* kEndOfDaySql =
    "SELECT B.Cust_id, C.Cust_name, B.Unit_id, B.Bill_id, B.Row_id, UT.Name_a AS UnitTypeNameA, UT.Name_e AS "
    "UnitTypeNameE, B.Time_in, B.Time_out AS Time_Out, B.Date_in AS Date_In, B.Date_inH AS Date_InH, B.Date_out "
    "AS Date_Out, B.Date_outH AS Date_OutH, IntToDateStr(B.Date_in, @0) AS DateIn, IntToDateStr(B.Date_inH, @0) "
    "AS DateInH, IntToDateStr(B.Date_out, @0) AS DateOut, IntToDateStr(B.Date_outH, @0) AS DateOutH "
    "FROM ((Bills_b B LEFT JOIN Customers C ON C.Hotel_id = B.Hotel_id AND C.Cust_id = B.Cust_id) "
    "LEFT JOIN Units U ON U.Hotel_id = B.Hotel_id AND U.Unit_id = B.Unit_id) "
    "LEFT JOIN UnitTypes UT ON UT.Hotel_id = B.Hotel_id AND UT.Unit_type = U.Unit_type "
    "WHERE B.Hotel_id = ? AND COALESCE(B.Checked_out, 0) = 0 AND B.Date_in <= ? AND B.Date_out >= ? "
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
// from the row. The totals go to `totals`: the rows' amounts, or, given `counted`, the amounts of
// that narrower period of each row. False when a sum could not be read (shown).
template <class Period>
bool addRowAmounts(TUniMainModule& m, db::Recordset& rows, const char* dateIn, const char* dateOut, const char* timeOut,
                   Period period, TAmounts& totals, const std::function<db::Statement(std::size_t)>& counted = {}) {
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
        const std::optional<TAmounts> total =
            counted ? rowAmounts(m, rows, r, dateIn, dateOut, timeOut, counted(r)) : amounts;
        if (!amounts || !total) return false;
        for (std::size_t k = 0; k < 3; ++k) {
            all[r].emplace_back((*amounts)[k]);
            totals[k] = totals[k] + (*total)[k];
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
    const db::Statement listWindow = shiftWindow(r, "V.");
    db::Params params{m.CurrentHotelID};
    params.insert(params.end(), listWindow.params.begin(), listWindow.params.end());
    std::optional<db::Recordset> rows = OpenMainRecordset(
        m,
        ApplySqlPlaceholders(m, kShiftListSql + listWindow.sql + " AND " +
                                    StayWindowSql("V.Voucher_date", "V.Voucher_time", "B") + kShiftListOrder),
        params);
    if (!rows) return std::nullopt;

    // A row shows what its guest paid on its voucher day, before and after the shift too, to the
    // chosen user; the hand-over box counts the shift's payments only.
    TAmounts stays{};
    const auto dayAt = static_cast<std::size_t>(rows->fieldIndex("Voucherdate"));
    const std::vector<std::vector<db::Variant>>& listed = rows->rows();
    auto day = [&](std::size_t row) {
        db::Statement s{"Voucher_date = ?", {listed[row][dayAt]}};
        if (r.UserId != 0) {
            s.sql += " AND User_id = ?";
            s.params.emplace_back(r.UserId);
        }
        return s;
    };
    auto inShift = [&](std::size_t row) {
        db::Statement s = day(row);
        s.sql += " AND " + window.sql;
        s.params.insert(s.params.end(), window.params.begin(), window.params.end());
        return s;
    };
    if (!addRowAmounts(m, *rows, "DateIn", "DateOut", "Time_out", day, stays, inShift)) return std::nullopt;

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
        OpenMainRecordset(m, ApplySqlPlaceholders(m, kEndOfDaySql), {m.CurrentHotelID, day, day});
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
