#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/amount_words.h"
#include "foundation/text_utils.h"
#include "platform/db/recordset.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"

namespace reports {

// Pick lists (Lists.List_Id) that several prints join.
inline constexpr int kNationalitiesList = 3;
inline constexpr int kDamageCostsList = 10;

inline int IntOf(const db::Variant& v) {
    return v.isNull() ? 0 : static_cast<int>(v.toInt());
}

inline db::Currency MoneyOf(const db::Variant& v) {
    return v.isNull() ? db::Currency() : v.toCurrency();
}

inline std::string TextOf(const db::Variant& v) {
    return v.isNull() ? std::string() : v.toString();
}

// A payment card's number on paper shows its last four digits only; rows kept before the number was
// stored so still hold it whole.
inline void MaskCardNumbers(db::Recordset& rows) {
    constexpr int kPayCard = 2;
    const int method = rows.fieldIndex("Pay_method"), number = rows.fieldIndex("Check_id");
    if (method < 0 || number < 0) return;
    for (std::size_t r = 0; r < rows.recordCount(); ++r) {
        db::Variant& v = rows.value(r, static_cast<std::size_t>(number));
        if (IntOf(rows.value(r, static_cast<std::size_t>(method))) == kPayCard && !v.isNull())
            v = db::Variant(MaskCardNumber(v.toString()));
    }
}

inline db::Recordset Opened(TUniMainModule& m, std::string_view sql, const db::Params& params) {
    // A failing query has been shown with its text; the print goes on without those rows.
    std::optional<db::Recordset> rows = OpenMainRecordset(m, ApplySqlPlaceholders(m, sql), params);
    return rows ? std::move(*rows) : db::Recordset();
}

// "فقط"/"ONLY" and the amount in riyal words of the session's language.
inline std::string OnlyWords(db::Currency amount, bool arabic) {
    TCurrency riyal;
    InitRiyalCurrency(riyal);
    return std::string(arabic ? "فقط" : "ONLY") + " " + AmountInWords(amount, arabic, riyal);
}

}  // namespace reports
