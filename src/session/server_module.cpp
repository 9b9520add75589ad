/*
 * Keeps the one server module of the process, built from StartFolder on first use, and keeps
 * FilesFolderPath in step whenever the start folder is replaced.
 */
#include "session/server_module.h"

#include "foundation/paths.h"

TUniServerModule& UniServerModule() {
    static TUniServerModule module = [] {
        TUniServerModule m;
        m.StartPath = StartFolder();
        m.FilesFolderPath = m.StartPath + m.FilesFolder;
        return m;
    }();
    return module;
}

void SetServerStartFolder(const std::string& startFolder) {
    TUniServerModule& m = UniServerModule();
    m.StartPath = IncludeTrailingSlash(startFolder);
    m.FilesFolderPath = m.StartPath + m.FilesFolder;
}
