/*
 * Answers small questions about units, guests and converted reservations by reading the database.
 * The unit and reservation look-ups go through MainDLookup and a safe reader, so a missing row
 * ends as 0, false or "0"; the customer check queries the connection it is given. Bill and
 * customer numbers that are not positive are settled without a read. The guest data check returns
 * nothing and stops the caller with a message instead.
 */
#include "session/unit_helpers.h"

#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"

namespace {

// "0" is what GetAttachedUnitId answers for "none", so callers may hand it back in.
bool isNoUnit(std::string_view unitId) {
    return IsEmptyText(unitId) || Trim(unitId) == "0";
}

// Turns an empty field into "0", so that callers have a single spelling of "none" to compare with;
// IsAttachedUnit relies on exactly that text.
std::string unitIdOrZero(const db::Variant& v) {
    const std::string id = FieldAsStrSafe(v);
    return id.empty() ? "0" : id;
}

// The column of a rate type: "Rate_day", "RMax_week", "Su_Rate_month", "Su_RMax_annual"; empty for a
// rate type without one. Names come from this table only, never from a caller.
std::string rateColumn(int rateType, bool suite, bool useMax) {
    static const char* const kSuffix[] = {"day", "week", "month", "annual"};
    // The rate type is the array index below, so kSuffix must keep the order of the rate type
    // numbers and this check must come before the access.
    if (rateType < rtDay || rateType > rtYear) return {};
    // A suite with the maximum price and index 1 gives "Su_RMax_week"; without the maximum it
    // gives "Su_Rate_week".
    return std::string(suite ? "Su_" : "") + (useMax ? "RMax_" : "Rate_") + kSuffix[rateType];
}

}  // namespace

db::Currency GetUnitDefaultRate(TUniMainModule& m, int HotelId, int UnitType, int RateType, std::string_view UnitId,
                                bool IsSuite, bool IsAttachedRoom) {
    if (IsAttachedRoom && !IsSuite) return {};
    const std::string column = rateColumn(RateType, IsSuite, m.SetupData.UseMaxUnitPrice);
    if (column.empty()) return {};
    // The rate is a Money column read as a number: an empty value counts as no rate, never as a fault.
    if (!IsEmptyText(UnitId))
        return VarAsCurrSafe(
            MainDLookup(m, "Units", column, "(Hotel_ID = ?) and (Unit_id = ?)", {HotelId, std::string(UnitId)}));
    // Reached only without a unit id: a unit whose own rate is empty gives 0 and does not fall
    // back to its type's rate.
    return VarAsCurrSafe(
        MainDLookup(m, "UnitTypes", column, "(Hotel_ID = ?) and (Unit_type = ?)", {HotelId, UnitType}));
}

bool IsSuiteUnit(TUniMainModule& m, int HotelId, std::string_view UnitId) {
    if (isNoUnit(UnitId)) return false;
    return VarIsTrueText(
        MainDLookup(m, "Units", "Is_Suite_Unit", "(Hotel_ID = ?) and (Unit_Id = ?)", {HotelId, std::string(UnitId)}));
}

bool IsAttachedUnit(TUniMainModule& m, int HotelId, std::string_view UnitId) {
    return GetMainUnitOfAttached(m, HotelId, UnitId) != "0";
}

std::string GetAttachedUnitId(TUniMainModule& m, int HotelId, std::string_view UnitId) {
    if (isNoUnit(UnitId)) return "0";
    return unitIdOrZero(MainDLookup(m, "Units", "Attached_Unit_Id", "(Hotel_ID = ?) and (Unit_Id = ?)",
                                    {HotelId, std::string(UnitId)}));
}

std::string GetMainUnitOfAttached(TUniMainModule& m, int HotelId, std::string_view UnitId) {
    // Without this stop, "0" would match units whose own Attached_Unit_Id holds "0", and one of
    // them would pass as the main unit.
    if (isNoUnit(UnitId)) return "0";
    return unitIdOrZero(MainDLookup(m, "Units", "Unit_Id", "(Hotel_ID = ?) and (Attached_Unit_Id = ?)",
                                    {HotelId, std::string(UnitId)}));
}

db::Currency GetConvertedReservation(TUniMainModule& m, db::Currency BillId) {
    // Unconverted reservations hold 0 here: a bill number of 0 would find any of them.
    if (BillId <= db::Currency()) return {};
    // The live table is asked first and the backup only when it gives 0, so a live reservation
    // wins when both name the bill.
    for (const char* table : {"Reservations", "BackupReservations"}) {
        const db::Currency trans = VarAsCurrSafe(MainDLookup(
            m, table, "Trans_id", "(Hotel_ID = ?) and (Converted_Rent_BillID = ?)", {m.CurrentHotelID, BillId}));
        if (trans != db::Currency()) return trans;
    }
    return {};
}

bool IsHotelCustomer(db::Connection& conn, int HotelId, db::Currency CustId) {
    if (CustId <= db::Currency()) return false;
    return !conn.query("SELECT Cust_id FROM Customers WHERE Hotel_ID = ? AND Cust_id = ?", {HotelId, CustId}).empty();
}

void CheckCustomerScthFields(TUniMainModule& m, db::Currency CustId) {
    if (!m.SetupData.UseSCTH) return;
    struct Required {
        const char* field;
        const char* english;
        const char* arabic;
    };
    static const Required kRequired[] = {
        {"Gender", "You must enter Gender", "يجب ادخال جنس  العميل"},
        {"Birth_Date", "You must enter date of birth", "يجب ادخال تاريخ الميلاد"},
        {"CustomerTypeId", "you must select Customer type", "يجب ادخال نوع العميل"},
        {"PurposeOfVisit_ID", "you must select purpose of visit", "يجب اختيار غرض الزيارة"},
    };
    const auto row = OpenMainRecordset(
        m,
        "Select Gender, Birth_Date, CustomerTypeId, PurposeOfVisit_ID From Customers Where (Cust_id = ?) and "
        "(Hotel_ID = ?)",
        {CustId, m.CurrentHotelID}, true);
    // A field that reads as 0 counts as not filled in. The table's order decides which message a
    // guest with several gaps gets; without a row that is the one for Gender.
    for (const Required& r : kRequired)
        if (!row || FieldAsIntSafe(*row, r.field) == 0) ShowLangMsgAbort(r.english, r.arabic);
}
