#include "session/bill_figures.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "session/connection_helpers.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/settings.h"
#include "session/telephone_charges.h"

namespace {

using session_helpers::connectionOf;

// A Bit column that is null keeps the column's default.
bool bitOr(const db::Recordset& rs, std::string_view field, bool whenNull) {
    const db::Variant& v = FieldValue(rs, field);
    return v.isNull() ? whenNull : FieldAsBoolSafe(v);
}

// Each service's amount, Qty * Cost. Sums are taken row by row in money: an aggregate of money columns
// can come back as a floating value from the file engine.
std::vector<db::Currency> serviceAmountsOf(db::Connection& conn, int hotelId, db::Currency billId) {
    db::Recordset rs =
        conn.query("Select Qty, Cost From Bills_c Where Hotel_Id = ? And Bill_id = ?", {hotelId, billId});
    std::vector<db::Currency> amounts;
    for (rs.first(); !rs.eof(); rs.next()) amounts.push_back(FieldAsCurrSafe(rs, "Qty") * FieldAsCurrSafe(rs, "Cost"));
    return amounts;
}

db::Currency servicesOf(db::Connection& conn, int hotelId, db::Currency billId) {
    db::Currency sum;
    for (const db::Currency& a : serviceAmountsOf(conn, hotelId, billId)) sum += a;
    return sum;
}

// Credits − debits of the live vouchers booked on the id, of the types the condition allows.
db::Currency voucherNet(db::Connection& conn, int hotelId, db::Currency billId, std::string_view typeCondition) {
    db::Recordset rs = conn.query(
        "Select Credits, Debits From Vouchers Where Hotel_Id = ? And Bill_id = ? And "
        "Deleted = 0 And " +
            std::string(typeCondition),
        {hotelId, billId});
    db::Currency net;
    for (rs.first(); !rs.eof(); rs.next()) net += FieldAsCurrSafe(rs, "Credits") - FieldAsCurrSafe(rs, "Debits");
    return net;
}

constexpr std::string_view kBillCreditTypes = "Voucher_type < 5";

db::Currency stayCostOf(db::Connection& conn, int hotelId, db::Currency billId) {
    db::Recordset rs = conn.query("Select Cost From Bills_b Where Hotel_Id = ? And Bill_id = ?", {hotelId, billId});
    db::Currency sum;
    for (rs.first(); !rs.eof(); rs.next()) sum += FieldAsCurrSafe(rs, "Cost");
    return sum;
}

void writeTrace(TUniMainModule& m, db::Currency billId) {
    WriteAppLog(m.FilesPath, "ReCalcBill (" + billId.toString() + "):" + DateIntToText(TodayDateInt(), false));
}

// One stay row as the recalculation reads it.
struct TBillRow {
    TStayRow Row;
    bool CheckedOut = false;
    db::Currency Cost;
    db::Currency AddedTaxAmount, AddedTaxPerc, AddedTaxAmount2, AddedTaxPerc2, TaxBaladyAmount, TaxBaladyPerc;
};

constexpr std::string_view kBillRowColumns =
    "Row_id, Date_in, Time_in, Date_out, Time_out, Rate_type, Rate, Freq, Rate_Extra_Day, Rate_Decreased_Day, "
    "Checked_out, Calc_First_Day, Calc_First_Day_Amount, Calc_last_Day, Calc_Last_Day_Amount, Cost, "
    "Added_Tax_amount, Added_Tax_Perc, Added_Tax_amount2, Added_Tax_Perc2, Tax_Balady_amount, Tax_Balady_Perc";

// The current row of a record set with kBillRowColumns.
TBillRow billRowOf(const db::Recordset& rs) {
    TBillRow b;
    TStayRow& r = b.Row;
    r.Row_id = FieldAsIntSafe(rs, "Row_id");
    r.Date_in = FieldAsIntSafe(rs, "Date_in");
    r.Time_in = FieldAsIntSafe(rs, "Time_in");
    r.Date_out = FieldAsIntSafe(rs, "Date_out");
    r.Time_out = FieldAsIntSafe(rs, "Time_out");
    r.Rate_type = FieldAsIntSafe(rs, "Rate_type");
    r.Rate = FieldAsCurrSafe(rs, "Rate");
    r.Freq = FieldAsIntSafe(rs, "Freq");
    r.Rate_Extra_Day = FieldAsCurrSafe(rs, "Rate_Extra_Day");
    r.Rate_Decreased_Day = FieldAsCurrSafe(rs, "Rate_Decreased_Day");
    r.Calc_First_Day = bitOr(rs, "Calc_First_Day", true);
    r.Calc_First_Day_Amount = FieldAsCurrSafe(rs, "Calc_First_Day_Amount");
    r.Calc_last_Day = bitOr(rs, "Calc_last_Day", true);
    r.Calc_Last_Day_Amount = FieldAsCurrSafe(rs, "Calc_Last_Day_Amount");
    b.CheckedOut = bitOr(rs, "Checked_out", false);
    b.Cost = FieldAsCurrSafe(rs, "Cost");
    b.AddedTaxAmount = FieldAsCurrSafe(rs, "Added_Tax_amount");
    b.AddedTaxPerc = FieldAsCurrSafe(rs, "Added_Tax_Perc");
    b.AddedTaxAmount2 = FieldAsCurrSafe(rs, "Added_Tax_amount2");
    b.AddedTaxPerc2 = FieldAsCurrSafe(rs, "Added_Tax_Perc2");
    b.TaxBaladyAmount = FieldAsCurrSafe(rs, "Tax_Balady_amount");
    b.TaxBaladyPerc = FieldAsCurrSafe(rs, "Tax_Balady_Perc");
    return b;
}

std::vector<TBillRow> readBillRows(db::Connection& conn, int hotelId, db::Currency billId) {
    db::Recordset rs = conn.query(
        "Select " + std::string(kBillRowColumns) + " From Bills_b Where Hotel_Id = ? And Bill_id = ? Order By Row_id",
        {hotelId, billId});
    std::vector<TBillRow> rows;
    rows.reserve(rs.recordCount());
    for (rs.first(); !rs.eof(); rs.next()) rows.push_back(billRowOf(rs));
    return rows;
}

std::vector<TStayMoments> momentsOf(const std::vector<TBillRow>& rows) {
    std::vector<TStayMoments> moments;
    moments.reserve(rows.size());
    for (const TBillRow& b : rows)
        moments.push_back({b.Row.Row_id, b.Row.Date_in, b.Row.Time_in, b.Row.Date_out, b.Row.Time_out});
    return moments;
}

// The percents of a checked-out bill: those it was closed with, on its last stay row.
TTaxPercents closedBillPercents(const TBillRow& last) {
    return {last.AddedTaxPerc, last.AddedTaxPerc2, last.TaxBaladyPerc};
}

// Days a period of the rate type stands for; 0 for a rate type without one.
int daysPerPeriod(int rateType) {
    switch (rateType) {
        case rtDay: return 1;
        case rtWeek: return 7;
        case rtMonth: return 30;
        case rtYear: return 365;
        default: return 0;
    }
}

}  // namespace

