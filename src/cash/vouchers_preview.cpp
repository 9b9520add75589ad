/*
 * Lists the hotel's vouchers by the chosen filters, opens each in the form for its type, prints
 * them and cancels adjustment vouchers. Pickers and boxes hold the filter state, Criteria()
 * gathers it, and Search() closes the old list before it loads the new one into the grid's data
 * set. rowChanged() runs after each such change and on scrolling, so the buttons follow the
 * current row. Cancelling works apart from the list, on the database in one transaction, and the
 * list is searched again afterwards.
 */
#include "cash/vouchers_preview.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "cash/cash_helpers.h"
#include "cash/cash_vouchers.h"
#include "cash/voucher_adjust.h"
#include "cash/voucher_book.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_form.h"
#include "cash/voucher_insurance.h"
#include "cash/voucher_outlay.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "platform/web/user_error.h"
#include "session/change_journal.h"
#include "session/guarded_data.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/pickers.h"

namespace {

using cash::kNoRightA;
using cash::refuse;
using db::Currency;

// The one voucher type that can be cancelled from this list; OpenSelected sends the same number to
// OpenVoucherAdjust.
constexpr int kAdjustmentType = 2;

// A voucher or bill number as the documents write it: no separators, nothing for none.
std::string plainNumber(const db::Variant& v) {
    const Currency n = FieldAsCurrSafe(v);
    return n.isZero() ? std::string() : n.toString();
}

// Ends a handler when the form a dialog's callback belongs to is gone.
bool alive(const web::Form* form) {
    return FormAlive(form);
}

}  // namespace

// ---- Cancelling an adjustment voucher ----------------------------------------------------------------------

void CancelAdjustVoucher(int VoucherId) {
    // Checks the right itself and does not rely on the Delete button's state. The steps are: read
    // the voucher, flag it, move the bill's credits back, reverse the customer ledger, commit.
    // Commit comes last, so a failure at any step leaves without it.
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission("Voucher_Adjust", kActionDelete)) refuse(kNoPermissionText, kNoRightA);
    db::Connection* conn = m.Conn.Connection();
    if (!conn) refuse("No database connection.", "لا يوجد اتصال بقاعدة البيانات.");
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    // Declared outside the try block because the journal entry after the commit still needs the
    // statement.
    db::Statement flag;
    try {
        db::Transaction tx(*conn);
        const std::optional<TVouchers> v = ReadVoucher(*conn, hotel, kAdjustmentType, VoucherId);
        if (!v) refuse("The voucher was not found.", "لم يتم العثور على السند.");
        // A cancelled voucher's amounts are off the bill and the ledger already; the accounts hold a
        // posted one as it was.
        if (v->Deleted) refuse("This record is deleted", "هذا السجل ملغي");
        // Refusals come before the first update, so a posted voucher is turned away with nothing
        // changed.
        if (v->Posted)
            refuse("This voucher is posted to the accounts and cannot be changed.",
                   "هذا السند مرحل للحسابات ولا يمكن تعديله.");
        // A group payment's share of another hotel: the money stays in the other half, in a box there.
        RefuseTransferHalf(*v);
        // Only the session that flags the row reverses its amounts, however many press Delete at once.
        flag = {
            "UPDATE Vouchers SET Deleted = 1 WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ? AND "
            "COALESCE(Deleted, 0) = 0",
            {hotel, kAdjustmentType, VoucherId}};
        // The update matches only a row that is not yet deleted. A count other than 1 means the
        // voucher was cancelled after it was read above, and stopping here keeps its amounts from
        // being reversed twice.
        if (conn->exec(flag) != 1) refuse("This record is deleted", "هذا السجل ملغي");
        // The voucher has one amount, and De tells its side. An amount of 200 gives debit 200 and
        // credit 0 when De is set, and debit 0 and credit 200 otherwise.
        const Currency debit = v->De ? v->Credits : Currency();
        const Currency credit = v->De ? Currency() : v->Credits;
        // The bill is moved by debit - credit: +200 for a debit voucher of 200, -200 for a credit
        // voucher of 200. A voucher without a positive bill number has no bill to correct.
        if (v->Bill_id > Currency())
            conn->exec("UPDATE Bills_a SET Credits = " + db::Dialect::movedMoney("Credits") +
                           " WHERE Hotel_id = ? AND Bill_id = ?",
                       {debit - credit, hotel, v->Bill_id});
        // Both sides go in negated and under the voucher's own date: a debit of 200 is sent as
        // -200 and 0. A false result is turned into an exception so that the commit below is not
        // reached.
        if (!DoUpdateCustLedger(m, user, hotel, v->Cust_id, v->Voucher_date, Currency() - debit, Currency() - credit))
            throw db::Error(m.LastErrorMsg);
        tx.commit();
    } catch (const web::UserError&) {
        // A refusal already has its wording for the user in both languages, so it passes on
        // unchanged and is not wrapped as a failed cancellation below.
        throw;
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        // Other failures are recorded first, then shown to the user with the reason added to the
        // message.
        m.KeepError("CancelAdjustVoucher", e.what());
        throw web::UserError(std::string("The voucher was not cancelled: ") + e.what(),
                             std::string("لم يتم إلغاء السند: ") + e.what());
    }
    // Reached only after the commit, so the journal gets no entry for a cancellation that was
    // refused or failed.
    SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, user, hotel, JournalText(kVouchersPreviewScreen, flag));
}

