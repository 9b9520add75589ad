#pragma once

// The content of the schema upgrade: the steps run at every call, the step that lifts a database of
// the former major version (3) to major 4, and the major-4 checkpoints by build.
//
// Every change goes through the runner: a failing statement is logged ("Update Problem :") and ends
// only its own script. Columns and tables come from the schema model; a checkpoint that re-creates
// a table brings it to the model's layout and keeps its rows. Rows that a checkpoint fills or resets
// because it has just added their column are touched only when the column was added by this run, so
// a database that passes the same checkpoint again keeps its data.

#include <string>
#include <vector>

#include "database/upgrade_runner.h"

// Steps run at every call, before the version is compared:
// RateTypes re-seeded when empty, the municipality log and columns, Settings.Setting_value of type
// text, and the five late columns of SCTH_Loger.
void CheckRecentTables(TDBUpgradeRunner& run);
// Parts of CheckRecentTables for checkpoints 150 and 151.
void CheckMunicipalityTables(TDBUpgradeRunner& run);
void CheckSettingsValueText(TDBUpgradeRunner& run);
void CheckScthLogerColumns(TDBUpgradeRunner& run);
// The stored routines made again (the server engine's functions; the file engine registers them on
// its connections). False, with the failure logged, when they could not be made.
bool RunStoredRoutines(TDBUpgradeRunner& run);
// Customers.VAT_NO, the error catalogue's rows, the Hijri twins, the second value-added tax, the
// version of a user's rights, the hotel of a bill's writer, the link of a payment's share of another hotel and
// the board's change marks.
void CheckRecentColumns(TDBUpgradeRunner& run);
// Links the two halves of each share a group payment took for another hotel before such shares were
// linked (GrVoucherTransfer), where its grouping voucher has just the two.
void LinkEarlierShares(TDBUpgradeRunner& run);
// The board's change marks: the table, the cached tiles' rules key and the triggers, each when missing.
void CheckUnitChangeMarks(TDBUpgradeRunner& run);
// The error catalogue (ErrorCodeList) as a new database holds it, for a catalogue found empty:
// every row written, all together or none. Throws db::Error.
void SeedErrorCodeList(db::Connection& conn);

// The major-3 step: the user and settings tables, the attendance table and the users of the former
// sec_Users table. Throws db::Error with the connection's last error text when one of its scripts
// fails; the run ends there.
void UpgradeMajor3(TDBUpgradeRunner& run);

// A data step of the ladder that needs the session engine's rules (a bill's figures and its ledger):
// the session engine installs it before it runs an upgrade; a run without one passes the step by.
using TUpgradeDataStep = void (*)(TDBUpgradeRunner& run);
void SetChainBillRepricing(TUpgradeDataStep step);

// Walks the major-4 checkpoints from the stored build.
void RunCheckpoints(TDBUpgradeRunner& run, int build);
