/*
 * Lists the stay rows of the hotel's checked-out bills for a month, or for typed bills and units,
 * and prints or exports them. ShowMonth sets the date range and calls Find, which builds its
 * conditions with FilterCri, adds day counts with withFigures and fills both the grid's data set
 * and rows_. PrintAll and ExportRows read rows_, so they give out the rows of the last Find,
 * whatever the filter boxes hold by then. AskForMonth opens the month dialog and hands the choice
 * back through a callback.
 */
#include "integrations/municipality_sender.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/business_days.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "platform/report/export.h"
#include "platform/report/report.h"
#include "reports/invoice_prints.h"
#include "reports/report_criteria.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "reports/xls_export.h"
#include "session/bill_figures.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "session/unit_helpers.h"
#include "shell/form_setup.h"

namespace {

using db::Currency;

// Both languages go to the error together, which picks the text for the session.
constexpr const char* kNoRightE = "You do not have permission to do this task";
constexpr const char* kNoRightA = "ليس لديك الصلاحية لعمل هذه الوظيفة";

// Printing and exporting hand the hotel's invoices out of the program: the right is asked again at
// each, since the user's rights may change while the screen stays open.
void requireMunicipalityListRight() {
    if (!UniMainModule().CheckPermission(kMunicipalitySenderScreen, kActionOpen))
        throw web::UserError(kNoRightE, kNoRightA);
}

// "?, ?" with one bound whole number per item of the typed bill list; blank items are skipped. A list
// with anything else is refused before a statement runs, so the operator reads what is wrong.
std::string billIdMarks(std::string_view typed, db::Params& params) {
    // Marks and parameters grow together, one for one: "12, ,15" gives "?, ?" with 12 and 15
    // bound. "12,x" throws and names "x" in the message. A list of blanks and commas gives an
    // empty text, which the caller must test before writing an "in (...)".
    std::string marks;
    for (const std::string& item : SplitDelimited(',', typed)) {
        const std::string t = Trim(item);
        if (t.empty()) continue;
        std::optional<Currency> id;
        if (t.size() <= 15 && t.find_first_not_of("0123456789") == std::string::npos) id = Currency::parse(t);
        if (!id)
            throw web::UserError("Bill ID: whole numbers separated by commas are expected (" + t + ").",
                                 "رقم الفاتورة: يجب إدخال أرقام صحيحة تفصل بينها فواصل (" + t + ").");
        params.emplace_back(*id);
        marks += marks.empty() ? "?" : ", ?";
    }
    return marks;
}

// "?, ?" with one bound text per non-blank unit id of the typed list.
std::string unitMarks(std::string_view typed, db::Params& params) {
    // Unit ids are texts, so any wording is accepted and bound as it stands: "101, A2" gives "?,
    // ?" with "101" and "A2". As with the bills, only blank items leave the result empty.
    std::string marks;
    for (const std::string& item : SplitDelimited(',', typed)) {
        std::string t = Trim(item);
        if (t.empty()) continue;
        params.emplace_back(std::move(t));
        marks += marks.empty() ? "?" : ", ?";
    }
    return marks;
}

// Describes a column added to a result by hand; size matters for texts and stays 0 where none is
// given.
db::ColumnInfo column(std::string name, db::ColumnType type, int size = 0) {
    db::ColumnInfo c;
    std::tie(c.name, c.type, c.size) = std::make_tuple(std::move(name), type, size);
    return c;
}

// The range's dates as the screen shows them: year first in an Arabic session.
std::string rangeText(int date) {
    // A cleared date gives an empty text, so the labels and the report header show nothing instead
    // of a zero date.
    if (date <= 0) return {};
    return SessionIsRTL() ? DateIntToYMDDash(date) : DateIntToDMYDash(date);
}

// Blank and "0" both mean that the row has no linked unit.
bool hasUnit(const db::Variant& v) {
    const std::string t = Trim(FieldAsStrSafe(v));
    return !t.empty() && t != "0";
}

}  // namespace

