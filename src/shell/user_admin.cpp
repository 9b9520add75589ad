/*
 * Lets an administrator maintain the hotel's groups and users: a tree, an editor for each of the
 * two kinds, and a user's log with a dialog for clearing a period of it. Groups and users are rows
 * of the same kind, told apart by the parent id, which is 0 for a group. Openers check the screen
 * right and the row before they create a form; the editors report back through a callback, and the
 * tree then reloads. Writes go through the session's account service, whose result codes requireOk
 * turns into messages. The administrator's own rights are read again at each action, not kept from
 * the time a form was opened.
 */
#include "shell/user_admin.h"

#include <algorithm>
#include <optional>
#include <set>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/not_available.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/device_cookies.h"
#include "shell/form_setup.h"
#include "shell/login.h"
#include "shell/master_data.h"

namespace {

// Tree.
constexpr TLangText kHasMembers{"This Group contain groups or users", "هذه المجموعة تحتوى على مجموعات أو مستخدمين"};
constexpr TLangText kWillDelete{"This record will be deleted : ", "هذا السجل سيتم حذفه "};
// The tree's wording for a missing right. The editors use kEditorNoRight, and callers of requireOk
// pass the one that fits their form.
constexpr TLangText kTreeNoRight{"You don't have permission to do this task", "ليس لديك الصلاحيات لاداء هذه الوظيفة"};
// Also the answer when the account service reports that the last user would be deleted.
constexpr TLangText kRelatedData{"You can't delete this record it has related data",
                                 "لا يمكن حذف هذا السجل لوجود بيانات مرتبطة به"};
// Editors.
constexpr TLangText kGroupExists{"Group name already Exist", "اسم المجموعة موجود مسبقا"};
constexpr TLangText kGroupInvalid{"Invalid group name", "اسم المجموعة غير صحيح"};
constexpr TLangText kPasswordMismatch{"Password not the same", "يوجد اختلاف فى كلمة السر"};
constexpr TLangText kPasswordEmpty{"Password is empty", "لا يوجد كلمة سر"};
constexpr TLangText kUserInvalid{"Invalid user name", "اسم المستخدم غير صحيح"};
constexpr TLangText kUserExists{"User name already exist", "اسم المستخدم موجود مسبقا"};
constexpr TLangText kEditorNoRight{"You have no premission to do this task", "ليس لديك الصلاحية لتنفيذ هذا الامر"};
// Our own.
constexpr TLangText kAccountNotFound{"This group or user does not exist any more.",
                                     "هذه المجموعة أو المستخدم لم يعد موجودا."};
constexpr TLangText kChangeNotSaved{"The change was not saved.", "لم يتم حفظ التغيير."};
constexpr TLangText kNoExpiryDate{"Please enter the expiry date.", "من فضلك أدخل تاريخ الانتهاء."};
constexpr TLangText kBadPeriod{"Please enter a valid period.", "من فضلك أدخل فترة صحيحة."};

// One printer for the whole process, shared by all sessions. It is empty until SetUserLogPrinter
// has run, and btnPrintClick tests for that.
TUserLogPrinter& userLogPrinter() {
    static TUserLogPrinter printer;
    return printer;
}

std::string tr(const TLangText& t) {
    return web::tr(t.English, t.Arabic);
}

// The opener's check: a logged-in user allowed to open the screen.
bool mayOpen(std::string_view screenKey) {
    return SessionHasUser() && UniMainModule().CheckPermission(screenKey, kActionOpen);
}

// The administrator's own main rights as his row holds them now: a right taken away while a form
// or a question was open is refused when he goes on.
const TzSecUsersPreviliges& myRights() {
    // Static because the function returns a reference, which must outlive the call. It stands in
    // for the rights when the session holds none.
    static const TzSecUsersPreviliges none;
    TUniMainModule& m = UniMainModule();
    return m.RightsHeld() ? m.UserInfo.secUser : none;
}

// Creates the session's account service on first use. The pointer is followed right after, so
// CreateSessionUserSecurity has to leave it set.
TUserSecurity& accounts() {
    TUniMainModule& m = UniMainModule();
    if (!m.UserSecurity) CreateSessionUserSecurity(m);
    return *m.UserSecurity;
}

// Ends the handler with the message that fits a refused or failed write.
void requireOk(TAccountResult r, bool group, const TLangText& noRight) {
    // The cases need no break because RefuseWith ends the handler; Ok is the one result that
    // returns to the caller. The group flag chooses between the group and the user wording.
    switch (r) {
        case TAccountResult::Ok: return;
        case TAccountResult::NoRight:
        case TAccountResult::Reserved: RefuseWith(noRight);
        case TAccountResult::InvalidName: RefuseWith(group ? kGroupInvalid : kUserInvalid);
        case TAccountResult::NameTaken: RefuseWith(group ? kGroupExists : kUserExists);
        case TAccountResult::EmptyPassword: RefuseWith(kPasswordEmpty);
        case TAccountResult::HasMembers: RefuseWith(kHasMembers);
        case TAccountResult::LastUser: RefuseWith(kRelatedData);
        case TAccountResult::NotFound: RefuseWith(kAccountNotFound);
        default: break;
    }
    // Results without a message of their own end here. The service's error text goes to the log,
    // and the user gets the general message.
    WriteAppLog("User administration:" + accounts().ErrorMsg);
    RefuseWith(kChangeNotSaved);
}

// A row of the hotel, or the handler ends with kAccountNotFound.
TUserAccountRec readRow(int id, bool group) {
    // The row must exist and be of the expected kind. A row with parent 3 is a user: asked for as
    // a group, it is refused like a missing one, so a wrong id cannot open the wrong editor.
    TUserAccountRec rec;
    if (!accounts().ReadAccount(id, rec) || (rec.Parent_id == 0) != group) RefuseWith(kAccountNotFound);
    return rec;
}

// Cancel carries a modal result and closes by itself. Save has none, because its handler closes
// the form after the write has succeeded; a refusal leaves the form open with what was typed.
void styleButtons(web::Panel& buttons, web::Button& ok, web::Button& cancel) {
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    ok.setCaption(web::tr("Save", "حفظ")).setDefault(true).setWidth(96);
    cancel.setCaption(web::tr("Cancel", "اهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(96);
}

}  // namespace

// Replaces the printer for all sessions; an empty function brings the "not available" answer back.
void SetUserLogPrinter(TUserLogPrinter printer) {
    userLogPrinter() = std::move(printer);
}

// ---- Openers ---------------------------------------------------------------------------------------

void OpenGroupSec() {
    if (!mayOpen("Group_Sec")) return;
    // The session has one tree form. Opening it again loads the accounts anew and selects the
    // first group, whatever was selected before.
    auto& tree = web::session().instance<TGroupsUsersSec>();
    tree.bindScreen("Group_Sec");
    tree.LoadTree(true);
    tree.show();
}

void OpenGroupDetails(int GroupId, std::function<void(int)> done) {
    if (!mayOpen("Group_Details")) return;
    // Checked before the form is made, so that a missing group leaves no form behind.
    if (GroupId != 0) readRow(GroupId, true);
    auto& dlg = web::create<TGroupDetails>();
    dlg.bindScreen("Group_Details");
    dlg.Load(GroupId);
    // The callback receives the modal result, so it also runs after a cancel; a caller that needs
    // a saved record has to test for mrOk.
    web::showModal(dlg, [done = std::move(done)](TGroupDetails&, int result) {
        if (done) done(result);
    });
}

void OpenUserDetails(int UserId, int GroupId, int Features, std::function<void(int)> done) {
    if (!mayOpen("User_Details")) return;
    // Checks the row the form depends on: for user 12 that row must be a user, and for a new user
    // (id 0) in group 3 row 3 must be a group.
    readRow(UserId != 0 ? UserId : GroupId, UserId == 0);
    auto& dlg = web::create<TUserDetails>();
    dlg.bindScreen("User_Details");
    dlg.Load(UserId, GroupId, Features);
    web::showModal(dlg, [done = std::move(done)](TUserDetails&, int result) {
        if (done) done(result);
    });
}

void OpenUserLog(int UserId) {
    if (!mayOpen("User_Log")) return;
    // Refuses a group's id or a missing user before the log form is created.
    readRow(UserId, false);
    auto& log = web::create<TUserLog>();
    log.bindScreen("User_Log");
    log.Load(UserId);
    log.show();
}

// ---- Main right boxes ------------------------------------------------------------------------------

void TMainRightBoxes::Add(web::GroupBox& box) {
    // Creates the six boxes inside the given group box, which owns them, and keeps pointers to
    // them. It has to run before Show, Features and SetEnabled, which follow those pointers
    // without a test.
    box.setLayout(web::Layout::Column, 4, 8);
    auto make = [&box](const char* name, const char* english, const char* arabic) {
        return &box.add<web::CheckBox>(name).setCaption(web::tr(english, arabic));
    };
    CanAddGroup = make("chCanAddGroup", "Add/edit group", "اضافة / تعديل  مجموعة");
    CanDelGroup = make("chCanDelGroup", "Delete group", "حذف مجموعة");
    CanAddUser = make("chCanAddUser", "Add/edit user", "اضافة / تعديل مستخدم");
    CanDelUser = make("chCanDelUser", "Delete user", "حذف مستخدم");
    CanEditPerm = make("chCanEditPerm", "Edit permissions", "تعديل الصلاحيات");
    CanViewUserLog = make("chCanViewUserLog", "View user log", "رؤية سجل مستخدم");
}

// Unpacks the feature bits into a rights record and ticks the boxes from it; Features goes the
// opposite way.
void TMainRightBoxes::Show(int features) {
    TzSecUsersPreviliges r;
    FeaturesToUserPerms(features, r);
    CanAddGroup->setChecked(r.CanAddGroup);
    CanDelGroup->setChecked(r.CanDelGroup);
    CanAddUser->setChecked(r.CanAddUser);
    CanDelUser->setChecked(r.CanDelUser);
    CanEditPerm->setChecked(r.CanEditPerm);
    CanViewUserLog->setChecked(r.CanViewUserLog);
}

int TMainRightBoxes::Features(int stored) const {
    // The values are matched to the record's fields by position, so this order must follow the
    // order of the fields in TzSecUsersPreviliges.
    const TzSecUsersPreviliges r{CanAddGroup->checked(), CanDelGroup->checked(), CanAddUser->checked(),
                                 CanDelUser->checked(),  CanEditPerm->checked(), CanViewUserLog->checked()};
    constexpr int kRightsMask = kFeatureCanAddGroup | kFeatureCanDelGroup | kFeatureCanAddUser | kFeatureCanDelUser |
                                kFeatureCanEditPerm | kFeatureCanViewUserLog;
    // The bits of the six rights are cleared in the stored value first and then set from the
    // boxes, so an unticked right really goes. Bits outside the mask have no box here and are
    // carried over as they were.
    return (stored & ~kRightsMask) | UserPermsToFeatures(r);
}

void TMainRightBoxes::SetEnabled(bool enabled) {
    for (web::CheckBox* b : {CanAddGroup, CanDelGroup, CanAddUser, CanDelUser, CanEditPerm, CanViewUserLog})
        b->setEnabled(enabled);
}

// ---- Groups and users tree -------------------------------------------------------------------------

TGroupsUsersSec::TGroupsUsersSec() {
    setCaption(web::tr("Groups & Users", "المجموعات والمستخدمين"));
    setSize(600, 560);
    setLayout(web::Layout::Column, 8, 10);
    PTools.setLayout(web::Layout::Row, 6);
    sbRefresh.setIcon("⟳").setHint("تحديث   [CTR+F5]").setShortcut("Ctrl+F5");
    tvUsers.setFlex(1);
    buttons.setLayout(web::Layout::Wrap, 6);
    btnAddGroup.setCaption(web::tr("Add group", "إضافة مجموعة"));
    btnAddUser.setCaption(web::tr("Add User", "إضافة مستخدم"));
    btnEdit.setCaption(web::tr("Edit", "تعديل"));
    btnDelete.setCaption(web::tr("Delete", "حذف"));
    btnHistory.setCaption(web::tr("History", "السجل"));
    btnNewBrowsers.setCaption(web::tr("Let new browsers in", "السماح للمتصفحات الجديدة"))
        .setHint(web::tr("Wrong passwords typed for this user elsewhere make the browsers he has not logged in "
                         "from wait a while; this lets them in now.",
                         "كلمات المرور الخاطئة المكتوبة لهذا المستخدم في مكان آخر تجعل المتصفحات التي لم يسجل الدخول "
                         "منها تنتظر بعض الوقت؛ هذا يسمح لها الآن."));
    btnForgetBrowsers.setCaption(web::tr("Forget this user's browsers", "نسيان متصفحات هذا المستخدم"))
        .setHint(web::tr("Every browser this user logged in from counts as a new one at its next login, as on a "
                         "lost or shared computer.",
                         "كل متصفح سجّل هذا المستخدم الدخول منه يُعامل كمتصفح جديد عند دخوله التالي، كما في جهاز مفقود "
                         "أو مشترك."));
    btnRefresh.setCaption(web::tr("Refresh", "تحديث"));
    btnClose.setCaption(web::tr("Close", "إغلاق")).setCancel(true);
    SetupForm(*this);

    // Clicks in the tree and reloads both end in SelectNode, so the current account and the
    // buttons are set in one place.
    tvUsers.onChange = [this] { SelectNode(tvUsers.selected()); };
    // The two refresh buttons differ: this one keeps the selected account, while the one at the
    // bottom goes back to the first group.
    sbRefresh.onClick = [this] { LoadTree(false); };
    btnRefresh.onClick = [this] { LoadTree(true); };
    btnClose.onClick = [this] { close(web::mrCancel); };
    btnAddGroup.onClick = [this] { btnAddGroupClick(); };
    btnAddUser.onClick = [this] { btnAddUserClick(); };
    btnEdit.onClick = [this] { btnEditClick(); };
    btnDelete.onClick = [this] { btnDeleteClick(); };
    btnHistory.onClick = [this] { btnHistoryClick(); };
    btnNewBrowsers.onClick = [this] { btnNewBrowsersClick(); };
    btnForgetBrowsers.onClick = [this] { btnForgetBrowsersClick(); };
}

// Fills the tree again and chooses what is selected afterwards. With selectFirst false it looks
// for the account that was current before, among the groups and their users.
void TGroupsUsersSec::LoadTree(bool selectFirst) {
    // The id is kept, not the node, because the refill builds the tree anew and SelectNode
    // overwrites current_.
    const int previous = current_.User_id;
    FillUsersTree(UniMainModule(), tvUsers);
    const web::TreeNode* pick = nullptr;
    for (const auto& group : tvUsers.nodes()) {
        tvUsers.setExpanded(*group, true);
        // Skips just the search; the group has already been expanded at this point.
        if (selectFirst || previous == 0) continue;
        if (group->data == previous) pick = group.get();
        for (const auto& user : group->children)
            if (user->data == previous) pick = user.get();
    }
    // The fallback when the earlier account is gone, nothing was selected before, or the first was
    // asked for. With an empty tree pick stays null, and SelectNode then clears the selection.
    if (!pick && !tvUsers.nodes().empty()) pick = tvUsers.nodes().front().get();
    SelectNode(pick);
}

// Reads the account from the database instead of trusting the tree, which may be older. If the row
// can no longer be read, current_ is emptied again, and the buttons behave as if nothing were
// selected.
void TGroupsUsersSec::SelectNode(const web::TreeNode* node) {
    current_ = {};
    if (node && !accounts().ReadAccount(static_cast<int>(node->data), current_)) current_ = {};
    tvUsers.select(node ? tvUsers.findNode(node->id) : nullptr);
    showButtons();
}

// With nothing selected, Add group alone is offered. A group brings Add user, Edit and Delete; a
// user takes both Add buttons away and brings History and the browser buttons if the administrator
// has the rights for them. The click handlers check the rights again, since they may change while
// the buttons are visible.
void TGroupsUsersSec::showButtons() {
    const bool any = current_.User_id != 0;
    const bool user = any && current_.Parent_id != 0;
    btnAddGroup.setVisible(!user);
    btnAddUser.setVisible(any && !user);
    btnDelete.setVisible(any);
    btnEdit.setVisible(any);
    btnHistory.setVisible(user && myRights().CanViewUserLog);
    btnNewBrowsers.setVisible(user && myRights().CanAddUser);
    btnForgetBrowsers.setVisible(user && myRights().CanAddUser);
}

// Passed to the editors as their callback. Nothing changed unless the result is mrOk, and the tree
// may have been closed while the editor was open.
void TGroupsUsersSec::reloadAfter(int result) {
    if (result == web::mrOk && showing()) LoadTree(false);
}

void TGroupsUsersSec::btnAddGroupClick() {
    if (!myRights().CanAddGroup) RefuseWith(kTreeNoRight);
    OpenGroupDetails(0, [this](int r) { reloadAfter(r); });
}

void TGroupsUsersSec::btnAddUserClick() {
    if (!myRights().CanAddUser) RefuseWith(kTreeNoRight);
    // A new user needs a group to go into, so nothing happens without a selection or with a user
    // selected.
    if (current_.User_id == 0 || current_.Parent_id != 0) return;
    // The group's features are handed over as the starting rights of the new user; the
    // administrator can change them before saving.
    OpenUserDetails(0, current_.User_id, current_.Features, [this](int r) { reloadAfter(r); });
}

void TGroupsUsersSec::btnEditClick() {
    if (!myRights().CanEditPerm) RefuseWith(kEditorNoRight);
    if (current_.User_id == 0) return;
    auto reload = [this](int r) { reloadAfter(r); };
    // A parent id above 0 means a user. The features argument is 0 because Load takes an existing
    // user's rights from his stored row.
    if (current_.Parent_id > 0)
        OpenUserDetails(current_.User_id, current_.Parent_id, 0, reload);
    else
        OpenGroupDetails(current_.User_id, reload);
}

void TGroupsUsersSec::btnDeleteClick() {
    if (current_.User_id == 0) return;
    const bool group = current_.Parent_id == 0;
    // Deleting a group and deleting a user are separate rights, so the kind of the selected row
    // decides which one is asked for.
    if (!(group ? myRights().CanDelGroup : myRights().CanDelUser)) RefuseWith(kTreeNoRight);
    TUserSecurity& sec = accounts();
    // A group that cannot go is reported as having members, a user as having related data. Both
    // tests come before the question, so the administrator is not asked to confirm something that
    // would be refused.
    if (group && !sec.CanDeleteUser(current_.User_id, true)) RefuseWith(kHasMembers);
    if (!sec.CanDeleteUser(current_.User_id, group)) RefuseWith(kRelatedData);
    // Copied for the answer, which arrives in a later event when current_ may already be another
    // account.
    const int id = current_.User_id;
    web::confirm(tr(kWillDelete) + "\n" + current_.User_name + "\n", [this, id, group](int answer) {
        if (answer != web::mrYes) return;
        // DeleteAccount reports its own refusals, which matter because members or rights may have
        // changed since the question was put.
        requireOk(accounts().DeleteAccount(id), group, kTreeNoRight);
        // The deleted account cannot be selected again, so the reload starts at the first group.
        LoadTree(true);
    });
}

void TGroupsUsersSec::btnHistoryClick() {
    if (current_.User_id == 0 || current_.Parent_id == 0 || !myRights().CanViewUserLog) return;
    OpenUserLog(current_.User_id);
}

void TGroupsUsersSec::btnNewBrowsersClick() {
    if (current_.User_id == 0 || current_.Parent_id == 0) return;
    if (!myRights().CanAddUser) RefuseWith(kTreeNoRight);
    TUniMainModule& m = UniMainModule();
    // Browsers are held per database, hotel and user name together; the same name in another hotel
    // is a different key.
    const std::string account = LoginAccountKey(m.CurrentDBName, m.CurrentHotelID, current_.User_name);
    // Read before the release, because the log line and the message both tell how long the
    // browsers would still have been held.
    const std::chrono::seconds held = NewBrowsersHeldFor(account);
    // Called even when nothing was held; the message below then says so.
    ReleaseNewBrowsers(account);
    WriteAppLog("Users: " + LogSessionUser(m) + " let the new browsers of " + LogUserName(current_.User_name) + " in" +
                (held.count() > 0 ? ", held for " + std::to_string(held.count()) + " s more" : ", none held"));
    web::showMessage(held.count() > 0
                         ? web::tr("New browsers of " + current_.User_name + " may log in again now.",
                                   "يمكن للمتصفحات الجديدة للمستخدم " + current_.User_name + " الدخول الآن.")
                         : web::tr("No browser of " + current_.User_name + " was held.",
                                   "لم يكن أي متصفح للمستخدم " + current_.User_name + " محجوزاً."));
}

void TGroupsUsersSec::btnForgetBrowsersClick() {
    if (current_.User_id == 0 || current_.Parent_id == 0) return;
    if (!myRights().CanAddUser) RefuseWith(kTreeNoRight);
    // The answer works on copies and does not use the form, so it still concerns the user named in
    // the question if the selection changes or the tree is closed.
    const int id = current_.User_id;
    const std::string name = current_.User_name;
    web::confirm(
        web::tr("Every browser " + name +
                    " logged in from will count as a new one at its next login. "
                    "Forget them?",
                "كل متصفح سجّل " + name + " الدخول منه سيُعامل كمتصفح جديد عند دخوله التالي. نسيانها؟"),
        [id, name](int answer) {
            if (answer != web::mrYes) return;
            // The right is asked again: it may have gone while the question was open.
            if (!myRights().CanAddUser) RefuseWith(kTreeNoRight);
            // The flag false selects the user wording of the messages. Log line and confirmation
            // follow only when the service has answered Ok.
            requireOk(accounts().ForgetBrowsers(id), false, kTreeNoRight);
            WriteAppLog("Users: " + LogSessionUser(UniMainModule()) + " forgot the browsers of " + LogUserName(name));
            web::showMessage(web::tr("The browsers of " + name + " are forgotten.", "تم نسيان متصفحات " + name + "."));
        });
}

// ---- Group editor ----------------------------------------------------------------------------------

TGroupDetails::TGroupDetails() {
    setCaption(web::tr("Group  details", "بيانات مجموعة"));
    setWidth(420);
    setLayout(web::Layout::Column, 10, 12);
    xGroupName.setLabel(web::tr("Group name:", "اسم المجموعة :")).setMaxLength(50);
    gbAdmin.setCaption(web::tr("Administration", "الإدارة"));
    Rights.Add(gbAdmin);
    styleButtons(buttons, btnSave, btnCancel);
    SetupForm(*this);
    btnSave.onClick = [this] { btnSaveClick(); };
    trackChanges([this] { btnSaveClick(); });
}

void TGroupDetails::Load(int GroupId) {
    // Starts from a fresh record, whose User_id of 0 marks a new group until a stored row replaces
    // it.
    group_ = {};
    // A new group gets what the administrator ticks, not every right at once.
    if (GroupId == 0) group_.Features = 0;
    if (GroupId != 0) group_ = readRow(GroupId, true);
    xGroupName.setText(group_.User_name);
    Rights.Show(group_.Features);
    // The right boxes and the name are locked separately: the boxes need the right to edit
    // permissions, the name the Edit right on this screen.
    Rights.SetEnabled(myRights().CanEditPerm);
    // A new group can be named without the Edit right, as there is no old name to change. The
    // result is kept because btnSaveClick tests it again.
    canRename_ = GroupId == 0 || UniMainModule().CheckPermission("Group_Details", kActionEdit);
    xGroupName.setEnabled(canRename_);
    // Comes after the last box is filled, so the loaded values are the ones that count as saved.
    markSaved();
}

// Checks the right, then the name, and then writes. A refusal at one of these steps leaves the
// form open and group_ as it was loaded.
void TGroupDetails::btnSaveClick() {
    if (!myRights().CanEditPerm) RefuseWith(kEditorNoRight);
    const std::string name = Trim(xGroupName.text());
    // Compares with the stored name, so an administrator without the renaming right can still save
    // changed rights under the same name.
    if (name != group_.User_name && !canRename_) RefuseWith(kNoRightText);
    if (name.empty()) RefuseWith(kGroupInvalid);
    CheckUserName(name);
    TUserSecurity& sec = accounts();
    // The group's own id goes along so that keeping its name is not taken for a duplicate; a new
    // group passes 0.
    if (!sec.IsUserNameValid(group_.User_id, name)) RefuseWith(kGroupExists);
    // The changes go into a copy. group_ takes them over after a successful save, so a failed one
    // leaves the stored features as the base for the next try.
    TUserAccountRec rec = group_;
    rec.User_name = name;
    rec.Features = Rights.Features(group_.Features);
    requireOk(sec.SaveAccount(rec), true, kEditorNoRight);
    group_ = rec;
    close(web::mrOk);
}

// ---- User editor -----------------------------------------------------------------------------------

TUserDetails::TUserDetails() {
    setCaption(web::tr("User  details", "بيانات مستخدم"));
    setSize(760, 660);
    setLayout(web::Layout::Column, 10, 12);
    PData.setLayout(web::Layout::Wrap, 12);
    xUserName.setLabel(web::tr("User name:", "اسم المستخدم :")).setMaxLength(50).setWidth(220);
    // The boxes always start empty: the stored password is a hash and never leaves the server.
    xPassword.setLabel(web::tr("Password :", "كلمة السر :")).setPassword(true).setMaxLength(64).setWidth(160);
    xConfirm.setLabel(web::tr("Confirm :", "تأكيد :")).setPassword(true).setMaxLength(64).setWidth(160);
    xPhone.setLabel(web::tr("Phone :", "الهاتف :")).setMaxLength(15).setWidth(160);
    xEmail.setLabel(web::tr("Email :", "البريد الإلكتروني :")).setMaxLength(128).setWidth(260);
    PExpire.setLayout(web::Layout::Row, 10);
    chExpires.setCaption(web::tr("Account Expire :", "انتهاء الحساب :"));
    xExpireDate.setLabel(web::tr("Expire Date:", "تاريخ الانتهاء :"));
    chExpired.setCaption(web::tr("Expired", "منتهي")).setEnabled(false);
    gbAdmin.setCaption(web::tr("Administration Permissions", "صلاحيات الإدارة"));
    Rights.Add(gbAdmin);
    // Must follow Rights.Add, which sets a column layout on the same box; in the other order the
    // wrap would be lost.
    gbAdmin.setLayout(web::Layout::Wrap, 16, 8);

    gbScreens.setCaption(web::tr("Screens Permissions", "صلاحيات الشاشات")).setFlex(1);
    gbScreens.setLayout(web::Layout::Column, 6, 8);
    PAll.setLayout(web::Layout::Row, 16);
    chOperateAll.setCaption(web::tr("Operate All", "تشغيل الكل"));
    chAddAll.setCaption(web::tr("Add All", "إضافة الكل"));
    chEditAll.setCaption(web::tr("Edit All", "تعديل الكل"));
    chDeleteAll.setCaption(web::tr("Delete All", "حذف الكل"));
    PScreensHead.setLayout(web::Layout::Row, 8).setStyleClass("toolbar");
    PScreensHead.add<web::Label>("hdScreen").setCaption(web::tr("Screen Name", "اسم الشاشة")).setFlex(1).setBold(true);
    const std::pair<const char*, const char*> heads[] = {
        {"Operate", "تشغيل"}, {"Add", "إضافة"}, {"Edit", "تعديل"}, {"Delete", "حذف"}};
    int i = 0;
    // Creates the headings hd0 to hd3. Their width of 64 equals that of the check boxes
    // buildScreens makes, which keeps the columns lined up; change both together.
    for (auto [english, arabic] : heads)
        PScreensHead.add<web::Label>("hd" + std::to_string(i++))
            .setCaption(web::tr(english, arabic))
            .setWidth(64)
            .setBold(true);
    sbScreens.setLayout(web::Layout::Column, 2).setScroll(true).setFlex(1).setHeight(240);
    styleButtons(buttons, btnSave, btnCancel);
    SetupForm(*this);

    chExpires.onChange = [this] { showExpiry(); };
    // Connects a box above the list to one column of it; the member pointer says which of the four
    // boxes of a row to set. The rows are looked up at the click, so the handlers stay valid after
    // buildScreens has replaced them.
    auto all = [this](web::CheckBox& box, web::CheckBox* ScreenRow::*flag) {
        box.onChange = [this, &box, flag] {
            for (ScreenRow& r : screens_) (r.*flag)->setChecked(box.checked());
        };
    };
    all(chOperateAll, &ScreenRow::Open);
    all(chAddAll, &ScreenRow::Add);
    all(chEditAll, &ScreenRow::Edit);
    all(chDeleteAll, &ScreenRow::Delete);
    btnSave.onClick = [this] { btnSaveClick(); };
    trackChanges([this] { btnSaveClick(); });
}

void TUserDetails::Load(int UserId, int GroupId, int Features) {
    TUserSecurity& sec = accounts();
    TUserAccountRec group;
    // The group is read for its caption only, so a failed read leaves the name empty and does not
    // stop the loading.
    if (!sec.ReadAccount(GroupId, group)) group = {};
    std::vector<TzSecUsersFormPreviliges> screens;
    if (UserId != 0) {
        user_ = readRow(UserId, false);
        screens = sec.ReadScreenRights(UserId);
    } else {
        user_ = {};
        // A new user has no row yet: id 0, the given group as his parent, and the features passed
        // in by the caller.
        user_.Parent_id = GroupId;
        user_.Features = Features;
    }
    xUserName.setText(user_.User_name);
    xPassword.setText("");
    xConfirm.setText("");
    xPhone.setText(user_.Phone);
    xEmail.setText(user_.Email);
    chExpires.setChecked(user_.Expires);
    xExpireDate.setDate(user_.Expire_date);
    chExpired.setChecked(user_.Expired);
    lblGroup.setCaption(web::tr("Group :", "المجموعة :") + " " + group.User_name);
    Rights.Show(user_.Features);
    // The flag says whether the user already exists, which decides the ticks when no screen rights
    // are stored. The row boxes are created here, so enabling them has to wait until after this
    // call.
    buildScreens(std::move(screens), UserId != 0);

    // What the account service would refuse is not offered.
    const TzSecUsersPreviliges& me = myRights();
    // The list mixes kinds of control, so it holds base pointers and sets the property by name.
    // These fields need the right to add or edit users, while the permission boxes below need the
    // right to edit permissions.
    for (web::Control* c :
         std::initializer_list<web::Control*>{&xUserName, &xPassword, &xConfirm, &xPhone, &xEmail, &chExpires})
        c->setProp("enabled", me.CanAddUser);
    Rights.SetEnabled(me.CanEditPerm);
    for (web::CheckBox* b : {&chOperateAll, &chAddAll, &chEditAll, &chDeleteAll}) b->setEnabled(me.CanEditPerm);
    for (ScreenRow& r : screens_)
        for (web::CheckBox* b : {r.Open, r.Add, r.Edit, r.Delete}) b->setEnabled(me.CanEditPerm);
    // Follows the enabling above, because the date box depends on whether chExpires is enabled as
    // well as on its tick.
    showExpiry();
    markSaved();
}

// Builds a row of four boxes for each screen, from the stored rights or, when there are none, from
// the registry. It also sets the four boxes above the list to match.
void TUserDetails::buildScreens(std::vector<TzSecUsersFormPreviliges> list, bool granted) {
    sbScreens.clear();
    // Goes together with the clearing of the panel: the entries point at boxes that belonged to
    // the removed rows.
    screens_.clear();
    const bool arabic = SessionIsRTL();
    if (list.empty()) {
        // No stored rights: every screen of the registry; a stored user with all four actions, as his
        // login gets them, a new one with none until the administrator ticks what he needs.
        for (const TScreen_List& s : ScreenRegistry()) {
            TzSecUsersFormPreviliges e;
            e.ScreenKey = s.Key;
            e.ScreenNameA = s.ScreenNameA;
            e.ScreenNameE = s.ScreenNameE;
            e.CanOperate = e.CanAdd = e.CanEdit = e.CanDel = granted;
            list.push_back(std::move(e));
        }
    }
    // A key that opens several screens (the cash deposit and the cash draw) is one right: one row named
    // after every screen it opens. Of stored rows the first with a key is the one the check reads.
    std::set<std::string, std::less<>> keys;
    // insert reports false for a key it has met before, and that entry is dropped. Of the keys A,
    // B, A the first A and the B remain, with the first A's rights.
    std::erase_if(list, [&keys](const TzSecUsersFormPreviliges& e) { return !keys.insert(e.ScreenKey).second; });
    screens_.reserve(list.size());
    bool allOpen = true, allAdd = true, allEdit = true, allDel = true;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The index makes the control names unique: the first row is scr0, with scr0Name,
        // scr0Open, scr0Add, scr0Edit and scr0Delete inside it.
        const std::string id = "scr" + std::to_string(i);
        auto& row = sbScreens.add<web::Panel>(id).setLayout(web::Layout::Row, 8);
        const std::string title = ScreenTitles(list[i].ScreenKey, arabic);
        // A stored key without a title in the registry is shown by the key itself, so its row can
        // still be recognised and changed.
        row.add<web::Label>(id + "Name").setCaption(title.empty() ? list[i].ScreenKey : title).setFlex(1);
        auto box = [&](const char* suffix, bool on) {
            return &row.add<web::CheckBox>(id + suffix).setChecked(on).setWidth(64);
        };
        ScreenRow r;
        // Keeps the original entry beside the boxes; ScreenRights starts from it when the form is
        // saved.
        r.Screen = list[i];
        r.Open = box("Open", list[i].CanOperate);
        r.Add = box("Add", list[i].CanAdd);
        r.Edit = box("Edit", list[i].CanEdit);
        r.Delete = box("Delete", list[i].CanDel);
        allOpen = allOpen && list[i].CanOperate;
        allAdd = allAdd && list[i].CanAdd;
        allEdit = allEdit && list[i].CanEdit;
        allDel = allDel && list[i].CanDel;
        screens_.push_back(std::move(r));
    }
    // The four flags start as true and stay so for an empty list, so without this test the boxes
    // would be ticked with no screens at all. One screen without Add is enough to leave Add All
    // unticked.
    chOperateAll.setChecked(allOpen && !list.empty());
    chAddAll.setChecked(allAdd && !list.empty());
    chEditAll.setChecked(allEdit && !list.empty());
    chDeleteAll.setChecked(allDel && !list.empty());
}

// Reads the ticks back. Each entry is copied from the one the row was built from and has four
// flags replaced, so its key and names return unchanged.
std::vector<TzSecUsersFormPreviliges> TUserDetails::ScreenRights() const {
    std::vector<TzSecUsersFormPreviliges> out;
    out.reserve(screens_.size());
    for (const ScreenRow& r : screens_) {
        TzSecUsersFormPreviliges e = r.Screen;
        e.CanOperate = r.Open->checked();
        e.CanAdd = r.Add->checked();
        e.CanEdit = r.Edit->checked();
        e.CanDel = r.Delete->checked();
        out.push_back(std::move(e));
    }
    return out;
}

// The date can be entered when the account expires and the administrator may change that. Without
// the second test a locked form would still offer the date of an expiring account.
void TUserDetails::showExpiry() {
    xExpireDate.setEnabled(chExpires.checked() && chExpires.enabled());
}

void TUserDetails::btnSaveClick() {
    if (!myRights().CanEditPerm) RefuseWith(kEditorNoRight);
    const std::string name = Trim(xUserName.text());
    // Both entries are copied out first, because the boxes are emptied before the checks. After a
    // refusal the password therefore has to be typed again.
    const std::string password = xPassword.text();
    const std::string confirm = xConfirm.text();
    // Whatever happens next, the typed password is not sent back to the browser.
    xPassword.setText("");
    xConfirm.setText("");
    if (name.empty()) RefuseWith(kUserInvalid);
    // Only a new user must have a password; for an existing one both boxes may stay empty. A
    // confirmation without a password still fails the comparison below.
    if (user_.User_id == 0 && password.empty()) RefuseWith(kPasswordEmpty);
    if (password != confirm) RefuseWith(kPasswordMismatch);
    CheckUserName(name);
    TUserSecurity& sec = accounts();
    if (!sec.IsUserNameValid(user_.User_id, name)) RefuseWith(kUserExists);
    TUserAccountRec rec = user_;
    rec.User_name = name;
    rec.Phone = xPhone.text();
    rec.Email = xEmail.text();
    rec.Expires = chExpires.checked();
    // A date is required when the account expires. Otherwise the box is not read, and the record
    // keeps the date it was loaded with.
    if (rec.Expires) {
        rec.Expire_date = xExpireDate.date();
        if (rec.Expire_date == 0) RefuseWith(kNoExpiryDate);
    }
    // The loaded features are the base, so feature bits that have no box on this form survive the
    // save.
    rec.Features = Rights.Features(user_.Features);
    const std::vector<TzSecUsersFormPreviliges> screens = ScreenRights();
    // The screen rights are handed over with the account in one call, covering the rows on the
    // form and not just the changed ones.
    requireOk(sec.SaveAccount(rec, password, &screens), false, kEditorNoRight);
    user_ = rec;
    close(web::mrOk);
}

// ---- User log --------------------------------------------------------------------------------------

TUserLog::TUserLog() {
    setCaption(web::tr("User Log", "سجل مستخدم"));
    setSize(640, 480);
    setLayout(web::Layout::Column, 8, 10);
    PTop.setLayout(web::Layout::Row, 10);
    lblUserName.setFlex(1);
    xFrom.setLabel(web::tr("From", "من")).setWidth(150);
    xTo.setLabel(web::tr("To", "إلى")).setWidth(150);
    btnSearch.setIcon("🔍").setHint(web::tr("Search in specific period ", "بحث فى فترة محددة"));
    grdLog.setFlex(1).setSortable(true);
    grdLog.addColumn("Log_date", web::tr("Date", "التاريخ"), 100).setFormat(web::fmt::date());
    grdLog.addColumn("Log_time", web::tr("Time", "الوقت"), 70).setFormat(web::fmt::time());
    grdLog.addColumn("OP_Remarks", web::tr("Remark", "ملاحظات"), 380);
    grdLog.setDataSet(GeneralSearch);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnClearLog.setCaption(web::tr("Clear Log", "مسح السجل"));
    btnPrint.setCaption(web::tr("Print", "طباعة"));
    btnOk.setCaption(web::tr("Ok", "موافق")).setCancel(true).setWidth(96);
    SetupForm(*this);

    btnSearch.onClick = [this] { Search(); };
    btnClearLog.onClick = [this] { btnClearLogClick(); };
    btnPrint.onClick = [this] { btnPrintClick(); };
    btnOk.onClick = [this] {
        // The data set is closed before the form, so the grid lets go of its rows first.
        GeneralSearch.close();
        close(web::mrOk);
    };
}

// Sets the user and his name, then runs the first search. Unless a date box has been filled, that
// search has no limits in time.
void TUserLog::Load(int UserId) {
    userId_ = UserId;
    TUserAccountRec user;
    accounts().ReadAccount(UserId, user);
    userName_ = user.User_name;
    lblUserName.setCaption(web::tr("User Name :", "اسم المستخدم :") + " " + userName_);
    Search();
}

void TUserLog::Search() {
    TUniMainModule& m = UniMainModule();
    // secUsers numbers its rows per hotel for the first group and user of every hotel, so the
    // join and the lines keep to the session's hotel.
    std::string sql =
        "SELECT secLog.Log_date, secLog.Log_time, secLog.User_id, secLog.OP_Remarks, secLog.Sec_ID, "
        "secUsers.User_name FROM secLog INNER JOIN secUsers ON secLog.User_id = secUsers.User_ID "
        "AND secLog.Hotel_id = secUsers.Hotel_id WHERE secLog.Hotel_id = ? AND secLog.User_id = ?";
    // The values must stand in the order of the question marks: hotel, user, then the dates in the
    // order their conditions are added. With just a To date the query has three values.
    db::Params params{db::Variant(m.CurrentHotelID), db::Variant(userId_)};
    // Date 0 means the box is empty, and that side of the period stays open. Both limits are
    // inclusive, so the same day in both boxes finds that day's lines.
    if (xFrom.date() != 0) {
        sql += " AND secLog.Log_date >= ?";
        params.emplace_back(xFrom.date());
    }
    if (xTo.date() != 0) {
        sql += " AND secLog.Log_date <= ?";
        params.emplace_back(xTo.date());
    }
    sql += " ORDER BY secLog.Log_date, secLog.Log_time";
    // Closed before the query, so that if no result comes back the grid does not go on showing the
    // previous period's lines under the new dates.
    GeneralSearch.close();
    // Years of a user's lines: the list holds the first of the period and the grid says how many
    // there are (web::readListRows); the dates narrow it.
    if (std::optional<web::ListRows> page = OpenMainListRows(m, sql, params))
        GeneralSearch.open(std::move(page->rows), page->matching);
}

void TUserLog::btnClearLogClick() {
    // Clearing needs two rights together: Delete on this screen and the main right to view user
    // logs.
    if (!UniMainModule().CheckPermission("User_Log", kActionDelete) || !myRights().CanViewUserLog)
        RefuseWith(kNoRightText);
    const int today = TodayDateInt();
    // The dialog starts with the dates of the search; an empty one is replaced by today, as
    // clearing needs both ends of the period.
    auto& range = web::create<TLogDateRange>(xFrom.date() ? xFrom.date() : today, xTo.date() ? xTo.date() : today);
    web::showModal(range, [this](TLogDateRange& r, int result) {
        if (result != web::mrOk) return;
        // Uses the dates confirmed in the dialog, which may differ from those of the search. The
        // search afterwards goes by the form's own dates again, so the list can still show lines
        // outside the cleared period.
        if (!accounts().CLearUserLog(userId_, r.xFrom.date(), r.xTo.date())) {
            WriteAppLog("CLearUserLog:" + accounts().ErrorMsg);
            RefuseWith(kChangeNotSaved);
        }
        Search();
    });
}

void TUserLog::btnPrintClick() {
    const TUserLogPrinter& printer = userLogPrinter();
    if (!printer) {
        web::showNotAvailable();
        return;
    }
    TUserLogPrint print;
    print.UserName = userName_;
    print.DateFrom = xFrom.date();
    print.DateTo = xTo.date();
    // Copies the rows the list holds at the moment, so the print matches the last search and runs
    // no query of its own. The header dates are read from the boxes as they stand now.
    std::vector<std::vector<db::Variant>> rows(GeneralSearch.recordCount());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < GeneralSearch.fields().size(); ++c) rows[r].push_back(GeneralSearch.value(r, c));
    print.Rows = db::Recordset(GeneralSearch.fields(), std::move(rows));

