#pragma once

// The small modal questions: a date range (TAskForRangeF) and one value, a text, a whole number or
// an amount, within bounds (TUniFormAskFor). Opened as every picker is: the opener shows the form
// modally and returns at once; the callback gets the form and web::mrOk or web::mrCancel and reads
// the answer from the form. Nothing is shown while nobody is logged in.
//
//     AskForInteger([this](TUniFormAskFor& f, int r) { if (r == web::mrOk) setNights(f.IntegerValue()); },
//                   "Nights", "Number of nights :", 1, 1, 365);

#include <functional>
#include <string>

#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

// ---- A date range ----------------------------------------------------------------------------------

class TAskForRangeF : public web::Form {
public:
    TAskForRangeF();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PFrom = add<web::Panel>("PFrom");
    web::Label& lblFrom = PFrom.add<web::Label>("lblFrom");
    web::Edit& xDateFrom = PFrom.add<web::Edit>("xDateFrom");
    web::Button& btnDateFrom = PFrom.add<web::Button>("btnDateFrom");
    web::Panel& PTo = add<web::Panel>("PTo");
    web::Label& lblTo = PTo.add<web::Label>("lblTo");
    web::Edit& xDateTo = PTo.add<web::Edit>("xDateTo");
    web::Button& BtnDateTo = PTo.add<web::Button>("BtnDateTo");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Results: yyyymmdd; both start today. The range is not checked.
    int DateFrom = 0;
    int DateTo = 0;

    void SetDateFrom(int date);
    void SetDateTo(int date);
};

using TAskForRangeCallback = std::function<void(TAskForRangeF& form, int result)>;
void AskForDateRange(TAskForRangeCallback callback);

// The date box's text: "yyyy-mm-dd" in an Arabic session, else "dd-mm-yyyy", as every screen writes dates.
std::string RangeDateText(int date);

// ---- One value -------------------------------------------------------------------------------------

class TUniFormAskFor : public web::Form {
public:
    TUniFormAskFor();

    web::Label& Prompt_1 = add<web::Label>("Prompt_1");
    web::Edit& F1 = add<web::Edit>("F1");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // 1: "Please enter specified data ...", 2: "Incorrect number ... between @1 and @2."
    Tx60MsgHolder Fx;

    bool AllowEmpty = false;
    bool TextMode = true;
    bool IntegerMode = false;
    bool AmountMode = false;
    double LowBound = 0;
    double HighBound = 0;

    // The answer: F1's text, and read as the mode's value (0 when it is not one).
    std::string Text() const { return F1.text(); }
    int IntegerValue() const;
    db::Currency AmountValue() const;

    // Refuses a blank answer (unless AllowEmpty) and a number outside the bounds with a box and
    // keeps the form open; otherwise closes with mrOk.
    void btnOkClick();
};

using TAskForCallback = std::function<void(TUniFormAskFor& form, int result)>;
void AskForText(TAskForCallback callback, const std::string& Caption, const std::string& Prompt,
                const std::string& Value);
void AskForInteger(TAskForCallback callback, const std::string& Caption, const std::string& Prompt, int Value,
                   double LowBound, double HighBound);
void AskForAmount(TAskForCallback callback, const std::string& Caption, const std::string& Prompt, db::Currency Value,
                  double LowBound, double HighBound);
