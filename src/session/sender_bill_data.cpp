/*
 * Loads a reservation or a rent, with its guest, unit and money, from the database into the
 * records of a TUnitSBills. RecalcUnitInfo is the entry: the caller sets the keys (ResBill_ID,
 * Bill_ID with RowID) and the ISSCTH and IsMunicipality switches first, as they choose which
 * queries run and how far a record is filled. A reservation is looked up in both the live and the
 * backup table; a rent is read either as all stay rows of its bill or as a single row, and the
 * bill's totals follow last. Rows are read through col, so a column an older database lacks reads
 * as null.
 */
#include "session/sender_bill_data.h"

#include <algorithm>
#include <exception>

#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "session/bill_figures.h"
#include "session/connection_helpers.h"
#include "session/main_module.h"
#include "session/stay_cost.h"

using db::Currency;

namespace {

using session_helpers::connectionOf;

// A column of the current row; null when the row or the column is missing (columns that the upgrade
// of an older database adds).
const db::Variant& col(const db::Recordset& rs, std::string_view name) {
    // Static because a reference to it is returned and must stay valid after the call.
    static const db::Variant none;
    if (rs.eof() || !rs.hasField(name)) return none;
    return rs.field(name);
}

// The platform's code of a pick-list item; 0 when the item is not listed.
int listScthId(db::Connection& c, int hotel, int listId, int itemId) {
    // A stored code of -1 comes back as it is, apart from the 0 of an unlisted item; guestData and
    // expenseItems each map -1 to a value of their own.
    return VarAsIntSafe(c.scalar("Select SCTH_ID From Lists Where (Hotel_ID = ?) And (List_ID = ?) And (Item_ID = ?)",
                                 {hotel, listId, itemId}));
}

// The platform's rent type of a rate type; a rate type without a row, or with 0 stored, counts as
// type 1. The table is read without a hotel, so the rate types are shared by all hotels.
int rentTypeId(db::Connection& c, int rateType) {
    const int id = VarAsIntSafe(c.scalar("Select SCTH_RentTypeId From RateTypes Where Rate_type = ?", {rateType}));
    return id == 0 ? 1 : id;
}

// The platform's payment type of the first payment booked on a bill (a reservation's are booked on
// minus its Trans_id).
int paymentTypeOf(db::Connection& c, int hotel, Currency billId) {
    // First means the earliest Voucher_date, then the lowest Voucher_id on that day, among
    // vouchers of type 0 only. Reservation 57 is looked up as Bill_id -57, so the caller passes
    // the sign. Without such a voucher the subquery is empty and the result is 0.
    return VarAsIntSafe(c.scalar(
        "Select SCTH_PaymentType_Id From PayMethods Where Pay_method In (Select Pay_method From Vouchers Where "
        "(Hotel_ID = ?) And (Voucher_type In (0)) And (Bill_id = ?) Order By Voucher_date, Voucher_id LIMIT 1)",
        {hotel, billId}));
}

// Looked up by hotel and customer together, since the customer number alone does not tell the
// hotel.
std::string customerName(db::Connection& c, int hotel, Currency cust) {
    return FieldAsTextSafe2(
        c.scalar("Select Cust_name From Customers Where (Hotel_ID = ?) And (Cust_id = ?)", {hotel, cust}));
}

// Completes a guest whose Cust_ID the caller has already set, as that is the search key. With no
// such customer the record stays as it was, number included.
void guestData(db::Connection& c, int hotel, TCustomerRec& guest) {
    db::Recordset rs =
        c.query("Select * From Customers Where (Hotel_ID = ?) And (Cust_id = ?)", {hotel, guest.Cust_ID});
    if (rs.empty()) return;
    guest.Cust_ID = FieldAsCurrSafe(col(rs, "Cust_id"));
    // A customer number of zero or less ends here, before the list look-ups.
    if (guest.Cust_ID <= Currency()) return;
    const int nationality = listScthId(c, hotel, 3, FieldAsIntSafe(col(rs, "National_id")));
    // The list's -1 becomes 901 and an unlisted nationality (0) becomes 900; another code passes
    // through unchanged.
    guest.nationalityCode = nationality == -1 ? 901 : nationality == 0 ? 900 : nationality;
    const int gender = listScthId(c, hotel, 8, FieldAsIntSafe(col(rs, "Gender")));
    // Here -1 and an unlisted gender both end as 0.
    guest.gender = gender == -1 ? 0 : gender;
    guest.customerType = FieldAsIntSafe(col(rs, "CustomerTypeId"));
    guest.purposeOfVisit = FieldAsIntSafe(col(rs, "PurposeOfVisit_ID"));
    guest.dateOfBirth = FieldAsIntSafe(col(rs, "Birth_Date"));
}

// The stay fields and dates of a Bills_b row.
void stayFields(db::Connection& c, int hotel, const TDaySettings& day, const db::Recordset& rs, RentInfoRec& r) {
    // Shared by the single row and the whole-bill reading, so it sets just what both need; unit,
    // taxes and daily figures are added by the callers afterwards.
    r.mcurRentBill_ID = FieldAsCurrSafe(col(rs, "Bill_id"));
    r.mcurRentRow_ID = FieldAsCurrSafe(col(rs, "Row_id"));
    r.mcurRentCust = FieldAsCurrSafe(col(rs, "Cust_id"));
    r.mstrRentCusta = r.mstrRentCuste = customerName(c, hotel, r.mcurRentCust);
    r.miRentDateIn = FieldAsIntSafe(col(rs, "Date_in"));
    r.miRentDateOut = FieldAsIntSafe(col(rs, "Date_out"));
    r.miRentTimeIn = FieldAsIntSafe(col(rs, "Time_in"));
    r.miRentTimeOut = FieldAsIntSafe(col(rs, "Time_out"));
    r.RequiredCapacity = r.miRentCapacity = FieldAsIntSafe(col(rs, "RentedCapacity"));
    r.mCurRentRate = FieldAsCurrSafe(col(rs, "Rate"));
    r.miRentRateType = FieldAsIntSafe(col(rs, "Rate_Type"));
    r.miRenTfrxeq = FieldAsIntSafe(col(rs, "Freq"));
    r.mcurRentRateExtraDay = FieldAsCurrSafe(col(rs, "Rate_Extra_Day"));
    r.mcurRentRateDecreasedDay = FieldAsCurrSafe(col(rs, "Rate_Decreased_Day"));
    r.Checked_out = FieldAsBoolSafe(col(rs, "Checked_out"));
    r.mCalc_First_Day = FieldAsBoolSafe(col(rs, "Calc_First_Day"));
    r.mCalc_First_Day_Amount = FieldAsCurrSafe(col(rs, "Calc_First_Day_Amount"));
    r.mCalc_last_Day = FieldAsBoolSafe(col(rs, "Calc_last_Day"));
    r.mCalc_Last_Day_Amount = FieldAsCurrSafe(col(rs, "Calc_Last_Day_Amount"));

    // The time goes in with the date, because the hotel's day settings decide which business day a
    // moment belongs to.
    r.miRentFirstDate = RentDayBounds(day, r.miRentDateIn, r.miRentTimeIn).FirstDate;
    if (r.miRentDateOut > 0) {
        // A stay with a check-out date ends one day after the last business day of that moment, so
        // the last date is the day following the stay's final one.
        r.miRentLastDate = IncDaysDateInt(RentDayBounds(day, r.miRentDateOut, r.miRentTimeOut).LastDate, 1);
    } else {
        // Without a check-out date the end is projected from the booked periods: 2 weeks give 14
        // days and 2 months give 60, a month being taken as 30 days whatever the calendar says.
        const int days = r.miRentRateType == rtDay     ? r.miRenTfrxeq
                         : r.miRentRateType == rtWeek  ? r.miRenTfrxeq * 7
                         : r.miRentRateType == rtMonth ? r.miRenTfrxeq * 30
                                                       : -1;
        // Another rate type has -1 days and leaves miRentLastDate untouched; 0 periods make the
        // last date equal to the first.
        if (days >= 0) r.miRentLastDate = IncDaysDateInt(r.miRentFirstDate, days);
    }
}

// The platform's ids of a booking row: Last_TransactionID and Last_CorrelationID.
bool bookingIds(db::Connection& c, const char* table, const char* keyColumn, int hotel, Currency key,
                std::string& transactionId, std::string& correlationId) {
    // The table and key column names are joined into the SQL text, so they must be literals of
    // this code; the hotel and the key are bound as parameters.
    db::Recordset rs = c.query(std::string("Select Last_TransactionID, Last_CorrelationID From ") + table +
                                   " Where (Hotel_ID = ?) And (" + keyColumn + " = ?)",
                               {hotel, key});
    // With no row both strings keep what they held, which lets a caller test them afterwards
    // instead of the result.
    if (rs.empty()) return false;
    transactionId = FieldAsStrSafe(col(rs, "Last_TransactionID"));
    correlationId = FieldAsStrSafe(col(rs, "Last_CorrelationID"));
    return true;
}

// Appends one item per service line of the bill, in Row_id order. The payment type is that of the
// bill's first payment, passed in so that it is looked up once and not for each line.
void expenseItems(TUniMainModule& m, db::Connection& c, int hotel, Currency billId, int paymentType,
                  texpenseItems& items) {
    db::Recordset rs =
        c.query("Select * From Bills_c Where (Hotel_ID = ?) And (Bill_id = ?) Order By Row_id", {hotel, billId});
    for (rs.first(); !rs.eof(); rs.next()) {
        texpenseItem item;
        item.RowNumber = FieldAsIntSafe(col(rs, "Row_id"));
        item.expenseDate = FieldAsIntSafe(col(rs, "Service_date"));
        item.itemNumber = FieldAsIntSafe(col(rs, "Service_id"));
        const int type = listScthId(c, hotel, 5, item.itemNumber);
        // A type of -1 is sent as 1, while a service missing from the list keeps 0.
        item.expenseTypeId = type == -1 ? 1 : type;
        // Lines for house use or hospitality are still listed, but keep the item's default price
        // and payment type, and their tax is worked out from that price.
        if (!FieldAsBoolSafe(col(rs, "EmpHouseUse")) && !FieldAsBoolSafe(col(rs, "hospitalityUse"))) {
            // Despite its name this is the whole line's amount: a cost of 20 with a quantity of 3
            // gives 60, and the tax and grand total below build on the 60.
            item.unitPrice = FieldAsCurrSafe(col(rs, "Cost")) * FieldAsCurrSafe(col(rs, "Qty"));
            item.paymentType = static_cast<short>(paymentType);
        }
        item.VAT = TaxOf(item.unitPrice, m.SetupData.Taxpercentage);
        item.GrandTotal = item.unitPrice + item.VAT;
        item.Sent = FieldAsBoolSafe(col(rs, "sent"));
        // 2 marks a line already sent, 1 one still to be sent for the first time.
        item.CUFlag = item.Sent ? 2 : 1;
        items.ex.push_back(item);
    }
}

}  // namespace

