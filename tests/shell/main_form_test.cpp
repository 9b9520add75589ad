/*
 * Drives the main page and the server start code from outside, as a browser and an INI file would.
 * A test builds a session from the main module factory, usually with cookies, clicks or calls the
 * page's handlers, and then reads what was sent, the session's flags and the INI text. ShellTest
 * points the process-wide paths at a temporary folder before the body runs and puts them back
 * afterwards, so a session must be created inside a test that uses the fixture. The parameterised
 * fixture at the end adds a real database and a fixed clock to check how check-out times are
 * clamped.
 */
#include "shell/main_form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "database/kzv_connection.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/controls.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "shell/server_start.h"
#include "support/test_db.h"

namespace {

// Every test gets a start folder of its own: the program INI file and the files folder live there.
class ShellTest : public ::testing::Test {
protected:
    // The old paths are copied in the initialiser, before the body overwrites them. Both setters
    // get the same folder, so server start code and session code meet in one INI file.
    ShellTest() : previous_(GetProgramPaths()) {
        SetServerStartFolder(dir.str());
        SetSessionPaths(dir.str());
        std::filesystem::create_directories(dir.path() / "files");
    }
    // The body runs before the members are destroyed, so the global paths no longer name the
    // test's folder by the time dir goes away. previous_ is restored first, and StartFolder() is
    // asked only after that.
    ~ShellTest() override {
        SetProgramPaths(previous_);
        SetServerStartFolder(StartFolder());
        // The maker is static and outlives the test. Those set in this document capture test
        // locals by reference, so leaving one in place would let a later test call into dead
        // variables.
        TMainForm::SetBoardMaker({});
    }
    IniFile ini() const { return IniFile(dir.str() + "/VireltanWeb.ini"); }
    // The file as it stands; empty when it is missing.
    std::string iniText() const {
        // Binary mode keeps line ends as they are, so two readings compare byte for byte. If the
        // file cannot be opened nothing is copied and the result is the empty string.
        std::ifstream in(dir.path() / "VireltanWeb.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::TempDir dir;
    ProgramPaths previous_;
};

// Picks the sent operations of one kind, in sending order, so back() on the result is the latest
// one. An entry without an "op" key reads as an empty string and matches no kind used here.
std::vector<web::Json> opsOf(const web::TestSession& ts, const std::string& kind) {
    std::vector<web::Json> out;
    for (const auto& op : ts.sent())
        if (op.value("op", std::string()) == kind) out.push_back(op);
    return out;
}

// Logs a user in as the login road would leave the session.
void logIn(web::TestSession& ts, TzSecUserInfo user) {
    // The user and the LoggedIn flag are set before AfterLogin, because the page builds its
    // greeting and its tool bar from them.
    ts.run([&] {
        auto& m = UniMainModule();
        m.UserInfo = std::move(user);
        m.LoggedIn = true;
        MainForm().AfterLogin();
    });
}

// An ordinary user with a positive id. The tests that need more rights start from this one and
// replace secUser.
TzSecUserInfo clerk() {
    TzSecUserInfo u;
    u.User_id = 7;
    u.User_name = "Sara";
    u.Parent_ID = 2;
    u.secUser.CanAddUser = true;  // some rights, not all six
    return u;
}

}  // namespace

TEST_F(ShellTest, MainPageOpensInEnglishWithItsRegions) {
    web::SessionOptions options;
    // The database name shown on the page is expected to come from this cookie; nothing else in
    // the test supplies "Hotel1".
    options.cookies = {{"CurrentDBName", "Hotel1"}};
    web::TestSession ts(MainModuleFactory(), options);
    auto& page = ts.form<TMainForm>();

    EXPECT_FALSE(ts.session().arabic());
    auto resets = opsOf(ts, "reset");
    // back() on an empty vector is undefined, so the test stops here if the page sent no reset.
    ASSERT_FALSE(resets.empty());
    EXPECT_EQ(resets.back()["rtl"], false);

    EXPECT_EQ(page.xDatabaseName.text(), "Hotel1");
    // The caption is in the page's language and the hint in the other one. The Arabic page further
    // down expects the same two texts swapped.
    EXPECT_EQ(page.btnLogin.caption(), "Log  in ");
    EXPECT_EQ(page.btnLogin.hint(), "دخول ");
    // The language button names the language it switches to, not the current one.
    EXPECT_EQ(page.UniSpeedButton1.caption(), "عربى");
    EXPECT_EQ(page.xappName.caption(), "Vireltan System");
    EXPECT_EQ(page.xDBaname.caption(), "Database");
    EXPECT_EQ(page.lblColorMap.caption(), "Color Map");
    EXPECT_EQ(page.xFirmName2.caption(), " Firm name");
    EXPECT_EQ(page.ImgLogo.prop("url"), "/Imgs/LOGO.GIF");
    EXPECT_EQ(page.xLogedin.caption(), "");
    EXPECT_FALSE(page.PF1.visible()) << "no tool bar before a login";
    EXPECT_FALSE(page.PFirm.visible()) << "no firm header before the firm's data is read";
    EXPECT_TRUE(page.UniHTMLFrame1.visible());

    const std::pair<const char*, const char*> legend[] = {
        {"cmExtensionConflict", "Extension Confilict"}, {"cmTooManyExtension", "Too Many Extention"},
        {"cmNotCheckedOut", "Customer Not Checkedout"}, {"cmAutoExtension", "AutoExtension Done"},
        {"cmUnitReserved", "Unit Reserved Now"},        {"cmExtensionAlarm", "Extension Alarm"},
    };
    // A legend entry is addressed by a stem plus a suffix: cmUnitReserved gives cmUnitReservedText
    // for the label here, and cmUnitReservedColor for the swatch checked below.
    for (auto& [name, caption] : legend) EXPECT_EQ(page.find(std::string(name) + "Text")->caption(), caption);
    EXPECT_EQ(page.find("cmExtensionAlarmText")->hint(), "تنبيه بمد اقامة");
    EXPECT_EQ(page.find("cmUnitReservedColor")->prop("color"), "#ffff00");

    // The message holder of the page answers in the session's language.
    EXPECT_EQ(page.Fx.GetItem(11), "Incorrect Room No");
}

TEST_F(ShellTest, LanguageButtonBeforeLoginIsThisBrowsersChoiceOnly) {
    {
        // No cookie is given, so the page opens in the default language. The braces end this
        // session before the next one is opened.
        web::TestSession ts(MainModuleFactory());
        auto& page = ts.form<TMainForm>();
        // Taken after the page is open, so that whatever opening it may write to the file does not
        // count against the click.
        const std::string before = iniText();
        ts.click(page.UniSpeedButton1);
        auto cookies = opsOf(ts, "cookie");
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0]["name"], "Lang");
        EXPECT_EQ(cookies[0]["value"], "ar");
        EXPECT_EQ(iniText(), before) << "the program INI file is untouched";
        // The language is settled when a session starts, so the click has to ask for a new session
        // besides sending the cookie.
        EXPECT_TRUE(ts.session().restartRequested());
    }
    // The browser that chose comes back right-to-left; any other one stays as the file says.
    web::SessionOptions options;
    // The cookie sent above is handed over by hand, as the browser would return it. The session
    // without it, further down, shows that the choice stays with its owner.
    options.cookies = {{"Lang", "ar"}};
    web::TestSession ts(MainModuleFactory(), options);
    auto& page = ts.form<TMainForm>();
    EXPECT_TRUE(ts.session().arabic());
    EXPECT_EQ(opsOf(ts, "reset").back()["rtl"], true);
    EXPECT_TRUE(page.PageRTL);
    EXPECT_EQ(page.btnLogin.caption(), "دخول ");
    EXPECT_EQ(page.btnLogin.hint(), "Log  in ");
    EXPECT_EQ(page.UniSpeedButton1.caption(), "English");
    EXPECT_EQ(page.xappName.caption(), "نظام التأجير الفندقي");
    EXPECT_EQ(page.find("cmNotCheckedOutText")->caption(), "لم يتم مغادرة النزيل");
    EXPECT_EQ(page.Fx.GetItem(11), "لا يوجد غرفة بهذا الرقم ");
    web::TestSession stranger(MainModuleFactory());
    EXPECT_FALSE(stranger.form<TMainForm>().PageRTL);

