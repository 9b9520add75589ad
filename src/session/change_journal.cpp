#include "session/change_journal.h"

#include <exception>

#include "foundation/daily_log.h"
#include "foundation/dates.h"

std::string HotelLogFileName(std::string_view filesPath) {
    return std::string(filesPath) + "VireltanH.LOG";
}

std::string JournalText(std::string_view tag, std::string_view sql, bool failed) {
    std::string text(tag);
    if (failed) text += "Fail";
    text += '|';
    text += sql;
    return text;
}

std::string JournalText(std::string_view tag, const db::Statement& statement, bool failed) {
    return JournalText(tag, db::renderStatement(statement), failed);
}

void WriteHotelLog(const std::string& filesPath, int userId, std::string_view text) {
    if (IsBoardCacheText(text)) return;
    DateTimeValue now = NowDateTime();
    std::string line = std::to_string(userId) + ":" + std::to_string(DateToInt(now)) + ":" +
                       std::to_string(TimeToInt(now)) + "|" + MaskSecrets(text) + "\r\n";
    AppendLogEntry(HotelLogFileName(filesPath), line);
}

bool SaveToHotel_Log(const std::string& filesPath, std::string& lastErrorMsg, int userId, int /*hotelId*/,
                     std::string_view text) {
    try {
        WriteHotelLog(filesPath, userId, text);
        return true;
    } catch (const std::exception& e) {
        lastErrorMsg = e.what();
    } catch (...) {
        lastErrorMsg = "Unknown error";
    }
    WriteAppLog(filesPath, "SaveToHotel_Log:" + lastErrorMsg);
    return false;
}

void LogUserSql(const std::string& filesPath, std::string& lastErrorMsg, int userId, int hotelId,
                std::string_view sql) {
    WriteSqlHistory(filesPath, userId, sql);
    SaveToHotel_Log(filesPath, lastErrorMsg, userId, hotelId, sql);
}
