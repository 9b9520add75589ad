#pragma once

// The screen registry (every screen key with its English and Arabic titles), the session's
// per-screen permission test, the texts in which a user's account and rights travel from the
// security service into the session, and the packing of the rights into integers.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/security_records.h"

class Tx11AdoConnection;

// --- Screen registry ----------------------------------------------------------------------------

struct TScreen_List {
    std::string Key;
    std::string ScreenNameE;
    std::string ScreenNameA;

    bool operator==(const TScreen_List&) const = default;
};

// The system's screens in registration order (screen_list.cpp). The registry starts out holding
// exactly these; a key may occur more than once, and the first entry wins wherever one is looked up.
std::span<const TScreen_List> StandardScreens();

// Appends an entry. Meant for program start, before sessions run; later calls are safe but every
// session sees them from then on.
void RegisterScreen(std::string_view key, std::string_view screenNameE, std::string_view screenNameA);
// A copy of the registry, in registration order.
std::vector<TScreen_List> ScreenRegistry();
// The Arabic (arabic) or English title of the first entry with exactly that key; empty when the
// key is not registered.
std::string ScreenName(std::string_view key, bool arabic);
// The titles of every entry with exactly that key in the language, blanks trimmed, each title once,
// joined by " / " in registration order: a key that opens several screens names them all. Empty when
// the key is not registered.
std::string ScreenTitles(std::string_view key, bool arabic);
// Whether an entry has exactly that key.
bool IsScreenRegistered(std::string_view key);

// --- Permission test ----------------------------------------------------------------------------

inline constexpr const char* kActionOpen = "Open";
inline constexpr const char* kActionAdd = "Add";
inline constexpr const char* kActionEdit = "Edit";
inline constexpr const char* kActionDelete = "Delete";

// The session's answer for a screen key and an action ("Open", "Add", "Edit", "Delete", in any
// letter case). Before the session's first login (loggedIn false) everything is refused. After it
// a key the registry lacks is refused (and written to the daily log the first time it is asked
// for); otherwise the first entry of permissions whose key equals screenKey exactly decides, a
// registered key without an entry is allowed and an unknown action word is refused.
bool CheckScreenPermission(std::span<const TzSecUsersFormPreviliges> permissions, bool loggedIn,
                           std::string_view screenKey, std::string_view action);

// --- User names ---------------------------------------------------------------------------------

// The account text separates its fields with "|" and has no escaping, and the daily log writes
// user names on a line of their own: a user name holds neither "|" nor control characters.
bool IsValidUserName(std::string_view name);
inline constexpr const char* kInvalidUserNameE = "A user name may not contain \"|\" or line breaks.";
inline constexpr const char* kInvalidUserNameA = "لا يجوز أن يحتوي اسم المستخدم على الرمز \"|\" أو فواصل الأسطر.";
// Throws web::UserError with the texts above when IsValidUserName refuses the name.
void CheckUserName(std::string_view name);

// --- Account and permission texts ---------------------------------------------------------------

// Account text: ISCustomer ("-1" or "0"), User_id, User_name, Parent_ID and the six main rights
// ("TRUE" or "FALSE"), joined by "|". Permission text: per entry ScreenKey and CanOperate, CanAdd,
// CanEdit, CanDel ("TRUE" or "FALSE"), all joined by "|"; empty when no per-screen rights are stored.
std::string AccountToText(const TzSecUserInfo& user);
// Entries whose key holds "|" are left out: no code checks such a key, and written out they would
// shift every later entry's rights.
std::string PermissionsToText(std::span<const TzSecUsersFormPreviliges> permissions);
void UserInfoToText(const TzSecUserInfo& user, std::span<const TzSecUsersFormPreviliges> permissions,
                    std::string& accountText, std::string& permissionText);

// The user record of an account text. The fixed fields after the name are read from the right, so
// a "|" inside a stored name stays part of the name and never shifts the rights.
TzSecUserInfo TextToAccount(std::string_view accountText);
// The entries of a permission text with their keys and rights (names left empty), in text order.
std::vector<TzSecUsersFormPreviliges> TextToPermissions(std::string_view permissionText);
// Reads the account text into user and rebuilds the session's permission list: the entries of the
// permission text with both names set to the key's title in the session's language or, for an
// empty permission text, one entry per registry entry with its titles and every right.
void TextToUserInfo(std::string_view accountText, std::string_view permissionText, TzSecUserInfo& user,
                    std::vector<TzSecUsersFormPreviliges>& permissions, bool arabic);

// --- Rights as integers -------------------------------------------------------------------------

// Main rights (secUsers.Features): bits 0 to 5; higher bits are ignored.
inline constexpr int kFeatureCanAddGroup = 1;
inline constexpr int kFeatureCanDelGroup = 2;
inline constexpr int kFeatureCanAddUser = 4;
inline constexpr int kFeatureCanDelUser = 8;
inline constexpr int kFeatureCanEditPerm = 16;
inline constexpr int kFeatureCanViewUserLog = 32;
inline constexpr int kFeaturesAll = 4095;  // what new groups and a new hotel's first user get

void FeaturesToUserPerms(int features, TzSecUsersPreviliges& perms);
inline void FeaturesToUserPerms(int features, TzSecUserInfo& user) {
    FeaturesToUserPerms(features, user.secUser);
}
int UserPermsToFeatures(const TzSecUsersPreviliges& perms);
inline int UserPermsToFeatures(const TzSecUserInfo& user) {
    return UserPermsToFeatures(user.secUser);
}

// One screen's rights (secUsersList.Features).
inline constexpr int kScreenCanOpen = 1;
inline constexpr int kScreenCanAdd = 2;
inline constexpr int kScreenCanEdit = 4;
inline constexpr int kScreenCanDelete = 8;

void ScreenFeaturesToPerms(int features, TzSecUsersFormPreviliges& entry);
int ScreenPermsToFeatures(const TzSecUsersFormPreviliges& entry);

// --- Named procedures ---------------------------------------------------------------------------

// Procedures reached by name from menu items and buttons, looked up without regard to case.
// Nothing registers one in the system.
void RegisterProc(std::string_view name, std::function<void()> proc);
// Calls the procedure; when none is registered under the name, shows
// "The specified procedure [" + name + "] not registered." in an error box.
void ExecRegisteredProc(std::string_view name);

// The security forms' audit hook; it writes nothing.
inline void WriteUserLog(Tx11AdoConnection& /*conn*/, int /*userId*/, int /*code*/, std::string_view /*text*/) {}
