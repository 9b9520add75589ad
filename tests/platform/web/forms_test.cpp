#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/web/testing.h"
#include "platform/web/web.h"

namespace {

using web::Json;

class TLoginBox : public web::Form {
public:
    web::Edit& xHotelNo = add<web::Edit>("xHotelNo").setKeyFilter(web::KeyFilter::Digits);
    web::Button& btnOk = add<web::Button>("btnOk", "Ok").setDefault(true).setModalResult(web::mrOk);
    web::Button& btnCancel = add<web::Button>("btnCancel", "Cancel").setCancel(true).setModalResult(web::mrCancel);
};

class TPage : public web::Form {
public:
    web::Edit& xName = add<web::Edit>("xName");
    web::Label& lblOut = add<web::Label>("lblOut");
    web::Label& lblOther = add<web::Label>("lblOther", "unchanged");
    web::Button& btnGo = add<web::Button>("btnGo", "Go");
    web::Panel& board = add<web::Panel>("board");
    std::string log;

    TPage() {
        setFullPage(true);
        btnGo.onClick = [this] { lblOut.setCaption("Hello " + xName.text()); };
    }
};

struct Module : web::SessionModule {
    TPage* page = nullptr;
};

web::ModuleFactory pageModule() {
    return [](web::WebSession&) {
        auto m = std::make_unique<Module>();
        m->page = &web::create<TPage>();
        m->page->show();
        return m;
    };
}

// Operations of one kind from an answer.
std::vector<Json> opsOf(const Json& answer, const std::string& kind) {
    std::vector<Json> out;
    for (auto& op : answer["ops"])
        if (op["op"] == kind) out.push_back(op);
    return out;
}

TEST(WebForms, MainFormIsSentWhenThePageStarts) {
    web::TestSession ts(pageModule());
    auto forms = std::vector<Json>();
    for (auto& op : ts.sent())
        if (op["op"] == "form") forms.push_back(op);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]["cls"], "TPage");
    EXPECT_EQ(forms[0]["form"]["props"]["page"], true);
    auto& kids = forms[0]["form"]["children"];
    ASSERT_EQ(kids.size(), 5u);
    EXPECT_EQ(kids[0]["name"], "xName");
    EXPECT_EQ(kids[2]["props"]["caption"], "unchanged");
    // Only handled events are reported by the browser.
    EXPECT_EQ(kids[3]["props"]["on"], Json::array({"click"}));
    EXPECT_FALSE(kids[0]["props"].contains("on"));
}

TEST(WebForms, TypedValueReachesTheHandlerAndOnlyChangesAreSent) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    Json answer = ts.type(page.xName, "Sara").click(page.btnGo);
    EXPECT_EQ(page.lblOut.caption(), "Hello Sara");
    auto updates = opsOf(answer, "update");
    ASSERT_EQ(updates.size(), 1u);
    // The typed value is not echoed back, the untouched label is not sent.
    ASSERT_EQ(updates[0]["controls"].size(), 1u);
    EXPECT_EQ(updates[0]["controls"][0]["id"], page.lblOut.id());
    EXPECT_EQ(updates[0]["controls"][0]["props"], (Json{{"caption", "Hello Sara"}}));
    // The same value again changes nothing and sends nothing.
    EXPECT_TRUE(opsOf(ts.click(page.btnGo), "update").empty());
}

// What a password box holds never goes to the browser: not in its form sent whole (the page loaded or made
// again), not when the server changes it; only its emptying does.
TEST(WebForms, APasswordBoxsTextNeverGoesToTheBrowser) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    ts.run([&] { page.xName.setPassword(true).setText("set-by-server"); });
    ts.type(page.xName, "typed").click(page.btnGo);
    EXPECT_EQ(page.xName.text(), "typed");
    const Json whole = ts.session().start(std::chrono::seconds(10));
    ASSERT_EQ(opsOf(whole, "form").size(), 1u);
    ts.run([&] { page.xName.setText("changed-by-server"); });
    const Json emptied = ts.run([&] { page.xName.setText(""); });
    std::vector<Json> answers = ts.sent();
    answers.push_back(whole);
    for (const Json& a : answers)
        for (const char* secret : {"set-by-server", "\"typed\"", "changed-by-server"})
            EXPECT_EQ(a.dump().find(secret), std::string::npos) << a.dump();
    const auto updates = opsOf(emptied, "update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["controls"][0]["props"], (Json{{"text", ""}}));
}

