/*
 * Shows and steers one day of a cash book, where the book kind, BookDate and SelectedUserId
 * together decide which vouchers and balances appear. Handlers that change the day or the cashier
 * store the new value first and then end in LoadDay, which replaces the dataset, recomputes the
 * panel and sets the buttons. Actions on a voucher copy the current row's keys before anything
 * else, so a dialog or callback that finishes later still works on the voucher it began with.
 * Forms opened from the toolbar or a row receive a callback that reloads the day only while the
 * book still exists.
 */
#include "cash/cash_book.h"

#include <functional>
#include <optional>

#include "cash/cash_vouchers.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_form.h"
#include "cash/voucher_insurance.h"
#include "cash/voucher_outlay.h"
#include "cash/vouchers_preview.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/cash_books.h"
#include "session/guarded_data.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

using db::Currency;

// One right governs both books.
constexpr const char* kCashBookScreen = "Cash_Book";

// Shared by the heads and the figures, so each amount stands below its head; the caption column
// has its own width of 120.
constexpr int kFigureWidth = 130;

// A panel figure: money as every screen shows it, nothing for 0.
std::string figureText(Currency value) {
    if (value.isZero()) return {};
    const std::string text = web::fmt::moneyText(value);
    // A left-to-right mark keeps the minus before the digits in a right-to-left page.
    return value < Currency() ? "\u200E" + text : text;
}

// The four labels have the same type, so the compiler won't notice swapped arguments: pass them as
// previous, credits, debits, current. The last figure is not stored by the caller but worked out
// by f.Current().
void showFigures(const TCashBookFigure& f, web::Label& prev, web::Label& credits, web::Label& debits,
                 web::Label& current) {
    prev.setCaption(figureText(f.Previous));
    credits.setCaption(figureText(f.Credits));
    debits.setCaption(figureText(f.Debits));
    current.setCaption(figureText(f.Current()));
}

// The right to cancel an insurance book voucher is its own screen's "Delete".
bool CashBookMayDeleteInsurance(int voucherType) {
    // Only types 5 to 8 can be cancelled from the book, each under a different screen's right. The
    // default refuses any other type, so a type added to the insurance book stays undeletable
    // until it gets a case here.
    TUniMainModule& m = UniMainModule();
    switch (voucherType) {
        case 5: return m.CheckPermission("Voucher_Insur_Collect", kActionDelete);
        case 6: return m.CheckPermission("Voucher_Insur_Outlay", kActionDelete);
        case 7: return m.CheckPermission("Cash_Insurance_Deposit", kActionDelete);
        case 8: return m.CheckPermission("Cash_Insurance_Draw", kActionDelete);
        default: return false;
    }
}

// The current row's keys, read once: later steps never look at the grid again.
struct TBookRow {
    int Type = 0, Id = 0;
    Currency BillId;
    bool Transfer = false;
    std::string TypeName;
};

// Needs an active dataset with at least one row; the callers test that first.
TBookRow currentRow(const web::DataSet& ds) {
    TBookRow r;
    r.Type = FieldAsIntSafe(ds.field("Voucher_type"));
    r.Id = FieldAsIntSafe(ds.field("Voucher_id"));
    r.BillId = FieldAsCurrSafe(ds.field("Bill_id"));
    // Either flag makes the row a transfer, and vouchers of a move between the two books carry
    // Is_insTransfer. EditVoucher and DeleteVoucher rely on this one combined value.
    r.Transfer = FieldAsBoolSafe(ds.field("Is_Transfer")) || FieldAsBoolSafe(ds.field("Is_insTransfer"));
    r.TypeName = FieldAsStrSafe(ds.field(SessionIsRTL() ? "VoucherTypeNameA" : "VoucherTypeNameE"));
    return r;
}

// Does nothing without a logged-in user, since the form starts on that user's own box. The "Open"
// right is not tested here: both callers check it before they come in.
template <class Book>
void openBook() {
    if (!SessionHasUser() || UniMainModule().CurrentUserID() == 0) return;
    web::session().instance<Book>().bindScreen(kCashBookScreen).show();
}

}  // namespace

