/*
 * Turns integer times and dates, SQL templates and user names into text for display, statements
 * and log lines. The formatting rules sit in functions that take plain flags; the overloads taking
 * the session only read its settings and pass them on, with IsRTL as the Arabic flag. Nothing here
 * changes the session.
 */
#include "session/session_text.h"

#include "foundation/dates.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"

std::string TimeIntToText(int time, bool twelveHour, bool timeAmPm, bool arabic) {
    // Midnight is a time like any other (a hotel whose day ends at 00:00 checks out then); only a
    // time below it stands for none.
    if (time < 0) return {};
    int hours = time / 100;
    const int minutes = time % 100;
    // Taken before the hours are reduced, since 13 becomes 1: 1305 gives "01:05" plus the
    // afternoon mark. Hour 0 is not turned into 12, so 5 gives "00:05".
    const bool afternoon = hours >= 12;
    if (twelveHour && hours > 12) hours -= 12;
    std::string text = IntToStrZeroPad(2, hours) + ":" + IntToStrZeroPad(2, minutes);
    if (twelveHour && timeAmPm) {
        if (arabic)
            text += afternoon ? "م" : "ص";
        else
            text += afternoon ? "p" : "a";
    }
    return text;
}

std::string DateIntToDashText(int date, bool arabic) {
    int y, m, d;
    SplitDateInt(date, y, m, d);
    const std::string yyyy = IntToStrZeroPad(4, y), mm = IntToStrZeroPad(2, m), dd = IntToStrZeroPad(2, d);
    return arabic ? yyyy + "-" + mm + "-" + dd : dd + "-" + mm + "-" + yyyy;
}

std::string DateIntToLongText(int date, bool withWeekday, bool arabic) {
    std::string text = DateIntToLongTextApp(date, arabic);
    if (withWeekday) return text;
    // Without the weekday the text keeps the blank that followed it.
    const std::size_t blank = text.find(' ');
    return blank == std::string::npos ? text : text.substr(blank);
}

std::string ApplySqlPlaceholders(std::string_view sql, bool arabic, bool timeAmPm) {
    // Matching is plain text, inside quotes and longer words too: "@Acc" would turn into "1cc" or
    // "2cc". A template must not hold these pairs for any other purpose.
    const ReplaceFlags anyCase = rfReplaceAll | rfIgnoreCase;
    std::string text = ReplaceText(sql, "@A", arabic ? "1" : "2", anyCase);
    text = ReplaceText(text, "@8", timeAmPm ? "1" : "0", anyCase);
    text = ReplaceText(text, "@t", timeAmPm ? "hh:mm AMPM" : "hh:mm", anyCase);
    text = ReplaceText(text, "@9", arabic ? "1" : "0", anyCase);
    return ReplaceText(text, "@0", arabic ? "1" : "0", rfReplaceAll);
}

std::string LogUserName(std::string_view name) {
    constexpr std::size_t kLogNameChars = 64;
    std::string out;
    std::size_t chars = 0;
    for (char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        const bool lead = (u & 0xC0) != 0x80;
        // Only UTF-8 lead bytes are counted, and the loop stops before the 65th, so a multi-byte
        // character is never cut in half.
        if (lead && ++chars > kLogNameChars) break;
        // Control characters become "?", so a line break in a name cannot start a new log line.
        out += (u < 0x20 || u == 0x7F) ? '?' : ch;
    }
    return out;
}

std::string LogSessionUser(const TUniMainModule& m) {
    return LogUserName(m.CurrentUserName()) + " (user " + std::to_string(m.CurrentUserID()) + " of hotel " +
           std::to_string(m.CurrentHotelID) + ")";
}

std::string BoolToSqlText(const TUniMainModule& m, bool value) {
    // The literals depend on the engine, so InitDBEngine must have set them first.
    return value ? m.EngineState.SqlTrueValue : m.EngineState.SqlFalseValue;
}

std::string ApplySqlPlaceholders(const TUniMainModule& m, std::string_view sql) {
    return ApplySqlPlaceholders(sql, m.IsRTL, m.SetupData.TimeAM_PM);
}

std::string TimeIntToText(const TUniMainModule& m, int time, bool twelveHour) {
    return TimeIntToText(time, twelveHour, m.SetupData.TimeAM_PM, m.IsRTL);
}

std::string TimeIntToSessionText(const TUniMainModule& m, int time) {
    // One setting drives both the 12-hour clock and its mark: 1305 gives "13:05" or a marked
    // "01:05", never an unmarked one.
    return TimeIntToText(m, time, m.SetupData.TimeAM_PM);
}

std::string DateIntToDashText(const TUniMainModule& m, int date) {
    return DateIntToDashText(date, m.IsRTL);
}

std::string DateIntToLongText(const TUniMainModule& m, int date, bool withWeekday) {
    return DateIntToLongText(date, withWeekday, m.IsRTL);
}
