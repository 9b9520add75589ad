/*
 * Runs the screen on which several units of a group rent leave together. Moving through the groups
 * in dbMain reloads the group's open stays into dbRows, and moving through those reloads the
 * closed stays of the same bill into dbOld. A check-out goes from the unit selection through
 * CheckOutGroupUnits to runCheckOut, which shares out the discount, prices and nets the leaving
 * units, closes those that may close at once and queues the rest in pending_. settleNext then
 * takes the queue one voucher at a time, resuming from the voucher's callback, and finishRun ends
 * the run once the queue is empty. The run's state lives in members (runGroup_, runCust_,
 * failures_, pending_) because it must outlast those callbacks; a failure of one unit is collected
 * in failures_ and told at the end.
 */
#include "checkout/group_checkout.h"

#include <exception>
#include <memory>
#include <optional>

#include "cash/voucher_collect.h"
#include "cash/voucher_form.h"
#include "cash/voucher_outlay.h"
#include "checkout/checkout_compute.h"
#include "checkout/checkout_notices.h"
#include "checkout/group_checkout_close.h"
#include "checkout/screen_helpers.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "integrations/tourism_sender.h"
#include "platform/web/catalogue.h"
#include "platform/web/user_error.h"
#include "reports/group_prints.h"
#include "reports/invoice_prints.h"
#include "session/amount_bounds.h"
#include "session/balance_texts.h"
#include "session/group_dues.h"
#include "session/group_span.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/question_forms.h"

using db::Currency;

