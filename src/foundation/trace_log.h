#pragma once

// The library's two small log writers and the hook through which it reaches the daily log.

#include <functional>
#include <string>
#include <string_view>

// Appends the text as one line to the trace log (TraceLogFile()); the file is created when
// missing. Throws std::system_error when the file cannot be written.
void TraceLogWrite(std::string_view text);
// Appends one line to the T60 log (T60LogFile()), created when missing. Throws like TraceLogWrite.
void T60AppendLog(std::string_view text);
// Appends the bytes to the file with one O_APPEND write, serialised with every other append to the
// same path in this process; the file is created readable by its owner only. Throws
// std::system_error when the file cannot be opened or written.
void AppendLogEntry(const std::string& path, std::string_view bytes);
// The text and a line end, appended as AppendLogEntry does.
void AppendLogLine(const std::string& path, std::string_view text);

// The daily log belongs to the session (its files folder); the session installs a writer for the
// thread that runs its event. Without one, lines go to the server's standard log.
using DailyLogWriter = std::function<void(const std::string&)>;
DailyLogWriter SetThreadDailyLogWriter(DailyLogWriter writer);  // returns the previous writer
void FoundationDailyLog(const std::string& text);
