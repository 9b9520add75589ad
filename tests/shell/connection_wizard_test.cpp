/*
 * Plays the user of the connection wizard through simulated browser sessions, then checks the
 * texts shown, the data sources written to Database.ini, the daily log and the databases left on
 * disk or on the PostgreSQL server. The base fixture builds a temporary program folder with its
 * own maintenance code; its helpers walk the road from the main page over the wizard to the first
 * hotel and the login. A derived fixture repeats that road for each engine. Order matters: page 1
 * must accept the code before a later page can be used, and a waiting question must be answered
 * before the next step. Sessions within a test share the ini files and the login throttle, so
 * wrong codes typed in one can hold another.
 */
#include "shell/connection_wizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../database/connection_test_support.h"
#include "database/connection_settings.h"
#include "database/database_admin.h"
#include "database/hotel_seed.h"
#include "database/password_hash.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/hotels_form.h"
#include "shell/login.h"
#include "shell/main_form.h"
#include "shell/question_forms.h"
#include "shell/user_security.h"
#include "support/test_db.h"

namespace fs = std::filesystem;
using kzvtest::env;
using kzvtest::testServerName;

namespace {

// Typed on page 1 as the new administrator's password. It must be a text that no caption or field
// name contains, because expectNoSecretSent searches everything sent to the browser for it.
constexpr const char* kPassword = "s3cret-9";
// Compared as a whole with the box shown, so a change of wording in the program has to be made
// here too.
constexpr const char* kUnreachable =
    "The PostgreSQL server cannot be reached. Check the server name and port, and that the server is running.";
// The same answer as kUnreachable, expected when the ini file's RTL switch is on.
constexpr const char* kUnreachableArabic =
    "لا يمكن الوصول إلى خادم PostgreSQL. تأكد من اسم الخادم والمنفذ ومن أن الخادم يعمل.";

// The box that must be confirmed after a new database is made. It names the database, not the data
// source: where the data source is "Grand Hotel", this text still holds the name of the database
// on the server.
std::string adminStatement(const std::string& database) {
    return "The database " + database +
           " is ready. Its administrator is the user \"Admin\" with the password typed on the first page. Create "
           "its first hotel now: the hotel gets this administrator, who then logs in to it.";
}

// Redirects the program's process-wide paths to a temporary folder for the length of one test.
// Helpers that use ASSERT leave only themselves on failure; the calling test goes on, so a later
// failure may be just the consequence of an earlier one.
class ConnectionWizardTest : public ::testing::Test {
protected:
    // previous_ is filled in the initializer list, before the body redirects the paths, so the
    // destructor can put the old ones back.
    ConnectionWizardTest() : previous_(GetProgramPaths()) {
        fs::create_directories(dir.path() / "files");
        SetServerStartFolder(dir.str());
        SetSessionPaths(dir.str());
        // The throttle is shared by all sessions of the process; failures counted by an earlier
        // test would otherwise hold the first code typed here.
        LoginThrottle().Reset();
        // The shipped code opens nothing: an installation sets its own first.
        IniFile(ProgramIniFile()).WriteString("Defaults", "MaintenanceCode", EncodeLetterPairs("s1te-c0de-of-test"));
        // Read back through the program after the write above, so the tests type exactly what the
        // program decodes from the ini file.
        code_ = MaintenanceCode();
    }
    // Undoes the process-wide changes: the throttle, a hotel list opener a test may have
    // registered, and the paths. Members are destroyed after this body, so the paths no longer
    // lead into dir when dir goes.
    ~ConnectionWizardTest() override {
        LoginThrottle().Reset();
        SetHotelListOpener({});
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }

