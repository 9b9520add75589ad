#pragma once

// The vouchers preview and its list print.

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterVouchersPreviewForms();
