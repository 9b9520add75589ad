/*
 * Plans, writes and corrects the rent of several units to one customer as a group of a header, its
 * unit-type lines and one bill per unit. The planning functions check the input and choose units
 * without writing, leaving their choice in each line's Placed; the save functions then check every
 * unit again inside a transaction that holds the hotel's number lock. Below the planners, a
 * refusal is thrown as a file-local failure, which leaves the transaction uncommitted and comes
 * back to the caller as an English and an Arabic text. Bills are recalculated before the group's
 * totals are written, and the lists of stays and released units are emptied when a save fails.
 */
#include "board/group_rent_save.h"

#include <algorithm>
#include <set>

#include "board/rent_save.h"
#include "board/save_helpers.h"
#include "foundation/business_days.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/bill_statements.h"
#include "session/change_journal.h"
#include "session/group_span.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "session/settings.h"
#include "session/stay_cost.h"
#include "session/unit_helpers.h"

using db::Currency;

namespace {

using board::billFiguresOf;
using board::billTotal;
using board::connectionOf;
using board::kNoBill;

// Carries a refusal out of nested write steps. It does not derive from std::exception, so each
// transaction wrapper needs its own catch for it; a catch of std::exception alone would let it
// escape.
struct TGroupRentFailure {
    std::string English, Arabic;
};

// Throws instead of returning, so the steps below a save need no result checks and the open
// transaction is left uncommitted. Call it only beneath SaveGroupRent or inGroupTransaction, which
// catch it; the planning functions return a TGroupRentRefusal instead.
[[noreturn]] void failGroupRent(std::string english, std::string arabic) {
    throw TGroupRentFailure{std::move(english), std::move(arabic)};
}

// A session-engine routine reports its failure through LastErrorMsg and a false answer.
[[noreturn]] void failGroupRentWithLastError(TUniMainModule& m, const std::string& english, const std::string& arabic) {
    // The engine's reason is put in brackets after both texts, and left out when there is none, so
    // the message never ends in empty brackets.
    const std::string why = m.LastErrorMsg.empty() ? std::string() : " (" + m.LastErrorMsg + ")";
    failGroupRent(english + why, arabic + why);
}

// Puts the unit's number in place of the first '@': "The unit @ is out of service." with 101
// becomes "The unit 101 is out of service." A text without the mark comes back unchanged, so each
// message should hold exactly one.
std::string withUnit(std::string text, const std::string& unit) {
    const auto at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, unit);
    return text;
}

// How many of the group's remaining persons this unit takes. An unrented unit offers its whole
// maximum, a partly rented one only what is left: with a maximum of 4, 3 already rented and 5
// persons remaining, the answer is 1. A full unit gives 0, which the caller reads as "skip it".
int persons(const TunitCheck& u, int remaining) {
    if (u.CurrRenCapacity == 0) return std::min(remaining, u.UCapacityMax);
    const int free = u.UCapacityMax - u.CurrRenCapacity;
    return free <= 0 ? 0 : std::min(remaining, free);
}

// The planning side's counterpart of failGroupRent: the refusal is returned as a value, and an
// empty optional means the check passed.
std::optional<TGroupRentRefusal> groupRentRefusal(std::string english, std::string arabic) {
    return TGroupRentRefusal{std::move(english), std::move(arabic)};
}

// The header's period is its lines' (HeaderFollowsLines): every writer of a line writes it again.
void headerFollowsItsLines(db::Connection& conn, int hotel, Currency mainBill) {
    // Call this after the lines have been inserted, updated or deleted and before the commit, so
    // that the header and its lines change together.
    HeaderFollowsLines(conn, "Bills_AMainGroups", GroupRentLines(hotel, mainBill));
}

const TGroupRentRefusal kGroupLeft{"The units of this group have all checked out; the group cannot be changed.",
                                   "غادرت كل وحدات هذه المجموعة؛ لا يمكن تعديلها."};

// A group whose every stay has checked out is settled: nothing of it is written again.
bool checkedOut(db::Connection& conn, int hotel, Currency mainBill) {
    // A stay whose Checked_out is null falls into the ELSE branch and counts as still open, so an
    // unset flag keeps the group editable.
    const db::Recordset rs = conn.query(
        "SELECT COUNT(*), SUM(CASE WHEN Checked_out = ? THEN 0 ELSE 1 END) FROM Bills_b WHERE Hotel_ID = ? AND "
        "Main_Bill_id = ?",
        {true, hotel, mainBill});
    // The row count is tested as well because a group without stays has no open stay either; it
    // must not pass for one that has left.
    return FieldAsIntSafe(rs.value(0, 0)) > 0 && FieldAsIntSafe(rs.value(0, 1)) == 0;
}

// The rate bounds of a unit type: those of its first unit for the rate type (none for hourly).
std::optional<TGroupRentRefusal> rateOutOfBounds(TUniMainModule& m, int unitType, int rateType, Currency rate) {
    // These words complete the column names Rate_ and RMax_, and their order follows the rate type
    // numbers 0 to 3. Only these fixed words are joined into the SQL; the hotel and unit type go
    // in as parameters.
    static const char* const kPeriods[] = {"day", "week", "month", "annual"};
    if (rateType < 0 || rateType > 3) return std::nullopt;
    const std::string period = kPeriods[rateType];
    const db::Recordset u = connectionOf(m).query(
        "SELECT Rate_" + period + ", RMax_" + period +
            " FROM Units WHERE Hotel_ID = ? AND Unit_type = ? AND Unit_id = (SELECT MIN(f.Unit_id) FROM Units f "
            "WHERE f.Hotel_ID = ? AND f.Unit_type = ?)",
        {m.CurrentHotelID, unitType, m.CurrentHotelID, unitType});
    // A unit type without units has no bounds to compare with, so the rate is accepted here;
    // placing the units is what fails later.
    if (u.empty()) return std::nullopt;
    const Currency least = FieldAsCurrSafe(u.value(0, 0));
    const Currency most = FieldAsCurrSafe(u.value(0, 1));
    // A maximum of 0 refuses every rate, as the single check-in does.
    if (least <= Currency() || (rate >= least && rate <= most)) return std::nullopt;
    // Fills both marks of the text. Each language's text must contain @1 and @2, since the
    // position found is used without a test.
    auto bounds = [&](std::string text) {
        text.replace(text.find("@1"), 2, least.toString(2));
        text.replace(text.find("@2"), 2, most.toString(2));
        return text;
    };
    // Both ends are allowed: with bounds of 200 and 350, a rate of 200 or 350 passes and 199.99 is
    // refused. A least rate of zero or below switches the check off.
    return groupRentRefusal(bounds("Stay [rate] out of range. Value must be between @1 and @2."),
                            bounds("تكلفة المدة غير صحيحة ، يجب أن تكون بين @1 و @2."));
}

// The checks of one line's period and rate; its date out and day rates follow its period.
std::optional<TGroupRentRefusal> checkLine(TUniMainModule& m, TGroupRentLine& line) {
    // This has to come before ApplyGroupLineRules, which leaves the date out as it was when there
    // is no date in; an old date out could then pass the test further down.
    if (line.Date_in < 1) return groupRentRefusal("Incorrect check-in date.", "تاريخ الدخول غير صحيح.");
    if (line.Date_in > TodayDateInt())
        return groupRentRefusal("Future rent is not avalable", "لا يمكن عمل تاجير مستقبلى ");
    // Changes the caller's line: whatever date out, time out and day rates it brought are replaced
    // by those that follow from its period and rate. The tests below therefore look at derived
    // values.
    ApplyGroupLineRules(m, line);
    if (line.Date_out < 1) return groupRentRefusal("Incorrect [date out].", "تاريخ الخروج غير صحيح.");
    if (line.Freq < 1) return groupRentRefusal("Incorrect duration of the stay.", "مدة الإقامة غير صحيحة.");
    // A rate of zero passes this test, but the bounds of the unit type can still refuse it when
    // they have a least rate above zero.
    if (line.Rate < Currency()) return groupRentRefusal("Incorrect stay charge.", "تكلفة الإقامة غير صحيحة.");
    return rateOutOfBounds(m, line.Unit_type, line.Rate_type, line.Rate);
}

// What the group pays in advance is money received: never below nothing, at its opening as at its edit.
std::optional<TGroupRentRefusal> advanceRefusal(Currency credits) {
    // Zero is accepted and means that nothing was paid in advance.
    if (credits < Currency())
        return groupRentRefusal("The advance payment cannot be negative.", "لا يمكن أن تكون الدفعة المقدمة سالبة.");
    return std::nullopt;
}

