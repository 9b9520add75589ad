#include "reservations/group_res_book.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>

#include "foundation/business_days.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "platform/web/user_error.h"
#include "reservations/res_helpers.h"
#include "reservations/res_list.h"
#include "session/amount_bounds.h"
#include "session/bill_figures.h"
#include "session/customer_copy.h"
#include "session/group_reservation_to_rent.h"
#include "session/group_span.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/reservation_to_rent.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "session/settings.h"

using db::Currency;

const TGroupBookKind kHotelGroupBook{false,           "Reservations_Group_Main", "Reservations_Group",
                                     "Main_Trans_id", "Main_Trans_Row",          "Hotel_id"};
const TGroupBookKind kChainGroupBook{
    true, "Res_All_Hotel_Main", "Res_All_Hotel_Groups", "Unique_Trans_ID", "Unique_Row_ID", "User_Hotel_ID"};

namespace {

using reservations::connectionOf;

// Thrown inside a save's transaction; rolls it back and becomes the result's words.
struct TBookFailure {
    TGroupBookText Text;
};

[[noreturn]] void fail(std::string english, std::string arabic) {
    throw TBookFailure{{std::move(english), std::move(arabic)}};
}

const TGroupBookText kConverted{"This group converted to rent can not be edited ",
                                "هذه المجموعة تم تحويلها لايجار لا يمكن التعديل"};
const TGroupBookText kNoGroup{"Incorrect Reservation no ", "رقم الحجز غير صحيح"};

std::string S(const char* a) {
    return a;
}

// The criteria naming one group of this kind: a hotel group of the session's hotel, or a chain
// booking (its number is unique over the database).
std::string groupWhere(const TGroupBookKind& k) {
    return k.Chain ? S(" WHERE ") + k.GroupKey + " = ?" : S(" WHERE Hotel_id = ? AND ") + k.GroupKey + " = ?";
}
db::Params groupParams(const TGroupBookKind& k, int hotel, Currency group) {
    if (k.Chain) return {group};
    return {hotel, group};
}

// The hotels' rows, in ascending order: a chain number is one count over the database, so every
// chain save also takes the first hotel's row.
void lockHotels(db::Connection& conn, std::set<int> hotels, bool chain) {
    if (chain) {
        const db::Variant first = conn.scalar("SELECT MIN(Hotel_id) FROM Hotels");
        if (!first.isNull()) hotels.insert(static_cast<int>(first.toInt()));
    }
    for (int h : hotels) LockHotelForNumbers(conn, h);
}

void ledger(TUniMainModule& m, int hotel, Currency cust, int date, Currency debit) {
    if (debit.isZero()) return;
    if (!DoUpdateCustLedger(m, m.CurrentUserID(), hotel, cust, date, debit, Currency())) {
        const std::string why = m.LastErrorMsg.empty() ? std::string() : " (" + m.LastErrorMsg + ")";
        fail("The guest's ledger could not be written." + why, "تعذر تحديث حساب النزيل." + why);
    }
}

void checkCustomer(db::Connection& conn, int hotel, Currency cust) {
    db::Recordset rs = conn.query("SELECT Is_blocked FROM Customers WHERE Hotel_id = ? AND Cust_id = ?", {hotel, cust});
    if (rs.empty() || cust <= Currency())
        fail("Please, enter correct guest information.", "من فضلك أدخل معلومات النزيل بشكل صحيح.");
    if (rs.field("Is_blocked").toBool()) fail("This guest is blocked.", "هذا النزيل موقوف ولا يمكن التأجير له.");
}

// The guest's number in the hotel of a chain line: the booking hotel's own, or its copy there.
Currency customerIn(TUniMainModule& m, db::Connection& conn, int bookingHotel, int hotel, Currency cust) {
    if (hotel == bookingHotel) return cust;
    Currency there;
    // The copy tells its failure in LastErrorMsg alone: an earlier action's error is no failure of it.
    m.LastErrorMsg.clear();
    CopyCustomer(m, bookingHotel, hotel, cust, there);
    if (there <= Currency() || !m.LastErrorMsg.empty())
        fail("Please, enter correct guest information.", "من فضلك أدخل معلومات النزيل بشكل صحيح.");
    checkCustomer(conn, hotel, there);
    return there;
}

Currency nextNumber(db::Connection& conn, const std::string& sql, const db::Params& params) {
    return Currency::fromInt(conn.scalar(sql, params).toCurrency().truncated() + 1);
}

// One count over both reservation tables of the hotel, as a single reservation takes its number.
Currency nextTransId(db::Connection& conn, int hotel) {
    const Currency live =
        conn.scalar("SELECT COALESCE(MAX(Trans_id), 0) FROM Reservations WHERE Hotel_id = ?", {hotel}).toCurrency();
    const Currency backup =
        conn.scalar("SELECT COALESCE(MAX(Trans_id), 0) FROM BackupReservations WHERE Hotel_id = ?", {hotel})
            .toCurrency();
    return std::max(live, backup).abs() + Currency::fromInt(1);
}

int dateOutOf(int dateIn, int rateType, int freq) {
    const int out = GroupDateOut(dateIn, rateType, freq);
    return out > 0 ? out : dateIn;
}

// What a unit holds now over the period, leaving out the reservation `ownTrans` (0: none), and whether
// its hotel takes one bill per unit: the period and the rule are the unit's own hotel's (HotelPricing), a
// chain's line of another hotel included.
struct TUnitNow {
    int Status = uaCheckFailed;
    int Rented = 0, Reserved = 0, CapacityMax = 0;
    bool SingleBill = true;
};
TUnitNow unitNow(TUniMainModule& m, db::Connection& conn, int hotel, const std::string& unit, int dateIn, int dateOut,
                 Currency ownTrans) {
    const THotelPricing rules = HotelPricing(m, conn, hotel);
    const TDaySettings& day = rules.Bill.Day;
    const TCheckOutMoment end = RentCheckOutDateTime(day, dateOut);
    TUnitNow now;
    now.SingleBill = rules.RoomHasSingleBillCustomer;
    now.Status = CheckUnitStatus(m, hotel, dateIn, day.DayStart, end.Date, end.Time, unit, now.Rented, now.Reserved,
                                 -ownTrans, true);
    now.CapacityMax = static_cast<int>(
        conn.scalar("SELECT UCapacityMax FROM Units WHERE Hotel_id = ? AND Unit_id = ?", {hotel, unit}).toInt());
    return now;
}

// Why the unit cannot hold the row now, if it cannot. A stay in the unit is a conflict with its rent.
// A reservation is a conflict with the unit's reservations when it is there as the form reads the
// unit (the clerk moves the line onto it), and another user's booking when it appeared after that
// read (`sinceRead`: the check inside the save).
std::optional<TGroupBookText> unitRefusal(const TUnitNow& now, const std::string& unit, int persons, bool sinceRead) {
    if (now.Status == uaCheckFailed)
        return TGroupBookText{"The unit's availability could not be checked.", "تعذر التحقق من إتاحة الوحدة."};
    const bool taken = now.SingleBill ? (now.Status != uaFree || now.Rented + now.Reserved > 0)
                                      : (now.Status == uaFullByRents || now.Status == uaFullByReservations ||
                                         now.CapacityMax - now.Rented - now.Reserved < persons);
    if (!taken) return std::nullopt;
    if (now.Rented > 0 || now.Status == uaFullByRents || now.Status == uaPartlyRented)
        return TGroupBookText{"Exist conflict with rent of unit " + unit, "يوجد تعارض مع ايجارات الوحدة " + unit};
    if (!sinceRead)
        return TGroupBookText{"Exist conflict with reservation to unit " + unit, "يوجد تعارض مع حجوزات الوحدة " + unit};
    return TGroupBookText{"The unit " + unit + " was just booked by another user.",
                          "الوحدة " + unit + " تم حجزها للتو من مستخدم آخر."};
}

// The unit's place for the row now, as the plan counted on it when the form read the unit.
void verifyUnit(const TUnitNow& now, const std::string& unit, int persons) {
    if (auto refused = unitRefusal(now, unit, persons, true)) fail(refused->English, refused->Arabic);
}

// What the unit rows of one line share.
struct TUnitRowTerms {
    int Hotel = 0;
    Currency Group;
    int Row = 0;
    Currency Cust;
    int DateIn = 0, DateOut = 0, RateType = 0;
    Currency Rate;
    int Freq = 1;
    Currency ExtraDay, PayBack;
};

// Writes one planned unit row of a line (a live one checked again first) and books its charge.
TGroupBookResult::Written insertUnitRow(TUniMainModule& m, db::Connection& conn, const TGroupBookKind& k,
                                        const TUnitRowTerms& t, const TGroupPlacement& p, int today, int now) {
    const std::string& unit = p.Unit.Unit_id;
    if (!p.Backup) verifyUnit(unitNow(m, conn, t.Hotel, unit, t.DateIn, t.DateOut, {}), unit, p.Persons);
    const Currency trans = nextTransId(conn, t.Hotel);
    const char* table = p.Backup ? "BackupReservations" : "Reservations";
    conn.exec(S("INSERT INTO ") + table +
                  " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, "
                  "Unit_id, Date_in, Date_inH, Date_out, Date_outH, Rate_type, Rate, Freq, Credits, "
                  "Voucher_id, Rate_Extra_day, Rate_Decreased_day, User_id, Deleted, Converted_TRent, "
                  "Converted_Rent_BillID, Main_Trans_id, Main_Trans_Row, Unique_Trans_ID, Unique_Row_ID) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?)",
              {t.Hotel,
               trans,
               today,
               SwitchCalendarDate(today),
               now,
               t.Cust,
               p.Persons,
               unit,
               t.DateIn,
               SwitchCalendarDate(t.DateIn),
               t.DateOut,
               SwitchCalendarDate(t.DateOut),
               t.RateType,
               t.Rate,
               t.Freq,
               t.ExtraDay,
               t.PayBack,
               m.CurrentUserID(),
               k.Chain ? Currency() : t.Group,
               k.Chain ? 0 : t.Row,
               k.Chain ? t.Group : Currency(),
               k.Chain ? t.Row : 0});
    ledger(m, t.Hotel, t.Cust, today, t.Rate * t.Freq);
    return {t.Hotel, trans, unit, p.Backup};
}

struct TGroupHeaderNow {
    bool Found = false, Converted = false, Deleted = false, Backup = false;
    Currency Cust;
    int HeaderHotel = 0;
};
TGroupHeaderNow readHeader(db::Connection& conn, const TGroupBookKind& k, int hotel, Currency group) {
    db::Recordset rs = conn.query(S("SELECT Converted_TRent, Deleted, IsBackupOverRes, Cust_id, ") + k.HeaderHotel +
                                      " AS HeaderHotel FROM " + k.MainTable + groupWhere(k),
                                  groupParams(k, hotel, group));
    TGroupHeaderNow h;
    if (rs.empty()) return h;
    h.Found = true;
    h.Converted = rs.field("Converted_TRent").toBool();
    h.Deleted = rs.field("Deleted").toBool();
    h.Backup = rs.field("IsBackupOverRes").toBool();
    h.Cust = rs.field("Cust_id").toCurrency();
    h.HeaderHotel = static_cast<int>(rs.field("HeaderHotel").toInt());
    return h;
}

// An open header of this hotel's sessions that may still change. Its row is taken for the save's
// transaction first: a conversion marks the group inside its own transaction, so a save waits for one under
// way and then reads the group converted.
TGroupHeaderNow editableHeader(db::Connection& conn, const TGroupBookKind& k, int hotel, Currency group) {
    conn.exec(S("UPDATE ") + k.MainTable + " SET Converted_TRent = Converted_TRent" + groupWhere(k),
              groupParams(k, hotel, group));
    TGroupHeaderNow h = readHeader(conn, k, hotel, group);
    if (!h.Found || h.Deleted || (k.Chain && h.HeaderHotel != hotel)) fail(kNoGroup.English, kNoGroup.Arabic);
    if (h.Converted) fail(kConverted.English, kConverted.Arabic);
    return h;
}

// Cancels one live unit row of the group as a reservation's cancellation does: its charge leaves the
// guest's ledger today and the row is flagged. A row converted or cancelled meanwhile refuses.
void cancelUnitRow(TUniMainModule& m, db::Connection& conn, const TGroupBookKind& k, Currency group, int hotel,
                   Currency trans, bool backup, int today) {
    const char* table = reservations::tableOf(backup);
    db::Recordset rs = conn.query(S("SELECT Cust_id, Rate, Freq, ") + k.GroupKey + " AS GroupId FROM " + table +
                                      " WHERE Hotel_id = ? AND Trans_id = ? AND Deleted = 0 AND Converted_TRent = 0",
                                  {hotel, trans});
    if (rs.empty() || rs.field("GroupId").toCurrency() != group) fail(restext::NotDeletedE, restext::NotDeletedA);
    ledger(m, hotel, rs.field("Cust_id").toCurrency(), today,
           -(rs.field("Rate").toCurrency() * rs.field("Freq").toInt()));
    conn.exec(S("UPDATE ") + table + " SET Deleted = 1 WHERE Hotel_id = ? AND Trans_id = ? AND Deleted = 0",
              {hotel, trans});
}

void recalcTotal(db::Connection& conn, const TGroupBookKind& k, int hotel, Currency group) {
    const TGroupHeaderNow h = readHeader(conn, k, hotel, group);
    if (!h.Found) return;
    Currency total;
    if (h.Backup) {
        total = conn.scalar(S("SELECT COALESCE(SUM(Rate * Freq * RequiredRentedUnits), 0) FROM ") + k.LineTable +
                                groupWhere(k) + " AND Deleted = 0",
                            groupParams(k, hotel, group))
                    .toCurrency();
    } else {
        // Chain rows lie in their lines' hotels; a hotel group's in the session's.
        total = conn.scalar(S("SELECT COALESCE(SUM(Rate * Freq), 0) FROM Reservations WHERE ") +
                                (k.Chain ? "" : "Hotel_id = ? AND ") + k.GroupKey +
                                " = ? AND (Deleted = 0 OR Converted_TRent <> 0)",
                            groupParams(k, hotel, group))
                    .toCurrency();
    }
    conn.exec(S("UPDATE ") + k.MainTable + " SET Total_Cost = ?" + groupWhere(k),
              k.Chain ? db::Params{total, group} : db::Params{total, hotel, group});
}

// The header's period spans its lines (HeaderFollowsLines). A line's own move, with its check of the units,
// is how a group moves; the header never tells other dates than its lines and units hold.
void headerFollowsLines(db::Connection& conn, const TGroupBookKind& k, int hotel, Currency group) {
    HeaderFollowsLines(conn, k.MainTable, {k.LineTable, groupWhere(k), groupParams(k, hotel, group)});
}

template <class Work>
std::optional<TGroupBookText> inTransaction(TUniMainModule& m, const char* what, Work work) {
    TGroupBookText why;
    try {
        db::Connection& conn = connectionOf(m);
        db::Transaction tx(conn);
        work(conn);
        tx.commit();
        return std::nullopt;
    } catch (const TBookFailure& f) {
        why = f.Text;
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        why = {std::string("The group reservation could not be saved: ") + e.what(),
               std::string("تعذر حفظ حجز المجموعة: ") + e.what()};
    }
    WriteAppLog(m.FilesPath, std::string(what) + " rolled back: " + why.English);
    return why;
}

}  // namespace

