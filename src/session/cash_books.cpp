/*
 * Sums the Vouchers table into cash, check, card and insurance balances, tests whether a changed
 * voucher would leave cash below zero, and cancels vouchers. A table of rules drives the balances:
 * an op picks its rule, CashBalanceQuery turns it into SQL, and readSums runs that for the public
 * balance calls and for validation alike. Validation starts from the balance of the earlier day
 * touched and carries it forward over the later days. The two delete functions validate first,
 * then open a transaction, flag the voucher and adjust what was booked from it, with the commit as
 * the last step.
 */
#include "session/cash_books.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>

#include "session/ledgers.h"
#include "session/main_module.h"

namespace {

using Op = TCashBalanceOp;
using P = TCashPeriod;
using U = TCashUserRule;

// Type 2 is missing from the cash, check and card lists, and DeleteVoucher likewise treats it as
// moving no cash. The two places have to agree.
constexpr int kCashTypes[] = {0, 1, 3, 4};
constexpr int kCheckTypes[] = {0, 1, 3, 4, 9};
constexpr int kCardTypes[] = {0, 1, 3, 4, 10};
// Shares no type with the three lists above, so a voucher never counts in both an ordinary and an
// insurance balance.
constexpr int kInsuranceTypes[] = {5, 6, 7, 8};

// Each row gives the op, the name used for errors, the Pay_method, the voucher types, the period
// and the user rule. One filters by user even when UserId is 0, Switch filters only above 0, and
// All ignores the user. With UserId 0, CheckAmount therefore asks for User_id = 0, while
// CashAmount sums every user. Rows must stand in the order of the enum, because CashBalanceRule
// uses the op as an index.
constexpr TCashBalanceRule kRules[] = {
    {Op::CashAmount, "CashAmount", 0, kCashTypes, P::Until, U::Switch},
    {Op::UntilDayCashAmount, "UntilDayCashAmount", 0, kCashTypes, P::Until, U::Switch},
    {Op::PreviousCashAmount, "PreviousCashAmount", 0, kCashTypes, P::Previous, U::All},
    {Op::PreviousCashAmountUser, "PreviousCashAmountUser", 0, kCashTypes, P::Previous, U::One},
    {Op::CurrentCashAmount, "CurrentCashAmount", 0, kCashTypes, P::Current, U::All},
    {Op::CurrentCashAmountUser, "CurrentCashAmountUser", 0, kCashTypes, P::Current, U::One},
    {Op::PreviousCheckAmount, "PreviousCheckAmount", 1, kCheckTypes, P::Previous, U::All},
    {Op::PreviousCheckAmountUser, "PreviousCheckAmountUser", 1, kCheckTypes, P::Previous, U::One},
    {Op::CheckAmount, "CheckAmount", 1, kCheckTypes, P::Until, U::One},
    {Op::CurrentCheckAmount, "CurrentCheckAmount", 1, kCheckTypes, P::Current, U::All},
    {Op::CurrentCheckAmountUser, "CurrentCheckAmountUser", 1, kCheckTypes, P::Current, U::One},
    {Op::PreviousCreditCardAmount, "PreviousCreditCardAmount", 2, kCardTypes, P::Previous, U::All},
    {Op::PreviousCreditCardAmountUser, "PreviousCreditCardAmountUser", 2, kCardTypes, P::Previous, U::One},
    {Op::CreditCardAmount, "CreditCardAmount", 2, kCardTypes, P::Until, U::One},
    {Op::CurrentCreditCardAmount, "CurrentCreditCardAmount", 2, kCardTypes, P::Current, U::All},
    {Op::CurrentCreditCardAmountUser, "CurrentCreditCardAmountUser", 2, kCardTypes, P::Current, U::One},
    {Op::CashInsuranceAmount, "CashInsuranceAmount", 0, kInsuranceTypes, P::Until, U::Switch},
    {Op::UntilDayCashInsuranceAmount, "UntilDayCashInsuranceAmount", 0, kInsuranceTypes, P::Until, U::Switch},
    {Op::PreviousCashInsuranceAmount, "PreviousCashInsuranceAmount", 0, kInsuranceTypes, P::Previous, U::All},
    {Op::PreviousCashInsuranceAmountUser, "PreviousCashInsuranceAmountUser", 0, kInsuranceTypes, P::Previous, U::One},
    {Op::CurrentCashInsuranceAmount, "CurrentCashInsuranceAmount", 0, kInsuranceTypes, P::Current, U::All},
    {Op::CurrentCashInsuranceAmountUser, "CurrentCashInsuranceAmountUser", 0, kInsuranceTypes, P::Current, U::One},
    {Op::PreviousCheckInsuranceAmount, "PreviousCheckInsuranceAmount", 1, kInsuranceTypes, P::Previous, U::All},
    {Op::PreviousCheckInsuranceAmountUser, "PreviousCheckInsuranceAmountUser", 1, kInsuranceTypes, P::Previous, U::One},
    {Op::CurrentCheckInsuranceAmount, "CurrentCheckInsuranceAmount", 1, kInsuranceTypes, P::Current, U::All},
    {Op::CurrentCheckInsuranceAmountUser, "CurrentCheckInsuranceAmountUser", 1, kInsuranceTypes, P::Current, U::One},
    {Op::PreviousCreditCardInsuranceAmount, "PreviousCreditCardInsuranceAmount", 2, kInsuranceTypes, P::Previous,
     U::All},
    {Op::PreviousCreditCardInsuranceAmountUser, "PreviousCreditCardInsuranceAmountUser", 2, kInsuranceTypes,
     P::Previous, U::One},
    {Op::CurrentCreditCardInsuranceAmount, "CurrentCreditCardInsuranceAmount", 2, kInsuranceTypes, P::Current, U::All},
    {Op::CurrentCreditCardInsuranceAmountUser, "CurrentCreditCardInsuranceAmountUser", 2, kInsuranceTypes, P::Current,
     U::One},
};

// Evaluated at compile time: row i must hold the op whose numeric value is i.
constexpr bool rulesFollowTheirOps() {
    for (std::size_t i = 0; i < std::size(kRules); ++i)
        if (static_cast<std::size_t>(kRules[i].Op) != i) return false;
    return true;
}
// A row out of order stops the build instead of giving an op another op's rule. The count is
// needed too, because the loop alone would accept a table whose last rows are missing.
static_assert(std::size(kRules) == 30 && rulesFollowTheirOps());

// " IN (0, 1, 3, 4)" of the program's own type lists.
std::string typeList(std::span<const int> types) {
    // An empty list would give "()", which standard SQL rejects, so a rule needs at least one
    // type.
    std::string s = "(";
    for (std::size_t i = 0; i < types.size(); ++i) s += (i ? ", " : "") + std::to_string(types[i]);
    return s + ")";
}

bool contains(std::span<const int> values, int v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// Credits and debits stay apart because CashBookSums hands out both; the other users subtract
// them.
struct Sums {
    db::Currency credits;
    db::Currency debits;
};

Sums readSums(db::Connection& conn, const TCashBalanceRule& rule, int hotelId, int date, int userId) {
    const db::Statement q = CashBalanceQuery(rule, hotelId, date, userId);
    db::Recordset rs = conn.query(q.sql, q.params);
    // An aggregate without GROUP BY gives one row even when no voucher matches, and COALESCE makes
    // its sums 0, so no vouchers and a zero balance look the same.
    if (rs.empty()) return {};
    // Read by position, so credits must stay the first column of CashBalanceQuery and debits the
    // second. The explicit size_t picks the overload by index, since a bare 0 can also convert to
    // a null pointer.
    return {rs.field(std::size_t{0}).toCurrency(), rs.field(std::size_t{1}).toCurrency()};
}

// --- Validation --------------------------------------------------------------------------------------

struct CashBook {
    // Holds what differs between the ordinary and the insurance book, so that one validate serves
    // both.
    std::string_view name;  // the log line's prefix
    std::span<const int> types;
    // The types that bring cash in; a type in types but not in here takes cash out.
    std::span<const int> moneyIn;
    TCashBalanceOp untilDay;
};

// Must match the side the delete functions read: types 0, 3, 5 and 7 carry their amount in
// credits, types 1, 4, 6 and 8 in debits.
constexpr int kCashMoneyIn[] = {0, 3};
constexpr int kInsuranceMoneyIn[] = {5, 7};
constexpr CashBook kNormalBook{"ValidateCashLedger", kCashTypes, kCashMoneyIn, Op::UntilDayCashAmount};
constexpr CashBook kInsuranceBook{"ValidateInsuranceCashLedger", kInsuranceTypes, kInsuranceMoneyIn,
                                  Op::UntilDayCashInsuranceAmount};

// One signed move of cash on one day, positive when the cash of that day rises.
struct DayDelta {
    int date = 0;
    db::Currency amount;
};

// The text of the session's language.
std::string pick(const TUniMainModule& m, std::string_view english, std::string_view arabic) {
    return std::string(m.IsRTL ? arabic : english);
}

// Returns false in every case, so a check can refuse and set its text in one return statement.
// With setMessage off the caller can probe without disturbing LastErrorMsg.
bool refuse(TUniMainModule& m, bool setMessage, std::string_view english, std::string_view arabic) {
    if (setMessage) m.LastErrorMsg = pick(m, english, arabic);
    return false;
}

// A date of 0 means there is no voucher on that side: oldDate 0 is a new voucher, newDate 0 a
// removal, both set an edit. The test is on day totals, so the order of vouchers within a day
// plays no part, and a balance of exactly 0 passes.
bool validate(TUniMainModule& m, const CashBook& book, int hotelId, int userId, int newDate, db::Currency newAmount,
              int oldDate, db::Currency oldAmount, int voucherType, bool setMessage) {
    // A type of the other book is refused without a message.
    if (!contains(book.types, voucherType)) return false;
    if (newDate == 0 && oldDate == 0) return true;
    // An edit that changes neither day nor amount passes without a query, even where the stored
    // cash is already below zero.
    if (newDate != 0 && oldDate != 0 && newDate == oldDate && newAmount == oldAmount) return true;
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;

    // The change as signed moves of the cashier's cash on its days.
    const bool moneyIn = contains(book.moneyIn, voucherType);
    // Taking away a voucher reverses its sign. Moving a collection of 100 from the 5th to the 8th
    // gives -100 on the 5th and +100 on the 8th.
    std::optional<DayDelta> removed, added;
    if (oldDate != 0) removed = DayDelta{oldDate, moneyIn ? -oldAmount : oldAmount};
    if (newDate != 0) added = DayDelta{newDate, moneyIn ? newAmount : -newAmount};
    DayDelta early, late;
    bool hasLate = false;
    if (removed && added) {
        early = removed->date <= added->date ? *removed : *added;
        late = removed->date <= added->date ? *added : *removed;
        hasLate = true;
    } else {
        early = removed ? *removed : *added;
    }

    // The cash up to the earlier day still holds the voucher as it is stored.
    const db::Currency base = [&] {
        // The UntilDay rules include the day itself and use the Switch rule, so a userId above 0
        // tests that cashier's cash and any other value the cash of the whole hotel.
        const Sums s = readSums(*conn, CashBalanceRule(book.untilDay), hotelId, early.date, userId);
        return s.credits - s.debits;
    }();
    db::Currency running = base + early.amount;
    // Tells whether running already contains the later move; without a later move there is nothing
    // to wait for.
    bool lateIn = !hasLate;
    // Both halves of an edit on one day must be in before the test. With 60 in cash, changing a
    // collection from 100 to 80 gives 60 - 100 = -40 halfway but 40 at the end, which is allowed.
    if (hasLate && late.date == early.date) {
        running += late.amount;
        lateIn = true;
    }
    if (running < db::Currency()) return refuse(m, setMessage, kCashBelowZeroE, kCashBelowZeroA);
    const db::Currency change = early.amount + (hasLate ? late.amount : db::Currency());
    // A change that can only raise the cash keeps every later day where it was or above.
    if (lateIn && change >= db::Currency()) return true;

    // One row for each later day that has vouchers. Pay method, types and user filter must match
    // those of the base query, otherwise running would mix two different balances.
    std::string sql =
        "SELECT Voucher_date, SUM(Credits) AS SumCredits, SUM(Debits) AS SumDebits FROM Vouchers WHERE Hotel_id = ? "
        "AND Pay_method = 0 AND Deleted = 0 AND Voucher_type IN " +
        typeList(book.types) + " AND Voucher_date > ?";
    db::Params params{hotelId, early.date};
    if (userId > 0) {
        sql += " AND User_id = ?";
        params.push_back(userId);
    }
    sql += " GROUP BY Voucher_date ORDER BY Voucher_date";
    db::Recordset days = conn->query(sql, params);
    for (days.first(); !days.eof(); days.next()) {
        const int day = static_cast<int>(days.field("Voucher_date").toInt());
        if (!lateIn && day >= late.date) {
            running += late.amount;
            lateIn = true;
        }
        running += days.field("SumCredits").toCurrency() - days.field("SumDebits").toCurrency();
        if (running < db::Currency()) return refuse(m, setMessage, kCashBelowZeroLaterE, kCashBelowZeroLaterA);
        // With both moves in and a net change of zero or more, the remaining days cannot end lower
        // than they are stored, so the walk can stop.
        if (lateIn && change >= db::Currency()) return true;
    }
    // The later day may lie beyond every voucher on record: it still has to keep the cash.
    if (!lateIn && running + late.amount < db::Currency())
        return refuse(m, setMessage, kCashBelowZeroLaterE, kCashBelowZeroLaterA);
    return true;
}

// A check that throws counts as a refusal, so no voucher goes through unverified. The error is
// kept even when setMessage is false.
bool validateSafely(TUniMainModule& m, const CashBook& book, int hotelId, int userId, int newDate,
                    db::Currency newAmount, int oldDate, db::Currency oldAmount, int voucherType, bool setMessage) {
    try {
        return validate(m, book, hotelId, userId, newDate, newAmount, oldDate, oldAmount, voucherType, setMessage);
    } catch (const std::exception& e) {
        m.KeepError(book.name, e.what());
        return false;
    }
}

// --- Cancellation --------------------------------------------------------------------------------------

struct Voucher {
    // A snapshot read before the transaction; the delete functions reverse these stored amounts
    // and do not read them again.
    int type = 0;
    int id = 0;
    int date = 0;
    db::Currency custId;
    // Positive for a bill, negative for a reservation (-12 stands for Trans_id 12), 0 for neither.
    // The sign decides which table is corrected.
    db::Currency billId;
    db::Currency debits;
    db::Currency credits;
    int payMethod = 0;
    bool deleted = false;
    // The user the voucher is booked under. His cash is validated on deletion, not that of the
    // user who cancels.
    int userId = 0;
    bool transfer = false;
};

// Only the first @ is replaced, and a text without one comes back unchanged: "No. @" with 17
// becomes "No. 17".
std::string withNumber(std::string_view text, int voucherId) {
    std::string s(text);
    if (auto at = s.find('@'); at != std::string::npos) s.replace(at, 1, std::to_string(voucherId));
    return s;
}

// The voucher, or nothing with the refusal's text kept: missing or already cancelled (cancelling
// it again would reverse its money a second time).
std::optional<Voucher> readLiveVoucher(TUniMainModule& m, db::Connection& conn, int hotelId, int voucherType,
                                       int voucherId) {
    db::Recordset rs = conn.query(
        "SELECT Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, Pay_method, Deleted, "
        "User_id, Is_Transfer, Is_insTransfer FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ?",
        {hotelId, voucherType, voucherId});
    if (rs.empty()) {
        m.LastErrorMsg = withNumber(pick(m, kVoucherNumberNotFoundE, kVoucherNumberNotFoundA), voucherId);
        return std::nullopt;
    }
    Voucher v;
    v.type = static_cast<int>(rs.field("Voucher_type").toInt());
    v.id = static_cast<int>(rs.field("Voucher_id").toInt());
    v.date = static_cast<int>(rs.field("Voucher_date").toInt());
    v.custId = rs.field("Cust_id").toCurrency();
    v.billId = rs.field("Bill_id").toCurrency();
    v.debits = rs.field("Debits").toCurrency();
    v.credits = rs.field("Credits").toCurrency();
    v.payMethod = static_cast<int>(rs.field("Pay_method").toInt());
    v.deleted = rs.field("Deleted").toBool();
    v.userId = static_cast<int>(rs.field("User_id").toInt());
    // Either flag is enough to make the voucher part of a transfer.
    v.transfer = rs.field("Is_Transfer").toBool() || rs.field("Is_insTransfer").toBool();
    // Tested before the transfer rule, so a cancelled transfer voucher is reported as already
    // cancelled.
    if (v.deleted) {
        m.LastErrorMsg = withNumber(pick(m, kVoucherAlreadyCancelledE, kVoucherAlreadyCancelledA), voucherId);
        return std::nullopt;
    }
    // A transfer's vouchers are cancelled with their transfer; one of them alone would leave the
    // other box holding money that never arrived.
    if (v.transfer) {
        m.LastErrorMsg = pick(m, kTransferVoucherE, kTransferVoucherA);
        return std::nullopt;
    }
    return v;
}

// Sets the refusal text itself when the bill is closed, so callers only have to return false.
bool billIsClosed(TUniMainModule& m, db::Connection& conn, int hotelId, db::Currency billId) {
    const bool closed =
        conn.scalar("SELECT Checked_out FROM Bills_a WHERE Hotel_id = ? AND Bill_id = ?", {hotelId, billId}).toBool();
    if (closed) m.LastErrorMsg = pick(m, kVoucherBillClosedE, kVoucherBillClosedA);
    return closed;
}

// Flags the voucher cancelled unless another session did so first; false then.
bool flagCancelled(TUniMainModule& m, db::Connection& conn, int hotelId, const Voucher& v) {
    // The condition sits in the UPDATE because another session may have cancelled the voucher
    // since it was read. Of two such updates one changes the row and the other gets a count of 0,
    // which keeps the money from being reversed twice. COALESCE lets a row whose flag is NULL be
    // cancelled too.
    const auto changed = conn.exec(
        "UPDATE Vouchers SET Deleted = 1 WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ? AND "
        "COALESCE(Deleted, 0) = 0",
        {hotelId, v.type, v.id});
    if (changed == 0) m.LastErrorMsg = withNumber(pick(m, kVoucherAlreadyCancelledE, kVoucherAlreadyCancelledA), v.id);
    return changed > 0;
}

// What the voucher was booked on holds the net of its live vouchers again: a bill counts the types
// below 5, a reservation (booked on minus its Trans_id) the types 0, 1 and 2 of every deposit still
// standing.
void recomputeCredits(db::Connection& conn, int hotelId, db::Currency billId) {
    // The net is summed afresh instead of adjusted, so the result does not depend on what Credits
    // held before. The voucher must already be flagged in the same transaction, or its amount
    // would still be counted.
    const std::string net =
        "(SELECT COALESCE(SUM(Credits), 0) - COALESCE(SUM(Debits), 0) FROM Vouchers WHERE Hotel_id = ? AND Bill_id = "
        "? AND Deleted = 0 AND ";
    // The parameters serve the inner sum first and the outer Where second. For billId -12 the sum
    // reads vouchers with Bill_id -12, while the reservation is found by Trans_id 12. A billId of
    // 0 changes nothing.
    if (billId > db::Currency())
        conn.exec("UPDATE Bills_a SET Credits = " + net + "Voucher_type < 5) WHERE Hotel_id = ? AND Bill_id = ?",
                  {hotelId, billId, hotelId, billId});
    else if (billId < db::Currency())
        conn.exec("UPDATE Reservations SET Credits = " + net +
                      "Voucher_type IN (0, 1, 2)) WHERE Hotel_id = ? AND Trans_id = ?",
                  {hotelId, billId, hotelId, -billId});
}

}  // namespace

std::span<const TCashBalanceRule> CashBalanceRules() {
    return kRules;
}

// There is no range check, so op must be one of the enum's own values.
const TCashBalanceRule& CashBalanceRule(TCashBalanceOp op) {
    return kRules[static_cast<std::size_t>(op)];
}

db::Statement CashBalanceQuery(const TCashBalanceRule& rule, int HotelId, int Date, int UserId) {
    // For the same types, pay method and user, Previous and Current add up to Until: 500 before
    // the day and 120 on it give 620 up to it.
    const char* period = rule.Period == P::Previous ? "<" : rule.Period == P::Current ? "=" : "<=";
    db::Statement s;
    s.sql = std::string(
                "SELECT COALESCE(SUM(Credits), 0) AS SumCredits, COALESCE(SUM(Debits), 0) AS SumDebits FROM "
                "Vouchers WHERE Hotel_id = ? AND Voucher_date ") +
            period + " ? AND Pay_method = ? AND Deleted = 0 AND Voucher_type IN " + typeList(rule.VoucherTypes);
    s.params = {HotelId, Date, rule.PayMethod};
    // The user is appended last in both the text and the parameters, which keeps the positions in
    // step.
    if (rule.User == U::One || (rule.User == U::Switch && UserId > 0)) {
        s.sql += " AND User_id = ?";
        s.params.push_back(UserId);
    }
    return s;
}

// Zero can mean an empty book, no connection or an error. A caller that has to tell these apart
// should use CashBookSums and its return value.
db::Currency CashBookBalance(TUniMainModule& m, TCashBalanceOp op, int HotelId, int Date, int UserId) {
    const TCashBalanceRule& rule = CashBalanceRule(op);
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return {};
        const Sums s = readSums(*conn, rule, HotelId, Date, UserId);
        return s.credits - s.debits;
    } catch (const std::exception& e) {
        m.KeepError(rule.Name, e.what());
        return {};
    }
}

