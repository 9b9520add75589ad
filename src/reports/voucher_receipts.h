#pragma once

// The voucher receipts: each prints one Vouchers row of the session's hotel through a layout
// of files/Reports chosen by the voucher's pay method and the session's language.
//
//   collection (type 0)            PrintRep402  "Rep_402"  402-1 cash, 402-2 cheque, 402-3 card
//   outlay (type 1)                PrintRep410  "Rep_410"  410-1 cash, 410-2 cheque
//   adjustment (type 2)            PrintRep406  "Rep_406"  406
//   insurance collection (type 5)  PrintRep443  "Rep_443"  443-1 cash, 443-2 cheque
//   insurance refund (type 6)      PrintRep444  "Rep_444"  444-1 cash, 444-2 cheque
//
//
// The cashier's own box movements, without a design mode, the amount in words and the Hijri switch
// their only variables:
//   cash deposit (type 3)          PrintRep411  "Rep_411"  411
//   cash draw (type 4)             PrintRep412  "Rep_412"  412 (also the expense cash draw)
//   cheque draw (type 9)           PrintRep413  "Rep_413"  413
//   credit-card draw (type 10)     PrintRep417  "Rep_417"  468
//   insurance deposit (type 7)     PrintRep440  "Rep_440"  440
//   insurance draw (type 8)        PrintRep441  "Rep_441"  441
//
// The receipt follows the print-form pattern of every print of the program: the "Open" right of
// the print's screen key, the data set "db" from one bound query of the session's hotel, the
// layout by name through LoadReport, the report variables, then the PDF in the report viewer (or,
// with the design flag, the layout file itself handed to the browser for the designer).
//
// Data set "db", one row: the Vouchers columns; Voucherdate, VoucherdateH, Checkdate and
// CheckdateH as "yyyy/mm/dd" texts (Arabic) or "dd/mm/yyyy" (English); Cust_name; User_name (the
// cashier); CreditCardNameA and CreditCardNameE (the card type's names); Vouchertime, the time as
// the hotel shows times; and, on every receipt but the adjustment voucher, Unit_Id with
// UnitTypeNameA and UnitTypeNameE: the unit of the stay period the voucher fell in (or the
// reserved unit of a reservation's deposit), "0" where none is found.
//
// Variables, besides the header ones of LoadReport: _Words ("فقط"/"ONLY" and the receipt's amount
// in words), _VoucherDate (the long date), Audit_1 to Audit_5 (the collection or outlay advice
// footers) and, on the adjustment voucher, _CreditWords and _DebitWords instead; ShowHijriInReport
// "1" or "0".

#include <optional>
#include <string>

#include "platform/db/recordset.h"

// Shown when the voucher of the number does not exist in the session's hotel.
inline constexpr const char* kVoucherNotFoundE = "The voucher was not found.";
inline constexpr const char* kVoucherNotFoundA = "لم يتم العثور على السند.";

// The layout of a receipt: empty when the voucher type has no receipt, or for an insurance voucher
// paid otherwise than in cash or by cheque (nothing is printed then).
std::string VoucherReceiptLayout(int voucherType, int payMethod);

// The data set "db" of a receipt in the session's hotel: nothing when the query failed (the opener
// has shown why), no row when there is no such voucher.
std::optional<db::Recordset> VoucherReceiptData(int voucherType, int voucherId);

// The print forms. Each is made for one print and gone afterwards, so nothing of a print reaches
// the next one.
class TVoucherReceiptForm {
public:
    virtual ~TVoucherReceiptForm() = default;
    // Prints the voucher of the form's type with that number in the session's hotel.
    void Print(int voucherId, bool design);

protected:
    // The right is taken when the print is made, which is when it runs.
    TVoucherReceiptForm(bool permitted, int voucherType, bool silentRefusal)
        : permitted_(permitted), voucherType_(voucherType), silentRefusal_(silentRefusal) {}
    static bool ReceiptPermitted(const char* screenKey);
    // The receipt's layout and row; a print of its own may choose them otherwise.
    virtual std::string Layout(int payMethod) const { return VoucherReceiptLayout(voucherType_, payMethod); }
    virtual std::optional<db::Recordset> Data(int voucherId) const {
        return VoucherReceiptData(voucherType_, voucherId);
    }

private:
    bool permitted_;
    int voucherType_;
    bool silentRefusal_;
};

class TRep402 : public TVoucherReceiptForm {
public:
    TRep402() : TVoucherReceiptForm(ReceiptPermitted("Rep_402"), 0, true) {}
};
class TRep410 : public TVoucherReceiptForm {
public:
    TRep410() : TVoucherReceiptForm(ReceiptPermitted("Rep_410"), 1, true) {}
};
class TRep406 : public TVoucherReceiptForm {
public:
    TRep406() : TVoucherReceiptForm(ReceiptPermitted("Rep_406"), 2, false) {}
};
class TRep443 : public TVoucherReceiptForm {
public:
    TRep443() : TVoucherReceiptForm(ReceiptPermitted("Rep_443"), 5, false) {}
};
class TRep444 : public TVoucherReceiptForm {
public:
    TRep444() : TVoucherReceiptForm(ReceiptPermitted("Rep_444"), 6, false) {}
};

class TRep411 : public TVoucherReceiptForm {
public:
    TRep411() : TVoucherReceiptForm(ReceiptPermitted("Rep_411"), 3, true) {}
};
class TRep412 : public TVoucherReceiptForm {
public:
    TRep412() : TVoucherReceiptForm(ReceiptPermitted("Rep_412"), 4, true) {}
};
class TRep413 : public TVoucherReceiptForm {
public:
    TRep413() : TVoucherReceiptForm(ReceiptPermitted("Rep_413"), 9, true) {}
};
class TRep417 : public TVoucherReceiptForm {
public:
    TRep417() : TVoucherReceiptForm(ReceiptPermitted("Rep_417"), 10, true) {}
};
class TRep440 : public TVoucherReceiptForm {
public:
    TRep440() : TVoucherReceiptForm(ReceiptPermitted("Rep_440"), 7, false) {}
};
class TRep441 : public TVoucherReceiptForm {
public:
    TRep441() : TVoucherReceiptForm(ReceiptPermitted("Rep_441"), 8, false) {}
};

// A refused right returns without a word on the collection and outlay receipts (the voucher forms
// print after every save, and a cashier without the print right must still save), and says
// "You do not have permission to do this task" on the others.
void PrintRep402(int VoucherId, bool Design);
void PrintRep410(int VoucherId, bool Design);
void PrintRep443(int VoucherId, bool Design);
void PrintRep444(int VoucherId, bool Design);
void PrintRep406(int VoucherId);
// The box movements' receipts: silent on a refusal, but for the two insurance box receipts.
void PrintRep411(int VoucherId);
void PrintRep412(int VoucherId);
void PrintRep413(int VoucherId);
void PrintRep417(int VoucherId);
void PrintRep440(int VoucherId);
void PrintRep441(int VoucherId);

// The receipt of a voucher type, for the voucher forms, the vouchers preview and the cash books.
// False when the type has no receipt; the adjustment voucher has no design mode and prints.
bool PrintVoucherReceipt(int voucherType, int voucherId, bool design);
