#include "shell/login.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "database/connection_settings.h"
#include "database/kzv_connection.h"
#include "database/password_hash.h"
#include "database/upgrade.h"
#include "foundation/daily_log.h"
#include "foundation/ini_file.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/server.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/settings.h"
#include "session/user_rights.h"
#include "shell/connection_wizard.h"
#include "shell/desk_sessions.h"
#include "shell/form_setup.h"
#include "shell/known_logins.h"
#include "shell/main_form.h"
#include "shell/master_data.h"
#include "shell/user_security.h"

namespace {

// --- Steps of other parts ---

std::mutex hooksMutex;
struct Hooks {
    TLoginUpgradeStep upgrade;
    THotelListOpener hotelList;
    TDayCloseSender dayClose;
    TLoginCheckStarted checkStarted;
};
Hooks& hooks() {
    static Hooks h;
    return h;
}
Hooks currentHooks() {
    std::lock_guard lk(hooksMutex);
    return hooks();
}

// --- Session steps ---

// Fills SetupData with the hotel's settings; false when they could not be read (logged).
bool loadSettings(TUniMainModule& m, int hotelId, int userId) {
    db::Connection* c = m.Conn.Connection();
    if (!c) return false;
    TSettingsContext context;
    context.CurrentUserID = userId;
    context.StartFolder = m.StartFolder;
    TAppSetupDataRec setup;
    bool ok = true;
    try {
        LoadHotelSettings(*c, context, setup, hotelId, userId);
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        m.KeepError("LoadHotelSettings", e.what());
        ok = false;
    }
    m.SetupData = std::move(setup);
    return ok;
}

// The version of the user's row his session's rights follow; none when it cannot be read (logged),
// and then the session keeps the rights of its login.
std::optional<int> readRightsVersion(TUniMainModule& m, int hotelId, int userId) {
    db::Connection* c = m.Conn.Connection();
    if (!c) return std::nullopt;
    try {
        if (auto row = ReadUserRightsRow(*c, hotelId, userId)) return row->Rights_version;
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        m.KeepError("Login: the version of the user's rights", e.what());
    }
    return std::nullopt;
}

// The hotel whose firm the page shows before anybody has logged in: the session's, else the first
// hotel of the database; 0 when it has none.
int headerHotel(TUniMainModule& m) {
    if (m.CurrentHotelID > 0) return m.CurrentHotelID;
    db::Connection* c = m.Conn.Connection();
    if (!c) return 0;
    try {
        return static_cast<int>(c->scalar("SELECT MIN(Hotel_id) FROM Hotels").toInt());
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        m.KeepError("Login", e.what());
        return 0;
    }
}

// Every main right: what the database's administrator has.
constexpr std::int64_t kAllMainRights = 4095;

void openNewHotel() {
    // Only a proven right opens the way to a new hotel: the page, anonymous still, is nobody's flood,
    // and its user may take his time over the hotel's details.
    web::session().setProven();
    if (auto opener = currentHooks().hotelList) {
        opener(0, "", "");
        return;
    }
    WriteAppLog("Login: a hotel is to be added and the hotel list is not available in this build");
    web::showMessage(web::tr("The hotel list, where a hotel is added, is not available in this version.",
                             "قائمة الفنادق التي يضاف منها الفندق غير متاحة في هذا الإصدار."));
}

int hotelCount(TUniMainModule& m) {
    return MainDCount(m, "Hotels");
}

// The first hotel of a database is made by whoever proved a right to it; anybody else is told how.
void offerFirstHotel(TUniMainModule& m) {
    if (MayMakeFirstHotel(m)) {
        openNewHotel();
        return;
    }
    WriteAppLog("Login: " + LogUserName(m.CurrentDBName) +
                " has no hotel; the hotel editor waits for its administrator");
    web::showMessage(
        web::tr("This database has no hotel yet. To create the first one, log in with hotel number 0 as the "
                "database's administrator.",
                "لا يوجد فندق في قاعدة البيانات هذه بعد. لإنشاء الفندق الأول ادخل برقم الفندق 0 باسم مدير "
                "قاعدة البيانات."));
}

// An administrator of the database itself (hotel 0), with every main right.
bool databaseAdministrator(TUniMainModule& m, int userId) {
    db::Connection* c = m.Conn.Connection();
    if (!c) return false;
    try {
        const std::int64_t features =
            c->scalar("SELECT Features FROM secUsers WHERE Hotel_id = 0 AND User_id = ?", {userId}).toInt();
        return (features & kAllMainRights) == kAllMainRights;
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        m.KeepError("Login", e.what());
        return false;
    }
}

// The wizard ran and saved a data source: that is the one the user wants now, under its own name.
bool connectWizardDataSource(TMainForm& page, TUniMainModule& m) {
    TKZVAdoConnection& manager = *m.DBConnection;
    if (!manager.ConnectionSettings || manager.ConnectionSettings->DatabaseName.empty()) return false;
    const std::string name = manager.ConnectionSettings->DatabaseName;
    manager.mDatabaseName = name;
    m.CurrentDBName = name;
    page.xDatabaseName.setText(name);
    SetCookie("CurrentDBName", name);
    return manager.OpenMainModuleSpecificConnection();
}

// One key per user name and browser address: a failure from one address must not lock the user
// out everywhere, and a fresh session must not buy fresh tries.
// A typed user name as the throttle keys it: trimmed, in lower case.
std::string throttleName(std::string_view name) {
    std::string key = Trim(name);
    for (char& ch : key)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return key;
}

std::string throttleKey(int hotel, std::string_view name, const std::string& address) {
    return "login|" + std::to_string(hotel) + "|" + throttleName(name) + "|" + address;
}

// The keys a try is counted on before its check: the user name at the address; for an address the
// account has not logged in from, the address over all names, and its /24 or /64 unless somebody
// logged in from the address (so a stranger next door cannot hold a desk's address).
struct TLoginKeys {
    std::vector<TLoginThrottle::Key> All;
    TLoginKeys(int hotel, std::string_view name, const std::string& address, bool trusted, bool knownToAnyone) {
        All.push_back({throttleKey(hotel, name, address)});
        if (trusted) return;
        All.push_back({"login|address|" + address, kLoginAddressFreeFailures});
        if (!knownToAnyone) All.push_back({"login|network|" + web::networkOf(address), kLoginNetworkFreeFailures});
    }
};

// Guesses at one account spread over many addresses share a budget of their own. So that a stranger
// cannot lock the user out with it, an address from which the account logged in before goes on
// without it (its own per-address count still holds), and so does a try from a new address in its
// turn (TLoginThrottle::TakeHeldTurn).
std::string accountThrottleKey(int hotel, std::string_view name) {
    return "login|account|" + std::to_string(hotel) + "|" + throttleName(name);
}
constexpr int kAccountFreeFailures = 10;
// While the same user's tries from its address ahead of it keep becoming known, a try waits its turn,
// however long the line.
std::atomic<std::chrono::milliseconds::rep> pendingPatience{kLoginPendingPatience.count()};

// The addresses an account logged in from outlive a restart; an account is one of its database.
std::string knownAccount(const TUniMainModule& m, const std::string& account) {
    return m.CurrentDBName + "|" + account;
}
bool knownAddress(const TUniMainModule& m, const std::string& account, const std::string& address) {
    return KnownLoginAddresses(m.FilesPath).Known(knownAccount(m, account), address);
}
void rememberAddress(const TUniMainModule& m, const std::string& account, const std::string& address) {
    try {
        KnownLoginAddresses(m.FilesPath).Remember(knownAccount(m, account), address);
    } catch (const std::exception& e) {
        // The user is in; only the next restart would not know the address.
        WriteAppLog(std::string("Login: the known addresses could not be kept: ") + e.what());
    }
}

// The data source's name as Database.ini spells it: sections are found without regard to case, but
// the name also names the database file, and file names do not forgive case.
std::string storedDataSourceName(const TUniMainModule& m, const std::string& typed) {
    try {
        for (const std::string& section : IniFile(TMMConnectionSettings(m.FilesPath).DatabaseIniFile()).ReadSections())
            if (SameText(section, typed)) return section;
    } catch (const std::exception&) {
        // An unreadable file is the connection manager's to report.
    }
    return typed;
}

// A database without the company's tables cannot be logged into: the user reads why, and may have
// them made by the connection wizard, which asks for the maintenance code before it writes them.
bool offerTables(TMainForm& page, TUniMainModule& m) {
    const std::string name = m.CurrentDBName;
    WriteAppLog("Login: the database " + LogUserName(name) + " has no tables");
    m.Conn.Close();
    const int answer = web::ask(
        web::tr("The database " + name +
                    " has no tables yet. Open the connection wizard to create them (choose the existing database "
                    "and \"Create Tables\"; it asks for the maintenance code)?",
                "لا توجد جداول في قاعدة البيانات " + name +
                    " بعد. هل تريد فتح معالج الاتصال لإنشائها (اختر قاعدة البيانات الموجودة و\"إنشاء الجداول\"؛ "
                    "سيطلب رمز الصيانة)؟"),
        web::Buttons::YesNo);
    if (answer != web::mrYes || !m.DBConnection->CreateNewConn()) return false;
    if (!connectWizardDataSource(page, m)) return false;
    try {
        if (auto upgrade = currentHooks().upgrade) upgrade(m);
    } catch (const TNoCompanyTables&) {
        // The wizard was left without creating them; the user reads the question again at the next try.
        m.Conn.Close();
        return false;
    }
    return true;
}

}  // namespace

