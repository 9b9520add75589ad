#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/web/controls.h"
#include "platform/web/form.h"

namespace web {

class WebSession;

// The user's right for an action on a screen as the application reads it now (SessionModule::screenAccess).
enum class Access {
    Allowed,
    Refused,
    // The rights could not be read (the database connection was lost): nothing is refused for it.
    Failed,
    // The session no longer acts for its user (his account was deleted or has expired); the module has
    // told him.
    Ended,
};
struct ScreenAccess {
    Access access = Access::Allowed;
    // In the session's language: the refusal, or what failed; empty when the module has shown it already.
    std::string text{};
};

// The application's object for one browser session (its connection, user, settings). It is
// made by the factory given to the server when the session starts, on the session's thread,
// and destroyed with the session after its forms. The session calls each of these through its guard
// (WebSession::guard): what one throws is shown or logged, and the session goes on.
class SessionModule {
public:
    virtual ~SessionModule() = default;
    // On the session's thread whenever it runs out of work: after an event, or when a handler starts
    // waiting for the browser (a question, a modal form's exec), which `handlerWaiting` tells. What
    // the module holds for one event's sake goes back here.
    virtual void idle(bool /*handlerWaiting*/) {}
    // On every later thread of the session before its first task: a page nobody has logged in to
    // gives its thread back between events (see WebSession::hasThread), and what the module keeps
    // per thread is set again here.
    virtual void attachThread() {}
    // On the session's thread before a browser's event or upload is handled (never before the answer
    // to a box): false drops it. A module whose ground moved under it (its data source changed) says
    // so here rather than let a handler begin work on the old one.
    virtual bool beforeEvent() { return true; }
    // On the session's thread while a page nobody has logged in to is made again (remakeAsync): shows
    // the form of that class as the page had it open (the login dialog), or says it cannot.
    virtual bool reopen(const std::string& /*className*/) { return false; }
    // The user's right for an action ("Open", "Add", "Edit") on a screen (a key of Form::bindScreen), as it
    // stands now. The session asks before each event of a form bound to a screen (see Form::bindScreen).
    virtual ScreenAccess screenAccess(std::string_view /*screenKey*/, std::string_view /*action*/) { return {}; }
};

using ModuleFactory = std::function<std::unique_ptr<SessionModule>(WebSession&)>;

// A handler's wait for something other than the browser (a turn in a line) that holds no thread
// (WebSession::suspend). Copies share one wait, which goes on exactly once.
class PagePresence;

class Resumption {
public:
    // From any thread, once: `then` runs on the session's thread as a part of the event that
    // suspended (its form, its rights, its page's wait), and the event ends with it unless it suspends
    // again. An empty `then` just ends the event. Nothing runs when the session ended or the event's
    // form is gone meanwhile: `then` is then destroyed on the calling thread, which frees what it holds.
    // A second call throws std::logic_error.
    void resume(std::function<void()> then) const;
    // Whether this wait went on already.
    bool resumed() const;

private:
    friend class WebSession;
    struct State;
    explicit Resumption(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};
using Logger = std::function<void(std::string_view)>;

// What a handler's wait without its thread (WebSession::suspend) stands for when the server may end its
// page to make room for another (ServerOptions::maxAnonymous): the name it waits under (a login's
// account) and how firmly it holds its place, 0 giving way first.
struct WaitFor {
    std::string name;
    int hold = 0;
};

enum class MsgType { Information, Warning, Error, Confirmation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

struct SessionOptions {
    std::filesystem::path cacheRoot;  // the session's own folder is made below it
    ModuleFactory module;             // may be empty (a session without a module)
    Logger log;                       // empty: standard error
    std::chrono::milliseconds askTimeout = std::chrono::minutes(15);
    bool arabic = false;
    std::string theme = "light";
    // The cookies of the request that starts the session, readable already by the module factory.
    std::map<std::string, std::string> cookies;
    // What the session this one follows handed over as it ended (WebSession::restart): the module
    // factory finishes there what the other began (a login as another user).
    Json handedOver;
    // The device the request that starts the session proved (ServerOptions::deviceOf); empty for none.
    std::string device;
};

// One browser session. Its handlers run one at a time on the session's own thread, where
// WebSession::current() (and web::session()) gives the session. The operations below the
// "server side" mark are for the HTTP layer and tests and may be called from any thread.
class WebSession {
public:
    WebSession(std::string id, SessionOptions options);
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    static WebSession& current();
    static WebSession* tryCurrent();

