#include "session/availability.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "session/bill_figures.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_text.h"

namespace {

// A moment (date, time) as one comparable number yyyymmddhhmm. The server engine keeps dates as
// 32-bit integers, so the product is taken in 64 bits.
std::string momentExpr(std::string_view date, std::string_view time) {
    return "(CAST(COALESCE(" + std::string(date) + ", 0) AS BIGINT) * 10000 + COALESCE(" + std::string(time) + ", 0))";
}

std::int64_t moment(int date, int time) {
    return static_cast<std::int64_t>(date) * 10000 + time;
}

std::int64_t momentNow() {
    return moment(TodayDateInt(), NowTimeInt());
}

// A stay and the request overlap when either holds a moment of the other, both ends included. An open
// stay ends no earlier than now (see the header): a request that begins by now meets it when it began
// by the request's end, whatever end it has stored. With tonight (a booking of the business day under
// way), an open stay whose planned end has come meets it likewise, though its nights begin later: as a
// rent from now meets a stay that ends now, so does tonight's booking.
void appendRentOverlap(std::string& sql, db::Params& params, int dateIn, int timeIn, int dateOut, int timeOut,
                       bool tonight) {
    const std::int64_t i = moment(dateIn, timeIn);
    const std::int64_t o = moment(dateOut, timeOut);
    const std::int64_t now = momentNow();
    const std::string in = momentExpr("Date_in", "Time_in");
    const std::string out = momentExpr("Date_out", "Time_out");
    const bool heldToNow = now >= i || tonight;
    sql += heldToNow ? " AND ((" : " AND (";
    // First what the overlap implies on the dates alone, which passes over the stays of the past at
    // the cost of four comparisons; then the moments.
    sql +=
        "(COALESCE(Date_in, 0) <= ? OR COALESCE(Date_out, 0) <= ?) AND (COALESCE(Date_out, 0) >= ? OR "
        "COALESCE(Date_in, 0) >= ?)";
    params.insert(params.end(), {db::Variant(dateOut), db::Variant(dateOut), db::Variant(dateIn), db::Variant(dateIn)});
    sql += " AND ((" + in + " BETWEEN ? AND ?) OR (" + out + " BETWEEN ? AND ?) OR (" + in + " <= ? AND " + out +
           " >= ?) OR (" + in + " <= ? AND " + out + " >= ?)))";
    params.insert(params.end(), {db::Variant(i), db::Variant(o), db::Variant(i), db::Variant(o), db::Variant(i),
                                 db::Variant(i), db::Variant(o), db::Variant(o)});
    if (!heldToNow) return;
    sql += " OR (COALESCE(Checked_out, 0) = 0 AND " + in + " <= ?";
    params.emplace_back(o);
    if (now < i) {
        sql += " AND " + out + " <= ?";
        params.emplace_back(now);
    }
    sql += "))";
}

// A reservation holds the business days from its Date_in to the day before its Date_out; the request
// holds those from the day its moment in starts to the last day its moment out covers. They meet when
// each begins no later than the other ends: a stay that leaves before the day end of a reservation's
// first day, or arrives after the day start of its Date_out, meets nothing of it. "The day before
// Date_out is on or after a day" is asked as "Date_out is after that day", which holds across the end
// of a month too.
void appendReservationOverlap(std::string& sql, db::Params& params, const TDaySettings& days, int dateIn, int timeIn,
                              int dateOut, int timeOut) {
    const TDayBounds in = RentDayBounds(days, dateIn, timeIn);
    const TDayBounds out = RentDayBounds(days, dateOut, timeOut);
    sql += " AND Date_in <= ? AND Date_out > ?";
    params.insert(params.end(), {db::Variant(out.LastDate), db::Variant(in.FirstDate)});
}

// A requested period as moments in and out.
struct Period {
    int dateIn = 0, timeIn = 0, dateOut = 0, timeOut = 0;
};

int minuteAfter(int hhmm) {
    return hhmm % 100 == 59 ? (hhmm / 100 + 1) * 100 : hhmm + 1;
}

// The first moment (date, time), from two days before the date on, at which the business day's
// bounds satisfy `reached`. The bounds change only at midnight and the minute after it, at the day
// start and in the minute after the day end, so those moments are the only ones to try.
template <class Reached>
std::pair<int, int> firstMomentWhere(const TDaySettings& days, int date, Reached reached) {
    std::vector<int> times{0, 1, days.DayStart, minuteAfter(days.DayEnd)};
    std::erase_if(times, [](int t) { return t < 0 || t >= 2400; });
    std::sort(times.begin(), times.end());
    for (int d = IncDaysDateInt(date, -2); d <= IncDaysDateInt(date, 2); d = IncDaysDateInt(d, 1))
        for (int t : times)
            if (reached(RentDayBounds(days, d, t))) return {d, t};
    return {date, 0};
}

// A booking holds business days, a stay moments. Against the business days of a request, a stay
// counts from the first moment at which leaving would still hold the request's first day to the
// last moment at which arriving would still hold its last day: a stay that leaves at the check-out
// of the day a booking begins on, or arrives at the day start of the day it ends on, shares no
// night with it.
Period nightsHeld(const TDaySettings& days, const Period& request) {
    const int first = RentDayBounds(days, request.dateIn, request.timeIn).FirstDate;
    const int last = std::max(first, RentDayBounds(days, request.dateOut, request.timeOut).LastDate);
    const auto [inDate, inTime] =
        firstMomentWhere(days, first, [first](const TDayBounds& b) { return b.LastDate >= first; });
    const int after = IncDaysDateInt(last, 1);
    auto [outDate, outTime] =
        firstMomentWhere(days, after, [after](const TDayBounds& b) { return b.FirstDate >= after; });
    // The minute before.
    if (outTime == 0) {
        outDate = IncDaysDateInt(outDate, -1);
        outTime = 2359;
    } else {
        outTime -= outTime % 100 == 0 ? 41 : 1;
    }
    return {inDate, inTime, outDate, outTime};
}

// Which rows of a unit the checks leave out.
struct OwnRows {
    // The request is a booking's nights: stays are measured against its business days.
    bool nights = false;
    bool rentsNotCheckedOut = false;  // only stays still open count
    // A checked-out stay counts only when it left after this moment (yyyymmddhhmm); 0: when it
    // overlaps at all.
    std::int64_t checkedOutHeldAfter = 0;
    bool excludeBill = false;   // Bill_id <> own
    bool excludeTrans = false;  // Trans_id <> own
    bool excludeGroup = false;  // Main_Trans_id <> own
    db::Currency own;
};

// A stay already checked out held its unit until the moment it left, which is never later than now.
// A request from today on is asked from its day's start (a reservation's night begins then), but the
// part of it before now is past and no booking takes it: against such a request a checked-out stay
// counts only when it left after both. An older request still meets the stays of its days.
std::int64_t checkedOutHeldAfter(int dateIn, int timeIn) {
    const int today = TodayDateInt();
    if (dateIn < today) return 0;
    return std::max(moment(dateIn, timeIn), momentNow());
}

OwnRows groupOwnRows(db::Currency ownId, TUnitRequest request, int dateIn, int timeIn) {
    OwnRows r;
    r.checkedOutHeldAfter = checkedOutHeldAfter(dateIn, timeIn);
    r.own = ownId.abs();
    // A booking's period is its nights, whatever number it leaves out; a negative one is a group
    // reservation's.
    r.nights = request == TUnitRequest::Booking;
    r.excludeGroup = r.nights && ownId < db::Currency();
    r.excludeBill = !r.nights;
    return r;
}

// "Hotel_id = ? AND Unit_id = ?" when a unit is named, "Hotel_id = ?" for one hotel, nothing for all.
struct UnitScope {
    int hotelId = 0;
    const std::string_view* unitId = nullptr;
};

void appendScope(std::string& sql, db::Params& params, const UnitScope& scope) {
    if (scope.hotelId != 0 || scope.unitId) {
        sql += " AND Hotel_id = ?";
        params.emplace_back(scope.hotelId);
    }
    if (scope.unitId) {
        sql += " AND Unit_id = ?";
        params.emplace_back(*scope.unitId);
    }
}

// The rent rows of the scope that overlap, as the columns ask.
std::string rentsQuery(std::string_view columns, db::Params& params, const UnitScope& scope, const OwnRows& own,
                       const TDaySettings& days, int dateIn, int timeIn, int dateOut, int timeOut) {
    std::string sql = "SELECT " + std::string(columns) + " FROM Bills_b WHERE 1 = 1";
    appendScope(sql, params, scope);
    if (own.rentsNotCheckedOut) {
        sql += " AND Checked_out = 0";
    } else if (own.checkedOutHeldAfter != 0) {
        sql += " AND (COALESCE(Checked_out, 0) = 0 OR " + momentExpr("Date_out", "Time_out") + " > ?)";
        params.emplace_back(own.checkedOutHeldAfter);
    }
    if (own.excludeBill) {
        sql += " AND Bill_id <> ?";
        params.emplace_back(own.own);
    }
    Period held{dateIn, timeIn, dateOut, timeOut};
    if (own.nights) held = nightsHeld(days, held);
    // A booking of tonight: its guest arrives while a guest past his check-out is still in.
    const bool tonight =
        own.nights && RentDayBounds(days, dateIn, timeIn).FirstDate <= RentDayBoundsNow(days).FirstDate;
    appendRentOverlap(sql, params, held.dateIn, held.timeIn, held.dateOut, held.timeOut, tonight);
    return sql;
}

std::string reservationsQuery(std::string_view columns, db::Params& params, const UnitScope& scope, const OwnRows& own,
                              const TDaySettings& days, int dateIn, int timeIn, int dateOut, int timeOut) {
    std::string sql = "SELECT " + std::string(columns) + " FROM Reservations WHERE Deleted = 0";
    appendScope(sql, params, scope);
    if (own.excludeTrans) {
        sql += " AND Trans_id <> ?";
        params.emplace_back(own.own);
    }
    if (own.excludeGroup) {
        sql += " AND Main_Trans_id <> ?";
        params.emplace_back(own.own);
    }
    appendReservationOverlap(sql, params, days, dateIn, timeIn, dateOut, timeOut);
    return sql;
}

// Rows of an overlap gathered by unit as (count, persons).
std::string perUnit(std::string_view overlap) {
    return "SELECT Hotel_id, Unit_id, COUNT(*) AS Cnt, SUM(Persons) AS Persons FROM " + std::string(overlap) +
           " GROUP BY Hotel_id, Unit_id";
}

db::Connection& availabilityConnection(TUniMainModule& m) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) throw db::Error("The database is not connected");
    return *conn;
}

