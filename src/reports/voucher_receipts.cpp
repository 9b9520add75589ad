/*
 * Prints the receipt of a single voucher, chosen by type and number. The print functions each
 * build a form whose Print checks the right, takes the voucher's row, picks a layout by pay
 * method, loads it and sets the variables, then shows the receipt or, for design, downloads the
 * layout. VoucherReceiptData reads the row and widens it with texts a layout cannot work out
 * itself. The voucher type steers the whole path: which layout fits, whether the amount is read
 * from Credits or Debits, and whether unit and footers appear.
 */
#include "reports/voucher_receipts.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/amount_words.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "platform/db/recordset.h"
#include "platform/report/report.h"
#include "platform/web/user_error.h"
#include "platform/web/web.h"
#include "reports/print_helpers.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/guarded_data.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"

namespace fs = std::filesystem;

namespace {

using reports::IntOf;
using reports::MaskCardNumbers;
using reports::OnlyWords;

// These numbers are compared with the stored Vouchers.Voucher_type, so they are data values and
// cannot be renumbered freely. They are grouped by use and not by value: the guest vouchers and
// the adjustment first, then the cashier's box movements.
constexpr int kCollection = 0;
constexpr int kOutlay = 1;
constexpr int kAdjustment = 2;
constexpr int kInsuranceCollection = 5;
constexpr int kInsuranceRefund = 6;
constexpr int kCashDeposit = 3;
constexpr int kCashDraw = 4;
constexpr int kInsuranceDeposit = 7;
constexpr int kInsuranceDraw = 8;
constexpr int kChequeDraw = 9;
constexpr int kCardDraw = 10;

// Bound as List_Id in the join to Lists. Without it Card_type would match the same Item_Id in
// other lists too, and one voucher could come back as several rows.
constexpr int kCardTypesList = 6;

// One text for both engines: IntToDateStr is a stored routine of the server database and a
// registered function of the file database, and "@0" becomes the session's date order. The hotel
// terms sit in the joins, so a voucher whose guest or cashier row is missing still prints (with an
// empty name) instead of vanishing from its own receipt.
constexpr const char* kReceiptSql =
    "SELECT Vouchers.Voucher_type, Vouchers.Voucher_id, Vouchers.Voucher_date, Vouchers.Voucher_dateH, "
    "Vouchers.Voucher_time, Vouchers.Cust_id, Vouchers.Bill_id, Vouchers.Debits, Vouchers.Credits, "
    "Vouchers.Pay_method, Vouchers.Check_date, Vouchers.Check_dateH, Vouchers.Card_type, Vouchers.User_id, "
    "Vouchers.Deleted, Vouchers.Posted, Vouchers.Bank_id, Vouchers.Is_Transfer, Vouchers.Is_insTransfer, "
    "Vouchers.ExpenseType, Vouchers.Check_id, Vouchers.Check_bank, Vouchers.Remarks, "
    "IntToDateStr(Vouchers.Voucher_date, @0) AS Voucherdate, IntToDateStr(Vouchers.Voucher_dateH, @0) AS VoucherdateH, "
    "IntToDateStr(Vouchers.Check_date, @0) AS Checkdate, IntToDateStr(Vouchers.Check_dateH, @0) AS CheckdateH, "
    "Customers.Cust_name, secUsers.User_name, CreditCards.Name_a AS CreditCardNameA, "
    "CreditCards.Name_e AS CreditCardNameE "
    "FROM ((Vouchers "
    "LEFT JOIN Customers ON Customers.Hotel_id = Vouchers.Hotel_id AND Customers.Cust_id = Vouchers.Cust_id) "
    "LEFT JOIN Lists CreditCards ON CreditCards.Hotel_id = Vouchers.Hotel_id AND CreditCards.List_Id = ? "
    "AND CreditCards.Item_Id = Vouchers.Card_type) "
    "LEFT JOIN secUsers ON secUsers.Hotel_id = Vouchers.Hotel_id AND secUsers.User_id = Vouchers.User_id "
    "WHERE Vouchers.Hotel_id = ? AND Vouchers.Voucher_type = ? AND Vouchers.Voucher_id = ?";

// True for the types whose amount is read from Credits; the others print Debits. For guest
// vouchers it also picks the set of advice footers. The adjustment shows both sides and is handled
// before this is asked.
bool IsCollecting(int voucherType) {
    return voucherType == kCollection || voucherType == kInsuranceCollection || voucherType == kCashDeposit ||
           voucherType == kInsuranceDeposit;
}

// The vouchers of a guest's bill, whose receipts name the unit and carry the advice footers; the
// cashier's own box movements have neither.
bool IsGuestVoucher(int voucherType) {
    return voucherType == kCollection || voucherType == kOutlay || voucherType == kInsuranceCollection ||
           voucherType == kInsuranceRefund;
}

// A one-value look-up as the layouts show it: "0" when nothing is found.
std::string LookupText(const db::Variant& v) {
    // The "0" also serves as a marker: AddUnitColumns compares with it to decide whether a refund
    // needs a second look-up.
    return v.isNull() ? std::string("0") : v.toString();
}

// The unit of the bill's stay period that the moment (date, time) falls in: during a period that
// period's; after the stay the last period's; before it a later or the first period's. Periods are
// read in Row_id order, so the earliest period that fits wins.
std::string StayUnit(TUniMainModule& m, const db::Variant& billId, int date, int time) {
    db::Connection* c = m.Conn.Connection();
    if (!c) return "0";
    db::Recordset rows;
    try {
        rows = c->query(
            "SELECT Row_id, Unit_id, Date_in, Time_in, Date_out, Time_out FROM Bills_b "
            "WHERE Hotel_id = ? AND Bill_id = ? ORDER BY Row_id",
            {db::Variant(m.CurrentHotelID), billId});
    } catch (const web::AbortEvent&) {
        // This handler must stay ahead of the general one, so that an abort travels on instead of
        // being taken for an unreadable unit.
        throw;
    } catch (const std::exception&) {
        return "0";  // a unit that cannot be read shows as none; the receipt still prints
    }
    if (rows.empty()) return "0";
    const int row = rows.fieldIndex("Row_id"), unit = rows.fieldIndex("Unit_id"), in = rows.fieldIndex("Date_in"),
              tin = rows.fieldIndex("Time_in"), out = rows.fieldIndex("Date_out"), tout = rows.fieldIndex("Time_out");
    auto at = [&](std::size_t r, int col) { return IntOf(rows.value(r, static_cast<std::size_t>(col))); };
    // Safe to read because the rows are not empty, and first and last hold because the query sorts
    // by Row_id. The two ids limit the "before the stay" and "after the stay" cases below to the
    // outer periods.
    const int firstRow = at(0, row), lastRow = at(rows.recordCount() - 1, row);
    for (std::size_t r = 0; r < rows.recordCount(); ++r) {
        const int dIn = at(r, in), tIn = at(r, tin), dOut = at(r, out), tOut = at(r, tout), id = at(r, row);
        // Take row 1 from day 10 at 1400 to day 12 at 1200, and row 2 from day 12 at 1200 to day
        // 15. A voucher on day 12 at 1200 fits row 1, since its end time still counts, and the
        // loop stops there. At 1300 row 1 has ended and is not the last row, so row 2 fits by its
        // start day. On day 20 row 2 fits as the last row.
        const bool fits = (dIn == date && tIn <= time && dOut == date && tOut >= time) || (dIn < date && dOut > date) ||
                          (dIn == date && dOut > date && tIn <= time) || (dIn < date && dOut == date && tOut >= time) ||
                          (dOut == date && tOut < time && id == lastRow) || (dOut < date && id == lastRow) ||
                          dIn > date || (dIn == date && tIn > time && id == firstRow);
        if (fits) return LookupText(rows.value(r, static_cast<std::size_t>(unit)));
    }
    return "0";
}

// The unit columns of the receipt row (not on the adjustment voucher).
void AddUnitColumns(TUniMainModule& m, db::Recordset& rows, int voucherType) {
    const int hotel = m.CurrentHotelID;
    std::vector<db::ColumnInfo> columns = rows.columns();
    // The order of these names must match the three values appended to each row below.
    for (const char* name : {"Unit_Id", "UnitTypeNameA", "UnitTypeNameE"}) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = db::ColumnType::VarChar;
    }
    std::vector<std::vector<db::Variant>> out = rows.rows();
    // These positions are used without a test, so the four names must stay in the column list of
    // kReceiptSql.
    const auto billCol = static_cast<std::size_t>(rows.fieldIndex("Bill_id"));
    const auto dateCol = static_cast<std::size_t>(rows.fieldIndex("Voucher_date"));
    const auto timeCol = static_cast<std::size_t>(rows.fieldIndex("Voucher_time"));
    const auto idCol = static_cast<std::size_t>(rows.fieldIndex("Voucher_id"));
    const bool insurance = voucherType == kInsuranceCollection || voucherType == kInsuranceRefund;
    for (auto& row : out) {
        const db::Variant& bill = row[billCol];
        const db::Currency billId = bill.isNull() ? db::Currency() : bill.toCurrency();
        std::optional<std::string> unit;
        // Insurance vouchers search the stay periods whatever the sign of the bill. For the other
        // types a positive bill is a stay and a negative one a reservation: bill -57 looks up
        // Trans_id 57. A zero or null bill leaves the unit unset.
        if (insurance || billId > db::Currency())
            unit = StayUnit(m, bill, IntOf(row[dateCol]), IntOf(row[timeCol]));
        else if (billId < db::Currency())  // a reservation's deposit carries minus its Trans_id
            unit = LookupText(MainDLookup(m, "Reservations", "Unit_id", "Hotel_id = ? AND Trans_id = ?",
                                          {hotel, db::Currency() - billId}));
        // A refund whose bill leads to no unit is tried once more through the reservation that
        // holds this voucher's number.
        if (voucherType == kInsuranceRefund && unit == "0")
            unit = LookupText(
                MainDLookup(m, "Reservations", "Unit_id", "Hotel_id = ? AND Voucher_id = ?", {hotel, row[idCol]}));
        std::string nameA, nameE;
        if (unit) {
            // The hotel is bound twice, once for UnitTypes and once for the inner query on Units,
            // because both tables are filtered by hotel. A unit of "0" goes through the same
            // look-up, and its names become "0" when nothing matches.
            const char* byUnit =
                "Hotel_id = ? AND Unit_type = (SELECT Unit_type FROM Units WHERE Hotel_id = ? AND "
                "Unit_id = ?)";
            nameA = LookupText(MainDLookup(m, "UnitTypes", "Name_a", byUnit, {hotel, hotel, *unit}));
            nameE = LookupText(MainDLookup(m, "UnitTypes", "Name_e", byUnit, {hotel, hotel, *unit}));
        }
        // An unset unit gives three nulls, which differs from "0": null means there was no bill to
        // search, "0" that the search found nothing.
        row.emplace_back(unit ? db::Variant(*unit) : db::Variant());
        row.emplace_back(unit ? db::Variant(nameA) : db::Variant());
        row.emplace_back(unit ? db::Variant(nameE) : db::Variant());
    }
    rows = db::Recordset(std::move(columns), std::move(out));
}

