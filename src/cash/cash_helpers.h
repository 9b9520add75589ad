#pragma once

#include <string>
#include <string_view>

#include "platform/db/currency.h"
#include "platform/web/user_error.h"
#include "session/cash_books.h"
#include "session/main_module.h"
#include "session/session_data.h"

namespace cash {

inline constexpr const char* kNoRightA = "ليس لديك الصلاحية لعمل هذه الوظيفة";

[[noreturn]] inline void refuse(std::string_view english, std::string_view arabic) {
    throw web::UserError(std::string(english), std::string(arabic));
}

// A refused cash-book check (session/cash_books.h, its text in LastErrorMsg) refused again with both of
// its texts: the day that would go below zero. Any other answer returns, for the caller to tell.
inline void refuseBelowZero(const std::string& why) {
    if (why == kCashBelowZeroLaterE || why == kCashBelowZeroLaterA) refuse(kCashBelowZeroLaterE, kCashBelowZeroLaterA);
    if (why == kCashBelowZeroE || why == kCashBelowZeroA) refuse(kCashBelowZeroE, kCashBelowZeroA);
}

[[noreturn]] inline void notDone(const std::string& reason) {
    throw web::UserError("The transfer was not saved: " + reason, "لم يتم حفظ التحويل: " + reason);
}

[[noreturn]] inline void notSaved(const std::string& reason) {
    throw web::UserError("The voucher was not saved: " + reason, "لم يتم حفظ السند: " + reason);
}

inline bool loggedIn(const TUniMainModule* m) {
    return m && m->LoggedIn && m->CurrentUserID() != 0;
}

// The newest open bill of the hotel, for the form catalogue.
inline db::Currency anyOpenBill() {
    TUniMainModule* m = TryUniMainModule();
    if (!m) return {};
    return MainDMax(*m, "Bills_a", "Bill_id", "Hotel_id = ? AND Checked_out = 0", {m->CurrentHotelID}).toCurrency();
}

}  // namespace cash
