/*
 * Keeps one filter date on both calendars. The buttons and a direct SetDate call both end in
 * SetDate, which works out the other calendar's day and rewrites the two labels, so stored dates
 * and captions change together. The calendar answers later through a callback, which looks for the
 * form in the session before it touches the filter.
 */
#include "checkout/checkout_date_filter.h"

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"

TCheckoutDateFilter::TCheckoutDateFilter(web::Form& owner, web::Button& gregorian, web::Button& hijri,
                                         web::Label& gregorianLabel, web::Label& hijriLabel)
    : owner_(owner), btnG_(gregorian), btnH_(hijri), lblG_(gregorianLabel), lblH_(hijriLabel) {
    btnG_.onClick = [this] { Pick(false); };
    btnH_.onClick = [this] { Pick(true); };
}

void TCheckoutDateFilter::SetDate(int date) {
    if (date <= 0) {
        // 0 or below empties both calendars, and both captions go blank below.
        gregorian_ = hijri_ = 0;
    } else if (IsHijriDate(date)) {
        // The calendar can be switched while it is open, so the button pressed does not tell which
        // calendar the day is on; the filter must still compare a Gregorian date.
        hijri_ = date;
        gregorian_ = SwitchCalendarDate(date);
    } else {
        gregorian_ = date;
        hijri_ = SwitchCalendarDate(date);
    }
    const bool arabic = SessionIsRTL();
    lblG_.setCaption(gregorian_ > 0 ? DateIntToDashText(gregorian_, arabic) : std::string());
    lblH_.setCaption(hijri_ > 0 ? DateIntToDashText(hijri_, arabic) : std::string());
}

void TCheckoutDateFilter::Pick(bool hijri) {
    web::Form* form = &owner_;
    PickDateFromCalendar(
        [this, form](TTUniFormCalendar& c, int result) {
            if (result == web::mrOk && c.SelectedDate > 0 && CheckoutFormAlive(form)) SetDate(c.SelectedDate);
        },
        hijri);
}

bool CheckoutFormAlive(const web::Form* form) {
    // Only addresses are compared, so a pointer to a freed form is not dereferenced.
    for (const auto& f : web::session().forms())
        if (f.get() == form) return true;
    return false;
}
