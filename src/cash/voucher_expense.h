#pragma once

// The expense outlay voucher.

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterVoucherExpenseForms();
