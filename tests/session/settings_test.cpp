/*
 * Checks how a hotel's settings travel between the Settings table and a TAppSetupDataRec, on the
 * database engine each parameterised run names. Most tests load a record, which also creates the
 * rows that are missing, then change fields or rows, save, and load again into a fresh record so
 * that the values compared come from the database. The hotel, the user and the context's key
 * decide which rows are touched and whether a secret can be read. The tests at the end work on the
 * secret key and its file alone, without a database.
 */
#include "session/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <vector>

#include "database/schema.h"
#include "foundation/ini_file.h"
#include "foundation/trace_log.h"
#include "support/test_db.h"

using testsupport::TempDir;
using testsupport::TestDatabase;

namespace {

// Builds a key whose bytes are all equal to fill. The same fill gives the same key again, and
// another fill gives a key that cannot open what this one sealed, which is how the tests play a
// second server.
std::shared_ptr<const TSettingSecretKey> testKey(unsigned char fill) {
    std::array<unsigned char, TSettingSecretKey::kKeySize> key;
    key.fill(fill);
    return std::make_shared<const TSettingSecretKey>(key);
}

// Gives each test a database of its own, a temporary start folder and a context holding the key of
// fill 7. No settings rows exist at the start, so a test that wants a particular stored text must
// put the row in before its first load.
class SettingsTest : public ::testing::TestWithParam<std::string> {
protected:
    SettingsTest() : tdb_(GetParam()) {
        // Two tables are enough here: Settings holds the rows, and Units is needed because a whole
        // load also counts the rooms.
        const CompanySchema& schema = companySchema();
        for (const char* table : {"Settings", "Units"})
            conn().exec(CompanySchema::createTableSql(*schema.table(table), conn().engine()));
        // The closing slash matters, since file names are appended straight to StartFolder, as in
        // the expected DesktopBackground.
        context_.StartFolder = dir_.str() + "/";
        context_.SecretKey = testKey(7);
    }

    db::Connection& conn() { return tdb_.conn(); }

    // The condition is pasted into the SQL text as it stands, so pass literals written in the test
    // and double any quote inside them.
    std::int64_t count(const std::string& where = "1 = 1") {
        return conn().scalar("SELECT COUNT(*) FROM Settings WHERE " + where).toInt();
    }
    // The stored value of a row; null when there is none.
    db::Variant stored(int hotel, int id, int user) {
        // A missing row and a row whose value is null look alike here; use count() where the
        // difference matters.
        return conn().scalar("SELECT Setting_value FROM Settings WHERE Hotel_id = ? AND Setting_id = ? AND User_ID = ?",
                             {hotel, id, user});
    }
    // A plain insert, not an update: the row must not exist yet. The value may be nullptr to store
    // a null, and a user of -1 makes it a row of the hotel rather than of one user.
    void putRow(int hotel, int id, int user, const db::Variant& value, const char* name = "x") {
        conn().exec(
            "INSERT INTO Settings (Hotel_id, Setting_id, Setting_name, Setting_value, Dept_ID, User_ID) "
            "VALUES (?, ?, ?, ?, 0, ?)",
            {hotel, id, name, value, user});
    }

    TestDatabase tdb_;
    TempDir dir_;
    // Tests change CurrentUserID here, or copy the whole context and replace its key, so that both
    // contexts still share one database and start folder.
    TSettingsContext context_;
};

// Starts from an empty Settings table, so each value checked is a default. The row counts must add
// up: 174 hotel rows under user -1 and 13 of user 5 make 187. A setting added to or removed from
// the load changes these numbers.
TEST_P(SettingsTest, FirstLoadFillsDefaultsAndCreatesEveryRow) {
    conn().exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 1), (2, '201', 1)");
    context_.CurrentUserID = 5;
    TAppSetupDataRec s;
    LoadHotelSettings(conn(), context_, s, 1, 5);

