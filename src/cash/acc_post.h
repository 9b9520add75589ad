#pragma once

// Posting the records to the accounting database.

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterAccPostForms();