// Counts months from year 0, so that a step over New Year needs no special case. January 2024 with
// -1: 2024 * 12 + 0 - 1 = 24287, which is year 2023 with 11 left over, and 11 + 1 is December. The
// - 1 and + 1 turn months 1 to 12 into remainders 0 to 11 and back.
void MunicipalityMonthStep(int& year, int& month, int delta) {
    const int months = year * 12 + (month - 1) + delta;
    year = months / 12;
    month = months % 12 + 1;
}

// ---- The list ---------------------------------------------------------------------------------------------

TListMunicipalitySender::TListMunicipalitySender() {
    using web::tr;
    setCaption(tr("  Stay MunicipalitySender", "مرسل   فواتير الإقامة للبلدية"));
    setSize(1320, 680);
    setLayout(web::Layout::Column, 6, 8);

    PTop.setLayout(web::Layout::Row, 8, 4).setStyleClass("toolbar");
    btnPrev.setCaption(tr("Prev", "السابق")).setIcon("◀").setWidth(96);
    lblMonth.setBold(true).setFontSize(16).setWidth(220).setAlign("center");
    btnNext.setCaption(tr("Next", "التالي")).setIcon("▶").setWidth(96);
    btnMonth.setCaption(tr("Month", "الشهر")).setIcon("▦").setWidth(96);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setIcon("⏻").setWidth(96);

    PFilter.setLayout(web::Layout::Row, 10, 2);
    xBillID.setLabel(tr("Bill ID", "رقم الفاتورة")).setMaxLength(200).setWidth(160);
    xUnitNo.setLabel(tr("Unit No", "رقم الوحدة")).setMaxLength(200).setWidth(140);
    gbOut.setCaption(tr("Check out Date", "تاريخ المغادرة")).setLayout(web::Layout::Row, 8, 6);
    for (web::Label* l : {&lblFrom, &lblFromH, &lblTo, &lblToH}) l->setWidth(120);
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true).setWidth(100);
    btnClear.setCaption(tr("Clear", "إخلاء")).setIcon("⌫").setWidth(100);

    POperations.setLayout(web::Layout::Row, 6).setStyleClass("toolbar");
    btnPrint.setCaption(tr("Print", "طباعة")).setIcon("🖶");
    btnPrintAll.setCaption(tr("Print All", "طباعة الكل")).setIcon("🖶");
    btnExport.setCaption(tr("Genrate Excel Inv List", "إنشاء ملف إكسل للفواتير")).setIcon("⇩");
    // The maximum starts at 1 and not 0, so the bar has a valid range before the first export sets
    // the real number of rows.
    Progress.setWidth(220).setMax(1).setPosition(0);

    G.setFlex(1).setStyleClass("keep-widths");
    G.addColumn("Last_Municipality_Id", tr("Municipality No.", "رقم البلدية"), 124).setFormat(web::fmt::number(0));
    G.addColumn("Last_Municipality_RequestId", tr("Request ID", "رقم الطلب"), 150);
    G.addColumn("Bill_date", tr("Date", "التاريخ"), 96).setFormat(web::fmt::date());
    G.addColumn("Bill_dateH", tr("Date H", "التاريخ هـ"), 96).setFormat(web::fmt::date());
    G.addColumn("Cust_name", tr("Guest", "النزيل"), 200);
    G.addColumn("Bill_id", tr("Invoice", "الفاتورة"), 76).setFormat(web::fmt::number(0));
    G.addColumn("Row_id", tr("Row ID", "رقم السطر"), 60).setFormat(web::fmt::number(0));
    G.addColumn("Unit_id", tr("Unit ID", "الوحدة"), 70);
    G.addColumn("Checked_out", tr("Check", "مغادر"), 60);
    G.addColumn("Cost", tr("Cost", "التكلفة"), 100).setFormat(web::fmt::number(2));
    G.addColumn("Main_Bill_id", tr("Group ID", "رقم المجموعة"), 80).setFormat(web::fmt::number(0));
    G.addColumn("Date_in", tr("Date IN", "تاريخ الدخول"), 96).setFormat(web::fmt::date());
    G.addColumn("Date_out", tr("Date out", "تاريخ الخروج"), 96).setFormat(web::fmt::date());
    G.addColumn("ResRoomDaysNo", tr("Freq", "المدة"), 60);
    G.addColumn("MainSu_Units_Id", tr("Main  unit", "الوحدة الرئيسية"), 96);
    G.addColumn("Att_Units_Id", tr("Attached unit", "الوحدة الملحقة"), 96);
    SetGridCheckColumns(G, "Checked_out");
    G.setDataSet(db);

    PFooter.setLayout(web::Layout::Row, 16, 4).setStyleClass("status-bar");
    for (web::Label* l : {&lblCost, &lblCount}) l->setBold(true);
    lblCount.setFlex(1).setAlign("right");

    SetupForm(*this);

    // Besides this event, Find calls rowChanged itself, so the buttons are also right when a
    // search ends without rows.
    db.afterScroll = [this](web::DataSet&) { rowChanged(); };
    btnPrev.onClick = [this] {
        // The step changes its arguments in place. Copies are used so that ShowMonth alone sets
        // Year and Month, together with the range that belongs to them.
        int y = Year, mo = Month;
        MunicipalityMonthStep(y, mo, -1);
        ShowMonth(y, mo);
    };
    btnNext.onClick = [this] {
        int y = Year, mo = Month;
        MunicipalityMonthStep(y, mo, 1);
        ShowMonth(y, mo);
    };
    btnMonth.onClick = [this] {
        AskForMonth(
            [this](int result, int year, int month) {
                // The dialog answers later, when this list may already be closed, so FormAlive is
                // checked before ShowMonth. A cancelled dialog leaves the month as it is.
                if (result == web::mrOk && FormAlive(this)) ShowMonth(year, month);
            },
            Year, Month);
    };
    btnClose.onClick = [this] { closeByUser(web::mrOk); };
    btnFind.onClick = [this] { Find(); };
    btnClear.onClick = [this] { Clear(); };
    btnPrint.onClick = [this] { PrintCurrent(); };
    btnPrintAll.onClick = [this] { PrintAll(); };
    btnExport.onClick = [this] { Export(); };
    // Back on top, the list shows what changed meanwhile, on the row it stood on.
    onActivate = [this] { RefreshList(); };

    // Only the starting month is chosen here; no query runs in the constructor.
    // OpenMunicipalitySender calls ShowMonth once the form is shown.
    const int today = TodayDateInt();
    Year = YearOfDateInt(today);
    Month = MonthOfDateInt(today);
    // Nothing is loaded yet, so this switches the print and export buttons off.
    rowChanged();
}

