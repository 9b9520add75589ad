#include "cash/book_transfers.h"

void RegisterBookTransferForms() {}
