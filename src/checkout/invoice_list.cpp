/*
 * Runs the list of stay bills: search, payment, bulk balancing, printing and the switching of
 * charged days. GetFilterCri turns the boxes into a bound condition, and listStatement builds from
 * it the query that the screen, Print All and Adjust All share. Find_Invoice fills db and the
 * totals, then rowChanged sets the buttons for the current row and Button_Click directs each
 * click. Adjust All first gathers bill numbers, then asks the operator, and AdjustAllBills settles
 * each bill in its own transaction from freshly read amounts. RefreshList reads the list again
 * while keeping its sort and its row.
 */
#include "checkout/invoice_list.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "cash/group_vouchers.h"
#include "cash/voucher_adjust.h"
#include "cash/voucher_book.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_outlay.h"
#include "checkout/screen_helpers.h"
#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "platform/report/report.h"
#include "reports/invoice_prints.h"
#include "reports/rent_contract_print.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "reports/reservation_prints.h"
#include "session/change_journal.h"
#include "session/lang_boxes.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/print_gate.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/customer_list.h"
#include "shell/form_setup.h"
#include "shell/login.h"
#include "shell/main_menu.h"
#include "shell/settings_editor.h"
#include "shell/user_security.h"

namespace {

using checkout::kNoRightA;
using checkout::kNoRightE;

using db::Currency;

// Newest bills first, a group's bills together.
constexpr const char* kListOrder = "Bills_a.Bill_date DESC, Bills_a.Main_Bill_id ASC, Bills_a.Bill_id DESC";

constexpr const char* kSureE = " Are you sure?";
constexpr const char* kSureA = " هل أنت متأكد؟";

// Throws instead of returning a result, so an action that calls it first goes no further without
// the right.
void requireEdit() {
    if (!UniMainModule().CheckPermission(kListInvoicesScreen, kActionEdit)) throw web::UserError(kNoRightE, kNoRightA);
}

// Adjust All writes adjustment vouchers: whoever may not write one by hand may not write them in bulk.
void requireAdjustAll() {
    // Three rights are needed together: Edit on this list, and both Open and Add on the adjustment
    // voucher's screen.
    requireEdit();
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kVoucherAdjustScreen, kActionOpen) || !m.CheckPermission(kVoucherAdjustScreen, kActionAdd))
        throw web::UserError(kNoRightE, kNoRightA);
}

void addSizedColumn(std::vector<db::ColumnInfo>& columns, const char* name, db::ColumnType type, int size = 0) {
    columns.emplace_back();
    columns.back().name = name;
    columns.back().type = type;
    columns.back().size = size;
}

// Falls back to plain LIKE when there is no connection, so that the filter can still be built as
// text.
std::string likeOperator(TUniMainModule& m) {
    db::Connection* c = m.Conn.Connection();
    return c ? c->dialect().likeCi() : "LIKE";
}

// A whole number as typed, or nothing.
std::optional<Currency> wholeNumber(std::string_view typed) {
    // "12" and " 0 " are accepted; "-3", "1.5", "12a" and 16 digits give nothing. What nothing
    // means is up to the caller: the comma lists refuse it, the reservation boxes search for 0,
    // and the customer box clears the name.
    const std::string t = Trim(typed);
    if (t.empty() || t.size() > 15 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return Currency::parse(t);
}

// "?, ?" with one bound whole number per item of a comma list; blank items are skipped. A list
// holding anything else, or nothing but commas, is refused with the box's caption.
std::string numberMarks(const web::Edit& box, const std::string& caption, db::Params& params) {
    // "12, ,7" gives the marks "?, ?" and the parameters 12 and 7. Marks and parameters grow in
    // step, which keeps the positional binding right. On a refusal some numbers may already be in
    // params, so callers pass a list of their own and not the statement's.
    std::string marks;
    for (const std::string& item : SplitDelimited(',', box.text())) {
        if (Trim(item).empty()) continue;
        const std::optional<Currency> n = wholeNumber(item);
        if (!n)
            throw web::UserError(caption + ": whole numbers separated by commas are expected.",
                                 caption + ": يجب إدخال أرقام صحيحة تفصل بينها فواصل.");
        params.emplace_back(*n);
        marks += marks.empty() ? "?" : ", ?";
    }
    // A box holding only commas gets this far with no marks. Returning them would produce an empty
    // "in ()", which is not valid SQL.
    if (marks.empty())
        throw web::UserError(caption + ": whole numbers separated by commas are expected.",
                             caption + ": يجب إدخال أرقام صحيحة تفصل بينها فواصل.");
    return marks;
}

// "?, ?" with one bound text per non-blank item of a comma list (unit ids).
std::string textMarks(std::string_view list, db::Params& params) {
    // Unlike numberMarks this never refuses: a list with nothing but commas returns an empty text,
    // and the caller must then leave its term out.
    std::string marks;
    for (const std::string& item : SplitDelimited(',', list)) {
        const std::string t = Trim(item);
        if (t.empty()) continue;
        params.emplace_back(t);
        marks += marks.empty() ? "?" : ", ?";
    }
    return marks;
}

// The values of the current row that an action started from; later steps never read the grid again.
struct TBillRow {
    Currency BillId, CustId, TotalCost, Credits;
    bool CheckedOut = false;
};

// Needs an open set with a current row; callers test for that first.
TBillRow currentRow(const web::DataSet& ds) {
    TBillRow r;
    r.BillId = FieldAsCurrSafe(ds.field("Bill_id"));
    r.CustId = FieldAsCurrSafe(ds.field("Cust_id"));
    r.TotalCost = FieldAsCurrSafe(ds.field("Total_Cost"));
    r.Credits = FieldAsCurrSafe(ds.field("Credits"));
    r.CheckedOut = FieldAsBoolSafe(ds.field("Checked_out"));
    return r;
}

void updateTile(Currency bill) {
    // The board is looked up by whole bill number. A bill that has no tile, or whose tile no
    // longer lists it, is left alone.
    TBoardTile* tile = BoardFindBill(bill.truncated());
    if (!tile) return;
    try {
        const int entry = tile->IndexOfBill(bill);
        if (entry < 0) return;
        tile->CalcRentTotals(entry);
        tile->SaveUnitInfo();
    } catch (const std::exception&) {
        // The board recomputes the tile on its next load; a failed refresh never undoes a settlement.
    }
}

}  // namespace

// ---- Adjust All -------------------------------------------------------------------------------------------

