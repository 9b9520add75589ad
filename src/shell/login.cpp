#include "shell/login.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>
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
#include "platform/db/connection_pool.h"
#include "platform/db/reopening_connection.h"
#include "platform/web/server.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/settings.h"
#include "session/user_rights.h"
#include "shell/connection_wizard.h"
#include "shell/desk_sessions.h"
#include "shell/device_cookies.h"
#include "shell/form_setup.h"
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

// While the tries of the same budget ahead of it keep becoming known, a try waits its turn, however
// long the line.
std::atomic<std::chrono::milliseconds::rep> pendingPatience{kLoginPendingPatience.count()};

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

TLoginThrottle::Key UntrustedLoginKey(const std::string& account) {
    return {"login|untrusted|" + account, kUntrustedFreeFailures, kLoginHoldPeriod};
}

std::chrono::seconds NewBrowsersHeldFor(const std::string& account) {
    return LoginThrottle().Wait(UntrustedLoginKey(account).Name);
}

void ReleaseNewBrowsers(const std::string& account) {
    LoginThrottle().Succeeded(UntrustedLoginKey(account).Name);
}

std::vector<PasswordHashBudget> LoginOrigin(const std::string& address) {
    const std::vector<std::string> networks = web::networksOf(address);
    std::vector<PasswordHashBudget> origin;
    if (networks.size() == 3) {
        // An IPv6 address: its /48 and /56 as networks, its /64 as one address (a host picks any of it).
        origin = {{networks[2], kLoginNetworkBurst, kLoginNetworkPerSecond},
                  {networks[1], kLoginNetworkBurst, kLoginNetworkPerSecond},
                  {networks[0], kLoginAddressBurst, kLoginAddressPerSecond}};
    } else if (networks.front() != address) {
        origin = {{networks.front(), kLoginNetworkBurst, kLoginNetworkPerSecond},
                  {address, kLoginAddressBurst, kLoginAddressPerSecond}};
    } else {
        origin = {{address, kLoginAddressBurst, kLoginAddressPerSecond}};
    }
    return origin;
}

PasswordHashBudget LoginAccountPace(const std::string& account) {
    return {account, kLoginAccountBurst, kLoginAccountPerSecond};
}

// ---- The main page's part of the road ----

void TMainForm::btnLoginClick() {
    OpenLoginDialog();
}

bool TMainForm::OpenLoginDialog() {
    const std::string name = Trim(xDatabaseName.text());
    if (name.empty()) throw web::UserError("Please Fill Database Name", "من فضلك ادخل اسم قاعدة البيانات");
    TUniMainModule& m = UniMainModule();
    const std::string stored = storedDataSourceName(m, name);
    if (stored != xDatabaseName.text()) xDatabaseName.setText(stored);
    if (stored != m.CurrentDBName) SetCookie("CurrentDBName", stored);
    if (!m.Conn.Connected() && !TMMConnectionSettings(m.FilesPath).ReadDBSettings(stored)) {
        // A name that is no data source has nothing to log in to: the connection manager offers the
        // connection wizard, which makes one only with the maintenance code.
        if (!Login()) return false;
        MakeLogin();
        if (hotelCount(m) == 0) offerFirstHotel(m);
        return true;
    }
    // Nothing is connected yet: the dialog's Ok sends the database, the hotel and the password together,
    // and the session connects only for that try.
    MakeLogin();
    return true;
}

bool TMainForm::Login() {
    TUniMainModule& m = UniMainModule();
    const std::string name = storedDataSourceName(m, Trim(xDatabaseName.text()));
    if (name == m.CurrentDBName && m.Conn.Connected()) return true;
    m.Conn.Close();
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
    } catch (...) {
        // The server went away half-way (the user was told): the next try takes the whole road again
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
        EnterLoggedIn();
    });
}

void TMainForm::EnterLoggedIn() {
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
    const TMainForm* page = web::session().find<TMainForm>();
    const std::string database = page ? Trim(page->xDatabaseName.text()) : m.CurrentDBName;
    xDatabase.setCaption(database.empty() ? std::string() : web::tr("Database: ", "قاعدة البيانات: ") + database);
    xDatabase.setVisible(!database.empty());
    CreateSessionUserSecurity(m);
    TriesLeft = 3;
}