    EXPECT_EQ(s.FirmInfo.FirmName, "إسم المنشأة");
    EXPECT_EQ(s.FirmInfo.FirmNameE, "Company name");
    EXPECT_EQ(s.CurrNames[3], "ريالاً");
    EXPECT_EQ(s.DayStart, 600);
    EXPECT_EQ(s.DayEnd, 1400);
    EXPECT_TRUE(s.UseDayCheck);
    EXPECT_FALSE(s.AllowInsuranceCashBook);
    EXPECT_EQ(s.Numbering, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(s.Recalc_TimeOut, 5);
    EXPECT_EQ(s.Tesa.BaudRate, 1200);
    EXPECT_TRUE(s.zk.ISUsbConn);
    EXPECT_EQ(s.Mail.Port, 587);
    EXPECT_EQ(s.Mail.SenderAdress, "0");
    EXPECT_EQ(s.Mail.SenderPassword, "0");
    EXPECT_EQ(s.SMSLang, 1);
    EXPECT_EQ(s.DesktopBackground, context_.StartFolder + "files/Graphics/Background/Back_01.jpg");
    EXPECT_EQ(s.Man_RoomsCount, 2);  // every hotel's units

    EXPECT_EQ(count(), 187);
    EXPECT_EQ(count("User_ID = -1"), 174);
    EXPECT_EQ(count("User_ID = 5"), 13);
    EXPECT_EQ(count("Dept_ID <> 0 OR Setting_name IS NULL"), 0);
    EXPECT_EQ(stored(1, 138, -1), db::Variant("True"));
    EXPECT_EQ(stored(1, 222, -1), db::Variant("0"));

    // The next load finds every row.
    TAppSetupDataRec again;
    // Loaded into a new record, so equal values can only have come from the load itself; an
    // unchanged count of 187 shows that no row was added twice.
    LoadHotelSettings(conn(), context_, again, 1, 5);
    EXPECT_EQ(count(), 187);
    EXPECT_EQ(again.DesktopBackground, s.DesktopBackground);
}

TEST_P(SettingsTest, RowsOfUsersStayApart) {
    // Before login (user 0) every row is the hotel's; the login's load adds the user's own rows.
    TAppSetupDataRec s;
    LoadHotelSettings(conn(), context_, s, 1, 0);
    EXPECT_EQ(count("User_ID = -1"), 187);
    context_.CurrentUserID = 5;
    // The hotel's rows from the load before login do not stand in for the user's own: 13 rows
    // appear under user 5 although the same settings already exist under -1.
    LoadHotelSettings(conn(), context_, s, 1, 5);
    EXPECT_EQ(count("User_ID = 5"), 13);

    // The desktop-lock group of user 5 never sees user 7's stamps; display preferences follow the
    // session's user, the lock group the operation's.
    TAppSetupDataRec five, seven;
    five.LockDesktop = true;
    five.Recalc_StartDate = 20230705;
    seven.Recalc_StartDate = 20230801;
    ASSERT_TRUE(SaveDesktopLockSettings(conn(), context_, five, 1, 5));
    // The operation's user is 7 while the context still says 5. Setting 110 therefore lands under
    // user 7, while 145, a display preference, gets no value there.
    ASSERT_TRUE(SaveDesktopLockSettings(conn(), context_, seven, 1, 7));
    EXPECT_EQ(stored(1, 110, 7), db::Variant("20230801"));
    EXPECT_TRUE(stored(1, 145, 7).isNull());

    TAppSetupDataRec loaded;
    LoadDesktopLockSettings(conn(), context_, loaded, 1, 5);
    EXPECT_TRUE(loaded.LockDesktop);
    EXPECT_EQ(loaded.Recalc_StartDate, 20230705);
    EXPECT_TRUE(loaded.FirmInfo.FirmName.empty());  // only the group is loaded

    // Another hotel's rows are not read.
    putRow(2, 136, -1, "900");
    TAppSetupDataRec hotel1;
    LoadHotelSettings(conn(), context_, hotel1, 1, 5);
    EXPECT_EQ(hotel1.DayStart, 600);
}

TEST_P(SettingsTest, SaveAndLoadRoundTrip) {
    context_.CurrentUserID = 3;
    TAppSetupDataRec s;
    // Loading first fills the record with defaults, so the whole-record save below writes sensible
    // values for the fields this test leaves alone.
    LoadHotelSettings(conn(), context_, s, 1, 3);
    s.FirmInfo.FirmName = "فندق الواحة";
    // The quote, semicolon, dashes and double quotes would break or cut short a statement that had
    // the value pasted into its text; the address must come back unchanged.
    s.FirmInfo.Address = "O'Hara's Street; -- \"quoted\"";
    s.DayStart = 630;
    s.UseDayCheck = false;
    s.UseTransactionToolbar = false;
    s.Taxpercentage = *db::Currency::parse("15.5");
    s.TaxbaladyPercent = *db::Currency::parse("2.25");
    s.Man_LocationLat = 24.7136;
    s.AdviseFooter[9] = "شكراً لزيارتكم";
    s.Numbering[2] = 4;
    s.Tesa.Eject = false;
    s.Mail.ManagerEmails = "a@example.com;b@example.com";
    s.LockDesktop = true;
    s.FirmInfo.TaxNumber = "300000000000003";
    // Not written by the whole-record save.
    s.AutoMailSendLastTime = 999;
    s.VatNumber = "changed";
    ASSERT_TRUE(SaveHotelSettings(conn(), context_, s, 1, 3));

    EXPECT_EQ(stored(1, 136, -1), db::Variant("630"));
    EXPECT_EQ(stored(1, 138, -1), db::Variant("False"));
    EXPECT_EQ(stored(1, 248, -1), db::Variant("15.5"));
    EXPECT_EQ(stored(1, 150, 3), db::Variant("False"));
    EXPECT_EQ(stored(1, 108, 3), db::Variant("True"));
    // The save has to leave these two rows at what the first load put there, 0 and an empty text,
    // although the record held 999 and "changed".
    EXPECT_EQ(stored(1, 304, -1), db::Variant("0"));
    EXPECT_EQ(stored(1, 356, -1), db::Variant(""));

    TAppSetupDataRec back;
    LoadHotelSettings(conn(), context_, back, 1, 3);
    EXPECT_EQ(back.FirmInfo.FirmName, s.FirmInfo.FirmName);
    EXPECT_EQ(back.FirmInfo.Address, s.FirmInfo.Address);
    EXPECT_EQ(back.DayStart, 630);
    EXPECT_FALSE(back.UseDayCheck);
    EXPECT_FALSE(back.UseTransactionToolbar);
    EXPECT_EQ(back.Taxpercentage, s.Taxpercentage);
    EXPECT_EQ(back.TaxbaladyPercent, s.TaxbaladyPercent);
    EXPECT_DOUBLE_EQ(back.Man_LocationLat, 24.7136);
    EXPECT_EQ(back.AdviseFooter[9], s.AdviseFooter[9]);
    EXPECT_EQ(back.Numbering[2], 4);
    EXPECT_FALSE(back.Tesa.Eject);
    EXPECT_EQ(back.Mail.ManagerEmails, s.Mail.ManagerEmails);
    EXPECT_TRUE(back.LockDesktop);
    EXPECT_EQ(back.FirmInfo.TaxNumber, s.FirmInfo.TaxNumber);
    EXPECT_EQ(back.AutoMailSendLastTime, 0);
    EXPECT_EQ(back.VatNumber, "");
}

// Rows are put in before the load, in spellings this code does not write itself. The two kinds of
// Boolean differ: a plain one turns "yes" into false, a strict one refuses it, as the next test
// shows with setting 150.
TEST_P(SettingsTest, StoredTextsOfOtherProgramsConvert) {
    putRow(1, 136, -1, "630");
    putRow(1, 138, -1, "-1");
    putRow(1, 139, -1, "yes");  // plain Boolean: anything but True, 1, -1 is false
    putRow(1, 140, -1, "TRUE");
    putRow(1, 150, -1, "0");  // strict Boolean: a number
    putRow(1, 315, -1, " true");
    putRow(1, 101, -1, "");       // an empty text is kept
    putRow(1, 137, -1, nullptr);  // a null value gives the default
    putRow(1, 100, -1, "Firm", "");
    TAppSetupDataRec s;
    LoadHotelSettings(conn(), context_, s, 1, 0);
    EXPECT_EQ(s.DayStart, 630);
    EXPECT_TRUE(s.UseDayCheck);
    EXPECT_FALSE(s.RestrictIdentity);
    EXPECT_TRUE(s.AllowDues);
    EXPECT_FALSE(s.UseTransactionToolbar);
    EXPECT_TRUE(s.RoomCost_include_taxs);
    EXPECT_EQ(s.FirmInfo.Address, "");
    EXPECT_EQ(s.DayEnd, 1400);
    EXPECT_TRUE(stored(1, 137, -1).isNull());  // the null row is not rewritten by a load

    // Saving writes Booleans back in the one form, and names a row that had none.
    ASSERT_TRUE(SaveHotelSettings(conn(), context_, s, 1, 0));
    EXPECT_EQ(stored(1, 138, -1), db::Variant("True"));
    // No user is needed in the condition, because the load and save for user 0 work on the row
    // stored under -1 and so leave a single row for setting 100.
    EXPECT_EQ(conn().scalar("SELECT Setting_name FROM Settings WHERE Hotel_id = 1 AND Setting_id = 100"),
              db::Variant("SetupData.FirmInfo.FirmName"));
}

// Each text is one its setting cannot convert, such as "abc" or an empty text for the number
// DayStart. The error must carry the id of the faulty row, so that the message can point to it.
TEST_P(SettingsTest, UnconvertibleTextEndsTheLoadWithACatchableError) {
    struct Case {
        int id;
        const char* text;
    } cases[] = {{136, "abc"}, {136, ""}, {159, "12,5"}, {150, "yes"}, {352, "north"}};
    for (const Case& c : cases) {
        // Rows left from the round before, including its bad text, would end this load at the
        // wrong setting, and putting row 100 in again would duplicate it.
        conn().exec("DELETE FROM Settings");
        putRow(1, 100, -1, "Firm");
        putRow(1, c.id, -1, c.text);
        TAppSetupDataRec s;
        try {
            LoadHotelSettings(conn(), context_, s, 1, 0);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.id << " '" << c.text << "' loaded";
        } catch (const SettingsLoadError& e) {
            EXPECT_EQ(e.SettingId, c.id);
        }
        // Setting 100 is read before any of the ids in the list, so FirmName is already filled
        // when the load stops.
        EXPECT_EQ(s.FirmInfo.FirmName, "Firm") << "members read before the fault stay filled";
    }
}

// Follows five secrets, settings 217, 224, 332, 333 and 337, through sealing, opening with the
// right key, and a load and save by a server holding the wrong key.
TEST_P(SettingsTest, SecretsAreStoredSealed) {
    TAppSetupDataRec s;
    LoadHotelSettings(conn(), context_, s, 1, 0);
    const std::string secretText = stored(1, 224, -1).toString();
    EXPECT_TRUE(TSettingSecretKey::IsSealed(secretText)) << "even the default is sealed";
    EXPECT_EQ(s.Mail.SenderPassword, "0");

    s.SMSPassword = "pa'ss";
    s.Mail.SenderPassword = "mail-pass";
    s.SCTH_Password = "سر";
    s.SCTH_ApiKey = "key-123";
    s.Municipality_AccessToken = "token-456";
    ASSERT_TRUE(SaveHotelSettings(conn(), context_, s, 1, 0));
    for (int id : {217, 224, 332, 333, 337}) {
        const std::string text = stored(1, id, -1).toString();
        EXPECT_TRUE(TSettingSecretKey::IsSealed(text)) << id;
    }
    // Searches all rows, not just the secrets' own, for two of the clear texts. The doubled quote
    // is SQL's way to write the one in pa'ss.
    EXPECT_EQ(count("Setting_value LIKE '%pa''ss%' OR Setting_value LIKE '%key-123%'"), 0);
    EXPECT_EQ(stored(1, 216, -1), db::Variant(""));  // the user name is no secret

    TAppSetupDataRec back;
    LoadHotelSettings(conn(), context_, back, 1, 0);
    EXPECT_EQ(back.SMSPassword, "pa'ss");
    EXPECT_EQ(back.Mail.SenderPassword, "mail-pass");
    EXPECT_EQ(back.SCTH_Password, "سر");
    EXPECT_EQ(back.SCTH_ApiKey, "key-123");
    EXPECT_EQ(back.Municipality_AccessToken, "token-456");

    // Under another key a sealed value stays as it is stored, so a save cannot lose it.
    TSettingsContext other = context_;
    other.SecretKey = testKey(9);
    std::vector<std::string> log;
    // The function holds a reference to the local log, so the earlier one is put back as soon as
    // the load is done.
    SettingsLogFunction before = SetSettingsLog([&log](const std::string& line) { log.push_back(line); });
    TAppSetupDataRec wrong;
    LoadHotelSettings(conn(), other, wrong, 1, 0);
    SetSettingsLog(before);
    EXPECT_EQ(wrong.SMSPassword, stored(1, 217, -1).toString());
    // One line for each of the five secrets that did not open.
    EXPECT_EQ(log.size(), 5u);
    // The record now holds sealed texts in place of passwords. The save must write them back
    // untouched: sealed a second time with key 9, they would no longer give pa'ss under key 7.
    ASSERT_TRUE(SaveHotelSettings(conn(), other, wrong, 1, 0));
    TAppSetupDataRec restored;
    LoadHotelSettings(conn(), context_, restored, 1, 0);
    EXPECT_EQ(restored.SMSPassword, "pa'ss");
}

// Two servers on one database, each with its own start folder: with the key file their INI names
// (one absolute, one relative to its start folder), a secret one saves the other reads.
TEST_P(SettingsTest, ServersWhoseIniNamesOneKeyFileReadEachOthersSecrets) {
    // Just the folder is made here, not the key file; that the file exists at the end shows the
    // settings code created it where the INI says.
    const std::filesystem::path shared = dir_.path() / "keys" / "chain.key";
    std::filesystem::create_directories(shared.parent_path());
    TSettingsContext servers[2];
    // The second name is resolved from server1's start folder: server1/../keys/chain.key is the
    // same file as the absolute path. Resolved from the working folder, it would name another file
    // and the secret would not open.
    const std::string keyFile[2] = {shared.string(), "../keys/chain.key"};
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path start = dir_.path() / ("server" + std::to_string(i));
        std::filesystem::create_directories(start);
        IniFile(start.string() + "/VireltanWeb.ini").WriteString("Secrets", "KeyFile", keyFile[i]);
        servers[i].StartFolder = start.string() + "/";
    }
    TAppSetupDataRec s;
    LoadHotelSettings(conn(), servers[0], s, 1, 0);
    s.SMSPassword = "one-for-the-chain";
    ASSERT_TRUE(SaveHotelSettings(conn(), servers[0], s, 1, 0));
    TAppSetupDataRec other;
    LoadHotelSettings(conn(), servers[1], other, 1, 0);
    EXPECT_EQ(other.SMSPassword, "one-for-the-chain");
    EXPECT_TRUE(std::filesystem::exists(shared));
    // A key file in a start folder would mean that server had made a key of its own instead of
    // using the shared one.
    for (const TSettingsContext& server : servers)
        EXPECT_FALSE(std::filesystem::exists(server.StartFolder + kSettingKeyFileName)) << server.StartFolder;
}

