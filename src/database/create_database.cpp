/*
 * Creates a company database, on a PostgreSQL server or as an SQLite file, and gives it its first
 * group, administrator and settings. Both creators check that the script is available before they
 * change anything, then make the database, build its schema, forget earlier schema checks and seed
 * it. Local flags record how far the work has got, so that a failure removes only what this call
 * made. Failures are logged and shown in a box with false as the result, while web::AbortEvent
 * passes through to the caller.
 */
#include "database/create_database.h"

#include <filesystem>
#include <stdexcept>

#include "database/admin_helpers.h"
#include "database/embedded_scripts.h"
#include "database/kzv_connection.h"
#include "database/password_hash.h"
#include "database/schema.h"
#include "database/upgrade.h"
#include "foundation/boxes.h"
#include "foundation/paths.h"
#include "foundation/trace_log.h"
#include "platform/web/user_error.h"

namespace fs = std::filesystem;

// Gives the whole creation script as text, or an empty text for an unknown engine or on failure.
// The creators below use it only to test that the script is there; the tables themselves are made
// by createCompanySchema.
std::string ReadSQL(TMMDBEnginType DBEnginType) {
    if (DBEnginType != etAccess && DBEnginType != etSQLServer) return {};
    try {
        const db::Engine engine = DBEnginType == etAccess ? db::Engine::File : db::Engine::Server;
        std::string script;
        // The statements come without a terminator, so each gets a semicolon and a line break to
        // make one runnable script.
        for (const std::string& statement : companySchema().createStatements(engine)) script += statement + ";\n";
        if (DBEnginType == etSQLServer) {
            const std::string_view routines = embeddedScript("company_routines.pgsql");
            // Without the routines the tables alone would be an incomplete server script, so the
            // result is empty and the caller's test refuses it.
            if (routines.empty()) return {};
            script += routines;
        }
        return script;
    } catch (const std::exception& e) {
        FoundationDailyLog("ReadSQL: " + std::string(e.what()));
        return {};
    }
}

// Needs a connected database whose schema exists already. The two user rows are written in one
// transaction, the settings after it.
void SeedNewDatabase(Tx11AdoConnection& Connection, std::string_view GroupName, std::string_view UserName,
                     std::string_view UserPass, const std::string& filesFolder) {
    try {
        db::Connection* conn = Connection.Connection();
        // Throwing here sends a missing connection through the same handler as a failed insert.
        if (!conn) throw db::Error("The new database is not connected");
        // Both rows or neither: leaving before the commit must not keep a group without its
        // administrator.
        db::Transaction tx(*conn);
        conn->exec("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) VALUES (1, 0, ?, 4095)",
                   {GroupName});
        // User 2 points to group 1 through Parent_id, so the fixed numbers of the two inserts
        // belong together. Only the hash of the password is stored.
        conn->exec(
            "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) VALUES (2, 1, ?, ?, 4095)",
            {UserName, HashUserPassword(UserPass)});
        tx.commit();
    } catch (const std::exception& e) {
        // The message is kept on the connection before T60ErrorAbort takes over, since control may
        // not come back from that call.
        Connection.ErrorMessage = e.what();
        T60ErrorAbort(e.what());
    }
    // Marks the new database with the program's current schema version, as its tables were just
    // made from the current schema.
    Connection.SaveSetting(1, "Version", kCompanyDatabaseVersion);
    Connection.SaveSetting(3, "DoBackup", "False");
    // The slash is added first, so "/data/files" gives "/data/files/BackUp/".
    Connection.SaveSetting(4, "BackupPath", IncludeTrailingSlash(filesFolder) + "BackUp/");
    Connection.SaveSetting(6, "BackupCount", 1);
    Connection.SaveSetting(5, "BackupLastDate", "0");
}

