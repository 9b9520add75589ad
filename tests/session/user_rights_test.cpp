#include "session/user_rights.h"

#include <gtest/gtest.h>

#include "foundation/screen_registry.h"
#include "session_test_fixture.h"
#include "support/counting_connection.h"
#include "support/failing_connection.h"

namespace {

using sessiontest::moment;

// Sara (user 11 of the group 10) logged in with the rights of her row at version 5: every main right,
// and "Cust_Edit" without Delete. Her session's statements are counted.
class UserRightsTest : public sessiontest::CompanySessionTest {
protected:
    UserRightsTest() : CompanySessionTest(moment(2024, 3, 3, 10, 0)) {
        connectTo(tdb_, [this](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
            auto counting = std::make_unique<testsupport::CountingConnection>(std::move(inner));
            counted_ = counting.get();
            return counting;
        });
        conn().exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (1, 10, 0, "
            "'Clerks', 63)");
        conn().exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features, Rights_version) VALUES (1, "
            "11, 10, 'Sara', 63, 5)");
        conn().exec(
            "INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (1, 11, 1, "
            "'Cust_Edit', 7)");
        run([&] {
            std::string account, permissions;
            UserRightsTexts(*m().Conn.Connection(), 1, 11, "Sara", 10, 63, account, permissions);
            TextToUserInfo(account, permissions, m().UserInfo, m().Permissions, false);
            m().LoggedIn = true;
            m().RightsVersion = 5;
        });
    }

    // The statements one action of the session sends.
    template <class F>
    std::int64_t statementsOf(F action) {
        const std::int64_t before = counted_->statements;
        run(action);
        return counted_->statements - before;
    }

    testsupport::CountingConnection* counted_ = nullptr;
};

}  // namespace

// An action reads the user's row once, however many rights it checks; a moved version reloads the
// rights (a group's change of main rights reaches its users this way), an unmoved one reads nothing
// more.
TEST_P(UserRightsTest, AnActionReadsTheRowOnceAndAMovedVersionReloadsTheRights) {
    EXPECT_EQ(statementsOf([&] {
                  for (int i = 0; i < 50; ++i) {
                      EXPECT_TRUE(m().CheckPermission("Cust_Edit", kActionOpen));
                      EXPECT_FALSE(m().CheckPermission("Cust_Edit", kActionDelete));
                  }
              }),
              1);

    conn().exec("UPDATE secUsersList SET Features = 15 WHERE User_id = 11");
    conn().exec("UPDATE secUsers SET Features = 16 WHERE User_id = 11");
    EXPECT_EQ(statementsOf([&] { EXPECT_FALSE(m().CheckPermission("Cust_Edit", kActionDelete)); }), 1)
        << "an unmoved version is the rights the session holds";

    conn().exec("UPDATE secUsers SET Rights_version = 6 WHERE User_id = 11");
    EXPECT_EQ(statementsOf([&] {
                  EXPECT_TRUE(m().CheckPermission("Cust_Edit", kActionDelete));
                  EXPECT_TRUE(m().UserInfo.secUser.CanEditPerm);
                  EXPECT_FALSE(m().UserInfo.secUser.CanAddUser);
                  EXPECT_TRUE(m().KeepRightsCurrent());
              }),
              2);
    EXPECT_EQ(m().RightsVersion, 6);
    EXPECT_NE(dailyLog().find("Rights: the rights of user 11 (Sara) changed"), std::string::npos) << dailyLog();

    // Rights the login did not read from a row are not followed.
    run([&] { m().RightsVersion.reset(); });
    EXPECT_EQ(statementsOf([&] { EXPECT_TRUE(m().CheckPermission("Cust_Edit", kActionDelete)); }), 0);
}

// Deleted, marked expired, or past the expiry date: the session's next event is dropped, and the
// session is logged out at once and says why (its page starts afresh at the user's OK).
TEST_P(UserRightsTest, ADeletedOrExpiredUserEndsTheSession) {
    const struct {
        const char* change;
        const char* message;
    } cases[] = {
        {"DELETE FROM secUsers WHERE User_id = 11",
         "Your user account was deleted. This session has ended; work not saved is lost."},
        {"UPDATE secUsers SET Expired = 1 WHERE User_id = 11",
         "Your user account has expired. This session has ended; work not saved is lost."},
        {"UPDATE secUsers SET Expires = 1, Expire_date = 20240302 WHERE User_id = 11",
         "Your user account has expired. This session has ended; work not saved is lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        sessiontest::SessionHost host(moment(2024, 3, 3, 10, 0));
        host.connectTo(tdb_);
        host.run([&] {
            host.m().CurrentHotelID = 1;
            host.m().UserInfo.User_id = 11;
            host.m().LoggedIn = true;
            host.m().RightsVersion = 5;
            host.ts().session().setAuthenticated(true);
        });
        conn().exec("UPDATE secUsers SET Expires = 1, Expire_date = 20240303 WHERE User_id = 11");
        EXPECT_TRUE(host.call([&] { return host.m().beforeEvent(); })) << "the last day of an account is his";
        conn().exec(c.change);
        EXPECT_FALSE(host.call([&] { return host.m().beforeEvent(); }));
        EXPECT_FALSE(host.m().LoggedIn);
        EXPECT_EQ(host.m().CurrentUserID(), 0);
        EXPECT_FALSE(host.ts().session().authenticated());
        EXPECT_EQ(host.ts().messages(), std::vector<std::string>{c.message});
        EXPECT_FALSE(host.call([&] { return host.m().CheckPermission("Cust_Edit", kActionOpen); }));
        EXPECT_FALSE(host.call([&] { return host.m().beforeEvent(); }));
        conn().exec("DELETE FROM secUsers WHERE User_id = 11");
        conn().exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features, Rights_version) VALUES (1, "
            "11, 10, 'Sara', 63, 5)");
    }
}

// A row that could not be read refuses nothing: the action ends with what failed, once, and the web layer
// hears of the failure rather than of a refusal. The next action reads again.
TEST_P(UserRightsTest, ARowThatCouldNotBeReadEndsTheActionWithWhatFailed) {
    testsupport::FailingConnection* failing = nullptr;
    connectTo(tdb_, [&](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        auto c = std::make_unique<testsupport::FailingConnection>(std::move(inner));
        failing = c.get();
        return c;
    });
    const std::string failed = "Your rights could not be read (statement failed on cue); nothing was done. Try again.";
    failing->arm(1);
    run([&] {
        try {
            m().CheckPermission("Cust_Edit", kActionOpen);
            ADD_FAILURE() << "a right was answered unread";
        } catch (const web::UserError& e) {
            EXPECT_EQ(e.english(), failed);
        }
        EXPECT_THROW(m().CheckPermission("Cust_Edit", kActionDelete), web::AbortEvent) << "told once";
    });
    failing->arm(1);
    run([&] {
        const web::ScreenAccess access = m().screenAccess("Cust_Edit", kActionOpen);
        EXPECT_EQ(access.access, web::Access::Failed);
        EXPECT_EQ(access.text, failed);
    });
    failing->arm(1);
    run([&] {
        m().IsRTL = true;
        EXPECT_EQ(m().screenAccess("Cust_Edit", kActionOpen).text,
                  "تعذرت قراءة صلاحياتك (statement failed on cue)؛ لم يُنفَّذ شيء. حاول مرة أخرى.");
        m().IsRTL = false;
    });
    run([&] { EXPECT_FALSE(m().CheckPermission("Cust_Edit", kActionDelete)) << "read again, and refused"; });
    EXPECT_TRUE(m().LoggedIn);
}

VW_INSTANTIATE_ENGINES(UserRightsTest);
