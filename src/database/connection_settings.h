#pragma once

// TMMConnectionSettings: the settings of one data source and the only reader and writer of
// Database.ini (in the session's files folder). One installation may instead point every session at
// one database server through section "Connection" of the program INI file.
//
// Database.ini: section "Data Sources" lists the names (value 0); each data source has a section of
// its own name with "Description", "Engine" (1 file database, 2 database server) and, for the server,
// "ConnectionType", "Persist_Security_Info", "Database" (the database on the server, when it is not
// named like the data source) and the letter-pair encoded "ServerName", "SQLUsr" and "password"; for
// the file database "DataPath", the folder of the file. The file is readable by its owner only.

#include <string>
#include <string_view>

enum TMMDBEnginType { etNone = 0, etAccess = 1, etSQLServer = 2 };
enum TMMDBConnectionType { dbctNone = 0, dbctClient = 1, dbctServer = 2 };

// Program INI names.
inline constexpr std::string_view kConnectionSection = "Connection";
inline constexpr std::string_view kDefaultsSection = "Defaults";
// Section "Defaults": built-in passwords live here, letter-pair encoded like every password of the
// INI files, and are written back with their first value when missing.
inline constexpr std::string_view kDefaultConnectionPasswordKey = "ConnectionPassword";
inline constexpr std::string_view kDefaultAdminPasswordKey = "AdminUserPassword";
// Their values in every installation until they are set.
inline constexpr std::string_view kFirstConnectionPassword = "sa";
inline constexpr std::string_view kFirstAdminPassword = "947";

// The password of section "Connection" when its key "Password" is missing.
std::string DefaultConnectionPassword(const std::string& programIniFile);
// The password that a new company database and a new hotel give their first administrator.
std::string DefaultAdminPassword(const std::string& programIniFile);

// The first administrators group and user of a new database or hotel.
inline constexpr std::string_view kDefaultAdminGroupName = "Administrators المديرين";
inline constexpr std::string_view kDefaultAdminUserName = "Admin";

class TMMConnectionSettings {
public:
    // filesFolder: the session's files folder (Database.ini lives there); programIniFile: empty for
    // the program's own INI file.
    explicit TMMConnectionSettings(std::string filesFolder, std::string programIniFile = {});

    std::string DatabaseName;  // the data source's name and section; the database or file name
    std::string Description;
    TMMDBEnginType EngineType = etNone;
    std::string DataPath;  // file database: its folder, ending with "/"
    TMMDBConnectionType ConnectionType = dbctNone;
    bool Persist_Security_Info = false;  // server: log in as the operating-system user
    std::string ServerName;              // server: host[:port]
    // Server: the database on the server; empty when it is named like the data source. The name
    // typed on the main page may be one the server cannot give a database.
    std::string ServerDatabase;
    std::string SQLLogPath;
    std::string SQLDataPath;
    std::string SQLUsr;
    std::string SQlpasswrd;
    std::string ConnectionString;  // a description of the last connection made, without secrets
    std::string AdminGroupName;
    std::string AdminUserName;
    std::string AdminUserPass;
    bool UseSQLAnotherDBPath = false;
    bool InitUSerData = false;

    // Empties the names, path, server and login, and sets the engine and connection type to none.
    void InitConn();
    // Fills the record for one data source. An empty DatabaseName afterwards means none was found; a
    // missing section leaves the record as it was and gives false, as does an unreadable file.
    bool ReadDBSettings(std::string_view dbName);
    // Writes the record into Database.ini; false when the file cannot be written.
    bool SaveDBSettings();

    // The database to open on the server: ServerDatabase, else the data source's name.
    const std::string& ServerDatabaseName() const { return ServerDatabase.empty() ? DatabaseName : ServerDatabase; }

    const std::string& FilesFolder() const { return filesFolder_; }
    std::string DatabaseIniFile() const;
    const std::string& ProgramIni() const { return programIni_; }

private:
    std::string filesFolder_;
    std::string programIni_;
};
