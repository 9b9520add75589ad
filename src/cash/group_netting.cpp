/*
 * Settles surpluses against debts inside one group of bills, customer by customer. The dues are
 * read first, the moves are planned in memory, and each move is then written as a debit and a
 * credit voucher. The dues in the result are adjusted alongside, so DuesOf answers for the state
 * after the netting. Nothing here commits: the work belongs to the caller's transaction.
 */
#include "cash/group_netting.h"

#include <algorithm>
#include <map>
#include <string>

#include "cash/voucher_book.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"

using db::Currency;

// Pairs debts and surpluses in list order. For one customer with dues 100, -70, 50, -60, the moves
// are 70 and 30 to the first bill, then 30 to the third, which still owes 20, the same as the sum
// before.
std::vector<TGroupNettingMove> PlanGroupNetting(const std::vector<TGroupBillDues>& bills) {
    std::vector<TGroupNettingMove> moves;
    std::vector<Currency> customers;
    for (const TGroupBillDues& b : bills)
        if (std::find(customers.begin(), customers.end(), b.CustId) == customers.end()) customers.push_back(b.CustId);
    for (const Currency& cust : customers) {
        std::vector<TGroupBillDues> owing, over;
        for (const TGroupBillDues& b : bills) {
            if (b.CustId != cust) continue;
            if (b.Dues > Currency()) owing.push_back(b);
            // Stored as a positive surplus so that it compares directly with a debt. A bill with
            // zero dues enters neither list.
            if (b.Dues < Currency()) over.push_back({b.BillId, b.CustId, Currency() - b.Dues});
        }
        auto o = owing.begin();
        auto s = over.begin();
        while (o != owing.end() && s != over.end()) {
            // The smaller side is used up in each pass, so at least one iterator advances and the
            // loop ends; equal amounts advance both.
            const Currency amount = std::min(o->Dues, s->Dues);
            moves.push_back({cust, s->BillId, o->BillId, amount});
            o->Dues -= amount;
            s->Dues -= amount;
            if (o->Dues.isZero()) ++o;
            if (s->Dues.isZero()) ++s;
        }
    }
    return moves;
}

std::vector<TGroupBillDues> ReadGroupNettingBills(db::Connection& conn, int hotel, Currency mainBillId,
                                                  const std::vector<TGroupClosingBill>& closing) {
    // Keyed by bill number: this gives the bill order of the result and keeps one entry per bill,
    // a closing bill replacing its stored figures.
    std::map<Currency, TGroupBillDues> bills;
    const db::Recordset closed = conn.query(
        "SELECT Bill_id, Cust_id, COALESCE(Total_cost, 0) - COALESCE(Credits, 0) FROM Bills_a "
        "WHERE Hotel_id = ? AND Main_Bill_id = ? AND COALESCE(Checked_out, 0) <> 0",
        {hotel, mainBillId});
    for (std::size_t r = 0; r < closed.recordCount(); ++r) {
        const Currency bill = FieldAsCurrSafe(closed.value(r, 0));
        bills[bill] = {bill, FieldAsCurrSafe(closed.value(r, 1)), FieldAsCurrSafe(closed.value(r, 2))};
    }
    for (const TGroupClosingBill& c : closing) {
        const db::Recordset rs = conn.query(
            "SELECT Cust_id, COALESCE(Credits, 0) FROM Bills_a WHERE Hotel_id = ? AND Bill_id = ?", {hotel, c.BillId});
        // A closing bill without a row is left out, so DuesOf later returns the caller's fallback
        // for it.
        if (rs.empty()) continue;
        // Uses the caller's total, not the stored cost: a total of 300 with 450 paid gives -150, a
        // surplus.
        bills[c.BillId] = {c.BillId, FieldAsCurrSafe(rs.value(0, 0)), c.Total - FieldAsCurrSafe(rs.value(0, 1))};
    }
    std::vector<TGroupBillDues> out;
    for (const auto& [id, b] : bills) out.push_back(b);
    return out;
}

Currency TGroupNetting::DuesOf(Currency bill, Currency otherwise) const {
    for (const TGroupBillDues& b : Bills)
        if (b.BillId == bill) return b.Dues;
    return otherwise;
}

namespace {

// One half of a move: an adjustment of the customer on the bill, a debit on the over-paid one.
TVouchers halfOf(TUniMainModule& m, const TGroupNettingMove& mv, bool debit, int date, int time,
                 const std::string& remarks) {
    TVouchers v;
    v.Hotel_id = m.CurrentHotelID;
    v.Voucher_date = date;
    v.Voucher_dateH = SwitchCalendarDate(date);
    v.Voucher_time = time;
    v.Cust_id = mv.CustId;
    v.Bill_id = debit ? mv.From : mv.To;
    v.De = debit;
    // Both halves hold the same positive amount in this field; the debit argument decides the bill
    // and the direction.
    v.Credits = mv.Amount;
    v.Remarks = remarks;
    v.User_id = m.CurrentUserID();
    v.Is_Transfer = true;
    return v;
}

std::string withNumbers(std::string text, Currency bill, Currency group) {
    return ReplaceText(ReplaceText(text, "@1", bill.toString()), "@2", group.toString());
}

}  // namespace

TGroupNetting NetGroupBills(TUniMainModule& m, db::Connection& conn, Currency mainBillId,
                            const std::vector<TGroupClosingBill>& closing, int date, int time) {
    TGroupNetting n;
    n.Bills = ReadGroupNettingBills(conn, m.CurrentHotelID, mainBillId, closing);
    n.Moves = PlanGroupNetting(n.Bills);
    for (const TGroupNettingMove& mv : n.Moves) {
        // Each half's remark names the other half's bill, so this one, on the over-paid bill,
        // takes mv.To.
        TVouchers from = halfOf(m, mv, true, date, time,
                                withNumbers(PickLangText("Surplus moved to bill @1 of group @2",
                                                         "فائض منقول إلى الفاتورة @1 من المجموعة @2"),
                                            mv.To, mainBillId));
        n.Written.push_back(InsertVoucher(m, conn, kAdjustVoucher, from));
        TVouchers to =
            halfOf(m, mv, false, date, time,
                   withNumbers(PickLangText("Surplus of bill @1 of group @2", "فائض الفاتورة @1 من المجموعة @2"),
                               mv.From, mainBillId));
        n.Written.push_back(InsertVoucher(m, conn, kAdjustVoucher, to));
        // Mirrors the move in memory: with 70 moved, dues of -70 rise to 0 and dues of 100 fall to
        // 30.
        for (TGroupBillDues& b : n.Bills) {
            if (b.BillId == mv.From) b.Dues += mv.Amount;
            if (b.BillId == mv.To) b.Dues -= mv.Amount;
        }
    }
    return n;
}
