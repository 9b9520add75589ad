/*
 * Takes a rent from form to storage: a row is read from the data set, filled with rates, taxes and
 * dates, checked, and written as bill and stay, with a second bill and stay when a suite brings an
 * attached unit. The filling functions build on each other, so percents come before the rate, the
 * rate before the extra-day rates, and the cost last. CheckRentRow works before the save and may
 * question the clerk; SaveRent then repeats the availability tests under the hotel's number lock
 * and writes in one transaction, restoring the caller's row on failure. The notice functions read
 * the stored bill, so they need a row that has been saved.
 */
#include "board/rent_save.h"

#include <algorithm>
#include <exception>

#include "board/save_helpers.h"
#include "cash/voucher_book.h"
#include "foundation/business_days.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "integrations/sms_sender.h"
#include "session/amount_bounds.h"
#include "session/availability.h"
#include "session/bill_figures.h"
#include "session/bill_statements.h"
#include "session/change_journal.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "session/stay_cost.h"
#include "session/stay_notices.h"
#include "session/unit_helpers.h"

using db::Currency;

namespace {

using board::billFiguresOf;
using board::connectionOf;
using board::refusal;
using board::replaced;

// Copies what the stay calculation reads. LastDayPaid is left at its default here;
// ComputeNoticeDues sets it afterwards, while RentRowCharge does without it.
TStayRow stayRowOf(const TRentRow& r) {
    TStayRow s;
    s.Rate_type = r.Rate_type;
    s.Rate = r.Rate;
    s.Freq = r.Freq;
    s.Rate_Extra_Day = r.Rate_Extra_day;
    s.Rate_Decreased_Day = r.Rate_Decreased_day;
    s.Date_in = r.Date_in;
    s.Time_in = r.Time_in;
    s.Date_out = r.Date_out;
    s.Time_out = r.Time_out;
    // A row not yet numbered counts as row 1, as in billsbOf, so the cost is worked out for the
    // same row number that is written.
    s.Row_id = r.Row_id > 0 ? r.Row_id : 1;
    s.Calc_First_Day = r.Calc_First_Day;
    s.Calc_First_Day_Amount = r.Calc_First_Day_Amount;
    s.Calc_last_Day = r.Calc_last_Day;
    s.Calc_Last_Day_Amount = r.Calc_Last_Day_Amount;
    return s;
}

// The user is passed apart from the row because the two can differ: a new stay gets the session's
// user, an edited one keeps the user it was written by. UserHotelId is not filled here; the edit
// branch of SaveRent sets it.
TBillsbValues billsbOf(const TRentRow& r, int userId) {
    TBillsbValues v;
    v.HotelId = r.Hotel_id;
    v.UserId = userId;
    v.MainBillId = r.Main_Bill_id;
    v.MainRowId = r.Main_Row_id;
    v.RentedCapacity = r.RentedCapacity;
    v.BillId = r.Bill_id;
    v.CustId = r.Cust_id;
    v.RowId = r.Row_id > 0 ? r.Row_id : 1;
    v.UnitId = r.Unit_id;
    v.DateIn = r.Date_in;
    v.TimeIn = r.Time_in;
    v.DateOut = r.Date_out;
    v.TimeOut = r.Time_out;
    v.Freq = r.Freq;
    v.RateType = r.Rate_type;
    v.Rate = r.Rate;
    v.Cost = r.Cost;
    v.RateExtraDay = r.Rate_Extra_day;
    v.RateDecreasedDay = r.Rate_Decreased_day;
    v.CheckedOut = r.Checked_out;
    v.AddedTaxAmount = r.Added_Tax_amount;
    v.AddedTaxPerc = r.Added_Tax_Perc;
    v.AddedTaxAmount2 = r.Added_Tax_amount2;
    v.AddedTaxPerc2 = r.Added_Tax_Perc2;
    v.TaxBaladyAmount = r.Tax_Balady_amount;
    v.TaxBaladyPerc = r.Tax_Balady_Perc;
    v.EmpHouseUse = r.EmpHouseUse;
    v.hospitalityUse = r.hospitalityUse;
    v.Is_Suite = r.Is_Suite;
    v.Att_Units_Id = r.Att_Units_Id;
    v.Is_AttchedRoom = r.Is_AttchedRoom;
    v.MainSu_Units_Id = r.MainSu_Units_Id;
    v.Att_Bill_id = r.Att_Bill_id;
    v.MainSu_Bill_id = r.MainSu_Bill_id;
    v.Calc_First_Day = r.Calc_First_Day;
    v.Calc_First_Day_Amount = r.Calc_First_Day_Amount;
    v.Calc_last_Day = r.Calc_last_Day;
    v.Calc_Last_Day_Amount = r.Calc_Last_Day_Amount;
    v.SCTH_Capacity = r.SCTH_Capacity;
    v.SCTH_totalAdults = r.SCTH_totalAdults;
    v.SCTH_TotalChildren = r.SCTH_TotalChildren;
    // Summed afresh instead of copied from the row's own total, so 2 adults and 1 child are stored
    // as 3 guests even if the row still holds an older figure.
    v.SCTH_totalGuests = r.SCTH_totalAdults + r.SCTH_TotalChildren;
    v.SCTH_totalRevenue = r.SCTH_totalRevenue;
    return v;
}

// The attached unit's row of a suite: the main row's stay without its price.
TBillsbValues attachedRowOf(const TRentRow& main, int userId, Currency attachedBill) {
    // Starting from a full copy keeps guest, dates, rate type and number of periods equal to the
    // main stay. A field added to billsbOf therefore reaches the attached row too, unless it is
    // cleared below.
    TBillsbValues v = billsbOf(main, userId);
    v.BillId = attachedBill;
    // The attached stay is row 1 of its own bill, whatever number the main row has in the suite's
    // bill.
    v.RowId = 1;
    // Not a unit of the suite's group: the suite stands for it there.
    v.MainBillId = v.MainRowId = Currency();
    v.UnitId = main.Att_Units_Id;
    // With rates, cost and taxes at zero, the suite's price is carried by the main row alone and
    // not charged a second time.
    v.Rate = v.Cost = v.RateExtraDay = v.RateDecreasedDay = Currency();
    v.AddedTaxAmount = v.AddedTaxPerc = v.AddedTaxAmount2 = v.AddedTaxPerc2 = Currency();
    v.TaxBaladyAmount = v.TaxBaladyPerc = Currency();
    v.Calc_First_Day = v.Calc_last_Day = true;
    v.Calc_First_Day_Amount = v.Calc_Last_Day_Amount = Currency();
    // The copy came from a suite row. Left set, this flag and the unit below would make the
    // attached row look like a suite with an attached unit of its own.
    v.Is_Suite = false;
    v.Att_Units_Id.clear();
    v.Is_AttchedRoom = true;
    // The link runs both ways: the main row names this unit and its bill in the Att_ fields, and
    // this row names the main unit and bill in the MainSu_ fields.
    v.MainSu_Units_Id = main.Unit_id;
    v.Att_Bill_id = Currency();
    v.MainSu_Bill_id = main.Bill_id;
    return v;
}

// The @ stands for the unit's number, which conflicts() puts in, so the same words serve the main
// and the attached unit.
const char* kRentsConflictE = "Exist Conflict With the Rents of the Unit (@)";
const char* kRentsConflictA = "يوجد تعارض مع ايجارات الوحدة (@)";

// Result holds one of the ua... codes. RentedPersons is filled by the same call and feeds
// personLimit, so one query answers both questions.
struct TUnitCheck {
    int Result = 0;
    int RentedPersons = 0;
};

// Asks about the row's own dates and times but for the unit given, so the main and the attached
// unit go through the same test. ownBill is the bill the row already has on that unit, zero for a
// new rent.
TUnitCheck unitStatus(TUniMainModule& m, const TRentRow& row, const std::string& unit, Currency ownBill) {
    TUnitCheck c;
    // Needed by the call but not handed on: callers judge reservations by Result alone.
    int reserved = 0;
    c.Result = CheckUnitStatus(m, m.CurrentHotelID, row.Date_in, row.Time_in, row.Date_out, row.Time_out, unit,
                               c.RentedPersons, reserved, ownBill, false);
    return c;
}

// The unit's rents and reservations against the row; a refusal, or nothing to go on.
std::optional<TRentRefusal> conflicts(TUniMainModule& m, const TUnitCheck& c, const std::string& unit,
                                      const TRentCheckInput& in) {
    // A partly rented unit is refused only where the hotel allows a single bill per room.
    // Elsewhere it passes here, and personLimit decides whether there is still room.
    if (c.Result == uaFullByRents || (c.Result == uaPartlyRented && m.SetupData.RoomHasSingleBillCustomer))
        return refusal(replaced(kRentsConflictE, "@", unit), replaced(kRentsConflictA, "@", unit));
    // A check that failed refuses the rent; not knowing is not taken as free.
    if (c.Result == uaCheckFailed)
        return refusal("The unit's availability could not be checked.", "تعذر التحقق من إتاحة الوحدة.");
    // Comes last because it may put a question to the clerk, who is then not asked about a unit
    // that would be refused anyway. The refusal has no words: the clerk has just said no himself,
    // so there is nothing to tell him.
    if (c.Result == uaFullByReservations && !board::reservationConflictAccepted(in.Confirm, unit, m.IsRTL))
        return refusal({}, {});
    return std::nullopt;
}

// Compares the persons wanted plus those already there with the unit's capacity. For capacity 4, 3
// persons present and 2 wanted, 4 < 5 refuses and the message says 1 is left; with 1 wanted, 4 < 4
// is false and the rent passes.
std::optional<TRentRefusal> personLimit(int capacityMax, int wanted, int rentedPersons) {
    // A unit without a stored capacity takes one person, not an unlimited number.
    const int limit = capacityMax > 0 ? capacityMax : 1;
    if (limit < wanted + rentedPersons) {
        const std::string left = std::to_string(limit - rentedPersons);
        return refusal("Max allowed no of person is :" + left, "اقصى عدد للتاجير هو :" + left, "xRentedCapacity");
    }
    return std::nullopt;
}

// Thrown inside the save's transaction; rolls it back and becomes the result's words.
struct TRentSaveFailure {
    // Not derived from std::exception, so SaveRent needs a catch of its own for it; the general
    // handler would not see it.
    std::string English, Arabic;
};

// Ends the save from any depth, including from inside the lambda. The English text must not be
// empty, because SaveRent recognises a failure by it.
[[noreturn]] void fail(std::string english, std::string arabic) {
    throw TRentSaveFailure{std::move(english), std::move(arabic)};
}

// Adds the module's last error in brackets to both languages. It has to be called straight after
// the failed step, before another call can change LastErrorMsg.
[[noreturn]] void failWithLastError(TUniMainModule& m, const char* english, const char* arabic) {
    const std::string why = m.LastErrorMsg.empty() ? std::string() : " (" + m.LastErrorMsg + ")";
    fail(english + why, arabic + why);
}

}  // namespace

