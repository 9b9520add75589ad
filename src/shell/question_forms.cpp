/*
 * Runs two modal questions, one for a pair of dates and one for a single typed value. An opener
 * first checks that the session has a user, then takes the form from PickerInstance, writes the
 * fields this question depends on, and hands the caller's callback to web::showModal. Since the
 * openers set that state again on each call, an answer does not depend on whether the form was
 * used before. The callback then reads the result from the form's own fields, so those must hold
 * checked, current values when the form closes.
 */
#include "shell/question_forms.h"

#include <cstdio>

#include "foundation/dates.h"
#include "foundation/text_utils.h"
#include "session/lang_boxes.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

namespace {

// A bound as the messages show it: plain decimal text, shortest form ("10", "0.5").
std::string boundText(double v) {
    // Goes through Currency because the amount check converts its bounds the same way, so the
    // message names the limit that was applied.
    return db::Currency::fromDouble(v).toString();
}

void styleDateRow(web::Panel& row, web::Label& label, web::Edit& box, web::Button& button) {
    row.setLayout(web::Layout::Row, 8);
    label.setWidth(60);
    // Read-only, so typing cannot make the shown text differ from the stored integer; a date
    // changes through the calendar button.
    box.setReadOnly(true).setFlex(1);
    button.setCaption("...").setWidth(40);
}

}  // namespace

std::string RangeDateText(int date) {
    return DateIntToDashText(date, SessionIsRTL());
}

// ---- TAskForRangeF -------------------------------------------------------------------------------------

TAskForRangeF::TAskForRangeF() {
    using web::tr;
    setCaption(tr("Date range", "الفترة"));
    setWidth(360);
    setLayout(web::Layout::Column, 10, 12);
    StylePickerTitle(FormCap, lblCap, tr("Date range", "الفترة"));
    lblFrom.setCaption(tr("From", "من :"));
    lblTo.setCaption(tr("To", "إلى"));
    styleDateRow(PFrom, lblFrom, xDateFrom, btnDateFrom);
    styleDateRow(PTo, lblTo, xDateTo, BtnDateTo);
    btnDateFrom.onClick = [this] {
        PickDateFromCalendar(
            [this](TTUniFormCalendar& c, int r) {
                // Cancelling the calendar, or closing it with no day chosen (0), leaves the
                // earlier date in place.
                if (r == web::mrOk && c.SelectedDate != 0) SetDateFrom(c.SelectedDate);
            },
            false);
    };
    BtnDateTo.onClick = [this] {
        PickDateFromCalendar(
            [this](TTUniFormCalendar& c, int r) {
                if (r == web::mrOk && c.SelectedDate != 0) SetDateTo(c.SelectedDate);
            },
            false);
    };
    StylePickerButtons(buttons, btnOk, btnCancel, {.OkEnglish = "OK", .CancelArabic = "اهمال"});
    // OK closes the form directly, with no handler in between, so both dates reach the callback
    // exactly as picked.
    btnOk.setModalResult(web::mrOk);
    SetupForm(*this);
    SetDateFrom(TodayDateInt());
    SetDateTo(TodayDateInt());
}

// Stores the number and rewrites the box in one step. Assigning DateFrom alone would leave the box
// showing the previous day; SetDateTo keeps the same pairing.
void TAskForRangeF::SetDateFrom(int date) {
    DateFrom = date;
    xDateFrom.setText(RangeDateText(date));
}

void TAskForRangeF::SetDateTo(int date) {
    DateTo = date;
    xDateTo.setText(RangeDateText(date));
}

void AskForDateRange(TAskForRangeCallback callback) {
    if (!PickerSessionHasUser()) return;
    auto& f = PickerInstance<TAskForRangeF>();
    // The constructor sets today too, but a form kept from an earlier question would still hold
    // that question's dates.
    f.SetDateFrom(TodayDateInt());
    f.SetDateTo(TodayDateInt());
    web::showModal(f, std::move(callback));
}

// ---- TUniFormAskFor ------------------------------------------------------------------------------------