// ---- Allocation -----------------------------------------------------------------------------------------

namespace {

// The units of a type in a line's hotel over its period (by that hotel's business day), as the line's
// allocation reads them.
std::optional<TGroupBookText> readLineUnits(TUniMainModule& m, const TGroupBookKind& kind, int hotel, Currency groupId,
                                            int unitType, int dateIn, int rateType, int freq, TunitsCheck& all) {
    const TDaySettings day = HotelPricing(m, connectionOf(m), hotel).Bill.Day;
    const TCheckOutMoment end = RentCheckOutDateTime(day, dateOutOf(dateIn, rateType, freq));
    // A hotel group's own reservations do not hold its units against it; a chain has no such key.
    const Currency own = kind.Chain ? Currency() : -groupId;
    std::string lines;
    const bool read = kind.Chain
                          ? CheckAllHotelsUnitsStatus(m, hotel, dateIn, day.DayStart, end.Date, end.Time,
                                                      std::to_string(unitType), own, TUnitRequest::Booking, lines)
                          : CheckUnitsStatus(m, hotel, dateIn, day.DayStart, end.Date, end.Time,
                                             std::to_string(unitType), own, TUnitRequest::Booking, lines);
    if (!read) return TGroupBookText{"The unit's availability could not be checked.", "تعذر التحقق من إتاحة الوحدة."};
    all = {};
    if (!IsEmptyText(lines)) all = ParseUnitsStatus(lines);
    for (TunitCheck& u : all.unitCheck)
        if (u.Hotel_ID == 0) u.Hotel_ID = hotel;
    return std::nullopt;
}

}  // namespace

