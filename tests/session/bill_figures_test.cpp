#include "session/bill_figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "database/sample_database.h"
#include "session/ledgers.h"
#include "session/number_lock.h"
#include "session_test_fixture.h"

using billtest::kHotel;
using billtest::money;
using db::Currency;

TEST(BillFigures, TaxesDiscountAndRounding) {
    const TTaxPercents vatOnly{Currency::fromInt(15), {}, {}};
    const TTaxPercents all{Currency::fromInt(15), Currency::fromInt(5), Currency::fromInt(2)};
    const TTotalRounding none, nearest{true, false}, half{false, true}, both{true, true};
    struct {
        const char* name;
        const char *stay, *disc, *services;
        TTaxPercents percents;
        TTotalRounding rounding;
        const char *vat, *vat2, *balady, *total;
    } cases[] = {
        {"nothing", "0", "0", "0", all, none, "0", "0", "0", "0"},
        // Both value-added taxes are on stay and services, the municipality tax on the stay alone.
        {"services carry the value-added taxes only", "1000", "0", "200", all, none, "180", "60", "20", "1460"},
        {"the discount comes off the stay before every tax", "1000", "100", "200", all, none, "165", "55", "18",
         "1338"},
        {"nearest whole: halves go up", "1234.5", "0", "0", {}, nearest, "0", "0", "0", "1235"},
        {"nearest whole: below a half goes down", "1234.4", "0", "0", {}, nearest, "0", "0", "0", "1234"},
        {"next half: up to the half", "1234.2", "0", "0", {}, half, "0", "0", "0", "1234.5"},
        {"next half: a half stays", "1234.5", "0", "0", {}, half, "0", "0", "0", "1234.5"},
        {"next half: above the half to the next whole", "1234.7", "0", "0", {}, half, "0", "0", "0", "1235"},
        {"both switches: nearest first", "1234.2", "0", "0", {}, both, "0", "0", "0", "1234"},
        {"a total below zero is never rounded", "10", "10.6", "0", {}, both, "0", "0", "0", "-0.6"},
        // Every tax and the total are kept to the halala, halves away from zero.
        {"a tax of half a halala", "0.1", "0", "0", {money("5"), {}, {}}, none, "0.01", "0", "0", "0.11"},
        {"a total of half a halala", "0.005", "0", "0", {}, none, "0", "0", "0", "0.01"},
        {"value-added tax of an odd amount", "99.99", "0", "0", vatOnly, none, "15", "0", "0", "114.99"},
    };
    for (const auto& c : cases) {
        const TBillFigures f =
            ComputeBillFigures(money(c.stay), money(c.disc), money(c.services), money("7"), c.percents, c.rounding);
        EXPECT_EQ(f.VAT, money(c.vat)) << c.name;
        EXPECT_EQ(f.VAT2, money(c.vat2)) << c.name;
        EXPECT_EQ(f.Balady, money(c.balady)) << c.name;
        EXPECT_EQ(f.Total, money(c.total)) << c.name;
        EXPECT_EQ(f.Disc, money(c.disc)) << c.name;
        EXPECT_EQ(f.Credits, money("7")) << c.name;
    }
}

