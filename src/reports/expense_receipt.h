#pragma once

// The expense outlay voucher's receipt (TRep465, screen key "Rep_465", layout "465"): the outlay
// receipt's row and variables (the amount in Debits, the outlay advice footers, the stay's unit) for a
// type-1 voucher that names an expense type, one layout for every pay method. Besides the receipt's
// columns the row has ExpenceTypeNameA and ExpenceTypeNameE, the names of its ExpenseType in the
// hotel's pick list 11 (empty when the item is gone; Remarks keeps the name given at the save).

#include "reports/voucher_receipts.h"

// The expense voucher's type (an outlay's) and the pick list of the expense types.
inline constexpr int kExpenseVoucherType = 1;
inline constexpr int kExpenseTypesListId = 11;

class TRep465 : public TVoucherReceiptForm {
public:
    // The designer also needs the print's "Edit" right.
    explicit TRep465(bool design);

protected:
    std::string Layout(int) const override { return "465"; }
    std::optional<db::Recordset> Data(int voucherId) const override;
};

// Prints (Design: offers the layout to the designer) the expense voucher of that number in the
// session's hotel; a missing right does nothing, an outlay without an expense type is not found.
void PrintRep465(int VoucherId, bool Design);
