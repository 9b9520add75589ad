#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/web/testing.h"
#include "platform/web/web.h"

// Whatever form or module code throws, on whichever road the layer calls it, the user sees a box and the
// session goes on: a refusal says its own words, anything else "Unexpected error" and a log line that names
// the form and control. (A named namespace: the web tests are compiled as one batch.)
namespace webguard {

using web::Json;

// What the code under test throws this time.
enum class Kind { Refusal, Exception, NonException };

std::function<void()> raising(Kind kind) {
    return [kind] {
        switch (kind) {
            case Kind::Refusal: throw web::UserError("Incorrect customer name", "اسم العميل غير صحيح");
            case Kind::Exception: throw std::runtime_error("the disk is full");
            case Kind::NonException: throw 42;
        }
    };
}

// Set before each step of a case; the code of every road calls it.
std::function<void()> g_raise;
void raiseNow() {
    if (auto fn = std::exchange(g_raise, nullptr)) fn();
}

class TChild : public web::Form {
public:
    web::Button& btnOk = add<web::Button>("btnOk", "Ok").setModalResult(web::mrOk);
    TChild() {
        onClose = [] { raiseNow(); };
    }
};

// Closes a window of its own as it is freed, as a form owning a data set its window shows would.
class TOwner : public web::Form {
public:
    web::Form* other = nullptr;
    ~TOwner() override {
        if (other) other->close();
    }
};

class TPage : public web::Form {
public:
    web::Edit& xName = add<web::Edit>("xName");
    web::Label& lblOut = add<web::Label>("lblOut");
    web::Button& btnGo = add<web::Button>("btnGo", "Go");
    web::Button& btnEcho = add<web::Button>("btnEcho", "Echo");
    web::Timer& tmTick = add<web::Timer>("tmTick");
    web::FileUpload& upPicture = add<web::FileUpload>("upPicture", "Picture");

    TPage() {
        setFullPage(true);
        btnGo.onClick = [] { raiseNow(); };
        btnEcho.onClick = [this] { lblOut.setCaption("Hello " + xName.text()); };
        tmTick.onTimer = [] { raiseNow(); };
        upPicture.onUpload = [](const web::UploadedFile&) { raiseNow(); };
    }
};

struct Module : web::SessionModule {
    bool failBeforeEvent = false;
    bool failIdle = false;
    bool beforeEvent() override {
        if (std::exchange(failBeforeEvent, false)) raiseNow();
        return true;
    }
    void idle(bool) override {
        if (std::exchange(failIdle, false)) raiseNow();
    }
    bool reopen(const std::string& cls) override { return cls == "TPage"; }
};

class Roads : public ::testing::TestWithParam<Kind> {
protected:
    std::vector<std::string> logged;
    std::unique_ptr<web::TestSession> ts;
    Module* module = nullptr;

    void SetUp() override {
        web::SessionOptions o;
        o.log = [this](std::string_view line) { logged.emplace_back(line); };
        ts = std::make_unique<web::TestSession>(
            [this](web::WebSession&) {
                auto m = std::make_unique<Module>();
                module = m.get();
                web::create<TPage>().show();
                return m;
            },
            std::move(o));
    }
    void TearDown() override { g_raise = nullptr; }

    TPage& page() { return ts->form<TPage>(); }
    void arm() { g_raise = raising(GetParam()); }