// A discount comes off the stay and, beyond it, off the services, and takes off with it the taxes charged
// on what it takes: the whole amount discounted leaves every tax at 0.00, whether the stays' prices
// include their taxes (each divided on its own, so that the taxes of the discount at the percents would
// leave a halala; the discount is then an amount off what the guest pays) or exclude them (the
// municipality tax never on a stay below nothing).
TEST(BillFigures, ADiscountTakesOffTheTaxesOfWhatItTakesOff) {
    const TTaxPercents p{Currency::fromInt(15), {}, money("2.5")};
    struct {
        const char* name;
        bool includes;
        const char* disc;  // as its box takes it
        const char *vat, *balady, *total;
    } cases[] = {
        // 600 with its taxes is 510.63 and taxes of 76.60 and 12.77; the service of 40 adds 6.
        {"included, nothing off", true, "0", "82.6", "12.77", "646"},
        {"included, the whole stay off", true, "600", "6", "0", "46"},
        {"included, the whole bill off", true, "646", "0", "0", "0"},
        {"included, half the service beyond the stay", true, "623", "3", "0", "23"},
        // 500 before its taxes and the service of 40.
        {"excluded, the whole stay off", false, "500", "6", "0", "46"},
        {"excluded, the whole bill off", false, "540", "0", "0", "0"},
    };
    for (const auto& c : cases) {
        TBillCharges charges;
        charges.Stays.push_back(c.includes ? ChargeIncludingTaxes(money("600"), p, true)
                                           : ChargeWithTaxes(money("500"), p, true));
        charges.Services.push_back(money("40"));
        charges.Disc = KeptDiscount({p, c.includes}, money(c.disc));
        const TBillFigures f = ComputeBillFigures(charges, {}, {{}, p, {}, c.includes});
        EXPECT_EQ(f.DiscTyped, money(c.disc)) << c.name;
        EXPECT_EQ(f.VAT, money(c.vat)) << c.name;
        EXPECT_EQ(f.VAT2, Currency()) << c.name;
        EXPECT_EQ(f.Balady, money(c.balady)) << c.name;
        EXPECT_EQ(f.Total, money(c.total)) << c.name;
    }
}

// Where prices include their taxes a discount is an amount off what the guest pays: every amount off a
// stay of 200.00 (VAT 15 %, municipality 2.5 %), to the halala, leaves exactly the rest, its taxes divided
// as the stay's were (50 off leaves 150.00 with 19.15 and 3.19, the taxes of a stay of 150.00), and what it
// takes before the taxes is whole halalas, which the invoice prints beside the rent before its taxes.
TEST(BillFigures, ADiscountOffAPriceThatIncludesItsTaxesLeavesThePriceLessExactlyThatAmount) {
    const TTaxPercents p{Currency::fromInt(15), {}, money("2.5")};
    const TBillPricing pricing{{}, p, {}, true};
    const TCharge stay = ChargeIncludingTaxes(money("200"), p, true);
    for (int halalas = 0; halalas <= 20000; halalas += 7) {
        const Currency off = Currency::fromUnits(static_cast<std::int64_t>(halalas) * (Currency::kScale / 100));
        TBillCharges charges;
        charges.Stays.push_back(stay);
        charges.Disc = KeptDiscount(StayPricingOf(pricing), off);
        const TBillFigures f = ComputeBillFigures(charges, {}, pricing);
        ASSERT_EQ(f.Total, money("200") - off) << off.toString();
        ASSERT_EQ(f.DiscTyped, off);
        ASSERT_EQ(f.DiscBase, ToHalala(f.DiscBase)) << off.toString();
        ASSERT_EQ(f.StayCost - f.DiscBase + f.VAT + f.Balady, f.Total) << off.toString();
        ASSERT_EQ(f.DiscMost, money("200"));
    }
    TBillCharges charges;
    charges.Stays.push_back(stay);
    charges.Disc = KeptDiscount(StayPricingOf(pricing), money("50"));
    const TBillFigures f = ComputeBillFigures(charges, {}, pricing);
    const TCharge rest = ChargeIncludingTaxes(money("150"), p, true);
    EXPECT_EQ(f.VAT, rest.Taxes.Vat);
    EXPECT_EQ(f.Balady, rest.Taxes.Balady);
    EXPECT_EQ(f.VAT, money("19.15"));
    EXPECT_EQ(f.Balady, money("3.19"));
    EXPECT_EQ(f.DiscBase, money("42.55"));
}