    // And back: the switch works both ways, still in the cookie only.
    const std::string before = iniText();
    // The page is Arabic now, so the same button must send "en". The cookie's value follows the
    // current language and is not a fixed one.
    ts.click(page.UniSpeedButton1);
    EXPECT_EQ(opsOf(ts, "cookie").back()["value"], "en");
    EXPECT_EQ(iniText(), before);
}

// The server-wide language is the administrator's setting: a clerk's button changes his browser.
TEST_F(ShellTest, LanguageButtonAfterLoginIsThisBrowsersChoiceToo) {
    // Writes the server's language explicitly, so the last check of the test rests on a stored
    // value and not on a missing key.
    ini().WriteBool("Lang", "RTL", false);
    // Taken before the session is opened, unlike in the test above: here opening, login and click
    // together must leave the file unchanged.
    const std::string before = iniText();
    {
        web::SessionOptions options;
        options.cookies = {{"Lang", "en"}};
        web::TestSession ts(MainModuleFactory(), options);
        auto& page = ts.form<TMainForm>();
        logIn(ts, clerk());
        ts.click(page.UniSpeedButton1);
        EXPECT_EQ(iniText(), before) << "the program INI file is untouched";
        EXPECT_EQ(opsOf(ts, "cookie").back()["value"], "ar");
        EXPECT_TRUE(ts.session().restartRequested());
    }
    // Opened without a Lang cookie, so RTL=false from the INI file decides, although the clerk has
    // just chosen "ar".
    web::TestSession ts(MainModuleFactory());
    EXPECT_FALSE(ts.form<TMainForm>().PageRTL) << "another browser keeps the server's language";
}

