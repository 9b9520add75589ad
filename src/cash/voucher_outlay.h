#pragma once

// The outlay voucher (TVoucherOutlay, screen "Voucher_Outlay"): money paid back to a guest, of a bill
// whose credits exceed its cost (BillId above 0) or of a reservation's advance (BillId is minus its
// Trans_id); voucher type 1 in the cashier's normal book, the amount in Debits. It proposes what the
// guest has paid beyond the cost, refuses more than that, lowers the bill's Credits and books the
// customer and cash ledgers.

#include <functional>

#include "cash/voucher_form.h"

class TVoucherOutlay : public TVoucherForm {
public:
    TVoucherOutlay() : TVoucherOutlay(kOutlayVoucher) {}

    // What may be paid back: for a bill Credits - Total_cost, for a reservation the net credit of its
    // live vouchers.
    db::Currency Refundable() const;

protected:
    // A voucher that pays out as this one does under another screen (the expense outlay).
    explicit TVoucherOutlay(const TVoucherKind& kind);

    const char* AmountField() const override { return "Debits"; }
    void NewRecordDefaults() override;
    void CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) override;
    void CancelledNew() override;
    web::UserError RefusalText() const override;
    std::string ReservationCaption() const override { return Fx.GetItem(6); }
    web::UserError InvalidDateText() const override { return web::UserError(Fx.GetStrE(10), Fx.GetStrA(10)); }
    bool HasRight(const char* action) const override;
};

// Checks "Open" on "Voucher_Outlay" (a refusal is shown; OnResult is not called); BillId 0 is refused
// with "Invoice number must be specified.". Otherwise shows the voucher VoucherId (0: a new one) of the
// bill modally. With OnResult the receipt is left to the caller. A settlement (new vouchers only)
// proposes and limits its amount and joins the save. OnClosed hears the form close, saved or not.
void OpenVoucherOutlay(int VoucherId, db::Currency BillId, TVoucherResultMethod OnResult,
                       std::optional<TVoucherSettlement> Settlement = {},
                       std::function<void(int result)> OnClosed = {});
