/*
 * Moves a guest's open stay to another unit within the same bill. The stay being left is read and
 * priced as if it closed the minute before now; a new daily row is then filled for the chosen
 * unit, checked, and written together with the closing of the old row in one transaction. The two
 * records travel side by side through unit choice, pricing, checks, save and notices, so the
 * current stay has to be loaded first. The save repeats the occupancy checks under a lock, because
 * time passes between the form's checks and the write. Notices are composed as plain text and sent
 * by a separate call.
 */
#include "board/change_room_save.h"

#include <exception>

#include "board/housekeeping.h"
#include "board/save_helpers.h"
#include "board/session_board.h"
#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "integrations/email_sender.h"
#include "integrations/sms_sender.h"
#include "platform/web/user_error.h"
#include "session/amount_bounds.h"
#include "session/availability.h"
#include "session/bill_figures.h"
#include "session/bill_statements.h"
#include "session/change_journal.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "session/settings.h"
#include "session/stay_cost.h"
#include "session/stay_notices.h"
#include "session/telephone_charges.h"

using db::Currency;

namespace {

using board::billTotal;
using board::connectionOf;
using board::refusal;
using board::replaced;

// The unit code of a box's text: what stands before the first ":".
std::string unitCode(const std::string& text) {
    // A list entry such as "101: Double" gives "101", and a bare "101" typed by hand is taken
    // whole. An empty text gives an empty code, which ChooseRoomChangeUnit refuses.
    const auto colon = text.find(':');
    return Trim(colon == std::string::npos ? text : text.substr(0, colon));
}

// Describes the stay as a row that ends at the closing moment instead of its booked check-out, so
// the charge and the day count cover the time used. The closing date and time in c must already be
// set. Freq stays the number of days booked.
TStayRow closingRowOf(const TRoomChangeCurrent& c, bool lastDayPaid) {
    TStayRow s;
    s.Rate_type = c.Rate_type;
    s.Rate = c.Rate;
    s.Freq = c.Freq;
    s.Rate_Extra_Day = c.Rate_extra_day;
    s.Rate_Decreased_Day = c.Rate_decreased_day;
    s.Date_in = c.Date_in;
    s.Time_in = c.Time_in;
    s.Date_out = c.CloseDate;
    s.Time_out = c.CloseTime;
    s.Row_id = c.Row_id;
    s.Calc_First_Day = c.Calc_First_Day;
    s.Calc_First_Day_Amount = c.Calc_First_Day_Amount;
    s.Calc_last_Day = c.Calc_Last_Day;
    s.Calc_Last_Day_Amount = c.Calc_Last_Day_Amount;
    s.RoomChanged = true;
    s.LastDayPaid = lastDayPaid;
    return s;
}

// Carries one failure text in both languages out of the middle of SaveRoomChange. It does not
// derive from std::exception, so it needs the handler of its own there.
struct TMoveFailure {
    std::string English, Arabic;
};

// Throwing rather than returning leaves the block that holds the transaction before its commit is
// reached.
[[noreturn]] void failMove(std::string english, std::string arabic) {
    throw TMoveFailure{std::move(english), std::move(arabic)};
}

// Adds the module's last error to both texts, so it has to be called straight after the step that
// failed, before another call replaces that message. With no message nothing is added, not even
// the space.
[[noreturn]] void failMoveWithLastError(TUniMainModule& m, const std::string& english, const std::string& arabic) {
    const std::string detail = m.LastErrorMsg.empty() ? std::string() : " " + m.LastErrorMsg;
    failMove(english + detail, arabic + detail);
}

}  // namespace

// Works on clock times written as hhmm numbers, where subtracting one is wrong on the hour.
// Midnight stays 0 instead of becoming 2359, so the result never belongs to the previous day and
// callers can leave the date alone.
int MinuteBefore(int hhmm) {
    if (hhmm <= 0) return 0;
    const int h = hhmm / 100, mi = hhmm % 100;
    // 1425 gives 1424, while 1400 has no minutes to take from and becomes 13 * 100 + 59 = 1359.
    return mi > 0 ? h * 100 + mi - 1 : (h - 1) * 100 + 59;
}