// ---- Data set ---------------------------------------------------------------------------------------

TRentRow RentRowFromDataSet(const web::DataSet& ds) {
    // A column the data set lacks reads as 0, false, zero money or empty text instead of raising
    // an error, so data sets with fewer columns can be read too.
    auto has = [&](std::string_view f) { return ds.fieldIndex(f) >= 0; };
    auto i = [&](std::string_view f) { return has(f) ? static_cast<int>(ds.field(f).toInt()) : 0; };
    auto c = [&](std::string_view f) { return has(f) ? ds.field(f).toCurrency() : Currency(); };
    auto b = [&](std::string_view f) { return has(f) && ds.field(f).toBool(); };
    // Text is trimmed and null becomes empty, so unit numbers can be compared without regard to
    // padding.
    auto s = [&](std::string_view f) { return has(f) && !ds.field(f).isNull() ? Trim(ds.field(f).toString()) : ""; };
    TRentRow r;
    r.Hotel_id = i("Hotel_id");
    r.Bill_id = c("Bill_id");
    r.Row_id = i("Row_id");
    r.Cust_id = c("Cust_id");
    r.Unit_id = s("Unit_id");
    r.Date_in = i("Date_in");
    r.Date_inH = i("Date_inH");
    r.Time_in = i("Time_in");
    r.Date_out = i("Date_out");
    r.Date_outH = i("Date_outH");
    r.Time_out = i("Time_out");
    r.Rate_type = i("Rate_type");
    r.Rate = c("Rate");
    r.Freq = i("Freq");
    r.Main_Bill_id = c("Main_Bill_id");
    r.Main_Row_id = c("Main_Row_id");
    r.Cost = c("Cost");
    r.Checked_out = b("Checked_out");
    r.User_id = i("User_id");
    r.User_Hotel_ID = i("User_Hotel_ID");
    r.Rate_Extra_day = c("Rate_Extra_day");
    r.Rate_Decreased_day = c("Rate_Decreased_day");
    r.RentedCapacity = i("RentedCapacity");
    r.Added_Tax_amount = c("Added_Tax_amount");
    r.Added_Tax_Perc = c("Added_Tax_Perc");
    r.Added_Tax_amount2 = c("Added_Tax_amount2");
    r.Added_Tax_Perc2 = c("Added_Tax_Perc2");
    r.Tax_Balady_amount = c("Tax_Balady_amount");
    r.Tax_Balady_Perc = c("Tax_Balady_Perc");
    r.Calc_First_Day = b("Calc_First_Day");
    r.Calc_last_Day = b("Calc_last_Day");
    r.Calc_First_Day_Amount = c("Calc_First_Day_Amount");
    r.Calc_Last_Day_Amount = c("Calc_Last_Day_Amount");
    r.hospitalityUse = b("hospitalityUse");
    r.EmpHouseUse = b("EmpHouseUse");
    r.Is_Suite = b("Is_Suite");
    r.Is_AttchedRoom = b("Is_AttchedRoom");
    r.Att_Units_Id = s("Att_Units_Id");
    r.MainSu_Units_Id = s("MainSu_Units_Id");
    r.Att_Bill_id = c("Att_Bill_id");
    r.MainSu_Bill_id = c("MainSu_Bill_id");
    r.SCTH_Capacity = i("SCTH_Capacity");
    r.SCTH_totalAdults = i("SCTH_totalAdults");
    r.SCTH_TotalChildren = i("SCTH_TotalChildren");
    r.SCTH_totalGuests = i("SCTH_totalGuests");
    r.SCTH_totalRevenue = c("SCTH_totalRevenue");
    return r;
}

