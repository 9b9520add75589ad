/*
 * Counts the business days a stay row is charged for and turns them into a cost and three taxes.
 * One helper does the counting for both the days-only result and the priced one, so the two start
 * from the same figures. The functions that take the session gather settings, percents or bill
 * rows, hand them to the pure functions, and turn exceptions into recorded errors with default
 * results. Whether another row already charges the last day is an input of the count: a caller has
 * to put the overlap answer into the row before pricing it.
 */
#include "session/stay_cost.h"

#include <cmath>
#include <exception>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "session/bill_figures.h"
#include "session/main_module.h"

namespace {

// The day count of a date; a Hijri date counts through its Gregorian twin.
long long dayNumber(int date) {
    if (IsHijriDate(date)) date = SwitchCalendarDate(date);
    // The floor drops any part of a day, so two day numbers subtract to whole days.
    return static_cast<long long>(std::floor(IntToDate(date)));
}

int daysBetween(int from, int to) {
    return static_cast<int>(dayNumber(to) - dayNumber(from));
}

// The days of a row with its contract length, before any cost rule.
struct TDaysAndContract {
    int DaysCount = 0;
    // In days, not in periods of the rate type.
    int Contract = 0;
    bool HasContract = true;
};

// Takes raw counts from the business-day bounds, corrects them for the kind of business day, and
// settles rows without a contract last, because that step copies the corrected count.
TDaysAndContract countDays(const TDaySettings& day, const TStayRow& row) {
    TDaysAndContract d;
    const TDayBounds in = RentDayBounds(day, row.Date_in, row.Time_in);
    const TDayBounds out = RentDayBounds(day, row.Date_out, row.Time_out);
    const int end = RentEndDate(day, row.Rate_type, row.Freq, row.Date_in, row.Time_in);
    // Both ends are charged, hence the + 1: a row whose first and last business day are the same
    // counts 1. The contract below has no + 1, as its end date is not itself a contracted day.
    d.DaysCount = daysBetween(in.FirstDate, out.LastDate) + 1;
    // The range test relies on rtDay and rtYear being the lowest and highest rate types with a
    // contracted end.
    d.HasContract = row.Rate_type >= rtDay && row.Rate_type <= rtYear;
    d.Contract = d.HasContract ? daysBetween(in.FirstDate, end) : 0;

    switch (in.Kind) {
        case 0:
            // A row closed by a change of room gives up its last day, except when it ends exactly
            // at DayEnd.
            if (row.Time_out != day.DayEnd && row.RoomChanged) --d.DaysCount;
            break;
        case 1:
            // A later row that began in the gap between two business days starts on a day the
            // row before it has already charged.
            if (in.Place == 0 && row.Row_id > 1) {
                // Above 1 both counts drop together, so the days beyond the contract stay the
                // same. A count of 1 is not lowered to 0.
                if (d.DaysCount > 1) --d.DaysCount;
                --d.Contract;
            }
            if (out.Place == 0 && row.RoomChanged) --d.DaysCount;
            break;
        case 2:
            if (out.Place == 2 && row.RoomChanged) --d.DaysCount;
            // A stay begun and ended inside one overlap window still used a day, unless another
            // row charges it.
            if (in.Place == 1 && d.DaysCount == 0 && !row.RoomChanged && !row.LastDayPaid) d.DaysCount = 1;
            break;
        default: break;
    }
    // A rate type without a contracted end is charged as contracted.
    if (!d.HasContract) d.Contract = d.DaysCount;
    return d;
}

}  // namespace

db::Currency PercentOf(db::Currency percent, db::Currency amount) {
    // percent and amount are in 1/10000; percent × amount / 100 in 1/10000 is their product over
    // 10^6, rounded once with ties to even.
    const __int128 product = static_cast<__int128>(percent.units()) * amount.units();
    // 15 percent is 150000 units and 100.0000 is 1000000 units; their product over 10^6 is 150000
    // units, that is 15.0000.
    constexpr __int128 divisor = 1000000;
    __int128 q = product / divisor;
    const __int128 r = product % divisor;
    const __int128 twice = 2 * (r < 0 ? -r : r);
    // Division truncates toward zero, so q may be 0 for a negative product and the direction has
    // to come from the product. Ties: 1.5 units become 2, and 4.5 units stay 4.
    if (twice > divisor || (twice == divisor && q % 2 != 0)) q += product < 0 ? -1 : 1;
    return db::Currency::fromUnits(static_cast<std::int64_t>(q));
}

