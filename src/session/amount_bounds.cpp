#include "session/amount_bounds.h"

#include <string>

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
    if (auto en = box.Halalas ? web::typedMoneyError(typed, box.English) : std::nullopt)
        return both(*en, *web::typedMoneyError(typed, box.Arabic));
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

bool SessionPricesIncludeTaxes() {
    const TUniMainModule* m = TryUniMainModule();
    return m && m->SetupData.RoomCost_include_taxs;
}
