#include "shell/desk_sessions.h"

#include "foundation/text_utils.h"
#include "platform/web/session.h"
#include "session/main_module.h"

void AdmitLoggedInSession(const TUniMainModule& m, int hotelNo) {
    // Data source names are found without regard to case; the user by his number at that hotel.
    web::session().logIn(UpperCaseAscii(m.CurrentDBName) + "|" + std::to_string(hotelNo) + "|" +
                         std::to_string(m.CurrentUserID()));
}