int asInt(const db::Variant& v) {
    return static_cast<int>(v.toInt());
}

// A failed check: kept for the caller, logged, and put to the user, who must not take the unit for
// free.
void reportFailure(TUniMainModule& m, std::string_view operation, const std::exception& e, std::string_view english,
                   std::string_view arabic) {
    m.KeepError(operation, e.what());
    ShowMsg(PickLangText(english, arabic));
}

// What a check of a hotel's units goes by: its business day and whether a unit takes one bill at a
// time, the unit's own hotel's (HotelPricing) whichever desk asks, read on the session's connection, so
// inside a writer's transaction.
struct UnitRules {
    TDaySettings days;
    bool single = true;
};
UnitRules unitRulesOf(TUniMainModule& m, db::Connection& conn, int hotelId) {
    const THotelPricing hotel = HotelPricing(m, conn, hotelId);
    return {hotel.Bill.Day, hotel.RoomHasSingleBillCustomer};
}

// The one-unit check with the rows it leaves out.
int checkOneUnit(TUniMainModule& m, std::string_view operation, int hotelId, int dateIn, int timeIn, int dateOut,
                 int timeOut, std::string_view unitId, int& rentedPersons, int& reservedPersons, const OwnRows& own) {
    rentedPersons = 0;
    reservedPersons = 0;
    try {
        db::Connection& conn = availabilityConnection(m);
        const UnitScope scope{hotelId, &unitId};
        db::Params params;
        const UnitRules rules = unitRulesOf(m, conn, hotelId);
        const TDaySettings& days = rules.days;
        std::string sql = rentsQuery("1 AS Part, COUNT(*) AS Cnt, COALESCE(SUM(RentedCapacity), 0) AS Persons", params,
                                     scope, own, days, dateIn, timeIn, dateOut, timeOut);
        sql += " UNION ALL " +
               reservationsQuery("2 AS Part, COUNT(*) AS Cnt, COALESCE(SUM(RequiredCapacity), 0) AS Persons", params,
                                 scope, own, days, dateIn, timeIn, dateOut, timeOut);
        // A unit that is missing has no capacity.
        sql +=
            " UNION ALL SELECT 3 AS Part, COALESCE(MAX(UCurrCapacity), 0) AS Cnt, COALESCE(MAX(UCapacityMax), 0) AS "
            "Persons FROM Units WHERE Hotel_id = ? AND Unit_id = ?";
        params.emplace_back(hotelId);
        params.emplace_back(unitId);

        int rentRows = 0, rented = 0, resRows = 0, reserved = 0, curr = 0, max = 0;
        const db::Recordset rs = conn.query(sql, params);
        for (std::size_t r = 0; r < rs.recordCount(); ++r) {
            const int count = asInt(rs.value(r, 1));
            const int persons = asInt(rs.value(r, 2));
            switch (asInt(rs.value(r, 0))) {
                case 1: rentRows = count, rented = persons; break;
                case 2: resRows = count, reserved = persons; break;
                case 3: curr = count, max = persons; break;
                default: break;
            }
        }
        rentedPersons = rented;
        reservedPersons = reserved;
        return UnitAvailabilityCode(rules.single, rentRows, rented, resRows, reserved, curr, max);
    } catch (const std::exception& e) {
        rentedPersons = 0;
        reservedPersons = 0;
        const std::string unit(unitId);
        reportFailure(
            m, operation, e,
            "The availability of unit " + unit +
                " could not be checked. Do not take the unit for free; try again or call the administrator.",
            "تعذر التحقق من توفر الوحدة " + unit + ". لا تعتبر الوحدة متاحة؛ حاول مرة أخرى أو اتصل بمسؤول النظام.");
        return uaCheckFailed;
    }
}

