/*
 * Prints one bill's insurance statement and answers beforehand whether there is anything to state.
 * The print passes through three gates in turn: the open right, the bill's existence in the
 * session's hotel, and a positive sum of held deposit and damages. It then reads the header,
 * damages and vouchers into data sets, loads the layout, and works out the rent and deposit
 * figures as report variables. The lookups and sums are all limited to the current hotel and the
 * one bill.
 */
#include "reports/insurance_statement_print.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_texts.h"
#include "foundation/screen_registry.h"
#include "platform/db/recordset.h"
#include "platform/report/report.h"
#include "reports/print_helpers.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/bill_figures.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"

namespace {

using reports::kDamageCostsList;
using reports::Opened;

constexpr const char* kStatementScreen = "Rep_445";

// The customer's hotel sits in the join so that a bill whose guest row is missing still prints.
constexpr const char* kStatementHeaderSql =
    "SELECT Bills_a.*, IntToDateStr(Bills_a.Bill_date, @0) AS Billdate, "
    "IntToDateStr(Bills_a.Bill_dateH, @0) AS BilldateH, Customers.Cust_name "
    "FROM Bills_a LEFT JOIN Customers ON Customers.Hotel_id = Bills_a.Hotel_id "
    "AND Customers.Cust_id = Bills_a.Cust_id "
    "WHERE Bills_a.Hotel_id = ? AND Bills_a.Bill_id = ?";

// Inner join on purpose: a damage whose cost type is not in the hotel's pick list is left out.
constexpr const char* kStatementDamagesSql =
    "SELECT Damages.*, Damages.Qty * Damages.Cost AS Gross, IntToDateStr(Damages.Damage_date, @0) AS Damagedate, "
    "IntToDateStr(Damages.Damage_dateH, @0) AS DamagedateH, Costs.Name_a AS CostNameA, Costs.Name_e AS CostNameE "
    "FROM Damages INNER JOIN Lists Costs ON Costs.Hotel_id = Damages.Hotel_id AND Costs.List_Id = ? "
    "AND Costs.Item_Id = Damages.InsuranceCostID "
    "WHERE Damages.Hotel_id = ? AND Damages.Bill_id = ? ORDER BY Damages.Damage_id";

// Left joins keep a voucher whose type or pay method has no matching row; its names are then null.
// The Deleted and Voucher_type conditions are repeated in the sum of refunds in PrintRep445, and
// the two must change together or the printed total no longer matches the listed rows.
constexpr const char* kInsuranceVouchersSql =
    "SELECT Vouchers.*, IntToDateStr(Vouchers.Voucher_date, @0) AS Voucherdate, "
    "IntToDateStr(Vouchers.Voucher_dateH, @0) AS VoucherdateH, VoucherTypes.Name_a AS VoucherTypeNameA, "
    "VoucherTypes.Name_e AS VoucherTypeNameE, PayMethods.Name_a AS PayMethodNameA, "
    "PayMethods.Name_e AS PayMethodNameE "
    "FROM (Vouchers LEFT JOIN VoucherTypes ON VoucherTypes.Voucher_type = Vouchers.Voucher_type) "
    "LEFT JOIN PayMethods ON PayMethods.Pay_method = Vouchers.Pay_method "
    "WHERE Vouchers.Hotel_id = ? AND Vouchers.Bill_id = ? AND Vouchers.Deleted = 0 AND Vouchers.Voucher_type > 4 "
    "ORDER BY Vouchers.Voucher_date, Vouchers.Voucher_time";

// Takes the hotel first and the bill second; the parameter lists used with it keep that order.
constexpr const char* kOfBill = "Hotel_id = ? AND Bill_id = ?";

// Adds Vouchertime, the voucher's time on the hotel's 12- or 24-hour clock.
void AddVoucherTime(db::Recordset& rows, const TUniMainModule& m) {
    // The new column goes at the end, so this index stays right for the widened rows. A result
    // without the column is left unchanged.
    const int time = rows.fieldIndex("Voucher_time");
    if (time < 0) return;
    std::vector<db::ColumnInfo> columns = rows.columns();
    columns.emplace_back();
    columns.back().name = "Vouchertime";
    columns.back().type = db::ColumnType::VarChar;
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (auto& row : out) {
        // This refers into the row about to grow, so it must be read before the append; the
        // argument is evaluated first. A null time is shown as time 0.
        const db::Variant& t = row[static_cast<std::size_t>(time)];
        row.emplace_back(TimeIntToSessionText(m, t.isNull() ? 0 : static_cast<int>(t.toInt())));
    }
    rows = db::Recordset(std::move(columns), std::move(out));
}

}  // namespace