// ---- Date bounds -------------------------------------------------------------------------------------------

TPreviewDate::TPreviewDate(web::Form& owner, web::Button& gregorian, web::Button& hijri, web::Label& gregorianLabel,
                           web::Label& hijriLabel)
    : lblG_(gregorianLabel), lblH_(hijriLabel) {
    // Both buttons share this handler and differ only in the calendar they start with. The form
    // pointer is captured so the callback can find out whether the form still exists.
    auto pick = [this, form = &owner](bool onHijri) {
        PickDateFromCalendar(
            [this, form](TTUniFormCalendar& c, int result) {
                // The form may be closed while the calendar is open, so it is tested before
                // SetDate touches this object or the labels. A cancelled calendar, or one without
                // a day, leaves the bound as it was.
                if (result == web::mrOk && c.SelectedDate > 0 && alive(form)) SetDate(c.SelectedDate);
            },
            onHijri);
    };
    gregorian.onClick = [pick] { pick(false); };
    hijri.onClick = [pick] { pick(true); };
}

// Only the Gregorian day is kept, and that is the one Criteria() reads; the Hijri day is worked
// out just for its label. A Hijri date is converted before it is stored, a Gregorian one is stored
// as it is. Zero or less clears the bound and empties both labels.
void TPreviewDate::SetDate(int date) {
    // The calendar can be switched while it is open: the day's own year tells its calendar.
    const bool hijri = date > 0 && IsHijriDate(date);
    gregorian_ = date <= 0 ? 0 : hijri ? SwitchCalendarDate(date) : date;
    const int hijriDay = date <= 0 ? 0 : hijri ? date : SwitchCalendarDate(date);
    const bool arabic = SessionIsRTL();
    lblG_.setCaption(gregorian_ > 0 ? DateIntToDashText(gregorian_, arabic) : std::string());
    lblH_.setCaption(hijriDay > 0 ? DateIntToDashText(hijriDay, arabic) : std::string());
}

// ---- The form ----------------------------------------------------------------------------------------------

