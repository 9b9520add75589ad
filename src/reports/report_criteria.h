#pragma once

// The filter a report's criteria dialog hands to the report catalogue, and the dialogs' openers.
//
// A dialog turns what the user entered into conditions over the aliases of the catalogue's report
// queries. The conditions travel as a statement with bound values ("?"), never as typed text
// spliced into SQL: a quote typed into a name box is a character of the name. The order text is
// the program's own text and never holds a typed value.

#include <functional>
#include <string>
#include <string_view>

#include "platform/db/connection.h"

struct TCriteriaResult {
    // Conditions joined by " And ", each in parentheses, without the word "Where"; empty: none.
    db::Statement Where;
    // Sort columns without "Order By"; empty: none.
    std::string OrderText;
    // The chosen dates as shown in the dialog and as yyyymmdd (0 when the dialog has none).
    std::string DateFromText, DateToText;
    int DateFrom = 0, DateTo = 0;
    // The date dialog only: the unit id typed into it, or empty.
    std::string UnitIdText;
};

// Run when the dialog closes with OK; Cancel runs nothing.
using TCriteriaCallback = std::function<void(const TCriteriaResult&)>;

// Appends "(sql)" to the conditions, after " And " when there are some, with its values. A blank
// condition changes nothing.
void AddBoundCondition(db::Statement& where, std::string_view sql, db::Params values = {});

// The stay window: an item (voucher, damage, service) of date column D and time column T lies in the
// stay row of alias `stay` (columns Date_in, Date_out, Time_in, Time_Out) when D is strictly between
// the row's in and out dates; or the row starts and ends on one day, D is that day and T lies between
// the row's times (both included); or the row spans days and D is its first day with T at or after
// the time in, or its last day with T at or before the time out. Column names only, no values.
std::string StayWindowSql(std::string_view dateColumn, std::string_view timeColumn, std::string_view stay = "b");
// The same window with the stay row's bounds as bound values (a report row's own stay).
db::Statement StayWindowBound(std::string_view dateColumn, std::string_view timeColumn, int dateIn, int timeIn,
                              int dateOut, int timeOut);

// The criteria dialogs. Each is modal, made afresh for every opening, and closes itself when the
// session has no logged-in user.
void OpenCustomerListCri(TCriteriaCallback callback);
void OpenMoneyTransactionsCri(TCriteriaCallback callback);
void OpenTransferVouchersCri(TCriteriaCallback callback);
void OpenInsuranceCostCri(TCriteriaCallback callback);
void OpenPhoneCallsCri(TCriteriaCallback callback);
void OpenReservationsListCri(TCriteriaCallback callback);
void OpenServicesReportCri(TCriteriaCallback callback);
void OpenUnitsTransferListCri(TCriteriaCallback callback);
// The daily dialog serves eight reports; ReportKey chooses the conditions it builds.
void OpenDailyCri(TCriteriaCallback callback, std::string_view CaptionArabic, std::string_view CaptionEnglish,
                  std::string_view ReportKey);
// A single date (RangeMode false) or a date range, and a unit box when ShowUnit; no conditions.
void OpenDateCri(TCriteriaCallback callback, std::string_view CaptionArabic, std::string_view CaptionEnglish,
                 bool RangeMode, bool ShowUnit);