// The order matters: the row's fields come first, then the closing moment, and only then the cost
// and day counts, which are worked out up to that moment. Nothing is written here.
TRoomChangeCurrent LoadRoomChangeCurrent(TUniMainModule& m, Currency billId, int rowId) {
    TRoomChangeCurrent c;
    const int hotel = m.CurrentHotelID;
    db::Connection& conn = connectionOf(m);
    db::Recordset rs = conn.query(
        "SELECT Cust_id, Unit_id, Date_in, Time_in, Rate_Type, Rate, Rate_extra_day, Rate_decreased_day, Freq, "
        "Checked_out, User_id, Main_Bill_id, Main_Row_id, Calc_First_Day, Calc_First_Day_Amount, Calc_Last_Day, "
        "Calc_Last_Day_Amount, RentedCapacity, SCTH_totalAdults, SCTH_TotalChildren FROM Bills_b "
        "WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ?",
        {hotel, billId, rowId});
    // A missing row and a checked-out one get the same message, since neither can be moved.
    // Throwing here also keeps the reads below from running on an empty result.
    if (rs.empty() || FieldAsBoolSafe(rs, "Checked_out"))
        throw web::UserError("This stay is no longer open.", "هذه الإقامة لم تعد مفتوحة.");
    c.Bill_id = billId;
    c.Row_id = rowId;
    c.Cust_id = FieldAsCurrSafe(rs, "Cust_id");
    c.Unit_id = Trim(rs.field("Unit_id").toString());
    c.Date_in = FieldAsIntSafe(rs, "Date_in");
    c.Time_in = FieldAsIntSafe(rs, "Time_in");
    c.Rate_type = FieldAsIntSafe(rs, "Rate_Type");
    c.Rate = FieldAsCurrSafe(rs, "Rate");
    c.Rate_extra_day = FieldAsCurrSafe(rs, "Rate_extra_day");
    c.Rate_decreased_day = FieldAsCurrSafe(rs, "Rate_decreased_day");
    c.Freq = FieldAsIntSafe(rs, "Freq");
    c.User_id = FieldAsIntSafe(rs, "User_id");
    c.Main_Bill_id = FieldAsCurrSafe(rs, "Main_Bill_id");
    c.Main_Row_id = FieldAsCurrSafe(rs, "Main_Row_id");
    // A null flag counts as true, here and for the last day, so only a row that explicitly stores
    // false departs from the usual charge.
    c.Calc_First_Day = rs.field("Calc_First_Day").isNull() || FieldAsBoolSafe(rs, "Calc_First_Day");
    c.Calc_First_Day_Amount = FieldAsCurrSafe(rs, "Calc_First_Day_Amount");
    c.Calc_Last_Day = rs.field("Calc_Last_Day").isNull() || FieldAsBoolSafe(rs, "Calc_Last_Day");
    c.Calc_Last_Day_Amount = FieldAsCurrSafe(rs, "Calc_Last_Day_Amount");
    c.RentedCapacity = FieldAsIntSafe(rs, "RentedCapacity");
    c.SCTH_totalAdults = FieldAsIntSafe(rs, "SCTH_totalAdults");
    c.SCTH_TotalChildren = FieldAsIntSafe(rs, "SCTH_TotalChildren");

    // The row closes the minute before the new one begins, but never before it began itself: a guest
    // moved the minute he arrived leaves a row of no time, not one that ends before its check-in.
    c.CloseDate = TodayDateInt();
    c.CloseTime = MinuteBefore(NowTimeInt());
    // For a guest who checked in at 1430 and is moved at 1430, the closing time comes out as 1429
    // and is put back to 1430.
    if (TDayMoment{c.CloseDate, c.CloseTime} < TDayMoment{c.Date_in, c.Time_in}) {
        c.CloseDate = c.Date_in;
        c.CloseTime = c.Time_in;
    }

    c.UnitType = static_cast<int>(
        MainDLookup(m, "Units", "Unit_type", "(Hotel_ID = ?) and Unit_id = ?", {hotel, c.Unit_id}).toInt());
    c.UnitTypeName = MainDLookup(m, "UnitTypes", m.IsRTL ? "Name_a" : "Name_e", "(Hotel_ID = ?) and Unit_type = ?",
                                 {hotel, c.UnitType})
                         .toString();
    c.ImageId = static_cast<int>(
        MainDLookup(m, "UnitTypes", "Image_id", "(Hotel_ID = ?) and Unit_type = ?", {hotel, c.UnitType}).toInt());
    // A unit type with no picture number falls back to image 1; ChooseRoomChangeUnit does the same
    // for the new unit.
    if (c.ImageId == 0) c.ImageId = 1;
    c.GuestName =
        MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and Cust_id = ?", {hotel, c.Cust_id}).toString();

    // Whether the last day is already paid is asked for the closing moment, not for the booked
    // check-out, because the answer goes into the price of the shortened row.
    const bool lastDayPaid = IsOverLapDayPaid(m, hotel, rowId, billId, c.CloseDate, c.CloseTime).LastDayPaid();
    const TStayRow closing = closingRowOf(c, lastDayPaid);
    c.Cost = StayRowCharge(DaySettingsOf(m.SetupData), SessionStayPricing(m), closing).Base;
    const TStayDays days = GetDaysCounts(m, hotel, closing);
    c.ActualDays = days.DaysCount;
    // The sign matters: NewRoomChangeRow reads a negative value as days still to be spent, and
    // zero or more as none left.
    c.RemainingDays = days.ExtraDays;
    return c;
}

// Suggests the last-day flag for the row being left. Say the day runs from 600 to 1400: a guest
// from an earlier date gets true at 1000 but false at 500 or 1500. One who arrived today gets true
// at 1000 only if he came before 600. A check-in date after today gives false.
bool DefaultCalcLastDay(const TDaySettings& day, const TRoomChangeCurrent& cur, int today, int now) {
    if (cur.Date_in == today) return cur.Time_in < day.DayStart && now < day.DayEnd;
    return cur.Date_in < today && now >= day.DayStart && now < day.DayEnd;
}

