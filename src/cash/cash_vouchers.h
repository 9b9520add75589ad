#pragma once

// The cashier's own box vouchers that have no guest behind them: cash deposit and draw, cheque
// and credit-card draws, the insurance box's deposit and draw, and the expense cash draw. Each is a
// row of TCashBoxVoucher on the one form of cash_voucher_form.h; the classes below only name their
// screen.

#include <functional>

#include "cash/cash_voucher_form.h"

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
