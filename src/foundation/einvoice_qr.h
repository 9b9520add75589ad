#pragma once

// The simplified e-invoice QR text: seller, VAT number, time stamp, total and VAT total as
// tag-length-value items, the byte string written in Base64.

#include <string>
#include <string_view>

#include "platform/db/currency.h"

struct TQrReq {
    std::string firmName;
    std::string VatNo;
    int BillDate = 0;  // yyyymmdd: the day of the invoice's moment
    int BillTime = 0;  // hhmm: its time
    db::Currency BillAmoun;
    db::Currency Taxamount;
    db::Currency BillID;  // not part of the payload
};

// The time stamp is the invoice's moment (BillDate and BillTime), never the clock at the building, so
// that a reprint of the same invoice carries the same code. The total and
// the VAT are written as the invoice prints them, with their two decimals ("300.00", "38.30"), so that
// what a reader decodes is the invoice's figure to the halala. A value longer than one length byte can
// describe (255 bytes) is cut at the last whole character that fits.
std::string BuildQrPayload(const TQrReq& request);

// Two upper-case hexadecimal digits per byte.
std::string BytesToHexText(std::string_view bytes);
// The bytes of pairs of hexadecimal digits (either case); stops at the first pair that is not
// hexadecimal, so the result's size tells how many bytes were read.
std::string HexTextToBytes(std::string_view hex);
