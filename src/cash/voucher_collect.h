#pragma once

// The collection voucher (TVoucherCollect, screen "Voucher_Collect"): a guest's payment against a
// bill (BillId above 0) or a reservation (BillId is minus its Trans_id), voucher type 0 in the
// cashier's normal book. It proposes what is still due, refuses more than that, raises the bill's
// Credits or marks the reservation's first voucher, and books the customer and cash ledgers.

#include <functional>

#include "cash/voucher_form.h"

class TVoucherCollect : public TVoucherForm {
public:
    TVoucherCollect();

    // What is still due: for a bill Total_cost - Credits, for a reservation its stored advance.
    db::Currency Dues() const;

protected:
    void NewRecordDefaults() override;
    void CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) override;
    void CancelledNew() override;
    web::UserError RefusalText() const override;
    bool HasRight(const char* action) const override;
};

// Checks "Open" on "Voucher_Collect" (a refusal is shown and, with OnResult, answered with
// [0, 3, 0, 0, 0]); BillId 0 is refused with "Invoice number must be specified.". Otherwise shows
// the voucher VoucherId (0: a new one) of the bill modally; Callback gets mrOk after a save and
// mrCancel otherwise. A settlement (new vouchers only) proposes and limits its amount and joins
// the save.
void OpenVoucherCollect(std::function<void(int result)> Callback, int VoucherId, db::Currency BillId,
                        TVoucherResultMethod OnResult, std::optional<TVoucherSettlement> Settlement = {});