std::optional<TGroupBookText> PlanGroupLine(const TGroupLineWish& wish, const TunitsCheck& list, const TunitsCheck& all,
                                            const std::function<bool(const TunitCheck&)>& askPartlyUsed,
                                            std::vector<TGroupPlacement>& out) {
    out.clear();
    int P = wish.Persons, U = wish.Units;
    if (wish.SingleBill && U < 1) return TGroupBookText{"Determine units count", "حدد عدد الوحدات "};
    if (!wish.SingleBill && P < 1) return TGroupBookText{"Determine no of persons", "حدد عدد الاشخاص "};
    // Persons per unit; the search's picks keep the persons it gave each unit.
    int R = 0;
    if (!wish.FromSearch) {
        if (U < 1) return TGroupBookText{"Determine units count", "حدد عدد الوحدات "};
        R = static_cast<int>(std::nearbyint(static_cast<double>(P) / U));
    }
    // What the list can take of the wish; a backup line keeps the rest for the over-booking table.
    int& wanted = wish.SingleBill ? U : P;
    const int free = wish.SingleBill ? CountFreeUnits(U, list) : CalcFreeCapacity(P, list);
    int over = 0;
    if (free < wanted) {
        if (!wish.BackupLine)
            return wish.SingleBill
                       ? TGroupBookText{"The required no of Units is invalid,Only Avalable " + std::to_string(free),
                                        "عدد الغرف غير صحيح فقط متاح : :  " + std::to_string(free)}
                       : TGroupBookText{"The required no of person is invalid,Only Avalable " + std::to_string(free),
                                        "عدد الاشخاص غير صحيح , المتاح فقط هو :  " + std::to_string(free)};
        over = wanted - free;
        wanted = free;
    }
    auto done = [&] { return wish.SingleBill ? U <= 0 : P <= 0; };
    // Persons of one unit and what is left to place; 0 skips the unit.
    auto place = [&](const TunitCheck& e, bool backup) {
        const int used = e.CurrRenCapacity + e.CurrResCapacity;
        int persons = 0;
        if (wish.SingleBill) {
            if (!backup && used > 0) return;
            persons = R != 0 ? R : (backup ? 1 : e.RequiredCapacity);
            --U;
        } else {
            const int room = (backup || used == 0) ? e.UCapacityMax : e.UCapacityMax - used;
            if (room < 1) return;
            const int computed = std::min(P, room);
            persons = (R != 0 || backup) ? computed : e.RequiredCapacity;
            P -= R != 0 || backup ? computed : std::min(P, e.RequiredCapacity);
        }
        out.push_back({e, std::max(persons, 1), backup});
    };
    for (const TunitCheck& e : list.unitCheck) {
        if (done()) break;
        if (e.UnitStatus == uaFree) place(e, false);
    }
    if (!wish.SingleBill)
        for (const TunitCheck& e : list.unitCheck) {
            if (P <= 0) break;
            if ((e.UnitStatus == uaPartlyRented || e.UnitStatus == uaPartlyReserved) &&
                (!askPartlyUsed || askPartlyUsed(e)))
                place(e, false);
        }
    if (over > 0) {
        wanted = over;
        for (const TunitCheck& e : all.unitCheck) {
            if (done()) break;
            // A unit that took part of the line already holds its live row.
            const bool placed = std::any_of(
                out.begin(), out.end(), [&](const TGroupPlacement& p) { return SameText(p.Unit.Unit_id, e.Unit_id); });
            if (e.UnitStatus != uaFree && !placed) place(e, true);
        }
    }
    return std::nullopt;
}

std::optional<TGroupBookText> PlanGroupLines(TUniMainModule& m, const TGroupBookKind& kind, Currency groupId,
                                             const TReservationListGroupInfoRecArr& sel,
                                             const std::function<bool(const TunitCheck&)>& askPartlyUsed,
                                             std::vector<TGroupLinePlan>& out) {
    out.clear();
    if (sel.resList.empty()) return TGroupBookText{"Determine units count", "حدد عدد الوحدات "};
    for (const TReservationListGroupInfoRec& e : sel.resList) {
        const int hotel = kind.Chain && e.Hotel_ID > 0 ? e.Hotel_ID : m.CurrentHotelID;
        if (e.Date_in < 1) return TGroupBookText{"Incorrect check in date.", "تاريخ الدخول غير صحيح."};
        if (e.Freq < 1) return TGroupBookText{"Incorrect duration of the stay.", "مدة الإقامة غير صحيحة."};
        if (e.Rate < Currency()) return TGroupBookText{"Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."};
        TunitsCheck all;
        if (auto refused = readLineUnits(m, kind, hotel, groupId, e.Unit_type, e.Date_in, e.Rate_type, e.Freq, all))
            return refused;
        TunitsCheck picked;
        if (!e.UList.unitCheck.empty()) {
            // The search's picks with what holds them now.
            for (const TunitCheck& p : e.UList.unitCheck) {
                TunitCheck u = p;
                for (const TunitCheck& a : all.unitCheck)
                    if (SameText(a.Unit_id, p.Unit_id)) {
                        u = a;
                        u.RequiredCapacity = p.RequiredCapacity;
                    }
                if (u.Hotel_ID == 0) u.Hotel_ID = hotel;
                picked.unitCheck.push_back(u);
            }
        }
        TGroupLineWish wish;
        wish.Units = e.RequiredUnits;
        wish.Persons = e.RequiredCapacity;
        wish.SingleBill = HotelPricing(m, connectionOf(m), hotel).RoomHasSingleBillCustomer;
        wish.BackupLine = e.IsBackupOverRes;
        wish.FromSearch = !picked.unitCheck.empty();
        TGroupLinePlan plan;
        plan.Element = e;
        plan.Element.Hotel_ID = hotel;
        if (auto refused = PlanGroupLine(wish, wish.FromSearch ? picked : all, all, askPartlyUsed, plan.Placements))
            return refused;
        if (plan.Placements.empty())
            return TGroupBookText{"There is no units available for reservasion ", "لا توجد وحدات متاحة للحجز "};
        out.push_back(std::move(plan));
    }
    return std::nullopt;
}