    // The id the browser's cookie holds; it changes with renewId().
    std::string id() const;
    // Gives the session a new id; the browser's cookie follows with the next answer. Called at
    // login and logout so that an id seen before cannot ride on the user's rights.
    void renewId();
    // The address of the browser's latest request ("-" for a session without HTTP).
    std::string clientAddress() const;
    // A logged-in session lives for the full idle time-out, an anonymous one only briefly. False
    // also lets go of the account logIn() named.
    void setAuthenticated(bool value);
    bool authenticated() const;
    // The session counts as logged in for `account` (whatever names one user: data source, hotel,
    // user), from the address of the current request. The server bounds the sessions of an account,
    // of an address and of its network (ServerOptions): it may end the account's session idle
    // longest to make room, or throws UserError, in both languages, and the session stays as it was.
    void logIn(const std::string& account);
    std::string account() const;
    std::string loginAddress() const;
    // Whether a handler of the session runs (or an event waits for one).
    bool busy() const;
    // Whether ending the session now would lose somebody's work: a handler runs or waits inside its
    // event, a question waits for its answer, or a form holds changes not saved (Form::unsavedChanges,
    // or values the page reported typed into a box of a form that tracks its changes, not yet sent
    // with an event).
    bool holdsWork() const;
    // The windows shown (not the page) that hold work not saved: changes a form tracks, or values the
    // page said were typed into a box of such a form and has not sent yet. On the session's thread.
    std::vector<const Form*> windowsWithUnsavedWork() const;
    // When a person last used the page: an event, a page load, an upload, or, once somebody logged in,
    // a typing sign whose boxes really changed (noteTyping). Polls, a timer's ticks and the socket
    // alone do not count.
    std::chrono::steady_clock::time_point lastActive() const;
    template <class T>
    T& module() {
        auto* m = dynamic_cast<T*>(module_.get());
        if (!m) throw std::logic_error("the session has no module of this type");
        return *m;
    }

    // Language: texts come from the server already in it; Arabic pages are right-to-left.
    bool arabic() const { return arabic_; }
    void setArabic(bool v);
    const std::string& theme() const { return theme_; }
    void setTheme(std::string name);
    // How this session writes a date (yyyymmdd, above 0) and a time (hhmm) wherever the layer
    // formats one (fmt::date, fmt::time), so that a grid reads like the rest of the program; an
    // empty function leaves the layer's own "yyyy/mm/dd" and "hh:mm".
    struct DisplayFormats {
        std::function<std::string(int)> date;
        std::function<std::string(int)> time;
    };
    void setDisplayFormats(DisplayFormats formats) { displayFormats_ = std::move(formats); }
    const DisplayFormats& displayFormats() const { return displayFormats_; }
    static const std::vector<std::string>& themes();

    // Forms. create() makes a new instance owned by the session; instance() gives the live
    // one of that class or makes it.
    template <class T, class... A>
    T& create(A&&... args) {
        auto f = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *f;
        adopt(std::move(f));
        return ref;
    }
    template <class T>
    T* find() const {
        for (auto& f : forms_)
            if (auto* t = dynamic_cast<T*>(f.get())) return t;
        return nullptr;
    }
    template <class T>
    T& instance() {
        if (T* t = find<T>()) return *t;
        return create<T>();
    }
    const std::vector<std::unique_ptr<Form>>& forms() const { return forms_; }
    Form* formById(std::uint64_t id) const;
    // The shown, visible window over every other (not the page); nullptr when none is open.
    Form* topWindow() const;
    // Before the user's work ends as a whole (the program is left): every window holding unsaved
    // changes, the top one first, comes to the front and asks about them as its Close does. False
    // when the user chose Cancel (the window stays as it was); a refused save ends the event.
    bool settleForms();

