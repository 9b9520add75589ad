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
#include "shell/login.h"
#include "shell/main_form.h"
#include "shell/question_forms.h"
#include "shell/user_security.h"
#include "support/test_db.h"

namespace fs = std::filesystem;
using kzvtest::env;
using kzvtest::testServerName;

namespace {

constexpr const char* kPassword = "s3cret-9";

class ConnectionWizardTest : public ::testing::Test {
protected:
    ConnectionWizardTest() : previous_(GetProgramPaths()) {
        fs::create_directories(dir.path() / "files");
        SetServerStartFolder(dir.str());
        SetSessionPaths(dir.str());
        LoginThrottle().Reset();
        code_ = MaintenanceCode();
    }
    ~ConnectionWizardTest() override {
        LoginThrottle().Reset();
        SetHotelListOpener({});
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
    }

    std::string files() const { return dir.str() + "/files/"; }
    std::string dailyLog() const {
        std::ifstream in(DailyLogFileName(files(), TodayDateInt()), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string data() const { return files() + "Data/"; }
    IniFile sources() const { return IniFile(files() + "Database.ini"); }

    std::unique_ptr<web::TestSession> newSession() { return std::make_unique<web::TestSession>(MainModuleFactory()); }
    // Presses the login button on a name without a data source: the wizard opens.
    TSelectNewConnectionForm& openWizard(web::TestSession& ts, const std::string& name) {
        auto& page = ts.form<TMainForm>();
        ts.type(page.xDatabaseName, name).click(page.btnLogin);
        return ts.form<TSelectNewConnectionForm>();
    }
    // Page 1 with the right code and the engine (0 server, 1 file), then Next.
    void pastPage1(web::TestSession& ts, TSelectNewConnectionForm& w, int engine) {
        ts.type(w.xAdninPassw, code_);
        choose(ts, w.rgEngine, engine);
        ts.type(w.Password1, kPassword).type(w.Password2, kPassword).click(w.btnNext);
        ASSERT_EQ(w.Step, 2) << lastMessage(ts);
    }
    // Picks a radio item as the browser does: the value, then its change event.
    static void choose(web::TestSession& ts, web::RadioGroup& group, int index) {
        ts.type(group, index);
        ts.fire(group, "change");
    }
    static std::string lastMessage(const web::TestSession& ts) {
        auto all = ts.messages();
        return all.empty() ? std::string() : all.back();
    }
    static bool showing(web::TestSession& ts) {
        auto* w = ts.session().find<TSelectNewConnectionForm>();
        return w && w->showing();
    }
    // No secret typed into the wizard ever travels back to the browser.
    void expectNoSecretSent(const web::TestSession& ts) const {
        for (const auto& op : ts.sent()) {
            const std::string text = op.dump();
            EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
            EXPECT_EQ(text.find(code_), std::string::npos) << text;
        }
    }
    // A company file database of the data folder with its data source.
    void makeFileDatabase(const std::string& name, const std::string& adminPassword) {
        TMMConnectionSettings s(files(), ProgramIniFile());
        s.InitConn();
        s.DatabaseName = name;
        s.Description = name;
        s.EngineType = etAccess;
        s.DataPath = "files/Data/";
        s.AdminGroupName = "Administrators";
        s.AdminUserName = "Admin";
        s.AdminUserPass = adminPassword;
        s.InitUSerData = true;
        TKZVAdoConnection maker("", TKZVSessionLinks{nullptr, files(), ProgramIniFile(), {}, {}});
        ASSERT_TRUE(maker.CreateNewAccessDatabase(s));
        ASSERT_TRUE(s.SaveDBSettings());
    }

    testsupport::TempDir dir;
    ProgramPaths previous_;
    std::string code_;
};

}  // namespace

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
    EXPECT_TRUE(showing(*ts));
    EXPECT_FALSE(fs::exists(files() + "Database.ini"));

    // Page 1: the code first, then two equal passwords.
    ts->click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Invalid Password");
    ts->type(w.xAdninPassw, "guess").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Invalid Password");
    EXPECT_EQ(w.Step, 1);
    ts->type(w.xAdninPassw, code_);
    choose(*ts, w.rgEngine, 1);
    ts->type(w.Password1, kPassword).type(w.Password2, "other").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "The two passwords differ.");
    ts->type(w.Password2, kPassword).click(w.btnNext);
    ASSERT_EQ(w.Step, 2);
    EXPECT_TRUE(w.Page_4.visible());
    EXPECT_FALSE(w.Page_1.visible());
    EXPECT_TRUE(w.btnFinish.visible());
    EXPECT_FALSE(w.btnNext.visible());
    EXPECT_EQ(w.xNewDBName_A.text(), "Hotel2") << "the name typed on the main page";