    // Ends in a slash, as data() does; callers append file names directly.
    std::string files() const { return dir.str() + "/files/"; }
    // The whole log of today as one text. A log file that does not exist gives an empty string, so
    // a check that a line is absent passes then as well; pair it with a check for a line that must
    // be there.
    std::string dailyLog() const {
        std::ifstream in(DailyLogFileName(files(), TodayDateInt()), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string data() const { return files() + "Data/"; }
    // Gives a new IniFile at each call, so a check does not lean on an object made before the
    // session wrote its settings.
    IniFile sources() const { return IniFile(files() + "Database.ini"); }

    // Each session gets a main module of its own, with its own connection and login state. Ini
    // files, log and throttle stay common to all sessions.
    std::unique_ptr<web::TestSession> newSession() { return std::make_unique<web::TestSession>(MainModuleFactory()); }
    static TUniMainModule& module(web::TestSession& ts) { return ts.session().module<TUniMainModule>(); }
    // A dialog can be missing or exist without being shown. Both count as not shown, and find
    // gives null where there is none.
    static bool loginShown(web::TestSession& ts) {
        auto* dlg = ts.session().find<TSecLogin>();
        return dlg && dlg->showing();
    }
    // A data source of that name on a server that answers nobody.
    void makeUnreachableDataSource(const std::string& name) const {
        IniFile ini = sources();
        // A data source has two parts: its entry in the "Data Sources" list and a section under
        // its own name with the settings.
        ini.WriteInteger("Data Sources", name, 0);
        ini.WriteString(name, "Description", "stale");
        ini.WriteInteger(name, "Engine", etSQLServer);
        // Server name and user are kept as letter pairs in the ini file; the server test decodes
        // them the same way when it reads them back.
        ini.WriteString(name, "ServerName", EncodeLetterPairs("127.0.0.1:1"));
        ini.WriteString(name, "SQLUsr", EncodeLetterPairs("nobody"));
    }
    // A data source of that name whose database file is gone: the login offers a new connection.
    void makeStaleDataSource(const std::string& name) const {
        IniFile ini = sources();
        ini.WriteInteger("Data Sources", name, 0);
        ini.WriteString(name, "Description", "stale");
        ini.WriteInteger(name, "Engine", etAccess);
        // The path is relative to the program folder, and nothing creates the folder gone/, so the
        // connection fails on a missing file and not on a wrong password.
        ini.WriteString(name, "DataPath", "files/Data/gone/");
    }
    // The hotel editor the road opened over the login dialog: the first hotel takes the database's
    // administrator, who then logs in to it.
    void makeFirstHotelAndLogIn(web::TestSession& ts, const std::string& password) {
        // The editor must be open already. Tests that come here call RegisterHotelList before they
        // press Finish or log in.
        THotelList& hotels = ts.form<THotelList>();
        EXPECT_TRUE(loginShown(ts)) << "the login dialog waits beneath";
        EXPECT_EQ(hotels.UserName.text(), "Admin");
        EXPECT_TRUE(hotels.UserName.prop("readOnly").get<bool>());
        EXPECT_FALSE(hotels.Password1.visible()) << "the administrator keeps his password";
        ts.type(hotels.xHotelName, "First").type(hotels.xHotelPass, "hp").click(hotels.btnSave);
        // After a successful save the editor may be gone or merely hidden, and either is accepted.
        // If it is still showing, the last message tells why the save was refused.
        const auto* open = ts.session().find<THotelList>();
        ASSERT_FALSE(open && open->showing()) << lastMessage(ts);
        TSecLogin& dlg = ts.form<TSecLogin>();
        // The database had no hotel before, so the one just saved is number 1.
        ts.type(dlg.xHotelNo, "1").type(dlg.XUserName, "Admin").type(dlg.XPassword, password).click(dlg.btnOk);
        EXPECT_TRUE(module(ts).LoggedIn) << lastMessage(ts);
    }
    // Presses the login button on a name without a data source: the wizard opens.
    TSelectNewConnectionForm& openWizard(web::TestSession& ts, const std::string& name) {
        // The returned form belongs to the session: the reference is valid only as long as that
        // session lives.
        auto& page = ts.form<TMainForm>();
        ts.type(page.xDatabaseName, name).click(page.btnLogin);
        return ts.form<TSelectNewConnectionForm>();
    }
    // Page 1 with the right code and the engine (0 server, 1 file), then Next.
    void pastPage1(web::TestSession& ts, TSelectNewConnectionForm& w, int engine) {
        ts.type(w.xAdninPassw, code_);
        choose(ts, w.rgEngine, engine);
        // Both boxes get the same text because page 1 refuses two that differ.
        ts.type(w.Password1, kPassword).type(w.Password2, kPassword).click(w.btnNext);
        ASSERT_EQ(w.Step, 2) << lastMessage(ts);
    }
    // Picks a radio item as the browser does: the value, then its change event.
    static void choose(web::TestSession& ts, web::RadioGroup& group, int index) {
        ts.type(group, index);
        // Callers look right afterwards at what a choice switches, for example gbMigration_A or
        // gbUserPassword becoming enabled.
        ts.fire(group, "change");
    }
    // Empty when nothing was shown. Many checks also print it on failure, since the last box
    // usually says why a step was refused.
    static std::string lastMessage(const web::TestSession& ts) {
        auto all = ts.messages();
        return all.empty() ? std::string() : all.back();
    }
    // The box shown before the question that now waits.
    static std::string messageBeforeLast(const web::TestSession& ts) {
        auto all = ts.messages();
        // A waiting question is the last entry itself. With two entries, a box and its question,
        // the index is 2 - 2 = 0, the box. The size test keeps the unsigned subtraction from
        // wrapping around with fewer than two.
        return all.size() < 2 ? std::string() : all[all.size() - 2];
    }
    static bool showing(web::TestSession& ts) {
        auto* w = ts.session().find<TSelectNewConnectionForm>();
        return w && w->showing();
    }
    // No secret typed into the wizard ever travels back to the browser.
    void expectNoSecretSent(const web::TestSession& ts) const {
        // Looks through everything sent since the session began, so it belongs at the end of a
        // test. Both secrets are plain letters, digits and hyphens, which JSON does not escape, so
        // a substring search of the dump finds them. An empty code_ would be found at position 0
        // and fail the check.
        for (const auto& op : ts.sent()) {
            const std::string text = op.dump();
            EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
            EXPECT_EQ(text.find(code_), std::string::npos) << text;
        }
    }
    // A company file database of the data folder with its data source.
    void makeFileDatabase(const std::string& name, const std::string& adminPassword) {
        TMMConnectionSettings s(files(), ProgramIniFile());
        // InitConn comes before the fields are filled, so the values set here are the ones in
        // force when the database is made.
        s.InitConn();
        s.DatabaseName = name;
        s.Description = name;
        s.EngineType = etAccess;
        s.DataPath = "files/Data/";
        s.AdminGroupName = "Administrators";
        s.AdminUserName = "Admin";
        s.AdminUserPass = adminPassword;
        // The database gets its administrator from the three fields above; the copy test later
        // proves that password against the users taken over from here.
        s.InitUSerData = true;
        TKZVAdoConnection maker("", TKZVSessionLinks{nullptr, files(), ProgramIniFile(), {}, {}});
        // First the file, then its data source: if the file cannot be made, no entry is left that
        // leads to nothing.
        ASSERT_TRUE(maker.CreateNewAccessDatabase(s));
        ASSERT_TRUE(s.SaveDBSettings());
    }

    // Declared first, hence destroyed last, after the paths saved in previous_ are back in force.
    testsupport::TempDir dir;
    ProgramPaths previous_;
    std::string code_;
};

}  // namespace

// A first installation from end to end. Refusals come first, on the same open form, and what was
// typed stays in the boxes, so each step corrects only the box that was refused.
TEST_F(ConnectionWizardTest, NewFileDatabaseThroughTheWizardAndALoginIntoIt) {
    auto ts = newSession();
    TSelectNewConnectionForm& w = openWizard(*ts, "Hotel2");
    EXPECT_EQ(w.caption(), "New Connection");
    EXPECT_TRUE(w.Page_1.visible());
    EXPECT_FALSE(w.btnPrev.enabled());
    EXPECT_FALSE(w.btnFinish.visible());
    EXPECT_EQ(w.Password1.text(), "");
    EXPECT_EQ(w.xAdninPassw.text(), "");

    // A Finish the browser should not offer yet does nothing.
    ts->click(w.btnFinish);
    // The button is hidden on page 1, yet its click can still arrive from a browser. The wizard
    // has to ignore it, and the missing Database.ini shows that no data source was written.
    EXPECT_TRUE(showing(*ts));
    EXPECT_FALSE(fs::exists(files() + "Database.ini"));

    // Page 1: the code first, then two equal passwords.
    ts->click(w.btnNext);
    // An empty code gets the same answer as a wrong one.
    EXPECT_EQ(lastMessage(*ts), "Invalid Password");
    ts->type(w.xAdninPassw, "guess").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Invalid Password");
    EXPECT_EQ(w.Step, 1);
    ts->type(w.xAdninPassw, code_);
    choose(*ts, w.rgEngine, 1);
    ts->type(w.Password1, kPassword).type(w.Password2, "other").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "The two passwords differ.");
    ts->type(w.Password2, kPassword).click(w.btnNext);
    // Step counts the user's steps, not the page numbers. A file database shows Page_4 as step 2
    // and can finish there; a server shows Page_2 as step 2 for its login and Page_3 as step 3.
    ASSERT_EQ(w.Step, 2);
    EXPECT_TRUE(w.Page_4.visible());
    EXPECT_FALSE(w.Page_1.visible());
    EXPECT_TRUE(w.btnFinish.visible());
    EXPECT_FALSE(w.btnNext.visible());
    EXPECT_EQ(w.xNewDBName_A.text(), "Hotel2") << "the name typed on the main page";

