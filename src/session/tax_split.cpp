/*
 * Divides amounts into a base and taxes, and converts between the price a hotel types and the rate
 * a stay row keeps. All of it runs on integer units in 128 bits and rounds in one helper, so each
 * result is rounded a single time. Row charges join both halves: rates become prices, the stay
 * rules give a cost, and that cost is divided.
 */
#include "session/tax_split.h"

#include <cstdint>

using db::Currency;

namespace {

constexpr std::int64_t kUnitsPerHalala = Currency::kScale / 100;

// num / den rounded to a whole number: halves away from zero, or to the even neighbour.
__int128 roundedQuotient(__int128 num, __int128 den, bool tiesToEven) {
    // A positive den lets the remainder test below work and leaves the sign of the result to num.
    // den must not be 0; the callers rule that out.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) r = -r;
    // 5 / 2 is a tie: 3 away from zero, 2 to even. 7 / 2 gives 4 either way.
    const bool up = 2 * r > den || (2 * r == den && (!tiesToEven || q % 2 != 0));
    // The sign comes from num because q is 0 for a quotient such as -1 / 2.
    if (up) q += num < 0 ? -1 : 1;
    return q;
}

Currency halalas(__int128 count) {
    return Currency::fromUnits(static_cast<std::int64_t>(count) * kUnitsPerHalala);
}

// 100 + the percents that apply, in units.
__int128 hundredAnd(const TTaxPercents& p, bool municipal) {
    // With 15, 0 and a municipal 2.5 percent this is 117.5, or 1175000 units.
    __int128 t = Currency::fromInt(100).units();
    t += p.Taxpercentage.units();
    t += p.Taxpercentage2.units();
    if (municipal) t += p.TaxbaladyPercent.units();
    return t;
}

// amount × part / whole to the halala, all three in units.
Currency proportion(Currency amount, Currency part, __int128 whole) {
    // Scaling to halalas inside the one division avoids rounding twice. 15 parts of 115 on an
    // amount of 115.00 give 1500 halalas, 15.00.
    return halalas(
        roundedQuotient(static_cast<__int128>(amount.units()) * part.units(), whole * kUnitsPerHalala, false));
}

// amount × percent / (total percent); nothing of a total that is none.
Currency shareOf(Currency amount, Currency percent, __int128 total) {
    if (total <= 0) return {};
    return proportion(amount, percent, total);
}

}  // namespace

Currency TaxOf(Currency amount, Currency percent) {
    return shareOf(amount, percent, Currency::fromInt(100).units());
}

// Each tax is shared separately: a tax of 15.00 on 100.00 gives 7.50 for a part of 50.00.
TChargeTaxes TaxesShare(const TChargeTaxes& taxes, Currency part, Currency whole) {
    if (whole.isZero()) return {};
    auto share = [&](Currency tax) { return proportion(tax, part, whole.units()); };
    return {share(taxes.Vat), share(taxes.Vat2), share(taxes.Balady)};
}

TCharge ChargeWithTaxes(Currency base, const TTaxPercents& p, bool municipal) {
    TCharge c;
    c.Base = base;
    c.Taxes.Vat = TaxOf(base, p.Taxpercentage);
    c.Taxes.Vat2 = TaxOf(base, p.Taxpercentage2);
    if (municipal) c.Taxes.Balady = TaxOf(base, p.TaxbaladyPercent);
    return c;
}

TCharge ChargeIncludingTaxes(Currency amount, const TTaxPercents& p, bool municipal) {
    const __int128 total = hundredAnd(p, municipal);
    TCharge c;
    c.Taxes.Vat = shareOf(amount, p.Taxpercentage, total);
    c.Taxes.Vat2 = shareOf(amount, p.Taxpercentage2, total);
    if (municipal) c.Taxes.Balady = shareOf(amount, p.TaxbaladyPercent, total);
    // The base is what the rounded taxes leave, so the sum is exact: 100.00 at a single 15 percent
    // gives tax 13.04 and base 86.96.
    c.Base = amount - c.Taxes.Sum();
    return c;
}

Currency StayRate(const TStayPricing& pricing, Currency price) {
    const __int128 total = hundredAnd(pricing.Percents, true);
    if (!pricing.IncludesTaxes || total <= 0) return price;
    return Currency::fromUnits(static_cast<std::int64_t>(
        roundedQuotient(static_cast<__int128>(price.units()) * Currency::fromInt(100).units(), total, true)));
}

Currency StayPrice(const TStayPricing& pricing, Currency rate) {
    const __int128 total = hundredAnd(pricing.Percents, true);
    if (!pricing.IncludesTaxes || total <= 0) return rate;
    return halalas(roundedQuotient(static_cast<__int128>(rate.units()) * total,
                                   static_cast<__int128>(Currency::fromInt(100).units()) * kUnitsPerHalala, false));
}

Currency TypedStayRate(const TStayPricing& pricing, Currency price, Currency heldRate) {
    // At 15 percent included, a held rate of 86.9560 also stands for 100.00. Typing 100.00 keeps
    // it, where StayRate would change it to 86.9565.
    return price == StayPrice(pricing, heldRate) ? heldRate : StayRate(pricing, price);
}

bool StayRateWithinBounds(const TStayPricing& pricing, Currency rate, Currency least, Currency most) {
    const Currency price = StayPrice(pricing, rate);
    return price >= least && price <= most;
}

Currency StayDayRate(const TStayPricing& pricing, int rateType, Currency rate) {
    // A day rate is returned untouched, without the rounding of a trip through its price.
    if (rateType == rtDay) return rate;
    return StayRate(pricing, DailyRateFromPeriod(rateType, StayPrice(pricing, rate)));
}

TChargeTaxes PeriodTaxes(const TStayPricing& pricing, Currency rate) {
    return pricing.IncludesTaxes ? ChargeIncludingTaxes(StayPrice(pricing, rate), pricing.Percents, true).Taxes
                                 : ChargeWithTaxes(rate, pricing.Percents, true).Taxes;
}

TCharge StayRowCharge(const TDaySettings& day, const TStayPricing& pricing, const TStayRow& row) {
    // Empty percents are enough, as only Cost is used; the taxes are figured here to the halala
    // instead of to four decimals.
    if (!pricing.IncludesTaxes)
        return ChargeWithTaxes(ToHalala(StayRowCost(day, {}, row).Cost), pricing.Percents, true);
    // Every amount of the row at the price it stands for: the charge is then whole halalas.
    TStayRow priced = row;
    // The copy is changed, not the caller's row. Two periods at rate 86.9565 and 15 percent are
    // priced as 2 × 100.00, so the guest pays exactly 200.00: tax 26.09 and base 173.91. An amount
    // left out of this list would stay without its taxes.
    for (Currency* amount : {&priced.Rate, &priced.Rate_Extra_Day, &priced.Rate_Decreased_Day,
                             &priced.Calc_First_Day_Amount, &priced.Calc_Last_Day_Amount})
        *amount = StayPrice(pricing, *amount);
    return ChargeIncludingTaxes(ToHalala(StayRowCost(day, {}, priced).Cost), pricing.Percents, true);
}