TAdjustAllResult AdjustAllBills(TUniMainModule& m, const std::vector<Currency>& bills, int Date, int Time,
                                const std::string& Remarks) {
    // One bill's failure does not undo the others, because each has its own transaction. A bill
    // found balanced goes into neither list: of five bills, three settled, one refused and one
    // already paid give 3 in Settled and 1 in Failed.
    TAdjustAllResult out;
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    for (const Currency bill : bills) {
        // The connection is asked for again with each bill, so when it is lost midway the
        // remaining bills are reported as failed and the run still returns its result.
        db::Connection* conn = m.Conn.Connection();
        if (!conn) {
            out.Failed.push_back({bill, "no database connection"});
            continue;
        }
        // Declared outside the try block because the journal needs the statement after the
        // transaction's scope has ended.
        db::Statement written;
        try {
            db::Transaction tx(*conn);
            // Voucher numbers are drawn under the lock, and the dues are those the bill has now: a
            // payment made since the list was read is not paid again.
            LockHotelForNumbers(*conn, hotel);
            // Dues is cost less credits, with nulls as zero: positive means the guest still owes,
            // negative means too much was paid.
            db::Recordset rs = conn->query(
                "SELECT Cust_id, COALESCE(Total_Cost, 0) - COALESCE(Credits, 0) AS Dues FROM Bills_a "
                "WHERE Hotel_id = ? AND Bill_id = ?",
                {hotel, bill});
            if (rs.empty()) throw db::Error("the bill is not there");
            const Currency dues = FieldAsCurrSafe(rs.field("Dues"));
            if (dues.isZero()) continue;  // balanced meanwhile; the transaction wrote nothing
            TVouchers v;
            v.Hotel_id = hotel;
            v.Voucher_type = kAdjustVoucher.VoucherType;
            v.Voucher_id = NextVoucherNumber(*conn, hotel, v.Voucher_type);
            v.Voucher_date = Date;
            // The second date is converted from the same Date, so the voucher's two calendars
            // agree; without a date it is 0.
            v.Voucher_dateH = Date > 0 ? SwitchCalendarDate(Date) : 0;
            v.Voucher_time = Time;
            v.Cust_id = FieldAsCurrSafe(rs.field("Cust_id"));
            v.Bill_id = bill;
            // With cost 1000 and credits 700, dues are 300: De is false and the voucher credits
            // 300. With cost 800 and credits 1000, dues are -200: De is true and the voucher
            // debits 200. The amount itself is stored without a sign, so De alone carries the
            // direction.
            v.De = dues < Currency();
            v.Credits = dues.abs();
            v.Pay_method = 0;
            v.Remarks = Remarks;
            v.User_id = user;
            const Currency debit = v.De ? v.Credits : Currency();
            const Currency credit = v.De ? Currency() : v.Credits;
            written = VoucherInsertStatement(v);
            if (conn->exec(written) != 1) throw db::Error("the voucher was not written");
            // The bill's credits move by credit less debit: +300 takes 700 to 1000, and -200 takes
            // 1000 to 800, so both end equal to the cost. The amount is bound first because its
            // mark stands in the SET part, ahead of the hotel and the bill. Any count other than
            // one row is treated as a failure.
            if (conn->exec("UPDATE Bills_a SET Credits = " + db::Dialect::movedMoney("Credits") +
                               " WHERE Hotel_id = ? AND Bill_id = ?",
                           {credit - debit, hotel, bill}) != 1)
                throw db::Error("the bill's credits were not written");
            // The ledger is the last write before the commit. When it reports failure, the throw
            // skips the commit, and the module's last error text becomes the reason shown for this
            // bill.
            if (!DoUpdateCustLedger(m, user, hotel, v.Cust_id, Date, debit, credit)) throw db::Error(m.LastErrorMsg);
            tx.commit();
            // Added up after the commit, so the totals cover settled bills only.
            out.Credits += credit;
            out.Debits += debit;
        } catch (const web::AbortEvent&) {
            // An abort ends the whole run instead of being recorded as one bill's failure; bills
            // committed earlier stay settled.
            throw;
        } catch (const std::exception& e) {
            m.KeepError("AdjustAllBills", e.what());
            out.Failed.push_back({bill, e.what()});
            continue;
        }
        // Reached only after a commit, since the failed and the balanced bills have already gone
        // on to the next one. The journal and the board therefore never hear of a voucher that was
        // not kept.
        out.Settled.push_back(bill);
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, user, hotel, JournalText(kListInvoicesScreen, written));
        updateTile(bill);
    }
    return out;
}

// ---- The screen ---------------------------------------------------------------------------------------------

