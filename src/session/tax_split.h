#pragma once

// How a price and its taxes divide, in whole halalas. A hotel types its room prices either without
// their taxes (the taxes are added) or with them (RoomCost_include_taxs: the taxes are taken out of
// the price). Every road that prices a stay, every bill and every summary divides a charge here, so
// that a price that includes its taxes comes out as exactly that price.
//
// A charge is one stay row (its cost by the stay rules), one service (Qty × Cost) or a bill's
// discount. Included: with A the charge and p_i the percents that apply to it, each tax is
// A × p_i / (100 + Σ p) rounded to the halala, and the base is A less the taxes, so base + taxes = A.
// Excluded: each tax is base × p_i / 100 rounded to the halala. Halves go away from zero. The value-
// added taxes apply to every charge; the municipality tax to stay rows and the discount only. Room
// prices alone include their taxes: a service's amount is always before its taxes.
//
// A stay row keeps its rate in the hotel's basis as the design has it: the rate without its taxes
// (to four decimals) when prices include them. That rate is information; the price it stands for is
// the rate grossed up to the halala (StayPrice), which gives back the typed price exactly, and every
// amount of the row is figured from that price.

#include "foundation/business_days.h"
#include "platform/db/currency.h"
#include "session/stay_cost.h"

// The three taxes of a charge.
struct TChargeTaxes {
    db::Currency Vat, Vat2, Balady;
    db::Currency Sum() const { return Vat + Vat2 + Balady; }
    TChargeTaxes& operator+=(const TChargeTaxes& o) {
        Vat += o.Vat;
        Vat2 += o.Vat2;
        Balady += o.Balady;
        return *this;
    }
    bool operator==(const TChargeTaxes&) const = default;
};

// A charge divided: its base before the taxes and the taxes; Total is what the guest pays for it.
struct TCharge {
    db::Currency Base;
    TChargeTaxes Taxes;
    db::Currency Total() const { return Base + Taxes.Sum(); }
    bool operator==(const TCharge&) const = default;
};

// amount × percent / 100 to the halala, halves away from zero, rounded once.
db::Currency TaxOf(db::Currency amount, db::Currency percent);
// The share of taxes that goes with part of the amount they were charged on: each tax × part / whole
// to the halala, halves away from zero. The whole amount takes every tax, to the halala. whole 0 has
// no share.
TChargeTaxes TaxesShare(const TChargeTaxes& taxes, db::Currency part, db::Currency whole);

// A charge whose amount is before its taxes: the taxes are added. municipal: the municipality tax
// applies (a stay row, a discount), else only the value-added taxes (a service).
TCharge ChargeWithTaxes(db::Currency base, const TTaxPercents& percents, bool municipal);
// A charge whose amount includes its taxes: the taxes are taken out of it, and Total() is amount.
TCharge ChargeIncludingTaxes(db::Currency amount, const TTaxPercents& percents, bool municipal);

// What a hotel's stays are priced by: its percents and whether its room prices include them.
struct TStayPricing {
    TTaxPercents Percents;
    bool IncludesTaxes = false;
};

// The rate a stay row keeps for a room price as the hotel types it (a unit's list price, a booked
// rate, a group line's rate): the price itself, or, when prices include the taxes, the price divided
// by 1 + the percents / 100 to four decimals (a tie to the even digit).
db::Currency StayRate(const TStayPricing& pricing, db::Currency price);
// The price a stay row's rate stands for, as the hotel types prices: the rate itself, or the rate with
// its taxes to the halala. StayPrice(StayRate(p)) is p for any p in halalas.
db::Currency StayPrice(const TStayPricing& pricing, db::Currency rate);
// The rate a price typed over a stay row's rate gives: that rate itself when the price is the one it
// stands for (a box showing its price, left alone or typed again), else StayRate of the price. A box
// that shows a rate as its price never turns the shown text into a new rate.
db::Currency TypedStayRate(const TStayPricing& pricing, db::Currency price, db::Currency heldRate);
// A rate's bounds are the unit's prices as typed: the rate's price is compared with them.
bool StayRateWithinBounds(const TStayPricing& pricing, db::Currency rate, db::Currency least, db::Currency most);

// The day rate of a stay row's period rate (its extra-day and decreased-day rates), in the row's basis:
// the day price of the period's price as typed (DailyRateFromPeriod), kept as a rate.
db::Currency StayDayRate(const TStayPricing& pricing, int rateType, db::Currency rate);

// The taxes of one period of a stay row at its rate, as the row keeps them (Added_Tax_amount...).
TChargeTaxes PeriodTaxes(const TStayPricing& pricing, db::Currency rate);

// A stay row's charge: its cost by the stay rules (StayRowCost) at the prices its rates stand for,
// divided by the hotel's basis. Base is the row's Cost to the halala.
TCharge StayRowCharge(const TDaySettings& day, const TStayPricing& pricing, const TStayRow& row);
