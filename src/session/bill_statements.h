#pragma once

// The statements that start a rent and rewrite its stay rows: a bill header (Bills_a, whose
// Bill_id is the invoice number) under the hotel's next free id, the insert of a bill's first stay
// row (Bills_b) and the update of a stay row. Every statement that runs is journalled with a tag
// naming the step ("InsertBillA", "InsertBillB", "UpdateBillB"; "Fail" appended when it failed)
// and the statement with its values written out.
//
// Statements carry their values bound; the builders give a db::Statement, which InsertBillB and
// UpdateBillB run as it is.

#include <string>

#include "platform/db/connection.h"
#include "platform/db/currency.h"

class TUniMainModule;

// The values of a new bill header.
struct TBillsaValues {
    int HotelId = 0;
    int UserId = 0;
    db::Currency MainBillId;  // group link; 0 for a single rent
    db::Currency MainRowId;
    int RentedCapacity = 0;
    db::Currency CustId;
    int BillDate = 0;  // yyyymmdd; Bill_dateH gets its twin on the other calendar
    db::Currency AddedTaxAmount, AddedTaxPerc;
    db::Currency AddedTaxAmount2, AddedTaxPerc2;
    db::Currency TaxBaladyAmount, TaxBaladyPerc;
    bool EmpHouseUse = false;     // staff housing
    bool hospitalityUse = false;  // hospitality stay
};

// The values of one stay row. The insert writes row RowId (1, a new bill's first row, unless the
// caller numbers a later row of its bill), not checked out, both first/last-day switches on and
// their amounts 0; CheckedOut and the four first/last-day values serve the update only.
struct TBillsbValues {
    int HotelId = 0;
    int UserId = 0;
    int UserHotelId = 0;      // the writer's hotel when it is not HotelId (a chain's conversion), else 0
    db::Currency MainBillId;  // group link; 0 for a single rent
    db::Currency MainRowId;
    int RentedCapacity = 0;
    db::Currency BillId;
    db::Currency CustId;
    int RowId = 1;
    std::string UnitId;
    int DateIn = 0, TimeIn = 0;    // Date_inH gets the twin of DateIn
    int DateOut = 0, TimeOut = 0;  // Date_outH gets the twin of DateOut
    int Freq = 0;
    int RateType = 0;
    db::Currency Rate, Cost;
    db::Currency RateExtraDay, RateDecreasedDay;
    bool CheckedOut = false;
    db::Currency AddedTaxAmount, AddedTaxPerc;
    db::Currency AddedTaxAmount2, AddedTaxPerc2;
    db::Currency TaxBaladyAmount, TaxBaladyPerc;
    bool EmpHouseUse = false;
    bool hospitalityUse = false;
    bool Is_Suite = false;
    std::string Att_Units_Id;  // the unit attached to a suite
    bool Is_AttchedRoom = false;
    std::string MainSu_Units_Id;  // the suite's main unit, on an attached room's row
    db::Currency Att_Bill_id, MainSu_Bill_id;
    db::Currency Calc_First_Day_Amount, Calc_Last_Day_Amount;
    bool Calc_First_Day = true, Calc_last_Day = true;
    int SCTH_Capacity = 0, SCTH_totalAdults = 0, SCTH_TotalChildren = 0, SCTH_totalGuests = 0;
    db::Currency SCTH_totalRevenue;
};

// Inserts a bill header under the hotel's largest Bill_id plus one and journals "InsertBillA".
// BillId receives the id before the statement runs (it keeps it when the insert fails). Returns
// the new Bill_id, or 0 on failure: the daily log gets "InsertBillA:" and the error, the journal
// "InsertBillAFail|" and the statement, LastErrorMsg the error. Totals and credits start at 0;
// ReCalcBill fills them.
db::Currency InsertBillA(TUniMainModule& m, const TBillsaValues& values, db::Currency& BillId);

// The insert of a stay row (RowId: 1 for a new bill's first row).
db::Statement BuildBillsbInsertSql(const TBillsbValues& values);
// The update of one stay row (Hotel_Id, Bill_id, Row_id select it).
db::Statement BuildBillsbUpdateSql(const TBillsbValues& values);
// The same builders under the names the group rent form uses.
inline db::Statement GetInsertBillBSql(TUniMainModule& /*m*/, const TBillsbValues& values) {
    return BuildBillsbInsertSql(values);
}
inline db::Statement GetUpdateBillBSql(TUniMainModule& /*m*/, const TBillsbValues& values) {
    return BuildBillsbUpdateSql(values);
}

// Run a stay-row statement and journal "InsertBillB" / "UpdateBillB" for UserId, named with the
// session's hotel. HotelId takes no part in the statement. False on failure, reported as InsertBillA
// does ("InsertBillB:" / "UpdateBillB:", "...Fail|"). Nothing is rolled back.
bool InsertBillB(TUniMainModule& m, int HotelId, int UserId, const db::Statement& statement);
bool UpdateBillB(TUniMainModule& m, int HotelId, int UserId, const db::Statement& statement);