    // Page 4: the checks of a new file database.
    ts->type(w.XDBDesc_A, " ").click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Please Fill The Database Description.");
    ts->type(w.XDBDesc_A, "Second hotel").type(w.xNewDBName_A, "../Hotel2");
    EXPECT_EQ(w.xNewDBName_A.text(), "Hotel2") << "the name box refuses a path";
    ts->type(w.xNewDBName_A, "").click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Please Fill The Database Name.");
    fs::create_directories(data());
    std::ofstream(data() + "Taken.db") << "x";
    ts->type(w.xNewDBName_A, "Taken").click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "File Already Exists.");
    EXPECT_TRUE(showing(*ts));

    ts->type(w.xNewDBName_A, "Hotel2").click(w.btnFinish);
    EXPECT_FALSE(showing(*ts)) << lastMessage(*ts);
    ASSERT_TRUE(fs::exists(data() + "Hotel2.db"));
    EXPECT_EQ(sources().ReadInteger("Hotel2", "Engine", 0), 1);
    EXPECT_EQ(sources().ReadString("Hotel2", "DataPath", ""), "files/Data/");
    EXPECT_EQ(sources().ReadString("Hotel2", "Description", ""), "Second hotel");
    {
        auto conn = TKZVAdoConnection::GetAccessADOConnection(data() + "Hotel2.db");
        const std::string stored =
            conn->Connection()->scalar("SELECT User_pass FROM secUsers WHERE User_id = 2").toString();
        EXPECT_TRUE(IsPasswordHash(stored));
        EXPECT_TRUE(VerifyUserPassword(stored, kPassword).ok);
    }
    // The road goes on to the login dialog; the session connects at the next press of the button.
    ts->closeForm(ts->form<TSecLogin>());
    EXPECT_FALSE(ts->session().module<TUniMainModule>().Conn.Connected());

    SetHotelListOpener([](int, const std::string&, const std::string&) {
        Tx11AdoConnection& conn = UniMainModule().Conn;
        conn.Connection()->exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'Second')");
        ASSERT_EQ(InitHotelData(conn, 1, EncodeLetterPairs("Admins"), EncodeLetterPairs("Admin"),
                                EncodeLetterPairs(kPassword)),
                  "");
    });
    auto& page = ts->form<TMainForm>();
    ts->click(page.btnLogin);
    ASSERT_TRUE(ts->session().module<TUniMainModule>().Conn.Connected());
    TSecLogin& dlg = ts->form<TSecLogin>();
    ts->type(dlg.XUserName, "Admin").type(dlg.XPassword, kPassword).click(dlg.btnOk);
    EXPECT_TRUE(ts->session().module<TUniMainModule>().LoggedIn) << lastMessage(*ts);
    EXPECT_EQ(page.xLogedin.caption(), "User logged in :Admin");
    expectNoSecretSent(*ts);
}

