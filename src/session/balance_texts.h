#pragma once

// Balances of a customer, a bill, a group bill and a bill's insurance deposit, for the session's
// hotel (CurrentHotelID), and their texts: the amount followed by "Debitor" when the guest owes the
// hotel, "Creditor" when the hotel owes the guest (Arabic "مدين" and "دائن" in an Arabic session).

#include <string>

#include "platform/db/currency.h"

class TUniMainModule;

// Positive: "<amount> Debitor"; negative: "<absolute amount> Creditor"; zero, or less than half a
// halala: empty. The amount reads as every money figure on a screen ("150.50", "1,200.00").
std::string BalanceText(db::Currency value, bool arabic);

// Year and Month both 0: the customer's balance now (Customers.Debits - Credits); both given: the
// closing balance of that month in Cust_ledger. Only one of them given shows the error box
// "[CustBalance]" and the hint to give both or neither, and gives 0.
db::Currency GetCustomerBalance(TUniMainModule& m, int Year, int Month, db::Currency CustId);
std::string CustomerBalanceText(TUniMainModule& m, int Year, int Month, db::Currency CustId);
// Total_cost - Credits of the bill; empty for bill id 0, which reads nothing.
std::string BillBalanceText(TUniMainModule& m, db::Currency BillId);
// Total_cost - Credits summed over the bills of the group; empty for id 0 and on any failure.
std::string GroupBalanceText(TUniMainModule& m, db::Currency MainBillId);
// InsuranceDebits - InsuranceCredits of the bill; empty for bill id 0.
std::string InsuranceBalanceText(TUniMainModule& m, db::Currency BillId);