std::optional<TGroupRentRefusal> checkCustomer(TUniMainModule& m, Currency cust) {
    // The cheap test comes first, so that an unset customer gets its own message and not the one
    // for a guest who does not exist.
    if (cust.isZero()) return groupRentRefusal("Incorrect Customer name", "اسم العميل غير صحيح");
    // The group's stays are written for a guest of the hotel, as every stay is.
    if (!IsHotelCustomer(connectionOf(m), m.CurrentHotelID, cust))
        return groupRentRefusal(std::string(kNoSuchGuestEnglish), std::string(kNoSuchGuestArabic));
    if (MainDLookup(m, "Customers", "Is_blocked", "(Hotel_ID = ?) and Cust_id = ?", {m.CurrentHotelID, cust}).toBool())
        return groupRentRefusal("The specified guest is blocked.", "العميل المحدد موقوف ولايمكن التأجير له.");
    return std::nullopt;
}

// The unit list of a line: the search's picks, else the free units of its type over its period.
std::optional<TGroupRentRefusal> readUnitList(TUniMainModule& m, const TGroupRentLine& line, TunitsCheck& out) {
    // Picks from the search are used as they are, without asking for their status again here. That
    // is acceptable only because writeGroupUnit checks each unit once more inside the transaction.
    out = line.Units;
    if (!out.unitCheck.empty()) return std::nullopt;
    std::string text;
    if (!CheckUnitsStatus(m, m.CurrentHotelID, line.Date_in, line.Time_in, line.Date_out, line.Time_out,
                          std::to_string(line.Unit_type), kNoBill, TUnitRequest::Rent, text))
        return groupRentRefusal("The free units could not be read. " + m.LastErrorMsg,
                                "تعذر قراءة الوحدات المتاحة. " + m.LastErrorMsg);
    // An empty answer leaves the list empty and is not a refusal. The planner notices the shortage
    // when it counts what was placed, and then names the unit type in its message.
    if (!IsEmptyText(text)) out = ParseUnitsStatus(text);
    return std::nullopt;
}

// The stay row of one placed unit: the line's period, rate and periods with the hotel's taxes.
TRentRow unitRow(TUniMainModule& m, Currency cust, const TGroupRentLine& line, const TGroupRentUnit& unit,
                 Currency mainBill, Currency mainRow, int timeIn = -1) {
    // Builds the row from the unit's defaults and lays the line's values over them. The order
    // matters: dates, rate type, duration and rate must be set before the taxes, the date out and
    // the extra-day rates are worked out, and the cost comes last because it is computed from the
    // finished row.
    TRentRow r = NewRentRow(m, unit.Unit_id);
    r.Cust_id = cust;
    r.Date_in = line.Date_in;
    r.Date_inH = SwitchCalendarDate(line.Date_in);
    // The default of -1 means "take the line's time". Zero could not serve as that mark, because
    // it is accepted as a time of its own.
    r.Time_in = timeIn >= 0 ? timeIn : line.Time_in;
    r.Rate_type = line.Rate_type;
    r.Freq = line.Freq;
    // The line's rate is a price as the hotel types it, as a unit's is at a check-in.
    r.Rate = StayRate(RentRowPricing(m, r), line.Rate);
    r.RentedCapacity = unit.Persons;
    r.SCTH_Capacity = unit.Persons;
    r.Main_Bill_id = mainBill;
    r.Main_Row_id = mainRow;
    RecalcRentTaxes(m, r);
    ApplyDateOut(m, r);
    ApplyExtraDayRates(m, r);
    r.Cost = RentRowCost(m, r);
    return r;
}

// The stay rate of a day of the line, for a unit's row r.
Currency lineDayRate(const TUniMainModule& m, const TRentRow& r, const TGroupRentLine& line) {
    // The line's price is first brought down to one day and only then converted by the hotel's
    // pricing for this row, as the full rate is in unitRow. Lines rented by the week or month can
    // thus be continued as day rentals.
    return StayRate(RentRowPricing(m, r), DailyRateFromPeriod(line.Rate_type, line.Rate));
}

// A stay that does not begin with the line (a change of room, a unit placed later, an arrival kept
// when the line's date in moved): a day rental from its own moment to the line's end.
void runToLineEnd(TUniMainModule& m, TRentRow& r, const TGroupRentLine& line, int date, int time, Currency dayRate) {
    // Replaces the row's own period, rate type, rate and duration. The cost is not touched here,
    // so each caller must compute it afterwards; rewriteGroupUnit first puts back the stored
    // first-day and last-day settings.
    r.Date_in = date;
    r.Date_inH = SwitchCalendarDate(date);
    r.Time_in = time;
    r.Rate_type = rtDay;
    r.Rate = dayRate;
    // The duration is counted from the stay's own start to the line's end under the hotel's day
    // rules. A start at or after that end would give zero or less, so at least one day is charged.
    r.Freq = std::max(1, RentDaysBetweenMoments(DaySettingsOf(m.SetupData), date, time, line.Date_out, line.Time_out));
    RecalcRentTaxes(m, r);
    ApplyDateOut(m, r);
    ApplyExtraDayRates(m, r);
}

// Copies a prepared row into the values of a stay insert and computes nothing. The row must
// therefore be complete, with taxes, date out and cost, before it comes here.
TBillsbValues stayValues(const TRentRow& r, Currency billId) {
    TBillsbValues v;
    v.HotelId = r.Hotel_id;
    v.UserId = r.User_id;
    v.MainBillId = r.Main_Bill_id;
    v.MainRowId = r.Main_Row_id;
    v.RentedCapacity = r.RentedCapacity;
    v.BillId = billId;
    v.CustId = r.Cust_id;
    // The row number is fixed at 1 because these values are used only for the first stay of a new
    // bill. Other code here relies on that: a group unit is looked up and released through its row
    // 1.
    v.RowId = 1;
    v.UnitId = r.Unit_id;
    v.DateIn = r.Date_in;
    v.TimeIn = r.Time_in;
    v.DateOut = r.Date_out;
    v.TimeOut = r.Time_out;
    v.Freq = r.Freq;
    v.RateType = r.Rate_type;
    v.Rate = r.Rate;
    v.Cost = r.Cost;
    v.RateExtraDay = r.Rate_Extra_day;
    v.RateDecreasedDay = r.Rate_Decreased_day;
    v.AddedTaxAmount = r.Added_Tax_amount;
    v.AddedTaxPerc = r.Added_Tax_Perc;
    v.AddedTaxAmount2 = r.Added_Tax_amount2;
    v.AddedTaxPerc2 = r.Added_Tax_Perc2;
    v.TaxBaladyAmount = r.Tax_Balady_amount;
    v.TaxBaladyPerc = r.Tax_Balady_Perc;
    // The group form knows just a number of persons per unit, so all guests are entered as adults
    // and the three figures agree.
    v.SCTH_Capacity = v.SCTH_totalAdults = v.SCTH_totalGuests = r.RentedCapacity;
    v.Is_Suite = r.Is_Suite;
    v.Att_Units_Id = r.Att_Units_Id;
    v.Att_Bill_id = r.Att_Bill_id;
    return v;
}

// The unit must still be in service and free for the period, as committed by now. ownBill: the
// group's own bill of the unit being rewritten (0 for a unit being placed).
void recheckUnit(TUniMainModule& m, db::Connection& conn, const TRentRow& period, int persons, Currency ownBill = {}) {
    const int hotel = m.CurrentHotelID;
    const std::string& unit = period.Unit_id;
    const db::Recordset u =
        conn.query("SELECT Status_id, UCapacityMax FROM Units WHERE Hotel_ID = ? AND Unit_id = ?", {hotel, unit});
    // The unit is read again because its status may have changed between planning and saving.
    if (u.empty() || FieldAsIntSafe(u.value(0, 0)) == 4)
        failGroupRent(withUnit("The unit @ is out of service.", unit), withUnit("الوحدة @ خارج الخدمة.", unit));
    int rented = 0, reserved = 0;
    // ownBill is handed over so that a stay being rewritten does not collide with itself. The
    // period tested is the row's, which can start later than the line when the unit joined it
    // later.
    const int code = CheckUnitStatus(m, hotel, period.Date_in, period.Time_in, period.Date_out, period.Time_out, unit,
                                     rented, reserved, ownBill, false);
    if (code == uaCheckFailed)
        failGroupRentWithLastError(m, withUnit("The unit @ could not be checked.", unit),
                                   withUnit("تعذر التحقق من الوحدة @.", unit));
    const bool single = m.SetupData.RoomHasSingleBillCustomer;
    // When a room takes a single bill, any rent in the period refuses it. Otherwise persons are
    // added up: with a maximum of 4 and 3 already rented, 1 more fits, while 2 more make 5 and are
    // refused.
    if (code == uaFullByRents || (single && (code == uaPartlyRented || rented > 0)) ||
        (!single && rented + persons > FieldAsIntSafe(u.value(0, 1)))) {
        // The same conflict has two wordings. A unit being placed was free at planning, so
        // somebody else has taken it since; a unit being rewritten runs into another rent because
        // its own period changed.
        if (ownBill.isZero())
            failGroupRent(withUnit("The unit @ was just taken by another check-in.", unit),
                          withUnit("الوحدة @ تم تأجيرها للتو من مستخدم آخر.", unit));
        failGroupRent(withUnit("Exist Conflict With the Rents of the Unit (@)", unit),
                      withUnit("يوجد تعارض مع ايجارات الوحدة (@)", unit));
    }
}