TEST_F(ShellTest, ToolBarAndMenuActionsAreRefusedBeforeLogin) {
    bool built = false;
    // The maker only leaves a trace that it ran. Without one, a refresh that wrongly got through
    // before login would be harder to notice.
    TMainForm::SetBoardMaker([&](web::ScrollBox& host, bool) -> web::Frame& {
        built = true;
        return host.add<web::Frame>("board");
    });
    web::TestSession ts(MainModuleFactory());
    auto& page = ts.form<TMainForm>();
    // What a browser may send for the hidden tool bar, and the same handlers called directly.
    for (web::Control* c : std::initializer_list<web::Control*>{&page.mEndProgram, &page.UniImage1,
                                                                &page.mChangeCurrentUser, &page.btnRefresh})
        ts.click(*c);
    // These calls do not go through ts.click, so the handlers themselves have to check the login.
    // Hiding the tool bar would not be enough.
    ts.run([&] { page.MenueClick(page.mEndProgram); });
    ts.run([&] { page.mEndProgramClick(); });
    ts.run([&] { page.btnRefreshClick(); });
    ts.run([&] { page.MenueClick(page.mChangeCurrentUser); });
    EXPECT_FALSE(ts.session().restartRequested());
    EXPECT_FALSE(built);
    // The refusal is silent: no box opens, no board is built and no restart is asked for.
    EXPECT_TRUE(ts.messages().empty());
}

// The server's stop is its service manager's: End Program is the desk's logout, whoever asks.
TEST_F(ShellTest, EndProgramEndsOnlyTheOwnSessionForEveryUser) {
    TzSecUserInfo allRights = clerk();
    // Sets the six rights by position, so a right added to or moved within the structure affects
    // this line.
    allRights.secUser = {true, true, true, true, true, true};
    TzSecUserInfo builtIn;
    builtIn.User_id = -1;
    builtIn.User_name = "Admin";
    // Three users times two senders make six runs, each with a new session, because a run finishes
    // by ending its own.
    for (const TzSecUserInfo& user : {clerk(), allRights, builtIn}) {
        SCOPED_TRACE(user.User_name + " " + std::to_string(user.User_id));
        for (bool viaIcon : {false, true}) {
            web::TestSession ts(MainModuleFactory());
            auto& page = ts.form<TMainForm>();
            logIn(ts, user);
            // Set by hand so that No has a true flag to preserve and Yes has one to clear.
            // Otherwise the false expected at the end would prove little.
            ts.session().setAuthenticated(true);
            // The two controls are of different types, so one branch is cast to the common base to
            // give the conditional a single type.
            auto& sender = viaIcon ? static_cast<web::Control&>(page.UniImage1) : page.mEndProgram;
            // It asks first; No leaves everything as it was.
            ts.click(sender);
            ASSERT_FALSE(ts.openDialog().is_null());
            EXPECT_EQ(ts.openDialog()["text"], "Do you want to end the program?");
            ts.answer(web::mrNo);
            EXPECT_FALSE(ts.session().restartRequested());
            EXPECT_TRUE(ts.session().authenticated());
            // The first question was closed by No, so the click is repeated to show that refusing
            // once does not block a later end.
            ts.click(sender);
            ts.answer(web::mrYes);
            EXPECT_TRUE(ts.session().restartRequested());
            EXPECT_TRUE(ts.session().takeRenewedId().has_value()) << "leaving is a logout";
            EXPECT_FALSE(ts.session().authenticated());
        }
    }
}

