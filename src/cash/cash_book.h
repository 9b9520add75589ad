#pragma once

// The normal and the insurance cash books: one day of a cashier's box (or of every cashier's), each
// voucher of the book's types (see reports/cash_book_prints.h) with its type, number, unit,
// customer, payment and amount, deleted ones greyed and counted nowhere, and the balance panel: per
// cash, cheques, cards and in total the balance carried from the days before, the day's credits and
// debits and the current balance. One form serves both books (TCashBook "Cash_Book" and
// TCashInsuranceBook, which shares the screen key, so one right opens both).
//
// From the book the cashier steps from day to day, picks a cashier or all of them, goes to a voucher
// by its number (the book moves to its day), searches every voucher (the vouchers preview, normal book), prints a
// voucher's receipt or the whole day (PrintRep407 / PrintRep442), opens the forms that deposit into or draw from the
// box and opens a listed voucher in its own form. Every form opened from the book reads the day again when it closes,
// so the panel shows the new balance at once. The insurance book also cancels a voucher (its own screen's "Delete"
// right). Transfer vouchers are changed only on the transfer screens.

#include <functional>
#include <string>

#include "foundation/msg_holder.h"
#include "platform/web/web.h"
#include "reports/cash_book_prints.h"

class TCashBookForm : public web::Form {
public:
    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");

    web::Panel& PTools = add<web::Panel>("PTools");
    web::Button& btnRefresh = PTools.add<web::Button>("btnRefresh");
    web::SpeedButton& btnUser = PTools.add<web::SpeedButton>("btnUser");
    web::Button& btnDate = PTools.add<web::Button>("btnDate");
    web::Button& btnPrior = PTools.add<web::Button>("btnPrior");
    web::Button& btnNext = PTools.add<web::Button>("btnNext");
    web::Button& BtnDeposit = PTools.add<web::Button>("BtnDeposit");
    web::Button& BtnDraw = PTools.add<web::Button>("BtnDraw");
    web::Button& btnchequeDraw = PTools.add<web::Button>("btnchequeDraw");
    web::Button& btnCardDraw = PTools.add<web::Button>("btnCardDraw");
    web::Button& btnEdit = PTools.add<web::Button>("btnEdit");
    web::Button& btnDelete = PTools.add<web::Button>("btnDelete");
    web::Button& btnFind = PTools.add<web::Button>("btnFind");
    web::Button& btnPrintV = PTools.add<web::Button>("btnPrintV");
    web::Button& btnPrint = PTools.add<web::Button>("btnPrint");
    web::Button& x11SpeedButton1 = PTools.add<web::Button>("x11SpeedButton1");
    web::PopupMenu& Menu = add<web::PopupMenu>("Menu");

    web::Panel& PInfo = add<web::Panel>("PInfo");
    web::Label& DateName = PInfo.add<web::Label>("DateName");
    web::Label& SelectedUser = PInfo.add<web::Label>("SelectedUser");
    web::Edit& xFindNo = PInfo.add<web::Edit>("xFindNo");
    web::Button& btnGoto = PInfo.add<web::Button>("btnGoto");

    web::Grid& G = add<web::Grid>("G");

    web::Panel& PRow = add<web::Panel>("PRow");
    web::Label& UserName = PRow.add<web::Label>("UserName");
    web::Label& Remarks = PRow.add<web::Label>("Remarks");

