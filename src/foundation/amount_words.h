#pragma once

// Amounts written out in words, in Arabic (with the grammar of counted nouns) or in English, for
// receipts, vouchers, invoices and contracts.

#include <cstdint>
#include <string>

#include "platform/db/currency.h"

// A currency and its fraction with the noun forms the words need. The gender flags are carried for
// the print forms; the conversion does not consult them.
struct TCurrency {
    int Curr_ID = 0;
    std::string KIND;   // Arabic name
    std::string KINDE;  // English name
    bool ArbFractionSex = false;
    bool ArbCurrencySex = false;
    std::string ArbCurrencySingle;
    std::string ArbCurrencyDual;
    std::string ArbCurrencyPlural;
    std::string ArbCurrencyMnwan;  // accusative singular, after eleven and above
    std::string ArbFractionSingle;
    std::string ArbFractionDual;
    std::string ArbFractionPlural;
    std::string ArbFractionMnwan;
    std::string EngCurrencySingle;
    std::string EngCurrencyDual;
    std::string EngCurrencyPlural;
    std::string EngCurrencyMnwan;
    std::string EngFractionSingle;
    std::string EngFractionDual;
    std::string EngFractionPlural;
    std::string EngFractionMnwan;
    int Decm = 0;  // number of fraction digits
};

// The riyal and its halala.
void InitRiyalCurrency(TCurrency& currency);

// The amount in words with the currency's nouns. The amount is rounded to the currency's fraction
// digits; the fraction, when there is one, follows the whole part. Only the size of a negative amount
// is written; a whole part of a trillion or more is written in digits.
std::string AmountInWords(db::Currency amount, bool arabic, const TCurrency& currency);

// The words of a whole amount from 0 to 999,999,999,999 counting the noun given in its singular, dual,
// plural and accusative forms.
std::string ArabicAmountWords(std::int64_t whole, const std::string& single, const std::string& dual,
                              const std::string& plural, const std::string& mnwan);
// The words of a whole amount from 0 to 999,999,999,999, without a noun.
std::string EnglishAmountWords(std::int64_t whole);
