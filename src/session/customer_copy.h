#pragma once

// Customers belong to one hotel of a company database, each hotel numbering its own. A reservation
// of one hotel that books units of another needs the guest in that other hotel too.

#include "platform/db/currency.h"

class TUniMainModule;

// Finds the source hotel's customer in the target hotel by the exact stored name or, when there is
// none of that name, copies the customer's row there under the target hotel's next Cust_id, with
// Debits and Credits 0. TargetCustId is the guest's id in the target hotel; 0 when the source name
// is blank or the source customer is missing. A failure is kept in LastErrorMsg and logged as
// "CopyCustomer:"; TargetCustId keeps what it held then (the id meant for a failed copy).
void CopyCustomer(TUniMainModule& m, int SourceHotelId, int TargetHotelId, db::Currency CustId,
                  db::Currency& TargetCustId);
