#pragma once

// The connection manager's other database operations: adopting an existing company database as a
// data source, copying a company database between the engines, dropping one, and finding the file
// databases of the data folder. The connection wizard calls them from its Finish button.
//
// A company database is recognised by its tables (Hotels, secUsers, Settings) and its version setting
// (Settings row 1). Nothing here adopts, copies or drops a database that is not one, or one written by
// a later version of the program.
//
// File databases are handled in the data folder only (the files folder + "Data/"): names are checked,
// paths never leave the folder. Server databases are created and dropped through the server's
// maintenance database with their names checked (IsValidServerDatabaseName); the session's own
// database is never dropped.
//
// Messages are error boxes in the manager's language (its BiDiMode); progress goes to the daily log.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection_settings.h"
#include "database/kzv_connection.h"
#include "platform/db/connection.h"

// --- What a database is -------------------------------------------------------------------------------

struct TCompanyDatabaseInfo {
    bool IsCompany = false;
    std::string Version;  // Settings row 1; empty when there is none
};
// Never raises: a database that cannot be read is no company database.
TCompanyDatabaseInfo InspectCompanyDatabase(db::Connection& conn);

// Compares dotted version texts part by part as numbers ("4.0.1000" is after "4.0.169"); a missing
// part counts as 0. Negative, zero or positive.
int CompareVersionText(std::string_view a, std::string_view b);

// --- The data folder ----------------------------------------------------------------------------------

// The folder of the file databases the wizard makes, lists and drops: the files folder + "Data/".
std::string DataFolder(const std::string& filesFolder);
// A folder as Database.ini keeps it in DataPath: relative to the start folder when it lies below it.
std::string DataPathText(const std::string& folder);

struct TLocatedDatabase {
    std::string Name;  // the file's name without ".db": the data source's name
    std::string File;  // the full path
    std::string Version;
};
// The company databases among the ".db" files of the folder, by name. Files that are no company
// database, or that cannot be opened, are left out. Nothing outside the folder is looked at.
std::vector<TLocatedDatabase> LocateDatabases(const std::string& dataFolder);

// Names of the server's databases that take connections (templates left out), sorted. False (and
// the list empty) when the server cannot be reached, and then, when asked for, why not.
bool ListServerDatabases(const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd,
                         bool Persist_Security_Info, std::vector<std::string>& Names,
                         TServerFailure* failure = nullptr);

// --- Adopting an existing database --------------------------------------------------------------------

// True when the file can be opened and is a company database of this or an earlier version. Errors
// are shown ("Error While Attaching Database.", or the version's refusal).
bool AttachAccessDatabase(TKZVAdoConnection& manager, const std::string& DBFile);
// The same for a database on the server.
bool AttachSQLServerDatabase(TKZVAdoConnection& manager, const std::string& DatabaseName, bool Persist_Security_Info,
                             const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd);

// True when the user name and password are those of an administrator of the database (a user, not a
// group, with every main right; the password checked against its stored hash or legacy encoding).
// Copying a database needs them, so that nobody copies one he could not log in to. Never raises.
bool CheckAppAdminPassword(db::Connection& conn, std::string_view AdminUserName, std::string_view AdminPassword);

// --- Copying a database -------------------------------------------------------------------------------

struct TMigrationResult {
    int Tables = 0;
    std::int64_t Rows = 0;
};
// Copies every row of the source into the target, table by table in the schema's order: each target
// table is emptied first and gets the source's rows, column by column by name (the values bound);
// a target column the source lacks keeps its default. Tables and columns the source has beyond the
// target's (an upgrade added them) are added to the target first, so that nothing is lost. Runs in
// the caller's transaction on the target and logs its progress; throws on the first failure.
TMigrationResult CopyCompanyDatabase(db::Connection& source, db::Connection& target,
                                     const std::function<void(const std::string&)>& log = {});

// Copies a company database into a new one described by the target settings (a file in the data
// folder, or a database on the server, which must not exist yet). The target is created with the
// schema and filled in one transaction; on any failure it is rolled back and the new database is
// removed again. The source is a data source's settings (file or server). The copied users keep their
// passwords. Errors are shown; true when the copy is complete.
bool MigrateToNewDatabase(TKZVAdoConnection& manager, const TMMConnectionSettings& source,
                          TMMConnectionSettings& target);
// The design's three directions, each a MigrateToNewDatabase: a file database (Filename, its full
// path) into a new server database; a file database into a new file database (vConnSet's DataPath
// and DatabaseName); a server data source into a new file database.
bool MigrateAccessToSQL(TKZVAdoConnection& manager, const std::string& DatabaseName, bool Persist_Security_Info,
                        const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd,
                        const std::string& Filename, TMMConnectionSettings& vConnSet);
bool MigrateAccessToNewAccess(TKZVAdoConnection& manager, const std::string& MigrateFilename,
                              TMMConnectionSettings& vConnSet);
bool MigrateSQLToAccess(TKZVAdoConnection& manager, const TMMConnectionSettings& source,
                        TMMConnectionSettings& vConnSet);

// After a copy: a source of the older schema (table sec_Users, passwords in the clear) gets its users
// rewritten into secUsers under a new group "Administrator" with the administrator "Admin" (the
// program's default administrator password), each password stored as a hash. A source of the current
// schema keeps the users copied with it. Always false, as the design's callers expect; never raises.
bool FixMigratedDB(db::Connection& source, db::Connection& target, const std::string& defaultAdminPassword);

// --- Dropping a database ------------------------------------------------------------------------------

// Drops a company database on the server through its maintenance database. Refused (with a message,
// false): a name that IsValidServerDatabaseName refuses, the maintenance and template databases, the
// session's own database, a database that is no company database. The data sources of Database.ini
// that name it are removed.
bool DropSQLDB(TKZVAdoConnection& manager, const std::string& DatabaseName, bool Persist_Security_Info,
               const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd);
// Removes the file database DatabaseName + ".db" of the data folder (with its journal files). Refused
// as above: a name IsValidFileDatabaseName refuses, a file outside the folder, the session's own
// database, a file that is no company database. The data sources that name the file are removed.
bool DropAccessDatabase(TKZVAdoConnection& manager, const std::string& DatabaseName, const std::string& dataFolder);
