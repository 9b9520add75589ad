/*
 * Checks the daily log files by writing entries under a fixed clock and comparing whole files byte
 * for byte. The fixture gives each test its own temporary folder and clock; a test sets the moment
 * with clock.at, writes, and reads the file that the date selects. The cases cover the general
 * log, the SQL history, the masking of passwords and the writer installed for the thread. The
 * clock must be set before a write, since both the file name and the entry's time come from it.
 */
#include "foundation/daily_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/dates.h"
#include "support/test_db.h"

namespace {

std::string readFile(const std::string& path) {
    // Binary mode keeps the \r\n line ends as written. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixes the server's clock for the test; the moment can be moved while it runs.
class FixedClock {
public:
    FixedClock() {
        // The installed function keeps a pointer to this object, so the destructor has to put the
        // previous clock back before the object is gone.
        previous_ = SetClock([this] { return moment_.load(); });
    }
    ~FixedClock() { SetClock(previous_); }
    void at(int year, int month, int day, int hour, int minute) {
        // The 30 seconds do not show up in the entries, which carry hours and minutes only.
        moment_ = EncodeDateValue(year, month, day) + EncodeTimeValue(hour, minute, 30);
    }

private:
    std::atomic<DateTimeValue> moment_{0};
    ClockFunction previous_;
};

class DailyLogTest : public ::testing::Test {
protected:
    // The order of these members matters: files is built from dir, so dir must come first. On the
    // way out the clock is restored before the folder object is destroyed.
    testsupport::TempDir dir;
    std::string files = dir.str() + "/";
    FixedClock clock;
};

}  // namespace

TEST_F(DailyLogTest, EntriesGoToTheFileOfTheDayWithAnUnpaddedTime) {
    clock.at(2024, 7, 1, 9, 5);
    ASSERT_FALSE(std::filesystem::exists(files + "Logs"));
    WriteAppLog(files, "DCount:no such table\r\nSELECT Count(*) FROM Nowhere");
    // The clock moves back, yet the entry is appended after the 9:05 one: the order is that of
    // writing. Half past midnight is 0 * 100 + 30, printed as 30 without leading zeros.
    clock.at(2024, 7, 1, 0, 30);
    WriteAppLog(files, "Login: Emp ID: Sara");
    EXPECT_EQ(readFile(files + "Logs/20240701Vireltan.LOG"),
              "---------------20240701:905--------------------\r\n"
              "DCount:no such table\r\nSELECT Count(*) FROM Nowhere\r\n"
              "---------------20240701:30--------------------\r\n"
              "Login: Emp ID: Sara\r\n");

    // A new date starts a new file, and midnight prints as a single 0.
    clock.at(2024, 7, 2, 0, 0);
    WriteAppLog(files, "Get_Next_ID:x");
    EXPECT_EQ(readFile(DailyLogFileName(files, 20240702)),
              "---------------20240702:0--------------------\r\nGet_Next_ID:x\r\n");
}

TEST_F(DailyLogTest, AFolderThatCannotBeWrittenLosesTheEntryQuietly) {
    clock.at(2024, 7, 1, 9, 5);
    // Logs is created on demand inside an existing folder, but a missing base folder is not
    // created. The entry is dropped without an exception.
    std::string missing = files + "nowhere/";
    EXPECT_NO_THROW(WriteAppLog(missing, "DCount:x"));
    EXPECT_NO_THROW(WriteSqlHistory(missing, 1, 1, "UPDATE Bills_b SET Cost = 1"));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DailyLogTest, SqlHistoryKeepsTheBoardCacheTablesOut) {
    clock.at(2024, 7, 1, 9, 5);
    // Table names match in any letter case and in update, delete and insert statements alike.
    struct Case {
        const char* sql;
        bool written;
    } cases[] = {
        {"update currentunitsinfo set State_id = 1", false},
        {"DELETE FROM USERUNITSINFO WHERE User_id = 3", false},
        {"INSERT INTO CurrentUnitsRentInfo (Unit_id) VALUES ('101')", false},
        {"UPDATE Bills_b SET Cost = 250 WHERE Bill_id = 15", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsBoardCacheText(c.sql), !c.written) << c.sql;
    // All four statements are sent, but one line arrives. It starts with the two numbers passed
    // in, 7@2, then the date, the time and the statement.
    for (const auto& c : cases) WriteSqlHistory(files, 7, 2, c.sql);
    EXPECT_EQ(readFile(files + "Logs/20240701VireltanH.LOG"),
              "7@2:20240701:905|UPDATE Bills_b SET Cost = 250 WHERE Bill_id = 15\r\n");
}

TEST_F(DailyLogTest, PasswordsNeverReachALine) {
    // A value runs to the semicolon or the closing quote, and the quotes stay. An empty value is
    // masked too. The key must be a whole word followed by an equals sign, so mypassword=1 and
    // "Password is wrong" are left alone.
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Password=s3cret;User ID=sa", "Provider=SQLOLEDB.1;Password=***;User ID=sa"},
        {"host=db password = 'two words' dbname=hotel", "host=db password = '***' dbname=hotel"},
        {"PWD=x;UID=sa", "PWD=***;UID=sa"},
        {"password=", "password=***"},
        {"mypassword=1; Password is wrong; User_pass", "mypassword=1; Password is wrong; User_pass"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.text), c.masked) << c.text;

    clock.at(2024, 7, 1, 9, 5);
    // WriteAppLog does the masking itself, so the caller can pass a raw connection text.
    WriteAppLog(files, "Connect:failed for Password=s3cret;Data Source=x");
    std::string log = readFile(DailyLogFileName(files, 20240701));
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

TEST_F(DailyLogTest, TheInstalledWriterTakesTheFoundationsDailyLog) {
    clock.at(2024, 7, 1, 9, 5);
    // The folder is bound here, which is why the one-argument WriteAppLog below needs none. Both
    // calls end up in the same file, in the order they were made.
    DailyLogWriter previous = InstallDailyLog(files);
    FoundationDailyLog("Get_Next_ID:boom");
    WriteAppLog("LoadImages:gone");
    SetThreadDailyLogWriter(std::move(previous));
    EXPECT_EQ(readFile(DailyLogFileName(files, 20240701)),
              "---------------20240701:905--------------------\r\nGet_Next_ID:boom\r\n"
              "---------------20240701:905--------------------\r\nLoadImages:gone\r\n");
}
