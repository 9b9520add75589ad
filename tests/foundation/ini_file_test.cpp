/*
 * Checks ini reading and writing against real files, then the paths that decide which ini file the
 * program uses. Each test that touches the disk works in a temporary folder of its own and checks
 * results through the reading calls or the raw bytes. The program ini test swaps the process-wide
 * paths and has to put them back, since tests in the same process share them.
 */
#include "foundation/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/paths.h"
#include "foundation_test_helpers.h"
#include "support/test_db.h"

namespace {

// Binary mode keeps line ends and the byte order mark as given. The unnamed stream closes at the
// end of the statement, so the file is complete before the caller reads it.
void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(IniFile, WindowsRulesForReading) {
    testsupport::TempDir dir;
    std::string path = dir.str() + "/Database.ini";
    spit(path,
         "\xEF\xBB\xBF; written by hand\r\n"
         "[Data Sources]\r\n"
         "Hotel=0\r\n"
         "[hotel]\r\n"
         "  Engine =  2 \r\n"
         "engine=1\r\n"
         "Description=Main = building\r\n"
         "[HOTEL]\r\n"
         "Extra=no\r\n");
    IniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"HOTEL", "ENGINE", "2"},                     // names without regard to case, blanks dropped
        {"Hotel", "Description", "Main = building"},  // only the first "=" divides
        {"hotel", "Extra", "(default)"},              // the first of two equal sections wins
        {"data sources", "hotel", "0"},
        {"Missing", "Engine", "(default)"},
    };
    for (auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.value) << c.section << c.key;
    // "Main = building" is no number, so the second read falls back to 9.
    EXPECT_EQ(ini.ReadInteger("Hotel", "Engine", 9), 2);
    EXPECT_EQ(ini.ReadInteger("Hotel", "Description", 9), 9);
    // Lists keep the spelling and order of the file, and repeats drop out: neither [HOTEL] nor the
    // second "engine" appears.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Data Sources", "hotel"}));
    EXPECT_EQ(ini.ReadSection("HOTEL"), (std::vector<std::string>{"Engine", "Description"}));
    EXPECT_TRUE(ini.ValueExists("hotel", "description"));
    EXPECT_FALSE(ini.ValueExists("hotel", "Nothing"));

    IniFile missing(dir.str() + "/none.ini");
    EXPECT_EQ(missing.ReadString("Port", "HTTP", "8085"), "8085");
    // Reading a default must not create the file.
    EXPECT_FALSE(std::filesystem::exists(missing.FileName()));
}

