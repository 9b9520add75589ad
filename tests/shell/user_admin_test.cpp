/*
 * These tests cover the administration of users: the tree of groups and users, the two editors
 * behind it, and the viewer of a user's log. Each starts from a sample hotel with a session
 * already logged in as the administrator, opens a form, presses its buttons and then reads the
 * result from the database through another connection. Rights are switched inside the running
 * session, so one test can try the same action with and without them. The clock, the program paths
 * and the log printer are shared by the process and are put back afterwards.
 */
#include "shell/user_admin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "database/password_hash.h"
#include "database/sample_database.h"
#include "database/schema.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/paths.h"
#include "master_fixture.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "session/user_rights.h"
#include "shell/main_form.h"
#include "support/company_seed.h"
#include "support/test_db.h"

namespace {

// The tree and the editors refuse in different words, so a test can tell which of them said no.
constexpr const char* kTreeNoRight = "You don't have permission to do this task";
constexpr const char* kEditorNoRight = "You have no premission to do this task";

// Hotel 1 of the sample generator: group 1 "Administrators المديرين" with user 2 "Admin", both with
// every right; plus a clerks group 10 with user 11 "Sara" (password "s3cret", no main rights). The
// session is logged in as Admin.
class UserAdminTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        previousPaths_ = GetProgramPaths();
        // The time stands still at 15 June 2024, 10:00. The daily log is found by this date, so
        // its name is the same on every run.
        previousClock_ = SetClock([] { return EncodeDateValue(2024, 6, 15) + EncodeTimeValue(10, 0, 0); });
        SetServerStartFolder(dir_.str());
        SetSessionPaths(dir_.str());
        std::filesystem::create_directories(dir_.path() / "files");
        ts_ = std::make_unique<web::TestSession>(MainModuleFactory());
        ts_->run([&] {
            // The session gets a second connection to the test's own database, so exec and scalar
            // below see what its forms have saved.
            m().Conn.SetOpener([this](const auto&) { return db_.openAnother(); });
            m().Conn.Open();
            SampleHotelOptions o;
            o.AdminUserPass = "947";
            o.Units = 2;
            GenerateSampleHotel(m().Conn, o);
            m().CurrentHotelID = m().LoginHotelNo = 1;
            // The login is set up by hand, without the dialog: user 2 in group 1 of hotel 1, with
            // every main right.
            m().UserInfo.User_id = 2;
            m().UserInfo.User_name = "Admin";
            m().UserInfo.Parent_ID = 1;
            FeaturesToUserPerms(kFeaturesAll, m().UserInfo);
            m().LoggedIn = true;
            // This comes after the user and the hotel are filled in. The tests later read screen
            // rights through m().UserSecurity.
            CreateSessionUserSecurity(m());
        });
        // A Parent_id of 0 marks a group; a user has his group's number there. With these two rows
        // hotel 1 has four in all, 1, 2, 10 and 11, which is the count of 4 that several tests
        // expect.
        exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (1, 10, 0, 'Clerks', 0)");
        exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) "
            "VALUES (1, 11, 10, 'Sara', ?, 0)",
            {HashUserPassword("s3cret")});
    }
    void TearDown() override {
        // The connection is closed inside the session, then the session ends, and only then do the
        // clock and the paths change back under it.
        ts_->run([&] { m().Conn.Close(); });
        ts_.reset();
        SetClock(previousClock_);
        SetProgramPaths(previousPaths_);
        SetServerStartFolder(StartFolder());
    }

    TUniMainModule& m() { return ts_->session().module<TUniMainModule>(); }
    web::TestSession& ts() { return *ts_; }
    void exec(const std::string& sql, db::Params params = {}) { db_.conn().exec(sql, params); }
    db::Variant scalar(const std::string& sql, db::Params params = {}) { return db_.conn().scalar(sql, params); }
    // The condition is appended to the filter on hotel 1, so "1 = 1" counts all groups and users
    // of that hotel.
    int count(const std::string& where, db::Params params = {}) {
        return static_cast<int>(
            scalar("SELECT COUNT(*) FROM secUsers WHERE Hotel_id = 1 AND " + where, params).toInt());
    }
    // The stored text, which is a hash; compare it with a password only through
    // VerifyUserPassword.
    std::string pass(int user) {
        return scalar("SELECT User_pass FROM secUsers WHERE Hotel_id = 1 AND User_id = ?", {user}).toString();
    }
    int features(int user) {
        return static_cast<int>(
            scalar("SELECT Features FROM secUsers WHERE Hotel_id = 1 AND User_id = ?", {user}).toInt());
    }
    int idOf(const std::string& name) {
        return static_cast<int>(
            scalar("SELECT User_id FROM secUsers WHERE Hotel_id = 1 AND User_name = ?", {name}).toInt());
    }
    // The session user's main rights.
    void rights(int features) {
        ts().run([&] { FeaturesToUserPerms(features, m().UserInfo); });
    }
    // Replaces the whole list of screen rights. The tests pass an empty list to lift an earlier
    // restriction.
    void permissions(std::vector<TzSecUsersFormPreviliges> list) {
        ts().run([&] { m().Permissions = std::move(list); });
    }
    template <class F>
    bool shown() {
        // A form that exists but is hidden doesn't count, so this also tells whether a dialog has
        // closed.
        for (auto& f : ts().session().forms())
            if (dynamic_cast<F*>(f.get()) && f->showing()) return true;
        return false;
    }

    TGroupsUsersSec& openTree() {
        ts().run([] { OpenGroupSec(); });
        return ts().form<TGroupsUsersSec>();
    }
    // Goes through both levels of the tree, groups and their users, by the user number kept in
    // each node's data. It sees the nodes as they are now, so a row added since the last load may
    // need a refresh first.
    void select(TGroupsUsersSec& tree, int userId) {
        const web::TreeNode* hit = nullptr;
        for (auto& g : tree.tvUsers.nodes()) {
            if (g->data == userId) hit = g.get();
            for (auto& u : g->children)
                if (u->data == userId) hit = u.get();
        }
        ASSERT_NE(hit, nullptr) << userId;
        // The new value has to be in place before the change event, because the handler works with
        // the selected node. The check after it confirms that the tree followed.
        ts().type(tree.tvUsers, hit->id);
        ts().fire(tree.tvUsers, "change");
        ASSERT_EQ(tree.Current().User_id, userId);
    }
    // The row is a copy, but its boxes are pointers, so ticking one through the copy changes the
    // form. An unknown key is recorded as a failure and gives an empty row.
    TUserDetails::ScreenRow row(TUserDetails& dlg, std::string_view key) {
        for (auto& r : dlg.Screens())
            if (r.Screen.ScreenKey == key) return r;
        ADD_FAILURE() << "no row " << key;
        return {};
    }

    testsupport::TempDir dir_;
    ProgramPaths previousPaths_;
    ClockFunction previousClock_;
    // Declared before ts_ and so destroyed after it: the database outlives the session that uses
    // it. The test parameter is handed on to it.
    testsupport::TestDatabase db_{GetParam(), testsupport::companySeed()};
    std::unique_ptr<web::TestSession> ts_;
};