// ---- Saves --------------------------------------------------------------------------------------------------

TGroupBookResult SaveGroupLines(TUniMainModule& m, const TGroupBookKind& k, Currency groupId,
                                const std::vector<TGroupLinePlan>& lines) {
    TGroupBookResult result;
    if (lines.empty()) {
        result.Why = {"Determine units count", "حدد عدد الوحدات "};
        return result;
    }
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    int today = 0, now = 0;
    GetServerDateAndTime(today, now);
    const int todayH = SwitchCalendarDate(today);
    std::vector<TGroupBookResult::Written> written;
    auto failed = inTransaction(m, "Group reservation save", [&](db::Connection& conn) {
        std::set<int> hotels{hotel};
        for (const TGroupLinePlan& l : lines) hotels.insert(l.Element.Hotel_ID);
        lockHotels(conn, hotels, k.Chain);

        Currency group = groupId;
        Currency cust;
        bool backupGroup = false;
        if (group <= Currency()) {
            const TReservationListGroupInfoRec& first = lines.front().Element;
            cust = first.Cust_ID;
            backupGroup = first.IsBackupOverRes;
            checkCustomer(conn, hotel, cust);
            group = k.Chain ? nextNumber(conn, S("SELECT COALESCE(MAX(") + k.GroupKey + "), 0) FROM " + k.MainTable, {})
                            : nextNumber(conn,
                                         S("SELECT COALESCE(MAX(") + k.GroupKey + "), 0) FROM " + k.MainTable +
                                             " WHERE Hotel_id = ?",
                                         {hotel});
            const int dateIn = first.Date_in;
            const int dateOut = dateOutOf(dateIn, first.Rate_type, first.Freq);
            conn.exec(
                S("INSERT INTO ") + k.MainTable + " (" + k.HeaderHotel + ", " + k.GroupKey +
                    ", IsBackupOverRes, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, Freq, "
                    "Rate_type, Date_in, Date_inH, Date_out, Date_outH, Total_Cost, Credits, Voucher_id, User_id, "
                    "Deleted, Converted_TRent, GrVoucher_id) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 0, "
                    "0, 0, ?, 0, 0, 0)",
                {hotel, group, backupGroup, today, todayH, now, cust, first.Freq, first.Rate_type, dateIn,
                 SwitchCalendarDate(dateIn), dateOut, SwitchCalendarDate(dateOut), user});
        } else {
            const TGroupHeaderNow h = editableHeader(conn, k, hotel, group);
            cust = h.Cust;
            backupGroup = h.Backup;
            checkCustomer(conn, hotel, cust);
        }

        for (const TGroupLinePlan& plan : lines) {
            const TReservationListGroupInfoRec& e = plan.Element;
            const int lineHotel = e.Hotel_ID;
            const int row = static_cast<int>(
                nextNumber(conn, S("SELECT COALESCE(MAX(") + k.RowKey + "), 0) FROM " + k.LineTable + groupWhere(k),
                           groupParams(k, hotel, group))
                    .truncated());
            const int dateOut = dateOutOf(e.Date_in, e.Rate_type, e.Freq);
            const Currency daily = DailyRateFromPeriod(e.Rate_type, e.Rate);
            const Currency lineCust = customerIn(m, conn, hotel, lineHotel, cust);
            int units = 0, persons = 0;
            for (const TGroupPlacement& p : plan.Placements) {
                if (p.Backup && !backupGroup) continue;
                TUnitRowTerms t{lineHotel,   group,  row,    lineCust, e.Date_in, dateOut,
                                e.Rate_type, e.Rate, e.Freq, daily,    daily};
                written.push_back(insertUnitRow(m, conn, k, t, p, today, now));
                ++units;
                persons += p.Persons;
            }
            if (units == 0) fail("There is no units available for reservasion ", "لا توجد وحدات متاحة للحجز ");
            // The line records what it holds: the units and persons actually booked.
            const std::string cols = k.Chain ? "User_Hotel_ID, Unique_Trans_ID, Unique_Row_ID, Hotel_id"
                                             : "Hotel_id, Main_Trans_id, Main_Trans_Row";
            const std::string marks = k.Chain ? "?, ?, ?, ?" : "?, ?, ?";
            db::Params params = k.Chain ? db::Params{hotel, group, row, lineHotel} : db::Params{hotel, group, row};
            for (db::Variant v : std::initializer_list<db::Variant>{
                     e.IsBackupOverRes, today, todayH, now, lineCust, persons, units, e.Unit_type, e.Date_in,
                     SwitchCalendarDate(e.Date_in), dateOut, SwitchCalendarDate(dateOut), e.Rate_type, e.Rate, e.Freq,
                     daily, daily, user})
                params.push_back(std::move(v));
            conn.exec(S("INSERT INTO ") + k.LineTable + " (" + cols +
                          ", IsBackupOverRes, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, "
                          "RequiredRentedUnits, Unit_Type, Date_in, Date_inH, Date_out, Date_outH, Rate_type, Rate, "
                          "Freq, Credits, Voucher_id, Rate_Extra_day, Rate_Decreased_day, User_id, Converted_TRent, "
                          "Deleted, GrVoucher_id) VALUES (" +
                          marks + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, 0, 0, 0)",
                      params);
        }
        headerFollowsLines(conn, k, hotel, group);
        recalcTotal(conn, k, hotel, group);
        result.GroupId = group;
    });
    if (failed) {
        result.Why = *failed;
        result.GroupId = {};
        return result;
    }
    result.Ok = true;
    result.Rows = std::move(written);
    return result;
}

namespace {

const TGroupBookText kPeriodFollowsLines{
    "The group's dates follow its lines: change a line's arrival or periods to move the group.",
    "تواريخ المجموعة تتبع أسطرها: عدّل تاريخ دخول السطر أو مدته لنقل المجموعة."};

// Whether the period differs from the header's stored one.
bool periodTyped(db::Connection& conn, const TGroupBookKind& k, int hotel, Currency group, const TGroupPeriod& p) {
    const db::Recordset rs = conn.query(S("SELECT Date_in, Rate_type, Freq FROM ") + k.MainTable + groupWhere(k),
                                        groupParams(k, hotel, group));
    return rs.empty() || rs.field("Date_in").toInt() != p.DateIn || rs.field("Rate_type").toInt() != p.RateType ||
           rs.field("Freq").toInt() != p.Freq;
}

}  // namespace

