/*
 * Validates a reservation, writes it to the live or the backup table, charges the guest's ledger
 * and then tells manager and guest by SMS and mail. Everything works on TResRow: NewResRow or
 * ResRowFromDataSet fills one, the Apply functions derive rates and departure from it, and
 * SaveReservation checks and stores a copy. The save re-reads the stored row, repeats the checks,
 * writes the row and moves the ledger in one transaction, so a failure leaves none of them behind.
 * SendResNotices works from a row's values, and its ordinary failures are only logged.
 */
#include "reservations/res_save.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "foundation/business_days.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/text_utils.h"
#include "integrations/email_sender.h"
#include "integrations/sms_sender.h"
#include "platform/web/user_error.h"
#include "reservations/res_helpers.h"
#include "session/amount_bounds.h"
#include "session/availability.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"

using db::Currency;

namespace {

using reservations::connectionOf;

// Puts the unit into the first '@' of a message: "Exist conflict with rent of unit @" with unit
// 101 ends in "unit 101". A text without '@' comes back unchanged, and an '@' inside the unit's
// own name is not replaced again.
std::string withUnit(std::string text, const std::string& unit) {
    const auto at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, unit);
    return text;
}

// Thrown inside the save's transaction; rolls it back and becomes the result's words.
struct TResSaveFailure {
    // The English text must not be empty: SaveReservation recognises a failed save by its result's
    // English words alone.
    std::string English, Arabic;
};

// Being [[noreturn]], it lets callers go straight on after a failed test, for example reading
// stored->Converted once the missing row has been ruled out. Call it only below SaveReservation's
// try block, which is where the exception is caught.
[[noreturn]] void failResSave(std::string english, std::string arabic) {
    throw TResSaveFailure{std::move(english), std::move(arabic)};
}

// The row as another session may have left it.
struct TStoredRes {
    // Cust_id, Rate, Freq and Trans_date are what is needed to take the old charge off the ledger
    // again; Credits and Voucher_id decide whether the deposit may still be edited.
    Currency Cust_id, Rate, Credits;
    int Freq = 0, Trans_date = 0, Voucher_id = 0;
    bool Deleted = false, Converted = false;
};

// Gives nullopt when the hotel has no such row in this table. A row flagged Deleted is still
// returned, so the caller must test the flag itself.
std::optional<TStoredRes> readStored(db::Connection& conn, TResTable table, int hotel, Currency transId) {
    db::Recordset rs = conn.query(std::string("SELECT Cust_id, Rate, Freq, Credits, Trans_date, Voucher_id, Deleted, "
                                              "Converted_TRent FROM ") +
                                      ResTableName(table) + " WHERE Hotel_id = ? AND Trans_id = ?",
                                  {hotel, transId});
    if (rs.empty()) return std::nullopt;
    TStoredRes s;
    s.Cust_id = rs.field("Cust_id").toCurrency();
    s.Rate = rs.field("Rate").toCurrency();
    s.Freq = static_cast<int>(rs.field("Freq").toInt());
    s.Credits = rs.field("Credits").toCurrency();
    s.Trans_date = static_cast<int>(rs.field("Trans_date").toInt());
    s.Voucher_id = static_cast<int>(rs.field("Voucher_id").toInt());
    s.Deleted = rs.field("Deleted").toBool();
    s.Converted = rs.field("Converted_TRent").toBool();
    return s;
}

