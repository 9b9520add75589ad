#pragma once

// The one bound of an amount of money a clerk types as a price, a charge, a payment or a discount: whole
// halalas, not below 0, and for an amount that comes off another one (a discount off its bill) not above
// that one. Its box refuses such an amount at once (web::NumberEdit::setRange and the money box's halalas);
// the save checks it again, since a page can be changed by hand and what a discount comes off can change
// after it was typed. A refusal says what the box's own refusal says, in both languages.

#include <optional>
#include <string_view>

#include "platform/db/currency.h"
#include "platform/web/controls.h"
#include "platform/web/user_error.h"

// A box's label in the two languages, as the box shows it, and whether what it holds is kept as typed, in
// halalas (a discount, a payment), or as a rate, which a stay keeps to four decimals (a week's day rate)
// and whose box shows its price.
struct TAmountBox {
    std::string_view English, Arabic;
    bool Halalas = true;
};

// The check-outs' discount box: an amount off the bill before its taxes, or, where the hotel's prices
// include their taxes, off what the guest pays, taxes and all; its label says which.
inline constexpr TAmountBox kDiscountBox{"Discount :", "الخصم :"};
inline constexpr TAmountBox kDiscountWithTaxesBox{"Discount with taxes :", "الخصم مع الضرائب :"};
inline constexpr const TAmountBox& DiscountBox(bool pricesIncludeTaxes) {
    return pricesIncludeTaxes ? kDiscountWithTaxesBox : kDiscountBox;
}

// The refusal of an amount typed into the box, none when it fits: below 0, above `most` when it has one,
// or, in a box of halalas, finer than a halala.
std::optional<web::UserError> AmountRefusal(const TAmountBox& box, db::Currency amount,
                                            std::optional<db::Currency> most = std::nullopt);

// Makes the box a money box of such an amount: the page refuses below 0, above `most` when it has one, and
// finer than a halala (a box of a rate takes halalas too: it shows and takes the price).
web::NumberEdit& AmountBox(web::NumberEdit& box, std::optional<db::Currency> most = std::nullopt);
// A percent a clerk or a manager types (a tax or a fee of the hotel's settings or of a stay): from 0 to 100
// with at most two decimals, at its box (PercentBox, or the key filter and length of a text box) and again
// at its save, which refuses a percent outside with this sentence (the box's labels name it); none when it
// fits.
inline constexpr int kPercentMost = 100;
inline constexpr int kPercentMaxLength = 6;  // "100.00", "12.75"
std::optional<web::UserError> PercentRefusal(const TAmountBox& box, db::Currency percent);
// The same for a percent typed as text; a text that is not a number is refused as well.
std::optional<web::UserError> PercentTextRefusal(const TAmountBox& box, std::string_view text);
// Makes the box a percent box: the page refuses below 0 and above 100, and, bound to a money field, finer
// than two decimals.
web::NumberEdit& PercentBox(web::NumberEdit& box);

// Whether the session's hotel's prices include their taxes (RoomCost_include_taxs); false outside a session.
bool SessionPricesIncludeTaxes();
// Makes the box a check-out's discount box (DiscountBox): its label in the session's language and its bound.
web::NumberEdit& DiscountAmountBox(web::NumberEdit& box, bool pricesIncludeTaxes,
                                   std::optional<db::Currency> most = std::nullopt);
