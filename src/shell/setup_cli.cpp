/*
 * Runs one administrative set-up command from the program's arguments and gives back its exit
 * status, or tells the caller that no such command was named. The arguments are parsed into one
 * request against a table of options, the start folder is resolved to the session's paths, and one
 * function does the work. Data sources are changed in a staged copy of Database.ini, built-in
 * secrets go to the program INI file, and the administrator password and the guests' ledgers are
 * handled in the data source's own database. Secrets are read from standard input. Refusals are
 * thrown as exceptions and turned into a message and a status in one place.
 */
#include "shell/setup_cli.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "database/connection_settings.h"
#include "database/database_admin.h"
#include "database/kzv_connection.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "session/guest_ledgers.h"
#include "session/main_module.h"
#include "shell/user_security.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "VireltanWeb";
// Holds the list of data sources and is no data source itself: checkName refuses it as a name and
// listSources steps over it.
constexpr std::string_view kSourcesSection = "Data Sources";
// Read as the program INI file where Database.ini alone must answer: an empty file names no server
// in section "Connection" that would stand in for every data source.
constexpr const char* kNoProgramIni = "/dev/null";

// A refusal: its text is the whole message the administrator reads.
struct SetupError : std::runtime_error {
    // Status becomes the exit status: 1 for a refused command, 2 for options that are wrong in
    // themselves.
    SetupError(const std::string& message, int status = 1) : std::runtime_error(message), Status(status) {}
    int Status;
};

// None has two uses: in a Request it means that no command was read yet, in kOptions that the row
// is an option and not a command.
enum class Command {
    None,
    Help,
    Add,
    Change,
    List,
    MaintenanceCode,
    AdminPassword,
    BuiltInPassword,
    ConnectionPassword,
    DatabaseAdminPassword,
    OneTimeCode,
    GuestLedgers
};

// The optional fields tell an option that was not given from one that was, which lets
// --change-source keep what the administrator did not name.
struct Request {
    Command command = Command::None;
    std::string name;
    std::string startFolder;
    bool replace = false;
    std::optional<std::string> engine, host, port, database, user, folder, description, adminUser;
    bool passwordStdin = false;
    bool osLogin = false;
    // --guest-ledgers
    std::optional<std::string> hotel, customer;
    bool settle = false;
};

// What each option fills; a command option names the command, a value option takes the next argument.
struct Option {
    // A row fills one of the three targets: a command, a member that takes the next argument, or a
    // flag set to true. The member pointers let parse store most options with one statement,
    // without a branch for each.
    std::string_view flag;
    Command command = Command::None;
    std::optional<std::string> Request::*value = nullptr;
    bool Request::*flagField = nullptr;
};

// Read by namesCommand and parse alike, so a new command flag is known to both from its row here.
// A row without a command, a value or a flag would make parse write through a null member pointer.
// --start-folder has no row, as parse takes it itself.
const Option kOptions[] = {
    {"--help", Command::Help},
    {"-h", Command::Help},
    {"--add-source", Command::Add},
    {"--change-source", Command::Change},
    {"--list-sources", Command::List},
    {"--set-maintenance-code", Command::MaintenanceCode},
    {"--one-time-maintenance-code", Command::OneTimeCode},
    {"--set-default-admin-password", Command::AdminPassword},
    {"--set-builtin-admin-password", Command::BuiltInPassword},
    {"--set-connection-password", Command::ConnectionPassword},
    {"--set-database-admin-password", Command::DatabaseAdminPassword},
    {"--guest-ledgers", Command::GuestLedgers},
    {"--admin-user", Command::None, &Request::adminUser},
    {"--hotel", Command::None, &Request::hotel},
    {"--customer", Command::None, &Request::customer},
    {"--settle", Command::None, nullptr, &Request::settle},
    {"--engine", Command::None, &Request::engine},
    {"--db-host", Command::None, &Request::host},
    {"--db-port", Command::None, &Request::port},
    {"--database", Command::None, &Request::database},
    {"--db-user", Command::None, &Request::user},
    {"--data-folder", Command::None, &Request::folder},
    {"--description", Command::None, &Request::description},
    {"--password-stdin", Command::None, nullptr, &Request::passwordStdin},
    {"--os-login", Command::None, nullptr, &Request::osLogin},
    {"--replace", Command::None, nullptr, &Request::replace},
};

// Compares every argument in any position, values of other options too. Without a match the
// arguments are left alone, so the server's own options, such as --port, are not refused here as
// unknown.
bool namesCommand(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        for (const Option& o : kOptions)
            if (o.command != Command::None && arg == o.flag) return true;
    return false;
}