// The way back from RentRowFromDataSet. User_Hotel_ID is read there but not written here, so the
// data set keeps its own value.
void RentRowToDataSet(const TRentRow& r, web::DataSet& ds) {
    auto set = [&](std::string_view f, db::Variant v) {
        // Missing columns are skipped, and a field that already holds the value is left alone, so
        // writing back an unchanged row sets nothing.
        if (ds.fieldIndex(f) >= 0 && !(ds.field(f) == v)) ds.setField(f, std::move(v));
    };
    set("Hotel_id", r.Hotel_id);
    set("Bill_id", r.Bill_id);
    set("Row_id", r.Row_id);
    set("Cust_id", r.Cust_id);
    set("Unit_id", r.Unit_id);
    set("Date_in", r.Date_in);
    set("Date_inH", r.Date_inH);
    set("Time_in", r.Time_in);
    set("Date_out", r.Date_out);
    set("Date_outH", r.Date_outH);
    set("Time_out", r.Time_out);
    set("Rate_type", r.Rate_type);
    set("Rate", r.Rate);
    set("Freq", r.Freq);
    set("Main_Bill_id", r.Main_Bill_id);
    set("Main_Row_id", r.Main_Row_id);
    set("Cost", r.Cost);
    set("Checked_out", r.Checked_out);
    set("User_id", r.User_id);
    set("Rate_Extra_day", r.Rate_Extra_day);
    set("Rate_Decreased_day", r.Rate_Decreased_day);
    set("RentedCapacity", r.RentedCapacity);
    set("Added_Tax_amount", r.Added_Tax_amount);
    set("Added_Tax_Perc", r.Added_Tax_Perc);
    set("Added_Tax_amount2", r.Added_Tax_amount2);
    set("Added_Tax_Perc2", r.Added_Tax_Perc2);
    set("Tax_Balady_amount", r.Tax_Balady_amount);
    set("Tax_Balady_Perc", r.Tax_Balady_Perc);
    set("Calc_First_Day", r.Calc_First_Day);
    set("Calc_last_Day", r.Calc_last_Day);
    set("Calc_First_Day_Amount", r.Calc_First_Day_Amount);
    set("Calc_Last_Day_Amount", r.Calc_Last_Day_Amount);
    set("hospitalityUse", r.hospitalityUse);
    set("EmpHouseUse", r.EmpHouseUse);
    set("Is_Suite", r.Is_Suite);
    set("Is_AttchedRoom", r.Is_AttchedRoom);
    set("Att_Units_Id", r.Att_Units_Id);
    set("MainSu_Units_Id", r.MainSu_Units_Id);
    set("Att_Bill_id", r.Att_Bill_id);
    set("MainSu_Bill_id", r.MainSu_Bill_id);
    set("SCTH_Capacity", r.SCTH_Capacity);
    set("SCTH_totalAdults", r.SCTH_totalAdults);
    set("SCTH_TotalChildren", r.SCTH_TotalChildren);
    set("SCTH_totalGuests", r.SCTH_totalGuests);
    set("SCTH_totalRevenue", r.SCTH_totalRevenue);
}

// ---- Filling and typing rules ----------------------------------------------------------------------

TStayPricing RentRowPricing(const TUniMainModule& m, const TRentRow& r) {
    // Joins the row's own percents with the hotel's choice whether room prices include taxes. The
    // price calculations here go through it, so a row is priced by the percents it carries and not
    // by those the setup holds today.
    return {{r.Added_Tax_Perc, r.Added_Tax_Perc2, r.Tax_Balady_Perc}, m.SetupData.RoomCost_include_taxs};
}

// The amounts are the taxes of one period at the row's rate, not of the whole stay. Call it again
// whenever the rate or a percent changes.
void RecalcRentTaxes(const TUniMainModule& m, TRentRow& r) {
    const TChargeTaxes period = PeriodTaxes(RentRowPricing(m, r), r.Rate);
    r.Added_Tax_amount = period.Vat;
    r.Added_Tax_amount2 = period.Vat2;
    r.Tax_Balady_amount = period.Balady;
}

// Reads the percents, rate type, unit and the suite and attached flags, which must be set before.
// It leaves the extra-day rates and the cost as they were; the caller renews them, as NewRentRow
// does.
void ApplyUnitRate(TUniMainModule& m, TRentRow& r) {
    // A staff or hospitality stay is free whatever the unit costs, and the taxes below then follow
    // from a rate of zero.
    if (r.EmpHouseUse || r.hospitalityUse) {
        r.Rate = Currency();
    } else {
        // The unit's price as the hotel types it, kept as the stay's rate.
        r.Rate = StayRate(RentRowPricing(m, r), GetUnitDefaultRate(m, m.CurrentHotelID, 0, r.Rate_type, r.Unit_id,
                                                                   r.Is_Suite, r.Is_AttchedRoom));
    }
    RecalcRentTaxes(m, r);
}

// Both rates start equal: the price of one day derived from the period's rate. They depend on
// Rate_type and Rate, so this comes after ApplyUnitRate and has to be repeated when either
// changes.
void ApplyExtraDayRates(const TUniMainModule& m, TRentRow& r) {
    r.Rate_Extra_day = r.Rate_Decreased_day = StayDayRate(RentRowPricing(m, r), r.Rate_type, r.Rate);
}

