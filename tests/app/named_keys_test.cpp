// Every key a caption or a hint names ("Save [F12]", "Refresh [CTR+F5]", "[PgUp]  السجل الأول") acts
// in its window: a button, tool button or menu item of that window has it as its shortcut. Read from
// every form of the form catalogue and every window an item of the main menu opens.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "platform/web/catalogue.h"
#include "platform/web/control.h"
#include "shell/main_form.h"
#include "shell/main_menu.h"
#include "shell/master_fixture.h"

namespace {

// A key a text names, as written there, and as a shortcut spells it; nothing when no shortcut can
// name it (the browser never hands that key to the page).
struct NamedKey {
    std::string written;
    std::optional<std::string> key;
};

const std::string kModifier = R"((?:CTR|Ctrl|Control|Alt|Shift)\s*\+\s*)";
const std::string kKeyName =
    R"((?:F\d{1,2}|Del(?:ete)?|Ins(?:ert)?|Home|End|PgUp|PgDn|Page\s?Up|Page\s?Down|Backspace|Esc(?:ape)?|Enter|Tab|Space|[+-]))";

// "[F12]", "[Ctrl+D]", "[PgUp]", "[-]" (a key alone in brackets), and "CTR+F5", "Alt+X" anywhere.
std::vector<NamedKey> namedKeys(const std::string& text) {
    using std::regex;
    static const regex bracketed(R"(\[\s*([^\[\]]{1,24}?)\s*\])");
    static const regex aKey("(?:" + kModifier + ")*" + kKeyName + "|(?:" + kModifier + ")+[A-Za-z0-9]", regex::icase);
    static const regex modified(
        "(?:^|[^A-Za-z])((?:" + kModifier + ")+(?:" + kKeyName + "|[A-Za-z0-9]))(?![A-Za-z0-9])", regex::icase);
    static const regex ctr(R"(\bCTR\b)", regex::icase);
    static const regex enter("Enter", regex::icase);
    static const regex escape("Esc(ape)?", regex::icase);
    std::vector<NamedKey> out;
    std::set<std::string> seen;
    for (const regex* re : {&bracketed, &modified})
        for (std::sregex_iterator it(text.begin(), text.end(), *re), end; it != end; ++it) {
            const std::string written = (*it)[1].str();
            if (!std::regex_match(written, aKey)) continue;
            NamedKey k{written, std::nullopt};
            // Enter and Escape press a window's default and cancel buttons.
            if (std::regex_match(written, enter)) {
                k.key = "Enter";
            } else if (std::regex_match(written, escape)) {
                k.key = "Escape";
            } else {
                try {
                    // Captions write Ctrl as "CTR" too.
                    k.key = web::normalShortcut(std::regex_replace(written, ctr, "Ctrl"));
                } catch (const std::invalid_argument&) {
                }
            }
            if (seen.insert(k.key.value_or(written)).second) out.push_back(k);
        }
    return out;
}

TEST(NamedKeys, TextsNameTheirKeys) {
    const std::map<std::string, std::vector<std::string>> texts{
        {"Save [F12]", {"F12"}},
        {"Refresh [CTR+F5]", {"Ctrl+F5"}},
        {"تحديث   [CTR+F5]", {"Ctrl+F5"}},
        {" [F12]حفظ التعديلات", {"F12"}},
        {"[PgUp]  السجل الأول", {"PageUp"}},
        {"[-]  السجل السابق", {"-"}},
        {"[+]  السجل التالي", {"+"}},
        {"[Ctrl+D]", {"Ctrl+D"}},
        {"Delete [Ctrl+Del]", {"Ctrl+Delete"}},
        {"End program Alt+X", {"Alt+X"}},
        {"[Enter]  [ESC]", {"Enter", "Escape"}},
        {"[Ctrl+Enter]", {"[Ctrl+Enter]"}},
        {"Setup [list] - [A] 2+2 [db.\"Unit\"] Ctrl+Delta", {}},
    };
    for (const auto& [text, keys] : texts) {
        std::vector<std::string> found;
        for (const NamedKey& k : namedKeys(text)) found.push_back(k.key.value_or("[" + k.written + "]"));
        EXPECT_EQ(found, keys) << text;
    }
}

// The texts of a window that may name a key, and the keys its buttons and items act on.
void readWindow(const web::Json& control, std::vector<std::pair<std::string, std::string>>& texts,
                std::set<std::string>& shortcuts) {
    const web::Json& props = control.value("props", web::Json::object());
    const std::string name = control.value("name", std::string());
    for (const char* p : {"caption", "hint", "label", "placeholder", "title"})
        if (props.contains(p) && props[p].is_string()) texts.emplace_back(name + "." + p, props[p].get<std::string>());
    if (props.contains("shortcut") && props["shortcut"].is_string())
        shortcuts.insert(props["shortcut"].get<std::string>());
    if (props.value("default", false)) shortcuts.insert("Enter");
    if (props.value("cancel", false)) shortcuts.insert("Escape");
    if (control.contains("children"))
        for (const web::Json& child : control["children"]) readWindow(child, texts, shortcuts);
}

class NamedKeysTest : public mastertest::MasterFormTest {
protected:
    // Answers what the last step left open (a question, a refusal), so that the next one starts clean.
    void answerAll() {
        for (int n = 0; n < 10 && !ts().openDialog().is_null(); ++n) ts().answer(web::mrCancel);
    }
    // Reads every window shown since the last call.
    void readNewWindows(const std::string& how) {
        answerAll();
        for (auto& f : ts().session().forms()) {
            if (!f->showing() || !read_.insert(f->id()).second) continue;
            ++windows_;
            walked_.insert(f->className());
            std::vector<std::pair<std::string, std::string>> texts;
            std::set<std::string> shortcuts;
            readWindow(f->snapshot(), texts, shortcuts);
            for (const auto& [where, text] : texts)
                for (const NamedKey& k : namedKeys(text)) {
                    const std::string at = f->className() + " " + where + " \"" + text + "\" (" + how + ")";
                    if (!k.key)
                        neverSent_.insert(f->className() + " [" + k.written + "]");
                    else if (!shortcuts.contains(*k.key))
                        dead_.push_back(at + ": " + *k.key);
                }
        }
    }