// Goes through the arguments once and checks afterwards which options fit the command, since an
// option may stand before the command it belongs to. These checks apply to --help as well: "--help
// --settle" ends with status 2.
Request parse(const std::vector<std::string>& args, const std::string& defaultStartFolder) {
    Request r;
    r.startFolder = defaultStartFolder;
    std::string dataSourceOption, ledgerOption;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves the loop's own index on, so the value is not read again as an option. It is taken
        // as it stands, even when it begins with dashes.
        auto next = [&]() -> std::string {
            if (i + 1 >= args.size()) throw SetupError(arg + " needs a value", 2);
            return args[++i];
        };
        // Goes with any command; when it is given more than once the last folder counts.
        if (arg == "--start-folder") {
            r.startFolder = next();
            continue;
        }
        const Option* option = nullptr;
        // The whole argument has to equal the flag, so a value joined on with "=" is an unknown
        // option.
        for (const Option& o : kOptions)
            if (arg == o.flag) option = &o;
        if (!option) throw SetupError("unknown set-up option " + arg + " (see --help)", 2);
        if (option->command != Command::None) {
            // The same command given again passes, as do --help and -h together. For a command
            // with a name, the later name replaces the earlier one.
            if (r.command != Command::None && r.command != option->command)
                throw SetupError("give one set-up command at a time", 2);
            r.command = option->command;
            if (r.command == Command::Add || r.command == Command::Change ||
                r.command == Command::DatabaseAdminPassword || r.command == Command::GuestLedgers)
                r.name = next();
        } else if (option->value == &Request::adminUser) {
            if (r.adminUser) throw SetupError("--admin-user is given twice", 2);
            r.adminUser = next();
            // Refuses at once when another command was already read. When the command comes later,
            // or not at all, the check after the loop decides.
            if (r.command != Command::None && r.command != Command::DatabaseAdminPassword)
                throw SetupError("--admin-user belongs to --set-database-admin-password", 2);
        } else if (option->value == &Request::hotel || option->value == &Request::customer ||
                   option->flagField == &Request::settle) {
            // One option of the group is enough for the refusal below, so the last one read is
            // kept to be named in it.
            ledgerOption = arg;
            if (option->value)
                r.*(option->value) = next();
            else
                r.settle = true;
        } else {
            dataSourceOption = arg;
            if (option->value)
                r.*(option->value) = next();
            else
                r.*(option->flagField) = true;
        }
    }
    // "--list-sources --engine sqlite" gets here with "--engine" remembered and ends with status
    // 2, before any file is touched.
    if (!dataSourceOption.empty() && r.command != Command::Add && r.command != Command::Change)
        throw SetupError(dataSourceOption + " belongs to --add-source or --change-source", 2);
    // --replace counts as a data source option too, so the check above leaves just --change-source
    // to be refused here.
    if (r.replace && r.command != Command::Add) throw SetupError("--replace belongs to --add-source", 2);
    if (r.adminUser && r.command != Command::DatabaseAdminPassword)
        throw SetupError("--admin-user belongs to --set-database-admin-password", 2);
    if (!ledgerOption.empty() && r.command != Command::GuestLedgers)
        throw SetupError(ledgerOption + " belongs to --guest-ledgers", 2);
    if (r.customer && !r.hotel) throw SetupError("--customer needs --hotel: a guest's number is his hotel's", 2);
    return r;
}

// The cast matters where char is signed: the bytes of UTF-8 letters, 128 and above, would be
// negative there and count as control characters.
bool hasControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    return false;
}

// In an INI file a bracket would break the section header, "=" would cut the key short and a
// leading ";" would make the line a comment.
void checkName(const std::string& name) {
    // The name becomes a section of Database.ini and a key of its list of data sources.
    if (name.empty() || name != Trim(name) || hasControl(name) || name.find_first_of("[]=") != std::string::npos ||
        name[0] == ';' || SameText(name, kSourcesSection))
        throw SetupError("\"" + name +
                         "\" cannot name a data source: use letters, digits and \"_\", without blanks at its ends");
}

// A line break inside a value would end its line in the INI file and let the rest be read as
// another entry, so control characters are refused along with empty text. The option's name serves
// the message.
void checkText(const std::string& option, const std::string& value) {
    if (value.empty() || value != Trim(value) || hasControl(value))
        throw SetupError(option + " \"" + value + "\" is empty, has blanks at its ends or a control character");
}

// The limit of five digits is tested before std::stoi runs, so the conversion cannot overflow.
// "65536" and "0" are refused; "05432" passes and comes back as "5432", without its leading zero.
std::string checkPort(const std::string& port) {
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
        throw SetupError("--db-port \"" + port + "\" is not a port number (1 to 65535)");
    return std::to_string(std::stoi(port));
}

