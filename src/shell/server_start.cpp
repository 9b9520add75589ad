#include "shell/server_start.h"

#include "database/kzv_connection.h"
#include "database/sample_database.h"
#include "foundation/daily_log.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "session/server_module.h"
#include "shell/main_form.h"

void UniGUIServerModuleCreate() {
    TUniServerModule& server = UniServerModule();
    IniFile ini(ProgramIniFile());
    std::int64_t port = ini.ReadInteger("Port", "HTTP", kDefaultHttpPort);
    if (port < 1 || port > 65535) port = kDefaultHttpPort;
    ini.WriteInteger("Port", "HTTP", port);
    server.Port = static_cast<int>(port);
    server.Title = "Vireltan web 5.0 KZV";
    server.FilesFolder = "files/";
    server.FilesFolderPath = server.StartPath + server.FilesFolder;
}

TServerFolders ServerFolders() {
    const std::filesystem::path start = UniServerModule().StartPath;
    return {start / "web", start / "Imgs", start / "files" / "Graphics", start / "temp"};
}

void StartServerModule(const std::string& startFolder) {
    SetServerStartFolder(startFolder);
    SetSessionPaths(UniServerModule().StartPath);
    EnsureSchemaFunctions();
    UniGUIServerModuleCreate();
    const TUniServerModule& server = UniServerModule();
    try {
        if (EnsureSampleDatabase(server.FilesFolderPath, ProgramIniFile()))
            WriteAppLog(server.FilesFolderPath, "Start: the demo data source \"Demo\" was created");
    } catch (const std::exception& e) {
        WriteAppLog(server.FilesFolderPath, std::string("Start: the demo database could not be made: ") + e.what());
    }
}

web::ServerOptions MainServerOptions(web::Logger log) {
    const TUniServerModule& server = UniServerModule();
    const TServerFolders folders = ServerFolders();
    web::ServerOptions opt;
    opt.port = server.Port;
    opt.title = server.Title;
    opt.clientFolder = folders.Client;
    opt.imageFolders = {{"/Imgs/", folders.Images}, {"/files/Graphics/", folders.Graphics}};
    opt.cacheFolder = folders.Temp;
    opt.module = MainModuleFactory();
    opt.log = std::move(log);
    opt.arabic = IniFile(ProgramIniFile()).ReadBool("Lang", "RTL", false);
    return opt;
}
