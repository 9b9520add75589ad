#include "shell/main_form.h"

#include <algorithm>
#include <mutex>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "platform/web/not_available.h"
#include "session/main_module.h"
#include "shell/form_setup.h"
#include "shell/login.h"
#include "shell/main_menu.h"

namespace {

std::mutex boardMakerMutex;
TMainForm::TBoardMaker& boardMaker() {
    static TMainForm::TBoardMaker maker;
    return maker;
}

// The design shows a control's text in the session's language and carries the other one in its hint.
template <class C>
void bilingual(C& control, std::string_view english, std::string_view arabic) {
    control.setCaption(web::tr(english, arabic));
    control.setHint(web::tr(arabic, english));
}

const char* const kThemeCookie = "Theme";

}  // namespace

// ---- Construction ----

TMainForm::TMainForm()
    : Fx("Fx", "MainForm",
         {
             {11, "Incorrect Room No", "لا يوجد غرفة بهذا الرقم "},
         }) {
    setFullPage(true);
    setLayout(web::Layout::Column, 0);

    PTop.setLayout(web::Layout::Row, 14).setStyleClass("header-bar");
    ImgLogo.setSize(172, 40).setFit("contain");
    xFirmName.setBold(true).setFontSize(16).setFlex(1);
    ThemeComboBox.setWidth(120);

    PApp.setLayout(web::Layout::Row, 10).setStyleClass("toolbar");
    xappName.setStyleClass("title").setFlex(1);
    xDBaname.setStyleClass("muted");
    xDatabaseName.setWidth(220).setMaxLength(63);
    btnLogin.setDefault(true);

    PF1.setLayout(web::Layout::Row, 6).setStyleClass("toolbar").setVisible(false);
    UniImage1.setUrl("/Imgs/Exit.svg").setSize(26, 26);
    btCheckOut.setIcon("⇥");
    btnLock.setIcon("🔒");
    btnUnlock.setIcon("🔓").setVisible(false);
    btnRefresh.setIcon("⟳");
    edUnit.setWidth(96).setMaxLength(15).setPlaceholder(web::tr("Unit No", "رقم الوحدة"));
    btnFind.setIcon("🔍");
    PMenus.setLayout(web::Layout::Row, 4).setFlex(1).setAlign("right");
    mEndProgram.setShortcut("Alt+X");

    // Shown once the firm's data is there; before it the header would only hold its field names.
    PFirm.setLayout(web::Layout::Row, 28, 10).setVisible(false);
    for (web::Label* l : {&xFirmName2, &Adress, &Phone, &Fax}) l->setStyleClass("muted");

    UniScrollBox1.setLayout(web::Layout::Column, 0, 16).setFlex(1).setScroll(true);
    UniHTMLFrame1.setLayout(web::Layout::Column, 8, 28).setStyleClass("card").setAlign("center");
    xBoardTitle.setStyleClass("title");
    xBoardHint.setStyleClass("muted").setWordWrap(true);

    PColorMap.setLayout(web::Layout::Wrap, 16, 8).setStyleClass("status-bar");
    lblColorMap.setBold(true);
    addColorMapEntry("cmExtensionConflict", "Extension Confilict", "تعارض فى التمديد", "#0000ff");
    addColorMapEntry("cmTooManyExtension", "Too Many Extention", "تعدى الحد الأقصى للتمديد", "#800000");
    addColorMapEntry("cmNotCheckedOut", "Customer Not Checkedout", "لم يتم مغادرة النزيل", "#ff0000");
    addColorMapEntry("cmAutoExtension", "AutoExtension Done", "تم مد الاقامة تلقائيا", "#008000");
    addColorMapEntry("cmUnitReserved", "Unit Reserved Now", "الوحدة محجوزة حاليا", "#ffff00");
    addColorMapEntry("cmExtensionAlarm", "Extension Alarm", "تنبيه بمد اقامة", "#a6caf0");

    PStatus.setLayout(web::Layout::Row, 12).setStyleClass("status-bar");
    xStatus.setFlex(1);
    UniProgressBar1.setWidth(200).setHeight(14);

    // Handlers.
    UniSpeedButton1.onClick = [this] { UniSpeedButton1Click(); };
    ThemeComboBox.onChange = [this] { ThemeComboBoxChange(); };
    btnLogin.onClick = [this] { btnLoginClick(); };
    UniImage1.onClick = [this] { MenueClick(UniImage1); };
    for (web::Control* c :
         std::initializer_list<web::Control*>{&btCheckOut, &btnLock, &btnUnlock, &btnRefresh, &btnFind, &btnc_Reports,
                                              &mChangeCurrentUser, &mEndProgram})
        c->onClick = [this, c] { MenueClick(*c); };
    edUnit.onKeyPress = [this](const std::string& key) {
        if (key == "Enter") MenueClick(btnFind);
    };
    BuildMainMenu(*this);
    AttachMenus();

    UniFormCreate();
    UniFormShow();
}

