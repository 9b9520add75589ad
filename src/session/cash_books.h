#pragma once

// The cashiers' cash books: balances over Vouchers, the test that refuses a voucher change which
// would make a cashier's cash negative on some day, and the cancellation of a voucher with all its
// effects.
//
// Two books: the normal book (types 0 collection, 1 outlay, 3 deposit, 4 draw; cheque draws 9 and
// card draws 10 count in the cheque and card balances) and the insurance book for guests' deposits
// (5 insurance collection, 6 insurance outlay, 7 insurance deposit, 8 insurance draw). Type 2
// (adjustment) moves no cash. A balance is the sum of Credits minus the sum of Debits of the live
// vouchers (Deleted = 0) of one hotel and one pay method (0 cash, 1 cheque, 2 credit card) over a set
// of types, for a period relative to a date, and for one cashier (User_id) or all of them.
//
// Every balance comes from one rule of a table (CashBalanceRules) and one query builder; the named
// operations below are that table's entries. A failing balance keeps the error in LastErrorMsg,
// logs "<operation name>:" and gives 0 (the day sums leave their out values alone).

#include <span>
#include <string_view>

#include "platform/db/connection.h"
#include "platform/db/currency.h"

class TUniMainModule;

// --- Balance rules -----------------------------------------------------------------------------------

enum class TCashPeriod {
    Previous,  // Voucher_date < Date
    Current,   // Voucher_date = Date (the day's two sums)
    Until,     // Voucher_date <= Date
};

enum class TCashUserRule {
    All,     // every cashier
    One,     // the cashier UserId
    Switch,  // the cashier UserId when above 0, else every cashier
};

enum class TCashBalanceOp {
    CashAmount,
    UntilDayCashAmount,
    PreviousCashAmount,
    PreviousCashAmountUser,
    CurrentCashAmount,
    CurrentCashAmountUser,
    PreviousCheckAmount,
    PreviousCheckAmountUser,
    CheckAmount,
    CurrentCheckAmount,
    CurrentCheckAmountUser,
    PreviousCreditCardAmount,
    PreviousCreditCardAmountUser,
    CreditCardAmount,
    CurrentCreditCardAmount,
    CurrentCreditCardAmountUser,
    CashInsuranceAmount,
    UntilDayCashInsuranceAmount,
    PreviousCashInsuranceAmount,
    PreviousCashInsuranceAmountUser,
    CurrentCashInsuranceAmount,
    CurrentCashInsuranceAmountUser,
    PreviousCheckInsuranceAmount,
    PreviousCheckInsuranceAmountUser,
    CurrentCheckInsuranceAmount,
    CurrentCheckInsuranceAmountUser,
    PreviousCreditCardInsuranceAmount,
    PreviousCreditCardInsuranceAmountUser,
    CurrentCreditCardInsuranceAmount,
    CurrentCreditCardInsuranceAmountUser,
};

struct TCashBalanceRule {
    TCashBalanceOp Op;
    std::string_view Name;  // the operation's name, also the prefix of its log line
    int PayMethod;
    std::span<const int> VoucherTypes;
    TCashPeriod Period;
    TCashUserRule User;
};

// The 30 rules, in the order of TCashBalanceOp.
std::span<const TCashBalanceRule> CashBalanceRules();
const TCashBalanceRule& CashBalanceRule(TCashBalanceOp op);

// "Select Sum(Credits), Sum(Debits) From Vouchers Where ..." of a rule, with its values bound.
db::Statement CashBalanceQuery(const TCashBalanceRule& rule, int HotelId, int Date, int UserId);

// Credits minus debits under the rule; 0 on failure.
db::Currency CashBookBalance(TUniMainModule& m, TCashBalanceOp op, int HotelId, int Date, int UserId);
// The two sums under the rule; false (and the out values untouched) on failure.
bool CashBookSums(TUniMainModule& m, TCashBalanceOp op, int HotelId, int Date, int UserId, db::Currency& Credits,
                  db::Currency& Debits);

// --- The named balances ------------------------------------------------------------------------------

// Normal book, cash (types 0, 1, 3, 4).
inline db::Currency CashAmount(TUniMainModule& m, int HotelId, int UserId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::CashAmount, HotelId, Date, UserId);
}
inline db::Currency UntilDayCashAmount(TUniMainModule& m, int HotelId, int UserId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::UntilDayCashAmount, HotelId, Date, UserId);
}
inline db::Currency PreviousCashAmount(TUniMainModule& m, int HotelId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCashAmount, HotelId, Date, 0);
}
inline db::Currency PreviousCashAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCashAmountUser, HotelId, Date, UserId);
}
inline bool CurrentCashAmount(TUniMainModule& m, int HotelId, int Date, db::Currency& Credits, db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCashAmount, HotelId, Date, 0, Credits, Debits);
}
inline bool CurrentCashAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId, db::Currency& Credits,
                                  db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCashAmountUser, HotelId, Date, UserId, Credits, Debits);
}