TListInvoices::TListInvoices()
    : Fx("Fx", "ListInvoices",
         {{1, "Name_e", "Name_a"},
          {2, "All stay invoices within the selected criteria will be adjusted.",
           "سيتم تسوية جميع فواتير الإقامة فى مجال البحث المحدد."},
          {3, "All Bills in the selected criteria are adjusted.", "كل الفواتير فى مجال البحث المختار متزنة."},
          {4, "Bills Will be adjusted for Existing customers.", "سيتم التسوية لعملاء مقيمين."},
          // Our own: what Adjust All did.
          {5, "Bills adjusted: @.", "عدد الفواتير التي تمت تسويتها: @."},
          {6, "Error While Adjusting Bills.", "حدث خطأ أثناء تسوية الفواتير."},
          {7, "Bill @1 was not adjusted: @2", "لم تتم تسوية الفاتورة @1: @2"}}) {
    using web::tr;
    setCaption(tr("  Stay invoices", "  فواتير الإقامة"));
    setSize(1320, 680);
    setLayout(web::Layout::Column, 6, 8);

    FormCap.setLayout(web::Layout::Row, 6, 4);
    lblCap.setCaption(tr("Stay invoices", "فواتير الإقامة")).setBold(true).setFontSize(16).setFlex(1);
    btnSendCheckINSCTH.setCaption(tr("SCTH Check In", "SCTH دخول"));
    btnSCTHCheckout.setCaption(tr("SCTH Check out", "SCTH خروج"));
    btnSCTHServices.setCaption(tr("SCTH Services", "SCTH خدمات"));
    btnSendInvoiceMunicipality.setCaption(tr("Municipality Send", "ارسال البلدية"));
    btnGetTransactionIDByBookingNo.setCaption(tr("SCTH Get By Booking No", "SCTH استعلام برقم"));
    x11SpeedButton1.setCaption(tr("Close", "إغلاق")).setCancel(true).setIcon("⏻");

    PFilter.setLayout(web::Layout::Wrap, 8);
    xcust_Id.setLabel(tr("Customer ID", "رقم النزيل")).setMaxLength(60).setWidth(110);
    btnCust_ID.setCaption("…").setHint(tr("Find a customer", "بحث عن نزيل"));
    xCust_name.setLabel(tr("Customer Name", "اسم النزيل")).setMaxLength(60).setWidth(200);
    xBillID.setLabel(tr("Bill ID", "رقم الفاتورة")).setMaxLength(200).setWidth(110);
    xUnitNo.setLabel(tr("Unit No", "رقم الوحدة")).setMaxLength(200).setWidth(100);
    xGroupID.setLabel(tr("Group ID", "رقم المجموعة")).setMaxLength(200).setWidth(100);
    // The two reservation boxes take a single number, hence the 15 characters that wholeNumber
    // accepts. The bill, unit and group boxes are longer because they take comma lists.
    xresBillID.setLabel(tr("Res  ID", "رقم الحجز")).setMaxLength(15).setWidth(100);
    xGroupResID.setLabel(tr("Group Res  ID", "رقم حجز المجموعة")).setMaxLength(15).setWidth(120);
    ChIsSuite.setCaption(tr("Suite", "جناح"));
    ChAttachedRoom.setCaption(tr("Attached Suite Room", "غرفة ملحقة بجناح"));

    PDates.setLayout(web::Layout::Row, 10);
    gbBillDate.setCaption(tr("Bill Date", "تاريخ الفاتورة")).setLayout(web::Layout::Column, 4, 6);
    gbOutDate.setCaption(tr("Check out Date", "تاريخ المغادرة")).setLayout(web::Layout::Column, 4, 6);
    for (web::Panel* p : {&PBillFrom, &PBillTo, &POutFrom, &POutTo}) p->setLayout(web::Layout::Row, 6);
    for (web::Button* b : {&btnBillFrom, &btnOutFrom}) b->setCaption(tr("From", "من"));
    for (web::Button* b : {&btnBillTo, &btnOutTo}) b->setCaption(tr("To", "إلى"));
    for (web::Button* b : {&btnBillFrom, &btnBillTo, &btnOutFrom, &btnOutTo}) b->setIcon("▦").setWidth(84);
    for (web::Button* b : {&btnBillFromH, &btnBillToH, &btnOutFromH, &btnOutToH})
        b->setCaption(tr("H", "هـ")).setIcon("☾").setWidth(60);
    for (web::Label* l :
         {&lblBillFrom, &lblBillFromH, &lblBillTo, &lblBillToH, &lblOutFrom, &lblOutFromH, &lblOutTo, &lblOutToH})
        l->setWidth(80);
    PChoices.setLayout(web::Layout::Column, 6);
    PFind.setLayout(web::Layout::Column, 6);
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true).setWidth(100);
    btnEmpty.setCaption(tr("Clear", "إخلاء")).setIcon("⌫").setWidth(100);
    // GetFilterCri reads this by position: 1 keeps bills whose cost exceeds their credits, 2 those
    // with more credits than cost, and 0 adds no condition.
    rgBalance.setItems({tr("Debits and Credits", "مدين ودائن"), tr("Debits", "مدين"), tr("Credits", "دائن")})
        .setColumns(3);
    // Also read by position: 1 is checked out and 2 is existing. adjustAll relies on 1 too, to
    // decide whether guests still staying may be affected.
    rgState
        .setItems({tr("Checked Out and Existing", "مغادر ومقيم"), tr("Checked Out", "مغادر"), tr("Existing", "مقيم")})
        .setColumns(3);

    POperations.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnPay.setCaption(tr("Payment", "تسديد")).setIcon("💳");
    btnPayDues.setCaption(tr("Dues", "مستحقات")).setIcon("💰");
    btnAdjust.setCaption(tr("Adjust", "تسوية")).setIcon("⚖");
    btnAdjustAll.setCaption(tr("Adjust All", "تسوية الكل")).setIcon("⚖");
    btnPrint.setCaption(tr("Print", "طباعة")).setIcon("🖶");
    btnPrintAll.setCaption(tr("Print All", "طباعة الكل")).setIcon("🖶");
    btnPrintContract.setCaption(tr("Print Contract", "طباعة العقد")).setIcon("🖶");
    btnDesign.setCaption(tr("Design", "تصميم")).setIcon("✎");
    btnAddFirstDay.setCaption(tr("Calc first Day", "حساب اول يوم"));
    btnAddLastDay.setCaption(tr("Calc Last Day", "حساب اخر يوم"));

    // Columns keep their widths; the grid scrolls across rather than squeezing them.
    G.setFlex(1).setStyleClass("keep-widths");
    // The names must match the columns of the rows: FinalDues and UnitID are made by
    // listStatement, while DayName, Date_IN and Date_out are appended by withFigures.
    G.addColumn("DayName", tr("Day", "اليوم"), 100);
    G.addColumn("Bill_date", tr("Date", "التاريخ"), 96).setFormat(web::fmt::date());
    G.addColumn("Bill_dateH", tr("Date H", "التاريخ هـ"), 96).setFormat(web::fmt::date());
    G.addColumn("Cust_name", tr("Guest", "النزيل"), 200);
    G.addColumn("Bill_id", tr("Invoice", "الفاتورة"), 76).setFormat(web::fmt::number(0));
    G.addColumn("UnitID", tr("Unit ID", "الوحدة"), 70);
    G.addColumn("Checked_out", tr("Check", "مغادر"), 60);
    G.addColumn("Total_Cost", tr("Cost", "التكلفة"), 100).setFormat(web::fmt::number(2));
    G.addColumn("Credits", tr("Credits", "المسدد"), 100).setFormat(web::fmt::number(2));
    G.addColumn("FinalDues", tr("Dues", "المتبقي"), 100).setFormat(web::fmt::number(2)).setReadOnly(true);
    G.addColumn("Main_Bill_id", tr("Group ID", "رقم المجموعة"), 80).setFormat(web::fmt::number(0));
    G.addColumn("Date_IN", tr("Date IN", "تاريخ الدخول"), 96);
    G.addColumn("Date_out", tr("Date out", "تاريخ الخروج"), 96);
    G.addColumn("MainSu_Units_Id", tr("Main  unit", "الوحدة الرئيسية"), 96);
    G.addColumn("Att_Units_Id", tr("Attached unit", "الوحدة الملحقة"), 96);
    G.addColumn("Last_TransactionID", tr("SCTH Tr ID", "رقم المنصة"), 110);
    SetGridCheckColumns(G, "Checked_out|Posted");
    G.setDataSet(db);

    PFooter.setLayout(web::Layout::Row, 16, 4).setStyleClass("status-bar");
    for (web::Label* l : {&lblCost, &lblCredits, &lblDues, &lblCount}) l->setBold(true);
    lblCount.setFlex(1).setAlign("right");

    SetupForm(*this, {&Fx});

    // While Find_Invoice is loading, scroll events are ignored; it calls rowChanged once itself
    // when the rows and the unbalanced flag agree.
    db.afterScroll = [this](web::DataSet&) {
        if (!opening_) rowChanged();
    };
    // Whatever changed the bills while the list stood behind (a voucher it opened, a payment taken on the
    // board or in the cash book) shows as the list comes back to the front.
    onActivate = [this] {
        // Before the first search db is closed, so bringing up a new form reads nothing.
        if (db.active()) RefreshList();
    };
    xcust_Id.onChange = [this] { xcust_IdChange(); };
    btnCust_ID.onClick = [this] { pickCustomer(); };
    // Both day buttons share one handler, which tells them apart by the address it is given.
    btnAddFirstDay.onClick = [this] { btnAddLastDayClick(btnAddFirstDay); };
    btnAddLastDay.onClick = [this] { btnAddLastDayClick(btnAddLastDay); };
    x11SpeedButton1.onClick = [this] { closeByUser(web::mrOk); };
    for (web::Button* b : {&btnFind, &btnEmpty, &btnPayDues, &btnPay, &btnAdjust, &btnPrintAll, &btnPrint,
                           &btnAdjustAll, &btnDesign, &btnPrintContract})
        b->onClick = [this, b] { Button_Click(*b); };
    // The platform's buttons of the design do nothing (their sends belong to the board's forms).
    for (web::Button* b : {&btnSendCheckINSCTH, &btnSCTHCheckout, &btnSCTHServices, &btnSendInvoiceMunicipality,
                           &btnGetTransactionIDByBookingNo})
        b->onClick = [] {};

    // This clears the date boxes too, so today's range has to be set after it. In the reverse
    // order the form would start with no date limit.
    Empty_Filters();
    const int today = TodayDateInt();
    BillFrom.SetDate(today);
    BillTo.SetDate(today);
    rowChanged();
}

