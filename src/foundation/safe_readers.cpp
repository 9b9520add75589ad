/*
 * Converts database values to integers, money, Booleans and texts, replacing what cannot be
 * converted with a fixed fallback. The Field* number readers choose by the value's stored type,
 * while the Var* and OldValue* ones go through its text, so the two groups can differ on the same
 * value. The ...ToText and ...ToSql functions only format what those readers return. FieldValue
 * supplies the current row's value to the record set forms in the header.
 */
#include "foundation/safe_readers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"

namespace {

bool fitsInt(std::int64_t v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// A text as money: exact decimals first, then any number form the float reader takes.
db::Currency textToCurrency(const std::string& text) {
    if (auto c = db::Currency::parse(text)) return *c;
    return db::Currency::fromDouble(StrToFloatSafe(text));
}

}  // namespace

int FieldAsIntSafe(const db::Variant& field) {
    switch (field.type()) {
        case db::VariantType::Int: {
            std::int64_t v = field.toInt();
            return fitsInt(v) ? static_cast<int>(v) : 0;
        }
        case db::VariantType::Double: {
            double d = field.toDouble();
            // Rejects NaN, infinities and values beyond the int range before the cast, which would
            // be undefined for them.
            if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<int>::max()) return 0;
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The Currency case rounds
            // the same way.
            return static_cast<int>(std::llround(d));
        }
        case db::VariantType::Currency: {
            std::int64_t v = field.toCurrency().roundHalfAway(0).truncated();
            return fitsInt(v) ? static_cast<int>(v) : 0;
        }
        case db::VariantType::Text: return StrToIntSafe(*field.textPtr());
        default: return 0;  // null, or a date that has no integer form
    }
}

int OldValueAsIntSafe(const db::Variant& oldValue) {
    // Reads digits from the text, so a fraction is not rounded here as FieldAsIntSafe would do.
    return oldValue.isNull() ? 0 : StrToIntSafe(oldValue.toString());
}

std::string FieldIntToText(const db::Variant& field) {
    return std::to_string(FieldAsIntSafe(field));
}

int VarAsIntSafe(const db::Variant& v) {
    // The temporary text lives until the end of the full expression, so the view passed on stays
    // valid during the call.
    return StrToIntSafe(TrimView(VarToTextOr0(v)));
}

std::string VarIntToText(const db::Variant& v) {
    return std::to_string(VarAsIntSafe(v));
}

db::Currency FieldAsCurrSafe(const db::Variant& field) {
    switch (field.type()) {
        case db::VariantType::Int:
        case db::VariantType::Double:
        case db::VariantType::Currency: return field.toCurrency();
        // Takes exact decimals only; the float fallback of textToCurrency is not tried for fields.
        case db::VariantType::Text: return db::Currency::parse(*field.textPtr()).value_or(db::Currency());
        default: return db::Currency();
    }
}

db::Currency OldValueAsCurrSafe(const db::Variant& oldValue) {
    return oldValue.isNull() ? db::Currency() : textToCurrency(oldValue.toString());
}

db::Currency VarAsCurrSafe(const db::Variant& v) {
    return v.isNull() ? db::Currency() : textToCurrency(v.toString());
}

std::string FieldCurrToText(const db::Variant& field) {
    return FieldAsCurrSafe(field).toString();
}

std::string VarCurrToText(const db::Variant& v) {
    return VarAsCurrSafe(v).toString();
}

std::string FieldAsStrSafe(const db::Variant& field) {
    return Trim(field.toString());
}

std::string FieldAsTextSafe2(const db::Variant& field) {
    return field.toString();
}

std::string FieldAsTextOr0(const db::Variant& field) {
    std::string s = field.toString();
    return IsEmptyText(s) ? "0" : s;
}

std::string FieldAsAnsiTextSafe(const db::Variant& field) {
    return field.toString();
}

std::string VarToTextOr0(const db::Variant& v) {
    if (v.isNull()) return "0";
    std::string s = v.toString();
    return IsEmptyText(s) ? "0" : s;
}

bool FieldAsBoolSafe(const db::Variant& field) {
    return field.toBool();
}

bool VarIsTrueText(const db::Variant& v) {
    if (v.isNull()) return false;
    std::string s = v.toString();
    if (SameText(s, "TRUE")) return true;
    if (SameText(s, "FALSE")) return false;
    // Reached only by texts other than the two words: "-1" is true, while "2" and "abc" are false.
    int i = VarAsIntSafe(v);
    return i == 1 || i == -1;
}

bool VarTextIsTRUE(const db::Variant& v) {
    // Unlike VarIsTrueText, the number 1 does not count as true here.
    return !v.isNull() && SameText(v.toString(), "TRUE");
}

std::string FieldBoolToSql(const db::Variant& field) {
    return FieldAsBoolSafe(field) ? db::Dialect::trueLiteral() : db::Dialect::falseLiteral();
}

std::string VarBoolToSql(const db::Variant& v) {
    // Uses the value's own toBool, not the text rules of VarIsTrueText.
    return FieldBoolToSql(v);
}

const db::Variant& FieldValue(const db::Recordset& rs, std::string_view field) {
    // Gives the function an object to refer to when there is no current row.
    static const db::Variant kNull;
    // Checked before eof, so a wrong field name throws even on an empty record set.
    if (!rs.hasField(field)) throw db::Error("Field '" + std::string(field) + "' not found");
    return rs.eof() ? kNull : rs.field(field);
}
