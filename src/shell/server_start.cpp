/*
 * Prepares the web server: it loads the ini settings into the shared UniServerModule, tries to
 * create the demo database, collects warnings about unchanged defaults, and turns the settings
 * into web::ServerOptions. StartServerModule has to run before MainServerOptions, which copies the
 * port, address, proxies, certificates and session limits from that shared module. Trouble with
 * the demo database or the device key is logged, and the work goes on without it.
 */
#include "shell/server_start.h"

#include <algorithm>
#include <chrono>

#include "database/connection_settings.h"
#include "database/kzv_connection.h"
#include "database/sample_database.h"
#include "foundation/daily_log.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "platform/db/connection_pool.h"
#include "session/server_module.h"
#include "shell/device_cookies.h"
#include "shell/main_form.h"
#include "shell/user_security.h"

// Reads each setting with a default, corrects it where needed and writes it back, so the ini file
// ends up listing the values in use. StartPath must already be set, because the files folder is
// built from it at the end.
void UniGUIServerModuleCreate() {
    TUniServerModule& server = UniServerModule();
    IniFile ini(ProgramIniFile());
    std::int64_t port = ini.ReadInteger("Port", "HTTP", kDefaultHttpPort);
    // The value is still 64 bits wide here, so the range is tested before it is narrowed to int. A
    // port of 70000 is replaced by the default, in the file as well.
    if (port < 1 || port > 65535) port = kDefaultHttpPort;
    ini.WriteInteger("Port", "HTTP", port);
    server.Port = static_cast<int>(port);
    server.ListenAddress = ini.ReadString("Port", "Address", "0.0.0.0");
    if (server.ListenAddress.empty()) server.ListenAddress = "0.0.0.0";
    ini.WriteString("Port", "Address", server.ListenAddress);
    const std::string proxies = ini.ReadString("Port", "TrustedProxies", "");
    ini.WriteString("Port", "TrustedProxies", proxies);
    // Without this, a second run would append the same proxies again.
    server.TrustedProxies.clear();
    // Splits at commas and drops blank parts. For "a, b" (length 4) the comma at 1 yields "a" and
    // moves start to 2; no further comma is found, so min gives 4, " b" is trimmed to "b", and
    // start becomes 5, which ends the loop. An empty setting makes one pass and adds nothing.
    for (std::size_t start = 0; start <= proxies.size();) {
        const std::size_t comma = std::min(proxies.find(',', start), proxies.size());
        if (std::string one = Trim(proxies.substr(start, comma - start)); !one.empty())
            server.TrustedProxies.push_back(one);
        start = comma + 1;
    }
    server.TlsCertificate = ini.ReadString("TLS", "Certificate", "");
    server.TlsKey = ini.ReadString("TLS", "Key", "");
    ini.WriteString("TLS", "Certificate", server.TlsCertificate);
    ini.WriteString("TLS", "Key", server.TlsKey);
    std::int64_t perUser = ini.ReadInteger(kSessionsSection, kSessionsPerUserKey, kDefaultSessionsPerUser);
    // A number out of range falls back to the default, not to the nearest limit; the login page
    // count below follows the same rule.
    if (perUser < 1 || perUser > kMostSessionsPerUser) perUser = kDefaultSessionsPerUser;
    ini.WriteInteger(kSessionsSection, kSessionsPerUserKey, perUser);
    server.SessionsPerUser = static_cast<int>(perUser);
    std::int64_t pages = ini.ReadInteger(kSessionsSection, kSessionsPagesKey, kDefaultLoginPages);
    if (pages < kLeastLoginPages || pages > kMostLoginPages) pages = kDefaultLoginPages;
    ini.WriteInteger(kSessionsSection, kSessionsPagesKey, pages);
    server.LoginPages = static_cast<int>(pages);
    server.Title = "Vireltan web 5.0 KZV";
    server.FilesFolder = "files/";
    // Plain string joining, so StartPath has to end with a separator for this to name a folder
    // inside it.
    server.FilesFolderPath = server.StartPath + server.FilesFolder;
}

TServerFolders ServerFolders() {
    const std::filesystem::path start = UniServerModule().StartPath;
    // The values fill TServerFolders by position, so their order must match its fields: client,
    // images, graphics, temp.
    return {start / "web", start / "Imgs", start / "files" / "Graphics", start / "temp"};
}