// Moves the whole screen to one month and searches at once. For February 2024 the range is
// 20240201 to 20240229, the last day coming from the length of that month in that year. The boxes
// for bill and unit are kept and still narrow the result.
void TListMunicipalitySender::ShowMonth(int year, int month) {
    const bool arabic = SessionIsRTL();
    Year = year;
    Month = month;
    const std::string name = std::string(GregorianMonthName(month, arabic)) + " " + std::to_string(year);
    // The month's name in the other language goes into the hint.
    const std::string other = std::string(GregorianMonthName(month, !arabic)) + " " + std::to_string(year);
    lblMonth.setCaption(name).setHint(other);
    FromDate = MakeDateInt(year, month, 1);
    ToDate = MakeDateInt(year, month, DaysInGregorianMonth(year, month));
    // The converted dates are for the labels only; the search compares the Gregorian ones.
    FromDateH = SwitchCalendarDate(FromDate);
    ToDateH = SwitchCalendarDate(ToDate);
    lblFrom.setCaption(web::tr("From ", "من ") + rangeText(FromDate));
    lblFromH.setCaption(rangeText(FromDateH) + web::tr(" H", " هـ"));
    lblTo.setCaption(web::tr("To ", "إلى ") + rangeText(ToDate));
    lblToH.setCaption(rangeText(ToDateH) + web::tr(" H", " هـ"));
    Find();
}

