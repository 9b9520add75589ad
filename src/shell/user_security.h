#pragma once

// TUserSecurity: the account service over secUsers (groups, users and the hotel's built-in
// administrator), secUsersList (per-screen rights) and secLog (audit lines). One per session, made
// when the login dialog is, bound to the session's connection; every statement filters on Hotel_Id.
//
// Passwords are kept as Argon2id hashes. A row written by an earlier version still holds the
// letter-pair encoding of its password: it verifies once and is replaced by a hash at once.
//
// User names are matched as the earlier databases matched them: without regard to letter case
// (ASCII letters) and ignoring trailing blanks; so no two names of a hotel may differ only in case.
// When legacy rows do, the exact spelling wins.
//
// Writing operations check the acting user's main rights here, so no form can go around them:
// a new group or a renamed one needs CanAddGroup, deleting one CanDelGroup; a new user or a change
// of a user's row (name, password, group, phone, e-mail, expiry) and forgetting his browsers
// CanAddUser, deleting one CanDelUser; writing main or per-screen rights, which a new row always
// does, CanEditPerm. A user may change his own password. Without an acting user (Actor null) every
// write is refused.
//
// The name "Admins" belongs to the built-in administrator of every hotel, also before its row
// exists.
//
// Nothing raises to the caller: look-ups that fail give empty texts or 0, writes give false (or a
// TAccountResult) and keep the error text in ErrorMsg.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/ado_connection.h"
#include "foundation/screen_registry.h"
#include "foundation/security_records.h"
#include "platform/web/web.h"

class TUniMainModule;

// The outcome of a password check.
enum class TLoginCheck {
    Ok,
    Wrong,     // no such user of the hotel, a group, the built-in administrator, or a wrong password
    Expired,   // right password, but the account is marked expired or its expiry date has passed
    NoAccess,  // the session has no open connection
};

// What a user's device cookies are bound to (shell/device_cookies.h): his row's id, and the facts of
// the row whose change ends their trust, the id, the stored password, the expiry (also its date having
// passed) and the row's Trust_key, which "Forget this user's browsers" and a change of the expiry
// renew. Any way a password is written (the user's own, an administrator's, a rehash at a login) or a
// user is made again under the name changes the facts by itself.
struct TLoginTrust {
    int User_id = 0;
    std::string Facts;
};

// The user a login name stands for in the hotel, as CheckLogin picks him; none when no user has it.
// It reads what CheckLogin reads, whether or not the name exists. Throws db::Error.
std::optional<TLoginTrust> ReadLoginTrust(db::Connection& c, int hotel, std::string_view userName);
// A new Trust_key: random, so a row made again never holds an old one.
std::string NewTrustKey();

// The outcome of a write of the account service.
enum class TAccountResult {
    Ok,
    NoRight,        // the acting user lacks the main right the action needs
    InvalidName,    // blank, or holds "|" or control characters
    NameTaken,      // another row of the hotel has that name (letter case ignored)
    EmptyPassword,  // a new user without a password
    NotFound,       // no such row in the hotel
    HasMembers,     // a group that still has users or groups under it
    LastUser,       // the hotel's only user
    Reserved,       // the built-in administrator's row, which only its own dialogs change
    WrongPassword,  // the current password given does not match
    Shipped,        // a new password that is the value every installation starts with
    Failed,         // a database error (ErrorMsg)
};

// One row of secUsers as the administration forms edit it (no password: that is written by
// SetUserPassword or with SaveAccount's newPassword, and never read back).
struct TUserAccountRec {
    int User_id = 0;    // 0 for a new row: SaveAccount gives it the next number
    int Parent_id = 0;  // 0 for a group
    std::string User_name;
    int Features = kFeaturesAll;
    bool Expires = false;
    int Expire_date = 0;  // yyyymmdd
    bool Expired = false;
    std::string Phone;
    std::string Email;
    bool HasPassword = false;  // read only: a password is stored
};

class TUserSecurity {
public:
    // CreateUser: keeps the connection.
    explicit TUserSecurity(Tx11AdoConnection& Conn1);

    // --- State -----------------------------------------------------------------------------------
    std::string ErrorMsg;  // the last error
    Tx11AdoConnection& Conn;
    int Hotel_Id = 0;  // the hotel typed at login; every statement filters on it
    // The session user on whose behalf rows are written; null refuses every write.
    const TzSecUserInfo* Actor = nullptr;