namespace {

class BillFiguresTest : public billtest::BillSessionTest {
protected:
    void addService(int billId, int rowId, const char* qty, const char* cost) {
        sql().exec("Insert Into Bills_c (Hotel_id, Bill_id, Row_id, Qty, Cost) Values (?, ?, ?, ?, ?)",
                   {kHotel, billId, rowId, money(qty), money(cost)});
    }
    void addVoucher(int type, int id, int billId, const char* credits, const char* debits, bool deleted = false) {
        sql().exec(
            "Insert Into Vouchers (Hotel_id, Voucher_type, Voucher_id, Bill_id, Credits, Debits, Deleted) Values (?, "
            "?, ?, ?, ?, ?, ?)",
            {kHotel, type, id, billId, money(credits), money(debits), deleted});
    }
    db::Recordset bill(int billId) {
        return sql().query(
            "Select Total_cost, Credits, Special_disc, Added_Tax_amount, Added_Tax_Perc, Added_Tax_amount2, "
            "Tax_Balady_amount, Tax_Balady_Perc From Bills_a Where Hotel_id = ? And Bill_id = ?",
            {kHotel, billId});
    }
    db::Recordset rows(int billId) {
        return sql().query(
            "Select Row_id, Rate_type, Rate, Rate_Extra_day, Freq, Cost, Added_Tax_amount, Added_Tax_Perc, "
            "Tax_Balady_amount From Bills_b Where Hotel_id = ? And Bill_id = ? Order By Row_id",
            {kHotel, billId});
    }
};

}  // namespace

TEST_P(BillFiguresTest, ABillIsTheSumOfItsRowsServicesAndLiveVouchers) {
    m().SetupData.TaxbaladyPercent = Currency::fromInt(2);
    addBill(1, false, Currency::fromInt(50));
    addRow({.billId = 1, .rowId = 1});  // two days: 200
    addRow({.billId = 1,
            .rowId = 2,
            .dateIn = 20240303,
            .timeIn = 1500,
            .dateOut = 20240304,
            .timeOut = 1600,
            .rate = money("120.5"),
            .freq = 1,
            .extraDay = Currency::fromInt(80)});  // 120.5 + 80
    addService(1, 1, "2", "30");
    addService(1, 2, "1.5", "10");
    // Credits: the live vouchers of types 0 to 4 only.
    addVoucher(0, 1, 1, "300", "0");
    addVoucher(1, 1, 1, "0", "40");
    addVoucher(4, 1, 1, "10", "0");
    addVoucher(0, 2, 1, "999", "0", /*deleted=*/true);
    addVoucher(5, 1, 1, "999", "0");
    addVoucher(0, 3, 2, "999", "0");

    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    db::Recordset r = rows(1);
    ASSERT_EQ(r.recordCount(), 2u);
    EXPECT_EQ(r.field("Cost").toCurrency(), Currency::fromInt(200));
    EXPECT_EQ(r.field("Added_Tax_amount").toCurrency(), Currency::fromInt(15));  // per rate period
    EXPECT_EQ(r.field("Tax_Balady_amount").toCurrency(), Currency::fromInt(2));
    r.next();
    EXPECT_EQ(r.field("Cost").toCurrency(), money("200.5"));

    // Stay 400.5 − 50, services 75: VAT 15% of 425.5 (63.825), municipality 2% of 350.5, each to the halala.
    db::Recordset b = bill(1);
    EXPECT_EQ(b.field("Added_Tax_Perc").toCurrency(), Currency::fromInt(15));
    EXPECT_EQ(b.field("Added_Tax_amount").toCurrency(), money("63.83"));
    EXPECT_EQ(b.field("Added_Tax_amount2").toCurrency(), Currency());
    EXPECT_EQ(b.field("Tax_Balady_Perc").toCurrency(), Currency::fromInt(2));
    EXPECT_EQ(b.field("Tax_Balady_amount").toCurrency(), money("7.01"));
    EXPECT_EQ(b.field("Total_cost").toCurrency(), money("496.34"));
    EXPECT_EQ(b.field("Special_disc").toCurrency(), Currency::fromInt(50));
    EXPECT_EQ(b.field("Credits").toCurrency(), Currency::fromInt(270));

    const TBillCalc calc = GetBillCalc(m(), kHotel, Currency::fromInt(1), Currency::fromInt(50));
    EXPECT_EQ(calc.Amount, money("425.5"));
    EXPECT_EQ(calc.Credits, Currency::fromInt(270));
    EXPECT_NE(dailyLog().find("ReCalcBill (1):01/07/2024"), std::string::npos);

    // A new discount replaces the stored one; 0 keeps it.
    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1), Currency::fromInt(100)));
    EXPECT_EQ(bill(1).field("Special_disc").toCurrency(), Currency::fromInt(100));
    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    EXPECT_EQ(bill(1).field("Special_disc").toCurrency(), Currency::fromInt(100));
}