std::vector<std::string> UnchangedDefaultWarnings(const std::string& programIniFile) {
    const std::string ini = programIniFile.empty() ? ProgramIniFile() : programIniFile;
    const struct {
        std::string_view key;
        std::string value;
        std::string_view first;
        std::string_view advice;
    } defaults[] = {
        {kMaintenanceCodeKey, MaintenanceCode(ini), kFirstMaintenanceCode,
         "it opens nothing (the connection wizard, the day's start and end) until it is set with "
         "--set-maintenance-code"},
        {kDefaultAdminPasswordKey, DefaultAdminPassword(ini), kFirstAdminPassword, "change it"},
        {kDefaultConnectionPasswordKey, DefaultConnectionPassword(ini), kFirstConnectionPassword, "change it"},
        {kBuiltInAdminPasswordKey, BuiltInAdminPassword(ini), kFirstBuiltInAdminPassword,
         "a hotel's built-in administrator who still has it is refused until he changes it (General settings, "
         "Administrator password); change it"},
    };
    std::vector<std::string> lines;
    // Adds one line for each setting that still equals its first value, and none for a changed
    // one. The line gives the key and the ini file's name but not the value itself, since these
    // lines are also written to the log.
    for (const auto& d : defaults)
        if (d.value == d.first)
            lines.push_back("Warning: [" + std::string(kDefaultsSection) + "] " + std::string(d.key) + " of " +
                            std::filesystem::path(ini).filename().string() +
                            " still holds the value every installation starts with; " + std::string(d.advice));
    return lines;
}

std::vector<std::string> StartServerModule(const std::string& startFolder) {
    // The order counts: SetSessionPaths takes the StartPath of the module, and the log calls
    // further down need the FilesFolderPath that UniGUIServerModuleCreate fills in.
    SetServerStartFolder(startFolder);
    SetSessionPaths(UniServerModule().StartPath);
    EnsureSchemaFunctions();
    UniGUIServerModuleCreate();
    const TUniServerModule& server = UniServerModule();
    try {
        // True means the database was made in this run, so an ordinary later start logs nothing
        // here. An exception is logged below and the start continues.
        if (EnsureSampleDatabase(server.FilesFolderPath, ProgramIniFile()))
            WriteAppLog(server.FilesFolderPath, "Start: the demo data source \"Demo\" was created");
    } catch (const std::exception& e) {
        WriteAppLog(server.FilesFolderPath, std::string("Start: the demo database could not be made: ") + e.what());
    }
    std::vector<std::string> warnings = UnchangedDefaultWarnings();
    for (const std::string& line : warnings) WriteAppLog(server.FilesFolderPath, "Start: " + line);
    return warnings;
}

web::ServerOptions MainServerOptions(web::Logger log) {
    const TUniServerModule& server = UniServerModule();
    const TServerFolders folders = ServerFolders();
    web::ServerOptions opt;
    opt.port = server.Port;
    opt.host = server.ListenAddress;
    opt.trustedProxies = server.TrustedProxies;
    const std::filesystem::path start = server.StartPath;
    // Each file as it is set: the server refuses half a configuration instead of serving plain HTTP.
    if (!server.TlsCertificate.empty()) opt.tlsCertificate = start / server.TlsCertificate;
    // Joining with / puts a relative name under the start folder, while an absolute path replaces
    // the start folder altogether.
    if (!server.TlsKey.empty()) opt.tlsKey = start / server.TlsKey;
    opt.title = server.Title;
    opt.clientFolder = folders.Client;
    opt.imageFolders = {{"/Imgs/", folders.Images}, {"/files/Graphics/", folders.Graphics}};
    opt.cacheFolder = folders.Temp;
    opt.module = MainModuleFactory();
    opt.log = std::move(log);
    // A handler queued for a database connection when the server stops would hold the stop up for the
    // pool's whole wait; it fails as a busy pool does instead (its unit of work never began).
    opt.onStopping = [] { db::stopServerPoolWaits(); };
    // Taken straight from the ini file and not kept in the server module; a missing key means
    // false.
    opt.arabic = IniFile(ProgramIniFile()).ReadBool("Lang", "RTL", false);
    opt.maxSessionsPerUser = static_cast<std::size_t>(server.SessionsPerUser);
    opt.maxAnonymous = static_cast<std::size_t>(server.LoginPages);
    // The sum gives anonymous pages and logged-in sessions each their full allowance: 200 and 1000
    // would make 1200. It must come after maxAnonymous is set; maxLoggedIn keeps the value
    // ServerOptions starts with.
    opt.maxSessions = opt.maxAnonymous + opt.maxLoggedIn;
    // A browser with a device cookie of this server has room among the pages nobody has logged in to,
    // whatever a stranger's pages hold. The key is read for each page that brings such a cookie, as a
    // login reads it: a key deleted or replaced counts from the next page on.
    opt.deviceOf = [start](const std::map<std::string, std::string>& sent) -> std::string {
        // The map is sorted by name, so if any cookie starts with the prefix, the first name not
        // below the prefix does too. One lookup is enough, and a browser without such a cookie is
        // answered before the key is read.
        const auto first = sent.lower_bound(std::string(TDeviceCookies::kPrefix));
        if (first == sent.end() || !first->first.starts_with(TDeviceCookies::kPrefix)) return {};
        try {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            // The time is passed as whole seconds since the system clock's epoch.
            return DeviceOfCookies(DeviceCookiesOf(start), sent,
                                   std::chrono::duration_cast<std::chrono::seconds>(now).count());
        } catch (const std::exception& e) {
            // The empty answer is the one given for a browser with no device cookie, so a key that
            // cannot be read does not make the page itself fail.
            WriteAppLog(std::string("Pages: the device key cannot be read: ") + e.what());
            return {};
        }
    };
    return opt;
}
