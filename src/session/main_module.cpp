#include "session/main_module.h"

#include <filesystem>
#include <utility>

#include "foundation/daily_log.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "foundation/screen_registry.h"
#include "platform/db/connection_pool.h"
#include "platform/db/reopening_connection.h"
#include "session/guarded_data.h"
#include "session/print_gate.h"
#include "session/server_module.h"
#include "session/session_text.h"
#include "session/user_rights.h"

// The library's boxes, put to this session's user in the browser.
class TUniMainModule::Boxes : public MessageSink {
public:
    explicit Boxes(web::WebSession& s) : session_(s) {}
    void showError(const MessageBoxRequest& box) override { session_.message(box.text, web::MsgType::Error); }
    void showInfo(const MessageBoxRequest& box) override { session_.message(box.text, web::MsgType::Information); }
    bool ask(const MessageBoxRequest& box) override {
        return session_.ask(box.text, web::Buttons::YesNo) == web::mrYes;
    }

private:
    web::WebSession& session_;
};

TUniMainModule::TUniMainModule(web::WebSession& session) : session_(session), boxes_(std::make_unique<Boxes>(session)) {
    // Grids write dates and times as the labels and prints of the session do: by its language and
    // the hotel's TimeAM_PM, one form of each on every screen.
    session_.setDisplayFormats({[this](int date) { return DateIntToDashText(*this, date); },
                                [this](int time) { return TimeIntToSessionText(*this, time); }});
    InstallPrintGate();
    UniGUIMainModuleCreate();
}

TUniMainModule::~TUniMainModule() {
    session_.setDisplayFormats({});
    if (CurrentMessageSink() == boxes_.get()) SetThreadMessageSink(nullptr);
    SetThreadDailyLogWriter(std::move(previousLog_));
}

std::string TUniMainModule::JoinFolder(const std::string& base, const std::string& path) {
    std::string b = IncludeTrailingSlash(base);
    if (path.empty()) return b;
    if (path[0] == '/') return IncludeTrailingSlash(path);
    std::string p = path;
    if (p.rfind("./", 0) == 0) return IncludeTrailingSlash(b + p.substr(2));
    while (p.rfind("../", 0) == 0) {
        p = p.substr(3);
        std::string trimmed = b.size() > 1 ? b.substr(0, b.size() - 1) : b;
        auto cut = trimmed.find_last_of('/');
        b = cut == std::string::npos ? std::string() : trimmed.substr(0, cut + 1);
    }
    return IncludeTrailingSlash(b + p);
}

std::string SessionFilesFolder() {
    const TUniServerModule& server = UniServerModule();
    IniFile databasePath(server.FilesFolderPath + "DatabasePath.ini");
    return TUniMainModule::JoinFolder(server.StartPath, databasePath.ReadString("path", "current", "files"));
}

void TUniMainModule::UniGUIMainModuleCreate() {
    const TUniServerModule& server = UniServerModule();
    FilesPath = SessionFilesFolder();
    StartFolder = server.StartPath;
    SetSessionPaths(server.StartPath);
    const std::string chosen = session_.cookie(kLanguageCookie);
    IsRTL = chosen == "ar" || (chosen != "en" && IniFile(ProgramIniFile()).ReadBool("Lang", "RTL", false));
    session_.setArabic(IsRTL);

    // The session's handlers all run on this thread: its boxes and its daily log belong to it.
    SetThreadMessageSink(boxes_.get());
    previousLog_ = InstallDailyLog(FilesPath);
}

void TUniMainModule::attachThread() {
    SetThreadMessageSink(boxes_.get());
    SetThreadDailyLogWriter(MakeDailyLogWriter(FilesPath));
}