// Builds the conditions in the order in which their values are bound. A wrong bill id throws from
// here, before Find has changed anything.
db::Statement TListMunicipalitySender::FilterCri() const {
    const int hotel = UniMainModule().CurrentHotelID;
    db::Statement s;
    AddBoundCondition(s, "Customers.Hotel_ID = ? And Bills_a.Hotel_ID = ?", {hotel, hotel});
    // The box may hold only commas and blanks. Then there are no marks and the condition is left
    // out, since "in ()" would not be valid SQL.
    if (!Trim(xUnitNo.text()).empty()) {
        db::Params units;
        const std::string marks = unitMarks(xUnitNo.text(), units);
        if (!marks.empty()) AddBoundCondition(s, "Bills_b.Unit_ID in (" + marks + ")", std::move(units));
    }
    if (!Trim(xBillID.text()).empty()) {
        db::Params ids;
        const std::string marks = billIdMarks(xBillID.text(), ids);
        if (!marks.empty()) AddBoundCondition(s, "Bills_a.Bill_id in (" + marks + ")", std::move(ids));
    }
    // The range picks bills, not rows: a bill with one stay row leaving inside it is listed with
    // all its rows. With rows out on 20240115 and 20240203, the January list shows both. After
    // Clear the dates are 0 and the condition drops out, so the other filters search every month.
    if (FromDate > 0 && ToDate > 0)
        AddBoundCondition(s,
                          "Bills_a.Bill_id in (select X.Bill_id from Bills_b X where X.Hotel_id = ? and "
                          "X.Date_out between ? and ?)",
                          {hotel, FromDate, ToDate});
    // Bills still open are left out whatever the filters say; COALESCE counts an empty flag as not
    // checked out.
    AddBoundCondition(s, "COALESCE(Bills_a.Checked_out, 0) <> 0");
    return s;
}

// Returns a copy of the rows with five columns added: the charged days and four dates as text. The
// values added to each row further down must follow the order of the columns added here.
db::Recordset TListMunicipalitySender::withFigures(const db::Recordset& rows) const {
    std::vector<db::ColumnInfo> columns = rows.columns();
    columns.push_back(column("ResRoomDaysNo", db::ColumnType::Integer));
    for (const char* name : {"BillDate", "BillDateH", "DateIn", "DateOut"})
        columns.push_back(column(name, db::ColumnType::VarChar, 10));
    auto col = [&](const char* name) { return static_cast<std::size_t>(rows.fieldIndex(name)); };
    const std::size_t dateIn = col("Date_in"), dateOut = col("Date_out"), billId = col("Bill_id"),
                      rowId = col("Row_id"), billDate = col("Bill_date"), billDateH = col("Bill_dateH");
    // Each row's days as its bill charges them: a stay begun and ended in one overlap window is a day.
    TUniMainModule& m = UniMainModule();
    std::vector<db::Currency> bills;
    for (const auto& row : rows.rows()) bills.push_back(FieldAsCurrSafe(row[billId]));
    // Sorting comes first because unique drops only neighbouring repeats. A bill with several stay
    // rows is then asked for once.
    std::sort(bills.begin(), bills.end());
    bills.erase(std::unique(bills.begin(), bills.end()), bills.end());
    db::Connection* conn = m.Conn.Connection();
    // Without a connection the map stays empty and every row shows 0 days.
    const TBillsStayDays charged =
        conn ? BillsChargedStayDays(*conn, m.CurrentHotelID, bills, DaySettingsOf(m.SetupData)) : TBillsStayDays();
    const bool arabic = SessionIsRTL();
    auto text = [arabic](const db::Variant& v) {
        const int d = FieldAsIntSafe(v);
        return d > 0 ? DateIntToDashText(d, arabic) : std::string();
    };
    std::vector<std::vector<db::Variant>> all = rows.rows();
    for (auto& row : all) {
        const int in = FieldAsIntSafe(row[dateIn]), out = FieldAsIntSafe(row[dateOut]);
        // Charged days are kept by bill and row, since each stay row of a bill has its own count.
        // A row with a missing date, or without an entry in the map, gets 0.
        const auto days = charged.find({FieldAsCurrSafe(row[billId]), FieldAsIntSafe(row[rowId])});
        row.emplace_back(in > 0 && out > 0 && days != charged.end() ? days->second.DaysCount : 0);
        row.emplace_back(text(row[billDate]));
        row.emplace_back(text(row[billDateH]));
        row.emplace_back(text(row[dateIn]));
        row.emplace_back(text(row[dateOut]));
    }
    return db::Recordset(std::move(columns), std::move(all));
}