TVouchersPreview::TVouchersPreview()
    : Fx("Fx", "VouchersPreview",
         {{1, "All users", "جميع المستخدمين"},
          {2, "This voucher will be deleted No  ", "سيتم حذف هذا السند رقم "},
          {3, "Can't delete vouchers related to reservations.", "لا يمكن حذف السندات المرتبطة بالحجوزات."},
          // Our own.
          {4, "Vouchers: @", "عدد السندات: @"}}) {
    using web::tr;
    setCaption(tr("  Vouchers Preview", "  استعراض السندات"));
    setSize(1180, 660);
    setLayout(web::Layout::Column, 6, 8);

    FormCap.setLayout(web::Layout::Row, 6, 4);
    lblCap.setCaption(tr("Vouchers Preview", "استعراض السندات")).setBold(true).setFontSize(16).setFlex(1);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setIcon("⏻");

    PFilter.setLayout(web::Layout::Wrap, 8);
    // The menu is attached here while still empty; BuildUserMenu fills it at the end of the
    // constructor.
    btnUser.setCaption(tr("User", "الموظف")).setDropdown(&UserMenu);
    xUserName.setLabel(tr("Cashier", "الموظف")).setWidth(150);
    btnPickUser.setCaption("…").setHint(tr("Find a cashier", "بحث عن موظف"));
    xCustName.setLabel(tr("Customer", "العميل")).setWidth(220);
    btnPickCust.setCaption("…").setHint(tr("Find a customer", "بحث عن عميل"));
    xTypeName.setLabel(tr("Voucher type", "نوع السند")).setWidth(170);
    btnPickType.setCaption("…").setHint(tr("Choose a voucher type", "اختيار نوع السند"));
    // What the pickers chose is shown, never typed: the filter compares the picked values.
    for (web::Edit* e : {&xUserName, &xCustName, &xTypeName}) e->setReadOnly(true);
    xBillId.setLabel(tr("Bill ID", "رقم الفاتورة")).setMaxLength(16).setWidth(110);
    xGroups.setLabel(tr("Group ID", "رقم المجموعة")).setMaxLength(200).setWidth(140);
    chDeleted.setCaption(tr("Deleted", "ملغي"));

    PDates.setLayout(web::Layout::Row, 10);
    gbDates.setCaption(tr("Voucher date", "تاريخ السند")).setLayout(web::Layout::Row, 6, 6);
    btnFrom.setCaption(tr("From", "من")).setIcon("▦").setWidth(84);
    btnTo.setCaption(tr("To", "إلى")).setIcon("▦").setWidth(84);
    for (web::Button* b : {&btnFromH, &btnToH}) b->setCaption(tr("H", "هـ")).setIcon("☾").setWidth(60);
    for (web::Label* l : {&lblFrom, &lblFromH, &lblTo, &lblToH}) l->setWidth(84);
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true).setWidth(100);
    btnClear.setCaption(tr("Clear", "إخلاء")).setIcon("⌫").setWidth(100);

    PTools.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnOpenVoucher.setCaption(tr("Open", "فتح السند")).setIcon("✎");
    btnPrintSelected.setCaption(tr("Print Selected", "طباعة السند")).setIcon("🖶");
    btnPrintList.setCaption(tr("Print List", "طباعة القائمة")).setIcon("🖶");
    btnDelete.setCaption(tr("Delete", "حذف")).setIcon("✖");

    G.setFlex(1).setStyleClass("keep-widths");
    G.addColumn("Voucherdate", tr("Date", "التاريخ"), 96);
    G.addColumn("VoucherdateH", tr("Date H", "التاريخ هـ"), 96);
    // The type name's column is chosen when the form is built, from the session's writing
    // direction.
    G.addColumn(SessionIsRTL() ? "VoucherTypeNameA" : "VoucherTypeNameE", tr("Type", "النوع"), 150);
    G.addColumn("Voucher_id", tr("No.", "الرقم"), 70).setFormat(plainNumber);
    G.addColumn("Cust_name", tr("Customer", "العميل"), 220);
    G.addColumn("Credits", tr("Credits", "دائن"), 110).setFormat(web::fmt::number(2));
    G.addColumn("Debits", tr("Debits", "مدين"), 110).setFormat(web::fmt::number(2));
    G.addColumn("Bill_id", tr("Bill ID", "رقم الفاتورة"), 90).setFormat(plainNumber);
    G.addColumn("User_name", tr("User", "الموظف"), 120);
    G.addColumn("Remarks", tr("Remarks", "البيان"), 240);
    // Deleted vouchers are drawn in the muted colour. A data set without a Deleted column gives a
    // negative index, and its rows keep the plain style.
    G.onRowStyle = [](const web::DataSet& d, std::size_t row) {
        const int deleted = d.fieldIndex("Deleted");
        if (deleted >= 0 && FieldAsBoolSafe(d.value(row, static_cast<std::size_t>(deleted))))
            return web::RowStyle{"", "var(--muted)"};
        return web::RowStyle{};
    };
    G.setDataSet(db);
    lblTotals.setBold(true);

    SetupForm(*this, {&Fx});

    // Moving to another row re-evaluates the buttons, because whether Delete is allowed depends on
    // that row's type and state.
    db.afterScroll = [this](web::DataSet&) { rowChanged(); };
    btnClose.onClick = [this] { closeByUser(web::mrOk); };
    btnFind.onClick = [this] { Search(); };
    btnClear.onClick = [this] { Clear(); };
    btnOpenVoucher.onClick = [this] { OpenSelected(); };
    btnPrintSelected.onClick = [this] { PrintSelected(); };
    btnPrintList.onClick = [this] { PrintList(); };
    btnDelete.onClick = [this] { DeleteSelected(); };
    btnPickCust.onClick = [this] {
        PickGuest(
            [this](TGeneralSearch& f, int r) {
                if (r != web::mrOk || !alive(this)) return;
                // The customer is filtered by name, not by a key. Choosing one only sets the
                // filter; the list waits for Find, while a choice from the user menu searches at
                // once.
                FilterCustName = f.PickedName;
                xCustName.setText(f.PickedName);
            },
            false);
    };
    btnPickType.onClick = [this] {
        PickFromSearchList(
            [this](TGeneralSearch& f, int r) {
                if (r != web::mrOk || !alive(this)) return;
                // FilterType is optional because 0 is a real type, the collect voucher, so zero
                // cannot stand for no choice.
                FilterType = static_cast<int>(f.PickedKey);
                xTypeName.setText(f.PickedName);
            },
            "Select Voucher_type, Name_a, Name_e From VoucherTypes where (1=1)", "Voucher_type",
            SessionIsRTL() ? "Name_a" : "Name_e", "Name_a|Name_e", false);
    };
    btnPickUser.onClick = [this] {
        // Groups are offered too: a voucher's cashier is whatever secUsers row wrote it.
        PickFromSearchList(
            [this](TGeneralSearch& f, int r) {
                if (r != web::mrOk || !alive(this)) return;
                FilterUserId = static_cast<int>(f.PickedKey);
                xUserName.setText(f.PickedName);
            },
            "Select User_id, User_name From secUsers where (Hotel_ID = ?)", "User_id", "User_name", "User_name", false,
            {UniMainModule().CurrentHotelID});
    };

    // The menu takes its first text from Fx, which the initialiser list has already filled. Clear
    // then brings the form to its starting state: no filters, a closed list and disabled buttons.
    BuildUserMenu();
    Clear();
}