// The receipt row with its time text: a layout formats an integer as a number or a date, never as
// a time of day.
void AddTimeColumn(TUniMainModule& m, db::Recordset& rows) {
    // The text goes into a column of its own and Voucher_time stays an integer, which
    // AddUnitColumns needs afterwards to place the voucher in a stay period.
    std::vector<db::ColumnInfo> columns = rows.columns();
    columns.emplace_back();
    columns.back().name = "Vouchertime";
    columns.back().type = db::ColumnType::VarChar;
    const auto timeCol = static_cast<std::size_t>(rows.fieldIndex("Voucher_time"));
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (auto& row : out) row.emplace_back(TimeIntToSessionText(m, IntOf(row[timeCol])));
    rows = db::Recordset(std::move(columns), std::move(out));
}

// Reads the first row, so the caller must have ruled out an empty set, as Print does. A null
// amount counts as zero.
db::Currency FieldMoney(const db::Recordset& rows, std::string_view field) {
    const db::Variant& v = rows.value(0, static_cast<std::size_t>(rows.fieldIndex(field)));
    return v.isNull() ? db::Currency() : v.toCurrency();
}

// Needs a loaded row. The variables differ by type: an adjustment gets words for both sides, the
// other types a single "_Words", and guest vouchers the long date and footers as well.
void SetReceiptVariables(TUniMainModule& m, report::Report& rep, const db::Recordset& rows, int voucherType) {
    const bool arabic = m.IsRTL;
    if (voucherType == kAdjustment) {
        const db::Currency credits = FieldMoney(rows, "Credits"), debits = FieldMoney(rows, "Debits");
        // A side without an amount stays empty instead of being spelled out: with Credits 150 and
        // Debits 0, "_CreditWords" holds the words for 150 and "_DebitWords" is an empty text.
        rep.setVariable("_CreditWords", credits > db::Currency() ? OnlyWords(credits, arabic) : std::string());
        rep.setVariable("_DebitWords", debits > db::Currency() ? OnlyWords(debits, arabic) : std::string());
    } else {
        const bool collecting = IsCollecting(voucherType);
        rep.setVariable("_Words", OnlyWords(FieldMoney(rows, collecting ? "Credits" : "Debits"), arabic));
        if (!IsGuestVoucher(voucherType)) {
            // Set here as well because the return skips the shared line at the end of the
            // function.
            rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
            return;
        }
        const int date = IntOf(rows.value(0, static_cast<std::size_t>(rows.fieldIndex("Voucher_date"))));
        rep.setVariable("_VoucherDate", DateIntToLongTextApp(date, arabic));
        // Items 1 to 5 are the collection advice footers, 6 to 10 the outlay ones.
        const std::size_t first = collecting ? 0 : 5;
        // The variable names are Audit_1 to Audit_5 in both directions, so a layout need not know
        // which set it shows. For an outlay first is 5: Audit_1 takes AdviseFooter[5] and Audit_5
        // takes AdviseFooter[9].
        for (std::size_t i = 0; i < 5; ++i)
            rep.setVariable("Audit_" + std::to_string(i + 1), m.SetupData.AdviseFooter[first + i]);
    }
    rep.setVariable("ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0");
}

}  // namespace

