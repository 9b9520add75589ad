#pragma once

// One date of a list's filter, as the check-out lists show it: a Gregorian and a Hijri button, each
// with a label under it. Either button opens the calendar; the picked day is kept on both calendars
// and the filter reads the Gregorian one.

#include <string>

#include "platform/db/variant.h"
#include "platform/web/web.h"

class TCheckoutDateFilter {
public:
    // The four controls belong to the form; the owner is the form they are on.
    TCheckoutDateFilter(web::Form& owner, web::Button& gregorian, web::Button& hijri, web::Label& gregorianLabel,
                        web::Label& hijriLabel);

    // yyyymmdd on each calendar; 0 when no date is chosen.
    int Gregorian() const { return gregorian_; }
    int Hijri() const { return hijri_; }
    bool IsSet() const { return gregorian_ > 0; }

    // Takes a date of either calendar: a year of 1300 to 1499 is a Hijri date, any other a
    // Gregorian one; the other calendar's day follows. 0 empties the filter.
    void SetDate(int date);
    void Clear() { SetDate(0); }
    // The calendar (on the Hijri calendar for the Hijri button); a cancelled calendar changes
    // nothing.
    void Pick(bool hijri);

private:
    web::Form& owner_;
    web::Button& btnG_;
    web::Button& btnH_;
    web::Label& lblG_;
    web::Label& lblH_;
    int gregorian_ = 0;
    int hijri_ = 0;
};

// The form is still one of the session's: a dialog's callback must not touch a freed form.
bool CheckoutFormAlive(const web::Form* form);
