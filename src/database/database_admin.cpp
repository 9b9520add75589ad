/*
 * Judges, copies, migrates and drops company databases, kept either in SQLite files or on a
 * PostgreSQL server. InspectCompanyDatabase is the gate: adopting, migrating and dropping open the
 * database and ask it first, so a foreign database is refused before anything is changed. A
 * migration opens and checks its source, creates the target, copies table by table inside one
 * transaction and then rebuilds the users where the source has the sec_Users table. If the copy
 * fails, the new target is removed again, which is why its connection must be closed first. A drop
 * further refuses the session's own database and one with open connections, and also clears the
 * matching entries of Database.ini.
 */
#include "database/database_admin.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "database/admin_helpers.h"
#include "database/create_database.h"
#include "database/name_helpers.h"
#include "database/password_hash.h"
#include "database/schema.h"
#include "database/upgrade.h"
#include "foundation/boxes.h"
#include "foundation/daily_log.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "platform/web/user_error.h"

namespace fs = std::filesystem;

namespace {

using database::findColumn;
using database::joinNames;
using database::kMaintenanceDatabase;
using database::removeFileDatabase;

// All six main rights (bits 0 to 5 of secUsers.Features).
constexpr std::int64_t kAllMainRights = 63;
// Rows per INSERT of a copy, and rows read at a time from a table with a key.
constexpr std::size_t kValuesPerInsert = 2000;
constexpr std::int64_t kRowsPerRead = 5000;

bool rtl(const TKZVAdoConnection& m) {
    return m.BiDiMode == bdRightToLeft;
}

// Both languages are passed each time; the manager's BiDiMode picks between them, right to left
// meaning Arabic.
void showError(const TKZVAdoConnection& m, std::string_view english, std::string_view arabic) {
    T60PickLangError(english, arabic, rtl(m));
}

void log(const std::string& text) {
    WriteAppLog(text);
}

// The result points into the vector, so it is good only until that vector changes. Null means that
// no name matched, and callers use it as a plain yes or no as well as for the source's own
// spelling.
const std::string* findName(const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names)
        if (SameText(n, name)) return &n;
    return nullptr;
}

// A path set in the session wins; an empty one falls back to ProgramIniFile().
std::string programIni(const TKZVAdoConnection& m) {
    return m.Session().ProgramIni.empty() ? ProgramIniFile() : m.Session().ProgramIni;
}

// The company check of a database about to be adopted, copied or dropped; shows why it is refused.
bool acceptCompanyDatabase(const TKZVAdoConnection& m, db::Connection& conn) {
    // The order matters for the message: a foreign database has no version to compare.
    const TCompanyDatabaseInfo info = InspectCompanyDatabase(conn);
    if (!info.IsCompany) {
        showError(m, "Database doesn't belong to this program.", "قاعدة البيانات لاتخص البرنامج.");
        return false;
    }
    // Equal and older versions pass. With the program at 4.0.171, a database at 4.0.170 is
    // accepted and one at 4.0.172 is refused, since its schema may hold things this program does
    // not know.
    if (CompareVersionText(info.Version, kCompanyDatabaseVersion) > 0) {
        showError(m, kNewerSchemaText, kNewerSchemaTextA);
        return false;
    }
    return true;
}

// The database the session works on: its name on the server, or its file.
struct SessionDatabase {
    // At most one of the two fields is filled, according to the engine; both stay empty without a
    // connection or when the query fails.
    std::string serverName;
    std::string file;
};

SessionDatabase sessionDatabase(const TKZVAdoConnection& m) {
    SessionDatabase out;
    Tx11AdoConnection* conn = m.Session().Conn;
    db::Connection* c = conn ? conn->Connection() : nullptr;
    if (!c) return out;
    try {
        if (c->engine() == db::Engine::Server) {
            out.serverName = c->scalar("SELECT current_database()").toString();
        } else {
            // SQLite lists its attached databases here; "main" is the one the connection was
            // opened on. Its file is empty for a database held in memory, which sameFile then
            // treats as no match.
            db::Recordset files = c->query("SELECT file FROM pragma_database_list WHERE name = 'main'");
            if (!files.empty()) out.file = files.field(std::size_t{0}).toString();
        }
    } catch (const std::exception& e) {
        log("sessionDatabase: " + std::string(e.what()));
    }
    return out;
}

