#pragma once

// The login road. The main page's login button (TMainForm::btnLoginClick, defined in login.cpp) opens
// the login dialog TSecLogin (TMainForm::MakeLogin) for the database named in its box. The dialog's Ok
// sends the database, the hotel, the user name and the password together: only then is the session
// connected to the database (TMainForm::Login), the password checked, and the user, his rights and the
// hotel's settings loaded into the session. A try that fails leaves the session as it was, a page
// holding nothing but its forms.
//
// "Remember Data" keeps the user name only: no password is ever written to a cookie, a log or a
// page. Every failed try is logged (with the user name and the browser's address). A browser that
// logged in as a user keeps a device cookie for him (device_cookies.h): his tries from it count against
// that cookie alone (kDeviceFreeFailures per kLoginHoldPeriod, then that browser waits). Every other
// try at a user name, whether such a user exists or not, counts against that name's budget of new
// browsers (kUntrustedFreeFailures per kLoginHoldPeriod, then new browsers of that name wait), so a
// stranger's guesses never keep the user out of a browser he logged in from. Addresses and networks
// count no failures: they take turns for the password checks (PasswordHashesFor), where the tries of
// browsers that logged in before have slots of their own, and hold a bounded number of tries waiting
// (kLoginWaitingPerAddress, kLoginWaitingPerNetwork); a try past them is told to come back, a try whose
// page went away leaves unchecked, and the database is read for a try only once its check's turn has
// come (PasswordHashTurn). A try waits for its turn holding no thread (WebSession::suspend): the rest
// of it runs on its session's thread when the turn comes.
//
// A successful login gives the session a new id and marks it authenticated; LogOutSession() does
// the reverse when the user leaves. A login as another user or hotel on a page where somebody is
// logged in starts the browser on a fresh page, as Change Current user does, and is refused while a
// window of the page holds work not saved.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "database/password_hash.h"
#include "platform/web/web.h"
#include "session/session_text.h"
#include "shell/user_security.h"

class TUniMainModule;
class TMainForm;

class TSecLogin : public web::Form {
public:
    TSecLogin();

    web::Label& xTitle = add<web::Label>("xTitle");
    web::Label& xDatabase = add<web::Label>("xDatabase");
    web::Edit& xHotelNo = add<web::Edit>("xHotelNo");
    web::Edit& XUserName = add<web::Edit>("XUserName");
    web::Edit& XPassword = add<web::Edit>("XPassword");
    web::CheckBox& chRemember = add<web::CheckBox>("chRemember");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Tries left in this dialog; each opening starts with 3.
    int TriesLeft = 3;

    void UniLoginFormCreate();
    void btnOkClick();
};

// Whether the session may make the first hotel of its database before anybody can log in to it:
// it made or adopted the data source in the connection wizard with the maintenance code.
bool MayMakeFirstHotel(const TUniMainModule& m);
// Whether the session logged in with hotel number 0 as its database's administrator, whose rights
// let him add a hotel ("Hotel_List", Add), and has not used that login for a hotel yet. It is the
// road to every hotel after the first.
bool MayAddHotelAsDatabaseAdministrator(const TUniMainModule& m);
// The hotel editor's key among the per-screen rights.
inline constexpr const char* kHotelListScreen = "Hotel_List";
// Ends that: a hotel was made with it, or the session gave it up.
void EndDatabaseAdministratorHotel(TUniMainModule& m);

// The user leaves: the session forgets him, gets a new id, counts as anonymous and restarts (the
// browser comes back to a fresh page).
void LogOutSession();

// The user the session's module holds (UserInfo, Permissions, RightsVersion) is in at `hotelNo` of its
// data source: the hotel's settings are read, the session counts as logged in under the server's bounds
// (web::UserError when they refuse) and gets a new id.
void AdmitUser(TUniMainModule& m, int hotelNo);
// The new page of a browser whose login as another user ended its page before (what that page handed
// over: {"dataSource", "hotel", "user"}) is logged in as him, his row read again; false, with the page
// left as it is, when it cannot be.
bool FinishHandedOverLogin(TMainForm& page, const web::Json& login);

// Shows a new login dialog modally; the callback gets mrOk after a successful login, else mrCancel
// (the Cancel button, the close box, or the third failure).
void OpenSecLogin(std::function<void(int)> callback);

// --- Steps that come with other parts of the system ------------------------------------------------
// Until one is set the road skips its step and writes one line to the daily log (the hotel list
// also tells the user).