void TListInvoices::loadDays() {
    // Read once per form and then kept. A failed read leaves the list empty, so the next search or
    // print tries again. The names are stored as English first and Arabic second, the reverse of
    // the order in which the query selects them.
    if (!days_.empty()) return;
    if (std::optional<db::Recordset> rows =
            OpenMainRecordset(UniMainModule(), "Select Day_id, Name_a, Name_e From LDays"))
        for (const auto& row : rows->rows())
            days_.push_back({FieldAsIntSafe(row[0]), {FieldAsStrSafe(row[2]), FieldAsStrSafe(row[1])}});
}

std::string TListInvoices::dayName(int date) const {
    // Text 1 of Fx is not shown to anyone: it holds the name of the column for the session's
    // language, and comparing it tells which of the two stored names to use.
    return dayName(date, Fx.GetItem(1) == "Name_a");
}

std::string TListInvoices::dayName(int date, bool arabicNames) const {
    // A missing date gives an empty text. For a Friday, counted as 6 from Sunday, 6 % 7 + 1 = 7,
    // which is the last LDays number.
    if (date <= 0) return {};
    // LDays counts from Saturday, the clock from Sunday.
    const int dayId = DayOfWeekValue(IntToDate(date)) % 7 + 1;
    for (const auto& [id, names] : days_)
        if (id == dayId) return arabicNames ? names.second : names.first;
    // Used when the day is not in days_, which is also the case if loadDays was not called or
    // failed; this method is const and does not load the names itself.
    return std::to_string(DayOfDateInt(date));
}

db::Statement TListInvoices::GetFilterCri() const {
    using web::tr;
    // Marks are positional, so each block must append its values in the same order as its
    // condition, and both at once. Moving a condition without its values would bind them to the
    // wrong marks.
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    db::Statement s;
    s.sql = "(Customers.Hotel_ID = ?) and (Bills_a.Hotel_ID = ?)";
    s.params = {hotel, hotel};
    auto blank = [](const web::Edit& box) { return Trim(box.text()).empty(); };

    if (!blank(xresBillID)) {
        AddCondition(
            "Bills_a.Bill_Id in (select Converted_Rent_BillID from Reservations where (Reservations.Hotel_id = ?) and "
            "(Reservations.Trans_id = ?))",
            s.sql, true);
        // A text that is not a whole number is searched for as 0 here, whereas the comma lists
        // below refuse it with a message.
        s.params.insert(s.params.end(), {hotel, wholeNumber(xresBillID.text()).value_or(Currency())});
    }
    if (!blank(xGroupResID)) {
        AddCondition(
            "Bills_a.Bill_Id in (select Converted_Rent_BillID from Reservations where (Reservations.Hotel_id = ?) and "
            "(Reservations.Main_Trans_id = ?))",
            s.sql, true);
        s.params.insert(s.params.end(), {hotel, wholeNumber(xGroupResID.text()).value_or(Currency())});
    }
    const bool suite = ChIsSuite.checked(), attached = ChAttachedRoom.checked();
    if (suite || attached) {
        // With both boxes ticked the tests are joined by "or", so a bill with a suite row or an
        // attached-room row is kept. The flags are fixed texts without marks, leaving the hotel as
        // the one value to bind.
        std::string flags;
        if (suite) flags = "(Bills_b.Is_Suite <> 0)";
        if (attached) flags += std::string(flags.empty() ? "" : " or ") + "(Bills_b.Is_AttchedRoom <> 0)";
        AddCondition(
            "Bills_a.Bill_Id in (select Bills_b.Bill_Id from Bills_b where (Bills_b.Hotel_id = ?) and (" + flags + "))",
            s.sql, true);
        s.params.emplace_back(hotel);
    }
    if (!blank(xcust_Id)) {
        // The numbers are collected apart and joined to the statement only after numberMarks has
        // accepted the whole list.
        db::Params ids;
        const std::string marks = numberMarks(xcust_Id, tr("Customer ID", "رقم النزيل"), ids);
        AddCondition("Bills_a.Cust_ID in (" + marks + ")", s.sql, true);
        s.params.insert(s.params.end(), ids.begin(), ids.end());
    }
    if (!blank(xUnitNo)) {
        // The list starts with the hotel because the subquery's hotel mark comes before the unit
        // marks: for "101, 102" the values are hotel, 101, 102.
        db::Params units{hotel};
        const std::string marks = textMarks(xUnitNo.text(), units);
        if (!marks.empty()) {
            AddCondition(
                "Bills_a.Bill_Id in (select Bills_b.Bill_Id from Bills_b where (Bills_b.Hotel_id = ?) and "
                "(Bills_b.Unit_ID in (" +
                    marks + ")))",
                s.sql, true);
            s.params.insert(s.params.end(), units.begin(), units.end());
        }
    }
    if (!blank(xCust_name)) {
        AddCondition("Customers.Cust_Name " + likeOperator(m) + " ? ESCAPE '\\'", s.sql, true);
        s.params.emplace_back(ReservationNamePattern(Trim(xCust_name.text())));
    }
    if (!blank(xBillID)) {
        db::Params ids;
        const std::string marks = numberMarks(xBillID, tr("Bill ID", "رقم الفاتورة"), ids);
        AddCondition("Bills_a.Bill_id in (" + marks + ")", s.sql, true);
        s.params.insert(s.params.end(), ids.begin(), ids.end());
    }
    // A range counts only when both of its ends are set; a single end adds no condition. The
    // check-out range below follows the same rule.
    if (BillFrom.IsSet() && BillTo.IsSet()) {
        AddCondition("Bills_a.Bill_Date between ? and ?", s.sql, true);
        s.params.insert(s.params.end(), {BillFrom.Gregorian(), BillTo.Gregorian()});
    }
    if (OutFrom.IsSet() && OutTo.IsSet()) {
        // One stay row leaving within the range is enough to keep the bill, even though the list
        // shows the check-out date of the last row.
        AddCondition(
            "Bills_a.Bill_Id in (select Bills_b.Bill_Id from Bills_b where (Bills_b.Hotel_id = ?) and "
            "(Bills_b.Date_out between ? and ?))",
            s.sql, true);
        s.params.insert(s.params.end(), {hotel, OutFrom.Gregorian(), OutTo.Gregorian()});
    }
    if (rgBalance.itemIndex() == 1)
        AddCondition("(COALESCE(Bills_a.Total_Cost, 0) - COALESCE(Bills_a.Credits, 0)) > 0", s.sql, true);
    // Overpaid bills only; a bill whose cost equals its credits appears under neither the debit
    // nor the credit choice.
    if (rgBalance.itemIndex() == 2)
        AddCondition("(COALESCE(Bills_a.Total_Cost, 0) - COALESCE(Bills_a.Credits, 0)) < 0", s.sql, true);
    if (!blank(xGroupID)) {
        db::Params ids;
        const std::string marks = numberMarks(xGroupID, tr("Group ID", "رقم المجموعة"), ids);
        AddCondition("Bills_a.Main_Bill_id in (" + marks + ")", s.sql, true);
        s.params.insert(s.params.end(), ids.begin(), ids.end());
    }
    // A null flag counts as still staying, so a bill falls under exactly one of the two states.
    if (rgState.itemIndex() == 1) AddCondition("COALESCE(Bills_a.Checked_out, 0) <> 0", s.sql, true);
    if (rgState.itemIndex() == 2) AddCondition("COALESCE(Bills_a.Checked_out, 0) = 0", s.sql, true);
    return s;
}