TStayDays StayRowDays(const TDaySettings& day, const TStayRow& row) {
    const TDaysAndContract d = countDays(day, row);
    return {d.DaysCount, d.DaysCount - d.Contract};
}

// Prices the contracted periods at Rate, then corrects by the days beyond or short of the contract
// and by the fixed amounts for the first and last day. The taxes come last because they are
// figured on the finished cost.
TStayCost StayRowCost(const TDaySettings& day, const TTaxPercents& taxes, const TStayRow& row) {
    TStayCost c;
    const TDaysAndContract d = countDays(day, row);
    c.DaysCount = d.DaysCount;
    int extra = d.DaysCount - d.Contract;
    c.AddedTaxPerc = taxes.Taxpercentage;
    c.AddedTaxPerc2 = taxes.Taxpercentage2;
    c.TaxBaladyPerc = taxes.TaxbaladyPercent;

    const bool first = row.Calc_First_Day, last = row.Calc_last_Day;
    // Days charged a fixed amount instead of their share of the rate.
    const int fixedDays = (first ? 0 : 1) + (last ? 0 : 1);
    int freq = row.Freq;
    db::Currency fixedAmounts;
    if (!first) fixedAmounts += row.Calc_First_Day_Amount;
    if (!last) fixedAmounts += row.Calc_Last_Day_Amount;

    if (extra > 0) {
        if (fixedDays == 0) {
            c.Cost = row.Rate * freq + row.Rate_Extra_Day * extra;
        } else {
            // A day with a fixed amount is not charged again as an extra day: 2 extra days with
            // one fixed day leave 1 at Rate_Extra_Day.
            extra -= fixedDays;
            if (row.Rate_Extra_Day < db::Currency()) {
                extra = 0;
                --freq;
            }
            c.Cost = row.Rate * freq + row.Rate_Extra_Day * extra + fixedAmounts;
        }
    } else if (extra < 0) {
        if (fixedDays == 0) {
            // extra is negative here, so the product lowers the cost: 2 days short takes off twice
            // Rate_Decreased_Day.
            c.Cost = row.Rate * freq + row.Rate_Decreased_Day * extra;
        } else {
            extra += fixedDays;
            if (row.Rate_Extra_Day > db::Currency()) {
                extra = 0;
                --freq;
            }
            c.Cost = row.Rate * freq + row.Rate_Decreased_Day * extra + fixedAmounts;
        }
    } else {
        freq -= fixedDays;
        // Freq 1 with both days fixed would give -1; at 0 the cost is just the two fixed amounts.
        if (freq < 0) freq = 0;
        c.Cost = row.Rate * freq + fixedAmounts;
    }
    // May differ from what StayRowDays gives for the same row: 2 extra days with one fixed day are
    // 1 here and 2 there.
    c.ExtraDays = extra;

    // Each tax is taken on the cost alone, never on another tax, and is rounded by itself.
    c.AddedTaxAmount = PercentOf(c.AddedTaxPerc, c.Cost);
    c.AddedTaxAmount2 = PercentOf(c.AddedTaxPerc2, c.Cost);
    c.TaxBaladyAmount = PercentOf(c.TaxBaladyPerc, c.Cost);
    return c;
}

