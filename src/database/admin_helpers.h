#pragma once

// What creating a database and the database administration share.

#include <filesystem>
#include <string>
#include <system_error>

namespace database {

// The server's own database, through which databases are listed, created and dropped.
inline constexpr const char* kMaintenanceDatabase = "postgres";

// Removes a file database with the journal files the engine may have left beside it.
inline void removeFileDatabase(const std::string& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file + suffix, ec);
}

}  // namespace database
