#pragma once

// TUniMainModule: everything one browser session knows — its database connection, hotel, user,
// language and settings — and the hub through which its forms reach the shared business
// operations. The web layer makes one per session; code running for a session reaches it through
// UniMainModule().

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/kzv_connection.h"
#include "foundation/ado_connection.h"
#include "foundation/boxes.h"
#include "foundation/security_records.h"
#include "foundation/trace_log.h"
#include "platform/web/session.h"
#include "session/settings.h"

class TUserSecurity;
struct TCommCosting;

// The browser's own language: "ar" or "en"; empty or missing, the program INI file decides.
inline constexpr const char* kLanguageCookie = "Lang";

class TUniMainModule : public web::SessionModule {
public:
    // Runs the create handler; `session` is the browser session being made.
    explicit TUniMainModule(web::WebSession& session);
    ~TUniMainModule() override;

    // --- Components ------------------------------------------------------------------------------
    // The session's connection to the company database; closed until login.
    Tx11AdoConnection Conn;
    // The call-accounting database; closed until the telephone charges open it.
    Tx11AdoConnection conComm;
    // The call-accounting product's options and costing rules, read once on first need.
    std::shared_ptr<TCommCosting> CommCosting;
    // The accounting database of the posting; closed until a posting run opens it.
    Tx11AdoConnection ConnAccount;

    // --- State -----------------------------------------------------------------------------------
    bool IsRTL = false;
    std::string CurrentDBName;
    int CurrentHotelID = 0;
    int LoginHotelNo = 0;
    // Account and login services, bound to Conn; made when the login dialog is.
    std::shared_ptr<TUserSecurity> UserSecurity;
    TzSecUserInfo UserInfo;
    std::string FilesPath;    // ends with "/"
    std::string StartFolder;  // ends with "/"
    TAppSetupDataRec SetupData;
    std::unique_ptr<TKZVAdoConnection> DBConnection;
    std::string LastErrorMsg;
    // The user's per-screen permissions; LoggedIn tells an empty list after login (every screen
    // allowed) from the list before login (every check refused).
    std::vector<TzSecUsersFormPreviliges> Permissions;
    bool LoggedIn = false;
    // The version of the user's row (secUsers.Rights_version) that UserInfo and Permissions were read
    // with; none where no login read them, and then they are not followed (session/user_rights.h).
    std::optional<int> RightsVersion;
    // The data source whose first hotel this session may make before anybody can log in to it: the
    // one it made or adopted in the connection wizard with the maintenance code.
    std::string FirstHotelDataSource;
    // The data source whose database administrator this session logged in as (hotel number 0), with
    // the right to add hotels: it may add one hotel, the first or another, before anybody logs in.
    std::string HotelAdminDataSource;
    // The SQL dialect of the session's database.
    TKZVEngineState EngineState;

    int CurrentUserID() const { return UserInfo.User_id; }
    const std::string& CurrentUserName() const { return UserInfo.User_name; }

    // --- Operations ------------------------------------------------------------------------------
    // Stores the language in the program INI file for every session and restarts this one in it;
    // the browser's own choice gives way to it.
    void SetSessionLanguage(bool rtl);
    // Keeps the language as this browser's choice (cookie kLanguageCookie, which wins over the
    // program INI file at session start) and restarts the session in it.
    void SetBrowserLanguage(bool rtl);
    // The browser starts over with a fresh session.
    void RestartSession();
    // The text of the session's language (English first, as every text pair in the code).
    const std::string& GetLangText(const std::string& english, const std::string& arabic) const {
        return IsRTL ? arabic : english;
    }
    const std::string& GetLastErrorMsg() const { return LastErrorMsg; }
    // Keeps a caught error's text for the caller and writes "<operation>:<message>" to the daily log.
    void KeepError(std::string_view operation, std::string_view message);
    // Checks the user's permission for a screen and an action ("Open", "Add", "Edit", "Delete"), as
    // his row holds it now (KeepRightsCurrent). When his row could not be read (the database connection
    // was lost) nothing is refused for want of a right: the action ends with what failed (web::UserError,
    // or web::AbortEvent once that was shown).
    bool CheckPermission(std::string_view screenKey, std::string_view action);
    // The same for the web layer's check of a form bound to a screen (web::Form::bindScreen).
    web::ScreenAccess screenAccess(std::string_view screenKey, std::string_view action) override;
    // Brings UserInfo and Permissions in step with the user's row, reading it at most once per action
    // (idle() starts a new one): a changed version reloads them, a row that is gone or an account that
    // has expired ends the session (it is logged out at once, and the page starts afresh once the user
    // has read why). False when the session may not act on its rights: it has ended, or the row could
    // not be read. True without a read where nothing is followed (RightsVersion empty).
    bool KeepRightsCurrent() noexcept;
    // KeepRightsCurrent for an action about to act on the rights: false when the session no longer acts
    // for its user. A row that could not be read (the database connection was lost) is no refusal: the
    // action ends with what failed (web::UserError, or web::AbortEvent once the user was told).
    bool RightsHeld();

    web::WebSession& Session() const { return session_; }
    // A server database's connection goes back to its pool whenever the session runs out of work,
    // and while a handler waits for the user unless its unit of work is open. A unit of work still
    // open after the event is rolled back: no handler is left to finish it.
    void idle(bool handlerWaiting) override;
    void attachThread() override;
    // A data source changed under a logged-in session (a set-up command on the running server) ends
    // the session at its next action, before any of the action's work: its connection closes at once
    // and the user reads why and logs in again, on the data source as it is now. So does a user
    // deleted or expired meanwhile, and a change of his rights counts from his next action.
    bool beforeEvent() override;

    // Resolves the files-folder setting against the start folder ("" → the start folder, "./x",
    // "../x", an absolute path as it stands); the result ends with "/".
    static std::string JoinFolder(const std::string& base, const std::string& path);

private:
    class Boxes;
    void UniGUIMainModuleCreate();

    void endForAccount(bool deleted);
    // What the user reads when his rights could not be read for that reason.
    std::string RightsReadFailure(const std::exception& e) const;

    web::WebSession& session_;
    std::unique_ptr<Boxes> boxes_;
    bool sourceMoved_ = false;
    // The user's row was read in this action (rightsHeld_: and the session may act on it).
    bool rightsRead_ = false;
    bool rightsHeld_ = false;
    // Why the row could not be read in this action, in the session's language; empty when a box said it
    // already (the server connection's own).
    std::optional<std::string> rightsFailure_;
    bool accountEnded_ = false;
    DailyLogWriter previousLog_;
};

// The main module of the session the calling thread serves. Throws std::logic_error outside a
// session.
TUniMainModule& UniMainModule();
// The same, or null outside a session (background work, tests of plain functions).
TUniMainModule* TryUniMainModule();
// The files folder a session starts with: [path] current of files/DatabasePath.ini under the start
// folder ("files" when missing).
std::string SessionFilesFolder();
// Whether this thread's session has a user logged in: the forms close themselves without one.
bool SessionHasUser();