    // Page 4: the checks of a new file database.
    ts->type(w.XDBDesc_A, " ").click(w.btnFinish);
    // A description made of blanks counts as empty.
    EXPECT_EQ(lastMessage(*ts), "Please Fill The Database Description.");
    ts->type(w.XDBDesc_A, "Second hotel").type(w.xNewDBName_A, "../Hotel2");
    EXPECT_EQ(w.xNewDBName_A.text(), "Hotel2") << "the name box refuses a path";
    ts->type(w.xNewDBName_A, "").click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Please Fill The Database Name.");
    // The folder must exist before the stream can create a file in it. The content "x" is no
    // database at all: the mere presence of the file has to be enough for the refusal.
    fs::create_directories(data());
    std::ofstream(data() + "Taken.db") << "x";
    ts->type(w.xNewDBName_A, "Taken").click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "File Already Exists.");
    EXPECT_TRUE(showing(*ts));

    // Must come before Finish, because the road leads on from the confirmed box straight into the
    // hotel editor.
    RegisterHotelList();
    ts->type(w.xNewDBName_A, "Hotel2").click(w.btnFinish);
    // openDialog gives an object while a box waits for its answer and null when none does.
    ASSERT_TRUE(ts->openDialog().is_object()) << lastMessage(*ts);
    EXPECT_EQ(ts->openDialog()["text"], adminStatement("Hotel2"));
    EXPECT_TRUE(showing(*ts)) << "read before anything covers it";
    ts->answer(web::mrOk);
    EXPECT_FALSE(showing(*ts)) << lastMessage(*ts);
    ASSERT_TRUE(fs::exists(data() + "Hotel2.db"));
    // The ini file stores 1 for a file database and 2 for a server, unlike the radio group of page
    // 1, where the file is index 1 and the server index 0.
    EXPECT_EQ(sources().ReadInteger("Hotel2", "Engine", 0), 1);
    EXPECT_EQ(sources().ReadString("Hotel2", "DataPath", ""), "files/Data/");
    EXPECT_EQ(sources().ReadString("Hotel2", "Description", ""), "Second hotel");
    {
        // Reads through a second connection that closes with this block, before the session works
        // on in the same file.
        auto conn = TKZVAdoConnection::GetAccessADOConnection(data() + "Hotel2.db");
        const std::string stored =
            conn->Connection()->scalar("SELECT User_pass FROM secUsers WHERE User_id = 2").toString();
        // Two checks are needed: the stored value has the form of a hash, and it is the hash of
        // the password typed on page 1.
        EXPECT_TRUE(IsPasswordHash(stored));
        EXPECT_TRUE(VerifyUserPassword(stored, kPassword).ok);
    }
    // The road goes on to the new database: its first hotel, then the stated administrator's login.
    EXPECT_TRUE(module(*ts).Conn.Connected());
    makeFirstHotelAndLogIn(*ts, kPassword);
    EXPECT_EQ(ts->form<TMainForm>().xLogedin.caption(), "User logged in :Admin");
    expectNoSecretSent(*ts);
}