// The two outputs are assigned only after the query has succeeded; on false they keep what the
// caller had in them.
bool CashBookSums(TUniMainModule& m, TCashBalanceOp op, int HotelId, int Date, int UserId, db::Currency& Credits,
                  db::Currency& Debits) {
    const TCashBalanceRule& rule = CashBalanceRule(op);
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return false;
        const Sums s = readSums(*conn, rule, HotelId, Date, UserId);
        Credits = s.credits;
        Debits = s.debits;
        return true;
    } catch (const std::exception& e) {
        m.KeepError(rule.Name, e.what());
        return false;
    }
}

bool ValidateCashLedger(TUniMainModule& m, int HotelId, int UserId, int NewDate, db::Currency NewAmount, int OldDate,
                        db::Currency OldAmount, int VoucherType, bool SetMessage) {
    return validateSafely(m, kNormalBook, HotelId, UserId, NewDate, NewAmount, OldDate, OldAmount, VoucherType,
                          SetMessage);
}

bool ValidateInsuranceCashLedger(TUniMainModule& m, int HotelId, int UserId, int NewDate, db::Currency NewAmount,
                                 int OldDate, db::Currency OldAmount, int VoucherType, bool SetMessage) {
    return validateSafely(m, kInsuranceBook, HotelId, UserId, NewDate, NewAmount, OldDate, OldAmount, VoucherType,
                          SetMessage);
}