// The registry's keys, each once: a key that opens several screens is one right.
std::size_t screenKeys() {
    // A set drops the repeats, as the registry has one entry for each screen and several may share
    // a key.
    std::set<std::string> keys;
    for (const TScreen_List& s : ScreenRegistry()) keys.insert(s.Key);
    return keys.size();
}

// Adding and editing are always granted here; only opening and deleting can be switched off.
TzSecUsersFormPreviliges screen(const char* key, bool open, bool del = true) {
    TzSecUsersFormPreviliges e;
    e.ScreenKey = key;
    e.CanOperate = open;
    e.CanAdd = e.CanEdit = true;
    e.CanDel = del;
    return e;
}

}  // namespace

TEST_P(UserAdminTest, TreeOpensWithItsRightAndItsButtonsFollowTheRow) {
    permissions({screen("Group_Sec", false)});
    ts().run([] { OpenGroupSec(); });
    EXPECT_FALSE(shown<TGroupsUsersSec>());
    EXPECT_TRUE(ts().messages().empty()) << "refused silently";

    // The empty list lifts the refusal, and the same call now opens the tree.
    permissions({});
    TGroupsUsersSec& tree = openTree();
    ASSERT_EQ(tree.tvUsers.nodes().size(), 2u);
    EXPECT_EQ(tree.tvUsers.nodes()[0]->text, "1:Administrators المديرين");
    ASSERT_EQ(tree.tvUsers.nodes()[1]->children.size(), 1u);
    EXPECT_EQ(tree.tvUsers.nodes()[1]->children[0]->text, "11:Sara");
    EXPECT_EQ(tree.Current().User_id, 1) << "the first node is selected";

    // One digit for each button in the order of the list. On a group "11110" means everything but
    // the history; on a user "00111" means edit, delete and history.
    auto visible = [&] {
        std::string v;
        for (web::Button* b : {&tree.btnAddGroup, &tree.btnAddUser, &tree.btnEdit, &tree.btnDelete, &tree.btnHistory})
            v += b->visible() ? "1" : "0";
        return v;
    };
    EXPECT_EQ(visible(), "11110");
    select(tree, 11);
    EXPECT_EQ(visible(), "00111");
    // The buttons are set when a row is selected, so the test leaves the row and comes back to
    // have the changed rights applied.
    rights(kFeaturesAll & ~kFeatureCanViewUserLog);
    select(tree, 10);
    select(tree, 11);
    EXPECT_EQ(visible(), "00110");

    rights(kFeaturesAll);
    select(tree, 11);
    ts().click(tree.btnHistory);
    EXPECT_TRUE(shown<TUserLog>());
}