void SetLoginUpgradeStep(TLoginUpgradeStep step) {
    std::lock_guard lk(hooksMutex);
    hooks().upgrade = std::move(step);
}

void SetHotelListOpener(THotelListOpener opener) {
    std::lock_guard lk(hooksMutex);
    hooks().hotelList = std::move(opener);
}

void SetDayCloseSender(TDayCloseSender sender) {
    std::lock_guard lk(hooksMutex);
    hooks().dayClose = std::move(sender);
}

void SetLoginCheckStarted(TLoginCheckStarted started) {
    std::lock_guard lk(hooksMutex);
    hooks().checkStarted = std::move(started);
}

void SetLoginPendingPatience(std::chrono::milliseconds patience) {
    pendingPatience = patience.count();
}

bool MayMakeFirstHotel(const TUniMainModule& m) {
    return !m.FirstHotelDataSource.empty() && SameText(m.FirstHotelDataSource, m.CurrentDBName);
}

bool MayAddHotelAsDatabaseAdministrator(const TUniMainModule& m) {
    return !m.HotelAdminDataSource.empty() && SameText(m.HotelAdminDataSource, m.CurrentDBName);
}

void EndDatabaseAdministratorHotel(TUniMainModule& m) {
    m.HotelAdminDataSource.clear();
}