// Two sessions in turn: the first copies Old to Copy and the second drops Copy, so the second half
// depends on the first having succeeded.
TEST_F(ConnectionWizardTest, CopyNeedsTheSourcesAdministratorAndDropAsksFirst) {
    makeFileDatabase("Old", "old-pw");
    auto ts = newSession();
    // No data source is called "Nothing", so the login button opens the wizard. A pointer is used
    // because the second session needs another form.
    TSelectNewConnectionForm* w = &openWizard(*ts, "Nothing");
    pastPage1(*ts, *w, 1);

    ts->type(w->XDBDesc_A, "Copy of Old");
    choose(*ts, w->rgDBChoice_A, TSelectNewConnectionForm::ckMigrate);
    // Only the boxes of the chosen way are enabled, so a new name and a source cannot both be
    // filled in.
    EXPECT_TRUE(w->gbMigration_A.enabled());
    EXPECT_FALSE(w->gbNewDB_A.enabled());
    ASSERT_EQ(w->MigrationDBAccessName2.items(), std::vector<std::string>{"Old (file)"});
    // No source is picked yet; the refusal must come before any file called Copy is made.
    ts->type(w->xNewDBName_A_2, "Copy").click(w->btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Please Fill The Access Database Name.");
    // Index 0 is Old, the only entry in the list.
    ts->type(w->MigrationDBAccessName2, 0).type(w->MAccessAdminUserName2, "Admin");
    ts->type(w->MigrationAccessAdminPassword2, "wrong").click(w->btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Invalid Admin Password.");
    ts->type(w->MigrationAccessAdminPassword2, "old-pw").click(w->btnFinish);
    ASSERT_TRUE(ts->openDialog().is_object()) << lastMessage(*ts);
    EXPECT_EQ(ts->openDialog()["text"], "Migration process completed");
    ts->answer(web::mrOk);
    EXPECT_FALSE(showing(*ts));
    ASSERT_TRUE(fs::exists(data() + "Copy.db"));
    EXPECT_EQ(sources().ReadString("Copy", "Description", ""), "Copy of Old");
    {
        auto copy = TKZVAdoConnection::GetAccessADOConnection(data() + "Copy.db");
        // The copy keeps the users of its source: "old-pw" is valid in it, although page 1 was
        // given kPassword.
        EXPECT_TRUE(CheckAppAdminPassword(*copy->Connection(), "Admin", "old-pw")) << "the users came along";
    }
    // The road goes on to the copy, not to the name typed first.
    EXPECT_TRUE(module(*ts).Conn.Connected());
    EXPECT_EQ(module(*ts).CurrentDBName, "Copy");
    // The login dialog is next here, not the hotel editor as after a new database.
    EXPECT_TRUE(loginShown(*ts));

    // Dropping: a question first, then the code once more; No, a cancelled or a wrong code keep
    // the file; Yes with the code removes it and its data source, and the log names the address.
    ts = newSession();
    // Set before the first code is typed, because the log lines checked at the end must carry this
    // address.
    ts->session().setClientAddress("10.0.0.5");
    // The old pointer led into the session just replaced, so it has to be taken anew before any
    // use.
    w = &openWizard(*ts, "Nothing");
    pastPage1(*ts, *w, 1);
    choose(*ts, w->rgDBChoice_A, TSelectNewConnectionForm::ckDrop);
    // The list is sorted by name, which makes index 0 the copy in all the drops below.
    ASSERT_EQ(w->DropAccessDBName.items(), (std::vector<std::string>{"Copy", "Old"}));
    ts->type(w->DropAccessDBName, 0).click(w->btnFinish);
    ASSERT_TRUE(ts->openDialog().is_object());
    EXPECT_EQ(ts->openDialog()["text"], "Drop the database Copy ? All its data will be lost.");
    ts->answer(web::mrNo);
    // A No ends the matter at once; the code is not even asked for.
    EXPECT_EQ(ts->session().find<TUniFormAskFor>(), nullptr);
    // The empty text stands for closing the code box without an entry, "guess" for a wrong entry.
    // The question has to be answered with Yes each time to get that far.
    for (const char* typed : {"", "guess"}) {
        SCOPED_TRACE(*typed ? typed : "(cancelled)");
        ts->type(w->DropAccessDBName, 0).click(w->btnFinish);
        ts->answer(web::mrYes);
        TUniFormAskFor& ask = ts->form<TUniFormAskFor>();
        EXPECT_TRUE(ask.F1.prop("password").get<bool>());
        if (*typed) {
            ts->type(ask.F1, typed).click(ask.btnOk);
            EXPECT_EQ(lastMessage(*ts), "Invalid Password");
        } else {
            ts->closeForm(ask);
        }
        EXPECT_TRUE(fs::exists(data() + "Copy.db"));
    }
    // A database another session works in stays, whoever asks.
    {
        // This connection plays the other session and must stay open until the end of the block.
        // Yes and the right code are both given, so only the open connection can be the reason for
        // the refusal. Once it closes, the same steps succeed.
        auto clerk = TKZVAdoConnection::GetAccessADOConnection(data() + "Copy.db");
        ASSERT_TRUE(clerk);
        ts->type(w->DropAccessDBName, 0).click(w->btnFinish);
        ts->answer(web::mrYes);
        ts->type(ts->form<TUniFormAskFor>().F1, code_).click(ts->form<TUniFormAskFor>().btnOk);
        EXPECT_EQ(lastMessage(*ts), "The database is open in another session; it was not dropped.");
        EXPECT_TRUE(fs::exists(data() + "Copy.db"));
        EXPECT_TRUE(sources().SectionExists("Copy"));
    }
    ts->type(w->DropAccessDBName, 0).click(w->btnFinish);
    ts->answer(web::mrYes);
    TUniFormAskFor& ask = ts->form<TUniFormAskFor>();
    ts->type(ask.F1, code_).click(ask.btnOk);
    EXPECT_EQ(lastMessage(*ts), "Database dropped.");
    // Read only after the drop, so that one text holds both the wrong code typed in the loop and
    // the drop itself.
    const std::string log = dailyLog();
    EXPECT_NE(log.find("Maintenance code: a wrong code was typed, from 10.0.0.5"), std::string::npos);
    EXPECT_NE(log.find("Connection wizard: dropping the file database Copy, from 10.0.0.5"), std::string::npos);
    EXPECT_FALSE(fs::exists(data() + "Copy.db"));
    EXPECT_FALSE(sources().SectionExists("Copy"));
    EXPECT_TRUE(showing(*ts)) << "a drop saves nothing; the wizard stays open";
    // The list is filled again after the drop, so the entry just removed cannot be picked a second
    // time.
    EXPECT_EQ(w->DropAccessDBName.items(), std::vector<std::string>{"Old"});
    ts->click(w->btnCancel);
    EXPECT_FALSE(showing(*ts));
    expectNoSecretSent(*ts);
}

// The program's default password would open a new database to anyone who knows it.
TEST_F(ConnectionWizardTest, ANewDatabaseNeedsATypedAdministratorPassword) {
    auto ts = newSession();
    auto& w = openWizard(*ts, "Hotel3");
    ts->type(w.xAdninPassw, code_);
    choose(*ts, w.rgEngine, 1);
    // Both password boxes are left empty. They are equal, so page 1 lets them through; the refusal
    // comes at Finish, when a new database is asked for.
    ts->click(w.btnNext);
    ASSERT_EQ(w.Step, 2) << lastMessage(*ts);
    ts->type(w.XDBDesc_A, "Third hotel").click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Type a password for the new database's administrator on the first page.");
    // The refusal comes before anything is made: neither a file nor a data source is left behind.
    EXPECT_FALSE(fs::exists(data() + "Hotel3.db"));
    EXPECT_FALSE(sources().SectionExists("Hotel3"));
    EXPECT_TRUE(showing(*ts));
}

TEST_F(ConnectionWizardTest, TheShippedCodeOpensNothingAndSaysHowToSetOne) {
    // Overwrites the code that the fixture has just set, so the ini file holds the shipped value
    // again.
    IniFile(ProgramIniFile())
        .WriteString("Defaults", "MaintenanceCode", EncodeLetterPairs(std::string(kFirstMaintenanceCode)));
    auto ts = newSession();
    auto& w = openWizard(*ts, "Nothing");
    ts->type(w.xAdninPassw, std::string(kFirstMaintenanceCode));
    choose(*ts, w.rgEngine, 1);
    ts->type(w.Password1, kPassword).type(w.Password2, kPassword).click(w.btnNext);
    // The code typed equals the one stored and still does not open page 2.
    EXPECT_EQ(w.Step, 1);
    EXPECT_NE(lastMessage(*ts).find("--set-maintenance-code"), std::string::npos) << lastMessage(*ts);
    EXPECT_NE(dailyLog().find("Maintenance code: refused, the code still holds its shipped value"), std::string::npos);
    // Nothing was counted against the address: the code of the site, once set, opens at once.
    IniFile(ProgramIniFile()).WriteString("Defaults", "MaintenanceCode", EncodeLetterPairs(code_));
    // Only the code is typed again; engine and passwords are still in the form from the refused
    // try.
    ts->type(w.xAdninPassw, code_).click(w.btnNext);
    EXPECT_EQ(w.Step, 2) << lastMessage(*ts);
}

TEST_F(ConnectionWizardTest, WrongCodesAreHeldPerAddressAndForTheWholeServer) {
    auto ts = newSession();
    ts->session().setClientAddress("10.0.0.9");
    TSelectNewConnectionForm& w = openWizard(*ts, "Nothing");
    // The first kFreeFailures wrong codes get the plain refusal. The hold starts with the try
    // after them.
    for (int i = 0; i < TLoginThrottle::kFreeFailures; ++i) {
        ts->type(w.xAdninPassw, "guess").click(w.btnNext);
        EXPECT_EQ(lastMessage(*ts), "Invalid Password");
    }
    // Even the right code is refused during a hold, so the answer gives away nothing about what
    // was typed.
    ts->type(w.xAdninPassw, code_).click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Too many failed tries. Please wait 1 seconds and try again.");
    EXPECT_EQ(w.Step, 1);

    // A new session from that address gets no fresh tries; another address is not held by these.
    auto again = newSession();
    again->session().setClientAddress("10.0.0.9");
    TSelectNewConnectionForm& w2 = openWizard(*again, "Nothing");
    again->type(w2.xAdninPassw, code_).click(w2.btnNext);
    // The wait still reads 1 second after the held try above: a try refused by the hold did not
    // lengthen it.
    EXPECT_EQ(lastMessage(*again), "Too many failed tries. Please wait 1 seconds and try again.");
    auto other = newSession();
    other->session().setClientAddress("10.0.0.10");
    pastPage1(*other, openWizard(*other, "Nothing"), 1);

    // Guesses spread over many addresses add up for the whole server.
    LoginThrottle().Reset();
    // Each guess comes from an address of its own. The address used afterwards has no failure to
    // its name, so only the count for the whole server can hold it.
    for (int i = 0; i < kCodeFreeFailuresAll; ++i) {
        other->session().setClientAddress("10.1.0." + std::to_string(i));
        // The check runs inside the session, because the address of the typed code is that of the
        // session.
        other->run([] { EXPECT_FALSE(IsMaintenanceCode("guess")); });
    }
    other->session().setClientAddress("10.2.0.1");
    other->run([&] {
        // The right code from a fresh address: Ok is false and Wait tells how many seconds remain.
        const TCodeCheck check = CheckMaintenanceCode(code_);
        EXPECT_FALSE(check.Ok);
        EXPECT_EQ(check.Wait.count(), 1);
    });

    // Strangers do not keep the administrator out: logged in, he gets through the server-wide hold.
    other->session().setClientAddress("10.2.0.2");
    other->run([&] {
        // The login state is set by hand instead of going through the dialog. Both fields are put
        // back before the last check, which shows that the hold was still in force and that the
        // login state alone made the difference.
        TUniMainModule& m = UniMainModule();
        m.LoggedIn = true;
        m.UserInfo.User_id = -1;
        EXPECT_TRUE(CheckMaintenanceCode(code_).Ok);
        m.LoggedIn = false;
        m.UserInfo.User_id = 0;
        EXPECT_EQ(CheckMaintenanceCode(code_).Wait.count(), 1) << "the hold stays for visitors";
    });
    // Nor does a code set anew on the server: the hold starts afresh with it.
    IniFile(ProgramIniFile()).WriteString("Defaults", "MaintenanceCode", EncodeLetterPairs("n3w-s1te-c0de"));
    other->session().setClientAddress("10.2.0.3");
    other->run([&] { EXPECT_TRUE(CheckMaintenanceCode("n3w-s1te-c0de").Ok); });
}

// Strangers' boxes sent empty and the installer's own right codes do not hold the wizard; once it is
// held, a one-time code printed on the server lets the installer in.
TEST_F(ConnectionWizardTest, TheInstallerGetsPastStrangersHold) {
    auto ts = newSession();
    int stranger = 0;
    auto from = [&](const std::string& typed) {
        ts->session().setClientAddress("10.3.0." + std::to_string(++stranger));
        TCodeCheck check;
        // The result leaves through the captured variable, since the function given to run returns
        // nothing.
        ts->run([&] { check = CheckMaintenanceCode(typed); });
        return check;
    };
    // Twice the number of free failures: if empty entries counted, the right codes below would
    // already be refused.
    for (int i = 0; i < 2 * kCodeFreeFailuresAll; ++i) EXPECT_FALSE(from("").Ok);
    // Brings the count to one short of the limit. A right code follows each wrong one, and if
    // right codes counted as tries the hold would come about halfway through.
    for (int i = 0; i < kCodeFreeFailuresAll - 1; ++i) {
        EXPECT_FALSE(from("guess").Ok);
        EXPECT_TRUE(from(code_).Ok) << "try " << i;
    }
    // The wrong code that fills the count, so the right one after it is held. This also shows that
    // the right codes in between did not set the count back. Only the second result is examined.
    TCodeCheck held = from("guess");
    held = from(code_);
    EXPECT_FALSE(held.Ok);
    EXPECT_GT(held.Wait.count(), 0) << "strangers' wrong codes alone hold it";

    const std::string once = IssueOneTimeMaintenanceCode(ProgramIniFile());
    std::ifstream ini(ProgramIniFile());
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string kept((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept.find(once), std::string::npos) << "only its hash is kept";
    // A wrong entry does not use up the one-time code: the next line still gets in with it.
    EXPECT_FALSE(from(once + "x").Ok);
    EXPECT_TRUE(from(once).Ok) << "the one-time code passes the hold";
    EXPECT_FALSE(from(once).Ok) << "once";
    // Issued and replaced before use. The code from the first call is refused although nobody has
    // typed it yet.
    const std::string late = IssueOneTimeMaintenanceCode(ProgramIniFile());
    IssueOneTimeMaintenanceCode(ProgramIniFile());
    EXPECT_FALSE(from(late).Ok) << "a new code replaces the one before";
}

TEST_F(ConnectionWizardTest, UploadedDatabaseIsKeptUnderAServerNameAndAccessFilesAreRefused) {
    makeFileDatabase("Source", "pw");
    testsupport::TempDir incoming;
    // Plays the browser's upload: copies a file into the incoming folder, hands it to the wizard
    // under the name the user's computer gave it, and returns the texts of the boxes shown. An
    // empty list means that the upload was accepted.
    auto upload = [&](web::TestSession& ts, TSelectNewConnectionForm& w, const std::string& original,
                      const fs::path& from) {
        // On disk the copy keeps only the extension of the original name. The full name travels
        // separately, so a name with folders in it can be tested without touching such folders.
        const fs::path path = incoming.path() / ("upload" + fs::path(original).extension().string());
        // Uploads with the same extension share one path, hence the overwriting.
        fs::copy_file(from, path, fs::copy_options::overwrite_existing);
        web::UploadedFile f{path, original, fs::file_size(path)};
        std::vector<std::string> texts;
        const web::Json answer = ts.session().upload(w.id(), w.OD.id(), f, std::chrono::seconds(10));
        for (const auto& op : answer["ops"])
            if (op.value("op", std::string()) == "message") texts.push_back(op.value("text", std::string()));
        return texts;
    };

    auto ts = newSession();
    TSelectNewConnectionForm& w = openWizard(*ts, "Nothing");
    pastPage1(*ts, w, 1);
    ts->type(w.XDBDesc_A, "Uploaded");
    choose(*ts, w.rgDBChoice_A, TSelectNewConnectionForm::ckExisting);

    std::ofstream(incoming.path() / "old.mdb") << "Standard Jet DB";
    EXPECT_EQ(upload(*ts, w, "hotel.MDB", incoming.path() / "old.mdb"),
              std::vector<std::string>{"Access database files (.mdb) cannot be read by this version. Please upload "
                                       "an SQLite company database (.db)."});
    // A sound SQLite file without the tables of this program, so it is refused for its content and
    // not for its format.
    db::openSqlite((incoming.path() / "foreign.db").string())->exec("CREATE TABLE t (x INTEGER)");
    EXPECT_EQ(upload(*ts, w, "foreign.db", incoming.path() / "foreign.db"),
              std::vector<std::string>{"Database doesn't belong to this program."});
    // Refused uploads leave nothing behind. The folder may be missing or empty; both are right.
    EXPECT_FALSE(fs::exists(dir.path() / "files/Temp") && !fs::is_empty(dir.path() / "files/Temp"));

    EXPECT_EQ(upload(*ts, w, "spare.db", data() + "Source.db"), std::vector<std::string>{});
    // The folders and the blank in the sent name have no effect on where the file goes; the list
    // shows a name made by the server.
    EXPECT_EQ(upload(*ts, w, "../../etc/My Hotel.db", data() + "Source.db"), std::vector<std::string>{});
    const std::vector<std::string> items = w.ExistedAccessDBName.items();
    // Source from the data folder and the two accepted uploads. Searching backwards from position
    // 0 tests whether the entry starts with that text.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "Source");
    EXPECT_EQ(items[2].rfind("Temp/Org____", 0), 0u) << items[2];
    // The newest upload is selected by itself, so Finish can follow without a further choice.
    EXPECT_EQ(w.ExistedAccessDBName.itemIndex(), 2);

    ts->click(w.btnFinish);
    EXPECT_FALSE(showing(*ts)) << lastMessage(*ts);
    // One more empty request, so that work the session leaves until after Finish is done before
    // the folder is examined.
    ts->run([] {});
    // Cuts the five characters of "Temp/": an entry Temp/Org____x belongs to the data source
    // Org____x.
    const std::string name = items[2].substr(5);
    EXPECT_TRUE(fs::exists(dir.path() / "files/Temp" / (name + ".db")));
    EXPECT_FALSE(fs::exists(dir.path() / "files/Temp" / (items[1].substr(5) + ".db"))) << "the copy not chosen goes";
    EXPECT_EQ(sources().ReadString(name, "DataPath", ""), "files/Temp/");
    EXPECT_EQ(sources().ReadInteger(name, "Engine", 0), 1);
}

TEST_F(ConnectionWizardTest, ServerRoadChecksTheLoginAndCreatesTheDatabase) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
    const std::string name = kzvtest::uniqueDatabaseName();
    // Declared before the session and therefore destroyed after it. PostgreSQL does not drop a
    // database while a connection to it is open, so the session has to end first.
    kzvtest::DropDatabaseAtEnd dropAtEnd(name);
    auto ts = newSession();
    TSelectNewConnectionForm& w = openWizard(*ts, name);
    pastPage1(*ts, w, 0);
    EXPECT_TRUE(w.Page_2.visible());
    EXPECT_FALSE(w.gbUserPassword.enabled()) << "the operating system's login comes first";

    ts->type(w.CbSqlServersList, "").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Please Select PostgreSQL Server.");
    // Nothing listens on that port, so the answer must be about the server and not about a user
    // name.
    ts->type(w.CbSqlServersList, "127.0.0.1:1").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), kUnreachable) << "a stopped server or a wrong port is no matter of the login";
    ts->type(w.CbSqlServersList, testServerName());
    // Index 1 is the login by user name and password; only then can the two boxes be used.
    choose(*ts, w.rgAuth, 1);
    EXPECT_TRUE(w.gbUserPassword.enabled());
    ts->click(w.btnNext);
    // A missing name is refused with a text of its own, before the server has to judge the login.
    EXPECT_EQ(lastMessage(*ts), "Invalid user name.");
    ts->type(w.eUserName, "vw_nobody_at_all").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Invalid user name or password");
    EXPECT_EQ(w.Step, 2);
    ts->type(w.eUserName, env("PGUSER")).click(w.btnNext);
    ASSERT_EQ(w.Step, 3) << lastMessage(*ts);
    EXPECT_TRUE(w.Page_3.visible());
    // The name from the main page can name a database here, so it is proposed as it stands.
    EXPECT_EQ(w.xNewDBName.text(), name);

    choose(*ts, w.rgDBChoice, TSelectNewConnectionForm::ckExisting);
    ts->type(w.ExistingSQLDbName, "vw_not_there");
    ts->click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "The Specified Database doesn't Exist.");
    // The database postgres exists on the server but has no tables of this program, so the refusal
    // differs from the one for a missing name.
    ts->type(w.ExistingSQLDbName, "postgres").click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Database doesn't belong to this program.");
    // Writing the schema into an existing database overwrites it: the code is asked again first.
    ts->session().setClientAddress("10.0.0.6");
    ts->type(w.ExistingSQLDbName, "postgres").type(w.chCreatetables, true).click(w.btnFinish);
    // Closing the box without a code gives up the whole Finish. The tick for writing the tables is
    // then set once more for the second try.
    ts->closeForm(ts->form<TUniFormAskFor>());
    ts->type(w.chCreatetables, true).click(w.btnFinish);
    TUniFormAskFor& ask = ts->form<TUniFormAskFor>();
    ts->type(ask.F1, "guess").click(ask.btnOk);
    EXPECT_EQ(lastMessage(*ts), "Invalid Password");
    EXPECT_NE(dailyLog().find("writing the schema into the existing database postgres refused, the code was not "
                              "accepted, from 10.0.0.6"),
              std::string::npos);
    // The refusal logged above goes on with " refused" after the name, whereas the line of a write
    // that takes place goes on with ", from". That comma keeps the two searches apart.
    EXPECT_EQ(dailyLog().find("Connection wizard: writing the schema into the existing database postgres, from"),
              std::string::npos);

    choose(*ts, w.rgDBChoice, TSelectNewConnectionForm::ckNew);
    ts->type(w.xNewDBName, name).click(w.btnFinish);
    ASSERT_TRUE(ts->openDialog().is_object()) << lastMessage(*ts);
    EXPECT_EQ(ts->openDialog()["text"], adminStatement(name));
    ts->answer(web::mrOk);
    EXPECT_FALSE(showing(*ts)) << lastMessage(*ts);
    EXPECT_EQ(sources().ReadInteger(name, "Engine", 0), 2);
    EXPECT_EQ(DecodeLetterPairs(sources().ReadString(name, "ServerName", "")), testServerName());
    EXPECT_EQ(DecodeLetterPairs(sources().ReadString(name, "SQLUsr", "")), env("PGUSER"));
    // A separate connection proves that the database really exists on the server and that the
    // password of page 1 opens it.
    auto conn = TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", name, false);
    ASSERT_TRUE(conn);
    EXPECT_TRUE(CheckAppAdminPassword(*conn->Connection(), "Admin", kPassword));
}

