#pragma once

// Databases of the oldest layout keep their schema version and options in table Options
// (Option_name, User_id, Option_data) and know no Settings, no secUsers and no Hijri twins. Their
// ladder walks the versions "3.0.02" to "3.0.76": each version's tables and columns, then the
// settings, list and security tables, the Hijri dates, the users of sec_Users and the options.
//
// Tables are made in the layouts of the schema model; a later checkpoint gives their rows hotel 1.
// Passwords of the former users are stored as hashes.

#include <string>
#include <string_view>

#include "database/upgrade_runner.h"

// With table Settings: the stored version. Otherwise the ladder from the "Version" option of user 0
// (default "4.0.169"; a version no step names runs only the finish), and the result "3.0.76". An
// Options table that cannot be read shows "OpenOptionsTable: " + the error and throws db::Error.
void UpgradeLegacyVersion(TDBUpgradeRunner& run, std::string& version);

// The option of the user (names without regard to case); the default when there is none.
std::string ReadLegacyOption(TDBUpgradeRunner& run, std::string_view name, int user, std::string_view defaultValue);
// The same, and a missing option is written with the default.
std::string ReadOption(TDBUpgradeRunner& run, std::string_view name, std::string_view defaultValue, int user);

// The tables, columns, dates, users and settings a database of the oldest layout gets at the end
// of its ladder; the version becomes "3.0.76".
void FinishLegacyUpgrade(TDBUpgradeRunner& run, std::string& version);

// secUsers made from sec_Users: group n "Administrator" and user n + 1 "admin" (n the number of
// former users), then every former user in group n under its own id; without sec_Users group 1 and
// user 2. The administrator's password is the program's default one. Then the options become
// settings of hotel 0. Errors of the users are swallowed.
void MigrateLegacyUsers(TDBUpgradeRunner& run);