void ChargeUsedDays(const TDaySettings& day, TStayRow& row) {
    const int perPeriod = daysPerPeriod(row.Rate_type);
    if (perPeriod == 0) return;
    TStayRow used = row;
    used.RoomChanged = false;
    int counted = StayRowDays(day, used).DaysCount;
    if (counted < 0) counted = 0;
    if (static_cast<long long>(row.Freq) * perPeriod <= counted) return;
    if (row.Rate_type != rtDay) {
        // Kept to four decimals: a whole-unit day rate would lose up to half a unit on every day.
        const db::Currency dayRate = row.Rate / perPeriod;
        row.Rate = dayRate;
        row.Rate_Extra_Day = dayRate;
        row.Rate_type = rtDay;
    }
    row.Freq = counted;
}

TStayRow ChargedStayRow(const TDaySettings& day, TStayRow row, bool checkedOut,
                        std::span<const TStayMoments> billRows) {
    row.RoomChanged = false;
    row.LastDayPaid = OverlapDayPaidAmong(day, row.Row_id, row.Date_out, row.Time_out, billRows).LastDayPaid();
    if (checkedOut) ChargeUsedDays(day, row);
    return row;
}

TStayDays ChargedStayDays(const TDaySettings& day, const TStayRow& row, bool checkedOut,
                          std::span<const TStayMoments> billRows) {
    const TStayRow charged = ChargedStayRow(day, row, checkedOut, billRows);
    const TStayCost cost = StayRowCost(day, {}, charged);
    // A first or last day charged a fixed amount of nothing is no day charged: the day a change of room
    // leaves to the next row (which charges it), and the first day of a row whose previous one kept it.
    int days = cost.DaysCount;
    if (!charged.Calc_First_Day && charged.Calc_First_Day_Amount.isZero()) --days;
    if (!charged.Calc_last_Day && charged.Calc_Last_Day_Amount.isZero()) --days;
    return {std::max(days, 0), cost.ExtraDays};
}

TBillsStayDays BillsChargedStayDays(db::Connection& conn, int HotelId, std::span<const db::Currency> BillIds,
                                    const TDaySettings& day) {
    TBillsStayDays out;
    constexpr std::size_t kBillsPerRead = 500;
    for (std::size_t from = 0; from < BillIds.size(); from += kBillsPerRead) {
        const std::size_t n = std::min(kBillsPerRead, BillIds.size() - from);
        db::Params params{HotelId};
        std::string marks;
        for (std::size_t i = 0; i < n; ++i) {
            marks += i == 0 ? "?" : ", ?";
            params.emplace_back(BillIds[from + i]);
        }
        db::Recordset rs =
            conn.query("Select Bill_id, " + std::string(kBillRowColumns) +
                           " From Bills_b Where Hotel_Id = ? And Bill_id In (" + marks + ") Order By Bill_id, Row_id",
                       params);
        std::vector<TBillRow> bill;
        db::Currency billId;
        auto settle = [&] {
            const std::vector<TStayMoments> moments = momentsOf(bill);
            for (const TBillRow& b : bill)
                out[{billId, b.Row.Row_id}] = ChargedStayDays(day, b.Row, b.CheckedOut, moments);
            bill.clear();
        };
        for (rs.first(); !rs.eof(); rs.next()) {
            const db::Currency id = FieldAsCurrSafe(rs, "Bill_id");
            if (!bill.empty() && id != billId) settle();
            billId = id;
            bill.push_back(billRowOf(rs));
        }
        settle();
    }
    return out;
}

