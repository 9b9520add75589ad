#pragma once

// Creating a company database: the schema script of an engine and the seeding of a new database with
// its first administrators and its version and backup settings. The creation itself is done by
// TKZVAdoConnection::CreateNewSQLServerDatabase and CreateNewAccessDatabase (kzv_connection.h).

#include <string>
#include <string_view>

#include "database/connection_settings.h"
#include "foundation/ado_connection.h"

// The schema version a new database is created at.
inline constexpr std::string_view kCompanyDatabaseVersion = "4.0.171";

// The DDL of a new company database for the engine, one statement per line ending with ";", followed on
// the server by its stored routines; empty for etNone or when the program's schema data is unreadable.
std::string ReadSQL(TMMDBEnginType DBEnginType);

// Writes the group 1 (GroupName) and its user 2 (UserName, the password as a hash), every right on,
// and the settings Version, DoBackup, BackupPath (the files folder + "BackUp/"), BackupCount and
// BackupLastDate. When the users cannot be written it shows the database's error and ends the event
// (web::AbortEvent); nothing else is written then.
void SeedNewDatabase(Tx11AdoConnection& Connection, std::string_view GroupName, std::string_view UserName,
                     std::string_view UserPass, const std::string& filesFolder);
