// Every form that a user reaches by his right on a screen of the rights grid is bound to that screen, so
// that each of its events is checked against the right as it stands now; a form reached without a right
// (a picker, a question, a form opened under the right of the form that opened it) is bound to none, so
// that no clerk is shut out of what his opener let him do. Walked over every item of the main menu and
// every form of the form catalogue: once with every right, once with none, and, for each bound form, with
// only the right it is bound to taken away, which must keep its road from opening it.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "foundation/screen_registry.h"
#include "platform/web/catalogue.h"
#include "shell/main_form.h"
#include "shell/main_menu.h"
#include "shell/master_fixture.h"

namespace {

// A road to forms: a menu item (its control's name) or a catalogue entry (the class it opens).
struct Road {
    std::string name;
    bool menu = false;
};

// A form a road showed, with the screen and the right it is bound to (empty when none).
struct Shown {
    std::string key;
    std::string open;
};
using ShownForms = std::map<std::string, Shown>;

class ScreenRightsTest : public mastertest::MasterFormTest {
protected:
    ScreenRightsTest() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 2, 'Admin')");
    }

    static std::vector<Road> roads() {
        std::vector<Road> out;
        // Not roads to windows: the board's own keys, the lock, a new session, the end, the upgrade, the
        // catalogue.
        const std::set<std::string> skipped{"btnFind",     "btnLock",  "btnUnlock",     "mChangeCurrentUser",
                                            "mEndProgram", "Upgrade1", "mFormCatalogue"};
        for (const TMainMenuItem& item : MainMenuItems())
            if (*item.Action && !skipped.contains(item.Name)) out.push_back({item.Name, true});
        for (const std::string& name : web::catalogueForms()) out.push_back({name, false});
        return out;
    }

    // The forms the road shows under these rights; every window is closed again, unasked, after it.
    ShownForms take(const Road& road, std::vector<TzSecUsersFormPreviliges> rights) {
        permissions(std::move(rights));
        ts().run([&] {
            if (!road.menu) {
                web::openCatalogueForm(road.name);
            } else if (web::Control* c = MainForm().find(road.name)) {
                MainMenuClick(MainForm(), *c);
            }
        });
        for (int n = 0; n < 10 && !ts().openDialog().is_null(); ++n) ts().answer(web::mrCancel);
        ShownForms shown;
        ts().run([&] {
            for (auto& f : ts().session().forms()) {
                if (!f->showing() || f->fullPage()) continue;
                const web::Form::ScreenRights* screen = f->screen();
                shown[f->className()] = screen ? Shown{screen->key, screen->open} : Shown{};
                f->close();
            }
        });
        for (int n = 0; n < 10 && !ts().openDialog().is_null(); ++n) ts().answer(web::mrCancel);
        return shown;
    }

    // Every screen of the grid with every right refused, or one screen with one right refused.
    static std::vector<TzSecUsersFormPreviliges> refused(const std::string& onlyKey = {},
                                                         const std::string& onlyRight = {}) {
        std::vector<TzSecUsersFormPreviliges> list;
        for (const TScreen_List& s : ScreenRegistry()) {
            if (!onlyKey.empty() && s.Key != onlyKey) continue;
            TzSecUsersFormPreviliges e;
            e.ScreenKey = s.Key;
            if (!onlyKey.empty()) {
                e.CanOperate = onlyRight != kActionOpen;
                e.CanAdd = onlyRight != kActionAdd;
                e.CanEdit = onlyRight != kActionEdit;
                e.CanDel = onlyRight != kActionDelete;
            }
            list.push_back(e);
            if (!onlyKey.empty()) break;
        }
        return list;
    }
};

TEST_P(ScreenRightsTest, EveryFormOpenedByAScreenRightIsBoundToThatScreenAndNoOtherIs) {
    RegisterProgramParts();
    ts().run([] { MainForm().show(); });
    std::size_t keyed = 0, free = 0;
    for (const Road& road : roads()) {
        SCOPED_TRACE((road.menu ? "menu " : "catalogue ") + road.name);
        const ShownForms withRights = take(road, {});
        const ShownForms without = take(road, refused());
        for (const auto& [cls, shown] : without) {
            ++free;
            EXPECT_TRUE(shown.key.empty()) << cls << " opens without a right but is bound to " << shown.key;
        }
        for (const auto& [cls, shown] : withRights) {
            if (without.contains(cls)) continue;
            ++keyed;
            if (shown.key.empty()) {
                ADD_FAILURE() << cls << " opens by a screen right but is bound to no screen";
                continue;
            }
            EXPECT_TRUE(IsScreenRegistered(shown.key)) << cls << " is bound to " << shown.key;
            EXPECT_FALSE(take(road, refused(shown.key, shown.open)).contains(cls))
                << cls << " opens without " << shown.open << " on " << shown.key << ", the right it is bound to";
        }
    }
    EXPECT_GT(keyed, 50u);
    EXPECT_GT(free, 10u);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ScreenRightsTest, ::testing::Values(std::string("sqlite")),
                         [](const auto& info) { return info.param; });

}  // namespace
