#pragma once

// The expense outlay voucher (TVoucherExpenceOutlay, screen "Voucher_Collect"): money paid out of the
// cashier's box for an expense charged to a guest's bill (BillId above 0) or to a reservation (BillId is
// minus its Trans_id). It is an outlay voucher (type 1, the amount in Debits, the same limit, ledgers and
// bill) that also names its expense type: an item of the hotel's pick list 11, kept in ExpenseType by its
// Item_id, whose name becomes the voucher's Remarks. Its receipt is PrintRep465.

#include "cash/voucher_outlay.h"

// Pays out of the normal book like an outlay; its journal lines carry its own screen.
inline constexpr TVoucherKind kExpenseVoucher{1, "Voucher_Collect", "Credits", true, true, true};

class TVoucherExpenceOutlay : public TVoucherOutlay {
public:
    TVoucherExpenceOutlay();

    web::LookupCombo& xExpenseType = PPay.add<web::LookupCombo>("xExpenseType");

    // Opens the row as LoadVoucher does, with the hotel's expense types in their box.
    void LoadExpense();

protected:
    void NewRecordDefaults() override;
    // Refuses a voucher without a known expense type and names it in Remarks, then the outlay's limit.
    void CheckLimit(const TVouchers& v, const std::optional<TVouchers>& stored) override;
    void PrintReceipt(int voucherId, bool design) const override;
    web::UserError RefusalText() const override;
    bool HasRight(const char* action) const override;
};

// Checks "Open" on "Voucher_Collect" (a refusal is shown and nothing opens); BillId 0 is refused with
// "Invoice number must be specified.", and a number that is not an expense voucher of the hotel with
// "The voucher was not found.". Otherwise shows the voucher VoucherId (0: a new one) modally. After a
// save OnResult gets the result, or without one the receipt is printed.
void OpenVoucherExpenceOutlay(int VoucherId, TVoucherResultMethod OnResult, db::Currency BillId);

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterVoucherExpenseForms();
