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

    t.RowServices = StayWindowServices(m, hotel, row);

    TStayRow stay = stayRowOf(row);
    stay.LastDayPaid = IsOverLapDayPaid(m, hotel, row.Row_id, row.Bill_id, row.Date_out, row.Time_out).LastDayPaid();
    const TStayCost booked = CalcBillsbCost(m, TTaxPercents{}, stay);
    t.DaysCount = booked.DaysCount;
    t.DaysDiff = booked.ExtraDays;

    // The close's own figures, worked out without writing: the row checked out at the moment, its pending
    // calls booked, the discount typed here in place of the bill's (without one the bill's own comes off).
    // A closed bill (the notices run after the stay is closed) shows what it was closed with.
    TBillClosingLook look;
    if (!t.Discount.isZero()) look.Discount = t.Discount;
    look.RowId = row.Row_id;
    look.DateOut = row.Date_out;
    look.TimeOut = row.Time_out;
    look.Row = stay;
    TBillClosingFigures closing;
    try {
        closing = BillFiguresWithPendingCalls(m, hotel, row.Bill_id, row.Row_id, look);
    } catch (const std::exception& e) {
        m.KeepError("CalcCheckOutTotals", e.what());
    }
    t.RowServices += closing.UnbilledServices;
    const TBillFigures& f = closing.Bill;
    t.Percents = f.Percents;
    t.RowRent = closing.RowCost;
    t.Credits = VarAsCurrSafe(m.Conn.DLookup("Bills_a", "Credits", "(Hotel_ID = ?) And (Bill_id = ?) And (Deleted = 0)",
                                             {hotel, row.Bill_id}));
    t.Discount = f.DiscTyped;
    t.DiscountMost = f.DiscMost;
    t.RentTotal = f.StayCost;
    t.ServicesTotal = f.Services;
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