TOverlapDayPaid OverlapDayPaidAmong(const TDaySettings& day, int rowId, int dateOut, int timeOut,
                                    std::span<const TStayMoments> billRows) {
    TOverlapDayPaid r;
    const TDayBounds b = RentDayBounds(day, dateOut, timeOut);
    // Outside the overlap window both flags stay false and no row is looked at.
    if (b.Kind != 2 || b.Place != 1) return r;
    r.InOverlapWindow = true;
    for (const TStayMoments& other : billRows) {
        if (other.Row_id == rowId) continue;
        const TDayBounds in = RentDayBounds(day, other.Date_in, other.Time_in);
        const TDayBounds out = RentDayBounds(day, other.Date_out, other.Time_out);
        // The other row must end on the same business day and must not end before its own first
        // day; a row with such a reversed span does not count as charging the day.
        if (b.LastDate == out.LastDate && daysBetween(in.FirstDate, out.LastDate) >= 0) {
            r.PaidByOtherRow = true;
            break;
        }
    }
    return r;
}

TTaxPercents SessionTaxPercents(const TUniMainModule& m) {
    return {m.SetupData.Taxpercentage, m.SetupData.Taxpercentage2, m.SetupData.TaxbaladyPercent};
}

TStayCost CalcBillsbCost(TUniMainModule& m, int HotelId, db::Currency BillId, const TStayRow& row) {
    try {
        // The percents are read inside this try, so a failed read reaches the catch below. The
        // overload handles its own pricing failures.
        return CalcBillsbCost(m, LoadBillTaxPercents(m, HotelId, BillId), row);
    } catch (const std::exception& e) {
        // A caller that writes what it priced (a group's discount shared by cost) must be able to
        // tell a zero cost from a failed read.
        m.KeepError("CalcBillsbCost", e.what());
        return {};
    }
}

// Takes the day settings from the session on each call, so a change in them applies to the next
// price. A failure is written to the log and gives an all-zero result.
TStayCost CalcBillsbCost(TUniMainModule& m, const TTaxPercents& taxes, const TStayRow& row) {
    try {
        return StayRowCost(DaySettingsOf(m.SetupData), taxes, row);
    } catch (const std::exception& e) {
        WriteAppLog(m.FilesPath, std::string("CalcBillsbCost:") + e.what());
        return {};
    }
}

TStayDays GetDaysCounts(TUniMainModule& m, int /*HotelId*/, const TStayRow& row) {
    try {
        return StayRowDays(DaySettingsOf(m.SetupData), row);
    } catch (const std::exception& e) {
        WriteAppLog(m.FilesPath, std::string("GetDaysCounts:") + e.what());
        return {};
    }
}

TOverlapDayPaid IsOverLapDayPaid(TUniMainModule& m, int HotelId, int RowId, db::Currency BillId, int DateOut,
                                 int TimeOut) {
    TOverlapDayPaid r;
    try {
        const TDaySettings day = DaySettingsOf(m.SetupData);
        const TDayBounds b = RentDayBounds(day, DateOut, TimeOut);
        // The same window test as in OverlapDayPaidAmong, made first so that a moment outside the
        // window costs no query.
        if (b.Kind != 2 || b.Place != 1) return r;
        // Set before the connection is used, so a missing connection or a failed query still
        // reports the window.
        r.InOverlapWindow = true;
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return r;
        db::Recordset rs = conn->query(
            "Select Row_id, Date_in, Time_in, Date_out, Time_out From Bills_b Where Hotel_Id = ? And Bill_id = ? "
            "And Row_id <> ?",
            {HotelId, BillId, RowId});
        std::vector<TStayMoments> rows;
        for (rs.first(); !rs.eof(); rs.next())
            rows.push_back({FieldAsIntSafe(rs, "Row_id"), FieldAsIntSafe(rs, "Date_in"), FieldAsIntSafe(rs, "Time_in"),
                            FieldAsIntSafe(rs, "Date_out"), FieldAsIntSafe(rs, "Time_out")});
        // Replaces both flags at once, and only after every row has been read; an exception before
        // this leaves PaidByOtherRow false.
        r = OverlapDayPaidAmong(day, RowId, DateOut, TimeOut, rows);
    } catch (const std::exception& e) {
        m.KeepError("IsOverLapDayPaid", e.what());
    }
    return r;
}
