#pragma once

// A bill's money: each stay row of Bills_b carries its own rate, frequency, cost and tax amounts;
// the header Bills_a carries the totals: the three tax amounts and percents, the grand total
// Total_cost (after the discount Special_disc, with every tax), and Credits, the net of the bill's
// live vouchers of types 0 to 4. The dues of a bill are Total_cost − Credits.
//
// ReCalcBill rebuilds all of it from the rows, the services (Bills_c) and the vouchers; every form
// that changes a rent, a service, a voucher of a bill or a check-out calls it afterwards. A
// checked-out bill is priced with the percents it was closed with (those of its last stay row), an
// open one with the hotel's current percents; the session's settings are never changed by it.

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "foundation/business_days.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "session/stay_cost.h"
#include "session/tax_split.h"

class TUniMainModule;

// The header's figures of a bill.
//
// A bill keeps its discount (Special_disc) as a stay row keeps its rate: before its taxes, and where the
// hotel's prices include their taxes, to four decimals, the amount it takes off what the guest pays
// being that discount with its taxes to the halala (StayPrice). The discount boxes take that amount
// (DiscTyped); KeptDiscount turns it into what the bill keeps.
struct TBillFigures {
    TTaxPercents Percents;
    db::Currency StayCost;   // sum of the rows' Cost: their charges before the taxes
    db::Currency Disc;       // Special_disc, as the bill keeps it
    db::Currency DiscTyped;  // the discount as its box takes it: off what the guest pays where prices include taxes
    db::Currency DiscBase;   // what the discount takes off before the taxes, to the halala
    db::Currency DiscMost;   // the most a discount box takes: the stays and services, with their taxes where
                             // prices include them
    db::Currency StayNet;    // StayCost − DiscBase
    db::Currency Services;   // sum of Qty * Cost of the services
    db::Currency Base;       // StayNet + Services
    db::Currency VAT, VAT2;  // on every charge
    db::Currency Balady;     // municipality tax, on the stay and its discount alone
    db::Currency Total;      // Base + the three taxes, rounded by the hotel's switches when above 0
    db::Currency Credits;    // live vouchers of types 0 to 4: credits − debits
};

// What an open bill is priced by besides its rows: the business day, the hotel's percents, its
// rounding switches and whether its room prices include their taxes (RoomCost_include_taxs); those of
// the session's settings, or of the room board's.
struct TBillPricing {
    TDaySettings Day;
    TTaxPercents Percents;
    TTotalRounding Rounding;
    bool IncludesTaxes = false;
};
TBillPricing SessionBillPricing(const TUniMainModule& m);
// The stays' side of a bill's pricing.
inline TStayPricing StayPricingOf(const TBillPricing& p) {
    return {p.Percents, p.IncludesTaxes};
}
// The session's hotel's stays are priced by its settings.
TStayPricing SessionStayPricing(const TUniMainModule& m);

// The charges of a bill: each stay row's (StayRowCharge), each service's amount before its taxes, and
// the discount as the bill keeps it, which comes off the stay with its taxes.
struct TBillCharges {
    std::vector<TCharge> Stays;
    std::vector<db::Currency> Services;
    db::Currency Disc;
};

// A bill's figures from its charges. Taxes excluded: the discount comes off before the taxes; both
// value-added taxes on the stay less the discount plus the services, the municipality tax on the stay
// less the discount, each rounded once to the halala. Taxes included: the taxes are those of each
// charge (the stays' own division, each service's taxes added to it), and the discount comes off what
// the guest pays for them (its DiscTyped, off the stays and beyond them off the services), taking with
// it the share of their taxes that it takes of their price (TaxesShare), so that the total is what the
// stays' prices say less that amount. The total is then rounded by the hotel's switches. Pure.
TBillFigures ComputeBillFigures(const TBillCharges& charges, db::Currency credits, const TBillPricing& pricing);

// The discount a bill keeps (Special_disc) for an amount typed into a discount box: the amount itself, or
// where prices include their taxes, the amount off what the guest pays kept as a rate is (StayRate), so
// that the bill takes exactly that amount off.
db::Currency KeptDiscount(const TStayPricing& pricing, db::Currency typed);
// What a kept discount takes off a bill before its taxes, read from the bill's stored figures (stays'
// costs, services, the three taxes and the total, the discount taken): the discount itself where prices
// exclude their taxes; where they include them, what the charges and taxes hold beyond the total (a
// total rounded by the hotel's switches: the discount kept, to the halala).
db::Currency StoredDiscountBase(const TBillPricing& pricing, db::Currency disc, db::Currency stayCost,
                                db::Currency services, db::Currency taxes, db::Currency total);
// The same for the sums of a bill whose charges exclude their taxes.
TBillFigures ComputeBillFigures(db::Currency stayCost, db::Currency disc, db::Currency services, db::Currency credits,
                                const TTaxPercents& percents, const TTotalRounding& rounding);