// Builds the one text in which the server is stored: "db" with port "5433" gives "db:5433", and
// "db" without a port stays "db".
std::string hostAndPort(const std::string& host, const std::string& port) {
    if (host.empty()) throw SetupError("a postgresql data source needs --db-host");
    checkText("--db-host", host);
    // The port is told from the host by the last ":", so a host holding one needs its port given.
    if (host.find(':') != std::string::npos) {
        // A single ":" means that a port was typed into the host. Two or more mean an IPv6
        // address: "::1" with port 5432 becomes "::1:5432", where the last ":" sets off the port;
        // without a port its last group would be taken for one.
        if (std::count(host.begin(), host.end(), ':') == 1)
            throw SetupError("give the port with --db-port, not in --db-host");
        if (port.empty()) throw SetupError("an IPv6 address in --db-host needs --db-port");
    }
    return port.empty() ? host : host + ":" + port;
}

// One line from the input, without its line end. A terminal is asked twice, without echo.
std::string readSecret(TSetupIo& io, const std::string& what) {
    // Reads one line. The prompt goes to the error stream, so standard output carries just the
    // command's result.
    auto readLine = [&io, &what](const std::string& prompt) {
        std::string line;
        termios saved{};
        // Echo is switched off only if the terminal's present state could be read, because that
        // state is what gets put back afterwards.
        const bool quiet = io.Terminal && tcgetattr(STDIN_FILENO, &saved) == 0;
        if (io.Terminal) io.Err << prompt << std::flush;
        if (quiet) {
            termios silent = saved;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        }
        // The result is kept rather than acted on here: the terminal has to get its echo back
        // before a failed read throws.
        const bool got = static_cast<bool>(std::getline(io.In, line));
        if (quiet) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            // The Enter key was not echoed either, so the line break is written by hand.
            io.Err << '\n';
        }
        if (!got) throw SetupError("standard input gave no " + what);
        // Input piped with Windows line ends leaves a carriage return behind, which would
        // otherwise become part of the secret.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    std::string prompt = what + ": ";
    // "maintenance code" is asked for as "Maintenance code: ".
    prompt[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(prompt[0])));
    std::string secret = readLine(prompt);
    if (secret.empty()) throw SetupError("the " + what + " on standard input is empty");
    // The second reading guards against a typing slip that nobody could see. Piped input is read
    // once, and the lines after the first are left unread.
    if (io.Terminal && readLine("Again: ") != secret) throw SetupError("the two " + what + "s differ");
    return secret;
}

struct Paths {
    std::string start;
    std::string programIni;
    std::string filesFolder;  // the sessions' files folder, where Database.ini is
};

// Has to run before the commands, which take their files from its result. It also sets the session
// paths for the whole process.
Paths resolvePaths(const std::string& startFolder) {
    std::error_code ec;
    // Links and ".." are resolved here, so later paths do not depend on how the folder was typed.
    const fs::path start = fs::weakly_canonical(fs::absolute(startFolder, ec), ec);
    if (ec || !fs::is_directory(start)) throw SetupError("the start folder " + startFolder + " does not exist");
    Paths p;
    p.start = IncludeTrailingSlash(start.string());
    // As the server sets them: the data paths of Database.ini are relative to the start folder.
    SetSessionPaths(p.start);
    p.programIni = ProgramIniFile();
    // The folder the sessions read Database.ini from, as their create handler finds it.
    const std::string chosen = IniFile(p.start + "files/DatabasePath.ini").ReadString("path", "current", "files");
    // File names are appended to this folder directly throughout, so it has to end in a slash.
    p.filesFolder = TUniMainModule::JoinFolder(p.start, chosen);
    return p;
}

// The section of the program INI file that, when it names a host, sends every session to one server
// and leaves Database.ini unread.
std::string connectionOverride(const Paths& paths) {
    // "***" stands for a missing Host entry; noteOverride compares with the same text, so the two
    // must be changed together.
    return IniFile(paths.programIni).ReadString(kConnectionSection, "Host", "***");
}

// A note and no refusal: the command's work stands and its status does not change, but the
// administrator learns why it has no effect on the sessions. It goes to the error stream, apart
// from the list on standard output.
void noteOverride(const Paths& paths, std::ostream& err) {
    if (connectionOverride(paths) != "***")
        err << kProgram << ": note: section [" << kConnectionSection << "] of " << paths.programIni
            << " names a Host; every session connects there and Database.ini is not read\n";
}

// Database.ini, changed in a copy in a new folder beside it and put in place by one rename.
class StagedDatabaseIni {
public:
    explicit StagedDatabaseIni(const std::string& filesFolder) : target_(filesFolder + "Database.ini") {
        fs::create_directories(filesFolder);
        // mkdtemp overwrites the six X in this string with the name it chose, so the string must
        // be writable and holds the real folder afterwards. Being beside Database.ini keeps the
        // copy on the same file system, which the final rename needs.
        std::string pattern = filesFolder + ".Database.ini.XXXXXX";
        if (!mkdtemp(pattern.data())) throw SetupError("cannot write in " + filesFolder);
        folder_ = IncludeTrailingSlash(pattern);
        // Starting from the present file keeps the other data sources; without one the copy begins
        // as a new file.
        if (fs::exists(target_)) fs::copy_file(target_, folder_ + "Database.ini");
    }
    // Also runs when a refusal is thrown after the copy was made, which drops the unfinished
    // change. The error code keeps remove_all from throwing out of a destructor.
    ~StagedDatabaseIni() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // A second object with the same folder would delete it while the first still works in it.
    StagedDatabaseIni(const StagedDatabaseIni&) = delete;
    StagedDatabaseIni& operator=(const StagedDatabaseIni&) = delete;