std::optional<TGroupBookText> UpdateGroupHeader(TUniMainModule& m, const TGroupBookKind& k, Currency groupId,
                                                const std::string& remarks, Currency credits, int transTime,
                                                const std::optional<TGroupPeriod>& period) {
    if (credits < Currency()) return TGroupBookText{"Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."};
    if (period && period->DateIn < 1) return TGroupBookText{"Incorrect check in date.", "تاريخ الدخول غير صحيح."};
    if (period && period->Freq < 1) return TGroupBookText{"Incorrect duration of the stay.", "مدة الإقامة غير صحيحة."};
    const int hotel = m.CurrentHotelID;
    return inTransaction(m, "Group header save", [&](db::Connection& conn) {
        lockHotels(conn, {hotel}, false);
        editableHeader(conn, k, hotel, groupId);
        // Once a grouping voucher holds the credits, the payment owns them.
        db::Params params{remarks, transTime, credits};
        for (const db::Variant& v : groupParams(k, hotel, groupId)) params.push_back(v);
        conn.exec(S("UPDATE ") + k.MainTable +
                      " SET Remarks = ?, Trans_time = ?, Credits = CASE WHEN COALESCE(GrVoucher_id, 0) > 0 THEN "
                      "Credits ELSE ? END" +
                      groupWhere(k),
                  params);
        if (period && periodTyped(conn, k, hotel, groupId, *period)) {
            // A group with lines moves by its lines: a header's own dates would leave its units where they are.
            if (conn.scalar(S("SELECT COUNT(*) FROM ") + k.LineTable + groupWhere(k), groupParams(k, hotel, groupId))
                    .toInt() > 0)
                fail(kPeriodFollowsLines.English, kPeriodFollowsLines.Arabic);
            const int dateOut = dateOutOf(period->DateIn, period->RateType, period->Freq);
            db::Params p{period->DateIn, SwitchCalendarDate(period->DateIn), period->RateType, period->Freq,
                         dateOut,        SwitchCalendarDate(dateOut)};
            for (const db::Variant& v : groupParams(k, hotel, groupId)) p.push_back(v);
            conn.exec(S("UPDATE ") + k.MainTable +
                          " SET Date_in = ?, Date_inH = ?, Rate_type = ?, Freq = ?, Date_out = ?, Date_outH = ?" +
                          groupWhere(k),
                      p);
        }
    });
}

namespace {

// One live unit row of a line as it stands, with its unit's type.
struct TLineRowNow {
    int Hotel = 0;
    Currency Trans, Cust, Rate;
    std::string Unit;
    Currency AttBill;
    int UnitType = 0, Freq = 0, Persons = 0, TransDate = 0;
    bool Backup = false;
};

std::vector<TLineRowNow> liveRowsOf(db::Connection& conn, const TGroupBookKind& k, const db::Params& where) {
    std::vector<TLineRowNow> out;
    for (const char* table : {"Reservations", "BackupReservations"}) {
        db::Recordset rows = conn.query(
            S("SELECT R.Hotel_id, R.Trans_id, R.Unit_id, R.Cust_id, R.Rate, R.Freq, R.RequiredCapacity, R.Trans_date, "
              "R.Att_Bill_id, U.Unit_type FROM ") +
                table + " R LEFT JOIN Units U ON U.Hotel_id = R.Hotel_id AND U.Unit_id = R.Unit_id WHERE " +
                (k.Chain ? "" : "R.Hotel_id = ? AND ") + "R." + k.GroupKey + " = ? AND R." + k.RowKey +
                " = ? AND R.Deleted = 0 AND R.Converted_TRent = 0 ORDER BY R.Trans_id",
            where);
        for (rows.first(); !rows.eof(); rows.next()) {
            TLineRowNow r;
            r.Hotel = static_cast<int>(rows.field("Hotel_id").toInt());
            r.Trans = rows.field("Trans_id").toCurrency();
            r.Unit = rows.field("Unit_id").toString();
            r.Cust = rows.field("Cust_id").toCurrency();
            r.Rate = rows.field("Rate").toCurrency();
            r.Freq = static_cast<int>(rows.field("Freq").toInt());
            r.Persons = static_cast<int>(rows.field("RequiredCapacity").toInt());
            r.TransDate = static_cast<int>(rows.field("Trans_date").toInt());
            r.AttBill = rows.field("Att_Bill_id").toCurrency();
            r.UnitType = static_cast<int>(rows.field("Unit_type").toInt());
            r.Backup = S(table) == "BackupReservations";
            out.push_back(std::move(r));
        }
    }
    return out;
}

db::Params lineWhere(const TGroupBookKind& k, int hotel, Currency group, int lineRow) {
    db::Params where = groupParams(k, hotel, group);
    where.push_back(lineRow);
    return where;
}

// The persons of each unit of a single-bill line: the line's persons over its units.
int personsPerUnit(int persons, int units) {
    return units > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(persons) / units)) : 0;
}

// What holds the unit of one of the line's live rows over the line's period: the group's own
// reservations never hold a unit against it, this row's included.
TUnitNow keptRowNow(TUniMainModule& m, db::Connection& conn, const TGroupBookKind& k, Currency groupId,
                    const TLineRowNow& r, int dateIn, int dateOut) {
    TUnitNow state = unitNow(m, conn, r.Hotel, r.Unit, dateIn, dateOut, r.Trans);
    if (!k.Chain) {
        const TCheckOutMoment end = RentCheckOutDateTime(DaySettingsOf(m.SetupData), dateOut);
        state.Status = CheckGroupUnitStatus(m, r.Hotel, dateIn, m.SetupData.DayStart, end.Date, end.Time, r.Unit,
                                            state.Rented, state.Reserved, -groupId, TUnitRequest::Booking);
    }
    return state;
}

// A unit of the old type may leave a line only with its payments settled, as any reservation's
// cancellation asks.
std::optional<TGroupBookText> creditHeld(TUniMainModule& m, const TLineRowNow& r) {
    if (r.Backup || CalcReservationVoucherCredits(m, r.Hotel, r.Trans).isZero()) return std::nullopt;
    const std::string id = r.Trans.toString();
    return TGroupBookText{ReplaceText(restext::HasCreditE, "@", id), ReplaceText(restext::HasCreditA, "@", id)};
}

}  // namespace

