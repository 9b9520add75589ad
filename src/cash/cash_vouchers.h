#pragma once

// The cashier's own box vouchers that have no guest behind them: cash deposit and draw, cheque
// and credit-card draws, the insurance box's deposit and draw, and the expense cash draw. Each is a
// row of TCashBoxVoucher on the one form of cash_voucher_form.h; the classes below only name their
// screen.

#include <functional>

#include "cash/cash_voucher_form.h"

// The members: what each books and how far it may go.
// Cash into the normal box; the hotel's cash goes up with it.
inline constexpr TCashBoxVoucher kCashDepositVoucher{
    .VoucherType = 3,
    .JournalTag = "Cash_Deposit",
    .CaptionE = "Cash deposit",
    .CaptionA = "إيداع نقدي بالصندوق",
    .AmountField = "Credits",
    .Balance = TCashBalanceOp::CashAmount,
    .Limit = TCashBoxLimit::CashBook,
    .HotelCashLedger = true,
};
inline constexpr TCashBoxVoucher kCashDrawVoucher{
    .VoucherType = 4,
    .JournalTag = "Cash_Draw",
    .CaptionE = "Cash draw",
    .CaptionA = "سحب نقدي من الصندوق",
    .AmountField = "Debits",
    .Balance = TCashBalanceOp::CashAmount,
    .Limit = TCashBoxLimit::CashBook,
    .HotelCashLedger = true,
};
// Cheques leave the box for the bank; the hotel's cash ledger holds cash only.
inline constexpr TCashBoxVoucher kChequeDrawVoucher{
    .VoucherType = 9,
    .JournalTag = "Cheque_Draw",
    .CaptionE = "Cheque draw",
    .CaptionA = "سحب شيك من الصندوق",
    .AmountField = "Debits",
    .PayMethod = 1,
    .Balance = TCashBalanceOp::CheckAmount,
    .Limit = TCashBoxLimit::Balance,
    .ShortE = "Not enough cheque to draw.",
    .ShortA = "رصيد المستخدم في الصندوق لا يكفي لسحب هذا الشيك.",
};
inline constexpr TCashBoxVoucher kCreditCardDrawVoucher{
    .VoucherType = 10,
    .JournalTag = "CreditCard_Draw",
    .CaptionE = "Credit Card draw",
    .CaptionA = "سند سحب كارت إئتمان",
    .AmountField = "Debits",
    .PayMethod = 2,
    .Balance = TCashBalanceOp::CreditCardAmount,
    .Limit = TCashBoxLimit::Balance,
    .ShortE = "Not enough credit card to draw.",
    .ShortA = "رصيد المستخدم في الصندوق لا يكفي لسحب كارت الإئتمان.",
};
inline constexpr TCashBoxVoucher kInsuranceDepositVoucher{
    .VoucherType = 7,
    .JournalTag = "Cash_Insurance_Deposit",
    .CaptionE = "Insurance Cash Deposit",
    .CaptionA = "إيداع نقدى بصندوق التأمين",
    .AmountField = "Credits",
    .Balance = TCashBalanceOp::CashInsuranceAmount,
    .Limit = TCashBoxLimit::InsuranceBook,
};
inline constexpr TCashBoxVoucher kInsuranceDrawVoucher{
    .VoucherType = 8,
    .JournalTag = "Cash_Insurance_Draw",
    .CaptionE = "Insurance Cash Draw",
    .CaptionA = "سحب نقدى من صندوق التأمين",
    .AmountField = "Debits",
    .Balance = TCashBalanceOp::CashInsuranceAmount,
    .Limit = TCashBoxLimit::InsuranceBook,
};
inline constexpr TCashBoxVoucher kExpenseDrawVoucher{
    .VoucherType = 4,
    .JournalTag = "Cash_Expence_Draw",
    .CaptionE = "Cash draw - Expenses",
    .CaptionA = "سحب نقدي من الصندوق - مصروفات",
    .AmountField = "Debits",
    .Balance = TCashBalanceOp::CashAmount,
    .Limit = TCashBoxLimit::CashBook,
    .HotelCashLedger = true,
    .ExpenseType = true,
};

class TCashDeposit : public TCashVoucherForm {
public:
    TCashDeposit();

protected:
    bool CashBoxRight(const char* action) const override;
};

class TCashDraw : public TCashVoucherForm {
public:
    TCashDraw();

protected:
    bool CashBoxRight(const char* action) const override;
};

class TChequeDraw : public TCashVoucherForm {
public:
    TChequeDraw();

protected:
    bool CashBoxRight(const char* action) const override;
};

class TCreditcardDraw : public TCashVoucherForm {
public:
    TCreditcardDraw();

protected:
    bool CashBoxRight(const char* action) const override;
};

class TCashInsuranceDeposit : public TCashVoucherForm {
public:
    TCashInsuranceDeposit();

protected:
    bool CashBoxRight(const char* action) const override;
};

class TCashInsuranceDraw : public TCashVoucherForm {
public:
    TCashInsuranceDraw();

protected:
    bool CashBoxRight(const char* action) const override;
};

// A cash draw that pays a hotel expense: the expense type is an item of pick list 11, stored by its
// Item_id, and its name becomes the voucher's remarks.
class TCashDrawExpences : public TCashVoucherForm {
public:
    TCashDrawExpences();

    web::LookupCombo& xExpenseType = PDetails.add<web::LookupCombo>("xExpenseType");

protected:
    bool CashBoxRight(const char* action) const override;
    void LoadLists() override;
};

// Each opener checks its screen's "Open" right (a refusal does nothing) and shows the voucher
// VoucherId of its type (0: a new one). OnClosed runs when the form has closed, saved or not, so
// that a cash book can read its day again.
void OpenCashDeposit(int VoucherId, std::function<void()> OnClosed = {});
void OpenCashDraw(int VoucherId, std::function<void()> OnClosed = {});
void OpenChequeDraw(int VoucherId, std::function<void()> OnClosed = {});
void OpenCreditCardDraw(int VoucherId, std::function<void()> OnClosed = {});
void OpenCashInsuranceDeposit(int VoucherId, std::function<void()> OnClosed = {});
void OpenCashInsuranceDraw(int VoucherId, std::function<void()> OnClosed = {});
void OpenCashDrawExpences(int VoucherId, std::function<void()> OnClosed = {});

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterCashVoucherForms();