// Builds the controls for the given kind, connects the handlers and only then picks the starting
// day and user and loads. Text 2 holds an "@" that DeleteVoucher replaces with the voucher's type
// and number.
TCashBookForm::TCashBookForm(TCashBookKind book)
    : Fx("Fx", "CashBook",
         {{2, "Attempt to delete voucher (@).", "سيتم إلغاء السند (@)."},
          {3, "All users", "جميع المستخدمين"},
          {5, "Cash", "نقدى"},
          {6, "Credit Card", "بطاقة إئتمان"},
          {7, "Check", "شيك"},
          {8, "Cann't edit or delete Transfer Vouchers from this form.",
           "لا يمكن تعديل أو حذف سندات التحويل من هذه الشاشة."},
          {9, "No voucher of this book has that number.", "لا يوجد سند بهذا الرقم في هذه اليومية."}}),
      book_(book) {
    using web::tr;
    const bool insurance = book == TCashBookKind::Insurance;
    setCaption(insurance ? tr("Cash Insurance Book", "يومية صندوق التأمين") : tr("Cash book", "يومية الصندوق"));
    setSize(1320, 700);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 0, 6);
    lblCap.setCaption(caption());
    PTools.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnRefresh.setCaption(tr("Refresh", "تحديث")).setIcon("⟳");
    btnUser.setCaption(tr("User", "الموظف")).setDropdown(&Menu);
    btnDate.setCaption(tr("Date", "التاريخ"));
    btnPrior.setCaption(tr("Prior", "السابق"));
    btnNext.setCaption(tr("Next", "التالي"));
    BtnDeposit.setCaption(tr("Deposit", "إيداع")).setIcon("+");
    BtnDraw.setCaption(tr("Draw", "سحب")).setIcon("−");
    btnchequeDraw.setCaption(tr("Cheque draw", "سحب شيك")).setVisible(!insurance);
    btnCardDraw.setCaption(tr("Card draw", "سحب إئتمان")).setVisible(!insurance);
    btnEdit.setCaption(tr("Edit", "تعديل")).setIcon("✎");
    // Hiding the button is only the visible half of the rule: DeleteVoucher tests the book kind
    // again.
    btnDelete.setCaption(tr("Delete", "حذف")).setIcon("✕").setVisible(insurance);
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setVisible(!insurance);
    btnPrintV.setCaption(tr("Print Voucher", "طباعة السند"));
    btnPrint.setCaption(tr("Print", "طباعة")).setIcon("🖶");
    x11SpeedButton1.setCaption(tr("Close", "إغلاق")).setCancel(true).setIcon("⏻");

    PInfo.setLayout(web::Layout::Row, 12);
    DateName.setBold(true).setFlex(1);
    SelectedUser.setBold(true);
    xFindNo.setLabel(tr("Voucher No.", "رقم السند")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(9).setWidth(110);
    btnGoto.setCaption(tr("Go to", "انتقال")).setIcon("➔");

    const bool arabic = SessionIsRTL();
    G.setFlex(1).setVisibleRows(6);
    G.addColumn("Voucherdate", tr("Date", "التاريخ"), 90).setAlign("center");
    G.addColumn(arabic ? "VoucherTypeNameA" : "VoucherTypeNameE", tr("Type", "النوع"), 170);
    G.addColumn("Voucher_id", tr("No.", "الرقم"), 70).setAlign("center");
    if (!insurance) G.addColumn("Unit_ID", tr("Unit ID", "الوحدة"), 80).setAlign("center");
    // The insurance book has no unit column, so the customer column takes over its 80: 210 + 80 =
    // 290, and both grids come out equally wide.
    G.addColumn("CustNameA", tr("Customer", "العميل"), insurance ? 290 : 210);
    G.addColumn("PaymentMethodName", tr("Payment", "الدفع"), 100);
    G.addColumn("Credits", tr("Credits", "دائن"), 110).setFormat(web::fmt::number(2));
    G.addColumn("Debits", tr("Debits", "مدين"), 110).setFormat(web::fmt::number(2));
    G.setDataSet(db);
    // Styles the row by its index, not through the current record, because rows other than the
    // selected one are styled too. A dataset without a "Deleted" column gets the plain style.
    G.onRowStyle = [](const web::DataSet& d, std::size_t row) {
        const int deleted = d.fieldIndex("Deleted");
        if (deleted >= 0 && FieldAsBoolSafe(d.value(row, static_cast<std::size_t>(deleted))))
            return web::RowStyle{"", "var(--muted)"};
        return web::RowStyle{};
    };
    // Keeps the row details and the buttons in step with the selection. LoadDay also calls
    // rowChanged itself, so they are right even when no scroll takes place.
    db.afterScroll = [this](web::DataSet&) { rowChanged(); };

    PRow.setLayout(web::Layout::Row, 12);
    UserName.setStyleClass("muted");
    Remarks.setStyleClass("muted").setFlex(1);

    PBalance.setLayout(web::Layout::Column, 2).setStyleClass("card");
    lblPrevHead.setCaption(tr("Previous Balance", "رصيد سابق"));
    lblCreditHead.setCaption(tr("Current Credit", "إيراد اليوم"));
    lblDebitHead.setCaption(tr("Current Debit", "منصرف اليوم"));
    lblCurrHead.setCaption(tr("Current Balance", "الرصيد الحالي "));
    lblCash.setCaption(tr("Cash", "نقدى"));
    lblChecks.setCaption(tr("Checks", "شيكات"));
    lblCards.setCaption(tr("Credit Card", "كروت إئتمان"));
    lblTotal.setCaption(tr("Total", "إجمالى"));
    // In each row the first label is the caption and the rest are figures. lblKind gets no text
    // but still takes the caption width in the head row, which pushes the heads over their
    // figures. Captions, heads and totals are bold.
    for (web::Panel* row : {&PBalHead, &PBalCash, &PBalChecks, &PBalCards, &PBalTotal}) {
        row->setLayout(web::Layout::Row, 8);
        bool first = true;
        for (auto& child : row->children()) {
            auto* label = dynamic_cast<web::Label*>(child.get());
            if (!label) continue;
            label->setWidth(first ? 120 : kFigureWidth);
            if (first || row == &PBalHead || row == &PBalTotal) label->setBold(true);
            first = false;
        }
    }

    SetupForm(*this, {&Fx});
    // The figures stand at the end of their cells, under the end of their heads.
    for (web::Panel* row : {&PBalHead, &PBalCash, &PBalChecks, &PBalCards, &PBalTotal})
        for (std::size_t i = 1; i < row->children().size(); ++i)
            if (auto* label = dynamic_cast<web::Label*>(row->children()[i].get()))
                label->setAlign(arabic ? "left" : "right");

    btnRefresh.onClick = [this] { LoadDay(); };
    btnDate.onClick = [this] {
        PickDateFromCalendar(
            [this](TTUniFormCalendar& c, int result) {
                // The book may have been closed while the calendar was open, so the form is
                // checked before SetBookDate touches it.
                if (result == web::mrOk && c.SelectedDate != 0 && FormAlive(this)) SetBookDate(c.SelectedDate);
            },
            false);
    };
    // BookDate is yyyymmdd, so a plain minus 1 on the first of a month would give day 00; the step
    // has to go through calendar arithmetic.
    btnPrior.onClick = [this] { SetBookDate(IncDaysDateInt(BookDate, -1)); };
    btnNext.onClick = [this] { SetBookDate(IncDaysDateInt(BookDate, 1)); };
    // Number 0 asks for a new voucher; EditVoucher calls the same functions with the number of an
    // existing one.
    BtnDeposit.onClick = [this] {
        if (Book() == TCashBookKind::Insurance)
            OpenCashInsuranceDeposit(0, reloader());
        else
            OpenCashDeposit(0, reloader());
    };
    BtnDraw.onClick = [this] {
        if (Book() == TCashBookKind::Insurance)
            OpenCashInsuranceDraw(0, reloader());
        else
            OpenCashDraw(0, reloader());
    };
    btnchequeDraw.onClick = [this] { OpenChequeDraw(0, reloader()); };
    btnCardDraw.onClick = [this] { OpenCreditCardDraw(0, reloader()); };
    btnEdit.onClick = [this] { EditVoucher(); };
    btnDelete.onClick = [this] { DeleteVoucher(); };
    btnFind.onClick = [] { OpenVouchersPreview(); };
    btnGoto.onClick = [this] { FindVoucher(); };
    xFindNo.onKeyPress = [this](const std::string& key) {
        if (key == "Enter") FindVoucher();
    };
    btnPrintV.onClick = [this] { PrintCurrentVoucher(); };
    btnPrint.onClick = [this] { PrintDay(); };
    x11SpeedButton1.onClick = [this] { closeByUser(web::mrOk); };
    // A double click follows the state of the Edit button, so it does nothing on an empty list.
    G.onDblClick = [this] {
        if (btnEdit.enabled()) EditVoucher();
    };

    // The day comes from the server, not from the user's device. BookDate and SelectedUserId must
    // both be set before LoadDay, which reads them for the list and for the balances.
    TUniMainModule& m = UniMainModule();
    int time = 0;
    GetServerDateAndTime(BookDate, time);
    SelectedUserId = m.CurrentUserID();
    SelectedUser.setCaption(m.CurrentUserName());
    BuildUserMenu();
    LoadDay();
}