// For collection and outlay an unlisted pay method falls back to the "-1" layout, while the
// insurance types answer with an empty name. Pay method 2 thus gives "402-3" for a collection,
// "410-1" for an outlay and nothing for an insurance collection. Print takes an empty name as
// nothing to print.
std::string VoucherReceiptLayout(int voucherType, int payMethod) {
    switch (voucherType) {
        case kCollection: return payMethod == 1 ? "402-2" : payMethod == 2 ? "402-3" : "402-1";
        case kOutlay: return payMethod == 1 ? "410-2" : "410-1";
        case kAdjustment: return "406";
        case kInsuranceCollection: return payMethod == 0 ? "443-1" : payMethod == 1 ? "443-2" : std::string();
        case kInsuranceRefund: return payMethod == 0 ? "444-1" : payMethod == 1 ? "444-2" : std::string();
        case kCashDeposit: return "411";
        case kCashDraw: return "412";
        case kChequeDraw: return "413";
        // This number differs from that of PrintRep417, which prints the type, so a layout name
        // cannot be derived from the function's name.
        case kCardDraw: return "468";
        case kInsuranceDeposit: return "440";
        case kInsuranceDraw: return "441";
        default: return {};
    }
}

std::optional<db::Recordset> VoucherReceiptData(int voucherType, int voucherId) {
    TUniMainModule& m = UniMainModule();
    // The values follow the order of the question marks in the text: the card list of the join
    // comes first, then hotel, type and number from the WHERE clause.
    std::optional<db::Recordset> rows = OpenMainRecordset(m, ApplySqlPlaceholders(m, kReceiptSql),
                                                          {kCardTypesList, m.CurrentHotelID, voucherType, voucherId});
    // A failed query and an unknown voucher stay distinct for the caller: no value for the first,
    // an empty set for the second. The steps below need a row's columns and are skipped for both.
    if (!rows || rows->empty()) return rows;
    MaskCardNumbers(*rows);
    AddTimeColumn(m, *rows);
    if (IsGuestVoucher(voucherType)) AddUnitColumns(m, *rows, voucherType);
    return rows;
}