// Compares the files themselves and not their spelling, so a relative and an absolute path to one
// file match. An empty path or an error, such as a file that is not there, gives false.
bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Removes the data sources of Database.ini that name the dropped database.
void forgetDataSources(const TKZVAdoConnection& m, TMMDBEnginType engine, const std::string& databaseName,
                       const std::string& serverName, const std::string& file) {
    // A failure in here is logged and goes no further, so a drop does not fail over its entry in
    // the ini file.
    try {
        TMMConnectionSettings probe(m.Session().FilesFolder, programIni(m));
        IniFile ini(probe.DatabaseIniFile());
        for (const std::string& section : ini.ReadSections()) {
            // This section is the index of the data source names and no data source itself; its
            // keys are removed one at a time below.
            if (SameText(section, "Data Sources")) continue;
            // A section without an Engine key counts as a file database.
            const auto sectionEngine = static_cast<TMMDBEnginType>(ini.ReadInteger(section, "Engine", etAccess));
            if (sectionEngine != engine) continue;
            bool names = false;
            // The Database key is optional and defaults to the section's name: a section "Acme"
            // without it stands for the database "Acme". ServerName is stored as letter pairs and
            // has to be decoded before it can equal the plain name. Both parts must match, as two
            // servers can hold databases of the same name.
            if (engine == etSQLServer) {
                names = ini.ReadString(section, "Database", section) == databaseName &&
                        DecodeLetterPairs(ini.ReadString(section, "ServerName", "")) == serverName;
            } else {
                // The section's path is worked out by FileDatabasePath from a settings object
                // filled with its name and DataPath, the same function the migration uses. Both
                // paths are then made canonical, so that "..", links or a relative folder do not
                // hide a match.
                TMMConnectionSettings s(m.Session().FilesFolder, programIni(m));
                s.DatabaseName = section;
                s.DataPath = ini.ReadString(section, "DataPath", "");
                // A section whose path cannot be resolved is kept, and the loop goes on with the
                // next one; without this inner catch one bad entry would end the whole search.
                try {
                    const std::string sectionFile = FileDatabasePath(s);
                    names = fs::weakly_canonical(sectionFile) == fs::weakly_canonical(file);
                } catch (const std::exception&) {
                    names = false;
                }
            }
            if (!names) continue;
            // The section and its key in the index go together; removing one alone would leave a
            // listed name without settings, or settings that no list mentions.
            ini.EraseSection(section);
            ini.DeleteKey("Data Sources", section);
            log("Data source " + section + " removed");
        }
    } catch (const std::exception& e) {
        log("forgetDataSources: " + std::string(e.what()));
    }
}

// Drops a server database without the checks of DropSQLDB: for a database this program has just
// created and failed to fill.
bool dropNewServerDatabase(const TMMConnectionSettings& s) {
    // The name becomes part of the SQL text below, because an identifier cannot be a bound
    // parameter, so it has to pass the name check first.
    if (!IsValidServerDatabaseName(s.ServerDatabaseName())) return false;
    // The connection goes to the maintenance database since PostgreSQL cannot drop the database a
    // session is connected to.
    auto server = TKZVAdoConnection::GetSQLADOConnection(s.ServerName, s.SQLUsr, s.SQlpasswrd, kMaintenanceDatabase,
                                                         s.Persist_Security_Info);
    if (!server) return false;
    try {
        server->Connection()->exec("DROP DATABASE IF EXISTS \"" + s.ServerDatabaseName() + "\"");
        return true;
    } catch (const std::exception& e) {
        log("Droping SQL Database failed: " + std::string(e.what()));
        return false;
    }
}

// Gives null for a bad name, a missing file, an engine of neither kind or a failed connection, and
// shows nothing itself; the callers choose the message.
std::unique_ptr<Tx11AdoConnection> openDataSource(const TMMConnectionSettings& s) {
    if (s.EngineType == etAccess) {
        try {
            const std::string file = FileDatabasePath(s);
            // Only a regular file that already exists is opened, so a mistyped source is reported
            // as not attachable.
            if (!fs::is_regular_file(file)) return nullptr;
            return TKZVAdoConnection::GetAccessADOConnection(file);
        } catch (const std::exception& e) {
            log("openDataSource: " + std::string(e.what()));
            return nullptr;
        }
    }
    if (s.EngineType == etSQLServer && IsValidServerDatabaseName(s.ServerDatabaseName()))
        return TKZVAdoConnection::GetSQLADOConnection(s.ServerName, s.SQLUsr, s.SQlpasswrd, s.ServerDatabaseName(),
                                                      s.Persist_Security_Info);
    return nullptr;
}

