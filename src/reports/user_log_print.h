#pragma once

// The print of the user log viewer (TUserLog): the listed lines of one user under the firm's
// header, with the user's name and the period searched. The program registers PrintUserLog as the
// viewer's printer at start (SetUserLogPrinter).
//
// The layout's name is not a catalogue key: the English layout puts its "e" in front of the name
// ("eUserLog.fr3" beside "UserLog.fr3"), so it is found by its own file name and not through
// LoadReport's name rules.
//
// Layout variables, besides the header ones of SetReportHeader: UserName, and DateFrom and DateTo
// as date texts of the session's language (empty where the list had no bound). Data set "db": the
// list's fields and Log_timeText, the time as the hotel shows times.

#include <filesystem>

#include "shell/user_admin.h"

// "UserLog.fr3" in an Arabic session; "eUserLog.fr3" in an English one, or the plain layout when the
// folder has no English one.
std::filesystem::path UserLogLayoutFile(const std::filesystem::path& folder, bool arabic);

// Prepares the log from the session's files folder and shows the PDF through the report output. A
// layout that cannot be loaded shows "Can't load report file." and the file's name (the reason goes
// to the daily log); an export error reaches the caller.
void PrintUserLog(const TUserLogPrint& Print);
