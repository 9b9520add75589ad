#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/testing.h"
#include "platform/web/web.h"

// A handler that waits for something other than the browser (a turn in a line) holds no thread: its
// event stays open, its page's later events wait behind it, and it goes on on the session's thread
// whichever thread resumes it, or not at all once the session ended. (A named namespace: the web tests
// are compiled as one batch.)
namespace webresume {

using web::Json;

// Where a suspended handler leaves its resumption for the test.
struct Mailbox {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<web::Resumption> waiting;
    bool keep = true;

    web::Resumption take() {
        std::unique_lock lk(mu);
        if (!cv.wait_for(lk, std::chrono::seconds(10), [&] { return waiting.has_value(); }))
            throw std::runtime_error("no handler suspended");
        web::Resumption r = *waiting;
        waiting.reset();
        return r;
    }
};

class TWaitPage : public web::Form {
public:
    web::Label& lblOut = add<web::Label>("lblOut");
    web::Button& btnWait = add<web::Button>("btnWait", "Wait");
    web::Button& btnNext = add<web::Button>("btnNext", "Next");
    Mailbox* mailbox = nullptr;

    TWaitPage() {
        setFullPage(true);
        btnWait.onClick = [this] {
            lblOut.setCaption("waiting");
            web::Resumption r = web::session().suspend();
            std::lock_guard lk(mailbox->mu);
            if (mailbox->keep) mailbox->waiting = r;
            mailbox->cv.notify_all();
        };
        btnNext.onClick = [this] { lblOut.setCaption(lblOut.caption() + ", next"); };
    }
};

class Suspended : public ::testing::Test {
protected:
    Mailbox mailbox;
    std::vector<std::string> logged;
    std::mutex logMu;
    std::unique_ptr<web::TestSession> ts;

    void SetUp() override {
        web::SessionOptions o;
        o.log = [this](std::string_view line) {
            std::lock_guard lk(logMu);
            logged.emplace_back(line);
        };
        ts = std::make_unique<web::TestSession>(
            [this](web::WebSession&) {
                auto& page = web::create<TWaitPage>();
                page.mailbox = &mailbox;
                page.show();
                return std::make_unique<web::SessionModule>();
            },
            std::move(o));
    }
    TWaitPage& page() { return ts->form<TWaitPage>(); }
    web::WebSession& session() { return ts->session(); }

    // A click the page sends without waiting for its answer, which arrives in the future.
    std::future<Json> click(web::Control& c) {
        auto answer = std::make_shared<std::promise<Json>>();
        std::future<Json> f = answer->get_future();
        session().postAsync(Json{{"form", page().id()}, {"control", c.id()}, {"event", "click"}},
                            [answer](Json a) { answer->set_value(std::move(a)); });
        return f;
    }
    // Polls until the session's work is done, as a page does while it hears "busy".
    void settle() {
        for (int i = 0; i < 100 && session().busy(); ++i) session().poll(std::chrono::milliseconds(100));
    }
    static bool within(const std::function<bool()>& holds) {
        for (int i = 0; i < 500 && !holds(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return holds();
    }
};

TEST_F(Suspended, AHandlerWaitsWithoutItsThreadAndGoesOnWhereverItIsResumed) {
    std::future<Json> waited = click(page().btnWait);
    web::Resumption r = mailbox.take();
    // Its page hears what the handler did so far, and that its event is still under way.
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waited.get().value("busy", false));
    EXPECT_TRUE(session().busy());
    EXPECT_TRUE(session().holdsWork());
    // The page's next click waits behind the open event, and the page nobody logged in to gives its
    // thread back meanwhile.
    std::future<Json> next = click(page().btnNext);
    EXPECT_TRUE(within([&] { return !session().hasThread(); })) << "the waiting page holds a thread";
    EXPECT_EQ(page().lblOut.caption(), "waiting");

    web::WebSession* ranIn = nullptr;
    std::thread elsewhere([&] {
        r.resume([&] {
            ranIn = web::WebSession::tryCurrent();
            page().lblOut.setCaption(page().lblOut.caption() + ", resumed");
        });
    });
    elsewhere.join();
    settle();
    EXPECT_EQ(ranIn, &session()) << "the rest of the handler runs on the session's thread";
    EXPECT_EQ(page().lblOut.caption(), "waiting, resumed, next");
    EXPECT_FALSE(session().busy());
    EXPECT_TRUE(r.resumed());
    EXPECT_THROW(r.resume([] {}), std::logic_error) << "a wait goes on once";
}

TEST_F(Suspended, StoppingTheSessionEndsTheWaitAndAResumptionAfterItRunsNothing) {
    click(page().btnWait);
    web::Resumption r = mailbox.take();
    // What the handler waits for gives up as the session stops, and resumes at once, from the thread
    // that stops the session; the session ends all the same.
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    std::stop_callback givesUp(session().stopToken(), [&, held = std::move(held)]() mutable {
        r.resume([&, held = std::move(held)] { ran = true; });
    });
    session().stop();
    EXPECT_TRUE(within([&] { return session().finished(); }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired()) << "what the unrun rest held is freed";
}

TEST_F(Suspended, AWaitNobodyResumesEndsItsEventAndSaysSo) {
    {
        std::lock_guard lk(mailbox.mu);
        mailbox.keep = false;
    }
    click(page().btnWait);
    EXPECT_TRUE(within([&] { return !session().busy(); })) << "the event never ends";
    {
        std::lock_guard lk(logMu);
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged.back().find("TWaitPage.btnWait ended without going on"), std::string::npos) << logged.back();
    }
    ts->click(page().btnNext);
    EXPECT_EQ(page().lblOut.caption(), "waiting, next");
}

TEST_F(Suspended, AResumptionAfterTheSessionEndedRunsNothing) {
    click(page().btnWait);
    web::Resumption r = mailbox.take();
    session().stop();
    ASSERT_TRUE(within([&] { return session().finished(); }));
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    r.resume([&ran, held = std::move(held)] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
    ts.reset();
}

}  // namespace webresume