// A window holding typed work is asked about it before the desk's work ends, as its Close asks: Cancel
// keeps the program and the typed value, No drops the value and ends, Yes saves it and ends.
TEST_F(ShellTest, EndProgramAsksAboutTypedWorkFirst) {
    // What it saved outlives it: a desk that ends frees its windows.
    struct Editor : web::Form {
        web::Edit& xName = add<web::Edit>("xName");
        explicit Editor(std::string& saved) {
            setCaption("Editor");
            // The callback is the window's save: it runs when the question is answered with Yes.
            // It writes to a string owned by the test, because the window itself may be gone by
            // then.
            trackChanges([this, &saved] { saved = xName.text(); });
        }
    };
    // Cancel and No both leave saved empty; what tells them apart is whether the session ends. Yes
    // is the one case that fills it, with "Palm".
    const struct {
        int answer;
        bool ended;
        const char* saved;
    } cases[] = {{web::mrCancel, false, ""}, {web::mrNo, true, ""}, {web::mrYes, true, "Palm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        web::TestSession ts(MainModuleFactory());
        auto& page = ts.form<TMainForm>();
        logIn(ts, clerk());
        std::string saved;
        Editor* editor = nullptr;
        ts.run([&] {
            editor = &web::create<Editor>(saved);
            editor->show();
        });
        // Typing is what makes the window count as changed. Without it there would be no second
        // question.
        ts.type(editor->xName, "Palm");
        ts.click(page.mEndProgram);
        // Two questions come in a row. This Yes answers "Do you want to end the program?", and
        // only then may "Save changes?" appear.
        ts.answer(web::mrYes);
        ASSERT_FALSE(ts.openDialog().is_null()) << "the desk ended without a word about the typed name";
        EXPECT_EQ(ts.openDialog()["text"], "Save changes?");
        ts.answer(c.answer);
        EXPECT_EQ(ts.session().restartRequested(), c.ended);
        EXPECT_EQ(saved, c.saved);
        // The window is looked at only when the desk goes on. After No or Yes the session has
        // ended and editor may point to a freed window.
        if (!c.ended) {
            EXPECT_TRUE(editor->showing() && editor->xName.text() == "Palm");
        }
    }
}

TEST_F(ShellTest, AfterLoginTheToolBarShowsAndChangeUserRestartsOnlyTheSession) {
    web::TestSession ts(MainModuleFactory());
    auto& page = ts.form<TMainForm>();
    logIn(ts, clerk());
    EXPECT_TRUE(page.PF1.visible());
    EXPECT_EQ(page.xLogedin.caption(), "User logged in :Sara");
    // The expected value is worked out from today's date with the same helpers, so the test does
    // not depend on the day it runs.
    EXPECT_EQ(page.LoginDay, DayOfDateInt(TodayDateInt()));
    EXPECT_TRUE(page.btnLock.visible());
    EXPECT_FALSE(page.btnUnlock.visible());
    // No setup is read from a database here, so the fields are filled by hand and the two methods
    // are called to carry them to the page. Changing SetupData alone does not redraw anything the
    // test looks at.
    ts.run([&] {
        auto& m = UniMainModule();
        m.SetupData.LockDesktop = true;
        m.SetupData.FirmInfo.FirmName = "فندق النخيل";
        m.SetupData.FirmInfo.FirmNameE = "Palm Hotel";
        m.SetupData.FirmInfo.Phone = "0123";
        page.ShowLockButtons();
        page.ShowFirmHeader();
    });
    // LockDesktop swaps the two buttons: false showed btnLock above, true shows btnUnlock. They
    // are never expected together.
    EXPECT_FALSE(page.btnLock.visible());
    EXPECT_TRUE(page.btnUnlock.visible());
    // The Arabic name stands alone, while the English name is appended to its label: "Firm name :"
    // plus "Palm Hotel".
    EXPECT_EQ(page.xFirmName.caption(), "فندق النخيل");
    EXPECT_EQ(page.xFirmName2.caption(), "Firm name :Palm Hotel");
    EXPECT_EQ(page.Phone.caption(), "Phone :0123");
    EXPECT_TRUE(page.PFirm.visible());

    // A menu item whose form is not built yet says so in a box.
    ts.click(*page.find("mCashBook"));
    ASSERT_FALSE(ts.messages().empty());
    EXPECT_EQ(ts.messages().back(), "This part of the program is not available yet.");

    // Changing the user logs out: the session leaves with a new id, as nobody.
    ts.session().setAuthenticated(true);
    (void)ts.session().takeRenewedId();
    ts.click(page.btnc_Systemcontrol);  // opens its menu in the browser only
    ts.click(page.mChangeCurrentUser);
    EXPECT_TRUE(ts.session().restartRequested());
    // The same call was made before the click and its result dropped, so an id found here comes
    // from the change of user and not from the login.
    EXPECT_TRUE(ts.session().takeRenewedId().has_value());
    EXPECT_FALSE(ts.session().authenticated());
}

TEST_F(ShellTest, TheLoginAndRefreshBuildOneBoardThroughTheRegisteredMaker) {
    // Records the recalc flag of each build in order, which gives both the number of builds and
    // their kind.
    std::vector<bool> recalcs;
    TMainForm::SetBoardMaker([&](web::ScrollBox& host, bool recalc) -> web::Frame& {
        recalcs.push_back(recalc);
        return host.add<web::Frame>("MasterLayout");
    });
    web::TestSession ts(MainModuleFactory());
    auto& page = ts.form<TMainForm>();
    logIn(ts, clerk());
    ts.click(page.btnRefresh);
    ts.click(page.btnRefresh);
    // A direct call passes its argument through unchanged, so the fourth entry is false again,
    // after one from the login and two from Refresh.
    ts.run([&] { page.CreateBoard(false); });
    EXPECT_EQ(recalcs, (std::vector<bool>{false, true, true, false})) << "the login loads, Refresh recomputes";
    ASSERT_NE(page.Board(), nullptr);
    EXPECT_FALSE(page.UniHTMLFrame1.visible());
    // Four builds went into this host. A count of two means that each new board replaced the one
    // before it; if they piled up there would be five children.
    EXPECT_EQ(page.UniScrollBox1.children().size(), 2u) << "the placeholder and one board";
    // The title label doubles as the place for the wait text, so its normal caption has to be back
    // after a build.
    EXPECT_EQ(page.xappName.caption(), "Vireltan System") << "the wait text is taken away again";
}

TEST_F(ShellTest, ThemeIsTheBrowsersChoice) {
    web::TestSession ts(MainModuleFactory());
    auto& page = ts.form<TMainForm>();
    EXPECT_EQ(page.ThemeComboBox.items(), (std::vector<std::string>{"Light", "Dark"}));
    EXPECT_EQ(page.ThemeComboBox.itemIndex(), 0);
    // Choosing index 1 and firing the change event are separate steps; the theme and cookie are
    // checked after both.
    ts.type(page.ThemeComboBox, 1);
    ts.fire(page.ThemeComboBox, "change");
    EXPECT_EQ(ts.session().theme(), "dark");
    auto cookies = opsOf(ts, "cookie");
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0]["name"], "Theme");
    EXPECT_EQ(cookies[0]["value"], "dark");
    // The lifetime is given in hours: 120 hours are five days.
    EXPECT_EQ(cookies[0]["hours"], 120);

    // A second session with the returned cookie must start dark at once, with the theme already in
    // its reset and the combo box on the matching entry.
    web::SessionOptions options;
    options.cookies = {{"Theme", "dark"}};
    web::TestSession again(MainModuleFactory(), options);
    EXPECT_EQ(again.session().theme(), "dark");
    EXPECT_EQ(opsOf(again, "reset").back()["theme"], "dark");
    EXPECT_EQ(again.form<TMainForm>().ThemeComboBox.itemIndex(), 1);
}

