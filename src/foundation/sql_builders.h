#pragma once

// Builders of filter clauses and SQL literals, comment stripping of the program's scripts, the
// journal text of a record set's rows, and small text and money utilities.
//
// Texts spliced into SQL here are quoted with their inner quotes doubled, and lists of numbers are
// read as numbers; values from outside are still better bound ("?") than spliced.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_utils.h"
#include "platform/db/currency.h"
#include "platform/db/dialect.h"
#include "platform/db/recordset.h"
#include "platform/db/variant.h"

namespace web {
class DataSet;
}

// --- Filter builders -------------------------------------------------------------------------------

// Appends "(condition)" to `where`, after " And " or " Or " when `where` holds something already.
// A blank condition changes nothing.
void AddCondition(std::string_view condition, std::string& where, bool useAnd);
// A list of numbers and ranges ("1-5,7" or "1-2 4") as "(F Between 1 And 5) Or (F = 7)". An empty
// list or an item that is not a whole number (or a range of two) throws web::UserError.
std::string RangeListToSql(std::string_view list, std::string_view field);
// "(a.Year_id=2024) And (a.Month_id=5)"; no prefix for a blank alias.
std::string YearMonthCriteria(int year, int month, std::string_view alias);
// "(a.Unit_id='101')"; the unit id is quoted as an SQL text.
std::string UnitCriteria(std::string_view unitId, std::string_view alias);
// "a, b,,c" gives "'a','b','c'": items trimmed, blank ones dropped, each quoted as an SQL text.
std::string QuotedCsv(std::string_view text);
// "2023-7-5 9:3:0" (numbers unpadded, ".ms" when not 0), between "#" for an Access literal.
std::string DateTimeToSqlText(bool asAccessLiteral, const db::DateTime& value, int milliseconds = 0);
// Removes typographic and straight double quotes and the marks U+FFED and U+FFEC, then trims.
std::string StripQuoteChars(std::string_view text);

// --- Scripts ---------------------------------------------------------------------------------------

// Removes "/* ... */" blocks (an unclosed one and the rest stay) and "//" up to the line end.
// Quoted texts are not recognised.
std::string StripSqlComments(std::string_view text);

// --- Journal texts from record sets -----------------------------------------------------------------

// The record set's field names in order, and the names as "[name1],[name2]".
void GetTableSelectFields(const db::Recordset& rs, std::vector<std::string>& names, std::string& fieldText);
// One INSERT (isInsert) or UPDATE (isUpdate, with " where " + where) text per row from the current
// one to the end, with the values written out, for the change journal; never executed. Null and
// binary values are written Null, Booleans as the engine's literal, line breaks as the engine's
// character expressions. Empty for an empty record set.
std::string GenerateDataInsertDBSQLText(std::string_view table, const db::Recordset& rs, bool isInsert, bool isUpdate,
                                        std::string_view where, db::Engine engine);

// --- Utilities ---------------------------------------------------------------------------------------

// The debit and credit pair of two totals: the larger minus the smaller on its own side.
void SplitBalance(db::Currency x, db::Currency y, db::Currency& first, db::Currency& second);
// Split at the delimiter only (blanks do not split); double quotes group, "" inside is one quote.
std::vector<std::string> SplitDelimited(char delimiter, std::string_view text);
// Decimal text padded with "0" to (width and 15) characters; longer texts stay whole.
std::string IntToStrZeroPad(int width, std::int64_t value);
// 32 upper-case hexadecimal digits of a new random GUID, then the suffix.
std::string NewGuidFileName(std::string_view suffix);
// Drops one leading delimiter and gives the characters up to the next one.
std::string TextBeforeDelims(std::string_view text, const CharSet& delims);

// --- Run-time fields and data-set utilities -----------------------------------------------------------

// Declares one data field on a closed data set (web::FieldDef), of the field class that suits the
// engine: the file engine's class on a file database, else the server's; when only one class is
// given it serves both. Classes (any case): TStringField and TWideStringField (of `size` characters),
// TMemoField, TWideMemoField, TWordField, TSmallintField, TBooleanField, TIntegerField. The component
// name is "____" + prefix + field name with blanks, "|" and "." turned into "_". False, and nothing
// declared, for a class it does not know; an open data set or a name declared twice throws.
bool AddFieldToDataSet(web::DataSet& dataSet, std::string_view prefix, std::string_view fieldName,
                       std::string_view fileClass, std::string_view serverClass, int size, db::Engine engine);
// The same with TCurrencyField and TDateTimeField as well, a calculated field when asked, and the
// component name prefix + field name. Never throws: a failure is written to the daily log as
// "AddFieldToDB: " + the message and gives false.
bool AddFieldToDB(web::DataSet& dataSet, std::string_view prefix, std::string_view fieldName, bool calculated, int size,
                  std::string_view fileClass, std::string_view serverClass, db::Engine engine);
// Closes the data set; a failure is shown to the user as "Error: " + the message.
void CloseDataSetSafe(web::DataSet& dataSet);
// Runs the data set's query again and moves to the row with these key values; the key fields are
// separated by ";", one value each. False, with nothing raised, when that fails or no row matches.
bool RefreshAndLocate(web::DataSet& dataSet, std::string_view keyFields, const std::vector<db::Variant>& keyValues);