// A positive amount charges the guest and a negative one takes a charge back. Zero is skipped, so
// a free stay leaves no ledger entry. The date decides where the entry is booked, so a reversal
// has to use the date of the original stay.
void bookToLedger(TUniMainModule& m, Currency cust, int date, Currency debit) {
    if (debit.isZero()) return;
    if (!DoUpdateCustLedger(m, m.CurrentUserID(), m.CurrentHotelID, cust, date, debit, Currency()))
        failGroupRentWithLastError(m, "The guest's ledger could not be written.", "تعذر تحديث حساب النزيل.");
}

// One placed unit as a rent of the group: its bill, stay row, figures, the guest's ledger and the
// unit's status. The unit is checked again first. A suite takes its attached unit along, as its single
// check-in does: a bill and a stay of its own, free of charge and outside the group.
TGroupRentSaveResult::Stay writeGroupUnit(TUniMainModule& m, db::Connection& conn, Currency cust,
                                          const TGroupRentLine& line, const TGroupRentUnit& unit, Currency mainBill,
                                          Currency mainRow, bool placedNow = false) {
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    TRentRow r = unitRow(m, cust, line, unit, mainBill, mainRow);
    // A unit added to a saved line was not stayed in before now.
    if (placedNow) {
        const int today = TodayDateInt(), now = NowTimeInt();
        // The line began on an earlier day, so its own duration would charge days this unit was
        // not used. The unit becomes a day rental from this moment to the line's end.
        if (today > line.Date_in) {
            runToLineEnd(m, r, line, today, now, lineDayRate(m, r, line));
            r.Cost = RentRowCost(m, r);
        } else if (now > r.Time_in) {
            // The line starts today but its time has passed: only the arrival moves to the
            // present, while rate type, rate and duration stay the line's. If the line's time is
            // still ahead, neither branch applies and the unit starts with the line.
            r.Time_in = now;
            ApplyDateOut(m, r);
            r.Cost = RentRowCost(m, r);
        }
    }
    // This must come before the inserts below: once the unit's own bill and stay exist, the check
    // would find them as a conflict. It also uses the start as adjusted above.
    recheckUnit(m, conn, r, unit.Persons);
    const db::Recordset kind = conn.query(
        "SELECT Is_Suite_Unit, Attached_Unit_Id FROM Units WHERE Hotel_ID = ? AND Unit_id = ?", {hotel, unit.Unit_id});
    if (!kind.empty() && VarIsTrueText(kind.value(0, 0))) {
        r.Is_Suite = true;
        r.Att_Units_Id = Trim(FieldAsStrSafe(kind.value(0, 1)));
    }
    // Decided only after the suite flag and the attached unit's number have been set on the row,
    // as both describe what the unit takes along.
    const bool suite = RentsAttachedUnit(r);
    if (suite) {
        TRentRow att = r;
        att.Unit_id = r.Att_Units_Id;
        // Nobody's bill is left out: a stay already on the attached unit is a conflict, named by its unit.
        recheckUnit(m, conn, att, 0, kNoBill);
    }

    // The figures are taken from the finished row, so any change to its cost or taxes has to be
    // made above this line.
    TBillsaValues a = billFiguresOf(r, hotel, user);
    a.MainBillId = mainBill;
    a.MainRowId = mainRow;
    // The bill goes in before the stay because the stay row carries the bill's number, and that
    // number is also needed for the recalculation, the claim and the returned result.
    if (InsertBillA(m, a, r.Bill_id).isZero())
        failGroupRentWithLastError(m, "The bill could not be written.", "تعذر حفظ الفاتورة.");
    if (suite && (r.Att_Bill_id = InsertAttachedBill(m, a)).isZero())
        failGroupRentWithLastError(m, "The attached unit's bill could not be written.",
                                   "تعذر حفظ فاتورة الوحدة الملحقة.");
    if (!InsertBillB(m, hotel, user, BuildBillsbInsertSql(stayValues(r, r.Bill_id))))
        failGroupRentWithLastError(m, "The stay could not be written.", "تعذر حفظ الإقامة.");
    if (suite && !InsertAttachedStay(m, r))
        failGroupRentWithLastError(m, "The attached unit's stay could not be written.",
                                   "تعذر حفظ إقامة الوحدة الملحقة.");
    // The recalculation books the new bill's total on the guest's ledger.
    for (const Currency bill : {r.Bill_id, r.Att_Bill_id})
        if (bill > Currency() && !ReCalcBill(m, hotel, bill))
            failGroupRentWithLastError(m, "The bill could not be computed.", "تعذر حساب الفاتورة.");
    // The claim comes last because it needs the bill's number. If the unit is held by someone else
    // after all, the thrown failure undoes the bill, the stay and the ledger entry with the rest
    // of the transaction.
    if (const auto held = board::claimUnit(m, conn, unit.Unit_id, r.Bill_id, 1, unit.Persons))
        failGroupRent(held->English, held->Arabic);
    return {unit.Unit_id, r.Bill_id, suite ? r.Att_Units_Id : std::string(), r.Att_Bill_id};
}

// Must run under the hotel's number lock, otherwise two clerks could read the same maximum and
// create two groups with one number.
Currency nextMainBill(db::Connection& conn, int hotel) {
    // Bills of a group header that is gone keep their number: a new group never takes it.
    const Currency a = FieldAsCurrSafe(
        conn.scalar("SELECT COALESCE(MAX(Main_Bill_id), 0) FROM Bills_AMainGroups WHERE Hotel_ID = ?", {hotel}));
    const Currency b =
        FieldAsCurrSafe(conn.scalar("SELECT COALESCE(MAX(Main_Bill_id), 0) FROM Bills_a WHERE Hotel_ID = ?", {hotel}));
    // With 41 as the highest number among the headers and 43 among the bills, the new group gets
    // 44. An empty hotel starts at 1.
    return Currency::fromInt(std::max(a, b).truncated() + 1);
}

}  // namespace

// Chooses units in the order of the list, and may return fewer than asked; comparing the result
// with the demand is left to the caller. When a room takes a single bill, units are counted and
// the wanted persons are ignored; otherwise persons are spread over units and the unit count is
// ignored.
std::vector<TGroupRentUnit> PlaceGroupUnits(const TunitsCheck& list, int units, int wanted, bool single,
                                            const std::function<bool(const std::string& unitId)>& raiseToMax) {
    std::vector<TGroupRentUnit> out;
    if (single) {
        for (const TunitCheck& u : list.unitCheck) {
            if (units <= 0) break;
            // A unit shared with anyone, rented or reserved, is not the group's to take whole.
            if (u.UnitStatus != uaFree || u.CurrRenCapacity > 0 || u.CurrResCapacity > 0) continue;
            // At least one person is entered for each unit, even when the list asks for no
            // capacity, so no stay is written for nobody.
            out.push_back({u.Unit_id, std::max(1, u.RequiredCapacity)});
            --units;
        }
        return out;
    }
    int remaining = wanted;
    // Takes as many persons as fit and lowers the remainder. For 5 persons and free units for 2, 2
    // and 3, the units receive 2, 2 and 1. A unit without room is passed over and adds no entry.
    auto take = [&](const TunitCheck& u) {
        const int p = persons(u, remaining);
        if (p <= 0) return;
        out.push_back({u.Unit_id, p});
        remaining -= p;
    };
    // The first pass uses free units only, so that the group shares a unit with others just when
    // the free ones are not enough.
    for (const TunitCheck& u : list.unitCheck) {
        if (remaining <= 0) break;
        if (u.UnitStatus == uaFree) take(u);
    }
    for (const TunitCheck& u : list.unitCheck) {
        if (remaining <= 0) break;
        // The callback is asked last, and only while persons are still without a place, so there
        // is no question about a unit that is not needed. Without a callback, partly used units
        // are never taken.
        if ((u.UnitStatus == uaPartlyRented || u.UnitStatus == uaPartlyReserved) && raiseToMax && raiseToMax(u.Unit_id))
            take(u);
    }
    return out;
}

