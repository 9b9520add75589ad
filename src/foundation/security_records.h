#pragma once

// The records in which a user's rights travel: the six main (administration) rights, the logged-in
// user, and one screen's rights in a session's permission list. The session, the login and the
// security forms share them.

#include <string>

// The main rights of a user or group, packed into secUsers.Features as bits 0 to 5.
struct TzSecUsersPreviliges {
    bool CanAddGroup = false;
    bool CanDelGroup = false;
    bool CanAddUser = false;
    bool CanDelUser = false;
    bool CanEditPerm = false;
    bool CanViewUserLog = false;

    bool operator==(const TzSecUsersPreviliges&) const = default;
};

// The logged-in user. The session's CurrentUserID and CurrentUserName are User_id and User_name.
struct TzSecUserInfo {
    bool ISCustomer = false;
    int User_id = 0;
    std::string User_name;
    int Parent_ID = 0;  // the user's group
    TzSecUsersPreviliges secUser;

    bool operator==(const TzSecUserInfo&) const = default;
};

// One screen's rights in a session's permission list.
struct TzSecUsersFormPreviliges {
    std::string ScreenKey;
    std::string ScreenNameA;
    std::string ScreenNameE;
    bool CanOperate = false;  // the action "Open"
    bool CanAdd = false;
    bool CanEdit = false;
    bool CanDel = false;

    bool operator==(const TzSecUsersFormPreviliges&) const = default;
};