// Every unit of the scope with what overlaps it, in one statement.
bool checkManyUnits(TUniMainModule& m, std::string_view operation, bool allHotels, int hotelId, int dateIn, int timeIn,
                    int dateOut, int timeOut, std::string_view unitType, db::Currency ownId, TUnitRequest request,
                    std::string& lines) {
    lines.clear();
    try {
        const std::string typeText = Trim(unitType);
        const int type = StrToIntSafe(typeText);
        if (type == 0 && !typeText.empty() && typeText != "0")
            throw std::invalid_argument("Unit type \"" + typeText + "\" is not a number");
        db::Connection& conn = availabilityConnection(m);
        const OwnRows own = groupOwnRows(ownId, request, dateIn, timeIn);
        const UnitScope scope{hotelId, nullptr};

        // The overlapping rows are few: they are gathered first and counted by unit after. Left to plan it
        // as one, the file engine with statistics walks all of a table in unit order through the unit index
        // to save the grouping, which is slower than reading the table straight through.
        // Each piece is added in a statement of its own: its values follow the text in order.
        db::Params params;
        std::string sql = "WITH OverlapRents AS MATERIALIZED (";
        // One hotel's units by its own rules; every hotel's (a chain's search) by the session's day and
        // each unit's own hotel's rule of one bill per unit.
        const bool oneHotel = !allHotels || hotelId != 0;
        const UnitRules rules = unitRulesOf(m, conn, oneHotel ? hotelId : m.CurrentHotelID);
        const TDaySettings& days = rules.days;
        sql += rentsQuery("Hotel_id, Unit_id, RentedCapacity AS Persons", params, scope, own, days, dateIn, timeIn,
                          dateOut, timeOut);
        sql += "), OverlapReservations AS MATERIALIZED (";
        sql += reservationsQuery("Hotel_id, Unit_id, RequiredCapacity AS Persons", params, scope, own, days, dateIn,
                                 timeIn, dateOut, timeOut);
        sql +=
            ") SELECT u.Hotel_id, u.Unit_type, u.Unit_id, u.UCurrCapacity, u.UCapacityMax, r.Cnt AS RentRows, "
            "r.Persons AS Rented, s.Cnt AS ResRows, s.Persons AS Reserved FROM Units u";
        if (allHotels) sql += " INNER JOIN Hotels h ON h.Hotel_id = u.Hotel_id";
        sql += " LEFT JOIN (" + perUnit("OverlapRents") + ") r ON r.Hotel_id = u.Hotel_id AND r.Unit_id = u.Unit_id";
        sql += " LEFT JOIN (" + perUnit("OverlapReservations") +
               ") s ON s.Hotel_id = u.Hotel_id AND s.Unit_id = u.Unit_id WHERE 1 = 1";
        if (!allHotels || hotelId != 0) {
            sql += " AND u.Hotel_id = ?";
            params.emplace_back(hotelId);
        }
        if (!allHotels) sql += " AND u.Status_id <> 4";
        if (type != 0) {
            sql += " AND u.Unit_type = ?";
            params.emplace_back(type);
        }
        sql += " ORDER BY u.Hotel_id, u.Unit_type, u.Unit_id";

        const db::Recordset rs = conn.query(sql, params);
        std::map<int, bool> single{{oneHotel ? hotelId : m.CurrentHotelID, rules.single}};
        auto singleIn = [&](int hotel) {
            auto it = single.find(hotel);
            if (it == single.end()) it = single.emplace(hotel, unitRulesOf(m, conn, hotel).single).first;
            return it->second;
        };
        std::string text;
        text.reserve(rs.recordCount() * 24);
        TunitCheck unit;
        for (std::size_t r = 0; r < rs.recordCount(); ++r) {
            unit.Hotel_ID = asInt(rs.value(r, 0));
            unit.Unit_type = asInt(rs.value(r, 1));
            unit.Unit_id = rs.value(r, 2).toString();
            unit.UCurrCapacity = asInt(rs.value(r, 3));
            unit.UCapacityMax = asInt(rs.value(r, 4));
            const int rentRows = asInt(rs.value(r, 5));
            unit.CurrRenCapacity = asInt(rs.value(r, 6));
            const int resRows = asInt(rs.value(r, 7));
            unit.CurrResCapacity = asInt(rs.value(r, 8));
            unit.UnitStatus = UnitAvailabilityCode(singleIn(unit.Hotel_ID), rentRows, unit.CurrRenCapacity, resRows,
                                                   unit.CurrResCapacity, unit.UCurrCapacity, unit.UCapacityMax);
            AppendUnitRecord(UnitRecordLine(unit), text);
        }
        lines = std::move(text);
        return true;
    } catch (const std::exception& e) {
        lines.clear();
        reportFailure(m, operation, e,
                      "The availability of the units could not be checked. Do not take any unit for free; try again "
                      "or call the administrator.",
                      "تعذر التحقق من توفر الوحدات. لا تعتبر أي وحدة متاحة؛ حاول مرة أخرى أو اتصل بمسؤول النظام.");
        return false;
    }
}

}  // namespace

