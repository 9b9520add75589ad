/*
 * Lists the hotel's bills with the insurance amounts paid in and charged against each, and the
 * difference between the two. Criteria turns the filter boxes into bound SQL terms,
 * insuranceStatement wraps them in the query that the screen and the print share, and
 * withInsuranceFigures appends the display columns to the rows that come back. A search replaces
 * the rows in db and ends in rowChanged, which picks the voucher buttons from the current row's
 * Dues. The print does not use the rows on screen: it takes a print slot and runs the query again.
 */
#include "checkout/insurance_invoices.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/rent_damages.h"
#include "cash/voucher_insurance.h"
#include "checkout/screen_helpers.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/db/dialect.h"
#include "platform/report/report.h"
#include "platform/web/catalogue.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "reports/reservation_prints.h"
#include "session/main_module.h"
#include "session/print_gate.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/form_setup.h"

namespace {

using checkout::addColumn;
using checkout::kNoRightA;
using checkout::kNoRightE;

using db::Currency;

// A typed bill number: nothing for a blank box, else the whole number it holds; anything else is
// refused before a statement runs, so the operator reads what is wrong rather than a database error.
std::optional<Currency> billFilter(std::string_view typed) {
    // Spaces around the number are dropped, so " 42 " gives 42. A sign, a decimal point or more
    // than 15 digits leaves id empty and ends in the refusal, as does a text that Currency::parse
    // itself rejects.
    const std::string text = Trim(typed);
    if (text.empty()) return std::nullopt;
    std::optional<Currency> id;
    if (text.size() <= 15 && text.find_first_not_of("0123456789") == std::string::npos) id = Currency::parse(text);
    if (!id) throw web::UserError("Bill ID must be a number", "رقم الفاتورة يجب أن يكون رقماً");
    return id;
}

}  // namespace

TListInsuranceInvoices::TListInsuranceInvoices() {
    using web::tr;
    setCaption(tr("Bill Insurance Dues", "مستحقات تأمينية لفاتورة"));
    setSize(1040, 640);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 12, 6);
    lblCap.setCaption(tr("Bill Insurance Dues", "مستحقات تأمينية لفاتورة")).setBold(true).setFontSize(16).setFlex(1);

    PFilters.setLayout(web::Layout::Wrap, 8).setStyleClass("toolbar");
    xCust_name.setLabel(tr("Customer Name", "اسم النزيل")).setWidth(200);
    xBill_id.setLabel(tr("Bill ID", "رقم الفاتورة")).setWidth(100);
    PDate.setLayout(web::Layout::Row, 4);
    btnDateG.setCaption(tr("Date", "التاريخ"));
    btnDateH.setCaption("H");
    cbPaid.setLabel(tr("Paid", "السداد")).setWidth(140);
    // Criteria reads the choice by position: 0 adds no term, 1 keeps bills whose insurance credits
    // and debits differ, 2 keeps those where they are equal. Reordering the items would change
    // what each one filters.
    cbPaid.setItems({tr("All ", "الكل "), tr("With Dues ", "المتبقي "), tr("Without Dues ", "غير المتبقي ")});
    cbPaid.setItemIndex(0);
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true);
    btnEmpty.setCaption(tr("Clear", "إخلاء"));

    PTools.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnCollect.setCaption(tr("Collect Insurance", "قبض تأمين")).setIcon("⊕");
    btnOutlay.setCaption(tr("Outlay Insurance", "صرف تأمين")).setIcon("⊖");
    btnDamages.setCaption(tr("Dues", "خصومات")).setIcon("⚠");
    btnPrint.setCaption(tr("Print", "طباعة")).setIcon("🖶");

    G.setFlex(1);
    // DayName, Billdate, BilldateH and Dues are not in the query; withInsuranceFigures appends
    // them under exactly these names. Billdate and BilldateH hold formatted text, while the
    // table's Bill_date and Bill_dateH hold the integers it is made from.
    G.addColumn("DayName", tr("Day", "اليوم"), 100);
    G.addColumn("Billdate", tr("Date", "التاريخ"), 96);
    G.addColumn("BilldateH", tr("Bill Date H", "التاريخ هـ"), 96);
    G.addColumn("Bill_id", tr("Invocie", "الفاتورة"), 80).setFormat(web::fmt::plain()).setAlign("center");
    G.addColumn("Cust_name", tr("Guest", "النزيل"), 220);
    G.addColumn("Checked_out", tr("Check", "مغادر"), 60);
    G.addColumn("InsuranceCredits", tr("Payed", "المدفوع"), 100).setFormat(web::fmt::money());
    G.addColumn("InsuranceDebits", tr("Dues", "المخصوم"), 100).setFormat(web::fmt::money());
    G.addColumn("Dues", tr("Dues", "المتبقي"), 100).setFormat(web::fmt::money());
    SetGridCheckColumns(G, "Checked_out");
    G.setDataSet(db);

    PTotals.setLayout(web::Layout::Row, 12, 4);
    lblTotals.setCaption(tr("Totals :  ", "الإجمــالي :  ")).setBold(true);
    for (web::Label* l : {&lblTotalPayed, &lblTotalCharged, &lblTotalDues}) l->setWidth(110).setBold(true);
    lblTotalDues.setFlex(1);
    x11SpeedButton1.setCaption(tr("Close", "إغلاق")).setIcon("⏻").setCancel(true);
    SetupForm(*this);

    db.afterScroll = [this](web::DataSet&) { rowChanged(); };
    for (web::Button* b : {&btnFind, &btnEmpty, &btnCollect, &btnOutlay, &btnDamages, &btnPrint, &x11SpeedButton1})
        b->onClick = [this, b] { Button_Click(*b); };
    // No rows are loaded yet, so this hides the three voucher buttons until a search finds a bill.
    rowChanged();
}