// The item for all users is added before the query, so it is there even when the user list cannot
// be read. Its name mUser0 cannot clash with the others, as the query takes only ids above zero.
// Each handler holds its own copy of id and name, since the rows are gone by the time it is
// clicked.
void TVouchersPreview::BuildUserMenu() {
    TUniMainModule& m = UniMainModule();
    UserMenu.clear();
    const std::string all = Fx.GetItem(1);
    UserMenu.item("mUser0", all).onClick = [this, all] { SelectUser(0, all); };
    UserMenu.separator();
    std::optional<db::Recordset> users = OpenMainRecordset(
        m, "Select User_id, User_name From secUsers Where (Hotel_ID = ?) and (User_id > 0) and (Parent_ID > 0)",
        {m.CurrentHotelID});
    if (!users) return;
    for (const auto& row : users->rows()) {
        const int id = FieldAsIntSafe(row[0]);
        const std::string name = FieldAsStrSafe(row[1]);
        UserMenu.item("mUser" + std::to_string(id), name).onClick = [this, id, name] { SelectUser(id, name); };
    }
}

// A userId of 0 comes from the item for all users.
void TVouchersPreview::SelectUser(int userId, const std::string& name) {
    FilterUserId = userId;
    xUserName.setText(name);
    Search();
}

// Both Search and PrintList build this from the current filters. The bill and group numbers are
// passed on as typed, and a date that was not picked is passed as zero.
TVouchersCriteria TVouchersPreview::Criteria() const {
    TVouchersCriteria c;
    c.UserId = FilterUserId;
    c.Deleted = chDeleted.checked();
    c.Groups = xGroups.text();
    c.CustName = FilterCustName;
    c.BillId = xBillId.text();
    c.VoucherType = FilterType;
    c.DateFrom = DateFrom.Gregorian();
    c.DateTo = DateTo.Gregorian();
    return c;
}

void TVouchersPreview::Search() {
    // The filters are read first, then the old rows, buttons and totals are cleared before the
    // query runs. If the query throws, the screen is empty and does not show old rows beside new
    // filters.
    const TVouchersCriteria criteria = Criteria();
    db.close();
    rowChanged();
    showTotals(nullptr);
    // A refused number box ends here with its message; the list stays closed.
    std::optional<web::ListRows> list = VouchersListPage(criteria);
    if (list) {
        // The totals must be shown before the next line, which moves the list into the data set
        // and leaves nothing to read here.
        showTotals(&*list);
        db.open(std::move(*list));
        db.first();
    }
    // Runs for an empty or missing result too, so the buttons end up matching whatever is open
    // now.
    rowChanged();
}

// Count and sums come with the list and are not added up from the grid: sums[0] is shown as
// credits, sums[1] as debits. A null list empties the line.
void TVouchersPreview::showTotals(const web::ListRows* list) {
    if (!list) {
        lblTotals.setCaption("");
        return;
    }
    const web::fmt::Formatter amount = web::fmt::number(2);
    std::string count = Fx.GetItem(4);
    // Text 4 must contain an @. The position found goes straight to replace, which throws if there
    // is none.
    count.replace(count.find('@'), 1, web::fmt::number(0)(db::Variant(static_cast<std::int64_t>(list->matching))));
    lblTotals.setCaption(count + "   " + web::tr("Credits: ", "دائن: ") + amount(db::Variant(list->sums[0])) + "   " +
                         web::tr("Debits: ", "مدين: ") + amount(db::Variant(list->sums[1])));
}