    // Message boxes. The callback, when given, gets the button pressed (mrOk, mrYes...).
    void message(std::string text, MsgType type = MsgType::Information, std::function<void(int)> callback = {});
    void confirm(std::string text, Buttons buttons, std::function<void(int)> callback);
    // Asks and waits for the answer; the calling handler goes on with it. Returns mrCancel
    // when nobody answers within the ask time-out or the session ends meanwhile.
    int ask(std::string text, Buttons buttons = Buttons::YesNo, MsgType type = MsgType::Confirmation);

    // Browser cookies (path "/"); the value as the browser sent it with the current event.
    std::string cookie(const std::string& name) const;
    // Every cookie of the current event whose name begins so.
    std::map<std::string, std::string> cookiesStartingWith(std::string_view prefix) const;
    // A cookie the page's script sets (and can read).
    void setCookie(const std::string& name, const std::string& value, int hours = 120);
    // A cookie the server sets in its answer's header: HttpOnly and SameSite=Strict (Secure under
    // HTTPS), so no script of the page ever reads it. Zero seconds deletes it.
    void setServerCookie(const std::string& name, const std::string& value, std::chrono::seconds maxAge);
    struct ServerCookie {
        std::string name, value;
        std::chrono::seconds maxAge{0};
    };
    // Those set since the last call, for the answer's header; any thread.
    std::vector<ServerCookie> takeServerCookies();

    // The session's folder for produced files and uploads; removed with the session.
    const std::filesystem::path& folder() const { return folder_; }
    // A path in the folder for a file name the program chose; directories are stripped.
    std::filesystem::path filePath(std::string_view name) const;
    // A URL that serves a file of the folder to this session only; download asks the browser
    // to save it under the given name.
    std::string fileUrl(const std::filesystem::path& file, bool download = false, std::string name = {});
    void download(const std::filesystem::path& file, std::string name = {});
    void openUrl(std::string url);

    // Sends the changes made so far now, while the handler goes on (progress of a long loop).
    // Calls closer together than a tenth of a second are merged.
    void flush();
    // Ends this session once the current answer is delivered; the browser starts afresh. What is
    // handed over reaches the module of the session that follows for this browser (SessionOptions::
    // handedOver), and nobody else: it waits for the ended session's own cookie, briefly.
    void restart(Json handOver = {});
    const Json& handedOver() const { return opt_.handedOver; }
    // Code on the session's thread that waits for something else (a password check's turn) stops
    // waiting once the session is asked to end.
    std::stop_token stopToken() const { return stopSource_.get_token(); }
    // Whether the page is still there, for code away from the session's thread (a login's try that
    // waits in a line); it holds nothing of the session.
    PagePresence presence() const;
    // Lets the running handler wait without its thread: it returns after handing the resumption to
    // whatever it waits for, and the event stays open meanwhile, as a long handler's does: the session
    // counts as busy and holding work, the page's request waits and is answered busy (the page polls),
    // the page's further events wait their turn behind it, and a page nobody has logged in to may give
    // its thread back. One wait at a time; a wait never resumed ends its event when its last copy goes
    // (and says so in the log). Stopping the session ends the wait: the stop token tells what it waits
    // for to give up, and a resumption after that runs nothing. On the session's thread, in a handler.
    // A wait that says what it stands for (`mayGiveWay`) may be asked to give up for another page's room
    // (leaveToken): what it waits for then lets go, and the rest of its event says so to its page.
    Resumption suspend(std::optional<WaitFor> mayGiveWay = std::nullopt);
    // Asked once the server took the page's room from its waiting event (leaveForRoom): what the handler
    // waits for gives up, and the event ends with what its handler says then (a login's "come back").
    std::stop_token leaveToken() const { return leaveSource_.get_token(); }

    // Queues a protocol operation for the browser (see docs/web.md).
    void pushOp(Json op) { ops_.push_back(std::move(op)); }
    // Runs after the current handler has finished (still inside the same event).
    void afterEvent(std::function<void()> fn) { after_.push_back(std::move(fn)); }
    void log(std::string_view line) const;