// Starts the new row with its number, dates and days; the unit and its rates stay unset until
// ChooseRoomChangeUnit fills them. The row number is provisional: pricing uses it, but
// SaveRoomChange takes a fresh one inside its transaction.
TRoomChangeNew NewRoomChangeRow(TUniMainModule& m, const TRoomChangeCurrent& cur) {
    TRoomChangeNew nw;
    nw.Row_id = static_cast<int>(
        MainGetNextID(m, "Bills_b", "Row_id", "(Hotel_ID = ?) and Bill_id = ?", {m.CurrentHotelID, cur.Bill_id})
            .toInt());
    // Keeps the new row after the one being left even when the lookup yields a lower number:
    // leaving row 2 gives at least 3.
    if (nw.Row_id <= cur.Row_id) nw.Row_id = cur.Row_id + 1;
    nw.Date_in = TodayDateInt();
    nw.Time_in = NowTimeInt();
    // The days not yet used move to the new row: -3 becomes 3 days, while 0 or 2 becomes 0.
    nw.Freq = cur.RemainingDays < 0 ? -cur.RemainingDays : 0;
    // Has to come last, as the check-out is worked out from the days and the check-in set just
    // above.
    ApplyRoomChangeDateOut(m, nw);
    return nw;
}

// Derives the check-out from Freq and the check-in, always by the daily rule, so it must be run
// again whenever one of them changes. It leaves Cost alone; that needs RoomChangeNewCost
// afterwards.
void ApplyRoomChangeDateOut(TUniMainModule& m, TRoomChangeNew& nw) {
    const TDaySettings day = DaySettingsOf(m.SetupData);
    const TCheckOutMoment out = RentCheckOutDateTime(day, RentEndDate(day, rtDay, nw.Freq, nw.Date_in, nw.Time_in));
    nw.Date_out = out.Date;
    nw.Time_out = out.Time;
    // A check-out earlier than the check-in is pulled up to it, so the period does not run
    // backwards. Entering at 1500 with a check-out of 1400 on the same day leaves a row from 1500
    // to 1500.
    if (nw.Date_out < nw.Date_in || (nw.Date_out == nw.Date_in && nw.Time_out < nw.Time_in)) {
        nw.Date_out = nw.Date_in;
        nw.Time_out = nw.Time_in;
    }
}

// Prices the new row over its planned period without changing it; the caller stores the result in
// Cost. Of the current stay only the bill number is used.
Currency RoomChangeNewCost(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw) {
    // Until a unit is chosen and its rate is above zero the cost is zero, and no query is made.
    if (nw.Unit_id.empty() || nw.Rate <= Currency()) return {};
    const int hotel = m.CurrentHotelID;
    TStayRow s;
    // The new row is priced by the day whatever rate type the old one had, matching the type
    // SaveRoomChange writes.
    s.Rate_type = rtDay;
    s.Rate = nw.Rate;
    s.Freq = nw.Freq;
    s.Rate_Extra_Day = nw.Rate_Extra_day;
    s.Rate_Decreased_Day = nw.Rate_Decreased_day;
    s.Date_in = nw.Date_in;
    s.Time_in = nw.Time_in;
    s.Date_out = nw.Date_out;
    s.Time_out = nw.Time_out;
    s.Row_id = nw.Row_id;
    s.Calc_First_Day = nw.Calc_First_Day;
    s.Calc_First_Day_Amount = nw.Calc_First_Day_Amount;
    s.LastDayPaid = IsOverLapDayPaid(m, hotel, nw.Row_id, cur.Bill_id, nw.Date_out, nw.Time_out).LastDayPaid();
    return StayRowCharge(DaySettingsOf(m.SetupData), SessionStayPricing(m), s).Base;
}