TEST_F(ShellTest, ServerModuleCreateReadsAndWritesBackThePort) {
    // A missing key, a text that is no number and 70000, which is above the highest TCP port
    // 65535, all give 8085. Only "9001" is taken as stored.
    const struct {
        const char* stored;  // nullptr: no key
        int port;
    } cases[] = {{nullptr, 8085}, {"9001", 9001}, {"http", 8085}, {"70000", 8085}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The create call writes the port back, so without removing the file the nullptr case
        // would not be sure to start without a key.
        std::filesystem::remove(dir.path() / "VireltanWeb.ini");
        if (c.stored) ini().WriteString("Port", "HTTP", c.stored);
        UniGUIServerModuleCreate();
        EXPECT_EQ(UniServerModule().Port, c.port);
        // The value in force is written back, so "http" and "70000" are replaced in the file by
        // 8085.
        EXPECT_EQ(ini().ReadString("Port", "HTTP", ""), std::to_string(c.port));
    }
    // Built from what the last case left behind: port 8085 and no address or TLS files named.
    web::ServerOptions opt = MainServerOptions();
    EXPECT_EQ(opt.port, 8085);
    EXPECT_EQ(opt.clientFolder, dir.path() / "web");
    EXPECT_EQ(opt.cacheFolder, dir.path() / "temp");
    ASSERT_EQ(opt.imageFolders.size(), 2u);
    EXPECT_EQ(opt.imageFolders[0].urlPrefix, "/Imgs/");
    EXPECT_EQ(opt.imageFolders[1].folder, dir.path() / "files" / "Graphics");
    EXPECT_EQ(opt.host, "0.0.0.0");
    EXPECT_TRUE(opt.tlsCertificate.empty()) << "no TLS until both files are named";
    // The fallback "-" tells a missing key from an empty one. An empty result means that the key
    // exists in the file.
    EXPECT_EQ(ini().ReadString("TLS", "Certificate", "-"), "") << "the keys are written for the administrator to find";

    ini().WriteString("Port", "Address", "127.0.0.1");
    // A relative path is taken from the start folder, so this becomes tls/cert.pem below dir. The
    // absolute key path on the next line must stay as it is.
    ini().WriteString("TLS", "Certificate", "tls/cert.pem");
    ini().WriteString("TLS", "Key", "/etc/vw/key.pem");
    // The INI file has changed since the last create call, so it is run again before the options
    // are asked for.
    UniGUIServerModuleCreate();
    opt = MainServerOptions();
    EXPECT_EQ(opt.host, "127.0.0.1");
    EXPECT_EQ(opt.tlsCertificate, dir.path() / "tls" / "cert.pem");
    EXPECT_EQ(opt.tlsKey, std::filesystem::path("/etc/vw/key.pem"));

    // The sessions one user may hold: written back for the administrator to find, a value out of
    // range taken as the default.
    EXPECT_EQ(ini().ReadString("Sessions", "PerUser", ""), "20");
    EXPECT_EQ(opt.maxSessionsPerUser, 20u);
    // "2" is accepted; "0" is below the range and "many" is no number, so both give 20.
    for (const auto& [stored, perUser] : {std::pair{"2", 2u}, {"0", 20u}, {"many", 20u}}) {
        ini().WriteString("Sessions", "PerUser", stored);
        UniGUIServerModuleCreate();
        EXPECT_EQ(MainServerOptions().maxSessionsPerUser, perUser) << stored;
    }
}

