#pragma once

// User administration: the groups-and-users tree (TGroupsUsersSec), the group editor
// (TGroupDetails), the user editor with its per-screen rights (TUserDetails) and the user log
// viewer (TUserLog).
//
// Every write goes through the session's account service (TUserSecurity), which checks the acting
// user's main rights itself; the forms check the same rights first only to answer with the right
// message and to disable what the user may not change. Rights the forms ask for:
//   - "Add group" CanAddGroup, "Add User" CanAddUser, "Delete" CanDelGroup or CanDelUser;
//   - "Edit", Save in both editors, and every right box: CanEditPerm;
//   - renaming a group: "Edit" on "Group_Details"; "History": CanViewUserLog; "Clear Log": "Delete"
//     on "User_Log"; "Let new browsers in" and "Forget this user's browsers": CanAddUser.
// Passwords never travel to the browser: the password boxes of the user editor start empty, and
// an empty box keeps the stored password.
//
// Each opener checks its screen key with "Open" and does nothing when that is refused or nobody
// has logged in.

#include <functional>
#include <string>
#include <vector>

#include "foundation/security_records.h"
#include "platform/db/recordset.h"
#include "platform/web/web.h"
#include "shell/user_security.h"

// The tree of the hotel's groups with their users ("Group_Sec").
void OpenGroupSec();
// The group editor ("Group_Details"); GroupId 0 makes a new group. done gets the modal result.
void OpenGroupDetails(int GroupId, std::function<void(int)> done = {});
// The user editor ("User_Details"); UserId 0 makes a new user of the group, starting with the main
// rights Features. done gets the modal result.
void OpenUserDetails(int UserId, int GroupId, int Features, std::function<void(int)> done = {});
// The log of a user ("User_Log").
void OpenUserLog(int UserId);

// What the log viewer hands its printer: the lines as the list holds them, in its order (fields
// Log_date, Log_time, User_id, OP_Remarks, Sec_ID, User_name), whose lines they are and the period
// searched (yyyymmdd; 0 where a date box is empty).
struct TUserLogPrint {
    db::Recordset Rows;
    std::string UserName;
    int DateFrom = 0;
    int DateTo = 0;
};
using TUserLogPrinter = std::function<void(const TUserLogPrint&)>;
// The log viewer's "Print". The report layouts are built after this library, so the program
// registers their printer at start, before any session runs; without one "Print" says that printing
// is not available.
void SetUserLogPrinter(TUserLogPrinter printer);

// The six main-right boxes of both editors, in the order of the Features bits.
struct TMainRightBoxes {
    web::CheckBox* CanAddGroup = nullptr;
    web::CheckBox* CanDelGroup = nullptr;
    web::CheckBox* CanAddUser = nullptr;
    web::CheckBox* CanDelUser = nullptr;
    web::CheckBox* CanEditPerm = nullptr;
    web::CheckBox* CanViewUserLog = nullptr;

    void Add(web::GroupBox& box);
    void Show(int features);
    // The six boxes packed into bits 0-5 of the row's Features; the other bits are kept.
    int Features(int stored) const;
    void SetEnabled(bool enabled);
};

class TGroupsUsersSec : public web::Form {
public:
    TGroupsUsersSec();

    web::Panel& PTools = add<web::Panel>("PTools");
    web::SpeedButton& sbRefresh = PTools.add<web::SpeedButton>("sbRefresh");
    web::TreeView& tvUsers = add<web::TreeView>("tvUsers");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnAddGroup = buttons.add<web::Button>("btnAddGroup");
    web::Button& btnAddUser = buttons.add<web::Button>("btnAddUser");
    web::Button& btnEdit = buttons.add<web::Button>("btnEdit");
    web::Button& btnDelete = buttons.add<web::Button>("btnDelete");
    web::Button& btnHistory = buttons.add<web::Button>("btnHistory");
    web::Button& btnNewBrowsers = buttons.add<web::Button>("btnNewBrowsers");
    web::Button& btnForgetBrowsers = buttons.add<web::Button>("btnForgetBrowsers");
    web::Button& btnRefresh = buttons.add<web::Button>("btnRefresh");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    // Reads the tree again; selectFirst moves to the first node, else the selected row stays.
    void LoadTree(bool selectFirst);
    // The row of a node becomes the current row and the buttons follow it.
    void SelectNode(const web::TreeNode* node);
    // The current row; User_id 0 when none.
    const TUserAccountRec& Current() const { return current_; }

    void btnAddGroupClick();
    void btnAddUserClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnHistoryClick();
    // Lets the new browsers of the selected user in at once, which others' wrong passwords for him made
    // wait (login.h, ReleaseNewBrowsers): for a user with "Add/edit user".
    void btnNewBrowsersClick();
    // After a question, makes every browser the selected user logged in from a new one at its next try
    // (TUserSecurity::ForgetBrowsers): for a user with "Add/edit user".
    void btnForgetBrowsersClick();

private:
    void showButtons();
    void reloadAfter(int result);