void ApplyDateOut(TUniMainModule& m, TRentRow& r) {
    // Without a check-in date there is nothing to count from; the row keeps the check-out it had.
    if (r.Date_in <= 0) return;
    const TDaySettings day = DaySettingsOf(m.SetupData);
    // Two steps: the rate type and number of periods give the stay's end from its beginning, then
    // the hotel's day settings turn that end into a check-out date and time.
    const TCheckOutMoment out = RentCheckOutDateTime(day, RentEndDate(day, r.Rate_type, r.Freq, r.Date_in, r.Time_in));
    r.Date_out = out.Date;
    // Derived from the date just set, so that the two forms of the check-out date name the same
    // day.
    r.Date_outH = SwitchCalendarDate(out.Date);
    r.Time_out = out.Time;
}

// Gives a one-period stay from now for one person. Bill_id and Cust_id stay zero: the bill number
// comes with the save, and CheckRentRow refuses the row until a guest is chosen.
TRentRow NewRentRow(TUniMainModule& m, const std::string& unitId) {
    const TAppSetupDataRec& s = m.SetupData;
    TRentRow r;
    r.Hotel_id = m.CurrentHotelID;
    r.Row_id = 1;
    r.Unit_id = unitId;
    r.Date_in = TodayDateInt();
    r.Time_in = NowTimeInt();
    r.Date_inH = SwitchCalendarDate(r.Date_in);
    // Type 0 is the day rate, the first of the periods listed in CheckRentRow.
    r.Rate_type = 0;
    // The percents have to be in place before ApplyUnitRate, which uses them to turn the unit's
    // price into the stay's rate and to compute the taxes.
    r.Added_Tax_Perc = s.Taxpercentage;
    r.Added_Tax_Perc2 = s.Taxpercentage2;
    r.Tax_Balady_Perc = s.TaxbaladyPercent;
    ApplyUnitRate(m, r);
    // Set before ApplyDateOut, which counts the check-out from it.
    r.Freq = 1;
    r.User_id = m.CurrentUserID();
    ApplyDateOut(m, r);
    r.RentedCapacity = 1;
    ApplyExtraDayRates(m, r);
    // These flags go into the cost through stayRowOf, so they are set before RentRowCost runs.
    r.Calc_First_Day = r.Calc_last_Day = true;
    r.SCTH_Capacity = 1;
    r.Cost = RentRowCost(m, r);
    return r;
}

// The one calculation behind StayAmount and RentRowCost: they take its Total() and its Base, so
// both rest on the same days and rates.
TCharge RentRowCharge(const TUniMainModule& m, const TRentRow& r) {
    return StayRowCharge(DaySettingsOf(m.SetupData), RentRowPricing(m, r), stayRowOf(r));
}

Currency StayAmount(const TUniMainModule& m, const TRentRow& r) {
    return RentRowCharge(m, r).Total();
}

// Only computes. The caller has to put the result into row.Cost, as NewRentRow and SaveRent do.
Currency RentRowCost(TUniMainModule& m, const TRentRow& r) {
    return RentRowCharge(m, r).Base;
}

// ---- Checks -----------------------------------------------------------------------------------------

namespace {

// The rent form's boxes of the stay's rates as it names them: the rate of the rate type's period, and the
// extra day's. Each shows the price the rate stands for.
TAmountBox rentRateBox(int rateType) {
    // Indexed by the rate type, so the order must stay day, week, month, year.
    static constexpr TAmountBox kBoxes[] = {{"Day rate :", "تكلفة اليوم :", false},
                                            {"Week rate :", "تكلفة الأسبوع :", false},
                                            {"Month rate :", "تكلفة الشهر :", false},
                                            {"Year rate :", "تكلفة السنة :", false}};
    // A rate type outside the range gets the day's caption instead of reading beyond the array.
    return rateType >= rtDay && rateType <= rtYear ? kBoxes[rateType] : kBoxes[rtDay];
}
constexpr TAmountBox kRentExtraDayBox{"Extra day charge", "تكلفة اليوم الإضافي", false};
// The percents beside the three taxes, named as their lines are.
constexpr TAmountBox kRentTaxBox{"Tax percent", "نسبة الضريبة"};
constexpr TAmountBox kRentTax2Box{"Tourism fee percent", "نسبة ضريبة السياحة"};
constexpr TAmountBox kRentBaladyBox{"Municipality fee percent", "نسبة اشغال مرافق الايواء"};

}  // namespace

