#pragma once

// The normal and the insurance cash books.

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterCashBookForms();