namespace {

// LDays by Day_id (1 Saturday ... 7 Friday): the Arabic and the English name.
using TDayNames = std::map<int, std::pair<std::string, std::string>>;

// A failed read gives an empty map rather than an error; insuranceDayName then falls back to a
// number for each date.
TDayNames loadDayNames(TUniMainModule& m) {
    TDayNames days;
    if (std::optional<db::Recordset> rows = OpenMainRecordset(m, "Select Day_id, Name_a, Name_e From LDays"))
        for (const auto& row : rows->rows())
            days[FieldAsIntSafe(row[0])] = {FieldAsStrSafe(row[1]), FieldAsStrSafe(row[2])};
    return days;
}

// With Sunday as 1 on the clock, Sunday becomes 1 % 7 + 1 = 2 and Saturday becomes 7 % 7 + 1 = 1,
// which are their LDays numbers. A date of zero or less gives an empty text, and a day that is not
// in the map gives DayOfDateInt's number instead of a name.
std::string insuranceDayName(const TDayNames& days, int date, bool arabic) {
    if (date <= 0) return {};
    // LDays counts from Saturday, the clock from Sunday.
    const int dayId = DayOfWeekValue(IntToDate(date)) % 7 + 1;
    const auto it = days.find(dayId);
    if (it == days.end()) return std::to_string(DayOfDateInt(date));
    return arabic ? it->second.first : it->second.second;
}

// The query of the hotel's bills under the criteria, newest first.
db::Statement insuranceStatement(TUniMainModule& m, const db::Statement& criteria) {
    // The criteria text is joined straight onto the WHERE clause, so it must be empty or begin
    // with " And". The marks are positional: the two hotel numbers come first, then the criteria's
    // values in the order of their terms.
    const int hotel = m.CurrentHotelID;
    db::Statement s;
    s.params = {hotel, hotel};
    s.params.insert(s.params.end(), criteria.params.begin(), criteria.params.end());
    s.sql =
        "SELECT Bills_a.*, Customers.Cust_name FROM Bills_a LEFT JOIN Customers ON (Bills_a.Cust_id = "
        "Customers.Cust_id) AND (Customers.Hotel_Id = Bills_a.Hotel_Id) "
        "WHERE (Bills_a.Hotel_Id = ?) and (Customers.Hotel_Id = ?)" +
        criteria.sql + " ORDER BY Bills_a.Bill_date DESC, Bills_a.Bill_id DESC";
    return s;
}

// The bills with DayName, Billdate, BilldateH and Dues worked out per row.
db::Recordset withInsuranceFigures(TUniMainModule& m, db::Recordset rows) {
    // Shared by the list and the print, so both show the same texts and differences. The day names
    // are read once per call, not once per row.
    const TDayNames days = loadDayNames(m);
    std::vector<db::ColumnInfo> columns = rows.columns();
    addColumn(columns, "DayName", db::ColumnType::VarChar);
    addColumn(columns, "Billdate", db::ColumnType::VarChar);
    addColumn(columns, "BilldateH", db::ColumnType::VarChar);
    addColumn(columns, "Dues", db::ColumnType::Money);
    auto col = [&](const char* name) { return static_cast<std::size_t>(rows.fieldIndex(name)); };
    // The positions are looked up before the rows are moved out of the record set. They stay right
    // during the loop because new cells are added only at the end of a row.
    const std::size_t date = col("Bill_date"), dateH = col("Bill_dateH"), credits = col("InsuranceCredits"),
                      debits = col("InsuranceDebits");
    const bool arabic = SessionIsRTL();
    std::vector<std::vector<db::Variant>> out = std::move(rows.rows());
    for (auto& row : out) {
        const int d = FieldAsIntSafe(row[date]), h = FieldAsIntSafe(row[dateH]);
        // The four cells must be appended in the order in which their columns were added above,
        // since a cell belongs to a column by position alone.
        row.emplace_back(insuranceDayName(days, d, arabic));
        row.emplace_back(d > 0 ? DateIntToDashText(d, arabic) : std::string());
        row.emplace_back(h > 0 ? DateIntToDashText(h, arabic) : std::string());
        // With 500 collected and 200 charged, Dues is 300; with 200 collected and 500 charged it
        // is -300. rowChanged chooses the voucher buttons by this sign.
        row.emplace_back(FieldAsCurrSafe(row[credits]) - FieldAsCurrSafe(row[debits]));
    }
    return db::Recordset(std::move(columns), std::move(out));
}

}  // namespace