int UnitAvailabilityCode(bool roomHasSingleBillCustomer, int rentRows, int rentedPersons, int reservationRows,
                         int reservedPersons, int uCurrCapacity, int uCapacityMax) {
    if (roomHasSingleBillCustomer) {
        if (rentRows > 0) return uaFullByRents;
        if (reservationRows > 0) return uaFullByReservations;
        return uaFree;
    }
    if (rentRows > 0 && rentedPersons >= uCapacityMax) return uaFullByRents;
    // Reservations are measured over what the rents already take.
    const int taken = rentedPersons + reservedPersons;
    if (reservationRows > 0 && taken >= uCapacityMax) return uaFullByReservations;
    if (rentRows > 0 && rentedPersons >= uCurrCapacity) return uaPartlyRented;
    if (reservationRows > 0 && taken >= uCurrCapacity) return uaPartlyReserved;
    return uaFree;
}

int CheckUnitStatus(TUniMainModule& m, int hotelId, int dateIn, int timeIn, int dateOut, int timeOut,
                    std::string_view unitId, int& rentedPersons, int& reservedPersons, db::Currency ownId,
                    bool IsReservationCheck, bool KeepOwnRow) {
    OwnRows own;
    own.own = ownId.abs();
    own.nights = IsReservationCheck;
    own.rentsNotCheckedOut = !IsReservationCheck;
    own.checkedOutHeldAfter = checkedOutHeldAfter(dateIn, timeIn);
    own.excludeBill = !IsReservationCheck && !KeepOwnRow;
    own.excludeTrans = IsReservationCheck && !KeepOwnRow;
    return checkOneUnit(m, "CheckUnitStatus", hotelId, dateIn, timeIn, dateOut, timeOut, unitId, rentedPersons,
                        reservedPersons, own);
}