void TMainForm::addColorMapEntry(const char* name, const char* english, const char* arabic, const char* color) {
    auto& entry = PColorMap.add<web::Panel>(name).setLayout(web::Layout::Row, 6);
    entry.add<web::Label>(std::string(name) + "Color").setSize(14, 14).setColor(color);
    auto& text = entry.add<web::Label>(std::string(name) + "Text");
    bilingual(text, english, arabic);
}

void TMainForm::AttachMenus() {
    const std::pair<web::SpeedButton*, web::PopupMenu*> menus[] = {
        {&btnc_Setupdata, &pmSetupdata},
        {&btnc_Transactions, &pmTransactions},
        {&btnc_Systemcontrol, &pmSystemcontrol},
    };
    for (const auto& entry : menus) {
        web::SpeedButton* button = entry.first;
        web::PopupMenu* menu = entry.second;
        if (menu->children().empty()) {
            button->setDropdown(nullptr);
            button->onClick = [this, button] { MenueClick(*button); };
        } else {
            button->setDropdown(menu);
            button->onClick = nullptr;
        }
    }
}

// ---- Creation and show ----

void TMainForm::UniFormCreate() {
    SetupForm(*this, {&Fx});
    TUniMainModule& m = UniMainModule();
    PageRTL = m.IsRTL;
    Fx.IsArabic = PageRTL;
    // The picture lives in the start folder; without it the page shows the program's name only.
    ImgLogo.setUrl("/Imgs/LOGO.GIF");
    BoardBusy = false;
    ConnectedByLogin = false;
    LoginDay = 0;
    board_ = nullptr;
    xDatabaseName.setText(GetCookie("CurrentDBName"));
    // The theme is the browser's own choice, kept in a cookie.
    const auto& themes = web::WebSession::themes();
    std::string theme = GetCookie(kThemeCookie);
    if (std::find(themes.begin(), themes.end(), theme) != themes.end()) web::session().setTheme(theme);
}

void TMainForm::UniFormShow() {
    FillThemeList();
    ApplyLanguage();
}

void TMainForm::FillThemeList() {
    const auto& themes = web::WebSession::themes();
    std::vector<std::string> names;
    for (const auto& t : themes) {
        if (t == "light")
            names.push_back(web::tr("Light", "فاتح"));
        else if (t == "dark")
            names.push_back(web::tr("Dark", "داكن"));
        else
            names.push_back(t);
    }
    ThemeComboBox.setItems(std::move(names));
    auto it = std::find(themes.begin(), themes.end(), web::session().theme());
    ThemeComboBox.setItemIndex(it == themes.end() ? -1 : static_cast<int>(it - themes.begin()));
}

void TMainForm::ApplyLanguage() {
    web::session().setArabic(PageRTL);
    const bool loggedIn = UniMainModule().LoggedIn;
    // The browser's title is the server's ("Vireltan web 5.0 KZV"); the page shows its name in xappName.
    ImgLogo.setHint(web::tr("Vireltan System", "نظام التأجير الفندقي"));
    bilingual(lblTheme, "Theme", "السمة");
    bilingual(UniSpeedButton1, "عربى", "English");
    bilingual(xappName, "Vireltan System", "نظام التأجير الفندقي");
    bilingual(btnLogin, "Log  in ", "دخول ");
    bilingual(xDBaname, "Database", "قاعدة البيانات");

    UniImage1.setHint(web::tr("End Program", "إنهاء البرنامج"));
    bilingual(btCheckOut, "Check out Today", "خروج  اليوم");
    bilingual(btnLock, "Lock", "قفل");
    bilingual(btnUnlock, "Unlock", "فتح القفل");
    bilingual(btnRefresh, "Refresh", "تحديث");
    edUnit.setHint(web::tr("Unit number", "رقم الوحدة"));
    bilingual(btnFind, "Find", "بحث");
    bilingual(btnc_Setupdata, "Setup data", "التجهيز");
    bilingual(btnc_Transactions, "Operations", "الاجراءات");
    bilingual(btnc_Reports, "Reports", "تقارير");
    bilingual(btnc_Systemcontrol, "Options", "إعدادات");
    mChangeCurrentUser.setCaption(web::tr("Change Current user", "تغيير  المستخدم الحالى"));
    mEndProgram.setCaption(web::tr("End Program", "إنهاء البرنامج"));

    if (!loggedIn) {
        xFirmName2.setCaption(" Firm name");
        Adress.setCaption(" Address");
        Phone.setCaption(" Phone");
        Fax.setCaption(" Fax");
    }
    bilingual(xBoardTitle, "Room board", "لوحة الغرف");
    if (!board_) {
        xBoardHint.setCaption(loggedIn
                                  ? web::tr("Press Refresh to load the room board.", "اضغط تحديث لتحميل لوحة الغرف.")
                                  : web::tr("Type the database name and log in to open the room board.",
                                            "اكتب اسم قاعدة البيانات وسجل الدخول لفتح لوحة الغرف."));
    }
    bilingual(lblColorMap, "Color Map", "خريطة الالوان");
}

