#pragma once

// The stay invoices: the tax invoice of a rent's bill (Bills_a, Bill_id being the invoice number),
// with its stay rows, services, damages, vouchers and the e-invoice QR code.
//
//   open bill          PrintRep403  "Rep_403"  layout 403   stay rows oldest first
//   checked-out bill   PrintRep467  "Rep_467"  layout 467   stay rows newest first
//
// Both recalculate an open bill first (ReCalcBill), so the header's taxes and totals are current, and
// that write is the only one of a print; the calls not yet billed are added as its check-out will book
// them. A checked-out bill prints the figures its check-out wrote and writes nothing (no telephone line
// is added to it either). The e-invoice code's time stamp is a closed bill's closing moment (its last
// stay row's check-out, which the final invoice prints), else the moment of the print, which the paper
// prints as its time. Data sets "db1" (the header with the guest), "db2" (the
// stay rows with their unit type, rate type and remark names, their times and the note on days
// beyond or short of the booking), "db3" (the services, with the telephone line when the call
// accounting has calls not yet invoiced), "db4" (the live vouchers of types 0 to 4), "db5" (the
// damages of a cost type of pick list 10) and "db6" (the live insurance vouchers).
//
// Variables, besides the header ones of LoadReport: RentCost (403: the bill's total with taxes;
// 467: the stay rows' cost), RentCostNotax (403: the total before taxes),
// TotalRentCost, NetTotalRentCost, ServicesCost, TotalCredits, TotalDebits, LastUnitID,
// FirstDateIN, FirstTimeIN, LastDateOut, LastTimeOut, DaysNo, UserName, LastRow (467 only),
// IncDecDaysLbl, TaxNumber, VatNo, ShowHijriInReport, and _Words (the invoice's total in words).

#include <cstdint>
#include <string>

#include "foundation/business_days.h"
#include "platform/db/currency.h"
#include "platform/db/variant.h"

struct TBillFigures;

// What an invoice prints of its bill, and what its e-invoice code carries: the bill's figures with its
// pending calls (BillFiguresWithPendingCalls: those the recalculation or the check-out stored, with the
// telephone calls not yet billed as a service with their taxes, as the check-out books them), the total
// with every tax, after the discount and the hotel's rounding, and its three taxes. The figure before
// taxes is what the total holds besides them, so that the paper adds up to the bill.
struct TInvoiceTotals {
    db::Currency BeforeTaxes;
    db::Currency Vat, Vat2, Balady;
    db::Currency Total;
};
TInvoiceTotals InvoiceTotals(const TBillFigures& bill);

// The note of a stay row: a row closed by a change of room (remark 3) shows the remark's names and
// no day rate; any other row the days short of the booking (dayDiff < 0, at the decreased-day rate)
// or beyond it (at the extra-day rate, 0 included).
struct TStayRowNote {
    std::string NoteA, NoteE;
    db::Variant DayCost;
    bool Short = false;
};
TStayRowNote StayRowNote(int remarkId, int dayDiff, const std::string& remarkA, const std::string& remarkE,
                         db::Currency extraDayRate, db::Currency decreasedDayRate);

// The print forms, one per print.
class TStayInvoiceForm {
public:
    virtual ~TStayInvoiceForm() = default;
    void Print(db::Currency billId, bool design);

protected:
    TStayInvoiceForm(bool permitted, bool finalInvoice) : permitted_(permitted), final_(finalInvoice) {}
    static bool InvoicePermitted(const char* screenKey);

private:
    bool permitted_;
    bool final_;
    std::string qrPayload_;  // of the current print, set once the totals are known
};

class TRep403 : public TStayInvoiceForm {
public:
    TRep403() : TStayInvoiceForm(InvoicePermitted("Rep_403"), false) {}
};
class TRep467 : public TStayInvoiceForm {
public:
    TRep467() : TStayInvoiceForm(InvoicePermitted("Rep_467"), true) {}
};

// Prints the invoice of the bill of the session's hotel, or hands its layout to the designer. A
// refused right says "You have no permission to show Stay Invoice." and leaves the bill alone.
void PrintRep403(bool Design, std::int64_t BillId);
void PrintRep467(bool Design, std::int64_t BillId);