bool TUniMainModule::beforeEvent() {
    if (sourceMoved_ || accountEnded_) return false;
    try {
        if (!DBConnection || !DBConnection->OpenedSourceMoved()) {
            // A row that could not be read leaves the event to its checks, which end it with what failed.
            KeepRightsCurrent();
            return !accountEnded_;
        }
        sourceMoved_ = true;
        // Between two events no unit of work is open (idle() ended it): nothing is left half-written
        // on either database, and the old pool loses this session's hold on it now. Only a handler
        // waiting for an answer inside its unit of work still holds one: that unit finishes where it
        // began, and the connection goes with the session.
        const db::Connection* c = Conn.Connection();
        if (!c || !c->inTransaction()) {
            Conn.Close();
            Conn.SetOpener({});
        }
        WriteAppLog(FilesPath, "Session: the data source " + CurrentDBName + " was changed; the session of " +
                                   CurrentUserName() + " ends");
        session_.message(
            GetLangText("The data source " + CurrentDBName +
                            " was changed on the server. This session has ended; work not saved is lost. "
                            "Log in again to go on with the data source as it is now.",
                        "تم تغيير مصدر البيانات " + CurrentDBName +
                            " على الخادم. انتهت هذه الجلسة وفُقد ما لم يُحفظ. سجّل الدخول من جديد للمتابعة على "
                            "مصدر البيانات الجديد."),
            web::MsgType::Warning, [this](int) { RestartSession(); });
    } catch (...) {
        // Reading the files failed: the session goes on as it was, and looks again at the next action.
        return !sourceMoved_;
    }
    return false;
}

void TUniMainModule::SetSessionLanguage(bool rtl) {
    IniFile(ProgramIniFile()).WriteBool("Lang", "RTL", rtl);
    session_.setCookie(kLanguageCookie, "");
    RestartSession();
}

void TUniMainModule::SetBrowserLanguage(bool rtl) {
    session_.setCookie(kLanguageCookie, rtl ? "ar" : "en");
    RestartSession();
}

void TUniMainModule::RestartSession() {
    session_.restart();
}

void TUniMainModule::KeepError(std::string_view operation, std::string_view message) {
    LastErrorMsg = std::string(message);
    WriteAppLog(FilesPath, std::string(operation) + ":" + std::string(message));
}

void TUniMainModule::idle(bool handlerWaiting) {
    // Whatever comes next (an event, the answer to a question) is a new action: the rights are read
    // again before it acts on them.
    rightsRead_ = false;
    // A page showing the login dialog holds no database file while it waits.
    if (auto* file = dynamic_cast<db::ReopeningConnection*>(Conn.Connection())) {
        if (!LoggedIn && !handlerWaiting) file->release();
        return;
    }
    auto* pooled = dynamic_cast<db::PooledConnection*>(Conn.Connection());
    if (!pooled) return;
    if (handlerWaiting || !pooled->inTransaction()) {
        pooled->release();
        return;
    }
    pooled->reset();
    try {
        WriteAppLog(FilesPath, "Conn: a unit of work was still open after the event; rolled back");
    } catch (...) {
        // The log is a courtesy; the connection is back either way.
    }
}

bool TUniMainModule::RightsHeld() {
    if (KeepRightsCurrent()) return true;
    // A right the row could not be read for is not refused: the user learns what failed, once.
    if (accountEnded_ || !rightsFailure_) return false;
    std::string failure = std::exchange(*rightsFailure_, std::string());
    if (failure.empty()) throw web::AbortEvent();
    throw web::UserError(failure, failure);
}

bool TUniMainModule::CheckPermission(std::string_view screenKey, std::string_view action) {
    return RightsHeld() && CheckScreenPermission(Permissions, LoggedIn, screenKey, action);
}

web::ScreenAccess TUniMainModule::screenAccess(std::string_view screenKey, std::string_view action) {
    if (!KeepRightsCurrent()) {
        if (accountEnded_ || !rightsFailure_) return {web::Access::Ended};
        return {web::Access::Failed, std::exchange(*rightsFailure_, std::string())};
    }
    if (CheckScreenPermission(Permissions, LoggedIn, screenKey, action)) return {};
    return {web::Access::Refused, GetLangText(kNoPermissionText, kNoPermissionTextA)};
}