// With CreateTbalesOnly the database must exist already and only receives the schema. Otherwise it
// is created first, through the maintenance database, and then opened by its own name.
bool TKZVAdoConnection::CreateNewSQLServerDatabase(const std::string& DatabaseName, bool Persist_Security_Info,
                                                   const std::string& ServerName, const std::string& SQLUsr,
                                                   const std::string& SQlpasswrd, TMMConnectionSettings& vConnSet,
                                                   bool /*WithInitData*/, bool CreateTbalesOnly) {
    // Set only after CREATE DATABASE has succeeded. It stays false with CreateTbalesOnly, and also
    // when the server refuses a name that is already taken, so dropCreated leaves a database that
    // was there before alone.
    bool created = false;
    bool schemaDone = false;
    // A database made here that never received its schema would later pass for an existing one.
    auto dropCreated = [&] {
        if (!created || schemaDone) return;
        // Cleared before the attempt, so a second call from the outer handler does not try the
        // drop again.
        created = false;
        // PostgreSQL does not drop the database a session is connected to, so the drop goes
        // through the maintenance database.
        if (auto server = GetSQLADOConnection(ServerName, SQLUsr, SQlpasswrd, database::kMaintenanceDatabase,
                                              Persist_Security_Info)) {
            try {
                server->Connection()->exec("DROP DATABASE IF EXISTS \"" + DatabaseName + "\"");
            } catch (const std::exception& dropError) {
                // Only logged, so that the user still reads the failure that led here and not the
                // one from tidying up.
                FoundationDailyLog("CreateNewSQLServerDatabase: " + std::string(dropError.what()));
            }
        }
    };
    // Ends the call with a reason the user can act on. It returns false so that callers can write
    // return refuse(...), and it drops nothing: a caller that has already created the database
    // calls dropCreated first.
    auto refuse = [&](const TServerFailureText& text) {
        FoundationDailyLog("CreateNewSQLServerDatabase: " + text.English);
        showError(text.English, text.Arabic);
        return false;
    };
    try {
        // The name becomes part of a CREATE DATABASE statement, where no value can be bound.
        if (!IsValidServerDatabaseName(DatabaseName))
            throw std::invalid_argument(pick(
                "The database name must begin with a letter and hold only letters, digits and \"_\" (at most 63). ",
                "يجب أن يبدأ اسم قاعدة البيانات بحرف وأن يحتوي على حروف وأرقام و \"_\" فقط (63 على الأكثر). "));
        // Tested before the server is contacted, so a missing script does not leave an empty
        // database behind.
        if (ReadSQL(etSQLServer).empty()) throw db::Error("The database script is missing from the program. ");

        if (!CreateTbalesOnly) {
            TServerFailure failure = TServerFailure::None;
            std::unique_ptr<Tx11AdoConnection> server = GetSQLADOConnection(
                ServerName, SQLUsr, SQlpasswrd, database::kMaintenanceDatabase, Persist_Security_Info, &failure);
            if (!server) return refuse(ServerFailureText(failure, Persist_Security_Info));
            // Asked first, so that the user reads one clear reason instead of the server's words.
            if (!server->Connection()
                     ->scalar("SELECT rolcreatedb OR rolsuper FROM pg_roles WHERE rolname = current_user")
                     .toBool())
                return refuse(
                    {"This login has no right to create a database on the PostgreSQL server. Log in as a "
                     "user with that right (CREATEDB), or ask the server's administrator to create it.",
                     "لا يملك هذا المستخدم صلاحية إنشاء قاعدة بيانات على خادم PostgreSQL. ادخل باسم مستخدم "
                     "له هذه الصلاحية (CREATEDB) أو اطلب من مدير الخادم إنشاءها."});
            // The quotes keep upper and lower case as typed, where PostgreSQL would fold a bare
            // name to lower case. template0 is named because the server accepts an encoding that
            // differs from template1's only with it.
            server->Connection()->exec("CREATE DATABASE \"" + DatabaseName + "\" ENCODING 'UTF8' TEMPLATE template0");
            created = true;
        }
        TServerFailure failure = TServerFailure::None;
        std::unique_ptr<Tx11AdoConnection> target =
            GetSQLADOConnection(ServerName, SQLUsr, SQlpasswrd, DatabaseName, Persist_Security_Info, &failure);
        // A failure of kind Other is thrown, and the handler below drops the database and shows
        // the general message. The other kinds have a text of their own, so they drop it here and
        // refuse.
        if (!target) {
            if (failure == TServerFailure::Other)
                throw db::Error(pick("Cannot connect to the database.", "تعذر الاتصال بقاعدة البيانات."));
            dropCreated();
            return refuse(ServerFailureText(failure, Persist_Security_Info, DatabaseName,
                                            LoginRole(SQLUsr, Persist_Security_Info)));
        }
        createCompanySchema(*target->Connection());
        // From here on dropCreated does nothing: a failure while seeding leaves the database with
        // its schema in place.
        schemaDone = true;
        // A database that had no tables until now still needs its first login's check.
        ForgetCheckedSchemas();
        // Names only the engine and the database, leaving the login out.
        vConnSet.ConnectionString = "Engine=PostgreSQL;Database=" + DatabaseName;
        // Seeding is optional here, while CreateNewAccessDatabase does it each time.
        if (vConnSet.InitUSerData)
            SeedNewDatabase(*target, vConnSet.AdminGroupName, vConnSet.AdminUserName, vConnSet.AdminUserPass,
                            session_.FilesFolder);
        // Reached with or without seeding; the settings record itself is not saved by this
        // function.
        return true;
    } catch (const web::AbortEvent&) {
        // Stands before the general handler so that an abort reaches the caller without the drop
        // and the second error box below.
        throw;
    } catch (const std::exception& e) {
        FoundationDailyLog("CreateNewSQLServerDatabase: " + std::string(e.what()));
        // The target connection was declared inside the try block and is already destroyed here.
        // That matters because PostgreSQL refuses to drop a database that still has sessions.
        dropCreated();
        // The server's words and ours are two sentences: a line apart, never run together.
        showError(std::string(e.what()) + "\nError While Creating Database.",
                  std::string(e.what()) + "\nخطأ عند إنشاء قاعدة البيانات.");
        return false;
    }
}