// Returns nothing when the unit is accepted and a refusal otherwise. Either way nw is changed: a
// refusal empties the unit and its prices, an acceptance fills them in. It checks only that the
// unit exists and differs from the current one; whether it is free is left to CheckRoomChange.
std::optional<TRentRefusal> ChooseRoomChangeUnit(TUniMainModule& m, const TRoomChangeCurrent& cur, TRoomChangeNew& nw,
                                                 const std::string& unitText) {
    const int hotel = m.CurrentHotelID;
    const std::string code = unitCode(unitText);
    db::Connection& conn = connectionOf(m);
    db::Recordset unit =
        code.empty() ? db::Recordset()
                     : conn.query("SELECT Unit_type, Rate_day, RMax_day FROM Units WHERE Hotel_ID = ? AND Unit_id = ?",
                                  {hotel, code});
    if (code.empty() || unit.empty() || code == Trim(cur.Unit_id)) {
        // The earlier choice is wiped so that a refused text cannot leave the previous unit and
        // its rate behind. CheckRoomChange then stops on the empty unit.
        nw.Unit_id.clear();
        nw.UnitType = nw.ImageId = -1;
        nw.UnitTypeName.clear();
        nw.Low = nw.High = nw.Rate = nw.Rate_Extra_day = nw.Rate_Decreased_day = nw.Cost = Currency();
        if (!code.empty() && code == Trim(cur.Unit_id))
            return refusal("Can't Change to the same unit", "لا يمكن التغيير لنفس الغرفة", "xUnitID2");
        return refusal("Please choose room.", "من فضلك اختر الغرفة.", "xUnitID2");
    }
    // Leaving the box with the same unit changes nothing. Without this, a rate typed since the
    // unit was chosen would be replaced by the default again.
    if (code == nw.Unit_id) return std::nullopt;
    nw.Unit_id = code;
    nw.UnitType = FieldAsIntSafe(unit, "Unit_type");
    nw.UnitTypeName = MainDLookup(m, "UnitTypes", m.IsRTL ? "Name_a" : "Name_e", "(Hotel_ID = ?) and Unit_type = ?",
                                  {hotel, nw.UnitType})
                          .toString();
    nw.ImageId = static_cast<int>(
        MainDLookup(m, "UnitTypes", "Image_id", "(Hotel_ID = ?) and Unit_type = ?", {hotel, nw.UnitType}).toInt());
    if (nw.ImageId == 0) nw.ImageId = 1;
    nw.Low = FieldAsCurrSafe(unit, "Rate_day");
    nw.High = FieldAsCurrSafe(unit, "RMax_day");
    // The bounds are the unit's prices as typed; the guest keeps his rate when its price lies within them.
    const TStayPricing pricing = SessionStayPricing(m);
    // With bounds of 200 and 300, a guest whose price is 250 keeps his rate. One at 350 gets the
    // rate for 200, the lower bound, not the nearest one.
    nw.Rate = StayRateWithinBounds(pricing, cur.Rate, nw.Low, nw.High) ? cur.Rate : StayRate(pricing, nw.Low);
    // Both day rates are derived from the rate just chosen; those of the old row are not carried
    // over.
    nw.Rate_Extra_day = nw.Rate_Decreased_day = DailyRateFromPeriod(rtDay, nw.Rate);
    // Comes after the rates and the unit, because the pricing reads them from nw.
    nw.Cost = RoomChangeNewCost(m, cur, nw);
    return std::nullopt;
}

// Runs the rules in order and returns the first refusal, with the box it concerns, or nothing when
// the move may go on. It writes nothing, and what it finds can be outdated by the time of the
// save, so SaveRoomChange looks at the unit again.
std::optional<TRentRefusal> CheckRoomChange(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw,
                                            const std::function<bool(const std::string& question)>& confirm) {
    if (nw.Unit_id.empty()) return refusal("Please choose room.", "من فضلك اختر الغرفة.", "xUnitID2");
    if (nw.Unit_id == Trim(cur.Unit_id))
        return refusal("Can't Change to the same unit", "لا يمكن التغيير لنفس الغرفة", "xUnitID2");

    // The unit's state as its tile would show it now, computed fresh rather than taken from a
    // cache another session may not have refreshed.
    const std::vector<board::TUnitTile> tiles = board::ReadBoard(
        connectionOf(m), m.CurrentHotelID, board::BoardSettingsOf(m.SetupData), board::BoardClockNow(), nw.Unit_id);
    // Only a tile that carries rents is judged by its state; for the others the check of the
    // period below decides.
    if (!tiles.empty() && !tiles.front().Rents.empty()) {
        const board::TStatusInfo& st = tiles.front().State();
        // These two states are reported under their own name, so the clerk sees why the unit
        // cannot be used; the remaining refused states are all reported as rented.
        if (st.StatusID == 3 || st.StatusID == 4)
            return refusal(replaced(replaced("Unit (@1) is (@2).", "@1", nw.Unit_id), "@2", st.NameE),
                           replaced(replaced("الوحدة (@1) @2.", "@1", nw.Unit_id), "@2", st.NameA), "xUnitID2");
        if (st.StatusID != 0 && st.StatusID != 2 && st.StatusID != board::scNone)
            return refusal(replaced("Unit (@) is (Rented).", "@", nw.Unit_id),
                           replaced("الوحدة (@) مؤجرة.", "@", nw.Unit_id), "xUnitID2");
    }

    int rented = 0, reserved = 0;
    // The tile shows the present moment only. This asks about the whole period from the new
    // check-in to the new check-out.
    const int status = CheckUnitStatus(m, m.CurrentHotelID, nw.Date_in, nw.Time_in, nw.Date_out, nw.Time_out,
                                       nw.Unit_id, rented, reserved, Currency(), false);
    if (status == uaFullByRents)
        return refusal(replaced("Exist Conflict With the Rents of the Unit (@)", "@", nw.Unit_id),
                       replaced("يوجد تعارض مع ايجارات الوحدة (@)", "@", nw.Unit_id), "xUnitID2");
    // Moving a guest into a unit booked for the rest of the stay double-books it: the clerk is asked,
    // as at a check-in.
    if (status == uaFullByReservations && !board::reservationConflictAccepted(confirm, nw.Unit_id, m.IsRTL))
        return refusal({}, {});

    // The rate may have been typed after the unit was chosen, so the bounds are tested again. They
    // are prices as the hotel types them, which is why the pricing settings go into the comparison
    // and the message can show them unchanged.
    if (!StayRateWithinBounds(SessionStayPricing(m), nw.Rate, nw.Low, nw.High))
        return refusal(
            replaced(replaced("Incorrect new rate. It must be within @1 and @2.", "@1", nw.Low.toString(2)), "@2",
                     nw.High.toString(2)),
            replaced(replaced("سعر التأجير الجديد غير صحيح ، يجب أن يكون بين @1 و @2.", "@1", nw.Low.toString(2)), "@2",
                     nw.High.toString(2)),
            "xRate2");
    // The extra day's price has no bounds of the unit's: it charges the guest, so it is not below nothing.
    if (auto why = AmountRefusal({"Extra Day Charge", "قيمة اليوم الاضافى", false},
                                 StayPrice(SessionStayPricing(m), nw.Rate_Extra_day)))
        return refusal(why->english(), why->arabic(), "xRate_Extra_Day2");
    return std::nullopt;
}

