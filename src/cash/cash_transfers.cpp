#include "cash/cash_transfers.h"

void RegisterCashTransferForms() {}