TUnitSBills TUnitSBills::CreateBillUnit() {
    TUnitSBills unit;
    unit.InitializeUnitobject();
    return unit;
}

// ResBillParams needs no clearing here: gatherReservation reads it only when ResBillCri is not
// empty.
void TUnitSBills::InitializeUnitobject() {
    Last_Municipality_RequestId.clear();
    ResBillCri.clear();
    RentBillCri.clear();
}

// The caller sets unit.mUnit_ID first; the type is found through that unit within the hotel. An
// unknown unit leaves the record unchanged.
void TUnitSBills::GetUnitTypData(TUniMainModule& m, TUnitData& unit) {
    db::Connection& c = connectionOf(m);
    // A Hotel_ID of 0 means the session's current hotel, here as in RecalcUnitInfo and
    // CalculateRentDues.
    const int hotel = Hotel_ID != 0 ? Hotel_ID : m.CurrentHotelID;
    db::Recordset rs = c.query(
        "Select * From UnitTypes Where (Unit_type In (Select Unit_type From Units Where (Unit_id = ?) And "
        "(Hotel_ID = ?))) And (Hotel_ID = ?)",
        {unit.mUnit_ID, hotel, hotel});
    if (rs.empty()) return;
    unit.mUnit_Type = FieldAsIntSafe(col(rs, "Unit_type"));
    unit.mSCTHRoomType_Id = FieldAsIntSafe(col(rs, "RoomType_Id"));
    unit.mUnit_TypeNameA = FieldAsTextSafe2(col(rs, "Name_a"));
    unit.mUnit_TypeNameE = FieldAsTextSafe2(col(rs, "Name_e"));
    unit.Capacity = FieldAsIntSafe(col(rs, "UCapacityMax"));
    unit.maxCapacity = FieldAsIntSafe(col(rs, "UCapacityMin"));
}