// Normal book, cheques (types 0, 1, 3, 4 and cheque draws 9).
inline db::Currency PreviousCheckAmount(TUniMainModule& m, int HotelId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCheckAmount, HotelId, Date, 0);
}
inline db::Currency PreviousCheckAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCheckAmountUser, HotelId, Date, UserId);
}
inline db::Currency CheckAmount(TUniMainModule& m, int HotelId, int Date, int UserId) {
    return CashBookBalance(m, TCashBalanceOp::CheckAmount, HotelId, Date, UserId);
}
inline bool CurrentCheckAmount(TUniMainModule& m, int HotelId, int Date, db::Currency& Credits, db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCheckAmount, HotelId, Date, 0, Credits, Debits);
}
inline bool CurrentCheckAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId, db::Currency& Credits,
                                   db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCheckAmountUser, HotelId, Date, UserId, Credits, Debits);
}

// Normal book, credit cards (types 0, 1, 3, 4 and card draws 10).
inline db::Currency PreviousCreditCardAmount(TUniMainModule& m, int HotelId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCreditCardAmount, HotelId, Date, 0);
}
inline db::Currency PreviousCreditCardAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCreditCardAmountUser, HotelId, Date, UserId);
}
inline db::Currency CreditCardAmount(TUniMainModule& m, int HotelId, int Date, int UserId) {
    return CashBookBalance(m, TCashBalanceOp::CreditCardAmount, HotelId, Date, UserId);
}
inline bool CurrentCreditCardAmount(TUniMainModule& m, int HotelId, int Date, db::Currency& Credits,
                                    db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCreditCardAmount, HotelId, Date, 0, Credits, Debits);
}
inline bool CurrentCreditCardAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId, db::Currency& Credits,
                                        db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCreditCardAmountUser, HotelId, Date, UserId, Credits, Debits);
}

// Insurance book (types 5, 6, 7, 8), cash.
inline db::Currency CashInsuranceAmount(TUniMainModule& m, int HotelId, int UserId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::CashInsuranceAmount, HotelId, Date, UserId);
}
inline db::Currency UntilDayCashInsuranceAmount(TUniMainModule& m, int HotelId, int UserId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::UntilDayCashInsuranceAmount, HotelId, Date, UserId);
}
inline db::Currency PreviousCashInsuranceAmount(TUniMainModule& m, int HotelId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCashInsuranceAmount, HotelId, Date, 0);
}
inline db::Currency PreviousCashInsuranceAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCashInsuranceAmountUser, HotelId, Date, UserId);
}
inline bool CurrentCashInsuranceAmount(TUniMainModule& m, int HotelId, int Date, db::Currency& Credits,
                                       db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCashInsuranceAmount, HotelId, Date, 0, Credits, Debits);
}
inline bool CurrentCashInsuranceAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId, db::Currency& Credits,
                                           db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCashInsuranceAmountUser, HotelId, Date, UserId, Credits, Debits);
}

// Insurance book, cheques.
inline db::Currency PreviousCheckInsuranceAmount(TUniMainModule& m, int HotelId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCheckInsuranceAmount, HotelId, Date, 0);
}
inline db::Currency PreviousCheckInsuranceAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCheckInsuranceAmountUser, HotelId, Date, UserId);
}
inline bool CurrentCheckInsuranceAmount(TUniMainModule& m, int HotelId, int Date, db::Currency& Credits,
                                        db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCheckInsuranceAmount, HotelId, Date, 0, Credits, Debits);
}
inline bool CurrentCheckInsuranceAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId, db::Currency& Credits,
                                            db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCheckInsuranceAmountUser, HotelId, Date, UserId, Credits, Debits);
}

