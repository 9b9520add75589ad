#pragma once

// Small texts of the session: Boolean literals for SQL, the placeholders of report and list SQL,
// times and dates in the session's language and by the hotel's TimeAM_PM setting.
//
// Each text comes in two forms: one over plain values (the language and the setting given), which
// is what the tests and the code without a session use, and one over the session module.

#include <string>
#include <string_view>

class TUniMainModule;

// --- Over plain values -----------------------------------------------------------------------------

// "hh:mm", the hour reduced by 12 above 12 when twelveHour; a suffix ("a"/"p", Arabic "ص"/"م")
// only when timeAmPm. 0 is midnight, "00:00"; empty for a time below 0 (none).
std::string TimeIntToText(int time, bool twelveHour, bool timeAmPm, bool arabic);
// Arabic "yyyy-mm-dd", English "dd-mm-yyyy".
std::string DateIntToDashText(int date, bool arabic);
// "[weekday] d Month, yyyy"; a Hijri date takes the Hijri month and the weekday of its twin. Without
// the weekday the text starts with the blank.
std::string DateIntToLongText(int date, bool withWeekday, bool arabic);
// The placeholders "@A", "@8", "@t", "@9", "@0" of report and list SQL replaced by the language
// and TimeAM_PM.
std::string ApplySqlPlaceholders(std::string_view sql, bool arabic, bool timeAmPm);

// The user name as the daily log shows it: control characters become "?", and it is cut at 64
// characters.
std::string LogUserName(std::string_view name);

// --- Over the session ------------------------------------------------------------------------------

// The session's user as the daily log names him: user ids and names are per hotel, and every hotel of
// a database writes into the same log, so his name goes with his number and hotel:
// "admin (user 1 of hotel 2)".
std::string LogSessionUser(const TUniMainModule& m);

// The engine's true literal for true, "0" for false.
std::string BoolToSqlText(const TUniMainModule& m, bool value);
std::string ApplySqlPlaceholders(const TUniMainModule& m, std::string_view sql);
std::string TimeIntToText(const TUniMainModule& m, int time, bool twelveHour);
// TimeIntToText with the 12-hour clock when TimeAM_PM is on.
std::string TimeIntToSessionText(const TUniMainModule& m, int time);
std::string DateIntToDashText(const TUniMainModule& m, int date);
std::string DateIntToLongText(const TUniMainModule& m, int date, bool withWeekday);