bool TUniMainModule::KeepRightsCurrent() noexcept {
    if (accountEnded_) return false;
    if (!LoggedIn || !RightsVersion) return true;
    if (rightsRead_) return rightsHeld_;
    rightsRead_ = true;
    rightsHeld_ = false;
    rightsFailure_.reset();
    try {
        db::Connection* c = Conn.Connection();
        if (!c) throw db::ConnectionLost("the session has no database connection");
        const std::optional<TUserRightsRow> row = ReadUserRightsRow(*c, CurrentHotelID, CurrentUserID());
        if (!row || row->Expired) {
            endForAccount(!row);
            return false;
        }
        if (row->Rights_version != *RightsVersion) {
            std::string accountText, permissionText;
            UserRightsTexts(*c, CurrentHotelID, row->User_id, row->User_name, row->Parent_id, row->Features,
                            accountText, permissionText);
            TextToUserInfo(accountText, permissionText, UserInfo, Permissions, IsRTL);
            RightsVersion = row->Rights_version;
            WriteAppLog(FilesPath, "Rights: the rights of user " + std::to_string(row->User_id) + " (" +
                                       row->User_name + ") changed; this session holds them from now on");
        }
        rightsHeld_ = true;
    } catch (const web::AbortEvent&) {
        // The server connection's own box said that it was lost (or the server is busy).
        rightsFailure_ = std::string();
    } catch (const std::exception& e) {
        // Nothing is done for this action: rights that may have been taken away are not acted on unread.
        try {
            rightsFailure_ = RightsReadFailure(e);
            KeepError("Rights", e.what());
        } catch (...) {
            // The action ends without its log line.
        }
    } catch (...) {
        try {
            rightsFailure_ = GetLangText("Your rights could not be read; nothing was done. Try again.",
                                         "تعذرت قراءة صلاحياتك؛ لم يُنفَّذ شيء. حاول مرة أخرى.");
        } catch (...) {
            rightsFailure_ = std::string();
        }
    }
    return rightsHeld_;
}

std::string TUniMainModule::RightsReadFailure(const std::exception& e) const {
    if (dynamic_cast<const db::ConnectionLost*>(&e))
        return std::string(GetLangText(std::string(kConnectionLostEnglish), std::string(kConnectionLostArabic)));
    if (dynamic_cast<const db::PoolBusy*>(&e))
        return std::string(GetLangText(std::string(kServerBusyEnglish), std::string(kServerBusyArabic)));
    return GetLangText("Your rights could not be read (" + std::string(e.what()) + "); nothing was done. Try again.",
                       "تعذرت قراءة صلاحياتك (" + std::string(e.what()) + ")؛ لم يُنفَّذ شيء. حاول مرة أخرى.");
}

void TUniMainModule::endForAccount(bool deleted) {
    accountEnded_ = true;
    const std::string who = std::to_string(CurrentUserID()) + " (" + CurrentUserName() + ")";
    // Whatever still reaches the session before its page starts afresh acts for nobody.
    LoggedIn = false;
    UserInfo = {};
    Permissions.clear();
    RightsVersion.reset();
    session_.setAuthenticated(false);
    WriteAppLog(FilesPath, "Session: user " + who + (deleted ? " was deleted" : " has expired") + "; the session ends");
    const std::string ended =
        GetLangText(" This session has ended; work not saved is lost.", " انتهت هذه الجلسة وفُقد ما لم يُحفظ.");
    session_.message(GetLangText(deleted ? "Your user account was deleted." : "Your user account has expired.",
                                 deleted ? "تم حذف حساب المستخدم الخاص بك." : "انتهت صلاحية حساب المستخدم الخاص بك.") +
                         ended,
                     web::MsgType::Warning, [this](int) { RestartSession(); });
}

TUniMainModule* TryUniMainModule() {
    web::WebSession* s = web::WebSession::tryCurrent();
    if (!s) return nullptr;
    try {
        return &s->module<TUniMainModule>();
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

bool SessionHasUser() {
    TUniMainModule* m = TryUniMainModule();
    return m && m->LoggedIn && m->CurrentUserID() != 0;
}

TUniMainModule& UniMainModule() {
    if (TUniMainModule* m = TryUniMainModule()) return *m;
    throw std::logic_error("no session main module on this thread");
}