// A row from the columns of a reservation, each read through `field` (null when it is not there).
TResRow resRowFromFields(const std::function<db::Variant(const char*)>& field) {
    // The one place where column names are mapped to a row for reading, used for both the database
    // and the form's data set. A new TResRow field also needs a line in ResRowToDataSet, and a
    // place in the INSERT and UPDATE if it is to be stored.
    auto i = [&](const char* f) { return static_cast<int>(field(f).toInt()); };
    auto c = [&](const char* f) { return field(f).toCurrency(); };
    TResRow r;
    r.Hotel_id = i("Hotel_id");
    r.Trans_id = c("Trans_id");
    r.Trans_date = i("Trans_date");
    r.Trans_dateH = i("Trans_dateH");
    r.Trans_time = i("Trans_time");
    r.Cust_id = c("Cust_id");
    r.RequiredCapacity = i("RequiredCapacity");
    r.Unit_id = field("Unit_id").toString();
    r.Date_in = i("Date_in");
    r.Date_inH = i("Date_inH");
    r.Date_out = i("Date_out");
    r.Date_outH = i("Date_outH");
    r.Rate_type = i("Rate_type");
    r.Rate = c("Rate");
    r.Freq = i("Freq");
    r.Credits = c("Credits");
    r.Voucher_id = i("Voucher_id");
    r.Rate_Extra_day = c("Rate_Extra_day");
    r.Rate_Decreased_day = c("Rate_Decreased_day");
    r.User_id = i("User_id");
    r.Deleted = field("Deleted").toBool();
    r.Converted_TRent = field("Converted_TRent").toBool();
    r.Main_Trans_id = c("Main_Trans_id");
    r.Att_Bill_id = c("Att_Bill_id");
    r.SCTH_totalAdults = i("SCTH_totalAdults");
    r.SCTH_TotalChildren = i("SCTH_TotalChildren");
    return r;
}

// Reads every column back, including Main_Trans_id and Att_Bill_id, which the save itself does not
// write. A row that cannot be found gives a default TResRow, not an error.
TResRow readSaved(db::Connection& conn, TResTable table, int hotel, Currency transId) {
    db::Recordset rs = conn.query(
        std::string("SELECT * FROM ") + ResTableName(table) + " WHERE Hotel_id = ? AND Trans_id = ?", {hotel, transId});
    if (rs.empty()) return {};
    return resRowFromFields([&](const char* f) { return rs.field(f); });
}

// Books a stay's charge on the guest's ledger; a negative amount takes one off. A ledger that
// cannot be written throws, so the reservation is never stored without its charge. A zero amount
// is skipped, so a free stay makes no ledger call.
void resLedger(TUniMainModule& m, int hotel, Currency cust, int date, Currency debit) {
    if (debit.isZero()) return;
    if (!DoUpdateCustLedger(m, m.CurrentUserID(), hotel, cust, date, debit, Currency())) {
        const std::string why = m.LastErrorMsg.empty() ? std::string() : " (" + m.LastErrorMsg + ")";
        failResSave("The guest's resLedger could not be written." + why, "تعذر تحديث حساب النزيل." + why);
    }
}

}  // namespace

// A table name cannot be a bound parameter, so callers join this text into their SQL. It yields
// one of two fixed names, and whatever is not Backup means the live table.
const char* ResTableName(TResTable t) {
    return t == TResTable::Backup ? "BackupReservations" : "Reservations";
}

// Reads the data set's current row. The data set need not carry every column: each name is looked
// up first, and an absent one is read as a null value.
TResRow ResRowFromDataSet(const web::DataSet& ds) {
    return resRowFromFields([&](const char* f) { return ds.fieldIndex(f) >= 0 ? ds.field(f) : db::Variant(); });
}