// Replaces a file database of the same name: the old file and its journals are deleted, so the
// caller has to settle beforehand whether they may go.
bool TKZVAdoConnection::CreateNewAccessDatabase(TMMConnectionSettings& vConnSet) {
    std::string file;
    bool written = false;
    try {
        file = FileDatabasePath(vConnSet);
        // Must stay ahead of the removal below, or a missing script would cost the user the
        // existing file.
        if (ReadSQL(etAccess).empty()) throw db::Error("The database script is missing from the program. ");
        fs::create_directories(fs::path(file).parent_path());
        // The journals go as well, since SQLite could otherwise apply a leftover one to the new
        // file.
        database::removeFileDatabase(file);
        EnsureSchemaFunctions();
        // Set before the file is opened, because opening can fail after the file has been created.
        // Until this point a failure must not delete anything in the handler.
        written = true;
        Tx11AdoConnection conn(db::openSqlite(file));
        // Guests' data and password hashes: readable by the server's user only.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        // Comes after the permissions are narrowed, so the tables and the first login are written
        // into a file that is already restricted.
        createCompanySchema(*conn.Connection());
        // The file of that name this process may have checked before is gone.
        ForgetCheckedSchemas();
        vConnSet.ConnectionString = "Engine=SQLite;File=" + file;
        SeedNewDatabase(conn, vConnSet.AdminGroupName, vConnSet.AdminUserName, vConnSet.AdminUserPass,
                        session_.FilesFolder);
        // Closed explicitly, so that the connection has let go of the file when success is
        // reported.
        conn.Close();
        return true;
    } catch (const web::AbortEvent&) {
        throw;
    } catch (const std::exception& e) {
        FoundationDailyLog("CreateNewAccessDatabase: " + std::string(e.what()));
        // The connection has left its scope by now, so the partly built file and its journals can
        // be removed. With written still false the failure came before opening, and nothing is
        // deleted here.
        if (written) database::removeFileDatabase(file);
        // The box gives only the general message; the actual reason is in the log entry above.
        showError("Error While Creating Database.", "خطأ عند إنشاء قاعدة البيانات.");
        return false;
    }
}