namespace {

std::int64_t unixNowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string waitText(std::chrono::seconds wait, bool arabic) {
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(wait).count();
    if (wait.count() < 120) return std::to_string(wait.count()) + (arabic ? " ثانية" : " seconds");
    return std::to_string(minutes) + (arabic ? " دقيقة" : " minutes");
}

// A login that counts on a budget: the browser's own (its device cookie for the user typed), else the
// budget of that user's browsers that never logged in as him.
struct TLoginBudget {
    std::string Account;
    std::optional<TDeviceCookies::Trust> Device;
    TLoginThrottle::Key Key;
};

TLoginBudget newBrowserBudget(const std::string& account) {
    return {account, std::nullopt, UntrustedLoginKey(account)};
}

TLoginBudget loginBudget(const TUniMainModule& m, const std::string& dataSource, int hotel, const std::string& name) {
    TLoginBudget b = newBrowserBudget(LoginAccountKey(dataSource, hotel, name));
    try {
        const TDeviceCookies cookies = DeviceCookiesOf(m.StartFolder);
        const std::string value = web::session().cookie(cookies.Name(b.Account));
        if (!value.empty()) b.Device = cookies.Verify(b.Account, value, unixNowSeconds());
    } catch (const std::exception& e) {
        // Without the key no cookie can be checked: every browser counts as a new one.
        WriteAppLog(std::string("Login: the device key cannot be read: ") + e.what());
    }
    if (b.Device) b.Key = {"login|device|" + b.Device->Device, kDeviceFreeFailures, kLoginHoldPeriod};
    return b;
}

// The trust epoch of the user a login name stands for in the hotel now; none when there is none (or
// his row cannot be read, which trusts no cookie).
std::optional<std::pair<int, std::string>> trustNow(TUniMainModule& m, int hotel, const std::string& name) {
    try {
        db::Connection* c = m.Conn.Connection();
        if (!c) return std::nullopt;
        const std::optional<TLoginTrust> row = ReadLoginTrust(*c, hotel, name);
        if (!row) return std::nullopt;
        return std::pair(row->User_id, DeviceCookiesOf(m.StartFolder).Epoch(row->Facts));
    } catch (const std::exception& e) {
        WriteAppLog(std::string("Login: the user's trust epoch cannot be read: ") + e.what());
        return std::nullopt;
    }
}

// A cookie stands for the user row and epoch it was given under: a verified signature only says that
// the name once logged in from this browser.
bool cookieStillHolds(TUniMainModule& m, const TLoginBudget& b, int hotel, const std::string& name) {
    if (!b.Device) return false;
    const auto now = trustNow(m, hotel, name);
    return now && now->first == b.Device->UserId && now->second == b.Device->Epoch;
}

// A browser that logged in keeps its cookie for the user, new with every login, and those of the few
// users it logged in as last: the oldest of the others go. The cookie carries the epoch of the user's
// row as this login left it (a legacy password it rehashed is part of it).
void issueDeviceCookie(TUniMainModule& m, const std::string& account, int hotel, const std::string& userName,
                       int userId) {
    try {
        const auto trust = trustNow(m, hotel, userName);
        if (!trust || trust->first != userId) return;
        const TDeviceCookies cookies = DeviceCookiesOf(m.StartFolder);
        const std::string name = cookies.Name(account);
        std::vector<std::pair<std::int64_t, std::string>> others;
        for (const auto& [other, value] : web::session().cookiesStartingWith(TDeviceCookies::kPrefix))
            if (other != name) others.emplace_back(TDeviceCookies::IssuedAt(value), other);
        std::sort(others.begin(), others.end());
        for (std::size_t i = 0; i + TDeviceCookies::kPerBrowser <= others.size(); ++i)
            web::session().setServerCookie(others[i].second, "", std::chrono::seconds(0));
        web::session().setServerCookie(name, cookies.Issue(account, userId, trust->second, unixNowSeconds()),
                                       std::chrono::duration_cast<std::chrono::seconds>(TDeviceCookies::kLife));
    } catch (const std::exception& e) {
        WriteAppLog(std::string("Login: no device cookie, the device key cannot be made: ") + e.what());
    }
}

// The windows of the page that hold work not saved, by their captions.
std::vector<std::string> windowsWithUnsavedWork() {
    std::vector<std::string> out;
    for (const web::Form* f : web::session().windowsWithUnsavedWork()) out.push_back(f->caption());
    return out;
}

// The session's page holds nothing of the user before: a session that only checked a password that
// proved wrong keeps no connection either.
void dropLoginConnection(TUniMainModule& m) {
    if (m.LoggedIn || MayMakeFirstHotel(m) || MayAddHotelAsDatabaseAdministrator(m)) return;
    m.Conn.Close();
    m.DBConnection.reset();
    m.SetupData = {};
}

// While a try waits for other tries of its user or for its check's turn, it holds no database: the
// file (or the pool's connection) is opened again by the check's first read.
void letGoOfConnection(TUniMainModule& m) {
    db::Connection* c = m.Conn.Connection();
    if (auto* pooled = dynamic_cast<db::PooledConnection*>(c))
        pooled->release();
    else if (auto* file = dynamic_cast<db::ReopeningConnection*>(c))
        file->release();
}

// How long a waiting try's page may stay silent, with no request of it waiting and no socket open,
// before the try counts as given up.
std::atomic<std::chrono::milliseconds::rep> pageGoneAfter{
    std::chrono::duration_cast<std::chrono::milliseconds>(kLoginPageGoneAfter).count()};

// How a waiting try's page stands: gone once silent for pageGoneAfter.
PasswordHashPage pageOf(const web::PagePresence& page) {
    switch (page.state(std::chrono::milliseconds(pageGoneAfter.load()))) {
        case web::PagePresence::State::Asking: return PasswordHashPage::Asking;
        case web::PagePresence::State::Quiet: return PasswordHashPage::Quiet;
        case web::PagePresence::State::Left: return PasswordHashPage::Left;
        case web::PagePresence::State::Gone: break;
    }
    return PasswordHashPage::Gone;
}

// Why a try left the line before its check: told to come back to make room in the line, or for another
// page (the server's pages nobody logged in to are full, and its network holds most of them).
enum class TLeft { Not, ComeBack, Room, PageGone, Stopped };
// As long as the line's shortest come-back: the page that made room asks for its own a moment later.
constexpr std::chrono::seconds kRoomComeBack{4};

// What ends a try's waits (for other tries of its user, for its check's turn) before their time: its
// session stopping, the line telling it to come back to make room, its page gone. The try and the line
// share it; the first reason given is the one that holds.
struct TLeaveLine {
    std::stop_source Stop;
    std::atomic<TLeft> Why{TLeft::Not};
    std::atomic<long long> ComeBackSeconds{0};
    // The reason, without stopping the waits: for what finds it out while it decides the wait itself.
    bool Mark(TLeft why, std::chrono::seconds wait = {}) {
        TLeft before = TLeft::Not;
        if (!Why.compare_exchange_strong(before, why)) return false;
        ComeBackSeconds = wait.count();
        return true;
    }
    // The waits it ends may let go of the try, and of this, before the stop returns: a copy of the
    // source keeps what the stop runs on.
    void Tell(TLeft why, std::chrono::seconds wait = {}) {
        Mark(why, wait);
        std::stop_source keep = Stop;
        keep.request_stop();
    }
};

// A place of the line and how many tries it holds whose check has not started.
struct TWaitPlace {
    std::string Key;
    std::size_t Room = 0;
};

// The tries let into the line of the password checks whose check has not started, by place. A place
// holds up to its room: a flood from anywhere parks a bounded number of small records, not a thread, a
// database and memory for each of its pages. In a full place, the tries whose page went away go first;
// then the account name that holds most of its tries gives way, its oldest try told to come back, so a
// stranger's made-up names take turns among themselves and never turn away the first try of a name
// they do not hold; a try of the name that holds most is told to come back itself.
class TLoginLine {
public:
    // Where a try would wait, each choice a list of places: all but the last are taken only with room
    // in each of their places, the last by the rules of a full place. Zero when the try waits (its
    // number in `id`); else how long it should take to come back.
    std::chrono::seconds Admit(const std::string& name, const std::vector<std::vector<TWaitPlace>>& choices,
                               web::PagePresence page, std::shared_ptr<TLeaveLine> leave, std::uint64_t& id) {
        std::vector<std::shared_ptr<TLeaveLine>> gone;
        std::vector<std::pair<std::shared_ptr<TLeaveLine>, std::chrono::seconds>> giveWay;
        std::chrono::seconds wait{0};
        {
            std::lock_guard lk(mu_);
            for (std::size_t c = 0; c < choices.size(); ++c) {
                const std::vector<TWaitPlace>& places = choices[c];
                const bool last = c + 1 == choices.size();
                // The tries whose page went away, or gave up its request, leave the full places first,
                // unchecked: the newcomer's asks for its answer.
                for (const TWaitPlace& p : places)
                    if (full(p))
                        for (std::uint64_t other : std::vector<std::uint64_t>(places_.at(p.Key).Order))
                            if (tries_.contains(other) && pageOf(tries_.at(other).Page) >= PasswordHashPage::Left)
                                gone.push_back(removeLocked(other).Leave);
                std::vector<std::uint64_t> victims;
                wait = last ? giveWayLocked(name, places, victims) : std::chrono::seconds(full(places) ? 1 : 0);
                if (wait.count() > 0) continue;
                for (std::uint64_t v : victims) {
                    const std::chrono::seconds its = std::max(kComeBackAfter, std::chrono::seconds(heldBy(v)));
                    giveWay.emplace_back(removeLocked(v).Leave, its);
                }
                id = ++lastId_;
                TTry& t = tries_[id];
                t.Name = name;
                t.Page = std::move(page);
                t.Leave = std::move(leave);
                for (const TWaitPlace& p : places) {
                    TPlace& place = places_[p.Key];
                    place.Order.push_back(id);
                    ++place.Names[name];
                    t.Places.push_back(p.Key);
                }
                break;
            }
        }
        for (auto& l : gone) l->Tell(TLeft::PageGone);
        for (auto& [l, its] : giveWay) l->Tell(TLeft::ComeBack, its);
        return wait;
    }
    // Its check began, or it ended before: the places it waited at have room for another.
    void Leave(std::uint64_t id) {
        std::lock_guard lk(mu_);
        if (tries_.contains(id)) removeLocked(id);
    }
    std::size_t Waiting() {
        std::lock_guard lk(mu_);
        return tries_.size();
    }

private:
    // At least this long, so that nobody is told to come back in one second.
    static constexpr std::chrono::seconds kComeBackAfter{4};
    struct TTry {
        std::string Name;
        std::vector<std::string> Places;
        web::PagePresence Page;
        std::shared_ptr<TLeaveLine> Leave;
    };
    struct TPlace {
        std::vector<std::uint64_t> Order;  // oldest first
        std::unordered_map<std::string, std::size_t> Names;
    };
    bool full(const TWaitPlace& p) const {
        auto it = places_.find(p.Key);
        return it != places_.end() && it->second.Order.size() >= p.Room;
    }
    bool full(const std::vector<TWaitPlace>& places) const {
        return std::any_of(places.begin(), places.end(), [&](const TWaitPlace& p) { return full(p); });
    }
    // The tries of its name in the fullest place it waits at.
    std::size_t heldBy(std::uint64_t id) const {
        const TTry& t = tries_.at(id);
        std::size_t most = 0;
        for (const std::string& key : t.Places) most = std::max(most, places_.at(key).Names.at(t.Name));
        return most;
    }
    // Makes room in each full place for a try of `name`: the oldest try of the name holding most there,
    // unless that is `name` itself (then the wait it is to be told).
    std::chrono::seconds giveWayLocked(const std::string& name, const std::vector<TWaitPlace>& places,
                                       std::vector<std::uint64_t>& victims) const {
        for (const TWaitPlace& p : places) {
            auto it = places_.find(p.Key);
            if (it == places_.end()) continue;
            const TPlace& place = it->second;
            std::unordered_map<std::string, std::size_t> names = place.Names;
            std::size_t held = place.Order.size();
            for (std::uint64_t v : victims)
                if (std::find(place.Order.begin(), place.Order.end(), v) != place.Order.end()) {
                    --names[tries_.at(v).Name];
                    --held;
                }
            if (held < p.Room) continue;
            std::size_t most = 0;
            for (const auto& [n, count] : names) most = std::max(most, count);
            const std::size_t mine = names.contains(name) ? names.at(name) : 0;
            if (mine >= most) return std::max(kComeBackAfter, std::chrono::seconds(mine));
            for (std::uint64_t candidate : place.Order)
                if (std::find(victims.begin(), victims.end(), candidate) == victims.end() &&
                    names.at(tries_.at(candidate).Name) == most) {
                    victims.push_back(candidate);
                    break;
                }
        }
        return std::chrono::seconds(0);
    }
    TTry removeLocked(std::uint64_t id) {
        auto node = tries_.extract(id);
        TTry& t = node.mapped();
        for (const std::string& key : t.Places) {
            TPlace& place = places_.at(key);
            std::erase(place.Order, id);
            if (auto n = place.Names.find(t.Name); n != place.Names.end() && --n->second == 0) place.Names.erase(n);
            if (place.Order.empty()) places_.erase(key);
        }
        return std::move(t);
    }