std::optional<TGroupBookText> PlanGroupLineEdit(TUniMainModule& m, const TGroupBookKind& k, Currency groupId,
                                                int lineRow, TGroupLineEdit& edit,
                                                const std::function<bool(const TunitCheck&)>& askPartlyUsed) {
    edit.Placements.clear();
    if (edit.DateIn < 1) return TGroupBookText{"Incorrect check in date.", "تاريخ الدخول غير صحيح."};
    if (edit.Freq < 1) return TGroupBookText{"Incorrect duration of the stay.", "مدة الإقامة غير صحيحة."};
    if (edit.Rate < Currency()) return TGroupBookText{"Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."};
    // A line's day rates charge its guests: neither is below nothing.
    for (const auto& [box, amount] : {std::pair{TAmountBox{"Extra day :", "اليوم الإضافي :", false}, edit.ExtraDay},
                                      std::pair{TAmountBox{"Day pay-back :", "خصم اليوم :", false}, edit.PayBack}})
        if (auto why = amount ? AmountRefusal(box, *amount) : std::nullopt)
            return TGroupBookText{why->english(), why->arabic()};
    db::Connection& conn = connectionOf(m);
    const int hotel = m.CurrentHotelID;
    const db::Params where = lineWhere(k, hotel, groupId, lineRow);
    db::Recordset line =
        conn.query(S("SELECT * FROM ") + k.LineTable + groupWhere(k) + " AND " + k.RowKey + " = ?", where);
    if (line.empty()) return kNoGroup;
    if (line.field("Converted_TRent").toBool()) return kConverted;
    const int lineHotel = k.Chain ? static_cast<int>(line.field("Hotel_id").toInt()) : hotel;
    // A line counts units or persons by its own hotel's rule, whichever desk edits it.
    const bool single = HotelPricing(m, conn, lineHotel).RoomHasSingleBillCustomer;
    if (single && edit.Units < 1) return TGroupBookText{"Determine units count", "حدد عدد الوحدات "};
    if (!single && edit.Persons < 1) return TGroupBookText{"Determine no of persons", "حدد عدد الاشخاص "};
    int units = 0, persons = 0;
    std::set<std::string> held;
    edit.Cancels.clear();
    const int dateOut = dateOutOf(edit.DateIn, edit.RateType, edit.Freq);
    const int each = single ? personsPerUnit(edit.Persons, edit.Units) : 0;
    for (const TLineRowNow& r : liveRowsOf(conn, k, where)) {
        if (r.UnitType != edit.UnitType) {
            if (auto refused = creditHeld(m, r)) return refused;
            edit.Cancels.push_back({r.Hotel, r.Trans, r.AttBill, r.Unit, r.Backup});
            continue;
        }
        // A unit the line keeps must be free over its new period; what holds it now is told as it is.
        if (!r.Backup)
            if (auto refused = unitRefusal(keptRowNow(m, conn, k, groupId, r, edit.DateIn, dateOut), r.Unit,
                                           each > 0 ? each : r.Persons, false))
                return refused;
        ++units;
        persons += r.Persons;
        held.insert(UpperCaseAscii(r.Unit));
    }
    TGroupLineWish wish;
    wish.SingleBill = single;
    wish.BackupLine = line.field("IsBackupOverRes").toBool();
    wish.Units = edit.Units - units;
    // A single-bill line's new units take the persons each of its units takes.
    wish.Persons = single ? personsPerUnit(edit.Persons, edit.Units) * std::max(wish.Units, 0) : edit.Persons - persons;
    // Fewer asked than the line holds adds nothing and takes nothing away: a unit leaves by its own delete.
    if ((single ? wish.Units : wish.Persons) <= 0) return std::nullopt;
    if (!single) wish.Units = std::max(wish.Units, 1);
    TunitsCheck all;
    if (auto refused =
            readLineUnits(m, k, lineHotel, groupId, edit.UnitType, edit.DateIn, edit.RateType, edit.Freq, all))
        return refused;
    std::erase_if(all.unitCheck, [&](const TunitCheck& u) { return held.contains(UpperCaseAscii(u.Unit_id)); });
    return PlanGroupLine(wish, all, all, askPartlyUsed, edit.Placements);
}

TGroupBookResult EditGroupLine(TUniMainModule& m, const TGroupBookKind& k, Currency groupId, int lineRow,
                               const TGroupLineEdit& edit) {
    TGroupBookResult result;
    const int hotel = m.CurrentHotelID;
    std::vector<TGroupBookResult::Written> written;
    auto failed = inTransaction(m, "Group line save", [&](db::Connection& conn) {
        std::set<int> hotels{hotel};
        const db::Params where = lineWhere(k, hotel, groupId, lineRow);
        db::Recordset line =
            conn.query(S("SELECT * FROM ") + k.LineTable + groupWhere(k) + " AND " + k.RowKey + " = ?", where);
        if (line.empty()) fail(kNoGroup.English, kNoGroup.Arabic);
        if (line.field("Converted_TRent").toBool()) fail(kConverted.English, kConverted.Arabic);
        const int lineHotel = k.Chain ? static_cast<int>(line.field("Hotel_id").toInt()) : hotel;
        hotels.insert(lineHotel);
        lockHotels(conn, hotels, false);
        const bool single = HotelPricing(m, conn, lineHotel).RoomHasSingleBillCustomer;
        const TGroupHeaderNow h = editableHeader(conn, k, hotel, groupId);
        const int dateOut = dateOutOf(edit.DateIn, edit.RateType, edit.Freq);
        const Currency daily = DailyRateFromPeriod(edit.RateType, edit.Rate);
        const Currency extra = edit.ExtraDay.value_or(daily), payBack = edit.PayBack.value_or(daily);
        int today = 0, now = 0;
        GetServerDateAndTime(today, now);
        std::vector<TLineRowNow> rows = liveRowsOf(conn, k, where);
        // The old type's units go first, each as the clerk agreed to cancel it.
        for (const TGroupUnitCancel& c : edit.Cancels) {
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const TLineRowNow& r) {
                return r.Hotel == c.Hotel && r.Trans == c.TransId && r.Backup == c.Backup;
            });
            if (row == rows.end()) fail(restext::NotDeletedE, restext::NotDeletedA);
            if (auto refused = creditHeld(m, *row)) fail(refused->English, refused->Arabic);
            cancelUnitRow(m, conn, k, groupId, c.Hotel, c.TransId, c.Backup, today);
            rows.erase(row);
        }
        const int each = single ? personsPerUnit(edit.Persons, edit.Units) : 0;
        for (const TLineRowNow& r : rows) {
            if (r.UnitType != edit.UnitType)
                fail("The line's units were changed by another user; open the line again.",
                     "تم تغيير وحدات السطر من مستخدم آخر؛ افتح السطر مرة أخرى.");
            const int persons = each > 0 ? each : r.Persons;
            if (!r.Backup) verifyUnit(keptRowNow(m, conn, k, groupId, r, edit.DateIn, dateOut), r.Unit, persons);
            // The charge moves in the month it was booked, as a single reservation's edit moves it.
            ledger(m, r.Hotel, r.Cust, r.TransDate, -(r.Rate * r.Freq));
            conn.exec(S("UPDATE ") + (r.Backup ? "BackupReservations" : "Reservations") +
                          " SET Rate = ?, Rate_type = ?, Freq = ?, Date_in = ?, Date_inH = ?, Date_out = ?, "
                          "Date_outH = ?, Rate_Extra_day = ?, Rate_Decreased_day = ?, RequiredCapacity = ? WHERE "
                          "Hotel_id = ? AND Trans_id = ?",
                      {edit.Rate, edit.RateType, edit.Freq, edit.DateIn, SwitchCalendarDate(edit.DateIn), dateOut,
                       SwitchCalendarDate(dateOut), extra, payBack, persons, r.Hotel, r.Trans});
            ledger(m, r.Hotel, r.Cust, r.TransDate, edit.Rate * edit.Freq);
            written.push_back({r.Hotel, r.Trans, r.Unit, r.Backup});
        }
        const Currency lineCust = rows.empty() ? customerIn(m, conn, hotel, lineHotel, h.Cust) : rows.front().Cust;
        for (const TGroupPlacement& p : edit.Placements) {
            if (p.Backup && !h.Backup) continue;
            TUnitRowTerms t{lineHotel,     groupId,   lineRow,   lineCust, edit.DateIn, dateOut,
                            edit.RateType, edit.Rate, edit.Freq, extra,    payBack};
            written.push_back(insertUnitRow(m, conn, k, t, p, today, now));
        }
        db::Params set{edit.UnitType,
                       edit.Rate,
                       edit.RateType,
                       edit.Freq,
                       edit.DateIn,
                       SwitchCalendarDate(edit.DateIn),
                       dateOut,
                       SwitchCalendarDate(dateOut),
                       extra,
                       payBack,
                       std::max(edit.Units, 0),
                       std::max(edit.Persons, 0)};
        for (const db::Variant& v : where) set.push_back(v);
        conn.exec(S("UPDATE ") + k.LineTable +
                      " SET Unit_Type = ?, Rate = ?, Rate_type = ?, Freq = ?, Date_in = ?, Date_inH = ?, Date_out = ?, "
                      "Date_outH = ?, Rate_Extra_day = ?, Rate_Decreased_day = ?, RequiredRentedUnits = ?, "
                      "RequiredCapacity = ?" +
                      groupWhere(k) + " AND " + k.RowKey + " = ?",
                  set);
        headerFollowsLines(conn, k, hotel, groupId);
        recalcTotal(conn, k, hotel, groupId);
    });
    if (failed) {
        result.Why = *failed;
        return result;
    }
    result.Ok = true;
    result.GroupId = groupId;
    result.Rows = std::move(written);
    return result;
}