// Reads the list again with the current filters and brings everything that depends on it up to
// date: rows_, the grid, the totals, the progress bar and the buttons.
void TListMunicipalitySender::Find() {
    using web::tr;
    // Called first, so that a refused bill id leaves the list and its totals as they were.
    const db::Statement where = FilterCri();
    // One text for both engines: the stay row's columns that share a name with the bill's are
    // renamed, so that each field of the list is read from the table the grid means.
    const std::string sql =
        "SELECT Bills_a.*, Customers.Cust_name, "
        "(COALESCE(Bills_a.Total_Cost, 0) - COALESCE(Bills_a.Credits, 0)) AS FinalDues, Bills_b.Row_id, "
        "Bills_b.Unit_id, Bills_b.Unit_id AS UnitID, Bills_b.Date_in, Bills_b.Date_out, Bills_b.Rate, "
        "Bills_b.Rate_Extra_day, Bills_b.Freq, "
        "Bills_b.Cost, Bills_b.Att_Bill_id, Bills_b.Att_Units_Id, Bills_b.Time_in, Bills_b.Time_out, "
        "Bills_b.Main_Bill_id AS Main_Bill_idb, Bills_b.Main_Row_id AS Main_Row_idb, Bills_b.MainSu_Bill_id, "
        "Bills_b.MainSu_Units_Id "
        "FROM (Bills_a INNER JOIN Customers ON (Customers.Cust_id = Bills_a.Cust_id) AND "
        "(Customers.Hotel_ID = Bills_a.Hotel_ID)) "
        "INNER JOIN Bills_b ON (Bills_b.Bill_id = Bills_a.Bill_id) AND (Bills_b.Hotel_id = Bills_a.Hotel_id) "
        " Where " +
        where.sql + " ORDER BY Bills_a.Bill_id asc, Bills_b.Row_ID asc";
    // An empty result object means that the read gave nothing to show: rows_ is then emptied and
    // the grid closed, so the two agree. rows_ stays beside the data set because printing and
    // exporting walk through all rows without moving the operator's place in the grid.
    std::optional<db::Recordset> rows = OpenMainRecordset(UniMainModule(), sql, where.params);
    rows_ = rows ? withFigures(*rows) : db::Recordset();
    if (rows)
        db.open(rows_);
    else
        db.close();

    // A bill of several stay rows is listed once per row but costs once.
    SumCost = Currency();
    if (!rows_.empty()) {
        const auto bill = static_cast<std::size_t>(rows_.fieldIndex("Bill_id"));
        const auto cost = static_cast<std::size_t>(rows_.fieldIndex("Total_Cost"));
        // insert reports true only the first time a bill is met. Bill 7 costing 300 with two rows
        // and bill 8 costing 100 with one give 400, not 700.
        std::set<Currency> seen;
        for (std::size_t r = 0; r < rows_.recordCount(); ++r)
            if (seen.insert(FieldAsCurrSafe(rows_.value(r, bill))).second)
                SumCost += FieldAsCurrSafe(rows_.value(r, cost));
    }
    lblCost.setCaption(tr("Cost : ", "التكلفة : ") + web::fmt::number(2)(db::Variant(SumCost)));
    // Counts stay rows, so a bill with two rows adds two here but only one cost to the sum.
    lblCount.setCaption(tr("Count :", "عدد :") + " " + std::to_string(rows_.recordCount()));
    Progress.setPosition(0);
    rowChanged();
}