// Everything a hotel's bills and the rents written for it are priced by, and whether a unit of the
// hotel takes one bill at a time (RoomHasSingleBillCustomer), which every writer that books or claims
// one of its units goes by.
struct THotelPricing {
    TBillPricing Bill;
    bool RoomHasSingleBillCustomer = true;
};
// A bill, its stay rows, its ledger and its unit belong to the bill's hotel, whoever writes them: the
// session's own hotel goes by the session's settings, another hotel of the chain (a booking of it made
// or converted from here) by its own rows of Settings, read on the connection given, so inside the
// caller's transaction. Throws SettingsLoadError when another hotel's settings cannot be read.
THotelPricing HotelPricing(const TUniMainModule& m, db::Connection& conn, int HotelId);
// A hotel's pricing from its rows of Settings alone (no session).
THotelPricing StoredHotelPricing(db::Connection& conn, int HotelId);

// A group rent's header figures from the stay rows of its bills: their rent (the Cost each row
// charges, a night added past its periods and a first or last day at its own amount included), the
// value-added and municipality taxes on it (when prices include the taxes, each row's own, as its bill
// divides it) and the grand total rounded by the hotel's switches, written to Bills_AMainGroups on the
// connection given (inside the caller's transaction). Services, discounts and the second value-added
// tax are on the bills alone.
void WriteGroupRentTotals(TUniMainModule& m, db::Connection& conn, int HotelId, db::Currency MainBillId);
void WriteGroupRentTotals(db::Connection& conn, int HotelId, db::Currency MainBillId, const TBillPricing& pricing);
// Whether the group's header holds the figures WriteGroupRentTotals would write (true for a group
// without a header). One read.
bool GroupRentTotalsCurrent(db::Connection& conn, int HotelId, db::Currency MainBillId, const TBillPricing& pricing);

// The percents a bill is priced with: when BillId is not 0 and the bill is checked out, those of
// its stay row with the highest Row_id; otherwise the hotel's (HotelPricing). Nothing is stored.
// Raises db::Error when the bill cannot be read (the callers report it under their own name).
TTaxPercents LoadBillTaxPercents(TUniMainModule& m, int HotelId, db::Currency BillId);

// Recalculates one bill and writes it, priced by its hotel (HotelPricing): each stay row's taxes (per
// rate period, to the halala), frequency and cost (its charge's base, to the halala)
// (CalcBillsbCost; a checked-out row booked for more days than it was used becomes a daily row),
// then the header's percents, tax amounts, Total_cost, Special_disc and Credits, and, for a bill of a
// group rent, the group's totals (WriteGroupRentTotals, with the bill's percents) whenever the bill's
// charge changed or the group's header no longer holds what its rows charge (a writer that set a
// row's cost itself, the bill's rounded figures unmoved). SpecialDisc 0 keeps
// the stored discount, any other value (as the discount box takes it: KeptDiscount) replaces it. A checked-out bill
// keeps the charges it was closed with (its rows, taxes and total) and takes only its credits, unless a new discount is
// given. BillId 0 does nothing. True when the bill was written; on a failure the daily log gets "ReCalcBill:" and the
// error, LastErrorMsg the error. Outside a caller's transaction the bill is written in one of its own, so a failure
// leaves it as it was; inside one, the caller decides.
//
// Statements: the header, the rows, the services and the vouchers are read once each (4), then
// one update per stay row whose figures changed and one update of the header when its figures
// changed; for a group's bill whose charge changed the group's rows are read and its header updated
// besides (2), otherwise the group's header is read with its rows (1) and updated only when it
// differs from them (2 more).
bool ReCalcBill(TUniMainModule& m, int HotelId, db::Currency BillId, db::Currency SpecialDisc = {});

// What a recalculation moved: the bill's total before and after (equal when it stayed).
struct TBillTotalMove {
    db::Currency CustId;
    db::Currency Before, After;
};
// ReCalcBill's writes without a session, the ledger's move included (RollLedgerMonth): inside the
// caller's transaction, which holds the hotel (LockHotelForNumbers) as ReCalcBill does. BillId 0
// does nothing. Raises db::Error.
TBillTotalMove RecalcBillWith(db::Connection& conn, int HotelId, db::Currency BillId, const TBillPricing& pricing);

// The figures ReCalcBill would give the bill once its stay row RowId is checked out at DateOut and
// TimeOut with the discount SpecialDisc (as ReCalcBill takes it), worked out without writing anything or
// taking the hotel. Raises db::Error when the bill
// cannot be read.
TBillFigures BillFiguresAtCheckOut(TUniMainModule& m, int HotelId, db::Currency BillId, db::Currency SpecialDisc,
                                   int RowId, int DateOut, int TimeOut);