TEST(WebForms, ValuesOfHiddenOrDisabledControlsAreNotTaken) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    ts.run([&] { page.xName.setText("kept").setEnabled(false); });
    ts.type(page.xName, "forged").click(page.btnGo);
    EXPECT_EQ(page.xName.text(), "kept");
}

TEST(WebForms, KeyFiltersAreCheckedAgainOnTheServer) {
    struct Case {
        web::KeyFilter filter;
        const char* typed;
        bool taken;
    };
    const Case cases[] = {
        {web::KeyFilter::Digits, "0123", true},     {web::KeyFilter::Digits, "12a", false},
        {web::KeyFilter::Number, "-12.50", true},   {web::KeyFilter::Number, "1e5", false},
        {web::KeyFilter::Date, "2024-02-29", true}, {web::KeyFilter::Date, "2023-02-29", false},
        {web::KeyFilter::Time, "23:59", true},      {web::KeyFilter::Time, "24:00", false},
    };
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    for (const auto& c : cases) {
        ts.run([&] { page.xName.setKeyFilter(c.filter).setText("before"); });
        Json answer = ts.type(page.xName, c.typed).click(page.btnGo);
        EXPECT_EQ(page.xName.text(), c.taken ? c.typed : "before") << c.typed;
        if (!c.taken) {
            // The browser is told to show the server's value again.
            bool resent = false;
            for (auto& u : opsOf(answer, "update"))
                for (auto& ctl : u["controls"])
                    if (ctl["id"] == page.xName.id() && ctl["props"]["text"] == "before") resent = true;
            EXPECT_TRUE(resent) << c.typed;
        }
    }
}

// A phone box names its characters instead of a filter; digits typed on an Arabic keyboard are
// still digits there, while a box that takes any text keeps them as typed.
TEST(WebForms, ArabicIndicDigitsAreDigitsInEveryBoxThatTakesDigits) {
    const std::string phone = "0123456789+-() ";
    struct Case {
        web::KeyFilter filter;
        std::string chars;
        const char* typed;
        const char* stored;
    } cases[] = {
        {web::KeyFilter::None, phone, "٠٥٥ ١٢٣-٤٥٦٧", "055 123-4567"},
        {web::KeyFilter::None, phone, "+۹۶۶۵۰", "+96650"},  // the Persian forms
        {web::KeyFilter::None, phone, "٠٥٥a", "before"},
        {web::KeyFilter::Digits, "", "١٠٢٣", "1023"},
        {web::KeyFilter::Number, "", "٣٥٠٫٥", "350.5"},
        {web::KeyFilter::None, "", "غرفة ١٠١", "غرفة ١٠١"},
    };
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    for (const auto& c : cases) {
        ts.run([&] { page.xName.setKeyFilter(c.filter).setKeyChars(c.chars).setText("before"); });
        ts.type(page.xName, c.typed).click(page.btnGo);
        EXPECT_EQ(page.xName.text(), c.stored) << c.typed;
    }
}

TEST(WebForms, ModalFormCallbackGetsTheFormAndResultAfterTheHandler) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    std::string seen;
    TLoginBox* box = nullptr;
    page.btnGo.onClick = [&] {
        box = &web::create<TLoginBox>();
        web::showModal(*box, [&](TLoginBox& f, int result) {
            seen += "callback " + std::to_string(result) + " hotel " + f.xHotelNo.text() + ";";
        });
    };
    box = nullptr;
    ts.click(page.btnGo);
    ASSERT_NE(box, nullptr);
    auto forms = opsOf(Json{{"ops", ts.sent()}}, "form");
    EXPECT_EQ(forms.back()["cls"], "TLoginBox");
    EXPECT_EQ(forms.back()["modal"], true);

    // The page under the modal form takes no events.
    page.lblOut.setCaption("");
    ts.type(page.xName, "x").click(page.btnGo);
    EXPECT_EQ(seen, "");

    box->btnOk.onClick = [&] { seen += "click;"; };
    Json answer = ts.type(box->xHotelNo, "7").click(box->btnOk);
    EXPECT_EQ(seen, "click;callback 1 hotel 7;");
    EXPECT_EQ(opsOf(answer, "close").size(), 1u);
    // A closed form is freed once the event is over.
    EXPECT_EQ(ts.session().find<TLoginBox>(), nullptr);
}