// Whatever rewrites a bill's total moves its guest's ledger by the difference in the bill's month, in
// the same transaction: here a print's recalculation of a bill whose stored total is behind its rows
// (two nights at 100 with 15 %); a recalculation that changes nothing moves nothing.
TEST_P(BillFiguresTest, ARecalculationThatChangesTheTotalMovesTheGuestsLedger) {
    addBill(1);
    addRow({});
    sql().exec("Update Bills_a Set Total_cost = 200 Where Bill_id = 1");
    const auto owed = [&] {
        return scalar(
                   "Select Sum(Trans_debits - Trans_credits) From Cust_ledger Where Hotel_id = ? And Cust_id = 5 "
                   "And Year_id = 2024 And Month_id = 7",
                   {kHotel})
            .toCurrency();
    };
    session_->run([&] {
        ASSERT_TRUE(DoUpdateCustLedger(m(), billtest::kUser, kHotel, Currency::fromInt(5), billtest::kToday,
                                       Currency::fromInt(200), {}));
        ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    });
    EXPECT_EQ(bill(1).field("Total_cost").toCurrency(), Currency::fromInt(230));
    EXPECT_EQ(owed(), Currency::fromInt(230));
    session_->run([&] { ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1))); });
    EXPECT_EQ(owed(), Currency::fromInt(230));
}

TEST_P(BillFiguresTest, AnEmptyBillIsZeroAndBillZeroIsNothing) {
    addBill(1, false, Currency());
    sql().exec("Update Bills_a Set Total_cost = 99, Credits = 99 Where Bill_id = 1");
    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    EXPECT_EQ(bill(1).field("Total_cost").toCurrency(), Currency());
    EXPECT_EQ(bill(1).field("Credits").toCurrency(), Currency());
    EXPECT_FALSE(ReCalcBill(m(), kHotel, Currency()));
}

