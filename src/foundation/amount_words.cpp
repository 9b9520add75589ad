#include "foundation/amount_words.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

constexpr std::int64_t kLimit = 1000000000000LL;  // one trillion: beyond the four groups of three digits

std::int64_t magnitude(std::int64_t v) {
    if (v == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    return v < 0 ? -v : v;
}

// ---- Arabic -----------------------------------------------------------------------------------

struct Nouns {
    const std::string& single;
    const std::string& dual;
    const std::string& plural;
    const std::string& mnwan;
};

constexpr std::string_view kThreeToNine[] = {"ثلاثة", "أربعة", "خمسة", "ستة", "سبعة", "ثمانية", "تسعة"};
constexpr std::string_view kArabicTens[] = {"",      "",     "عشرون", "ثلاثون", "أربعون",
                                            "خمسون", "ستون", "سبعون", "ثمانون", "تسعون"};
constexpr std::string_view kArabicHundreds[] = {"",        "مائة",   "مائتان",  "ثلاثمائة", "أربعمائة",
                                                "خمسمائة", "ستمائة", "سبعمائة", "ثمانمائة", "تسعمائة"};
// Scale words of the thousands, millions and billions groups (index scale - 1).
constexpr std::string_view kScaleSingle[] = {"ألف", "مليون", "مليار"};
constexpr std::string_view kScaleDual[] = {"ألفان", "مليونان", "ملياران"};
constexpr std::string_view kScalePlural[] = {"آلاف", "ملايين", "مليارات"};
constexpr std::string_view kTaMarbuta = "ة";

std::string scaleSingle(int scale, const Nouns& nouns) {
    return scale == 0 ? nouns.single : std::string(kScaleSingle[scale - 1]);
}
std::string scaleDual(int scale, const Nouns& nouns) {
    return scale == 0 ? nouns.dual : std::string(kScaleDual[scale - 1]);
}
std::string scalePlural(int scale, const Nouns& nouns) {
    return scale == 0 ? nouns.plural : std::string(kScalePlural[scale - 1]);
}

// One group of three digits at its scale (0 units, 1 thousands, 2 millions, 3 billions). Only the
// units group names the counted noun; the caller adds the scale noun of the higher groups. The
// group's tens-and-units number is reported because the noun form after it depends on it.
std::string arabicGroup(int value, int scale, const Nouns& nouns, int& tensAndUnits) {
    const int h = value / 100;
    const int t = value / 10 % 10;
    const int u = value % 10;
    const int n = t * 10 + u;
    tensAndUnits = n;
    if (value == 0) return {};

    // Below eleven the noun agrees with the number; from eleven up it is the accusative singular.
    const std::string accusative = scale == 0 ? " " + nouns.mnwan : std::string();
    std::string p;
    if (t == 0 && u == 1) {
        if (scale == 0) {
            p = nouns.single + " " + "واحد";
            if (nouns.single.find(kTaMarbuta) != std::string::npos) p += kTaMarbuta;
        } else {
            p = kScaleSingle[scale - 1];
        }
    } else if (t == 0 && u == 2) {
        p = scaleDual(scale, nouns);
    } else if (t == 0 && u >= 3) {
        p = std::string(kThreeToNine[u - 3]) + " " + scalePlural(scale, nouns);
    } else if (n == 10) {
        p = std::string("عشرة") + " " + scalePlural(scale, nouns);
    } else if (u == 0 && t >= 2) {
        p = std::string(kArabicTens[t]) + accusative;
    } else if (t == 1) {
        const std::string_view unit = u == 1 ? "أحد" : u == 2 ? "إثنا" : kThreeToNine[u - 3];
        p = std::string(unit) + " " + "عشر" + " " + accusative;
    } else if (t >= 2) {
        const std::string_view unit = u == 1 ? "واحد" : u == 2 ? "إثنان" : kThreeToNine[u - 3];
        p = std::string(unit) + " " + "و" + std::string(kArabicTens[t]) + accusative;
    }

    if (h == 0) return p;
    const std::string hundreds(kArabicHundreds[h]);
    if (!p.empty()) return hundreds + " " + "و" + p;
    return hundreds + " " + scaleSingle(scale, nouns);
}

// Folds the next higher group into the words built so far. Above ten the higher group's scale word
// takes the accusative form before the lower groups ("ألفاً و ...").
std::string foldArabicGroup(const std::string& lower, const std::string& group, int tensAndUnits,
                            std::string_view accusativeScale, std::string_view scale, const Nouns& nouns) {
    if (!lower.empty()) {
        if (tensAndUnits > 10) return group + " " + std::string(accusativeScale) + " " + "و" + lower;
        if (!group.empty()) return group + " " + "و" + lower;
        return lower;
    }
    if (tensAndUnits < 11) return group + " " + nouns.single;
    return group + " " + std::string(scale) + " " + nouns.mnwan;
}

// ---- English ----------------------------------------------------------------------------------

constexpr std::string_view kOnes[] = {"",         "One",     "Two",     "Three",     "Four",     "Five",    "Six",
                                      "Seven",    "Eight",   "Nine",    "Ten",       "Eleven",   "Twelve",  "Thirteen",
                                      "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
constexpr std::string_view kEnglishTens[] = {"",      "",      "Twenty",  "Thirty", "Fourty",
                                             "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
constexpr std::string_view kEnglishScale[] = {"", "Thousand", "Million", "Billion"};

// Pieces are separated by one blank; an empty piece still leaves its separating blank, which is
// what puts the blank between the words of the amount and the currency's name.
void appendPiece(std::string& text, std::string_view piece) {
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += piece;
}

std::string englishGroup(int value, int scale) {
    if (value == 0) return {};
    const int h = value / 100;
    const int t = value / 10 % 10;
    const int u = value % 10;
    std::string text;
    if (h > 0) {
        std::string hundreds = std::string(kOnes[h]) + " Hundred";
        if (h > 1) hundreds += "s";
        if (t != 0 || u != 0) hundreds += " And";
        appendPiece(text, hundreds);
    }
    if (t == 0) {
        appendPiece(text, kOnes[u]);
    } else if (t == 1) {
        appendPiece(text, kOnes[10 + u]);
    } else {
        appendPiece(text, kEnglishTens[t]);
        appendPiece(text, kOnes[u]);
    }
    appendPiece(text, kEnglishScale[scale]);
    if (scale > 0 && value > 1) text += "s";
    return text;
}

}  // namespace

void InitRiyalCurrency(TCurrency& c) {
    c = TCurrency{};
    c.Curr_ID = 1;
    c.KIND = "ريال";
    c.KINDE = "Reyal";
    c.ArbFractionSex = true;
    c.ArbCurrencySex = false;
    c.ArbCurrencySingle = "ريال";
    c.ArbCurrencyDual = "ريالان";
    c.ArbCurrencyPlural = "ريالات";
    // The accusative carries its tanween: "خمسة وعشرون ريالاً".
    c.ArbCurrencyMnwan = "ريالاً";
    c.ArbFractionSingle = "هلله";
    c.ArbFractionDual = "هللتان";
    c.ArbFractionPlural = "هللات";
    c.ArbFractionMnwan = "هلله";
    c.EngCurrencySingle = "Reyal";
    c.EngCurrencyDual = "Reyals";
    c.EngCurrencyPlural = "Reyals";
    c.EngCurrencyMnwan = "Reyals";
    c.EngFractionSingle = "Halala";
    c.EngFractionDual = "Halalas";
    c.EngFractionPlural = "Halalas";
    c.EngFractionMnwan = "Halala";
    c.Decm = 2;
}

std::string ArabicAmountWords(std::int64_t whole, const std::string& single, const std::string& dual,
                              const std::string& plural, const std::string& mnwan) {
    whole = magnitude(whole);
    if (whole >= kLimit) return std::to_string(whole) + " " + single;
    const Nouns nouns{single, dual, plural, mnwan};
    int n0, n1, n2, n3;
    const std::string w0 = arabicGroup(static_cast<int>(whole % 1000), 0, nouns, n0);
    const std::string w1 = arabicGroup(static_cast<int>(whole / 1000 % 1000), 1, nouns, n1);
    const std::string w2 = arabicGroup(static_cast<int>(whole / 1000000 % 1000), 2, nouns, n2);
    const std::string w3 = arabicGroup(static_cast<int>(whole / 1000000000 % 1000), 3, nouns, n3);

    std::string r = foldArabicGroup(w0, w1, n1, "ألفاً", "ألف", nouns);
    if (w0.empty() && w1.empty()) r.clear();
    r = foldArabicGroup(r, w2, n2, "مليوناً", "مليون", nouns);
    if (w0.empty() && w1.empty() && w2.empty()) r.clear();
    // An amount of nothing at all still names the currency.
    return foldArabicGroup(r, w3, n3, "ملياراً", "مليار", nouns);
}

std::string EnglishAmountWords(std::int64_t whole) {
    whole = magnitude(whole);
    if (whole >= kLimit) return std::to_string(whole) + " ";
    int groups[4];
    for (int scale = 0; scale < 4; ++scale) {
        groups[scale] = static_cast<int>(whole % 1000);
        whole /= 1000;
    }
    std::string text;
    for (int scale = 3; scale >= 0; --scale) {
        appendPiece(text, englishGroup(groups[scale], scale));
        if (scale > 0 && groups[scale] != 0 && groups[scale - 1] != 0) text += " And";
    }
    return text;
}

std::string AmountInWords(db::Currency amount, bool arabic, const TCurrency& currency) {
    // One rounding to the fraction's digits, so that the whole part and the fraction name the same
    // amount (0.995 is one riyal, not one riyal and ninety-nine halalas).
    const int decimals = std::clamp(currency.Decm, 0, 4);
    const db::Currency size = db::Currency::fromUnits(magnitude(amount.units()));
    const db::Currency rounded = size.roundHalfAway(decimals);
    const std::int64_t whole = rounded.truncated();

    const std::string text = rounded.toString();
    const std::size_t dot = text.find('.');
    const bool hasFraction = dot != std::string::npos && decimals > 0;
    std::int64_t fraction = 0;
    if (hasFraction) {
        std::string digits = text.substr(dot + 1);
        digits.resize(static_cast<std::size_t>(decimals), '0');
        fraction = std::stoll(digits);
    }

    if (arabic) {
        std::string words = ArabicAmountWords(whole, currency.ArbCurrencySingle, currency.ArbCurrencyDual,
                                              currency.ArbCurrencyPlural, currency.ArbCurrencyMnwan);
        if (hasFraction)
            words += " " + std::string(" و ") +
                     ArabicAmountWords(fraction, currency.ArbFractionSingle, currency.ArbFractionDual,
                                       currency.ArbFractionPlural, currency.ArbFractionMnwan);
        return words;
    }
    std::string words = EnglishAmountWords(whole) + currency.EngCurrencySingle;
    if (hasFraction) words += " and " + EnglishAmountWords(fraction) + " " + currency.EngFractionSingle;
    return words;
}