    // The balance panel: a head row, then cash, cheques, cards and total, each with its caption and
    // its previous balance, day credits, day debits and current balance.
    web::Panel& PBalance = add<web::Panel>("PBalance");
    web::Panel& PBalHead = PBalance.add<web::Panel>("PBalHead");
    web::Label& lblKind = PBalHead.add<web::Label>("lblKind");
    web::Label& lblPrevHead = PBalHead.add<web::Label>("lblPrevHead");
    web::Label& lblCreditHead = PBalHead.add<web::Label>("lblCreditHead");
    web::Label& lblDebitHead = PBalHead.add<web::Label>("lblDebitHead");
    web::Label& lblCurrHead = PBalHead.add<web::Label>("lblCurrHead");
    web::Panel& PBalCash = PBalance.add<web::Panel>("PBalCash");
    web::Label& lblCash = PBalCash.add<web::Label>("lblCash");
    web::Label& CashPrevBalance = PBalCash.add<web::Label>("CashPrevBalance");
    web::Label& CashSumCredits = PBalCash.add<web::Label>("CashSumCredits");
    web::Label& CashSumDebits = PBalCash.add<web::Label>("CashSumDebits");
    web::Label& CurrCash = PBalCash.add<web::Label>("CurrCash");
    web::Panel& PBalChecks = PBalance.add<web::Panel>("PBalChecks");
    web::Label& lblChecks = PBalChecks.add<web::Label>("lblChecks");
    web::Label& ChecksPrevBalance = PBalChecks.add<web::Label>("ChecksPrevBalance");
    web::Label& ChecksSumCredits = PBalChecks.add<web::Label>("ChecksSumCredits");
    web::Label& ChecksSumDebits = PBalChecks.add<web::Label>("ChecksSumDebits");
    web::Label& CurrChecks = PBalChecks.add<web::Label>("CurrChecks");
    web::Panel& PBalCards = PBalance.add<web::Panel>("PBalCards");
    web::Label& lblCards = PBalCards.add<web::Label>("lblCards");
    web::Label& CardsPrevBalance = PBalCards.add<web::Label>("CardsPrevBalance");
    web::Label& CreditsSumCredits = PBalCards.add<web::Label>("CreditsSumCredits");
    web::Label& CreditsSumDebits = PBalCards.add<web::Label>("CreditsSumDebits");
    web::Label& CurrCredits = PBalCards.add<web::Label>("CurrCredits");
    web::Panel& PBalTotal = PBalance.add<web::Panel>("PBalTotal");
    web::Label& lblTotal = PBalTotal.add<web::Label>("lblTotal");
    web::Label& PrevBalance = PBalTotal.add<web::Label>("PrevBalance");
    web::Label& SumCredits = PBalTotal.add<web::Label>("SumCredits");
    web::Label& SumDebits = PBalTotal.add<web::Label>("SumDebits");
    web::Label& CurrTotal = PBalTotal.add<web::Label>("CurrTotal");

    // The day's vouchers (see CashBookDayRows).
    web::DataSet db;
    Tx60MsgHolder Fx;

    // Form state: the day shown (yyyymmdd) and the cashier (0: every cashier).
    int BookDate = 0;
    int SelectedUserId = 0;
    // The figures the panel shows.
    TCashBookBalances Balances;

    TCashBookKind Book() const { return book_; }
    // Reads the day again: the list, the panel, the buttons and the date caption.
    void LoadDay();
    // Recomputes the panel only.
    void ShowBalances();
    // Fills the cashier menu: "All users", then the hotel's cashiers.
    void BuildUserMenu();
    // Shows the cashier's book (0: every cashier's).
    void SelectUser(int userId, const std::string& caption);
    void SetBookDate(int date);
    // Moves the book to the day of the voucher numbered as typed in xFindNo and selects it.
    void FindVoucher();
    void EditVoucher();
    void DeleteVoucher();
    void PrintCurrentVoucher();
    void PrintDay();

protected:
    explicit TCashBookForm(TCashBookKind book);

private:
    void rowChanged();
    // The callback of a form opened from the book: the day again, while the book is still open.
    std::function<void()> reloader();

    TCashBookKind book_;
};

class TCashBook final : public TCashBookForm {
public:
    TCashBook();
};

class TCashInsuranceBook final : public TCashBookForm {
public:
    TCashInsuranceBook();
};

// Each needs "Open" on "Cash_Book" and a logged-in user; the book opens on today and on the user.
void OpenCashBook();
void OpenCashInsuranceBook();

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterCashBookForms();
