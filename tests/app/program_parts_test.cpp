#include "app/program_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/master_layout.h"
#include "shell/main_menu.h"

namespace {

// The program as it starts: every item of the main menu and its tool bar, and every entry of the
// unit menu, does its work. None reaches the box that says its part of the program is missing.
TEST(ProgramParts, EveryMenuItemAndUnitMenuEntryReachesItsPart) {
    RegisterProgramParts();
    std::vector<std::string> missing;
    std::size_t walked = 0;
    for (const TMainMenuItem& it : MainMenuItems()) {
        ++walked;
        if (!MenuItemAvailable(it.Name)) missing.push_back(it.Name);
    }
    for (const std::string& item : UnitMenuItems()) {
        ++walked;
        if (!UnitMenuItemAvailable(item)) missing.push_back(item);
    }
    EXPECT_GT(walked, 80u);
    std::string names;
    for (const std::string& n : missing) names += " " + n;
    EXPECT_TRUE(missing.empty()) << "without their part:" << names;
}

}  // namespace