TUniFormAskFor::TUniFormAskFor()
    : Fx("Fx", "TUniFormAskFor",
         {{1, "Please enter specified data or press [Cancel] button.",
           "من فضلك أدخل البيانات المطلوبة أو إضغط مفتاح [إهمال]."},
          {2, "Incorrect number. Please enter number between @1 and @2.",
           "القيمة المدخلة غير صحيحة. من فضلك أدخل رقم بين @1 و @2."}}) {
    setWidth(380);
    setLayout(web::Layout::Column, 10, 12);
    Prompt_1.setWordWrap(true);
    StylePickerButtons(buttons, btnOk, btnCancel);
    // Uses a handler instead of a modal result as the date form does, because the answer has to
    // pass btnOkClick's checks before the form may close.
    btnOk.onClick = [this] { btnOkClick(); };
    SetupForm(*this, {&Fx});
}

int TUniFormAskFor::IntegerValue() const {
    return StrToIntSafe(Trim(F1.text()));
}

db::Currency TUniFormAskFor::AmountValue() const {
    // Text that does not parse counts as a zero amount, so the bounds decide what happens to it:
    // with 1 to 365 it is refused.
    return db::Currency::parse(Trim(F1.text())).value_or(db::Currency());
}

void TUniFormAskFor::btnOkClick() {
    // No return follows, so the code relies on ShowMsgAbort leaving the handler; if it came back,
    // control would run on to the close at the end.
    if (!AllowEmpty && IsEmptyText(F1.text())) ShowMsgAbort(Fx.GetItem(1), this, &F1);
    const auto outOfBounds = [this] {
        // Fills @1 first and @2 in the result. Bounds of 1 and 365 give "between 1 and 365".
        std::string text = ReplaceText(Fx.GetItem(2), "@1", boundText(LowBound));
        ShowMsgAbort(ReplaceText(text, "@2", boundText(HighBound)), this, &F1);
    };
    if (IntegerMode) {
        const int v = IntegerValue();
        // Both limits are themselves allowed. The integer is compared as a double, so a fractional
        // bound works: a low bound of 0.5 refuses 0 and accepts 1.
        if (v < LowBound || v > HighBound) outOfBounds();
    } else if (AmountMode) {
        const db::Currency v = AmountValue();
        // The bounds become Currency first, so both sides of the comparison have the same type; an
        // amount equal to a bound passes.
        if (v < db::Currency::fromDouble(LowBound) || v > db::Currency::fromDouble(HighBound)) outOfBounds();
    }
    close(web::mrOk);
}

namespace {

// Prepares the form without showing it. Mode 0 is text, 1 a whole number, 2 an amount, and exactly
// one of the three flags ends up true. The bounds are not touched here, so each caller sets them
// before showModal.
TUniFormAskFor& openAskFor(const std::string& caption, const std::string& prompt, const std::string& value, int mode) {
    auto& f = PickerInstance<TUniFormAskFor>();
    f.setCaption(caption);
    f.Prompt_1.setCaption(prompt);
    f.F1.setKeyFilter(mode == 0 ? web::KeyFilter::None : web::KeyFilter::Number).setText(value);
    f.AllowEmpty = false;
    f.TextMode = mode == 0;
    f.IntegerMode = mode == 1;
    f.AmountMode = mode == 2;
    return f;
}

}  // namespace

void AskForText(TAskForCallback callback, const std::string& Caption, const std::string& Prompt,
                const std::string& Value) {
    if (!PickerSessionHasUser()) return;
    auto& f = openAskFor(Caption, Prompt, Value, 0);
    // Text mode does not read the bounds; zeroing them keeps an earlier number question's limits
    // from lingering.
    f.LowBound = f.HighBound = 0;
    web::showModal(f, std::move(callback));
}

void AskForInteger(TAskForCallback callback, const std::string& Caption, const std::string& Prompt, int Value,
                   double LowBound, double HighBound) {
    if (!PickerSessionHasUser()) return;
    auto& f = openAskFor(Caption, Prompt, std::to_string(Value), 1);
    f.LowBound = LowBound;
    f.HighBound = HighBound;
    web::showModal(f, std::move(callback));
}

void AskForAmount(TAskForCallback callback, const std::string& Caption, const std::string& Prompt, db::Currency Value,
                  double LowBound, double HighBound) {
    if (!PickerSessionHasUser()) return;
    auto& f = openAskFor(Caption, Prompt, Value.toString(), 2);
    f.LowBound = LowBound;
    f.HighBound = HighBound;
    web::showModal(f, std::move(callback));
}

VW_CATALOGUE_FORM(TAskForRangeF, [] { AskForDateRange({}); });
VW_CATALOGUE_FORM(TUniFormAskFor, [] { AskForText({}, web::tr("Question", "سؤال"), web::tr("Value", "القيمة"), ""); });