// Remembers the current row's bill and row number before Find replaces the data, then looks for
// the same pair. The bill alone would not do, since a bill can have several rows.
void TListMunicipalitySender::RefreshList() {
    const bool any = db.active() && !db.isEmpty();
    const db::Variant bill = any ? db.field("Bill_id") : db::Variant();
    const db::Variant row = any ? db.field("Row_id") : db::Variant();
    Find();
    if (any && db.active() && !db.isEmpty()) db.locate({{"Bill_id", bill}, {"Row_id", row}});
}

// Empties the filters without searching, so the grid keeps its rows. Year and Month stay too: Prev
// and Next go on from the month shown before and set a new range.
void TListMunicipalitySender::Clear() {
    xBillID.setText("");
    xUnitNo.setText("");
    FromDate = ToDate = FromDateH = ToDateH = 0;
    for (web::Label* l : {&lblFrom, &lblFromH, &lblTo, &lblToH}) l->setCaption("");
}

// All three buttons need at least one row; an empty or closed list disables them.
void TListMunicipalitySender::rowChanged() {
    const bool any = db.active() && !db.isEmpty();
    for (web::Button* b : {&btnPrint, &btnPrintAll, &btnExport}) b->setEnabled(any);
}

void TListMunicipalitySender::PrintCurrent() {
    if (!db.active() || db.isEmpty()) return;
    // The bill number is held as a Currency, while the prints take a whole number.
    const std::int64_t bill = FieldAsCurrSafe(db.field("Bill_id")).truncated();
    if (FieldAsBoolSafe(db.field("Checked_out")))
        PrintRep467(false, bill);
    else
        PrintRep403(false, bill);
}

// Prints the rows of the last search as one report, with the range and the sum in its header. The
// variables and the print handler are set before prepare, which builds the pages from them.
void TListMunicipalitySender::PrintAll() {
    requireMunicipalityListRight();
    if (!db.active()) return;
    TUniMainModule& m = UniMainModule();
    report::Report rep;
    rep.setDataSet("db", rows_);
    if (!LoadReport(rep, "ListInvs3", {{"DateStart", rangeText(FromDate)}, {"DateEnd", rangeText(ToDate)}})) return;
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    rep.setVariable("InvoicesCost", web::fmt::number(2)(db::Variant(SumCost)));
    const bool arabic = m.IsRTL;
    // Only the object whose text is exactly the UnitID field is changed. A second field is
    // appended to its text, for example an attached unit after the word " Attached ". When a row
    // has both links, the attached unit wins and the main unit is not printed.
    rep.onBeforePrint([arabic](report::PrintObject& o) {
        // The unit shows its attached room, or the suite it belongs to.
        if (!SameText(Trim(o.text()), "[db.\"UnitID\"]")) return;
        if (hasUnit(o.value("db", "Att_Units_Id")))
            o.setText(o.text() + (arabic ? " مرفقة " : " Attached ") + "[db.\"Att_Units_Id\"]");
        else if (hasUnit(o.value("db", "MainSu_Units_Id")))
            o.setText(o.text() + (arabic ? " تابع " : " Main ") + "[db.\"MainSu_Units_Id\"]");
    });
    DataFrTools().MyFrxShow(rep.prepare());
}