// Returns the first refusal, with the control to put the focus on, or nothing when the row may be
// saved. The order of the tests decides which message the clerk sees. The row is changed on the
// way: an empty person count, percents left at 0 and the tax amounts are filled in, so the caller
// must save this same row.
std::optional<TRentRefusal> CheckRentRow(TUniMainModule& m, TRentRow& row, const TRentCheckInput& in) {
    const TAppSetupDataRec& s = m.SetupData;
    const int hotel = m.CurrentHotelID;
    // Done before the limit tests, so a stay with no count still takes up one place.
    if (row.RentedCapacity == 0) row.RentedCapacity = 1;
    // A number that names no guest of the hotel is no guest: nothing is asked of him, nothing written.
    if (!row.Cust_id.isZero() && !IsHotelCustomer(connectionOf(m), hotel, row.Cust_id))
        return refusal(std::string(kNoSuchGuestEnglish), std::string(kNoSuchGuestArabic), "xCust_id");
    // Stands after the guest test, so a number that is not one of this hotel's guests does not
    // reach it. A zero number does, since the missing guest is refused only further down.
    CheckCustomerScthFields(m, row.Cust_id);
    const int today = TodayDateInt();
    if (row.Date_in > today) return refusal("Future rent is not avalable", "لا يمكن عمل تاجير مستقبلى ", "btnDateIn");
    // The rules on paying before check-in concern new rents; an edit may be saved without a
    // payment.
    if (!in.Edit) {
        if (in.Paid.isZero() && s.CustMustPayBeforeCheckIN)
            return refusal("Payed amount Must be greater than zero", "لايمكن ان يكون المبلغ المسدد  صفر ",
                           "xPayedAmount");
        // Applies only once something is paid: 200 against dues of 300 is refused, 300 passes. A
        // payment of zero is left to the rule above, which has a setting of its own.
        if (in.Paid > Currency() && s.CustMustPayFullBeforeCheckIN && in.Paid != in.BillDues)
            return refusal("Payed amount Must be  same as bill dues ", "يجب ان يكون المبلغ المسدد نفس المبلغ المستحق ",
                           "xPayedAmount");
    }
    // This limit and the next hold for edits as well as for new rents.
    if (in.Paid < Currency())
        return refusal("The paid amount cannot be negative.", "لا يمكن أن يكون المبلغ المسدد سالبا.", "xPayedAmount");
    if (in.Paid > in.BillDues)
        return refusal("Payed amount greater than bill dues ", "المبلغ المسدد اكبر من المستحق ", "xPayedAmount");
    // The stay's prices charge the guest, whatever bounds the unit gives them (a unit without prices, a
    // staff or hospitality stay gives none): none is below nothing.
    const TStayPricing pricing = RentRowPricing(m, row);
    // What is tested is the price the clerk sees in the box, so the stored rate is first turned
    // back into that price by StayPrice.
    for (const auto& [box, rate, focus] : {std::tuple{rentRateBox(row.Rate_type), row.Rate, "xRate"},
                                           std::tuple{kRentExtraDayBox, row.Rate_Extra_day, "xRate_Extra_day"}})
        if (auto why = AmountRefusal(box, StayPrice(pricing, rate)))
            return refusal(why->english(), why->arabic(), focus);
    // Dates are whole numbers, and a value below 1 means that none was set.
    if (row.Date_in < 1) return refusal("Incorrect check-in date.", "تاريخ الدخول غير صحيح.", "btnDateIn");
    if (row.Date_out < 1) return refusal("Incorrect [date out].", "تاريخ الخروج غير صحيح.", "xDate_out");
    // A stay of no periods ends before it begins and costs nothing, while the bill and the board
    // still count its days.
    if (row.Freq < 1) return refusal("Incorrect duration of the stay.", "مدة الإقامة غير صحيحة.", "xFreq");
    // Equal dates pass: a stay may end on the day it begins.
    if (row.Date_out < row.Date_in) return refusal("Incorrect [date out].", "تاريخ الخروج غير صحيح.", "xDate_out");
    // The guest is asked for only now, after the dates and the payment; the lookup below then runs
    // with a number known to belong to the hotel.
    if (row.Cust_id.isZero()) return refusal("Incorrect customet name", "اسم العميل غير صحيح", "btnCust");
    if (MainDLookup(m, "Customers", "Is_blocked", "(Hotel_ID = ?) and Cust_id = ?", {hotel, row.Cust_id}).toBool())
        return refusal("This customer is blocked", "تم اغلاق التعامل مع هذا العميل ", "btnCust");

    // A capacity of 0 is not a refusal in itself: personLimit counts it as 1.
    const int capacityMax = static_cast<int>(
        MainDLookup(m, "Units", "UCapacityMax", "(Units.Hotel_ID = ?) and Unit_ID = ?", {hotel, row.Unit_id}).toInt());
    const TUnitCheck main = unitStatus(m, row, row.Unit_id, row.Bill_id);
    // Conflicts come before the person count, so a unit that is fully rented is named as such and
    // not reported as a lack of places.
    if (auto r = conflicts(m, main, row.Unit_id, in)) return r;
    if (auto r = personLimit(capacityMax, row.RentedCapacity, main.RentedPersons)) return r;
    // The attached unit has to be free for the same dates. It is asked about with its own bill,
    // since its stay is stored under that one.
    if (RentsAttachedUnit(row)) {
        const TUnitCheck attached = unitStatus(m, row, row.Att_Units_Id, row.Att_Bill_id);
        if (auto r = conflicts(m, attached, row.Att_Units_Id, in)) return r;
        // The persons are counted again only if others already live in the attached unit, and
        // against the capacity of the main unit looked up above.
        if (attached.Result == uaPartlyRented)
            if (auto r = personLimit(capacityMax, row.RentedCapacity, attached.RentedPersons)) return r;
    }

    // The unit's price bounds of the rate type.
    static const char* const kPeriods[] = {"day", "week", "month", "annual"};
    // Both stay zero when the rate type is none of the four or the unit has no row, and a zero
    // lower bound leaves the rate untested.
    Currency least, most;
    if (row.Rate_type >= 0 && row.Rate_type <= 3) {
        // A suite has price columns of its own: rate type 2 reads Rate_month and RMax_month for a
        // room, Su_Rate_month and Su_RMax_month for a suite.
        const std::string prefix = row.Is_Suite ? "Su_" : "";
        const std::string period = kPeriods[row.Rate_type];
        // Column names cannot be bound as parameters, so they are put together from the fixed
        // words above; the hotel and the unit are bound.
        db::Recordset u =
            connectionOf(m).query("SELECT " + prefix + "Rate_" + period + " AS Least, " + prefix + "RMax_" + period +
                                      " AS Most FROM Units WHERE Hotel_ID = ? AND Unit_id = ?",
                                  {hotel, row.Unit_id});
        if (!u.empty()) {
            least = FieldAsCurrSafe(u.field("Least"));
            most = FieldAsCurrSafe(u.field("Most"));
        }
    }
    // Free stays and attached units have no least price. Clearing it switches off the whole range
    // test, upper bound included.
    if (row.EmpHouseUse || row.hospitalityUse || row.Is_AttchedRoom) least = Currency();
    if (least > Currency()) {
        // The bounds are the unit's listed prices while the row holds the stay's rate, so the
        // pricing goes along to make the two comparable.
        if (!StayRateWithinBounds(RentRowPricing(m, row), row.Rate, least, most)) {
            // Puts the lower bound at @1 and the upper at @2, so each language can place them
            // where its sentence needs them.
            auto bounds = [&](std::string text) {
                return replaced(replaced(std::move(text), "@1", least.toString(2)), "@2", most.toString(2));
            };
            return refusal(bounds("Stay [rate] out of range. Value must be between @1 and @2."),
                           bounds("تكلفة المدة غير صحيحة ، يجب أن تكون بين @1 و @2."), "xRate");
        }
    }

    // Each percent is one a clerk may type, whatever the page sent.
    for (const auto& [box, percent, focus] : {std::tuple{kRentTaxBox, row.Added_Tax_Perc, "xAdded_Tax_Perc"},
                                              std::tuple{kRentTax2Box, row.Added_Tax_Perc2, "xAdded_Tax_Perc2"},
                                              std::tuple{kRentBaladyBox, row.Tax_Balady_Perc, "xTax_Balady_Perc"}})
        if (auto why = PercentRefusal(box, percent)) return refusal(why->english(), why->arabic(), focus);
    // A percent left at 0 takes the hotel's, and the amounts follow the percents.
    if (row.Added_Tax_Perc.isZero()) row.Added_Tax_Perc = s.Taxpercentage;
    if (row.Added_Tax_Perc2.isZero()) row.Added_Tax_Perc2 = s.Taxpercentage2;
    if (row.Tax_Balady_Perc.isZero()) row.Tax_Balady_Perc = s.TaxbaladyPercent;
    // Must follow the filling of the percents; run earlier, it would compute the amounts from the
    // zeros just replaced.
    RecalcRentTaxes(m, row);
    return std::nullopt;
}

// ---- A suite's attached unit -------------------------------------------------------------------------