TEST(WebForms, ClosingTheWindowGivesCancel) {
    web::TestSession ts(pageModule());
    int result = -1;
    TLoginBox* box = nullptr;
    ts.run([&] {
        box = &web::create<TLoginBox>();
        box->showModal([&](int r) { result = r; });
    });
    ts.closeForm(*box);
    EXPECT_EQ(result, web::mrCancel);
}

TEST(WebForms, ExecWaitsForTheModalFormWhileItsButtonsRun) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    page.btnGo.onClick = [&] {
        auto& box = web::create<TLoginBox>();
        int r = box.exec();
        page.lblOut.setCaption("result " + std::to_string(r));
    };
    ts.click(page.btnGo);
    auto& box = ts.form<TLoginBox>();
    EXPECT_EQ(page.lblOut.caption(), "");
    ts.click(box.btnCancel);
    EXPECT_EQ(page.lblOut.caption(), "result 2");
}

TEST(WebForms, AskSuspendsTheHandlerUntilTheAnswer) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    page.btnGo.onClick = [&] {
        int a = web::ask("Delete the row?", web::Buttons::YesNoCancel);
        page.lblOut.setCaption("answer " + std::to_string(a));
    };
    ts.click(page.btnGo);
    Json q = ts.openDialog();
    ASSERT_TRUE(q.is_object());
    EXPECT_EQ(q["text"], "Delete the row?");
    EXPECT_EQ(q["buttons"].size(), 3u);
    EXPECT_EQ(page.lblOut.caption(), "");
    Json answer = ts.answer(web::mrNo);
    EXPECT_EQ(page.lblOut.caption(), "answer 7");
    EXPECT_EQ(opsOf(answer, "update").size(), 1u);
}

TEST(WebForms, AnUnansweredQuestionTimesOutWithCancel) {
    web::SessionOptions opt;
    opt.askTimeout = std::chrono::milliseconds(50);
    web::TestSession ts(pageModule(), opt);
    auto& page = ts.form<TPage>();
    page.btnGo.onClick = [&] { page.lblOut.setCaption("answer " + std::to_string(web::ask("Sure?"))); };
    ts.click(page.btnGo);
    // Nobody answers; the handler goes on by itself and the box is taken off the page. The label is
    // read on the session's thread, which writes it.
    std::string shown;
    for (int i = 0; i < 1500 && shown != "answer 2"; ++i) {
        ts.run([&] { shown = page.lblOut.caption(); });
        if (shown != "answer 2") std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(shown, "answer 2");
    // On a slow machine the click's own follow-up poll may already have carried the dismiss.
    auto dismissals = [](const std::vector<Json>& ops) {
        return std::count_if(ops.begin(), ops.end(), [](const Json& op) { return op.value("op", "") == "dismiss"; });
    };
    auto seen = dismissals(ts.sent());
    if (seen == 0) seen = static_cast<long>(opsOf(ts.session().poll(std::chrono::seconds(5)), "dismiss").size());
    EXPECT_EQ(seen, 1);
}

TEST(WebForms, MessageCallbacksRunWithTheButtonPressed) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    page.btnGo.onClick = [&] {
        web::confirm("Save?", [&](int r) { page.lblOut.setCaption(r == web::mrYes ? "saved" : "not saved"); });
        page.lblOther.setCaption("asked");  // the handler itself does not wait
    };
    ts.click(page.btnGo);
    EXPECT_EQ(page.lblOther.caption(), "asked");
    ts.answer(web::mrYes);
    EXPECT_EQ(page.lblOut.caption(), "saved");
}

