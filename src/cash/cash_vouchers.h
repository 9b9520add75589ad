#pragma once

// The cashier's own box vouchers that have no guest behind them: cash deposit and draw, cheque
// and credit-card draws, the insurance box's deposit and draw, and the expense cash draw.

#include <functional>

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