std::optional<TGroupBookText> CancelGroupUnit(TUniMainModule& m, const TGroupBookKind& k, Currency groupId, int hotel,
                                              Currency transId, bool backup) {
    // A reservation holding payments is settled through its vouchers first.
    if (!backup && !CalcReservationVoucherCredits(m, hotel, transId).isZero())
        return TGroupBookText{"Incorrect stay charge.", "تكلفة الإقامة غير صحيحة."};
    int today = 0, now = 0;
    GetServerDateAndTime(today, now);
    return inTransaction(m, "Group unit cancel", [&](db::Connection& conn) {
        lockHotels(conn, {m.CurrentHotelID, hotel}, false);
        cancelUnitRow(m, conn, k, groupId, hotel, transId, backup, today);
        recalcTotal(conn, k, m.CurrentHotelID, groupId);
    });
}

void RecalcGroupBookTotal(TUniMainModule& m, const TGroupBookKind& kind, Currency groupId) {
    recalcTotal(connectionOf(m), kind, m.CurrentHotelID, groupId);
}

// ---- Conversion -----------------------------------------------------------------------------------------------

namespace {

const TGroupBookText kFuture{"Future rent not allowed", "تاريخ الدخول اكير من التاريخ الحالى لا يسمح بتاجير مستقبلى "};

// A group's converted mark is written in the transaction of the conversion that does the work, never in one
// of its own: a connection lost between the two left the mark beside live reservations and no bill, and
// nothing is held across transactions that a lost connection could leave held.

// A hotel group's mark, the first statement of its conversion's one transaction. It must find the group
// open: of two sessions converting at once, the second waits for the first's transaction and is refused.
void markHotelGroupConverted(db::Connection& conn, int hotel, Currency group) {
    const TGroupBookKind& k = kHotelGroupBook;
    if (conn.exec(S("UPDATE ") + k.MainTable + " SET Converted_TRent = 1" + groupWhere(k) +
                      " AND COALESCE(Converted_TRent, 0) = 0 AND COALESCE(Deleted, 0) = 0",
                  groupParams(k, hotel, group)) != 1)
        throw db::Error("The group was converted or cancelled by another session meanwhile.");
}

// A chain converts unit by unit, each in its own transaction and hotel; each unit's transaction marks the
// chain once none of its unit rows is left a live reservation, so the unit that completes the chain marks it
// and a chain left part-way (a lost connection, a unit an open stay holds) stays open for the next try. The
// header's row is taken first: a save that adds a unit to the chain meanwhile is either seen by the count,
// which reads after it, or refused by the mark.
void markChainConvertedWhenDone(db::Connection& conn, Currency chain) {
    const TGroupBookKind& k = kChainGroupBook;
    conn.exec(S("UPDATE ") + k.MainTable + " SET Converted_TRent = Converted_TRent" + groupWhere(k), {chain});
    conn.exec(S("UPDATE ") + k.MainTable + " SET Converted_TRent = 1" + groupWhere(k) +
                  " AND COALESCE(Converted_TRent, 0) = 0 AND NOT EXISTS (SELECT 1 FROM Reservations R WHERE R." +
                  k.GroupKey + " = ? AND R.Deleted = 0 AND R.Converted_TRent = 0)",
              {chain, chain});
}

// A suite's main room and its attached room, both of the new group rent, point at each other's bills.
void linkGroupRentSuites(db::Connection& conn, int hotel, Currency bill) {
    conn.exec(
        "UPDATE Bills_b SET MainSu_Bill_id = (SELECT MAX(R2.Bill_id) FROM Bills_b R2 WHERE R2.Att_Units_Id = "
        "Bills_b.Unit_id AND R2.Hotel_id = Bills_b.Hotel_id AND R2.Main_Bill_id = ?) WHERE Main_Bill_id = ? AND "
        "Hotel_id = ? AND EXISTS (SELECT 1 FROM Bills_b R2 WHERE R2.Att_Units_Id = Bills_b.Unit_id AND R2.Hotel_id "
        "= Bills_b.Hotel_id AND R2.Main_Bill_id = ?)",
        {bill, bill, hotel, bill});
    conn.exec(
        "UPDATE Bills_b SET Att_Bill_id = (SELECT MAX(R1.Bill_id) FROM Bills_b R1 WHERE R1.Unit_id = "
        "Bills_b.Att_Units_Id AND R1.Hotel_id = Bills_b.Hotel_id AND R1.Main_Bill_id = ?) WHERE Main_Bill_id = ? "
        "AND Hotel_id = ? AND EXISTS (SELECT 1 FROM Bills_b R1 WHERE R1.Unit_id = Bills_b.Att_Units_Id AND "
        "R1.Hotel_id = Bills_b.Hotel_id AND R1.Main_Bill_id = ?)",
        {bill, bill, hotel, bill});
}

// Why nothing was converted: the group converted meanwhile by another session, else the conversion's error.
TGroupBookText notConverted(db::Connection& conn, const TGroupBookKind& k, int hotel, Currency group,
                            const std::string& error) {
    if (readHeader(conn, k, hotel, group).Converted) return kConverted;
    if (error.empty()) return {"The reservation was not converted to a rent.", "لم يتم تحويل الحجز إلى تأجير."};
    return {error, error};
}

// The live unit rows of the group, in line order, with their hotels.
struct TMemberRow {
    int Hotel = 0;
    Currency TransId;
    std::string UnitId;
    int DateIn = 0;
};
std::vector<TMemberRow> liveMembers(db::Connection& conn, const TGroupBookKind& k, int hotel, Currency group,
                                    const char* table) {
    db::Recordset rs =
        conn.query(S("SELECT Hotel_id, Trans_id, Unit_id, Date_in FROM ") + table + " WHERE " +
                       (k.Chain ? "" : "Hotel_id = ? AND ") + k.GroupKey +
                       " = ? AND Deleted = 0 AND Converted_TRent = 0 ORDER BY " + k.RowKey + ", Trans_id",
                   groupParams(k, hotel, group));
    std::vector<TMemberRow> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({static_cast<int>(rs.field("Hotel_id").toInt()), rs.field("Trans_id").toCurrency(),
                       rs.field("Unit_id").toString(), static_cast<int>(rs.field("Date_in").toInt())});
    return out;
}

// Refuses an arrival after today, naming the date the group arrives.
TGroupBookText futureRefusal(int dateIn) {
    return {kFuture.English + " (" + DateIntToDashText(dateIn, false) + ")",
            kFuture.Arabic + " (" + DateIntToDashText(dateIn, true) + ")"};
}

// Before anything is written: the group is open, and it, every line and every unit row arrive by the server
// clock's date, as a member converted alone from the list or the board does. Before the day start a group
// of today converts, its stays charged from the business day they begin in (GroupEarlyArrivalNote tells the
// clerk so first).
std::optional<TGroupBookText> checkConvertible(db::Connection& conn, const TGroupBookKind& k, int hotel, Currency group,
                                               int today) {
    const TGroupHeaderNow h = readHeader(conn, k, hotel, group);
    if (!h.Found || h.Deleted || (k.Chain && h.HeaderHotel != hotel)) return kNoGroup;
    if (h.Converted) return kConverted;
    // The group's period is its lines' span (headerFollowsLines): a header an earlier build saved apart
    // from its lines tells no arrival of its own. Only a group without lines goes by its header.
    int latest = FieldAsIntSafe(
        conn.scalar(S("SELECT MAX(Date_in) FROM ") + k.LineTable + groupWhere(k), groupParams(k, hotel, group)));
    if (latest == 0)
        latest = FieldAsIntSafe(
            conn.scalar(S("SELECT MAX(Date_in) FROM ") + k.MainTable + groupWhere(k), groupParams(k, hotel, group)));
    for (const char* table : {"Reservations", "BackupReservations"})
        for (const TMemberRow& r : liveMembers(conn, k, hotel, group, table)) latest = std::max(latest, r.DateIn);
    if (latest > today) return futureRefusal(latest);
    return std::nullopt;
}

std::vector<std::string> unitsOfSessionHotel(const std::vector<TMemberRow>& rows, int hotel) {
    std::vector<std::string> out;
    for (const TMemberRow& r : rows)
        if (r.Hotel == hotel) out.push_back(r.UnitId);
    return out;
}

// Checks the group; false (with the reason in result) when it may not be converted. members: the live
// unit rows (the over-booked ones too when backups is set).
bool startConversion(TUniMainModule& m, const TGroupBookKind& k, Currency group, bool backups,
                     std::vector<TMemberRow>& members, TGroupConvertResult& result) {
    const int hotel = m.CurrentHotelID;
    int today = 0, now = 0;
    GetServerDateAndTime(today, now);
    db::Connection& conn = connectionOf(m);
    if (auto refused = checkConvertible(conn, k, hotel, group, today)) {
        result.Why = *refused;
        return false;
    }
    members = liveMembers(conn, k, hotel, group, "Reservations");
    if (backups)
        for (const TMemberRow& r : liveMembers(conn, k, hotel, group, "BackupReservations")) members.push_back(r);
    return true;
}

}  // namespace