TEST_P(UserAdminTest, GroupAndUserAreAddedTheirRightsEditedRenamedAndDeleted) {
    TGroupsUsersSec& tree = openTree();

    // A new group starts with no main right; the administrator ticks every one but "Delete group".
    ts().click(tree.btnAddGroup);
    auto& group = ts().form<TGroupDetails>();
    // The struct holds pointers to the form's boxes and can be used only while this editor is
    // open.
    const TMainRightBoxes& boxes = group.Rights;
    for (web::CheckBox* b : {boxes.CanAddGroup, boxes.CanDelGroup, boxes.CanAddUser, boxes.CanDelUser,
                             boxes.CanEditPerm, boxes.CanViewUserLog})
        EXPECT_FALSE(b->checked()) << b->name();
    // The spaces around the name are there to be trimmed: the lookup below finds "Night shift"
    // without them.
    ts().type(group.xGroupName, " Night shift ");
    for (web::CheckBox* b :
         {boxes.CanAddGroup, boxes.CanAddUser, boxes.CanDelUser, boxes.CanEditPerm, boxes.CanViewUserLog})
        ts().type(*b, true);
    ts().click(group.btnSave);
    EXPECT_FALSE(shown<TGroupDetails>());
    const int groupId = idOf("Night shift");
    // 11 was the highest number in use, so a new row must lie above it.
    ASSERT_GT(groupId, 11);
    EXPECT_EQ(count("User_id = ? AND Parent_id = 0", {groupId}), 1);
    // Only the low six bits are compared: all are set but the one for deleting groups, whose box
    // was left unticked.
    EXPECT_EQ(features(groupId) & 63, 63 & ~kFeatureCanDelGroup);

    // A user of it: the group's main rights, and every screen with no action until the administrator
    // ticks them; "Operate All" and its neighbours tick a whole column.
    select(tree, groupId);
    ts().click(tree.btnAddUser);
    auto& user = ts().form<TUserDetails>();
    // The two boxes differ because they were copied from the group, which lacks one right and has
    // the other.
    EXPECT_FALSE(user.Rights.CanDelGroup->checked());
    EXPECT_TRUE(user.Rights.CanAddUser->checked());
    ASSERT_EQ(user.Screens().size(), screenKeys());
    for (auto& r : user.Screens())
        EXPECT_FALSE(r.Open->checked() || r.Add->checked() || r.Edit->checked() || r.Delete->checked())
            << r.Screen.ScreenKey;
    for (web::CheckBox* b : {&user.chOperateAll, &user.chAddAll, &user.chEditAll, &user.chDeleteAll})
        EXPECT_FALSE(b->checked()) << b->name();
    ts().type(user.xUserName, "Omar").type(user.xPassword, "pw1").type(user.xConfirm, "pw1");
    // The value alone isn't enough: the change event is what carries the tick to all rows of the
    // column. The delete column is left out on purpose, for the check of the stored bits.
    for (web::CheckBox* b : {&user.chOperateAll, &user.chAddAll, &user.chEditAll})
        ts().type(*b, true).fire(*b, "change");
    // Unticked after the whole column was ticked, since the column box would otherwise tick it
    // again.
    ts().type(*row(user, "Cust_Edit").Open, false).click(user.btnSave);
    EXPECT_FALSE(shown<TUserDetails>());
    const int userId = idOf("Omar");
    ASSERT_GT(userId, groupId);
    EXPECT_EQ(count("User_id = ? AND Parent_id = ?", {userId, groupId}), 1);
    EXPECT_EQ(features(userId) & 63, 63 & ~kFeatureCanDelGroup);
    EXPECT_TRUE(IsPasswordHash(pass(userId)));
    EXPECT_TRUE(VerifyUserPassword(pass(userId), "pw1").ok);
    db::Recordset rs = db_.conn().query(
        "SELECT Sec_name, Features FROM secUsersList WHERE Hotel_id = 1 AND User_id = ? ORDER BY Sec_ID", {userId});
    // Every key gets a stored row, also the one whose Open box was unticked.
    ASSERT_EQ(rs.recordCount(), screenKeys());
    for (rs.first(); !rs.eof(); rs.next()) {
        const int f = static_cast<int>(rs.field("Features").toInt());
        // Each row must lack the delete bit and have the open bit, except Cust_Edit, which lacks
        // both.
        EXPECT_EQ(f & kScreenCanDelete, 0);
        EXPECT_EQ(f & kScreenCanOpen, rs.field("Sec_name").toString() == "Cust_Edit" ? 0 : kScreenCanOpen);
    }

    // Renamed: the editor shows the stored rights and an empty password box, which keeps the password.
    ts().click(tree.btnRefresh);
    select(tree, userId);
    ts().click(tree.btnEdit);
    auto& again = ts().form<TUserDetails>();
    EXPECT_FALSE(row(again, "Cust_Edit").Open->checked());
    EXPECT_TRUE(row(again, "Cust_List").Open->checked());
    EXPECT_EQ(again.xPassword.text(), "");
    ts().type(again.xUserName, "Omar K").click(again.btnSave);
    EXPECT_EQ(idOf("Omar K"), userId);
    // The hash still fits the old password, so the empty box did not overwrite it.
    EXPECT_TRUE(VerifyUserPassword(pass(userId), "pw1").ok);

    // The group's main rights pass to its users.
    select(tree, groupId);
    ts().click(tree.btnEdit);
    auto& groupAgain = ts().form<TGroupDetails>();
    // The user had this right from his group when he was created. Saving the group takes it from
    // his row as well, without his editor being opened.
    ts().type(*groupAgain.Rights.CanViewUserLog, false).click(groupAgain.btnSave);
    EXPECT_EQ(features(userId) & kFeatureCanViewUserLog, 0);

    // Deleted after a question that names the row: first the user, then the emptied group.
    select(tree, userId);
    ts().click(tree.btnDelete);
    EXPECT_EQ(ts().openDialog()["text"], "This record will be deleted : \nOmar K\n");
    // A No must leave the row, so the same delete is asked for twice.
    ts().answer(web::mrNo);
    EXPECT_EQ(count("User_id = ?", {userId}), 1);
    ts().click(tree.btnDelete);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("User_id = ?", {userId}), 0);
    // His screen rights live in a second table and have to go with him.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM secUsersList WHERE User_id = ?", {userId}).toInt(), 0);
    // Possible only now: a group that still has users is refused.
    select(tree, groupId);
    ts().click(tree.btnDelete);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("User_id = ?", {groupId}), 0);
    // Groups 1 and 10 are left, as at the start.
    EXPECT_EQ(tree.tvUsers.nodes().size(), 2u);
}