    const std::string& folder() const { return folder_; }
    // The rename replaces the old file in one step, so a session reading at that moment finds the
    // old or the new file, not a half-written one.
    void commit() { fs::rename(folder_ + "Database.ini", target_); }

private:
    std::string target_;
    std::string folder_;
};

// The enumerators do not say what they stand for here: etAccess is the SQLite file database,
// etSQLServer the PostgreSQL server.
TMMDBEnginType parseEngine(const std::string& engine) {
    if (SameText(engine, "sqlite")) return etAccess;
    if (SameText(engine, "postgresql") || SameText(engine, "postgres")) return etSQLServer;
    throw SetupError("--engine \"" + engine + "\" is neither sqlite nor postgresql");
}

// The options of one engine, refused for a data source of the other.
void refuseOtherEngine(const Request& r, TMMDBEnginType engine) {
    const bool server = engine == etSQLServer;
    // Pairs each option with the engine it serves. With --data-folder for a postgresql source,
    // serverOnly is false and server is true, so it is refused; an option that was not given is
    // passed over.
    const struct {
        const char* flag;
        bool given;
        bool serverOnly;
    } options[] = {
        {"--db-host", r.host.has_value(), true},        {"--db-port", r.port.has_value(), true},
        {"--database", r.database.has_value(), true},   {"--db-user", r.user.has_value(), true},
        {"--password-stdin", r.passwordStdin, true},    {"--os-login", r.osLogin, true},
        {"--data-folder", r.folder.has_value(), false},
    };
    for (const auto& o : options)
        if (o.given && o.serverOnly != server)
            throw SetupError(std::string(o.flag) + " is for " + (o.serverOnly ? "postgresql" : "sqlite") +
                             " data sources, and " + (server ? "this one is postgresql" : "this one is sqlite"));
}

// Lays the given options over the settings in s, so a change with one option leaves the others
// standing. An error thrown midway does no harm, as s is saved by the caller only after this
// returns.
void applyServer(const Request& r, TMMConnectionSettings& s, TSetupIo& io) {
    if (r.osLogin && (r.user || r.passwordStdin))
        throw SetupError("--os-login logs in as the operating-system user: give no --db-user or --password-stdin");
    // Takes the stored server text apart into host and port; the other arguments stay empty
    // because nothing else of the result is used.
    const db::PostgresParams old = TKZVAdoConnection::GetSQLConnectionParams(s.ServerName, "", "", "", false);
    const std::string port = r.port ? checkPort(*r.port) : old.port;
    // A source on "db" given just --db-port 5433 becomes "db:5433", and a new --db-host alone
    // keeps the port the source had.
    s.ServerName = hostAndPort(r.host.value_or(old.host), port);
    if (r.database) {
        checkText("--database", *r.database);
        // An empty ServerDatabase stands for a database named like the data source, so an equal
        // name is stored as empty.
        s.ServerDatabase = *r.database == s.DatabaseName ? std::string() : *r.database;
    }
    if (s.ConnectionType == dbctNone) s.ConnectionType = dbctServer;
    if (r.osLogin) {
        // Persist_Security_Info set to true means the operating-system login here. User and
        // password are cleared so that the old ones do not stay in the file.
        s.Persist_Security_Info = true;
        s.SQLUsr.clear();
        s.SQlpasswrd.clear();
        return;
    }
    // Naming a user or a password moves a source from the operating-system login back to a login
    // with a password.
    if (r.user || r.passwordStdin) s.Persist_Security_Info = false;
    if (s.Persist_Security_Info) return;
    if (r.user) {
        checkText("--db-user", *r.user);
        s.SQLUsr = *r.user;
    }
    if (s.SQLUsr.empty()) throw SetupError("a postgresql data source needs --db-user (or --os-login)");
    // Asked for last, so that a mistyped option costs no typed password.
    if (r.passwordStdin) s.SQlpasswrd = readSecret(io, "password");
    // With --db-user alone, a password stored earlier is kept and passes. A source that had the
    // operating-system login lost its password then, so it must be given one now.
    if (s.SQlpasswrd.empty())
        throw SetupError("a postgresql data source needs its password: give --password-stdin and pipe it in");
}