// Makes a table of the target from the source's description of it.
void createTableLike(db::Connection& target, const std::string& table, const std::vector<db::ColumnInfo>& columns) {
    // Only names, types and sizes are carried over, with the type spelled by the target's dialect.
    // Keys, indexes, defaults and NOT NULL are not, so a table outside the schema arrives as a
    // bare store of its rows.
    const db::Dialect d = target.dialect();
    std::string sql = "CREATE TABLE " + sqlName(target.engine(), table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + sqlName(target.engine(), columns[i].name) + " " +
               d.typeName(columns[i].type, columns[i].size);
    target.exec(sql + ")");
}

// Copies the named columns and returns the number of rows read. The column list must not be empty,
// as the batch size is divided by its length, and the columns must exist on both sides. The key
// decides how the source is read: whole without one, in pages with one.
std::int64_t copyRows(db::Connection& source, db::Connection& target, const std::string& sourceTable,
                      const std::string& targetTable, const std::vector<std::string>& columns,
                      const std::vector<std::string>& key) {
    const std::string select =
        "SELECT " + joinNames(source.engine(), columns) + " FROM " + sqlName(source.engine(), sourceTable);
    const std::string insertHead = "INSERT INTO " + sqlName(target.engine(), targetTable) + " (" +
                                   joinNames(target.engine(), columns) + ") VALUES ";
    std::string oneRow = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) oneRow += i ? ", ?" : "?";
    oneRow += ")";
    // Databases limit the bound values of one statement, so the batch shrinks as tables get wider.
    // 30 columns give 2000 / 30 = 66 rows, or 1980 values; a table of more than 2000 columns would
    // give 0 and is raised to one row, without which the loop below would never advance.
    const std::size_t rowsPerInsert = std::max<std::size_t>(1, kValuesPerInsert / columns.size());

    std::int64_t copied = 0;
    // Writes one recordset in batches. With 66 rows per batch, 150 rows go out as 66, 66 and 18;
    // an empty recordset sends no statement at all.
    auto insert = [&](const db::Recordset& rows) {
        std::size_t r = 0;
        while (r < rows.recordCount()) {
            const std::size_t n = std::min(rowsPerInsert, rows.recordCount() - r);
            std::string sql = insertHead;
            db::Params params;
            params.reserve(n * columns.size());
            for (std::size_t i = 0; i < n; ++i) {
                sql += (i ? ", " : "") + oneRow;
                // Values are added row by row in column order, which must match the order of the
                // question marks in oneRow.
                for (std::size_t c = 0; c < columns.size(); ++c) params.push_back(rows.value(r + i, c));
            }
            target.exec(sql, params);
            r += n;
        }
        copied += static_cast<std::int64_t>(rows.recordCount());
    };

    // Without a key there is no dependable order to page by, so the table is read in a single
    // query.
    if (key.empty()) {
        insert(source.query(select));
        return copied;
    }
    // A keyed table is read a page at a time, so that a large one never sits in memory whole.
    const std::string paged = select + " ORDER BY " + joinNames(source.engine(), key) + " LIMIT ? OFFSET ?";
    // The ORDER BY on the primary key gives each page the same sequence to count its offset in;
    // without it the database may return rows in another order and some would be copied twice or
    // missed.
    for (std::int64_t offset = 0;; offset += kRowsPerRead) {
        db::Recordset page = source.query(paged, {db::Variant(kRowsPerRead), db::Variant(offset)});
        insert(page);
        // A short page is the last one. 12000 rows are read as 5000, 5000 and 2000; exactly 10000
        // rows need a third, empty page before the loop ends.
        if (static_cast<std::int64_t>(page.recordCount()) < kRowsPerRead) break;
    }
    return copied;
}

}  // namespace

// --- What a database is -----------------------------------------------------------------------------

TCompanyDatabaseInfo InspectCompanyDatabase(db::Connection& conn) {
    // Starts as "not a company database" and turns true only at the end, so each early return is a
    // refusal.
    TCompanyDatabaseInfo info;
    try {
        const std::vector<std::string> tables = conn.tables();
        // All three tables must be there before Settings is queried.
        for (const char* required : {"Hotels", "secUsers", "Settings"})
            if (!findName(tables, required)) return info;
        // Settings are kept per hotel; the version is taken from the lowest Hotel_id that has one.
        db::Recordset version = conn.query(
            "SELECT Setting_value FROM Settings WHERE Setting_id = 1 AND Setting_name = 'Version' "
            "ORDER BY Hotel_id LIMIT 1");
        if (version.empty()) return info;
        info.Version = Trim(version.field(std::size_t{0}).toString());
        // A blank version counts as none, so IsCompany being true also means that Version holds
        // text to compare.
        info.IsCompany = !info.Version.empty();
    } catch (const std::exception&) {
        // Clears a half-filled result, so that a failed read looks the same as a foreign database.
        info = {};
    }
    return info;
}