// ---- Language, theme ----

void TMainForm::UniSpeedButton1Click() {
    PageRTL = !PageRTL;
    ApplyLanguage();
    TUniMainModule& m = UniMainModule();
    m.IsRTL = PageRTL;
    // This browser's choice only, logged in or not: the language of every new session is the
    // administrator's setting ([Lang] RTL), which a clerk's button must not change for all desks.
    // This session starts over in it.
    m.SetBrowserLanguage(PageRTL);
}

void TMainForm::ThemeComboBoxChange() {
    const auto& themes = web::WebSession::themes();
    int i = ThemeComboBox.itemIndex();
    if (i < 0 || i >= static_cast<int>(themes.size())) return;
    web::session().setTheme(themes[i]);
    SetCookie(kThemeCookie, themes[i]);
}

// ---- Login ----

// btnLoginClick, Login and MakeLogin: login.cpp.

void TMainForm::AfterLogin() {
    TUniMainModule& m = UniMainModule();
    PF1.setVisible(true);
    xLogedin.setCaption(web::tr("User logged in :", "تم دخول المستخدم :") + m.CurrentUserName());
    LoginDay = DayOfDateInt(TodayDateInt());
    FillThemeList();
    ApplyLanguage();
    SetStatus({});
    // The board is what a receptionist works on: it comes with the login rather than on the first
    // operation that needs it. A build without a board (tests of the shell) leaves the placeholder.
    bool haveBoard = false;
    {
        std::lock_guard lk(boardMakerMutex);
        haveBoard = static_cast<bool>(boardMaker());
    }
    if (haveBoard && !board_) CreateBoard(false);
}

void TMainForm::ShowFirmHeader() {
    const auto& firm = UniMainModule().SetupData.FirmInfo;
    xFirmName.setCaption(firm.FirmName);
    xFirmName2.setCaption(web::tr("Firm name :", "اسم الشركة :") + firm.FirmNameE);
    Adress.setCaption(web::tr("Adress :", "العنوان :") + firm.Address);
    Phone.setCaption(web::tr("Phone :", "الهاتف :") + firm.Phone);
    Fax.setCaption(web::tr("Fax :", "الفاكس :") + firm.Fax);
    PFirm.setVisible(true);
}

void TMainForm::ShowLockButtons() {
    const bool locked = UniMainModule().SetupData.LockDesktop;
    btnLock.setVisible(!locked);
    btnUnlock.setVisible(locked);
}

// ---- Tool bar and menus ----

void TMainForm::RequireLogin(std::string_view handler) {
    if (UniMainModule().LoggedIn) return;
    WriteAppLog(std::string(handler) + ": refused, nobody has logged in");
    throw web::AbortEvent();
}

void TMainForm::NotAvailableYet(const web::Control& sender) {
    WriteAppLog("MenueClick: " + sender.name() + " is not available in this build");
    // A box the user closes, every time: a line in the status bar is easily missed.
    web::showNotAvailable();
}

void TMainForm::MenueClick(web::Control& sender) {
    RequireLogin("MenueClick");
    if (MainMenuClick(*this, sender)) return;
    if (&sender == &UniImage1 || &sender == &mEndProgram) {
        mEndProgramClick();
    } else if (&sender == &btnRefresh) {
        btnRefreshClick();
    } else if (&sender == &btnc_Reports) {
        btnc_ReportsClick();
    } else if (&sender == &mChangeCurrentUser) {
        LogOutSession();
    } else {
        NotAvailableYet(sender);
    }
}

void TMainForm::UniImage1Click() {
    MenueClick(UniImage1);
}

void TMainForm::btnc_ReportsClick() {
    RequireLogin("btnc_ReportsClick");
    NotAvailableYet(btnc_Reports);
}