// Writes a row back into the data set's current record, passing over columns the data set does not
// have. SCTH_totalGuests is not carried here, as SaveReservation works it out itself.
void ResRowToDataSet(const TResRow& r, web::DataSet& ds) {
    auto set = [&](const char* f, db::Variant v) {
        if (ds.fieldIndex(f) < 0) return;
        const db::Variant& now = ds.field(f);
        // A field that already shows the same text is left alone, so only real differences reach
        // setField. Null is excluded from the comparison, so a null field is always given its
        // value, even a zero or an empty text.
        if (!now.isNull() && now.toString() == v.toString()) return;
        ds.setField(f, std::move(v));
    };
    set("Hotel_id", r.Hotel_id);
    set("Trans_id", r.Trans_id);
    set("Trans_date", r.Trans_date);
    set("Trans_dateH", r.Trans_dateH);
    set("Trans_time", r.Trans_time);
    set("Unit_id", r.Unit_id);
    set("Rate_type", r.Rate_type);
    set("Rate", r.Rate);
    set("Freq", r.Freq);
    set("Date_in", r.Date_in);
    set("Date_inH", r.Date_inH);
    set("Date_out", r.Date_out);
    set("Date_outH", r.Date_outH);
    set("Cust_id", r.Cust_id);
    set("RequiredCapacity", r.RequiredCapacity);
    set("Credits", r.Credits);
    set("Voucher_id", r.Voucher_id);
    set("Rate_Extra_day", r.Rate_Extra_day);
    set("Rate_Decreased_day", r.Rate_Decreased_day);
    set("User_id", r.User_id);
    set("Deleted", r.Deleted);
    set("Converted_TRent", r.Converted_TRent);
    set("Main_Trans_id", r.Main_Trans_id);
    set("Att_Bill_id", r.Att_Bill_id);
    set("SCTH_totalAdults", r.SCTH_totalAdults);
    set("SCTH_TotalChildren", r.SCTH_TotalChildren);
}

// ---- Rules ------------------------------------------------------------------------------------------

TResRow NewResRow(TUniMainModule& m, const std::string& unitId) {
    // The order below matters: the unit's rate needs Rate_type and Unit_id, the day rates need
    // that rate, and the departure needs Date_in, Rate_type and Freq. The guest is left for the
    // operator to fill in.
    TResRow r;
    r.Hotel_id = m.CurrentHotelID;
    GetServerDateAndTime(r.Trans_date, r.Trans_time);
    r.Trans_dateH = SwitchCalendarDate(r.Trans_date);
    r.Unit_id = unitId;
    r.Date_in = r.Trans_date;
    r.Date_inH = r.Trans_dateH;
    r.Rate_type = rtDay;
    r.Freq = 1;
    // A reservation holds at least one person: one of none would never fill the unit.
    r.RequiredCapacity = 1;
    // Only a first value: SaveReservation sets the current user again when it inserts the row.
    r.User_id = m.CurrentUserID();
    ApplyResUnitRate(m, r);
    ApplyResDailyRates(r);
    ApplyResDateOut(r);
    return r;
}

// Takes the unit's price for the row's period from the Units table, overwriting whatever Rate
// held. Call ApplyResDailyRates afterwards, since the day rates are derived from Rate and do not
// follow it by themselves.
void ApplyResUnitRate(TUniMainModule& m, TResRow& row) {
    const char* column = row.Rate_type == rtDay     ? "Rate_day"
                         : row.Rate_type == rtWeek  ? "Rate_week"
                         : row.Rate_type == rtMonth ? "Rate_month"
                                                    : nullptr;
    // A yearly rate, or an unknown type, has no column here, so the row keeps the Rate it came
    // with.
    if (!column) return;
    row.Rate =
        MainDLookup(m, "Units", column, "(Hotel_ID = ?) and Unit_id = ?", {m.CurrentHotelID, row.Unit_id}).toCurrency();
}

// Sets the extra-day charge and the day pay-back to the same daily share of the period's rate. It
// overwrites amounts typed by hand, so call it only when Rate or Rate_type has changed.
void ApplyResDailyRates(TResRow& row) {
    row.Rate_Extra_day = DailyRateFromPeriod(row.Rate_type, row.Rate);
    row.Rate_Decreased_day = row.Rate_Extra_day;
}

void ApplyResDateOut(TResRow& row) {
    // Days in one period, indexed by Rate_type, so the order must follow the constants from rtDay
    // to rtYear; the range test below keeps the index inside the array. A weekly rate with Freq 2
    // gives 7 * 2 = 14 days after Date_in. Months count as 30 days and years as 365, whatever the
    // calendar says.
    static constexpr int kDays[] = {1, 7, 30, 365};
    if (row.Date_in > 0 && row.Rate_type >= rtDay && row.Rate_type <= rtYear)
        row.Date_out = IncDaysDateInt(row.Date_in, kDays[row.Rate_type] * row.Freq);
    // Runs even when the departure was not recalculated, so the second calendar's date stays in
    // step with a Date_out that was already there; no departure gives 0.
    row.Date_outH = row.Date_out > 0 ? SwitchCalendarDate(row.Date_out) : 0;
}