TEST(WebForms, ErrorsEndTheHandlerAndTheSessionGoesOn) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    std::string thrown;
    page.btnGo.onClick = [&] {
        page.lblOther.setCaption("before");
        if (thrown == "user") throw web::UserError("Please Fill Database Name", "من فضلك ادخل اسم قاعدة البيانات");
        if (thrown == "abort") throw web::AbortEvent();
        if (thrown == "plain") throw std::runtime_error("disk full");
        page.lblOut.setCaption("done");
    };
    struct Case {
        const char* kind;
        bool arabic;
        const char* message;  // nullptr: no box
    };
    const Case cases[] = {
        {"user", false, "Please Fill Database Name"},
        {"user", true, "من فضلك ادخل اسم قاعدة البيانات"},
        {"abort", false, nullptr},
        {"plain", false, "Unexpected error: disk full"},
        {"plain", true, "خطأ غير متوقع: disk full"},
    };
    for (const auto& c : cases) {
        thrown = c.kind;
        ts.run([&] { ts.session().setArabic(c.arabic); });
        Json answer = ts.click(page.btnGo);
        auto boxes = opsOf(answer, "message");
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u) << c.kind;
            EXPECT_EQ(boxes[0]["text"], c.message);
            EXPECT_EQ(boxes[0]["type"], "error");
        } else {
            EXPECT_TRUE(boxes.empty()) << c.kind;
        }
        EXPECT_EQ(page.lblOut.caption(), "");  // the rest of the handler did not run
        // Changes made before the error still reach the page.
        EXPECT_EQ(page.lblOther.caption(), "before");
        ts.run([&] { page.lblOther.setCaption(""); });
    }
    thrown.clear();
    ts.click(page.btnGo);
    EXPECT_EQ(page.lblOut.caption(), "done");
}

TEST(WebForms, ControlsAddedAndRemovedAtRunTimeAreSentAsSuch) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    std::vector<web::Label*> tiles;
    Json answer = ts.run([&] {
        for (int i = 0; i < 3; ++i) {
            auto& t = page.board.add<web::Label>("tile" + std::to_string(i), "10" + std::to_string(i));
            t.setBounds(i * 24, 0, 20, 20);
            tiles.push_back(&t);
        }
    });
    auto adds = opsOf(answer, "add");
    ASSERT_EQ(adds.size(), 3u);
    EXPECT_EQ(adds[1]["parent"], page.board.id());
    EXPECT_EQ(adds[1]["index"], 1);
    EXPECT_EQ(adds[1]["control"]["props"]["x"], 24);

    auto goneId = tiles[0]->id();
    answer = ts.run([&] {
        tiles[2]->setCaption("moved");
        page.board.remove(*tiles[0]);
    });
    auto removes = opsOf(answer, "remove");
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0]["ids"], Json::array({goneId}));
    auto updates = opsOf(answer, "update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["controls"][0]["props"]["caption"], "moved");
    EXPECT_EQ(page.board.children().size(), 2u);
}

TEST(WebForms, AHiddenPageIsSentEmptyAndGetsItsControlsWhenShown) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    web::TabSheet* hidden = nullptr;
    web::Edit* secret = nullptr;
    ts.run([&] {
        auto& dlg = web::create<web::Form>();
        auto& pc = dlg.add<web::PageControl>("pc");
        pc.addPage("tsOpen", "Open").add<web::Edit>("xOpen").setText("open-value");
        hidden = &pc.addPage("tsHidden", "Hidden");
        auto& box = hidden->add<web::Panel>("box");
        secret = &box.add<web::Edit>("xSecret").setText("smtp.hidden.example");
        hidden->setVisible(false);
        dlg.show();
    });
    std::string all;
    for (const Json& op : ts.sent()) all += op.dump();
    EXPECT_NE(all.find("open-value"), std::string::npos) << "a shown page is sent whole";
    EXPECT_NE(all.find("tsHidden"), std::string::npos) << "the hidden page itself is there";
    EXPECT_EQ(all.find("xSecret"), std::string::npos);
    EXPECT_EQ(all.find("smtp.hidden.example"), std::string::npos);

    // Typed while unsent, the page's value is not taken; once shown, the page arrives whole.
    ts.type(*secret, "forged").click(page.btnGo);
    EXPECT_EQ(secret->text(), "smtp.hidden.example");
    Json answer = ts.run([&] {
        secret->setText("smtp.shown.example");
        hidden->setVisible(true);
    });
    auto adds = opsOf(answer, "add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0]["parent"], hidden->id());
    EXPECT_EQ(adds[0]["index"], 0);
    EXPECT_EQ(adds[0]["control"]["children"][0]["props"]["text"], "smtp.shown.example");
    EXPECT_TRUE(opsOf(ts.run([&] {
                    hidden->setVisible(false);
                    hidden->setVisible(true);
                }),
                      "add")
                    .empty())
        << "sent once";
}

