#pragma once

// One reservation of one unit (a row of Reservations, or of BackupReservations for an over-booking),
// without the screen: the rules that fill a new row and follow the operator's typing, the checks
// before a save, the save itself and the notices after it.
//
// A save is one transaction whose first statement locks the hotel's row (LockHotelForNumbers):
// inside it the unit's availability is checked again against what other sessions committed, the
// new number is taken over both reservation tables (a live and a backup reservation never share a
// number, so the deposit key minus Trans_id stays unique), the row is written and the guest's
// ledger moves from the stored amount to the new one. Of two sessions booking one unit for
// overlapping nights exactly one succeeds; any failure leaves neither the row nor the ledger
// changed.

#include <functional>
#include <optional>
#include <string>

#include "platform/db/currency.h"
#include "platform/web/dataset.h"

class TUniMainModule;

// Where a reservation lives: the live table or the over-booking table.
enum class TResTable { Live, Backup };
const char* ResTableName(TResTable t);

// The columns of a reservation that the form shows or writes.
struct TResRow {
    int Hotel_id = 0;
    db::Currency Trans_id;  // 0 until the first save
    int Trans_date = 0, Trans_dateH = 0, Trans_time = 0;
    db::Currency Cust_id;
    int RequiredCapacity = 0;
    std::string Unit_id;
    int Date_in = 0, Date_inH = 0, Date_out = 0, Date_outH = 0;
    int Rate_type = 0;
    db::Currency Rate;
    int Freq = 0;
    db::Currency Credits;
    int Voucher_id = 0;
    db::Currency Rate_Extra_day, Rate_Decreased_day;
    int User_id = 0;
    bool Deleted = false, Converted_TRent = false;
    db::Currency Main_Trans_id, Att_Bill_id;
    int SCTH_totalAdults = 0, SCTH_TotalChildren = 0;
};

TResRow ResRowFromDataSet(const web::DataSet& ds);
// Writes every field of the row that the data set has.
void ResRowToDataSet(const TResRow& row, web::DataSet& ds);

// ---- Filling and typing rules ---------------------------------------------------------------------

// A new reservation of the unit: booked now by the session's user, one day from today at the unit's
// day price, one person.
TResRow NewResRow(TUniMainModule& m, const std::string& unitId);
// Rate from the unit's price of the rate type (day, week, month); other rate types keep Rate.
void ApplyResUnitRate(TUniMainModule& m, TResRow& row);
// Rate_Extra_day and Rate_Decreased_day: the daily rate of the period price.
void ApplyResDailyRates(TResRow& row);
// Date_out and Date_outH from Date_in, the rate type and Freq (a week 7 days, a month 30, a year 365).
void ApplyResDateOut(TResRow& row);
// Freq × Rate.
db::Currency ResCost(const TResRow& row);

// ---- Checks ---------------------------------------------------------------------------------------

struct TResRefusal {
    std::string English, Arabic;
};

// The refusals of a row, first failing only: no date in, date out before date in, no periods, a
// negative rate, an unknown or blocked guest.
std::optional<TResRefusal> CheckResRow(TUniMainModule& m, const TResRow& row);

// The unit's availability over the row's period (a UnitAvailability code), leaving the row itself
// out.
int ResUnitStatus(TUniMainModule& m, const TResRow& row, TResTable table);

// The question the operator answers before the unit is booked over rents (code 1) or other
// reservations (code 2); empty for any other code.
std::string ResConflictQuestion(const TUniMainModule& m, int code, const std::string& unitId);

// ---- Save -----------------------------------------------------------------------------------------

struct TResSaveResult {
    bool Ok = false;
    std::string English, Arabic;  // why it failed
    bool Inserted = false;
    // The saved row as stored: the deposit and its voucher may differ from what the form held.
    TResRow Saved;
};

// Writes the new (Trans_id 0) or edited row in one transaction, as the top of this file says.
// acceptedConflict is the conflict code the operator agreed to book over (0 when none was asked);
// a different conflict found inside the transaction refuses the save.
TResSaveResult SaveReservation(TUniMainModule& m, const TResRow& row, TResTable table, int acceptedConflict);

// ---- Notices --------------------------------------------------------------------------------------

// The texts of the reservation notices; an empty text is not sent.
struct TResNotices {
    bool ManagerSms = false, GuestSms = false;
    std::string ManagerSmsText, GuestSmsText, GuestNumber;
    std::string ManagerMail, GuestMail, GuestEmail;
};
TResNotices ComposeResNotices(TUniMainModule& m, const TResRow& row);
// Sends what ComposeResNotices gives; a failing gateway or mail server is only logged.
void SendResNotices(TUniMainModule& m, const TResRow& row);