TEST_F(ConnectionWizardTest, LoginDialogOpensOnlyOnAConnectedDatabase) {
    // The wizard cancelled: nothing to log in to.
    {
        auto ts = newSession();
        ts->click(openWizard(*ts, "Nothing").btnCancel);
        EXPECT_FALSE(showing(*ts));
        EXPECT_FALSE(loginShown(*ts));
        EXPECT_FALSE(module(*ts).Conn.Connected());
    }
    // A server that does not answer is told apart from a refused login, in the session's language,
    // and leaves the session as it was.
    makeUnreachableDataSource("Down");
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // Written before the session is made, so that the session has its language from the start.
        IniFile(ProgramIniFile()).WriteBool("Lang", "RTL", arabic);
        auto ts = newSession();
        auto& page = ts->form<TMainForm>();
        ts->type(page.xDatabaseName, "Down").click(page.btnLogin);
        // The server is asked nothing before the Ok.
        EXPECT_TRUE(ts->messages().empty());
        ASSERT_TRUE(loginShown(*ts));
        TSecLogin& dlg = ts->form<TSecLogin>();
        ts->type(dlg.XUserName, "Admin").type(dlg.XPassword, "947").click(dlg.btnOk);
        // A server that is away needs no new connection: the user reads why and tries again later.
        EXPECT_EQ(ts->messages(), std::vector<std::string>{arabic ? kUnreachableArabic : kUnreachable});
        EXPECT_TRUE(ts->openDialog().is_null()) << ts->openDialog().dump();
        // Each round has a new session with all 3 tries, so the number would be 2 if this answer
        // had used one up.
        EXPECT_EQ(dlg.TriesLeft, 3) << "no try: nothing was checked";
        EXPECT_EQ(ts->session().find<TSelectNewConnectionForm>(), nullptr);
        EXPECT_FALSE(module(*ts).Conn.Connected());
    }
}