// The whole stay's charge: a rate of 250 for 3 periods is 750. SaveReservation reverses the stored
// booking with the same Rate times Freq, so a change to this formula must be made there too, or an
// edit would leave a remainder on the ledger.
Currency ResCost(const TResRow& row) {
    return row.Rate * row.Freq;
}

// ---- Checks -----------------------------------------------------------------------------------------

std::optional<TResRefusal> CheckResRow(TUniMainModule& m, const TResRow& row) {
    // The first broken rule is returned and the rest are not looked at; nullopt means the row
    // passed. The cheap tests on the row itself come before the customer lookups. SaveReservation
    // calls this again inside its transaction, so a guest blocked since the form was checked is
    // still refused.
    const int hotel = m.CurrentHotelID;
    if (row.Date_in < 1) return TResRefusal{"Incorrect check in date.", "تاريخ الدخول غير صحيح."};
    // A departure of 0 means none was given and passes, as does one on the day of arrival.
    if (row.Date_out > 0 && row.Date_out < row.Date_in)
        return TResRefusal{"Incorrect date out.", "تاريخ الخروج غير صحيح."};
    if (row.Freq < 1) return TResRefusal{"Incorrect duration of the stay.", "مدة الإقامة غير صحيحة."};
    // A rate of zero is accepted; only a negative one is refused.
    if (row.Rate < Currency()) return TResRefusal{"Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."};
    // The day rates charge the guest and the deposit is money received: none is below nothing.
    for (const auto& [box, amount] :
         {std::pair{TAmountBox{"Extra Day Charge :", "تكلفة اليوم الإضافي :", false}, row.Rate_Extra_day},
          std::pair{TAmountBox{"Day Pay-back amount:", "مبلغ اليوم المرتجع:", false}, row.Rate_Decreased_day},
          std::pair{TAmountBox{"Credits :", "المدفوع مقدما :"}, row.Credits}})
        if (auto why = AmountRefusal(box, amount)) return TResRefusal{why->english(), why->arabic()};
    // The guest must exist in the session's current hotel; the same Cust_id under another hotel
    // does not count.
    if (MainDCount(m, "Customers", "(Hotel_ID = ?) and Cust_id = ?", {hotel, row.Cust_id}) == 0)
        return TResRefusal{"Please, enter correct guest information.", "من فضلك أدخل معلومات النزيل بشكل صحيح."};
    // Asked after the existence test, so an unknown guest is reported as wrong information and not
    // as a blocked guest.
    if (MainDLookup(m, "Customers", "Is_blocked", "(Hotel_ID = ?) and Cust_id = ?", {hotel, row.Cust_id}).toBool())
        return TResRefusal{"This guest is blocked.", "هذا النزيل موقوف ولا يمكن التأجير له."};
    return std::nullopt;
}

// Asks whether the unit is free from the day start on Date_in until the checkout moment that the
// hotel's day settings give for the departure. Returns one of the ua codes, which the caller must
// interpret, uaCheckFailed included.
int ResUnitStatus(TUniMainModule& m, const TResRow& row, TResTable table) {
    const TAppSetupDataRec& s = m.SetupData;
    // Without a departure date, the arrival day stands in for it, so the checked period still has
    // an end.
    const TCheckOutMoment end = RentCheckOutDateTime(DaySettingsOf(s), row.Date_out > 0 ? row.Date_out : row.Date_in);
    int rented = 0, reserved = 0;
    // A backup row is not among the live reservations the check reads, so nothing is left out.
    const bool backup = table == TResTable::Backup;
    // The row's own number goes in negated, the same form in which its vouchers carry it. The two
    // counters are required by the call but not used here; only the code is returned.
    return CheckUnitStatus(m, m.CurrentHotelID, row.Date_in, s.DayStart, end.Date, end.Time, row.Unit_id, rented,
                           reserved, -row.Trans_id, true, backup);
}

