#include "session/group_dues.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "foundation/safe_readers.h"
#include "platform/db/connection.h"
#include "session/amount_bounds.h"
#include "session/bill_figures.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/telephone_charges.h"

using db::Currency;

namespace {

// One bill of the group as the walk meets it: its stored figures and what its rows bring.
struct TGroupBill {
    Currency BillId;
    bool Closed = false;  // checked out
    Currency StoredTotal;
    Currency StoredDisc;
    Currency Unbilled;  // the calls of its open rows not yet charged
};

// The bill's share of the group's discount (as the bill keeps it) stored when asked, and the bill
// recalculated; or, when its stored figures no longer fit, recalculated. The recalculation moves the
// guest's ledger by the change of the bill's total, in one transaction with the share.
void closeBill(TUniMainModule& m, db::Connection& c, int hotelId, const TGroupBill& bill, Currency discount,
               Currency total, bool writeDiscount) {
    if (!writeDiscount || discount == bill.StoredDisc) {
        // A walk that only shows the figures (the group's print, its check-out opening) leaves a
        // checked-out bill as its check-out wrote it.
        if (total != bill.StoredTotal && !(bill.Closed && !writeDiscount)) ReCalcBill(m, hotelId, bill.BillId);
        return;
    }
    std::optional<db::Transaction> tx;
    if (!c.inTransaction()) tx.emplace(c);
    LockHotelForNumbers(c, hotelId);
    c.exec("Update Bills_a Set Special_disc = ? Where (Hotel_ID = ?) And (Bill_ID = ?)",
           {discount, hotelId, bill.BillId});
    if (!ReCalcBill(m, hotelId, bill.BillId)) throw db::Error(m.LastErrorMsg);
    if (tx) tx->commit();
}

}  // namespace

Currency StayServices(db::Connection& c, int hotelId, Currency billId, int dayIn, int timeIn, int dayOut, int timeOut) {
    return c
        .scalar(
            "Select Sum(Cost * Qty) From Bills_c Where (Hotel_ID = ?) And (Bill_Id = ?) And ("
            "((Service_date < ?) And (Service_date > ?)) Or "
            "((? = ?) And (Service_date = ?) And (Service_time >= ?) And (Service_time <= ?)) Or "
            "((? <> ?) And (((Service_date = ?) And (Service_time >= ?)) Or "
            "((Service_date = ?) And (Service_time <= ?)))))",
            {hotelId, billId, dayOut, dayIn, dayIn, dayOut, dayIn, timeIn, timeOut, dayIn, dayOut, dayIn, timeIn,
             dayOut, timeOut})
        .toCurrency();
}

void CalcGroupDues(TUniMainModule& m, int HotelId, int UserId, Currency MainBillId, Currency GroupDiscount, int DateOut,
                   int TimeOut, bool WriteDiscount, TGroupDues& dues) {
    try {
        db::Connection* c = m.Conn.Connection();
        if (!c) throw db::Error("The session is not connected to its database.");
        db::Recordset rows = c->query(
            "Select b.Bill_id, b.Row_id, b.Checked_out, a.Total_Cost As Bill_Total_Cost, a.Special_disc As "
            "Bill_Special_disc, a.Checked_out As Bill_Checked_out From Bills_b b Inner Join Bills_a a On (a.Hotel_ID "
            "= b.Hotel_ID) And (a.Bill_id = b.Bill_id) Where (b.Hotel_ID = ?) And (b.Main_Bill_id = ?) Order By "
            "b.Main_Bill_id, b.Bill_id, b.Row_id",
            {HotelId, MainBillId});
        std::vector<TGroupBill> bills;
        for (rows.first(); !rows.eof(); rows.next()) {
            const Currency billId = FieldAsCurrSafe(rows, "Bill_id");
            if (bills.empty() || bills.back().BillId != billId)
                bills.push_back({billId,
                                 FieldAsBoolSafe(rows, "Bill_Checked_out"),
                                 FieldAsCurrSafe(rows, "Bill_Total_Cost"),
                                 FieldAsCurrSafe(rows, "Bill_Special_disc"),
                                 {}});
            const int rowId = FieldAsIntSafe(rows, "Row_id");
            if (m.SetupData.LinkToTelvarin && !FieldAsBoolSafe(rows, "Checked_out")) {
                const int calls = GetCallsCount(m, HotelId, rowId, billId, UserId);
                if (calls > 0) bills.back().Unbilled += GetPhoneCost(m, HotelId, rowId, billId, calls, UserId);
            }
        }

        // Each bill as its closing at the moment would leave it: the figures a check-out of the group books.
        // The bills are written once every share is known: a discount the group's rent cannot take is
        // refused before any bill takes a share of it.
        const bool atMoment = DateOut != 0 || TimeOut != 0;
        Currency remaining = GroupDiscount;
        const TAmountBox& box = DiscountBox(HotelPricing(m, *c, HotelId).Bill.IncludesTaxes);
        if (!GroupDiscount.isZero())
            if (auto why = AmountRefusal(box, GroupDiscount)) throw *why;
        struct TShare {
            const TGroupBill* Bill;
            Currency Discount, Total;  // the share as the bill keeps it
        };
        std::vector<TShare> shares;
        Currency rent;
        for (const TGroupBill& bill : bills) {
            TBillClosingLook look;
            if (atMoment) {
                look.DateOut = DateOut;
                look.TimeOut = TimeOut;
            }
            look.UnbilledServices = bill.Unbilled;
            TBillClosingFigures f = BillFiguresAtClosing(m, HotelId, bill.BillId, look);
            const std::vector<Currency> prices = f.RowPrices;
            if (!GroupDiscount.isZero()) {
                // The group's discount goes row by row as far as each row's charge goes.
                Currency discount;
                for (const Currency& price : prices)
                    if (remaining > Currency()) {
                        const Currency take = std::min(remaining, price);
                        discount += take;
                        remaining -= take;
                    }
                if (discount != f.Bill.DiscTyped) {
                    look.Discount = discount;
                    f = BillFiguresAtClosing(m, HotelId, bill.BillId, look);
                }
            }
            const TBillFigures& b = f.Bill;
            dues.NetBeforeTaxes += b.Base;
            dues.NetBeforeTaxes2 += b.Base;
            dues.TotalAfterTaxes += b.Total;
            dues.BaladyTax += b.Balady;
            dues.BaladyPerc = b.Percents.TaxbaladyPercent;
            dues.VAT += b.VAT;
            dues.VATPerc = b.Percents.Taxpercentage;
            dues.VAT2 += b.VAT2;
            dues.VAT2Perc = b.Percents.Taxpercentage2;
            dues.Dues += b.Total - b.Credits;
            dues.Credits += b.Credits;
            dues.RentCost += b.StayCost;
            dues.Discounts += b.DiscBase;
            dues.Services += b.Services;
            dues.Services2 += b.Services;
            for (const Currency& price : prices) rent += price;
            shares.push_back({&bill, b.Disc, atMoment ? bill.StoredTotal : b.Total});
        }
        dues.DiscountMost += rent;
        if (remaining > Currency())
            if (auto why = AmountRefusal(box, GroupDiscount, rent)) throw *why;
        for (const TShare& share : shares)
            closeBill(m, *c, HotelId, *share.Bill, share.Discount, share.Total, WriteDiscount);
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        m.KeepError("CalcGroupDues", e.what());
    }
}
