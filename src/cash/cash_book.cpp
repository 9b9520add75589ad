#include "cash/cash_book.h"

void RegisterCashBookForms() {}
