/*
 * Checks a session's main module: how it resolves folders, which ini settings it takes up at the
 * start, and how language, clock format and login state change its answers. The fixture moves the
 * program's start folder to a temporary one, so a test that needs ini values writes the files
 * before it creates its web::TestSession. Calls that depend on a current session go through
 * ts.run, while fields are read and set directly on the module.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/grid.h"
#include "platform/web/testing.h"
#include "platform/web/user_error.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "session/session_text.h"
#include "support/test_db.h"

namespace {

web::ModuleFactory moduleFactory() {
    return [](web::WebSession& s) { return std::make_unique<TUniMainModule>(s); };
}

class MainModuleTest : public ::testing::Test {
protected:
    MainModuleTest() {
        // Saved before the start folder changes; taken later, it could no longer give the
        // destructor the paths from before the test.
        previous_ = GetProgramPaths();
        SetServerStartFolder(dir.str());
        std::filesystem::create_directories(dir.path() / "files");
    }
    ~MainModuleTest() override {
        // The old paths go back first, because the start folder is then set from StartFolder().
        // Both happen in the destructor body, while dir still exists.
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }
    testsupport::TempDir dir;
    ProgramPaths previous_;
};

}  // namespace

// Each result ends in a single slash, and an absolute path replaces the base. "../../x/" climbs
// out of hotel and then srv, which leaves "/x/".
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
        // The inner block ends this session before the ini files are written, so it shows the
        // defaults and the second session the stored values.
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
    // The ini file lies in files/, yet its "../shared" counts from the start folder: the result is
    // a sibling of the temporary folder, not a folder inside it.
    EXPECT_EQ(m.FilesPath, dir.path().parent_path().string() + "/shared/");
    EXPECT_TRUE(m.IsRTL);
    EXPECT_TRUE(ts.session().arabic());
    EXPECT_EQ(m.GetLangText("Yes", "نعم"), "نعم");
}

// Every grid writes a date and a time as the session's labels do: by its language and the hotel's
// TimeAM_PM, one form of each (grids wrote "2026/12/13" beside labels' "13-12-2026").
TEST_F(MainModuleTest, GridsWriteDatesAndTimesInTheSessionsOneForm) {
    web::TestSession ts(moduleFactory());
    auto& m = ts.session().module<TUniMainModule>();
    const struct {
        bool arabic, amPm;
        const char *date, *time;
    } cases[] = {
        {false, false, "13-12-2026", "22:08"},
        {true, false, "2026-12-13", "22:08"},
        {false, true, "13-12-2026", "10:08p"},
        {true, true, "2026-12-13", "10:08م"},
    };
    for (const auto& c : cases) {
        // Changed after the session has started, so the formatters must follow the current values
        // and not those read at the start.
        m.IsRTL = c.arabic;
        m.SetupData.TimeAM_PM = c.amPm;
        std::string date, time, label;
        ts.run([&] {
            // Dates are yyyymmdd integers and times hhmm: 2208 is 22:08, or 10:08 after taking off
            // 12 hours. The grid formatters get no module argument, so they run inside the
            // session.
            date = web::fmt::date()(db::Variant(20261213));
            time = web::fmt::time()(db::Variant(2208));
            label = DateIntToDashText(m, 20261213);
        });
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(date, label);
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(time, TimeIntToSessionText(m, 2208));
    }
}

TEST_F(MainModuleTest, LanguageSwitchIsStoredAndRestarts) {
    web::TestSession ts(moduleFactory());
    auto& m = ts.session().module<TUniMainModule>();
    ts.run([&] { m.SetSessionLanguage(true); });
    // Read through a new IniFile with false as the default, so true can only come from the file.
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
        // An empty Arabic text is returned as it is, without falling back to the English one.
        EXPECT_EQ(PickLangText("Yes", ""), "");
        // Ends the handler by leaving it, so the next line must not run; ts.run absorbs this and
        // the test goes on.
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
