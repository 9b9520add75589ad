#pragma once

// The insurance statement of a rent's bill: what became of the guest's insurance deposit (the
// insurance credits held, the damages charged and the insurance vouchers, deposits and refunds),
// beside the rent cost, on layout 445 ("Rep_445"). The check-out prints it after the final invoice
// and the room board's unit menu for a rented unit.
//
// Data sets "db1" (the Bills_a header with the guest's name), "db3" (the damages of a cost type of
// the hotel's pick list 10, with Gross and the cost type's names) and "db4" (the live insurance
// vouchers, types 5 and above, with type and pay method names and Vouchertime). Variables, besides
// the header ones of LoadReport: RentCost (stay rows + services − discount, without taxes) and
// ShowHijriInReport.

#include <cstdint>

// True when the bill's insurance credits plus its damages (Cost × Qty, any cost type) are above 0.
bool HasInsuranceToShow(std::int64_t BillId);

// Prints the statement of the bill of the session's hotel. A refused right and a bill with nothing
// to show print nothing, without a word (the check-out calls it on every closing); a bill that is
// not the hotel's says so.
void PrintRep445(std::int64_t BillId);
