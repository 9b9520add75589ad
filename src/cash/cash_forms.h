#pragma once

// The cashier's forms reached from the main menu; the program calls this once at start, before
// any session runs.
void RegisterCashForms();
