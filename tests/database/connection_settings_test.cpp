/*
 * Saves data sources through one settings object and reads them back through another, then checks
 * how values in the program's own ini take over or supply defaults. Every object from fresh() is
 * bound to the same two paths in the test's temporary folder, so what a second object holds after
 * reading must have come from disk. IniFile looks at the stored text beside the settings class,
 * which shows the encoded form that the class itself hides.
 */
#include "database/connection_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>

#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "support/test_db.h"

namespace {

class ConnectionSettingsTest : public ::testing::Test {
protected:
    std::string files() const { return dir.str() + "/files/"; }
    std::string programIni() const { return dir.str() + "/VireltanWeb.ini"; }
    // InitConn runs before a test fills or reads anything, so each object starts from the same
    // initial state and carries nothing over from the one that saved.
    TMMConnectionSettings fresh() const {
        TMMConnectionSettings s(files(), programIni());
        s.InitConn();
        return s;
    }
    testsupport::TempDir dir;
};

// Empty text counts as a failure, so a missing key cannot pass as encoded. The cast matters
// because isalpha is undefined for negative char values.
bool onlyLetters(const std::string& text) {
    for (char c : text)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return !text.empty();
}

}  // namespace

TEST_F(ConnectionSettingsTest, ServerDataSourceRoundTripKeepsCredentialsEncodedAndPrivate) {
    TMMConnectionSettings s = fresh();
    s.DatabaseName = "Hotel2";
    s.Description = "Main building";
    s.EngineType = etSQLServer;
    s.ConnectionType = dbctServer;
    s.ServerName = "db.local:5433";
    s.SQLUsr = "front";
    s.SQlpasswrd = "p=ss;word";
    ASSERT_TRUE(s.SaveDBSettings());

    IniFile ini(s.DatabaseIniFile());
    EXPECT_EQ(ini.ReadString("Data Sources", "Hotel2", ""), "0");
    // Each character is stored as two letters: the nine of "p=ss;word" become 18, and its '=' and
    // ';' do not reach the ini as they are.
    for (auto [key, clear] : {std::pair<const char*, std::string>{"ServerName", s.ServerName},
                              {"SQLUsr", s.SQLUsr},
                              {"password", s.SQlpasswrd}}) {
        std::string stored = ini.ReadString("Hotel2", key, "");
        EXPECT_EQ(stored.size(), 2 * clear.size()) << key;
        EXPECT_TRUE(onlyLetters(stored)) << key;
    }
    EXPECT_FALSE(ini.ValueExists("Hotel2", "DataPath"));
    struct stat st {};
    ASSERT_EQ(stat(s.DatabaseIniFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);

    TMMConnectionSettings back = fresh();
    ASSERT_TRUE(back.ReadDBSettings("HOTEL2"));  // section names without regard to case
    // The name keeps the spelling that was asked for, not the "Hotel2" of the section.
    EXPECT_EQ(back.DatabaseName, "HOTEL2");
    EXPECT_EQ(back.Description, "Main building");
    EXPECT_EQ(back.EngineType, etSQLServer);
    EXPECT_EQ(back.ConnectionType, dbctServer);
    EXPECT_FALSE(back.Persist_Security_Info);
    EXPECT_EQ(back.ServerName, s.ServerName);
    EXPECT_EQ(back.SQLUsr, s.SQLUsr);
    EXPECT_EQ(back.SQlpasswrd, s.SQlpasswrd);
}

TEST_F(ConnectionSettingsTest, FileDataSourceAndMissingOnes) {
    TMMConnectionSettings s = fresh();
    s.DatabaseName = "Demo";
    s.EngineType = etAccess;
    s.DataPath = "files/Data/";
    ASSERT_TRUE(s.SaveDBSettings());
    EXPECT_FALSE(IniFile(s.DatabaseIniFile()).ValueExists("Demo", "ServerName"));

    TMMConnectionSettings back = fresh();
    ASSERT_TRUE(back.ReadDBSettings("Demo"));
    EXPECT_EQ(back.EngineType, etAccess);
    EXPECT_EQ(back.DataPath, "files/Data/");

    // A section without "Engine" is a file data source.
    IniFile(s.DatabaseIniFile()).WriteString("Old", "DataPath", "/srv/data/");
    TMMConnectionSettings old = fresh();
    ASSERT_TRUE(old.ReadDBSettings("Old"));
    EXPECT_EQ(old.EngineType, etAccess);

    TMMConnectionSettings missing = fresh();
    EXPECT_FALSE(missing.ReadDBSettings("Nowhere"));
    EXPECT_TRUE(missing.DatabaseName.empty());
}

TEST_F(ConnectionSettingsTest, ProgramIniHostOverridesEveryName) {
    IniFile program(programIni());
    program.WriteString("Connection", "Host", "10.0.0.5");
    program.WriteString("Connection", "Data source", "Chain");

    TMMConnectionSettings s = fresh();
    // With a Host in "Connection" the typed name no longer selects anything; the empty name
    // further down reads the same source.
    ASSERT_TRUE(s.ReadDBSettings("AnythingTyped"));
    EXPECT_EQ(s.DatabaseName, "Chain");
    EXPECT_EQ(s.EngineType, etSQLServer);
    EXPECT_EQ(s.ServerName, "10.0.0.5");
    EXPECT_EQ(s.SQLUsr, "sa");  // "User name" missing
    // "Password" missing: the default of section "Defaults", written back there encoded.
    EXPECT_EQ(s.SQlpasswrd, "sa");
    EXPECT_EQ(program.ReadString("Defaults", "ConnectionPassword", ""), EncodeLetterPairs("sa"));

    // "Connection" still has no password, so the changed default must show up, while the user name
    // is now read and decoded.
    program.WriteString("Defaults", "ConnectionPassword", EncodeLetterPairs("changed"));
    program.WriteString("Connection", "User name", EncodeLetterPairs("front"));
    TMMConnectionSettings again = fresh();
    ASSERT_TRUE(again.ReadDBSettings(""));
    EXPECT_EQ(again.SQLUsr, "front");
    EXPECT_EQ(again.SQlpasswrd, "changed");
}

TEST_F(ConnectionSettingsTest, DefaultAdminPasswordIsKeptInTheProgramIni) {
    // The first call finds no entry and writes the encoded default; the last call must prefer the
    // stored value.
    EXPECT_EQ(DefaultAdminPassword(programIni()), "947");
    IniFile program(programIni());
    EXPECT_EQ(program.ReadString("Defaults", "AdminUserPassword", ""), EncodeLetterPairs("947"));
    program.WriteString("Defaults", "AdminUserPassword", EncodeLetterPairs("s3cret"));
    EXPECT_EQ(DefaultAdminPassword(programIni()), "s3cret");
}
