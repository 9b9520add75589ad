#pragma once

// The price of one stay row (one unit for one period of a rent): its charged business days, the
// days beyond or short of the contracted period, the cost by the rates and the first-day and
// last-day rules, and the three taxes on that cost. Every price of a stay comes from here.
//
// The rule itself is a pure function of the row, the hotel's business-day settings and the tax
// percents (StayRowCost); the session operations only gather those and log failures. Nothing
// here writes to the database: callers store the results.

#include <span>

#include "foundation/business_days.h"
#include "platform/db/currency.h"

class TUniMainModule;

// The inputs of one stay row, as the row or the form that edits it holds them.
struct TStayRow {
    int Rate_type = 0;                // 0 day, 1 week, 2 month, 3 year
    db::Currency Rate;                // the price of one period of the rate type
    int Freq = 0;                     // periods contracted
    db::Currency Rate_Extra_Day;      // one day beyond the contract
    db::Currency Rate_Decreased_Day;  // taken off for one contracted day not stayed
    int Date_in = 0, Time_in = 0;
    int Date_out = 0, Time_out = 0;
    int Row_id = 1;  // the row's number in its bill; 1 is the first
    // false: the first (last) day is charged the fixed amount instead of its share of the rate.
    bool Calc_First_Day = true;
    db::Currency Calc_First_Day_Amount;
    bool Calc_last_Day = true;
    db::Currency Calc_Last_Day_Amount;
    bool RoomChanged = false;  // the row is being closed by a change of room
    bool LastDayPaid = false;  // the last day is charged by another row of the bill
};

// The three tax percents a row is priced with.
struct TTaxPercents {
    db::Currency Taxpercentage;     // value-added tax
    db::Currency Taxpercentage2;    // second tax on the same base
    db::Currency TaxbaladyPercent;  // municipality tax
};

// Charged business days and the days beyond (positive) or short of (negative) the contract.
struct TStayDays {
    int DaysCount = 0;
    int ExtraDays = 0;
};

// What the rule gives for a row.
struct TStayCost {
    db::Currency Cost;
    int DaysCount = 0;
    int ExtraDays = 0;  // after the first/last-day adjustment of the cost
    db::Currency AddedTaxAmount, AddedTaxPerc;
    db::Currency AddedTaxAmount2, AddedTaxPerc2;
    db::Currency TaxBaladyAmount, TaxBaladyPerc;
};

// percent × amount / 100 to four decimals, a tie to the even last digit.
db::Currency PercentOf(db::Currency percent, db::Currency amount);

// The days of a stay row (no cost). A rate type outside 0..3 has no contract: ExtraDays is 0.
TStayDays StayRowDays(const TDaySettings& day, const TStayRow& row);
// The cost of a stay row and its taxes.
TStayCost StayRowCost(const TDaySettings& day, const TTaxPercents& taxes, const TStayRow& row);

// One other row of the bill, for the overlap question.
struct TStayMoments {
    int Row_id = 0;
    int Date_in = 0, Time_in = 0;
    int Date_out = 0, Time_out = 0;
};

struct TOverlapDayPaid {
    bool InOverlapWindow = false;  // the moment out lies where one business day ends and the next begins
    bool PaidByOtherRow = false;   // another row of the bill already ends on that business day
    bool LastDayPaid() const { return InOverlapWindow && PaidByOtherRow; }
};

// IsOverLapDayPaid over rows already read: rows with the same Row_id are skipped.
TOverlapDayPaid OverlapDayPaidAmong(const TDaySettings& day, int rowId, int dateOut, int timeOut,
                                    std::span<const TStayMoments> billRows);

// --- Session operations ----------------------------------------------------------------------------

// The tax percents of the session's settings.
TTaxPercents SessionTaxPercents(const TUniMainModule& m);

// The row's cost, priced with the bill's percents (those of its last stay row when the bill is
// checked out, else the session's; the settings are never changed). Bill_id 0 is a row without a
// bill yet. Never raises: a failure logs "CalcBillsbCost:", keeps its message in LastErrorMsg and
// gives a zero cost with the days as far as they were counted. Reads the bill's header (and last
// row) only when BillId is not 0.
TStayCost CalcBillsbCost(TUniMainModule& m, int HotelId, db::Currency BillId, const TStayRow& row);
// The same with the percents given by the caller; reads nothing.
TStayCost CalcBillsbCost(TUniMainModule& m, const TTaxPercents& taxes, const TStayRow& row);

// The two day counts of the row. Never raises: a failure logs "GetDaysCounts:".
TStayDays GetDaysCounts(TUniMainModule& m, int HotelId, const TStayRow& row);

// Whether the moment out lies in the overlap window and another row of the bill already ends on
// the same business day. Reads the bill's other rows only inside the window. A failure keeps the
// message in LastErrorMsg, logs "IsOverLapDayPaid:" and gives the flags as far as they were set.
TOverlapDayPaid IsOverLapDayPaid(TUniMainModule& m, int HotelId, int RowId, db::Currency BillId, int DateOut,
                                 int TimeOut);