void applyFile(const Request& r, TMMConnectionSettings& s, const Paths& paths, TSetupIo& io) {
    // The file is named after the data source, so a name that checkName accepts can still be
    // refused here.
    if (!IsValidFileDatabaseName(s.DatabaseName))
        throw SetupError("\"" + s.DatabaseName + "\" cannot name a database file");
    if (r.folder) {
        checkText("--data-folder", *r.folder);
        // A relative folder is taken from the directory the command runs in, not from the start
        // folder. "/srv/x/../data" is shortened to "/srv/data" before DataPathText gives it the
        // form that is stored.
        s.DataPath = DataPathText(fs::absolute(*r.folder).lexically_normal().string());
    }
    if (s.DataPath.empty()) s.DataPath = DataPathText(DataFolder(paths.filesFolder));
    const std::string file = FileDatabasePath(s);
    // A missing file is only noted, so a data source can be entered before its database is put in
    // place.
    if (!fs::exists(file))
        io.Err << kProgram << ": note: " << file << " does not exist yet; logins fail until it does\n";
}

// Handles adding and changing alike: read the source, settle its engine, lay the options over it,
// save into the staged copy, commit. Any refusal before the commit leaves Database.ini as it was.
int writeSource(const Request& r, const Paths& paths, TSetupIo& io) {
    checkName(r.name);
    StagedDatabaseIni staged(paths.filesFolder);
    // Works on the staged folder, so both the reading and the saving below go to the copy.
    TMMConnectionSettings s(staged.folder(), kNoProgramIni);
    s.InitConn();
    const bool exists = s.ReadDBSettings(r.name);
    if (r.command == Command::Add) {
        if (exists && !r.replace)
            throw SetupError("the data source " + s.DatabaseName +
                             " exists already: change it with --change-source, or give --replace");
        // Drops what was just read, so --replace starts afresh and keeps neither the description
        // nor the login of the old source.
        s.InitConn();
        s.DatabaseName = r.name;
        if (!r.engine) throw SetupError("--add-source needs --engine sqlite or --engine postgresql");
    } else if (!exists) {
        throw SetupError("there is no data source " + r.name + " in " + paths.filesFolder +
                         "Database.ini; add it with --add-source");
    }

    // --change-source without --engine keeps the engine the source has; --add-source cannot get
    // here without one.
    const TMMDBEnginType engine = r.engine ? parseEngine(*r.engine) : s.EngineType;
    // Checked before the settings are reset and before a password is asked for.
    refuseOtherEngine(r, engine);
    if (engine != s.EngineType) {
        // What the other engine kept means nothing to this one.
        const std::string name = s.DatabaseName, description = s.Description;
        s.InitConn();
        s.DatabaseName = name;
        s.Description = description;
        s.EngineType = engine;
    }
    if (r.description) checkText("--description", *r.description);
    // The order is the given text, then the description the source had, then its name.
    s.Description = r.description.value_or(s.Description.empty() ? s.DatabaseName : s.Description);
    if (engine == etSQLServer)
        applyServer(r, s, io);
    else
        applyFile(r, s, paths, io);

    // Keys the other engine left behind go with the old section.
    IniFile(s.DatabaseIniFile()).EraseSection(s.DatabaseName);
    // The staged copy is what gets written here, but the message names the real file, the one the
    // administrator knows.
    if (!s.SaveDBSettings()) throw SetupError("cannot write " + paths.filesFolder + "Database.ini");
    staged.commit();
    // A source overwritten with --replace existed before, so it is reported as changed.
    io.Out << "Data source " << s.DatabaseName << (exists ? " changed" : " added") << " in " << paths.filesFolder
           << "Database.ini\n";
    noteOverride(paths, io.Err);
    return 0;
}

// Prints a line per source with four columns parted by tabs: name, engine, place and description.
int listSources(const Paths& paths, TSetupIo& io) {
    const std::string file = paths.filesFolder + "Database.ini";
    int count = 0;
    // Goes by the sections themselves and not by the list of data sources, so a source missing
    // from that list is shown too.
    for (const std::string& section : IniFile(file).ReadSections()) {
        if (SameText(section, kSourcesSection)) continue;
        // A new settings object for each section keeps values of the source before from showing up
        // in this one.
        TMMConnectionSettings s(paths.filesFolder, kNoProgramIni);
        s.InitConn();
        // A section that cannot be read as a data source is neither printed nor counted.
        if (!s.ReadDBSettings(section)) continue;
        ++count;
        io.Out << s.DatabaseName << "\t";
        if (s.EngineType == etSQLServer) {
            // The password appears only as set or not set.
            io.Out << "postgresql\tserver " << s.ServerName << ", database " << s.ServerDatabaseName() << ", "
                   << (s.Persist_Security_Info
                           ? "operating-system login"
                           : "user " + s.SQLUsr + (s.SQlpasswrd.empty() ? ", no password" : ", password set"));
        } else {
            // FileDatabasePath can throw for a name that cannot be a file's. Catching it here lets
            // the list go on with the next source.
            std::string where;
            try {
                where = FileDatabasePath(s);
                if (!fs::exists(where)) where += " (missing)";
            } catch (const std::exception&) {
                where = "(no file: the name cannot name one)";
            }
            io.Out << "sqlite\tfile " << where;
        }
        io.Out << "\t" << s.Description << "\n";
    }
    if (count == 0) io.Out << "No data sources in " << file << "\n";
    noteOverride(paths, io.Err);
    return 0;
}