// A server of another start folder without the shared key: the secret it cannot open, and a row it
// cannot write, reach the daily log of the session's files folder, not nowhere.
TEST_P(SettingsTest, WhatTheSettingsCannotDoReachesTheDailyLog) {
    TAppSetupDataRec s;
    LoadHotelSettings(conn(), context_, s, 1, 0);
    s.SMSPassword = "sealed-by-the-first-server";
    ASSERT_TRUE(SaveHotelSettings(conn(), context_, s, 1, 0));

    std::vector<std::string> daily;
    // With no settings log function installed, the lines fall through to the thread's daily log
    // writer, which is replaced next to collect them.
    const SettingsLogFunction installed = SetSettingsLog(nullptr);
    const DailyLogWriter writer = SetThreadDailyLogWriter([&daily](const std::string& line) { daily.push_back(line); });
    TSettingsContext other = context_;
    other.SecretKey = testKey(9);
    TAppSetupDataRec second;
    LoadHotelSettings(conn(), other, second, 1, 0);
    // With the table gone the write below must fail; it is expected to log the failure and not to
    // throw.
    conn().exec("DROP TABLE Settings");
    WriteHotelSetting(conn(), context_, 1, 136, "DayStart", "700", 0, 0);
    // Both settings are put back before the checks, as the writer refers to the local daily and
    // the log function is shared with later tests.
    SetThreadDailyLogWriter(writer);
    SetSettingsLog(installed);

    // Looks for the text anywhere in a line, so whatever else the line carries does not matter.
    const auto logged = [&daily](const std::string& text) {
        return std::any_of(daily.begin(), daily.end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("setting 217 does not open with the settings key")) << ::testing::PrintToString(daily);
    EXPECT_TRUE(logged("CopyStreamToFile1:")) << ::testing::PrintToString(daily);
}

// A stored text without the mark of a sealed value is taken as the secret itself. The next save
// replaces it with the sealed form, and loading that gives the same password.
TEST_P(SettingsTest, ClearSecretFromBeforeEncryptionLoadsOnceThenIsSealed) {
    putRow(1, 332, -1, "legacy-password");
    TAppSetupDataRec s;
    LoadHotelSettings(conn(), context_, s, 1, 0);
    EXPECT_EQ(s.SCTH_Password, "legacy-password");
    ASSERT_TRUE(SaveHotelSettings(conn(), context_, s, 1, 0));
    EXPECT_TRUE(TSettingSecretKey::IsSealed(stored(1, 332, -1).toString()));
    TAppSetupDataRec back;
    LoadHotelSettings(conn(), context_, back, 1, 0);
    EXPECT_EQ(back.SCTH_Password, "legacy-password");
}

TEST_P(SettingsTest, SingleRowOperations) {
    EXPECT_EQ(ReadHotelSetting(conn(), context_, 1, 136, "DayStart", "600", 0, 0), "600");
    EXPECT_EQ(stored(1, 136, -1), db::Variant("600"));  // created, user 0 stored as -1
    ASSERT_TRUE(WriteHotelSetting(conn(), context_, 1, 136, "DayStart", "O'Brien", 0, 0));
    // Users 0 and -1 address the same row, so this reads what user 0 wrote and the count stays at
    // 1. The text is not checked against the setting's type: a name is accepted for DayStart.
    EXPECT_EQ(ReadHotelSetting(conn(), context_, 1, 136, "DayStart", "600", 0, -1), "O'Brien");
    EXPECT_EQ(count(), 1);

    // A row that cannot be written is logged and reported, never thrown.
    conn().exec("DROP TABLE Settings");
    std::vector<std::string> log;
    SettingsLogFunction before = SetSettingsLog([&log](const std::string& line) { log.push_back(line); });
    const bool written = WriteHotelSetting(conn(), context_, 1, 136, "DayStart", "700", 0, 0);
    const std::string read = ReadHotelSetting(conn(), context_, 1, 136, "DayStart", "600", 0, 0);
    SetSettingsLog(before);
    EXPECT_FALSE(written);
    // A read that fails falls back to the default the caller passed.
    EXPECT_EQ(read, "600");
    ASSERT_FALSE(log.empty());
    // rfind with position 0 matches at the start of the line alone, so this checks a prefix.
    EXPECT_EQ(log.front().rfind("CopyStreamToFile1:", 0), 0u) << log.front();

    TAppSetupDataRec s;
    // Unlike the single-row calls, a whole load reports the missing table by throwing, so a caller
    // must be ready to catch it.
    EXPECT_THROW(LoadHotelSettings(conn(), context_, s, 1, 0), SettingsLoadError);
}

// Supplies the engine names as parameters for the TEST_P cases above; without it they would have
// nothing to run with. The TEST cases below need no engine and run once.
VW_INSTANTIATE_ENGINES(SettingsTest);

// The file holds the 32 raw key bytes and nothing else, readable and writable by its owner alone.
// Reading it again must give the same key, or secrets sealed earlier would be lost.
TEST(SettingSecrets, KeyFileIsMadeOnceAndPrivate) {
    TempDir dir;
    const auto path = dir.path() / kSettingKeyFileName;
    const auto key = TSettingSecretKey::FromFile(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    const std::string sealed = key->Seal("secret");
    EXPECT_NE(sealed, key->Seal("secret")) << "a fresh nonce each time";
    // Another session of the process, and a later process reading the same file, open it.
    EXPECT_EQ(TSettingSecretKey::FromFile(path)->Open(sealed), "secret");
    std::array<unsigned char, 32> raw;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(raw.data(), 1, raw.size(), f), raw.size());
    std::fclose(f);
    // A key built directly from the file's bytes opens the text, which shows the file has no
    // header or encoding around the key.
    EXPECT_EQ(TSettingSecretKey(raw).Open(sealed), "secret");

    EXPECT_FALSE(key->Open("enc1:not base64!").has_value());
    // Changing the last four characters keeps the length and the prefix, yet Open gives no value
    // instead of a garbled secret.
    EXPECT_FALSE(key->Open(sealed.substr(0, sealed.size() - 4) + "AAAA").has_value());
    // Text without the prefix comes back as it is; loading secrets stored before encryption rests
    // on this.
    EXPECT_EQ(key->Open("clear text"), "clear text");
}

// Five bytes cannot be a 32-byte key. FromFile must throw rather than pad them or carry on with
// another key, under which existing secrets would not open.
TEST(SettingSecrets, NotAKeyFileIsRefused) {
    TempDir dir;
    const auto path = dir.path() / "short.key";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("short", f);
    std::fclose(f);
    EXPECT_THROW(TSettingSecretKey::FromFile(path), SettingSecretError);
}

}  // namespace