TBillFigures ComputeBillFigures(const TBillCharges& charges, db::Currency credits, const TBillPricing& pricing) {
    const TTaxPercents& p = pricing.Percents;
    TBillFigures f;
    f.Percents = p;
    for (const TCharge& c : charges.Stays) f.StayCost += c.Base;
    for (const db::Currency& s : charges.Services) f.Services += s;
    f.Disc = charges.Disc;
    TChargeTaxes taxes;
    if (pricing.IncludesTaxes) {
        // Each stay's price holds its own taxes and a service's are added to its amount. The discount is
        // an amount off what the guest pays: off the stays and, beyond them, off the services, taking off
        // the share of their taxes that it takes of their price, so that the whole stay discounted takes
        // every halala of its taxes with it and the total is the price less exactly that amount.
        TChargeTaxes stays, services;
        for (const TCharge& c : charges.Stays) stays += c.Taxes;
        for (const db::Currency& s : charges.Services) services += ChargeWithTaxes(s, p, false).Taxes;
        const db::Currency staysPrice = f.StayCost + stays.Sum();
        const db::Currency servicesPrice = f.Services + services.Sum();
        f.DiscTyped = StayPrice(StayPricingOf(pricing), f.Disc);
        f.DiscMost = staysPrice + servicesPrice;
        const db::Currency offStays = std::min(f.DiscTyped, std::max(staysPrice, db::Currency()));
        const db::Currency offServices = f.DiscTyped - offStays;
        // A discount without a stay to share (a surcharge on a bill of services) at the percents.
        const TChargeTaxes offStaysTaxes = staysPrice.isZero() ? ChargeIncludingTaxes(offStays, p, true).Taxes
                                                               : TaxesShare(stays, offStays, staysPrice);
        const TChargeTaxes offServicesTaxes = TaxesShare(services, offServices, servicesPrice);
        taxes = stays;
        taxes += services;
        for (const TChargeTaxes* off : {&offStaysTaxes, &offServicesTaxes}) {
            taxes.Vat -= off->Vat;
            taxes.Vat2 -= off->Vat2;
            taxes.Balady -= off->Balady;
        }
        f.DiscBase = f.DiscTyped - offStaysTaxes.Sum() - offServicesTaxes.Sum();
        f.StayNet = f.StayCost - f.DiscBase;
        f.Base = f.StayNet + f.Services;
    } else {
        f.DiscTyped = f.DiscBase = f.Disc;
        f.DiscMost = f.StayCost + f.Services;
        f.StayNet = f.StayCost - f.Disc;
        f.Base = f.StayNet + f.Services;
        taxes = ChargeWithTaxes(f.Base, p, false).Taxes;
        // The municipality tax is on the stay alone: the discount comes off the stay and, beyond it, off
        // the services, so no stay is taxed below nothing.
        const db::Currency offStay = std::min(f.Disc, std::max(f.StayCost, db::Currency()));
        taxes.Balady = TaxOf(f.StayCost - offStay, p.TaxbaladyPercent);
    }
    f.VAT = taxes.Vat;
    f.VAT2 = taxes.Vat2;
    f.Balady = taxes.Balady;
    f.Total = RoundTotal(pricing.Rounding, f.Base + taxes.Sum());
    f.Credits = credits;
    return f;
}

db::Currency KeptDiscount(const TStayPricing& pricing, db::Currency typed) {
    return StayRate(pricing, typed);
}

db::Currency StoredDiscountBase(const TBillPricing& pricing, db::Currency disc, db::Currency stayCost,
                                db::Currency services, db::Currency taxes, db::Currency total) {
    if (!pricing.IncludesTaxes || disc.isZero()) return disc;
    // A rounded total no longer says what the discount took; kept to four decimals, it is near enough.
    if (pricing.Rounding.UseTotalsAproxNearstInt || pricing.Rounding.UseTotalsAproxHieghtHalf) return ToHalala(disc);
    return stayCost + services + taxes - total;
}

TBillFigures ComputeBillFigures(db::Currency stayCost, db::Currency disc, db::Currency services, db::Currency credits,
                                const TTaxPercents& percents, const TTotalRounding& rounding) {
    TBillCharges charges;
    charges.Stays.push_back({stayCost, {}});
    charges.Services.push_back(services);
    charges.Disc = disc;
    return ComputeBillFigures(charges, credits, {{}, percents, rounding, false});
}

TTaxPercents LoadBillTaxPercents(TUniMainModule& m, int HotelId, db::Currency BillId) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return SessionTaxPercents(m);
    if (BillId.isZero()) return HotelPricing(m, *conn, HotelId).Bill.Percents;
    const db::Variant checkedOut =
        conn->scalar("Select Checked_out From Bills_a Where Hotel_Id = ? And Bill_id = ?", {HotelId, BillId});
    if (!FieldAsBoolSafe(checkedOut)) return HotelPricing(m, *conn, HotelId).Bill.Percents;
    db::Recordset rs = conn->query(
        "Select Added_Tax_Perc, Added_Tax_Perc2, Tax_Balady_Perc From Bills_b Where Hotel_Id = ? And Bill_id = ? "
        "Order By Row_id Desc Limit 1",
        {HotelId, BillId});
    if (rs.empty()) return HotelPricing(m, *conn, HotelId).Bill.Percents;
    return {FieldAsCurrSafe(rs, "Added_Tax_Perc"), FieldAsCurrSafe(rs, "Added_Tax_Perc2"),
            FieldAsCurrSafe(rs, "Tax_Balady_Perc")};
}

