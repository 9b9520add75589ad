/*
 * Checks the startup warnings about built-in secrets against an INI file in a temporary folder,
 * first with nothing written to it and then as its defaults are replaced one at a time.
 */
#include "shell/server_start.h"

#include <gtest/gtest.h>

#include "database/connection_settings.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "shell/user_security.h"
#include "support/test_db.h"

namespace {

// The closing bracket before the key and the space after it make the match cover the whole key, so
// a longer key that merely starts or ends with this one does not count.
bool mentions(const std::vector<std::string>& lines, std::string_view key) {
    for (const std::string& line : lines)
        if (line.find("] " + std::string(key) + " ") != std::string::npos) return true;
    return false;
}

TEST(UnchangedDefaultWarnings, NameEachBuiltInSecretStillAtItsFirstValue) {
    testsupport::TempDir dir;
    const std::string file = dir.str() + "/VireltanWeb.ini";
    const std::string_view keys[] = {kMaintenanceCodeKey, kDefaultAdminPasswordKey, kDefaultConnectionPasswordKey,
                                     kBuiltInAdminPasswordKey};

    // A fresh installation: every one of them.
    std::vector<std::string> lines = UnchangedDefaultWarnings(file);
    // Nothing has written the INI yet, so a missing entry has to count as unchanged.
    EXPECT_EQ(lines.size(), 4u);
    for (std::string_view key : keys) EXPECT_TRUE(mentions(lines, key)) << key;
    for (const std::string& line : lines)
        for (std::string_view value : {"QAX-71K*29M", "947", "qorby"})
            EXPECT_EQ(line.find(value), std::string::npos) << "no value is written out: " << line;

    // Changed one by one, each drops out.
    IniFile ini(file);
    // Earlier changes stay in the file, so the expected count falls 3, 2, 1, 0; at i = 1 two keys
    // are changed and 4 - 1 - 1 = 2 lines remain.
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        ini.WriteString("Defaults", keys[i], EncodeLetterPairs("changed-" + std::to_string(i)));
        lines = UnchangedDefaultWarnings(file);
        EXPECT_EQ(lines.size(), std::size(keys) - i - 1) << keys[i];
        EXPECT_FALSE(mentions(lines, keys[i]));
    }
}

}  // namespace
