/*
 * Opens a session's company database, either a SQLite file or a PostgreSQL database, from the
 * settings of a named data source. Logging in runs through DoConnectDB, which finds the settings,
 * and openOn, which gives the connection an opener for the engine, opens it and turns a failure
 * into a message box. The reason for the last failure is kept, because it decides whether a new
 * connection is offered. After a successful opening the data source's name and target are
 * remembered, so that OpenedSourceMoved can tell when the INI files lead elsewhere. The free
 * functions check database names, build paths and sort server errors for this path and for other
 * callers.
 */
#include "database/kzv_connection.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "database/schema.h"
#include "foundation/boxes.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"
#include "platform/db/reopening_connection.h"
#include "platform/db/sqlite_busy.h"
#include "platform/web/user_error.h"

namespace {

// Plain ranges instead of the C library's tests, so the result does not depend on the locale and a
// byte of an Arabic letter does not count as a letter.
bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// "host:port" when the part after the last ":" is a port number; anything else is all host.
void splitServerName(const std::string& serverName, std::string& host, std::string& port) {
    // "db1:5433" gives host "db1" and port "5433". "db1:" and "db1:123456" stay whole as the host
    // with an empty port, since one to five digits must follow the colon.
    const std::size_t colon = serverName.rfind(':');
    if (colon != std::string::npos && colon + 1 < serverName.size() && serverName.size() - colon - 1 <= 5) {
        bool digits = true;
        for (std::size_t i = colon + 1; i < serverName.size(); ++i) digits = digits && isAsciiDigit(serverName[i]);
        if (digits) {
            host = serverName.substr(0, colon);
            port = serverName.substr(colon + 1);
            return;
        }
    }
    host = serverName;
    port.clear();
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

// Sorts an error by cues in its text; the first match wins, so the order of the tests matters. The
// cues are matched letter for letter, and a message without a known cue ends as Other.
TServerFailure ClassifyServerFailure(std::string_view message) {
    if (message.empty()) return TServerFailure::None;
    // Asked first because a full server also answers with "FATAL:", and further down that message
    // would match no cue and end as Other.
    if (db::ServerConnectionLimitReached(message)) return TServerFailure::Busy;
    // The server asked for a password that was not given: it answered, and refused the login.
    if (contains(message, "no password supplied")) return TServerFailure::WrongLogin;
    if (!contains(message, "FATAL:")) {
        // Nothing answered: the driver's own words about the host, the port or the socket.
        for (std::string_view cue :
             {"Connection refused", "No such file or directory", "could not translate host name", "timeout expired",
              "Network is unreachable", "No route to host", "could not connect", "server closed the connection"})
            if (contains(message, cue)) return TServerFailure::Unreachable;
        return TServerFailure::Other;
    }
    // Both parts are needed: 'role "ann" does not exist' also contains "does not exist", but it is
    // a login matter and has to reach the 'role "' cue below.
    if (contains(message, "database \"") && contains(message, "does not exist")) return TServerFailure::NoDatabase;
    // Checked after the password: the login was right, the database is closed to it.
    if (contains(message, "permission denied for database")) return TServerFailure::NoConnect;
    for (std::string_view cue : {"authentication failed", "role \"", "no pg_hba.conf entry", "not permitted to log in"})
        if (contains(message, cue)) return TServerFailure::WrongLogin;
    return TServerFailure::Other;
}

// Doubles each quote inside the name, so that it cannot end the quoted name early: a"b becomes
// "a""b".
std::string QuotedSqlName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The role a login uses. With OsLogin the given user is ignored and PostgreSQL's client defaults
// are followed: PGUSER when it is set and not empty, otherwise the account name of the process's
// effective user. Empty when that account cannot be looked up.
std::string LoginRole(const std::string& SQLUsr, bool OsLogin) {
    if (!OsLogin) return SQLUsr;
    if (const char* user = std::getenv("PGUSER"); user && *user) return user;
    passwd entry{};
    passwd* found = nullptr;
    // The strings of the entry lie in this buffer, so the name is copied into the returned string
    // before the buffer goes.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->pw_name;
}

// Gives the English and the Arabic text for one failure. WrongLogin, Other and None leave the
// switch and share the login texts at the end, which differ by the kind of login.
TServerFailureText ServerFailureText(TServerFailure failure, bool OsLogin, const std::string& database,
                                     const std::string& role) {
    switch (failure) {
        case TServerFailure::Unreachable:
            return {
                "The PostgreSQL server cannot be reached. Check the server name and port, and that the server is "
                "running.",
                "لا يمكن الوصول إلى خادم PostgreSQL. تأكد من اسم الخادم والمنفذ ومن أن الخادم يعمل."};
        case TServerFailure::NoDatabase:
            return {"The PostgreSQL server has no database " + database + ".",
                    "لا توجد على خادم PostgreSQL قاعدة البيانات " + database + "."};
        case TServerFailure::NoConnect: {
            // Both names are quoted so that the statement can be pasted as it stands: database
            // hotel and role clerk give GRANT CONNECT ON DATABASE "hotel" TO "clerk"; whatever
            // signs or capitals the names hold.
            const std::string grant =
                "GRANT CONNECT ON DATABASE " + QuotedSqlName(database) + " TO " + QuotedSqlName(role) + ";";
            return {"The PostgreSQL user " + role + " may not connect to the database " + database +
                        " (it has no CONNECT right on it). Grant it on the server: " + grant,
                    "لا يحق لمستخدم PostgreSQL " + role + " الاتصال بقاعدة البيانات " + database +
                        " (ليس له حق CONNECT عليها). امنحه إياه على الخادم: " + grant};
        }
        case TServerFailure::Busy: return {std::string(kServerBusyEnglish), std::string(kServerBusyArabic)};
        case TServerFailure::WrongLogin:
        case TServerFailure::Other:
        case TServerFailure::None: break;
    }
    // An operating system login has no typed name or password that could be wrong, so the message
    // speaks of authority instead.
    if (OsLogin) return {"No connection authority to the server.", "لا توجد صلاحية للاتصال بالخادم."};
    return {"Invalid user name or password", "اسم المستخدم او كلمة السر غير صحيحة "};
}

void EnsureSchemaFunctions() {
    static std::once_flag once;
    // Sessions may arrive here on several threads at once; the flag lets one of them register
    // while the others wait. If the registration throws, the flag stays unset and the next call
    // tries again.
    std::call_once(once, [] { registerSchemaFunctions(); });
}

bool IsValidServerDatabaseName(std::string_view name) {
    // PostgreSQL keeps at most 63 bytes of a name and cuts off the rest, so a longer one could end
    // up meaning another database.
    if (name.empty() || name.size() > 63 || !isAsciiLetter(name[0])) return false;
    for (char c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') return false;
    return true;
}

// The name becomes part of a path, so slashes, backslashes and a leading dot are refused; ".." and
// "a/b" therefore cannot lead out of the folder.
bool IsValidFileDatabaseName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == '/' || c == '\\') return false;
    return true;
}

// A DataPath that does not start with "/" is taken from the program's folder: "Data" with the name
// "inn" gives AppFolder() + "Data/inn.db", and an empty DataPath means the program's folder
// itself. Throws for a name that cannot be a file's, so callers that must not raise catch it.
std::string FileDatabasePath(const TMMConnectionSettings& settings) {
    if (!IsValidFileDatabaseName(settings.DatabaseName))
        throw std::invalid_argument("The database name \"" + settings.DatabaseName + "\" cannot name a file");
    std::string folder = settings.DataPath;
    if (folder.empty() || folder[0] != '/') folder = AppFolder() + folder;
    return IncludeTrailingSlash(folder) + settings.DatabaseName + ".db";
}

db::PoolOptions ServerPoolOptions(const std::string& programIniFile) {
    db::PoolOptions options;
    try {
        IniFile ini(programIniFile);
        auto setting = [&ini](std::string_view key, std::int64_t defaultValue, std::int64_t most) {
            // A missing key is written with its default, so that whoever looks into the INI file
            // finds the setting there to change.
            if (!ini.ValueExists("ServerPool", key)) ini.WriteInteger("ServerPool", key, defaultValue);
            const std::int64_t v = ini.ReadInteger("ServerPool", key, defaultValue);
            // A value out of range is replaced by the default, not moved to the nearest limit: a
            // Size of 0 or 1001 gives 20, while 1000 is kept.
            return v >= 1 && v <= most ? v : defaultValue;
        };
        options.maxSize = static_cast<std::size_t>(setting("Size", 20, 1000));
        options.wait = std::chrono::seconds(setting("WaitSeconds", 15, 600));
    } catch (const std::exception& e) {
        // An INI file that cannot be read or written does not stop the login; settings not reached
        // by then keep the defaults of PoolOptions.
        FoundationDailyLog("ServerPoolOptions: " + std::string(e.what()));
    }
    return options;
}

std::unique_ptr<db::Connection> OpenSessionServerConnection(std::shared_ptr<db::ConnectionPool> pool,
                                                            bool rightToLeft) {
    auto conn = std::make_unique<db::PooledConnection>(std::move(pool));
    // The handler is stored in the very connection it points to, so the plain pointer lives as
    // long as the handler does. The direction of the boxes is copied here and stays as it was at
    // opening.
    conn->onUnavailable = [rightToLeft, self = conn.get()](const db::Error& e) {
        if (!CurrentMessageSink()) return;
        // A handler that went on after the first box (a refresh reads many things, each on its own)
        // must not stack one box per statement on its user: the first one said it.
        if (self->unavailableCount() > 1) throw web::AbortEvent();
        FoundationDailyLog("Database server: " + std::string(e.what()));
        // A full pool is told apart by its type. There is no else, so this relies on the abort
        // call not returning; otherwise the box about a lost connection would follow.
        if (dynamic_cast<const db::PoolBusy*>(&e)) T60PickLangAbort(kServerBusyEnglish, kServerBusyArabic, rightToLeft);
        T60PickLangAbort(kConnectionLostEnglish, kConnectionLostArabic, rightToLeft);
    };
    return conn;
}

// Opens the file with a handler for a database locked by other writers. Without a message sink
// there is nobody to show a box to, and the handler returns without logging.
std::unique_ptr<db::Connection> OpenSessionFileConnection(const std::string& file, bool rightToLeft,
                                                          int busyTimeoutMs) {
    db::SqliteOptions options;
    options.create = false;  // a missing file is a missing database, never a new empty one
    options.busyTimeoutMs = busyTimeoutMs;
    auto conn = db::openSqlite(file, options);
    // The engine's "database is locked" means nothing to a clerk: the same box as a busy server.
    db::onSqliteWritersBusy(*conn, [rightToLeft](const db::WritersBusy& e) {
        if (!CurrentMessageSink()) return;
        FoundationDailyLog("Database file: " + std::string(e.what()));
        T60PickLangAbort(kServerBusyEnglish, kServerBusyArabic, rightToLeft);
    });
    return conn;
}

TKZVAdoConnection::TKZVAdoConnection(std::string dbName, TKZVSessionLinks session)
    : mDatabaseName(std::move(dbName)), session_(std::move(session)) {}

std::string TKZVAdoConnection::programIni() const {
    return session_.ProgramIni.empty() ? ProgramIniFile() : session_.ProgramIni;
}

void TKZVAdoConnection::showError(std::string_view english, std::string_view arabic) const {
    T60PickLangError(english, arabic, BiDiMode == bdRightToLeft);
}

// A failed write is logged and goes no further: remembering the data source or the language is not
// worth losing a connection that is already open.
void TKZVAdoConnection::writeProgramIni(std::string_view section, std::string_view key,
                                        const std::string& value) const {
    try {
        IniFile(programIni()).WriteString(section, key, value);
    } catch (const std::exception& e) {
        FoundationDailyLog("TKZVAdoConnection: " + std::string(e.what()));
    }
}

void TKZVAdoConnection::setEngineState(TMMDBEnginType engine) {
    // Starts from a fresh state, so that nothing of the engine used before remains, and passes the
    // result on when the session asked for it.
    engineState_ = TKZVEngineState{};
    engineState_.DBType = engine == etAccess ? 1 : 2;
    engineState_.IsAccess = engine == etAccess;
    if (session_.SetEngineState) session_.SetEngineState(engineState_);
}

// Finds the settings by the session's database name or, without one, by the program INI file, and
// opens them. True means the session is connected. Settings made by CreateNewConn are only kept in
// ConnectionSettings and the result is still false, so another attempt is needed to open them.
bool TKZVAdoConnection::DoConnectDB() {
    ConnectionSettings = std::make_unique<TMMConnectionSettings>(session_.FilesFolder, programIni());
    ConnectionSettings->InitConn();

    std::string name = mDatabaseName;
    if (name.empty()) {
        // Only the program INI file's "Connection" section can name a database here.
        ConnectionSettings->ReadDBSettings("");
        if (!ConnectionSettings->DatabaseName.empty()) {
            name = ConnectionSettings->DatabaseName;
            // Settings found without a name are saved as a data source of their own and remembered
            // as the last one used, so that the lookup by name below finds them.
            ConnectionSettings->SaveDBSettings();
            writeProgramIni(kConnectionSection, "DataSource", name);
        }
    }
    if (!IsEmptyText(name)) ConnectionSettings->ReadDBSettings(Trim(name));

    // Reached with an empty name both when no name was known and when the lookup brought no
    // database. CreateNewConn may return null, which leaves ConnectionSettings null as well; the
    // methods that read it later check for that.
    if (ConnectionSettings->DatabaseName.empty()) {
        writeProgramIni("Language", "LastLanguage", "0");
        ConnectionSettings = CreateNewConn();
        return false;
    }
    if (OpenMainModuleSpecificConnection()) return true;
    // A server that is away or busy needs no new connection: the user was told and tries again. Nor
    // does a database closed to a good login: the right is granted on the server.
    if (lastFailure_ == TServerFailure::Unreachable || lastFailure_ == TServerFailure::Busy ||
        lastFailure_ == TServerFailure::NoConnect)
        return false;

    // What is left here, such as a missing database, a refused login or an unreadable file, may be
    // cured by other settings, so a new connection is offered.
    if (T60ConfirmText(pick("Create new connection ", "انشاء اتصال جديد"), false)) {
        writeProgramIni("Language", "LastLanguage", "0");
        ConnectionSettings = CreateNewConn();
    }
    return false;
}

// Returns settings that are already saved, or null when there is no wizard, the wizard gave
// nothing, or it gave settings without a database name. It opens nothing itself.
std::unique_ptr<TMMConnectionSettings> TKZVAdoConnection::CreateNewConn() {
    if (!session_.ShowConnectionWizard) {
        // The browser learns only the file's name; where the files folder lies is the server's business.
        const std::string file = "Database.ini";
        showError(
            "No connection is configured for this database. Add a section named after it to " + file +
                " (Description; Engine=1 with DataPath, the folder of its .db file; or Engine=2 with "
                "ServerName, SQLUsr and password, letter-pair encoded), then log in again.",
            "لا يوجد اتصال معرف لقاعدة البيانات هذه. أضف قسماً باسمها إلى الملف " + file +
                " (Description؛ Engine=1 مع DataPath مجلد ملف ‎.db‎؛ أو Engine=2 مع ServerName و "
                "SQLUsr "
                "و password مرمزة)، ثم أعد تسجيل الدخول.");
        return nullptr;
    }
    std::unique_ptr<TMMConnectionSettings> settings = session_.ShowConnectionWizard();
    if (!settings || settings->DatabaseName.empty()) return nullptr;
    settings->SaveDBSettings();
    return settings;
}

// Opens the current settings on the given connection, for the session and for a trial alike. Any
// earlier connection is closed first, so a failure leaves it closed. Failures are logged, kept in
// lastFailure_ and shown. The engine state is set before opening, and the settings are saved on
// success, for a trial too.
bool TKZVAdoConnection::openOn(Tx11AdoConnection& conn) {
    conn.Close();
    lastFailure_ = TServerFailure::None;
    if (!ConnectionSettings) return false;
    TMMConnectionSettings& s = *ConnectionSettings;
    try {
        if (s.EngineType == etAccess) {
            const std::string file = FileDatabasePath(s);
            const bool rtl = BiDiMode == bdRightToLeft;
            // The opener copies the path and the direction, so it needs neither this object nor
            // the settings to stay alive. Credentials handed to it are ignored, as a file has no
            // login.
            conn.SetOpener([file, rtl](const std::optional<Tx11AdoConnection::Credentials>&) {
                EnsureSchemaFunctions();
                // The session lets go of the file between events until somebody logs in to it.
                return std::make_unique<db::ReopeningConnection>(
                    [file, rtl] { return OpenSessionFileConnection(file, rtl); });
            });
            setEngineState(etAccess);
        } else if (s.EngineType == etSQLServer) {
            const db::PostgresParams params = GetSQLConnectionParams(s.ServerName, s.SQLUsr, s.SQlpasswrd,
                                                                     s.ServerDatabaseName(), s.Persist_Security_Info);
            const db::PoolOptions pool = ServerPoolOptions(programIni());
            const bool rtl = BiDiMode == bdRightToLeft;
            // The login comes from the data source's settings, not from the credentials handed in;
            // everything the opener needs is copied into it.
            conn.SetOpener([params, pool, rtl](const std::optional<Tx11AdoConnection::Credentials>&) {
                return OpenSessionServerConnection(db::serverPool(params, pool), rtl);
            });
            setEngineState(etSQLServer);
        }
        conn.Open();
    } catch (const std::exception& e) {
        FoundationDailyLog("OpenMainModuleSpecificConnection: " + std::string(e.what()));
        // A busy pool is known by its type, whatever its text says. Only server errors are sorted
        // by their wording, since the cues are PostgreSQL's; other errors with a file end as
        // Other.
        const TServerFailure failure = dynamic_cast<const db::PoolBusy*>(&e) ? TServerFailure::Busy
                                       : s.EngineType == etSQLServer         ? ClassifyServerFailure(e.what())
                                                                             : TServerFailure::Other;
        lastFailure_ = failure;
        if (failure == TServerFailure::Other || failure == TServerFailure::None) {
            showError("Error in Datbase Connecttion.", "خطأ فى الإتصال بقاعدة البيانات.");
        } else {
            // Whoever fixes it needs to know whether the server, its login or the database is amiss.
            const TServerFailureText text = ServerFailureText(failure, s.Persist_Security_Info, s.ServerDatabaseName(),
                                                              LoginRole(s.SQLUsr, s.Persist_Security_Info));
            showError(text.English, text.Arabic);
        }
    }
    // The handler above does not return, so a failed opening leaves here. The saving below
    // therefore happens only for settings that have just connected.
    if (!conn.Connected()) return false;
    s.SaveDBSettings();
    writeProgramIni(kConnectionSection, "DataSource", s.DatabaseName);
    s.ConnectionString = GetSpecificConnection();
    return true;
}

// Opens the session's own connection and notes which data source was opened and where it led, for
// OpenedSourceMoved to compare with later.
bool TKZVAdoConnection::OpenMainModuleSpecificConnection() {
    if (!session_.Conn) return false;
    if (!openOn(*session_.Conn)) return false;
    openedSource_ = ConnectionSettings->DatabaseName;
    openedTarget_ = DataSourceTarget(*ConnectionSettings);
    // Opening has just written to the INI files. Clearing the noted times and asking once takes in
    // the times after those writes, so that the next check does not read the files again for
    // nothing; the answer is not needed.
    seenWrites_.clear();
    OpenedSourceMoved();
    return true;
}

namespace {

// When the files were last written, as one text; a missing file counts as a state of its own.
std::string writeTimes(const std::vector<std::string>& files) {
    // A file written at tick 1700 and a missing one give "1700;-;", so a file that appears or
    // vanishes changes the text just as a write does.
    std::string times;
    for (const std::string& f : files) {
        std::error_code ec;
        const auto t = std::filesystem::last_write_time(f, ec);
        times += ec ? std::string("-") : std::to_string(t.time_since_epoch().count());
        times += ";";
    }
    return times;
}

}  // namespace

// Tells whether the data source opened by this session now leads to another database or login. The
// write times are compared first, so the INI files are read only after one of them changed.
bool TKZVAdoConnection::OpenedSourceMoved() {
    if (openedTarget_.empty() || !session_.Conn || !session_.Conn->Connected()) return false;
    TMMConnectionSettings now(session_.FilesFolder, programIni());
    const std::string writes = writeTimes({now.DatabaseIniFile(), programIni()});
    if (writes == seenWrites_) return false;
    // Noted before the comparison, so a move is reported once per change of the files: a second
    // call without a new write returns false, and the caller has to act on the first true.
    seenWrites_ = writes;
    now.InitConn();
    // A data source taken out of Database.ini leads nowhere any more: that is a move too.
    if (!now.ReadDBSettings(openedSource_) || now.DatabaseName.empty()) return true;
    return DataSourceTarget(now) != openedTarget_;
}

// One text for the place and login the settings lead to, made for comparing. The line breaks keep
// neighbouring fields apart, so "ab" and "c" do not equal "a" and "bc". For a server it holds the
// password, so that a changed password counts as a move; the text must therefore stay out of logs
// and messages.
std::string DataSourceTarget(const TMMConnectionSettings& s) {
    if (s.EngineType == etAccess) {
        try {
            return "file\n" + FileDatabasePath(s);
        } catch (const std::exception&) {
            // A name that cannot be a file's still gets a text to compare; the "?" marks it apart
            // from a real path.
            return "file\n?" + s.DataPath + "\n" + s.DatabaseName;
        }
    }
    if (s.EngineType != etSQLServer) return "none";
    const db::PostgresParams p = TKZVAdoConnection::GetSQLConnectionParams(
        s.ServerName, s.SQLUsr, s.SQlpasswrd, s.ServerDatabaseName(), s.Persist_Security_Info);
    return "server\n" + p.host + "\n" + p.port + "\n" + p.database + "\n" + p.user + "\n" + p.password;
}

// Tries the current settings on a connection of its own, which is closed again; the session's
// connection is not touched.
bool TKZVAdoConnection::OpenSpecificConnection() {
    Tx11AdoConnection test;
    const bool ok = openOn(test);
    test.Close();
    return ok;
}

// Describes the connection without its password, unlike DataSourceTarget. Empty when there are no
// settings, the engine is neither of the two, or the file's name is not valid.
std::string TKZVAdoConnection::GetSpecificConnection() const {
    if (!ConnectionSettings) return {};
    const TMMConnectionSettings& s = *ConnectionSettings;
    if (s.EngineType == etAccess) {
        try {
            return "Engine=SQLite;File=" + FileDatabasePath(s);
        } catch (const std::exception&) {
            return {};
        }
    }
    if (s.EngineType != etSQLServer) return {};
    const db::PostgresParams p =
        GetSQLConnectionParams(s.ServerName, s.SQLUsr, s.SQlpasswrd, s.ServerDatabaseName(), s.Persist_Security_Info);
    return "Engine=PostgreSQL;Host=" + p.host + ";Port=" + p.port + ";Database=" + p.database + ";User=" + p.user;
}

db::PostgresParams TKZVAdoConnection::GetSQLConnectionParams(const std::string& ServerName, const std::string& SQLUsr,
                                                             const std::string& SQlpasswrd, const std::string& DBName,
                                                             bool Persist_Security_Info) {
    db::PostgresParams p;
    splitServerName(ServerName, p.host, p.port);
    p.database = DBName;
    // With Persist_Security_Info set, user and password stay empty even if some were given, which
    // leaves the login to the operating system account; LoginRole names the role meant.
    if (!Persist_Security_Info) {
        p.user = SQLUsr;
        p.password = SQlpasswrd;
    }
    return p;
}

// Opens a direct connection outside the session's pool, owned by the caller. Errors are logged but
// not shown: the caller gets null and, if it passed a place for it, the reason.
std::unique_ptr<Tx11AdoConnection> TKZVAdoConnection::GetSQLADOConnection(
    const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd, const std::string& DBName,
    bool Persist_Security_Info, TServerFailure* failure) {
    if (failure) *failure = TServerFailure::None;
    try {
        auto conn = std::make_unique<Tx11AdoConnection>(
            db::openPostgres(GetSQLConnectionParams(ServerName, SQLUsr, SQlpasswrd, DBName, Persist_Security_Info)));
        if (conn->Connected()) return conn;
        // Not connected although nothing was thrown: there is no text to sort, so the reason is
        // Other.
        if (failure) *failure = TServerFailure::Other;
    } catch (const std::exception& e) {
        FoundationDailyLog("GetSQLADOConnection: " + std::string(e.what()));
        if (failure) *failure = ClassifyServerFailure(e.what());
    }
    return nullptr;
}

// Opens a file directly, without the wrapper that lets go of it between events, so it stays open
// as long as the caller keeps the result. Null on failure, with the reason in the log only.
std::unique_ptr<Tx11AdoConnection> TKZVAdoConnection::GetAccessADOConnection(const std::string& DBFile) {
    try {
        EnsureSchemaFunctions();
        db::SqliteOptions options;
        // SQLite would otherwise create a file for a mistyped path, and the caller would get an
        // empty database instead of null.
        options.create = false;
        auto conn = std::make_unique<Tx11AdoConnection>(db::openSqlite(DBFile, options));
        if (conn->Connected()) return conn;
    } catch (const std::exception& e) {
        FoundationDailyLog("GetAccessADOConnection: " + std::string(e.what()));
    }
    return nullptr;
}
