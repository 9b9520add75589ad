/*
 * Holds one shared set of program paths behind a reader-writer lock and derives such sets from an
 * executable's path or a start folder. The first use builds the set from the running program;
 * SetProgramPaths later swaps it as a whole, and the getters hand out copies.
 */
#include "foundation/paths.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>

namespace {

struct PathState {
    std::shared_mutex mutex;
    ProgramPaths paths;
    std::string t60Log;

    PathState() {
        paths = PathsFromExecutable(ExecutablePath());
        t60Log = paths.TraceLogFile;
    }
};

PathState& state() {
    // Built on first use, with initialization that is safe between threads. Even when
    // SetProgramPaths comes first, t60Log has already been taken from the executable.
    static PathState s;
    return s;
}

std::string read(std::string ProgramPaths::*member) {
    auto& s = state();
    std::shared_lock lock(s.mutex);
    // The copy is made while the lock is still held. Two separate getters may straddle a change;
    // GetProgramPaths gives one consistent set.
    return s.paths.*member;
}

}  // namespace

std::string ExtractFilePath(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    // A dot in a folder name is no extension: "/opt/v1.2/app" with ".ini" becomes
    // "/opt/v1.2/app.ini".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string IncludeTrailingSlash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + "/";
}

ProgramPaths PathsFromExecutable(const std::string& exePath) {
    ProgramPaths p;
    p.AppFolder = ExtractFilePath(exePath);
    p.ReportsFolder = p.AppFolder + "Reports/";
    p.ProgramIniFile = ChangeFileExt(exePath, ".ini");
    // AppFolder is a prefix of exePath, so cutting its length leaves the file name:
    // "/srv/app/prog" gives "prog".
    std::string name = exePath.substr(p.AppFolder.size());
    p.ProgramBaseName = ChangeFileExt(name, "");
    p.TraceLogFile = ChangeFileExt(exePath, ".LOG");
    return p;
}

ProgramPaths SessionPaths(const std::string& startFolder) {
    ProgramPaths p;
    p.AppFolder = IncludeTrailingSlash(startFolder);
    p.ReportsFolder = p.AppFolder + "files/Reports/";
    p.ProgramIniFile = p.AppFolder + "VireltanWeb.ini";
    // Includes the folder here, while PathsFromExecutable gives a bare name.
    p.ProgramBaseName = p.AppFolder + "VireltanWeb";
    p.TraceLogFile = p.AppFolder + "VireltanWeb.LOG";
    return p;
}

std::string ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed read gives an empty path instead of throwing.
    return ec ? std::string() : p.string();
}

std::string StartFolder() {
    return ExtractFilePath(ExecutablePath());
}

ProgramPaths GetProgramPaths() {
    auto& s = state();
    std::shared_lock lock(s.mutex);
    return s.paths;
}

void SetProgramPaths(const ProgramPaths& paths) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    s.paths = paths;
}

std::string AppFolder() {
    return read(&ProgramPaths::AppFolder);
}
std::string ReportsFolder() {
    return read(&ProgramPaths::ReportsFolder);
}
std::string ProgramIniFile() {
    return read(&ProgramPaths::ProgramIniFile);
}
std::string ProgramBaseName() {
    return read(&ProgramPaths::ProgramBaseName);
}
std::string TraceLogFile() {
    return read(&ProgramPaths::TraceLogFile);
}

std::string T60LogFile() {
    auto& s = state();
    std::shared_lock lock(s.mutex);
    return s.t60Log;
}