namespace {

// A reservation row of Reservations or BackupReservations into its record.
void gatherReservation(TUniMainModule& m, TUnitSBills& u, int hotel, bool backup, ReservationInfoRec& r) {
    db::Connection& c = connectionOf(m);
    const std::string criteria = IsEmptyText(u.ResBillCri) ? std::string("Trans_id = ?") : u.ResBillCri;
    // The hotel comes first because its placeholder stands before the criteria in the statement;
    // parameters added to a caller's criteria must follow the order of its own placeholders.
    db::Params params{hotel};
    if (IsEmptyText(u.ResBillCri))
        params.emplace_back(u.ResBill_ID);
    else
        params.insert(params.end(), u.ResBillParams.begin(), u.ResBillParams.end());
    // Without ISSCTH only a reservation with money still due is read: 3 periods at 100 with 300
    // credited leave 0, and the row is passed over.
    const std::string balance = u.ISSCTH ? "" : "(((Rate * Freq) - Credits) > 0) And ";
    // With ISSCTH a deleted row of the live table is read too, and its cancel reason is taken
    // below; a deleted backup row is left out in either case.
    const std::string live = (u.ISSCTH && !backup) ? "" : "(Deleted = 0) And ";
    db::Recordset rs =
        c.query(std::string("Select * From ") + (backup ? "BackupReservations" : "Reservations") + " Where " + balance +
                    "(Hotel_ID = ?) And " + live + "(" + criteria + ") Order By Trans_id",
                params);
    // Set before the check for rows, so the record names its table even when nothing was found.
    // When the criteria match several rows, the one with the lowest Trans_id is taken.
    r.IsBackup = backup;
    if (rs.empty()) return;

    r.mcurReservationCust = FieldAsCurrSafe(col(rs, "Cust_id"));
    r.mstrReservationCusta = r.mstrReservationCuste = customerName(c, hotel, r.mcurReservationCust);
    r.RequiredCapacity = FieldAsIntSafe(col(rs, "RequiredCapacity"));
    r.mcurReservationTransID = FieldAsCurrSafe(col(rs, "Trans_id"));
    r.miReservationVoucherID = FieldAsIntSafe(col(rs, "Voucher_id"));
    r.mCurReservationCredit = FieldAsCurrSafe(col(rs, "Credits"));
    r.miReservationRateType = FieldAsIntSafe(col(rs, "Rate_Type"));
    r.miReservationDateIn = FieldAsIntSafe(col(rs, "Date_in"));
    r.miReservationDateOut = FieldAsIntSafe(col(rs, "Date_out"));
    r.mCurReservationRate = FieldAsCurrSafe(col(rs, "Rate"));
    r.miReservationFreq = FieldAsIntSafe(col(rs, "Freq"));
    r.miReservationTimeIn = r.miReservationTimeOut = 0;
    r.SCTH_RentTypeId = rentTypeId(c, r.miReservationRateType);
    r.Added_Tax_Perc = m.SetupData.Taxpercentage;
    r.Added_Tax_Perc2 = m.SetupData.Taxpercentage2;
    r.Tax_Balady_Perc = m.SetupData.TaxbaladyPercent;
    if (backup) {
        // A backup booking carries the taxes it was made with.
        r.Added_Tax_amount = FieldAsCurrSafe(col(rs, "Added_Tax_amount"));
        r.Added_Tax_Perc = FieldAsCurrSafe(col(rs, "Added_Tax_Perc"));
        r.Tax_Balady_amount = FieldAsCurrSafe(col(rs, "Tax_Balady_amount"));
        r.Tax_Balady_Perc = FieldAsCurrSafe(col(rs, "Tax_Balady_Perc"));
    }
    // The rate and Freq stay as booked without ISSCTH; what follows adds guest, unit and platform
    // data and restates both per day.
    if (!u.ISSCTH) return;

    r.CustData.Cust_ID = r.mcurReservationCust;
    guestData(c, hotel, r.CustData);
    r.unitData.mUnit_ID = FieldAsStrSafe(col(rs, "Unit_id"));
    u.GetUnitTypData(m, r.unitData);
    r.TransactionID = FieldAsStrSafe(col(rs, "Last_TransactionID"));
    r.CorrelationID = FieldAsStrSafe(col(rs, "Last_CorrelationID"));
    r.cancelReason = FieldAsIntSafe(col(rs, "Cancel_Reason_Id"));
    r.cancelWithCharges = FieldAsBoolSafe(col(rs, "cancelWithCharges"));
    // Negated because a reservation's vouchers are booked under minus its number.
    r.SCTH_PaymentType = paymentTypeOf(c, hotel, -r.mcurReservationTransID);

    const TDaySettings day = DaySettingsOf(m.SetupData);
    // A reservation has no times of its own, so it is counted from the hotel's day start on
    // arrival to its day end on departure.
    const int days =
        RentDaysBetweenMoments(day, r.miReservationDateIn, day.DayStart, r.miReservationDateOut, day.DayEnd);
    // Restates the booking as a daily one with the same total: 2 weeks at 700 make 1400, which
    // over 14 days is a rate of 100 with Freq 14. The total must be taken before the rate and Freq
    // are overwritten; zero days would divide by zero, so the booked figures then stay.
    if (days > 0) {
        const Currency total = r.mCurReservationRate * r.miReservationFreq;
        r.TotalDurationDays = days;
        r.DailyRoomRate = total / days;
        r.miReservationFreq = days;
        r.mCurReservationRate = r.DailyRoomRate;
        r.totalRoomRate = total;
    }
}

// Reads the bill's header and all its stay rows into RentInfos, unlike gatherRentRow, which fills
// the single RentInfo.
void gatherMunicipalityRent(TUniMainModule& m, TUnitSBills& u, int hotel) {
    db::Connection& c = connectionOf(m);
    db::Recordset a = c.query("Select * From Bills_a Where (Hotel_ID = ?) And (Bill_id = ?)", {hotel, u.Bill_ID});
    if (!a.empty()) {
        u.Bill_ID = FieldAsCurrSafe(col(a, "Bill_id"));
        u.BillDate = FieldAsIntSafe(col(a, "Bill_date"));
        u.Last_Municipality_Id = FieldAsCurrSafe(col(a, "Last_Municipality_Id"));
        u.Last_Municipality_RequestId = FieldAsTextSafe2(col(a, "Last_Municipality_RequestId"));
    }
    // The reservation that became this bill is sought in the live table first; the backup table is
    // asked only when that gives zero.
    for (const char* table : {"Reservations", "BackupReservations"}) {
        u.BookingNumber = c.scalar(std::string("Select Trans_Id From ") + table +
                                       " Where (Converted_Rent_BillID = ?) And (Hotel_ID = ?)",
                                   {u.Bill_ID, hotel})
                              .toCurrency();
        if (!u.BookingNumber.isZero()) break;
    }
    const TDaySettings day = DaySettingsOf(m.SetupData);
    db::Recordset rows =
        c.query("Select * From Bills_b Where (Hotel_ID = ?) And (Bill_id = ?) Order By Row_id", {hotel, u.Bill_ID});
    // One call counts the days of all rows of the bill; the result is keyed by bill and row
    // number, the latter as a whole number, hence truncated() below.
    const TBillsStayDays charged = BillsChargedStayDays(c, hotel, std::span(&u.Bill_ID, 1), day);
    // Emptied so that a repeated run replaces the rows instead of adding them again.
    u.RentInfos.clear();
    for (rows.first(); !rows.eof(); rows.next()) {
        RentInfoRec r;
        stayFields(c, hotel, day, rows, r);
        // The days the bill charges the row: a stay begun and ended in one overlap window is a day.
        const auto days = charged.find({u.Bill_ID, r.mcurRentRow_ID.truncated()});
        // A row the count does not hold gets 0 days here, whereas gatherRentRow raises its count
        // to at least 1 because it divides by it.
        r.ResRoomDaysNo = days == charged.end() ? 0 : days->second.DaysCount;
        r.MunicipalityTotalRate = FieldAsCurrSafe(col(rows, "Cost"));
        r.unitData.mUnit_ID = FieldAsStrSafe(col(rows, "Unit_id"));
        u.GetUnitTypData(m, r.unitData);
        u.RentInfos.push_back(std::move(r));
    }
}

// Fills RentInfo from the one stay row named by Bill_ID and RowID; when there is no such row
// RentInfo is left as it was.
void gatherRentRow(TUniMainModule& m, TUnitSBills& u, int hotel) {
    db::Connection& c = connectionOf(m);
    db::Recordset rs = c.query("Select * From Bills_b Where (Hotel_ID = ?) And (Bill_id = ?) And (Row_id = ?)",
                               {hotel, u.Bill_ID, u.RowID});
    if (rs.empty()) return;
    RentInfoRec& r = u.RentInfo;
    const TDaySettings day = DaySettingsOf(m.SetupData);
    stayFields(c, hotel, day, rs, r);
    if (!u.ISSCTH) return;

    // Taxes on the rate, before the daily rate below replaces it.
    r.Added_Tax_Perc = m.SetupData.Taxpercentage;
    r.Added_Tax_Perc2 = m.SetupData.Taxpercentage2;
    r.Tax_Balady_Perc = m.SetupData.TaxbaladyPercent;
    const TChargeTaxes period = PeriodTaxes(SessionStayPricing(m), r.mCurRentRate);
    r.Added_Tax_amount = period.Vat;
    r.Added_Tax_amount2 = period.Vat2;
    r.Tax_Balady_amount = period.Balady;

    r.CustData.Cust_ID = r.mcurRentCust;
    guestData(c, hotel, r.CustData);
    r.unitData.mUnit_ID = FieldAsStrSafe(col(rs, "Unit_id"));
    u.GetUnitTypData(m, r.unitData);
    r.SCTH_RentTypeId = rentTypeId(c, r.miRentRateType);
    bookingIds(c, "Bills_a", "Bill_id", hotel, u.Bill_ID, r.TransactionID, r.CorrelationID);

    const Currency cost = FieldAsCurrSafe(col(rs, "Cost"));
    const TBillsStayDays charged = BillsChargedStayDays(c, hotel, std::span(&u.Bill_ID, 1), day);
    const auto days = charged.find({u.Bill_ID, u.RowID});
    // At least one day, so the division below holds even for a row without charged days.
    r.TotalDurationDays = std::max(1, days == charged.end() ? 0 : days->second.DaysCount);
    // The daily rate is the row's cost spread over the charged days, not the booked rate: a cost
    // of 450 over 3 days gives 150, with Freq set to 3 to match.
    r.DailyRoomRate = cost / r.TotalDurationDays;
    r.miRenTfrxeq = r.TotalDurationDays;
    r.mCurRentRate = r.DailyRoomRate;
    r.TotalRoomRate = cost;

    // A bill without a transaction id of its own, an id of "0" included, takes the ids of the
    // reservation it was converted from, kept in separate fields.
    if (IsEmptyText(r.TransactionID) || r.TransactionID == "0") {
        const Currency converted =
            c.scalar("Select Trans_id From Reservations Where (Hotel_ID = ?) And (Converted_Rent_BillID = ?)",
                     {hotel, u.Bill_ID})
                .toCurrency();
        // A live reservation is then read by its Trans_id; otherwise the backup table is searched
        // directly by the bill it was converted into.
        if (converted > Currency())
            bookingIds(c, "Reservations", "Trans_id", hotel, converted, r.ConvertedRes_TransactionID,
                       r.ConvertedRes_CorrelationID);
        else
            bookingIds(c, "BackupReservations", "Converted_Rent_BillID", hotel, u.Bill_ID, r.ConvertedRes_TransactionID,
                       r.ConvertedRes_CorrelationID);
    }

    // Must come before the expense items, which are given this payment type.
    r.SCTH_PaymentType = paymentTypeOf(c, hotel, u.Bill_ID);
    r.cancelWithCharges = true;
    r.expenseItems.Bill_ID = u.Bill_ID;
    expenseItems(m, c, hotel, u.Bill_ID, r.SCTH_PaymentType, r.expenseItems);
}

}  // namespace