    const std::string& ErrorMessage() const { return ErrorMsg; }

    // --- Login -----------------------------------------------------------------------------------
    // UserName and Password in the letter-pair encoding; IsAccountValid of the clear texts.
    bool Login_User(std::string_view UserName, std::string_view Password);
    // True for a user (Parent_id > 0) of the hotel whose password matches and whose account has not
    // expired. A legacy stored password is replaced by a hash on success.
    bool IsAccountValid(std::string_view UserName, std::string_view Password);
    // The same with the reason of a refusal; userId receives the matched user's id.
    TLoginCheck CheckLogin(std::string_view UserName, std::string_view Password, int* userId = nullptr);

    // --- Account texts (UserInfoToText format) ----------------------------------------------------
    // The account and permission texts of the user of that name (any row of the hotel); both empty
    // when there is none.
    void GetAccountInfo(std::string_view UserName, std::string& UserGrPerm, std::string& UserScrPerm);
    // The same for a row found by id, clear texts (the login reads the user it has just checked).
    void GetAccountInfo(int UserId, std::string& UserGrPerm, std::string& UserScrPerm);
    // The same for a row found by id, both texts in the letter-pair encoding.
    void GetUserInfo(int UserId, std::string& UserGrPerm, std::string& UserScrPerm);
    // Writes the row's name and main rights from the (encoded) account text and, when the (encoded)
    // permission text is not empty, replaces the user's secUsersList rows, all in one transaction.
    // A missing row is inserted (Parent_ID from the text). Checks the actor's rights as above.
    bool UpdateAccountInfo(int UserId, std::string_view UserInfoText, std::string_view ScreenPermText);

    // --- Rows ------------------------------------------------------------------------------------
    // True when no other row of the hotel has that name (letter case and trailing blanks ignored);
    // "Admins" is taken for every row but the built-in administrator's.
    bool IsUserNameValid(int UserId, std::string_view UserName);
    // A group (IsRoot): only when nothing has it as parent; a user: not the hotel's only user.
    bool CanDeleteUser(int UserId, bool IsRoot);
    // The row of that id in the hotel; false when there is none (or on an error).
    bool ReadAccount(int UserId, TUserAccountRec& account);
    // Inserts (User_id 0: the next number over all hotels, written back into account) or updates a
    // group or user row. newPassword: empty keeps the stored one (a new user needs one); it is
    // stored as a hash. screens: when given, replaces the user's secUsersList rows in that order.
    // A group's changed Features pass to its users (OverrideChildrenPremissions).
    TAccountResult SaveAccount(TUserAccountRec& account, std::string_view newPassword = {},
                               const std::vector<TzSecUsersFormPreviliges>* screens = nullptr);
    // Deletes a group (CanDelGroup; refused while it has members) or a user (CanDelUser; refused
    // for the hotel's last user) with its secUsersList rows.
    TAccountResult DeleteAccount(int UserId);
    // Stores a new password (as a hash) for a user of the hotel: the user himself, or an actor with
    // CanAddUser.
    TAccountResult SetUserPassword(int UserId, std::string_view newPassword);
    // Renews the user's Trust_key: every browser he logged in from is a new one at its next try.
    // Needs CanAddUser.
    TAccountResult ForgetBrowsers(int UserId);
    // The user's stored per-screen rights, in Sec_ID order, with both titles from the screen
    // registry (the key itself for an unregistered key); empty when the user has none.
    std::vector<TzSecUsersFormPreviliges> ReadScreenRights(int UserId);

    // --- Group rights, log -----------------------------------------------------------------------
    // Every user of the group gets Features (0: the group's stored value). Needs CanEditPerm.
    bool OverrideChildrenPremissions(int ParentId, int Features);
    // Features of the row with that id in the hotel (the ids 1 and 2 exist in every hotel); 0 when
    // none.
    void GetUserMainPerm(int UserId, int& Features);
    // Deletes the user's secLog rows of the hotel dated DateStart..DateEnd. Needs CanViewUserLog.
    bool CLearUserLog(int UserId, int DateStart, int DateEnd);

