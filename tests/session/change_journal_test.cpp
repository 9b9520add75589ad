/*
 * Checks the text that the change journal leaves on disk: the form of a line, which statements are
 * skipped, what happens when a write fails, and what concurrent writers and rolled-back
 * transactions produce. The tests write into a temporary folder under a fixed clock, so whole
 * files can be compared with exact text. The plain fixture needs no database;
 * JournalTransactionTest adds one per engine, because a line is marked as failed when the
 * transaction around it ends without a commit.
 */
#include "session/change_journal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "session_test_fixture.h"
#include "support/test_db.h"

namespace {

using sessiontest::fileText;

// Splits at CR LF and expects the text to end with one, so a cut-off last line is a failure. An
// empty text gives no lines. An entry with a line break inside its statement would come back as
// several lines.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the file ends inside a line";
    return lines;
}

class ChangeJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is shared by the whole process, so TearDown has to put the old one back. The
        // time 9:05:12 appears in the files as 905, without seconds or a leading zero.
        previous_ = SetClock([] { return EncodeDateValue(2024, 7, 1) + EncodeTimeValue(9, 5, 12); });
    }
    void TearDown() override { SetClock(previous_); }

    testsupport::TempDir dir;
    // File names are appended directly, hence the closing slash. Initialised from dir, so it must
    // stay declared after it.
    std::string files = dir.str() + "/";
    std::string lastError;

private:
    ClockFunction previous_;
};

}  // namespace

