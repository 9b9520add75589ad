#pragma once

// One payment of a customer spread over several bills or reservations (the grouping voucher), the
// list of grouping vouchers and the grouping receipt.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/db/currency.h"

// Told when the dialog has closed: its modal result and the saved GrVoucher_id (-1 when nothing
// was saved).
using TGrVoucherCallback = std::function<void(int result, int GrVoucherId)>;

// Opens the grouping payment over, in this order of precedence: the listed bills of the session's
// hotel (Bills not empty), the reservations of a group reservation (MainTransId), the bills of a
// group rent (MainBillId), the reservations of a chain booking (UniqueTransId), or every bill and
// reservation of the customer with dues (CustId). Refuses "Please choose customer." when neither a
// customer nor bills are given.
void OpenGrVoucherCollect(TGrVoucherCallback Callback, const std::vector<db::Currency>& Bills, std::int64_t CustId,
                          std::int64_t MainBillId, std::int64_t MainTransId, std::int64_t UniqueTransId);

// The list of grouping vouchers ("GrVouchers_List").
void OpenGrVouchersList();

// The grouping receipt ("Rep_402_2"); with Design the layout goes to the designer.
void PrintRep402_2(int GrVoucherId, bool Design);

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterGroupVoucherForms();
