#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/session.h"

namespace web {

// Drives one session without a browser or HTTP, through the same event path: a test opens
// forms, types values, fires events, answers questions and checks the controls.
//
//     web::TestSession ts([](web::WebSession&) { ...make the module, show the main form... });
//     auto& page = ts.form<TMainForm>();
//     ts.type(page.xDatabaseName, "Hotel1");
//     ts.click(page.btnLogin);
//     EXPECT_EQ(ts.openDialog()["text"], "...");
class TestSession {
public:
    explicit TestSession(ModuleFactory module = {}, SessionOptions options = {});
    ~TestSession();

    WebSession& session() { return *session_; }
    // Runs code on the session's thread, as a handler would; returns the operations sent.
    Json run(std::function<void()> fn);

    // The shown form of a class; throws when there is none.
    template <class T>
    T& form() {
        for (auto& f : session_->forms())
            if (auto* t = dynamic_cast<T*>(f.get()); t && t->showing()) return *t;
        throw std::out_of_range("no form of that class is shown");
    }
    Form& form(std::string_view className);

    // Types or picks a value; it travels with the next event, as the browser sends it.
    TestSession& type(Control& c, Json value);
    Json click(Control& c) { return fire(c, "click"); }
    Json fire(Control& c, const std::string& event, Json args = Json::object());
    // The window's close box or Escape without a cancel button.
    Json closeForm(Form& f);

    // The message box or question the session shows and waits on (the latest), or null.
    Json openDialog() const;
    // Presses a button of the latest open dialog.
    Json answer(int result);
    // Every operation the session has sent so far, in order.
    const std::vector<Json>& sent() const { return sent_; }
    // The texts of the message boxes shown so far.
    std::vector<std::string> messages() const;
    void clearSent() { sent_.clear(); }
    // The cookies the server set in its answers' headers so far (WebSession::setServerCookie).
    const std::vector<WebSession::ServerCookie>& serverCookies() const { return serverCookies_; }

private:
    Json post(Json event);
    Json record(Json answer);

    std::filesystem::path root_;
    std::unique_ptr<WebSession> session_;
    Json values_ = Json::object();
    std::vector<Json> dialogs_;
    std::vector<Json> sent_;
    std::vector<WebSession::ServerCookie> serverCookies_;
};

}  // namespace web