TEST_P(UserAdminTest, EachActionNeedsItsOwnMainRight) {
    TGroupsUsersSec& tree = openTree();
    // Each case names the one right taken away, the tree row to select, the button to press and
    // the text expected. The adding cases select a group because the add buttons show only there.
    // The last case expects the editor's text although the button belongs to the tree.
    const struct {
        const char* action;
        int missing;
        int row;
        const char* button;
        const char* message;
    } cases[] = {
        {"add a group", kFeatureCanAddGroup, 1, "btnAddGroup", kTreeNoRight},
        {"add a user", kFeatureCanAddUser, 10, "btnAddUser", kTreeNoRight},
        {"delete a group", kFeatureCanDelGroup, 10, "btnDelete", kTreeNoRight},
        {"delete a user", kFeatureCanDelUser, 11, "btnDelete", kTreeNoRight},
        {"edit", kFeatureCanEditPerm, 11, "btnEdit", kEditorNoRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // All other rights stay, so a refusal can come only from the missing one.
        rights(kFeaturesAll & ~c.missing);
        select(tree, c.row);
        // Forgets the messages of the case before, so exactly one is expected below.
        ts().clearSent();
        ts().click(tree.get<web::Button>(c.button));
        EXPECT_EQ(ts().messages(), std::vector<std::string>{c.message});
        EXPECT_FALSE(shown<TGroupDetails>() || shown<TUserDetails>());
        // A delete has to be refused before its question appears, not after the answer.
        EXPECT_FALSE(ts().openDialog().is_object() && ts().openDialog()["type"] == "confirm");
    }
    EXPECT_EQ(count("1 = 1"), 4);

    // An editor opened without the tree's buttons still cannot write what the user may not.
    rights(kFeaturesAll & ~kFeatureCanAddGroup);
    // Number 0 opens the editor for a new group. The tree's check is passed by here, so the
    // refusal comes from the save itself.
    ts().run([] { OpenGroupDetails(0); });
    auto& group = ts().form<TGroupDetails>();
    ts().clearSent();
    ts().type(group.xGroupName, "Side door").click(group.btnSave);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{kEditorNoRight});
    EXPECT_EQ(count("User_name = 'Side door'"), 0);
    ts().click(group.btnCancel);

    // Without "Edit permissions" the right boxes cannot be changed and Save is refused.
    rights(kFeaturesAll & ~kFeatureCanEditPerm);
    // The first number is the user and the second his group; 0 in place of the user would start a
    // new one.
    ts().run([] { OpenUserDetails(11, 10, 0); });
    auto& user = ts().form<TUserDetails>();
    EXPECT_FALSE(user.Rights.CanAddUser->enabled());
    EXPECT_FALSE(user.chOperateAll.enabled());
    EXPECT_FALSE(row(user, "Cust_Edit").Open->enabled());
    ts().clearSent();
    // Only the phone is changed, yet the save needs the right too: it covers the whole record and
    // not just the right boxes.
    ts().type(user.xPhone, "555").click(user.btnSave);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{kEditorNoRight});
}

// "Forget this user's browsers" asks first, in the session's language; a yes renews the user's trust key
// (his device cookies' epoch) and names who did it for whom in the daily log. A right taken away while
// the question was open refuses the yes.
TEST_P(UserAdminTest, ForgettingAUsersBrowsersAsksFirstAndRenewsHisTrustKey) {
    // Reads the database at every call, so the values before and after an action can be compared.
    auto key = [&] { return scalar("SELECT Trust_key FROM secUsers WHERE Hotel_id = 1 AND User_id = 11").toString(); };
    TGroupsUsersSec& tree = openTree();
    select(tree, 11);
    EXPECT_TRUE(tree.btnForgetBrowsers.visible());
    ts().click(tree.btnForgetBrowsers);
    ASSERT_TRUE(ts().openDialog().is_object());
    EXPECT_EQ(ts().openDialog().value("text", std::string()),
              "Every browser Sara logged in from will count as a new one at its next login. Forget them?");
    ts().answer(web::mrNo);
    EXPECT_EQ(key(), "");

    rights(kFeaturesAll & ~kFeatureCanAddUser);
    // Group 10 is selected in between so that the buttons are set anew for user 11 with the
    // reduced rights.
    select(tree, 10);
    select(tree, 11);
    EXPECT_FALSE(tree.btnForgetBrowsers.visible()) << "only for Add/edit user";
    rights(kFeaturesAll);
    select(tree, 10);
    select(tree, 11);
    ts().click(tree.btnForgetBrowsers);
    // The question is already open when the right goes, so the refusal comes from a check made at
    // the answer and not at the click.
    rights(kFeaturesAll & ~kFeatureCanAddUser);
    ts().clearSent();
    ts().answer(web::mrYes);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{kTreeNoRight});
    EXPECT_EQ(key(), "");

    rights(kFeaturesAll);
    ts().click(tree.btnForgetBrowsers);
    ts().clearSent();
    ts().answer(web::mrYes);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{"The browsers of Sara are forgotten."});
    // Kept so that a second yes can be shown to store a different key.
    const std::string first = key();
    EXPECT_EQ(first.size(), 32u);
    ts().click(tree.btnForgetBrowsers);
    ts().answer(web::mrYes);
    EXPECT_NE(key(), first) << "a new key each time";
    // The log lies in the "files" folder of this test and is named by the fixed date. The whole
    // file is read, since the line may stand anywhere in it.
    std::ifstream in(DailyLogFileName(dir_.str() + "/files/", TodayDateInt()), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Users: Admin (user 2 of hotel 1) forgot the browsers of Sara"), std::string::npos) << log;
}

