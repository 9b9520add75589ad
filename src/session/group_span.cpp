/*
 * Works out the period of a group from its lines and copies it to the group's header. A
 * TGroupLines says which rows to read; GroupSpanOfLines folds them into one span, and
 * HeaderFollowsLines stores it under the same condition. The lines must therefore be written
 * first, as GroupRentOfReservation does.
 */
#include "session/group_span.h"

#include <algorithm>
#include <cmath>

#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"

TGroupLines GroupRentLines(int hotel, db::Currency mainBill) {
    return {"Bills_AGroups", " WHERE Hotel_ID = ? AND Main_Bill_id = ?", {hotel, mainBill}, "Time_in"};
}

std::optional<TGroupSpan> GroupSpanOfLines(db::Connection& conn, const TGroupLines& lines) {
    const std::string time = lines.TimeIn ? std::string(", ") + lines.TimeIn : std::string();
    const db::Recordset rs = conn.query(
        "SELECT Date_in, Rate_type, Freq, Date_out" + time + " FROM " + lines.Table + lines.Where, lines.Params);
    if (rs.empty()) return std::nullopt;
    TGroupSpan span;
    bool alike = true;
    for (std::size_t i = 0; i < rs.recordCount(); ++i) {
        const int dateIn = FieldAsIntSafe(rs.value(i, 0));
        const int rateType = FieldAsIntSafe(rs.value(i, 1));
        const int freq = FieldAsIntSafe(rs.value(i, 2));
        const int timeIn = lines.TimeIn ? FieldAsIntSafe(rs.value(i, 4)) : 0;
        if (i == 0) {
            span = {dateIn, timeIn, rateType, freq, 0};
        } else {
            // While alike holds, span still has the first line's values, so this compares with
            // that line; differing Date_out or time alone doesn't break it.
            alike = alike && dateIn == span.DateIn && rateType == span.RateType && freq == span.Freq;
            if (dateIn < span.DateIn || (dateIn == span.DateIn && timeIn < span.TimeIn)) {
                span.DateIn = dateIn;
                span.TimeIn = timeIn;
            }
        }
        span.DateOut = std::max(span.DateOut, FieldAsIntSafe(rs.value(i, 3)));
    }
    if (!alike) {
        span.RateType = rtDay;
        // Mixed lines share no rate type, so the span is counted in days: earliest arrival on the
        // 1st, latest departure on the 4th gives 3.
        span.Freq = static_cast<int>(std::lround(IntToDate(span.DateOut) - IntToDate(span.DateIn)));
    }
    return span;
}

void HeaderFollowsLines(db::Connection& conn, const std::string& mainTable, const TGroupLines& lines) {
    const std::optional<TGroupSpan> span = GroupSpanOfLines(conn, lines);
    // Without lines the header keeps its period.
    if (!span) return;
    db::Params p{span->DateIn,  SwitchCalendarDate(span->DateIn), span->RateType, span->Freq,
                 span->DateOut, SwitchCalendarDate(span->DateOut)};
    // The condition's values must follow the six SET values, matching the order of the
    // placeholders.
    for (const db::Variant& v : lines.Params) p.push_back(v);
    conn.exec("UPDATE " + mainTable +
                  " SET Date_in = ?, Date_inH = ?, Rate_type = ?, Freq = ?, Date_out = ?, Date_outH = ?" + lines.Where,
              p);
}
