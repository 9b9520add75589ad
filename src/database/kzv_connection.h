#pragma once

// TKZVAdoConnection: connects a browser session to its company database and builds the other
// connections that creating a database needs. One manager per session, made by the login on the typed
// data-source name; the connection wizard makes one of its own.
//
// A company database is either a file database (an SQLite file DataPath + name + ".db") or a database
// on a PostgreSQL server (ServerName "host[:port]", a login, the data source's name as the database).
// Connection values are handed to the drivers as parameters; no connection text is ever composed.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "database/connection_settings.h"
#include "foundation/ado_connection.h"
#include "platform/db/connection.h"
#include "platform/db/connection_pool.h"

enum TBiDiMode { bdLeftToRight = 0, bdRightToLeft = 1 };

// The session's engine state, set whenever a data source is opened.
struct TKZVEngineState {
    int DBType = 0;         // 1 file database, 2 database server
    bool IsAccess = false;  // true for the file database
    // Both engines store Booleans as 0 and 1 (db::Dialect), so one true literal serves both.
    std::string SqlTrueValue = "1";
    std::string SqlFalseValue = "0";
};

// Why a server connection could not be made, as the server or the network told it.
enum class TServerFailure {
    None,
    Unreachable,  // no server answered at that host and port (stopped, wrong port, unknown host)
    WrongLogin,   // the server refused the user name or password, or the operating system's login
    NoDatabase,   // the server answered but has no such database
    NoConnect,    // the login is good, but it has no CONNECT right on that database
    Busy,         // every connection of the process's pool stayed in use for the whole wait
    Other,
};
// Reads the driver's message of a failed connection.
TServerFailure ClassifyServerFailure(std::string_view message);

// The texts the user reads for a failure of a server connection, English first. OsLogin tells the
// operating system's login from a user name and password. The database and the role (LoginRole) are
// named where the server's administrator needs them: the GRANT of a missing CONNECT right is written to
// be pasted as it stands.
struct TServerFailureText {
    std::string English;
    std::string Arabic;
};
TServerFailureText ServerFailureText(TServerFailure failure, bool OsLogin, const std::string& database = {},
                                     const std::string& role = {});
// The role a server connection logs in as: the user name given, or with the operating system's login
// the one the driver takes (PGUSER, else the server process's user).
std::string LoginRole(const std::string& SQLUsr, bool OsLogin);
// A name as SQL reads it whatever its letters: in double quotes, a quote inside doubled.
std::string QuotedSqlName(std::string_view name);

// What the manager reaches in its session.
struct TKZVSessionLinks {
    Tx11AdoConnection* Conn = nullptr;  // the session's data connection; null for the wizard's manager
    std::string FilesFolder;            // the session's files folder (Database.ini, backups)
    std::string ProgramIni;             // empty: the program's INI file
    // Shows the connection wizard and gives its settings when they name a database. Empty until the
    // wizard exists; the manager then tells the user what to configure instead.
    std::function<std::unique_ptr<TMMConnectionSettings>()> ShowConnectionWizard;
    // Receives the engine state of every data source opened.
    std::function<void(const TKZVEngineState&)> SetEngineState;
};

class TKZVAdoConnection {
public:
    // Create_: keeps the data source's name; nothing else happens.
    TKZVAdoConnection(std::string dbName, TKZVSessionLinks session);

    std::string mDatabaseName;
    // Messages are Arabic for bdRightToLeft, else English. The login copies the page's direction.
    TBiDiMode BiDiMode = bdLeftToRight;
    // The data source being connected; made by DoConnectDB, replaced when the wizard runs.
    std::unique_ptr<TMMConnectionSettings> ConnectionSettings;

    // The login road: finds the data source and opens the session's Conn. False when not connected;
    // a failed open asks "Create new connection " and, on Yes, offers the wizard, unless the server
    // was away or busy (the user was told so and tries again).
    bool DoConnectDB();
    // The wizard's settings, saved to Database.ini, when they name a database; else nothing.
    std::unique_ptr<TMMConnectionSettings> CreateNewConn();
    // Points the session's Conn at ConnectionSettings and opens it; on success saves the settings and
    // records the name under "Connection"/"DataSource" of the program INI file.
    bool OpenMainModuleSpecificConnection();
    // The same on a test connection of its own, closed again afterwards.
    bool OpenSpecificConnection();
    // A description of ConnectionSettings' connection without its password; empty for etNone.
    std::string GetSpecificConnection() const;

    // Server connections. ServerName is "host[:port]" (a host may be a socket folder); with
    // Persist_Security_Info the login is the operating system's user and no user or password is given.
    static db::PostgresParams GetSQLConnectionParams(const std::string& ServerName, const std::string& SQLUsr,
                                                     const std::string& SQlpasswrd, const std::string& DBName,
                                                     bool Persist_Security_Info);
    // A new open connection; nothing (and nothing shown) when it cannot be made, and then, when
    // asked for, why not.
    static std::unique_ptr<Tx11AdoConnection> GetSQLADOConnection(const std::string& ServerName,
                                                                  const std::string& SQLUsr,
                                                                  const std::string& SQlpasswrd,
                                                                  const std::string& DBName, bool Persist_Security_Info,
                                                                  TServerFailure* failure = nullptr);
    // An existing file database, opened; nothing when it cannot be opened. Never creates the file.
    static std::unique_ptr<Tx11AdoConnection> GetAccessADOConnection(const std::string& DBFile);

