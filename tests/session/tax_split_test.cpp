#include "session/tax_split.h"

#include <gtest/gtest.h>

#include "session_test_fixture.h"

using billtest::money;
using db::Currency;

namespace {

const TTaxPercents kVat{Currency::fromInt(15), {}, {}};
const TTaxPercents kVatAndMunicipal{Currency::fromInt(15), {}, money("2.5")};
const TTaxPercents kAll{Currency::fromInt(15), Currency::fromInt(5), money("2.5")};

}  // namespace

// A price that includes its taxes is that price: the taxes come out of it to the halala and the base
// is what is left, so base + taxes is the price whatever the rounding did.
TEST(TaxSplit, AnIncludedChargeIsItsPriceToTheHalala) {
    struct {
        const char* name;
        const char* amount;
        TTaxPercents percents;
        bool municipal;
        const char *vat, *vat2, *balady, *base;
    } cases[] = {
        {"199 a night at 15 % and 2.5 %", "199", kVatAndMunicipal, true, "25.40", "0", "4.23", "169.37"},
        {"250 for 7 nights", "1750", kVatAndMunicipal, true, "223.40", "0", "37.23", "1489.37"},
        {"300 for 2 nights", "600", kVatAndMunicipal, true, "76.60", "0", "12.77", "510.63"},
        {"300 at 15 % alone", "300", kVat, true, "39.13", "0", "0", "260.87"},
        {"333.33 at 15 %", "333.33", kVat, true, "43.48", "0", "0", "289.85"},
        {"200.01 under both value-added taxes and the municipality's", "200.01", kAll, true, "24.49", "8.16", "4.08",
         "163.28"},
        {"a service's share leaves the municipality tax out", "200.01", kAll, false, "25.00", "8.33", "0", "166.68"},
        {"no percents: all of it is base", "99.99", {}, true, "0", "0", "0", "99.99"},
    };
    for (const auto& c : cases) {
        const TCharge t = ChargeIncludingTaxes(money(c.amount), c.percents, c.municipal);
        EXPECT_EQ(t.Taxes.Vat, money(c.vat)) << c.name;
        EXPECT_EQ(t.Taxes.Vat2, money(c.vat2)) << c.name;
        EXPECT_EQ(t.Taxes.Balady, money(c.balady)) << c.name;
        EXPECT_EQ(t.Base, money(c.base)) << c.name;
        EXPECT_EQ(t.Total(), money(c.amount)) << c.name;
    }
}

// A price without its taxes gets each tax added, rounded once to the halala: a tax of 0.004995 is no
// halala, though taken first to four decimals it would have been one.
TEST(TaxSplit, AnExcludedChargeAddsEachTaxRoundedOnce) {
    struct {
        const char* name;
        const char* base;
        TTaxPercents percents;
        bool municipal;
        const char *vat, *vat2, *balady;
    } cases[] = {
        {"169.37 at every percent", "169.37", kAll, true, "25.41", "8.47", "4.23"},
        {"a service carries no municipality tax", "100", kAll, false, "15", "5", "0"},
        {"half a halala goes up", "0.1", {money("5"), {}, {}}, true, "0.01", "0", "0"},
        {"just under half a halala is none", "0.0333", kVat, true, "0", "0", "0"},
    };
    for (const auto& c : cases) {
        const TCharge t = ChargeWithTaxes(money(c.base), c.percents, c.municipal);
        EXPECT_EQ(t.Taxes.Vat, money(c.vat)) << c.name;
        EXPECT_EQ(t.Taxes.Vat2, money(c.vat2)) << c.name;
        EXPECT_EQ(t.Taxes.Balady, money(c.balady)) << c.name;
        EXPECT_EQ(t.Base, money(c.base)) << c.name;
    }
    EXPECT_EQ(TaxOf(money("-100"), Currency::fromInt(15)), money("-15"));
}