// Turns rows_ into the eight text columns of the export, one line per stay row. Rate takes the
// row's Cost, ReservasionNo the number that GetConvertedReservation gives for the bill, and Remark
// stays blank. The order of the values must match the order of the columns.
db::Recordset TListMunicipalitySender::ExportRows() {
    TUniMainModule& m = UniMainModule();
    std::vector<db::ColumnInfo> columns;
    for (const auto& [name, size] : std::vector<std::pair<const char*, int>>{{"Unit_ID", 200},
                                                                             {"Date_IN", 200},
                                                                             {"Date_Out", 200},
                                                                             {"Rate", 0},
                                                                             {"CustomerName", 250},
                                                                             {"ReservasionNo", 0},
                                                                             {"RoomType", 200},
                                                                             {"Remark", 200}})
        columns.push_back(column(name, db::ColumnType::VarChar, size));
    std::vector<std::vector<db::Variant>> out;
    const std::size_t count = rows_.recordCount();
    // An empty list still gets a maximum of 1, so the bar keeps a valid range.
    Progress.setMax(count > 0 ? static_cast<int>(count) : 1).setPosition(0);
    if (count == 0) return db::Recordset(std::move(columns), std::move(out));

    // The unit types' Arabic names by unit, read once for the whole list.
    std::map<std::string, std::string> roomTypes;
    // If this read fails the map stays empty and the export goes on with blank room types. The two
    // columns are read by position, so the order in the SELECT matters.
    if (std::optional<db::Recordset> types = OpenMainRecordset(
            m,
            "SELECT Units.Unit_id, UnitTypes.Name_a FROM Units INNER JOIN UnitTypes ON (UnitTypes.Hotel_id = "
            "Units.Hotel_id) AND (UnitTypes.Unit_type = Units.Unit_type) WHERE Units.Hotel_id = ?",
            {m.CurrentHotelID}))
        for (const auto& row : types->rows()) roomTypes[FieldAsStrSafe(row[0])] = FieldAsStrSafe(row[1]);

    auto col = [&](const char* name) { return static_cast<std::size_t>(rows_.fieldIndex(name)); };
    const std::size_t unit = col("Unit_id"), in = col("Date_in"), outDate = col("Date_out"), cost = col("Cost"),
                      name = col("Cust_name"), bill = col("Bill_id");
    auto dmy = [](const db::Variant& v) {
        const int d = FieldAsIntSafe(v);
        return d > 0 ? DateIntToText(d, false) : std::string();
    };
    // Keeps each bill's answer, so a bill with three stay rows is looked up once and not three
    // times.
    std::map<Currency, Currency> reservations;
    for (std::size_t r = 0; r < count; ++r) {
        const Currency billId = FieldAsCurrSafe(rows_.value(r, bill));
        auto found = reservations.find(billId);
        if (found == reservations.end()) found = reservations.emplace(billId, GetConvertedReservation(m, billId)).first;
        const std::string unitId = FieldAsStrSafe(rows_.value(r, unit));
        // A unit without a known type gets an empty text instead of stopping the export.
        const auto type = roomTypes.find(unitId);
        out.push_back({unitId, dmy(rows_.value(r, in)), dmy(rows_.value(r, outDate)),
                       FieldAsCurrSafe(rows_.value(r, cost)).toString(), FieldAsStrSafe(rows_.value(r, name)),
                       found->second.toString(), type == roomTypes.end() ? std::string() : type->second,
                       std::string()});
        // r counts from 0, so the last row brings the bar exactly to its maximum.
        Progress.setPosition(static_cast<int>(r + 1));
    }
    return db::Recordset(std::move(columns), std::move(out));
}