TEST(WebForms, ProgressReachesTheBrowserBeforeTheHandlerEnds) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    web::ProgressBar* progress = nullptr;
    ts.run([&] { progress = &page.add<web::ProgressBar>("UniProgressBar1").setMax(3); });
    std::atomic<bool> release{false};
    page.btnGo.onClick = [&] {
        progress->setPosition(1);
        web::flush();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress->setPosition(3);
    };
    auto& s = ts.session();
    Json first =
        s.post({{"form", page.id()}, {"control", page.btnGo.id()}, {"event", "click"}}, std::chrono::seconds(10));
    EXPECT_TRUE(first["busy"].get<bool>());
    ASSERT_EQ(opsOf(first, "update").size(), 1u);
    EXPECT_EQ(opsOf(first, "update")[0]["controls"][0]["props"]["position"], 1);
    release = true;
    Json last = s.poll(std::chrono::seconds(10));
    EXPECT_FALSE(last["busy"].get<bool>());
    EXPECT_EQ(opsOf(last, "update")[0]["controls"][0]["props"]["position"], 3);
}

TEST(WebForms, AReloadedPageGetsItsFormsAndOpenQuestionsAgain) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    page.btnGo.onClick = [&] { page.lblOut.setCaption(std::to_string(web::ask("Go on?"))); };
    ts.click(page.btnGo);
    Json again = ts.session().start(std::chrono::seconds(5));
    ASSERT_FALSE(again["ops"].empty());
    EXPECT_EQ(again["ops"][0]["op"], "reset");
    EXPECT_EQ(opsOf(again, "form").size(), 1u);
    auto q = opsOf(again, "message");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]["text"], "Go on?");
    ts.answer(web::mrYes);
    EXPECT_EQ(page.lblOut.caption(), "6");
}

// A page that starts while the session gathers what its forms changed (its first request reaching a
// session still making its main form) gets the whole page, the reset first.
TEST(WebForms, APageStartedWhileChangesAreGatheredBeginsWithItsReset) {
    struct Starting : web::SessionModule {
        std::promise<Json>* answer = nullptr;
        void idle(bool) override {
            if (auto* a = std::exchange(answer, nullptr))
                web::session().startAsync([a](Json ops) { a->set_value(std::move(ops)); });
        }
    };
    std::promise<Json> answer;
    web::SessionOptions o;
    o.module = [&](web::WebSession&) {
        auto m = std::make_unique<Starting>();
        m->answer = &answer;
        web::create<TPage>().show();
        return m;
    };
    web::WebSession s("starting", std::move(o));
    auto started = answer.get_future();
    ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Json first = started.get();
    ASSERT_FALSE(first["ops"].empty());
    EXPECT_EQ(first["ops"][0]["op"], "reset") << first.dump();
    EXPECT_EQ(opsOf(first, "form").size(), 1u);
}

TEST(WebForms, CurrentSessionIsReachableInTheModuleAndHandlers) {
    web::WebSession* inFactory = nullptr;
    web::TestSession ts([&](web::WebSession& s) {
        inFactory = web::WebSession::tryCurrent();
        EXPECT_EQ(inFactory, &s);
        web::create<TPage>().show();
        return std::unique_ptr<web::SessionModule>();
    });
    EXPECT_EQ(inFactory, &ts.session());
    auto& page = ts.form<TPage>();
    web::WebSession* inHandler = nullptr;
    page.btnGo.onClick = [&] { inHandler = &web::session(); };
    ts.click(page.btnGo);
    EXPECT_EQ(inHandler, &ts.session());
    EXPECT_EQ(web::WebSession::tryCurrent(), nullptr);  // not on the test's own thread
}