// The built-in secrets of [Defaults], each set by a command of its own.
struct BuiltInSecret {
    Command command;
    std::string_view key;
    std::string_view first;  // every installation's value, refused
    const char* what;
    // Compared with the size in bytes, so a letter outside ASCII counts more than once in UTF-8.
    std::size_t minLength;
};
// RunSetupCommand finds the row by its command. A further secret needs a Command, a row in
// kOptions and a row here, but no function of its own.
const BuiltInSecret kBuiltInSecrets[] = {
    {Command::MaintenanceCode, kMaintenanceCodeKey, kFirstMaintenanceCode, "maintenance code",
     kMinMaintenanceCodeLength},
    {Command::AdminPassword, kDefaultAdminPasswordKey, kFirstAdminPassword, "default administrator password", 1},
    {Command::BuiltInPassword, kBuiltInAdminPasswordKey, kFirstBuiltInAdminPassword, "built-in administrator password",
     1},
    {Command::ConnectionPassword, kDefaultConnectionPasswordKey, kFirstConnectionPassword,
     "default connection password", 1},
};

int setBuiltInSecret(const BuiltInSecret& secret, const Paths& paths, TSetupIo& io) {
    const std::string what = secret.what;
    const std::string value = readSecret(io, what);
    if (value.size() < secret.minLength)
        throw SetupError("the " + what + " needs at least " + std::to_string(secret.minLength) + " characters");
    if (value == secret.first) throw SetupError("that is the value every installation starts with");
    if (hasControl(value)) throw SetupError("the " + what + " holds a control character");
    // The value is stored as letter pairs, not as it was typed. The checks above come first, so a
    // refused value leaves the old one in force.
    IniFile(paths.programIni).WriteString(kDefaultsSection, secret.key, EncodeLetterPairs(value));
    io.Out << "The " << what << " was changed in " << paths.programIni << "\n";
    return 0;
}

// For the installer whom strangers' wrong codes hold out of the wizard: whoever runs this on the server
// may set the code anyway, so a code for one use that passes the hold gives nobody more.
int issueOneTimeCode(const Paths& paths, TSetupIo& io) {
    if (MaintenanceCodeIsShipped(paths.programIni))
        throw SetupError(
            "the maintenance code still holds its shipped value; set one first with --set-maintenance-code");
    // This is where the code is shown; as just its hash is kept, a lost code can only be replaced
    // by issuing another.
    const std::string code = IssueOneTimeMaintenanceCode(paths.programIni);
    io.Out << "One-time maintenance code, good once for " << kOneTimeCodeLife.count() << " minutes: " << code << "\n";
    return 0;
}

// The database of a data source of Database.ini, opened; `s` gets its settings.
std::unique_ptr<Tx11AdoConnection> openDataSource(const std::string& name, const Paths& paths,
                                                  TMMConnectionSettings& s) {
    // The caller owns the connection returned, which is not null: each way to fail throws. The
    // settings stay in s for the caller's messages.
    s.InitConn();
    if (!s.ReadDBSettings(name))
        throw SetupError("there is no data source " + name + " in " + paths.filesFolder + "Database.ini");
    std::unique_ptr<Tx11AdoConnection> conn;
    if (s.EngineType == etSQLServer) {
        TServerFailure failure = TServerFailure::None;
        conn = TKZVAdoConnection::GetSQLADOConnection(s.ServerName, s.SQLUsr, s.SQlpasswrd, s.ServerDatabaseName(),
                                                      s.Persist_Security_Info, &failure);
        if (!conn) throw SetupError("the database of " + s.DatabaseName + " cannot be opened on " + s.ServerName);
    } else {
        const std::string file = FileDatabasePath(s);
        // Tested before opening because SQLite can create a missing file, and an empty new
        // database would hide a wrong path.
        if (!fs::exists(file)) throw SetupError("the database file " + file + " does not exist");
        conn = TKZVAdoConnection::GetAccessADOConnection(file);
        if (!conn) throw SetupError("the database file " + file + " cannot be opened");
    }
    return conn;
}

// The password of a database administrator (a user of hotel 0, "Admin" unless named), written into the
// data source's database: the way out of the shipped password for an installation without the
// maintenance code.
int setDatabaseAdminPassword(const Request& r, const Paths& paths, TSetupIo& io) {
    TMMConnectionSettings s(paths.filesFolder, kNoProgramIni);
    const std::string user = r.adminUser.value_or(std::string(kDefaultAdminUserName));
    checkText("--admin-user", user);
    // Opened before the password is asked for, so a wrong name or an unreachable database costs no
    // typing.
    std::unique_ptr<Tx11AdoConnection> conn = openDataSource(r.name, paths, s);
    const std::string what = "password of " + user + " at hotel 0";
    const std::string value = readSecret(io, what);
    if (hasControl(value)) throw SetupError("the " + what + " holds a control character");
    std::string error;
    if (SetDatabaseAdministratorPassword(*conn, user, value, &error) != TAccountResult::Ok) throw SetupError(error);
    io.Out << "The " << what << " of " << s.DatabaseName << " was changed\n";
    noteOverride(paths, io.Err);
    return 0;
}