// The returned function holds a bare pointer to the form and may run after the form is gone, so
// FormAlive has to be asked before any member is used.
std::function<void()> TCashBookForm::reloader() {
    return [this] {
        if (FormAlive(this)) LoadDay();
    };
}

void TCashBookForm::LoadDay() {
    TUniMainModule& m = UniMainModule();
    // The marker for "no row to return to" is -1 because 0 is a real voucher type. Type and number
    // are kept together, as a number alone doesn't identify a voucher.
    const int keepType = db.active() && !db.isEmpty() ? FieldAsIntSafe(db.field("Voucher_type")) : -1;
    const int keepId = keepType >= 0 ? FieldAsIntSafe(db.field("Voucher_id")) : 0;
    std::optional<db::Recordset> rows = CashBookDayRows(m, book_, BookDate, SelectedUserId, false);
    if (rows) {
        db.open(std::move(*rows));
        db.first();
        // Back to the voucher the user was on, when it is still listed.
        if (keepType >= 0) db.locate({{"Voucher_type", keepType}, {"Voucher_id", keepId}});
    } else {
        // Without a result the list is emptied, so the rows of the former day can't stand under
        // the new date.
        db.close();
    }
    ShowBalances();
    rowChanged();
    // The second date text is added only for a value above 0.
    const int other = SwitchCalendarDateCT(BookDate);
    DateName.setCaption("  " + DateIntToLongTextApp(BookDate, m.IsRTL) + "  - " +
                        (other > 0 ? DateIntToLongText(m, other, false) : std::string()));
}

