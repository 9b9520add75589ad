#pragma once

// TMainForm: the one page every browser session gets. Top to bottom: the top bar (logo, firm name,
// logged-in caption, theme), the application bar (language, program name, database box, login),
// the tool bar PF1 (shown only after a login), the firm header, the room board area, the colour
// map of the board's tile states and the status line with the progress bar.
//
// Before a login the tool bar is hidden and every tool-bar, menu and board action refuses (the
// server checks it too, whatever the browser sends). The language button switches to the other
// language and restarts the session in it: before a login for this browser only (a cookie), after
// one for every session (the program INI file). Changing the user and ending the program log the
// user out; ending the program stops the whole server only for an administrator and restarts just
// the own session for anybody else.
//
// Where later parts plug in:
// - btnLoginClick(): the login road; when the user is in, it calls AfterLogin().
// - MenueClick(): the dispatcher of the tool-bar buttons and menu items; pmSetupdata,
//   pmTransactions and pmSystemcontrol are the drop-down menus of btnc_Setupdata,
//   btnc_Transactions and btnc_Systemcontrol (a menu opens once it has items, see AttachMenus()).
// - SetBoardMaker(): the room board registers how it builds its frame inside UniScrollBox1;
//   CreateBoard() and btnRefreshClick() use it.
// - SetStatus() and UniProgressBar1: the status line.

#include <functional>
#include <string>
#include <string_view>

#include "foundation/msg_holder.h"
#include "foundation/security_records.h"
#include "platform/web/web.h"
#include "shell/main_menu.h"

class TUniMainModule;

class TMainForm : public web::Form {
public:
    // Builds the room board frame in the scroll box and returns it; Recalc asks for every tile to
    // be computed afresh rather than loaded.
    using TBoardMaker = std::function<web::Frame&(web::ScrollBox& host, bool Recalc)>;

    TMainForm();

    // --- Top bar ------------------------------------------------------------------------------------
    web::Panel& PTop = add<web::Panel>("PTop");
    web::Image& ImgLogo = PTop.add<web::Image>("ImgLogo");
    web::Label& xFirmName = PTop.add<web::Label>("xFirmName");
    web::Label& xLogedin = PTop.add<web::Label>("xLogedin");
    web::Label& lblTheme = PTop.add<web::Label>("lblTheme");
    web::ComboBox& ThemeComboBox = PTop.add<web::ComboBox>("ThemeComboBox");

    // --- Application bar ----------------------------------------------------------------------------
    web::Panel& PApp = add<web::Panel>("PApp");
    web::Label& xappName = PApp.add<web::Label>("xappName");
    web::Label& xDBaname = PApp.add<web::Label>("xDBaname");
    web::Edit& xDatabaseName = PApp.add<web::Edit>("xDatabaseName");
    web::Button& btnLogin = PApp.add<web::Button>("btnLogin");
    web::SpeedButton& UniSpeedButton1 = PApp.add<web::SpeedButton>("UniSpeedButton1");

    // --- Tool bar (after login) ---------------------------------------------------------------------
    web::Panel& PF1 = add<web::Panel>("PF1");
    web::Image& UniImage1 = PF1.add<web::Image>("UniImage1");
    web::SpeedButton& btCheckOut = PF1.add<web::SpeedButton>("btCheckOut");
    web::SpeedButton& btnLock = PF1.add<web::SpeedButton>("btnLock");
    web::SpeedButton& btnUnlock = PF1.add<web::SpeedButton>("btnUnlock");
    web::SpeedButton& btnRefresh = PF1.add<web::SpeedButton>("btnRefresh");
    web::Edit& edUnit = PF1.add<web::Edit>("edUnit");
    web::SpeedButton& btnFind = PF1.add<web::SpeedButton>("btnFind");
    web::Panel& PMenus = PF1.add<web::Panel>("PMenus");
    web::SpeedButton& btnc_Setupdata = PMenus.add<web::SpeedButton>("btnc_Setupdata");
    web::SpeedButton& btnc_Transactions = PMenus.add<web::SpeedButton>("btnc_Transactions");
    web::SpeedButton& btnc_Reports = PMenus.add<web::SpeedButton>("btnc_Reports");
    web::SpeedButton& btnc_Systemcontrol = PMenus.add<web::SpeedButton>("btnc_Systemcontrol");
    web::PopupMenu& pmSetupdata = PF1.add<web::PopupMenu>("pmSetupdata");
    web::PopupMenu& pmTransactions = PF1.add<web::PopupMenu>("pmTransactions");
    web::PopupMenu& pmSystemcontrol = PF1.add<web::PopupMenu>("pmSystemcontrol");
    // The menu table (main_menu.cpp) puts its Options items around the page's own two.
    web::MenuItem& mChangeCurrentUser =
        MenuItemsBefore(pmSystemcontrol, "mChangeCurrentUser").item("mChangeCurrentUser", "");
    web::MenuItem& mEndProgram = MenuItemsBefore(pmSystemcontrol, "mEndProgram").item("mEndProgram", "");