// Gives callers outside this file the same bounds check that planning applies, so a rate can be
// tested before the rest of the line is complete.
std::optional<TGroupRentRefusal> GroupRateOutOfBounds(TUniMainModule& m, int unitType, int rateType, Currency rate) {
    return rateOutOfBounds(m, unitType, rateType, rate);
}

// Derives the values that depend on a line's period and rate. Call it again after changing date
// in, time in, rate type, duration or rate, or the old results stay in the line.
void ApplyGroupLineRules(TUniMainModule& m, TGroupRentLine& line) {
    line.Rate_Extra_day = line.Rate_Decreased_day = DailyRateFromPeriod(line.Rate_type, line.Rate);
    // The day rates above need no date and are set in any case. Without a date in, there is
    // nothing to count from, and the date out is left untouched.
    if (line.Date_in <= 0) return;
    const TDaySettings day = DaySettingsOf(m.SetupData);
    const TCheckOutMoment out =
        RentCheckOutDateTime(day, RentEndDate(day, line.Rate_type, line.Freq, line.Date_in, line.Time_in));
    line.Date_out = out.Date;
    line.Time_out = out.Time;
}

// Writes nothing to the database but fills in the lines: dates, day rates and Placed. It stops at
// the first refusal, when earlier lines may already have units placed, so lines of a refused plan
// must not be saved.
std::optional<TGroupRentRefusal> PlanGroupRent(TUniMainModule& m, const TGroupRentHeader& header,
                                               std::vector<TGroupRentLine>& lines,
                                               const std::function<bool(const std::string& unitId)>& raiseToMax) {
    const bool single = m.SetupData.RoomHasSingleBillCustomer;
    if (auto r = checkCustomer(m, header.Cust_id)) return r;
    if (auto r = advanceRefusal(header.Credits)) return r;
    if (lines.empty()) return groupRentRefusal("No selected data", "لا يوجد بيانات مختارة");
    // Units already given to an earlier line of this plan. Two lines of the same type may both be
    // offered unit 101; the first takes it and the second does not see it any more. Without this
    // the second line would fail only when it is saved.
    std::set<std::string> taken;
    for (TGroupRentLine& line : lines) {
        if (auto r = checkLine(m, line)) return r;
        // Only the figure that steers the placing is required: the number of units when a room
        // takes a single bill, the number of persons otherwise.
        if ((single ? line.RequiredRentedUnits : line.RequiredRentedCapacity) < 1)
            return groupRentRefusal("No selected data", "لا يوجد بيانات مختارة");

        TunitsCheck list;
        if (auto r = readUnitList(m, line, list)) return r;
        // A unit serves one line only, and only a unit of the line's own type.
        std::erase_if(list.unitCheck, [&](const TunitCheck& u) {
            // Numbers are compared in capitals, so a1 and A1 are one unit. A type of 0 in the list
            // says nothing about the unit's type, so such a unit is let through.
            return taken.contains(UpperCaseAscii(u.Unit_id)) || (u.Unit_type != 0 && u.Unit_type != line.Unit_type);
        });
        line.Placed = PlaceGroupUnits(list, line.RequiredRentedUnits, line.RequiredRentedCapacity, single, raiseToMax);
        int placedPersons = 0;
        for (const TGroupRentUnit& u : line.Placed) {
            taken.insert(UpperCaseAscii(u.Unit_id));
            placedPersons += u.Persons;
        }
        // Success is measured in the same quantity as the demand. A line that can be filled only
        // in part refuses the whole plan, so a group is never saved with fewer units than were
        // asked for.
        const bool short_ = single ? static_cast<int>(line.Placed.size()) < line.RequiredRentedUnits
                                   : placedPersons < line.RequiredRentedCapacity;
        if (short_) {
            const std::string type = std::to_string(line.Unit_type);
            return groupRentRefusal("Not enough free units of the unit type " + type + " for the group.",
                                    "لا توجد وحدات متاحة كافية من نوع الوحدة " + type + " للمجموعة.");
        }
    }
    return std::nullopt;
}

// Takes its connection the same way as the save functions do, so a call made during a save belongs
// to that save's transaction. Run it after the unit bills have been recalculated, or the totals
// lag behind them.
void UpdateGroupTotals(TUniMainModule& m, Currency mainBillId) {
    WriteGroupRentTotals(m, connectionOf(m), m.CurrentHotelID, mainBillId);
}

// Expects lines that PlanGroupRent has accepted: dates and placed units are used as given, and of
// the plan only the units' availability is tested again. A zero Main_Bill_id creates a group, any
// other number adds lines to that one, whose header values are then left to the totals and the
// lines.
TGroupRentSaveResult SaveGroupRent(TUniMainModule& m, const TGroupRentHeader& header,
                                   const std::vector<TGroupRentLine>& lines) {
    TGroupRentSaveResult result;
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    const int today = TodayDateInt();
    const int now = NowTimeInt();
    try {
        db::Connection& conn = connectionOf(m);
        db::Transaction tx(conn);
        // Taken before the first number is read, and held while group, line and bill numbers are
        // worked out from the current maximum.
        LockHotelForNumbers(conn, hotel);

        Currency mainBill = header.Main_Bill_id;
        if (mainBill.isZero()) {
            if (lines.empty()) failGroupRent("No selected data", "لا يوجد بيانات مختارة");
            mainBill = nextMainBill(conn, hotel);
            // The header starts with the first line's period only because the columns need a
            // value. Once the lines are in, headerFollowsItsLines sets the period that fits them
            // all.
            const TGroupRentLine& first = lines.front();
            int units = 0, persons = 0;
            for (const TGroupRentLine& l : lines) {
                units += static_cast<int>(l.Placed.size());
                // Persons and units are counted from what was really placed, not from what the
                // lines asked for.
                for (const TGroupRentUnit& u : l.Placed) persons += u.Persons;
            }
            const Currency day = DailyRateFromPeriod(header.Rate_type, Currency());
            conn.exec(
                "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Bill_time, Cust_id, "
                "Freq, "
                "Rate, Rate_type, Date_in, Date_inH, Date_out, Date_outH, Time_in, Time_out, Total_Cost, Credits, "
                "GrVoucher_id, Rate_Extra_day, Rate_Decreased_day, RequiredRentedCapacity, RequiredRentedUnits, "
                "Remarks, "
                "User_id, Added_Tax_amount, Added_Tax_Perc, Tax_Balady_amount, Tax_Balady_Perc) VALUES (?, ?, ?, ?, ?, "
                "?, ?, 0, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0)",
                {hotel,
                 mainBill,
                 today,
                 SwitchCalendarDate(today),
                 now,
                 header.Cust_id,
                 header.Freq,
                 header.Rate_type,
                 first.Date_in,
                 SwitchCalendarDate(first.Date_in),
                 first.Date_out,
                 SwitchCalendarDate(first.Date_out),
                 first.Time_in,
                 first.Time_out,
                 header.Credits,
                 day,
                 day,
                 persons,
                 units,
                 header.Remarks,
                 user});
        } else if (FieldAsIntSafe(
                       conn.scalar("SELECT COUNT(*) FROM Bills_AMainGroups WHERE Hotel_ID = ? AND Main_Bill_id = ?",
                                   {hotel, mainBill})) == 0) {
            failGroupRent("Incorrect group no ", "رقم المجموعة");
        } else if (checkedOut(conn, hotel, mainBill)) {
            failGroupRent(kGroupLeft.English, kGroupLeft.Arabic);
        }

        for (const TGroupRentLine& line : lines) {
            // An unplanned line would be stored without any stay. The failure also undoes the
            // lines and units written before it in this loop.
            if (line.Placed.empty()) failGroupRent("No selected data", "لا يوجد بيانات مختارة");
            const Currency mainRow = Currency::fromInt(
                FieldAsCurrSafe(conn.scalar("SELECT COALESCE(MAX(Main_Row_id), 0) FROM Bills_AGroups WHERE Hotel_ID = "
                                            "? AND Main_Bill_id = ?",
                                            {hotel, mainBill}))
                    .truncated() +
                1);
            // The line stores its rate as typed, while its stays hold the rate after the hotel's
            // pricing. Its cost is rate times duration for one unit: 300 for 4 days stores 1200,
            // however many units the line has.
            conn.exec(
                "INSERT INTO Bills_AGroups (Hotel_id, Main_Bill_id, Main_Row_id, Unit_type, Bill_date, Bill_dateH, "
                "Cust_id, Date_in, Date_inH, Date_out, Date_outH, Time_in, Time_out, Rate_type, Rate, Freq, Cost, "
                "Checked_out, User_id, Rate_Extra_day, Rate_Decreased_day, RequiredRentedUnits, "
                "RequiredRentedCapacity, "
                "GrVoucher_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                {hotel,
                 mainBill,
                 mainRow,
                 line.Unit_type,
                 today,
                 SwitchCalendarDate(today),
                 header.Cust_id,
                 line.Date_in,
                 SwitchCalendarDate(line.Date_in),
                 line.Date_out,
                 SwitchCalendarDate(line.Date_out),
                 line.Time_in,
                 line.Time_out,
                 line.Rate_type,
                 line.Rate,
                 line.Freq,
                 line.Rate * line.Freq,
                 false,
                 user,
                 line.Rate_Extra_day,
                 line.Rate_Decreased_day,
                 line.RequiredRentedUnits,
                 line.RequiredRentedCapacity});

            // The line row comes first, since its number is written on each bill and stay and ties
            // them to it.
            for (const TGroupRentUnit& unit : line.Placed)
                result.Stays.push_back(writeGroupUnit(m, conn, header.Cust_id, line, unit, mainBill, mainRow));
        }
        headerFollowsItsLines(conn, hotel, mainBill);
        // Follows the last unit, whose bill was recalculated in writeGroupUnit, and precedes the
        // commit so that nobody reads a group with its opening total of zero.
        UpdateGroupTotals(m, mainBill);
        tx.commit();
        // Set only after the commit, so a failed save of a new group returns no number that was
        // never stored.
        result.Main_Bill_id = mainBill;
    } catch (const TGroupRentFailure& f) {
        result.English = f.English;
        result.Arabic = f.Arabic;
    } catch (const web::UserError&) {
        // Passed on to the caller as it is. The transaction ends uncommitted here too, but no
        // rollback entry is logged.
        throw;
    } catch (const std::exception& e) {
        result.English = std::string("The group rent could not be saved: ") + e.what();
        result.Arabic = std::string("تعذر حفظ تأجير المجموعة: ") + e.what();
    }
    // A filled English text is the sign of failure, so each failure raised above must bring one.
    if (!result.English.empty()) {
        // The journal holds the steps that ran; it says that they were undone.
        WriteAppLog(m.FilesPath, "Group rent save rolled back: " + result.English);
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, user, hotel, "Rent_Group_EditRollback|" + result.English);
        // Stays written before the failure no longer exist; leaving them in the result would have
        // the caller refresh tiles and report rents that are not there.
        result.Stays.clear();
        return result;
    }
    result.Ok = true;
    return result;
}

