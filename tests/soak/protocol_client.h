#pragma once

// One browser page of the server, spoken over HTTP as web/app.js speaks it: /api/start, /api/event and
// /api/poll, the operations that come back (form, update, add, remove, close, message, dismiss, reset...)
// kept as the page keeps them, so a program can find a form by its class, a control by its name, type
// values, fire events and answer the dialogs. The soak test and the hostile-input test drive the real
// server with it.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/control.h"  // web::Json

namespace soak {

// A request the server answered with an HTTP error (status > 0) or not at all (status 0: the
// connection failed, or the server was killed), or a handler still busy past the client's patience.
struct ProtocolError : std::runtime_error {
    int status = 0;
    bool timedOut = false;
    ProtocolError(int s, const std::string& what, bool hung = false)
        : std::runtime_error(what), status(s), timedOut(hung) {}
};

struct ClientControl {
    std::uint64_t id = 0;
    std::uint64_t form = 0;
    std::string name;
    std::string kind;  // as the server sends it ("edit", "button", "grid", ...)
    web::Json props;   // the latest properties (caption, text, value, items, enabled, visible, ...)
};

class ProtocolClient {
public:
    ProtocolClient(std::string host, int port);
    ~ProtocolClient();
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    // Starts (or restarts) the page; the answer's operations are applied. Polls while the server says busy.
    web::Json start();

    // Starts the page and logs in to the demo data source as that user of the hotel, answering the boxes
    // that follow a login; false, with the login dialog still open, when it was refused.
    bool logIn(int hotel, const std::string& user, const std::string& password);
    // The same on the page as it is (its database box as it stands): the login button, the dialog, Ok.
    bool logInHere(int hotel, const std::string& user, const std::string& password);

    // The forms shown, oldest first, and the newest shown form of a class (its "cls"), 0 when none.
    std::vector<std::uint64_t> forms() const;
    std::uint64_t formOf(std::string_view className) const;
    std::string classOf(std::uint64_t form) const;
    // A control of a form by name (nullptr when none), and every control of a form.
    const ClientControl* find(std::uint64_t form, std::string_view name) const;
    std::vector<const ClientControl*> controls(std::uint64_t form) const;
    // The controls that lie in a control of a form (its children, theirs, ...); none when it is not there.
    std::vector<const ClientControl*> within(std::uint64_t form, std::string_view name) const;
    // Whether a control is there and it and every control it lies in are visible and enabled.
    bool usable(std::uint64_t form, std::string_view name) const;

    // A value for a control; it travels with the next event, as the page sends it.
    void type(std::uint64_t form, std::string_view control, web::Json value);
    // Types a value as a user does and leaves the control: "change" and then "exit" are fired where the
    // control listens for them. Returns the operations of those events.
    web::Json fill(std::uint64_t form, std::string_view control, web::Json value);
    // Fires an event of a control and applies what comes back (polling while busy); returns the answer
    // with every operation gathered. Throws std::runtime_error when the control is unknown.
    web::Json fire(std::uint64_t form, std::string_view control, const std::string& event,
                   web::Json args = web::Json::object());
    web::Json click(std::uint64_t form, std::string_view control) { return fire(form, control, "click"); }
    // Clicks an item of the main page's menu by the menu item's control name (e.g. "mTesaNewCard").
    web::Json menu(std::string_view itemName);

    // The latest open dialog (message box or question) as the server sent it, or nothing.
    std::optional<web::Json> dialog() const;
    // Presses a button of the latest open dialog.
    web::Json answer(int result);
    // Every open dialog, oldest first, and a press on one of them by its id, in whatever order a page's
    // user answers them.
    std::vector<web::Json> openDialogs() const;
    web::Json answer(std::uint64_t dialog, int result);
    // The texts of every message box shown so far.
    std::vector<std::string> messages() const;
    // Every message box shown so far, as the server sent it (type, text, buttons...).
    const std::vector<web::Json>& boxes() const;

    // Sends a raw body to /api/event (for hostile input); returns the HTTP status; the answer is applied
    // when it is 200.
    int sendRaw(std::string_view body);
    // The page's sign that its user types, as web/app.js sends it a second after a change: the values
    // typed since the last event, which still travel with the next one.
    web::Json typingSign();
    // A poll with a body of the caller's (a stranger's sign, say), which a page sends without its user:
    // its operations are applied and returned. Throws ProtocolError as a request does.
    web::Json poll(web::Json body = web::Json::object());
    // The page's socket, held open and answering the server's pings as a browser holds it, until
    // closeSocket() or the client goes; closing it is what closing the browser does to it.
    void openSocket();
    void closeSocket();
    // A cookie the browser holds from before (CurrentDBName, say), sent with every request from now on.
    void setCookie(const std::string& name, const std::string& value);
    // A cookie the server set (an HttpOnly one too, as a browser keeps it), empty when none; and all.
    std::string cookie(const std::string& name) const;
    std::map<std::string, std::string> cookies() const;
    // The device cookies the browser holds: what it keeps from one login of its user to the next.
    std::map<std::string, std::string> deviceCookies() const;
    // A header sent with every request from now on (the X-Forwarded-For of a proxy in front, say).
    void setHeader(const std::string& name, const std::string& value);
    // The HTTP status of the last request.
    int lastStatus() const;

    // How long a request and the polls after it may take before the server counts as hung (60 s).
    void setPatience(std::chrono::milliseconds patience);
    // A request whose answer has not begun within `patience` is given up, its connection closed, as a
    // script that does not wait gives it up: ProtocolError with status 0. None: wait as a page does.
    void giveUpAfter(std::optional<std::chrono::milliseconds> patience);
    // The message boxes that came with the last request (or its dialog answer), oldest first.
    const std::vector<web::Json>& lastMessages() const;
    // Whether a "stale" or "restart" operation came: the page is no longer the session's.
    bool stale() const;
    // How often the server made the page's session again (it had ended the page nobody had logged in
    // to, for room or as it stood idle) from what the page sent.
    int remakes() const;
    // The id of a shown form's control by name, or 0; the control the name finds is the first made.
    std::uint64_t idOf(std::uint64_t form, std::string_view name) const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace soak