// ---- Refresh of checked-out rows ----

class ClampCheckoutTest : public ShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    void makeBills() {
        // Dates are stored as yyyymmdd and times as hhmm integers: 20240310 and 1300 mean 10 March
        // 2024, 13:00. As integers, both sort in time order.
        db.conn().exec(
            "CREATE TABLE Bills_b (Row_id INTEGER, Checked_out SMALLINT, Date_out INTEGER, Time_out INTEGER)");
    }
    void addBill(int row, int checkedOut, int date, int time) {
        db.conn().exec("INSERT INTO Bills_b VALUES (?, ?, ?, ?)", {row, checkedOut, date, time});
    }
    // The clamp of a page whose session connection the opener makes, at noon of 10 March 2024.
    // False when the clamp did not come back (a busy box ended the event).
    bool clampAtNoon(std::function<std::unique_ptr<db::Connection>()> open) {
        // The clock is global, so the previous one is kept and put back below. With noon fixed,
        // the expected values are 20240310 and 1200 on any day.
        auto previous = SetClock([] { return EncodeDateValue(2024, 3, 10) + EncodeTimeValue(12, 0); });
        web::TestSession ts(MainModuleFactory());
        auto& page = ts.form<TMainForm>();
        // Set only after the clamp has returned. If the event is cut short inside it, the flag
        // stays false and the caller sees the failure.
        bool reached = false;
        ts.run([&] {
            auto& m = UniMainModule();
            // The opener has to be in place before Open(), which uses it. It holds open by
            // reference, which works because ts is destroyed before the parameter.
            m.Conn.SetOpener([&open](const auto&) { return open(); });
            m.Conn.Open();
            page.ClampCheckoutTimes();
            reached = true;
            m.Conn.Close();
        });
        SetClock(previous);
        // Copied into the fixture because ts, which owns the list, is gone once this function
        // returns.
        messages = ts.messages();
        return reached;
    }

    // The parameter names the database engine, so each test body runs against the engines listed
    // at the end.
    testsupport::TestDatabase db{GetParam()};
    std::vector<std::string> messages;
};