bool RentsAttachedUnit(const TRentRow& row) {
    // A unit of "0" means none, just as empty text does. The checks and the writing of new rents
    // both ask here, so they agree on whether a second unit is involved.
    return row.Is_Suite && !IsEmptyText(row.Att_Units_Id) && row.Att_Units_Id != "0";
}

// The figures come by value, so clearing the group and the taxes leaves the main bill's figures
// intact. Guest, dates and the free-stay flags remain as copied. Returns the new bill's number,
// zero if it could not be written.
Currency InsertAttachedBill(TUniMainModule& m, TBillsaValues figures) {
    figures.MainBillId = figures.MainRowId = Currency();
    figures.AddedTaxAmount = figures.AddedTaxPerc = figures.AddedTaxAmount2 = figures.AddedTaxPerc2 = Currency();
    figures.TaxBaladyAmount = figures.TaxBaladyPerc = Currency();
    Currency attached;
    return InsertBillA(m, figures, attached);
}

// Needs a row that already carries both bill numbers, the hotel and the user: the attached stay is
// stored under Att_Bill_id and points back to Bill_id.
bool InsertAttachedStay(TUniMainModule& m, const TRentRow& row) {
    return InsertBillB(m, row.Hotel_id, row.User_id,
                       BuildBillsbInsertSql(attachedRowOf(row, row.User_id, row.Att_Bill_id)));
}

// ---- Save -------------------------------------------------------------------------------------------