    std::mutex mu_;
    std::uint64_t lastId_ = 0;
    std::unordered_map<std::uint64_t, TTry> tries_;
    std::unordered_map<std::string, TPlace> places_;
};

TLoginLine& loginLine() {
    static TLoginLine line;
    return line;
}

// A try's place in that line, from its Ok until its check begins or the try ends.
class TAdmittedTry {
public:
    TAdmittedTry() = default;
    TAdmittedTry(const TAdmittedTry&) = delete;
    TAdmittedTry& operator=(const TAdmittedTry&) = delete;
    ~TAdmittedTry() { Started(); }

    std::chrono::seconds Admit(const std::string& name, const std::vector<std::vector<TWaitPlace>>& choices,
                               web::PagePresence page, std::shared_ptr<TLeaveLine> leave) {
        Started();
        return loginLine().Admit(name, choices, std::move(page), std::move(leave), id_);
    }
    void Started() {
        if (const std::uint64_t id = std::exchange(id_, 0)) loginLine().Leave(id);
    }

private:
    std::uint64_t id_ = 0;
};

// A try from a browser with its user's device cookie waits only where that user's trusted tries do:
// it has slots of its own, and a stranger's tries from its network must not turn it away. Any other
// waits at its user's new browsers and at every level of where it comes from; when its account had a
// right password from its network lately, first at a few places of that account's own there.
std::vector<std::vector<TWaitPlace>> waitingPlaces(const std::string& account, bool trusted, const std::string& address,
                                                   bool knownHere) {
    const std::size_t perAddress = kLoginWaitingPerAddress, perNetwork = kLoginWaitingPerNetwork;
    if (trusted) return {{{"trusted\n" + account, perAddress}}};
    const std::vector<PasswordHashBudget> origin = LoginOrigin(address);
    std::vector<std::vector<TWaitPlace>> choices;
    if (knownHere)
        choices.push_back(
            {{"new\n" + account, perAddress}, {"own\n" + origin.front().key + "\n" + account, kLoginOwnPlaces}});
    std::vector<TWaitPlace> places{{"new\n" + account, perAddress}};
    for (const PasswordHashBudget& level : origin)
        places.push_back({"from\n" + level.key, level.burst >= kLoginNetworkBurst ? perNetwork : perAddress});
    choices.push_back(std::move(places));
    return choices;
}

// A try let into the line of the password checks, from its Ok to its outcome: while it waits for other
// tries of its user or for its check's turn, this record is all it holds, not a thread and not a
// database; the rest of the try goes on on its session's thread when its turn comes.
struct TLoginAttempt {
    TAdmittedTry Admitted;
    TLoginBudget Budget;
    std::string Who, UserName, Password, Address;
    int HotelNo = 0;
    // OpenedHere: the data source is opened for this try only; Opened: it was, once.
    bool NewHotel = false, Switching = false, OpenedHere = false, Opened = false;
    // Counted on its budget as in flight, and whether what it came to is known there.
    bool Reserved = false, Settled = false;
    // What ends its waits early, and the session's stop passed on to it.
    std::shared_ptr<TLeaveLine> Leave = std::make_shared<TLeaveLine>();
    std::optional<std::stop_callback<std::function<void()>>> OnStop, OnRoom;
    int Hold = 0;
    web::PagePresence Page;