// The schema upgrade of the session's database, run once the connection is made.
using TLoginUpgradeStep = std::function<void(TUniMainModule& m)>;
void SetLoginUpgradeStep(TLoginUpgradeStep step);

// The hotel editor on a new hotel (HotelId 0, empty name and password), opened when the database
// has no hotel yet.
using THotelListOpener = std::function<void(int HotelId, const std::string& Name, const std::string& Password)>;
void SetHotelListOpener(THotelListOpener opener);

// The day-close occupancy report to the tourism platform after a login; done(1) reports that it
// was sent.
using TDayCloseSender = std::function<void(TUniMainModule& m, std::function<void(int result)> done)>;
void SetDayCloseSender(TDayCloseSender sender);

// --- Budgets of failed tries -------------------------------------------------------------------------

inline constexpr int kDeviceFreeFailures = 5;
inline constexpr int kUntrustedFreeFailures = 5;
inline constexpr std::chrono::seconds kLoginHoldPeriod{15 * 60};
// The budget of the browsers that never logged in as the account (LoginAccountKey).
TLoginThrottle::Key UntrustedLoginKey(const std::string& account);
// How long new browsers of the account must still wait; zero when they may try.
std::chrono::seconds NewBrowsersHeldFor(const std::string& account);
// The administrator lets them in again at once: the failed tries counted so far are forgotten.
void ReleaseNewBrowsers(const std::string& account);

// --- For tests of the login throttle ----------------------------------------------------------------

// Runs while a try is being checked, counted in flight: a test makes the check as slow as it needs.
using TLoginCheckStarted = std::function<void()>;
void SetLoginCheckStarted(TLoginCheckStarted started);
// How long a try waits, with none of the tries of its budget ahead of it becoming known, before it
// gives up ("still being checked", counted nowhere).
inline constexpr std::chrono::milliseconds kLoginPendingPatience{20000};
void SetLoginPendingPatience(std::chrono::milliseconds patience);

// Where a try comes from, as the password checks take turns (PasswordHashShare::origin), with what
// each level may start of them: an IPv4 address's /24, then the address; an IPv6 address's /48 and
// /56, then its /64 (one host). A network starts kLoginNetworkBurst checks at once, then
// kLoginNetworkPerSecond; an address (a /64) kLoginAddressBurst, then kLoginAddressPerSecond. Past them
// its tries wait their turn, never refused; a right password gives its share back. Tries from browsers
// that logged in before are held by none of these.
inline constexpr double kLoginNetworkBurst = 60, kLoginNetworkPerSecond = 1;
inline constexpr double kLoginAddressBurst = 30, kLoginAddressPerSecond = 1;
std::vector<PasswordHashBudget> LoginOrigin(const std::string& address);
// Those take turns by their account (PasswordHashShare::account), all its browsers together, whatever
// device ids they hold: one check at a time, and the account's budget as one address has, so that one
// user's browsers pace as one host's would; a right password gives back its try's share.
inline constexpr double kLoginAccountBurst = kLoginAddressBurst, kLoginAccountPerSecond = kLoginAddressPerSecond;
PasswordHashBudget LoginAccountPace(const std::string& account);
// The line of the checks holds the tries whose check has not started at each place they would wait
// at (the user's new browsers, or his browsers with their device cookie; for the former every level of
// LoginOrigin), up to a bound of memory: kLoginWaitingPerAddress at an address (an IPv6 /64) and at an
// account, kLoginWaitingPerNetwork at a network (a /24, a /48 or /56). A try for an account that had a
// right password from its network lately (PasswordHashAccountKnown) waits at kLoginOwnPlaces places of
// that account's own there first, which made-up names cannot take. In a full place the tries whose page
// went away leave first; then the account name holding most of the place's tries gives way, its oldest
// told to come back, and a try of that name itself is answered at once when to try again, which
// counts as no try.
inline constexpr std::size_t kLoginWaitingPerAddress = 32, kLoginWaitingPerNetwork = 256, kLoginOwnPlaces = 2;
// A waiting try whose page has no request waiting, no socket open and was not heard of for this long
// counts as given up: it leaves the line unchecked, at its turn or to make room. One whose browser gave
// up its request (closed its connection) leaves so before this, at its turn while another try's page
// asks for its answer, or to make room for a newcomer.
inline constexpr std::chrono::seconds kLoginPageGoneAfter{3};
void SetLoginPageGoneAfter(std::chrono::milliseconds quiet);
// Tests: the tries in that line whose check has not started.
std::size_t LoginTriesWaiting();