TEST(IniFile, WritesKeepTheRestOfTheFile) {
    testsupport::TempDir dir;
    std::string path = dir.str() + "/prog.ini";
    spit(path, "; comment\n[Lang]\nrtl=0\n\n[Other]\nA=1\n");
    IniFile ini(path);
    ini.WriteString("LANG", "RTL", "1");      // changes the key in place, keeping its spelling
    ini.WriteString("Lang", "Added", "x");    // new key at the end of its section
    ini.WriteString("Port", "HTTP", "8085");  // new section at the end
    // The added key goes before the blank line that ends [Lang], and the new section gets a blank
    // line ahead of it.
    EXPECT_EQ(foundationtest::slurp(path), "; comment\n[Lang]\nrtl=1\nAdded=x\n\n[Other]\nA=1\n\n[Port]\nHTTP=8085\n");
    // The mask leaves the nine permission bits, which must be exactly 0600 after a write, whatever
    // mode the file was first created with.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A missing key is written back with its default; a present one is left alone.
    EXPECT_EQ(ini.ReadStringOrWrite("path", "current", "files"), "files");
    EXPECT_EQ(ini.ReadString("PATH", "Current", ""), "files");
    ini.WriteString("path", "current", "data");
    EXPECT_EQ(ini.ReadStringOrWrite("path", "current", "files"), "data");

    ini.DeleteKey("lang", "added");
    ini.EraseSection("other");
    EXPECT_FALSE(ini.ValueExists("Lang", "Added"));
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_TRUE(ini.ReadBool("Lang", "RTL", false));

    // No part of an entry can smuggle in a key or a section of its own.
    EXPECT_THROW(ini.WriteString("AppDBType]\n[Connection", "Host", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Connection", "Host=evil", "x"), std::invalid_argument);
    // The leading blank must not hide the bracket from the check.
    EXPECT_THROW(ini.WriteString("Connection", " [Connection]Host", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Connection", ";Host", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Connection", "Host", "x\nPassword=y"), std::invalid_argument);
    // A rejected write leaves nothing behind, not even an empty section.
    EXPECT_FALSE(ini.SectionExists("Connection"));

    // Constructing on an unreachable path is allowed; the error comes with the first write.
    IniFile blocked(dir.str() + "/no/such/folder/x.ini");
    EXPECT_THROW(blocked.WriteString("A", "B", "C"), std::system_error);
}

TEST(IniFile, ConcurrentWritersLoseNoKey) {
    testsupport::TempDir dir;
    IniFile ini(dir.str() + "/shared.ini");
    // Eight threads write 25 keys each, 200 in all. t % 2 sends even threads to Session0 and odd
    // ones to Session1, so four threads compete within each section.
    constexpr int kThreads = 8, kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own object on the same path, so a lock held inside one object
            // would not be enough: reading, changing and rewriting the file must be serialised
            // across objects.
            IniFile own(ini.FileName());
            for (int k = 0; k < kKeys; ++k) {
                own.WriteString("Session" + std::to_string(t % 2), "K" + std::to_string(t) + "_" + std::to_string(k),
                                std::to_string(k));
                // The result is unused; the call mixes reads in among the writes.
                own.ReadString("Session0", "K0_0", "");
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(ini.ReadString("session" + std::to_string(t % 2),
                                     "k" + std::to_string(t) + "_" + std::to_string(k), "lost"),
                      std::to_string(k));
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(ProgramIni, ReadsAndWritesThroughTheProgramPath) {
    testsupport::TempDir dir;
    // Only EXPECT checks stand between here and the restore at the end, because a failed ASSERT
    // would return early and leave the session paths in place.
    ProgramPaths saved = GetProgramPaths();
    SetSessionPaths(dir.str());
    EXPECT_EQ(ProgramIniFile(), dir.str() + "/VireltanWeb.ini");

    // No file exists yet, so the integer default comes back, here as text.
    EXPECT_EQ(ReadIniValue("Port", "HTTP", 8085).toString(), "8085");
    WriteIniValue("AppDBType" + std::string("Hotel1"), "IsAccess", true);
    WriteIniValue("AppDBTypeHotel1", "DBType", 2);
    EXPECT_EQ(ReadIniValue("appdbtypehotel1", "isaccess", false).toString(), "True");
    EXPECT_EQ(ReadIniValue("AppDBTypeHotel1", "DBType", "1").toInt(), 2);
    SetProgramPaths(saved);
}

TEST(ProgramPaths, FromExecutableAndForSessions) {
    // The folder keeps its trailing slash and the extension is cut off before a new one is added;
    // a program without an extension simply gains ".ini".
    ProgramPaths p = PathsFromExecutable("/opt/vw/bin/VireltanWeb.exe");
    EXPECT_EQ(p.AppFolder, "/opt/vw/bin/");
    EXPECT_EQ(p.ReportsFolder, "/opt/vw/bin/Reports/");
    EXPECT_EQ(p.ProgramIniFile, "/opt/vw/bin/VireltanWeb.ini");
    EXPECT_EQ(p.ProgramBaseName, "VireltanWeb");
    EXPECT_EQ(p.TraceLogFile, "/opt/vw/bin/VireltanWeb.LOG");
    EXPECT_EQ(PathsFromExecutable("/srv/app/server").ProgramIniFile, "/srv/app/server.ini");

    // Session paths differ from those of an executable: reports lie under files/, and
    // ProgramBaseName holds the full path rather than the bare name.
    ProgramPaths s = SessionPaths("/srv/app");
    EXPECT_EQ(s.AppFolder, "/srv/app/");
    EXPECT_EQ(s.ReportsFolder, "/srv/app/files/Reports/");
    EXPECT_EQ(s.ProgramIniFile, "/srv/app/VireltanWeb.ini");
    EXPECT_EQ(s.ProgramBaseName, "/srv/app/VireltanWeb");
    EXPECT_EQ(s.TraceLogFile, "/srv/app/VireltanWeb.LOG");

    // At start the globals come from this very program.
    EXPECT_EQ(PathsFromExecutable(ExecutablePath()).TraceLogFile, T60LogFile());
    EXPECT_EQ(std::string(kKeyboardLayoutArabic), "00000401");
}
