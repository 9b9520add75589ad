#include "cash/voucher_expense.h"

void RegisterVoucherExpenseForms() {}