// Null credits count as zero. With no credits and a damage of 2 × 50 the sum is 100 and the answer
// true; a deposit refunded in full with no damages gives 0 and false.
bool HasInsuranceToShow(std::int64_t BillId) {
    TUniMainModule& m = UniMainModule();
    const db::Params bill = {m.CurrentHotelID, db::Currency::fromInt(BillId)};
    const db::Variant credits = MainDLookup(m, "Bills_a", "InsuranceCredits", kOfBill, bill);
    const db::Currency held = credits.isNull() ? db::Currency() : credits.toCurrency();
    return held + MainDSum(m, "Damages", "Cost * Qty", kOfBill, bill) > db::Currency();
}

void PrintRep445(std::int64_t BillId) {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kStatementScreen, kActionOpen)) return;
    const int hotel = m.CurrentHotelID;
    const db::Variant bill(db::Currency::fromInt(BillId));
    // Must come before the insurance test: an unknown bill has no credits or damages either, and
    // would end there without the message.
    if (MainDCount(m, "Bills_a", kOfBill, {hotel, bill}) == 0) {
        ShowMsg(PickLangText("The bill was not found.", "لم يتم العثور على الفاتورة."));
        return;
    }
    if (!HasInsuranceToShow(BillId)) return;

    db::Recordset header = Opened(m, kStatementHeaderSql, {hotel, bill});
    // Values follow the order of the question marks, and the join's list number stands before the
    // hotel and bill of the WHERE.
    db::Recordset damages = Opened(m, kStatementDamagesSql, {kDamageCostsList, hotel, bill});
    db::Recordset vouchers = Opened(m, kInsuranceVouchersSql, {hotel, bill});
    AddVoucherTime(vouchers, m);

    report::Report rep;
    rep.setDataSet("db1", header);
    rep.setDataSet("db3", damages);
    rep.setDataSet("db4", vouchers);
    if (!LoadReport(rep, "445", {}, m.IsRTL ? rlmArabic : rlmEnglish)) return;  // the loader has said why

    const db::Params params = {hotel, bill};
    // May be null, which is turned into zero where it is used below.
    const db::Variant disc = MainDLookup(m, "Bills_a", "Special_disc", kOfBill, params);
    const db::Currency stays = MainDSum(m, "Bills_b", "Cost", kOfBill, params);
    const db::Currency services = MainDSum(m, "Bills_c", "Qty * Cost", kOfBill, params);
    // The discount as it came off beside the costs: before its taxes.
    const db::Currency taxes =
        MainDLookup(m, "Bills_a",
                    "COALESCE(Added_Tax_amount, 0) + COALESCE(Added_Tax_amount2, 0) + COALESCE(Tax_Balady_amount, 0)",
                    kOfBill, params)
            .toCurrency();
    const db::Currency total = MainDLookup(m, "Bills_a", "COALESCE(Total_cost, 0)", kOfBill, params).toCurrency();
    // Stay rows plus services less the discount's base: 900 + 100 with a base of 50 gives 950.
    rep.setVariable("RentCost",
                    stays + services -
                        StoredDiscountBase(SessionBillPricing(m), disc.isNull() ? db::Currency() : disc.toCurrency(),
                                           stays, services, taxes, total));
    // The header holds the deposit net of refunds and, apart, the damages charged against it: what was
    // given back is read from the refund vouchers alone, so that a deduction never reads as a refund.
    const db::Variant heldValue = MainDLookup(m, "Bills_a", "InsuranceCredits", kOfBill, params);
    // Taken from the header, not added up from the damages listed, since that list leaves out cost
    // types missing from the pick list.
    const db::Variant chargedValue = MainDLookup(m, "Bills_a", "InsuranceDebits", kOfBill, params);
    const db::Currency held = heldValue.isNull() ? db::Currency() : heldValue.toCurrency();
    const db::Currency charged = chargedValue.isNull() ? db::Currency() : chargedValue.toCurrency();
    const db::Currency paidBack =
        MainDSum(m, "Vouchers", "Debits", "Hotel_id = ? AND Bill_id = ? AND Deleted = 0 AND Voucher_type > 4", params);
    const db::Currency balance = held - charged;
    // Adding the refunds back gives the deposit first paid. With 500 paid, 200 refunded and 100
    // charged, held is 300, so this gives 500 and the balance is 200.
    rep.setVariable("InsurancePaid", held + paidBack);
    rep.setVariable("InsurancePaidBack", paidBack);
    // The label carries the sign, and the amount below is printed without it: 100 held against 250
    // charged shows 150 as still owed. Both lines must test the same condition; a zero balance
    // takes the ordinary label.
    rep.setVariable("BalanceLabel", balance < db::Currency() ? PickLangText("Still owed by the guest", "المبلغ المستحق")
                                                             : PickLangText("Insurance balance", "رصيد التأمين"));
    rep.setVariable("BalanceAmount", balance < db::Currency() ? db::Currency() - balance : balance);
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
    DataFrTools().MyFrxShowShort(rep);
}