    // --- Firm header --------------------------------------------------------------------------------
    web::Panel& PFirm = add<web::Panel>("PFirm");
    web::Label& xFirmName2 = PFirm.add<web::Label>("xFirmName2");
    web::Label& Adress = PFirm.add<web::Label>("Adress");
    web::Label& Phone = PFirm.add<web::Label>("Phone");
    web::Label& Fax = PFirm.add<web::Label>("Fax");

    // --- Board area ---------------------------------------------------------------------------------
    web::ScrollBox& UniScrollBox1 = add<web::ScrollBox>("UniScrollBox1");
    // Stands where the board will be until the first board is built.
    web::Panel& UniHTMLFrame1 = UniScrollBox1.add<web::Panel>("UniHTMLFrame1");
    web::Label& xBoardTitle = UniHTMLFrame1.add<web::Label>("xBoardTitle");
    web::Label& xBoardHint = UniHTMLFrame1.add<web::Label>("xBoardHint");

    // --- Colour map ---------------------------------------------------------------------------------
    web::Panel& PColorMap = add<web::Panel>("PColorMap");
    web::Label& lblColorMap = PColorMap.add<web::Label>("lblColorMap");

    // --- Status line --------------------------------------------------------------------------------
    web::Panel& PStatus = add<web::Panel>("PStatus");
    web::Label& xStatus = PStatus.add<web::Label>("xStatus");
    web::ProgressBar& UniProgressBar1 = PStatus.add<web::ProgressBar>("UniProgressBar1");

    // The page's messages, in the session's language.
    Tx60MsgHolder Fx;

    // --- Page state ---------------------------------------------------------------------------------
    bool BoardBusy = false;         // a board is being built
    bool ConnectedByLogin = false;  // the login road connected this session
    bool PageRTL = false;
    int LoginDay = 0;  // day of the month of the login

    // --- Handlers -----------------------------------------------------------------------------------
    void UniFormCreate();
    void UniFormShow();
    void UniSpeedButton1Click();
    void ThemeComboBoxChange();
    void UniImage1Click();
    void btnRefreshClick();
    // The login road (login.cpp): the button opens the login dialog (OpenLoginDialog, MakeLogin) for
    // the database of the box; the dialog's Ok connects the session to it for its try (Login: true
    // when it is connected, the schema upgraded) and, once the user is in, EnterLoggedIn shows the page
    // of a logged-in user.
    void btnLoginClick();
    bool OpenLoginDialog();
    bool Login();
    void MakeLogin();
    void EnterLoggedIn();
    void btnc_ReportsClick();
    void mEndProgramClick();
    // One dispatcher for the tool-bar buttons and menu items.
    void MenueClick(web::Control& sender);

    // --- Operations ---------------------------------------------------------------------------------
    void FillThemeList();
    void ApplyLanguage();
    // btnLock or btnUnlock, by the setting LockDesktop.
    void ShowLockButtons();
    // The firm's name, address, phone and fax from the session's settings.
    void ShowFirmHeader();
    // What the page shows once a user has logged in: the tool bar and the logged-in caption.
    void AfterLogin();
    // Checked-out stay rows whose recorded check-out lies after now get now as their check-out.
    void ClampCheckoutTimes();
    // Builds (or rebuilds) the room board in the scroll box.
    void CreateBoard(bool Recalc);
    // The room board frame; null until one is built.
    web::Frame* Board() const { return board_; }
    void SetStatus(const std::string& text);
    // Opens the drop-down menus that have items; a menu button without one reports to MenueClick.
    void AttachMenus();

    static void SetBoardMaker(TBoardMaker maker);

private:
    // Ends the handler when nobody has logged in yet.
    void RequireLogin(std::string_view handler);
    void NotAvailableYet(const web::Control& sender);
    void addColorMapEntry(const char* name, const char* english, const char* arabic, const char* color);

    web::Frame* board_ = nullptr;
};

// The session's main page.
TMainForm& MainForm();

// A user with all six main rights, or the built-in administrator (User_id -1).
bool IsAdministrator(const TzSecUserInfo& user);

// The factory the server makes every session with: its main module, then its main page.
web::ModuleFactory MainModuleFactory();
