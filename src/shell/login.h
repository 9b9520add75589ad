#pragma once

// The login road. The main page's login button (TMainForm::btnLoginClick, defined in login.cpp)
// connects the session to the database named in its box and prepares it (TMainForm::Login), then
// opens the login dialog TSecLogin (TMainForm::MakeLogin), which checks hotel, user name and
// password and loads the user, his rights and the hotel's settings into the session.
//
// "Remember Data" keeps the user name only: no password is ever written to a cookie, a log or a
// page. Every failed try is logged (with the user name and the browser's address) and, past the
// first few, makes the next try of that user name from that address wait longer (LoginThrottle(),
// which counts a try before it is checked, so parallel tries from many sessions are held too); from
// an address the account has not logged in from, also the next try of any name from that address and
// its network. The password checks take turns between networks and addresses (PasswordHashesFor).
//
// A successful login gives the session a new id and marks it authenticated; LogOutSession() does
// the reverse when the user leaves.

#include <chrono>
#include <functional>
#include <string>

#include "platform/web/web.h"
#include "session/session_text.h"

class TUniMainModule;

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

// --- For tests of the login throttle ----------------------------------------------------------------

// Runs while a try is being checked, counted in flight: a test makes the check as slow as it needs.
using TLoginCheckStarted = std::function<void()>;
void SetLoginCheckStarted(TLoginCheckStarted started);
// How long a try waits, with none of the tries from its address ahead of it becoming known, before it
// gives up ("still being checked", counted nowhere).
inline constexpr std::chrono::milliseconds kLoginPendingPatience{20000};
void SetLoginPendingPatience(std::chrono::milliseconds patience);

// Tries from an address its account has not logged in from are also counted over all user names: per
// address, and per /24 or /64 unless somebody logged in from the address before. So a stranger who
// types a new name at every try still meets a limit before his tries cost a password check each.
inline constexpr int kLoginAddressFreeFailures = 10;
inline constexpr int kLoginNetworkFreeFailures = 30;
// The network whose tries take turns for the password checks and for a held account: an IPv4
// address's /24, an IPv6 address's /48 (one customer's allocation).
std::string LoginTurnNetwork(const std::string& address);
