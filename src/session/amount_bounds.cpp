/*
 * Refuses money amounts and percents outside their bounds and gives number boxes the same bounds.
 * The refusal functions return nothing for a good value and otherwise an error in both languages
 * that names the box, leaving it to the caller to throw or show it.
 */
#include "session/amount_bounds.h"

#include <string>

#include "foundation/business_days.h"
#include "foundation/text_utils.h"
#include "platform/web/control.h"
#include "platform/web/dataset.h"
#include "platform/web/session.h"
#include "session/main_module.h"

std::optional<web::UserError> AmountRefusal(const TAmountBox& box, db::Currency amount,
                                            std::optional<db::Currency> most) {
    // Each language's sentence names the box by that language's label.
    auto both = [](const web::UserError& english, const web::UserError& arabic) {
        return web::UserError(english.english(), arabic.arabic());
    };
    const std::string typed = amount.toString();
    // The Arabic result is dereferenced unchecked: the same text is tested both times and only the
    // label differs, so it fails in both languages or in neither.
    if (auto en = box.Halalas ? web::typedMoneyError(typed, box.English) : std::nullopt)
        return both(*en, *web::typedMoneyError(typed, box.Arabic));
    // Zero and the top itself pass, and without a top there is no upper limit: with a top of 500,
    // 500 is accepted and 500.01 refused.
    if (amount >= db::Currency() && (!most || amount <= *most)) return std::nullopt;
    // As the box words its range (web::NumberEdit::setRange).
    const std::string least = db::Currency().toString(), top = most ? most->toString() : std::string();
    return both(web::input::rangeError(box.English, least, top), web::input::rangeError(box.Arabic, least, top));
}

web::NumberEdit& AmountBox(web::NumberEdit& box, std::optional<db::Currency> most) {
    return box.setMoney().setRange(db::Currency(), most);
}

web::NumberEdit& DiscountAmountBox(web::NumberEdit& box, bool pricesIncludeTaxes, std::optional<db::Currency> most) {
    const TAmountBox& kind = DiscountBox(pricesIncludeTaxes);
    return AmountBox(box, most).setLabel(web::tr(kind.English, kind.Arabic));
}

// Without a main module the answer is false.
bool SessionPricesIncludeTaxes() {
    const TUniMainModule* m = TryUniMainModule();
    return m && m->SetupData.RoomCost_include_taxs;
}

namespace {

// The refusal of a percent finer than two decimals, shown as typed.
web::UserError finePercentRefusal(const TAmountBox& box, const std::string& typed) {
    // Drops the colons and spaces that end a label, so "Discount: " is quoted as "Discount".
    auto named = [](std::string_view label) {
        while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.remove_suffix(1);
        return "\"" + std::string(label) + "\"";
    };
    return web::UserError(
        named(box.English) + " takes a percent with at most two decimals: " + typed +
            " cannot be kept. Correct the percent.",
        named(box.Arabic) + " يقبل نسبة بمنزلتين عشريتين على الأكثر: لا يمكن حفظ " + typed + ". صحّح النسبة.");
}

web::UserError percentRangeRefusal(const TAmountBox& box) {
    const std::string least = db::Currency().toString(), top = std::to_string(kPercentMost);
    return web::UserError(web::input::rangeError(box.English, least, top).english(),
                          web::input::rangeError(box.Arabic, least, top).arabic());
}

}  // namespace

std::optional<web::UserError> PercentRefusal(const TAmountBox& box, db::Currency percent) {
    // The range is tested before the decimals, so 100000.123 is reported as out of range and not
    // as too fine.
    if (percent < db::Currency() || percent > db::Currency::fromInt(kPercentMost)) return percentRangeRefusal(box);
    // A value that changes when brought to two decimals is too fine: 12.34 passes, 12.345 does
    // not.
    if (percent != ToHalala(percent)) return finePercentRefusal(box, percent.toString());
    return std::nullopt;
}

// Digits are made Western before parsing, so a percent typed in Arabic digits is read too. Text
// that is no amount at all gets the range message.
std::optional<web::UserError> PercentTextRefusal(const TAmountBox& box, std::string_view text) {
    const std::string typed = web::input::westernDigits(Trim(text));
    db::Currency percent;
    if (web::input::parseAmount(typed, percent) != web::input::Amount::Ok) return percentRangeRefusal(box);
    if (percent < db::Currency() || percent > db::Currency::fromInt(kPercentMost)) return percentRangeRefusal(box);
    // Read from the text: a value holds four decimals, a text may hold more.
    if (web::typedMoneyError(typed, box.English)) return finePercentRefusal(box, typed);
    return std::nullopt;
}

web::NumberEdit& PercentBox(web::NumberEdit& box) {
    return box.setRange(db::Currency(), db::Currency::fromInt(kPercentMost));
}