int CheckGroupUnitStatus(TUniMainModule& m, int hotelId, int dateIn, int timeIn, int dateOut, int timeOut,
                         std::string_view unitId, int& rentedPersons, int& reservedPersons, db::Currency ownId,
                         TUnitRequest request) {
    return checkOneUnit(m, "CheckGroupUnitStatus", hotelId, dateIn, timeIn, dateOut, timeOut, unitId, rentedPersons,
                        reservedPersons, groupOwnRows(ownId, request, dateIn, timeIn));
}

bool CheckUnitsStatus(TUniMainModule& m, int hotelId, int dateIn, int timeIn, int dateOut, int timeOut,
                      std::string_view unitType, db::Currency ownId, TUnitRequest request, std::string& lines) {
    return checkManyUnits(m, "CheckUnitsStatus", false, hotelId, dateIn, timeIn, dateOut, timeOut, unitType, ownId,
                          request, lines);
}

bool CheckAllHotelsUnitsStatus(TUniMainModule& m, int hotelId, int dateIn, int timeIn, int dateOut, int timeOut,
                               std::string_view unitType, db::Currency ownId, TUnitRequest request,
                               std::string& lines) {
    return checkManyUnits(m, "CheckAllHotelsUnitsStatus", true, hotelId, dateIn, timeIn, dateOut, timeOut, unitType,
                          ownId, request, lines);
}

