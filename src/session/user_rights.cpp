/*
 * Reads a user's account row and stored screen rights and turns the numeric features in them into
 * permission records and texts. ReadUserRightsRow supplies the version and expiry state of the
 * account, while UserRightsTexts joins the main rights it is handed with the screen rights it
 * reads itself. NewRightsVersion supplies the value that marks a row as changed.
 */
#include "session/user_rights.h"

#include <sodium.h>

#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "platform/db/connection.h"

bool AccountExpired(bool expired, bool expires, int expireDate, int today) {
    // The comparison is strict, so an account still works on its expiry date and ends the day
    // after; a date of 0 sets no limit.
    return expired || (expires && expireDate > 0 && expireDate < today);
}

std::optional<TUserRightsRow> ReadUserRightsRow(db::Connection& c, int hotel, int userId) {
    db::Recordset rs = c.query(
        "SELECT User_id, Parent_id, User_name, Features, Rights_version, Expires, Expire_date, Expired FROM secUsers "
        "WHERE Hotel_id = ? AND User_id = ?",
        {db::Variant(hotel), db::Variant(userId)});
    rs.first();
    if (rs.eof()) return std::nullopt;
    TUserRightsRow r;
    r.User_id = static_cast<int>(rs.field("User_id").toInt());
    r.Parent_id = static_cast<int>(rs.field("Parent_id").toInt());
    r.User_name = rs.field("User_name").toString();
    r.Features = static_cast<int>(rs.field("Features").toInt());
    r.Rights_version = static_cast<int>(rs.field("Rights_version").toInt());
    // Worked out on each read against today's date, because the expiry day can pass without a
    // write to the row and so without a new Rights_version.
    r.Expired = AccountExpired(rs.field("Expired").toInt() != 0, rs.field("Expires").toInt() != 0,
                               static_cast<int>(rs.field("Expire_date").toInt()), TodayDateInt());
    return r;
}

std::vector<TzSecUsersFormPreviliges> ReadStoredScreenRights(db::Connection& c, int hotel, int userId) {
    std::vector<TzSecUsersFormPreviliges> list;
    db::Recordset rs = c.query(
        "SELECT Sec_name, Features FROM secUsersList WHERE User_id = ? AND Hotel_ID = ? "
        "ORDER BY Sec_ID",
        {db::Variant(userId), db::Variant(hotel)});
    for (rs.first(); !rs.eof(); rs.next()) {
        TzSecUsersFormPreviliges e;
        e.ScreenKey = rs.field("Sec_name").toString();
        ScreenFeaturesToPerms(static_cast<int>(rs.field("Features").toInt()), e);
        list.push_back(std::move(e));
    }
    return list;
}

void UserRightsTexts(db::Connection& c, int hotel, int userId, const std::string& userName, int parentId, int features,
                     std::string& accountText, std::string& permissionText) {
    TzSecUserInfo user;
    user.User_id = userId;
    user.User_name = userName;
    user.Parent_ID = parentId;
    FeaturesToUserPerms(features, user);
    UserInfoToText(user, ReadStoredScreenRights(c, hotel, userId), accountText, permissionText);
}

int NewRightsVersion() {
    // randombytes_uniform gives 0 to 0x7FFFFFFE, so adding 1 yields 1 to 0x7FFFFFFF: never 0 and
    // still within an int.
    return static_cast<int>(randombytes_uniform(0x7FFFFFFF)) + 1;
}
