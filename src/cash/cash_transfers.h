#pragma once

// Cash transfers between users, of the normal and of the insurance box.
//
// A transfer hands cash from one cashier's box to another's: a row of its book's transfer table, a
// draw voucher in the giver's box and a deposit voucher in the receiver's, both marked Is_Transfer.
// The hotel's cash ledger does not move (the hotel's cash stays where it was). The two books differ
// only in their table, their voucher types and the balance and check of their box, which a
// TCashTransferBook names; everything else is shared.
//
// A save writes the three rows in one transaction under the hotel's number lock, so that two
// cashiers saving at once never share a transfer or voucher number and a failure leaves nothing
// half-moved. The giver's box must hold the amount on the transfer's day and every later one.
// A cancellation flags the three rows Deleted together, and is refused when the receiver's box no
// longer holds what the transfer gave it.

#include <functional>
#include <string>

#include "platform/db/currency.h"
#include "platform/db/variant.h"

class TUniMainModule;

struct TCashTransferBook {
    const char* Table;  // the transfer table
    int DrawType;       // the giver's voucher
    int DepositType;    // the receiver's voucher
    bool Insurance;     // the insurance box (its own balance and check)
    const char* JournalTag;
};

inline constexpr TCashTransferBook kCashTransferBook{"CashTransfer", 4, 3, false, "New_Cash_Transfer"};
inline constexpr TCashTransferBook kCashInsuranceTransferBook{"CashInsuranceTransfer", 8, 7, true,
                                                              "New_Cash_Insurance_Transfer"};

// One transfer as the forms hand it over; Transfer_id and the voucher numbers are filled by the save.
struct TCashTransferRow {
    int Transfer_id = 0;
    int Transfer_date = 0;
    int Transfer_dateH = 0;
    int Transfer_time = 0;
    int User_id = 0;  // who entered it
    int User_ID_From = 0;
    int User_ID_To = 0;
    db::Currency Amount;
    std::string Remarks;
    int Voucher_ID_From = 0;
    int Voucher_ID_To = 0;
};

// The texts of the refusals (English, Arabic), which the forms show too.
inline constexpr const char* kTransferDeletedE = "This record is deleted";
inline constexpr const char* kTransferDeletedA = "هذا السجل ملغي";

// Writes the transfer of the session's hotel with its two vouchers; t gets its numbers. Refusals
// (no giver or receiver, or one not a user of the hotel; the same user twice; an amount not above
// 0; no date; a giver's box that would fall below zero) and failures raise web::UserError in both
// languages, and nothing stays written.
void SaveCashTransfer(TUniMainModule& m, const TCashTransferBook& book, TCashTransferRow& t);

// Cancels the transfer of the session's hotel: it and its two vouchers are flagged Deleted in one
// transaction. Refused (web::UserError) when it is not there or cancelled already, or when the
// receiver's box would fall below zero without the deposit.
void CancelCashTransfer(TUniMainModule& m, const TCashTransferBook& book, int TransferId);

// The cash of a user's box of that book up to and including Date (today's when 0); 0 for no user.
db::Currency TransferBoxCash(TUniMainModule& m, const TCashTransferBook& book, int UserId, int Date);

// What the list hands the new-transfer form: told the new Transfer_id after each save.
using TTransferPostedMethod = std::function<void(const db::Variant& transferId)>;

// Each opener checks "Open" on its screen; a refusal does nothing (the reports show it).
void OpenNewCashTransfer(TTransferPostedMethod OnPosted);
void OpenNewCashInsuranceTransfer(TTransferPostedMethod OnPosted);
void OpenCashTransfer();
void OpenCashInsuranceTransfer();
void OpenRep456();
void OpenRep457();

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterCashTransferForms();
