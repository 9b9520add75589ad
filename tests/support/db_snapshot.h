#pragma once

// Every row of every table of a database as text, to compare a database before and after an operation
// that must happen whole or leave no trace.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace testsupport {

struct DbSnapshot {
    // Table name (lower case) to its rows, each written as one line, sorted.
    std::map<std::string, std::vector<std::string>> tables;
};

// Reads every table except those named in `skip` (lower case; for tables any statement touches, such
// as logs of the session's own reads) and the board's change marks (UnitChanges).
DbSnapshot takeSnapshot(db::Connection& conn, const std::set<std::string>& skip = {});

// What differs, one line per table, row counts and up to a few rows each way; empty when equal.
std::string snapshotDifference(const DbSnapshot& before, const DbSnapshot& after);

}  // namespace testsupport
