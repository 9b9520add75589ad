#pragma once

// The figures of one check-out: the open stay row priced up to the chosen moment out, the services
// charged inside its stay (with the calls not yet billed), the discount, the three taxes, the
// rounded grand total, the bill's credits and what remains to collect or to pay back, and how many
// days the guest stayed beyond (or short of) the booked periods.
//
// The figures are those the bill will carry once it is recalculated at posting (ReCalcBill): the
// same tax bases, the same rounding and the percents the bill is priced with, so that the operator
// is shown the amount later asked for. The bill's other rows (the rooms left by a change of room) and
// the services outside the open row's stay are charged by that recalculation too, so the totals add
// them to the open row's figures; the credits are the whole bill's. Nothing is written to the database.

#include <string>
#include <string_view>

#include "platform/db/currency.h"
#include "session/stay_cost.h"

class TUniMainModule;

// The open stay row (Bills_b) as the check-out form holds it: the moment out as edited.
struct TCheckOutRow {
    db::Currency Bill_id;
    int Row_id = 1;
    db::Currency Cust_id;
    int Date_in = 0, Time_in = 0;
    int Date_out = 0, Time_out = 0;
    int Rate_type = 0;  // 0 day, 1 week, 2 month, 3 year
    db::Currency Rate;
    int Freq = 0;
    db::Currency Rate_Extra_Day, Rate_Decreased_Day;
    // false: the first (last) day is charged its fixed amount instead of its share of the rate. The
    // defaults are the columns' own; a null column is read as false and 0.
    bool Calc_First_Day = true;
    db::Currency Calc_First_Day_Amount;
    bool Calc_last_Day = true;
    db::Currency Calc_Last_Day_Amount;
};

struct TCheckOutTotals {
    db::Currency RowRent;          // the open row's rent
    db::Currency RowServices;      // the open row's services and the calls not yet billed
    db::Currency RentTotal;        // "Rental cost :": the open row's and the bill's other rows' rent
    db::Currency ServicesTotal;    // "Services :": the open row's and every other service of the bill
    db::Currency Discount;         // the discount box's amount (the bill's own without one typed)
    db::Currency DiscountMost;     // the most the discount box takes (TBillFigures::DiscMost)
    db::Currency NetTotal;         // "Total cost :": rent + services − the discount before its taxes
    TTaxPercents Percents;         // the percents the bill is priced with
    db::Currency VatAmount;        // "Tax :", on the net total
    db::Currency TourismFee;       // "Tourism fee :", the second tax, on the net total
    db::Currency MunicipalityFee;  // "Municipality fee :", on the rent less the discount
    db::Currency GrandTotal;       // net + the three taxes, rounded by the hotel's switches when above 0
    db::Currency Credits;          // Bills_a.Credits of the whole bill
    db::Currency Dues;             // |grand total − credits|
    bool PayBack = false;          // the hotel owes the guest Dues
    std::string DuesLabel;         // "Dues :" or "Pay-back :" in the session's language
    int DaysCount = 0;             // charged days of the actual stay
    int DaysDiff = 0;              // DaysCount − the booked days: positive stayed longer, negative left early
    std::string DaysIncText;       // the stay row's DaysInc text of DaysDiff; empty at 0
    int Remark_id = 0;             // LRemarks: 2 late check-out, 4 incomplete stay, 0 none
    std::string CustBalanceText;   // the guest's ledger balance ("150 Debitor"), empty at 0
};

// The texts of the summary in the session's language.
std::string CheckOutDuesLabel(bool payBack, bool arabic);
std::string CheckOutDaysText(int daysDiff, bool arabic);
// The stay remark a day difference records.
int CheckOutRemarkOf(int daysDiff);

// The amount of the discount box, read as every amount box reads it (web::input::parseAmount, the
// digits of an Arabic keyboard as digits): blank and "0" are no discount. A text that is not a
// number raises web::UserError.
db::Currency CheckOutDiscount(std::string_view text);

// The bill's services dated inside the row's stay, whichever of its rows booked them: strictly
// between the two dates, or on the first day from the time in, or on the last day up to the time
// out (on a one-day stay between the two times, both included).
db::Currency StayWindowServices(TUniMainModule& m, int hotelId, const TCheckOutRow& row);

// Computes the check-out of the row for the session's hotel. Lookups that fail count 0 (and are
// logged by the helpers); only a discount that is not a number raises (web::UserError).
TCheckOutTotals CalcCheckOutTotals(TUniMainModule& m, const TCheckOutRow& row, std::string_view discountText);
