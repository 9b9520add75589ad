// A form bound to a screen acts only under the right its user has now: the dispatch asks the session's
// module before each of its events, after each answer its handler waits for, before the callbacks of what
// it opened and before its activation; a form whose right is gone closes and says why.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/web/testing.h"
#include "platform/web/web.h"

namespace {

using web::Access;

// The rights of the screen "List" as the test sets them, by action (Allowed when missing); every
// question asked is written down.
struct RightsModule : web::SessionModule {
    std::map<std::string, web::ScreenAccess> answers;
    std::vector<std::string> asked;
    web::ScreenAccess screenAccess(std::string_view key, std::string_view action) override {
        asked.push_back(std::string(key) + "/" + std::string(action));
        auto it = answers.find(std::string(action));
        return it == answers.end() ? web::ScreenAccess{} : it->second;
    }
};

// A list with a typed box, bound to "List" unless told otherwise; kept after it closes, for the test to read.
struct TList : web::Form {
    web::Edit& xName = add<web::Edit>("xName");
    web::Button& btnFind = add<web::Button>("btnFind");
    web::Button& btnSave = add<web::Button>("btnSave");
    std::vector<std::string> ran;
    bool adding = false;
    explicit TList(bool bound) {
        setCaption("  Stay invoices");
        setFreeOnClose(false);
        btnSave.onClick = [this] { ran.push_back("save"); };
        trackChanges([this] { ran.push_back("saved " + xName.text()); });
        onActivate = [this] { ran.push_back("activated"); };
        if (bound) bindScreen(ScreenRights{"List", "Open", {&btnSave}, [this] { return adding; }});
    }
};

class ScreenRights : public ::testing::Test {
protected:
    ScreenRights()
        : ts([this](web::WebSession&) {
              auto m = std::make_unique<RightsModule>();
              module = m.get();
              return m;
          }) {
        open();
    }
    // A new list on top; its Find runs `find` (by default it only says it ran).
    TList& open(bool bound = true) {
        ts.run([&] {
            list = &web::create<TList>(bound);
            list->btnFind.onClick = [l = list, this] {
                if (find)
                    find(*l);
                else
                    l->ran.push_back("find");
            };
            list->show();
        });
        return *list;
    }
    void refuse(const std::string& action) { module->answers[action] = {Access::Refused, "No right to " + action}; }
    std::string lastMessage() {
        const auto all = ts.messages();
        return all.empty() ? std::string() : all.back();
    }

    RightsModule* module = nullptr;
    TList* list = nullptr;
    std::function<void(TList&)> find;
    web::TestSession ts;
};

constexpr const char* kClosed = "You no longer have permission to open \"Stay invoices\", so its window was closed.";

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += i + ";";
    return out;
}