// ---- Corrections of a saved group ---------------------------------------------------------------------

namespace {

// One unit row of a saved line, as it stands.
struct TGroupUnitRow {
    Currency Bill_id, Att_Bill_id, Cust_id;
    int Row_id = 1;
    std::string Unit_id;
    // The type of the unit itself, not that of the line. The two can differ after a change of
    // room.
    int Unit_type = 0;
    int Date_in = 0, Time_in = 0;
    int Persons = 0;
    bool Checked_out = false;
    int Rate_type = 0;
    Currency Rate;
    // Kept here because a rewritten row is built anew from the unit's defaults. Without carrying
    // these settings over, an edit of the line would silently change how the guest's first and
    // last days are charged.
    bool Calc_First_Day = true, Calc_last_Day = true;
    Currency Calc_First_Day_Amount, Calc_Last_Day_Amount;
};

// The line as it was stored before the edit.
struct TStoredLine {
    // What the edit is compared with: the old date in tells which stays began with the line, the
    // old rate and rate type whether the price changed.
    int Date_in = 0, Rate_type = 0;
    Currency Rate;
};

// Returns the stays of a line, checked out or not, so callers filter for themselves. A bill gives
// several rows after a change of room; the sorting puts its rows together with the first stay in
// front, which the person count in PlanGroupLineEdit relies on.
std::vector<TGroupUnitRow> unitRowsOf(db::Connection& conn, int hotel, Currency mainBill, Currency mainRow) {
    db::Recordset rs = conn.query(
        "SELECT b.Bill_id, b.Row_id, b.Att_Bill_id, b.Cust_id, b.Unit_id, u.Unit_type, b.Date_in, b.Time_in, "
        "b.RentedCapacity, b.Checked_out, b.Rate_type, b.Rate, b.Calc_First_Day, b.Calc_First_Day_Amount, "
        "b.Calc_last_Day, b.Calc_Last_Day_Amount FROM Bills_b b LEFT JOIN Units u ON u.Hotel_id = b.Hotel_id AND "
        "u.Unit_id = "
        "b.Unit_id WHERE b.Hotel_ID = ? AND b.Main_Bill_id = ? AND b.Main_Row_id = ? ORDER BY b.Bill_id, b.Row_id",
        {hotel, mainBill, mainRow});
    std::vector<TGroupUnitRow> out;
    for (rs.first(); !rs.eof(); rs.next()) {
        TGroupUnitRow r;
        r.Bill_id = FieldAsCurrSafe(rs.field("Bill_id"));
        r.Row_id = FieldAsIntSafe(rs.field("Row_id"));
        r.Att_Bill_id = FieldAsCurrSafe(rs.field("Att_Bill_id"));
        r.Cust_id = FieldAsCurrSafe(rs.field("Cust_id"));
        r.Unit_id = FieldAsStrSafe(rs.field("Unit_id"));
        r.Unit_type = FieldAsIntSafe(rs.field("Unit_type"));
        r.Date_in = FieldAsIntSafe(rs.field("Date_in"));
        r.Time_in = FieldAsIntSafe(rs.field("Time_in"));
        r.Persons = FieldAsIntSafe(rs.field("RentedCapacity"));
        r.Checked_out = FieldAsBoolSafe(rs.field("Checked_out"));
        r.Rate_type = FieldAsIntSafe(rs.field("Rate_type"));
        r.Rate = FieldAsCurrSafe(rs.field("Rate"));
        // A row written before these columns had values counts its first and last days.
        r.Calc_First_Day = rs.field("Calc_First_Day").isNull() || FieldAsBoolSafe(rs.field("Calc_First_Day"));
        r.Calc_last_Day = rs.field("Calc_last_Day").isNull() || FieldAsBoolSafe(rs.field("Calc_last_Day"));
        r.Calc_First_Day_Amount = FieldAsCurrSafe(rs.field("Calc_First_Day_Amount"));
        r.Calc_Last_Day_Amount = FieldAsCurrSafe(rs.field("Calc_Last_Day_Amount"));
        out.push_back(std::move(r));
    }
    return out;
}

// A row the edit of the line gives back: the line now asks another unit type than it did, and this
// unit is not of it. A guest whom a change of room moved to another type stays while the line keeps
// its type.
bool releasedByEdit(const TGroupUnitRow& r, const TGroupRentLine& line, int storedType) {
    // If a line goes from type 2 to type 3, its open units of type 2 are given back, while a guest
    // already moved to a unit of type 3 stays. Checked-out rows are never released.
    return !r.Checked_out && line.Unit_type != storedType && r.Unit_type != line.Unit_type;
}

// Returns the type in the database, which is the one before the edit only as long as the line has
// not been updated.
int storedUnitType(db::Connection& conn, int hotel, Currency mainBill, Currency mainRow) {
    return FieldAsIntSafe(
        conn.scalar("SELECT Unit_type FROM Bills_AGroups WHERE Hotel_ID = ? AND Main_Bill_id = ? AND Main_Row_id = ?",
                    {hotel, mainBill, mainRow}));
}

// Gives a group's unit back: its bill goes whole, with its charge on the guest's ledger. Only a bill
// that is the group's stay alone may go; money, services or a change of room are settled first.
void releaseGroupUnit(TUniMainModule& m, db::Connection& conn, Currency mainBill, Currency billId,
                      std::vector<std::string>& released) {
    const int hotel = m.CurrentHotelID;
    db::Recordset rs = conn.query(
        "SELECT a.Cust_id, a.Total_cost, a.Credits, b.Unit_id, b.Date_in, a.Checked_out, b.Att_Bill_id, "
        "b.Att_Units_Id FROM Bills_a a JOIN Bills_b b ON b.Hotel_id = a.Hotel_id AND b.Bill_id = a.Bill_id AND "
        "b.Row_id = 1 WHERE a.Hotel_ID = ? AND a.Bill_id = ? AND a.Main_Bill_id = ?",
        {hotel, billId, mainBill});
    // The query also asks for the group's number, so a bill of another group or of none ends here
    // and is not deleted.
    if (rs.empty()) failGroupRent("Incorrect group no ", "رقم المجموعة");
    const std::string unit = FieldAsStrSafe(rs.field("Unit_id"));
    if (FieldAsBoolSafe(rs.field("Checked_out")))
        failGroupRent(withUnit("The unit @ has checked out; it cannot be removed from the group.", unit),
                      withUnit("الوحدة @ غادرت؛ لا يمكن إزالتها من المجموعة.", unit));
    const Currency att = FieldAsCurrSafe(rs.field("Att_Bill_id"));
    // Counts for the hotel and this bill; the parameters are fixed, so each statement must name
    // the hotel first and the bill second.
    auto countOf = [&](const char* sql) { return FieldAsIntSafe(conn.scalar(sql, {hotel, billId})); };
    // Four things keep the bill in the group: credits, a voucher that is not deleted, a service
    // row, or more than one stay row. Deleting the bill would otherwise leave money or services
    // pointing at nothing.
    if (!FieldAsCurrSafe(rs.field("Credits")).isZero() ||
        countOf("SELECT COUNT(*) FROM Vouchers WHERE Hotel_ID = ? AND Bill_id = ? AND Deleted = 0") > 0 ||
        countOf("SELECT COUNT(*) FROM Bills_c WHERE Hotel_ID = ? AND Bill_id = ?") > 0 ||
        countOf("SELECT COUNT(*) FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ?") > 1)
        failGroupRent(withUnit("The unit @ has payments, services, a change of room or a stay continued by a booking; "
                               "it cannot be removed from the group.",
                               unit),
                      withUnit("الوحدة @ عليها مدفوعات أو خدمات أو تغيير غرفة أو إقامة ممددة بحجز؛ لا يمكن إزالتها "
                               "من المجموعة.",
                               unit));
    // The charge is taken back before the rows go, under the date in of the stay. A bill of 1200
    // is booked as -1200, which returns the guest's ledger to where it was without this unit.
    bookToLedger(m, FieldAsCurrSafe(rs.field("Cust_id")), FieldAsIntSafe(rs.field("Date_in")),
                 -FieldAsCurrSafe(rs.field("Total_cost")));
    // A suite's attached unit has a bill of its own, which must go as well or that unit would stay
    // occupied by a stay without its suite.
    std::vector<std::pair<Currency, std::string>> bills{{billId, unit}};
    if (att > Currency()) bills.emplace_back(att, FieldAsStrSafe(rs.field("Att_Units_Id")));
    for (const auto& [bill, u] : bills) {
        conn.exec("DELETE FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ?", {hotel, bill});
        conn.exec("DELETE FROM Bills_a WHERE Hotel_ID = ? AND Bill_id = ?", {hotel, bill});
        // A unit that holds another stay by now keeps its status.
        conn.exec(
            "UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Hotel_ID = ? AND Unit_id = ? AND "
            "Bill_id = ?",
            {hotel, u, bill});
        // Reported to the caller for the refresh of its tile. An attached bill without a unit
        // number has no tile to refresh.
        if (!u.empty()) released.push_back(u);
    }
    LogUserSql(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), hotel,
               "Rent_Group_EditRelease|" + billId.toString(0) + "|" + unit);
}