    TLoginAttempt() = default;
    TLoginAttempt(const TLoginAttempt&) = delete;
    TLoginAttempt& operator=(const TLoginAttempt&) = delete;
    // A try that never came to its check (its session ended while it waited) was no try.
    ~TLoginAttempt() {
        if (Reserved) Unchecked();
    }
    // On the session's thread, before it waits anywhere.
    void Follow(web::WebSession& s) {
        Page = s.presence();
        OnStop.emplace(s.stopToken(), [leave = Leave] { leave->Tell(TLeft::Stopped); });
        OnRoom.emplace(s.leaveToken(), [leave = Leave] { leave->Tell(TLeft::Room, kRoomComeBack); });
    }
    // What its page's wait stands for when the server needs the room of pages nobody logged in to: its
    // account, and its class in the line (a browser that logged in as its user holds its place most
    // firmly, then a user who had a right password from its network).
    web::WaitFor Waits() const { return {Budget.Account, Hold}; }
    void Unchecked() {
        if (!std::exchange(Settled, true)) LoginThrottle().Refund(Budget.Key.Name);
    }
    void Failed() {
        if (!std::exchange(Settled, true)) LoginThrottle().Settle(Budget.Key.Name);
    }
    // On the session's thread: the database opened for this try only goes again.
    void Drop(TUniMainModule& m) const {
        if (OpenedHere) dropLoginConnection(m);
    }
    // Its share of the password checks: where it comes from, its account, and what ends its wait for
    // its turn (its page gone is found out at the turn itself).
    PasswordHashShare Origin() const {
        return {Budget.Device.has_value(), LoginOrigin(Address), Leave->Stop.get_token(),
                LoginAccountPace(Budget.Account), [page = Page] { return pageOf(page); }};
    }
};

[[noreturn]] void refuseHeld(const TLoginBudget& budget, const std::string& who, std::chrono::seconds wait) {
    WriteAppLog("Login refused: too many failed tries, " + who + ", " + std::to_string(wait.count()) + " s to wait");
    if (budget.Device)
        throw web::UserError(
            "Too many failed tries from this browser. Please wait " + waitText(wait, false) + " and try again.",
            "محاولات فاشلة كثيرة من هذا المتصفح. من فضلك انتظر " + waitText(wait, true) + " ثم حاول مرة أخرى.");
    throw web::UserError("Too many failed tries for this user from browsers he has not logged in from. Please wait " +
                             waitText(wait, false) + ", or log in from a browser this user logged in from before.",
                         "محاولات فاشلة كثيرة لهذا المستخدم من متصفحات لم يسجّل الدخول منها. من فضلك انتظر " +
                             waitText(wait, true) + "، أو سجّل الدخول من متصفح سجّل هذا المستخدم الدخول منه من قبل.");
}

// Opens the data source for the try, once (a session connected to it has it already): false, the try
// over, when it cannot be reached (the user was told, or offered the connection wizard) or holds no
// hotel yet (the first is offered).
bool openForTry(TMainForm& page, TUniMainModule& m, TLoginAttempt& a) {
    if (std::exchange(a.Opened, true)) return true;
    try {
        if (a.OpenedHere && !page.Login()) {
            a.Drop(m);
            return false;
        }
        if (!a.NewHotel && hotelCount(m) == 0) {
            offerFirstHotel(m);
            a.Drop(m);
            return false;
        }
    } catch (...) {
        a.Drop(m);
        throw;
    }
    return true;
}

// The server was away or busy (the user has read which): nothing was checked, so this was no try,
// and the user may try again at once.
void notChecked(TLoginAttempt& a, TUniMainModule& m) {
    if (m.UserSecurity) m.UserSecurity->Hotel_Id = m.CurrentHotelID;
    a.Unchecked();
    WriteAppLog("Login not checked: " + a.Who + ", the database did not answer");
    a.Drop(m);
}

[[noreturn]] void refuseComeBack(std::chrono::seconds wait) {
    throw web::UserError("Too many logins are waiting from your network (or for this user). Please try again in " +
                             waitText(wait, false) + ".",
                         "محاولات دخول كثيرة تنتظر من شبكتك (أو لهذا المستخدم). من فضلك حاول مرة أخرى بعد " +
                             waitText(wait, true) + ".");
}

// The try left the line before its check: told to come back to make room there or for another page, its
// page gone, or its session stopping. Nothing was checked, and it counts nowhere.
[[noreturn]] void leftTheLine(TLoginAttempt& a, TUniMainModule& m) {
    if (m.UserSecurity) m.UserSecurity->Hotel_Id = m.CurrentHotelID;
    if (a.Reserved) a.Unchecked();
    a.Drop(m);
    switch (a.Leave->Why.load()) {
        case TLeft::ComeBack:
        case TLeft::Room:
            WriteAppLog("Login not checked: " + a.Who + ", told to come back to make room " +
                        (a.Leave->Why.load() == TLeft::Room ? "for another page" : "in the line"));
            refuseComeBack(std::chrono::seconds(a.Leave->ComeBackSeconds.load()));
        case TLeft::PageGone:
            WriteAppLog("Login not checked: " + a.Who + ", its page went away while it waited");
            break;
        case TLeft::Not:
        case TLeft::Stopped: break;
    }
    throw web::AbortEvent();
}

void checkInItsTurn(TSecLogin& dlg, const std::shared_ptr<TLoginAttempt>& a, std::optional<PasswordHashGrant> granted);

// The try goes on with its event on its session's thread. The event may be over already (the session
// stopped between the try's two waits): then nothing goes on, and what `then` holds (the check's turn,
// the try) is given back as it goes, here and once; whatever told the try its turn hears no failure.
template <class Then>
void goOn(const web::Resumption& later, const TLoginAttempt& a, Then then) noexcept {
    try {
        later.resume(std::function<void()>(std::move(then)));
    } catch (const std::exception& e) {
        try {
            WriteAppLog("Login not checked: " + a.Who + ", its page's wait was over: " + e.what());
        } catch (...) {
        }
    }
}

// The try's turn among the tries of its budget has come (or it was told to come back): it counts from
// here, and waits for its check's turn.
void checkWhenReserved(TSecLogin& dlg, const std::shared_ptr<TLoginAttempt>& a, TLoginThrottle::PendingReserve turn) {
    TUniMainModule& m = UniMainModule();
    // Told to leave as its turn came (its page's room was taken): it goes no further.
    if (turn.Cancelled || a->Leave->Stop.stop_requested()) leftTheLine(*a, m);
    if (turn.StillChecking || turn.Wait.count() > 0) a->Drop(m);
    if (turn.StillChecking) {
        WriteAppLog("Login not checked: " + a->Who + ", other logins of the user were still being checked");
        throw web::UserError("Other logins of this user are still being checked. Please try again in a moment.",
                             "ما زال التحقق جارياً من دخول آخر لهذا المستخدم. من فضلك حاول مرة أخرى بعد قليل.");
    }
    if (turn.Wait.count() > 0) refuseHeld(a->Budget, a->Who, turn.Wait);
    try {
        if (auto started = currentHooks().checkStarted) started();
        // Tries from browsers that logged in before go first, with slots of their own, by their account;
        // then those of accounts that logged in from the try's network before, each at a place of its own
        // there; then the others by where they come from, network by network, rather than behind
        // whoever sent most.
        const web::Resumption later = web::session().suspend(a->Waits());
        AwaitPasswordHashTurn(a->Origin(), [&dlg, a, later](std::optional<PasswordHashGrant> granted) {
            // Sent away without its turn and asked by nobody to stop: its page went away.
            if (!granted) a->Leave->Mark(TLeft::PageGone);
            auto turn = std::make_shared<std::optional<PasswordHashGrant>>(std::move(granted));
            goOn(later, *a, [&dlg, a, turn] { checkInItsTurn(dlg, a, std::move(*turn)); });
        });
    } catch (...) {
        notChecked(*a, m);
        throw;
    }
}

// The check's turn has come: the database is read for it now, and what it finds decides the try.
void checkInItsTurn(TSecLogin& dlg, const std::shared_ptr<TLoginAttempt>& a, std::optional<PasswordHashGrant> granted) {
    TUniMainModule& m = UniMainModule();
    if (!m.UserSecurity) CreateSessionUserSecurity(m);
    TUserSecurity& security = *m.UserSecurity;
    TLoginThrottle& throttle = LoginThrottle();
    const TLoginBudget& budget = a->Budget;
    const std::string& userName = a->UserName;
    const std::string& password = a->Password;
    const std::string& address = a->Address;
    const int hotelNo = a->HotelNo;
    const bool newHotel = a->NewHotel;

    // The check runs for the typed hotel; the session moves to it only when the user is in.
    security.Hotel_Id = hotelNo;
    int userId = 0;
    TLoginCheck check = TLoginCheck::Wrong;
    std::string accountText, permissionText;
    std::optional<int> rightsVersion;
    bool refused = false, shipped = false;
    try {
        // The page went away while its try waited, or its room was taken as its turn came: nothing was
        // checked, and the turn goes back.
        if (!granted || a->Leave->Stop.stop_requested()) throw PasswordHashCancelled();
        const PasswordHashShare origin = a->Origin();
        const PasswordHashesFor share(origin);
        {
            // The database is read for the check once its turn has come; a new browser's try opens it
            // only now.
            const PasswordHashTurn checkTurn(std::move(*granted));
            a->Admitted.Started();
            if (!openForTry(MainForm(), m, *a)) {
                security.Hotel_Id = m.CurrentHotelID;
                if (a->Reserved) a->Unchecked();
                return;
            }
            check = security.CheckLogin(userName, password, &userId);
        }
        if (check == TLoginCheck::Ok) ReturnPasswordHashBudget(origin);
        // A wrong password puts where it came from behind the places that sent none lately.
        if (check == TLoginCheck::Wrong) NotePasswordHashFailure(origin);
        if (check == TLoginCheck::Ok) {
            // Read before the rights: a change in between is taken at the session's first action.
            rightsVersion = readRightsVersion(m, hotelNo, userId);
            security.GetAccountInfo(userId, accountText, permissionText);
        }
        refused = newHotel && check == TLoginCheck::Ok && !databaseAdministrator(m, userId);
        // Every installation starts with that password: whoever knows the program knows it.
        shipped = newHotel && check == TLoginCheck::Ok && !refused && password == kFirstAdminPassword;
    } catch (const PasswordHashCancelled&) {
        leftTheLine(*a, m);
    } catch (...) {
        notChecked(*a, m);
        throw;
    }

    if (shipped) {
        security.Hotel_Id = m.CurrentHotelID;
        WriteAppLog("Login refused: hotel 0, user " + LogUserName(userName) +
                    ", the password still holds its shipped value, from " + address);
        // No success: the try counts like a wrong one, and the browser earns no trust.
        a->Failed();
        dlg.XPassword.setText("");
        web::showError(ShippedDatabaseAdminPasswordMessage());
        OpenSecDatabaseAdminPassword(userName);
        return;
    }

    if (check != TLoginCheck::Ok || accountText.empty() || refused) {
        security.Hotel_Id = m.CurrentHotelID;
        const char* reason = check == TLoginCheck::Expired    ? "account expired"
                             : check == TLoginCheck::NoAccess ? "not connected"
                                                              : "wrong user name or password";
        WriteAppLog("Login failed: " + a->Who + ", " + reason);
        a->Failed();
        a->Drop(m);
        dlg.XPassword.setText("");
        --dlg.TriesLeft;
        if (dlg.TriesLeft < 1) dlg.close(web::mrCancel);
        if (check == TLoginCheck::Expired)
            web::showError(web::tr("Account expired.", "انتهت صلاحية الحساب."));
        else
            web::showError(web::tr("Incorrect user name or password.", "اسم المستخدم  أو كلمة المرور غير صحيحة."));
        return;
    }

    // The browser's own count starts afresh; the others' failures at this user keep counting.
    if (budget.Device)
        throttle.Succeeded(budget.Key.Name);
    else
        a->Unchecked();
    a->Settled = true;
    issueDeviceCookie(m, budget.Account, hotelNo, userName, userId);
    SetCookie("XUserName", dlg.chRemember.checked() ? userName : std::string());
    SetCookie("XPassword", "");
    dlg.XPassword.setText("");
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

    if (a->Switching) {
        security.Hotel_Id = m.CurrentHotelID;
        // As Change Current user does: this page ends, and the next one of this browser, with none of
        // its windows, is the new user's.
        WriteAppLog("Login: " + LogSessionUser(m) + " leaves the page to user " + std::to_string(userId) +
                    " of hotel " + std::to_string(hotelNo) + ", from " + address);
        m.LoggedIn = false;
        m.UserInfo = {};
        m.Permissions.clear();
        m.RightsVersion.reset();
        web::session().setAuthenticated(false);
        web::session().restart(
            web::Json{{"login", {{"dataSource", m.CurrentDBName}, {"hotel", hotelNo}, {"user", userId}}}});
        dlg.close(web::mrCancel);
        return;
    }

    TextToUserInfo(accountText, permissionText, m.UserInfo, m.Permissions, m.IsRTL);
    m.RightsVersion = rightsVersion;
    try {
        AdmitUser(m, hotelNo);
    } catch (...) {
        security.Hotel_Id = m.CurrentHotelID;
        throw;
    }
    dlg.close(web::mrOk);
}

}  // namespace