    // --- Built-in administrator (User_id -1, one per hotel) ---------------------------------------
    // Creates the row with the default password (program INI file, section "Defaults") when the
    // hotel has none; true when the row exists afterwards.
    bool EnsureAdminRow();
    // True when the typed text is the hotel's administrator password (the row is made first).
    bool CheckAdminPassword(std::string_view typed);
    // Replaces the administrator's password after checking the current one.
    TAccountResult ChangeAdminPassword(std::string_view current, std::string_view newPassword);

private:
    bool actorHas(int featureBit) const;
    TAccountResult fail(TAccountResult r, std::string message);
};

// The database's administrators are the users of hotel 0; they make the hotels. Stores a new password
// (as a hash) for the one of that name, refusing an empty one and the value every installation starts
// with. No actor is checked: the caller has proved the right (the maintenance code, a command on the
// server). error receives the reason of a refusal or failure.
TAccountResult SetDatabaseAdministratorPassword(Tx11AdoConnection& conn, std::string_view userName,
                                                std::string_view newPassword, std::string* error = nullptr);
// What a hotel-0 login with the shipped password reads: it opens nothing, and how to set another.
std::string ShippedDatabaseAdminPasswordMessage();

// The session's account service: made on the session's Conn with its hotel and user as the actor,
// kept as the module's UserSecurity. Replaces an earlier one.
TUserSecurity& CreateSessionUserSecurity(TUniMainModule& m);

// --- Built-in passwords of the program INI file (section "Defaults", letter-pair encoded) ---------

inline constexpr std::string_view kBuiltInAdminPasswordKey = "BuiltInAdminPassword";
inline constexpr std::string_view kMaintenanceCodeKey = "MaintenanceCode";
// The values both start with; the server warns at start while either is unchanged.
inline constexpr std::string_view kFirstBuiltInAdminPassword = "qorby";
inline constexpr std::string_view kFirstMaintenanceCode = "QAX-71K*29M";
// The password a hotel's built-in administrator row starts with.
std::string BuiltInAdminPassword(const std::string& programIniFile = {});
// The code that unlocks the day start and end, the connection wizard and its drops (and what else
// asks for "Admin Password") without the built-in administrator. Read afresh at every check, so a
// change in the file counts at once. Compared exactly, in constant time.
std::string MaintenanceCode(const std::string& programIniFile = {});

// The outcome of a typed maintenance code: Wait is non-zero when the try was refused unchecked;
// Shipped when the code still holds the value every installation starts with, which opens nothing.
struct TCodeCheck {
    bool Ok = false;
    bool Shipped = false;
    std::chrono::seconds Wait{0};
};
// True while the maintenance code keeps the shipped value: anyone could look it up.
bool MaintenanceCodeIsShipped(const std::string& programIniFile = {});
// The session's words for a refused shipped code, and how the administrator sets one.
std::string ShippedMaintenanceCodeMessage();
// The same for the built-in administrator password, which the administrator changes in the General
// settings.
std::string ShippedAdminPasswordMessage();
// Checks a typed maintenance code. Wrong codes are logged with the browser's address and slowed
// down per address and for the whole process (keys "code|<address>" and kCodeThrottleAll), so
// neither a new session nor many addresses buy more guesses.
// An empty box is no try; a right code takes its own try back. A one-time code (below) is checked
// before any hold.
TCodeCheck CheckMaintenanceCode(std::string_view typed);
bool IsMaintenanceCode(std::string_view typed);
// A code for one use, printed on the server by the set-up command for an installer whom strangers'
// wrong codes hold out: within kOneTimeCodeLife it opens once what the maintenance code opens, whatever
// hold is on. Only its hash and end are kept ([Defaults] MaintenanceCodeOnce); a new one replaces it.
inline constexpr std::string_view kOneTimeCodeKey = "MaintenanceCodeOnce";
inline constexpr std::chrono::minutes kOneTimeCodeLife{15};
std::string IssueOneTimeMaintenanceCode(const std::string& programIniFile = {});
inline constexpr std::string_view kCodeThrottleAll = "code|*";
// The built-in administrator's password: wrong tries of all users and addresses together that cost
// nothing before the waits begin (each user and each address has the usual few).
inline constexpr std::string_view kAdminThrottleAll = "admin|*";
inline constexpr int kAdminFreeFailuresAll = 20;
// Wrong codes from all addresses together that cost nothing before the waits begin.
inline constexpr int kCodeFreeFailuresAll = 20;

// --- Failed logins --------------------------------------------------------------------------------