// Rewrites one open unit row from the edited line: its stay, its bill's figures, and the guest's
// ledger from the old total (in the month the stay was booked) to the new one.
void rewriteGroupUnit(TUniMainModule& m, db::Connection& conn, Currency cust, const TGroupRentLine& line,
                      const TStoredLine& before, const TGroupUnitRow& row, Currency mainBill) {
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    // The stay keeps its own arrival time, so a changed line time does not rewrite when the guest
    // came. The person count is likewise the row's, not one worked out from the line.
    TRentRow r = unitRow(m, cust, line, {row.Unit_id, row.Persons}, mainBill, line.Main_Row_id, row.Time_in);
    // A stay begun with the line (or kept before it) is the guest's arrival: it follows a new date in
    // only with the clerk's consent.
    const bool arrival = row.Row_id == 1 && row.Date_in <= before.Date_in;
    // Say line and stay began on the 5th and the line moves to the 7th. With consent the stay
    // starts on the 7th as well; without it, the stay keeps the 5th and is charged by the day up
    // to the line's new end.
    const int start = arrival && line.MoveRunningStays ? line.Date_in : row.Date_in;
    // A first stay that starts with the line keeps the line's rate type and duration. Any other
    // row covers a different span and needs its own count of days.
    if (start != line.Date_in || row.Row_id != 1) {
        // A change of room priced its row; a new line price reprices it.
        const bool ownPrice =
            row.Rate_type == rtDay && line.Rate == before.Rate && line.Rate_type == before.Rate_type && !arrival;
        // A room changed at 350 a day in a line of 300 stays at 350 while the line's price is left
        // alone. If the line goes to 320, the row takes its day rate from the new price.
        runToLineEnd(m, r, line, start, row.Time_in, ownPrice ? row.Rate : lineDayRate(m, r, line));
    }
    r.Bill_id = row.Bill_id;
    r.Row_id = row.Row_id;
    r.Calc_First_Day = row.Calc_First_Day;
    r.Calc_First_Day_Amount = row.Calc_First_Day_Amount;
    r.Calc_last_Day = row.Calc_last_Day;
    r.Calc_Last_Day_Amount = row.Calc_Last_Day_Amount;
    // Computed after the period, the price and the first-day and last-day settings are final,
    // because all of them go into it.
    r.Cost = RentRowCost(m, r);
    // The bill is left out of its own check; otherwise a stay that is merely extended would always
    // meet itself. The check comes before the first write for this row.
    recheckUnit(m, conn, r, row.Persons, row.Bill_id);
    if (row.Att_Bill_id > Currency()) {
        TRentRow att = r;
        att.Unit_id = FieldAsStrSafe(conn.scalar(
            "SELECT Unit_id FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = 1", {hotel, row.Att_Bill_id}));
        recheckUnit(m, conn, att, row.Persons, row.Att_Bill_id);
    }
    // The bill's stored total goes with it to its new guest; the recalculation below moves the
    // ledger by what the edit changes.
    if (row.Cust_id != cust) {
        // With 1200 stored, the old guest is credited 1200 and the new one charged 1200. If the
        // edit then makes the bill 1500, the recalculation has only the difference of 300 left to
        // book.
        const Currency stored = billTotal(conn, hotel, row.Bill_id);
        bookToLedger(m, row.Cust_id, row.Date_in, -stored);
        bookToLedger(m, cust, row.Date_in, stored);
    }
    if (row.Cust_id != cust)
        for (const Currency bill : {row.Bill_id, row.Att_Bill_id})
            if (bill > Currency()) {
                // The owner has to change before ReCalcBill runs, so that the difference goes to
                // the new guest. All rows of the bill are changed, including stays in earlier
                // rooms that this rewrite does not otherwise touch.
                conn.exec("UPDATE Bills_a SET Cust_id = ? WHERE Hotel_ID = ? AND Bill_id = ?", {cust, hotel, bill});
                conn.exec("UPDATE Bills_b SET Cust_id = ? WHERE Hotel_ID = ? AND Bill_id = ?", {cust, hotel, bill});
            }
    // Addresses one stay by bill and row number, so the other rooms of the same bill keep their
    // periods and prices.
    const db::Statement stay{
        "UPDATE Bills_b SET Cust_id = ?, Date_in = ?, Date_inH = ?, Time_in = ?, Date_out = ?, Date_outH = ?, "
        "Time_out = ?, Rate_type = ?, Rate = ?, Freq = ?, Rate_Extra_day = ?, Rate_Decreased_day = ?, "
        "Added_Tax_amount = ?, Added_Tax_Perc = ?, Added_Tax_amount2 = ?, Added_Tax_Perc2 = ?, Tax_Balady_amount = ?, "
        "Tax_Balady_Perc = ?, Cost = ? WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = ?",
        {r.Cust_id,
         r.Date_in,
         r.Date_inH,
         r.Time_in,
         r.Date_out,
         r.Date_outH,
         r.Time_out,
         r.Rate_type,
         r.Rate,
         r.Freq,
         r.Rate_Extra_day,
         r.Rate_Decreased_day,
         r.Added_Tax_amount,
         r.Added_Tax_Perc,
         r.Added_Tax_amount2,
         r.Added_Tax_Perc2,
         r.Tax_Balady_amount,
         r.Tax_Balady_Perc,
         r.Cost,
         hotel,
         r.Bill_id,
         r.Row_id}};
    if (!UpdateBillB(m, hotel, user, stay))
        failGroupRentWithLastError(m, "The stay could not be written.", "تعذر حفظ الإقامة.");
    // The suite's attached room follows its main unit's period, free of charge.
    if (row.Att_Bill_id > Currency() &&
        !UpdateBillB(m, hotel, user,
                     {"UPDATE Bills_b SET Date_in = ?, Date_inH = ?, Time_in = ?, Date_out = ?, Date_outH = ?, "
                      "Time_out = ?, Rate_type = ?, Freq = ?, RentedCapacity = ? WHERE Hotel_ID = ? AND Bill_id = ?",
                      {r.Date_in, r.Date_inH, r.Time_in, r.Date_out, r.Date_outH, r.Time_out, r.Rate_type, r.Freq,
                       r.RentedCapacity, hotel, row.Att_Bill_id}}))
        failGroupRentWithLastError(m, "The attached unit's stay could not be written.",
                                   "تعذر حفظ إقامة الوحدة الملحقة.");
    // Runs after both stays are stored, since the bills' figures must reflect the new costs. A
    // missing attached bill has number 0 and is skipped.
    for (const Currency bill : {row.Bill_id, row.Att_Bill_id})
        if (bill > Currency() && !ReCalcBill(m, hotel, bill))
            failGroupRentWithLastError(m, "The bill could not be computed.", "تعذر حساب الفاتورة.");
}