std::string UnitRecordLine(const TunitCheck& unit) {
    std::string line;
    line.reserve(40);
    line += std::to_string(unit.Hotel_ID);
    line += ',';
    line += std::to_string(unit.Unit_type);
    line += ',';
    line += unit.Unit_id;
    for (int n : {unit.UnitStatus, unit.CurrRenCapacity, unit.CurrResCapacity, unit.UCurrCapacity, unit.UCapacityMax}) {
        line += ',';
        line += std::to_string(n);
    }
    return line;
}

void AppendUnitRecord(std::string_view line, std::string& text) {
    if (IsEmptyText(line)) return;
    if (!IsEmptyText(text)) text += '|';
    text += line;
}

TunitsCheck ParseUnitsStatus(std::string_view text) {
    TunitsCheck out;
    if (IsEmptyText(text))
        ShowLangMsgAbort("There is no units available for reservasion ", "لا يوجد وحدات متاحة للحجز");
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t bar = text.find('|', pos);
        if (bar == std::string_view::npos) bar = text.size();
        const std::string_view line = text.substr(pos, bar - pos);
        pos = bar + 1;
        if (IsEmptyText(line)) continue;

        std::vector<std::string> fields;
        std::size_t from = 0;
        while (true) {
            const std::size_t comma = line.find(',', from);
            fields.emplace_back(
                line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
        fields.resize(8);
        auto number = [&](std::size_t i) { return StrToIntSafe(Trim(fields[i])); };
        TunitCheck unit;
        unit.Hotel_ID = number(0);
        unit.Unit_type = number(1);
        unit.Unit_id = fields[2];
        unit.UnitStatus = number(3);
        unit.CurrRenCapacity = number(4);
        unit.CurrResCapacity = number(5);
        unit.UCurrCapacity = number(6);
        unit.UCapacityMax = number(7);
        unit.CurrRenCapacityD = unit.CurrRenCapacity;
        unit.CurrResCapacityD = unit.CurrResCapacity;
        unit.UCurrCapacityD = unit.UCurrCapacity;
        out.unitCheck.push_back(std::move(unit));
    }
    return out;
}

int CalcFreeCapacity(int requested, const TunitsCheck& units) {
    if (requested == 0) return 0;
    int free = 0;
    for (const TunitCheck& u : units.unitCheck) {
        switch (u.UnitStatus) {
            case uaFree:
            case uaPartlyRented:
            case uaPartlyReserved: {
                const int left = u.UCapacityMax - u.CurrRenCapacity - u.CurrResCapacity;
                if (left > 0) free += left;
                break;
            }
            default: break;
        }
    }
    return free;
}

int CountFreeUnits(int requested, const TunitsCheck& units) {
    if (requested == 0) return 0;
    int free = 0;
    for (const TunitCheck& u : units.unitCheck)
        if (u.UnitStatus == uaFree) ++free;
    return free;
}

namespace {

// The open stays of other bills than the own on the unit: "b" for Bills_b, binding hotel, unit and the
// own bill.
constexpr const char* kOthersOnUnit =
    "b.Hotel_id = ? AND b.Unit_id = ? AND COALESCE(b.Checked_out, 0) = 0 AND b.Bill_id <> ?";

// The stay row `stay` that a unit row `units` is marked with holds it while on it, or while it is the suite
// whose attached room the unit is. A mark left behind by a stay moved on (an edit to another unit) holds
// nothing: the unit is offered free, and so must it be taken.
std::string markedStayOnUnit(const std::string& stay, const std::string& units) {
    return "(" + stay + ".Unit_id = " + units + ".Unit_id OR " + stay + ".Att_Units_Id = " + units + ".Unit_id)";
}

}  // namespace

std::optional<TUnitOccupant> UnitOccupant(db::Connection& conn, int hotelId, std::string_view unitId,
                                          db::Currency ownBill, bool roomHasSingleBillCustomer, int persons) {
    const std::string unit(unitId);
    constexpr const char* kGuest = " LEFT JOIN Customers c ON c.Hotel_id = b.Hotel_id AND c.Cust_id = b.Cust_id";
    std::string sql =
        std::string("SELECT b.Bill_id, b.Row_id, b.Date_out, c.Cust_name, b.RentedCapacity FROM Bills_b b") + kGuest +
        " WHERE " + kOthersOnUnit;
    db::Params params{hotelId, unit, ownBill};
    if (roomHasSingleBillCustomer) {
        // A unit marked rented with another bill's open stay is that stay's, a suite's attached room too.
        sql += std::string(
                   " UNION ALL SELECT b.Bill_id, b.Row_id, b.Date_out, c.Cust_name, 0 FROM Units u JOIN Bills_b b "
                   "ON b.Hotel_id = u.Hotel_id AND b.Bill_id = u.Bill_id AND b.Row_id = u.Row_id") +
               kGuest +
               " WHERE u.Hotel_id = ? AND u.Unit_id = ? AND u.Status_id = 1 AND COALESCE(b.Checked_out, 0) = 0 AND "
               "b.Bill_id <> ? AND " +
               markedStayOnUnit("b", "u");
        params.insert(params.end(), {hotelId, unit, ownBill});
    }
    sql += " ORDER BY 3, 1";
    const db::Recordset rs = conn.query(sql, params);
    if (rs.empty()) return std::nullopt;
    if (!roomHasSingleBillCustomer) {
        int taken = persons;
        for (std::size_t r = 0; r < rs.recordCount(); ++r) taken += asInt(rs.value(r, 4));
        const int capacity = asInt(conn.scalar(
            "SELECT COALESCE(MAX(UCapacityMax), 0) FROM Units WHERE Hotel_id = ? AND Unit_id = ?", {hotelId, unit}));
        if (taken <= capacity) return std::nullopt;
    }
    TUnitOccupant o;
    o.Bill_id = rs.value(0, 0).toCurrency();
    o.Row_id = asInt(rs.value(0, 1));
    o.Date_out = asInt(rs.value(0, 2));
    o.Guest = rs.value(0, 3).isNull() ? std::string() : Trim(rs.value(0, 3).toString());
    return o;
}

TUnitTaken UnitOccupiedText(std::string_view unitId, const TUnitOccupant& o) {
    const std::string unit(unitId);
    const std::string bill = o.Bill_id.toString();
    return {"The unit " + unit + " is occupied by the stay of invoice " + bill + " (" + o.Guest + "), due out on " +
                DateIntToDashText(o.Date_out, false) + ".",
            "الوحدة " + unit + " مشغولة بإقامة الفاتورة " + bill + " (" + o.Guest + ")، وموعد مغادرتها " +
                DateIntToDashText(o.Date_out, true) + "."};
}

std::optional<TUnitTaken> ClaimUnit(db::Connection& conn, const TUnitClaim& c) {
    std::string sql = "UPDATE Units SET Status_id = 1, Bill_id = ?, Row_id = ? WHERE Hotel_id = ? AND Unit_id = ?";
    db::Params params{c.Bill_id, c.Row_id, c.HotelId, c.UnitId};
    const std::string others = std::string("FROM Bills_b b WHERE ") + kOthersOnUnit;
    const db::Params othersParams{c.HotelId, c.UnitId, c.OwnBill};
    if (c.RoomHasSingleBillCustomer) {
        // Nobody else's stay on the unit, and the unit not marked with another bill's open stay.
        sql += " AND NOT EXISTS (SELECT 1 " + others +
               ") AND (COALESCE(Status_id, 0) <> 1 OR NOT EXISTS (SELECT 1 FROM Bills_b p WHERE p.Hotel_id = "
               "Units.Hotel_id AND p.Bill_id = Units.Bill_id AND p.Row_id = Units.Row_id AND COALESCE(p.Checked_out, "
               "0) = 0 AND p.Bill_id <> ? AND " +
               markedStayOnUnit("p", "Units") + "))";
        params.insert(params.end(), othersParams.begin(), othersParams.end());
        params.emplace_back(c.OwnBill);
    } else {
        sql += " AND (NOT EXISTS (SELECT 1 " + others + ") OR (SELECT COALESCE(SUM(b.RentedCapacity), 0) " + others +
               ") + ? <= COALESCE(UCapacityMax, 0))";
        params.insert(params.end(), othersParams.begin(), othersParams.end());
        params.insert(params.end(), othersParams.begin(), othersParams.end());
        params.emplace_back(c.Persons);
    }
    if (conn.exec(sql, params) == 1) return std::nullopt;
    if (const auto o = UnitOccupant(conn, c.HotelId, c.UnitId, c.OwnBill, c.RoomHasSingleBillCustomer, c.Persons))
        return UnitOccupiedText(c.UnitId, *o);
    return TUnitTaken{"The unit " + c.UnitId + " could not be marked rented: it is not a unit of the hotel.",
                      "تعذر تسجيل الوحدة " + c.UnitId + " مؤجرة: ليست من وحدات الفندق."};
}