    TUserAccountRec current_;
};

class TGroupDetails : public web::Form {
public:
    TGroupDetails();

    web::Edit& xGroupName = add<web::Edit>("xGroupName");
    web::GroupBox& gbAdmin = add<web::GroupBox>("gbAdmin");
    TMainRightBoxes Rights;
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // GroupId 0: a new group with every main right.
    void Load(int GroupId);
    void btnSaveClick();

    const TUserAccountRec& Group() const { return group_; }

private:
    TUserAccountRec group_;
    bool canRename_ = true;
};

class TUserDetails : public web::Form {
public:
    TUserDetails();

    web::Panel& PData = add<web::Panel>("PData");
    web::Edit& xUserName = PData.add<web::Edit>("xUserName");
    web::Edit& xPassword = PData.add<web::Edit>("xPassword");
    web::Edit& xConfirm = PData.add<web::Edit>("xConfirm");
    web::Edit& xPhone = PData.add<web::Edit>("xPhone");
    web::Edit& xEmail = PData.add<web::Edit>("xEmail");
    web::Panel& PExpire = PData.add<web::Panel>("PExpire");
    web::CheckBox& chExpires = PExpire.add<web::CheckBox>("chExpires");
    web::DateEdit& xExpireDate = PExpire.add<web::DateEdit>("xExpireDate");
    web::CheckBox& chExpired = PExpire.add<web::CheckBox>("chExpired");
    web::Label& lblGroup = PData.add<web::Label>("lblGroup");
    web::GroupBox& gbAdmin = add<web::GroupBox>("gbAdmin");
    TMainRightBoxes Rights;
    web::GroupBox& gbScreens = add<web::GroupBox>("gbScreens");
    web::Panel& PAll = gbScreens.add<web::Panel>("PAll");
    web::CheckBox& chOperateAll = PAll.add<web::CheckBox>("chOperateAll");
    web::CheckBox& chAddAll = PAll.add<web::CheckBox>("chAddAll");
    web::CheckBox& chEditAll = PAll.add<web::CheckBox>("chEditAll");
    web::CheckBox& chDeleteAll = PAll.add<web::CheckBox>("chDeleteAll");
    web::Panel& PScreensHead = gbScreens.add<web::Panel>("PScreensHead");
    web::ScrollBox& sbScreens = gbScreens.add<web::ScrollBox>("sbScreens");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // One row of the screens grid: the screen and its four boxes.
    struct ScreenRow {
        TzSecUsersFormPreviliges Screen;
        web::CheckBox* Open = nullptr;
        web::CheckBox* Add = nullptr;
        web::CheckBox* Edit = nullptr;
        web::CheckBox* Delete = nullptr;
    };

    void Load(int UserId, int GroupId, int Features);
    void btnSaveClick();

    const TUserAccountRec& User() const { return user_; }
    const std::vector<ScreenRow>& Screens() const { return screens_; }
    // The grid's rights as they stand now.
    std::vector<TzSecUsersFormPreviliges> ScreenRights() const;

private:
    // Without stored rows: every screen, all actions ticked for a stored user (what his login gets),
    // none for a new one.
    void buildScreens(std::vector<TzSecUsersFormPreviliges> list, bool granted);
    void showExpiry();

    TUserAccountRec user_;
    std::vector<ScreenRow> screens_;
};

class TUserLog : public web::Form {
public:
    TUserLog();

    web::Panel& PTop = add<web::Panel>("PTop");
    web::Label& lblUserName = PTop.add<web::Label>("lblUserName");
    web::DateEdit& xFrom = PTop.add<web::DateEdit>("xFrom");
    web::DateEdit& xTo = PTop.add<web::DateEdit>("xTo");
    web::SpeedButton& btnSearch = PTop.add<web::SpeedButton>("btnSearch");
    web::Grid& grdLog = add<web::Grid>("grdLog");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnClearLog = buttons.add<web::Button>("btnClearLog");
    web::Button& btnPrint = buttons.add<web::Button>("btnPrint");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");

    web::DataSet GeneralSearch;

    void Load(int UserId);
    // Lists the user's log lines between the bounds of the two date boxes (an empty box: no bound).
    void Search();
    void btnClearLogClick();
    // Prints the list through the registered printer; the list is disabled while it runs.
    void btnPrintClick();

    int UserId() const { return userId_; }

private:
    int userId_ = 0;
    std::string userName_;
};

// The range of days a log clearing takes: both dates required, From not after To.
class TLogDateRange : public web::Form {
public:
    TLogDateRange(int from, int to);

    web::DateEdit& xFrom = add<web::DateEdit>("xFrom");
    web::DateEdit& xTo = add<web::DateEdit>("xTo");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
};