// Insurance book, credit cards.
inline db::Currency PreviousCreditCardInsuranceAmount(TUniMainModule& m, int HotelId, int Date) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCreditCardInsuranceAmount, HotelId, Date, 0);
}
inline db::Currency PreviousCreditCardInsuranceAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId) {
    return CashBookBalance(m, TCashBalanceOp::PreviousCreditCardInsuranceAmountUser, HotelId, Date, UserId);
}
inline bool CurrentCreditCardInsuranceAmount(TUniMainModule& m, int HotelId, int Date, db::Currency& Credits,
                                             db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCreditCardInsuranceAmount, HotelId, Date, 0, Credits, Debits);
}
inline bool CurrentCreditCardInsuranceAmountUser(TUniMainModule& m, int HotelId, int Date, int UserId,
                                                 db::Currency& Credits, db::Currency& Debits) {
    return CashBookSums(m, TCashBalanceOp::CurrentCreditCardInsuranceAmountUser, HotelId, Date, UserId, Credits,
                        Debits);
}

// --- Validation ----------------------------------------------------------------------------------------

// The refusals, which the calling form shows (English, Arabic).
inline constexpr std::string_view kCashBelowZeroE =
    "This procedure can not be completed. cash ledger will be less than zero";
inline constexpr std::string_view kCashBelowZeroA = "لا يمكن اتمام هذا الاجراء سيصبح رصيد الصندوق اقل من صفر";
inline constexpr std::string_view kCashBelowZeroLaterE =
    "This procedure can not be completed. cash ledger will be less than zero on one of the future days";
inline constexpr std::string_view kCashBelowZeroLaterA =
    "لا يمكن اتمام هذا الاجراء سيصبح رصيد الصندوق اقل من صفر فى أحد الأيام المقبلة";

// True when changing one cash voucher of the normal book (types 0, 1, 3, 4) keeps the cashier's
// cash (pay method 0) at or above zero on every day. A new voucher passes OldDate 0, a cancelled
// one NewDate 0, an edited one both; amounts are positive. UserId 0 or below checks the cash of all
// cashiers. A refusal gives false and, with SetMessage, leaves its text in LastErrorMsg; a failure
// gives false with the error kept and logged ("ValidateCashLedger:").
bool ValidateCashLedger(TUniMainModule& m, int HotelId, int UserId, int NewDate, db::Currency NewAmount, int OldDate,
                        db::Currency OldAmount, int VoucherType, bool SetMessage);
// The same for the insurance book (types 5, 6, 7, 8); "ValidateInsuranceCashLedger:".
bool ValidateInsuranceCashLedger(TUniMainModule& m, int HotelId, int UserId, int NewDate, db::Currency NewAmount,
                                 int OldDate, db::Currency OldAmount, int VoucherType, bool SetMessage);

// --- Cancellation ----------------------------------------------------------------------------------------

// Texts left in LastErrorMsg by a refused cancellation; "@" stands for the voucher number.
inline constexpr std::string_view kVoucherNumberNotFoundE = "Voucher number (@) not found.";
inline constexpr std::string_view kVoucherNumberNotFoundA = "السند رقم (@) غير موجود.";
inline constexpr std::string_view kVoucherBillClosedE =
    "Can't delete the specified voucher because the account is closed.";
inline constexpr std::string_view kVoucherBillClosedA = "لايمكن إلغاء هذا السند لأنه تمت مغادرة الغرفة وإقفال الحساب.";
inline constexpr std::string_view kVoucherAlreadyCancelledE = "Voucher number (@) is already cancelled.";
inline constexpr std::string_view kVoucherAlreadyCancelledA = "السند رقم (@) ملغى من قبل.";
inline constexpr std::string_view kTransferVoucherE = "Cann't edit or delete Transfer Vouchers from this form.";
inline constexpr std::string_view kTransferVoucherA = "لا يمكن تعديل أو حذف سندات التحويل من هذه الشاشة.";

// Cancels a voucher of types 0 to 4: refused when it is missing or already cancelled, when it is
// half of a transfer (the transfer is cancelled as a whole, by its own list), when it
// belongs to a checked-out bill (types 0, 1, 2) or when taking its cash out would make the
// cashier's cash negative. Otherwise, in one transaction: the voucher is flagged Deleted, the
// customer's ledger gets the negated amounts, the bill's or reservation's credits are recomputed from
// its live vouchers, and the hotel's cash ledger gets the negated amounts (cash vouchers other than
// adjustments). UserId names the journal notes' author. False on a refusal (its text in
// LastErrorMsg) or a failure (kept and logged as "DeleteVoucher:"); a failure leaves nothing done.
bool DeleteVoucher(TUniMainModule& m, int UserId, int HotelId, int VoucherType, int VoucherId);
// Cancels a voucher of types 5 to 8 the same way; the insurance book has no monthly ledgers, and
// the bill's InsuranceCredits give back what the voucher moved. "DeleteInsuranceVoucher:".
bool DeleteInsuranceVoucher(TUniMainModule& m, int HotelId, int VoucherType, int VoucherId);