db::Recordset TListInvoices::withFigures(db::Recordset rows) const {
    // The columns are copied before the rows are moved out further down, because the result is a
    // new record set built from both.
    std::vector<db::ColumnInfo> columns = rows.columns();
    addSizedColumn(columns, "DayName", db::ColumnType::VarChar, 20);
    addSizedColumn(columns, "Date_IN", db::ColumnType::VarChar, 10);
    addSizedColumn(columns, "Date_out", db::ColumnType::VarChar, 10);
    addSizedColumn(columns, "BillDate", db::ColumnType::VarChar, 10);
    addSizedColumn(columns, "BillDateH", db::ColumnType::VarChar, 10);
    addSizedColumn(columns, "StateText", db::ColumnType::VarChar, 20);
    auto col = [&](const char* name) { return static_cast<std::size_t>(rows.fieldIndex(name)); };
    // Positions are resolved once, ahead of the loop. FirstDate_in and LastDate_out are names
    // given by listStatement, so this works only on rows read with that query.
    const std::size_t billDate = col("Bill_date"), billDateH = col("Bill_dateH"), in = col("FirstDate_in"),
                      out = col("LastDate_out"), checkedOut = col("Checked_out");
    const bool arabic = SessionIsRTL();
    // Worked out once: a year's list has thousands of rows.
    const bool arabicNames = Fx.GetItem(1) == "Name_a";
    const std::string leftText = web::tr("Checked out", "مغادر"), stayingText = web::tr("Existing", "مقيم");
    auto dmy = [arabic](int date) { return date > 0 ? DateIntToDashText(date, arabic) : std::string(); };
    std::vector<std::vector<db::Variant>> all = std::move(rows.rows());
    for (auto& row : all) {
        const int date = FieldAsIntSafe(row[billDate]);
        const int dateH = FieldAsIntSafe(row[billDateH]);
        // Six cells follow in the order in which the six columns were added above; a new column
        // needs its cell at the same place in this sequence.
        row.emplace_back(dayName(date, arabicNames));
        row.emplace_back(dmy(FieldAsIntSafe(row[in])));
        row.emplace_back(dmy(FieldAsIntSafe(row[out])));
        row.emplace_back(date > 0 ? DateIntToDashText(date, arabic) : std::string());
        row.emplace_back(dateH > 0 ? DateIntToDashText(dateH, arabic) : std::string());
        row.emplace_back(FieldAsBoolSafe(row[checkedOut]) ? leftText : stayingText);
    }
    return db::Recordset(std::move(columns), std::move(all));
}

// Each bill is joined twice to its stay rows: F is row 1 and L is the row with the highest number.
// With rows 1 to 3, the arrival date comes from row 1 and the unit and departure date from row 3;
// with a single row both joins meet the same one. The left joins to the stay rows keep a bill that
// has none.
db::Statement TListInvoices::listStatement() const {
    // The filter supplies the parameters. The text put around it has no marks of its own, so their
    // order still holds.
    db::Statement s = GetFilterCri();
    // The unit and dates of a bill are those of its first and last stay rows, read with the bills.
    s.sql =
        "SELECT Bills_a.*, Customers.Cust_name, "
        "(COALESCE(Bills_a.Total_Cost, 0) - COALESCE(Bills_a.Credits, 0)) AS FinalDues, "
        "CASE WHEN COALESCE(Bills_a.Total_Cost, 0) <> COALESCE(Bills_a.Credits, 0) THEN 1 ELSE 0 END AS Unbalanced, "
        "F.Date_in AS FirstDate_in, L.Unit_id AS UnitID, L.Date_out AS LastDate_out, L.Att_Units_Id, "
        "L.Att_Bill_id, L.MainSu_Units_Id "
        "FROM ((Bills_a LEFT JOIN Customers ON (Bills_a.Cust_id = Customers.Cust_id) AND "
        "(Customers.Hotel_ID = Bills_a.Hotel_ID)) "
        "LEFT JOIN Bills_b F ON (F.Hotel_id = Bills_a.Hotel_id) AND (F.Bill_id = Bills_a.Bill_id) AND (F.Row_id = 1)) "
        "LEFT JOIN Bills_b L ON (L.Hotel_id = Bills_a.Hotel_id) AND (L.Bill_id = Bills_a.Bill_id) AND (L.Row_id = "
        "(SELECT MAX(X.Row_id) FROM Bills_b X WHERE (X.Hotel_id = Bills_a.Hotel_id) AND (X.Bill_id = "
        "Bills_a.Bill_id))) "
        "WHERE " +
        s.sql + " ORDER BY " + kListOrder;
    return s;
}