    // ---- server side ----
    // An answer is {"ops": [...], "busy": bool}. The asynchronous forms call `done` exactly once,
    // from whichever thread makes the answer ready (never under the session's lock): when there are
    // operations for the browser, when the session falls idle, when it stops, or when expire()
    // ends the wait of a long poll that ran out. They return the waiter's number for expire().
    using AnswerFn = std::function<void(Json)>;
    // The page (re)loaded: every shown form and open question again. The answer carries the
    // page's number; events of an older page of the session are told the page is stale.
    std::uint64_t startAsync(AnswerFn done);
    // One event of the browser: {"form", "control", "event", "args", "values", "page"}.
    std::uint64_t postAsync(Json event, AnswerFn done);
    // More operations of a handler that is still running.
    std::uint64_t pollAsync(Json request, AnswerFn done);
    // A page nobody has logged in to whose session is gone (it stood idle, or made room) asks again,
    // saying what it showed: {"forms": [{"cls", "values": {control name: value}}...], "target": {"cls",
    // "control"}}. This new session opens those forms as the page had them (SessionModule::reopen),
    // puts their boxes' values back, sends the whole page as startAsync does, and then runs `event`
    // (the request's own, when it was one: "event", "args") on the named control.
    std::uint64_t remakeAsync(Json remake, Json event, AnswerFn done);
    std::uint64_t uploadAsync(std::uint64_t form, std::uint64_t control, UploadedFile file, AnswerFn done);
    void expire(std::uint64_t waiter);
    // The browser closed the connection a request waited on: the request ends as expire() ends it, and
    // the page counts as left (Standing::left) until it asks again.
    void requestClosed(std::uint64_t waiter);
    // Called, outside the session's lock, when operations wait and no request waits for them (the
    // page's socket tells the browser to ask). Returns a key for clearNotifier.
    std::uint64_t setNotifier(std::function<void()> notify);
    void clearNotifier(std::uint64_t key);

    // Blocking forms of the same, for tests and tools: they wait at most `wait`.
    Json start(std::chrono::milliseconds wait);
    Json post(Json event, std::chrono::milliseconds wait);
    Json poll(std::chrono::milliseconds wait);
    Json upload(std::uint64_t form, std::uint64_t control, UploadedFile file, std::chrono::milliseconds wait);
    // Runs code on the session's thread as if it were a handler; for tests.
    Json call(std::function<void()> fn, std::chrono::milliseconds wait);

    // Whether the control is a file upload the session takes now (of a form it shows, enabled and
    // visible, and the session logged in or the control open to visitors); any thread.
    bool acceptsUpload(std::uint64_t form, std::uint64_t control) const;
    // Counts an upload against the session's total; false when it would pass `limit`.
    bool reserveUpload(std::uint64_t bytes, std::uint64_t limit);
    // Whether a thread runs now. A page nobody has logged in to holds none between events, also with
    // a modal form shown with a callback (the login dialog), unless a box is open or a handler waits
    // inside its event: thousands of such pages cost their forms' memory only. Any thread.
    bool hasThread() const;
    // Gives back what reserveUpload counted, once the file is gone.
    void releaseUpload(std::uint64_t bytes);
    // An upload's body on its way; false when `most` are on their way already.
    bool beginUpload(int most);
    void endUpload();