// A key that opens several screens (the cash deposit and the cash draw) is one row named after all of
// them: unticking it is stored once and refuses both. Rows an earlier editor stored twice for a key
// show as the first of them, the one the check reads.
TEST_P(UserAdminTest, AKeyThatOpensSeveralScreensIsOneRowNamedAfterThemAll) {
    ts().run([] { OpenUserDetails(11, 10, 0); });
    // A pointer and not a reference, because the editor is closed and opened several times below.
    // The title lambda captures it by reference and so follows to the newest editor.
    auto* user = &ts().form<TUserDetails>();
    ASSERT_EQ(user->Screens().size(), screenKeys());
    // Counts the rows for each key; a key with two screens would show 2 if it were listed once for
    // each screen.
    std::map<std::string, int> rows;
    for (auto& r : user->Screens()) ++rows[r.Screen.ScreenKey];
    for (const char* key : {"Cash_Deposit", "Rent_Attendants", "Voucher_Collect", "Cash_Book"})
        EXPECT_EQ(rows[key], 1) << key;
    const auto title = [&](std::string_view key) {
        // The label with the title has the name of the Open box with its last four letters
        // replaced by "Name", so the label is found through the box.
        std::string name = row(*user, key).Open->name();
        name.replace(name.size() - 4, 4, "Name");
        return user->sbScreens.get<web::Label>(name).caption();
    };
    // This key has two screens, and their titles are joined by a slash; Cust_Edit below has a
    // single title.
    EXPECT_EQ(title("Rent_Attendants"), "Rent_Attendants / Unit Customers");
    EXPECT_EQ(title("Cust_Edit"), "Customer details");
    // The two cash book keys are told apart: the second opens no screen, and its row says so, in each
    // language.
    EXPECT_EQ(title("Rep_407"), "Cash book");
    EXPECT_EQ(title("Rep_407_2"), "Cash book (a key that opens no screen)");
    ts().click(user->btnCancel);
    // The editor was cancelled first and is opened anew, so its titles are made in the changed
    // language.
    ts().run([&] { m().IsRTL = true; });
    ts().run([] { OpenUserDetails(11, 10, 0); });
    user = &ts().form<TUserDetails>();
    EXPECT_EQ(title("Rep_407"), "يومية الصندوق");
    EXPECT_EQ(title("Rep_407_2"), "يومية الصندوق (مفتاح لا يفتح أي شاشة)");
    // Back to English before the editor is opened for the rest of the test.
    ts().run([&] { m().IsRTL = false; });
    ts().click(user->btnCancel);
    ts().run([] { OpenUserDetails(11, 10, 0); });
    user = &ts().form<TUserDetails>();

    ts().type(*row(*user, "Cash_Deposit").Open, false).click(user->btnSave);
    EXPECT_FALSE(shown<TUserDetails>());
    db::Recordset stored = db_.conn().query(
        "SELECT Features FROM secUsersList WHERE Hotel_id = 1 AND User_id = 11 AND Sec_name = 'Cash_Deposit'");
    ASSERT_EQ(stored.recordCount(), 1u);
    EXPECT_EQ(stored.value(0, 0).toInt() & kScreenCanOpen, 0);
    // Read back the way a session reads them, so the check covers the stored row and the
    // permission test together.
    std::vector<TzSecUsersFormPreviliges> sara;
    ts().run([&] { sara = m().UserSecurity->ReadScreenRights(11); });
    EXPECT_FALSE(CheckScreenPermission(sara, true, "Cash_Deposit", kActionOpen));

    // Replaces what was saved with two rows for one key. They differ only in the lowest bit, 15
    // against 14, so the ticked Open box below shows that the first one was used.
    exec("DELETE FROM secUsersList WHERE Hotel_id = 1 AND User_id = 11");
    exec(
        "INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES "
        "(1, 11, 1, 'Cash_Deposit', 15), (1, 11, 2, 'Cash_Deposit', 14), (1, 11, 3, 'Cust_Edit', 1)");
    ts().run([] { OpenUserDetails(11, 10, 0); });
    user = &ts().form<TUserDetails>();
    // Three stored rows become two, one for each key. A user with stored rights is shown those
    // keys and not the whole registry.
    ASSERT_EQ(user->Screens().size(), 2u);
    EXPECT_TRUE(row(*user, "Cash_Deposit").Open->checked());
    // Changing just the phone still writes the screen rights anew, and the doubled row disappears:
    // two rows stay of three.
    ts().type(user->xPhone, "0555").click(user->btnSave);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM secUsersList WHERE Hotel_id = 1 AND User_id = 11").toInt(), 2);
}

