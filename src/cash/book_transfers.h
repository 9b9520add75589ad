#pragma once

// Transfers between the normal and the insurance book.

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterBookTransferForms();