    std::set<std::uint64_t> read_;
    std::set<std::string> walked_;
    std::set<std::string> neverSent_;
    std::vector<std::string> dead_;
    std::size_t windows_ = 0;
};

TEST_P(NamedKeysTest, EveryKeyACaptionOrHintNamesActsInItsWindow) {
    RegisterProgramParts();
    ts().run([] { MainForm().show(); });
    readNewWindows("the main page");
    for (const std::string& name : web::catalogueForms()) {
        ts().run([&] { web::openCatalogueForm(name); });
        readNewWindows("catalogue " + name);
    }
    // Not windows: the board's own keys, the lock, a new session, the end, the upgrade, the catalogue.
    const std::set<std::string> skipped{"btnFind",     "btnLock",  "btnUnlock",     "mChangeCurrentUser",
                                        "mEndProgram", "Upgrade1", "mFormCatalogue"};
    for (const TMainMenuItem& item : MainMenuItems()) {
        if (!*item.Action || skipped.contains(item.Name)) continue;
        ts().run([&] {
            if (web::Control* c = MainForm().find(item.Name)) MainMenuClick(MainForm(), *c);
        });
        readNewWindows(std::string("menu ") + item.Name);
    }

    EXPECT_GT(windows_, 100u);
    for (const char* form : {"TGrVouchersList", "TCustomerListCRI", "TRentGroupEdit", "TGroupsUsersSec"})
        EXPECT_TRUE(walked_.contains(form)) << form << " was not reached";
    std::string dead;
    for (const std::string& d : dead_) dead += "\n  " + d;
    EXPECT_TRUE(dead_.empty()) << "keys named but not acting:" << dead;
    // Keys the browser never hands to the page cannot be set; each such text is known here.
    const std::set<std::string> knownNeverSent{};
    EXPECT_EQ(neverSent_, knownNeverSent);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, NamedKeysTest, ::testing::Values(std::string("sqlite")),
                         [](const auto& info) { return info.param; });

}  // namespace
