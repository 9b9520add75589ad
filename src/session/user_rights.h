#pragma once

// A logged-in user's rights as the session holds them, kept in step with his row of secUsers.
//
// Every write that changes what a user may do (his main or per-screen rights, his group, his expiry,
// and a group's main rights, which pass to its users) gives each row it changes a new Rights_version.
// A session remembers the version its rights were read with and compares it with the row once per
// action: before a browser's event, and at the first check after the user answered a question or a
// modal form, so a right taken away while a question was open is refused when it is answered. A
// version that moved reloads the rights; a row that is gone or an account that has expired ends the
// session. The comparison is one read of the row by its key, whatever number of checks the action
// makes (the board and the lists make many).

#include <optional>
#include <string>
#include <vector>

#include "foundation/security_records.h"

namespace db {
class Connection;
}

// What a session follows of its user's row.
struct TUserRightsRow {
    int User_id = 0;
    int Parent_id = 0;
    std::string User_name;
    int Features = 0;
    int Rights_version = 0;
    bool Expired = false;  // marked expired, or its expiry date has passed
};

// Marked expired, or it has an expiry date (above 0) and that date is before today.
bool AccountExpired(bool expired, bool expires, int expireDate, int today);

// The user's row of the hotel, or none. Throws db::Error.
std::optional<TUserRightsRow> ReadUserRightsRow(db::Connection& c, int hotel, int userId);
// The user's stored per-screen rights in Sec_ID order (names left empty); empty when he has none.
// Throws db::Error.
std::vector<TzSecUsersFormPreviliges> ReadStoredScreenRights(db::Connection& c, int hotel, int userId);
// The account and permission texts (UserInfoToText) of a user: the row's main rights and his stored
// per-screen rights. Throws db::Error.
void UserRightsTexts(db::Connection& c, int hotel, int userId, const std::string& userName, int parentId, int features,
                     std::string& accountText, std::string& permissionText);

// A value for Rights_version that differs from the row's earlier ones: random and above 0, so a user
// deleted and made again under the same number never shows an old session the version it holds.
int NewRightsVersion();