namespace {

// Drops the fraction by dividing the stored units by the scale. Bill, group and customer numbers
// are held as Currency here, while the prints and the payment forms take plain integers.
std::int64_t whole(Currency c) {
    return c.units() / Currency::kScale;
}

std::string noRight() {
    return web::tr("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

std::string userText(const web::UserError& e) {
    return e.text(SessionIsRTL());
}

void appendColumn(std::vector<db::ColumnInfo>& columns, const char* name, db::ColumnType type) {
    columns.emplace_back();
    columns.back().name = name;
    columns.back().type = type;
}

// The rows with the services charged inside each one's stay: a closed row up to its own moment out,
// an open one up to now.
db::Recordset withServices(TUniMainModule& m, const db::Recordset& rows, bool open, int today, int now) {
    // Works on copies of the columns and rows and puts Cost_C last in both, so the positions
    // looked up in the source recordset still hold for the copied rows.
    std::vector<db::ColumnInfo> columns = rows.columns();
    appendColumn(columns, "Cost_C", db::ColumnType::Money);
    auto col = [&](const char* name) { return static_cast<std::size_t>(rows.fieldIndex(name)); };
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (auto& row : out) {
        TCheckOutRow r;
        r.Bill_id = FieldAsCurrSafe(row[col("Bill_id")]);
        r.Date_in = FieldAsIntSafe(row[col("Date_in")]);
        r.Time_in = FieldAsIntSafe(row[col("Time_in")]);
        // An open row has no moment out of its own yet, so the caller's moment stands in for it.
        // For closed rows today and now are not read, which is why loadClosedRows passes zeros.
        r.Date_out = open ? today : FieldAsIntSafe(row[col("Date_out")]);
        r.Time_out = open ? now : FieldAsIntSafe(row[col("Time_out")]);
        row.emplace_back(StayWindowServices(m, m.CurrentHotelID, r));
    }
    return db::Recordset(std::move(columns), std::move(out));
}

// The moments in and out of a stay, both calendars.
void addStayColumns(web::Grid& g) {
    using web::tr;
    // One table of columns serves both grids, so the open and the closed stays show their moments
    // in the same order and format.
    const struct {
        const char* field;
        std::string caption;
        bool time;
    } columns[] = {{"Date_in", tr("Date In", "تاريخ الدخول"), false},
                   {"Date_inH", tr("Date In H", "تاريخ الدخول هـ"), false},
                   {"Time_in", tr("Time In ", "وقت الدخول"), true},
                   {"Date_out", tr("Date Out", "تاريخ الخروج"), false},
                   {"Date_outH", tr("Date Out H", "تاريخ الخروج هـ"), false},
                   {"Time_out", tr("Time Out", "وقت الخروج"), true}};
    for (const auto& c : columns)
        g.addColumn(c.field, c.caption, c.time ? 72 : 100).setFormat(c.time ? web::fmt::time() : web::fmt::date());
}

// Looks through the session's forms for a voucher form that is showing, not merely created.
// settleNext uses it to tell a voucher waiting for the user from one that never opened.
bool voucherShowing() {
    for (const auto& f : web::session().forms())
        if (auto* v = dynamic_cast<TVoucherForm*>(f.get()); v && v->showing()) return true;
    return false;
}

// Reads the dataset's current record, so the caller must have located the row first. Date_out and
// Time_out are not read from it: prepareUnit sets them to the moment of the run.
TCheckOutRow checkOutRowOf(const web::DataSet& ds) {
    auto i = [&](const char* f) { return FieldAsIntSafe(ds.field(f)); };
    auto c = [&](const char* f) { return FieldAsCurrSafe(ds.field(f)); };
    TCheckOutRow r;
    r.Bill_id = c("Bill_id");
    r.Row_id = i("Row_id");
    r.Cust_id = c("Cust_id");
    r.Date_in = i("Date_in");
    r.Time_in = i("Time_in");
    r.Rate_type = i("Rate_type");
    r.Rate = c("Rate");
    r.Freq = i("Freq");
    r.Rate_Extra_Day = c("Rate_Extra_Day");
    r.Rate_Decreased_Day = c("Rate_Decreased_Day");
    r.Calc_First_Day = FieldAsBoolSafe(ds.field("Calc_First_Day"));
    r.Calc_First_Day_Amount = c("Calc_First_Day_Amount");
    r.Calc_last_Day = FieldAsBoolSafe(ds.field("Calc_last_Day"));
    r.Calc_Last_Day_Amount = c("Calc_Last_Day_Amount");
    return r;
}

}  // namespace

// Opens through OpenCheckoutGroup, so the permission test and the search for a form already
// showing apply on this path as they do from the menu.
VW_CATALOGUE_FORM(TRentGroupCheckout, [] { OpenCheckoutGroup(); });

// The item numbers in Fx carry meaning elsewhere: 5 to 7 are reached as 5 plus the group's
// Rate_type, ValidateCheckOut answers with the number of the message to show, and 28 is the
// insurance question. Renumbering an item means changing its users too.
TRentGroupCheckout::TRentGroupCheckout()
    : Fx("Fx", "Checkout_Group",
         {{1, "Name_e", "Name_a"},
          {5, "Day rate :", "تكلفة اليوم :"},
          {6, "Week rate :", "تكلفة الأسبوع :"},
          {7, "Month rate :", "تكلفة الشهر :"},
          {14, "Incorrect rate.", "سعر التأجير غير صحيح."},
          {15, "New check out date is incorrect", "تاريخ الخروج الجديد غير صحيح"},
          {17, "Can not make future Check Out", "لا يمكن إجراء مغادرات مستقبلية"},
          {26, "Check out Time is incorrect", "وقت الخروج غير صحيح"},
          {28, "Check out will be performed with insurance dues remained.",
           "سيتم إتمام المغادرة مع وجود مستحقات تأمينية متبقية."}}) {
    using web::tr;
    setCaption(tr("Group Guest check out", "مغادرة مجموعة"));
    setSize(1240, 700);
    setLayout(web::Layout::Column, 6, 8);

    FormCap.setLayout(web::Layout::Row, 6, 4);
    lblCap.setCaption(tr("Group Guest check out ", "مغادرة مجموعة ")).setBold(true).setFontSize(16).setFlex(1);
    btnFirst.setIcon("⏮").setHint(tr("First", "الأول"));
    btnPrior.setIcon("◀").setHint(tr("Prior", "السابق"));
    btnNext.setIcon("▶").setHint(tr("Next", "التالي"));
    btnLast.setIcon("⏭").setHint(tr("Last", "الأخير"));
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍");
    btnRefresh.setIcon("⟳").setHint("تحديث   [CTR+F5]").setShortcut("Ctrl+F5");

    gbGroup.setCaption(tr("Group rent", "مجموعة التأجير")).setLayout(web::Layout::Column, 6, 8);
    PGroup1.setLayout(web::Layout::Row, 8);
    PGroup2.setLayout(web::Layout::Row, 8);
    xMain_Bill_id.setLabel(tr("Rent #:", "رقم التأجير :")).setWidth(90);
    xBill_date.setLabel(tr("Date :", "التاريخ :")).setWidth(100);
    xCust_name.setLabel(tr("Customer :", "العميل :")).setFlex(1);
    XDuesStr1.setLabel(tr("Balance :", "الرصيد :")).setWidth(160);
    xFreq.setLabel(tr("Frequency :", "المدة :")).setWidth(70);
    xRate.setLabel(Fx.GetItem(5)).setWidth(90);
    xDate_in.setLabel(tr("Date in :", "تاريخ الدخول :")).setWidth(100);
    zTime_In2.setLabel(tr("Time in :", "وقت الدخول :")).setWidth(124);
    xDate_out.setLabel(tr("Date out :", "تاريخ الخروج :")).setWidth(100);
    zTime_Out2.setLabel(tr("Time out :", "وقت الخروج :")).setWidth(124);
    xCredits.setLabel(tr("Credits :", "المسدد :")).setWidth(90);
    for (web::Edit* e :
         {&xMain_Bill_id, &xBill_date, &xCust_name, &XDuesStr1, &xFreq, &xRate, &xDate_in, &xDate_out, &xCredits})
        e->setReadOnly(true);
    zTime_In2.setReadOnly(true);
    zTime_Out2.setReadOnly(true);

    PBody.setLayout(web::Layout::Row, 10).setFlex(1);
    PRows.setLayout(web::Layout::Column, 6).setFlex(1).setStyleClass("fill");
    PRowsCap.setLayout(web::Layout::Row, 12);
    lblCount.setBold(true).setFlex(1);
    chShowOldRoom.setCaption(tr("Show Change room", "عرض الغرف السابقة"));
    gRows.setFlex(1).setStyleClass("keep-widths");
    gRows.addColumn("Unit_id", tr("Unit ID", "رقم الوحدة"), 80);
    gRows.addColumn("UnitTypeName", tr("Unit type", "نوع الوحدة"), 110);
    gRows.addColumn("CustName", tr("Guest", "النزيل"), 140);
    addStayColumns(gRows);
    gRows.addColumn("Rate", tr("Rate", "السعر"), 80).setFormat(web::fmt::number(2));
    gRows.addColumn("Cost", tr("Rental Cost", "تكلفة الإيجار"), 90).setFormat(web::fmt::number(2));
    gRows.addColumn("Cost_C", tr("Services Cost", "تكلفة الخدمات"), 90).setFormat(web::fmt::number(2));
    gRows.addColumn("Rate_Extra_Day", tr("Extra day cost ", "تكلفة اليوم الإضافي"), 90).setFormat(web::fmt::number(2));
    // Bill_id and Row_id are in the grid but hidden from the user.
    gRows.addColumn("Bill_id", "Bill_id", 60).setVisible(false);
    gRows.addColumn("Row_id", "Row_id", 60).setVisible(false);
    gRows.setDataSet(dbRows);
    gbOld.setCaption(tr("Old rents", "الإيجارات السابقة")).setVisible(false).setHeight(150);
    gOld.setFlex(1);
    gOld.addColumn("Unit_id", tr("Unit ID", "رقم الوحدة"), 80);
    addStayColumns(gOld);
    gOld.addColumn("Cost", tr("Rental Cost", "تكلفة الإيجار"), 90).setFormat(web::fmt::number(2));
    gOld.addColumn("Cost_C", tr("Services Cost", "تكلفة الخدمات"), 90).setFormat(web::fmt::number(2));
    gOld.setDataSet(dbOld);

    PSide.setLayout(web::Layout::Column, 8).setWidth(320);
    gbSummary.setCaption(tr("Group Summary", "ملخص المجموعة")).setLayout(web::Layout::Column, 6, 8);
    PDisc.setLayout(web::Layout::Row, 8);
    // Whole halalas from 0 to the group's rent, which its bills share (ShowGroupDues, CalcGroupDues); where
    // prices include their taxes, off what the guest pays, as its label says.
    DiscountAmountBox(edDisc, SessionPricesIncludeTaxes()).setDecimals(2).setValue(Currency()).setFlex(1);
    btnCalcDues.setCaption(tr("Calc Dues", "حساب المستحق")).setIcon("∑");
    PFigures.setLayout(web::Layout::Column, 2);
    PDue.setLayout(web::Layout::Row, 6);
    xTotalDue_.setBold(true);
    PInsurance.setLayout(web::Layout::Row, 8).setFlex(1).setAlign("right");
    lblInsurance.setCaption(tr("Insurance dues", "المستحقات التأمينية") + " :").setBold(true);
    // Both transfer buttons start hidden; ShowGroupDues shows at most one of them, according to
    // which side of the insurance is larger.
    btnFromIns.setCaption(tr("Transfer from Insurance", "تحويل من التأمين")).setVisible(false);
    btnToIns.setCaption(tr("Transfer to insurance", "تحويل إلى التأمين")).setVisible(false);

    ToolBar.setLayout(web::Layout::Row, 8).setStyleClass("toolbar");
    btnCheckOut.setCaption(tr("Check out", "مغادرة")).setIcon("⇥").setDefault(true);
    btnPayDues.setCaption(tr("Dues", "المستحقات")).setIcon("💰");
    btnPrint.setCaption(tr("Print", "طباعة")).setIcon("🖶");
    btnPrintAlll.setCaption(tr("Print All", "طباعة الكل")).setIcon("🖶").setHint("طباعة [F10]").setShortcut("F10");
    ChPrintEachPrinter.setCaption(tr("Print Each Invoice", "طباعة كل فاتورة"));
    btnClose.setCaption(tr("Close", "إغلاق")).setIcon("⏻").setCancel(true);

    SetupForm(*this, {&Fx});
    // The group payment is called through this member, by the Dues button and by finishRun alike,
    // so replacing it redirects both.
    GroupPayment = OpenGrVoucherCollect;

    // Scrolling is what loads the details: a new group refreshes the header, the figures and the
    // open rows, and a new open row refreshes the old rents of its bill.
    dbMain.afterScroll = [this](web::DataSet&) { groupChanged(); };
    dbRows.afterScroll = [this](web::DataSet&) { loadClosedRows(); };
    chShowOldRoom.onChange = [this] { gbOld.setVisible(chShowOldRoom.checked()); };
    // A discount box left blank is put back to zero before the dues are worked out. The
    // recalculation only shows the effect of the discount; the shares are written when the
    // check-out runs.
    edDisc.onChange = [this] {
        if (Trim(edDisc.text()).empty()) edDisc.setValue(Currency());
        ShowGroupDues(false);
    };
    for (web::Button* b : {&btnFirst, &btnPrior, &btnNext, &btnLast, &btnFind, &btnRefresh, &btnCalcDues, &btnCheckOut,
                           &btnPayDues, &btnPrint, &btnPrintAlll, &btnClose})
        b->onClick = [this, b] { button(*b); };
}

// Zero stands for "no group", whether the list is closed or empty. The callers test for it before
// they read a field of dbMain.
Currency TRentGroupCheckout::currentGroup() const {
    return dbMain.active() && !dbMain.isEmpty() ? FieldAsCurrSafe(dbMain.field("Main_Bill_id")) : Currency();
}

// The hotel is passed twice because the query has two hotel placeholders, one for the groups and
// one for the open stays that qualify them. A group whose last stay has closed drops out at the
// next load.
void TRentGroupCheckout::LoadGroupList() {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    try {
        // Only the hotel's own stays make a group open (the design looked at every hotel's).
        dbMain.open(*m.Conn.Connection(),
                    "SELECT g.*, c.Cust_name FROM Bills_AMainGroups g "
                    "LEFT JOIN Customers c ON c.Hotel_id = g.Hotel_id AND c.Cust_id = g.Cust_id "
                    "WHERE g.Hotel_id = ? AND g.Main_Bill_id IN (SELECT b.Main_Bill_id FROM Bills_b b "
                    "WHERE b.Hotel_ID = ? AND b.Checked_out = 0 AND b.Main_Bill_id > 0) ORDER BY g.Main_Bill_id",
                    {hotel, hotel});
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
    // Called whether or not the query worked, so that the buttons, header and grids follow what
    // dbMain now holds.
    groupChanged();
}

// Resets the discount with the totals, since the amount typed belonged to the group being left.
// The dues are not worked out here: the figures stay blank until Calc Dues, a change of the
// discount or a check-out.
void TRentGroupCheckout::groupChanged() {
    const bool any = currentGroup() != Currency();
    // Print and Calc Dues stay enabled without a group because their handlers test for that
    // themselves.
    for (web::Button* b : {&btnFirst, &btnPrior, &btnNext, &btnLast, &btnCheckOut, &btnPayDues, &btnPrintAlll})
        b->setEnabled(any);
    clearTotals(false);
    showGroup();
    LoadOpenRows();
}

void TRentGroupCheckout::showGroup() {
    const bool arabic = SessionIsRTL();
    const bool any = currentGroup() != Currency();
    // Without a group the readers give 0 or an empty text and never touch dbMain, which may not be
    // active.
    auto i = [&](const char* f) { return any ? FieldAsIntSafe(dbMain.field(f)) : 0; };
    auto money = [&](const char* f) {
        return any ? web::fmt::moneyText(FieldAsCurrSafe(dbMain.field(f))) : std::string();
    };
    xMain_Bill_id.setText(any ? currentGroup().toString(0) : std::string());
    xBill_date.setText(DateIntToDashText(i("Bill_date"), arabic));
    xCust_name.setText(any ? FieldAsTextSafe2(dbMain.field("Cust_name")) : std::string());
    // The balance is emptied rather than read here, so the former customer's balance does not stay
    // beside the new name. ShowGroupDues fills it in.
    XDuesStr1.setText({});
    xFreq.setText(any ? std::to_string(i("Freq")) : std::string());
    const int rateType = i("Rate_type");
    // The label follows the rate type: type 0 takes item 5 (day), 1 takes item 6 (week) and 2
    // takes item 7 (month). Any other value falls back to item 5, which keeps the lookup away from
    // the error messages that follow.
    xRate.setLabel(Fx.GetItem(5 + (rateType >= 0 && rateType <= 2 ? rateType : 0))).setText(money("Rate"));
    xDate_in.setText(DateIntToDashText(i("Date_in"), arabic));
    xDate_out.setText(DateIntToDashText(i("Date_out"), arabic));
    zTime_In2.setTime(any ? i("Time_in") : -1);
    zTime_Out2.setTime(any ? i("Time_out") : -1);
    xCredits.setText(money("Credits"));
}

// Fills dbRows with the group's stays still open. No group closes both datasets, and a failed
// query closes dbRows and is shown, with the count then reading 0.
void TRentGroupCheckout::LoadOpenRows() {
    TUniMainModule& m = UniMainModule();
    const Currency group = currentGroup();
    if (group == Currency()) {
        dbRows.close();
        dbOld.close();
        lblCount.setCaption(web::tr("(0)Room", "(0)حجرة"));
        return;
    }
    const int hotel = m.CurrentHotelID;
    // The language picks between two fixed column names, the one part of the query put together as
    // text; the hotel and the group go in as parameters.
    const char* typeName = SessionIsRTL() ? "t.Name_a" : "t.Name_e";
    try {
        const db::Recordset rows = m.Conn.Connection()->query(
            std::string("SELECT b.*, ") + typeName +
                " AS UnitTypeName, c.Cust_name AS CustName FROM Bills_b b "
                "LEFT JOIN Units u ON u.Hotel_id = b.Hotel_id AND u.Unit_id = b.Unit_id "
                "LEFT JOIN UnitTypes t ON t.Hotel_id = u.Hotel_id AND t.Unit_type = u.Unit_type "
                "LEFT JOIN Customers c ON c.Hotel_id = b.Hotel_id AND c.Cust_id = b.Cust_id "
                "WHERE b.Hotel_ID = ? AND b.Checked_out = 0 AND b.Main_Bill_id = ? ORDER BY b.Bill_id, b.Row_id",
            {hotel, group});
        // Services are priced once, at loading, up to the present moment. A service charged later
        // shows after the next reload.
        dbRows.open(withServices(m, rows, true, TodayDateInt(), NowTimeInt()));
    } catch (const std::exception& e) {
        dbRows.close();
        web::showError(e.what());
    }
    lblCount.setCaption("(" + std::to_string(dbRows.active() ? dbRows.recordCount() : 0) + ")" +
                        web::tr("Room", "حجرة"));
    // Loads the old rents explicitly, so that they are also cleared when the open rows are empty
    // or failed to load.
    loadClosedRows();
}

// A bill can have several rows, one for each room the guest has had. With row 1 closed and row 2
// open under the same Bill_id, row 2 stands in the upper grid and row 1 appears here.
void TRentGroupCheckout::loadClosedRows() {
    TUniMainModule& m = UniMainModule();
    if (!dbRows.active() || dbRows.isEmpty()) {
        dbOld.close();
        return;
    }
    try {
        const db::Recordset rows = m.Conn.Connection()->query(
            "SELECT * FROM Bills_b WHERE Hotel_ID = ? AND Checked_out <> 0 AND Bill_id = ? ORDER BY Row_id",
            {m.CurrentHotelID, FieldAsCurrSafe(dbRows.field("Bill_id"))});
        dbOld.open(withServices(m, rows, false, 0, 0));
    } catch (const std::exception& e) {
        dbOld.close();
        web::showError(e.what());
    }
}

// ShowGroupDues keeps the discount, as it is about to work with it; a change of group drops it.
void TRentGroupCheckout::clearTotals(bool keepDiscount) {
    showFigures(nullptr);
    showInsurance(Currency(), Currency());
    btnFromIns.setVisible(false);
    btnToIns.setVisible(false);
    if (!keepDiscount) edDisc.setValue(Currency());
}

void TRentGroupCheckout::showInsurance(Currency credits, Currency debits) {
    XInsuranceCredits1.setCaption(web::tr("Credits", "دائن") + " " + web::fmt::moneyText(credits));
    XInsuranceDebits1.setCaption(web::tr("Debits", "مدين") + " " + web::fmt::moneyText(debits));
}

// Recalculates everything on the right-hand side for the current group at the server's present
// moment. runCheckOut passes true for writeDiscounts to have the shares stored; the other calls in
// this code pass false and only show the result.
void TRentGroupCheckout::ShowGroupDues(bool writeDiscounts) {
    TUniMainModule& m = UniMainModule();
    const Currency group = currentGroup();
    if (group == Currency()) return;
    const Currency discount = edDisc.currency();
    int date = 0, time = 0;
    GetServerDateAndTime(date, time);
    // The old figures go first, so that what follows never stands beside amounts from an earlier
    // calculation.
    clearTotals(true);
    const int hotel = m.CurrentHotelID;
    const Currency cust = FieldAsCurrSafe(dbMain.field("Cust_id"));
    // The date is an integer of the form yyyymmdd: 20240315 / 10000 gives the year 2024, and
    // 20240315 / 100 % 100 gives the month 3.
    XDuesStr1.setText(CustomerBalanceText(m, date / 10000, date / 100 % 100, cust));
    if (m.SetupData.AllowInsuranceCashBook) {
        // The whole group's insurance, where the design read its first bill's alone.
        const Currency credits =
            MainDSum(m, "Bills_a", "InsuranceCredits", "Hotel_ID = ? AND Main_Bill_id = ?", {hotel, group});
        const Currency debits =
            MainDSum(m, "Bills_a", "InsuranceDebits", "Hotel_ID = ? AND Main_Bill_id = ?", {hotel, group});
        showInsurance(credits, debits);
        // Credits of 500 against debits of 200 offer the transfer from insurance; 200 against 500
        // offer the transfer to it; equal sums leave both buttons hidden.
        btnFromIns.setVisible(credits > debits);
        btnToIns.setVisible(credits < debits);
    }
    TGroupDues d;
    CalcGroupDues(m, hotel, m.CurrentUserID(), group, discount, date, time, writeDiscounts, d);
    // The box is set up again with the limit just worked out, because the most that can be
    // discounted differs from group to group.
    DiscountAmountBox(edDisc, m.SetupData.RoomCost_include_taxs, d.DiscountMost);
    showFigures(&d);
}

// A null pointer leaves the captions in place with no amounts behind them, which is how
// clearTotals blanks the panel.
void TRentGroupCheckout::showFigures(const TGroupDues* d) {
    const TAppSetupDataRec& s = UniMainModule().SetupData;
    auto line = [](web::Label& l, const std::string& caption, const std::string& value) {
        l.setCaption(caption + " " + value);
    };
    auto amount = [d](Currency c) { return d ? web::fmt::moneyText(c) : std::string(); };
    auto percent = [d](Currency c) { return d ? " ( " + c.toString() + " %)" : std::string(); };
    const TGroupDues z;
    // The default-made z lets the lines below read one reference without testing for null each
    // time; the two lambdas above test d and return empty texts, so its values are not shown as
    // amounts.
    const TGroupDues& g = d ? *d : z;
    const Currency T = g.TotalAfterTaxes, S = g.Services, V = g.VAT, F = g.VAT2, M = g.BaladyTax;
    // The figures the group's check-out books, as its bills divide them.
    line(xTotalCost_b_, web::tr("Rental cost :", "تكلفة الإيجار :"), amount(g.RentCost));
    line(xTotalCost_c_, web::tr("Services :", "الخدمات :"), amount(S));
    line(xTotalCost_D_, web::tr("Net:", "الصافي :"), amount(g.NetBeforeTaxes));
    line(xTax, web::tr("Tax :", "الضريبة :"), amount(V) + percent(s.Taxpercentage));
    line(xTax2, web::tr("Tourism fee : ", "رسوم السياحة :"), amount(F) + percent(s.Taxpercentage2));
    line(xTax_Balady_amount, web::tr("Municipality fee :", "رسوم البلدية :"), amount(M));
    line(xTotalCost_a_, web::tr("Total cost :", "إجمالي التكلفة :"), amount(T));
    line(xTotalCredits_, web::tr("Credits :", "المسدد :"), amount(g.Credits));
    // The sign goes into the caption and the amount is shown without it: dues of -50 read as a
    // pay-back of 50, while zero or more reads as dues.
    xLabel13.setCaption(g.Dues >= Currency() ? web::tr("Dues :", "المستحق :") : web::tr("Pay-back :", "المرتجع :"));
    xTotalDue_.setCaption(amount(g.Dues.abs()));
}

// One handler serves all the buttons. Each branch carries its own condition, so a click that does
// not meet it falls through the chain and does nothing.
void TRentGroupCheckout::button(web::Button& b) {
    const Currency group = currentGroup();
    if (&b == &btnClose) {
        close(web::mrOk);
    } else if (&b == &btnFirst && dbMain.active()) {
        dbMain.first();
    } else if (&b == &btnPrior && dbMain.active()) {
        dbMain.prior();
    } else if (&b == &btnNext && dbMain.active()) {
        dbMain.next();
    } else if (&b == &btnLast && dbMain.active()) {
        dbMain.last();
    } else if (&b == &btnRefresh) {
        // The reload starts the list anew, so the group on screen is remembered and looked up
        // again. If its last stay has closed meanwhile it is no longer in the list, and FindGroup
        // says so.
        const Currency keep = group;
        LoadGroupList();
        if (keep != Currency()) FindGroup(whole(keep));
    } else if (&b == &btnFind) {
        // The answer comes later through the callback, when this form may already be gone;
        // FormAlive must be tested before any member is used.
        AskForInteger(
            [this](TUniFormAskFor& f, int r) {
                if (r == web::mrOk && FormAlive(this)) FindGroup(f.IntegerValue());
            },
            web::tr("Rent group No ", "رقم مجموعة التأجير"), web::tr("Rent group No ", "رقم مجموعة التأجير"), 0, 0,
            2147483647.0);
    } else if (&b == &btnCalcDues) {
        ShowGroupDues(false);
    } else if (&b == &btnCheckOut) {
        CheckOutClick();
    } else if (&b == &btnPayDues && group != Currency()) {
        try {
            // No callback is given, so the figures are not recalculated when this payment ends,
            // unlike the payment opened by finishRun.
            GroupPayment({}, {}, whole(FieldAsCurrSafe(dbMain.field("Cust_id"))), whole(group), 0, 0);
        } catch (const web::UserError& e) {
            web::showError(userText(e));
        }
    } else if (&b == &btnPrint && dbRows.active() && !dbRows.isEmpty()) {
        const std::int64_t bill = whole(FieldAsCurrSafe(dbRows.field("Bill_id")));
        if (FieldAsBoolSafe(dbRows.field("Checked_out")))
            PrintRep467(false, bill);
        else
            PrintRep403(false, bill);
    } else if (&b == &btnPrintAlll && group != Currency()) {
        PrintRep471(false, whole(group));
    }
}

// Searches only the groups already loaded. The number of a group without an open stay in this
// hotel is therefore reported just like a mistyped one.
void TRentGroupCheckout::FindGroup(std::int64_t mainBillId) {
    if (!dbMain.active() || !dbMain.locate("Main_Bill_id", db::Variant(Currency::fromInt(mainBillId))))
        web::showError(web::tr("Incorrect group no ", "رقم المجموعة"));
}

void TRentGroupCheckout::CheckOutClick() {
    if (!UniMainModule().CheckPermission(kCheckoutGroupScreen, kActionEdit)) {
        web::showError(noRight());
        return;
    }
    if (!dbRows.active() || dbRows.isEmpty()) return;
    // The dialog works on dbRows itself and answers through the callback; the check-out goes on
    // from there only on OK and only while this form is alive.
    OpenCheckoutUnitsSelect(
        [this](TCheckoutUnitsSelect& f, int result) {
            if (result != web::mrOk || !FormAlive(this)) return;
            // The selection is copied because f.Units belongs to the dialog, while the run may
            // still need the list after the dialog has closed.
            const TUnitsListRecArr picked = f.Units;
            CheckOutGroupUnits(picked);
        },
        dbRows);
}

// Does not rely on the permission test in CheckOutClick but makes its own. The tests here concern
// the group as a whole; each unit is validated again in runCheckOut.
void TRentGroupCheckout::CheckOutGroupUnits(const TUnitsListRecArr& picked) {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kCheckoutGroupScreen, kActionEdit)) {
        web::showError(noRight());
        return;
    }
    if (picked.unitList.empty() || currentGroup() == Currency()) return;
    int date = 0, time = 0;
    // The moment out is read once and handed to every later step, so all units of the run leave at
    // the same date and time, even if the insurance question waits a while for its answer.
    GetServerDateAndTime(date, time);
    // The group leaves now: its dates must allow it. They are its lines' (a header an earlier build saved
    // apart from them tells nothing of when the group came).
    TCheckOutRow header;
    // The group's own record serves as the fallback; the span of its lines replaces both values
    // when one can be worked out.
    header.Date_in = FieldAsIntSafe(dbMain.field("Date_in"));
    header.Time_in = FieldAsIntSafe(dbMain.field("Time_in"));
    if (db::Connection* conn = m.Conn.Connection())
        if (auto span = GroupSpanOfLines(*conn, GroupRentLines(m.CurrentHotelID, currentGroup()))) {
            header.Date_in = span->DateIn;
            header.Time_in = span->TimeIn;
        }
    header.Date_out = date;
    header.Time_out = time;
    header.Rate = FieldAsCurrSafe(dbMain.field("Rate"));
    // Zero means the dates and the rate are accepted; any other value is the Fx item that names
    // the reason.
    if (const int item = ValidateCheckOut(header, date, time)) {
        web::showError(Fx.GetItem(item));
        return;
    }
    bool insuranceOpen = false;
    // Looks only at the bills of the units picked. One bill whose insurance credits and debits
    // differ is enough to raise the question, and the check is left out when the insurance book is
    // off.
    if (m.SetupData.AllowInsuranceCashBook)
        for (const TUnitsListRec& u : picked.unitList) {
            const db::Params key{m.CurrentHotelID, u.Bill_ID};
            if (MainDLookup(m, "Bills_a", "InsuranceCredits", "Hotel_ID = ? AND Bill_id = ?", key).toCurrency() !=
                MainDLookup(m, "Bills_a", "InsuranceDebits", "Hotel_ID = ? AND Bill_id = ?", key).toCurrency())
                insuranceOpen = true;
        }
    if (insuranceOpen) {
        // The question is answered later, so the selection and the moment are captured by value
        // and the run starts from the callback. The return below keeps it from starting now as
        // well.
        web::confirm(Fx.GetItem(28), [this, picked, date, time](int r) {
            if (r == web::mrYes && FormAlive(this)) runCheckOut(picked, date, time);
        });
        return;
    }
    runCheckOut(picked, date, time);
}

// Gathers what closing one unit needs, from its row in dbRows and its bill. Returns false when the
// unit is no longer among the open rows, and runCheckOut then passes over it. It moves the cursor
// of dbRows, so callers must not count on the row selected before.
bool TRentGroupCheckout::prepareUnit(const TUnitsListRec& pick, int date, int time, Unit& u) {
    TUniMainModule& m = UniMainModule();
    if (!dbRows.active() ||
        !dbRows.locate({{"Hotel_id", pick.Hotel_ID}, {"Unit_id", pick.Units_ID}, {"Bill_id", pick.Bill_ID}}))
        return false;
    u.UnitId = Trim(FieldAsTextSafe2(dbRows.field("Unit_id")));
    u.UnitTypeName = FieldAsTextSafe2(dbRows.field("UnitTypeName"));
    u.Row = checkOutRowOf(dbRows);
    // The moment out must be set before CalcCheckOutTotals below, which is given this row.
    u.Row.Date_out = date;
    u.Row.Time_out = time;
    const db::Params key{m.CurrentHotelID, u.Row.Bill_id};
    // The bill closes with its own discount, its share of the group's: no discount typed over it.
    u.DiscountText.clear();
    // The insurance sums are kept as they stand before the closing; unitClosed later decides from
    // them whether a statement is printed.
    u.InsuranceCredits =
        MainDLookup(m, "Bills_a", "InsuranceCredits", "Hotel_ID = ? AND Bill_id = ?", key).toCurrency();
    u.InsuranceDebits = MainDLookup(m, "Bills_a", "InsuranceDebits", "Hotel_ID = ? AND Bill_id = ?", key).toCurrency();
    u.Post.BillId = u.Row.Bill_id;
    u.Post.RowId = u.Row.Row_id;
    u.Post.DateOut = date;
    u.Post.DateOutH = SwitchCalendarDate(date);
    u.Post.TimeOut = time;
    // Of the totals worked out here only the remark is used; the amounts come from
    // PreviewCheckOut.
    u.Post.RemarkId = CalcCheckOutTotals(m, u.Row, u.DiscountText).Remark_id;
    return true;
}

void TRentGroupCheckout::runCheckOut(const TUnitsListRecArr& picked, int date, int time) {
    TUniMainModule& m = UniMainModule();
    // The group and its customer are fixed for the whole run. Vouchers are answered later, and
    // dbMain could stand on another group by then.
    runGroup_ = currentGroup();
    runCust_ = FieldAsCurrSafe(dbMain.field("Cust_id"));
    failures_.clear();
    pending_.clear();
    // The discount is shared out over the group's bills; each bill then closes with its own share.
    // A walk that failed half-way would close bills with shares that do not add up: nothing closes.
    m.LastErrorMsg.clear();
    // ShowGroupDues returns nothing, so a failed share-out is recognised by the text in
    // LastErrorMsg. It has to be cleared just before, or an old message would stop the run.
    ShowGroupDues(true);
    if (!m.LastErrorMsg.empty()) {
        web::showError(web::tr("The group's discount could not be shared out over its bills: ",
                               "تعذر توزيع خصم المجموعة على فواتيرها: ") +
                       m.LastErrorMsg);
        return;
    }
    progress_ = 0;
    // The bar counts the units picked, including those that are passed over or fail before the
    // closing loop.
    progressMax_ = static_cast<int>(picked.unitList.size());
    Progress.setMax(progressMax_).setPosition(0);
    // Every leaving unit is priced at the moment out first, so that the group's bills are settled
    // against each other before any of them closes: each unit is then left with its share of what the
    // group owes or is owed back, and no more.
    std::vector<Unit> leaving;
    std::vector<TGroupClosingBill> closing;
    for (const TUnitsListRec& pick : picked.unitList) {
        Unit u;
        // A unit that is no longer open is left out without an entry in failures_.
        if (!prepareUnit(pick, date, time, u)) continue;
        if (const int item = ValidateCheckOut(u.Row, date, time)) {
            // A unit whose stay cannot end now stops the run; the units before it still leave.
            failures_.push_back(u.UnitId + ": " + Fx.GetItem(item));
            break;
        }
        try {
            const TCheckOutClosing preview = PreviewCheckOut(m, u.Post);
            u.Dues = preview.Remaining;
            // Only units whose preview worked are netted and closed. A unit that fails here is
            // reported and stays out of both lists, so it has no part in the netting.
            closing.push_back({u.Post.BillId, preview.Total});
            leaving.push_back(u);
        } catch (const web::UserError& e) {
            unitFailed(u, userText(e));
        }
    }
    try {
        const TGroupNetting netting = NetGroupAtCheckOut(m, runGroup_, closing, date, time);
        // From here on Dues is the unit's part after the netting, not the remainder its own
        // preview gave. The choice between closing now and waiting for a voucher rests on it.
        for (Unit& u : leaving) u.Dues = netting.DuesOf(u.Post.BillId, u.Dues);
    } catch (const web::UserError& e) {
        // Nothing has closed: the run can be started again as it was.
        std::string text = userText(e);
        for (const std::string& f : failures_) text += "\n" + f;
        web::showError(text);
        return;
    }
    const bool allowDues = m.SetupData.AllowDues;
    for (const Unit& u : leaving) {
        Progress.setPosition(++progress_);
        // With dues not allowed, a unit at 0 closes in this loop, while one at 120 or at -120
        // waits in pending_ for a voucher. With dues allowed none waits.
        if (!u.Dues.isZero() && !allowDues) {
            pending_.push_back(u);
            continue;
        }
        try {
            // A refusal concerns this unit alone: it is noted and the loop goes on with the next.
            unitClosed(u, CloseGroupUnit(m, runGroup_, u.Post, allowDues).Closing);
        } catch (const web::UserError& e) {
            unitFailed(u, userText(e));
        }
    }
    // Called even when nothing is pending, because settleNext is what leads to finishRun.
    settleNext();
}

// Settles one pending unit and calls itself for the next, either directly or from the voucher's
// callback, so no two vouchers of a run are open together. Every path that ends a unit must call
// it exactly once: without the call the run stops, and a second call would start another unit too
// early.
void TRentGroupCheckout::settleNext() {
    TUniMainModule& m = UniMainModule();
    if (pending_.empty()) {
        finishRun();
        return;
    }
    // Copied before the pop, which destroys the queue's element; the callbacks below also need the
    // unit after this function has returned.
    const Unit u = pending_.front();
    pending_.pop_front();
    try {
        // Priced again because the units closed and the vouchers written since the first preview
        // may have changed what remains. If nothing remains now, the unit closes without a
        // voucher.
        const TCheckOutClosing preview = PreviewCheckOut(m, u.Post);
        if (preview.Remaining.isZero()) {
            unitClosed(u, CloseGroupUnit(m, runGroup_, u.Post, false).Closing);
            settleNext();
            return;
        }
        // Shared between the two callbacks: Joined fills it when the unit is posted, notify reads
        // it once the voucher is written. Both can run after this function has returned, so a
        // local variable would not do.
        auto closing = std::make_shared<std::optional<TCheckOutClosing>>();
        TVoucherSettlement settlement;
        // The voucher takes a positive amount, while BillDues keeps the sign: a remainder of -75
        // gives an Amount of 75 and BillDues of -75.
        settlement.Amount = preview.Remaining.abs();
        settlement.BillDues = preview.Remaining;
        settlement.CustomerShift = preview.TotalChange;
        const Currency group = runGroup_;
        const TCheckOutPost post = u.Post;
        // The unit is posted on the connection the voucher hands over, so that closing and voucher
        // go through together. Dues are passed as not allowed, since the voucher is there to
        // settle them.
        settlement.Joined = [closing, group, post](db::Connection& conn, const TVouchers&) {
            *closing = PostGroupUnit(UniMainModule(), conn, group, post, false).Closing;
        };
        // Tells the code after the opening whether notify has already dealt with this unit, which
        // can happen before the open call returns.
        auto answered = std::make_shared<bool>(false);
        auto notify = [this, u, closing, answered](const VoucherResultArray& values) {
            if (!FormAlive(this)) return;
            // The result array is read by position: 1 is the voucher's number, 2 tells which kind
            // to print and 3 is the stage. Stages other than written and refused are ignored, and
            // the run goes on waiting.
            const int stage = static_cast<int>(values[3].toInt());
            if (stage == kStageWritten || stage == kStageRefused) *answered = true;
            if (stage == kStageWritten && *closing) {
                const int voucherId = static_cast<int>(values[1].toInt());
                if (voucherId > -1) PrintSavedVoucher(values[2].toInt() != 0 ? 1 : 0, voucherId);
                // PostGroupUnit did its work inside the voucher's writing, so what follows a
                // closing is left to this call, once the voucher is reported written. It comes
                // before unitClosed, which prints and sends the notices.
                FinishClosing(UniMainModule(), u.Post, **closing);
                unitClosed(u, **closing);
                settleNext();
            } else if (stage == kStageRefused) {
                unitFailed(u, RemainingDuesRefusal().text(SessionIsRTL()));
                settleNext();
            }
        };
        // Money still owed opens a collection and money owed back opens an outlay; zero has
        // already been handled above.
        if (preview.Remaining > Currency())
            OpenVoucherCollect({}, 0, u.Post.BillId, notify, std::move(settlement));
        else
            OpenVoucherOutlay(0, u.Post.BillId, notify, std::move(settlement));
        // A voucher refused at its opening (a missing right) may not answer at all: the other units
        // must not wait for it.
        if (!*answered && !voucherShowing()) {
            // Without the test of answered, a voucher refused during its opening would be counted
            // as failed twice and the queue would move on twice.
            unitFailed(u, RemainingDuesRefusal().text(SessionIsRTL()));
            settleNext();
        }
    } catch (const web::UserError& e) {
        unitFailed(u, userText(e));
        settleNext();
    }
}

// Only notes the reason under the unit's number; whether the run goes on is up to the caller.
void TRentGroupCheckout::unitFailed(const Unit& u, const std::string& why) {
    failures_.push_back(u.UnitId + ": " + why);
}

// Both ways of closing end here, with or without a voucher, and only after the closing has
// succeeded. Whatever goes wrong from this point is added to failures_, although the unit itself
// has left.
void TRentGroupCheckout::unitClosed(const Unit& u, const TCheckOutClosing& c) {
    TUniMainModule& m = UniMainModule();
    BoardUpdateUnit(c.UnitId);
    // The unit is closed: a print, notice or report that fails is named and undoes nothing.
    const std::int64_t bill = whole(u.Post.BillId);
    // A statement is asked for when either side of the insurance had an amount before the closing,
    // even if the two balanced.
    const bool insurance =
        m.SetupData.AllowInsuranceCashBook && (!u.InsuranceCredits.isZero() || !u.InsuranceDebits.isZero());
    for (const std::string& late : PrintClosedStay(bill, ChPrintEachPrinter.checked(), insurance))
        failures_.push_back(u.UnitId + ": " + late);
    TCheckOutNoticeRow notice;
    // The row already carries the moment out of this run, set by prepareUnit, so the notices state
    // the same moment as the closing.
    notice.Row = u.Row;
    notice.UnitId = c.UnitId;
    notice.UnitTypeName = u.UnitTypeName;
    notice.DiscountText = u.DiscountText;
    try {
        SendCheckOutMail(m, notice);
        SendCheckOutSMS(m, notice);
    } catch (const std::exception& e) {
        failures_.push_back(u.UnitId + ": " + web::tr("The notice could not be sent: ", "تعذر إرسال الإشعار: ") +
                            e.what());
    }
    TScthSendParams p;
    // Captures nothing of the form, so it can be called after the screen has closed. Results other
    // than 1 show no message here.
    p.Callback = [](int result) {
        if (result == 1) web::showMessage(web::tr("done", "تم "));
    };
    p.Operation = std::string(ScthOperation::FullCheckout);
    p.HotelId = m.CurrentHotelID;
    // SecondId comes from the closing's result, while MainId is the bill itself.
    p.SecondId = c.AttBillId;
    p.MainId = u.Post.BillId;
    p.ServiceName = std::string(ScthService::createOrUpdateBooking);
    p.UpdateOccupancy = true;
    p.IsCheckout = true;
    SendToTourismPlatform(p);
}

// Reached through settleNext once no unit is pending, also when every unit failed, so the user
// gets a report of the run either way.
void TRentGroupCheckout::finishRun() {
    TUniMainModule& m = UniMainModule();
    // Units passed over or stopped before the closing loop never advanced the bar, so it is set to
    // its end here.
    Progress.setPosition(progressMax_);
    // What the group still owes goes to one payment over the group's bills, where a bill owed money
    // back lowers the total: a group owed money back is asked for nothing.
    try {
        if (GroupNetDues(m, runGroup_, runCust_) > Currency())
            GroupPayment(
                [this](int result, int grVoucherId) {
                    // Recalculates only after a payment that was confirmed and has a voucher
                    // number, since a cancelled one changes nothing in the figures.
                    if (result == web::mrOk && grVoucherId > 0 && FormAlive(this)) ShowGroupDues(false);
                },
                {}, whole(runCust_), whole(runGroup_), 0, 0);
    } catch (const web::UserError& e) {
        // Trouble with the payment joins the other failures, so the units that have left are still
        // reported and the lists reloaded.
        failures_.push_back(userText(e));
    } catch (const std::exception& e) {
        failures_.push_back(web::tr("The group's dues could not be read: ", "تعذرت قراءة مستحقات المجموعة: ") +
                            e.what());
    }
    // The rows are read again before the figures, so that the units just closed leave the grid and
    // the count.
    LoadOpenRows();
    ShowGroupDues(false);
    std::string text = web::tr("check out  Done", "تم عملية المغادرة");
    // Each failure gets its own line below the closing text, and a single one is enough to turn
    // the message into an error.
    for (const std::string& f : failures_) text += "\n" + f;
    if (failures_.empty())
        web::showMessage(text);
    else
        web::showError(text);
}

// TryUniMainModule can give null, so that is tested before anything is read from it. A missing
// login, user or right all get the same refusal.
void OpenCheckoutGroup() {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0 || !m->CheckPermission(kCheckoutGroupScreen, kActionOpen)) {
        web::showError(noRight());
        return;
    }
    // One showing copy per session: a second request returns without a message and leaves the form
    // already showing as it is.
    for (const auto& f : web::session().forms())
        if (auto* open = dynamic_cast<TRentGroupCheckout*>(f.get()); open && open->showing()) return;
    auto& f = web::create<TRentGroupCheckout>();
    // The screen is bound and the groups loaded before the form is shown, so it appears already
    // filled.
    f.bindScreen(kCheckoutGroupScreen);
    f.LoadGroupList();
    f.show();
}

// Ties the opener to the menu entry by name; it has to run before the entry can lead here.
void RegisterGroupCheckout() {
    SetMenuOpener("mCheckoutGroup", [] { OpenCheckoutGroup(); });
}
