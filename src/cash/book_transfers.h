#pragma once

// Transfers between the normal and the insurance book: money of one bill moves from the guest's
// paid amount (Bills_a.Credits) to the insurance deposit (Bills_a.InsuranceCredits) or back, in the
// cashier's own boxes. A transfer is one CashTransferBetweenBooks row and two vouchers marked
// Is_insTransfer: out of the source book and into the target book.
//
//   normal to insurance (1 -> 2): outlay (type 1) + insurance collection (type 5); the customer
//     ledger takes a debit and the hotel's cash ledger a credit of the amount.
//   insurance to normal (2 -> 1): insurance outlay (type 6) + collection (type 0); the customer
//     ledger takes a credit and the hotel's cash ledger a debit.
//
// A save and a cancellation are each one transaction on the session's connection, under the
// hotel's number lock: the bill's figures and the cashier's boxes are read again inside it, so
// two sessions can neither draw the same numbers nor both spend the same credit, and a failure
// leaves nothing half-moved.

#include <functional>
#include <string>

#include "platform/db/currency.h"
#include "platform/db/variant.h"

class TUniMainModule;

inline constexpr int kBookNormal = 1;
inline constexpr int kBookInsurance = 2;

inline constexpr const char* kNewBookTransferScreen = "New_Cash_TransferBetweenBooks";
inline constexpr const char* kBookTransfersScreen = "Cash_TransferBetweenBooks";

struct TBookTransfer {
    int Hotel_id = 0;
    int Transfer_id = 0;
    int Transfer_date = 0;
    int Transfer_dateH = 0;
    int Transfer_time = 0;
    db::Currency Cust_id;
    db::Currency Bill_id;
    int User_id = 0;
    int Book_ID_From = kBookNormal;
    int Book_ID_To = kBookInsurance;
    db::Currency Amount;
    int Voucher_ID_From = 0;
    int Voucher_ID_To = 0;
    std::string Remarks;
    bool Deleted = false;
};

// Any source book other than the normal one moves insurance money to the normal book.
inline bool FromNormalBook(int bookFrom) {
    return bookFrom == kBookNormal;
}
// The voucher types of the two sides of a move from that book.
int TransferVoucherTypeFrom(int bookFrom);
int TransferVoucherTypeTo(int bookFrom);

// "Transfer from Normal to Insurance Cash Book." and its mirror, in the language asked; empty for
// a book that is neither.
std::string BookTransferTitle(int bookFrom, bool arabic);

// What a new transfer proposes: to the insurance book the insurance still owed
// (InsuranceDebits - InsuranceCredits), back to the normal book the insurance held beyond what is
// owed; 0 when that is not above 0 or the bill is not there.
db::Currency ProposedTransferAmount(TUniMainModule& m, db::Currency billId, int bookFrom);

// Writes the transfer: its number and both voucher numbers are drawn here and left in t, the
// customer comes from the bill. Refused (web::UserError, both languages) for an amount not above 0,
// a missing date, a bill that is not there or is checked out, an amount beyond what the source
// book of the bill holds (the guest's credit beyond the bill's cost, or the deposit beyond the
// damages), and a box of the cashier that would drop below zero. Nothing stays written on a
// refusal or a failure.
void SaveBookTransfer(TUniMainModule& m, TBookTransfer& t);

// Cancels a transfer of the session's hotel: both vouchers and the row are flagged Deleted, the
// bill's two columns and both ledgers get the move back. Refused when the transfer is not there or
// is cancelled already, when its bill is checked out, and when the cashier's box that gave the
// money back would drop below zero. Gives the unit of the bill's open stay ("" when none).
std::string CancelBookTransfer(TUniMainModule& m, int transferId);

// Told the saved Transfer_id after a successful save.
using TTransferPostedMethod = std::function<void(const db::Variant& transferId)>;

// Checks "Open" on "New_Cash_TransferBetweenBooks" (refused: nothing happens) and shows a new
// transfer of the bill from BookFrom to BookTo; OnPosted may be empty.
void OpenNewCashTransferBetweenBooks(int BookFrom, int BookTo, TTransferPostedMethod OnPosted, db::Currency BillId);
// Checks "Open" on "Cash_TransferBetweenBooks" and shows the day's transfers.
void OpenCashTransferBetweenBooks();

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterBookTransferForms();