// Without a main module the answer is a refusal, so the check can be made when no session is at
// hand.
bool TVoucherReceiptForm::ReceiptPermitted(const char* screenKey) {
    TUniMainModule* m = TryUniMainModule();
    return m && m->CheckPermission(screenKey, kActionOpen);
}

// The steps run from cheapest to last: right, row, layout name, layout file, variables. Each one
// relies on the one before, and a failure ends the print without going further.
void TVoucherReceiptForm::Print(int voucherId, bool design) {
    TUniMainModule& m = UniMainModule();
    if (!permitted_) {
        // The silent flag suppresses just the message; the receipt is refused either way.
        if (!silentRefusal_) ShowMsg(PickLangText(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة"));
        return;
    }
    std::optional<db::Recordset> rows = Data(voucherId);
    if (!rows) return;  // the opener has shown what failed
    if (rows->empty()) {
        ShowMsg(PickLangText(kVoucherNotFoundE, kVoucherNotFoundA));
        return;
    }
    // The pay method comes from the stored voucher and not from the caller, so the layout follows
    // what was recorded.
    const int payMethod = IntOf(rows->value(0, static_cast<std::size_t>(rows->fieldIndex("Pay_method"))));
    const std::string layout = Layout(payMethod);
    // This type and pay method have no receipt, and the print ends without a message.
    if (layout.empty()) return;

    report::Report rep;
    rep.setDataSet("db", *rows);
    if (!LoadReport(rep, layout)) return;  // the loader has shown its message
    SetReceiptVariables(m, rep, *rows, voucherType_);

    // Reached after LoadReport has succeeded, so a layout that will not load has already been
    // reported and is not offered for download.
    if (design) {
        // The designer runs on the user's machine: the browser gets a copy of the layout file, served
        // from the session's own folder.
        bool found = true;
        const fs::path file = ChooseReportFile(fs::path(m.FilesPath) / "Reports", layout, rlmSession, m.IsRTL, found);
        web::WebSession& s = web::session();
        const fs::path copy = s.folder() / file.filename();
        // Asking again in the same session replaces the earlier copy. A failed copy throws, and
        // the exception goes on to the caller.
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        s.download(copy, copy.filename().string());
        return;
    }
    DataFrTools().MyFrxShowShort(rep);
}

// The form is a temporary that lives as long as the call, so nothing is kept between two prints.
void PrintRep402(int VoucherId, bool Design) {
    TRep402().Print(VoucherId, Design);
}

void PrintRep410(int VoucherId, bool Design) {
    TRep410().Print(VoucherId, Design);
}

void PrintRep443(int VoucherId, bool Design) {
    TRep443().Print(VoucherId, Design);
}

void PrintRep444(int VoucherId, bool Design) {
    TRep444().Print(VoucherId, Design);
}

// This type takes no design choice and always prints, as do the box movements below.
void PrintRep406(int VoucherId) {
    TRep406().Print(VoucherId, false);
}

void PrintRep411(int VoucherId) {
    TRep411().Print(VoucherId, false);
}

void PrintRep412(int VoucherId) {
    TRep412().Print(VoucherId, false);
}

void PrintRep413(int VoucherId) {
    TRep413().Print(VoucherId, false);
}

void PrintRep417(int VoucherId) {
    TRep417().Print(VoucherId, false);
}

void PrintRep440(int VoucherId) {
    TRep440().Print(VoucherId, false);
}

void PrintRep441(int VoucherId) {
    TRep441().Print(VoucherId, false);
}

// True means that the type is known, not that a receipt came out: a refused right or a missing
// voucher still gives true, since Print deals with those itself. The design wish reaches the four
// guest voucher types and is dropped for the rest. An unknown type gives false and shows nothing.
bool PrintVoucherReceipt(int voucherType, int voucherId, bool design) {
    switch (voucherType) {
        case kCollection: PrintRep402(voucherId, design); return true;
        case kOutlay: PrintRep410(voucherId, design); return true;
        case kAdjustment: PrintRep406(voucherId); return true;
        case kInsuranceCollection: PrintRep443(voucherId, design); return true;
        case kInsuranceRefund: PrintRep444(voucherId, design); return true;
        case kCashDeposit: PrintRep411(voucherId); return true;
        case kCashDraw: PrintRep412(voucherId); return true;
        case kChequeDraw: PrintRep413(voucherId); return true;
        case kCardDraw: PrintRep417(voucherId); return true;
        case kInsuranceDeposit: PrintRep440(voucherId); return true;
        case kInsuranceDraw: PrintRep441(voucherId); return true;
        default: return false;
    }
}