namespace {

// The wizard's road to a new database on each engine: a file database always, a PostgreSQL one
// when the tests have a server.
class WizardEngineTest : public ConnectionWizardTest, public ::testing::WithParamInterface<std::string> {
protected:
    // Decides each branch below; any parameter other than "postgres" means a file database.
    bool server() const { return GetParam() == "postgres"; }
    // A fresh database name on the engine, dropped with the test on the server.
    std::string newDatabaseName() {
        // Gives Bare0, Bare1 and so on. Files need no dropping, since they lie in the temporary
        // folder.
        if (!server()) return "Bare" + std::to_string(names_++);
        std::string name = kzvtest::uniqueDatabaseName();
        // Kept in the fixture, so the drop happens after the test body has ended and its sessions
        // have closed their connections.
        drops_.push_back(std::make_unique<kzvtest::DropDatabaseAtEnd>(name));
        return name;
    }
    // Page 1 and, on the server, its login, up to the page of the database.
    void toDatabasePage(web::TestSession& ts, TSelectNewConnectionForm& w) {
        // The radio index of page 1 is 0 for the server and 1 for the file. The file road already
        // has its database page at step 2; the server road needs the login below to reach step 3.
        pastPage1(ts, w, server() ? 0 : 1);
        if (!server()) return;
        ts.type(w.CbSqlServersList, testServerName());
        choose(ts, w.rgAuth, 1);
        ts.type(w.eUserName, env("PGUSER")).click(w.btnNext);
        ASSERT_EQ(w.Step, 3) << lastMessage(ts);
    }
    void finishNew(web::TestSession& ts, TSelectNewConnectionForm& w, const std::string& database) {
        // Each engine has its own page and therefore its own box for the name; Finish is the same
        // button.
        ts.type(server() ? w.xNewDBName : w.xNewDBName_A, database).click(w.btnFinish);
    }
    bool databaseExists(const std::string& database) const {
        // For a file database the file itself is the proof; on the server the name has to be in
        // the list of databases.
        if (!server()) return fs::exists(data() + database + ".db");
        std::vector<std::string> names;
        ListServerDatabases(testServerName(), env("PGUSER"), "", false, names);
        return std::find(names.begin(), names.end(), database) != names.end();
    }
    // A company database without hotels whose administrator "Admin" has the password, and its data source.
    void makeBareDatabase(const std::string& database, const std::string& password) {
        if (!server()) return makeFileDatabase(database, password);
        TMMConnectionSettings s(files(), ProgramIniFile());
        s.InitConn();
        s.DatabaseName = database;
        s.EngineType = etSQLServer;
        s.ServerName = testServerName();
        s.SQLUsr = env("PGUSER");
        s.AdminGroupName = "Administrators";
        s.AdminUserName = "Admin";
        s.AdminUserPass = password;
        s.InitUSerData = true;
        TKZVAdoConnection maker("", TKZVSessionLinks{nullptr, files(), ProgramIniFile(), {}, {}});
        // Same order as in makeFileDatabase: the data source is saved only when the database has
        // been made.
        ASSERT_TRUE(maker.CreateNewSQLServerDatabase(database, false, s.ServerName, s.SQLUsr, "", s, true, false));
        ASSERT_TRUE(s.SaveDBSettings());
    }

private:
    int names_ = 0;
    std::vector<std::unique_ptr<kzvtest::DropDatabaseAtEnd>> drops_;
};

}  // namespace

