/*
 * Connects the cashier's forms to the main menu at start-up. Four menu items that begin from a
 * bill get an opener of their own here, and the remaining forms register themselves through their
 * own calls.
 */
#include "cash/cash_forms.h"

#include "cash/acc_post.h"
#include "cash/book_transfers.h"
#include "cash/cash_book.h"
#include "cash/cash_transfers.h"
#include "cash/cash_vouchers.h"
#include "cash/group_vouchers.h"
#include "cash/voucher_collect.h"
#include "cash/voucher_expense.h"
#include "cash/voucher_insurance.h"
#include "cash/voucher_outlay.h"
#include "cash/vouchers_preview.h"
#include "shell/main_menu.h"

void RegisterCashForms() {
    // The menu hands over a bill and nothing else, so the other arguments of the four openers are
    // passed as zero or empty.
    SetMenuBillOpener("mVoucherFromCustomer", [](db::Currency bill) { OpenVoucherCollect({}, 0, bill, {}); });
    SetMenuBillOpener("mVoucherToCustomer", [](db::Currency bill) { OpenVoucherOutlay(0, bill, {}); });
    SetMenuBillOpener("mInsuranceVoucherFromCustomer", [](db::Currency bill) { OpenVoucherInsurCollect(0, bill, {}); });
    SetMenuBillOpener("mInsuranceVoucherToCustomer", [](db::Currency bill) { OpenVoucherInsurOutlay(0, bill, {}); });
    RegisterCashVoucherForms();
    RegisterVoucherExpenseForms();
    RegisterCashTransferForms();
    RegisterBookTransferForms();
    RegisterCashBookForms();
    RegisterVouchersPreviewForms();
    RegisterAccPostForms();
    RegisterGroupVoucherForms();
}