bool IsAdministrator(const TzSecUserInfo& user) {
    const auto& r = user.secUser;
    return user.User_id == -1 ||
           (r.CanAddGroup && r.CanDelGroup && r.CanAddUser && r.CanDelUser && r.CanEditPerm && r.CanViewUserLog);
}

void TMainForm::mEndProgramClick() {
    RequireLogin("mEndProgramClick");
    TUniMainModule& m = UniMainModule();
    if (web::ask(web::tr("Do you want to end the program?", "هل تريد إنهاء البرنامج؟")) != web::mrYes) return;
    // Typed work goes only when its window was asked about it, as its Close asks.
    if (!web::session().settleForms()) return;
    // One server serves every desk of every hotel of its databases: a desk ends its own work only.
    // The server stops by its service manager's signal.
    WriteAppLog("End Program: " + LogSessionUser(m) + " leaves; the server goes on for the other desks");
    LogOutSession();
}

// ---- Board ----

void TMainForm::btnRefreshClick() {
    RequireLogin("btnRefreshClick");
    ClampCheckoutTimes();
    CreateBoard(true);
}

void TMainForm::ClampCheckoutTimes() {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    const int today = TodayDateInt(), now = NowTimeInt();
    const std::string later =
        " WHERE Checked_out = " + m.EngineState.SqlTrueValue + " AND (Date_out > ? OR (Date_out = ? AND Time_out > ?))";
    try {
        // Nearly always nothing is later than now. Looking first keeps the board from queueing
        // behind every other desk's save for a write that would change nothing.
        if (conn->query("SELECT 1 FROM Bills_b" + later + " LIMIT 1", {today, today, now}).empty()) return;
        conn->exec("UPDATE Bills_b SET Date_out = ?, Time_out = ?" + later, {today, now, today, today, now});
    } catch (const std::exception& e) {
        // A server that is away has been told of once; the board keeps what it shows.
        if (ServerUnavailable(e)) throw;
        // The board is rebuilt whatever else happened here.
        m.Conn.ErrorMessage = e.what();
    }
}

void TMainForm::SetBoardMaker(TBoardMaker maker) {
    std::lock_guard lk(boardMakerMutex);
    boardMaker() = std::move(maker);
}

void TMainForm::CreateBoard(bool Recalc) {
    if (BoardBusy) return;
    TBoardMaker maker;
    {
        std::lock_guard lk(boardMakerMutex);
        maker = boardMaker();
    }
    if (!maker) {
        WriteAppLog("CreateBoard: the room board is not available in this build");
        web::showNotAvailable();
        return;
    }
    BoardBusy = true;
    const std::string appName = xappName.caption();
    try {
        if (board_) {
            web::Frame* old = board_;
            board_ = nullptr;
            UniScrollBox1.remove(*old);
        }
        UniHTMLFrame1.setVisible(false);
        xappName.setCaption(appName + "\n" +
                            web::tr("Please Wait while loading units", "من فضلك الانتظار اثناء تحميل الوحدات"));
        web::flush();
        board_ = &maker(UniScrollBox1, Recalc);
    } catch (const std::exception& e) {
        WriteAppLog(std::string("CreateBoard:") + e.what());
        if (ServerUnavailable(e)) {
            xappName.setCaption(appName);
            BoardBusy = false;
            throw;
        }
    }
    xappName.setCaption(appName);
    BoardBusy = false;
}

void TMainForm::SetStatus(const std::string& text) {
    xStatus.setCaption(text);
}

// ---- Session ----

TMainForm& MainForm() {
    return web::session().instance<TMainForm>();
}

namespace {

// The main module as the shell makes it: a page nobody has logged in to whose session ended is made
// again with its login dialog open as it was.
class TShellMainModule : public TUniMainModule {
public:
    using TUniMainModule::TUniMainModule;
    bool reopen(const std::string& className) override {
        if (className != "TSecLogin" || LoggedIn || Session().find<TSecLogin>()) return false;
        MainForm().MakeLogin();
        return true;
    }
};

}  // namespace

web::ModuleFactory MainModuleFactory() {
    return [](web::WebSession& s) -> std::unique_ptr<web::SessionModule> {
        auto module = std::make_unique<TShellMainModule>(s);
        // The page reaches the module while it is made, so it comes once the module is in place.
        s.afterEvent([&s] {
            TMainForm& page = MainForm();
            page.show();
            // The page before, on which this browser's user logged in as another, handed the login on.
            if (const web::Json& handed = s.handedOver(); handed.contains("login"))
                FinishHandedOverLogin(page, handed["login"]);
        });
        return module;
    };
}
