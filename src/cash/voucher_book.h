#pragma once

// What every voucher form of the cashier's books shares: the kinds of voucher and what each one
// moves, the checks of the payment data, and the writer that saves a voucher with all its effects.
//
// A voucher is held as TVouchers: its amount in Credits, De telling that the amount is a debit
// (an outlay) rather than a credit (a collection). The row of Vouchers gets it in the column of
// its side and 0 in the other.
//
// One save is one transaction on the session's connection: the hotel's number lock, the check of
// the cashier's cash book, the row, the reversal of an edited voucher's old effects (after its row
// is written), the bill's column, the reservation's first voucher, the customer ledger and, for
// cash, the hotel's cash ledger. Any failure leaves none of it; the journal line follows the
// commit.

#include <functional>
#include <optional>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "shell/voucher_record.h"

class TUniMainModule;

// What a kind of voucher does besides writing its row.
struct TVoucherKind {
    int VoucherType = 0;
    // The screen of the form, as the tag of its journal lines (the form checks its rights itself).
    const char* JournalTag = "";
    // The Bills_a column that the voucher's credit raises and its debit lowers; "" for none.
    const char* BillColumn = "";
    // Books the customer's ledger.
    bool CustLedger = false;
    // A cash voucher of the normal book: the cashier's cash must stay at or above zero and the
    // hotel's cash ledger is booked.
    bool CashLedger = false;
    // The first voucher of a reservation is stored on the reservation.
    bool MarksReservation = false;
    // A card payment names its card type; money given back on a card needs no card data.
    bool CardNeedsType = true;
};

inline constexpr TVoucherKind kCollectVoucher{0, "Voucher_Collect", "Credits", true, true, true};
inline constexpr TVoucherKind kOutlayVoucher{1, "Voucher_Outlay", "Credits", true, true, true, false};
// Settles a balance without money: the bill and the customer ledger, no cash book.
inline constexpr TVoucherKind kAdjustVoucher{2, "Voucher_Adjust", "Credits", true, false, true};

// Pay methods with their own data.
inline constexpr int kPayCash = 0;
inline constexpr int kPayCheque = 1;
inline constexpr int kPayCard = 2;

// A voucher from the columns of a Vouchers row, each read through `field`. With an amount column
// the amount is that column's and its side follows from it; without one, whichever of Debits and
// Credits holds the amount.
TVouchers VoucherFromFields(const std::function<db::Variant(const char*)>& field, const char* amountField = "");
// A voucher row in memory; nothing when it is not there.
std::optional<TVouchers> ReadVoucher(db::Connection& conn, int hotel, int type, int id);
// The largest number of the hotel and type plus one; call under LockHotelForNumbers.
int NextVoucherNumber(db::Connection& conn, int hotel, int type);
// The row's statements, every value bound.
db::Statement VoucherInsertStatement(const TVouchers& v);
db::Statement VoucherUpdateStatement(const TVouchers& v);

// Refuses (web::UserError) a voucher whose payment data do not fit its pay method: a cheque needs
// its number, maturity date and bank, a card its card type (unless cardNeedsType is off). Other pay
// methods pass.
void CheckPaymentData(const TVouchers& v, bool cardNeedsType = true);

// Refuses (web::UserError) a change of a stored voucher that is half of a transfer: it moves with
// the transfer's row and the other half, which only the transfer's own list changes, all together.
void RefuseTransferHalf(const TVouchers& stored);

// Work that stands or falls with a voucher (the closing of a stay it settles); it runs inside the
// voucher's transaction after the voucher's own effects, and a throw undoes the voucher too.
using TVoucherJoinedWork = std::function<void(db::Connection& conn, const TVouchers& saved)>;

// Writes a new voucher (its number the next of its hotel and kind, left in v) and books its effects,
// on conn inside the caller's transaction, which holds the hotel's number lock (LockHotelForNumbers);
// gives the row's statement for the change journal. For a write of several vouchers at once; it checks
// nothing that SaveVoucher checks. A ledger that refuses raises web::UserError.
db::Statement InsertVoucher(TUniMainModule& m, db::Connection& conn, const TVoucherKind& kind, TVouchers& v);

// Saves the voucher: a new one (Voucher_id 0) gets the next number of its hotel and type, which is
// left in v; an existing one is rewritten and its old effects taken back. Refusals and failures
// raise web::UserError with the reason in both languages, and nothing stays written.
void SaveVoucher(TUniMainModule& m, const TVoucherKind& kind, TVouchers& v, const TVoucherJoinedWork& joined = {});