namespace {

bool sameMoney(const db::Recordset& rs, std::string_view field, db::Currency value) {
    const db::Variant& v = FieldValue(rs, field);
    return !v.isNull() && FieldAsCurrSafe(v) == value;
}

// Stay rows taken as checked out at a moment, for the figures a closing would give: the row RowId, or
// every open row with RowId 0; with the services the closing books before it prices the bill. The cost
// of the rows closed is given back.
struct TRowClosing {
    int RowId = 0;
    int DateOut = 0;
    int TimeOut = 0;
    db::Currency UnbilledServices;
    std::optional<db::Currency> Discount;  // the discount the closing gives the bill (as typed), when it gives one
    std::optional<TStayRow> Row;           // the row RowId as the closing holds it, when it holds one
    db::Currency* RowCost = nullptr;
    std::vector<db::Currency>* RowCosts = nullptr;   // every row's Cost, in the order of the rows
    std::vector<db::Currency>* RowPrices = nullptr;  // every row's charge as a discount is typed against it
};

// Books a move of a guest's ledger: (customer, date, debit).
using TLedgerBooking = std::function<void(db::Currency, int, db::Currency)>;

// The figures a checked-out bill was closed with, as it holds them, with its credits as they are now.
TBillFigures storedFigures(const db::Recordset& header, const std::vector<TBillRow>& rows, db::Currency services,
                           db::Currency credits, const TBillPricing& pricing) {
    TBillFigures f;
    f.Percents = {FieldAsCurrSafe(header, "Added_Tax_Perc"), FieldAsCurrSafe(header, "Added_Tax_Perc2"),
                  FieldAsCurrSafe(header, "Tax_Balady_Perc")};
    for (const TBillRow& b : rows) f.StayCost += b.Cost;
    f.Disc = FieldAsCurrSafe(header, "Special_disc");
    f.Services = services;
    f.VAT = FieldAsCurrSafe(header, "Added_Tax_amount");
    f.VAT2 = FieldAsCurrSafe(header, "Added_Tax_amount2");
    f.Balady = FieldAsCurrSafe(header, "Tax_Balady_amount");
    f.Total = FieldAsCurrSafe(header, "Total_cost");
    f.DiscTyped = pricing.IncludesTaxes ? StayPrice(StayPricingOf(pricing), f.Disc) : f.Disc;
    f.DiscBase = StoredDiscountBase(pricing, f.Disc, f.StayCost, services, f.VAT + f.VAT2 + f.Balady, f.Total);
    f.DiscMost = pricing.IncludesTaxes ? f.Total + f.DiscTyped : f.StayCost + services;
    f.StayNet = f.StayCost - f.DiscBase;
    f.Base = f.StayNet + services;
    f.Credits = credits;
    return f;
}

// Brings the bill's stored figures to what its rows, services and vouchers give. With write false
// nothing is written and the answer says whether anything would be; with figures, they are worked
// out whole and given there. A closing prices its rows as the check-out will leave them. A write that
// changes the total books the difference on the guest's ledger in the bill's month. A checked-out bill
// keeps the charges it was closed with unless it is given another discount: its credits alone follow
// its vouchers.
bool recalcBill(const TBillPricing& pricing, db::Connection& conn, int HotelId, db::Currency BillId,
                db::Currency SpecialDisc, bool write, const TRowClosing* closing = nullptr,
                TBillFigures* figures = nullptr, const TLedgerBooking& book = {}, TBillTotalMove* moved = nullptr) {
    db::Recordset header = conn.query(
        "Select Checked_out, Special_disc, Added_Tax_Perc, Added_Tax_amount, Added_Tax_Perc2, "
        "Added_Tax_amount2, Tax_Balady_amount, Tax_Balady_Perc, Total_cost, Credits, Main_Bill_id, Cust_id, "
        "Bill_date From Bills_a Where Hotel_Id = ? And Bill_id = ?",
        {HotelId, BillId});
    const bool billClosed = !header.empty() && FieldAsBoolSafe(header, "Checked_out");
    std::vector<TBillRow> rows = readBillRows(conn, HotelId, BillId);
    std::vector<bool> closed(rows.size(), false);
    if (closing && closing->DateOut > 0)
        for (std::size_t i = 0; i < rows.size(); ++i) {
            TBillRow& b = rows[i];
            if (closing->RowId != 0 ? b.Row.Row_id != closing->RowId : b.CheckedOut) continue;
            if (closing->RowId != 0 && closing->Row) {
                b.Row = *closing->Row;
                b.Row.Row_id = closing->RowId;
            }
            b.Row.Date_out = closing->DateOut;
            b.Row.Time_out = closing->TimeOut;
            b.CheckedOut = true;
            closed[i] = true;
        }
    const TTaxPercents percents = billClosed && !rows.empty() ? closedBillPercents(rows.back()) : pricing.Percents;
    const TBillPricing billPricing{pricing.Day, percents, pricing.Rounding, pricing.IncludesTaxes};
    const TStayPricing stays = StayPricingOf(billPricing);
    const TDaySettings& day = pricing.Day;
    // A discount given is the amount its box takes; the bill keeps it by its percents.
    const db::Currency storedDisc = header.empty() ? db::Currency() : FieldAsCurrSafe(header, "Special_disc");
    const db::Currency disc = closing && closing->Discount ? KeptDiscount(stays, *closing->Discount)
                              : !SpecialDisc.isZero()      ? KeptDiscount(stays, SpecialDisc)
                                                           : storedDisc;
    // The services, the closing's own among them, and the credits: read after the rows, which may
    // already answer a look.
    auto servicesNow = [&] {
        std::vector<db::Currency> services = serviceAmountsOf(conn, HotelId, BillId);
        if (closing && !closing->UnbilledServices.isZero()) services.push_back(closing->UnbilledServices);
        return services;
    };

    bool changed = false;
    TBillFigures f;
    const bool keepCharges = billClosed && disc == storedDisc;
    if (keepCharges) {
        db::Currency servicesSum;
        for (const db::Currency& a : servicesNow()) servicesSum += a;
        f = storedFigures(header, rows, servicesSum, voucherNet(conn, HotelId, BillId, kBillCreditTypes), billPricing);
        const std::vector<TStayMoments> moments = momentsOf(rows);
        for (std::size_t i = 0; closing && i < rows.size(); ++i) {
            if (closing->RowCost && closed[i]) *closing->RowCost += rows[i].Cost;
            if (closing->RowCosts) closing->RowCosts->push_back(rows[i].Cost);
            if (closing->RowPrices)
                closing->RowPrices->push_back(
                    stays.IncludesTaxes
                        ? StayRowCharge(day, stays, ChargedStayRow(day, rows[i].Row, rows[i].CheckedOut, moments))
                              .Total()
                        : rows[i].Cost);
        }
    } else {
        const std::vector<TStayMoments> moments = momentsOf(rows);
        TBillCharges charges;
        charges.Disc = disc;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TBillRow& b = rows[i];
            const TStayRow row = ChargedStayRow(day, b.Row, b.CheckedOut, moments);
            const TCharge charge = StayRowCharge(day, stays, row);
            charges.Stays.push_back(charge);
            const db::Currency cost = charge.Base;
            if (closing && closing->RowCost && closed[i]) *closing->RowCost += cost;
            if (closing && closing->RowCosts) closing->RowCosts->push_back(cost);
            if (closing && closing->RowPrices)
                closing->RowPrices->push_back(stays.IncludesTaxes ? charge.Total() : cost);
            // A row's tax amounts are per rate period, on the rate it is charged at.
            const TChargeTaxes period = PeriodTaxes(stays, row.Rate);
            const bool unchanged =
                row.Rate_type == b.Row.Rate_type && row.Rate == b.Row.Rate &&
                row.Rate_Extra_Day == b.Row.Rate_Extra_Day && row.Freq == b.Row.Freq && cost == b.Cost &&
                period.Vat == b.AddedTaxAmount && period.Vat2 == b.AddedTaxAmount2 &&
                period.Balady == b.TaxBaladyAmount && percents.Taxpercentage == b.AddedTaxPerc &&
                percents.Taxpercentage2 == b.AddedTaxPerc2 && percents.TaxbaladyPercent == b.TaxBaladyPerc;
            if (unchanged) continue;
            changed = true;
            if (!write) {
                if (!figures) return true;
                continue;
            }
            conn.exec(
                "Update Bills_b Set Rate_type = ?, Rate = ?, Rate_Extra_Day = ?, Freq = ?, Cost = ?, "
                "Added_Tax_Perc = ?, Added_Tax_amount = ?, Added_Tax_Perc2 = ?, Added_Tax_amount2 = ?, "
                "Tax_Balady_Perc = ?, Tax_Balady_amount = ? Where Hotel_Id = ? And Bill_id = ? And Row_id = ?",
                {row.Rate_type, row.Rate, row.Rate_Extra_Day, row.Freq, cost, percents.Taxpercentage, period.Vat,
                 percents.Taxpercentage2, period.Vat2, percents.TaxbaladyPercent, period.Balady, HotelId, BillId,
                 row.Row_id});
        }
        charges.Services = servicesNow();
        f = ComputeBillFigures(charges, voucherNet(conn, HotelId, BillId, kBillCreditTypes), billPricing);
    }
    // A null figure is written even when the sum is nothing: readers take the stored zero. What the
    // bill charges is apart from what was paid on it: the rows may already hold a cost their writer
    // gave them (the board's added night, a change of room), which the header's figures then show.
    const bool chargeChanged =
        !keepCharges &&
        (changed || header.empty() || !sameMoney(header, "Added_Tax_Perc", f.Percents.Taxpercentage) ||
         !sameMoney(header, "Added_Tax_amount", f.VAT) ||
         !sameMoney(header, "Added_Tax_Perc2", f.Percents.Taxpercentage2) ||
         !sameMoney(header, "Added_Tax_amount2", f.VAT2) || !sameMoney(header, "Tax_Balady_amount", f.Balady) ||
         !sameMoney(header, "Tax_Balady_Perc", f.Percents.TaxbaladyPercent) ||
         !sameMoney(header, "Total_cost", f.Total) || !sameMoney(header, "Special_disc", f.Disc));
    const bool billChanged = chargeChanged || !sameMoney(header, "Credits", f.Credits);
    // A group's header totals its bills' stays: whatever changed what this bill charges (a night the
    // board added, a change of room, a check-out, an edit) changes the group's figure with it, in the
    // same transaction. A writer that set a row's cost itself can leave the bill's figures as they
    // were (no taxes, a rounded total) while the group's sum moves: the header is then compared with
    // its rows. A payment leaves a header that holds its rows' figures as it is.
    const db::Currency group = header.empty() ? db::Currency() : FieldAsCurrSafe(header, "Main_Bill_id");
    const bool groupStale =
        group > db::Currency() && (chargeChanged || !GroupRentTotalsCurrent(conn, HotelId, group, billPricing));
    changed = billChanged || groupStale;
    if (figures) *figures = f;
    const db::Currency before = header.empty() ? db::Currency() : FieldAsCurrSafe(header, "Total_cost");
    if (moved) *moved = {header.empty() ? db::Currency() : FieldAsCurrSafe(header, "Cust_id"), before, before};
    if (!write || !changed) return changed;
    if (billChanged && keepCharges) {
        conn.exec("Update Bills_a Set Credits = ? Where Hotel_Id = ? And Bill_id = ?", {f.Credits, HotelId, BillId});
    } else if (billChanged) {
        conn.exec(
            "Update Bills_a Set Added_Tax_Perc = ?, Added_Tax_amount = ?, Added_Tax_Perc2 = ?, Added_Tax_amount2 = ?, "
            "Tax_Balady_amount = ?, Tax_Balady_Perc = ?, Total_cost = ?, Special_disc = ?, Credits = ? "
            "Where Hotel_Id = ? And Bill_id = ?",
            {f.Percents.Taxpercentage, f.VAT, f.Percents.Taxpercentage2, f.VAT2, f.Balady, f.Percents.TaxbaladyPercent,
             f.Total, f.Disc, f.Credits, HotelId, BillId});
        // The one place a bill's total is rewritten: its guest owes what it now says, whichever road
        // (a print, the group's dues, a check-out, an edit) rewrote it.
        if (!header.empty() && f.Total != before) {
            if (moved) moved->After = f.Total;
            if (book) book(FieldAsCurrSafe(header, "Cust_id"), FieldAsIntSafe(header, "Bill_date"), f.Total - before);
        }
    }
    if (groupStale) WriteGroupRentTotals(conn, HotelId, group, billPricing);
    return true;
}

}  // namespace

