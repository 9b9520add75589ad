#pragma once

// The change journal: one entry per data-changing step of the session engine and of the money and
// customer forms, in "VireltanH.LOG" in the session's files folder, shared by every session of
// that folder, whatever hotel it works in. An entry is "userId@hotelId:yyyymmdd:time|text": the user
// with his hotel (LogUserField; user ids are numbered per hotel), the time as hour * 100 + minute
// without leading zeros, ended by CR LF; by convention the text is a tag naming the step
// ("InsertBillA", "Cust_Edit"; "Fail" appended for a failed statement), "|" and the statement with
// its values written out. Statements on the room board's cache tables are not journalled.
//
// The hotel given with the user is the user's own: the session's hotel (CurrentHotelID), also when
// the step writes rows of another hotel (a chain booking's, a group payment's share).

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

// FilesPath + "VireltanH.LOG".
std::string HotelLogFileName(std::string_view filesPath);

// tag (+ "Fail" when failed) + "|" + the statement, its bound values written out as literals.
std::string JournalText(std::string_view tag, const db::Statement& statement, bool failed = false);
std::string JournalText(std::string_view tag, std::string_view sql, bool failed = false);

// Appends one entry for the user of the hotel. The files folder is not created: a missing folder,
// like any file error, throws std::system_error.
void WriteHotelLog(const std::string& filesPath, int userId, int hotelId, std::string_view text);

// WriteHotelLog that never raises: a failure is written to the daily log as "SaveToHotel_Log:" and
// the error text, which is also left in lastErrorMsg (the session's LastErrorMsg). False when the
// entry could not be written.
bool SaveToHotel_Log(const std::string& filesPath, std::string& lastErrorMsg, int userId, int hotelId,
                     std::string_view text);

// A note already written to the journal (WriteHotelLog) of a change the thread's open transaction
// holds (a ledger's roll): it gets its failed twin when that transaction is rolled back, as a
// journalled statement does. Nothing outside a transaction.
void KeepWithTransaction(const std::string& filesPath, int userId, int hotelId, std::string_view text);
// The failed twin of a journal text: "tagFail|statement"; a note without a statement
// ("DoUpdateCustLedger (...):...") gets "Fail" after its first word.
std::string FailedJournalText(std::string_view text);

// The rent form's writer: the line goes to the day's SQL history in "Logs/" and to the journal.
void LogUserSql(const std::string& filesPath, std::string& lastErrorMsg, int userId, int hotelId, std::string_view sql);

// The lines a thread journals inside a database transaction (db::Transaction) belong to it. The
// database layer reports how it ends: when it was rolled back (a failure, a refusal half-way, a server
// restart), each of them gets a second line, its tag with "Fail" appended, so that the journal never
// leaves a statement that was undone standing as done (LogUserSql's lines get it in the day's SQL
// history as well); a committed one's lines stand as written. A
// transaction inside another (on another connection) hands its committed lines to the outer one,
// whose own end decides.