// Compares part by part as numbers and returns -1, 0 or 1. As plain text "4.0.9" would come after
// "4.0.171"; here 9 < 171 makes it the older one.
int CompareVersionText(std::string_view a, std::string_view b) {
    auto part = [](std::string_view& s) {
        std::int64_t n = 0;
        std::size_t i = 0;
        // Characters other than digits are passed over, so "171b" reads as 171. Capping at
        // 1,000,000,000 after each digit keeps the next n * 10 within 64 bits, however long the
        // part is.
        for (; i < s.size() && s[i] != '.'; ++i)
            if (s[i] >= '0' && s[i] <= '9') n = std::min<std::int64_t>(n * 10 + (s[i] - '0'), 1'000'000'000);
        // Takes the dot away along with the part; the last part has no dot and leaves the view
        // empty, which ends the loop below.
        s.remove_prefix(i < s.size() ? i + 1 : i);
        return n;
    };
    // Runs until both texts are used up. The shorter one then yields 0 for each missing part, so
    // "4.0" equals "4.0.0" and is older than "4.0.1".
    while (!a.empty() || !b.empty()) {
        const std::int64_t x = part(a), y = part(b);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// --- The data folder --------------------------------------------------------------------------------

std::string DataFolder(const std::string& filesFolder) {
    return IncludeTrailingSlash(filesFolder) + "Data/";
}

// Shortens a folder below the program's own to a relative path. With an AppFolder of "/app/",
// "/app/Files/Data" becomes "Files/Data/", while "/srv/Data" is returned whole as "/srv/Data/".
// The program's folder itself gives an empty text.
std::string DataPathText(const std::string& folder) {
    const std::string start = AppFolder();
    const std::string f = IncludeTrailingSlash(folder);
    if (!start.empty() && f.compare(0, start.size(), start) == 0) return f.substr(start.size());
    return f;
}

// Opens each candidate file to look inside, so the time grows with the number of databases. A
// version newer than the program's is listed too; it is refused when someone tries to adopt it.
std::vector<TLocatedDatabase> LocateDatabases(const std::string& dataFolder) {
    std::vector<TLocatedDatabase> out;
    std::error_code ec;
    // The error code form does not throw: a missing or unreadable folder gives an empty list, and
    // an error while stepping ends the search with what was found so far.
    for (fs::directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
        // A link could lead out of the folder.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const fs::path& p = it->path();
        if (p.extension() != ".db") continue;
        const std::string name = p.stem().string();
        if (!IsValidFileDatabaseName(name)) continue;
        auto conn = TKZVAdoConnection::GetAccessADOConnection(p.string());
        if (!conn) continue;
        const TCompanyDatabaseInfo info = InspectCompanyDatabase(*conn->Connection());
        if (info.IsCompany) out.push_back({name, p.string(), info.Version});
    }
    // A directory is read in no particular order, so the list is sorted to come out the same each
    // time.
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.Name < y.Name; });
    return out;
}

// False means the server could not be asked; true with an empty list means it had nothing to show.
// Names is emptied first, so old entries do not survive a failure.
bool ListServerDatabases(const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd,
                         bool Persist_Security_Info, std::vector<std::string>& Names, TServerFailure* failure) {
    Names.clear();
    auto server = TKZVAdoConnection::GetSQLADOConnection(ServerName, SQLUsr, SQlpasswrd, kMaintenanceDatabase,
                                                         Persist_Security_Info, failure);
    if (!server) return false;
    try {
        // Leaves out the templates and databases that accept no connections. The maintenance
        // database is not filtered out, and databases of other programs are listed as well, since
        // none is opened here.
        db::Recordset rs = server->Connection()->query(
            "SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate ORDER BY datname");
        for (const auto& row : rs.rows()) Names.push_back(row[0].toString());
        return true;
    } catch (const std::exception& e) {
        log("ListServerDatabases: " + std::string(e.what()));
        // Drops names already read, so the caller does not take a partial list for the full one.
        Names.clear();
        if (failure) *failure = TServerFailure::Other;
        return false;
    }
}

// --- Adopting -----------------------------------------------------------------------------------------

bool AttachAccessDatabase(TKZVAdoConnection& manager, const std::string& DBFile) {
    // Answers whether the file can be adopted and writes no settings; the connection closes on
    // return. The extension is compared exactly, so "Acme.DB" is refused. A wrong name, a missing
    // file and a failed connection share one message.
    const fs::path p(DBFile);
    std::unique_ptr<Tx11AdoConnection> conn;
    if (p.extension() == ".db" && IsValidFileDatabaseName(p.stem().string()) && fs::is_regular_file(p))
        conn = TKZVAdoConnection::GetAccessADOConnection(DBFile);
    if (!conn) {
        showError(manager, "Error While Attaching Database.", "خطأ عند ربط قاعدة البيانات.");
        return false;
    }
    return acceptCompanyDatabase(manager, *conn->Connection());
}

bool AttachSQLServerDatabase(TKZVAdoConnection& manager, const std::string& DatabaseName, bool Persist_Security_Info,
                             const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd) {
    std::unique_ptr<Tx11AdoConnection> conn;
    // A refused name leaves conn null and so ends in the same message as a failed connection.
    if (IsValidServerDatabaseName(DatabaseName))
        conn =
            TKZVAdoConnection::GetSQLADOConnection(ServerName, SQLUsr, SQlpasswrd, DatabaseName, Persist_Security_Info);
    if (!conn) {
        showError(manager, "Error While Attaching Database.", "خطأ عند ربط قاعدة البيانات.");
        return false;
    }
    return acceptCompanyDatabase(manager, *conn->Connection());
}

// True when at least one user of this name has every main right and the right password. An error
// while reading the users counts as a refusal.
bool CheckAppAdminPassword(db::Connection& conn, std::string_view AdminUserName, std::string_view AdminPassword) {
    if (IsEmptyText(AdminUserName) || AdminPassword.empty()) return false;
    try {
        // Groups sit in the same table with Parent_id 0, so the condition keeps a group's name
        // from being used to log in.
        db::Recordset users =
            conn.query("SELECT User_pass, Features FROM secUsers WHERE User_name = ? AND Parent_id > 0",
                       {db::Variant(Trim(AdminUserName))});
        // The mask asks for all six bits: Features 4095 gives 63 and passes, 31 lacks bit 5 and
        // fails. The rights are tested first, so the password is checked only for users who could
        // qualify.
        for (const auto& row : users.rows())
            if ((row[1].toInt() & kAllMainRights) == kAllMainRights &&
                VerifyUserPassword(row[0].toString(), AdminPassword).ok)
                return true;
    } catch (const std::exception& e) {
        log("CheckAppAdminPassword: " + std::string(e.what()));
    }
    return false;
}

// --- Copying ------------------------------------------------------------------------------------------

TMigrationResult CopyCompanyDatabase(db::Connection& source, db::Connection& target,
                                     const std::function<void(const std::string&)>& logLine) {
    // The log callback is optional; calling an empty std::function would throw.
    auto say = [&](const std::string& s) {
        if (logLine) logLine(s);
    };
    TMigrationResult result;
    const CompanySchema& schema = companySchema();
    const std::vector<std::string> sourceTables = source.tables();
    // Not const, because tables created during the copy are added to it.
    std::vector<std::string> targetTables = target.tables();

    // The schema's tables in its order, then whatever else the source holds.
    struct Job {
        // The two names differ when source and schema spell a table differently: reads use the
        // source's spelling, writes the schema's. schemaTable is null for a table the schema does
        // not know, which is then read without paging.
        std::string sourceName;
        std::string name;
        const SchemaTable* schemaTable;
    };
    std::vector<Job> jobs;
    // A schema table the source lacks gets no job, so the target keeps whatever it already has
    // there.
    for (const SchemaTable& t : schema.tables())
        if (const std::string* s = findName(sourceTables, t.name)) jobs.push_back({*s, t.name, &t});
    // The board's change marks are not copied: the target's own marks every row copied, and a copied
    // mark's number could be one the target has already given.
    for (const std::string& s : sourceTables)
        if (!schema.table(s) && !SameText(s, "UnitChanges")) jobs.push_back({s, s, nullptr});

    for (const Job& job : jobs) {
        const std::vector<db::ColumnInfo> sourceColumns = source.columns(job.sourceName);
        // Also protects copyRows, which divides by the number of columns.
        if (sourceColumns.empty()) continue;
        if (!findName(targetTables, job.name)) {
            say("Creating table " + job.name);
            createTableLike(target, job.name, sourceColumns);
            targetTables.push_back(job.name);
        }
        const std::vector<db::ColumnInfo> targetColumns = target.columns(job.name);
        std::vector<std::string> columns;
        for (const db::ColumnInfo& c : sourceColumns) {
            // A column the target lacks is added with the source's type, so no data is lost.
            // Columns that only the target has stay out of the INSERT and take their default.
            if (!findColumn(targetColumns, c.name)) {
                say("Adding column " + job.name + "." + c.name);
                target.exec("ALTER TABLE " + sqlName(target.engine(), job.name) + " ADD COLUMN " +
                            sqlName(target.engine(), c.name) + " " + target.dialect().typeName(c.type, c.size));
            }
            columns.push_back(c.name);
        }
        say("Start Filling table " + job.name);
        // The copy replaces and does not merge: rows written when the target was created would
        // otherwise clash with copied keys or remain beside them.
        target.exec("DELETE FROM " + sqlName(target.engine(), job.name));
        const std::vector<std::string> key = job.schemaTable ? job.schemaTable->primaryKey : std::vector<std::string>{};
        result.Rows += copyRows(source, target, job.sourceName, job.name, columns, key);
        ++result.Tables;
        say("Filling table " + job.name + " Completed");
    }
    return result;
}

// Works only on a source with the table sec_Users, whose users are moved into secUsers under a new
// group. It needs the copy to be finished, as it empties what the copy put into secUsers. Errors
// are logged here and do not reach the caller.
bool FixMigratedDB(db::Connection& source, db::Connection& target, const std::string& defaultAdminPassword) {
    try {
        if (!source.tableExists("sec_Users")) return false;  // the users came with the copy
        db::Recordset old = source.query("SELECT User_id, User_name, User_pass FROM sec_Users ORDER BY User_id");
        const auto n = static_cast<std::int64_t>(old.recordCount());
        target.exec("DELETE FROM secUsers");
        // The group takes the number of old users as its id and the default administrator the next
        // one. Three old users with ids 0, 1 and 2 give group 3 and administrator 4, clear of the
        // copied ids. Parent_id 0 marks the row as a group.
        target.exec("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) VALUES (?, 0, ?, 4095)",
                    {db::Variant(n), db::Variant("Administrator")});
        // Features 4095 includes the six main rights, so CheckAppAdminPassword accepts this user
        // with the default password.
        target.exec(
            "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) VALUES (?, ?, ?, ?, 4095)",
            {db::Variant(n + 1), db::Variant(n), db::Variant(kDefaultAdminUserName),
             db::Variant(HashUserPassword(defaultAdminPassword))});
        for (const auto& row : old.rows()) {
            try {
                // Old users keep their id and name and become members of the new group; the old
                // User_pass is hashed on the way.
                target.exec(
                    "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features) "
                    "VALUES (?, ?, ?, ?, 4095)",
                    {db::Variant(row[0].toInt()), db::Variant(n), db::Variant(row[1].toString()),
                     db::Variant(HashUserPassword(row[2].toString()))});
            } catch (const db::Error& e) {
                // A user that clashes with one written above is left out, as the design's copy did.
                log("FixMigratedDB: " + std::string(e.what()));
            }
        }
    } catch (const std::exception& e) {
        log("FixMigratedDB: " + std::string(e.what()));
    }
    return false;
}

// The source is opened and checked before the target is created, so a refused source leaves
// nothing to remove. Both engines may stand on either side, as openDataSource hides the
// difference.
bool MigrateToNewDatabase(TKZVAdoConnection& manager, const TMMConnectionSettings& source,
                          TMMConnectionSettings& target) {
    // The source: a company database this program can read.
    std::unique_ptr<Tx11AdoConnection> from = openDataSource(source);
    if (!from) {
        showError(manager, "Error While Attaching Database.", "خطأ عند ربط قاعدة البيانات.");
        return false;
    }
    if (!acceptCompanyDatabase(manager, *from->Connection())) return false;

    // The target: a new database, never one that exists.
    target.InitUSerData = false;
    if (target.EngineType == etAccess) {
        std::string file;
        try {
            file = FileDatabasePath(target);
        } catch (const std::exception&) {
            showError(manager, "Invalid database name.", "اسم قاعدة البيانات غير صحيح.");
            return false;
        }
        // This guards more than the creation: removeTarget deletes this same path after a failed
        // copy, so a file that was there before must not get that far.
        if (fs::exists(file)) {
            showError(manager, "File Already Exists.", "الملف موجود.");
            return false;
        }
        if (!manager.CreateNewAccessDatabase(target)) return false;
    } else if (target.EngineType == etSQLServer) {
        if (!manager.CreateNewSQLServerDatabase(target.ServerDatabaseName(), target.Persist_Security_Info,
                                                target.ServerName, target.SQLUsr, target.SQlpasswrd, target, false,
                                                false))
            return false;
    } else {
        return false;
    }
    // Defined after the creation has succeeded, so it removes only what this call made. It must
    // run with the target's connection closed.
    auto removeTarget = [&] {
        log("Droping SQL Database started");
        if (target.EngineType == etAccess)
            removeFileDatabase(FileDatabasePath(target));
        else
            dropNewServerDatabase(target);
    };

    std::unique_ptr<Tx11AdoConnection> to = openDataSource(target);
    if (!to) {
        removeTarget();
        showError(manager, "Error While Converting Database, Migrated Data will be deleted.",
                  "خطأ عند تحويل قاعدة البيانات، سيتم حذف البيانات المرحلة.");
        return false;
    }
    db::Connection& s = *from->Connection();
    db::Connection& t = *to->Connection();
    std::string table;
    try {
        log("Migration process started");
        // Covers all of the copy and the rebuilt users, so an exception from the copy leaves none
        // of its rows behind.
        db::Transaction tx(t);
        // Remembers the table being filled for the error message. The prefix is 20 characters long
        // and must stay the same as the text in CopyCompanyDatabase: "Start Filling table Hotels"
        // gives "Hotels".
        const TMigrationResult copied = CopyCompanyDatabase(s, t, [&](const std::string& line) {
            if (line.rfind("Start Filling table ", 0) == 0) table = line.substr(20);
            log(line);
        });
        // Has to follow the copy, which would overwrite the rebuilt users, and precede the commit,
        // to be part of the same transaction.
        FixMigratedDB(s, t, DefaultAdminPassword(programIni(manager)));
        log("start Commiting");
        tx.commit();
        log("Commiting completed");
        log("Migration process completed: " + std::to_string(copied.Tables) + " tables, " +
            std::to_string(copied.Rows) + " rows");
        return true;
    } catch (const std::exception& e) {
        log("Filling table " + table + " Failled: " + e.what());
        log("Process of migration failed");
        log("start Rollingback");
        // The transaction's end rolled the copy back; the new database goes as well.
        to.reset();
        log("Rollingback completed");
        // The connection had to be closed before this, as PostgreSQL does not drop a database that
        // is still open; t refers to nothing from then on.
        removeTarget();
        showError(manager,
                  std::string("Error While Converting Database, Migrated Data will be deleted.") + kCrLf + e.what(),
                  std::string("خطأ عند تحويل قاعدة البيانات، سيتم حذف البيانات المرحلة.") + kCrLf + e.what());
        return false;
    }
}

// Splits Filename into the folder and name that the settings expect: "/srv/Acme.db" gives DataPath
// "/srv/" and DatabaseName "Acme". Filename therefore has to include its folder. vConnSet is
// filled in place and keeps the new values when the migration fails.
bool MigrateAccessToSQL(TKZVAdoConnection& manager, const std::string& DatabaseName, bool Persist_Security_Info,
                        const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd,
                        const std::string& Filename, TMMConnectionSettings& vConnSet) {
    TMMConnectionSettings source(vConnSet.FilesFolder(), vConnSet.ProgramIni());
    source.EngineType = etAccess;
    source.DataPath = fs::path(Filename).parent_path().string() + "/";
    source.DatabaseName = fs::path(Filename).stem().string();
    vConnSet.EngineType = etSQLServer;
    // The data source keeps its own name when it has one; the database is the one made here.
    if (vConnSet.DatabaseName.empty()) vConnSet.DatabaseName = DatabaseName;
    vConnSet.ServerDatabase = DatabaseName;
    vConnSet.Persist_Security_Info = Persist_Security_Info;
    vConnSet.ServerName = ServerName;
    vConnSet.SQLUsr = SQLUsr;
    vConnSet.SQlpasswrd = SQlpasswrd;
    return MigrateToNewDatabase(manager, source, vConnSet);
}

// Source and target are both files here; the target's folder and name must already be set in
// vConnSet, and MigrateToNewDatabase refuses a file that exists.
bool MigrateAccessToNewAccess(TKZVAdoConnection& manager, const std::string& MigrateFilename,
                              TMMConnectionSettings& vConnSet) {
    TMMConnectionSettings source(vConnSet.FilesFolder(), vConnSet.ProgramIni());
    source.EngineType = etAccess;
    source.DataPath = fs::path(MigrateFilename).parent_path().string() + "/";
    source.DatabaseName = fs::path(MigrateFilename).stem().string();
    vConnSet.EngineType = etAccess;
    return MigrateToNewDatabase(manager, source, vConnSet);
}

// The source settings are used as given; in the target only the engine is set, so its name and
// folder come from the caller.
bool MigrateSQLToAccess(TKZVAdoConnection& manager, const TMMConnectionSettings& source,
                        TMMConnectionSettings& vConnSet) {
    vConnSet.EngineType = etAccess;
    return MigrateToNewDatabase(manager, source, vConnSet);
}

// --- Dropping -----------------------------------------------------------------------------------------

bool DropSQLDB(TKZVAdoConnection& manager, const std::string& DatabaseName, bool Persist_Security_Info,
               const std::string& ServerName, const std::string& SQLUsr, const std::string& SQlpasswrd) {
    // Comes first because the name is written into the DROP statement as text.
    if (!IsValidServerDatabaseName(DatabaseName)) {
        showError(manager, "Invalid database name.", "اسم قاعدة البيانات غير صحيح.");
        return false;
    }
    // Compares the first eight letters, so template0 and template1 are covered, and any other name
    // that begins with "template" is refused too. A shorter name is compared whole.
    if (SameText(DatabaseName, kMaintenanceDatabase) || SameText(DatabaseName.substr(0, 8), "template")) {
        showError(manager, "The server's own databases cannot be dropped.", "لا يمكن حذف قواعد بيانات الخادم نفسه.");
        return false;
    }
    // Only the name is compared and not the server, so a database of the same name on another
    // server is refused as well.
    if (sessionDatabase(manager).serverName == DatabaseName) {
        showError(manager, "The database in use by this session cannot be dropped.",
                  "لا يمكن حذف قاعدة البيانات المستخدمة في هذه الجلسة.");
        return false;
    }
    {
        // The inner block closes this connection before the open ones are counted; kept alive, it
        // would itself block the drop. IsCompany alone is asked, so a database of a newer version
        // can be dropped.
        auto conn =
            TKZVAdoConnection::GetSQLADOConnection(ServerName, SQLUsr, SQlpasswrd, DatabaseName, Persist_Security_Info);
        if (!conn) {
            showError(manager, "The Specified Database doesn't Exist.", "قاعدة البيانات المحددة غير موجودة.");
            return false;
        }
        if (!InspectCompanyDatabase(*conn->Connection()).IsCompany) {
            showError(manager, "Database doesn't belong to this program.", "قاعدة البيانات لاتخص البرنامج.");
            return false;
        }
    }
    auto server = TKZVAdoConnection::GetSQLADOConnection(ServerName, SQLUsr, SQlpasswrd, kMaintenanceDatabase,
                                                         Persist_Security_Info);
    try {
        // Thrown so that a missing server connection takes the same way out as a failed drop.
        if (!server) throw db::Error("no connection to the server");
        // The server refuses to drop a database with connections anyway; saying so is clearer than
        // its error, and no one's work is cut.
        // The check above closed its own connection a moment ago, and its server process takes a
        // moment to go.
        auto openCount = [&] {
            // Counting client backends leaves out the server's own workers, such as autovacuum,
            // which are not anyone's session.
            return server->Connection()
                ->scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ? AND backend_type = 'client backend'",
                         {db::Variant(DatabaseName)})
                .toInt();
        };
        int open = openCount();
        // Waits at most 40 times 25 ms, about one second, and stops as soon as the count reaches
        // 0.
        for (int i = 0; i < 40 && open > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            open = openCount();
        }
        if (open > 0) {
            log("Database " + DatabaseName + " not dropped: " + std::to_string(open) + " connection(s) have it open");
            showError(manager, "The database is open in another session; it was not dropped.",
                      "قاعدة البيانات مفتوحة في جلسة أخرى؛ لم يتم حذفها.");
            return false;
        }
        // A session that connects after the last count makes the server refuse the drop, which
        // ends in the catch below with the database intact.
        server->Connection()->exec("DROP DATABASE \"" + DatabaseName + "\"");
    } catch (const std::exception& e) {
        // The user sees one fixed text whatever went wrong; the server's own error is found in the
        // log.
        log("No Authority to Delete the Database,Please tell Administrator to delete it Manualy. " +
            std::string(e.what()));
        showError(manager, "No Authority to Delete the Database,Please tell Administrator to delete it Manualy.",
                  "لا توجد صلاحية لحذف قاعدة البيانات.برجاء إخبار مدير النظام لحذفها.");
        return false;
    }
    log("Database " + DatabaseName + " dropped");
    // Comes after the drop, so a database that could not be dropped keeps its data sources.
    forgetDataSources(manager, etSQLServer, DatabaseName, ServerName, {});
    return true;
}

