#pragma once

// Readers that turn a field or a value into an integer, money, a Boolean or a text and give a fixed
// fallback (0, "0", empty, false) instead of raising. Nothing is logged or shown.
//
// A "field" is a value as its column holds it. Each Field* reader has two forms: one over the value
// (what a data-set field hands out), and one over a record set's current row by field name. A field
// name the record set does not have still throws db::Error: the caller names its fields.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/currency.h"
#include "platform/db/recordset.h"
#include "platform/db/variant.h"

// --- Integers -------------------------------------------------------------------------------------

// A whole number of a numeric value (rounded), of a text holding an integer; 0 otherwise.
int FieldAsIntSafe(const db::Variant& field);
// A field's previous value read through its text (any type holding digits); 0 otherwise.
int OldValueAsIntSafe(const db::Variant& oldValue);
std::string FieldIntToText(const db::Variant& field);
int VarAsIntSafe(const db::Variant& v);  // VarToTextOr0, trimmed, then StrToIntSafe
std::string VarIntToText(const db::Variant& v);

// --- Money ----------------------------------------------------------------------------------------

db::Currency FieldAsCurrSafe(const db::Variant& field);
db::Currency OldValueAsCurrSafe(const db::Variant& oldValue);
db::Currency VarAsCurrSafe(const db::Variant& v);
std::string FieldCurrToText(const db::Variant& field);  // plain decimal text, "0" on failure
std::string VarCurrToText(const db::Variant& v);

// --- Texts ----------------------------------------------------------------------------------------

std::string FieldAsStrSafe(const db::Variant& field);    // trimmed; empty for null
std::string FieldAsTextSafe2(const db::Variant& field);  // untrimmed; empty for null
std::string FieldAsTextOr0(const db::Variant& field);    // untrimmed; "0" when blank
std::string FieldAsAnsiTextSafe(const db::Variant& field);
std::string VarToTextOr0(const db::Variant& v);  // untrimmed; "0" when blank or null

// --- Booleans -------------------------------------------------------------------------------------

bool FieldAsBoolSafe(const db::Variant& field);
// "TRUE" and "FALSE" in any case; otherwise true for the integers 1 and -1.
bool VarIsTrueText(const db::Variant& v);
bool VarTextIsTRUE(const db::Variant& v);
// The engine's Boolean literal ("1" or "0"; the same on both engines).
std::string FieldBoolToSql(const db::Variant& field);
std::string VarBoolToSql(const db::Variant& v);

// --- Date parts -----------------------------------------------------------------------------------

inline int YearOfDate(const db::DateTime& d) {
    return d.year;
}
inline int MonthOfDate(const db::DateTime& d) {
    return d.month;
}
inline int DayOfDate(const db::DateTime& d) {
    return d.day;
}

// --- The same readers over a record set's current row -------------------------------------------

const db::Variant& FieldValue(const db::Recordset& rs, std::string_view field);  // null past the end

inline int FieldAsIntSafe(const db::Recordset& rs, std::string_view f) {
    return FieldAsIntSafe(FieldValue(rs, f));
}
inline std::string FieldIntToText(const db::Recordset& rs, std::string_view f) {
    return FieldIntToText(FieldValue(rs, f));
}
inline db::Currency FieldAsCurrSafe(const db::Recordset& rs, std::string_view f) {
    return FieldAsCurrSafe(FieldValue(rs, f));
}
inline std::string FieldCurrToText(const db::Recordset& rs, std::string_view f) {
    return FieldCurrToText(FieldValue(rs, f));
}
inline std::string FieldAsStrSafe(const db::Recordset& rs, std::string_view f) {
    return FieldAsStrSafe(FieldValue(rs, f));
}
inline std::string FieldAsTextSafe2(const db::Recordset& rs, std::string_view f) {
    return FieldAsTextSafe2(FieldValue(rs, f));
}
inline std::string FieldAsTextOr0(const db::Recordset& rs, std::string_view f) {
    return FieldAsTextOr0(FieldValue(rs, f));
}
inline std::string FieldAsAnsiTextSafe(const db::Recordset& rs, std::string_view f) {
    return FieldAsAnsiTextSafe(FieldValue(rs, f));
}
inline bool FieldAsBoolSafe(const db::Recordset& rs, std::string_view f) {
    return FieldAsBoolSafe(FieldValue(rs, f));
}
inline std::string FieldBoolToSql(const db::Recordset& rs, std::string_view f) {
    return FieldBoolToSql(FieldValue(rs, f));
}