// Runs one correction in its own transaction under the hotel's number lock; a refusal or failure
// anywhere leaves the group as it was.
template <class Work>
TGroupEditResult inGroupTransaction(TUniMainModule& m, const char* what, Work work) {
    // The work fills this result while the transaction is still open, so its lists hold only
    // intended changes until the commit has succeeded.
    TGroupEditResult result;
    try {
        db::Connection& conn = connectionOf(m);
        db::Transaction tx(conn);
        LockHotelForNumbers(conn, m.CurrentHotelID);
        // The work reports a refusal by throwing; returning normally means that its changes are to
        // be committed. It must not commit by itself.
        work(conn, result);
        tx.commit();
        result.Ok = true;
        return result;
    } catch (const TGroupRentFailure& f) {
        result.English = f.English;
        result.Arabic = f.Arabic;
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        result.English = std::string("The group rent could not be saved: ") + e.what();
        result.Arabic = std::string("تعذر حفظ تأجير المجموعة: ") + e.what();
    }
    WriteAppLog(m.FilesPath, std::string(what) + " rolled back: " + result.English);
    SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), m.CurrentHotelID,
                    std::string("Rent_Group_EditRollback|") + result.English);
    // Whatever the work had listed was undone, so the caller must find neither stays to report nor
    // units to refresh.
    result.Stays.clear();
    result.Released.clear();
    return result;
}

// Guards against a line that another user deleted in the meantime: an update would then match no
// row and still look like success.
void requireLine(db::Connection& conn, int hotel, Currency mainBill, Currency mainRow) {
    if (FieldAsIntSafe(conn.scalar(
            "SELECT COUNT(*) FROM Bills_AGroups WHERE Hotel_ID = ? AND Main_Bill_id = ? AND Main_Row_id = ?",
            {hotel, mainBill, mainRow})) == 0)
        failGroupRent("Incorrect group no ", "رقم المجموعة");
}

// A line whose units have all checked out is settled: their bills are closed, so a new period or rate
// could reach none of them and would only set the line apart from its bills and the group's totals.
std::optional<TGroupRentRefusal> lineHasLeft(db::Connection& conn, int hotel, Currency mainBill, Currency mainRow) {
    const std::vector<TGroupUnitRow> rows = unitRowsOf(conn, hotel, mainBill, mainRow);
    // A line without any stay is not settled and can still be edited, for instance to place units
    // in it again. One open stay is enough to keep the line open.
    if (rows.empty() || std::ranges::any_of(rows, [](const TGroupUnitRow& r) { return !r.Checked_out; }))
        return std::nullopt;
    return groupRentRefusal("The units of this line have all checked out; the line cannot be changed.",
                            "غادرت كل وحدات هذا السطر؛ لا يمكن تعديله.");
}

}  // namespace

std::optional<TGroupRentRefusal> PlanGroupLineEdit(TUniMainModule& m, const TGroupRentHeader& header,
                                                   TGroupRentLine& line,
                                                   const std::function<bool(const std::string& unitId)>& raiseToMax) {
    // Emptied first, so that neither a refusal nor the early return below leaves units of a former
    // plan that a save would place again.
    line.Placed.clear();
    if (auto r = lineHasLeft(connectionOf(m), m.CurrentHotelID, header.Main_Bill_id, line.Main_Row_id)) return r;
    if (auto r = checkCustomer(m, header.Cust_id)) return r;
    if (auto r = checkLine(m, line)) return r;
    const bool single = m.SetupData.RoomHasSingleBillCustomer;
    if (line.RequiredRentedUnits < 0 || line.RequiredRentedCapacity < 0)
        return groupRentRefusal("No selected data", "لا يوجد بيانات مختارة");
    // Starts from what the line asks in total and is lowered by what it already holds; the rest is
    // what has to be found. A line asking for 5 units that holds 3 needs 2 more.
    int units = line.RequiredRentedUnits, persons = line.RequiredRentedCapacity;
    std::set<std::string> own;
    std::set<Currency> bills;
    db::Connection& conn = connectionOf(m);
    const int storedType = storedUnitType(conn, m.CurrentHotelID, header.Main_Bill_id, line.Main_Row_id);
    for (const TGroupUnitRow& r : unitRowsOf(conn, m.CurrentHotelID, header.Main_Bill_id, line.Main_Row_id)) {
        // A unit to be given back does not count as held, so after a change of type the line looks
        // for replacements of the new type.
        if (releasedByEdit(r, line, storedType)) continue;
        // Entered before the test for a repeated bill, so that both the old and the new room of a
        // guest who moved are kept out of the search.
        own.insert(UpperCaseAscii(r.Unit_id));
        // A guest who changed room is one unit of the line, however many rows his bill has.
        if (!bills.insert(r.Bill_id).second) continue;
        --units;
        persons -= r.Persons;
    }
    // Fewer asked than the line holds adds nothing and takes nothing away: a unit leaves by its own delete.
    if ((single ? units : persons) <= 0) return std::nullopt;
    TunitsCheck list;
    // Clearing the picks makes readUnitList ask for the units that are free now instead of using a
    // former search.
    line.Units = {};
    // Units placed now are looked for from now to the line's end.
    TGroupRentLine from = line;
    // The search works on a copy, because the line itself must keep its original date in for
    // saving. Asking from the line's start would refuse units that were occupied earlier but are
    // free today.
    if (TodayDateInt() > from.Date_in) {
        from.Date_in = TodayDateInt();
        from.Time_in = NowTimeInt();
    }
    if (auto r = readUnitList(m, from, list)) return r;
    std::erase_if(list.unitCheck, [&](const TunitCheck& u) {
        return own.contains(UpperCaseAscii(u.Unit_id)) || (u.Unit_type != 0 && u.Unit_type != line.Unit_type);
    });
    // Only the missing part is asked for, not the line's full demand, and the shortage test below
    // compares with the same remainder.
    line.Placed = PlaceGroupUnits(list, units, persons, single, raiseToMax);
    int placedPersons = 0;
    for (const TGroupRentUnit& u : line.Placed) placedPersons += u.Persons;
    if (single ? static_cast<int>(line.Placed.size()) < units : placedPersons < persons) {
        const std::string type = std::to_string(line.Unit_type);
        return groupRentRefusal("Not enough free units of the unit type " + type + " for the group.",
                                "لا توجد وحدات متاحة كافية من نوع الوحدة " + type + " للمجموعة.");
    }
    return std::nullopt;
}

