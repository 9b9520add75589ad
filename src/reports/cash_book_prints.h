#pragma once

// The cashiers' two day books as figures and as prints: the balance of a book for one day and one
// cashier (or all of them), and the day's print of each book: "Cash book" (PrintRep407, screen
// "Rep_407", layout "407") and "Cash Insurance book" (PrintRep442, screen "Rep_442", layout "442").
//
// The normal book lists the voucher types that move the cashier's box (0 collection, 1 outlay,
// 3 deposit, 4 draw, 9 cheque draw, 10 card draw), the insurance book the guests' deposits (5
// insurance collection, 6 insurance refund, 7 insurance deposit, 8 insurance draw). Each figure is
// the sum over the live vouchers (Deleted = 0) of one pay method (0 cash, 1 cheque, 2 card); other pay
// methods (company, no payment...) are listed but counted nowhere. The figures come from the balance
// rules of session/cash_books.h, so the books, the voucher forms' cash checks and the prints cannot
// disagree.
//
// The print's data set "db": the day's live vouchers of the book (oldest first) with the Vouchers
// columns, Voucherdate, VoucherdateH, Checkdate, CheckdateH (texts of the session's date order),
// VoucherTypeNameA, VoucherTypeNameE, Cust_name, PaymentMethodName, Vouchertime and Unit_ID. Its
// variables, besides the header ones of LoadReport: UserName (the cashier, or "All users"), DateName
// (the long date), CashPrevC, ChecksPrevC, CardsPrevC (previous balances, whatever their sign) with
// CashPrevD, ChecksPrevD, CardsPrevD (0), CashC/CashD, ChecksC/ChecksD, CardsC/CardsD (the day's credits
// and debits), CashCurrC/CashCurrD, ChecksCurrC/ChecksCurrD, CardsCurrC/CardsCurrD and CurrC/CurrD (a
// positive current balance in "C", otherwise its negation in "D"), and ShowHijriInReport.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/currency.h"
#include "platform/db/recordset.h"

class TUniMainModule;

enum class TCashBookKind { Normal, Insurance };

// The voucher types a book lists and counts.
std::span<const int> CashBookVoucherTypes(TCashBookKind book);

// One row of the balance panel.
struct TCashBookFigure {
    db::Currency Previous, Credits, Debits;
    db::Currency Current() const { return Previous + Credits - Debits; }
    TCashBookFigure& operator+=(const TCashBookFigure& other);
};

struct TCashBookBalances {
    TCashBookFigure Cash, Checks, Cards;
    TCashBookFigure Total() const;
};

// The book's balances of the hotel on Date for the cashier UserId (0: every cashier). A figure whose
// query fails counts 0 (its error is kept and logged by the balance rules).
TCashBookBalances CashBookBalances(TUniMainModule& m, TCashBookKind book, int HotelId, int Date, int UserId);

// The payment column's text of a pay method: cash, cheque or credit card; empty for the others.
std::string CashBookPaymentName(const db::Variant& payMethod, bool arabic);

// The book's vouchers of the session's hotel dated Date, of the cashier UserId (0: every cashier),
// with the columns of the print's data set (see the top) and User_name, CustNameA and CustNameE. Unit_ID
// is the unit the voucher belongs to: for a bill the stay row current at the voucher's date and time
// (after the stay the last row, before it a later or the first one; of several the lowest Row_id), "0"
// when none fits; for a reservation's voucher (negative Bill_id) the reservation's unit; empty without
// a bill. The book lists deleted vouchers too (liveOnly false), newest number first; the print only
// live ones, oldest first. Nothing when the query failed (the box is shown).
std::optional<db::Recordset> CashBookDayRows(TUniMainModule& m, TCashBookKind book, int Date, int UserId,
                                             bool liveOnly);
// The print's own variables (see the top), in the session's language.
std::vector<std::pair<std::string, db::Variant>> CashBookPrintVariables(TUniMainModule& m, TCashBookKind book, int Date,
                                                                        int UserId);

// The day's print of each book, Date yyyymmdd, UserId 0 for every cashier. Each needs "Open" on its
// own screen; a refusal does nothing.
void PrintRep407(int Date, int UserId);
void PrintRep442(int Date, int UserId);