std::optional<TGroupBookText> GroupConvertRefusal(TUniMainModule& m, const TGroupBookKind& kind, Currency groupId) {
    int today = 0, now = 0;
    GetServerDateAndTime(today, now);
    return checkConvertible(connectionOf(m), kind, m.CurrentHotelID, groupId, today);
}

std::string GroupEarlyArrivalNote(TUniMainModule& m, const TGroupBookKind& kind, Currency groupId) {
    int today = 0, now = 0;
    GetServerDateAndTime(today, now);
    db::Connection& conn = connectionOf(m);
    const int hotel = m.CurrentHotelID;
    // The members the conversion takes in now (a chain's backups stay where they are), each by the day of
    // the hotel it books: the most days any stay is charged beyond its booking, and the day it starts in.
    int days = 0, arrival = 0, businessDay = 0;
    for (const char* table : {"Reservations", "BackupReservations"}) {
        if (kind.Chain && S(table) == "BackupReservations") continue;
        for (const TMemberRow& r : liveMembers(conn, kind, hotel, groupId, table)) {
            if (r.DateIn > today) continue;
            const TDaySettings day = HotelPricing(m, conn, r.Hotel).Bill.Day;
            const int early = EarlyArrivalDays(day, r.DateIn, today, now);
            if (early <= days) continue;
            days = early;
            arrival = r.DateIn;
            businessDay = BusinessDayAt(day, today, now);
        }
    }
    if (days <= 0) return {};
    return EarlyArrivalText(m.IsRTL, true, arrival, businessDay, days);
}

TGroupConvertResult ConvertHotelGroupToRent(TUniMainModule& m, Currency groupId) {
    TGroupConvertResult result;
    const TGroupBookKind& k = kHotelGroupBook;
    const int hotel = m.CurrentHotelID;
    std::vector<TMemberRow> members;
    if (!startConversion(m, k, groupId, true, members, result)) return result;
    m.LastErrorMsg.clear();
    TConversionSteps steps;
    steps.First = [&](db::Connection& c) { markHotelGroupConverted(c, hotel, groupId); };
    steps.Last = [&](db::Connection& c, Currency bill) { linkGroupRentSuites(c, hotel, bill); };
    std::vector<TGroupMemberLeft> left;
    const Currency bill = GroupReservationToGroupRent(m, hotel, m.CurrentUserID(), groupId, steps, &left);
    result.BoardUnits = unitsOfSessionHotel(members, hotel);
    if (bill <= Currency()) {
        result.Why = notConverted(connectionOf(m), k, hotel, groupId, m.LastErrorMsg);
        return result;
    }
    result.Ok = true;
    result.GroupBill = bill;
    // Each member left a reservation is named with its reason; each converts later, one by one, into the
    // same group rent.
    for (const TGroupMemberLeft& l : left) {
        result.Why.English += (result.Why.English.empty() ? "" : "\n") + l.English;
        result.Why.Arabic += (result.Why.Arabic.empty() ? "" : "\n") + l.Arabic;
    }
    return result;
}

TGroupConvertResult ConvertChainGroupToRent(TUniMainModule& m, Currency uniqueId) {
    TGroupConvertResult result;
    const TGroupBookKind& k = kChainGroupBook;
    const int hotel = m.CurrentHotelID;
    std::vector<TMemberRow> members;
    if (!startConversion(m, k, uniqueId, false, members, result)) return result;
    TConversionSteps steps;
    steps.Last = [&](db::Connection& c, Currency) { markChainConvertedWhenDone(c, uniqueId); };
    int converted = 0;
    std::string errors;
    for (const TMemberRow& r : members) {
        m.LastErrorMsg.clear();
        // Each unit becomes a rent of its own hotel; one that fails stays a reservation, and the chain open.
        if (ReservationToRent(m, r.Hotel, m.CurrentUserID(), r.TransId, false, steps) > Currency()) {
            ++converted;
            if (r.Hotel == hotel) result.BoardUnits.push_back(r.UnitId);
        } else if (!m.LastErrorMsg.empty()) {
            errors += (errors.empty() ? "" : "\n") + r.UnitId + ": " + m.LastErrorMsg;
        }
    }
    if (converted == 0) {
        result.Why = notConverted(connectionOf(m), k, hotel, uniqueId, errors);
        return result;
    }
    result.Ok = true;
    if (!errors.empty()) result.Why = {errors, errors};
    return result;
}