// The right is checked before any row is gathered. The rows are then written under a fresh name
// that is made for the session's folder.
void TListMunicipalitySender::Export() {
    requireMunicipalityListRight();
    db::Recordset rows = ExportRows();
    // The export writes an Excel 2.1 worksheet; its name says so, so that a spreadsheet opens it as one.
    const std::filesystem::path file = report::outputPath(web::session().folder(), ".xls");
    DataSetToXLS(std::move(rows), file.filename().string(), "Municipality");
}

// Without a user or the right to open the screen, nothing happens and no message is shown.
void OpenMunicipalitySender() {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kMunicipalitySenderScreen, kActionOpen)) return;
    // An already showing list is used again instead of opening a second one. When it is on top, or
    // cannot be brought there, no activation will reload it, so RefreshList is called directly.
    for (auto& f : web::session().forms())
        if (auto* open = dynamic_cast<TListMunicipalitySender*>(f.get()); open && open->showing()) {
            // A list behind other windows comes to the front, which reads it again.
            if (web::session().topWindow() == open || !open->bringToFront()) open->RefreshList();
            return;
        }
    auto& f = web::create<TListMunicipalitySender>();
    f.bindScreen(kMunicipalitySenderScreen);
    f.show();
    // Loads the first list, for the month that the constructor chose.
    f.ShowMonth(f.Year, f.Month);
}

// ---- The month dialog -------------------------------------------------------------------------------------

TAskForMonth::TAskForMonth() {
    using web::tr;
    setCaption(tr(" Select month", " اختر الشهر"));
    setSize(360, 260);
    setLayout(web::Layout::Column, 8, 12);
    xYear.setLabel(tr("Year", "السنة")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(4).setWidth(120);
    std::vector<std::string> months;
    // Filled from January on, so the position in the list plus 1 is the month's number; btnOkClick
    // and AskForMonth rely on it.
    for (int mo = 1; mo <= 12; ++mo) months.emplace_back(GregorianMonthName(mo, SessionIsRTL()));
    cbMonth.setLabel(tr("Month", "الشهر")).setItems(months).setWidth(200);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(96);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setWidth(96);
    SetupForm(*this);
    btnOk.onClick = [this] { btnOkClick(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
}

// Checks both inputs before it stores either. A wrong one throws, so the dialog is not closed and
// Year and Month keep their values.
void TAskForMonth::btnOkClick() {
    const std::string typed = Trim(xYear.text());
    int year = 0;
    // At most four digits reach stoi, so it can neither fail nor overflow. Anything else leaves
    // year at 0, which the range check below refuses: "2024" passes, "999" does not.
    if (!typed.empty() && typed.size() <= 4 && typed.find_first_not_of("0123456789") == std::string::npos)
        year = std::stoi(typed);
    // A year of five digits would make dates the program cannot hold.
    if (year <= 999 || year > 9999) throw web::UserError("Incorrect year.", "رقم العام غير صحيح.");
    // With no month chosen the index is -1, which gives 0 and is refused.
    const int month = cbMonth.itemIndex() + 1;
    if (month < 1 || month > 12) throw web::UserError("Incorrect month.", "رقم الشهر غير صحيح.");
    // Stored before the close, because the callback reads them from the dialog.
    Year = year;
    Month = month;
    close(web::mrOk);
}

// A year of 0 or less, or a month outside 1 to 12, opens the dialog with that input unset, for the
// user to fill.
void AskForMonth(TAskForMonthCallback callback, int year, int month) {
    auto& d = web::create<TAskForMonth>();
    d.xYear.setText(year > 0 ? std::to_string(year) : std::string());
    d.cbMonth.setItemIndex(month >= 1 && month <= 12 ? month - 1 : -1);
    // The callback moves into the handler, so it lives as long as the dialog needs it. It is
    // called on cancel too, so the caller must look at the result before using the year and month.
    // An empty callback is allowed.
    web::showModal(d, [callback = std::move(callback)](TAskForMonth& f, int result) {
        if (callback) callback(result, f.Year, f.Month);
    });
}
