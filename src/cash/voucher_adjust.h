#pragma once

// The adjustment voucher (TVoucherAdjust, screen "Voucher_Adjust"): settles the balance of a bill (BillId
// above 0) or of a reservation's advance (BillId is minus its Trans_id) without moving money; voucher
// type 2 with either Debits (the hotel holds more than the cost) or Credits (the guest still owes),
// never both. It changes the bill's Credits and books the customer ledger; no cash book.

#include <functional>

#include "cash/voucher_form.h"

// The adjustment voucher's screen key: its rights also govern whatever writes adjustment vouchers
// in bulk.
inline constexpr const char* kVoucherAdjustScreen = "Voucher_Adjust";

class TVoucherAdjust : public TVoucherForm {
public:
    TVoucherAdjust();

    web::NumberEdit& xDebits = PPay.add<web::NumberEdit>("xDebits");

    // The balance to settle: for a bill Credits - Total_cost, for a reservation the net credit of its
    // live vouchers; above 0 the guest holds credit.
    db::Currency Balance() const;
    // Opens the row as LoadVoucher does, with both amounts bound and, for a reservation, locked.
    void LoadAdjust();

protected:
    // Either amount column: the voucher's side is the one that holds its amount.
    const char* AmountField() const override { return ""; }
    void NewRecordDefaults() override;
    // No limit; the amounts must be one positive and the other 0.
    void CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) override;
    void AfterSave(const TVouchers& v) override;
    web::UserError InvalidDateText() const override { return web::UserError(Fx.GetStrE(6), Fx.GetStrA(6)); }
    bool HasRight(const char* action) const override;
};

// Checks "Open" on "Voucher_Adjust" (a refusal does nothing); BillId 0 is refused with "Invoice number
// must be specified.". Otherwise shows the voucher VoucherId (0: a new one) of the bill or reservation
// modally; a save prints its receipt. OnClosed hears the form close, saved or not.
void OpenVoucherAdjust(int VoucherId, db::Currency BillId, std::function<void(int result)> OnClosed = {});