void TCashBookForm::ShowBalances() {
    TUniMainModule& m = UniMainModule();
    Balances = CashBookBalances(m, book_, m.CurrentHotelID, BookDate, SelectedUserId);
    showFigures(Balances.Cash, CashPrevBalance, CashSumCredits, CashSumDebits, CurrCash);
    showFigures(Balances.Checks, ChecksPrevBalance, ChecksSumCredits, ChecksSumDebits, CurrChecks);
    // The names mislead here: CreditsSumCredits, CreditsSumDebits and CurrCredits belong to the
    // card row, while SumCredits and SumDebits are the totals.
    showFigures(Balances.Cards, CardsPrevBalance, CreditsSumCredits, CreditsSumDebits, CurrCredits);
    showFigures(Balances.Total(), PrevBalance, SumCredits, SumDebits, CurrTotal);
}

// Also runs with a closed or empty dataset; "any" then keeps every field read from happening and
// disables the four buttons.
void TCashBookForm::rowChanged() {
    const bool any = db.active() && !db.isEmpty();
    for (web::Button* b : {&btnPrint, &btnPrintV, &btnEdit, &btnDelete}) b->setEnabled(any);
    UserName.setCaption(any ? FieldAsStrSafe(db.field("User_name")) : std::string());
    Remarks.setCaption(any ? FieldAsStrSafe(db.field("Remarks")) : std::string());
    // Must follow the loop, which has just enabled the button. A deleted voucher can still be
    // opened and printed, but not cancelled again.
    if (any && FieldAsBoolSafe(db.field("Deleted"))) btnDelete.setEnabled(false);
}

