/*
 * These tests take a demo database of a chosen version through the login page and check when it is
 * upgraded, refused or simply opened. Each test works on its own copy of a sample folder that is
 * built once for the suite. A test sets the version through a separate connection before the
 * session touches the database, then types the database name, presses Login and confirms the
 * dialog. The upgrade step, the menu opener and the program paths outlive a single test, so the
 * fixture puts them back when it ends.
 */
#include "shell/upgrade_form.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "database/sample_database.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/login.h"
#include "shell/main_form.h"
#include "shell/main_menu.h"
#include "support/test_db.h"

namespace fs = std::filesystem;

namespace {

// The demo data source of a fresh installation in a start folder of the test's own, with the
// upgrade registered as the program does at start.
class UpgradeLoginTest : public ::testing::Test {
protected:
    // Generating the sample needs the program paths to point at the template folder. They are
    // shared by the whole process, so the earlier ones are put back right after.
    static void SetUpTestSuite() {
        templateDir_ = new testsupport::TempDir();
        const ProgramPaths previous = GetProgramPaths();
        SetSessionPaths(templateDir_->str());
        EnsureSampleDatabase(templateDir_->str() + "/files/", templateDir_->str() + "/VireltanWeb.ini");
        SetProgramPaths(previous);
    }
    static void TearDownTestSuite() {
        delete templateDir_;
        templateDir_ = nullptr;
    }

    // The copy comes first, so the paths set next already lead to a complete folder with its own
    // Demo.db.
    UpgradeLoginTest() : previous_(GetProgramPaths()) {
        fs::copy(templateDir_->path(), dir_.path(), fs::copy_options::recursive);
        SetServerStartFolder(dir_.str());
        SetSessionPaths(dir_.str());
        RegisterDatabaseUpgrade();
    }
    // The session goes first, while the upgrade step, the menu opener and the paths it was started
    // with are still in place; only then are they cleared or restored.
    ~UpgradeLoginTest() override {
        ts_.reset();
        SetLoginUpgradeStep({});
        SetMenuOpener("Upgrade1", {});
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }

    // A connection apart from the session's, opened at first use. It lets a test set or read the
    // version while the session has opened nothing yet.
    db::Connection& demo() {
        if (!demo_) demo_ = db::openSqlite(dir_.str() + "/files/Data/Demo.db");
        return *demo_;
    }
    std::string version() {
        return demo().scalar("SELECT Setting_value FROM Settings WHERE Setting_id = 1").toString();
    }

    // Created at the first call, so a test can change the ini file or the database before the
    // session starts.
    web::TestSession& session() {
        if (!ts_) ts_ = std::make_unique<web::TestSession>(MainModuleFactory());
        return *ts_;
    }
    TMainForm& page() { return session().form<TMainForm>(); }
    void clickLogin() { session().type(page().xDatabaseName, "Demo").click(page().btnLogin); }
    // The dialog's Ok with the demo's administrator: the database is opened, and upgraded, only now.
    void clickOk() {
        auto& dlg = session().form<TSecLogin>();
        session().type(dlg.XUserName, "admin").type(dlg.XPassword, "947").click(dlg.btnOk);
    }
    // Looks the dialog up without requiring it, since after a successful login it may be hidden or
    // gone.
    bool loginDialogShown() {
        auto* dlg = session().session().find<TSecLogin>();
        return dlg && dlg->showing();
    }
    TDBUpgrade* upgradeForm() { return session().session().find<TDBUpgrade>(); }