TGroupEditResult SaveGroupLineEdit(TUniMainModule& m, const TGroupRentHeader& header, const TGroupRentLine& line) {
    const int hotel = m.CurrentHotelID;
    const Currency mainBill = header.Main_Bill_id;
    return inGroupTransaction(m, "Group line edit", [&](db::Connection& conn, TGroupEditResult& result) {
        requireLine(conn, hotel, mainBill, line.Main_Row_id);
        // Repeats the planner's test under the lock, as the last unit may have checked out between
        // planning and saving.
        if (auto r = lineHasLeft(conn, hotel, mainBill, line.Main_Row_id)) failGroupRent(r->English, r->Arabic);
        // Old dates and prices are read before the update further down replaces them; the
        // rewriting of each stay depends on them.
        const db::Recordset stored = conn.query(
            "SELECT Date_in, Rate_type, Rate, Date_out, Time_out FROM Bills_AGroups WHERE Hotel_ID = ? AND "
            "Main_Bill_id = ? AND Main_Row_id = ?",
            {hotel, mainBill, line.Main_Row_id});
        const TStoredLine before{FieldAsIntSafe(stored.field("Date_in")), FieldAsIntSafe(stored.field("Rate_type")),
                                 FieldAsCurrSafe(stored.field("Rate"))};
        // The business day the line's stays ended on before the edit.
        const int storedEnd =
            IncDaysDateInt(RentDayBounds(DaySettingsOf(m.SetupData), FieldAsIntSafe(stored.field("Date_out")),
                                         FieldAsIntSafe(stored.field("Time_out")))
                               .LastDate,
                           1);
        const int storedType = storedUnitType(conn, hotel, mainBill, line.Main_Row_id);
        for (const TGroupUnitRow& r : unitRowsOf(conn, hotel, mainBill, line.Main_Row_id)) {
            // A closed stay keeps its figures even while other units of the line are changed.
            if (r.Checked_out) continue;
            // A stay the guest's own booking continued from the line's end runs that booking's nights,
            // which the line never held: its row keeps them.
            if (r.Row_id != 1 && r.Date_in >= storedEnd && !releasedByEdit(r, line, storedType)) continue;
            if (releasedByEdit(r, line, storedType)) {
                // Removes the whole bill. If it holds payments, services or several rows, the
                // refusal cancels the complete edit, not just this unit.
                releaseGroupUnit(m, conn, mainBill, r.Bill_id, result.Released);
                continue;
            }
            rewriteGroupUnit(m, conn, header.Cust_id, line, before, r, mainBill);
            result.Stays.push_back({r.Unit_id, r.Bill_id, {}, r.Att_Bill_id});
        }
        conn.exec(
            "UPDATE Bills_AGroups SET Unit_type = ?, Cust_id = ?, Date_in = ?, Date_inH = ?, Date_out = ?, Date_outH = "
            "?, Time_in = ?, Time_out = ?, Rate_type = ?, Rate = ?, Freq = ?, Cost = ?, Rate_Extra_day = ?, "
            "Rate_Decreased_day = ?, RequiredRentedUnits = ?, RequiredRentedCapacity = ?, User_id = ? WHERE Hotel_ID "
            "= ? AND Main_Bill_id = ? AND Main_Row_id = ?",
            {line.Unit_type,
             header.Cust_id,
             line.Date_in,
             SwitchCalendarDate(line.Date_in),
             line.Date_out,
             SwitchCalendarDate(line.Date_out),
             line.Time_in,
             line.Time_out,
             line.Rate_type,
             line.Rate,
             line.Freq,
             line.Rate * line.Freq,
             line.Rate_Extra_day,
             line.Rate_Decreased_day,
             line.RequiredRentedUnits,
             line.RequiredRentedCapacity,
             m.CurrentUserID(),
             hotel,
             mainBill,
             line.Main_Row_id});
        // New units follow the releases and rewrites, so their availability check sees the group's
        // other stays as they will be. The last argument marks them as placed now, so they are not
        // charged from the line's start.
        for (const TGroupRentUnit& unit : line.Placed)
            result.Stays.push_back(
                writeGroupUnit(m, conn, header.Cust_id, line, unit, mainBill, line.Main_Row_id, true));
        headerFollowsItsLines(conn, hotel, mainBill);
        UpdateGroupTotals(m, mainBill);
    });
}

TGroupEditResult DeleteGroupUnit(TUniMainModule& m, Currency mainBill, Currency billId) {
    const int hotel = m.CurrentHotelID;
    return inGroupTransaction(m, "Group unit delete", [&](db::Connection& conn, TGroupEditResult& result) {
        // Read before the release, which deletes this very row; the line number and the persons
        // are needed afterwards.
        db::Recordset rs = conn.query(
            "SELECT Main_Row_id, RentedCapacity FROM Bills_b WHERE Hotel_ID = ? AND Bill_id = ? AND Row_id = 1 AND "
            "Main_Bill_id = ?",
            {hotel, billId, mainBill});
        if (rs.empty()) failGroupRent("Incorrect group no ", "رقم المجموعة");
        releaseGroupUnit(m, conn, mainBill, billId, result.Released);
        // The line keeps asking what it still holds, so that saving it again does not place the unit anew.
        conn.exec(
            "UPDATE Bills_AGroups SET RequiredRentedUnits = CASE WHEN RequiredRentedUnits > 0 THEN "
            "RequiredRentedUnits - 1 ELSE 0 END, RequiredRentedCapacity = CASE WHEN RequiredRentedCapacity > ? THEN "
            "RequiredRentedCapacity - ? ELSE 0 END WHERE Hotel_ID = ? AND Main_Bill_id = ? AND Main_Row_id = ?",
            {FieldAsIntSafe(rs.field("RentedCapacity")), FieldAsIntSafe(rs.field("RentedCapacity")), hotel, mainBill,
             FieldAsCurrSafe(rs.field("Main_Row_id"))});
        // The line's period is unchanged, so the header's dates need no update, only its totals.
        UpdateGroupTotals(m, mainBill);
    });
}

TGroupEditResult DeleteGroupRentLine(TUniMainModule& m, Currency mainBill, Currency mainRow) {
    const int hotel = m.CurrentHotelID;
    return inGroupTransaction(m, "Group line delete", [&](db::Connection& conn, TGroupEditResult& result) {
        requireLine(conn, hotel, mainBill, mainRow);
        // Releasing works on whole bills, so each is handled once through its first row. One unit
        // that may not be removed stops the deletion and keeps the line with all its units.
        for (const TGroupUnitRow& r : unitRowsOf(conn, hotel, mainBill, mainRow))
            if (r.Row_id == 1) releaseGroupUnit(m, conn, mainBill, r.Bill_id, result.Released);
        // The line goes after its units, and only when every one could be released. The group's
        // header is not deleted here.
        conn.exec("DELETE FROM Bills_AGroups WHERE Hotel_ID = ? AND Main_Bill_id = ? AND Main_Row_id = ?",
                  {hotel, mainBill, mainRow});
        headerFollowsItsLines(conn, hotel, mainBill);
        UpdateGroupTotals(m, mainBill);
    });
}

std::optional<TGroupRentRefusal> UpdateGroupRentHeader(TUniMainModule& m, Currency mainBill,
                                                       const TGroupHeaderEdit& e) {
    // Checked before the transaction opens, so a negative advance takes no lock and leaves no
    // rollback entry in the log.
    if (auto r = advanceRefusal(e.Credits)) return r;
    const int hotel = m.CurrentHotelID;
    const TGroupEditResult r = inGroupTransaction(m, "Group header save", [&](db::Connection& conn, TGroupEditResult&) {
        if (FieldAsIntSafe(conn.scalar("SELECT COUNT(*) FROM Bills_AMainGroups WHERE Hotel_ID = ? AND Main_Bill_id = ?",
                                       {hotel, mainBill})) == 0)
            failGroupRent("Incorrect group no ", "رقم المجموعة");
        // Tested under the lock, because the last guest may have left while the clerk was typing.
        if (checkedOut(conn, hotel, mainBill)) failGroupRent(kGroupLeft.English, kGroupLeft.Arabic);
        // Once a grouping voucher holds the advance, the payment owns it.
        conn.exec(
            "UPDATE Bills_AMainGroups SET Bill_time = ?, Remarks = ?, Credits = CASE WHEN COALESCE(GrVoucher_id, 0) > "
            "0 THEN Credits ELSE ? END WHERE Hotel_ID = ? AND Main_Bill_id = ?",
            {e.Bill_time, Trim(e.Remarks).substr(0, 100), e.Credits, hotel, mainBill});
        UpdateGroupTotals(m, mainBill);
    });
    // Turns the transaction's result into the form the planners use: an empty answer means the
    // header was saved.
    if (!r.Ok) return groupRentRefusal(r.English, r.Arabic);
    return std::nullopt;
}

// Read without the lock, so the answer suits display; the header save and the adding of lines ask
// again inside their transactions. A group without stays answers false.
bool GroupRentCheckedOut(TUniMainModule& m, Currency mainBill) {
    return checkedOut(connectionOf(m), m.CurrentHotelID, mainBill);
}
