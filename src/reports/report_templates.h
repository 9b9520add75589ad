#pragma once

// The data of the report catalogue's reports: for a report key, the query of its template with the
// catalogue's filter, limited to the session's hotel, and the variables its layout receives.
//
// Every report reads one data set, "db". The filter of a criteria dialog arrives as bound
// conditions (report_criteria.h) and is added after the report's own conditions; the hotel terms
// are bound values of the session's hotel, added by the builder for every report whose tables
// carry a hotel (the catalogue adds none itself).

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "reports/report_loading.h"

// What the catalogue holds when it prints.
struct TCatalogueCriteria {
    std::string ReportKey;  // as the catalogue lists it; matched without regard to case
    db::Statement Where;    // the dialog's conditions (bound); empty: none
    std::string OrderText;  // the dialog's sort columns; empty: none
    std::string DateFromText, DateToText;
    int DateFrom = 0, DateTo = 0;
    // The security report's date panel: Gregorian yyyymmdd (0: not picked) and the labels' texts.
    int PanelFrom = 0, PanelTo = 0;
    std::string PanelFromText, PanelToText;
    bool Arabic = true;  // the report's language (the catalogue's "Arabic Report")
};

struct TReportData {
    db::Recordset Rows;   // bound to the layout as "db"
    TReportVarList Vars;  // handed to LoadReport as its extra variables
};

// The data of a report key. Nothing for a key without a template, or when a refusal or a failing
// query has been shown to the user already.
std::optional<TReportData> BuildReportSql(const TCatalogueCriteria& criteria);

// --- For the template files ---------------------------------------------------------------------------

// "(A.Hotel_ID = ?) and (B.Hotel_ID = ?) ..." over the aliases, each bound to the session's hotel.
db::Statement HotelTerms(std::initializer_list<std::string_view> aliases, int hotel);
// The template's text, then " where " (or " and " when `hasWhere`) and the report's own conditions,
// the dialog's conditions and the tail; placeholders replaced; opened on the session's connection.
// Nothing when the query failed (shown already).
std::optional<db::Recordset> OpenReportQuery(std::string_view templateSql, bool hasWhere, const db::Statement& own,
                                             const db::Statement& dialog, std::string_view tail);

// The template families, each in its own file; `known` says whether the key is one of theirs.
// Setup lists, units and customers (keys of the first three groups of the catalogue).
std::optional<TReportData> BuildListReport(const TCatalogueCriteria& criteria, const std::string& upperKey,
                                           bool& known);
// General, daily, rental dues and financial reports (the last four groups).
std::optional<TReportData> BuildMoneyReport(const TCatalogueCriteria& criteria, const std::string& upperKey,
                                            bool& known);