// Counts failed tries per key (a browser's device cookie, an account's untrusted browsers, the
// maintenance code at an address or everywhere) for the whole process. A key of doubling waits has a
// few free failures, after which each try waits twice as long as the one before, up to a limit, and is
// forgotten a quarter of an hour after its last try. A key of a period (Key::Period) has its free
// failures within a period from the first of them; past them, tries wait for the rest of that period.
//
// Reserve() checks and counts in one step under the lock: a try is counted as failed before it is
// checked (as in flight), and a success takes it back. So tries running in parallel see each other,
// and no more of them than the free ones get through at once. Settle() makes an in-flight try a
// failure; one never settled counts as one. ReserveAfterPending() holds a try that only tries still
// in flight keep out until they are known: right ones count nothing, so many desks logging in as one
// user at once all get in, while parallel guesses still meet the limit. Such tries queue first come,
// first served, and a newcomer queues behind them.
class TLoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::seconds kMaxDelay{60};
    static constexpr std::chrono::minutes kForgetAfter{15};

    struct Key {
        std::string Name;
        int FreeFailures = kFreeFailures;
        // Zero: doubling waits; else the free failures are per period, and then tries wait it out.
        std::chrono::seconds Period{0};
    };

    // Zero when every key may try now; the try is then counted on each of them. Otherwise the
    // longest wait among the keys, and nothing is counted.
    std::chrono::seconds Reserve(const std::vector<Key>& keys, Clock::time_point now = Clock::now());
    std::chrono::seconds Reserve(const std::string& key, Clock::time_point now = Clock::now());
    // As Reserve, but a try that only tries still in flight keep out waits its turn behind them and
    // then decides; it waits as long as tries of its keys keep being known, at most patience without
    // one. Given up so, it is counted nowhere and Wait stays zero: StillChecking says why; Cancelled,
    // when `stop` asked it to give up (its session ended).
    struct PendingReserve {
        std::chrono::seconds Wait{0};
        bool StillChecking = false;
        bool Cancelled = false;
    };
    PendingReserve ReserveAfterPending(const std::vector<Key>& keys, std::chrono::milliseconds patience,
                                       std::stop_token stop = {});
    // The same wait in the same line, holding no thread: `decided` is called once with the outcome, on
    // whichever thread decides it (a try of its keys becoming known, the end of its patience or of a
    // key's wait; this one, at once, when nothing keeps it out), Cancelled on the thread that asked
    // `stop`. Never under the throttle's lock; it must not block.
    void ReserveAfterPendingAsync(const std::vector<Key>& keys, std::chrono::milliseconds patience,
                                  std::stop_token stop, std::function<void(PendingReserve)> decided);
    TLoginThrottle();
    ~TLoginThrottle();
    TLoginThrottle(const TLoginThrottle&) = delete;
    TLoginThrottle& operator=(const TLoginThrottle&) = delete;
    // A reserved try that failed: counted as a failure from now.
    void Settle(const std::string& key, Clock::time_point now = Clock::now());
    // A reserved try that succeeded: Succeeded clears the key, Refund takes back only that try
    // (for a key many share, whose other failures must keep counting).
    void Succeeded(const std::string& key);
    void Refund(const std::string& key);

    // How long the key must still wait before its next try; zero when it may try now.
    std::chrono::seconds Wait(const std::string& key, Clock::time_point now = Clock::now());
    // The same, counting only the failures known so far, not the tries still in flight.
    std::chrono::seconds KnownWait(const std::string& key, Clock::time_point now = Clock::now());

    // Counts a failure without the check (a try that was checked elsewhere).
    void Failed(const std::string& key, Clock::time_point now = Clock::now());
    void Failed(const Key& key, Clock::time_point now = Clock::now());
    void Reset();