TBillPricing SessionBillPricing(const TUniMainModule& m) {
    return {DaySettingsOf(m.SetupData), SessionTaxPercents(m), TotalRoundingOf(m.SetupData),
            m.SetupData.RoomCost_include_taxs};
}

TStayPricing SessionStayPricing(const TUniMainModule& m) {
    return StayPricingOf(SessionBillPricing(m));
}

namespace {

THotelPricing pricingOf(const TAppSetupDataRec& s) {
    return {{DaySettingsOf(s),
             {s.Taxpercentage, s.Taxpercentage2, s.TaxbaladyPercent},
             TotalRoundingOf(s),
             s.RoomCost_include_taxs},
            s.RoomHasSingleBillCustomer};
}

// DayStart, DayEnd, UseDayCheck, RoomHasSingleBillCustomer, the two rounding switches, the three
// percents and RoomCost_include_taxs.
constexpr int kPricingSettings[] = {136, 137, 138, 245, 246, 247, 248, 308, 315, 326};

}  // namespace

THotelPricing StoredHotelPricing(db::Connection& conn, int HotelId) {
    TAppSetupDataRec s;
    PeekHotelSettings(conn, s, HotelId, kPricingSettings);
    return pricingOf(s);
}

THotelPricing HotelPricing(const TUniMainModule& m, db::Connection& conn, int HotelId) {
    return HotelId == m.CurrentHotelID ? pricingOf(m.SetupData) : StoredHotelPricing(conn, HotelId);
}