// User ids are numbered per hotel, and every hotel of a database writes the one journal: the user is
// named with his hotel. A reader that takes the user's number at the line's start, or the statement
// after the tag, reads them as before.
TEST_F(ChangeJournalTest, TwoHotelsUsersOfOneNumberAreToldApart) {
    EXPECT_TRUE(SaveToHotel_Log(files, lastError, 2, 1, "Voucher_Collect|INSERT INTO Vouchers (Hotel_id) VALUES (1)"));
    EXPECT_TRUE(SaveToHotel_Log(files, lastError, 2, 2, "Voucher_Collect|INSERT INTO Vouchers (Hotel_id) VALUES (1)"));
    const std::vector<std::string> lines = crlfLines(fileText(HotelLogFileName(files)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "2@1:20240701:905|Voucher_Collect|INSERT INTO Vouchers (Hotel_id) VALUES (1)");
    EXPECT_EQ(lines[1], "2@2:20240701:905|Voucher_Collect|INSERT INTO Vouchers (Hotel_id) VALUES (1)");
    for (const std::string& line : lines) {
        // atoi stops at the @, so a reader that takes the leading number still gets user 2 from
        // "2@1".
        EXPECT_EQ(std::atoi(line.c_str()), 2);
        EXPECT_EQ(line.substr(line.find('|')), "|Voucher_Collect|INSERT INTO Vouchers (Hotel_id) VALUES (1)");
    }
    EXPECT_EQ(LogUserField(2, 0), "2") << "a line without a known hotel";
}

TEST_F(ChangeJournalTest, AnEntryNamesUserDateTimeTagAndTheStatementAsRun) {
    // Journal text carries the values in place of the question marks: the quote in the name is
    // doubled, and 2505000 units, at 10000 to one, print as 250.5.
    db::Statement insert{"INSERT INTO Bills_a (Bill_id, Cust_name, Total_cost) VALUES (?, ?, ?)",
                         {15, "O'Neil", db::Currency::fromUnits(2505000)}};
    ASSERT_FALSE(std::filesystem::exists(HotelLogFileName(files)));
    EXPECT_TRUE(SaveToHotel_Log(files, lastError, 7, 1, JournalText("InsertBillA", insert)));
    // The third argument marks a statement that failed, by adding Fail to the tag and leaving the
    // statement as it is.
    EXPECT_TRUE(SaveToHotel_Log(files, lastError, 7, 1, JournalText("InsertBillA", insert, true)));
    // A line break inside a statement is kept, so an entry can span more than one line of the
    // file.
    EXPECT_TRUE(SaveToHotel_Log(files, lastError, 3, 1, "Cust_Edit|UPDATE Customers\r\nSET Phone = '1'"));
    EXPECT_EQ(fileText(files + "VireltanH.LOG"),
              "7@1:20240701:905|InsertBillA|INSERT INTO Bills_a (Bill_id, Cust_name, Total_cost) "
              "VALUES (15, 'O''Neil', 250.5)\r\n"
              "7@1:20240701:905|InsertBillAFail|INSERT INTO Bills_a (Bill_id, Cust_name, Total_cost) "
              "VALUES (15, 'O''Neil', 250.5)\r\n"
              "3@1:20240701:905|Cust_Edit|UPDATE Customers\r\nSET Phone = '1'\r\n");
    EXPECT_TRUE(lastError.empty());
}

TEST_F(ChangeJournalTest, BoardCacheStatementsAreNotJournalled) {
    // The three texts differ in verb and letter case, so the table name has to be recognised in an
    // update, a delete and an insert alike, whatever its case.
    const char* cacheTexts[] = {
        "UpdateBillB|UPDATE CurrentUnitsInfo SET State_id = 1",
        "Rent_Edit|delete from userunitsinfo",
        "Rent_Edit|INSERT INTO CURRENTUNITSRENTINFO (Unit_id) VALUES ('101')",
    };
    for (const char* text : cacheTexts) {
        WriteHotelLog(files, 7, 1, text);
        LogUserSql(files, lastError, 7, 1, text);
    }
    // Not even an empty file may appear, which shows the skip happens before anything is opened.
    EXPECT_FALSE(std::filesystem::exists(HotelLogFileName(files)));
    EXPECT_FALSE(std::filesystem::exists(SqlHistoryFileName(files, 20240701)));

    // LogUserSql writes the same line twice: to the journal and to the day's history in the Logs
    // folder, which the fixture does not create.
    LogUserSql(files, lastError, 7, 1, "Rent_Edit|UPDATE Bills_b SET Cost = 250");
    std::string line = "7@1:20240701:905|Rent_Edit|UPDATE Bills_b SET Cost = 250\r\n";
    EXPECT_EQ(fileText(HotelLogFileName(files)), line);
    EXPECT_EQ(fileText(files + "Logs/20240701VireltanH.LOG"), line);
}

TEST_F(ChangeJournalTest, AFailedWriteReachesTheDailyLogAndTheLastError) {
    std::filesystem::create_directory(HotelLogFileName(files));  // a journal that cannot be opened
    // WriteHotelLog throws, while SaveToHotel_Log turns the same failure into false, a message and
    // a daily log entry. The exact comparison below holds one entry, so the throwing form logs
    // nothing by itself.
    EXPECT_THROW(WriteHotelLog(files, 7, 1, "InsertBillA|INSERT INTO Bills_a VALUES (1)"), std::system_error);

    EXPECT_FALSE(SaveToHotel_Log(files, lastError, 7, 1, "InsertBillA|INSERT INTO Bills_a VALUES (1)"));
    ASSERT_FALSE(lastError.empty());
    EXPECT_NE(lastError.find("VireltanH.LOG"), std::string::npos) << lastError;
    EXPECT_EQ(fileText(DailyLogFileName(files, 20240701)),
              "---------------20240701:905--------------------\r\nSaveToHotel_Log:" + lastError + "\r\n");

    // The files folder is never created for the journal.
    std::string missing = files + "gone/";
    EXPECT_THROW(WriteHotelLog(missing, 7, 1, "Cust_Edit|x"), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ChangeJournalTest, ManySessionsAppendWholeEntriesAtOnce) {
    constexpr int kThreads = 8, kEntries = 150;
    // Long enough that a split write would show as a broken line.
    auto payload = [](int t, int i) { return std::string(3000 + 7 * i, static_cast<char>('a' + t)); };
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // One error string per thread, as a shared one would be written from several threads
            // at once.
            std::string error;
            for (int i = 0; i < kEntries; ++i) {
                std::string tag = "T" + std::to_string(t) + "_" + std::to_string(i);
                if (!SaveToHotel_Log(files, error, t, 1, tag + "|" + payload(t, i))) ++failures;
                WriteAppLog(files, tag + ":\r\n" + payload(t, i));
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);

    std::set<std::string> journalled, logged;
    for (const auto& line : crlfLines(fileText(HotelLogFileName(files)))) {
        int t = 0, i = 0;
        // The starred %d is read but not counted, so a matching line gives 2. The numbers found
        // are then used to rebuild the full line.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d@1:20240701:905|T%*d_%d|", &t, &i), 2) << line.substr(0, 40);
        ASSERT_EQ(line, std::to_string(t) + "@1:20240701:905|T" + std::to_string(t) + "_" + std::to_string(i) + "|" +
                            payload(t, i));
        // The key runs up to the second bar and so holds the user, time and tag but not the
        // payload. A set of 8 * 150 = 1200 keys means no entry is missing or doubled.
        journalled.insert(line.substr(0, line.find('|', line.find('|') + 1)));
    }
    EXPECT_EQ(journalled.size(), static_cast<std::size_t>(kThreads * kEntries));

    auto lines = crlfLines(fileText(DailyLogFileName(files, 20240701)));
    // A daily log entry here is three lines: the time header, the tag and the payload. The total
    // is 3 * 1200 = 3600, and groups of three stay aligned only if entries never interleave.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(3 * kThreads * kEntries));
    for (std::size_t k = 0; k < lines.size(); k += 3) {
        ASSERT_EQ(lines[k], "---------------20240701:905--------------------");
        int t = 0, i = 0;
        ASSERT_EQ(std::sscanf(lines[k + 1].c_str(), "T%d_%d:", &t, &i), 2) << lines[k + 1];
        ASSERT_EQ(lines[k + 2], payload(t, i));
        logged.insert(lines[k + 1]);
    }
    EXPECT_EQ(logged.size(), static_cast<std::size_t>(kThreads * kEntries));
}

namespace {

// The primary key gives the tests a simple way to make a statement fail: inserting an id that is
// already there.
class JournalTransactionTest : public ChangeJournalTest, public ::testing::WithParamInterface<std::string> {
protected:
    JournalTransactionTest() : tdb(GetParam()) { tdb.conn().exec("CREATE TABLE Notes (Id INTEGER PRIMARY KEY)"); }
    // Runs the statement and journals it as the saves do.
    void write(db::Connection& c, int id) {
        const db::Statement st{"INSERT INTO Notes (Id) VALUES (?)", {id}};
        // The statement runs before it is journalled, so one that throws leaves no line of its
        // own.
        c.exec(st);
        SaveToHotel_Log(files, lastError, 7, 1, JournalText("Note", st));
    }
    testsupport::TestDatabase tdb;
};

}  // namespace

TEST_P(JournalTransactionTest, LinesOfARolledBackTransactionAreMarkedAndCommittedOnesStand) {
    db::Connection& c = tdb.conn();
    {
        db::Transaction tx(c);
        write(c, 1);
        tx.commit();
    }
    // A save that fails half-way: the statement that ran is undone, and the journal says so.
    EXPECT_THROW(
        {
            db::Transaction tx(c);
            write(c, 2);
            write(c, 1);  // the key is taken
            tx.commit();
        },
        db::Error);
    // The lines of a transaction on another database inside it wait for the outer one's end.
    testsupport::TestDatabase otherDb(GetParam());
    otherDb.conn().exec("CREATE TABLE Notes (Id INTEGER PRIMARY KEY)");
    db::Connection* other = &otherDb.conn();
    {
        // The outer transaction is never committed, so it is undone at the end of its block. Both
        // failure lines appear then, in the order of the originals, and the one for 4 is among
        // them although its row stays in the other database.
        db::Transaction outer(c);
        write(c, 3);
        {
            db::Transaction inner(*other);
            write(*other, 4);
            inner.commit();
        }
    }
    // Outside any transaction a line stands as it is.
    SaveToHotel_Log(files, lastError, 7, 1, "Note|outside");
    EXPECT_EQ(crlfLines(fileText(HotelLogFileName(files))),
              (std::vector<std::string>{
                  "7@1:20240701:905|Note|INSERT INTO Notes (Id) VALUES (1)",
                  "7@1:20240701:905|Note|INSERT INTO Notes (Id) VALUES (2)",
                  "7@1:20240701:905|NoteFail|INSERT INTO Notes (Id) VALUES (2)",
                  "7@1:20240701:905|Note|INSERT INTO Notes (Id) VALUES (3)",
                  "7@1:20240701:905|Note|INSERT INTO Notes (Id) VALUES (4)",
                  "7@1:20240701:905|NoteFail|INSERT INTO Notes (Id) VALUES (3)",
                  "7@1:20240701:905|NoteFail|INSERT INTO Notes (Id) VALUES (4)",
                  "7@1:20240701:905|Note|outside",
              }));
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM Notes").toInt(), 1);
    EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM Notes").toInt(), 1) << "committed on its own database";
}

// The rent form's lines go to the day's SQL history too: a rolled-back one is marked there as in the
// journal.
TEST_P(JournalTransactionTest, TheDaysHistoryMarksARolledBackLineAsTheJournalDoes) {
    db::Connection& c = tdb.conn();
    const db::Statement st{"INSERT INTO Notes (Id) VALUES (?)", {5}};
    // The second insert of id 5 throws after the first was logged, so commit is not reached. Both
    // files must then hold the line and its failed copy, in that order.
    auto save = [&] {
        db::Transaction tx(c);
        c.exec(st);
        LogUserSql(files, lastError, 7, 1, JournalText("Rent_Edit", st));
        c.exec(st);  // the key is taken
        tx.commit();
    };
    EXPECT_THROW(save(), db::Error);
    const std::vector<std::string> lines{"7@1:20240701:905|Rent_Edit|INSERT INTO Notes (Id) VALUES (5)",
                                         "7@1:20240701:905|Rent_EditFail|INSERT INTO Notes (Id) VALUES (5)"};
    EXPECT_EQ(crlfLines(fileText(HotelLogFileName(files))), lines);
    EXPECT_EQ(crlfLines(fileText(SqlHistoryFileName(files, 20240701))), lines);
}

// Covers the database tests alone; the TEST_F cases above run once and without an engine.
VW_INSTANTIATE_ENGINES(JournalTransactionTest);