    void setRequestCookies(std::map<std::string, std::string> cookies);
    void setClientAddress(std::string address);
    // The new id asked for by renewId(), once; the server re-keys the session and sets the cookie.
    std::optional<std::string> takeRenewedId();
    // What restart() was asked to hand over, once.
    Json takeHandOver();
    struct ServedFile {
        std::filesystem::path path;
        std::string name;
        bool attachment = false;
    };
    std::optional<ServedFile> servedFile(const std::string& token) const;
    // When the page last sent a request or was answered one.
    std::chrono::steady_clock::time_point lastSeen() const;
    // What the room rules of the server see of the session, read at once. Any thread.
    struct Standing {
        bool authenticated = false;
        std::string account;
        std::string loginAddress;
        bool holdsWork = false;
        // A request of the page waits for its answer, or its socket is open: its browser is there.
        bool present = false;
        // The last sign of the browser: a request, an answer, the socket's opening or a frame on it.
        std::chrono::steady_clock::time_point lastHeard;
        std::chrono::steady_clock::time_point lastActive;
        bool proven = false;
        // The browser gave up its last request, closing its connection, and asked nothing since.
        bool left = false;
        // The page waits for the answer to an event: it is under way, or waits for its resumption (a
        // login waiting for its check's turn, or in its check); or for its first answer, its session
        // just made.
        bool waiting = false;
        // The address of its latest request.
        std::string address;
        // Its event waits without a thread as a WaitFor, and nothing went on with it yet: it may give way.
        std::optional<WaitFor> mayGiveWay;
    };
    Standing standing() const;
    // The page's socket opened, answered (a pong) or closed; an open socket shows the browser is there.
    void socketOpened();
    void socketHeard();
    void socketClosed();
    // A page nobody has logged in to whose user proved a right another way (the database's
    // administrator adding a hotel, the maintenance code) holds what its page cannot send again: it is
    // never the page that makes room.
    void setProven();
    // The server takes the page's room while its event waits as a WaitFor (suspend) and nothing went on
    // with it yet: true, and the session leaves from then on; false, changing nothing, for any other.
    // Under the server's lock; callLeave() then asks the wait to give up (leaveToken), outside it. The
    // session ends once that event has answered, its answer going to the request that waits for it.
    bool leaveForRoom();
    void callLeave();
    // The device the session's first request proved (SessionOptions::device).
    const std::string& device() const { return opt_.device; }
    // Asks the thread to end; it frees the forms and the module and removes the folder. The page's
    // requests are answered with a restart that says why the session ended (docs/web.md): "stopped"
    // when the server stops, "ended" when it stood idle or made room, "failed" when the layer itself
    // failed under it; empty for a restart the program asked for, which the page follows at once.
    void stop(std::string reason = "ended");
    // Running still, or stopped with an answer nobody has taken yet: its page's next request is its own.
    bool lastAnswerWaits() const;
    bool finished() const;
    bool restartRequested() const;
    // Called on the session's thread once the answer of a restart went out.
    std::function<void(WebSession&)> onRestart;
    // Set by the server: admits a login under its rules (logIn), calling setLoggedIn, or throws.
    std::function<void(WebSession&, const std::string& account)> onLogIn;
    void setLoggedIn(const std::string& account, std::string address);

private:
    friend class Form;
    friend class Control;

    struct Task {
        enum Kind { Event, Start, Upload, Call, Remake, Resume } kind = Event;
        Json event;
        UploadedFile file;
        std::function<void()> fn;
        // A resumption's: the wait it ends and the event it goes on with.
        std::uint64_t suspension = 0;
        EventOrigin origin{};
        std::string acting{};
    };
    // What a resumption reaches the session by; the session lets go of it as it finishes.
    struct ResumeLink {
        std::mutex mu;
        WebSession* session = nullptr;
    };
    friend class Resumption;
    friend class PagePresence;
    // Any thread: queues the resumption's task; false (and `then` left as it was) when the session
    // ended or waits for no such resumption.
    bool enqueueResume(std::uint64_t suspension, EventOrigin origin, std::string acting, std::function<void()>& then);
    // A request stops waiting: its time was up, or its browser closed its connection.
    void endWaiter(std::uint64_t waiter, bool closed);
    // Under mu_: whether a task may run now (a suspended event holds back all but its resumption).
    std::deque<Task>::const_iterator nextTaskLocked() const;
    bool runnableLocked() const { return nextTaskLocked() != queue_.end(); }
    struct Dialog {
        Json op;
        std::function<void(int)> callback;
        bool waiting = false;
        std::optional<int> answer;
        // The event whose handler asked: its callback runs under that event's rights.
        EventOrigin origin{};
        // The window that asked was there as it asked: the question goes with it (withdrawOrphanedDialogs).
        bool owned = false;
        // Its window went while ask() waited on it: the handler's event ends.
        bool withdrawn = false;
    };