TEST(WebForms, PopupMenuRunsItsPopupHandlerThenOpens) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    web::PopupMenu* menu = nullptr;
    web::MenuItem* opFree = nullptr;
    ts.run([&] {
        menu = &page.add<web::PopupMenu>("opMenu");
        opFree = &menu->item("opChangeToFree", "Free");
        menu->onPopup = [&] { opFree->setEnabled(false); };
        page.lblOut.setPopupMenu(menu);
    });
    std::string clicked;
    opFree->onClick = [&] { clicked = "free"; };
    Json answer = ts.fire(page.lblOut, "contextmenu", {{"x", 40}, {"y", 50}});
    auto pops = opsOf(answer, "popup");
    ASSERT_EQ(pops.size(), 1u);
    EXPECT_EQ(pops[0]["menu"], menu->id());
    EXPECT_EQ(pops[0]["x"], 40);
    EXPECT_FALSE(opFree->enabled());
    // A disabled item does not run even when the browser says it was clicked.
    ts.click(*opFree);
    EXPECT_EQ(clicked, "");
}

TEST(WebForms, ShortcutsReachThePageWrittenAsTheBrowserNamesTheKeys) {
    web::TestSession ts(pageModule());
    auto& page = ts.form<TPage>();
    web::SpeedButton* tool = nullptr;
    Json answer = ts.run([&] {
        page.btnGo.setShortcut("ctrl + del");
        tool = &page.board.add<web::SpeedButton>("sbRefresh").setShortcut("Control+f5");
    });
    auto updates = opsOf(answer, "update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["controls"][0]["props"], (Json{{"shortcut", "Ctrl+Delete"}}));
    auto adds = opsOf(answer, "add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0]["control"]["props"]["shortcut"], "Ctrl+F5");
    EXPECT_EQ(tool->shortcut(), "Ctrl+F5");

    const std::pair<const char*, const char*> written[] = {{"F12", "F12"},
                                                           {"f4", "F4"},
                                                           {"Shift+Alt+x", "Alt+Shift+X"},
                                                           {"Ctrl+PageDown", "Ctrl+PageDown"},
                                                           {"Ins", "Insert"},
                                                           {"PgUp", "PageUp"},
                                                           {"+", "+"},
                                                           {" - ", "-"},
                                                           {"Ctrl++", "Ctrl++"}};
    for (auto [keys, normal] : written) EXPECT_EQ(web::normalShortcut(keys), normal) << keys;
    // A misspelt key fails where it is set: the browser would never match it.
    for (const char* keys :
         {"CTR+F5", "X", "Shift+7", "F0", "F25", "F012", "Ctrl+", "", "Ctrl+Del+F5", "Ctrl+Spacebar", "Shift++", "++"})
        EXPECT_THROW(web::normalShortcut(keys), std::invalid_argument) << keys;
}

TEST(WebForms, CookiesAreSetForTheBrowserAndReadBack) {
    web::TestSession ts(pageModule());
    Json answer = ts.run([&] { web::session().setCookie("CurrentDBName", "Hotel1", 120); });
    auto c = opsOf(answer, "cookie");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], (Json{{"op", "cookie"}, {"name", "CurrentDBName"}, {"value", "Hotel1"}, {"hours", 120}}));
    std::string read;
    ts.run([&] { read = web::session().cookie("CurrentDBName"); });
    EXPECT_EQ(read, "Hotel1");
    EXPECT_THROW(ts.session().setCookie("vwsid", "x"), std::invalid_argument);
}