std::size_t LoginTriesWaiting() {
    return loginLine().Waiting();
}

void SetLoginPageGoneAfter(std::chrono::milliseconds quiet) {
    pageGoneAfter = quiet.count();
}

void TSecLogin::btnOkClick() {
    TUniMainModule& m = UniMainModule();
    if (!m.UserSecurity) CreateSessionUserSecurity(m);
    TMainForm& page = MainForm();
    // The database of the page's box; with the box emptied, the one the session is connected to.
    const std::string typedSource = Trim(page.xDatabaseName.text());
    if (typedSource.empty() && !m.Conn.Connected())
        throw web::UserError("Please Fill Database Name", "من فضلك ادخل اسم قاعدة البيانات");
    const std::string dataSource = typedSource.empty() ? m.CurrentDBName : storedDataSourceName(m, typedSource);

    const int hotelNo = StrToIntSafe(Trim(xHotelNo.text()));
    // Hotel 0 is the way to a new hotel: the first of a new database is open to the session that
    // proved its right to it in the connection wizard; every hotel to the database's administrator,
    // whose try counts like any other.
    const bool newHotel = hotelNo == 0;
    const bool sameSource = m.Conn.Connected() && SameText(dataSource, m.CurrentDBName);
    if (newHotel && sameSource &&
        ((MayMakeFirstHotel(m) && hotelCount(m) == 0) || MayAddHotelAsDatabaseAdministrator(m))) {
        openNewHotel();
        return;
    }
    if (m.LoggedIn && !sameSource) {
        // The session's statements, its engine and its cached engine type all follow the database it
        // is connected to; the new name serves the browser's next session.
        WriteAppLog("Login: the session stays on " + m.CurrentDBName + "; " + LogUserName(dataSource) +
                    " is kept for the next session");
        web::showMessage(web::tr("This session stays on the database " + m.CurrentDBName +
                                     ". Use Change Current user to work on " + dataSource + ".",
                                 "تبقى هذه الجلسة على قاعدة البيانات " + m.CurrentDBName +
                                     ". استخدم تغيير المستخدم الحالى للعمل على " + dataSource + "."));
        return;
    }

    const std::string userName = XUserName.text();
    const std::string password = XPassword.text();
    // The address of this request alone: the try is one request, wherever the page's others came from.
    const std::string address = web::session().clientAddress();
    // Another user or hotel takes a fresh page: the windows of the one before are not his.
    const bool switching = m.LoggedIn && !newHotel &&
                           LoginAccountKey(dataSource, hotelNo, userName) !=
                               LoginAccountKey(m.CurrentDBName, m.CurrentHotelID, m.CurrentUserName());
    if (switching) {
        if (const std::vector<std::string> held = windowsWithUnsavedWork(); !held.empty()) {
            std::string names;
            for (const std::string& caption : held) names += (names.empty() ? "" : ", ") + caption;
            WriteAppLog("Login refused: " + LogSessionUser(m) +
                        " has work not saved, and another user was to log in, from " + address);
            throw web::UserError("Another user cannot log in on this page while a window holds work not saved: " +
                                     names + ". Save it or close that window first.",
                                 "لا يمكن لمستخدم آخر الدخول في هذه الصفحة ونافذة فيها عمل لم يُحفظ: " + names +
                                     ". احفظه أو أغلق تلك النافذة أولاً.");
        }
    }

    TLoginThrottle& throttle = LoginThrottle();
    auto attempt = std::make_shared<TLoginAttempt>();
    attempt->Budget = loginBudget(m, dataSource, hotelNo, userName);
    const TLoginBudget& budget = attempt->Budget;
    auto describe = [&] {
        attempt->Who = "hotel " + std::to_string(hotelNo) + ", user " + LogUserName(userName) + ", from " + address +
                       (budget.Device ? ", a browser that logged in as him" : ", a new browser");
    };
    describe();
    attempt->UserName = userName;
    attempt->Password = password;
    attempt->Address = address;
    attempt->HotelNo = hotelNo;
    attempt->NewHotel = newHotel;
    attempt->Switching = switching;
    attempt->Follow(web::session());
    // A budget its known failures hold refuses before anything is opened for the try; the try joins the
    // line of the password checks where it finds room or a try that gives way to it, and any other is
    // told at once when to come back, which counts as no try and opens nothing.
    auto admit = [&] {
        if (const auto wait = throttle.KnownWait(budget.Key.Name); wait.count() > 0)
            refuseHeld(budget, attempt->Who, wait);
        const bool knownHere = !budget.Device && PasswordHashAccountKnown(attempt->Origin());
        attempt->Hold = budget.Device ? 2 : knownHere ? 1 : 0;
        const auto wait = attempt->Admitted.Admit(
            budget.Account, waitingPlaces(budget.Account, budget.Device.has_value(), address, knownHere), attempt->Page,
            attempt->Leave);
        if (wait.count() == 0) return;
        WriteAppLog("Login not queued: " + attempt->Who + ", its network or user has no room in the line");
        refuseComeBack(wait);
    };
    admit();

    // The database is opened for this try only (a session connected before has its own already), and
    // closed again unless the try lets the user in; where the data source cannot be reached, the
    // connection manager may offer the connection wizard.
    attempt->OpenedHere = !sameSource;
    // Whether a cookie's user and epoch are still his row's only the database tells: a cookie they are
    // not is no cookie, and the try goes on as a new browser's, on that budget, at those places (which
    // may tell it to come back as any other) and with that share of the checks. A try from a new browser
    // opens nothing before its check's turn: while it waits it is a record of the line alone, and a try
    // that leaves the line before its turn has cost no database work.
    if (budget.Device) {
        if (!openForTry(page, m, *attempt)) return;
        if (!cookieStillHolds(m, budget, hotelNo, userName)) {
            WriteAppLog("Login: the device cookie no longer stands for the user, " + attempt->Who);
            attempt->Budget = newBrowserBudget(budget.Account);
            describe();
            attempt->Admitted.Started();
            try {
                admit();
            } catch (...) {
                attempt->Drop(m);
                throw;
            }
        }
    }
    // What follows may wait (for other tries of the user, for a password check's turn): it holds no
    // database meanwhile (a session connected before lets go of its own), and the desks at work have the
    // pool's connections.
    letGoOfConnection(m);

    // Failures count only once they are known: clerks sharing an account log in from many desks at the
    // same moment. A try that only tries still being checked keep out waits for their outcome, so that
    // right passwords typed at once all get in. Nor does it hold the page's thread meanwhile: the try
    // goes on when its turn comes.
    const web::Resumption later = web::session().suspend(attempt->Waits());
    throttle.ReserveAfterPendingAsync(
        {budget.Key}, std::chrono::milliseconds(pendingPatience.load()), attempt->Leave->Stop.get_token(),
        [this, attempt, later](TLoginThrottle::PendingReserve turn) {
            // From here the try counts: as a failure unless it is taken back.
            attempt->Reserved = !turn.Cancelled && !turn.StillChecking && turn.Wait.count() == 0;
            goOn(later, *attempt, [this, attempt, turn] { checkWhenReserved(*this, attempt, turn); });
        });
}