// What a closing would give a bill, asked without writing: the discount it closes with as its box takes
// it (none keeps the stored one), its stay row RowId (every open row with RowId 0) checked out at DateOut and TimeOut
// (none with DateOut 0), as the closing form holds that row when Row is given, and the services the closing books first
// (the calls not yet billed).
struct TBillClosingLook {
    std::optional<db::Currency> Discount;
    int RowId = 0;
    int DateOut = 0, TimeOut = 0;
    std::optional<TStayRow> Row;
    db::Currency UnbilledServices;
};
struct TBillClosingFigures {
    TBillFigures Bill;
    db::Currency RowCost;                // the Cost of the rows closed
    std::vector<db::Currency> RowCosts;  // every row's Cost, in the order of Row_id
    // Every row's charge as a discount is typed against it, in the order of Row_id: its Cost, or where
    // prices include their taxes, the price it charges with them.
    std::vector<db::Currency> RowPrices;
    db::Currency UnbilledServices;  // what the closing books first, as asked
};
// The bill's figures as the closing's recalculation gives them; a checked-out bill's as it holds them.
// Raises db::Error when the bill cannot be read.
TBillClosingFigures BillFiguresAtClosing(TUniMainModule& m, int HotelId, db::Currency BillId,
                                         const TBillClosingLook& look);

// The telephone calls of the bill's stay row RowId that the call accounting has not billed yet, at the
// price its closing books them (one service, before its taxes); nothing without the link to the call
// accounting (LinkToTelvarin) or without a row (RowId 0).
db::Currency PendingCallsCost(TUniMainModule& m, int HotelId, db::Currency BillId, int RowId);
// An open bill's figures with its pending calls: the calls of its stay row RowId (PendingCallsCost)
// booked as a service with their taxes, as its closing books them, and the rest of the closing as `look`
// asks (nothing more: the bill as it stands); a checked-out bill's figures as it holds them. What the
// invoices and their e-invoice code, the check-out, the dues of a room and the guest's notices say; the
// board's tile adds the calls to the stored figures by the same division. Raises db::Error when the
// bill cannot be read.
TBillClosingFigures BillFiguresWithPendingCalls(TUniMainModule& m, int HotelId, db::Currency BillId, int RowId,
                                                TBillClosingLook look = {});

// A checked-out row is priced by the days it was used: a row booked for more days than it used
// becomes a daily row of the days used at the day rate of its period (to four decimals).
void ChargeUsedDays(const TDaySettings& day, TStayRow& row);

// A stay row as its bill's recalculation prices it: its last day left to another row of the bill
// that already ends on that business day, a checked-out row charged by the days it used
// (ChargeUsedDays). Its StayRowDays are the days the bill charges, which an invoice shows.
TStayRow ChargedStayRow(const TDaySettings& day, TStayRow row, bool checkedOut, std::span<const TStayMoments> billRows);

// The business days a stay row is charged and the days beyond (positive) or short of (negative) its
// booking, as the recalculation charges them (ChargedStayRow): a stay begun and ended in one overlap
// window is a day, a row left early the days it used, and a first or last day charged a fixed amount of
// nothing (the day a change of room leaves to the next row) none. What every paper and platform tells of
// a row.
TStayDays ChargedStayDays(const TDaySettings& day, const TStayRow& row, bool checkedOut,
                          std::span<const TStayMoments> billRows);
// ChargedStayDays of every stay row of the bills, each row among its bill's rows as they stand, by bill
// and Row_id. One read per five hundred bills.
using TBillsStayDays = std::map<std::pair<db::Currency, int>, TStayDays>;
TBillsStayDays BillsChargedStayDays(db::Connection& conn, int HotelId, std::span<const db::Currency> BillIds,
                                    const TDaySettings& day);

// A bill's figures read without writing.
struct TBillCalc {
    db::Currency Amount;   // the rows' Cost + the services' Qty * Cost − Discount
    db::Currency Credits;  // live vouchers of types 0 to 4: credits − debits
};
// On failure logs "GetBillCalc:", keeps LastErrorMsg and gives what was computed so far.
TBillCalc GetBillCalc(TUniMainModule& m, int HotelId, db::Currency BillId, db::Currency Discount);

// Credits − debits of the live vouchers of types 0, 1 and 2 booked on −TransId (a reservation's money
// is booked on the negative of its id until it becomes a rent). 0 on failure
// ("CalcReservationVoucherCredits:").
db::Currency CalcReservationVoucherCredits(TUniMainModule& m, int HotelId, db::Currency TransId);

// One stay row's first-day and last-day switches and amounts; a missing row gives both switches on
// and both amounts 0. Never raises.
struct TFirstLastDay {
    bool CalcFirstDay = true;
    db::Currency CalcFirstDayAmount;
    bool CalcLastDay = true;
    db::Currency CalcLastDayAmount;
};
TFirstLastDay GetBillRowFirstLastDay(TUniMainModule& m, int RowId, int HotelId, db::Currency BillId);