// What the editors save reaches the live sessions of the users it changes at their next action: a
// group's main rights the sessions of its users, a user's screen rights his own.
TEST_P(UserAdminTest, SavedRightsReachTheLiveSessionsOfTheUsersTheyChange) {
    // A second session on the same database, logged in as user 11, runs beside the
    // administrator's.
    web::TestSession sara(MainModuleFactory());
    TUniMainModule& s = sara.session().module<TUniMainModule>();
    sara.run([&] {
        s.Conn.SetOpener([this](const auto&) { return db_.openAnother(); });
        s.Conn.Open();
        s.CurrentHotelID = 1;
        std::string account, permissions;
        // Loads Sara's rights as they are stored now: the database gives them as two texts, which
        // are then read into her session. Her features are 0, so she starts without any main
        // right.
        UserRightsTexts(*s.Conn.Connection(), 1, 11, "Sara", 10, 0, account, permissions);
        TextToUserInfo(account, permissions, s.UserInfo, s.Permissions, false);
        s.LoggedIn = true;
        s.RightsVersion = 0;
    });

    ts().run([] { OpenGroupDetails(10); });
    auto& group = ts().form<TGroupDetails>();
    ts().type(*group.Rights.CanViewUserLog, true).click(group.btnSave);
    // Saving alone changes nothing in her session yet; the flag there is still the old one.
    EXPECT_FALSE(s.UserInfo.secUser.CanViewUserLog);
    sara.run([&] {
        // This call comes first because it is the action that makes her session fetch the new
        // rights. The flag is looked at only afterwards.
        EXPECT_TRUE(s.CheckPermission("Cust_Edit", kActionOpen));
        EXPECT_TRUE(s.UserInfo.secUser.CanViewUserLog);
    });

    ts().run([] { OpenUserDetails(11, 10, 0); });
    auto& user = ts().form<TUserDetails>();
    ts().type(*row(user, "Cust_Edit").Open, false).click(user.btnSave);
    sara.run([&] {
        EXPECT_FALSE(s.CheckPermission("Cust_Edit", kActionOpen));
        // The second key is the control: just the unticked screen is refused.
        EXPECT_TRUE(s.CheckPermission("Cust_List", kActionOpen));
    });
    // Closed inside her own session, before it ends with the test and while the database is still
    // there.
    sara.run([&] { s.Conn.Close(); });
}

TEST_P(UserAdminTest, PasswordNeverReachesTheBrowserAndAnEmptyBoxKeepsIt) {
    // The hash as stored at the start; it has to survive every save that brings no new password.
    const std::string stored = pass(11);
    ts().run([] { OpenUserDetails(11, 10, 0); });
    auto& user = ts().form<TUserDetails>();
    EXPECT_EQ(user.xPassword.text(), "");
    EXPECT_EQ(user.xConfirm.text(), "");
    // Puts together everything sent to the browser, so a search finds a value in whichever message
    // it might be. Nothing is cleared in this test, so the later searches cover the earlier steps
    // as well.
    auto sentText = [&] {
        std::string all;
        for (auto& op : ts().sent()) all += op.dump();
        return all;
    };
    EXPECT_EQ(sentText().find(stored), std::string::npos);

    // The two entries differ, so nothing is stored, and the form empties the box instead of
    // returning the typed text.
    ts().type(user.xPassword, "new1").type(user.xConfirm, "new2").click(user.btnSave);
    EXPECT_EQ(ts().messages().back(), "Password not the same");
    EXPECT_EQ(pass(11), stored);
    EXPECT_EQ(user.xPassword.text(), "") << "a typed password is not sent back";

    // After the failed try both boxes count as empty again, so this save goes through and leaves
    // the password alone.
    ts().type(user.xPhone, "0555").click(user.btnSave);
    EXPECT_FALSE(shown<TUserDetails>());
    EXPECT_EQ(pass(11), stored);
    EXPECT_EQ(scalar("SELECT Phone FROM secUsers WHERE Hotel_id = 1 AND User_id = 11").toString(), "0555");

    ts().run([] { OpenUserDetails(11, 10, 0); });
    auto& again = ts().form<TUserDetails>();
    ts().type(again.xPassword, "new1").type(again.xConfirm, "new1").click(again.btnSave);
    EXPECT_TRUE(VerifyUserPassword(pass(11), "new1").ok);
    // "new1" was typed in the refused try and in the successful one; neither may have come back.
    // The next line asks the same of the new hash.
    EXPECT_EQ(sentText().find("new1"), std::string::npos);
    EXPECT_EQ(sentText().find(pass(11)), std::string::npos);
}