    // --- Creating a company database (create_database.cpp) ----------------------------------------

    // A new database on the server, made through its maintenance database, with the schema, the
    // code tables' rows and the stored routines; seeded with the settings' administrators when
    // vConnSet.InitUSerData is set. With CreateTbalesOnly the database exists already and only
    // receives the schema. Errors are shown; false on failure.
    bool CreateNewSQLServerDatabase(const std::string& DatabaseName, bool Persist_Security_Info,
                                    const std::string& ServerName, const std::string& SQLUsr,
                                    const std::string& SQlpasswrd, TMMConnectionSettings& vConnSet, bool WithInitData,
                                    bool CreateTbalesOnly);
    // A new file database DataPath + DatabaseName + ".db" (a file of that name is replaced), with the
    // schema, seeded with the settings' administrators. Errors are shown; false on failure.
    bool CreateNewAccessDatabase(TMMConnectionSettings& vConnSet);

    const TKZVEngineState& EngineState() const { return engineState_; }
    const TKZVSessionLinks& Session() const { return session_; }

    // Whether the data source that the session's Conn was last opened on names another database now
    // (another file, server, database or login in Database.ini, or in the program INI file's
    // "Connection"), as a set-up command on the running server may make it. The files are read
    // again only when one of them was written since it last looked.
    bool OpenedSourceMoved();

private:
    bool openOn(Tx11AdoConnection& conn);
    void setEngineState(TMMDBEnginType engine);
    std::string pick(std::string_view english, std::string_view arabic) const {
        return std::string(BiDiMode == bdRightToLeft ? arabic : english);
    }
    void showError(std::string_view english, std::string_view arabic) const;
    void writeProgramIni(std::string_view section, std::string_view key, const std::string& value) const;
    std::string programIni() const;

    TKZVSessionLinks session_;
    TKZVEngineState engineState_;
    // Why the last open failed; None after one that worked.
    TServerFailure lastFailure_ = TServerFailure::None;
    // What the session's Conn was last opened on (DataSourceTarget), and when the files that say so
    // were last seen written.
    std::string openedSource_, openedTarget_;
    std::string seenWrites_;
};

// Where a data source's connections go, secrets included, as one text: two settings that give the
// same text reach the same database in the same way.
std::string DataSourceTarget(const TMMConnectionSettings& settings);

// --- Server connections of sessions -------------------------------------------------------------------
// A session's connection to a server database is a handle on the process's pool of that data source:
// it holds a server connection only while the session works (see platform/db/connection_pool.h).

inline constexpr std::string_view kConnectionLostEnglish =
    "The connection to the database server was lost; the last action was not saved. Try again.";
inline constexpr std::string_view kConnectionLostArabic =
    "انقطع الاتصال بخادم قاعدة البيانات؛ لم يتم حفظ الإجراء الأخير. حاول مرة أخرى.";
inline constexpr std::string_view kServerBusyEnglish = "The database server is busy. Try again in a moment.";
inline constexpr std::string_view kServerBusyArabic = "خادم قاعدة البيانات مشغول. حاول مرة أخرى بعد قليل.";

// The pools' size and wait from the program INI file, section "ServerPool": "Size" (connections per
// database, 20) and "WaitSeconds" (how long a statement waits for one, 15). Missing keys are written
// back with their defaults; values out of range (1-1000, 1-600) give the defaults.
db::PoolOptions ServerPoolOptions(const std::string& programIniFile);
// A handle on the pool for a session. A statement that cannot reach the server, or that waits for a
// connection in vain, shows the box of ConnectionLost or ServerBusy in the session's language and
// ends the event (web::AbortEvent); without a message sink the db error goes on to the caller.
std::unique_ptr<db::Connection> OpenSessionServerConnection(std::shared_ptr<db::ConnectionPool> pool, bool rightToLeft);
// A session's connection to its file database (never created here). Every desk of the hotel writes
// this one file, one writer at a time: with many desks busy a save may queue behind others for longer
// than the engine's usual 10 s, and waiting is better than losing the clerk's work.
std::unique_ptr<db::Connection> OpenSessionFileConnection(const std::string& file, bool rightToLeft,
                                                          int busyTimeoutMs = 30000);

// The file of a file data source: its DataPath (a relative one taken from the program's start folder)
// followed by the name and ".db". Throws std::invalid_argument for a name that could leave the folder.
std::string FileDatabasePath(const TMMConnectionSettings& settings);

// Names a database can be given: on the server a letter followed by up to 62 letters, digits or "_";
// as a file, any name without path separators, control characters or a leading ".".
bool IsValidServerDatabaseName(std::string_view name);
bool IsValidFileDatabaseName(std::string_view name);

// Registers the schema's SQL functions for SQLite connections, once per process.
void EnsureSchemaFunctions();