// Windows stack as on a desktop. A window that comes back on top is activated once: brought up by the
// user (the browser's "front"), or uncovered by the window over it closing. Opening is no activation, nor
// is a window opened and closed over the top one within one event. Nothing comes out from under a modal
// form, a modal form stays under the windows it opened, and the window a modal form uncovers is
// activated after the modal callback, unless that callback opened a window of its own.
TEST(WebForms, AWindowBackOnTopIsActivatedOnce) {
    web::TestSession ts(pageModule());
    std::string log;
    auto open = [&](const std::string& tag, bool modal = false, std::function<void()> then = {}) -> web::Form& {
        web::Form* f = nullptr;
        ts.run([&] {
            f = &web::create<TLoginBox>();
            f->onActivate = [&log, tag] { log += tag; };
            if (!modal) return f->show();
            f->showModal([&log, then](int) {
                log += "(callback)";
                if (then) then();
            });
        });
        return *f;
    };
    web::Form& a = open("A");
    web::Form& b = open("B");
    Json answer = ts.fire(a, "front");
    EXPECT_EQ(opsOf(answer, "raise"), (std::vector<Json>{{{"op", "raise"}, {"form", a.id()}}}));
    ts.fire(a, "front");
    ts.run([] {
        auto& c = web::create<TLoginBox>();
        c.show();
        c.close();
    });
    EXPECT_EQ(log, "A");
    // A reloaded page stacks the windows as they stood: A over B.
    std::vector<std::uint64_t> order;
    for (const Json& op : opsOf(ts.session().start(std::chrono::seconds(5)), "form")) order.push_back(op["form"]["id"]);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(std::vector<std::uint64_t>(order.end() - 2, order.end()), (std::vector<std::uint64_t>{b.id(), a.id()}));
    ts.closeForm(a);
    EXPECT_EQ(log, "AB");

    web::Form& m = open("M", true);
    web::Form& w = open("W");
    ts.fire(b, "front");
    ts.fire(m, "front");
    EXPECT_EQ(ts.session().topWindow(), &w);
    ts.closeForm(w);
    ts.closeForm(m);
    EXPECT_EQ(log, "ABM(callback)B");
    web::Form& n = open("N", true, [] { web::create<TLoginBox>().show(); });
    ts.closeForm(n);
    EXPECT_EQ(log, "ABM(callback)B(callback)");
}

}  // namespace

namespace {

class TTickPage : public web::Form {
public:
    web::Edit& xNote = add<web::Edit>("xNote");
    web::Timer& tmTick = add<web::Timer>("tmTick");
    web::Button& btnGo = add<web::Button>("btnGo", "Go");
    int ticks = 0;

    TTickPage() {
        setFullPage(true);
        tmTick.setInterval(1000);
        tmTick.onTimer = [this] { ++ticks; };
        btnGo.onClick = [] {};
    }
};

}  // namespace

// A timer's tick is the page's clock: a page left open with a timer running is not in use by anybody,
// so it keeps nobody's session from being the one used least lately. A box typed into before the tick
// (once somebody logged in) and a click are.
TEST(WebForms, ATimersTickIsNoPersonsUse) {
    web::TestSession ts([](web::WebSession&) {
        auto m = std::make_unique<web::SessionModule>();
        web::create<TTickPage>().show();
        return m;
    });
    auto& page = ts.form<TTickPage>();
    ts.session().setAuthenticated(true);
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    const auto start = ts.session().lastActive();
    pause();
    ts.fire(page.tmTick, "timer");
    ts.fire(page.tmTick, "timer");
    EXPECT_EQ(page.ticks, 2);
    EXPECT_EQ(ts.session().lastActive(), start);
    ts.type(page.xNote, "a note");
    ts.fire(page.tmTick, "timer");
    const auto typed = ts.session().lastActive();
    EXPECT_GT(typed, start) << "the box typed into went with the tick";
    pause();
    ts.fire(page.tmTick, "timer");
    EXPECT_EQ(ts.session().lastActive(), typed);
    ts.click(page.btnGo);
    EXPECT_GT(ts.session().lastActive(), typed);
}

// A part of the page that is made again whole (the room board on Refresh): its questions and the windows
// it opened belong to it.
class TBoardPart : public web::Frame {
public:
    web::Button& btnDelete = add<web::Button>("btnDelete", "Delete");
    web::Button& btnPick = add<web::Button>("btnPick", "Pick");
    std::string done;

    TBoardPart() {
        btnDelete.onClick = [this] {
            web::confirm("Delete the unit?", [this](int answer) { done += "answered " + std::to_string(answer); });
        };
        btnPick.onClick = [this] {
            web::showModal(web::create<TLoginBox>(),
                           [this](TLoginBox&, int result) { done += "picked " + std::to_string(result); });
        };
    }
};

struct BoardPage {
    web::TestSession ts{pageModule()};
    TPage& page = ts.form<TPage>();
    TBoardPart* part = nullptr;
    std::string* doneOfFirst = nullptr;

