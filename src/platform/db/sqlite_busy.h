#pragma once

// A file's writers queue in the process (sqlite_connection.cpp); one that waited its turn for the
// whole busy time-out gets WritersBusy, with the engine's own words "database is locked". The
// session that opened the connection may first tell its user in his language.

#include <functional>

#include "platform/db/connection.h"

namespace db {

class WritersBusy : public Error {
public:
    using Error::Error;
};

// Runs before a WritersBusy leaves the begin() or statement that waited, and may throw an exception
// of its own. Nothing for a connection of the server engine.
void onSqliteWritersBusy(Connection& conn, std::function<void(const WritersBusy&)> hook);

}  // namespace db
