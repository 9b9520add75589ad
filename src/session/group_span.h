#pragma once

// A group's period is its lines': a group reservation (Reservations_Group_Main over Reservations_Group) and a
// group rent (Bills_AMainGroups over Bills_AGroups) alike run from their earliest line's arrival to their
// latest departure. The header shows that span and is written from it whenever a line changes; it is never
// typed on its own, since its units stay where their lines put them. A header an earlier build saved apart
// from its lines is read through its lines too.

#include <optional>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/currency.h"

struct TGroupSpan {
    int DateIn = 0;  // the earliest line's arrival
    int TimeIn = 0;  // that line's time in (0 where the lines keep none)
    // The lines' own rate type and periods where they all arrive together with the same ones, else days.
    int RateType = 0, Freq = 0;
    int DateOut = 0;  // the latest departure
};

// The lines of one group: the line table, the criteria naming the group's lines (" WHERE ...") and their
// values; TimeIn names the lines' time-in column where they keep one.
struct TGroupLines {
    std::string Table, Where;
    db::Params Params;
    const char* TimeIn = nullptr;
};

// The lines of the hotel's group rent mainBill (Bills_AGroups, with their time in).
TGroupLines GroupRentLines(int hotel, db::Currency mainBill);

// The span of the group's lines; none for a group without lines.
std::optional<TGroupSpan> GroupSpanOfLines(db::Connection& conn, const TGroupLines& lines);

// Writes the span of its lines on the group's header (mainTable, under the lines' own criteria): Date_in,
// Rate_type, Freq, Date_out and their Hijri twins. A group without lines keeps its header as it is.
void HeaderFollowsLines(db::Connection& conn, const std::string& mainTable, const TGroupLines& lines);
