#pragma once

// Cash transfers between users, of the normal and of the insurance box.

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterCashTransferForms();