TBillTotalMove RecalcBillWith(db::Connection& conn, int HotelId, db::Currency BillId, const TBillPricing& pricing) {
    TBillTotalMove moved;
    if (BillId.isZero()) return moved;
    const TLedgerBooking book = [&](db::Currency cust, int date, db::Currency debit) {
        RollLedgerMonth(conn, TLedgerAccount::Cust(HotelId, cust), date, debit, db::Currency());
    };
    recalcBill(pricing, conn, HotelId, BillId, db::Currency(), true, nullptr, nullptr, book, &moved);
    return moved;
}

bool ReCalcBill(TUniMainModule& m, int HotelId, db::Currency BillId, db::Currency SpecialDisc) {
    if (BillId.isZero()) return false;
    writeTrace(m, BillId);
    try {
        db::Connection& conn = connectionOf(m);
        // Opening a bill asks for its figures while they are nearly always current: a look without
        // taking the hotel finds that, and writes nothing, so it can lose nothing.
        const TBillPricing pricing = HotelPricing(m, conn, HotelId).Bill;
        if (!conn.inTransaction() && !recalcBill(pricing, conn, HotelId, BillId, SpecialDisc, false)) return true;
        // The bill's rows and its header change together; a caller's transaction already does that.
        std::optional<db::Transaction> tx;
        if (!conn.inTransaction()) tx.emplace(conn);
        // The bill's credits are written back as the sum of its vouchers read here: every voucher writer
        // holds the hotel first, so holding it too means no voucher lands between the read and the write
        // (a desk opening the check-out while another took a payment lost that payment from the bill).
        LockHotelForNumbers(conn, HotelId);
        writeTrace(m, BillId);
        const TLedgerBooking book = [&](db::Currency cust, int date, db::Currency debit) {
            if (!DoUpdateCustLedger(m, m.CurrentUserID(), HotelId, cust, date, debit, db::Currency()))
                throw db::Error(m.LastErrorMsg);
        };
        recalcBill(pricing, conn, HotelId, BillId, SpecialDisc, true, nullptr, nullptr, book);
        if (tx) tx->commit();
        return true;
    } catch (const std::exception& e) {
        m.KeepError("ReCalcBill", e.what());
        return false;
    }
}