// Nine digits at most keep the value at 999999999, within the range of int, so std::stoi cannot
// overflow. A sign is refused, and "007" gives 7.
int wholeNumberOption(const std::string& option, const std::string& value) {
    bool digits = !value.empty() && value.size() <= 9;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw SetupError(option + " \"" + value + "\" is not a whole number", 2);
    return std::stoi(value);
}

// Where a guest's ledger and what his bills, bookings and payments say he owes differ (a bill a
// print re-priced before a recalculation moved the ledger with it), listed; with --settle each
// difference is booked on his ledger today (a debit, or a credit when his ledger says more), in a
// transaction of its own, and named in the daily log of the files folder.
int guestLedgers(const Request& r, const Paths& paths, TSetupIo& io) {
    // Without --hotel and --customer the filter keeps its initial state and is not narrowed.
    TGuestLedgerFilter filter;
    if (r.hotel) filter.HotelId = wholeNumberOption("--hotel", *r.hotel);
    if (r.customer) filter.CustId = db::Currency::fromInt(wholeNumberOption("--customer", *r.customer));
    TMMConnectionSettings s(paths.filesFolder, kNoProgramIni);
    std::unique_ptr<Tx11AdoConnection> source = openDataSource(r.name, paths, s);
    // Borrowed from source, which has to live until the last ledger is settled.
    db::Connection* conn = source->Connection();
    if (!conn) throw SetupError("the database of " + s.DatabaseName + " cannot be opened");
    const std::vector<TGuestLedgerGap> gaps = FindGuestLedgerGaps(*conn, filter);
    // Taken once, so all bookings of a run carry the same date even if it passes midnight.
    const int today = TodayDateInt();
    auto money = [](db::Currency c) { return c.toString(2); };
    // Counts the guests whose booking failed; one failure does not stop the guests after it.
    int failed = 0;
    for (const TGuestLedgerGap& g : gaps) {
        const std::string guest = "hotel " + std::to_string(g.HotelId) + ", customer " + g.CustId.toString(0);
        // The line is left open here: what follows adds what was booked, or just the line end.
        io.Out << guest << (g.CustName.empty() ? "" : " (" + g.CustName + ")") << ": bills " << money(g.Bills)
               << ", bookings " << money(g.Bookings) << ", paid " << money(g.Paid) << ", owes " << money(g.Owed())
               << "; ledger " << money(g.Ledger) << "; difference " << money(g.Gap());
        if (!r.settle) {
            io.Out << "\n";
            continue;
        }
        try {
            // Gives back the amount it booked, which can be zero although the list, read before
            // the loop, still showed a difference.
            const db::Currency booked = SettleGuestLedgerGap(*conn, g.HotelId, g.CustId, today);
            if (booked.isZero()) {
                io.Out << "; nothing booked: his figures agree by now\n";
                continue;
            }
            // A positive amount is a debit, a negative one a credit: 25 prints as "25.00", -25 as
            // "25.00 as a credit".
            const std::string what = booked > db::Currency() ? money(booked) : money(-booked) + " as a credit";
            io.Out << "; booked " << what << "\n";
            WriteAppLog(paths.filesFolder, "Guest ledger settled: " + guest + ", ledger " + money(g.Ledger) +
                                               ", owes " + money(g.Owed()) + ", booked " + what + " on " +
                                               std::to_string(today));
        } catch (const std::exception& e) {
            // The guest's line on standard output says just that nothing was booked; the reason
            // goes to the error stream with his hotel and number.
            ++failed;
            io.Out << "; not booked\n";
            io.Err << kProgram << ": " << guest << ": " << e.what() << "\n";
        }
    }
    if (gaps.empty())
        io.Out << "Every guest's ledger holds what his bills, bookings and payments say he owes\n";
    else if (!r.settle)
        io.Out << gaps.size() << " guest(s) differ; give --settle to book each difference on the guest's ledger\n";
    // With --settle, status 1 means that at least one guest failed, while the bookings of the
    // others stand. A plain list ends with 0 even when it shows differences.
    return failed == 0 ? 0 : 1;
}

}  // namespace