// Gives the codes to leave out of the unit list for the new stay's period. An empty set can also
// mean that the check failed, so it is no proof that the units are free; CheckRoomChange still
// examines the one chosen.
std::set<std::string> RoomChangeTakenUnits(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw) {
    std::string lines;
    if (!CheckUnitsStatus(m, m.CurrentHotelID, nw.Date_in, nw.Time_in, nw.Date_out, nw.Time_out, "0", cur.Bill_id,
                          TUnitRequest::Rent, lines) ||
        IsEmptyText(lines))
        return {};
    std::set<std::string> taken;
    // Only units full for the period are left out; those with any other status stay in the list.
    // Codes are trimmed so that they compare equal to trimmed ones.
    for (const TunitCheck& u : ParseUnitsStatus(lines).unitCheck)
        if (u.UnitStatus == uaFullByRents || u.UnitStatus == uaFullByReservations) taken.insert(Trim(u.Unit_id));
    return taken;
}

// Closes the old row, opens the new one, moves the unit states and recomputes the bill, all or
// nothing. On success Ok and NewRowId are set; on failure the two texts are, except that a
// UserError goes on to the caller. The days, rates and cost in nw are written as they stand.
TRoomChangeResult SaveRoomChange(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw,
                                 bool calcLastDay, Currency lastDayAmount) {
    TRoomChangeResult result;
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    const std::string oldUnit = Trim(cur.Unit_id);
    try {
        db::Connection& conn = connectionOf(m);
        db::Transaction tx(conn);
        // Taken before the first read, so that the stay, the unit and the next row number are
        // looked at while other sessions that take this lock have to wait.
        LockHotelForNumbers(conn, hotel);

        // What the form saw must still hold now that other sessions' moves are committed.
        db::Recordset open =
            conn.query("SELECT Unit_id, Checked_out FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ?",
                       {hotel, cur.Bill_id, cur.Row_id});
        // Comparing the unit as well catches a stay that is still open but was moved to another
        // unit in the meantime.
        if (open.empty() || FieldAsBoolSafe(open, "Checked_out") || Trim(open.field("Unit_id").toString()) != oldUnit)
            failMove("This stay was just changed by another user; open the change of room again.",
                     "تم تغيير هذه الإقامة للتو من مستخدم آخر؛ افتح تغيير الغرفة من جديد.");
        const int newStatus = static_cast<int>(
            conn.scalar("SELECT Status_id FROM Units WHERE Hotel_ID = ? AND Unit_id = ?", {hotel, nw.Unit_id}).toInt());
        int rented = 0, reserved = 0;
        const int availability = CheckUnitStatus(m, hotel, nw.Date_in, nw.Time_in, nw.Date_out, nw.Time_out, nw.Unit_id,
                                                 rented, reserved, Currency(), false);
        // A clash with reservations is not a failure here, because CheckRoomChange has already put
        // that question to the clerk.
        if (newStatus == 1 || availability == uaFullByRents || availability == uaPartlyRented)
            failMove("The unit " + nw.Unit_id + " was just taken by another user.",
                     "الوحدة " + nw.Unit_id + " تم تأجيرها للتو من مستخدم آخر.");
        // A check that failed says nothing about the unit, so the move stops rather than treating
        // it as free.
        if (availability == uaCheckFailed)
            failMoveWithLastError(m, "The unit could not be checked.", "تعذر التحقق من الوحدة.");

        // Telephone charges up to the closing moment go to the old row while it is still open, and
        // before the bill is recomputed.
        if (m.SetupData.LinkToTelvarin) {
            AddPhoneCost(m, hotel, cur.Row_id, cur.Bill_id, cur.CloseDate, cur.CloseTime, user);
            UpdateTelvarinCalls(m, hotel, cur.Row_id, cur.Bill_id, user);
        }

        // The old unit is freed only when no other stay is still open on it.
        const long long othersOnOldUnit =
            conn.scalar(
                    "SELECT COUNT(*) FROM Bills_b WHERE Hotel_ID = ? AND Unit_id = ? AND Checked_out = 0 AND "
                    "NOT (Bill_id = ? AND Row_id = ?)",
                    {hotel, oldUnit, cur.Bill_id, cur.Row_id})
                .toInt();
        // The row being moved is still open at this point, so the count leaves it out explicitly.
        // With one other open stay on the unit, its state and its links to a bill are left
        // untouched.
        if (othersOnOldUnit == 0) {
            if (m.SetupData.AutoPreparing)
                // Left to be prepared, the unit is one housekeeping has to clean from the moment of the
                // move, as one a guest checked out of.
                conn.exec(
                    "UPDATE Units SET Status_id = 3, Bill_id = 0, Row_id = 0, CleanStatus_ID = ?, "
                    "CleanLastUpdateDate = ?, CleanLastUpdateTime = ? WHERE Hotel_ID = ? AND Unit_id = ?",
                    {kCleanStatusDirty, cur.CloseDate, cur.CloseTime, hotel, oldUnit});
            else
                conn.exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Hotel_ID = ? AND Unit_id = ?",
                          {hotel, oldUnit});
        }

        // The old row ends at the closing moment; a row booked for more days than it used keeps
        // only the days it used, and one that costs nothing yet (begun today) keeps none.
        int freq = cur.Freq;
        // The days are only ever lowered: 7 booked and 3 used stores 3, while 3 booked and 5 used
        // stays 3.
        if (cur.Cost < Currency() && cur.Date_in == cur.CloseDate)
            freq = 0;
        else if (cur.Freq > cur.ActualDays)
            freq = cur.ActualDays;
        db::Statement close;
        // The values below are bound by position, so a column added here needs its value at the
        // same place in the list.
        close.sql =
            "UPDATE Bills_b SET Date_out = ?, Date_outH = ?, Time_out = ?, Freq = ?, Cost = ?, Checked_out = ?, "
            "Remark_id = 3, Calc_last_Day = ?, Calc_Last_Day_Amount = ? WHERE Hotel_ID = ? AND Bill_id = ? AND "
            "Row_id = ?";
        // A cost below zero is stored as zero, so the closed row cannot take money off the bill.
        close.params = {cur.CloseDate,
                        SwitchCalendarDate(cur.CloseDate),
                        cur.CloseTime,
                        freq,
                        cur.Cost < Currency() ? Currency() : cur.Cost,
                        true,
                        calcLastDay,
                        lastDayAmount,
                        hotel,
                        cur.Bill_id,
                        cur.Row_id};
        if (!UpdateBillB(m, hotel, user, close))
            failMoveWithLastError(m, "The current stay could not be closed.", "تعذر إغلاق الإقامة الحالية.");

        // The bill's next row number as it stands now, not as the form saw it.
        const int rowId = static_cast<int>(
            conn.scalar("SELECT COALESCE(MAX(Row_id), 0) + 1 FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ?",
                        {hotel, cur.Bill_id})
                .toInt());
        // Guest, guest counts, capacity and the main bill links come from the old row, as the same
        // people go on staying; unit, dates and rates come from the new one. The number used is
        // rowId, which can differ from nw.Row_id if rows were added meanwhile.
        TBillsbValues v;
        v.HotelId = hotel;
        v.UserId = user;
        v.MainBillId = cur.Main_Bill_id;
        v.MainRowId = cur.Main_Row_id;
        v.RentedCapacity = cur.RentedCapacity;
        v.SCTH_totalAdults = cur.SCTH_totalAdults;
        v.SCTH_TotalChildren = cur.SCTH_TotalChildren;
        v.SCTH_totalGuests = cur.SCTH_totalAdults + cur.SCTH_TotalChildren;
        v.BillId = cur.Bill_id;
        v.CustId = cur.Cust_id;
        v.RowId = rowId;
        v.UnitId = nw.Unit_id;
        v.DateIn = nw.Date_in;
        v.TimeIn = nw.Time_in;
        v.DateOut = nw.Date_out;
        v.TimeOut = nw.Time_out;
        v.Freq = nw.Freq;
        v.RateType = rtDay;
        v.Rate = nw.Rate;
        // Taken from nw without pricing it again, so a change of rate, days or dates must be
        // followed by RoomChangeNewCost before saving.
        v.Cost = nw.Cost;
        v.RateExtraDay = nw.Rate_Extra_day;
        v.RateDecreasedDay = nw.Rate_Decreased_day;
        if (!InsertBillB(m, hotel, user, BuildBillsbInsertSql(v)))
            failMoveWithLastError(m, "The new stay could not be written.", "تعذر حفظ الإقامة الجديدة.");
        // The values for the insert carry no first-day choice, so a false one is written
        // separately. A flag left null is read as true by LoadRoomChangeCurrent.
        if (!nw.Calc_First_Day)
            conn.exec(
                "UPDATE Bills_b SET Calc_First_Day = ?, Calc_First_Day_Amount = ? WHERE Hotel_ID = ? AND Bill_id = ? "
                "AND Row_id = ?",
                {false, nw.Calc_First_Day_Amount, hotel, cur.Bill_id, rowId});
        // Ties the unit to the new row, so it needs the final row number. A returned value means
        // the unit could not be claimed, and its texts become the failure.
        if (const auto held = board::claimUnit(m, conn, nw.Unit_id, cur.Bill_id, rowId, cur.RentedCapacity))
            failMove(held->English, held->Arabic);

        // The bill's figures from its rows, its discount kept; the recalculation moves the guest's ledger.
        if (!ReCalcBill(m, hotel, cur.Bill_id))
            failMoveWithLastError(m, "The bill could not be computed.", "تعذر حساب الفاتورة.");
        // Read after the recalculation and inside the same transaction, so the caller gets the
        // figures with both rows counted.
        db::Recordset bill = conn.query("SELECT Total_cost, Credits FROM Bills_a WHERE Hotel_ID = ? AND Bill_id = ?",
                                        {hotel, cur.Bill_id});
        result.Total = FieldAsCurrSafe(bill, "Total_cost");
        result.Credits = FieldAsCurrSafe(bill, "Credits");
        LogUserSql(m.FilesPath, m.LastErrorMsg, user, hotel,
                   "Change_Room|" + oldUnit + " -> " + nw.Unit_id + " bill " + cur.Bill_id.toString(0) + " row " +
                       std::to_string(cur.Row_id) + " -> " + std::to_string(rowId));
        tx.commit();
        // Set only once the commit has succeeded, so a failed move reports no new row.
        result.NewRowId = rowId;
    } catch (const TMoveFailure& f) {
        result.English = f.English;
        result.Arabic = f.Arabic;
    } catch (const web::UserError&) {
        // This text is already worded for the user, so it goes up unchanged instead of being
        // wrapped in the general message below.
        throw;
    } catch (const std::exception& e) {
        result.English = std::string("The change of room could not be saved: ") + e.what();
        result.Arabic = std::string("تعذر حفظ تغيير الغرفة: ") + e.what();
    }
    // The English text is the sign of failure, so each handler that does not rethrow has to fill
    // it. By now the transaction's block has been left and the move is undone.
    if (!result.English.empty()) {
        WriteAppLog(m.FilesPath, "Change room rolled back: " + result.English);
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, user, hotel, "Change_RoomRollback|" + result.English);
        // The figures may already have been read when a later step failed; they would describe a
        // bill that was not saved.
        result.Total = result.Credits = Currency();
        return result;
    }
    result.Ok = true;
    return result;
}

