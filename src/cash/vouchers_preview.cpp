#include "cash/vouchers_preview.h"

void RegisterVouchersPreviewForms() {}
