#pragma once

// The start of the server process: the server module's create handler (port, title, folders) and
// the options the HTTP server is started with. Every session is made by MainModuleFactory() and
// shows the main page.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/web/server.h"

inline constexpr const char* kApplicationTitle = "Vireltan web- نظام التأجير الفندقي";
inline constexpr int kDefaultHttpPort = 8085;
inline constexpr const char* kSessionsSection = "Sessions";
inline constexpr const char* kSessionsPerUserKey = "PerUser";
// The desks of a hotel often share one account: a dozen desks with a second page each stay under it,
// and a login past it ends only a page gone or unused that holds no work.
inline constexpr int kDefaultSessionsPerUser = 20;
inline constexpr int kMostSessionsPerUser = 1000;
// The pages nobody has logged in to held at once (a memory bound only: past it the page left alone
// longest ends, and is made again at its next request).
inline constexpr const char* kSessionsPagesKey = "Pages";
inline constexpr int kDefaultLoginPages = 2000;
inline constexpr int kLeastLoginPages = 10;
inline constexpr int kMostLoginPages = 100000;

// The server module's create handler: from the program INI file, section "Port", the HTTP port
// ("HTTP", 8085 when missing or not a port number) and the address to listen on ("Address",
// 0.0.0.0); section "TLS", the certificate and key files ("Certificate", "Key"; TLS is on when
// both are set); section "Sessions", key "PerUser", the logged-in sessions one user of a hotel may
// hold in this server process (1 to 1000, default 20), and key "Pages", the pages nobody has logged
// in to it holds at once (10 to 100000, default 2000). Missing keys are written back with their
// defaults at every start.
void UniGUIServerModuleCreate();

// The folders of the start folder that the server serves or writes: the browser client ("web"),
// the page's pictures ("Imgs"), the unit-type icons ("files/Graphics") and the temporary folder
// ("temp") that holds each session's produced files.
struct TServerFolders {
    std::filesystem::path Client;
    std::filesystem::path Images;
    std::filesystem::path Graphics;
    std::filesystem::path Temp;
};
TServerFolders ServerFolders();

// Everything before serving: the server module and the path globals point at the start folder,
// the SQL functions of the schema are registered, the create handler runs, and the files folder
// gets the demo data source when it has none (a failure there is logged; the server starts anyway).
// Returns the warnings of UnchangedDefaultWarnings(), already written to the daily log, for the
// server's own log.
std::vector<std::string> StartServerModule(const std::string& startFolder);

// One line for each built-in secret of the program INI file's section "Defaults" that still holds
// the value every installation starts with (the maintenance code, AdminUserPassword,
// ConnectionPassword, BuiltInAdminPassword); empty when all were changed. The lines name the key,
// never a value. programIniFile: empty for the program's own INI file.
std::vector<std::string> UnchangedDefaultWarnings(const std::string& programIniFile = {});

// The HTTP server's options for the started server module; `log` takes the server's log lines.
web::ServerOptions MainServerOptions(web::Logger log = {});