std::string LoginTurnNetwork(const std::string& address) {
    // An IPv6 address has its /64, /56 and /48; an IPv4 one its /24 and /16.
    const std::vector<std::string> networks = web::networksOf(address);
    return networks.size() == 3 ? networks.back() : networks.front();
}

// ---- The main page's part of the road ----

void TMainForm::btnLoginClick() {
    if (IsEmptyText(xDatabaseName.text()))
        throw web::UserError("Please Fill Database Name", "من فضلك ادخل اسم قاعدة البيانات");
    if (!Login()) return;
    MakeLogin();
    // Over the login dialog: the hotel to log in to is made first, and the dialog waits beneath.
    if (std::exchange(FirstHotelWanted, false)) offerFirstHotel(UniMainModule());
}

bool TMainForm::Login() {
    TUniMainModule& m = UniMainModule();
    const std::string name = storedDataSourceName(m, Trim(xDatabaseName.text()));
    if (name != xDatabaseName.text()) xDatabaseName.setText(name);
    const bool connected = m.Conn.Connected();
    if (name == m.CurrentDBName && connected) return true;
    SetCookie("CurrentDBName", name);
    if (connected) {
        // The session's statements, its engine and its cached engine type all follow the database
        // it is connected to; the new name serves the browser's next session.
        WriteAppLog("Login: the session stays on " + m.CurrentDBName + "; " + LogUserName(name) +
                    " is kept for the next session");
        web::showMessage(web::tr("This session stays on the database " + m.CurrentDBName +
                                     ". Use Change Current user to work on " + name + ".",
                                 "تبقى هذه الجلسة على قاعدة البيانات " + m.CurrentDBName +
                                     ". استخدم تغيير المستخدم الحالى للعمل على " + name + "."));
        return true;
    }

    m.CurrentDBName = name;
    ConnectedByLogin = true;
    TKZVSessionLinks links;
    links.Conn = &m.Conn;
    links.FilesFolder = m.FilesPath;
    links.SetEngineState = [&m](const TKZVEngineState& state) { m.EngineState = state; };
    // Outlives this call with the manager; tells this call whether the wizard saved a data source.
    auto wizardSaved = std::make_shared<bool>(false);
    links.ShowConnectionWizard = [wizardSaved] {
        std::unique_ptr<TMMConnectionSettings> saved = ShowConnectionWizard();
        *wizardSaved = saved != nullptr;
        return saved;
    };
    m.DBConnection = std::make_unique<TKZVAdoConnection>(name, std::move(links));
    m.DBConnection->BiDiMode = PageRTL ? bdRightToLeft : bdLeftToRight;
    const bool opened = m.DBConnection->DoConnectDB() || (*wizardSaved && connectWizardDataSource(*this, m));
    if (!opened || !m.Conn.Connected()) {
        WriteAppLog("Login: no connection to " + LogUserName(m.CurrentDBName));
        return false;
    }

    try {
        if (auto upgrade = currentHooks().upgrade) {
            try {
                upgrade(m);
            } catch (const TNoCompanyTables&) {
                if (!offerTables(*this, m)) return false;
            }
        } else {
            WriteAppLog("UpgradeSessionDatabase: the schema upgrade is not available in this build; skipped");
        }

        if (const int hotel = headerHotel(m); hotel > 0) {
            loadSettings(m, hotel, 0);
            ShowFirmHeader();
            ShowLockButtons();
        }
        FirstHotelWanted = hotelCount(m) == 0;
    } catch (...) {
        // The server went away half-way (the user was told): the next click takes the whole road again
        // rather than a connection that skipped its checks.
        m.Conn.Close();
        throw;
    }
    return true;
}