// ---- Notices ------------------------------------------------------------------------------------------

namespace {

// Builds one letter for both readers: only the opening lines differ, and the details of the move
// are the same. The language is that of the session, not one recorded for the guest.
std::string mailBody(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw,
                     const std::string& newUnitText, const std::string& oldRateType, const std::string& newRateType,
                     bool managers) {
    auto w = [&m](const char* english, const char* arabic) { return std::string(m.IsRTL ? arabic : english); };
    const std::string end = "\n\r";
    std::string b;
    if (managers) {
        b += w("Dear  Manager ", "عزيزى  المدير") + " : " + end;
        b += w("Customer ", "النزيل  ") + ":" + cur.GuestName + end;
    } else {
        b += w("Dear  ", "عزيزى ") + cur.GuestName + " : " + end;
        b += w("Thank you for choosing our hotel ", "شكرا لاختياركم فندقنا للاقامة ") + end;
    }
    b += w("Invoice no. :", "فاتورة رقم :") + cur.Bill_id.toString(0) + end;
    b += w("Change room :", "تغيير عرفة  :") + cur.Unit_id + end;
    b += w("Rate type :", "نوع التأجير :   :") + oldRateType + end;
    b += w("To :", "الى   :") + newUnitText + end;
    b += w("Rate type :", "نوع التأجير :   :") + newRateType + end;
    b += w("IN ", "دخول  ") + ":" + DateIntToDMYSlash(nw.Date_in) + " " + w("Out ", "خروج ") + ":" +
         DateIntToDMYSlash(nw.Date_out) + end;
    // The rates as the form's boxes show them: the prices the hotel types, with their taxes where its
    // prices include them, not the rates the stay row keeps before them.
    const TStayPricing pricing = SessionStayPricing(m);
    b += w("Extra Day Charge :", "قيمة اليوم الاضافى :") + StayPrice(pricing, nw.Rate_Extra_day).toString(2) + end;
    b += w("Period cost :", "تكلفة المدة :") + StayPrice(pricing, nw.Rate).toString(2) + end;
    // The total is the row's stored cost, without the conversion to a typed price used for the two
    // rates above.
    b += w("Total cost :", "تكلفة الإيجار :") + nw.Cost.toString(2);
    b += w("Thanks ", "شكرا") + end;
    const TFirmInfo& firm = m.SetupData.FirmInfo;
    // Hotel details that are not filled in are left out, so no label stands without its value.
    if (!firm.FirmName.empty()) b += w("Hotel :", "فندق :") + firm.FirmName + end;
    if (!firm.Address.empty()) b += w("Adress :", "العنوان :") + firm.Address + end;
    if (!firm.Phone.empty()) b += w("Phone :", "الهاتف :") + firm.Phone + end;
    if (!firm.Fax.empty()) b += w("Fax :", "الفاكس :") + firm.Fax + end;
    return b;
}

// Names the old row's rate type; the new one's name comes from the caller. Types outside 0 to 3
// give an empty text instead of reading past the tables.
std::string rateTypeName(TUniMainModule& m, int rateType) {
    static const char* const english[] = {"Daily", "Weekly", "Monthly", "Yearly :"};
    static const char* const arabic[] = {"يومى", "أسبوعى", "شهرى", "سنوي :"};
    if (rateType < 0 || rateType > 3) return {};
    return m.IsRTL ? arabic[rateType] : english[rateType];
}

}  // namespace

