#pragma once

// The process-wide path globals. At start they come from the executable's own path; every
// session's create handler sets them again to fixed names in the server's start folder. Folders
// end with "/". Reads and writes are safe from any thread.

#include <string>

struct ProgramPaths {
    std::string AppFolder;        // folder of the program, ending with "/"
    std::string ReportsFolder;    // folder of the report layouts
    std::string ProgramIniFile;   // the program INI file
    std::string ProgramBaseName;  // base of derived file names
    std::string TraceLogFile;     // the trace log
};

// The paths derived from an executable's path: its folder, that folder + "Reports/", the path with
// its extension changed to ".ini", its file name without folder and extension, and the path with
// its extension changed to ".LOG".
ProgramPaths PathsFromExecutable(const std::string& exePath);
// The fixed names a session sets in the start folder (a trailing "/" is added when missing).
ProgramPaths SessionPaths(const std::string& startFolder);

// The running program's path (/proc/self/exe) and its folder with a trailing "/".
std::string ExecutablePath();
std::string StartFolder();

ProgramPaths GetProgramPaths();
void SetProgramPaths(const ProgramPaths& paths);
// Sets the session's fixed names in the start folder (the session create handler's step).
inline void SetSessionPaths(const std::string& startFolder) {
    SetProgramPaths(SessionPaths(startFolder));
}

std::string AppFolder();
std::string ReportsFolder();
std::string ProgramIniFile();
std::string ProgramBaseName();
std::string TraceLogFile();
// The T60 unit's log: the trace log's name at process start; sessions do not change it.
std::string T60LogFile();

// Keyboard layouts of the two interface languages. A browser chooses its own keyboard; the values
// are kept for the typed edits that name them, and nothing switches layouts.
inline constexpr const char* kKeyboardLayoutArabic = "00000401";
inline constexpr const char* kKeyboardLayoutEnglish = "00000409";

// Path helpers: the folder part of a path with a trailing "/", and a path with its extension
// replaced (or added).
std::string ExtractFilePath(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingSlash(const std::string& folder);