void TListInvoices::Find_Invoice() {
    using web::tr;
    TUniMainModule& m = UniMainModule();
    // Built before anything changes: a refused number throws here, and the old rows and totals
    // stay. Thrown later, it would leave opening_ set and the buttons no longer following the
    // current row.
    const db::Statement list = listStatement();
    loadDays();
    opening_ = true;
    // A long list holds its first rows; the count, the totals and whether any bill is unbalanced are
    // the database's, over the whole filter.
    std::optional<web::ListRows> page =
        OpenMainListRows(m, list.sql, list.params, {"Total_Cost", "Credits", "Unbalanced"});
    // Cleared first so that a failed read shows zero totals instead of those of the previous
    // search.
    SumCost = SumCredits = Currency();
    unbalanced_ = false;
    if (page) {
        SumCost = page->sums[0];
        SumCredits = page->sums[1];
        // The query gives each bill 1 or 0, so this sum is the number of unbalanced bills. The
        // total dues could not tell: a bill owing 50 and another overpaid by 50 add up to zero.
        unbalanced_ = !page->sums[2].isZero();
        db.open(std::move(*page), [this](db::Recordset rows) { return withFigures(std::move(rows)); });
        db.first();
    } else {
        // A failed read closes the set, so rows of the old filter do not stay under the new
        // totals.
        db.close();
    }
    opening_ = false;

    SumDues = SumCost - SumCredits;
    lblCost.setCaption(tr("Cost : ", "التكلفة : ") + web::fmt::moneyText(SumCost));
    lblCredits.setCaption(tr("Credits :", "المسدد :") + " " + web::fmt::moneyText(SumCredits));
    lblDues.setCaption(tr("Dues :", "المتبقي :") + " " + web::fmt::moneyText(SumDues));
    // matchingCount covers the whole filter, as the sums do, while recordCount, used in payDues,
    // is the number of rows held.
    lblCount.setCaption(tr("Count :", "عدد :") + " " + std::to_string(db.active() ? db.matchingCount() : 0));
    rowChanged();
}

void TListInvoices::RefreshList() {
    const bool any = db.active() && !db.isEmpty();
    // The bill and the sort are noted before Find_Invoice replaces the rows, since they cannot be
    // read from the set afterwards.
    const Currency bill = any ? FieldAsCurrSafe(db.field("Bill_id")) : Currency();
    // The clerk's heading sort stays: a list holding the head of its filter reads it in that order.
    const std::string sortField = db.active() ? db.sortField() : std::string();
    const bool ascending = db.sortAscending();
    Find_Invoice();
    // Sorting comes before locating, so that the row is sought in the order the operator will see.
    if (!sortField.empty() && db.active()) db.sort(sortField, ascending);
    if (any && db.active() && !db.isEmpty()) db.locate("Bill_id", bill);
}

void TListInvoices::Empty_Filters() {
    // The list is not read again here: the old rows stay until Find is pressed.
    for (web::Edit* e : {&xcust_Id, &xCust_name, &xBillID, &xUnitNo, &xGroupID, &xresBillID, &xGroupResID})
        e->setText("");
    ChIsSuite.setChecked(false);
    ChAttachedRoom.setChecked(false);
    for (TCheckoutDateFilter* d : {&BillFrom, &BillTo, &OutFrom, &OutTo}) d->Clear();
    rgBalance.setItemIndex(0);
    rgState.setItemIndex(0);
}

void TListInvoices::rowChanged() {
    const bool any = db.active() && !db.isEmpty();
    for (web::Button* b :
         {&btnAdjust, &btnPrint, &btnDesign, &btnPrintContract, &btnAddFirstDay, &btnAddLastDay, &btnPayDues})
        b->setEnabled(any);
    // The design enabled Adjust All whatever was listed; it is offered only when a bill of the filter
    // is unbalanced, held or not.
    btnAdjustAll.setEnabled(db.active() && unbalanced_);
    btnPrintAll.setEnabled(db.active() && !db.isEmpty());
    // With no row there is nothing to read, so the buttons that depend on the bill's values are
    // switched off and the method leaves before currentRow.
    if (!any) {
        for (web::Button* b : {&btnPay, &btnSendCheckINSCTH, &btnSCTHCheckout, &btnSCTHServices}) b->setEnabled(false);
        return;
    }
    const TBillRow row = currentRow(db);
    // Enabled for a debt and for an overpayment alike; payBill chooses the voucher.
    btnPay.setEnabled(row.TotalCost != row.Credits);
    // Switched off only when the guest has left and the transaction number is "0". A guest still
    // staying keeps the button whatever that number is.
    btnSendCheckINSCTH.setEnabled(!(row.CheckedOut && FieldAsStrSafe(db.field("Last_TransactionID")) == "0"));
    btnSCTHCheckout.setEnabled(row.CheckedOut);
    btnSCTHServices.setEnabled(row.CheckedOut);
}

void TListInvoices::Button_Click(web::Button& button) {
    // The order of the branches matters: the actions on the whole list come before the test for a
    // current row, and those after it may read the row without testing again.
    const bool any = db.active() && !db.isEmpty();
    if (&button == &btnFind) {
        Find_Invoice();
    } else if (&button == &btnEmpty) {
        Empty_Filters();
    } else if (&button == &btnPrintAll) {
        printAll();
    } else if (&button == &btnAdjustAll) {
        adjustAll();
    } else if (&button == &btnPayDues) {
        payDues();
    } else if (!any) {
        return;
    } else if (&button == &btnPay) {
        payBill();
    } else if (&button == &btnAdjust) {
        OpenVoucherAdjust(0, currentRow(db).BillId);
    } else if (&button == &btnPrint) {
        printCurrent(false);
    } else if (&button == &btnDesign) {
        printCurrent(true);
    } else if (&button == &btnPrintContract) {
        PrintRep434(1, false, currentRow(db).BillId.truncated());
    }
}

void TListInvoices::xcust_IdChange() {
    // A comma list such as "3,5" is not one number, so the name box is emptied. A name left behind
    // would narrow the search as well, because GetFilterCri applies both boxes.
    const std::optional<Currency> id = wholeNumber(xcust_Id.text());
    if (!id || *id <= Currency()) {
        xCust_name.setText("");
        return;
    }
    TUniMainModule& m = UniMainModule();
    const db::Variant name =
        MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and (Cust_id = ?)", {m.CurrentHotelID, *id});
    // A null or "0" from the lookup is treated as no such customer and shown as an empty box.
    xCust_name.setText(name.isNull() || name.toString() == "0" ? std::string() : name.toString());
}

