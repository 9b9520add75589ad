#include "checkout/checkout_compute.h"

#include <exception>

#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/web/control.h"
#include "platform/web/user_error.h"
#include "session/balance_texts.h"
#include "session/bill_figures.h"
#include "session/main_module.h"
#include "session/settings.h"
#include "session/telephone_charges.h"

using db::Currency;

namespace {

std::string withCount(std::string text, int n) {
    if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, std::to_string(n));
    return text;
}

TStayRow stayRowOf(const TCheckOutRow& r) {
    TStayRow s;
    s.Rate_type = r.Rate_type;
    s.Rate = r.Rate;
    s.Freq = r.Freq;
    s.Rate_Extra_Day = r.Rate_Extra_Day;
    s.Rate_Decreased_Day = r.Rate_Decreased_Day;
    s.Date_in = r.Date_in;
    s.Time_in = r.Time_in;
    s.Date_out = r.Date_out;
    s.Time_out = r.Time_out;
    s.Row_id = r.Row_id;
    s.Calc_First_Day = r.Calc_First_Day;
    s.Calc_First_Day_Amount = r.Calc_First_Day_Amount;
    s.Calc_last_Day = r.Calc_last_Day;
    s.Calc_Last_Day_Amount = r.Calc_Last_Day_Amount;
    // A check-out ends the row where it is; only a change of room moves it.
    s.RoomChanged = false;
    return s;
}

}  // namespace

Currency StayWindowServices(TUniMainModule& m, int hotelId, const TCheckOutRow& r) {
    const int di = r.Date_in, ti = r.Time_in, dout = r.Date_out, tout = r.Time_out;
    return VarAsCurrSafe(
        m.Conn.DSum("Bills_c", "Cost * Qty",
                    "(Hotel_ID = ?) And (Bill_Id = ?) And ("
                    "((Service_date < ?) And (Service_date > ?)) Or "
                    "((? = ?) And (Service_date = ?) And (Service_time >= ?) And (Service_time <= ?)) Or "
                    "((? <> ?) And (((Service_date = ?) And (Service_time >= ?)) Or "
                    "((Service_date = ?) And (Service_time <= ?)))))",
                    {hotelId, r.Bill_id, dout, di, di, dout, di, ti, tout, di, dout, di, ti, dout, tout}));
}

std::string CheckOutDuesLabel(bool payBack, bool arabic) {
    if (payBack) return arabic ? "المرتجع :" : "Pay-back :";
    return arabic ? "المستحق :" : "Dues :";
}

std::string CheckOutDaysText(int daysDiff, bool arabic) {
    if (daysDiff > 0) return withCount(arabic ? "خروج متأخر بـ @ أيام" : "Stayed @ more days", daysDiff);
    if (daysDiff < 0) return withCount(arabic ? "خروج مبكر بـ @ أيام" : "Early Leave by @ days", -daysDiff);
    return {};
}

int CheckOutRemarkOf(int daysDiff) {
    // LRemarks: 2 "Late check-out", 4 "Incomplete stay".
    if (daysDiff > 0) return 2;
    if (daysDiff < 0) return 4;
    return 0;
}

Currency CheckOutDiscount(std::string_view text) {
    const std::string t = Trim(text);
    if (t.empty()) return {};
    // Read as every amount box reads what is typed, the digits of an Arabic keyboard included.
    Currency c;
    if (web::input::parseAmount(web::input::westernDigits(t), c) == web::input::Amount::Ok) return c;
    throw web::UserError("'" + t + "' is not a valid discount amount.", "'" + t + "' ليس مبلغ خصم صحيحاً.");
}

TCheckOutTotals CalcCheckOutTotals(TUniMainModule& m, const TCheckOutRow& row, std::string_view discountText) {
    TCheckOutTotals t;
    const int hotel = m.CurrentHotelID;
    const bool arabic = m.IsRTL;
    // Before any reading: a discount that is no number stops the whole computation.
    t.Discount = CheckOutDiscount(discountText);

    const Currency windowServices = StayWindowServices(m, hotel, row);
    t.RowServices = windowServices;
    if (m.SetupData.LinkToTelvarin) {
        const int userId = m.CurrentUserID();
        const int calls = GetCallsCount(m, hotel, row.Row_id, row.Bill_id, userId);
        t.RowServices += GetPhoneCost(m, hotel, row.Row_id, row.Bill_id, calls, userId);
    }

    // A closed bill (the notices run after the stay is closed) keeps the percents it was closed with.
    try {
        t.Percents = LoadBillTaxPercents(m, hotel, row.Bill_id);
    } catch (const std::exception& e) {
        m.KeepError("CalcCheckOutTotals", e.what());
        t.Percents = SessionTaxPercents(m);
    }
    TStayRow stay = stayRowOf(row);
    stay.LastDayPaid = IsOverLapDayPaid(m, hotel, row.Row_id, row.Bill_id, row.Date_out, row.Time_out).LastDayPaid();
    const TStayCost booked = CalcBillsbCost(m, t.Percents, stay);
    t.DaysCount = booked.DaysCount;
    t.DaysDiff = booked.ExtraDays;
    // Once checked out the row is priced by the days it was used, as every later recalculation of
    // the bill prices it; the day difference stays that of the booking.
    ChargeUsedDays(DaySettingsOf(m.SetupData), stay);
    t.RowRent = CalcBillsbCost(m, t.Percents, stay).Cost;

    t.Credits = VarAsCurrSafe(m.Conn.DLookup("Bills_a", "Credits", "(Hotel_ID = ?) And (Bill_id = ?) And (Deleted = 0)",
                                             {hotel, row.Bill_id}));
    // As the bill's recalculation at the check-out does: a discount typed here takes the place of the
    // bill's own, and without one the bill's own still comes off.
    if (t.Discount.isZero())
        t.Discount = VarAsCurrSafe(
            m.Conn.DLookup("Bills_a", "Special_disc", "(Hotel_ID = ?) And (Bill_id = ?)", {hotel, row.Bill_id}));

    // The bill's other rows (the rooms left by a change of room) and the services outside this row's
    // stay are charged by the recalculated bill as well: counted here, the dues shown are the dues asked.
    t.RentTotal =
        t.RowRent + VarAsCurrSafe(m.Conn.DSum("Bills_b", "Cost", "(Hotel_ID = ?) And (Bill_id = ?) And (Row_id <> ?)",
                                              {hotel, row.Bill_id, row.Row_id}));
    t.ServicesTotal =
        t.RowServices - windowServices +
        VarAsCurrSafe(m.Conn.DSum("Bills_c", "Cost * Qty", "(Hotel_ID = ?) And (Bill_Id = ?)", {hotel, row.Bill_id}));
    const TBillFigures f = ComputeBillFigures(t.RentTotal, t.Discount, t.ServicesTotal, t.Credits, t.Percents,
                                              TotalRoundingOf(m.SetupData));
    t.NetTotal = f.Base;
    t.VatAmount = f.VAT;
    t.TourismFee = f.VAT2;
    t.MunicipalityFee = f.Balady;
    t.GrandTotal = f.Total;

    const Currency dues = t.GrandTotal - t.Credits;
    t.PayBack = dues < Currency();
    t.Dues = dues.abs();
    t.DuesLabel = CheckOutDuesLabel(t.PayBack, arabic);
    t.DaysIncText = CheckOutDaysText(t.DaysDiff, arabic);
    t.Remark_id = CheckOutRemarkOf(t.DaysDiff);
    t.CustBalanceText = CustomerBalanceText(m, 0, 0, row.Cust_id);
    return t;
}
