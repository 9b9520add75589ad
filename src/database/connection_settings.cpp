/*
 * Reads and writes the settings that say which database a session uses. A host in the program INI
 * file takes precedence and sends every data source name to that one server; otherwise the named
 * section of Database.ini fills the record, and the engine number decides which keys are read.
 * SaveDBSettings writes the same keys back, with the server name and login encoded as the reader
 * expects them. Read and save report failure through their result and let no standard exception
 * out, while the default password functions may throw.
 */
#include "database/connection_settings.h"

#include <filesystem>
#include <system_error>

#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"

namespace {

// The first value is encoded before it is offered as the default, so a stored password and the
// fallback go through the same decoding. ReadStringOrWrite also puts it into the INI file when the
// key is missing.
std::string readDefaultPassword(const std::string& programIniFile, std::string_view key, std::string_view first) {
    IniFile ini(programIniFile);
    try {
        return DecodeLetterPairs(ini.ReadStringOrWrite(kDefaultsSection, key, EncodeLetterPairs(first)));
    } catch (const std::exception&) {
        // A program folder that cannot be written still has the first value.
        return DecodeLetterPairs(ini.ReadString(kDefaultsSection, key, EncodeLetterPairs(first)));
    }
}

}  // namespace

std::string DefaultConnectionPassword(const std::string& programIniFile) {
    return readDefaultPassword(programIniFile, kDefaultConnectionPasswordKey, kFirstConnectionPassword);
}

std::string DefaultAdminPassword(const std::string& programIniFile) {
    return readDefaultPassword(programIniFile, kDefaultAdminPasswordKey, kFirstAdminPassword);
}

// The folder gets its closing slash here because DatabaseIniFile simply appends the file name to
// it.
TMMConnectionSettings::TMMConnectionSettings(std::string filesFolder, std::string programIniFile)
    : filesFolder_(IncludeTrailingSlash(filesFolder)),
      programIni_(programIniFile.empty() ? ProgramIniFile() : std::move(programIniFile)) {}

std::string TMMConnectionSettings::DatabaseIniFile() const {
    return filesFolder_ + "Database.ini";
}

// ReadDBSettings assigns only the fields of the branch it takes, so clearing the record first
// keeps values of an earlier data source from staying behind. The administrator fields, SQL paths,
// flags and ConnectionString are not reset.
void TMMConnectionSettings::InitConn() {
    DatabaseName.clear();
    Description.clear();
    DataPath.clear();
    ServerName.clear();
    ServerDatabase.clear();
    SQLUsr.clear();
    SQlpasswrd.clear();
    EngineType = etNone;
    ConnectionType = dbctNone;
    Persist_Security_Info = false;
}

bool TMMConnectionSettings::ReadDBSettings(std::string_view dbName) {
    try {
        IniFile program(programIni_);
        // The asterisks mark a missing key: getting them back means that no common server is set,
        // and Database.ini is used instead.
        const std::string host = program.ReadString(kConnectionSection, "Host", "***");
        if (host != "***") {
            EngineType = etSQLServer;
            ConnectionType = dbctServer;
            Persist_Security_Info = false;
            ServerName = host;
            // The name comes from the program INI file here; the dbName passed in is ignored.
            DatabaseName = program.ReadString(kConnectionSection, "Data source", "");
            // The default applies only when the key is missing. A key that exists is decoded and
            // used, even when its value is empty.
            SQLUsr = program.ValueExists(kConnectionSection, "User name")
                         ? DecodeLetterPairs(program.ReadString(kConnectionSection, "User name", ""))
                         : "sa";
            SQlpasswrd = program.ValueExists(kConnectionSection, "Password")
                             ? DecodeLetterPairs(program.ReadString(kConnectionSection, "Password", ""))
                             : DefaultConnectionPassword(programIni_);
            return true;
        }

        IniFile ini(DatabaseIniFile());
        // Tested before the first assignment below, which is what leaves the record untouched for
        // an unknown name.
        if (dbName.empty() || !ini.SectionExists(dbName)) return false;
        DatabaseName = std::string(dbName);
        Description = ini.ReadString(dbName, "Description", "");
        // A section without an engine number is taken as a file database. The number is not
        // range-checked: 2 reads the server keys, and any other value reads only DataPath.
        EngineType = static_cast<TMMDBEnginType>(ini.ReadInteger(dbName, "Engine", etAccess));
        if (EngineType == etSQLServer) {
            ConnectionType = static_cast<TMMDBConnectionType>(ini.ReadInteger(dbName, "ConnectionType", dbctClient));
            Persist_Security_Info = ini.ReadBool(dbName, "Persist_Security_Info", false);
            ServerName = DecodeLetterPairs(ini.ReadString(dbName, "ServerName", ""));
            ServerDatabase = ini.ReadString(dbName, "Database", "");
            SQLUsr = DecodeLetterPairs(ini.ReadString(dbName, "SQLUsr", ""));
            SQlpasswrd = DecodeLetterPairs(ini.ReadString(dbName, "password", ""));
        } else {
            DataPath = ini.ReadString(dbName, "DataPath", "");
        }
        return true;
    } catch (const std::exception&) {
        // An exception part-way, for instance while decoding the login, leaves the fields assigned
        // so far. Callers should go by the result, not by a filled DatabaseName.
        return false;
    }
}

bool TMMConnectionSettings::SaveDBSettings() {
    try {
        const std::string file = DatabaseIniFile();
        // The folder may not exist before the first save; one that is already there is no error.
        std::filesystem::create_directories(filesFolder_);
        IniFile ini(file);
        // Enters the name in the list of data sources; the settings themselves go into the section
        // of that name, so DatabaseName must be filled before saving.
        ini.WriteInteger("Data Sources", DatabaseName, 0);
        ini.WriteString(DatabaseName, "Description", Description);
        ini.WriteInteger(DatabaseName, "Engine", EngineType);
        if (EngineType == etSQLServer) {
            ini.WriteInteger(DatabaseName, "ConnectionType", ConnectionType);
            ini.WriteBool(DatabaseName, "Persist_Security_Info", Persist_Security_Info);
            ini.WriteString(DatabaseName, "ServerName", EncodeLetterPairs(ServerName));
            // Deleting the key also removes a name saved earlier. For a data source "Hotel1", a
            // ServerDatabase of "hotel_1" is written, while "Hotel1" or an empty one deletes the
            // key; it then reads back empty and ServerDatabaseName() falls back to "Hotel1".
            if (ServerDatabase.empty() || ServerDatabase == DatabaseName)
                ini.DeleteKey(DatabaseName, "Database");
            else
                ini.WriteString(DatabaseName, "Database", ServerDatabase);
            ini.WriteString(DatabaseName, "SQLUsr", EncodeLetterPairs(SQLUsr));
            ini.WriteString(DatabaseName, "password", EncodeLetterPairs(SQlpasswrd));
        } else {
            ini.WriteString(DatabaseName, "DataPath", DataPath);
        }
        // It holds login credentials: readable by its owner only, whatever made the file first.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