void TListInvoices::pickCustomer() {
    OpenCustFind(
        [this](TCustFind& f, int result) {
            // The answer arrives later, when this form may already be closed, so that is tested
            // before its boxes are touched.
            if (result != web::mrOk || f.PickedCustId <= Currency() || !CheckoutFormAlive(this)) return;
            xcust_Id.setText(f.PickedCustId.toString());
            // Called directly, so the name is filled in without depending on setText to raise a
            // change event.
            xcust_IdChange();
        },
        true);
}

void TListInvoices::payBill() {
    requireEdit();
    const TBillRow row = currentRow(db);
    // The sign of the balance picks the voucher: cost 900 with credits 600 opens collecting, cost
    // 600 with credits 900 opens paying out. Equal amounts open nothing.
    if (row.TotalCost > row.Credits) {
        OpenVoucherCollect({}, 0, row.BillId, {});
    } else if (row.TotalCost < row.Credits) {
        OpenVoucherOutlay(0, row.BillId, {});
    }
}

void TListInvoices::payDues() {
    requireEdit();
    // Tested here because Button_Click sends this action off before its own test for a row.
    if (!db.active() || db.isEmpty()) return;
    // One payment over a list longer than it holds would reach bills nobody saw.
    if (db.partial()) {
        const std::string held = web::fmt::number(0)(db::Variant(static_cast<std::int64_t>(db.recordCount())));
        throw web::UserError("The list holds " + held + " of its bills: narrow the filter to pay their dues together.",
                             "القائمة تعرض " + held + " فاتورة فقط من فواتيرها: ضيّق شروط البحث لتسديد مستحقاتها معاً.");
    }
    // The payment covers the bills the filter shows, by number: the form never takes a condition text.
    std::vector<Currency> bills;
    const auto billCol = static_cast<std::size_t>(db.fieldIndex("Bill_id"));
    // Rows are read by index, which leaves the operator's current row where it is.
    for (std::size_t r = 0; r < db.recordCount(); ++r) bills.push_back(FieldAsCurrSafe(db.value(r, billCol)));
    // The customer is passed on only when the box holds one whole number; an empty box or a list
    // gives 0.
    const std::optional<Currency> cust = wholeNumber(xcust_Id.text());
    OpenGrVoucherCollect({}, bills, cust ? cust->truncated() : 0, 0, 0, 0);
}

void TListInvoices::printCurrent(bool design) {
    const TBillRow row = currentRow(db);
    // A bill that is checked out and one still open have different reports; design applies to
    // whichever one fits the row.
    if (row.CheckedOut)
        PrintRep467(design, row.BillId.truncated());
    else
        PrintRep403(design, row.BillId.truncated());
}

void TListInvoices::printAll() {
    TUniMainModule& m = UniMainModule();
    // A search must have opened the list once, but the rows printed are read anew with the filter
    // as it stands now.
    if (!db.active()) return;
    // The print is of the whole filter, however few rows the list holds: its rows are read inside the
    // print slot, whose rationing covers their memory as well as the pages'.
    const std::shared_ptr<const void> slot = TakePrintSlot();
    // Needed before withFigures, which can only look up day names that are already loaded.
    loadDays();
    const db::Statement list = listStatement();
    std::optional<db::Recordset> rows = OpenMainRecordset(m, list.sql, list.params);
    if (!rows) return;  // the opener has shown what failed
    report::Report rep;
    rep.setDataSet("db", withFigures(std::move(*rows)));
    if (!LoadReport(rep, "ListInvs2", {{"DateStart", lblBillFrom.caption()}, {"DateEnd", lblBillTo.caption()}}))
        return;  // the loader has shown its message
    const bool hijri = m.SetupData.ShowHijriInReport;
    rep.setVariable("ShowHijriInReport", hijri ? "1" : "0");
    const bool arabic = m.IsRTL;
    // One filled caption is enough to count as a period. The value is copied into the handler
    // below, as are the calendar setting and the language.
    const bool period = !lblBillFrom.caption().empty() || !lblBillTo.caption().empty();
    rep.onBeforePrint([hijri, arabic, period](report::PrintObject& o) {
        // The Hijri column is printed only when the setting asks for it, the bill-date range only
        // when the list has one.
        if (!hijri && o.name().rfind("Hijri", 0) == 0) o.setVisible(false);
        if (!period && o.name().rfind("Period", 0) == 0) o.setVisible(false);
        // The unit shows its attached room, or the suite it belongs to.
        if (!SameText(Trim(o.text()), "[db.\"UnitID\"]")) return;
        // "0" counts as no unit, like an empty text. An attached room is tried first, so unit 101
        // with attached room 102 prints "101 Attached 102"; the suite is named only when there is
        // no attached room. What is appended is a field expression, not the value itself.
        const std::string attached = FieldAsStrSafe(o.value("db", "Att_Units_Id"));
        const std::string main = FieldAsStrSafe(o.value("db", "MainSu_Units_Id"));
        if (!attached.empty() && attached != "0")
            o.setText(o.text() + (arabic ? " مرفقة " : " Attached ") + "[db.\"Att_Units_Id\"]");
        else if (!main.empty() && main != "0")
            o.setText(o.text() + (arabic ? " تابع " : " Main ") + "[db.\"MainSu_Units_Id\"]");
    });
    DataFrTools().MyFrxShow(rep.prepare());
}

// ---- Adjust All --------------------------------------------------------------------------------------------