    // The box the road ended in, and the session still at work for its user: what was typed stays and
    // the next click is answered.
    // An answer the TestSession did not see itself (an upload's, a remade page's) is passed in.
    void expectShownAndAlive(const std::string& road, const std::string& logNames = {}, const Json& answer = {}) {
        SCOPED_TRACE(road);
        auto boxes = ts->messages();
        if (answer.is_object())
            for (const Json& op : answer["ops"])
                if (op["op"] == "message") boxes.push_back(op["text"]);
        ASSERT_FALSE(boxes.empty()) << "no box was shown";
        const std::string& box = boxes.back();
        switch (GetParam()) {
            case Kind::Refusal: EXPECT_EQ(box, "Incorrect customer name"); break;
            case Kind::Exception: EXPECT_EQ(box, "Unexpected error: the disk is full"); break;
            case Kind::NonException: EXPECT_EQ(box, "Unexpected error"); break;
        }
        if (GetParam() != Kind::Refusal) {
            ASSERT_FALSE(logged.empty());
            EXPECT_NE(logged.back().find("handler failed in " + logNames), std::string::npos) << logged.back();
        }
        ts->type(page().xName, "Sara").click(page().btnEcho);
        EXPECT_EQ(page().lblOut.caption(), "Hello Sara");
        EXPECT_FALSE(ts->session().finished());
    }
};

TEST_P(Roads, AnEventHandler) {
    arm();
    ts->type(page().xName, "kept").click(page().btnGo);
    EXPECT_EQ(page().xName.text(), "kept");
    expectShownAndAlive("click", "TPage.btnGo");
}

TEST_P(Roads, ATimer) {
    arm();
    ts->fire(page().tmTick, "timer");
    expectShownAndAlive("timer", "TPage.tmTick");
}

TEST_P(Roads, AnUpload) {
    const auto file = ts->session().folder() / "upload.bin";
    std::ofstream(file) << "x";
    arm();
    const Json answer = ts->session().upload(page().id(), page().upPicture.id(), web::UploadedFile{file, "a.png", 1, 0},
                                             std::chrono::seconds(10));
    expectShownAndAlive("upload", "TPage.upPicture", answer);
}

TEST_P(Roads, ABoxsCallbackAndAModalFormsCallback) {
    ts->run([] { web::confirm("Go on?", [](int) { raiseNow(); }); });
    arm();
    ts->answer(web::mrYes);
    expectShownAndAlive("box callback");

    TChild* child = nullptr;
    ts->run([&] {
        child = &web::create<TChild>();
        web::showModal(*child, [](TChild&, int) { raiseNow(); });
    });
    ts->click(child->btnOk);  // its onClose does not throw: g_raise is not armed yet
    ts->run([&] {
        child = &web::create<TChild>();
        web::showModal(*child, [](TChild&, int) { raiseNow(); });
    });
    child->onClose = [] {};
    arm();
    ts->click(child->btnOk);
    expectShownAndAlive("modal callback");
}

TEST_P(Roads, AnOnClose) {
    TChild* child = nullptr;
    ts->run([&] { (child = &web::create<TChild>())->show(); });
    arm();
    ts->closeForm(*child);
    expectShownAndAlive("onClose", "TChild");
}

TEST_P(Roads, AFormClosedWhileAnotherIsFreedRunsItsOnCloseAfterwards) {
    TChild* child = nullptr;
    TOwner* owner = nullptr;
    ts->run([&] {
        (child = &web::create<TChild>())->show();
        owner = &web::create<TOwner>();
        owner->setFreeOnClose(true);
        owner->other = child;
        owner->show();
    });
    arm();
    ts->closeForm(*owner);
    // The box is the child's onClose, run after the owner went; the child itself is freed by now.
    expectShownAndAlive("freeing");
}

TEST_P(Roads, AnActivation) {
    TChild* child = nullptr;
    ts->run([&] {
        auto& under = web::create<TChild>();
        under.onClose = [] {};
        under.onActivate = [] { raiseNow(); };
        under.show();
        (child = &web::create<TChild>())->show();
        child->onClose = [] {};
    });
    arm();
    ts->closeForm(*child);
    expectShownAndAlive("activation", "TChild");
}

TEST_P(Roads, TheModulesCallsBeforeAndBetweenEvents) {
    module->failBeforeEvent = true;
    arm();
    ts->click(page().btnEcho);
    expectShownAndAlive("beforeEvent");

    module->failIdle = true;
    arm();
    ts->click(page().btnEcho);
    // The box of an idle call goes out with the next answer.
    ts->run([] {});
    expectShownAndAlive("idle");
}

TEST_P(Roads, ATrackedChangesSave) {
    TChild* child = nullptr;
    ts->run([&] {
        child = &web::create<TChild>();
        child->onClose = [] {};
        child->trackChanges([] { raiseNow(); });
        child->show();
        child->markChanged();
    });
    ts->closeForm(*child);
    arm();
    ts->answer(web::mrYes);
    expectShownAndAlive("save");
    EXPECT_TRUE(child->showing());
}

TEST_P(Roads, TheTargetOfAPageMadeAgain) {
    arm();
    std::promise<Json> answered;
    ts->session().remakeAsync(Json{{"forms", Json::array({{{"cls", "TPage"}, {"values", {{"xName", "typed"}}}}})},
                                   {"target", {{"cls", "TPage"}, {"control", "btnGo"}}}},
                              Json{{"event", "click"}}, [&](Json a) { answered.set_value(std::move(a)); });
    const Json answer = answered.get_future().get();
    EXPECT_EQ(page().xName.text(), "typed");
    expectShownAndAlive("remake", "TPage.btnGo", answer);
}

INSTANTIATE_TEST_SUITE_P(Web, Roads, ::testing::Values(Kind::Refusal, Kind::Exception, Kind::NonException),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Kind::Refusal: return std::string("Refusal");
                                 case Kind::Exception: return std::string("Exception");
                                 case Kind::NonException: return std::string("NonException");
                             }
                             return std::string();
                         });

// The layer's own step after a handler, collecting what changed for the page, fails: the user is told,
// and the session goes on.
TEST(SessionFault, ACollectThatFailsIsShownAndTheSessionGoesOn) {
    web::TestSession ts([](web::WebSession&) {
        web::create<TPage>().show();
        return std::make_unique<Module>();
    });
    ts.run([] { web::session().pushOp(Json{{"op", "show"}, {"form", "not a number"}}); });
    ASSERT_FALSE(ts.messages().empty());
    EXPECT_EQ(ts.messages().back().rfind("Unexpected error", 0), 0u) << ts.messages().back();
    ts.type(ts.form<TPage>().xName, "Sara").click(ts.form<TPage>().btnEcho);
    EXPECT_EQ(ts.form<TPage>().lblOut.caption(), "Hello Sara");
}

}  // namespace webguard