void TCashBookForm::BuildUserMenu() {
    TUniMainModule& m = UniMainModule();
    Menu.clear();
    const std::string all = Fx.GetItem(3);
    // Added before the query runs, so the choice of all cashiers remains even when the user list
    // can't be read.
    Menu.item("mUser0", all).onClick = [this, all] { SelectUser(0, all); };
    Menu.separator();
    // User_id > 0 also keeps 0 free, which SelectedUserId uses for every cashier.
    std::optional<db::Recordset> users = OpenMainRecordset(
        m, "Select User_id, User_name From secUsers Where (Hotel_ID = ?) and (User_id > 0) and (Parent_ID > 0)",
        {m.CurrentHotelID});
    if (!users) return;
    for (std::size_t r = 0; r < users->recordCount(); ++r) {
        const int id = FieldAsIntSafe(users->value(r, 0));
        const std::string name = FieldAsStrSafe(users->value(r, 1));
        // id and name are captured by value because the recordset is gone by the time an item is
        // clicked.
        Menu.item("mUser" + std::to_string(id), name).onClick = [this, id, name] { SelectUser(id, name); };
    }
}

void TCashBookForm::SelectUser(int userId, const std::string& caption) {
    SelectedUserId = userId;
    // For user 0 the caption passed in is ignored and the "All users" text is used.
    SelectedUser.setCaption(userId == 0 ? Fx.GetItem(3) : caption);
    LoadDay();
}

void TCashBookForm::SetBookDate(int date) {
    // A date of 0 or below is ignored and the book stays on its day.
    if (date <= 0) return;
    BookDate = date;
    LoadDay();
}

void TCashBookForm::FindVoucher() {
    const std::string typed = Trim(xFindNo.text());
    // The field already limits the input, but the text is tested again before std::stoi, which
    // throws on empty or non-numeric text. Nine digits give at most 999999999, which fits an int.
    if (typed.empty() || typed.size() > 9 || typed.find_first_not_of("0123456789") != std::string::npos) return;
    TUniMainModule& m = UniMainModule();
    db::Params params{m.CurrentHotelID, std::stoi(typed)};
    std::string types;
    // Adds one placeholder and one parameter per type, so three types give "?, ?, ?". The values
    // must stay in the order of the statement: hotel, number, then the types.
    for (int type : CashBookVoucherTypes(book_)) {
        types += types.empty() ? "?" : ", ?";
        params.emplace_back(type);
    }
    // The same number can occur under several types of the book; the latest date wins, and within
    // one day the lowest type.
    std::optional<db::Recordset> found = OpenMainRecordset(
        m,
        "SELECT Voucher_type, Voucher_date, User_id FROM Vouchers WHERE Hotel_id = ? AND Voucher_id = ? AND "
        "Voucher_type IN (" +
            types + ") ORDER BY Voucher_date DESC, Voucher_type LIMIT 1",
        params);
    if (!found) return;
    // An empty result tells the user that the number is unknown, while a query that gave no
    // recordset ends quietly above.
    if (found->empty()) throw web::UserError(Fx.GetStrE(9), Fx.GetStrA(9));
    const int type = FieldAsIntSafe(found->value(0, 0));
    const int id = std::stoi(typed);
    // Set directly and not through SetBookDate, so the day is read once, by whichever branch
    // follows.
    BookDate = FieldAsIntSafe(found->value(0, 1));
    // Another cashier's voucher is shown among every cashier's.
    if (SelectedUserId != 0 && FieldAsIntSafe(found->value(0, 2)) != SelectedUserId)
        SelectUser(0, Fx.GetItem(3));
    else
        LoadDay();
    // Has to come after the load, which puts the selection back on the former voucher if that one
    // is listed too.
    if (db.active()) db.locate({{"Voucher_type", type}, {"Voucher_id", id}});
}