// Data source and database may have different names. On the server they do here, "Grand Hotel"
// against a generated name, and the checks must hold for both names; for a file they are one and
// the same.
TEST_P(WizardEngineTest, TypedNameStaysTheDataSourceAndItsStatedAdministratorLogsIn) {
    const std::string database = newDatabaseName();
    // On the server the name typed on the main page cannot name a database; a file database takes it.
    const std::string typed = server() ? "Grand Hotel" : database;
    makeStaleDataSource(typed);
    RegisterHotelList();
    auto ts = newSession();
    auto& page = ts->form<TMainForm>();
    ts->type(page.xDatabaseName, typed).click(page.btnLogin);
    // The data source is opened at the dialog's Ok, with the name and password.
    TSecLogin& dlg = ts->form<TSecLogin>();
    // The password cannot be checked, as the stale data source leads to no file. What follows is
    // the connection error and the offer of a new connection.
    ts->type(dlg.XUserName, "Admin").type(dlg.XPassword, kPassword).click(dlg.btnOk);
    EXPECT_EQ(messageBeforeLast(*ts), "Error in Datbase Connecttion.");
    ts->answer(web::mrYes);  // Create new connection
    TSelectNewConnectionForm& w = ts->form<TSelectNewConnectionForm>();
    toDatabasePage(*ts, w);
    if (server()) {
        // A fixed proposal takes the place of the typed name, which cannot name a database.
        EXPECT_EQ(w.xNewDBName.text(), "VireltanDB");
    }

    // The other data source of that name goes only when the user says so, and before anything is made.
    finishNew(*ts, w, database);
    ASSERT_TRUE(ts->openDialog().is_object()) << lastMessage(*ts);
    EXPECT_EQ(ts->openDialog()["text"],
              "The data source " + typed + " exists already. Replace its settings with this database?");
    // After a No all three must be as before: the wizard is open, the old settings stand and no
    // database has been made.
    ts->answer(web::mrNo);
    EXPECT_TRUE(showing(*ts));
    EXPECT_EQ(sources().ReadString(typed, "Description", ""), "stale");
    EXPECT_FALSE(databaseExists(database));

    // The boxes still hold their values, so pressing Finish again is enough to get the same
    // question.
    ts->click(w.btnFinish);
    ts->answer(web::mrYes);
    ASSERT_TRUE(ts->openDialog().is_object()) << lastMessage(*ts);
    EXPECT_EQ(ts->openDialog()["text"], adminStatement(database));
    ts->answer(web::mrOk);
    EXPECT_FALSE(showing(*ts));
    EXPECT_TRUE(databaseExists(database));
    EXPECT_EQ(sources().ReadInteger(typed, "Engine", 0), server() ? 2 : 1);
    // Only a server data source stores a database name. For a file the entry is missing and the
    // default, an empty text, comes back.
    EXPECT_EQ(sources().ReadString(typed, "Database", ""), server() ? database : "");
    // On the server no section may appear under the database's own name. For a file that name is
    // the typed one, whose section must exist, so "-" is asked for instead, a section nobody
    // writes.
    EXPECT_FALSE(sources().SectionExists(server() ? database : "-")) << "no second data source";
    EXPECT_EQ(module(*ts).CurrentDBName, typed);
    EXPECT_EQ(page.xDatabaseName.text(), typed);
    ASSERT_TRUE(module(*ts).Conn.Connected());
    makeFirstHotelAndLogIn(*ts, kPassword);
    expectNoSecretSent(*ts);
}