// Closes the list along with the filters, so no rows stay behind that the empty boxes do not
// explain. The Deleted box keeps its state.
void TVouchersPreview::Clear() {
    FilterUserId = 0;
    FilterCustName.clear();
    FilterType.reset();
    for (web::Edit* e : {&xUserName, &xCustName, &xTypeName, &xBillId, &xGroups}) e->setText("");
    DateFrom.SetDate(0);
    DateTo.SetDate(0);
    db.close();
    showTotals(nullptr);
    rowChanged();
}

void TVouchersPreview::rowChanged() {
    const bool any = hasRow();
    btnPrintSelected.setEnabled(any);
    btnPrintList.setEnabled(any);
    btnOpenVoucher.setEnabled(any);
    // Without a row the test stops at any, so no field is read. Delete needs an adjustment voucher
    // that is not yet cancelled.
    btnDelete.setEnabled(any && FieldAsIntSafe(db.field("Voucher_type")) == kAdjustmentType &&
                         !FieldAsBoolSafe(db.field("Deleted")));
}

void TVouchersPreview::PrintSelected() {
    if (!hasRow()) return;
    const int id = FieldAsIntSafe(db.field("Voucher_id"));
    // A row without a positive voucher number prints nothing.
    if (id > 0) PrintVoucher(FieldAsIntSafe(db.field("Voucher_type")), id, false);
}

void TVouchersPreview::PrintList() {
    if (hasRow()) PrintRep432(Criteria(), FilterUserId);
}

void TVouchersPreview::OpenSelected() {
    if (!hasRow()) return;
    // Type, number and bill are copied out before a form opens, because the callback below
    // searches again and so closes the data set they come from.
    const int type = FieldAsIntSafe(db.field("Voucher_type"));
    const int id = FieldAsIntSafe(db.field("Voucher_id"));
    const Currency bill = FieldAsCurrSafe(db.field("Bill_id"));
    // The list shows the voucher as its form leaves it.
    auto again = [this] {
        // The voucher's form can report back after this list is gone, so the list is tested before
        // it is searched.
        if (alive(this)) Search();
    };
    switch (type) {
        // This opener's callback hands over a number that the list has no use for, so a small
        // wrapper drops it.
        case 0: OpenVoucherCollect([again](int) { again(); }, id, bill, {}); break;
        case 1: OpenVoucherOutlay(id, bill, {}); break;
        case 2: OpenVoucherAdjust(id, bill); break;
        case 3: OpenCashDeposit(id, again); break;
        case 4:
            // Type 4 covers two forms: a positive ExpenseType opens the expense one, anything else
            // the plain cash draw.
            if (FieldAsIntSafe(db.field("ExpenseType")) > 0)
                OpenCashDrawExpences(id, again);
            else
                OpenCashDraw(id, again);
            break;
        case 5: OpenVoucherInsurCollect(id, bill, {}); break;
        case 6: OpenVoucherInsurOutlay(id, bill, {}); break;
        case 7: OpenCashInsuranceDeposit(id, again); break;
        case 8: OpenCashInsuranceDraw(id, again); break;
        case 9: OpenChequeDraw(id, again); break;
        case 10: OpenCreditCardDraw(id, again); break;
        // A type with no form of its own here opens nothing.
        default: break;
    }
}

void TVouchersPreview::DeleteSelected() {
    // The type is tested again, so the method keeps its rule even when it is not reached through
    // the enabled button.
    if (!hasRow() || FieldAsIntSafe(db.field("Voucher_type")) != kAdjustmentType) return;
    const int id = FieldAsIntSafe(db.field("Voucher_id"));
    // The number is copied into the callback, so the voucher named in the question is the one
    // cancelled, even if the current row changes before the answer.
    web::confirm(Fx.GetItem(2) + std::to_string(id), [this, id](int answer) {
        if (answer != web::mrYes || !alive(this)) return;
        // A refusal throws from here and skips the search below, leaving the list as it was.
        CancelAdjustVoucher(id);
        // The list shows the voucher cancelled (or gone, when only live ones are listed).
        Search();
    });
}

// ---- Opener ------------------------------------------------------------------------------------------------

void OpenVouchersPreview() {
    // The user is tested before UniMainModule() is called, and a missing right ends the call
    // without a message. The form is shown non-modally.
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kVouchersPreviewScreen, kActionOpen)) return;
    web::create<TVouchersPreview>().bindScreen(kVouchersPreviewScreen).show();
}

void RegisterVouchersPreviewForms() {
    // The opener is called on each use of the menu item, so the right is checked every time and
    // not just at registration.
    SetMenuOpener("mSearchVouchers", [] { OpenVouchersPreview(); });
}