// Words the question put to the operator before booking over a conflict. Any other code gives an
// empty text, uaCheckFailed too, so an empty answer does not prove that the unit is free.
std::string ResConflictQuestion(const TUniMainModule& m, int code, const std::string& unitId) {
    if (code == uaFullByRents)
        return withUnit(m.IsRTL ? "يوجد تعارض مع ايجارات الوحدة @" : "Exist conflict with rent of unit @", unitId);
    if (code == uaFullByReservations)
        return withUnit(m.IsRTL ? "يوجد تعارض مع حجوزات الوحدة @" : "Exist conflict with reservation to unit @",
                        unitId);
    return {};
}

// ---- Save -------------------------------------------------------------------------------------------

TResSaveResult SaveReservation(TUniMainModule& m, const TResRow& input, TResTable table, int acceptedConflict) {
    // A positive Trans_id edits that row and anything else inserts a new one. acceptedConflict is
    // the conflict code the operator has already agreed to. Refusals and database errors come back
    // as words in both languages with Ok not set; a web::UserError is passed on to the caller.
    TResSaveResult result;
    const int hotel = m.CurrentHotelID;
    const std::string tableName = ResTableName(table);
    // The caller's row stays as it was: the new number and the corrected values are found in
    // result.Saved.
    TResRow row = input;
    // The session's hotel replaces whatever the input held, so a row cannot be saved into another
    // hotel.
    row.Hotel_id = hotel;
    // Repeats the minimum of one person set by NewResRow, for rows that reach the save by another
    // way.
    if (row.RequiredCapacity < 1) row.RequiredCapacity = 1;
    const bool insert = row.Trans_id <= Currency();
    try {
        db::Connection& conn = connectionOf(m);
        db::Transaction tx(conn);
        // Taken before anything is read, because the stored row, the availability check and the
        // next number all have to hold until the commit.
        LockHotelForNumbers(conn, hotel);

        std::optional<TStoredRes> stored;
        if (!insert) {
            // Read afresh because the form may have been open for a while. A row that is gone and
            // one flagged deleted get the same answer, and a converted one is refused because its
            // stay now goes on as a rent.
            stored = readStored(conn, table, hotel, row.Trans_id);
            if (!stored || stored->Deleted)
                failResSave("This reservation was cancelled meanwhile.", "تم إلغاء هذا الحجز في هذه الأثناء.");
            if (stored->Converted)
                failResSave("This group converted to rent can not be edited ",
                            "هذه المجموعة تم تحويلها لايجار لا يمكن التعديل");
        }
        // Here a refusal is thrown, not returned, so that it leaves through the same rollback as
        // the other failures.
        if (auto refused = CheckResRow(m, row)) failResSave(refused->English, refused->Arabic);

        // What other sessions committed since the operator's check counts now.
        const int code = ResUnitStatus(m, row, table);
        // A check that could not run is refused outright; acceptedConflict cannot override it.
        if (code == uaCheckFailed)
            failResSave("The unit's availability could not be checked.", "تعذر التحقق من إتاحة الوحدة.");
        // Only the very conflict the operator accepted lets the save go on. If he agreed to
        // uaFullByReservations and the unit has since become uaFullByRents, the codes differ and
        // the save is refused.
        if ((code == uaFullByRents || code == uaFullByReservations) && code != acceptedConflict)
            failResSave("The unit " + row.Unit_id + " was just booked by another user.",
                        "الوحدة " + row.Unit_id + " تم حجزها للتو من مستخدم آخر.");

        const int user = m.CurrentUserID();
        const int guests = row.SCTH_totalAdults + row.SCTH_TotalChildren;
        if (insert) {
            // One sequence over both tables: a deposit voucher's key (minus Trans_id) names one row.
            const Currency live =
                conn.scalar("SELECT COALESCE(MAX(Trans_id), 0) FROM Reservations WHERE Hotel_id = ?", {hotel})
                    .toCurrency();
            const Currency backup =
                conn.scalar("SELECT COALESCE(MAX(Trans_id), 0) FROM BackupReservations WHERE Hotel_id = ?", {hotel})
                    .toCurrency();
            // With 41 as the highest live number and 57 as the highest backup one, the new row
            // gets 58 in either table. Two empty tables give 1.
            row.Trans_id = std::max(live, backup).abs() + Currency::fromInt(1);
            row.User_id = user;
            // The values written as literals are the start state: no voucher, not deleted, not
            // converted, no rent bill, SCTH_Capacity 1 and no revenue. They have no entry in the
            // parameter list, so a column added here must keep the placeholders and the values
            // below in the same order.
            conn.exec(
                "INSERT INTO " + tableName +
                    " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, "
                    "Unit_id, Date_in, Date_inH, Date_out, Date_outH, Rate_type, Rate, Freq, Credits, Voucher_id, "
                    "Rate_Extra_day, Rate_Decreased_day, User_id, Deleted, Converted_TRent, "
                    "Converted_Rent_BillID, SCTH_Capacity, SCTH_totalAdults, SCTH_TotalChildren, "
                    "SCTH_totalGuests, SCTH_totalRevenue) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, 0, 0, 0, 1, ?, ?, ?, 0)",
                {hotel,
                 row.Trans_id,
                 row.Trans_date,
                 row.Trans_dateH,
                 row.Trans_time,
                 row.Cust_id,
                 row.RequiredCapacity,
                 row.Unit_id,
                 row.Date_in,
                 row.Date_inH,
                 row.Date_out,
                 row.Date_outH,
                 row.Rate_type,
                 row.Rate,
                 row.Freq,
                 row.Credits,
                 row.Rate_Extra_day,
                 row.Rate_Decreased_day,
                 user,
                 row.SCTH_totalAdults,
                 row.SCTH_TotalChildren,
                 guests});
        } else {
            // The stored booking leaves the guest it was booked on before the new one is booked.
            resLedger(m, hotel, stored->Cust_id, stored->Trans_date, -(stored->Rate * stored->Freq));
            // Once a voucher holds the deposit, the voucher forms own Credits and Voucher_id.
            const Currency credits = stored->Voucher_id > 0 ? stored->Credits : row.Credits;
            // Unit_id, Trans_date and User_id are not in the SET list, so an edit leaves the
            // stored ones in place. For the deposit, if a voucher holds 300 and the form says 500,
            // 300 is written back; without a voucher, the 500 is stored.
            conn.exec(
                "UPDATE " + tableName +
                    " SET Trans_time = ?, Cust_id = ?, RequiredCapacity = ?, Date_in = ?, Date_inH = ?, "
                    "Date_out = ?, Date_outH = ?, Rate_type = ?, Rate = ?, Freq = ?, Credits = ?, "
                    "Rate_Extra_day = ?, Rate_Decreased_day = ?, SCTH_totalAdults = ?, SCTH_TotalChildren = ?, "
                    "SCTH_totalGuests = ? WHERE Hotel_id = ? AND Trans_id = ?",
                {row.Trans_time, row.Cust_id, row.RequiredCapacity, row.Date_in, row.Date_inH, row.Date_out,
                 row.Date_outH, row.Rate_type, row.Rate, row.Freq, credits, row.Rate_Extra_day, row.Rate_Decreased_day,
                 row.SCTH_totalAdults, row.SCTH_TotalChildren, guests, hotel, row.Trans_id});
        }
        // Serves both paths. An edit from 200 to 250 for 3 periods has just booked -600 and now
        // books 750, so the guest owes 150 more; if the guest was changed, the two amounts fall on
        // different ledgers.
        resLedger(m, hotel, row.Cust_id, row.Trans_date, ResCost(row));
        // Read before the commit, so the caller gets the row exactly as this save left it, before
        // another session can change it.
        result.Saved = readSaved(conn, table, hotel, row.Trans_id);
        tx.commit();
    } catch (const TResSaveFailure& f) {
        result.English = f.English;
        result.Arabic = f.Arabic;
    } catch (const web::UserError&) {
        // Handled ahead of std::exception so that it goes on to the caller instead of being turned
        // into result words.
        throw;
    } catch (const std::exception& e) {
        result.English = std::string("The reservation could not be saved: ") + e.what();
        result.Arabic = std::string("تعذر حفظ الحجز: ") + e.what();
    }
    if (!result.English.empty()) {
        WriteAppLog(m.FilesPath, "Reservation save rolled back: " + result.English);
        // Saved may already be filled when the commit itself fails; it is emptied so that nobody
        // takes a rolled-back row for a stored one.
        result.Saved = TResRow{};
        return result;
    }
    result.Ok = true;
    // Lets the caller tell a new booking from an edit, which Saved alone does not show, as both
    // carry a positive number.
    result.Inserted = insert;
    return result;
}