private:
    struct Entry {
        int failures = 0;
        int inFlight = 0;  // reserved, not yet known: counted like failures until they are
        int freeFailures = kFreeFailures;
        Clock::duration period{};
        Clock::time_point first{};  // a period's start: the first try it counts
        Clock::time_point last{};
        Clock::time_point nextTry{};
    };
    std::chrono::seconds reserveLocked(const std::vector<Key>& keys, Clock::time_point now);
    bool pendingLocked(const std::vector<Key>& keys, Clock::time_point now);
    void takeBackLocked(const std::string& key);
    static void restartWait(Entry& e);
    static bool stale(const Entry& e, Clock::time_point now);
    // Whether the failures known so far hold the key, whatever is still in flight.
    static bool heldByKnown(const Entry& e);
    // The entry a try of the key counts on, started afresh when it was stale.
    Entry& entryLocked(const Key& key, Clock::time_point now);
    std::chrono::seconds waitLocked(const std::string& key, Clock::time_point now);
    static std::chrono::seconds delayAfter(int failures, int freeFailures);
    void notifyLocked();

    // The tries of a key waiting in ReserveAfterPending, in their order, and how many of its tries
    // became known while any waited.
    struct Queue {
        std::deque<std::uint64_t> tickets;
        std::uint64_t known = 0;
    };
    void knownLocked(const std::string& key);
    std::uint64_t knownLocked(const std::vector<Key>& keys) const;
    bool firstInLineLocked(const std::vector<Key>& keys, std::uint64_t ticket) const;

    // A try waiting in ReserveAfterPendingAsync.
    struct Pending {
        std::vector<Key> keys;
        std::uint64_t ticket = 0;
        std::uint64_t known = 0;  // the tries of its keys known when its patience last began
        std::chrono::milliseconds patience{0};
        Clock::time_point deadline{};
        std::function<void(PendingReserve)> decided;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
    };
    using Decided = std::vector<std::pair<std::shared_ptr<Pending>, PendingReserve>>;
    // Holds the lock; as it lets go, the tries decided meanwhile hear of it.
    class Locked {
    public:
        explicit Locked(TLoginThrottle& t) : t_(t), lk_(t.mu_) {}
        ~Locked();
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        TLoginThrottle& t_;
        std::unique_lock<std::mutex> lk_;
    };
    // Decides every waiting try that may be decided now, in their order, and has the alarm clock look
    // again when a patience or a key's wait runs out.
    void sweepLocked();
    std::optional<PendingReserve> decideLocked(Pending& p, Clock::time_point now);
    void leaveLineLocked(const Pending& p);
    void cancel(Pending* p);
    // What the alarm clock reaches the throttle by while it lives.
    struct Alive {
        std::mutex mu;
        TLoginThrottle* throttle = nullptr;
    };

    std::mutex mu_;
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, Queue> queues_;
    std::uint64_t nextTicket_ = 0;
    std::list<std::shared_ptr<Pending>> pending_;
    Decided decided_;
    std::optional<Clock::time_point> alarm_;
    std::shared_ptr<Alive> alive_;
};
TLoginThrottle& LoginThrottle();

// --- Built-in administrator dialogs -----------------------------------------------------------------

// The administrator login: "Pass"; three wrong passwords close it with Cancel.
class TSecAdminLogin : public web::Form {
public:
    TSecAdminLogin();

    web::Label& lblPass = add<web::Label>("lblPass");
    web::Edit& Pass = add<web::Edit>("Pass");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    int WrongTries = 0;

    void btnOkClick();
};

// The change of the administrator's password: current (F1), new (F2) and its confirmation (F3).
class TSecAdminPassword : public web::Form {
public:
    TSecAdminPassword();

    web::Edit& F1 = add<web::Edit>("F1");
    web::Edit& F2 = add<web::Edit>("F2");
    web::Edit& F3 = add<web::Edit>("F3");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    void btnOkClick();
};

// The password of a database administrator (a user of hotel 0) set with the maintenance code, which
// only the installer holds: the way out of the shipped password, which the hotel-0 login refuses.
// Fields: the code (xCode), the new password (F2) and its confirmation (F3).
class TSecDatabaseAdminPassword : public web::Form {
public:
    TSecDatabaseAdminPassword();

    web::Label& xUser = add<web::Label>("xUser");
    web::Edit& xCode = add<web::Edit>("xCode");
    web::Edit& F2 = add<web::Edit>("F2");
    web::Edit& F3 = add<web::Edit>("F3");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    std::string UserName;

    void btnOkClick();
};
// Opens it for that user of hotel 0 on the session's connection; nothing without one.
void OpenSecDatabaseAdminPassword(const std::string& userName);

// Shows the administrator login modally; the callback gets mrOk after the right password, else
// mrCancel. Without a logged-in user the dialog does not open and the callback gets mrCancel.
void OpenSecAdminLogin(std::function<void(int)> callback);
// The administrator login, then on OK the change of the password.
void OpenSecAdminPassword();