TRentSaveResult SaveRent(TUniMainModule& m, TRentRow& row, bool edit, Currency oldCustId, const TRentPayment& payment) {
    // An edit updates the stay in place; a new rent first writes its bill, since the stay carries
    // the bill's number. Both then share the recalculation, the claim on the unit and the payment.
    // The prices and percents are not tested again here, so CheckRentRow has to come first.
    TRentSaveResult result;
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    const int today = TodayDateInt();
    row.Hotel_id = hotel;
    row.SCTH_totalGuests = row.SCTH_totalAdults + row.SCTH_TotalChildren;
    // Taken before any number is given out. After a rollback the row would otherwise hold a bill
    // number that does not exist and look like a rent already saved.
    const TRentRow before = row;
    try {
        db::Connection& conn = connectionOf(m);
        // Bills, stays, ledgers and the voucher stand or fall together: an exception leaves the
        // block before the commit.
        db::Transaction tx(conn);
        // Comes first, so that both the renewed availability test and the bill and voucher numbers
        // taken below happen under the lock.
        LockHotelForNumbers(conn, hotel);
        // The guest is still the hotel's: a stay, its bill and its ledger are written for a guest alone.
        if (!IsHotelCustomer(conn, hotel, row.Cust_id))
            fail(std::string(kNoSuchGuestEnglish), std::string(kNoSuchGuestArabic));

        // What other sessions committed since the checks: their rents count now.
        TRentCheckInput noQuestion;
        noQuestion.Confirm = [](const std::string&) { return true; };
        // Uses the same conditions as conflicts(), but a unit full by reservations passes: the
        // clerk has answered that question in CheckRentRow, and a transaction is no place to wait
        // for him.
        auto taken = [&](const std::string& unit, Currency own, bool persons) {
            const TUnitCheck c = unitStatus(m, row, unit, own);
            if (c.Result == uaFullByRents || (c.Result == uaPartlyRented && m.SetupData.RoomHasSingleBillCustomer))
                fail("The unit " + unit + " was just taken by another check-in.",
                     "الوحدة " + unit + " تم تأجيرها للتو من مستخدم آخر.");
            if (c.Result == uaCheckFailed)
                failWithLastError(m, "The unit could not be checked.", "تعذر التحقق من الوحدة.");
            if (persons) {
                const int capacityMax =
                    static_cast<int>(conn.scalar("SELECT UCapacityMax FROM Units WHERE Hotel_ID = ? AND Unit_id = ?",
                                                 {hotel, row.Unit_id})
                                         .toInt());
                // Only the fact of a refusal is used, not its words: the limit held when the row
                // was checked, so another check-in must have taken the places since.
                if (personLimit(capacityMax, row.RentedCapacity, c.RentedPersons))
                    fail("The unit " + unit + " was just taken by another check-in.",
                         "الوحدة " + unit + " تم تأجيرها للتو من مستخدم آخر.");
            }
        };
        const bool suite = RentsAttachedUnit(row);
        // The person count is repeated for a new rent only; for an edit, the capacity still goes
        // to claimUnit below.
        taken(row.Unit_id, row.Bill_id, !edit);
        if (suite) taken(row.Att_Units_Id, row.Att_Bill_id, false);

        // Worked out from the row's rate and dates, replacing the figure the page sent. It has to
        // precede the bill and the stay, which are both built from the row.
        row.Cost = RentRowCost(m, row);
        if (!edit) {
            TBillsaValues a = billFiguresOf(row, hotel, user);
            // Set before the bill is written and before the figures are copied for the attached
            // bill, so that both bills carry the flags.
            a.EmpHouseUse = row.EmpHouseUse;
            a.hospitalityUse = row.hospitalityUse;
            Currency billId;
            // A zero return means that nothing was written; the number itself arrives through
            // billId.
            if (InsertBillA(m, a, billId).isZero())
                failWithLastError(m, "The bill could not be written.", "تعذر حفظ الفاتورة.");
            Currency attached;
            // Without an attached unit this stays zero, and the tests of Att_Bill_id further down
            // then skip the second bill.
            if (suite && (attached = InsertAttachedBill(m, a)).isZero())
                failWithLastError(m, "The attached unit's bill could not be written.",
                                  "تعذر حفظ فاتورة الوحدة الملحقة.");
            row.Bill_id = billId;
            row.Row_id = 1;
            // A new rent belongs to no group of bills and is itself the main unit, so links left
            // in the row from the form are cleared.
            row.Main_Bill_id = row.Main_Row_id = Currency();
            row.Att_Bill_id = attached;
            row.Is_AttchedRoom = false;
            row.MainSu_Units_Id.clear();
            row.MainSu_Bill_id = Currency();
            row.Checked_out = false;
            row.User_id = user;
            if (!InsertBillB(m, hotel, user, BuildBillsbInsertSql(billsbOf(row, user))))
                failWithLastError(m, "The stay could not be written.", "تعذر حفظ الإقامة.");
            // Runs after the main stay and after both numbers are in the row, because the attached
            // row is built from them.
            if (suite && !InsertAttachedStay(m, row))
                failWithLastError(m, "The attached unit's stay could not be written.",
                                  "تعذر حفظ إقامة الوحدة الملحقة.");
        } else {
            if (oldCustId != row.Cust_id) {
                conn.exec("UPDATE Bills_a SET Cust_id = ? WHERE Hotel_ID = ? AND Bill_id = ?",
                          {row.Cust_id, hotel, row.Bill_id});
                // Moves the bill's other stays to the new guest. The row being edited is left out,
                // as the full update below writes its guest along with everything else.
                conn.exec("UPDATE Bills_b SET Cust_id = ? WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id <> ?",
                          {row.Cust_id, hotel, row.Bill_id, row.Row_id});
                if (row.Att_Bill_id > Currency())
                    conn.exec("UPDATE Bills_b SET Cust_id = ? WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id <> ?",
                              {row.Cust_id, hotel, row.Att_Bill_id, row.Row_id});
            }
            // The stored total goes with the bill to its new guest; the recalculation below moves the
            // ledger by what the edit changes.
            if (oldCustId != row.Cust_id) {
                // Read before ReCalcBill changes it. With 500 stored and an edit that makes the
                // bill 600, the old guest is relieved of 500, the new one charged 500, and the
                // recalculation adds the remaining 100.
                const Currency stored = conn.scalar("SELECT Total_cost FROM Bills_a WHERE Hotel_ID = ? AND Bill_id = ?",
                                                    {hotel, row.Bill_id})
                                            .toCurrency();
                // The same amount leaves one ledger and enters the other, on the check-in date. If
                // the first step fails the second is not tried, and the save is rolled back.
                if (!DoUpdateCustLedger(m, user, hotel, oldCustId, row.Date_in, -stored, Currency()) ||
                    !DoUpdateCustLedger(m, user, hotel, row.Cust_id, row.Date_in, stored, Currency()))
                    failWithLastError(m, "The guest's ledger could not be written.", "تعذر تحديث حساب النزيل.");
            }
            // The row keeps its writer, with his hotel when he is of another.
            TBillsbValues kept = billsbOf(row, row.User_id);
            kept.UserHotelId = row.User_Hotel_ID;
            // Kept in a variable because the same statement is executed here and written to the
            // journal below.
            const db::Statement update = BuildBillsbUpdateSql(kept);
            if (!UpdateBillB(m, hotel, user, update))
                failWithLastError(m, "The stay could not be written.", "تعذر حفظ الإقامة.");
            // Goes by the stored bill number and not by the suite flag: an edit updates the
            // attached stay that exists and does not create one.
            if (row.Att_Bill_id > Currency()) {
                TBillsbValues att = attachedRowOf(row, user, row.Att_Bill_id);
                if (!UpdateBillB(m, hotel, user, BuildBillsbUpdateSql(att)))
                    failWithLastError(m, "The attached unit's stay could not be written.",
                                      "تعذر حفظ إقامة الوحدة الملحقة.");
            }
            LogUserSql(m.FilesPath, m.LastErrorMsg, user, hotel, JournalText("Rent_Edit", update));
        }

        // The recalculation books what the bill's total moved on the guest's ledger (a new bill: all of it).
        if (!ReCalcBill(m, hotel, row.Bill_id))
            failWithLastError(m, "The bill could not be computed.", "تعذر حساب الفاتورة.");
        // The attached unit has a bill of its own, so it needs its own recalculation.
        if (row.Att_Bill_id > Currency() && !ReCalcBill(m, hotel, row.Att_Bill_id))
            failWithLastError(m, "The bill could not be computed.", "تعذر حساب الفاتورة.");
        // Asked once the stay is written and the bill computed. An answer means that the unit
        // could not be claimed, and everything written so far is undone.
        if (const auto held = board::claimUnit(m, conn, row.Unit_id, row.Bill_id, row.Row_id, row.RentedCapacity))
            fail(held->English, held->Arabic);

        // The money taken at check-in: the amount in the box, whether typed or picked in the dialog.
        const Currency dues = RoundTotal(TotalRoundingOf(m.SetupData), StayAmount(m, row));
        const Currency amount = payment.Paid;
        // On an edit the second comparison sets the amount against itself and holds, so only a new
        // rent is limited to its dues: with dues of 300, a payment of 300 writes a voucher and one
        // of 301 does not. An amount of zero writes none either.
        if (amount > Currency() && amount <= (edit ? amount : dues)) {
            // The row is written as a collection voucher's is, with what the payment dialog gave; the
            // receipt names the cheque's bank as the voucher form does, in the session's language.
            TVouchers v = payment.Record;
            // The record brings the payment method, bank and cheque details from the dialog.
            // Everything set below overrides it, so it cannot decide the guest, the bill or the
            // amount.
            v.Hotel_id = hotel;
            v.Voucher_type = kCollectVoucher.VoucherType;
            // Comes after the type is set, because the number is asked for by hotel and voucher
            // type.
            v.Voucher_id = NextVoucherNumber(conn, hotel, v.Voucher_type);
            // The payment is dated today, though the stay may have begun earlier; the ledgers
            // below book it on the same day.
            v.Voucher_date = today;
            v.Voucher_dateH = SwitchCalendarDate(today);
            v.Voucher_time = NowTimeInt();
            v.Cust_id = row.Cust_id;
            v.Bill_id = row.Bill_id;
            v.De = false;
            v.Credits = amount;
            v.Remarks =
                replaced(m.IsRTL ? "تسديد تلقائى للفاتورة (@)" : "Auto Pay Bill  (@)", "@", row.Bill_id.toString(0));
            v.User_id = user;
            v.Deleted = v.Posted = v.Is_Transfer = v.Is_insTransfer = false;
            v.Parent_Voucher_id = 0;
            v.ExpenseType = 0;
            // Only a cheque with a bank number gets a bank name. For other payments the field is
            // emptied, whatever the record held.
            v.Check_bank = v.Pay_method == kPayCheque && v.Bank_id > 0
                               ? MainDLookup(m, "Banks", m.IsRTL ? "name_a" : "name_e",
                                             "(Hotel_ID = ?) and Bank_id = ?", {hotel, v.Bank_id})
                                     .toString()
                               : std::string();
            const db::Statement voucher = VoucherInsertStatement(v);
            const int voucherId = v.Voucher_id;
            conn.exec(voucher);
            // The money taken is journalled like the stay it pays for; a rollback is told below.
            LogUserSql(m.FilesPath, m.LastErrorMsg, user, hotel, JournalText("Rent_Edit", voucher));
            // The expression from movedMoney takes the first bound value, so the amount has to
            // stand before the hotel and the bill.
            conn.exec("UPDATE Bills_a SET Credits = " + db::Dialect::movedMoney("Credits") +
                          " WHERE Hotel_ID = ? AND Bill_id = ?",
                      {amount, hotel, row.Bill_id});
            // The payment goes in the last place, the credit side, where the transfer between
            // guests above passes zero.
            if (!DoUpdateCustLedger(m, user, hotel, row.Cust_id, today, Currency(), amount))
                failWithLastError(m, "The guest's ledger could not be written.", "تعذر تحديث حساب النزيل.");
            // Only cash changes the cash ledger; a cheque or another method is booked on the bill
            // and the guest alone.
            if (v.Pay_method == kPayCash && !DoUpdateCashLedger(m, user, hotel, today, amount, Currency()))
                failWithLastError(m, "The cash ledger could not be written.", "تعذر تحديث حساب الصندوق.");
            result.VoucherId = voucherId;
        }
        tx.commit();
    } catch (const TRentSaveFailure& f) {
        // The numbers given out during the save were rolled back, so the row returns to its state
        // before it and can be saved again.
        row = before;
        result.English = f.English;
        result.Arabic = f.Arabic;
    } catch (const web::UserError&) {
        // Passed on as it is, since it already carries its message for the user. The row is
        // restored here too, but no result is returned and the rollback entry below is not
        // written.
        row = before;
        throw;
    } catch (const std::exception& e) {
        // Covers the remaining errors, such as those of the database, and puts their text into
        // both languages.
        row = before;
        result.English = std::string("The check-in could not be saved: ") + e.what();
        result.Arabic = std::string("تعذر حفظ التسكين: ") + e.what();
    }
    // The English text is the mark of failure, whichever handler set it.
    if (!result.English.empty()) {
        // The journal already holds the steps that ran; it says that they were undone.
        WriteAppLog(m.FilesPath, "Rent save rolled back: " + result.English);
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, user, hotel, "Rent_EditRollback|" + result.English);
        return result;
    }
    // Reached only after the commit, so the numbers below belong to stored rows. AttBillId is zero
    // when there is no attached unit.
    result.Ok = true;
    result.Inserted = !edit;
    result.BillId = row.Bill_id;
    result.RowId = row.Row_id;
    result.AttBillId = row.Att_Bill_id;
    return result;
}