TEST_P(ClampCheckoutTest, MovesCheckOutsLaterThanNowToNow) {
    makeBills();
    const struct {
        int row, checkedOut, date, time;
        int wantDate, wantTime;
    } rows[] = {
        {1, 1, 20240311, 900, 20240310, 1200},   // tomorrow morning: later than now
        {2, 1, 20240310, 1300, 20240310, 1200},  // today, after now
        {3, 1, 20240310, 1100, 20240310, 1100},  // today, before now
        {4, 1, 20240309, 1800, 20240309, 1800},  // yesterday
        {5, 0, 20240312, 1400, 20240312, 1400},  // still in the house
    };
    // Row 1 shows why date and time are compared together: 900 is earlier than 1200, yet the date
    // is later, so both fields change. Row 4 is the reverse: 1800 is later than 1200, but on an
    // earlier day, so it stays.
    for (auto& r : rows) addBill(r.row, r.checkedOut, r.date, r.time);
    // The clamp works over a second connection, as a session does, and the result is read back
    // through the first.
    EXPECT_TRUE(clampAtNoon([this] { return db.openAnother(); }));
    for (auto& r : rows) {
        SCOPED_TRACE(r.row);
        auto rs = db.conn().query("SELECT Date_out, Time_out FROM Bills_b WHERE Row_id = ?", {r.row});
        EXPECT_EQ(rs.field(0).toInt(), r.wantDate);
        EXPECT_EQ(rs.field(1).toInt(), r.wantTime);
    }
}

// Fifty desks press Refresh while others save: a clamp with nothing to move must not queue behind
// another desk's save (the file engine's writers take turns) and keep the board waiting.
TEST_P(ClampCheckoutTest, NothingToMoveDoesNotWaitForAnotherDesksSave) {
    makeBills();
    // Neither row qualifies: one left before now, and the other is in the future but not checked
    // out.
    addBill(1, 1, 20240309, 1800);  // yesterday
    addBill(2, 0, 20240312, 1400);  // still in the house
    const std::string file = db.location();
    const bool server = GetParam() != "sqlite";
    // Stays open across the clamp, so the update below is still uncommitted while the clamp runs
    // on its own connection.
    db::Transaction otherDesk(db.conn());
    // Whether the clamp sees 1800 or the uncommitted 1900, the day is 9 March, before now, so
    // there is nothing to move either way.
    db.conn().exec("UPDATE Bills_b SET Time_out = 1900 WHERE Row_id = 1");
    // The file engine is opened through the session's own function, so that its way of waiting for
    // locks is what gets tested; the server engines use the test database's helper.
    EXPECT_TRUE(clampAtNoon([&]() -> std::unique_ptr<db::Connection> {
        if (server) return db.openAnother();
        return OpenSessionFileConnection(file, false, 100);
    }));
    // Compared as a whole list, so a failure prints the text of the box that appeared.
    EXPECT_EQ(messages, std::vector<std::string>{});
    otherDesk.commit();
    auto rs = db.conn().query("SELECT Date_out, Time_out FROM Bills_b ORDER BY Row_id");
    ASSERT_EQ(rs.recordCount(), 2);
    // The clamp must not have written the old time back: 1900 comes from the other desk's commit.
    EXPECT_EQ(rs.value(0, 1).toInt(), 1900) << "the other desk's save stands";
    EXPECT_EQ(rs.value(1, 0).toInt(), 20240312);
}

// Without this the parameterised tests would have no engine to run on.
VW_INSTANTIATE_ENGINES(ClampCheckoutTest);