// Decides who is told and prepares the texts, but sends nothing. A text left empty means no such
// notice, and SendRoomChangeNotices relies on that.
TRoomChangeNotices ComposeRoomChangeNotices(TUniMainModule& m, const TRoomChangeCurrent& cur, const TRoomChangeNew& nw,
                                            const std::string& newUnitText, const std::string& rateTypeText) {
    const TAppSetupDataRec& s = m.SetupData;
    TRoomChangeNotices n;
    const std::string oldRateType = rateTypeName(m, cur.Rate_type);
    if (s.AllowMailSender) {
        // A stored "0" stands for no address, just like an empty text; the guest's address and the
        // telephone numbers are treated the same way.
        if (s.Mail.SendMfterChangeRoom && !IsEmptyText(s.Mail.ManagerEmails) && Trim(s.Mail.ManagerEmails) != "0")
            n.ManagersMail = mailBody(m, cur, nw, newUnitText, oldRateType, rateTypeText, true);
        if (s.Mail.SendCustfterChangeRoom) {
            const db::Variant v = MainDLookup(m, "Customers", "Cust_Email", "(Hotel_ID = ?) and Cust_Id = ?",
                                              {m.CurrentHotelID, cur.Cust_id});
            const std::string to = Trim(v.isNull() ? std::string() : v.toString());
            if (!to.empty() && to != "0") {
                // The address is kept with the letter, so sending needs no further look at the
                // guest's record.
                n.GuestMailTo = to;
                n.GuestMail = mailBody(m, cur, nw, newUnitText, oldRateType, rateTypeText, false);
            }
        }
    }
    // Text messages follow their own language setting, so they can differ from the letters, which
    // follow the session's language.
    if (s.SMSAllow) {
        if (s.SMSManAfterChangeRoom && s.SMSISSendSTomanger && !IsEmptyText(s.SMSManNumbers) &&
            Trim(s.SMSManNumbers) != "0")
            n.ManagersSms = std::string(s.SMSLang == 1 ? " Room Change From Unit :" : "تم تغيير الغرفة : ") +
                            cur.Unit_id + (s.SMSLang == 1 ? "   To: " : "  الى : ") + newUnitText;
        if (s.SMSCustAfterChangeRoom && s.SMSISSendSToCust) {
            n.GuestNumber = GuestSmsNumber(m, cur.Cust_id);
            // Clearing "0" lets the one test below cover both ways of having no number.
            if (n.GuestNumber == "0") n.GuestNumber.clear();
            if (!n.GuestNumber.empty()) {
                std::string t = s.SMSCustSendHeader ? s.SMSCustHeaderStr : std::string();
                t += std::string(s.SMSLang != 2 ? " Room Change From Unit :" : "تغيير الغرفة :") + cur.Unit_id +
                     (s.SMSLang != 2 ? "   To: " : "الى :") + newUnitText;
                // The footer is joined with a dash, so "Welcome" ends the message as "-Welcome".
                if (s.SMSCustSendFooter) t += "-" + s.SMSCustfooterStr;
                n.GuestSms = t;
            }
        }
    }
    return n;
}

// Sends whatever was composed, the managers' letter first, then the guest's, then the text
// messages. The managers' addresses and numbers are read from the settings now, while the guest's
// come with the notices.
void SendRoomChangeNotices(TUniMainModule& m, const TRoomChangeNotices& n) {
    const TMail& mail = m.SetupData.Mail;
    for (const auto& [to, body] : {std::pair{mail.ManagerEmails, n.ManagersMail}, {n.GuestMailTo, n.GuestMail}}) {
        if (body.empty()) continue;
        // Logged before the attempt, so the text is on record even when sending fails.
        WriteAppLog(m.FilesPath, body);
        try {
            SendMailWithSettings(mail, mail.SenderAdress, mail.SenderPassword, to, "Checkout Details", body, "");
        } catch (const std::exception& e) {
            // A failed letter is only logged, so the next letter and the text messages still get
            // their turn.
            WriteAppLog(m.FilesPath, std::string("Change room mail: ") + e.what());
        }
    }
    if (!n.ManagersSms.empty()) SendSms(m.SetupData.SMSManNumbers, n.ManagersSms);
    if (!n.GuestSms.empty()) SendSms(n.GuestNumber, n.GuestSms);
}
