/*
 * Drives a WebSession in process, standing in for a browser so tests can act on forms and inspect
 * the results. Typed values are staged locally and travel with the next posted event. Answers from
 * start, call, post and poll all pass through record, which updates the dialog stack, the op log
 * and the cookies that later queries read.
 */
#include "platform/web/testing.h"

#include <sodium.h>

#include <stdexcept>

namespace web {

namespace {
// Applies to each session call separately, so a handler followed over several polls may take
// longer in total.
constexpr auto kWait = std::chrono::seconds(30);

std::filesystem::path freshFolder() {
    // sodium_init returns 1 when already initialised, so repeated sessions pass; only a negative
    // result is failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    auto p = std::filesystem::temp_directory_path() / ("vw-web-test-" + std::to_string(randombytes_random()));
    std::filesystem::create_directories(p);
    return p;
}
}  // namespace

TestSession::TestSession(ModuleFactory module, SessionOptions options) : root_(freshFolder()) {
    if (options.cacheRoot.empty()) options.cacheRoot = root_;
    // An explicit module argument wins over the one in options.
    if (!module) module = std::move(options.module);
    options.module = std::move(module);
    session_ = std::make_unique<WebSession>("test", std::move(options));
    record(session_->start(kWait));
}

TestSession::~TestSession() {
    // The session goes first, because its cache may live in the folder removed below.
    session_.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

Json TestSession::record(Json answer) {
    Json all = Json::array();
    // A still-running handler (one that flushed progress) is followed to its end.
    while (true) {
        for (auto& op : answer["ops"]) {
            auto kind = op.value("op", std::string());
            if (kind == "message" && op.value("reply", false)) dialogs_.push_back(op);
            if (kind == "dismiss") std::erase_if(dialogs_, [&](const Json& d) { return d["id"] == op["id"]; });
            if (kind == "reset") dialogs_.clear();
            // Copied before the move on the next line empties op.
            sent_.push_back(op);
            all.push_back(std::move(op));
        }
        if (!answer.value("busy", false)) break;
        answer = session_->poll(kWait);
    }
    for (auto& c : session_->takeServerCookies()) serverCookies_.push_back(std::move(c));
    return Json{{"ops", std::move(all)}, {"busy", false}};
}

Json TestSession::run(std::function<void()> fn) {
    return record(session_->call(std::move(fn), kWait));
}

Form& TestSession::form(std::string_view className) {
    for (auto& f : session_->forms())
        if (f->showing() && f->className() == className) return *f;
    throw std::out_of_range("no form " + std::string(className) + " is shown");
}

TestSession& TestSession::type(Control& c, Json value) {
    values_[std::to_string(c.id())] = std::move(value);
    return *this;
}

Json TestSession::post(Json event) {
    event["values"] = std::move(values_);
    // Staged values are sent once; the moved-from object must be reset before type() writes to it
    // again.
    values_ = Json::object();
    return record(session_->post(std::move(event), kWait));
}

Json TestSession::fire(Control& c, const std::string& event, Json args) {
    Form* f = c.form();
    if (!f) throw std::logic_error("the control is not on a form");
    return post({{"form", f->id()}, {"control", c.id()}, {"event", event}, {"args", std::move(args)}});
}

Json TestSession::closeForm(Form& f) {
    return post({{"form", f.id()}, {"control", f.id()}, {"event", "close"}});
}

Json TestSession::openDialog() const {
    return dialogs_.empty() ? Json() : dialogs_.back();
}

Json TestSession::answer(int result) {
    if (dialogs_.empty()) throw std::logic_error("no dialog is open");
    Json d = dialogs_.back();
    // Popped before posting, since the reply may push a new dialog that must stay on top.
    dialogs_.pop_back();
    return post({{"event", "dialog"}, {"dialog", d["id"]}, {"result", result}});
}

std::vector<std::string> TestSession::messages() const {
    std::vector<std::string> out;
    // Reads the full log, so dismissed and reset dialogs still count.
    for (auto& op : sent_)
        if (op.value("op", std::string()) == "message") out.push_back(op.value("text", std::string()));
    return out;
}

}  // namespace web