db::Statement TListInsuranceInvoices::Criteria() const {
    db::Statement c;
    // The bill number is checked before any term is built, so a refusal leaves the caller with no
    // half-made statement.
    const std::optional<Currency> bill = billFilter(xBill_id.text());
    if (const std::string name = Trim(xCust_name.text()); !name.empty()) {
        // The operator for matching without regard to case depends on the database. With no
        // connection, plain LIKE still completes the text, and Find_Invoice returns before running
        // it.
        db::Connection* conn = UniMainModule().Conn.Connection();
        c.sql +=
            std::string(" And (Customers.Cust_name ") + (conn ? conn->dialect().likeCi() : "LIKE") + " ? ESCAPE '\\')";
        c.params.emplace_back(ReservationNamePattern(name));
    }
    // Here, as in the other terms with a value, the mark and its parameter are added together;
    // separating them would shift the later values onto the wrong marks.
    if (bill) {
        c.sql += " And (Bills_a.Bill_id = ?)";
        c.params.emplace_back(*bill);
    }
    if (BillDate.IsSet()) {
        c.sql += " And (Bills_a.Bill_date = ?)";
        c.params.emplace_back(BillDate.Gregorian());
    }
    // COALESCE makes a null amount count as zero. Without it, comparing with null would drop such
    // a bill from both the "with dues" and the "without dues" choice.
    if (cbPaid.itemIndex() == 1)
        c.sql += " And (COALESCE(Bills_a.InsuranceCredits, 0) <> COALESCE(Bills_a.InsuranceDebits, 0))";
    if (cbPaid.itemIndex() == 2)
        c.sql += " And (COALESCE(Bills_a.InsuranceCredits, 0) = COALESCE(Bills_a.InsuranceDebits, 0))";
    return c;
}

void TListInsuranceInvoices::Find_Invoice() {
    TUniMainModule& m = UniMainModule();
    // The right is checked here as well as in the opener, because the Find and Clear buttons also
    // lead here while the form stays open.
    if (!m.CheckPermission(kInsuranceInvoicesScreen, kActionOpen)) throw web::UserError(kNoRightE, kNoRightA);
    // Built before db is closed: a refused bill number throws here, and the rows already on screen
    // remain.
    const db::Statement criteria = Criteria();
    if (!m.Conn.Connection()) return;
    db.close();
    // A long list holds its first bills; its totals are the database's, over every bill of the filter.
    const db::Statement list = insuranceStatement(m, criteria);
    // The sums come back in the order in which the columns are named here, so sums[0] is the
    // amount paid in and sums[1] the amount charged.
    std::optional<web::ListRows> page =
        OpenMainListRows(m, list.sql, list.params, {"InsuranceCredits", "InsuranceDebits"});
    if (page) {
        showTotals(page->sums[0], page->sums[1]);
        db.open(std::move(*page), [&m](db::Recordset rows) { return withInsuranceFigures(m, std::move(rows)); });
        db.first();
    } else {
        // After a failed read db stays closed, and zero totals replace those of the previous
        // search.
        showTotals(Currency(), Currency());
    }
    rowChanged();
}