bool DeleteVoucher(TUniMainModule& m, int UserId, int HotelId, int VoucherType, int VoucherId) {
    // Insurance types 5 to 8 belong to DeleteInsuranceVoucher; a type outside 0 to 4 is refused
    // without a message.
    if (VoucherType < 0 || VoucherType >= 5) return false;
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return false;
        const std::optional<Voucher> v = readLiveVoucher(m, *conn, HotelId, VoucherType, VoucherId);
        if (!v) return false;
        // A closed bill holds back only types 0 to 2 booked on a bill. Types 3 and 4, and vouchers
        // of a reservation, pass this test.
        if (v->type <= 2 && v->billId > db::Currency() && billIsClosed(m, *conn, HotelId, v->billId)) return false;
        // Decides both the cash check and the cash ledger entry below, so that a voucher is taken
        // out of the cash ledger only if its cash was checked.
        const bool movesCash = v->type != 2 && v->payMethod == 0;
        if (movesCash) {
            const db::Currency amount = (v->type == 1 || v->type == 4) ? v->debits : v->credits;
            // New date 0 makes this a removal. Take a collection of 100 on a day that ends at 150:
            // 50 remains, and if the next day pays out 70 the cash falls to -20 and the
            // cancellation is refused.
            if (!ValidateCashLedger(m, HotelId, v->userId, 0, {}, v->date, amount, v->type, true)) return false;
        }

        // Opened after the read-only checks. A return or exception before commit leaves the flag,
        // the ledgers and the credits uncommitted together.
        db::Transaction tx(*conn);
        // Comes first among the writes: it settles which session may reverse the money, and
        // recomputeCredits relies on it.
        if (!flagCancelled(m, *conn, HotelId, *v)) return false;
        // The reversal is booked on the voucher's own date with both sides negated: debits 0 and
        // credits 100 go in as 0 and -100. A voucher without a customer skips this step.
        if (v->custId > db::Currency() &&
            !DoUpdateCustLedger(m, UserId, HotelId, v->custId, v->date, -v->debits, -v->credits))
            return false;
        recomputeCredits(*conn, HotelId, v->billId);
        // The cash ledger booked the voucher with its sides swapped (cash comes in on a collection's
        // credit); the cancellation takes back exactly that.
        if (movesCash && !DoUpdateCashLedger(m, UserId, HotelId, v->date, -v->credits, -v->debits)) return false;
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        m.KeepError("DeleteVoucher", e.what());
        return false;
    }
}

