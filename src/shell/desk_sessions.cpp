#include "shell/desk_sessions.h"

#include "foundation/daily_log.h"
#include "foundation/text_utils.h"
#include "platform/web/session.h"
#include "session/main_module.h"
#include "shell/known_logins.h"

namespace {

// Stands in KnownLogins.dat for "any account": account keys there all name their data source first.
constexpr const char* kAnyAccount = "|any account|";

}  // namespace

void AdmitLoggedInSession(const TUniMainModule& m, int hotelNo) {
    // Data source names are found without regard to case; the user by his number at that hotel.
    web::session().logIn(UpperCaseAscii(m.CurrentDBName) + "|" + std::to_string(hotelNo) + "|" +
                         std::to_string(m.CurrentUserID()));
    try {
        KnownLoginAddresses(m.FilesPath).Remember(kAnyAccount, web::session().loginAddress());
    } catch (const std::exception& e) {
        // The user is in; only his address's next login page finds no room kept for it.
        WriteAppLog(std::string("Login: the known addresses could not be kept: ") + e.what());
    }
}

bool KnownLoginAddress(const std::string& address) {
    try {
        return KnownLoginAddresses(SessionFilesFolder()).Known(kAnyAccount, address);
    } catch (const std::exception&) {
        return false;
    }
}