TEST_F(ConnectionWizardTest, CopyNeedsTheSourcesAdministratorAndDropAsksFirst) {
    makeFileDatabase("Old", "old-pw");
    auto ts = newSession();
    TSelectNewConnectionForm* w = &openWizard(*ts, "Nothing");
    pastPage1(*ts, *w, 1);

    ts->type(w->XDBDesc_A, "Copy of Old");
    choose(*ts, w->rgDBChoice_A, TSelectNewConnectionForm::ckMigrate);
    EXPECT_TRUE(w->gbMigration_A.enabled());
    EXPECT_FALSE(w->gbNewDB_A.enabled());
    ASSERT_EQ(w->MigrationDBAccessName2.items(), std::vector<std::string>{"Old (file)"});
    ts->type(w->xNewDBName_A_2, "Copy").click(w->btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Please Fill The Access Database Name.");
    ts->type(w->MigrationDBAccessName2, 0).type(w->MAccessAdminUserName2, "Admin");
    ts->type(w->MigrationAccessAdminPassword2, "wrong").click(w->btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Invalid Admin Password.");
    ts->type(w->MigrationAccessAdminPassword2, "old-pw").click(w->btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Migration process completed");
    EXPECT_FALSE(showing(*ts));
    ASSERT_TRUE(fs::exists(data() + "Copy.db"));
    EXPECT_EQ(sources().ReadString("Copy", "Description", ""), "Copy of Old");
    {
        auto copy = TKZVAdoConnection::GetAccessADOConnection(data() + "Copy.db");
        EXPECT_TRUE(CheckAppAdminPassword(*copy->Connection(), "Admin", "old-pw")) << "the users came along";
    }
    ts->closeForm(ts->form<TSecLogin>());

    // Dropping: a question first, then the code once more; No, a cancelled or a wrong code keep
    // the file; Yes with the code removes it and its data source, and the log names the address.
    ts->session().setClientAddress("10.0.0.5");
    w = &openWizard(*ts, "Nothing");
    pastPage1(*ts, *w, 1);
    choose(*ts, w->rgDBChoice_A, TSelectNewConnectionForm::ckDrop);
    ASSERT_EQ(w->DropAccessDBName.items(), (std::vector<std::string>{"Copy", "Old"}));
    ts->type(w->DropAccessDBName, 0).click(w->btnFinish);
    ASSERT_TRUE(ts->openDialog().is_object());
    EXPECT_EQ(ts->openDialog()["text"], "Drop the database Copy ? All its data will be lost.");
    ts->answer(web::mrNo);
    EXPECT_EQ(ts->session().find<TUniFormAskFor>(), nullptr);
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
    ts->type(w->DropAccessDBName, 0).click(w->btnFinish);
    ts->answer(web::mrYes);
    TUniFormAskFor& ask = ts->form<TUniFormAskFor>();
    ts->type(ask.F1, code_).click(ask.btnOk);
    EXPECT_EQ(lastMessage(*ts), "Database dropped.");
    const std::string log = dailyLog();
    EXPECT_NE(log.find("Maintenance code: a wrong code was typed, from 10.0.0.5"), std::string::npos);
    EXPECT_NE(log.find("Connection wizard: dropping the file database Copy, from 10.0.0.5"), std::string::npos);
    EXPECT_FALSE(fs::exists(data() + "Copy.db"));
    EXPECT_FALSE(sources().SectionExists("Copy"));
    EXPECT_TRUE(showing(*ts)) << "a drop saves nothing; the wizard stays open";
    EXPECT_EQ(w->DropAccessDBName.items(), std::vector<std::string>{"Old"});
    ts->click(w->btnCancel);
    EXPECT_FALSE(showing(*ts));
    expectNoSecretSent(*ts);
}

TEST_F(ConnectionWizardTest, WrongCodesAreHeldPerAddressAndForTheWholeServer) {
    auto ts = newSession();
    ts->session().setClientAddress("10.0.0.9");
    TSelectNewConnectionForm& w = openWizard(*ts, "Nothing");
    for (int i = 0; i < TLoginThrottle::kFreeFailures; ++i) {
        ts->type(w.xAdninPassw, "guess").click(w.btnNext);
        EXPECT_EQ(lastMessage(*ts), "Invalid Password");
    }
    ts->type(w.xAdninPassw, code_).click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Too many failed tries. Please wait 1 seconds and try again.");
    EXPECT_EQ(w.Step, 1);

    // A new session from that address gets no fresh tries; another address is not held by these.
    auto again = newSession();
    again->session().setClientAddress("10.0.0.9");
    TSelectNewConnectionForm& w2 = openWizard(*again, "Nothing");
    again->type(w2.xAdninPassw, code_).click(w2.btnNext);
    EXPECT_EQ(lastMessage(*again), "Too many failed tries. Please wait 1 seconds and try again.");
    auto other = newSession();
    other->session().setClientAddress("10.0.0.10");
    pastPage1(*other, openWizard(*other, "Nothing"), 1);

    // Guesses spread over many addresses add up for the whole server.
    LoginThrottle().Reset();
    for (int i = 0; i < kCodeFreeFailuresAll; ++i) {
        other->session().setClientAddress("10.1.0." + std::to_string(i));
        other->run([] { EXPECT_FALSE(IsMaintenanceCode("guess")); });
    }
    other->session().setClientAddress("10.2.0.1");
    other->run([&] {
        const TCodeCheck check = CheckMaintenanceCode(code_);
        EXPECT_FALSE(check.Ok);
        EXPECT_EQ(check.Wait.count(), 1);
    });
}

TEST_F(ConnectionWizardTest, UploadedDatabaseIsKeptUnderAServerNameAndAccessFilesAreRefused) {
    makeFileDatabase("Source", "pw");
    testsupport::TempDir incoming;
    auto upload = [&](web::TestSession& ts, TSelectNewConnectionForm& w, const std::string& original,
                      const fs::path& from) {
        const fs::path path = incoming.path() / ("upload" + fs::path(original).extension().string());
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
    db::openSqlite((incoming.path() / "foreign.db").string())->exec("CREATE TABLE t (x INTEGER)");
    EXPECT_EQ(upload(*ts, w, "foreign.db", incoming.path() / "foreign.db"),
              std::vector<std::string>{"Database doesn't belong to this program."});
    EXPECT_FALSE(fs::exists(dir.path() / "files/Temp") && !fs::is_empty(dir.path() / "files/Temp"));

    EXPECT_EQ(upload(*ts, w, "../../etc/My Hotel.db", data() + "Source.db"), std::vector<std::string>{});
    const std::vector<std::string> items = w.ExistedAccessDBName.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], "Source");
    EXPECT_EQ(items[1].rfind("Temp/Org____", 0), 0u) << items[1];
    EXPECT_EQ(w.ExistedAccessDBName.itemIndex(), 1);

    ts->click(w.btnFinish);
    EXPECT_FALSE(showing(*ts)) << lastMessage(*ts);
    const std::string name = items[1].substr(5);
    EXPECT_TRUE(fs::exists(dir.path() / "files/Temp" / (name + ".db")));
    EXPECT_EQ(sources().ReadString(name, "DataPath", ""), "files/Temp/");
    EXPECT_EQ(sources().ReadInteger(name, "Engine", 0), 1);
}

TEST_F(ConnectionWizardTest, ServerRoadChecksTheLoginAndCreatesTheDatabase) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
    const std::string name = kzvtest::uniqueDatabaseName();
    kzvtest::DropDatabaseAtEnd dropAtEnd(name);
    auto ts = newSession();
    TSelectNewConnectionForm& w = openWizard(*ts, name);
    pastPage1(*ts, w, 0);
    EXPECT_TRUE(w.Page_2.visible());
    EXPECT_FALSE(w.gbUserPassword.enabled()) << "the operating system's login comes first";

    ts->type(w.CbSqlServersList, "").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Please Select SQL Server.");
    ts->type(w.CbSqlServersList, "127.0.0.1:1").click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "No connection authority to the server.");
    ts->type(w.CbSqlServersList, testServerName());
    choose(*ts, w.rgAuth, 1);
    EXPECT_TRUE(w.gbUserPassword.enabled());
    ts->click(w.btnNext);
    EXPECT_EQ(lastMessage(*ts), "Invalid user name.");
    ts->type(w.eUserName, env("PGUSER")).click(w.btnNext);
    ASSERT_EQ(w.Step, 3) << lastMessage(*ts);
    EXPECT_TRUE(w.Page_3.visible());
    EXPECT_EQ(w.xNewDBName.text(), name);

    choose(*ts, w.rgDBChoice, TSelectNewConnectionForm::ckExisting);
    ts->type(w.ExistingSQLDbName, "vw_not_there");
    ts->click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "The Specified Database doesn't Exist.");
    ts->type(w.ExistingSQLDbName, "postgres").click(w.btnFinish);
    EXPECT_EQ(lastMessage(*ts), "Database doesn't belong to this program.");
    // Writing the schema into an existing database overwrites it: the code is asked again first.
    ts->session().setClientAddress("10.0.0.6");
    ts->type(w.ExistingSQLDbName, "postgres").type(w.chCreatetables, true).click(w.btnFinish);
    ts->closeForm(ts->form<TUniFormAskFor>());
    ts->type(w.chCreatetables, true).click(w.btnFinish);
    TUniFormAskFor& ask = ts->form<TUniFormAskFor>();
    ts->type(ask.F1, "guess").click(ask.btnOk);
    EXPECT_EQ(lastMessage(*ts), "Invalid Password");
    EXPECT_NE(dailyLog().find("writing the schema into the existing database postgres refused, the code was not "
                              "accepted, from 10.0.0.6"),
              std::string::npos);
    EXPECT_EQ(dailyLog().find("Connection wizard: writing the schema into the existing database postgres, from"),
              std::string::npos);

    choose(*ts, w.rgDBChoice, TSelectNewConnectionForm::ckNew);
    ts->type(w.xNewDBName, name).click(w.btnFinish);
    EXPECT_FALSE(showing(*ts)) << lastMessage(*ts);
    EXPECT_EQ(sources().ReadInteger(name, "Engine", 0), 2);
    EXPECT_EQ(DecodeLetterPairs(sources().ReadString(name, "ServerName", "")), testServerName());
    EXPECT_EQ(DecodeLetterPairs(sources().ReadString(name, "SQLUsr", "")), env("PGUSER"));
    auto conn = TKZVAdoConnection::GetSQLADOConnection(testServerName(), env("PGUSER"), "", name, false);
    ASSERT_TRUE(conn);
    EXPECT_TRUE(CheckAppAdminPassword(*conn->Connection(), "Admin", kPassword));
}