// ---- Notices ----------------------------------------------------------------------------------------

TResNotices ComposeResNotices(TUniMainModule& m, const TResRow& r) {
    // Builds the texts without sending anything. SMS and mail each have a main switch, then one
    // setting for the manager and one for the guest; what is switched off stays empty or false in
    // the result.
    const TAppSetupDataRec& s = m.SetupData;
    const int hotel = m.CurrentHotelID;
    TResNotices out;
    auto custText = [&](const char* column) {
        return MainDLookup(m, "Customers", column, "(Hotel_ID = ?) and Cust_Id = ?", {hotel, r.Cust_id}).toString();
    };
    const std::string name = custText("Cust_name");
    const int type = static_cast<int>(
        MainDLookup(m, "Units", "Unit_type", "(Hotel_ID = ?) and Unit_id = ?", {hotel, r.Unit_id}).toInt());
    // Name_e is used in every message, so the unit type reads the same in the Arabic texts.
    const std::string typeName =
        MainDLookup(m, "UnitTypes", "Name_e", "(Hotel_ID = ?) and Unit_type = ?", {hotel, type}).toString();
    const std::string dateIn = DateIntToDashText(m, r.Date_in), dateOut = DateIntToDashText(m, r.Date_out);

    if (s.SMSAllow) {
        // The SMS language is a hotel setting, while the mails further down follow the language of
        // the operator's screen, so one booking can send the two in different languages.
        const bool english = s.SMSLang == 1;
        auto word = [english](const char* e, const char* a) { return std::string(english ? e : a); };
        // Each chosen part is added with a leading "-", so with only guest and unit switched on
        // the text reads "-Guest N-Unit 12 Suite". The header is the one part without a dash, and
        // the order of the parts is fixed.
        auto compose = [&](bool header, const std::string& headerText, bool customer, bool unit, bool period,
                           bool footer, const std::string& footerText) {
            std::string t = header ? headerText : std::string();
            if (customer) t += "-" + word("Guest ", "النزيل ") + name;
            if (unit) t += "-" + (english ? "Unit " + r.Unit_id : "الوحدة _" + r.Unit_id) + " " + typeName;
            if (period)
                t += "-" + word("Reservation ", "الحجز ") + word("IN ", "دخول  ") + dateIn + " " +
                     word("Out ", "خروج ") + dateOut;
            if (footer) t += "-" + footerText;
            return t;
        };
        // A setting of "0" counts as no number, just like an empty one; the guest's phone and both
        // mail addresses follow the same rule.
        const std::string numbers = Trim(s.SMSManNumbers);
        if (s.SMSManAfterReservation && s.SMSISSendSTomanger && !numbers.empty() && numbers != "0") {
            out.ManagerSms = true;
            out.ManagerSmsText =
                compose(s.SMSManSendHeader, s.SMSManHeaderStr, s.SMSManSendCustomer, s.SMSManSendUnitData,
                        s.SMSManSendReservations, s.SMSManSendFooter, s.SMSManfooterStr);
        }
        if (s.SMSCustAfterReservation && s.SMSISSendSToCust) {
            std::string phone = Trim(custText("Phone_1"));
            const CharSet separators(" ,-;_");
            // Phone_1 may hold several numbers, and only the first is used: "111-222" gives 111.
            // GuestNumber is filled even when it turns out to be "0", so GuestSms, not the number,
            // says whether to send.
            out.GuestNumber = Trim(NextWord(phone, separators));
            if (!out.GuestNumber.empty() && out.GuestNumber != "0") {
                out.GuestSms = true;
                out.GuestSmsText =
                    compose(s.SMSCustSendHeader, s.SMSCustHeaderStr, s.SMSCustSendCustomer, s.SMSCustSendUnitData,
                            s.SMSCustSendReservations, s.SMSCustSendFooter, s.SMSCustfooterStr);
            }
        }
    }

    if (s.AllowMailSender) {
        const bool rtl = m.IsRTL;
        auto word = [rtl](const char* e, const char* a) { return std::string(rtl ? a : e); };
        const std::string end = "\n\r";
        // The part both mails share, put together once; each mail then adds its own greeting in
        // front. The hotel's lines have to be appended before either mail is composed, because the
        // mails copy the tail as it stands.
        std::string tail = word("Unit :", "الوحدة  :") + r.Unit_id + end + " " + typeName + end +
                           word("IN ", "دخول  ") + ":" + dateIn + " " + word("Out ", "خروج ") + ":" + dateOut + end +
                           word("Thanks ", "شكرا") + end;
        auto firm = [&](const char* e, const char* a, const std::string& v) {
            // A firm detail that is not set loses its whole line, so no label stands without a
            // value.
            if (!IsEmptyText(v)) tail += word(e, a) + v + end;
        };
        firm("Hotel :", "فندق :", s.FirmInfo.FirmName);
        firm("Adress :", "العنوان :", s.FirmInfo.Address);
        firm("Phone :", "الهاتف :", s.FirmInfo.Phone);
        firm("Fax :", "الفاكس :", s.FirmInfo.Fax);
        const std::string managers = Trim(s.Mail.ManagerEmails);
        if (s.Mail.SendMAfterRes && !managers.empty() && managers != "0")
            out.ManagerMail = word("Dear  Manager ", "عزيزى  المدير") + " : " + end +
                              word("Customer  : ", "العميل  :") + name + end + tail;
        if (s.Mail.SendCustAfterRes) {
            // The address is stored even when it is unusable; GuestMail then stays empty, and that
            // is what holds the mail back.
            out.GuestEmail = Trim(custText("Cust_Email"));
            if (!out.GuestEmail.empty() && out.GuestEmail != "0")
                out.GuestMail = word("Dear  ", "عزيزى ") + name + " : " + end +
                                word("Your reservation data : ", "بيانات الحجز الخاص بك :") + end + tail;
        }
    }
    return out;
}

// Meant to follow a successful save, as it reads the guest and the unit from the database by the
// row's keys. One try block covers all the notices, so an exception in one also skips those after
// it.
void SendResNotices(TUniMainModule& m, const TResRow& row) {
    try {
        const TResNotices n = ComposeResNotices(m, row);
        if (n.ManagerSms) SendSms(m.SetupData.SMSManNumbers, n.ManagerSmsText);
        if (n.GuestSms) SendSms(n.GuestNumber, n.GuestSmsText);
        const TMail& mail = m.SetupData.Mail;
        auto send = [&](const std::string& to, const std::string& subject, const std::string& body) {
            // An empty body is how ComposeResNotices says that this mail is not wanted, so neither
            // the log nor the mail sender is reached.
            if (body.empty()) return;
            WriteAppLog(m.FilesPath, body);
            SendMailWithSettings(mail, mail.SenderAdress, mail.SenderPassword, to, subject, body, "");
        };
        send(mail.ManagerEmails, "New Reservation Details", n.ManagerMail);
        send(n.GuestEmail, "Reservation Details", n.GuestMail);
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        // A notice never undoes the booking.
        WriteAppLog(m.FilesPath, std::string("Reservation notices: ") + e.what());
    }
}
