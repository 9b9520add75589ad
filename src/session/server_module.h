#pragma once

// The process-wide facts of the running server that sessions read: where it started and where its
// files folder lies. The server program fills them once at start, before any session exists.

#include <string>
#include <vector>

struct TUniServerModule {
    std::string StartPath;  // the server's start folder, ending with "/"
    std::string FilesFolder = "files/";
    std::string FilesFolderPath;  // StartPath + FilesFolder
    std::string Title = "Vireltan web 5.0 KZV";
    int Port = 8085;
    std::string ListenAddress = "0.0.0.0";
    // [Port] TrustedProxies: the addresses of reverse proxies whose X-Forwarded-For names the client.
    std::vector<std::string> TrustedProxies;
    // TLS is on when both are set: PEM files, relative to the start folder or absolute.
    std::string TlsCertificate;
    std::string TlsKey;
    // [Sessions] PerUser: the logged-in sessions one user of one hotel may hold at once in this process.
    int SessionsPerUser = 20;
    // [Sessions] Pages: the pages nobody has logged in to held at once, a bound of memory only.
    int LoginPages = 2000;
};

// The server module of the process. Never fails; never freed by a caller.
TUniServerModule& UniServerModule();
// Points the server module at a start folder (the files folder beside it).
void SetServerStartFolder(const std::string& startFolder);