TEST_P(BillFiguresTest, ACheckedOutPeriodRowShortOfItsPeriodsBecomesADailyRow) {
    // The rows are closed, their bill not yet: the check-out's own recalculation.
    addBill(1);
    // A week booked, five days used: 700 a week gives 100 a day.
    addRow({.billId = 1,
            .rowId = 1,
            .dateIn = 20240301,
            .dateOut = 20240306,
            .rateType = 1,
            .rate = Currency::fromInt(700),
            .freq = 1,
            .checkedOut = true,
            .taxPerc = Currency::fromInt(10)});
    // A week used in full keeps its weekly rate.
    addRow({.billId = 1,
            .rowId = 2,
            .dateIn = 20240306,
            .dateOut = 20240313,
            .rateType = 1,
            .rate = Currency::fromInt(650),
            .freq = 1,
            .checkedOut = true,
            .taxPerc = Currency::fromInt(10)});
    addBill(2);
    // A month's rate that does not divide: 1000 / 30 is 33.3333 a day, not a whole 33.
    addRow({.billId = 2,
            .rowId = 1,
            .dateIn = 20240301,
            .dateOut = 20240311,
            .rateType = 2,
            .rate = Currency::fromInt(1000),
            .freq = 1,
            .checkedOut = true});

    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    db::Recordset r = rows(1);
    EXPECT_EQ(r.field("Rate_type").toInt(), 0);
    EXPECT_EQ(r.field("Rate").toCurrency(), Currency::fromInt(100));
    EXPECT_EQ(r.field("Rate_Extra_day").toCurrency(), Currency::fromInt(100));
    EXPECT_EQ(r.field("Freq").toInt(), 5);
    EXPECT_EQ(r.field("Cost").toCurrency(), Currency::fromInt(500));
    EXPECT_EQ(r.field("Added_Tax_amount").toCurrency(), Currency::fromInt(15));
    r.next();
    EXPECT_EQ(r.field("Rate_type").toInt(), 1);
    EXPECT_EQ(r.field("Rate").toCurrency(), Currency::fromInt(650));
    EXPECT_EQ(r.field("Freq").toInt(), 1);
    EXPECT_EQ(r.field("Cost").toCurrency(), Currency::fromInt(650));
    EXPECT_EQ(bill(1).field("Added_Tax_Perc").toCurrency(), Currency::fromInt(15));
    EXPECT_EQ(bill(1).field("Total_cost").toCurrency(), money("1322.5"));

    // Once the bill is checked out it keeps what it was closed with, whatever the hotel's percents
    // or pricing become; its credits still follow its vouchers.
    sql().exec("Update Bills_a Set Checked_out = 1 Where Bill_id = 1");
    m().SetupData.Taxpercentage = Currency::fromInt(20);
    m().SetupData.RoomCost_include_taxs = true;
    addVoucher(0, 9, 1, "50", "0");
    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    EXPECT_EQ(bill(1).field("Added_Tax_Perc").toCurrency(), Currency::fromInt(15));
    EXPECT_EQ(bill(1).field("Added_Tax_amount").toCurrency(), money("172.5"));
    EXPECT_EQ(bill(1).field("Total_cost").toCurrency(), money("1322.5"));
    EXPECT_EQ(bill(1).field("Credits").toCurrency(), Currency::fromInt(50));
    EXPECT_EQ(rows(1).field("Cost").toCurrency(), Currency::fromInt(500));
    m().SetupData.Taxpercentage = Currency::fromInt(15);
    m().SetupData.RoomCost_include_taxs = false;

    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(2)));
    r = rows(2);
    EXPECT_EQ(r.field("Rate_type").toInt(), 0);
    EXPECT_EQ(r.field("Rate").toCurrency(), money("33.3333"));
    EXPECT_EQ(r.field("Rate_Extra_day").toCurrency(), money("33.3333"));
    EXPECT_EQ(r.field("Freq").toInt(), 10);
    // 333.333 is charged as 333.33, and 15 % of it (49.9995) as 50.
    EXPECT_EQ(r.field("Cost").toCurrency(), money("333.33"));
    EXPECT_EQ(bill(2).field("Added_Tax_Perc").toCurrency(), Currency::fromInt(15));
    EXPECT_EQ(bill(2).field("Total_cost").toCurrency(), money("383.33"));
}

TEST_P(BillFiguresTest, AFailureLeavesTheBillAsItWasAndIsReported) {
    addBill(1, false, Currency());
    addRow({.billId = 1, .rowId = 1});
    sql().exec("Drop Table Vouchers");
    EXPECT_FALSE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    EXPECT_EQ(rows(1).field("Cost").toCurrency(), Currency());
    EXPECT_FALSE(m().LastErrorMsg.empty());
    EXPECT_NE(dailyLog().find("ReCalcBill:"), std::string::npos);

    EXPECT_EQ(CalcReservationVoucherCredits(m(), kHotel, Currency::fromInt(3)), Currency());
    EXPECT_NE(dailyLog().find("CalcReservationVoucherCredits:"), std::string::npos);
    const TBillCalc calc = GetBillCalc(m(), kHotel, Currency::fromInt(1), Currency());
    EXPECT_EQ(calc.Amount, Currency());  // the cost stored is still 0
    EXPECT_NE(dailyLog().find("GetBillCalc:"), std::string::npos);
}

// Every desk opening a check-out asks for its bill's figures. When they are current the look must
// not queue behind another desk's save (it holds the hotel for its numbers); when they are not, the
// bill is still brought up to date.
TEST_P(BillFiguresTest, ACurrentBillIsLookedAtWithoutWaitingForAnotherDesksSave) {
    addBill(1, false, Currency());
    addRow({.billId = 1, .rowId = 1});
    addVoucher(0, 1, 1, "50", "0");
    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    const Currency total = bill(1).field("Total_cost").toCurrency();
    ASSERT_EQ(total, Currency::fromInt(230));
    if (conn().scalar("Select Count(*) From Hotels Where Hotel_id = ?", {kHotel}).toInt() == 0)
        conn().exec("Insert Into Hotels (Hotel_id, Hotel_name) Values (?, ?)", {kHotel, "Hotel"});

    giveUpWaitingSoon();
    {
        db::Transaction otherDesk(conn());
        LockHotelForNumbers(conn(), kHotel);
        EXPECT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1))) << m().LastErrorMsg;
        otherDesk.commit();
    }
    EXPECT_EQ(bill(1).field("Total_cost").toCurrency(), total);

    conn().exec("Update Bills_a Set Total_cost = 1, Credits = 2 Where Hotel_id = ? And Bill_id = 1", {kHotel});
    ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(1)));
    EXPECT_EQ(bill(1).field("Total_cost").toCurrency(), total);
    EXPECT_EQ(bill(1).field("Credits").toCurrency(), Currency::fromInt(50));
}