    struct Waiter {
        std::uint64_t id;
        AnswerFn done;
    };
    using Ready = std::vector<std::pair<AnswerFn, Json>>;

    void adopt(std::unique_ptr<Form> form);
    void setUploadTarget(std::uint64_t form, std::uint64_t control, bool live);
    // On the session's thread: what acceptsUpload() and the room rules (standing) answer for, as it
    // is now: the upload controls, the open questions, the boxes and the forms' unsaved changes.
    void publishState();
    // Under mu_: the values a page reports typed (a typing sign, an event's values) against what it
    // reported before; true when a box of the page really changed.
    bool noteTyping(const Json& values, bool sent);
    // Under mu_: holdsWork().
    bool workHeld() const;
    // Under mu_: the event waits as a WaitFor, nothing went on with it, and its room was not taken.
    bool mayLeaveLocked() const;
    std::uint64_t enqueue(Task t, AnswerFn done, bool restartOutbox = false);
    Json wait(const std::function<std::uint64_t(AnswerFn)>& begin, std::chrono::milliseconds wait);
    // Under mu_: hands the outbox to waiting requests while an answer is ready. release() then
    // unlocks and calls them, or the notifier when operations wait with nobody to take them.
    bool answerReady() const;
    Json takeAnswer();
    // The restart a stopped session answers with; under mu_.
    Json endedOp() const;
    void release(std::unique_lock<std::mutex>& lock);
    // An event or poll of a page older than the latest start, answered at once; `otherSession` when the
    // page was never one of this session's (its own session ended, its browser's cookie moved on).
    static Json staleAnswer(bool arabic, bool otherSession);
    // Under mu_: a request that names a page other than the latest start; one that names a page this
    // session never made.
    bool otherPage(const Json& request) const;
    bool otherSessionsPage(const Json& request) const;
    void run() noexcept;
    // Runs tasks until done() holds, the deadline passes or the session stops. True when the thread
    // gave itself back instead (an idle anonymous page).
    bool loop(const std::function<bool()>& done, std::optional<std::chrono::steady_clock::time_point> deadline);
    // Under mu_: whether the thread may end until the next task.
    bool mayPark() const;
    // Under mu_: a session without a thread gets one (which first waits for the last to end).
    void wake();
    void runTask(Task& t);
    // Every call from the layer into form or module code: a refusal (UserError) is its box in the
    // session's language, any other failure the "Unexpected error" box and a log line naming the form
    // and control that acted. The form and what was typed into it stay. False when fn did not finish.
    bool guard(const std::function<void()>& fn) noexcept;
    // The last resort of the session's thread: something outside any form failed. The session ends,
    // saying so to its page; the server and every other session go on.
    void endForFault(std::exception_ptr e) noexcept;
    // Frees the forms closed by now; a form closed while others are freed runs its onClose afterwards.
    void freeClosedForms();
    // The window on top when a task began (activeWindow_) and the show clock then.
    struct TaskStart {
        std::uint64_t top = 0;
        std::uint64_t clock = 0;
    };
    // Runs the activation of the window that came back on top during the task (Form::onActivate).
    bool activateTop(const TaskStart& at);
    void handleEvent(const Json& ev);
    // The page again, whole (a start, a remake).
    void showWholePage();
    void remake(const Json& task);
    // Whether the form may act now by the rights of the screen it is bound to (Form::bindScreen), with
    // the save's right as well when `save` and it names one. A form whose right to stay open is gone is
    // closed with a message; a refused save, a failed read and an ended account are shown (or were) and
    // the action does not run. True for a form bound to no screen.
    bool screenAllows(Form& f, bool save);
    // The same for the event a handler runs for (origin_), once the user has answered it: true when the
    // form is gone or bound to no screen.
    bool originAllows();
    // Runs fn as a part of the origin's event (a callback of its question or modal form): not at all
    // when the form's rights refuse it now.
    void runFor(EventOrigin origin, const std::function<void()>& fn);
    // Closes a form whose right to stay open was taken away, saying so in the session's language.
    void closeForRights(Form& f);
    void handleDialogAnswer(const Json& ev);
    // The window (form or frame of a form) an event came to, as EventOrigin names it, is no longer
    // shown: its form closed or is gone, or its frame was taken off the form. False for no window.
    bool windowGone(const EventOrigin& origin) const;
    // Whether a question of `origin` belongs to its window: one that was shown when it asked.
    bool owns(const EventOrigin& origin) const { return origin.form != 0 && !windowGone(origin); }
    // The questions whose window went are taken off the page; their callbacks never run.
    void withdrawOrphanedDialogs();
    // The control's window within its form: the innermost frame it lies in, 0 for the form itself.
    static std::uint64_t windowOf(const Control& c);
    // What the event that brought values does with one its box does not take.
    enum class ValueAct {
        // No act of the user (a timer's tick, a hover, the focus moving, an answer to a box): a value of
        // the wrong kind (NotTaken) is put back quietly and the event goes on; any other refusal ends it.
        None,
        // An act (a click, a double click, a key, a change, a cell edit, a sort, a close): every refusal
        // ends it with its box, its handler not run.
        Act,
        // An act that leaves its form or discards its edit (its close box, Escape, its cancel button, a
        // button that discards): a value of that form that a box does not take goes and the act goes on;
        // a value of another form as Act.
        Leave,
    };
    static ValueAct valueAct(const std::string& event, const Form* f, const Control* c);
    // Takes the values typed since the last event, each box checking its own. The first refusal that
    // ends the event is rethrown once every value has been taken, and the page is told which forms
    // refused one, so that it drops the acts on them it made before it showed why.
    void applyValues(const Json& values, ValueAct act = ValueAct::Act, const Form* of = nullptr);
    void reportError(std::exception_ptr e) noexcept;
    void afterTask(const TaskStart& at);
    Json collectOps();
    void deliver(Json ops);
    Control* controlById(std::uint64_t id) const;
    std::uint64_t openDialog(std::string text, MsgType type, Buttons buttons, Dialog d);

