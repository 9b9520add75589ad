#include "session/group_dues.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "foundation/safe_readers.h"
#include "platform/db/connection.h"
#include "session/bill_figures.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/stay_cost.h"
#include "session/telephone_charges.h"

using db::Currency;

namespace {

// What the walk keeps of the bill whose rows it is on.
struct TBillTally {
    Currency BillId;
    bool Closed = false;  // checked out
    Currency StoredTotal;
    Currency StoredDisc;
    Currency Discount;  // what its rows took
    Currency Total;     // its rows' totals
};

// After the last row of a bill: its share of the discount stored when asked, and the bill recalculated
// when its stored figures no longer fit. The recalculation moves the guest's ledger by the change of the
// bill's total, in one transaction with the share.
void closeBill(TUniMainModule& m, db::Connection& c, int hotelId, const TBillTally& bill, bool writeDiscount) {
    if (!writeDiscount || bill.Discount == bill.StoredDisc) {
        // A walk that only shows the figures (the group's print, its check-out opening) leaves a
        // checked-out bill as its check-out wrote it.
        if (bill.Total != bill.StoredTotal && !(bill.Closed && !writeDiscount)) ReCalcBill(m, hotelId, bill.BillId);
        return;
    }
    std::optional<db::Transaction> tx;
    if (!c.inTransaction()) tx.emplace(c);
    LockHotelForNumbers(c, hotelId);
    c.exec("Update Bills_a Set Special_disc = ? Where (Hotel_ID = ?) And (Bill_ID = ?)",
           {bill.Discount, hotelId, bill.BillId});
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
            "Select b.*, a.Total_Cost As Bill_Total_Cost, a.Checked_out As Bill_Checked_out From Bills_b b Inner Join "
            "Bills_a a On "
            "(a.Hotel_ID = b.Hotel_ID) And (a.Bill_id = b.Bill_id) Where (b.Hotel_ID = ?) And (b.Main_Bill_id = ?) "
            "Order By b.Main_Bill_id, b.Bill_id, b.Row_id",
            {HotelId, MainBillId});
        const TTotalRounding rounding = TotalRoundingOf(m.SetupData);
        Currency remaining = GroupDiscount;
        std::optional<TBillTally> bill;

        for (rows.first(); !rows.eof(); rows.next()) {
            const Currency billId = FieldAsCurrSafe(rows, "Bill_id");
            const int rowId = FieldAsIntSafe(rows, "Row_id");
            const bool firstOfBill = !bill || bill->BillId != billId;
            if (firstOfBill) {
                if (bill) closeBill(m, *c, HotelId, *bill, WriteDiscount);
                bill = TBillTally{
                    billId, FieldAsBoolSafe(rows, "Bill_Checked_out"), FieldAsCurrSafe(rows, "Bill_Total_Cost"), {}, {},
                    {}};
                bill->StoredDisc = VarAsCurrSafe(
                    m.Conn.DLookup("Bills_A", "Special_disc", "(Hotel_ID = ?) And (Bill_ID = ?)", {HotelId, billId}));
            }
            // A bill's own discount counts once, on its first row.
            const Currency specialDisc = firstOfBill ? bill->StoredDisc : Currency();

            TStayRow row;
            row.Rate_type = FieldAsIntSafe(rows, "Rate_type");
            row.Rate = FieldAsCurrSafe(rows, "Rate");
            row.Freq = FieldAsIntSafe(rows, "Freq");
            row.Rate_Extra_Day = FieldAsCurrSafe(rows, "Rate_Extra_day");
            row.Rate_Decreased_Day = FieldAsCurrSafe(rows, "Rate_Decreased_day");
            row.Date_in = FieldAsIntSafe(rows, "Date_in");
            row.Time_in = FieldAsIntSafe(rows, "Time_in");
            row.Row_id = rowId;
            row.Calc_First_Day = FieldAsBoolSafe(rows, "Calc_First_Day");
            row.Calc_First_Day_Amount = FieldAsCurrSafe(rows, "Calc_First_Day_Amount");
            row.Calc_last_Day = FieldAsBoolSafe(rows, "Calc_last_Day");
            row.Calc_Last_Day_Amount = FieldAsCurrSafe(rows, "Calc_Last_Day_Amount");
            const bool ownEnd = FieldAsBoolSafe(rows, "Checked_out") || (DateOut == 0 && TimeOut == 0);
            row.Date_out = ownEnd ? FieldAsIntSafe(rows, "Date_out") : DateOut;
            row.Time_out = ownEnd ? FieldAsIntSafe(rows, "Time_out") : TimeOut;

            Currency services = StayServices(*c, HotelId, billId, row.Date_in, row.Time_in, row.Date_out, row.Time_out);
            if (m.SetupData.LinkToTelvarin) {
                const int calls = GetCallsCount(m, HotelId, rowId, billId, UserId);
                if (calls > 0) services += GetPhoneCost(m, HotelId, rowId, billId, calls, UserId);
            }

            row.LastDayPaid = IsOverLapDayPaid(m, HotelId, rowId, billId, row.Date_out, row.Time_out).LastDayPaid();
            const TStayCost figures = CalcBillsbCost(m, HotelId, billId, row);
            const Currency cost = figures.Cost;

            Currency discount = specialDisc;
            if (!GroupDiscount.isZero()) {
                if (remaining > Currency()) {
                    discount = std::min(remaining, cost);
                    remaining -= discount;
                } else if (remaining.isZero()) {
                    discount = Currency();
                }
            }

            const Currency net = cost + services - discount;
            const Currency balady = PercentOf(figures.TaxBaladyPerc, cost - discount);
            const Currency vat = PercentOf(figures.AddedTaxPerc, net);
            const Currency vat2 = PercentOf(figures.AddedTaxPerc2, net);
            const Currency total = RoundTotal(rounding, net + balady + vat + vat2);

            const Currency credits = VarAsCurrSafe(m.Conn.DLookup(
                "Bills_a", "Credits", "(Hotel_ID = ?) And (Bill_id = ?) And (Deleted = 0)", {HotelId, billId}));

            bill->Discount += discount;
            bill->Total += total;

            dues.NetBeforeTaxes += net;
            dues.NetBeforeTaxes2 += net;
            dues.TotalAfterTaxes += total;
            dues.BaladyTax += balady;
            dues.BaladyPerc = figures.TaxBaladyPerc;
            dues.VAT += vat;
            dues.VATPerc = figures.AddedTaxPerc;
            dues.VAT2 += vat2;
            dues.VAT2Perc = figures.AddedTaxPerc2;
            // A bill's credits pay for all its rows: counting them on every row (a bill split by a change
            // of room) would ask the group for less than it owes.
            dues.Dues += firstOfBill ? total - credits : total;
            if (firstOfBill) dues.Credits += credits;
            dues.RentCost += cost;
            dues.Services += services;
            dues.Services2 += services;
        }
        if (bill) closeBill(m, *c, HotelId, *bill, WriteDiscount);
    } catch (const std::exception& e) {
        m.KeepError("CalcGroupDues", e.what());
    }
}