TEST_P(UserAdminTest, EditorsRefuseBadNamesAndAMissingPassword) {
    // Names are compared without regard to case or outer spaces: "clerks" meets the group Clerks,
    // and "SARA " meets Sara. The sign "|" is refused in both editors. The password column is used
    // for users only, and in the last case its being empty is the mistake.
    const struct {
        bool group;
        const char* name;
        const char* password;
        const char* message;
    } cases[] = {
        {true, "  ", "", "Invalid group name"},
        {true, "clerks", "", "Group name already Exist"},
        {true, "Night|Day", "", kInvalidUserNameE},
        {false, "", "pw", "Invalid user name"},
        {false, "SARA ", "pw", "User name already exist"},
        {false, "Admins", "pw", "User name already exist"},  // the built-in administrator's name
        {false, "Omar|1", "pw", kInvalidUserNameE},
        {false, "Omar", "", "Password is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ts().clearSent();
        if (c.group) {
            ts().run([] { OpenGroupDetails(0); });
            auto& dlg = ts().form<TGroupDetails>();
            ts().type(dlg.xGroupName, c.name).click(dlg.btnSave);
            EXPECT_EQ(ts().messages(), std::vector<std::string>{c.message});
            // Closes the refused editor, so the next case works with a fresh one.
            ts().click(dlg.btnCancel);
        } else {
            ts().run([] { OpenUserDetails(0, 10, 0); });
            auto& dlg = ts().form<TUserDetails>();
            ts().type(dlg.xUserName, c.name).type(dlg.xPassword, c.password).type(dlg.xConfirm, c.password);
            ts().click(dlg.btnSave);
            EXPECT_EQ(ts().messages(), std::vector<std::string>{c.message});
            ts().click(dlg.btnCancel);
        }
    }
    // None of the eight refused saves left a row behind.
    EXPECT_EQ(count("1 = 1"), 4);
}

// The close box and Escape ask about what was typed; the Cancel button drops it, as designed.
TEST_P(UserAdminTest, TheGroupEditorAsksBeforeTheCloseBoxOrEscapeDropsATypedName) {
    ts().run([] { OpenGroupDetails(0); });
    auto* dlg = &ts().form<TGroupDetails>();
    // Two spaces are no valid name but still count as something typed, so closing asks. The yes
    // then runs into the ordinary check of the name.
    ts().type(dlg->xGroupName, "  ").closeForm(*dlg);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrYes);
    EXPECT_EQ(ts().messages().back(), "Invalid group name");
    EXPECT_TRUE(shown<TGroupDetails>()) << "a refused save keeps the dialog";

    // Escape reaches the form as a click on Cancel that carries the key's name. It is asked about
    // like the close box, whereas the plain click further down is not.
    ts().type(dlg->xGroupName, "Cashiers").fire(dlg->btnCancel, "click", {{"key", "Escape"}});
    ts().answer(web::mrYes);
    EXPECT_FALSE(shown<TGroupDetails>());
    EXPECT_GT(idOf("Cashiers"), 0);

    ts().run([] { OpenGroupDetails(0); });
    dlg = &ts().form<TGroupDetails>();
    ts().type(dlg->xGroupName, "Porters").click(dlg->btnCancel);
    // No question was opened and nothing was stored: the typed name is simply dropped.
    EXPECT_TRUE(ts().openDialog().is_null());
    EXPECT_FALSE(shown<TGroupDetails>());
    EXPECT_EQ(count("User_name = 'Porters'"), 0);
}

TEST_P(UserAdminTest, AGroupWithUsersAndTheLastUserAreKept) {
    TGroupsUsersSec& tree = openTree();
    // Group 10 still holds Sara. The refusal comes at once, without a question to answer.
    select(tree, 10);
    ts().click(tree.btnDelete);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{"This Group contain groups or users"});

    // With Sara gone, user 2 is the last one in the hotel; the groups 1 and 10 don't count as
    // users.
    select(tree, 11);
    ts().click(tree.btnDelete);
    ts().answer(web::mrYes);
    select(tree, 2);
    // Clears what came before, so the one message expected is the answer to this click.
    ts().clearSent();
    ts().click(tree.btnDelete);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{"You can't delete this record it has related data"});
    EXPECT_EQ(count("User_id = 2"), 1);
}

