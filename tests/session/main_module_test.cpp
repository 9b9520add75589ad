#include <gtest/gtest.h>

#include <fstream>

#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "platform/web/user_error.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "support/test_db.h"

namespace {

web::ModuleFactory moduleFactory() {
    return [](web::WebSession& s) { return std::make_unique<TUniMainModule>(s); };
}

class MainModuleTest : public ::testing::Test {
protected:
    MainModuleTest() {
        previous_ = GetProgramPaths();
        SetServerStartFolder(dir.str());
        std::filesystem::create_directories(dir.path() / "files");
    }
    ~MainModuleTest() override {
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }
    testsupport::TempDir dir;
    ProgramPaths previous_;
};

}  // namespace

TEST(MainModuleJoinFolder, ResolvesAgainstTheStartFolder) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", "/srv/hotel/"},
        {"files", "/srv/hotel/files/"},
        {"data", "/srv/hotel/data/"},
        {"./data", "/srv/hotel/data/"},
        {"../shared", "/srv/shared/"},
        {"../../x/", "/x/"},
        {"/var/hoteldata", "/var/hoteldata/"},
    };
    for (auto& c : cases) EXPECT_EQ(TUniMainModule::JoinFolder("/srv/hotel/", c.path), c.expected) << c.path;
}

TEST_F(MainModuleTest, CreateHandlerReadsFilesFolderAndLanguage) {
    {
        web::TestSession ts(moduleFactory());
        auto& m = ts.session().module<TUniMainModule>();
        EXPECT_EQ(m.FilesPath, dir.str() + "/files/");
        EXPECT_EQ(m.StartFolder, dir.str() + "/");
        EXPECT_FALSE(m.IsRTL);
        EXPECT_EQ(m.CurrentHotelID, 0);
        EXPECT_FALSE(m.Conn.Connected());
        ts.run([&] { EXPECT_EQ(&UniMainModule(), &m); });
    }
    IniFile(dir.str() + "/files/DatabasePath.ini").WriteString("path", "current", "../shared");
    IniFile(dir.str() + "/VireltanWeb.ini").WriteBool("Lang", "RTL", true);
    web::TestSession ts(moduleFactory());
    auto& m = ts.session().module<TUniMainModule>();
    EXPECT_EQ(m.FilesPath, dir.path().parent_path().string() + "/shared/");
    EXPECT_TRUE(m.IsRTL);
    EXPECT_TRUE(ts.session().arabic());
    EXPECT_EQ(m.GetLangText("Yes", "نعم"), "نعم");
}

TEST_F(MainModuleTest, LanguageSwitchIsStoredAndRestarts) {
    web::TestSession ts(moduleFactory());
    auto& m = ts.session().module<TUniMainModule>();
    ts.run([&] { m.SetSessionLanguage(true); });
    EXPECT_TRUE(IniFile(dir.str() + "/VireltanWeb.ini").ReadBool("Lang", "RTL", false));
    EXPECT_TRUE(ts.session().restartRequested());
}

TEST_F(MainModuleTest, PermissionsRefuseBeforeLogin) {
    web::TestSession ts(moduleFactory());
    auto& m = ts.session().module<TUniMainModule>();
    EXPECT_FALSE(m.CheckPermission("Rent_Edit", "Open"));
    m.LoggedIn = true;
    EXPECT_TRUE(m.CheckPermission("Rent_Edit", "Open"));
}

TEST_F(MainModuleTest, BoxesEndHandlersAndTranslate) {
    IniFile(dir.str() + "/VireltanWeb.ini").WriteBool("Lang", "RTL", true);
    web::TestSession ts(moduleFactory());
    bool after = false;
    ts.run([&] {
        EXPECT_EQ(PickLangText("Yes", ""), "");
        TranslateMsgAbort("You do not have permission to do this task");
        after = true;
    });
    EXPECT_FALSE(after);
    ts.run([&] { TranslateMsgAbort("Something else"); });
    auto msgs = ts.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], "ليس لديك الصلاحية لعمل هذه الوظيفة");
    EXPECT_EQ(msgs[1], "Something else");
}