TEST_P(BillFiguresTest, AReservationsCreditsAreItsLiveVouchersOfTypesZeroToTwo) {
    addVoucher(0, 1, -3, "100", "0");
    addVoucher(1, 1, -3, "0", "30");
    addVoucher(2, 1, -3, "5", "0");
    addVoucher(3, 1, -3, "999", "0");
    addVoucher(4, 1, -3, "999", "0");
    addVoucher(0, 2, -3, "999", "0", /*deleted=*/true);
    addVoucher(0, 3, 3, "999", "0");
    EXPECT_EQ(CalcReservationVoucherCredits(m(), kHotel, Currency::fromInt(3)), Currency::fromInt(75));
}

TEST_P(BillFiguresTest, FirstAndLastDayOfARow) {
    addBill(1);
    addRow({.billId = 1, .rowId = 2});
    sql().exec(
        "Update Bills_b Set Calc_First_Day = 0, Calc_First_Day_Amount = 50, Calc_Last_Day_Amount = 7 Where Row_id = "
        "2");
    TFirstLastDay d = GetBillRowFirstLastDay(m(), 2, kHotel, Currency::fromInt(1));
    EXPECT_FALSE(d.CalcFirstDay);
    EXPECT_EQ(d.CalcFirstDayAmount, Currency::fromInt(50));
    EXPECT_TRUE(d.CalcLastDay);
    EXPECT_EQ(d.CalcLastDayAmount, Currency::fromInt(7));
    d = GetBillRowFirstLastDay(m(), 3, kHotel, Currency::fromInt(1));
    EXPECT_TRUE(d.CalcFirstDay);
    EXPECT_TRUE(d.CalcLastDay);
    EXPECT_EQ(d.CalcFirstDayAmount, Currency());
}

TEST_P(BillFiguresTest, RecalculatingASampleHotelKeepsEveryBillsTotalsAndCredits) {
    SampleHotelOptions o;
    o.AdminUserPass = "pw";
    o.Units = 12;
    o.Stays = 40;
    o.Today = billtest::kToday;
    GenerateSampleHotel(m().Conn, o);
    std::map<std::int64_t, std::pair<Currency, Currency>> before;
    db::Recordset rs = sql().query("Select Bill_id, Total_cost, Credits From Bills_a Where Hotel_id = 1");
    for (rs.first(); !rs.eof(); rs.next())
        before[rs.field("Bill_id").toCurrency().truncated()] = {rs.field("Total_cost").toCurrency(),
                                                                rs.field("Credits").toCurrency()};
    ASSERT_EQ(before.size(), 40u);
    ASSERT_GT(scalar("Select Count(*) From Bills_a Where Checked_out <> 0").toInt(), 0);
    // An open bill's total must come from its rows, not from what was stored; a checked-out bill keeps
    // the total it was closed with. Every bill's credits come from its vouchers.
    sql().exec("Update Bills_a Set Total_cost = 0 Where Checked_out = 0");
    sql().exec("Update Bills_a Set Credits = 0");
    for (const auto& [id, figures] : before) {
        ASSERT_TRUE(ReCalcBill(m(), kHotel, Currency::fromInt(id))) << m().LastErrorMsg;
        db::Recordset b = bill(static_cast<int>(id));
        EXPECT_EQ(b.field("Total_cost").toCurrency(), figures.first) << id;
        EXPECT_EQ(b.field("Credits").toCurrency(), figures.second) << id;
    }
}

VW_INSTANTIATE_ENGINES(BillFiguresTest);