    // The list comes back whatever the print does, an error included.
    struct Reenable {
        // The destructor enables the grid again on each way out, also when the printer throws. The
        // object is created before the grid is disabled, so there is no gap between the two.
        web::Grid& grid;
        ~Reenable() { grid.setEnabled(true); }
    } reenable{grdLog};
    grdLog.setEnabled(false);
    printer(print);
}

// Asks for the period to clear. The caller supplies starting dates and reads the chosen ones from
// the two boxes after mrOk.
TLogDateRange::TLogDateRange(int from, int to) {
    setCaption(web::tr("Clear Log", "مسح السجل"));
    setWidth(360);
    setLayout(web::Layout::Column, 10, 12);
    xFrom.setLabel(web::tr("From", "من")).setDate(from);
    xTo.setLabel(web::tr("To", "إلى")).setDate(to);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(web::tr("Ok", "موافق")).setDefault(true).setWidth(96);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(96);
    SetupForm(*this);
    btnOk.onClick = [this] {
        // Both dates are needed and From may not be later than To; the same day twice is a valid
        // period of one day. On a refusal close is not reached, so the dialog stays open for a
        // correction.
        if (xFrom.date() == 0 || xTo.date() == 0 || xFrom.date() > xTo.date()) RefuseWith(kBadPeriod);
        close(web::mrOk);
    };
}

VW_CATALOGUE_FORM(TGroupDetails, [] { OpenGroupDetails(0); });
VW_CATALOGUE_FORM(TUserDetails, [] {
    auto& d = web::create<TUserDetails>();
    // Shows the form for a new user in the group of the session's own user, starting with features
    // 0.
    d.Load(0, UniMainModule().UserInfo.Parent_ID, 0);
    web::showModal(d, {});
});
VW_CATALOGUE_FORM(TUserLog, [] {
    auto& l = web::create<TUserLog>();
    // Loads the session user's own log, so an existing account is at hand without a selection in
    // the tree.
    l.Load(UniMainModule().CurrentUserID());
    l.show();
});
VW_CATALOGUE_FORM(TLogDateRange,
                  [] { web::showModal(web::create<TLogDateRange>(TodayDateInt(), TodayDateInt()), {}); });