// Loads whatever the set keys call for; a key of zero or less skips its part. True means that no
// exception occurred, not that rows were found.
bool TUnitSBills::RecalcUnitInfo(TUniMainModule& m, bool /*RecalcBill*/) {
    try {
        const int hotel = Hotel_ID != 0 ? Hotel_ID : m.CurrentHotelID;
        // The same number is looked up in both tables, each into its own record, because live and
        // backup reservations number their rows apart.
        if (ResBill_ID > Currency()) {
            gatherReservation(m, *this, hotel, false, ReservationInfo);
            gatherReservation(m, *this, hotel, true, BackupReservationInfo);
        }
        if (Bill_ID > Currency()) {
            if (IsMunicipality)
                gatherMunicipalityRent(m, *this, hotel);
            else
                gatherRentRow(m, *this, hotel);
            // Runs after either kind of rent, so RentInfo carries the bill's totals even when the
            // stay rows went to RentInfos.
            CalculateRentDues(m);
        }
        return true;
    } catch (const std::exception& e) {
        // The error is kept on the session and not passed on; records filled before it keep their
        // new values, so after false they may be partly loaded.
        m.KeepError("RecalcUnitInfo", e.what());
        return false;
    }
}

void TUnitSBills::CalculateRentDues(TUniMainModule& m) {
    if (Bill_ID <= Currency()) return;
    db::Connection& c = connectionOf(m);
    const int hotel = Hotel_ID != 0 ? Hotel_ID : m.CurrentHotelID;
    RentInfoRec& r = RentInfo;

    // The bill's own figures, with the calls its closing will book.
    const TBillFigures f = BillFiguresWithPendingCalls(m, hotel, Bill_ID, RowID).Bill;
    r.mSpecial_disc = f.DiscBase;
    r.miTotalCost_c = f.Services;
    r.miTotalCost_b = f.StayNet;
    r.miTotalCost_a = f.Total;
    // Credits are taken from the bill header, as the figures above cover only the charges.
    r.miTotalCredits = FieldAsCurrSafe(
        c.scalar("Select Credits From Bills_a Where (Hotel_ID = ?) And (Bill_Id = ?)", {hotel, Bill_ID}));
    // Negative when more was credited than charged: a total of 1000 with credits of 1200 gives
    // -200.
    r.miTotalDues = r.miTotalCost_a - r.miTotalCredits;
}