    static testsupport::TempDir* templateDir_;
    testsupport::TempDir dir_;
    ProgramPaths previous_;
    // Declared after dir_ and so destroyed before it: the connection to Demo.db is closed before
    // the folder object goes.
    std::unique_ptr<db::Connection> demo_;
    std::unique_ptr<web::TestSession> ts_;
};
testsupport::TempDir* UpgradeLoginTest::templateDir_ = nullptr;

TEST_F(UpgradeLoginTest, AnOlderDatabaseIsUpgradedAndTheOkEnds) {
    demo().exec("UPDATE Settings SET Setting_value = '4.0.160' WHERE Setting_id = 1");
    clickLogin();
    EXPECT_TRUE(loginDialogShown());
    EXPECT_EQ(version(), "4.0.160") << "nothing is opened before the Ok";
    clickOk();
    // Exactly one message: the upgrade reports once and the login adds nothing to it.
    ASSERT_EQ(session().messages().size(), 1u);
    EXPECT_EQ(session().messages().back(), "Upgrade Completed 4.0.171");
    EXPECT_TRUE(loginDialogShown()) << "the Ok ends with the box";
    EXPECT_FALSE(session().session().module<TUniMainModule>().LoggedIn);
    EXPECT_EQ(version(), "4.0.171");
    ASSERT_NE(upgradeForm(), nullptr);
    EXPECT_TRUE(upgradeForm()->showing());
    EXPECT_EQ(upgradeForm()->caption(), "DBUpgrade");

    // The next Ok finds the database current and logs in.
    clickOk();
    EXPECT_FALSE(loginDialogShown());
    EXPECT_TRUE(session().session().module<TUniMainModule>().LoggedIn);
    EXPECT_EQ(session().messages().size(), 1u);
}

TEST_F(UpgradeLoginTest, TheMessageFollowsTheSessionsLanguage) {
    // Written before the first call of session(), so the session starts with this language.
    IniFile(ProgramIniFile()).WriteBool("Lang", "RTL", true);
    demo().exec("UPDATE Settings SET Setting_value = '4.0.80' WHERE Setting_id = 1");
    clickLogin();
    clickOk();
    ASSERT_FALSE(session().messages().empty());
    EXPECT_EQ(session().messages().back(), "تم التحديث 4.0.171");
}

// A server of an older build than the one that upgraded the database neither logs in to it nor walks
// its version back.
TEST_F(UpgradeLoginTest, ADatabaseOfANewerBuildIsRefusedAndLeftAsItIs) {
    // One step above the 4.0.171 that the upgrade reaches in the other tests.
    demo().exec("UPDATE Settings SET Setting_value = '4.0.172' WHERE Setting_id = 1");
    clickLogin();
    clickOk();
    ASSERT_FALSE(session().messages().empty());
    EXPECT_EQ(session().messages().back(), "Program version older than database version, can't continue.");
    EXPECT_FALSE(session().session().module<TUniMainModule>().LoggedIn);
    EXPECT_EQ(version(), "4.0.172");
    // This table is missing from the sample and appears with a normal login, as the next test
    // shows, so its absence means that those steps were not run.
    EXPECT_FALSE(demo().tableExists("Municipality_Loger")) << "not even the steps of every login ran";
    // Refused at every try, not only at the first login of the process.
    clickOk();
    EXPECT_EQ(session().messages().back(), "Program version older than database version, can't continue.");
    EXPECT_FALSE(session().session().module<TUniMainModule>().LoggedIn);
}

TEST_F(UpgradeLoginTest, ACurrentDatabaseLogsInWithTheStepsOfEveryLogin) {
    // Both are conditions for the rest: a sample of another version, or one that already had the
    // table, would make the checks below prove nothing.
    ASSERT_EQ(version(), "4.0.171");
    ASSERT_FALSE(demo().tableExists("Municipality_Loger"));
    clickLogin();
    EXPECT_TRUE(loginDialogShown());
    EXPECT_FALSE(demo().tableExists("Municipality_Loger")) << "nothing is opened before the Ok";
    clickOk();
    ASSERT_FALSE(loginDialogShown());
    EXPECT_TRUE(session().messages().empty());
    EXPECT_TRUE(demo().tableExists("Municipality_Loger"));
    EXPECT_TRUE(demo().fieldExists("Customers", "VAT_NO"));
    EXPECT_EQ(upgradeForm(), nullptr) << "the form was taken away in the same event";

    // The main menu's command runs the same upgrade.
    demo().exec("UPDATE Settings SET Setting_value = '4.0.168' WHERE Setting_id = 1");
    session().click(page().get<web::MenuItem>("Upgrade1"));
    EXPECT_EQ(version(), "4.0.171");
    // The login itself sent no message, so this one is the menu command's.
    ASSERT_EQ(session().messages().size(), 1u);
    EXPECT_EQ(session().messages().back(), "Upgrade Completed 4.0.171");
}

}  // namespace