TBillFigures BillFiguresAtCheckOut(TUniMainModule& m, int HotelId, db::Currency BillId, db::Currency SpecialDisc,
                                   int RowId, int DateOut, int TimeOut) {
    TBillClosingLook look;
    if (!SpecialDisc.isZero()) look.Discount = SpecialDisc;
    look.RowId = RowId;
    look.DateOut = DateOut;
    look.TimeOut = TimeOut;
    return BillFiguresAtClosing(m, HotelId, BillId, look).Bill;
}

TBillClosingFigures BillFiguresAtClosing(TUniMainModule& m, int HotelId, db::Currency BillId,
                                         const TBillClosingLook& look) {
    TBillClosingFigures out;
    const TRowClosing closing{look.RowId, look.DateOut, look.TimeOut,  look.UnbilledServices, look.Discount,
                              look.Row,   &out.RowCost, &out.RowCosts, &out.RowPrices};
    db::Connection& conn = connectionOf(m);
    recalcBill(HotelPricing(m, conn, HotelId).Bill, conn, HotelId, BillId, {}, false, &closing, &out.Bill);
    out.UnbilledServices = look.UnbilledServices;
    return out;
}

db::Currency PendingCallsCost(TUniMainModule& m, int HotelId, db::Currency BillId, int RowId) {
    if (!m.SetupData.LinkToTelvarin || RowId == 0) return {};
    return GetPhoneCost(m, HotelId, RowId, BillId, 0, m.CurrentUserID());
}

TBillClosingFigures BillFiguresWithPendingCalls(TUniMainModule& m, int HotelId, db::Currency BillId, int RowId,
                                                TBillClosingLook look) {
    look.UnbilledServices = PendingCallsCost(m, HotelId, BillId, RowId);
    return BillFiguresAtClosing(m, HotelId, BillId, look);
}

TBillCalc GetBillCalc(TUniMainModule& m, int HotelId, db::Currency BillId, db::Currency Discount) {
    TBillCalc r;
    writeTrace(m, BillId);
    try {
        db::Connection& conn = connectionOf(m);
        r.Amount = stayCostOf(conn, HotelId, BillId) + servicesOf(conn, HotelId, BillId) - Discount;
        r.Credits = voucherNet(conn, HotelId, BillId, kBillCreditTypes);
    } catch (const std::exception& e) {
        m.KeepError("GetBillCalc", e.what());
    }
    return r;
}

db::Currency CalcReservationVoucherCredits(TUniMainModule& m, int HotelId, db::Currency TransId) {
    try {
        return voucherNet(connectionOf(m), HotelId, -TransId, "Voucher_type In (0, 1, 2)");
    } catch (const std::exception& e) {
        m.KeepError("CalcReservationVoucherCredits", e.what());
        return {};
    }
}

TFirstLastDay GetBillRowFirstLastDay(TUniMainModule& m, int RowId, int HotelId, db::Currency BillId) {
    TFirstLastDay r;
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) return r;
        db::Recordset rs = conn->query(
            "Select Calc_First_Day, Calc_First_Day_Amount, Calc_last_Day, Calc_Last_Day_Amount From Bills_b "
            "Where Hotel_Id = ? And Bill_id = ? And Row_id = ?",
            {HotelId, BillId, RowId});
        if (rs.empty()) return r;
        r.CalcFirstDay = bitOr(rs, "Calc_First_Day", true);
        r.CalcFirstDayAmount = FieldAsCurrSafe(rs, "Calc_First_Day_Amount");
        r.CalcLastDay = bitOr(rs, "Calc_last_Day", true);
        r.CalcLastDayAmount = FieldAsCurrSafe(rs, "Calc_Last_Day_Amount");
    } catch (const std::exception&) {
        // The defaults stand for a row that cannot be read.
    }
    return r;
}