void TCashBookForm::EditVoucher() {
    if (!db.active() || db.isEmpty()) return;
    const TBookRow row = currentRow(db);
    // A transfer is a pair of vouchers, one in each book; changing one side alone would leave the
    // two out of step.
    if (row.Transfer) throw web::UserError(Fx.GetStrE(8), Fx.GetStrA(8));
    // Each voucher opens in its own form, which checks its rights and refuses to change a deleted or
    // posted voucher; the book reads the day again once that form is done.
    const std::function<void()> reload = reloader();
    // A type without a case opens nothing. The callbacks hold their own copy of reload, as they
    // run after this method has returned.
    switch (row.Type) {
        case 0:
            OpenVoucherCollect(
                [reload](int result) {
                    if (result == web::mrOk) reload();
                },
                row.Id, row.BillId, {});
            break;
        case 1:
            OpenVoucherOutlay(row.Id, row.BillId, [reload](const VoucherResultArray& r) {
                // Any other stage neither reloads nor prints. r[2] and r[1] go in as type and
                // number, the order PrintVoucher takes. The receipt is printed even if the book
                // was closed meanwhile, as only the reload depends on it.
                if (FieldAsIntSafe(r[3]) != kStageWritten) return;
                reload();
                PrintVoucher(FieldAsIntSafe(r[2]), FieldAsIntSafe(r[1]), false);
            });
            break;
        case 5: OpenVoucherInsurCollect(row.Id, row.BillId, [reload](const db::Variant&) { reload(); }); break;
        case 6: OpenVoucherInsurOutlay(row.Id, row.BillId, [reload](const db::Variant&) { reload(); }); break;
        case 3: OpenCashDeposit(row.Id, reload); break;
        case 4: OpenCashDraw(row.Id, reload); break;
        case 9: OpenChequeDraw(row.Id, reload); break;
        case 10: OpenCreditCardDraw(row.Id, reload); break;
        case 7: OpenCashInsuranceDeposit(row.Id, reload); break;
        case 8: OpenCashInsuranceDraw(row.Id, reload); break;
        default: break;
    }
}

// Tests book, row, transfer and right before asking, so nobody confirms a cancellation that would
// then be refused.
void TCashBookForm::DeleteVoucher() {
    if (book_ != TCashBookKind::Insurance || !db.active() || db.isEmpty()) return;
    const TBookRow row = currentRow(db);
    if (row.Transfer) throw web::UserError(Fx.GetStrE(8), Fx.GetStrA(8));
    if (!CashBookMayDeleteInsurance(row.Type))
        throw web::UserError(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة");
    const std::string text = ReplaceText(Fx.GetItem(2), "@", row.TypeName + " " + std::to_string(row.Id));
    // The row is captured by value: the answer applies to the voucher named in the question, even
    // if the selection has moved since.
    web::confirm(text, [this, row](int answer) {
        if (answer != web::mrYes || !FormAlive(this)) return;
        TUniMainModule& m = UniMainModule();
        const bool done = ::DeleteInsuranceVoucher(m, m.CurrentHotelID, row.Type, row.Id);
        // The row turns grey and the panel drops the voucher at once.
        LoadDay();
        if (!done) web::showError(m.GetLastErrorMsg());
    });
}

// Transfer vouchers can be printed here, although editing and deleting refuse them.
void TCashBookForm::PrintCurrentVoucher() {
    if (!db.active() || db.isEmpty()) return;
    const TBookRow row = currentRow(db);
    PrintVoucher(row.Type, row.Id, false);
}

// Hands over only the day and the cashier, not the rows of the grid, so the report covers the
// book's current choice whichever row is selected.
void TCashBookForm::PrintDay() {
    if (book_ == TCashBookKind::Insurance)
        PrintRep442(BookDate, SelectedUserId);
    else
        PrintRep407(BookDate, SelectedUserId);
}

// The two classes differ only in the kind they pass on, but openBook needs separate types to ask
// the session for each book.
TCashBook::TCashBook() : TCashBookForm(TCashBookKind::Normal) {}

TCashInsuranceBook::TCashInsuranceBook() : TCashBookForm(TCashBookKind::Insurance) {}

void OpenCashBook() {
    if (!UniMainModule().CheckPermission(kCashBookScreen, kActionOpen)) return;
    openBook<TCashBook>();
}

void OpenCashInsuranceBook() {
    if (!UniMainModule().CheckPermission(kCashBookScreen, kActionOpen)) return;
    openBook<TCashInsuranceBook>();
}

// The items go through the Open functions, so the right is checked at each click and not when the
// menu is filled.
void RegisterCashBookForms() {
    SetMenuOpener("mCashBook", [] { OpenCashBook(); });
    SetMenuOpener("mInsuranceCashBook", [] { OpenCashInsuranceBook(); });
}