void TListInvoices::adjustAll() {
    requireAdjustAll();
    // Brings unbalanced_ up to date; a flag from an earlier search could miss bills changed since
    // then.
    RefreshList();
    // Every unbalanced bill of the filter, held in the list or not, in the list's order.
    std::vector<Currency> bills;
    if (db.active() && unbalanced_) {
        // The list query becomes the inner query q, so that its computed Unbalanced column can be
        // tested. Outside it the name Bills_a is unknown, which is why the sort terms are
        // rewritten to q. The parameters stay as they were, since the wrapper adds no marks.
        const db::Statement list = listStatement();
        const std::optional<db::Recordset> rows =
            OpenMainRecordset(UniMainModule(),
                              "SELECT q.Bill_id FROM (" + list.sql + ") q WHERE q.Unbalanced <> 0 ORDER BY " +
                                  ReplaceText(kListOrder, "Bills_a.", "q."),
                              list.params);
        if (!rows) return;  // the opener has shown what failed
        for (const auto& row : rows->rows()) bills.push_back(FieldAsCurrSafe(row[0]));
    }
    // Nothing to balance ends with a message before any question is asked.
    if (bills.empty()) {
        web::showMessage(Fx.GetItem(3));
        return;
    }
    // Any choice other than "checked out" can include guests who are still staying, and this calls
    // for a second question.
    const bool residents = rgState.itemIndex() != 1;
    const std::string sure = web::tr(kSureE, kSureA);
    // The filter as it stood when the bills were read, for the log.
    const std::string filter = JournalText("AdjustAll", GetFilterCri());
    // The bill numbers are copied into the handler, so the bills settled come from the set read
    // before the question, even if the filter changes meanwhile. Only the amounts are read again.
    web::confirm(Fx.GetItem(2) + sure, [this, bills, residents, sure, filter](int answer) {
        if (answer != web::mrYes || !CheckoutFormAlive(this)) return;
        // Kept as a function because it runs either at once or after the second question, and the
        // form is tested again for that later case.
        auto run = [this, bills, filter] {
            if (!CheckoutFormAlive(this)) return;
            // The rights may have been taken away while the questions were open.
            requireAdjustAll();
            TUniMainModule& m = UniMainModule();
            int date = 0, time = 0;
            // Taken once, so the vouchers of one run all carry the same date and time.
            GetServerDateAndTime(date, time);
            const std::string remark =
                PickLangText("Belong to Adjust all by user ", " تابع لتسوية كلية بواسطة المستخدم ") +
                m.CurrentUserName();
            const TAdjustAllResult result = AdjustAllBills(m, bills, date, time, remark);
            // The settled count can be lower than the number of bills without a failure, since
            // bills balanced in the meantime are passed over.
            WriteAppLog(m.FilesPath, "Adjust All: user " + LogUserName(m.CurrentUserName()) + " (" +
                                         std::to_string(m.CurrentUserID()) + "), hotel " +
                                         std::to_string(m.CurrentHotelID) + ", " +
                                         std::to_string(result.Settled.size()) + " of " + std::to_string(bills.size()) +
                                         " bills adjusted, credits " + result.Credits.toString(2) + ", debits " +
                                         result.Debits.toString(2) + ", filter " + filter);
            // Read again before the result is shown, so the list behind the message already has
            // the new credits.
            RefreshList();
            std::string text = ReplaceText(Fx.GetItem(5), "@", std::to_string(result.Settled.size()));
            if (result.Failed.empty()) {
                web::showMessage(text);
                return;
            }
            text += "\n" + Fx.GetItem(6);
            // The bill number is put in first and the reason last, so an error text that happens
            // to contain "@1" is left unchanged.
            for (const auto& f : result.Failed)
                text += "\n" + ReplaceText(ReplaceText(Fx.GetItem(7), "@1", f.BillId.toString()), "@2", f.Reason);
            web::showError(text);
        };
        if (residents)
            web::confirm(Fx.GetItem(4) + sure, [run](int again) {
                if (again == web::mrYes) run();
            });
        else
            run();
    });
}

// ---- Charge-day flags --------------------------------------------------------------------------------------

void TListInvoices::btnAddLastDayClick(web::Button& button) {
    if (!db.active() || db.isEmpty()) return;
    // Switching a stay's charged days changes what the bill asks: the screen's Edit right first,
    // then the administrator's password or the code.
    if (!UniMainModule().CheckPermission(kListInvoicesScreen, kActionEdit)) throw web::UserError(kNoRightE, kNoRightA);
    const bool firstDay = &button == &btnAddFirstDay;
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    // The bill, row and unit are fixed now and handed to the login's answer; the operator's
    // current row is not read again after that.
    const Currency bill = FieldAsCurrSafe(db.field("Bill_id"));
    const int last =
        FieldAsIntSafe(MainDMax(m, "Bills_b", "Row_ID", "(Hotel_ID = ?) and (BILL_ID = ?)", {hotel, bill}));
    // The first-day switch acts on the latest stay row, the last-day switch on the one before it.
    // With three rows these are rows 3 and 2; with one row they are 1 and 0, and 0 stops at the
    // next test.
    const int row = firstDay ? last : last - 1;
    // A bill with a single stay row has no row before the last: nothing to switch.
    if (row < 1) return;
    const db::Variant unitValue =
        MainDLookup(m, "Bills_b", "Unit_ID", "(Hotel_ID = ?) and (Bill_id = ?) and (Row_id = ?)", {hotel, bill, row});
    // No such stay row, or one without a unit, ends the action before a password is asked for.
    if (unitValue.isNull()) return;
    const std::string unit = unitValue.toString();
    // The administrator's login, else the maintenance code; the code is compared by the shell's
    // check (constant time, slowed down after wrong tries) and never kept or logged.
    OpenSecAdminLogin([this, firstDay, bill, row, unit](int result) {
        if (result == web::mrOk) {
            switchDayFlag(firstDay, bill, row, unit);
            return;
        }
        // Any answer other than OK from the login, cancelling included, leads to the code
        // question.
        auto& ask = web::create<TSettingsMaintenanceCode>();
        web::showModal(ask, [this, firstDay, bill, row, unit](TSettingsMaintenanceCode& d, int r) {
            // Both are required: the dialog closed with OK and the code marked as accepted.
            if (r == web::mrOk && d.Accepted) switchDayFlag(firstDay, bill, row, unit);
        });
    });
}

void TListInvoices::switchDayFlag(bool firstDay, Currency bill, int row, const std::string& unit) {
    TUniMainModule& m = UniMainModule();
    // A column name cannot be bound as a value, so it is joined into the text; it is one of these
    // two fixed names and never typed input. A null flag counts as off, so the first switch sets
    // it to 1 and the next sets it back to 0.
    const std::string flag = firstDay ? "Calc_First_Day" : "Calc_last_Day";
    // One statement: two switches at once cannot both read the old value.
    MainExec(
        m,
        "Update Bills_b set " + flag + " = CASE WHEN COALESCE(" + flag +
            ", 0) <> 0 THEN 0 ELSE 1 END where (Hotel_ID = ?) and (Bill_Id = ?) and (Unit_id = ?) and (Row_ID = ?)",
        {m.CurrentHotelID, bill, unit, row});
}

// ---- Opener ---------------------------------------------------------------------------------------------------

void OpenListInvoices() {
    // Leaves quietly without a user or the Open right. The form comes from the session, and no
    // search is started here: a new form waits with today's date range until Find is pressed.
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kListInvoicesScreen, kActionOpen)) return;
    web::session().instance<TListInvoices>().bindScreen(kListInvoicesScreen).show();
}

// Has to run before the menu entry can open the list; the right is checked at each opening, not
// here.
void RegisterInvoiceList() {
    SetMenuOpener("mSearchInvoices", [] { OpenListInvoices(); });
}