    std::string id_;  // under mu_
    std::string clientAddress_ = "-";
    bool authenticated_ = false;
    std::string account_;
    std::string loginAddress_;
    bool renewPending_ = false;
    SessionOptions opt_;
    std::filesystem::path folder_;
    std::unique_ptr<SessionModule> module_;
    std::vector<std::unique_ptr<Form>> forms_;
    std::vector<std::unique_ptr<Form>> closed_;
    Json ops_ = Json::array();
    std::map<std::uint64_t, Dialog> dialogs_;
    std::vector<std::function<void()>> after_;
    bool arabic_ = false;
    std::string theme_;
    DisplayFormats displayFormats_;
    int depth_ = 0;
    // The event whose handler runs now (see EventOrigin); none outside a form's event.
    EventOrigin origin_{};
    // The form and control whose code runs now, "form.control", for the log line of a failure.
    std::string acting_;
    // Forms are being destroyed: a form closed meanwhile leaves its onClose for afterwards.
    int freeing_ = 0;
    std::uint64_t showClock_ = 0;
    // The window known to be on top: a window takes it by opening, and by activation otherwise.
    std::uint64_t activeWindow_ = 0;
    std::chrono::steady_clock::time_point lastFlush_{};

    // Shared with the HTTP threads, under mu_.
    mutable std::mutex mu_;
    std::condition_variable workCv_;
    std::deque<Task> queue_;
    std::deque<Waiter> waiters_;
    std::uint64_t nextWaiter_ = 1;
    std::function<void()> notifier_;
    std::uint64_t notifierKey_ = 0;
    std::uint64_t page_ = 0;
    std::uint64_t firstPage_ = 0;  // the number of this session's first page (page numbers are the process's)
    std::uint64_t uploadedBytes_ = 0;
    int uploadsInFlight_ = 0;
    // Published by the session's thread after each task (publishState), read by the server's rules.
    bool questionOpen_ = false;
    bool handlerWaiting_ = false;
    bool unsavedForms_ = false;
    // The boxes of the live forms, each with whether its form tracks its changes.
    std::map<std::uint64_t, bool> boxes_;
    // The last value the page reported for each box (a hash), and the boxes typed into since their
    // values last travelled with an event.
    std::map<std::uint64_t, std::size_t> typed_;
    std::set<std::uint64_t> pendingTyped_;
    int socketsOpen_ = 0;
    std::chrono::steady_clock::time_point socketHeard_{};
    bool left_ = false;
    bool proven_ = false;
    std::set<std::pair<std::uint64_t, std::uint64_t>> uploadTargets_;
    Json outbox_ = Json::array();
    bool idle_ = false;
    bool stopping_ = false;
    std::string endReason_;
    bool finished_ = false;
    bool parked_ = false;
    bool restart_ = false;
    Json handOver_;
    std::vector<ServerCookie> serverCookies_;
    std::stop_source stopSource_;
    // The event waiting for its resumption, by number (0: none), and the last number given.
    std::uint64_t suspended_ = 0;
    std::uint64_t suspensions_ = 0;
    // What that wait stands for when it may give way for room, and whether the server took its room.
    std::optional<WaitFor> waitFor_;
    bool leaving_ = false;
    std::stop_source leaveSource_;
    std::shared_ptr<ResumeLink> link_ = std::make_shared<ResumeLink>();
    std::map<std::string, std::string> cookies_;
    std::map<std::string, ServedFile> files_;
    std::chrono::steady_clock::time_point lastSeen_;
    std::chrono::steady_clock::time_point lastActive_;
    std::thread thread_;
};

// What code away from a session's thread may ask of its page (WebSession::presence()): whether anybody
// still waits there. It holds no session; once the session ended its page counts as gone.
class PagePresence {
public:
    PagePresence() = default;
    enum class State {
        Asking,  // a request of the page waits for its answer, or a socket of it is open
        Quiet,   // neither, and it was heard from within the quiet time asked about
        Left,    // its browser gave up its last request and asked nothing since, within that time
        Gone,    // silent for the quiet time, or its session ended
    };
    // Asking for a presence of no session.
    State state(std::chrono::steady_clock::duration quiet) const;
    // True when no request of the page waits for its answer, no socket of it is open, and nothing was
    // heard from it for `quiet`; true once its session ended; false for a presence of no session.
    bool goneFor(std::chrono::steady_clock::duration quiet) const { return state(quiet) == State::Gone; }

private:
    friend class WebSession;
    explicit PagePresence(std::shared_ptr<WebSession::ResumeLink> link) : link_(std::move(link)) {}
    std::shared_ptr<WebSession::ResumeLink> link_;
};

// Hex text of that many random bytes from the system's secure source: session ids, the names of
// session folders and of uploads, file tokens.
std::string randomHex(std::size_t bytes);
// The extension of a file name as the server's own names carry it: lower-case letters and digits
// after the dot, at most eight; empty for anything else.
std::string fileExtension(const std::string& name);

// Shorthands for handlers.
WebSession& session();
// The text in the session's language: English first, then Arabic.
std::string tr(std::string_view english, std::string_view arabic);
template <class T, class... A>
T& create(A&&... args) {
    return session().create<T>(std::forward<A>(args)...);
}
void showMessage(std::string text, std::function<void(int)> callback = {});
void showError(std::string text, std::function<void(int)> callback = {});
void showWarning(std::string text, std::function<void(int)> callback = {});
void confirm(std::string text, std::function<void(int)> callback, Buttons buttons = Buttons::YesNo);
int ask(std::string text, Buttons buttons = Buttons::YesNo);
void flush();

// Shows a form modally; the callback gets the form and its modal result.
template <class F>
void showModal(F& form, std::type_identity_t<std::function<void(F&, int)>> callback) {
    form.showModal([&form, cb = std::move(callback)](int result) {
        if (cb) cb(form, result);
    });
}

}  // namespace web
