#pragma once

// The check-in and the edit of one stay row, without the screen: the rules that fill a new row and
// follow the operator's typing (rate, taxes, extra-day rates, date out), the checks before the row
// is written, and the save itself.
//
// A save is one transaction: the bill header(s), the stay row(s), the bill's figures, the guest's
// ledger, the unit's status and the collection voucher with its ledgers are all written, or none
// of them. Inside it the hotel's row is locked first (LockHotelForNumbers), so that new bill and
// voucher numbers never collide and the unit's rents are checked again against what other
// sessions committed meanwhile: of two check-ins into one unit for overlapping days exactly one
// succeeds; the other is told that the unit was just taken. Notices and the tourism platform come
// after the commit and never undo the stay.

#include <functional>
#include <optional>
#include <string>

#include "platform/db/currency.h"
#include "platform/web/dataset.h"
#include "session/tax_split.h"
#include "shell/voucher_record.h"

class TUniMainModule;
struct TBillsaValues;

// One stay row (Bills_b) as the rent form holds it.
struct TRentRow {
    int Hotel_id = 0;
    db::Currency Bill_id;
    int Row_id = 0;
    db::Currency Cust_id;
    std::string Unit_id;
    int Date_in = 0, Date_inH = 0, Time_in = 0;
    int Date_out = 0, Date_outH = 0, Time_out = 0;
    int Rate_type = 0;
    db::Currency Rate;
    int Freq = 0;
    db::Currency Main_Bill_id, Main_Row_id;
    db::Currency Cost;
    bool Checked_out = false;
    int User_id = 0;
    int User_Hotel_ID = 0;  // the writer's hotel when not the row's (a chain's conversion), else 0
    db::Currency Rate_Extra_day, Rate_Decreased_day;
    int RentedCapacity = 0;
    db::Currency Added_Tax_amount, Added_Tax_Perc, Added_Tax_amount2, Added_Tax_Perc2;
    db::Currency Tax_Balady_amount, Tax_Balady_Perc;
    bool Calc_First_Day = true, Calc_last_Day = true;
    db::Currency Calc_First_Day_Amount, Calc_Last_Day_Amount;
    bool hospitalityUse = false, EmpHouseUse = false;
    bool Is_Suite = false, Is_AttchedRoom = false;
    std::string Att_Units_Id, MainSu_Units_Id;
    db::Currency Att_Bill_id, MainSu_Bill_id;
    int SCTH_Capacity = 0, SCTH_totalAdults = 0, SCTH_TotalChildren = 0, SCTH_totalGuests = 0;
    db::Currency SCTH_totalRevenue;
};

TRentRow RentRowFromDataSet(const web::DataSet& ds);
// Writes every field the data set has.
void RentRowToDataSet(const TRentRow& row, web::DataSet& ds);

// ---- Filling and typing rules ---------------------------------------------------------------------

// A new stay row of the unit: today and now, one day at the unit's day price, the hotel's three tax
// percents with their amounts, the date out by the day rules, one person.
TRentRow NewRentRow(TUniMainModule& m, const std::string& unitId);
// What the row is priced by: its own percents and whether the hotel's prices include them.
TStayPricing RentRowPricing(const TUniMainModule& m, const TRentRow& row);
// The three tax amounts of one period from Rate and the percents, to the halala.
void RecalcRentTaxes(const TUniMainModule& m, TRentRow& row);
// Rate from the unit's price of the rate type (0 for free use), a price that includes its taxes kept
// as the rate without them (StayRate); then the taxes.
void ApplyUnitRate(TUniMainModule& m, TRentRow& row);
// Rate_Extra_day and Rate_Decreased_day from the period price (StayDayRate).
void ApplyExtraDayRates(const TUniMainModule& m, TRentRow& row);
// Date_out, Date_outH and Time_out from the date and time in, the rate type and the periods.
void ApplyDateOut(TUniMainModule& m, TRentRow& row);
// The row's charge by the stay rules at the prices its rates stand for, divided into its base and taxes.
TCharge RentRowCharge(const TUniMainModule& m, const TRentRow& row);
// What the stay being entered costs with its taxes: its price × periods when prices include them.
db::Currency StayAmount(const TUniMainModule& m, const TRentRow& row);
// The cost of the row by the stay rules (Bills_b.Cost): its charge's base.
db::Currency RentRowCost(TUniMainModule& m, const TRentRow& row);

// ---- Checks ---------------------------------------------------------------------------------------

// A refusal of the save: the words and the control to focus.
struct TRentRefusal {
    std::string English, Arabic;
    std::string Focus;
};

struct TRentCheckInput {
    bool Edit = false;
    db::Currency Paid;      // the amount in the paid amount box (0 when none)
    db::Currency BillDues;  // the new stay's rounded amount, or the edited bill's dues
    // Asks the operator a Yes/No question (the reservations conflict); true goes on.
    std::function<bool(const std::string& question)> Confirm;
};

// The checks before a save, in their order. May adjust the row (persons 0 → 1, default tax percents).
// Nothing when the row may be saved; a refusal otherwise (a No to the question is a refusal without
// words).
std::optional<TRentRefusal> CheckRentRow(TUniMainModule& m, TRentRow& row, const TRentCheckInput& in);

// ---- A suite's attached unit ----------------------------------------------------------------------

// A suite rented as a suite takes its attached unit along (Is_Suite with an attached unit named).
bool RentsAttachedUnit(const TRentRow& row);
// The attached unit's bill: the suite's bill figures without taxes and without group numbers. Gives
// its number, 0 when it could not be written (LastErrorMsg says why).
db::Currency InsertAttachedBill(TUniMainModule& m, TBillsaValues figures);
// The attached unit's stay under its bill (row.Att_Bill_id): the suite's stay without its price,
// marked as an attached room and pointing back to the suite's unit and bill (row.Bill_id).
bool InsertAttachedStay(TUniMainModule& m, const TRentRow& row);

// ---- Save -----------------------------------------------------------------------------------------

// The money taken at check-in.
struct TRentPayment {
    db::Currency Paid;  // the amount in the paid amount box; 0 takes nothing
    TVouchers Record;   // pay method and cheque or card details from the payment dialog
};

struct TRentSaveResult {
    bool Ok = false;
    std::string English, Arabic;  // why it failed
    db::Currency BillId;
    int RowId = 0;
    db::Currency AttBillId;
    int VoucherId = 0;  // 0 when no money was taken
    bool Inserted = false;
};

// Writes a new rent (edit false) or the edited row in one transaction, as the top of this file says.
// oldCustId: the guest the edited row had before (ignored for a new rent). On success the row holds
// the saved Bill_id, Row_id and Att_Bill_id.
TRentSaveResult SaveRent(TUniMainModule& m, TRentRow& row, bool edit, db::Currency oldCustId,
                         const TRentPayment& payment);

// ---- Notices --------------------------------------------------------------------------------------

struct TNoticeDues {
    db::Currency RentCost, Services, Total, Credits, Dues;
};
// The figures of the saved row for the check-in notices.
TNoticeDues ComputeNoticeDues(TUniMainModule& m, const TRentRow& row);
// The texts of the managers' and the guest's notice (empty when that notice is not to be sent) and
// the guest's number.
struct TRentNotices {
    std::string ManagersText, GuestText, GuestNumber;
};
TRentNotices ComposeRentNotices(TUniMainModule& m, const TRentRow& row, const std::string& unitTypeName);
// Sends the notices of a new rent through the SMS gateway; nothing when SMS is off.
void SendRentNotices(TUniMainModule& m, const TRentRow& row, const std::string& unitTypeName);