void TMainForm::MakeLogin() {
    OpenSecLogin([this](int result) {
        if (result != web::mrOk) {
            xLogedin.setCaption("");
            return;
        }
        TUniMainModule& m = UniMainModule();
        // The settings now are those of the hotel logged into.
        ShowFirmHeader();
        ShowLockButtons();
        AfterLogin();
        if (auto send = currentHooks().dayClose) {
            send(m, [this](int sent) {
                if (sent == 1)
                    SetStatus(web::tr("Day close Report send Successfully", " تم  ارسال تقرير نهاية اليوم السابق"));
            });
        } else {
            WriteAppLog("SendToTourismPlatform: the day-close report is not available in this build; skipped");
        }
    });
}

// ---- The login dialog ----

TSecLogin::TSecLogin() {
    setCaption(web::tr("User login", "دخول المستخدم"));
    setWidth(380);
    setLayout(web::Layout::Column, 12, 22);

    xTitle.setCaption(web::tr("Welcome", "مرحباً")).setStyleClass("title");
    xDatabase.setStyleClass("muted");
    xHotelNo.setLabel(web::tr("Hotel No", "كود الفندق")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(9);
    XUserName.setLabel(web::tr("User name", "اسم المستخدم")).setMaxLength(50);
    XPassword.setLabel(web::tr("Password", "كلمة المرور")).setPassword(true).setMaxLength(128);
    chRemember.setCaption(web::tr("Remember Data", "تذكر البيانات"));
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(web::tr("Ok", "موافق")).setDefault(true).setWidth(104);
    btnCancel.setCaption(web::tr("Cancel", "إهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(104);
    btnOk.onClick = [this] { btnOkClick(); };

    UniLoginFormCreate();
}

void TSecLogin::UniLoginFormCreate() {
    SetupForm(*this);
    TUniMainModule& m = UniMainModule();
    XUserName.setText(GetCookie("XUserName"));
    XPassword.setText("");
    // Browsers of earlier versions may still hold a remembered password: it goes now.
    if (!GetCookie("XPassword").empty()) SetCookie("XPassword", "");
    xHotelNo.setText("1");
    chRemember.setChecked(true);
    xDatabase.setCaption(m.CurrentDBName.empty() ? std::string()
                                                 : web::tr("Database: ", "قاعدة البيانات: ") + m.CurrentDBName);
    xDatabase.setVisible(!m.CurrentDBName.empty());
    CreateSessionUserSecurity(m);
    TriesLeft = 3;
}

void TSecLogin::btnOkClick() {
    TUniMainModule& m = UniMainModule();
    if (!m.UserSecurity) CreateSessionUserSecurity(m);
    TUserSecurity& security = *m.UserSecurity;

    const int hotelNo = StrToIntSafe(Trim(xHotelNo.text()));
    // Hotel 0 is the way to a new hotel: the first of a new database is open to the session that
    // proved its right to it in the connection wizard; every hotel to the database's administrator,
    // whose try counts like any other.
    const bool newHotel = hotelNo == 0;
    if (newHotel) {
        if (!m.Conn.Connected()) return;
        if ((hotelCount(m) == 0 && MayMakeFirstHotel(m)) || MayAddHotelAsDatabaseAdministrator(m)) {
            openNewHotel();
            return;
        }
    }

    const std::string userName = XUserName.text();
    const std::string password = XPassword.text();
    const std::string address = web::session().clientAddress();
    const std::string account = accountThrottleKey(hotelNo, userName);
    const std::string network = LoginTurnNetwork(address);
    TLoginThrottle& throttle = LoginThrottle();
    // The account's budget counts failures only once they are known: clerks sharing an account log in
    // from many desks at the same moment. Tries of one address are counted before the check, so that
    // many sessions at once see each other; one that only those keep out waits for their outcome, so
    // that right passwords typed at once behind one address all get in.
    const bool trusted = knownAddress(m, account, address);
    const bool knownToAnyone = trusted || KnownLoginAddress(address);
    const TLoginKeys keys(hotelNo, userName, address, trusted, knownToAnyone);
    auto wait = trusted ? std::chrono::seconds(0) : throttle.Wait(account);
    bool heldTurn = false;
    if (wait.count() > 0) {
        if (auto turn = throttle.TakeHeldTurn(account, network); turn.count() > 0) {
            wait = std::min(wait, turn);
        } else {
            wait = std::chrono::seconds(0);
            heldTurn = true;
            WriteAppLog("Login: hotel " + std::to_string(hotelNo) + ", user " + LogUserName(userName) +
                        " is held by failed tries; a try from the new address " + address + " is checked in its turn");
        }
    }
    // A turn that ends with nothing checked stays the network's.
    auto unchecked = [&] {
        if (heldTurn) throttle.ReturnHeldTurn(account, network);
    };
    if (wait.count() == 0) {
        const TLoginThrottle::PendingReserve turn =
            throttle.ReserveAfterPending(keys.All, std::chrono::milliseconds(pendingPatience.load()));
        // Nothing failed: other tries from this address are still being checked, and none of
        // them was for a long while.
        if (turn.StillChecking) {
            unchecked();
            WriteAppLog("Login not checked: hotel " + std::to_string(hotelNo) + ", user " + LogUserName(userName) +
                        ", other logins from " + address + " were still being checked");
            throw web::UserError(
                "Other logins from this address are still being checked. Please try again in a moment.",
                "ما زال التحقق جارياً من دخول آخر من هذا العنوان. من فضلك حاول مرة أخرى بعد قليل.");
        }
        wait = turn.Wait;
        if (wait.count() > 0) unchecked();
    }
    if (wait.count() > 0) {
        WriteAppLog("Login refused: too many failed tries, hotel " + std::to_string(hotelNo) + ", user " +
                    LogUserName(userName) + ", from " + address + ", " + std::to_string(wait.count()) + " s to wait");
        throw web::UserError(
            "Too many failed tries. Please wait " + std::to_string(wait.count()) + " seconds and try again.",
            "محاولات فاشلة كثيرة. من فضلك انتظر " + std::to_string(wait.count()) + " ثانية ثم حاول مرة أخرى.");
    }
    // A failed try counts on every key it was reserved on, on the account unless the address is the
    // account's own, and against the network's next turn when it had one.
    auto failed = [&] {
        for (const TLoginThrottle::Key& k : keys.All) throttle.Settle(k.Name);
        if (!trusted) throttle.Failed(TLoginThrottle::Key{account, kAccountFreeFailures});
        if (heldTurn) throttle.HeldTurnFailed(account, network);
    };

    // The check runs for the typed hotel; the session moves to it only when the user is in.
    security.Hotel_Id = hotelNo;
    int userId = 0;
    TLoginCheck check = TLoginCheck::Wrong;
    std::string accountText, permissionText;
    std::optional<int> rightsVersion;
    bool refused = false, shipped = false;
    try {
        if (auto started = currentHooks().checkStarted) started();
        // Strangers' tries wait behind those of addresses somebody logged in from, and take turns with
        // the tries of other networks and addresses rather than the check of whoever sent most.
        const PasswordHashesFor share({trusted ? 0 : knownToAnyone ? 1 : 2, network, address});
        check = security.CheckLogin(userName, password, &userId);
        if (check == TLoginCheck::Ok) {
            // Read before the rights: a change in between is taken at the session's first action.
            rightsVersion = readRightsVersion(m, hotelNo, userId);
            security.GetAccountInfo(userId, accountText, permissionText);
        }
        refused = newHotel && check == TLoginCheck::Ok && !databaseAdministrator(m, userId);
        // Every installation starts with that password: whoever knows the program knows it.
        shipped = newHotel && check == TLoginCheck::Ok && !refused && password == kFirstAdminPassword;
    } catch (...) {
        // The server was away or busy (the user has read which): nothing was checked, so this was
        // no try, and the user may try again at once.
        security.Hotel_Id = m.CurrentHotelID;
        for (const TLoginThrottle::Key& k : keys.All) throttle.Refund(k.Name);
        unchecked();
        WriteAppLog("Login not checked: hotel " + std::to_string(hotelNo) + ", user " + LogUserName(userName) +
                    ", the database did not answer, from " + address);
        throw;
    }

    if (shipped) {
        security.Hotel_Id = m.CurrentHotelID;
        WriteAppLog("Login refused: hotel 0, user " + LogUserName(userName) +
                    ", the password still holds its shipped value, from " + address);
        // No success: the address earns no trust, and the try counts like a wrong one.
        failed();
        XPassword.setText("");
        web::showError(ShippedDatabaseAdminPasswordMessage());
        OpenSecDatabaseAdminPassword(userName);
        return;
    }

    if (check != TLoginCheck::Ok || accountText.empty() || refused) {
        security.Hotel_Id = m.CurrentHotelID;
        const char* reason = check == TLoginCheck::Expired    ? "account expired"
                             : check == TLoginCheck::NoAccess ? "not connected"
                                                              : "wrong user name or password";
        WriteAppLog("Login failed: hotel " + std::to_string(hotelNo) + ", user " + LogUserName(userName) + ", " +
                    reason + ", from " + address);
        failed();
        XPassword.setText("");
        --TriesLeft;
        if (TriesLeft < 1) close(web::mrCancel);
        if (check == TLoginCheck::Expired)
            web::showError(web::tr("Account expired.", "انتهت صلاحية الحساب."));
        else
            web::showError(web::tr("Incorrect user name or password.", "اسم المستخدم  أو كلمة المرور غير صحيحة."));
        return;
    }

    throttle.Succeeded(keys.All.front().Name);
    // The other tries of the address and its network, and other addresses' failures at this account,
    // keep counting.
    for (std::size_t i = 1; i < keys.All.size(); ++i) throttle.Refund(keys.All[i].Name);
    rememberAddress(m, account, address);
    SetCookie("XUserName", chRemember.checked() ? userName : std::string());
    SetCookie("XPassword", "");
    XPassword.setText("");
    if (newHotel) {
        // Not a login into a hotel: the session stays anonymous and only gets a hotel made, as far as
        // the administrator's own rights on the hotel list go.
        security.Hotel_Id = m.CurrentHotelID;
        TzSecUserInfo administrator;
        std::vector<TzSecUsersFormPreviliges> rights;
        TextToUserInfo(accountText, permissionText, administrator, rights, m.IsRTL);
        if (!CheckScreenPermission(rights, true, kHotelListScreen, kActionAdd)) {
            WriteAppLog("Login: the database administrator " + LogUserName(userName) + " may not add hotels to " +
                        m.CurrentDBName + ", from " + address);
            RefuseWith(kNoRightText);
        }
        m.HotelAdminDataSource = m.CurrentDBName;
        WriteAppLog("Login: the database administrator " + LogUserName(userName) + " adds a hotel to " +
                    m.CurrentDBName + ", from " + address);
        openNewHotel();
        return;
    }

    TextToUserInfo(accountText, permissionText, m.UserInfo, m.Permissions, m.IsRTL);
    m.RightsVersion = rightsVersion;
    // Read before the session counts as logged in: a server gone meanwhile leaves the dialog open for
    // another try, never a session without its hotel's settings.
    loadSettings(m, hotelNo, m.CurrentUserID());
    try {
        AdmitLoggedInSession(m, hotelNo);
    } catch (...) {
        security.Hotel_Id = m.CurrentHotelID;
        throw;
    }
    m.LoggedIn = true;
    m.CurrentHotelID = hotelNo;
    m.LoginHotelNo = hotelNo;
    WriteAppLog("Login: Emp ID: " + LogSessionUser(m));
    InitDBEngine(m, m.CurrentDBName);
    // An id that was seen before the login must not carry the user's rights.
    web::session().renewId();
    close(web::mrOk);
}

void LogOutSession() {
    if (TUniMainModule* m = TryUniMainModule()) {
        if (m->LoggedIn) WriteAppLog("Logout: " + LogSessionUser(*m));
        // Whatever still reaches this session before it ends acts for nobody.
        m->LoggedIn = false;
        m->UserInfo = {};
        m->Permissions.clear();
        m->RightsVersion.reset();
        m->RestartSession();
    }
    web::session().setAuthenticated(false);
    web::session().renewId();
}

void OpenSecLogin(std::function<void(int)> callback) {
    auto& dlg = web::create<TSecLogin>();
    web::showModal(dlg, [callback](TSecLogin&, int result) {
        if (callback) callback(result);
    });
}

VW_CATALOGUE_FORM(TSecLogin, [] { OpenSecLogin({}); });