bool DropAccessDatabase(TKZVAdoConnection& manager, const std::string& DatabaseName, const std::string& dataFolder) {
    if (!IsValidFileDatabaseName(DatabaseName)) {
        showError(manager, "Invalid database name.", "اسم قاعدة البيانات غير صحيح.");
        return false;
    }
    const std::string file = IncludeTrailingSlash(dataFolder) + DatabaseName + ".db";
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link is refused even when it leads to a
    // regular file. The real parent must then equal the real data folder; making both canonical
    // lets the data folder be reached through a link. If a path cannot be resolved, the answer is
    // no.
    const bool inFolder = fs::is_regular_file(fs::symlink_status(file, ec)) &&
                          fs::canonical(file, ec).parent_path() == fs::canonical(dataFolder, ec) && !ec;
    if (!inFolder) {
        showError(manager, "The Specified File doesn't Exist.", "الملف المحدد غير موجود.");
        return false;
    }
    if (sameFile(sessionDatabase(manager).file, file)) {
        showError(manager, "The database in use by this session cannot be dropped.",
                  "لا يمكن حذف قاعدة البيانات المستخدمة في هذه الجلسة.");
        return false;
    }
    {
        // The block closes this connection before the count below, where it would pass for another
        // session.
        auto conn = TKZVAdoConnection::GetAccessADOConnection(file);
        if (!conn || !InspectCompanyDatabase(*conn->Connection()).IsCompany) {
            showError(manager, "Database doesn't belong to this program.", "قاعدة البيانات لاتخص البرنامج.");
            return false;
        }
    }
    if (const std::size_t open = db::openSqliteConnections(file); open > 0) {
        log("Database " + file + " not dropped: " + std::to_string(open) + " connection(s) have it open");
        showError(manager, "The database is open in another session; it was not dropped.",
                  "قاعدة البيانات مفتوحة في جلسة أخرى؛ لم يتم حذفها.");
        return false;
    }
    // Done while the file is still there, so that both paths can be resolved in full when they are
    // compared.
    forgetDataSources(manager, etAccess, DatabaseName, {}, file);
    removeFileDatabase(file);
    log("Database " + file + " dropped");
    return true;
}