// A stay row keeps the rate without taxes to four decimals; the price it stands for comes back to the
// halala for every price and every set of percents, so no road loses or gains a halala by keeping the
// rate. Prices that exclude their taxes are their own rates.
TEST(TaxSplit, TheRateOfAnIncludedPriceGivesThePriceBack) {
    for (const TTaxPercents& p : {kVat, kVatAndMunicipal, kAll, TTaxPercents{money("15.005"), {}, money("2.345")}}) {
        const TStayPricing included{p, true};
        for (std::int64_t h = 1; h <= 200000; h += 37) {
            const Currency price = Currency::fromUnits(h * 100);
            ASSERT_EQ(StayPrice(included, StayRate(included, price)), price) << price.toString();
        }
    }
    const TStayPricing included{kVatAndMunicipal, true};
    EXPECT_EQ(StayRate(included, money("1175")), money("1000"));
    EXPECT_EQ(StayRate(included, money("100")), money("85.1064"));
    // A rate typed to the halala stands for its price to the halala.
    EXPECT_EQ(StayPrice(included, money("169.36")), money("199"));
    const TStayPricing excluded{kVatAndMunicipal, false};
    EXPECT_EQ(StayRate(excluded, money("199")), money("199"));
    EXPECT_EQ(StayPrice(excluded, money("169.3617")), money("169.3617"));

    // A price typed over a rate: the rate it stands for stays, to its last decimal (a rate kept to the
    // halala by an earlier build too); another price gives its own rate.
    for (const char* held : {"169.3617", "169.36", "169.37"})
        EXPECT_EQ(TypedStayRate(included, StayPrice(included, money(held)), money(held)), money(held)) << held;
    EXPECT_EQ(TypedStayRate(included, money("250"), money("169.3617")), StayRate(included, money("250")));
    EXPECT_EQ(TypedStayRate(excluded, money("250"), money("199")), money("250"));

    // The bounds are the unit's prices as typed.
    EXPECT_TRUE(StayRateWithinBounds(included, StayRate(included, money("300")), money("300"), money("400")));
    EXPECT_FALSE(StayRateWithinBounds(included, money("300"), money("300"), money("340")));
    EXPECT_TRUE(StayRateWithinBounds(excluded, money("300"), money("300"), money("340")));
}

// A stay row's charge: the cost by the stay rules at the prices its rates stand for. A night beyond
// the contract at its extra-day price is part of the one charge.
TEST(TaxSplit, AStayRowIsOneChargeAtThePricesItsRatesStandFor) {
    const TDaySettings day{600, 1400, true};
    const TStayPricing included{kVatAndMunicipal, true}, excluded{kVatAndMunicipal, false};
    TStayRow row;
    row.Rate_type = 0;
    row.Freq = 1;
    row.Date_in = 20240301;
    row.Time_in = 1500;
    row.Date_out = 20240303;
    row.Time_out = 1200;  // two nights on a one-night contract
    row.Rate = StayRate(included, money("199"));
    row.Rate_Extra_Day = StayRate(included, money("150"));
    TCharge c = StayRowCharge(day, included, row);
    EXPECT_EQ(c.Total(), money("349"));
    EXPECT_EQ(c, ChargeIncludingTaxes(money("349"), kVatAndMunicipal, true));
    EXPECT_EQ(PeriodTaxes(included, row.Rate), ChargeIncludingTaxes(money("199"), kVatAndMunicipal, true).Taxes);

    row.Rate = money("199");
    row.Rate_Extra_Day = money("150");
    c = StayRowCharge(day, excluded, row);
    EXPECT_EQ(c.Base, money("349"));
    EXPECT_EQ(c.Taxes, (TChargeTaxes{money("52.35"), {}, money("8.73")}));
    // A daily rate of a month (1000 / 30) costs whole halalas.
    row.Rate = money("33.3333");
    row.Rate_Extra_Day = money("33.3333");
    row.Freq = 10;
    row.Date_out = 20240311;
    EXPECT_EQ(StayRowCharge(day, excluded, row).Base, money("333.33"));
}
