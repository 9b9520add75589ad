#pragma once

// The vouchers list print (PrintRep432, screen "Rep_432", layout "432") and the search condition it
// shares with the vouchers preview.
//
// The preview's criteria travel as values, never as SQL text: VouchersCondition turns them into
// "... = ?" terms over the aliases V (Vouchers) and C (the voucher's customer) with their bound
// values, so a typed name or number never becomes part of a statement.

#include <optional>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/web/dataset.h"

// What the user chose to list; every unset criterion lists everything.
struct TVouchersCriteria {
    int UserId = 0;        // the cashier; 0: every cashier
    bool Deleted = false;  // only the cancelled vouchers, else only the live ones
    std::string Groups;    // group numbers (Bills_a.Main_Bill_id) as typed, separated by commas
    std::string CustName;  // the customer's exact name; empty: any
    std::string BillId;    // a bill number as typed (a reservation's is negative); empty: any
    std::optional<int> VoucherType;
    int DateFrom = 0, DateTo = 0;  // yyyymmdd, 0 for no bound
};

// The terms (joined by " AND ") and their values, for hotel `hotel`. Bill and group numbers that are
// not whole numbers are refused with web::UserError.
db::Statement VouchersCondition(const TVouchersCriteria& criteria, int hotel);

// The vouchers list of the session's hotel under the criteria, newest first (date, time, number),
// with VoucherTypeNameA/E, Cust_name, User_name, the date texts Voucherdate, VoucherdateH, Checkdate,
// CheckdateH in the session's order and Vouchertime; nothing when the query failed (shown already).
std::optional<db::Recordset> VouchersListData(const TVouchersCriteria& criteria);
// The same as a list screen holds it (web::readListRows): the first rows, how many vouchers match and
// the sums of their Credits and Debits, in that order.
std::optional<web::ListRows> VouchersListPage(const TVouchersCriteria& criteria);

// Needs "Open" on "Rep_432" (a refusal is told). Takes the user's print slot before it reads the whole
// list (a busy slot is refused with web::UserError). Prints the list with the variable UserName: the
// name of cashier UserId, or "All users" in the session's language for 0.
void PrintRep432(const TVouchersCriteria& Criteria, int UserId);