bool DeleteInsuranceVoucher(TUniMainModule& m, int HotelId, int VoucherType, int VoucherId) {
    if (VoucherType < 5 || VoucherType > 8) return false;
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return false;
        const std::optional<Voucher> v = readLiveVoucher(m, *conn, HotelId, VoucherType, VoucherId);
        if (!v) return false;
        // Here the closed bill holds back types 5 and 6 only.
        if (v->type <= 6 && v->billId > db::Currency() && billIsClosed(m, *conn, HotelId, v->billId)) return false;
        if (v->payMethod == 0) {
            // Types 5 and 7 brought the money in and carry it in credits, types 6 and 8 in debits.
            // The wrong side would test an amount the voucher did not move.
            const db::Currency amount = (v->type == 5 || v->type == 7) ? v->credits : v->debits;
            if (!ValidateInsuranceCashLedger(m, HotelId, v->userId, 0, {}, v->date, amount, v->type, true))
                return false;
        }

        // The flag alone takes the voucher out of the insurance balances, since those sum rows
        // with Deleted = 0. The deposit on the bill is stored apart and moves by debits minus
        // credits: -200 for a collection of 200, +50 for a refund of 50.
        db::Transaction tx(*conn);
        if (!flagCancelled(m, *conn, HotelId, *v)) return false;
        // A collection raised the deposit held and a refund lowered it: either is given back.
        if (v->billId > db::Currency())
            conn->exec("UPDATE Bills_a SET InsuranceCredits = " + db::Dialect::movedMoney("InsuranceCredits") +
                           " WHERE Hotel_id = ? AND Bill_id = ?",
                       {v->debits - v->credits, HotelId, v->billId});
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        m.KeepError("DeleteInsuranceVoucher", e.what());
        return false;
    }
}