// Only resets the boxes; Button_Click runs the search afterwards so that the list matches the
// cleared filter.
void TListInsuranceInvoices::Empty_Filters() {
    xCust_name.setText("");
    xBill_id.setText("");
    BillDate.Clear();
    cbPaid.setItemIndex(0);
}

void TListInsuranceInvoices::Button_Click(web::Button& button) {
    if (&button == &btnFind) Find_Invoice();
    if (&button == &btnEmpty) {
        Empty_Filters();
        Find_Invoice();
    }
    if (&button == &x11SpeedButton1) close(web::mrOk);
    // A voucher needs a current bill, so these clicks do nothing on a closed or empty list.
    if ((&button == &btnCollect || &button == &btnOutlay) && db.active() && !db.isEmpty()) {
        const Currency bill = FieldAsCurrSafe(db.field("Bill_id"));
        if (&button == &btnCollect)
            OpenVoucherInsurCollect(0, bill, {});
        else
            OpenVoucherInsurOutlay(0, bill, {});
    }
    if (&button == &btnDamages && db.active() && !db.isEmpty())
        OpenRentDamages({}, FieldAsCurrSafe(db.field("Bill_id")));
    // The print reads the bills again by the filters: what is on screen may be older.
    if (&button == &btnPrint) PrintRep461(Criteria(), false);
}

// Positive dues offer paying back and the damages, negative dues offer collecting. At exactly
// zero, or with no row, all three buttons are hidden.
void TListInsuranceInvoices::rowChanged() {
    const bool any = db.active() && !db.isEmpty();
    const Currency dues = any ? FieldAsCurrSafe(db.field("Dues")) : Currency();
    btnOutlay.setVisible(dues > Currency());
    btnDamages.setVisible(dues > Currency());
    btnCollect.setVisible(dues < Currency());
}

void TListInsuranceInvoices::showTotals(Currency payed, Currency charged) {
    lblTotalPayed.setCaption(web::fmt::moneyText(payed));
    lblTotalCharged.setCaption(web::fmt::moneyText(charged));
    lblTotalDues.setCaption(web::fmt::moneyText(payed - charged));
}

void PrintRep461(const db::Statement& Criteria, bool Design) {
    // The design request returns before a print slot is taken or a bill is read.
    if (Design) {
        OfferReportLayout("461");
        return;
    }
    TUniMainModule& m = UniMainModule();
    // The whole filter is read for the print: its memory is the slot's to ration, not only its pages'.
    const std::shared_ptr<const void> slot = TakePrintSlot();
    // The slot is held by a local variable, so it lasts through reading, layout and output and is
    // given up on whichever return is taken.
    const db::Statement list = insuranceStatement(m, Criteria);
    std::optional<db::Recordset> rows = OpenMainRecordset(m, list.sql, list.params);
    if (!rows) return;  // the opener has shown what failed
    report::Report rep;
    rep.setDataSet("db", withInsuranceFigures(m, std::move(*rows)));
    if (!LoadReport(rep, "461")) return;  // the loader has shown its message
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    const bool hijri = m.SetupData.ShowHijriInReport;
    // rfind from position 0 matches only at the start of the name, so just the objects whose names
    // begin with "Hijri" are hidden when the setting is off.
    rep.onBeforePrint([hijri](report::PrintObject& o) {
        if (!hijri && o.name().rfind("Hijri", 0) == 0) o.setVisible(false);
    });
    DataFrTools().MyFrxShow(rep.prepare());
}

void OpenListInsuranceInvoices() {
    // Without a signed-in user or the right, nothing opens and no message is shown; Find_Invoice,
    // by contrast, raises an error when the right is missing.
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kInsuranceInvoicesScreen, kActionOpen)) return;
    auto& f = web::create<TListInsuranceInvoices>();
    f.bindScreen(kInsuranceInvoicesScreen);
    f.show();
    f.Find_Invoice();
}

VW_CATALOGUE_FORM(TListInsuranceInvoices, [] { OpenListInsuranceInvoices(); });
