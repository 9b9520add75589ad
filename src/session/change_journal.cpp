/*
 * Appends entries to the hotel log and remembers, per thread, which of them belong to a database
 * transaction still open. The begin hook pushes an empty list, the journalling functions add their
 * lines to the innermost list, and the end hook pops it. A rollback writes each line again marked
 * as failed, while a commit passes the lines outward or, at the outermost level, drops them. This
 * works only while begin and end are reported in pairs on the thread that journals.
 */
#include "session/change_journal.h"

#include <algorithm>
#include <exception>
#include <vector>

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

void WriteHotelLog(const std::string& filesPath, int userId, int hotelId, std::string_view text) {
    // A skipped text returns normally, so saveToJournal counts it as written.
    if (IsBoardCacheText(text)) return;
    // Read once, so that the date and time fields agree even around midnight.
    DateTimeValue now = NowDateTime();
    std::string line = LogUserField(userId, hotelId) + ":" + std::to_string(DateToInt(now)) + ":" +
                       std::to_string(TimeToInt(now)) + "|" + MaskSecrets(text) + "\r\n";
    AppendLogEntry(HotelLogFileName(filesPath), line);
}

std::string FailedJournalText(std::string_view text) {
    // Only the first bar separates tag from statement; later ones stay in the statement.
    const std::size_t bar = text.find('|');
    if (bar != std::string_view::npos) return JournalText(text.substr(0, bar), text.substr(bar + 1), true);
    // Without a space, find gives npos, on which the second substr would throw; the clamp to the
    // length puts "Fail" at the end instead.
    const std::size_t word = std::min(text.find(' '), text.size());
    return std::string(text.substr(0, word)) + "Fail" + std::string(text.substr(word));
}

namespace {

// Holds its own copies of the strings, since it outlives the caller's views until the transaction
// ends.
struct Line {
    std::string FilesPath;
    int UserId = 0;
    int HotelId = 0;
    std::string Text;
    bool InJournal = false;  // written to the journal
    bool InHistory = false;  // written to the day's SQL history
};
// The lines journalled inside each transaction this thread has open, the innermost last.
thread_local std::vector<std::vector<Line>> units;

void journalled(Line line) {
    if (!units.empty()) units.back().push_back(std::move(line));
}

// Written past the transactions: a second line is never itself a statement to undo.
void writeUndone(const std::vector<Line>& lines) noexcept {
    for (const Line& line : lines) {
        // Caught per line, so one failed write does not keep the remaining lines from being
        // marked.
        try {
            // The day's history marks it too, or it would stand there as done.
            if (line.InHistory)
                WriteSqlHistory(line.FilesPath, line.UserId, line.HotelId, FailedJournalText(line.Text));
            if (line.InJournal) WriteHotelLog(line.FilesPath, line.UserId, line.HotelId, FailedJournalText(line.Text));
        } catch (const std::exception& e) {
            WriteAppLog(line.FilesPath, std::string("SaveToHotel_Log:") + e.what());
        } catch (...) {
        }
    }
}

bool saveToJournal(const std::string& filesPath, std::string& lastErrorMsg, int userId, int hotelId,
                   std::string_view text, bool inHistory) {
    bool written = false;
    try {
        WriteHotelLog(filesPath, userId, hotelId, text);
        written = true;
    } catch (const std::exception& e) {
        lastErrorMsg = e.what();
    } catch (...) {
        lastErrorMsg = "Unknown error";
    }
    // A line that reached only the SQL history is still kept; its flags make writeUndone mark just
    // the places that hold it.
    if (written || inHistory) journalled({filesPath, userId, hotelId, std::string(text), written, inHistory});
    if (!written) WriteAppLog(filesPath, "SaveToHotel_Log:" + lastErrorMsg);
    return written;
}

}  // namespace

void KeepWithTransaction(const std::string& filesPath, int userId, int hotelId, std::string_view text) {
    journalled({filesPath, userId, hotelId, std::string(text), true, false});
}

bool SaveToHotel_Log(const std::string& filesPath, std::string& lastErrorMsg, int userId, int hotelId,
                     std::string_view text) {
    return saveToJournal(filesPath, lastErrorMsg, userId, hotelId, text, false);
}

void LogUserSql(const std::string& filesPath, std::string& lastErrorMsg, int userId, int hotelId,
                std::string_view sql) {
    // Comes first because saveToJournal is told that the history already has the line.
    WriteSqlHistory(filesPath, userId, hotelId, sql);
    saveToJournal(filesPath, lastErrorMsg, userId, hotelId, sql, true);
}

namespace {

// Hooked as the program starts: whoever journals hears of every transaction's end.
[[maybe_unused]] const bool transactionEndsHeard = [] {
    db::setTransactionEvents({[] { units.emplace_back(); },
                              [](bool committed) {
                                  if (units.empty()) return;
                                  // Taken off the stack before the outcome is handled, so back()
                                  // below is the outer transaction: two inner lines committed into
                                  // an outer list of one make three, all marked if the outer rolls
                                  // back.
                                  std::vector<Line> lines = std::move(units.back());
                                  units.pop_back();
                                  if (!committed)
                                      writeUndone(lines);
                                  else if (!units.empty())
                                      for (Line& line : lines) units.back().push_back(std::move(line));
                              }});
    return true;
}();

}  // namespace