void AdmitUser(TUniMainModule& m, int hotelNo) {
    // Read before the session counts as logged in: a server gone meanwhile leaves the dialog open for
    // another try, never a session without its hotel's settings.
    loadSettings(m, hotelNo, m.CurrentUserID());
    AdmitLoggedInSession(m, hotelNo);
    m.LoggedIn = true;
    m.CurrentHotelID = hotelNo;
    m.LoginHotelNo = hotelNo;
    if (m.UserSecurity) m.UserSecurity->Hotel_Id = hotelNo;
    WriteAppLog("Login: Emp ID: " + LogSessionUser(m));
    InitDBEngine(m, m.CurrentDBName);
    // An id that was seen before the login must not carry the user's rights.
    web::session().renewId();
}

bool FinishHandedOverLogin(TMainForm& page, const web::Json& login) {
    TUniMainModule& m = UniMainModule();
    const std::string dataSource = login.value("dataSource", "");
    const int hotelNo = login.value("hotel", 0);
    const int userId = login.value("user", 0);
    if (dataSource.empty() || hotelNo <= 0 || userId <= 0) return false;
    page.xDatabaseName.setText(dataSource);
    try {
        if (!page.Login()) return false;
        if (!m.UserSecurity) CreateSessionUserSecurity(m);
        m.UserSecurity->Hotel_Id = hotelNo;
        // His row as it is now: deleted or expired meanwhile, he is not let in.
        const std::optional<TUserRightsRow> row = ReadUserRightsRow(*m.Conn.Connection(), hotelNo, userId);
        std::string accountText, permissionText;
        if (row && !row->Expired) m.UserSecurity->GetAccountInfo(userId, accountText, permissionText);
        if (accountText.empty()) {
            m.UserSecurity->Hotel_Id = 0;
            dropLoginConnection(m);
            WriteAppLog("Login: user " + std::to_string(userId) + " of hotel " + std::to_string(hotelNo) +
                        " is gone or expired since his login was checked");
            return false;
        }
        TextToUserInfo(accountText, permissionText, m.UserInfo, m.Permissions, m.IsRTL);
        m.RightsVersion = row->Rights_version;
        AdmitUser(m, hotelNo);
    } catch (const web::UserError& e) {
        dropLoginConnection(m);
        web::showError(e.text(m.IsRTL));
        return false;
    }
    page.EnterLoggedIn();
    return true;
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