// Walks the login of a database that has no hotel: a normal hotel number is turned away, and hotel
// 0 opens the editor only for the database's own administrator.
TEST_P(WizardEngineTest, FirstHotelOnlyForTheCodeOrTheDatabasesAdministrator) {
    const std::string database = newDatabaseName();
    makeBareDatabase(database, "db-pw");
    RegisterHotelList();
    auto ts = newSession();
    auto& page = ts->form<TMainForm>();
    ts->type(page.xDatabaseName, database).click(page.btnLogin);
    ASSERT_TRUE(loginShown(*ts));
    EXPECT_FALSE(module(*ts).Conn.Connected()) << "nothing is opened before the Ok";
    TSecLogin& first = ts->form<TSecLogin>();
    // Name and password are right; the hotel number alone leads to the refusal, which is why no
    // try is used up.
    ts->type(first.xHotelNo, "1").type(first.XUserName, "Admin").type(first.XPassword, "db-pw").click(first.btnOk);
    EXPECT_EQ(lastMessage(*ts),
              "This database has no hotel yet. To create the first one, log in with hotel number 0 as the "
              "database's administrator.");
    EXPECT_EQ(first.TriesLeft, 3) << "no try: nothing was checked";
    EXPECT_EQ(ts->session().find<THotelList>(), nullptr);
    ASSERT_TRUE(loginShown(*ts));
    // Asked for directly, the editor refuses too.
    ts->run([] { OpenHotelList(0, "", ""); });
    EXPECT_EQ(ts->session().find<THotelList>(), nullptr) << lastMessage(*ts);

    TSecLogin& dlg = ts->form<TSecLogin>();
    // One login with hotel number 0 and whether the hotel editor opens after it.
    struct Case {
        const char* user;
        const char* password;
        bool opens;
    };
    // The second case gives the name of the administrators' group with the right password: a group
    // is no user and is refused. The case that opens must stand last, since the editor then covers
    // the dialog.
    for (const Case& c :
         {Case{"Admin", "guess", false}, Case{"Administrators", "db-pw", false}, Case{"Admin", "db-pw", true}}) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        ts->type(dlg.xHotelNo, "0").type(dlg.XUserName, c.user).type(dlg.XPassword, c.password).click(dlg.btnOk);
        auto* hotels = ts->session().find<THotelList>();
        EXPECT_EQ(hotels && hotels->showing(), c.opens) << lastMessage(*ts);
        if (!c.opens) {
            // A wrong password and an unknown name get the same text, so the answer does not tell
            // which of the two was wrong.
            EXPECT_EQ(lastMessage(*ts), "Incorrect user name or password.");
        }
    }
    // Starts at 3 and drops by one for each of the two refused logins, 3 - 2 = 1; the accepted one
    // takes nothing.
    EXPECT_EQ(dlg.TriesLeft, 1) << "each try of hotel 0 counts";
    EXPECT_FALSE(module(*ts).LoggedIn) << "hotel 0 is no hotel to work in";
    makeFirstHotelAndLogIn(*ts, "db-pw");
}

VW_INSTANTIATE_ENGINES(WizardEngineTest);

TEST_F(ConnectionWizardTest, LoginWithoutTheRightToCreateReadsOneReason) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
    // The process number keeps test runs at the same time on one server from using the same role.
    const std::string role = "vw_nocreate_" + std::to_string(getpid());
    // Opens a new connection at each call. It closes at the end of the statement that uses it, so
    // none stays open during the test.
    auto admin = [] {
        return TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", "postgres", false);
    };
    // A role made with LOGIN alone may connect but not create databases, which is PostgreSQL's
    // default.
    admin()->Connection()->exec("CREATE ROLE " + role + " LOGIN");
    // Drops the role however the test ends. It is declared before the database's own drop and the
    // session, so it runs after both: PostgreSQL refuses to drop a role that still owns a
    // database.
    struct DropRole {
        std::function<void()> drop;
        ~DropRole() { drop(); }
    } dropRole{[&] { admin()->Connection()->exec("DROP ROLE IF EXISTS " + role); }};
    const std::string name = kzvtest::uniqueDatabaseName();
    kzvtest::DropDatabaseAtEnd dropAtEnd(name);

    auto ts = newSession();
    TSelectNewConnectionForm& w = openWizard(*ts, name);
    pastPage1(*ts, w, 0);
    ts->type(w.CbSqlServersList, testServerName());
    choose(*ts, w.rgAuth, 1);
    ts->type(w.eUserName, role).click(w.btnNext);
    // The login itself succeeds; the missing right shows only when Finish tries to create the
    // database.
    ASSERT_EQ(w.Step, 3) << lastMessage(*ts);
    // Counted beforehand so that the check after Finish sees exactly one new box: the reason,
    // without a second, general error.
    const std::size_t before = ts->messages().size();
    ts->type(w.xNewDBName, name).click(w.btnFinish);
    EXPECT_EQ(ts->messages().size(), before + 1);
    EXPECT_EQ(lastMessage(*ts),
              "This login has no right to create a database on the PostgreSQL server. Log in as a user with that "
              "right (CREATEDB), or ask the server's administrator to create it.");
    EXPECT_TRUE(showing(*ts));
    // The failed creation leaves no data source, and the wizard stays open for another login or
    // name.
    EXPECT_FALSE(sources().SectionExists(name));
}