void WriteGroupRentTotals(TUniMainModule& m, db::Connection& conn, int HotelId, db::Currency MainBillId) {
    WriteGroupRentTotals(conn, HotelId, MainBillId, HotelPricing(m, conn, HotelId).Bill);
}

namespace {

// A group's header figures from the rent its stay rows charge: the rent is what the rows charge, not
// their rate × periods (a night the board added at the extra-day rate, and a first or last day at its
// own amount, are on the bills and so on the header). Prices without taxes: the value-added and
// municipality taxes on the rent. Prices with taxes: each row's own division, as its bill has it. The
// second value-added tax is on the bills alone.
struct TGroupRentTotals {
    db::Currency Vat, Fee, Total;
};

// The columns of the group's stay rows the totals read, of Bills_b b.
std::string groupRowColumns() {
    std::string out = "b.Bill_id AS Row_Bill_id";
    std::string_view rest = kBillRowColumns;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view name = rest.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        out += ", b." + std::string(name);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return out;
}

// The totals of the group's stay rows, read in the order of their bill and row (a row without a bill:
// a header without stays).
TGroupRentTotals groupRentTotals(db::Recordset& rs, const TBillPricing& pricing) {
    const TTaxPercents& p = pricing.Percents;
    TGroupRentTotals t;
    if (!pricing.IncludesTaxes) {
        db::Currency rent;
        for (rs.first(); !rs.eof(); rs.next()) rent += FieldAsCurrSafe(rs, "Cost");
        t.Vat = TaxOf(rent, p.Taxpercentage);
        t.Fee = TaxOf(rent, p.TaxbaladyPercent);
        t.Total = RoundTotal(pricing.Rounding, rent + t.Vat + t.Fee);
        return t;
    }
    const TStayPricing stays = StayPricingOf(pricing);
    db::Currency charged;
    std::vector<TBillRow> bill;
    auto addBill = [&] {
        const std::vector<TStayMoments> moments = momentsOf(bill);
        for (const TBillRow& b : bill) {
            const TCharge c =
                StayRowCharge(pricing.Day, stays, ChargedStayRow(pricing.Day, b.Row, b.CheckedOut, moments));
            t.Vat += c.Taxes.Vat;
            t.Fee += c.Taxes.Balady;
            charged += c.Base + c.Taxes.Vat + c.Taxes.Balady;
        }
        bill.clear();
    };
    db::Currency billId;
    for (rs.first(); !rs.eof(); rs.next()) {
        if (FieldValue(rs, "Row_Bill_id").isNull()) continue;
        const db::Currency id = FieldAsCurrSafe(rs, "Row_Bill_id");
        if (!bill.empty() && id != billId) addBill();
        billId = id;
        bill.push_back(billRowOf(rs));
    }
    addBill();
    t.Total = RoundTotal(pricing.Rounding, charged);
    return t;
}

}  // namespace

void WriteGroupRentTotals(db::Connection& conn, int HotelId, db::Currency MainBillId, const TBillPricing& pricing) {
    db::Recordset rows =
        conn.query("SELECT " + groupRowColumns() +
                       " FROM Bills_b b WHERE b.Hotel_ID = ? AND b.Main_Bill_id = ? ORDER BY b.Bill_id, b.Row_id",
                   {HotelId, MainBillId});
    const TTaxPercents& p = pricing.Percents;
    const TGroupRentTotals t = groupRentTotals(rows, pricing);
    conn.exec(
        "UPDATE Bills_AMainGroups SET Added_Tax_amount = ?, Added_Tax_Perc = ?, Total_Cost = ?, "
        "Tax_Balady_amount = ?, Tax_Balady_Perc = ? WHERE Hotel_id = ? AND Main_Bill_id = ?",
        {t.Vat, p.Taxpercentage, t.Total, t.Fee, p.TaxbaladyPercent, HotelId, MainBillId});
}

bool GroupRentTotalsCurrent(db::Connection& conn, int HotelId, db::Currency MainBillId, const TBillPricing& pricing) {
    // One read: the header's figures on every row of the group's stays.
    db::Recordset rs = conn.query(
        "SELECT h.Added_Tax_amount AS Group_Vat, h.Added_Tax_Perc AS Group_Vat_Perc, h.Total_Cost AS Group_Total, "
        "h.Tax_Balady_amount AS Group_Fee, h.Tax_Balady_Perc AS Group_Fee_Perc, " +
            groupRowColumns() +
            " FROM Bills_AMainGroups h LEFT JOIN Bills_b b ON b.Hotel_ID = h.Hotel_id AND b.Main_Bill_id = "
            "h.Main_Bill_id WHERE h.Hotel_id = ? AND h.Main_Bill_id = ? ORDER BY b.Bill_id, b.Row_id",
        {HotelId, MainBillId});
    if (rs.empty()) return true;  // no header to write
    const TTaxPercents& p = pricing.Percents;
    const TGroupRentTotals t = groupRentTotals(rs, pricing);
    rs.first();
    return sameMoney(rs, "Group_Vat", t.Vat) && sameMoney(rs, "Group_Vat_Perc", p.Taxpercentage) &&
           sameMoney(rs, "Group_Total", t.Total) && sameMoney(rs, "Group_Fee", t.Fee) &&
           sameMoney(rs, "Group_Fee_Perc", p.TaxbaladyPercent);
}