TEST_P(UserAdminTest, LogViewerListsTheUsersLinesAndClearsAPeriod) {
    // A user with the same number in another hotel: his lines must be neither listed nor cleared
    // here.
    exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name) VALUES (2, 11, 10, 'Sami')");
    // Three lines belong to user 11 of hotel 1. The fourth has another user and the fifth another
    // hotel, both on a date inside the period that is cleared later.
    const struct {
        int hotel, date, user;
    } lines[] = {{1, 20240601, 11}, {1, 20240610, 11}, {1, 20240620, 11}, {1, 20240610, 2}, {2, 20240610, 11}};
    for (auto& l : lines)
        exec(
            "INSERT INTO secLog (Hotel_id, Log_date, Log_time, User_id, Sec_ID, OP_Remarks) VALUES (?, ?, 900, ?, 0, "
            "'Login')",
            {l.hotel, l.date, l.user});

    ts().run([] { OpenUserLog(11); });
    auto& log = ts().form<TUserLog>();
    EXPECT_EQ(log.lblUserName.caption(), "User Name : Sara");
    EXPECT_EQ(log.GeneralSearch.recordCount(), 3u) << "only this hotel's lines of the user";
    {
        // A long log holds its first lines and says how many there are.
        const mastertest::ListRowLimit limit(2);
        ts().click(log.btnSearch);
        EXPECT_EQ(log.GeneralSearch.recordCount(), 2u);
        EXPECT_EQ(log.grdLog.prop("notice"), "Showing the first 2 of 3 rows. Narrow the filter to see the rest.");
    }
    // The end date is included: the lines of 1 and 10 June remain.
    ts().type(log.xTo, 20240610).click(log.btnSearch);
    EXPECT_EQ(log.GeneralSearch.recordCount(), 2u);
    // A 0 leaves that side of the period open. From 5 June on there are again two lines, those of
    // 10 and 20 June.
    ts().type(log.xTo, 0).type(log.xFrom, 20240605).click(log.btnSearch);
    EXPECT_EQ(log.GeneralSearch.recordCount(), 2u);

    // The log may be opened but nothing deleted, and that is enough to refuse the clearing before
    // its dialog appears.
    permissions({screen("User_Log", true, false)});
    ts().click(log.btnClearLog);
    EXPECT_EQ(ts().messages().back(), "You do not have permission to do this task");
    EXPECT_FALSE(shown<TLogDateRange>());

    permissions({});
    ts().click(log.btnClearLog);
    auto& range = ts().form<TLogDateRange>();
    // The dialog starts with the period set in the viewer.
    EXPECT_EQ(range.xFrom.date(), 20240605);
    // The start lies after the end, so the dialog refuses and stays open for the corrected dates.
    ts().type(range.xFrom, 20240620).type(range.xTo, 20240610).click(range.btnOk);
    EXPECT_EQ(ts().messages().back(), "Please enter a valid period.");
    // Both ends are included, so the lines of 1 and 10 June go and that of 20 June stays. Of the
    // five lines in the table three are left.
    ts().type(range.xFrom, 20240601).type(range.xTo, 20240610).click(range.btnOk);
    EXPECT_FALSE(shown<TLogDateRange>());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM secLog WHERE Hotel_id = 1 AND User_id = 11").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM secLog").toInt(), 3) << "other users and hotels keep theirs";
    // The viewer has searched again by itself, with its own start of 5 June still set.
    EXPECT_EQ(log.GeneralSearch.recordCount(), 1u);
}

// "Print" hands the listed lines, the user and the period to the registered printer with the list
// disabled, and gives the list back when the printer fails.
TEST_P(UserAdminTest, LogViewerPrintsThroughTheRegisteredPrinter) {
    for (int date : {20240601, 20240610, 20240620})
        exec(
            "INSERT INTO secLog (Hotel_id, Log_date, Log_time, User_id, Sec_ID, OP_Remarks) VALUES (1, ?, 930, 11, 0, "
            "?)",
            {date, "Line " + std::to_string(date)});
    // The printer is registered for the whole process. The destructor removes it even when an
    // ASSERT ends the test early, so no later test calls a function whose captured variables are
    // gone.
    struct Restore {
        ~Restore() { SetUserLogPrinter({}); }
    } restore;

    ts().run([] { OpenUserLog(11); });
    auto& log = ts().form<TUserLog>();
    // No printer is registered yet, and the button says so instead of failing.
    ts().click(log.btnPrint);
    EXPECT_EQ(ts().messages().back(), "This part of the program is not available yet.");

    std::vector<TUserLogPrint> prints;
    bool listEnabled = true;
    // Notes the state of the list at the moment of printing, which can't be seen once the click
    // has returned.
    SetUserLogPrinter([&](const TUserLogPrint& p) {
        prints.push_back(p);
        listEnabled = log.grdLog.enabled();
    });
    // The search leaves out the line of 1 June, so the printer must get the filtered rows and not
    // the whole log.
    ts().type(log.xFrom, 20240605).click(log.btnSearch);
    ts().click(log.btnPrint);
    ASSERT_EQ(prints.size(), 1u);
    const TUserLogPrint& p = prints[0];
    EXPECT_EQ(p.UserName, "Sara");
    EXPECT_EQ(p.DateFrom, 20240605);
    // The end of the period was left empty and is handed on as 0.
    EXPECT_EQ(p.DateTo, 0);
    ASSERT_EQ(p.Rows.recordCount(), 2u);
    const int remark = p.Rows.fieldIndex("OP_Remarks");
    ASSERT_GE(remark, 0);
    EXPECT_EQ(p.Rows.value(0, remark).toString(), "Line 20240610");
    EXPECT_EQ(p.Rows.value(1, remark).toString(), "Line 20240620");
    EXPECT_EQ(p.Rows.value(1, p.Rows.fieldIndex("Log_time")).toInt(), 930);
    // Disabled while the printer ran, enabled again as soon as it had finished.
    EXPECT_FALSE(listEnabled);
    EXPECT_TRUE(log.grdLog.enabled());

    // The same with a printer that throws: its text reaches the user, and the list must still be
    // released.
    SetUserLogPrinter([&](const TUserLogPrint&) {
        listEnabled = log.grdLog.enabled();
        throw web::UserError("The printer failed.", "تعذرت الطباعة.");
    });
    ts().click(log.btnPrint);
    EXPECT_FALSE(listEnabled);
    EXPECT_EQ(ts().messages().back(), "The printer failed.");
    EXPECT_TRUE(log.grdLog.enabled());
}

// Supplies the parameter that the fixture reads with GetParam; without it none of the tests above
// would run.
VW_INSTANTIATE_ENGINES(UserAdminTest);
