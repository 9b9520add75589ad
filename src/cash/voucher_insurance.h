#pragma once

// The insurance vouchers of the cashier's insurance book, both against a bill only:
// - TVoucherInsurCollect (screen "Voucher_Insur_Collect"): a guest's deposit, voucher type 5, the
//   amount in Credits; it proposes the damages charged beyond the deposit held, has no limit and
//   raises the bill's InsuranceCredits.
// - TVoucherInsurOutlay (screen "Voucher_Insur_Outlay"): the deposit paid back, voucher type 6, the
//   amount in Debits; it proposes and limits to the deposit not charged (InsuranceCredits -
//   InsuranceDebits) and lowers the bill's InsuranceCredits.
// Neither books the customer or cash ledgers nor refreshes a tile; InsuranceDebits (the damages) is
// only read. Both print their receipt after every save, also when the caller hears the result.

#include <functional>

#include "cash/voucher_form.h"

inline constexpr TVoucherKind kInsurCollectVoucher{5, "Voucher_Insur_Collect", "InsuranceCredits", false, false, false};
inline constexpr TVoucherKind kInsurOutlayVoucher{6, "Voucher_Insur_Outlay", "InsuranceCredits", false, false, false};

// What an insurance voucher hands its caller after a save: the bill's new InsuranceCredits.
using TInsuranceResultMethod = std::function<void(const db::Variant& insuranceCredits)>;

class TVoucherInsurance : public TVoucherForm {
public:
    explicit TVoucherInsurance(const TVoucherKind& kind);

    TInsuranceResultMethod OnInsurResult;

    // InsuranceCredits - InsuranceDebits of the bill as stored: the deposit not charged.
    db::Currency InsuranceHeld() const;

protected:
    void RefreshInfo() override;
    void AfterSave(const TVouchers& v) override;
    // Only whole amounts: the amount box of these forms takes no fraction.
    void CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) override;
};

class TVoucherInsurCollect : public TVoucherInsurance {
public:
    TVoucherInsurCollect();

protected:
    void NewRecordDefaults() override;
    web::UserError InvalidDateText() const override { return web::UserError(Fx.GetStrE(3), Fx.GetStrA(3)); }
    bool HasRight(const char* action) const override;
};

class TVoucherInsurOutlay : public TVoucherInsurance {
public:
    TVoucherInsurOutlay();

protected:
    const char* AmountField() const override { return "Debits"; }
    void NewRecordDefaults() override;
    void CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) override;
    web::UserError InvalidDateText() const override { return web::UserError(Fx.GetStrE(9), Fx.GetStrA(9)); }
    bool HasRight(const char* action) const override;
};

// Checks "Open" on "Voucher_Insur_Collect" (refused: nothing happens, nothing is shown); a
// reservation (BillId below 0) does nothing; BillId 0 is refused with "Invoice number must be
// specified.". Otherwise shows the voucher VoucherId (0: a new one) of the bill modally.
void OpenVoucherInsurCollect(int VoucherId, db::Currency BillId, TInsuranceResultMethod OnResult);
// As OpenVoucherInsurCollect on "Voucher_Insur_Outlay"; a new refund of a bill that holds no
// insurance credits is refused with "Sorry, This customer has no insurance credits.".
void OpenVoucherInsurOutlay(int VoucherId, db::Currency BillId, TInsuranceResultMethod OnResult);