// ---- Notices ----------------------------------------------------------------------------------------

TNoticeDues ComputeNoticeDues(TUniMainModule& m, const TRentRow& r) {
    TNoticeDues d;
    const int hotel = m.CurrentHotelID;
    // Sums the services that fall inside the stay, down to the time of day. Days strictly between
    // count in full; a stay within one day counts from Time_in to Time_out; a longer one counts
    // its first day from Time_in and its last until Time_out. For a stay from the 1st at 14:00 to
    // the 3rd at 12:00, a service on the 2nd counts, one on the 1st at 13:00 or on the 3rd at
    // 13:00 does not.
    d.Services =
        MainDSum(m, "Bills_c", "Cost * Qty",
                 "(Hotel_ID = ?) and ((Service_date > ? AND Service_date < ?) OR "
                 "(? = ? AND Service_date = ? AND Service_time >= ? AND Service_time <= ?) OR "
                 "(? <> ? AND ((Service_date = ? AND Service_time >= ?) OR (Service_date = ? AND Service_time <= ?)))) "
                 "AND (Bill_Id = ?)",
                 {hotel, r.Date_in, r.Date_out, r.Date_in, r.Date_out, r.Date_in, r.Time_in, r.Time_out, r.Date_in,
                  r.Date_out, r.Date_in, r.Time_in, r.Date_out, r.Time_out, r.Bill_id});
    TStayRow s = stayRowOf(r);
    // Tells the calculation whether the overlapping last day has been paid. RentRowCharge does not
    // ask, so RentCost here can differ from the row's stored Cost.
    s.LastDayPaid = IsOverLapDayPaid(m, hotel, r.Row_id, r.Bill_id, r.Date_out, r.Time_out).LastDayPaid();
    d.RentCost = StayRowCharge(DaySettingsOf(m.SetupData), RentRowPricing(m, r), s).Base;
    // What the bill says, with the calls its closing will book.
    const TBillClosingFigures bill = BillFiguresWithPendingCalls(m, hotel, r.Bill_id, r.Row_id);
    d.Services += bill.UnbilledServices;
    // Taken from the bill's own figures, not added up from RentCost and Services, which describe
    // this stay only.
    d.Total = bill.Bill.Total;
    d.Credits =
        MainDLookup(m, "Bills_a", "Credits", "(Hotel_ID = ?) and Bill_id = ? And (Deleted = 0)", {hotel, r.Bill_id})
            .toCurrency();
    // Falls below zero when more was paid than the bill asks: 500 less 600 gives -100.
    d.Dues = d.Total - d.Credits;
    return d;
}

// Only composes the texts and sends nothing. An empty text in the result means that no message is
// due to that side.
TRentNotices ComposeRentNotices(TUniMainModule& m, const TRentRow& r, const std::string& unitTypeName) {
    const TAppSetupDataRec& s = m.SetupData;
    TRentNotices out;
    // Tested first, so a hotel without messages is spared the queries behind the figures.
    if (!s.SMSAllow) return out;
    const TNoticeDues d = ComputeNoticeDues(m, r);
    TStayNoticeFigures f;
    f.BillId = r.Bill_id;
    f.GuestName =
        MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and Cust_Id = ?", {m.CurrentHotelID, r.Cust_id})
            .toString();
    f.UnitId = r.Unit_id;
    f.UnitTypeName = unitTypeName;
    f.DateIn = r.Date_in;
    f.DateOut = r.Date_out;
    f.RentCost = d.RentCost;
    f.Services = d.Services;
    f.Total = d.Total;
    f.Credits = d.Credits;
    f.Dues = d.Dues;
    // The managers' text needs both settings and at least some number to send to; otherwise it
    // stays empty.
    if (s.SMSISSendSTomanger && s.SMSManAfterRent && !IsEmptyText(s.SMSManNumbers))
        out.ManagersText = ComposeStaySms(m, ManagerSmsPieces(s), f);
    if (s.SMSISSendSToCust && s.SMSCustAfterRent) {
        // Looked up before the text is composed. Without a number no text is made, so a guest text
        // in the result always has a number beside it.
        out.GuestNumber = GuestSmsNumber(m, r.Cust_id);
        if (!out.GuestNumber.empty()) out.GuestText = ComposeStaySms(m, GuestSmsPieces(s), f);
    }
    return out;
}

// Sends what ComposeRentNotices has filled in, so the rules on who gets a message live there and
// not here.
void SendRentNotices(TUniMainModule& m, const TRentRow& row, const std::string& unitTypeName) {
    if (!m.SetupData.SMSAllow) return;
    const TRentNotices n = ComposeRentNotices(m, row, unitTypeName);
    // The managers' numbers come from the setup as they are stored; the guest's number comes with
    // the notices.
    if (!n.ManagersText.empty()) SendSms(m.SetupData.SMSManNumbers, n.ManagersText);
    if (!n.GuestText.empty()) SendSms(n.GuestNumber, n.GuestText);
}