    BoardPage() {
        ts.run([&] { part = &page.board.add<TBoardPart>("part"); });
    }
    // What Refresh does to the board: the old part goes, a new one takes its place.
    void remakePart() {
        ts.run([&] {
            page.board.remove(*part);
            part = &page.board.add<TBoardPart>("part");
        });
    }
    bool dismissed(const Json& question) const {
        for (const auto& op : ts.sent())
            if (op.value("op", "") == "dismiss" && op["id"] == question["id"]) return true;
        return false;
    }
};

// The question of a part of the page that is made again, or of a window that closed, is taken off the
// page with it, and its answer acts on nothing; a window the part opened hands nothing back to it. A
// question asked after its window had closed (a form that saves, closes and then tells) has no window to
// go with and stays until answered.
TEST(WebForms, AQuestionGoesWithTheWindowThatAskedIt) {
    {
        BoardPage b;
        b.ts.click(b.part->btnDelete);
        const Json question = b.ts.openDialog();
        ASSERT_TRUE(question.is_object());
        b.remakePart();
        EXPECT_TRUE(b.dismissed(question)) << "the question went with its part";
        EXPECT_TRUE(b.ts.openDialog().is_null());
        // The page's answer was already on its way: it finds nothing to act on.
        b.ts.session().post({{"event", "dialog"}, {"dialog", question["id"]}, {"result", web::mrYes}},
                            std::chrono::seconds(30));
        EXPECT_EQ(b.part->done, "") << "the new part was not asked";
    }
    {
        BoardPage b;
        b.ts.click(b.part->btnPick);
        auto& picker = b.ts.form<TLoginBox>();
        b.remakePart();
        b.ts.click(picker.btnOk);
        EXPECT_EQ(b.part->done, "");
        EXPECT_EQ(b.ts.session().find<TLoginBox>(), nullptr) << "the picker closed as asked";
    }
    {
        // The part stays: its answers reach it.
        BoardPage b;
        b.ts.click(b.part->btnDelete);
        b.ts.answer(web::mrNo);
        b.ts.click(b.part->btnPick);
        b.ts.click(b.ts.form<TLoginBox>().btnOk);
        EXPECT_EQ(b.part->done, "answered 7picked 1");
    }
    {
        web::TestSession ts(pageModule());
        auto& page = ts.form<TPage>();
        std::string seen;
        TLoginBox* box = nullptr;
        ts.run([&] {
            box = &web::create<TLoginBox>();
            box->show();
        });
        box->btnOk.onClick = [&] {
            web::confirm("Keep the row?", [&seen](int r) { seen += "kept " + std::to_string(r) + ";"; });
            box->close(web::mrOk);
        };
        ts.click(box->btnOk);
        EXPECT_TRUE(ts.openDialog().is_null()) << "asked by a window that closed at once: nothing to answer";
        ts.run([&] {
            box = &web::create<TLoginBox>();
            box->show();
        });
        box->btnCancel.onClick = [&] {
            box->close(web::mrCancel);
            web::showMessage("Saved.", [&seen](int r) { seen += "told " + std::to_string(r) + ";"; });
        };
        ts.click(box->btnCancel);
        ASSERT_TRUE(ts.openDialog().is_object()) << "told after its window closed";
        ts.answer(web::mrOk);
        EXPECT_EQ(seen, "told 1;");
        EXPECT_EQ(page.lblOut.caption(), "");
    }
}

// A question is modal on the server too: until it is answered the page's other acts (a click queued
// before the box showed, a second Check In) do not run; its answer does, and the acts after it again.
TEST(WebForms, WhileAQuestionWaitsThePagesOtherActsDoNotRun) {
    BoardPage b;
    b.ts.click(b.part->btnDelete);
    const Json first = b.ts.openDialog();
    ASSERT_TRUE(first.is_object());
    b.ts.type(b.page.xName, "typed meanwhile").click(b.page.btnGo);
    EXPECT_EQ(b.page.lblOut.caption(), "") << "the click waits on the question";
    b.ts.click(b.part->btnDelete);
    EXPECT_EQ(b.ts.openDialog()["id"], first["id"]) << "no second question";
    EXPECT_EQ(b.page.xName.text(), "typed meanwhile") << "what was typed is kept";
    b.ts.answer(web::mrYes);
    EXPECT_EQ(b.part->done, "answered 6");
    b.ts.click(b.page.btnGo);
    EXPECT_EQ(b.page.lblOut.caption(), "Hello typed meanwhile");
}