// The right is read before each event; while it holds the handler runs, once it is gone the next event
// closes the form instead, saying whether typed changes were lost. A form bound to nothing is not asked.
TEST_F(ScreenRights, AFormWhoseRightIsGoneClosesAtItsNextEventAndSaysWhy) {
    ts.click(list->btnFind);
    EXPECT_EQ(joined(list->ran), "find;");
    EXPECT_EQ(joined(module->asked), "List/Open;");

    const struct {
        bool typed;
        bool arabic;
        std::string text;
    } cases[] = {
        {false, false, kClosed},
        {true, false, std::string(kClosed) + " The changes made in it were not saved."},
        {false, true, "لم تعد لديك صلاحية فتح «Stay invoices»، فأُغلقت نافذتها."},
        {true, true, "لم تعد لديك صلاحية فتح «Stay invoices»، فأُغلقت نافذتها. لم تُحفظ التغييرات التي أُدخلت فيها."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        module->answers.clear();
        ts.run([&] { ts.session().setArabic(c.arabic); });
        TList& l = open();
        if (c.typed) ts.type(l.xName, "Palm");
        refuse("Open");
        ts.click(l.btnFind);
        EXPECT_TRUE(l.ran.empty()) << joined(l.ran);
        EXPECT_FALSE(l.showing());
        EXPECT_EQ(lastMessage(), c.text);
    }
    ts.run([&] { ts.session().setArabic(false); });

    TList& unbound = open(false);
    module->asked.clear();
    ts.click(unbound.btnFind);
    EXPECT_EQ(joined(unbound.ran), "find;");
    EXPECT_TRUE(module->asked.empty());
}

// A window opened from a bound one without a screen of its own (a picker) acts under its opener's right:
// once that is gone it closes at its next event, and it closes with its opener.
TEST_F(ScreenRights, AWindowOpenedFromABoundOneRunsUnderItsRightAndClosesWithIt) {
    TList* picker = nullptr;
    find = [&](TList&) {
        picker = &web::create<TList>(false);
        picker->btnFind.onClick = [p = &picker] { (*p)->ran.push_back("search"); };
        picker->showModal([](int) {});
    };
    ts.click(list->btnFind);
    ASSERT_NE(picker, nullptr);
    ts.click(picker->btnFind);
    EXPECT_EQ(joined(picker->ran), "search;");
    refuse("Open");
    ts.click(picker->btnFind);
    EXPECT_EQ(joined(picker->ran), "search;") << "no search without the opener's right";
    EXPECT_FALSE(picker->showing());
    EXPECT_FALSE(list->showing()) << "its opener too, as the picker's answer reaches it";
    EXPECT_EQ(lastMessage().rfind("You no longer have permission to open", 0), 0u) << lastMessage();

    // Closed as its work ends (a save that leaves its receipt open), the opener leaves it on screen.
    module->answers.clear();
    open();
    ts.click(list->btnFind);
    ASSERT_TRUE(picker->showing());
    ts.run([&] { list->close(web::mrOk); });
    EXPECT_TRUE(picker->showing()) << "a receipt outlives the voucher that printed it";
}

// A save control needs Add while the form adds, else Edit, besides the right to stay open; a refused save
// is shown and the form keeps what was typed. The Yes of "Save changes?" is a save too.
TEST_F(ScreenRights, ASaveNeedsItsAddOrEditRight) {
    for (bool adding : {false, true}) {
        SCOPED_TRACE(adding);
        list->adding = adding;
        list->ran.clear();
        module->answers.clear();
        module->asked.clear();
        refuse(adding ? "Add" : "Edit");
        ts.type(list->xName, "Palm");
        ts.click(list->btnSave);
        EXPECT_EQ(joined(module->asked), adding ? "List/Open;List/Add;" : "List/Open;List/Edit;");
        EXPECT_EQ(lastMessage(), adding ? "No right to Add" : "No right to Edit");
        ts.click(list->btnFind);
        EXPECT_EQ(joined(list->ran), "find;") << "other actions go on";

        ts.closeForm(*list);
        ASSERT_EQ(ts.openDialog().value("text", ""), "Save changes?");
        ts.answer(web::mrYes);
        EXPECT_EQ(joined(list->ran), "find;") << "nothing saved";
        EXPECT_TRUE(list->showing());
        EXPECT_EQ(list->xName.text(), "Palm");
    }
    module->answers.clear();
    ts.click(list->btnSave);
    EXPECT_EQ(list->ran.back(), "save");
}

// What a handler goes on with after the user answered (its question, a box's callback, a modal form's
// callback, the window's activation when the one over it closes) runs only under the right it has then.
TEST_F(ScreenRights, AnswersGoOnOnlyUnderTheRightOfNow) {
    web::Form* over = nullptr;
    std::string road;
    find = [&](TList& l) {
        if (road == "ask") {
            web::ask("Sure?");
            l.ran.push_back("after ask");
        } else if (road == "box") {
            web::confirm("Sure?", [&l](int) { l.ran.push_back("box callback"); });
        } else {
            over = &web::create<web::Form>();
            if (road == "modal")
                over->showModal([&l](int) { l.ran.push_back("modal callback"); });
            else
                over->show();
        }
    };
    for (const char* r : {"ask", "box", "modal", "window"}) {
        SCOPED_TRACE(r);
        road = r;
        over = nullptr;
        module->answers.clear();
        TList& l = open();
        ts.click(l.btnFind);
        refuse("Open");
        if (over)
            ts.closeForm(*over);
        else
            ts.answer(web::mrYes);
        EXPECT_TRUE(l.ran.empty()) << joined(l.ran);
        EXPECT_FALSE(l.showing());
        EXPECT_EQ(lastMessage(), kClosed);
    }
}

// A read that failed (the database connection was lost) is shown as it failed and nothing runs; the form
// stays. An account that ended was told by the module: nothing more is shown.
TEST_F(ScreenRights, AFailedReadIsNoRefusal) {
    module->answers["Open"] = {Access::Failed, "The connection to the database server was lost."};
    ts.click(list->btnFind);
    EXPECT_EQ(lastMessage(), "The connection to the database server was lost.");
    module->answers["Open"] = {Access::Ended, {}};
    const auto shown = ts.messages().size();
    ts.click(list->btnFind);
    EXPECT_EQ(ts.messages().size(), shown);
    EXPECT_TRUE(list->ran.empty()) << joined(list->ran);
    EXPECT_TRUE(list->showing());
}

}  // namespace
