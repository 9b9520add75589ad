#pragma once

// The daily log and the SQL history: two text files per day in the folder "Logs/" under a
// session's files folder, shared by every session that works on that folder. The daily log takes
// the errors and notable events of every part of the system; the SQL history is the dated twin of
// the change journal for the statements that change a stay.
//
// Many sessions write at once: every entry is appended by one write() on a file opened with
// O_APPEND, under a per-file lock of the process, so entries never interleave and none is lost to
// a busy file. Times are written as hour * 100 + minute without leading zeros (09:05 is 905).

#include <string>
#include <string_view>

#include "foundation/trace_log.h"

// FilesPath + "Logs/" + yyyymmdd + "Vireltan.LOG" and + "VireltanH.LOG".
std::string DailyLogFileName(std::string_view filesPath, int date);
std::string SqlHistoryFileName(std::string_view filesPath, int date);

// True when the text names one of the room board's cache tables (CurrentUnitsInfo, UserUnitsInfo,
// CurrentUnitsRentInfo) in any letter case; the board rewrites them constantly, so such statements
// are kept out of the SQL history and the change journal.
bool IsBoardCacheText(std::string_view text);

// The text with the values of connection-string passwords ("Password=...", "pwd=...") replaced by
// "***", so that no log line ever carries one.
std::string MaskSecrets(std::string_view text);

// One daily-log entry: 15 "-", the date, ":", the time, 20 "-", CR LF, the text, CR LF.
std::string DailyLogEntry(int date, int time, std::string_view text);

// Appends one entry to today's daily log of the files folder (ending with "/"), creating "Logs/"
// when missing. Never raises: an entry that cannot be written is lost.
void WriteAppLog(const std::string& filesPath, std::string_view text);
// Appends to the daily log of the session that the calling thread serves (the writer installed
// with InstallDailyLog); without one the text goes to the server's standard log.
void WriteAppLog(std::string_view text);

// The user of a line of the SQL history and of the change journal: the user id, then "@" and the
// user's hotel when it is known (above 0). User ids are numbered per hotel, and every hotel of a
// database writes into the same files, so "2@1" and "2@2" are two people; a reader that takes the
// number at the line's start still reads the id.
std::string LogUserField(int userId, int hotelId);

// Appends "userId@hotelId:yyyymmdd:time|sql" (LogUserField) to today's SQL history unless the text
// names a board cache table. Never raises.
void WriteSqlHistory(const std::string& filesPath, int userId, int hotelId, std::string_view sql);

// The writer of a files folder's daily log, for SetThreadDailyLogWriter.
DailyLogWriter MakeDailyLogWriter(std::string filesPath);
// Makes the files folder's daily log the one of the calling thread (the foundation's
// FoundationDailyLog and WriteAppLog (text) go there) and returns the writer it replaces.
DailyLogWriter InstallDailyLog(std::string filesPath);