// Kept by hand beside kOptions, so a new option needs its lines here as well. The least length of
// the maintenance code and the life of the one-time code are written out as numbers, while the
// code takes them from constants; a change there has to be carried over.
std::string SetupHelpText() {
    return R"(usage: VireltanWeb [--start-folder DIR] [--port N] [--host ADDRESS] [--form-catalogue] [--list-rows N]
       VireltanWeb [--start-folder DIR] SET-UP COMMAND [OPTIONS]

Without a set-up command the server starts:
  --start-folder DIR      the folder of VireltanWeb.ini, web/, Imgs/ and files/ (default: the program's)
  --port N                the HTTP port for this run ([Port] HTTP of VireltanWeb.ini; 0: any free port)
  --host ADDRESS          the address to listen on ([Port] Address)
  --form-catalogue        offer administrators the window that opens every form
  --list-rows N           hold a list screen to its first N rows in place of 2,000 (for tests that
                          reach a long list's end with a few rows)

Set-up commands do their work in the start folder and end; the server is not started:
  --add-source NAME       add a data source to Database.ini of the files folder (refused when NAME
                          exists, unless --replace is given)
  --change-source NAME    change the options given of an existing data source, keep the rest; on a
                          running server the sessions logged in on it end at their next action
  --list-sources          list the data sources (passwords are never shown)
  --set-maintenance-code  set the connection wizard's maintenance code ([Defaults] of VireltanWeb.ini),
                          read from standard input; at least 8 characters
  --one-time-maintenance-code
                          print a code that opens once, within 15 minutes, what the maintenance code
                          opens, also while wrong codes from others hold the wizard; only its hash is kept
  --set-default-admin-password
                          set the password of the administrator of the demo database and of a new
                          database made without one ([Defaults] AdminUserPassword), from standard input
  --set-builtin-admin-password
                          set the password each hotel's built-in administrator starts with, and
                          has while it holds the shipped one ([Defaults] BuiltInAdminPassword), from
                          standard input
  --set-connection-password
                          set the default connection password ([Defaults] ConnectionPassword), from
                          standard input
  --set-database-admin-password NAME [--admin-user USER]
                          set the password of the database's administrator (the user of hotel 0 who
                          makes the hotels; USER, default Admin) in data source NAME, from standard input
  --guest-ledgers NAME [--hotel N [--customer N]] [--settle]
                          list the guests of data source NAME whose ledger differs from what their bills,
                          bookings and payments say they owe; --settle books each difference on the
                          guest's ledger today (named in the daily log)
  --help                  this text

Options of --add-source and --change-source:
  --engine sqlite|postgresql
  --description TEXT      what the data source is (default: its name)
  --replace               --add-source: overwrite a data source of that name
 PostgreSQL:
  --db-host HOST          the server's host name or address
  --db-port N             its port (when not given: the driver's default, 5432)
  --database DB           the database on the server (default: the data source's name)
  --db-user USER          the role to log in as
  --password-stdin        read the role's password from the first line of standard input
  --os-login              log in as the operating-system user instead (no user, no password)
 SQLite:
  --data-folder DIR       the folder of the database file NAME.db (default: the files folder's Data/)

Passwords and the maintenance code are never taken from the command line. Example:
  printf '%s\n' "$PGPASSWORD" | VireltanWeb --start-folder /srv/hotel --add-source Chain \
      --engine postgresql --db-host db.example --db-port 5432 --db-user hotel --password-stdin
Exit status: 0 done, 1 refused (the reason is on standard error), 2 a bad option.
)";
}

// An empty result tells the caller that no set-up command was named; a number means that the
// command has run or was refused and is the exit status.
std::optional<int> RunSetupCommand(const std::vector<std::string>& args, const std::string& defaultStartFolder,
                                   TSetupIo io) {
    if (!namesCommand(args)) return std::nullopt;
    try {
        const Request r = parse(args, defaultStartFolder);
        // Answered before the paths are resolved, so the help is shown even when the start folder
        // does not exist.
        if (r.command == Command::Help) {
            io.Out << SetupHelpText();
            return 0;
        }
        const Paths paths = resolvePaths(r.startFolder);
        switch (r.command) {
            case Command::Add:
            case Command::Change: return writeSource(r, paths, io);
            case Command::List: return listSources(paths, io);
            case Command::DatabaseAdminPassword: return setDatabaseAdminPassword(r, paths, io);
            case Command::OneTimeCode: return issueOneTimeCode(paths, io);
            case Command::GuestLedgers: return guestLedgers(r, paths, io);
            // The commands that set a built-in secret have no case of their own and are looked up
            // in their table. Status 2 is left for a command with neither a case nor a row.
            default:
                for (const BuiltInSecret& secret : kBuiltInSecrets)
                    if (secret.command == r.command) return setBuiltInSecret(secret, paths, io);
                return 2;
        }
    } catch (const SetupError& e) {
        // SetupError is caught ahead of its base class; in the other order its own status would be
        // lost and a bad option would end with 1.
        io.Err << kProgram << ": " << e.what() << "\n";
        return e.Status;
    } catch (const std::exception& e) {
        // Failures of the file system, the database and the libraries end here, with status 1 and
        // their own text as the message.
        io.Err << kProgram << ": " << e.what() << "\n";
        return 1;
    }
}
