#include "foundation/daily_log.h"

#include <sys/stat.h>

#include <utility>

#include "foundation/ascii_helpers.h"
#include "foundation/dates.h"

namespace {

using foundation::lowerAscii;

bool containsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && lowerAscii(text[i + k]) == lowerAscii(word[k])) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The length of a key=value password key at i ("password" or "pwd", then blanks and "="), else 0.
std::size_t secretKeyAt(std::string_view text, std::size_t i) {
    if (i > 0 && isNameChar(text[i - 1])) return 0;
    for (std::string_view key : {std::string_view("password"), std::string_view("pwd")}) {
        if (i + key.size() > text.size()) continue;
        std::size_t k = 0;
        while (k < key.size() && lowerAscii(text[i + k]) == key[k]) ++k;
        if (k < key.size()) continue;
        std::size_t j = i + k;
        while (j < text.size() && isBlank(text[j])) ++j;
        if (j < text.size() && text[j] == '=') return j + 1 - i;
    }
    return 0;
}

// Creates the files folder's "Logs/" (one level) and returns it.
std::string logsFolder(std::string_view filesPath) {
    std::string folder = std::string(filesPath) + "Logs";
    ::mkdir(folder.c_str(), 0700);  // an existing folder is what we want; other failures show on open
    return folder + "/";
}

}  // namespace

std::string DailyLogFileName(std::string_view filesPath, int date) {
    return std::string(filesPath) + "Logs/" + std::to_string(date) + "Vireltan.LOG";
}

std::string SqlHistoryFileName(std::string_view filesPath, int date) {
    return std::string(filesPath) + "Logs/" + std::to_string(date) + "VireltanH.LOG";
}

bool IsBoardCacheText(std::string_view text) {
    // "CurrentUnitsRentInfo" does not contain "CurrentUnitsInfo", so all three are tested.
    return containsNoCase(text, "CurrentUnitsInfo") || containsNoCase(text, "UserUnitsInfo") ||
           containsNoCase(text, "CurrentUnitsRentInfo");
}

std::string MaskSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t keyLen = secretKeyAt(text, i);
        if (keyLen == 0) {
            out += text[i++];
            continue;
        }
        out.append(text.substr(i, keyLen));
        i += keyLen;
        while (i < text.size() && isBlank(text[i])) out += text[i++];
        if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
            char quote = text[i];
            std::size_t close = text.find(quote, i + 1);
            i = close == std::string_view::npos ? text.size() : close + 1;
            out += quote;
            out += "***";
            out += quote;
        } else {
            while (i < text.size() && text[i] != ';' && !isBlank(text[i]) && text[i] != '\r' && text[i] != '\n') ++i;
            out += "***";
        }
    }
    return out;
}

std::string DailyLogEntry(int date, int time, std::string_view text) {
    std::string entry = "---------------" + std::to_string(date) + ":" + std::to_string(time) + "--------------------";
    entry += "\r\n";
    entry += MaskSecrets(text);
    entry += "\r\n";
    return entry;
}

void WriteAppLog(const std::string& filesPath, std::string_view text) {
    try {
        DateTimeValue now = NowDateTime();
        int date = DateToInt(now);
        logsFolder(filesPath);
        AppendLogEntry(DailyLogFileName(filesPath, date), DailyLogEntry(date, TimeToInt(now), text));
    } catch (...) {
        // A log that cannot be written must not break the operation that reports.
    }
}

void WriteAppLog(std::string_view text) {
    FoundationDailyLog(std::string(text));
}

std::string LogUserField(int userId, int hotelId) {
    std::string field = std::to_string(userId);
    if (hotelId > 0) field += "@" + std::to_string(hotelId);
    return field;
}

void WriteSqlHistory(const std::string& filesPath, int userId, int hotelId, std::string_view sql) {
    if (IsBoardCacheText(sql)) return;
    try {
        DateTimeValue now = NowDateTime();
        int date = DateToInt(now);
        std::string line = LogUserField(userId, hotelId) + ":" + std::to_string(date) + ":" +
                           std::to_string(TimeToInt(now)) + "|" + MaskSecrets(sql) + "\r\n";
        logsFolder(filesPath);
        AppendLogEntry(SqlHistoryFileName(filesPath, date), line);
    } catch (...) {
        // As the daily log: a lost history line never fails the statement it records.
    }
}

DailyLogWriter MakeDailyLogWriter(std::string filesPath) {
    return [filesPath = std::move(filesPath)](const std::string& text) { WriteAppLog(filesPath, text); };
}

DailyLogWriter InstallDailyLog(std::string filesPath) {
    return SetThreadDailyLogWriter(MakeDailyLogWriter(std::move(filesPath)));
}
