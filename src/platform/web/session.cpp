#include "platform/web/session.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "platform/web/not_available.h"
#include "platform/web/server.h"
#include "platform/web/user_error.h"

namespace web {

namespace {
thread_local WebSession* tlCurrent = nullptr;

struct CurrentScope {
    WebSession* saved;
    explicit CurrentScope(WebSession* s) : saved(tlCurrent) { tlCurrent = s; }
    ~CurrentScope() { tlCurrent = saved; }
};

// Page numbers are the process's, not a session's: a page of a session that ended (another page of its
// browser logged in) never passes for a page of the session the browser's cookie names now.
std::uint64_t nextPageNumber() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

bool validCookieName(const std::string& n) {
    if (n.empty() || n.size() > 64) return false;
    return std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

const std::string& title(MsgType t, bool ar) {
    static const std::string en[] = {"Information", "Warning", "Error", "Confirmation"};
    static const std::string arab[] = {"معلومات", "تحذير", "خطأ", "تأكيد"};
    return ar ? arab[static_cast<int>(t)] : en[static_cast<int>(t)];
}

Json buttonList(Buttons b, bool ar) {
    auto btn = [ar](int r, const char* e, const char* a) { return Json{{"result", r}, {"caption", ar ? a : e}}; };
    auto ok = btn(mrOk, "OK", "موافق");
    auto cancel = btn(mrCancel, "Cancel", "إلغاء");
    auto yes = btn(mrYes, "Yes", "نعم");
    auto no = btn(mrNo, "No", "لا");
    switch (b) {
        case Buttons::Ok: return Json::array({ok});
        case Buttons::OkCancel: return Json::array({ok, cancel});
        case Buttons::YesNo: return Json::array({yes, no});
        case Buttons::YesNoCancel: return Json::array({yes, no, cancel});
    }
    return Json::array({ok});
}

const char* typeName(MsgType t) {
    switch (t) {
        case MsgType::Information: return "info";
        case MsgType::Warning: return "warning";
        case MsgType::Error: return "error";
        case MsgType::Confirmation: return "confirm";
    }
    return "info";
}

std::atomic<std::uint64_t> nextDialog{1};

// The event a handler runs for, set for a while and put back.
struct OriginScope {
    EventOrigin& slot;
    EventOrigin saved;
    OriginScope(EventOrigin& s, EventOrigin now) : slot(s), saved(s) { slot = now; }
    ~OriginScope() { slot = saved; }
    OriginScope(const OriginScope&) = delete;
    OriginScope& operator=(const OriginScope&) = delete;
};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

std::string randomHex(std::size_t bytes) {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not start");
    std::vector<unsigned char> buf(bytes);
    randombytes_buf(buf.data(), buf.size());
    std::string hex(bytes * 2, '0');
    sodium_bin2hex(hex.data(), hex.size() + 1, buf.data(), buf.size());
    return hex;
}

std::string fileExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 8) return {};
    for (auto& c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "." + ext;
}

WebSession::WebSession(std::string id, SessionOptions options)
    : id_(std::move(id)),
      opt_(std::move(options)),
      arabic_(opt_.arabic),
      theme_(opt_.theme),
      cookies_(std::move(opt_.cookies)),
      lastSeen_(std::chrono::steady_clock::now()),
      lastActive_(lastSeen_) {
    if (opt_.cacheRoot.empty()) opt_.cacheRoot = std::filesystem::temp_directory_path() / "vw-web";
    folder_ = opt_.cacheRoot / randomHex(12);
    std::filesystem::create_directories(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    // The module is made on the session's thread so that it can reach the session.
    queue_.push_back(Task{Task::Call, {}, {}, [this] {
                              if (opt_.module) module_ = opt_.module(*this);
                          }});
    link_->session = this;
    thread_ = std::thread([this] { run(); });
}

WebSession::~WebSession() {
    stop();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lk(link_->mu);
    link_->session = nullptr;
}

WebSession& WebSession::current() {
    if (!tlCurrent) throw std::logic_error("no web session on this thread");
    return *tlCurrent;
}

WebSession* WebSession::tryCurrent() {
    return tlCurrent;
}

WebSession& session() {
    return WebSession::current();
}

std::string tr(std::string_view english, std::string_view arabic) {
    WebSession* s = WebSession::tryCurrent();
    return std::string(s && s->arabic() && !arabic.empty() ? arabic : english);
}

void WebSession::log(std::string_view line) const {
    if (opt_.log)
        opt_.log(line);
    else
        std::fprintf(stderr, "web: %.*s\n", static_cast<int>(line.size()), line.data());
}

// ---- identity ----

std::string WebSession::id() const {
    std::lock_guard lk(mu_);
    return id_;
}

void WebSession::renewId() {
    std::lock_guard lk(mu_);
    renewPending_ = true;
}

std::optional<std::string> WebSession::takeRenewedId() {
    std::lock_guard lk(mu_);
    if (!renewPending_) return std::nullopt;
    renewPending_ = false;
    id_ = randomHex(32);
    return id_;
}

std::string WebSession::clientAddress() const {
    std::lock_guard lk(mu_);
    return clientAddress_;
}

void WebSession::setClientAddress(std::string address) {
    std::lock_guard lk(mu_);
    clientAddress_ = std::move(address);
}

void WebSession::setAuthenticated(bool value) {
    std::lock_guard lk(mu_);
    authenticated_ = value;
    if (!value) account_.clear();
}

void WebSession::logIn(const std::string& account) {
    // The server's rules see every session; a session of its own (a test's, a tool's) has none.
    if (onLogIn) {
        onLogIn(*this, account);
        return;
    }
    setLoggedIn(account, clientAddress());
}

void WebSession::setLoggedIn(const std::string& account, std::string address) {
    std::lock_guard lk(mu_);
    authenticated_ = true;
    account_ = account;
    loginAddress_ = std::move(address);
}

std::string WebSession::account() const {
    std::lock_guard lk(mu_);
    return account_;
}

std::string WebSession::loginAddress() const {
    std::lock_guard lk(mu_);
    return loginAddress_;
}

bool WebSession::busy() const {
    std::lock_guard lk(mu_);
    return !(idle_ && queue_.empty());
}

bool WebSession::holdsWork() const {
    std::lock_guard lk(mu_);
    return workHeld();
}

bool WebSession::workHeld() const {
    if (!(idle_ && queue_.empty()) || handlerWaiting_ || questionOpen_ || unsavedForms_) return true;
    // Values typed into a box of a form that tracks its changes are its changes, sent or not yet.
    return std::any_of(pendingTyped_.begin(), pendingTyped_.end(), [this](std::uint64_t id) {
        auto box = boxes_.find(id);
        return box != boxes_.end() && box->second;
    });
}

std::vector<const Form*> WebSession::windowsWithUnsavedWork() const {
    std::set<std::uint64_t> typed;
    {
        std::lock_guard lk(mu_);
        typed = pendingTyped_;
    }
    std::vector<const Form*> out;
    for (const auto& f : forms_) {
        if (!f->live_ || f->fullPage()) continue;
        const bool tracked = f->tracksChanges() || !f->watches_.empty();
        if (f->unsavedChanges() ||
            (tracked && std::any_of(f->boxes_.begin(), f->boxes_.end(), [&](auto id) { return typed.contains(id); })))
            out.push_back(f.get());
    }
    return out;
}

WebSession::Standing WebSession::standing() const {
    std::lock_guard lk(mu_);
    Standing out;
    out.authenticated = authenticated_;
    out.account = account_;
    out.loginAddress = loginAddress_;
    out.holdsWork = workHeld();
    out.present = !waiters_.empty() || socketsOpen_ > 0;
    out.lastHeard = std::max(lastSeen_, socketHeard_);
    out.lastActive = lastActive_;
    out.proven = proven_;
    out.left = left_ && !out.present;
    // Made for a page whose request has not been queued yet: its thread may be idle already, but the
    // page waits for its first answer.
    out.waiting = firstPage_ == 0 || !(idle_ && queue_.empty());
    out.address = clientAddress_;
    if (mayLeaveLocked()) out.mayGiveWay = waitFor_;
    return out;
}

bool WebSession::mayLeaveLocked() const {
    // A wait whose resumption is queued went on already: its turn came, and its check is the page's.
    return waitFor_ && suspended_ != 0 && !leaving_ && !stopping_ &&
           std::none_of(queue_.begin(), queue_.end(), [](const Task& t) { return t.kind == Task::Resume; });
}

bool WebSession::leaveForRoom() {
    std::lock_guard lk(mu_);
    if (!mayLeaveLocked()) return false;
    leaving_ = true;
    return true;
}

void WebSession::callLeave() {
    leaveSource_.request_stop();
}

PagePresence WebSession::presence() const {
    return PagePresence(link_);
}

PagePresence::State PagePresence::state(std::chrono::steady_clock::duration quiet) const {
    if (!link_) return State::Asking;
    std::lock_guard lk(link_->mu);
    if (!link_->session) return State::Gone;
    const WebSession::Standing s = link_->session->standing();
    if (s.present) return State::Asking;
    if (std::chrono::steady_clock::now() - s.lastHeard >= quiet) return State::Gone;
    return s.left ? State::Left : State::Quiet;
}

void WebSession::socketOpened() {
    std::lock_guard lk(mu_);
    left_ = false;
    ++socketsOpen_;
    socketHeard_ = std::chrono::steady_clock::now();
}

void WebSession::socketHeard() {
    std::lock_guard lk(mu_);
    left_ = false;
    socketHeard_ = std::chrono::steady_clock::now();
}

void WebSession::socketClosed() {
    std::lock_guard lk(mu_);
    if (socketsOpen_ > 0) --socketsOpen_;
}

void WebSession::setProven() {
    std::lock_guard lk(mu_);
    proven_ = true;
}

bool WebSession::noteTyping(const Json& values, bool sent) {
    if (!values.is_object()) return false;
    bool changed = false;
    for (auto& [key, value] : values.items()) {
        std::uint64_t id = 0;
        const char* end = key.data() + key.size();
        if (auto [at, ec] = std::from_chars(key.data(), end, id); ec != std::errc() || at != end) continue;
        // Only the page's own boxes, each against what the page said of it before: a sign that repeats
        // itself, or names boxes the page does not have, is no typing.
        if (!boxes_.contains(id)) continue;
        // Text that is no UTF-8 is refused later by its box; here it is only told apart.
        const std::size_t hash = std::hash<std::string>{}(value.dump(-1, ' ', false, Json::error_handler_t::replace));
        auto [it, first] = typed_.try_emplace(id, hash);
        const bool differs = first || it->second != hash;
        it->second = hash;
        changed = changed || differs;
        if (sent)
            pendingTyped_.erase(id);
        else if (differs)
            pendingTyped_.insert(id);
    }
    return changed;
}

std::chrono::steady_clock::time_point WebSession::lastActive() const {
    std::lock_guard lk(mu_);
    return lastActive_;
}

bool WebSession::authenticated() const {
    std::lock_guard lk(mu_);
    return authenticated_;
}

// ---- language, theme ----

void WebSession::setArabic(bool v) {
    if (v == arabic_) return;
    arabic_ = v;
    pushOp({{"op", "lang"}, {"rtl", v}});
}

const std::vector<std::string>& WebSession::themes() {
    static const std::vector<std::string> names{"light", "dark"};
    return names;
}

void WebSession::setTheme(std::string name) {
    if (std::find(themes().begin(), themes().end(), name) == themes().end()) name = "light";
    if (name == theme_) return;
    theme_ = std::move(name);
    pushOp({{"op", "theme"}, {"name", theme_}});
}

// ---- forms ----

void WebSession::adopt(std::unique_ptr<Form> form) {
    form->session_ = this;
    forms_.push_back(std::move(form));
}

Form* WebSession::formById(std::uint64_t id) const {
    for (auto& f : forms_)
        if (f->id() == id) return f.get();
    return nullptr;
}

Form* WebSession::topWindow() const {
    Form* top = nullptr;
    for (auto& f : forms_)
        if (f->live_ && !f->fullPage() && f->visible() && (!top || f->shownAt_ > top->shownAt_)) top = f.get();
    return top;
}

bool WebSession::settleForms() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stacked;
    for (auto& f : forms_)
        if (f->live_) stacked.emplace_back(f->shownAt_, f->id());
    std::sort(stacked.rbegin(), stacked.rend());
    // A question or a save may open and close windows: each is looked up again.
    for (const auto& [shown, id] : stacked) {
        Form* f = formById(id);
        if (!f || !f->live_ || !f->unsavedChanges()) continue;
        f->bringToFront();
        if (!f->settleChanges()) return false;
    }
    return true;
}

bool WebSession::activateTop(const TaskStart& at) {
    Form* top = topWindow();
    const std::uint64_t id = top ? top->id() : 0;
    if (id == activeWindow_) return false;
    activeWindow_ = id;
    // The window on top when the task began never left the top for the user (a window opened and closed
    // over it within the task), and one the task opened came up by opening.
    if (!top || id == at.top || top->openedAt_ > at.clock) return false;
    guard([&] {
        // A window whose right is gone closes instead of reading its rows again; the one below it is next.
        if (!screenAllows(*top, false)) return;
        OriginScope scope(origin_, {id, false});
        acting_ = top->className();
        top->onActivate();
    });
    return true;
}

Control* WebSession::controlById(std::uint64_t id) const {
    for (auto& f : forms_)
        if (f->live_)
            if (Control* c = f->byId(id)) return c;
    return nullptr;
}

void WebSession::freeClosedForms() {
    // Destroying a form may close others (or free data sets that close forms); repeat. Their onClose
    // waits in after_ for the next round of afterTask.
    ++freeing_;
    while (!closed_.empty()) {
        auto doomed = std::move(closed_);
        closed_.clear();
        doomed.clear();
    }
    --freeing_;
}

// ---- dialogs ----

std::uint64_t WebSession::openDialog(std::string text, MsgType type, Buttons buttons, Dialog d) {
    std::uint64_t id = nextDialog.fetch_add(1);
    d.origin = origin_;
    // A window that closed before its handler asked leaves the question to nobody: it stays until answered.
    d.owned = owns(origin_);
    d.op = {{"op", "message"},
            {"id", id},
            {"type", typeName(type)},
            {"title", title(type, arabic_)},
            {"text", std::move(text)},
            {"buttons", buttonList(buttons, arabic_)},
            {"reply", static_cast<bool>(d.callback) || d.waiting}};
    pushOp(d.op);
    if (d.callback || d.waiting) dialogs_[id] = std::move(d);
    return id;
}

void WebSession::message(std::string text, MsgType type, std::function<void(int)> callback) {
    openDialog(std::move(text), type, Buttons::Ok, Dialog{{}, std::move(callback), false, {}});
}

void WebSession::confirm(std::string text, Buttons buttons, std::function<void(int)> callback) {
    openDialog(std::move(text), MsgType::Confirmation, buttons, Dialog{{}, std::move(callback), false, {}});
}

int WebSession::ask(std::string text, Buttons buttons, MsgType type) {
    if (tlCurrent != this) throw std::logic_error("ask() runs only on the session's own thread");
    {
        std::lock_guard lk(mu_);
        if (stopping_) return mrCancel;
    }
    std::uint64_t id = openDialog(std::move(text), type, buttons, Dialog{{}, {}, true, {}});
    auto deadline = std::chrono::steady_clock::now() + opt_.askTimeout;
    loop([&] { return dialogs_.at(id).answer.has_value(); }, deadline);
    auto it = dialogs_.find(id);
    int result = it->second.answer.value_or(mrCancel);
    const bool answered = it->second.answer.has_value();
    const bool withdrawn = it->second.withdrawn;
    if (!answered) pushOp({{"op", "dismiss"}, {"id", id}});
    dialogs_.erase(it);
    // The window that asked is gone: nothing of the handler may go on with it.
    if (withdrawn) throw AbortEvent();
    // The handler goes on with the answer only under the rights its form has now.
    if (answered && !originAllows()) throw AbortEvent();
    return result;
}

void WebSession::handleDialogAnswer(const Json& ev) {
    auto id = ev.value("dialog", std::uint64_t{0});
    auto it = dialogs_.find(id);
    if (it == dialogs_.end()) return;
    int result = ev.value("result", static_cast<int>(mrCancel));
    if (it->second.waiting) {
        it->second.answer = result;
        return;
    }
    auto cb = std::move(it->second.callback);
    const EventOrigin origin = it->second.origin;
    const bool orphaned = it->second.owned && windowGone(origin);
    dialogs_.erase(it);
    if (orphaned) {
        log("a question's answer was not acted on: the window that asked it is gone");
        return;
    }
    if (cb) runFor(origin, [&] { cb(result); });
}

std::uint64_t WebSession::windowOf(const Control& c) {
    for (const Control* k = &c; k && k != c.form(); k = k->parent())
        if (dynamic_cast<const Frame*>(k)) return k->id();
    return 0;
}

bool WebSession::windowGone(const EventOrigin& origin) const {
    if (origin.form == 0) return false;
    const Form* f = formById(origin.form);
    return !f || !f->live_ || (origin.window != 0 && !f->byId(origin.window));
}

void WebSession::withdrawOrphanedDialogs() {
    for (auto it = dialogs_.begin(); it != dialogs_.end();) {
        Dialog& d = it->second;
        if (!d.owned || d.withdrawn || !windowGone(d.origin)) {
            ++it;
            continue;
        }
        // The continuation would act on a window that is not there, and the page would keep a box
        // whose answer nothing waits for.
        pushOp({{"op", "dismiss"}, {"id", it->first}});
        log("a question was taken off the page: the window that asked it is gone");
        if (d.waiting) {
            d.withdrawn = true;
            d.answer = mrCancel;
            ++it;
        } else {
            it = dialogs_.erase(it);
        }
    }
}

// ---- cookies, files ----

std::string WebSession::cookie(const std::string& name) const {
    std::lock_guard lk(mu_);
    auto it = cookies_.find(name);
    return it == cookies_.end() ? std::string() : it->second;
}

void WebSession::setCookie(const std::string& name, const std::string& value, int hours) {
    if (!validCookieName(name) || name == "vwsid") throw std::invalid_argument("bad cookie name: " + name);
    {
        std::lock_guard lk(mu_);
        cookies_[name] = value;
    }
    pushOp({{"op", "cookie"}, {"name", name}, {"value", value}, {"hours", hours}});
}

std::map<std::string, std::string> WebSession::cookiesStartingWith(std::string_view prefix) const {
    std::lock_guard lk(mu_);
    std::map<std::string, std::string> out;
    for (auto it = cookies_.lower_bound(std::string(prefix)); it != cookies_.end() && it->first.starts_with(prefix);
         ++it)
        out.insert(*it);
    return out;
}

void WebSession::setServerCookie(const std::string& name, const std::string& value, std::chrono::seconds maxAge) {
    // Only what a header may carry as it stands: no quoting, no separators.
    const bool plainValue = std::all_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
    });
    if (!validCookieName(name) || name == "vwsid" || !plainValue) throw std::invalid_argument("bad cookie: " + name);
    std::lock_guard lk(mu_);
    if (maxAge.count() > 0)
        cookies_[name] = value;
    else
        cookies_.erase(name);
    serverCookies_.push_back({name, value, std::max(maxAge, std::chrono::seconds(0))});
}

std::vector<WebSession::ServerCookie> WebSession::takeServerCookies() {
    std::lock_guard lk(mu_);
    return std::exchange(serverCookies_, {});
}

void WebSession::setRequestCookies(std::map<std::string, std::string> cookies) {
    std::lock_guard lk(mu_);
    cookies_ = std::move(cookies);
}

std::filesystem::path WebSession::filePath(std::string_view name) const {
    std::string base = std::filesystem::path(std::string(name)).filename().string();
    if (base.empty() || base == "." || base == "..") throw std::invalid_argument("bad file name");
    return folder_ / base;
}

std::string WebSession::fileUrl(const std::filesystem::path& file, bool download, std::string name) {
    std::error_code ec;
    auto canon = std::filesystem::weakly_canonical(file, ec);
    auto root = std::filesystem::weakly_canonical(folder_);
    auto rel = canon.lexically_relative(root);
    if (ec || rel.empty() || rel.native().starts_with(".."))
        throw std::invalid_argument("file outside the session folder");
    if (name.empty()) name = canon.filename().string();
    std::string token = randomHex(16);
    {
        std::lock_guard lk(mu_);
        files_[token] = ServedFile{canon, name, download};
    }
    // The name in the URL is only for the browser's title and save box.
    std::string safe;
    for (unsigned char c : name)
        safe += std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c) : '_';
    return "/api/file/" + token + "/" + safe;
}

std::optional<WebSession::ServedFile> WebSession::servedFile(const std::string& token) const {
    std::lock_guard lk(mu_);
    auto it = files_.find(token);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

void WebSession::download(const std::filesystem::path& file, std::string name) {
    pushOp({{"op", "download"}, {"url", fileUrl(file, true, std::move(name))}});
}

void WebSession::openUrl(std::string url) {
    pushOp({{"op", "open"}, {"url", std::move(url)}});
}

// ---- progress, restart ----

void WebSession::flush() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastFlush_ < std::chrono::milliseconds(100)) return;
    lastFlush_ = now;
    deliver(collectOps());
}

void WebSession::restart(Json handOver) {
    std::lock_guard lk(mu_);
    restart_ = true;
    if (!handOver.is_null()) handOver_ = std::move(handOver);
}

Json WebSession::takeHandOver() {
    std::lock_guard lk(mu_);
    return std::exchange(handOver_, Json());
}

bool WebSession::restartRequested() const {
    std::lock_guard lk(mu_);
    return restart_;
}

// ---- waits without a thread ----

struct Resumption::State {
    std::shared_ptr<WebSession::ResumeLink> link;
    std::uint64_t id = 0;
    EventOrigin origin{};
    std::string acting;
    std::atomic<bool> used{false};

    // `then`, when not handed to the session, goes with this call, outside every lock.
    void go(std::function<void()> then, bool dropped) {
        std::lock_guard lk(link->mu);
        WebSession* s = link->session;
        if (!s) return;
        if (dropped)
            s->log("a handler's wait in " + (acting.empty() ? std::string("the session") : acting) +
                   " ended without going on");
        s->enqueueResume(id, origin, acting, then);
    }
    ~State() {
        if (used.exchange(true)) return;
        try {
            go({}, true);
        } catch (...) {
        }
    }
};

void Resumption::resume(std::function<void()> then) const {
    if (!state_ || state_->used.exchange(true)) throw std::logic_error("a handler's wait went on twice");
    state_->go(std::move(then), false);
}

bool Resumption::resumed() const {
    return !state_ || state_->used;
}

Resumption WebSession::suspend(std::optional<WaitFor> mayGiveWay) {
    if (tlCurrent != this || depth_ < 1) throw std::logic_error("suspend() runs only in a handler of the session");
    auto state = std::make_shared<Resumption::State>();
    state->link = link_;
    state->origin = origin_;
    state->acting = acting_;
    std::lock_guard lk(mu_);
    if (suspended_ != 0) throw std::logic_error("a handler waits for one resumption at a time");
    if (stopping_) {
        // Nothing will resume it: the event just ends.
        state->used = true;
        return Resumption(std::move(state));
    }
    suspended_ = state->id = ++suspensions_;
    waitFor_ = std::move(mayGiveWay);
    return Resumption(std::move(state));
}

bool WebSession::enqueueResume(std::uint64_t suspension, EventOrigin origin, std::string acting,
                               std::function<void()>& then) {
    std::lock_guard lk(mu_);
    if (stopping_ || suspension == 0 || suspended_ != suspension) return false;
    queue_.push_back(Task{Task::Resume, {}, {}, std::move(then), suspension, origin, std::move(acting)});
    wake();
    workCv_.notify_one();
    return true;
}

std::deque<WebSession::Task>::const_iterator WebSession::nextTaskLocked() const {
    // A question's wait inside the handler answers as it would without the suspension.
    if (suspended_ == 0 || depth_ > 1) return queue_.begin();
    return std::find_if(queue_.begin(), queue_.end(), [](const Task& t) { return t.kind == Task::Resume; });
}

// ---- the queue ----

std::chrono::steady_clock::time_point WebSession::lastSeen() const {
    std::lock_guard lk(mu_);
    return lastSeen_;
}

void WebSession::stop(std::string reason) {
    std::unique_lock lk(mu_);
    if (!stopping_) endReason_ = std::move(reason);
    stopping_ = true;
    // The forms and the module are freed on the session's thread.
    wake();
    // Nothing reaches the network once the session stops: the server may be going away.
    notifier_ = nullptr;
    workCv_.notify_all();
    release(lk);
    // A handler waiting for something else's turn lets go now (stopToken); what it waited for may
    // answer at once, through a resumption that takes the session's lock.
    stopSource_.request_stop();
}

bool WebSession::lastAnswerWaits() const {
    std::lock_guard lk(mu_);
    return !stopping_ || !outbox_.empty();
}

bool WebSession::finished() const {
    std::lock_guard lk(mu_);
    return finished_;
}

bool WebSession::answerReady() const {
    return stopping_ || !outbox_.empty() || (idle_ && queue_.empty());
}

Json WebSession::endedOp() const {
    Json op{{"op", "restart"}};
    if (!endReason_.empty()) op["ended"] = endReason_;
    return op;
}

Json WebSession::takeAnswer() {
    Json ops = std::move(outbox_);
    outbox_ = Json::array();
    if (stopping_ && ops.empty()) ops.push_back(endedOp());
    bool busy = !(idle_ && queue_.empty()) && !stopping_;
    lastSeen_ = std::chrono::steady_clock::now();
    // A page nobody has logged in to may be made again from what the page shows (remakeAsync).
    return Json{{"ops", std::move(ops)}, {"busy", busy}, {"page", page_}, {"anon", !authenticated_ && !proven_}};
}

void WebSession::release(std::unique_lock<std::mutex>& lk) {
    Ready ready;
    while (!waiters_.empty() && answerReady()) {
        ready.emplace_back(std::move(waiters_.front().done), takeAnswer());
        waiters_.pop_front();
    }
    std::function<void()> notify;
    if (waiters_.empty() && !outbox_.empty()) notify = notifier_;
    lk.unlock();
    for (auto& [fn, answer] : ready) fn(std::move(answer));
    if (notify) notify();
}

Json WebSession::staleAnswer(bool arabic, bool otherSession) {
    const char* text = otherSession
                           ? (arabic ? "انتهت جلسة هذه الصفحة في صفحة أخرى من هذا المتصفح. أعد تحميل الصفحة للمتابعة."
                                     : "This page's session has ended in another page of this browser. Reload the "
                                       "page to go on.")
                           : (arabic ? "فُتحت هذه الجلسة في صفحة أخرى. أعد تحميل الصفحة للمتابعة."
                                     : "This session was opened in another page. Reload the page to go on.");
    return Json{{"ops", Json::array({{{"op", "stale"}, {"text", text}}})}, {"busy", false}};
}

bool WebSession::otherPage(const Json& request) const {
    return request.is_object() && request.contains("page") && request["page"] != page_;
}

bool WebSession::otherSessionsPage(const Json& request) const {
    return !request["page"].is_number_unsigned() || request["page"].get<std::uint64_t>() < firstPage_;
}

std::uint64_t WebSession::enqueue(Task t, AnswerFn done, bool restartOutbox) {
    std::unique_lock lk(mu_);
    lastSeen_ = std::chrono::steady_clock::now();
    left_ = false;
    // A timer's tick is the page's clock, not a person: like a poll, it counts as use only with boxes
    // typed into since the page last sent them.
    const bool tick = t.kind == Task::Event && t.event.is_object() && t.event.value("event", Json()) == "timer";
    bool typed = false;
    if (t.kind == Task::Event && t.event.is_object()) {
        if (auto values = t.event.find("values"); values != t.event.end()) typed = noteTyping(*values, true);
    }
    if (!tick || (typed && authenticated_)) lastActive_ = lastSeen_;
    std::uint64_t id = nextWaiter_++;
    if (stopping_) {
        // The session's last answer if nobody took it yet (a page that gave way hears why), else that it
        // ended.
        Json answer = takeAnswer();
        lk.unlock();
        done(std::move(answer));
        return id;
    }
    if (restartOutbox) {
        outbox_ = Json::array();
        page_ = nextPageNumber();
        if (firstPage_ == 0) firstPage_ = page_;
    } else if (t.kind == Task::Event && otherPage(t.event)) {
        const Json answer = staleAnswer(arabic_, otherSessionsPage(t.event));
        lk.unlock();
        done(answer);
        return id;
    }
    queue_.push_back(std::move(t));
    waiters_.push_back(Waiter{id, std::move(done)});
    wake();
    workCv_.notify_one();
    release(lk);
    return id;
}

std::uint64_t WebSession::startAsync(AnswerFn done) {
    return enqueue(Task{Task::Start, {}, {}, {}}, std::move(done), true);
}

std::uint64_t WebSession::postAsync(Json event, AnswerFn done) {
    return enqueue(Task{Task::Event, std::move(event), {}, {}}, std::move(done));
}

std::uint64_t WebSession::pollAsync(Json request, AnswerFn done) {
    std::unique_lock lk(mu_);
    lastSeen_ = std::chrono::steady_clock::now();
    left_ = false;
    // The page's sign that its user types, with the values typed since its last event: use only when a
    // box really changed, and only once somebody logged in (it then holds his unsaved work). A page
    // nobody has logged in to holds nothing its page cannot send again, so its signs carry no weight.
    // A poll alone says no more than that the page is still there.
    if (authenticated_ && request.is_object() && request.value("typing", false) == true && request.contains("values") &&
        noteTyping(request["values"], false))
        lastActive_ = lastSeen_;
    std::uint64_t id = nextWaiter_++;
    if (otherPage(request) && !stopping_) {
        const Json answer = staleAnswer(arabic_, otherSessionsPage(request));
        lk.unlock();
        done(answer);
        return id;
    }
    waiters_.push_back(Waiter{id, std::move(done)});
    release(lk);
    return id;
}

std::uint64_t WebSession::remakeAsync(Json remake, Json event, AnswerFn done) {
    return enqueue(Task{Task::Remake, Json{{"remake", std::move(remake)}, {"event", std::move(event)}}, {}, {}},
                   std::move(done), true);
}

std::uint64_t WebSession::uploadAsync(std::uint64_t form, std::uint64_t control, UploadedFile file, AnswerFn done) {
    return enqueue(Task{Task::Upload, Json{{"form", form}, {"control", control}}, std::move(file), {}},
                   std::move(done));
}

void WebSession::expire(std::uint64_t waiter) {
    endWaiter(waiter, false);
}

void WebSession::requestClosed(std::uint64_t waiter) {
    endWaiter(waiter, true);
}

void WebSession::endWaiter(std::uint64_t waiter, bool closed) {
    std::unique_lock lk(mu_);
    auto it = std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.id == waiter; });
    if (it == waiters_.end()) return;
    AnswerFn fn = std::move(it->done);
    waiters_.erase(it);
    Json answer = takeAnswer();
    if (closed) left_ = true;
    lk.unlock();
    fn(std::move(answer));
}

std::uint64_t WebSession::setNotifier(std::function<void()> notify) {
    std::unique_lock lk(mu_);
    if (stopping_) return 0;
    notifier_ = std::move(notify);
    std::uint64_t key = ++notifierKey_;
    // Operations that waited for somebody to ask go out now.
    release(lk);
    return key;
}

void WebSession::clearNotifier(std::uint64_t key) {
    std::lock_guard lk(mu_);
    if (key == notifierKey_) notifier_ = nullptr;
}

Json WebSession::wait(const std::function<std::uint64_t(AnswerFn)>& begin, std::chrono::milliseconds wait) {
    struct Slot {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<Json> answer;
    };
    auto slot = std::make_shared<Slot>();
    std::uint64_t id = begin([slot](Json answer) {
        std::lock_guard lk(slot->mu);
        slot->answer = std::move(answer);
        slot->cv.notify_all();
    });
    {
        std::unique_lock lk(slot->mu);
        if (slot->cv.wait_for(lk, wait, [&] { return slot->answer.has_value(); })) return std::move(*slot->answer);
    }
    expire(id);
    std::unique_lock lk(slot->mu);
    slot->cv.wait(lk, [&] { return slot->answer.has_value(); });
    return std::move(*slot->answer);
}

Json WebSession::start(std::chrono::milliseconds w) {
    return wait([this](AnswerFn fn) { return startAsync(std::move(fn)); }, w);
}

Json WebSession::post(Json event, std::chrono::milliseconds w) {
    return wait([&](AnswerFn fn) { return postAsync(std::move(event), std::move(fn)); }, w);
}

Json WebSession::poll(std::chrono::milliseconds w) {
    return wait([this](AnswerFn fn) { return pollAsync(Json::object(), std::move(fn)); }, w);
}

Json WebSession::upload(std::uint64_t form, std::uint64_t control, UploadedFile file, std::chrono::milliseconds w) {
    return wait([&](AnswerFn fn) { return uploadAsync(form, control, std::move(file), std::move(fn)); }, w);
}

Json WebSession::call(std::function<void()> fn, std::chrono::milliseconds w) {
    return wait([&](AnswerFn done) { return enqueue(Task{Task::Call, {}, {}, std::move(fn)}, std::move(done)); }, w);
}

// A target is added only by publishState(), which sees whether the control is usable; one
// that goes is taken away at once.
void WebSession::setUploadTarget(std::uint64_t form, std::uint64_t control, bool live) {
    if (live) return;
    std::lock_guard lk(mu_);
    uploadTargets_.erase({form, control});
}

void WebSession::publishState() {
    std::set<std::pair<std::uint64_t, std::uint64_t>> targets;
    std::map<std::uint64_t, bool> boxes;
    bool unsaved = false;
    for (auto& f : forms_) {
        if (!f->live_) continue;
        const bool tracked = f->tracksChanges() || !f->watches_.empty();
        for (auto b : f->boxes_) boxes.emplace(b, tracked);
        unsaved = unsaved || f->unsavedChanges();
    }
    bool loggedIn;
    {
        std::lock_guard lk(mu_);
        loggedIn = authenticated_;
    }
    for (auto& f : forms_) {
        if (!f->live_) continue;
        for (auto u : f->uploads_) {
            auto* c = dynamic_cast<FileUpload*>(f->byId(u));
            if (c && c->usable() && (loggedIn || c->anonymous())) targets.emplace(f->id(), u);
        }
    }
    std::lock_guard lk(mu_);
    uploadTargets_ = std::move(targets);
    questionOpen_ = !dialogs_.empty();
    handlerWaiting_ = depth_ > 1;
    unsavedForms_ = unsaved;
    boxes_ = std::move(boxes);
    // What the page said of boxes that are gone is forgotten with them.
    std::erase_if(typed_, [this](const auto& t) { return !boxes_.contains(t.first); });
    std::erase_if(pendingTyped_, [this](std::uint64_t id) { return !boxes_.contains(id); });
}

void WebSession::releaseUpload(std::uint64_t bytes) {
    std::lock_guard lk(mu_);
    uploadedBytes_ -= std::min(bytes, uploadedBytes_);
}

bool WebSession::beginUpload(int most) {
    std::lock_guard lk(mu_);
    if (uploadsInFlight_ >= most) return false;
    ++uploadsInFlight_;
    return true;
}

void WebSession::endUpload() {
    std::lock_guard lk(mu_);
    if (uploadsInFlight_ > 0) --uploadsInFlight_;
}

bool WebSession::acceptsUpload(std::uint64_t form, std::uint64_t control) const {
    std::lock_guard lk(mu_);
    return !stopping_ && uploadTargets_.contains({form, control});
}

bool WebSession::reserveUpload(std::uint64_t bytes, std::uint64_t limit) {
    std::lock_guard lk(mu_);
    if (bytes > limit || uploadedBytes_ > limit - bytes) return false;
    uploadedBytes_ += bytes;
    return true;
}

void WebSession::deliver(Json ops) {
    if (ops.empty()) return;
    std::unique_lock lk(mu_);
    for (auto& o : ops) outbox_.push_back(std::move(o));
    release(lk);
}

Json WebSession::collectOps() {
    publishState();
    Json ops = Json::array();
    for (auto& f : forms_) f->collect(ops);
    Json pending = std::move(ops_);
    ops_ = Json::array();
    for (auto& op : pending) {
        if (op["op"] == "show") {
            Form* f = formById(op["form"].get<std::uint64_t>());
            if (!f || !f->live_ || f->sent_) continue;
            Json snap = f->snapshot();
            f->dirty_.clear();
            f->added_.clear();
            f->removed_ = Json::array();
            ops.push_back({{"op", "form"}, {"form", snap}, {"cls", f->className()}, {"modal", f->modal_}});
        } else {
            ops.push_back(std::move(op));
        }
    }
    return ops;
}

bool WebSession::hasThread() const {
    std::lock_guard lk(mu_);
    return !parked_ && !finished_;
}

bool WebSession::mayPark() const {
    // Only between events: a handler waiting for the browser (ask(), exec()) keeps its stack, so
    // depth 1 is what matters. A modal form shown with a callback waits on no stack (the login
    // dialog); a box with a callback keeps the thread still.
    return depth_ == 1 && page_ > 0 && !stopping_ && !restart_ && !authenticated_ && dialogs_.empty() &&
           !runnableLocked();
}

void WebSession::wake() {
    if (!parked_) return;
    try {
        thread_ = std::thread([this, previous = std::move(thread_)]() mutable {
            // The last thread still leaves its loop; nothing of the session may run twice.
            if (previous.joinable()) previous.join();
            run();
        });
        parked_ = false;
    } catch (const std::system_error& e) {
        // Out of threads: the task waits in the queue for the next request to try again.
        log(std::string("a session could not get a thread: ") + e.what());
    }
}

void WebSession::run() noexcept {
    CurrentScope scope(this);
    try {
        if (module_) guard([this] { module_->attachThread(); });
        if (loop([] { return false; }, std::nullopt)) return;
    } catch (...) {
        endForFault(std::current_exception());
    }
    // A wait's resumption from now on runs nothing, and what the queue still holds (a resumption's
    // work among it) goes outside the session's lock.
    {
        std::lock_guard lk(link_->mu);
        link_->session = nullptr;
    }
    std::deque<Task> unrun;
    {
        std::lock_guard lk(mu_);
        unrun.swap(queue_);
    }
    unrun.clear();
    // Forms first: they may use the module while they go. Nothing here may end the process.
    try {
        dialogs_.clear();
        after_.clear();
        ++freeing_;
        while (!forms_.empty()) {
            auto f = std::move(forms_.back());
            forms_.pop_back();
            f.reset();
        }
        --freeing_;
        freeClosedForms();
        // What forms closed while others went away left for afterwards has nobody to run for.
        after_.clear();
        module_.reset();
    } catch (...) {
        log("the session's forms could not all be freed");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::unique_lock lk(mu_);
    finished_ = true;
    // A page that gave way for room has yet to hear why (the server keeps it for its next request).
    if (!leaving_) outbox_ = Json::array();
    release(lk);
}

bool WebSession::loop(const std::function<bool()>& done,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
    ++depth_;
    bool parked = false;
    while (!done()) {
        bool empty;
        std::uint64_t page;
        {
            std::lock_guard lk(mu_);
            empty = !runnableLocked();
            page = page_;
        }
        if (empty && module_) guard([this] { module_->idle(depth_ > 1); });
        // Collecting asks the forms (their unsaved changes, a grid's rows); one that fails is shown,
        // and the box that says so is collected again.
        Json ops = Json::array();
        if (empty && !guard([&] { ops = collectOps(); })) guard([&] { ops = collectOps(); });
        Task t;
        {
            std::unique_lock lk(mu_);
            // A page that started meanwhile (a load, a page made again) is sent whole by its own task,
            // its reset first: what was gathered here was for the page before.
            if (page_ != page) ops = Json::array();
            // The last changes and the idle mark travel together, so an answer that carries a
            // handler's final changes never still reads as busy.
            bool wake = !ops.empty();
            for (auto& o : ops) outbox_.push_back(std::move(o));
            // A suspended event stays open: its page hears that it is busy.
            if (queue_.empty() && suspended_ == 0) {
                idle_ = true;
                wake = true;
            }
            if (wake) {
                release(lk);
                lk.lock();
            }
            if (mayPark()) {
                parked_ = parked = true;
                break;
            }
            if (!runnableLocked()) {
                auto ready = [&] { return stopping_ || runnableLocked(); };
                if (deadline)
                    workCv_.wait_until(lk, *deadline, ready);
                else
                    workCv_.wait(lk, ready);
            }
            if (stopping_ || !runnableLocked()) break;  // stopped, or the deadline passed
            const auto next = queue_.begin() + (nextTaskLocked() - queue_.cbegin());
            t = std::move(*next);
            queue_.erase(next);
            idle_ = false;
        }
        runTask(t);
    }
    --depth_;
    return parked;
}

void WebSession::runTask(Task& t) {
    const TaskStart at{activeWindow_, showClock_};
    guard([&] {
        switch (t.kind) {
            case Task::Event: handleEvent(t.event); break;
            case Task::Call: t.fn(); break;
            case Task::Start: showWholePage(); break;
            case Task::Remake: remake(t.event); break;
            case Task::Resume: {
                bool leave = false;
                {
                    std::lock_guard lk(mu_);
                    suspended_ = 0;
                    waitFor_.reset();
                    leave = leaving_;
                }
                // Its room was taken before the call to leave reached what it waited for: the rest of
                // the event hears it before it goes on.
                if (leave) callLeave();
                // The rest of a form's event goes on only while the form does, under its rights now.
                if (!t.fn || windowGone(t.origin)) break;
                OriginScope scope(origin_, t.origin);
                acting_ = t.acting;
                if (originAllows()) t.fn();
                break;
            }
            case Task::Upload: {
                // The handler copies what it keeps; the file and its share of the session's total
                // go when it returns, whatever it did.
                struct Discard {
                    WebSession& s;
                    const UploadedFile& f;
                    ~Discard() {
                        std::error_code ec;
                        if (f.path.parent_path() == s.folder_) std::filesystem::remove(f.path, ec);
                        s.releaseUpload(f.reserved);
                    }
                } discard{*this, t.file};
                OriginScope scope(origin_, {});
                if (module_ && !module_->beforeEvent()) break;
                auto* up = dynamic_cast<FileUpload*>(controlById(t.event.value("control", std::uint64_t{0})));
                if (!up || !up->usable() || !up->onUpload || (up->form() && !screenAllows(*up->form(), false))) break;
                if (!dialogs_.empty()) {
                    log("an upload was not taken: a question of the page waits for its answer");
                    break;
                }
                origin_ = {up->form() ? up->form()->id() : 0, false, windowOf(*up)};
                acting_ = (up->form() ? up->form()->className() + "." : std::string()) + up->name();
                up->onUpload(t.file);
                break;
            }
        }
    });
    afterTask(at);
}

bool WebSession::guard(const std::function<void()>& fn) noexcept {
    // A guarded call inside another (a handler's question runs the tasks that wait) names its own
    // form; the outer one's name comes back with it.
    std::string outer;
    bool done = false;
    try {
        outer = acting_;
        fn();
        done = true;
    } catch (...) {
        reportError(std::current_exception());
    }
    try {
        acting_ = std::move(outer);
    } catch (...) {
    }
    return done;
}

void WebSession::endForFault(std::exception_ptr e) noexcept {
    try {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            what = x.what();
        } catch (...) {
        }
        log("This session ended because of an error: " + what);
    } catch (...) {
    }
    try {
        {
            // What was queued for the page would speak of forms that are gone: the page hears why instead.
            std::lock_guard lk(mu_);
            outbox_ = Json::array();
        }
        stop("failed");
    } catch (...) {
    }
}

void WebSession::showWholePage() {
    // In their stacking order, so the page shows the windows over each other as before.
    std::vector<Form*> stacked;
    for (auto& f : forms_) stacked.push_back(f.get());
    std::stable_sort(stacked.begin(), stacked.end(),
                     [](const Form* a, const Form* b) { return a->shownAt_ < b->shownAt_; });
    // What the forms queued before goes with them: each is sent whole now.
    Json kept = Json::array();
    for (auto& op : ops_)
        if (op.value("op", "") != "show") kept.push_back(std::move(op));
    ops_ = std::move(kept);
    for (Form* f : stacked) {
        if (f->live_) {
            f->markSentTree(*f);
            pushOp({{"op", "show"}, {"form", f->id()}});
        }
    }
    Json head = Json::array({{{"op", "reset"}, {"rtl", arabic_}, {"theme", theme_}}});
    for (auto& op : ops_) head.push_back(std::move(op));
    ops_ = std::move(head);
    for (auto& [id, d] : dialogs_) pushOp(d.op);
}

void WebSession::remake(const Json& task) {
    const Json& remake = task["remake"];
    auto shownOf = [this](const std::string& cls) -> Form* {
        Form* found = nullptr;
        for (auto& f : forms_)
            if (f->live_ && f->showing() && f->className() == cls && (!found || f->shownAt_ > found->shownAt_))
                found = f.get();
        return found;
    };
    // The page's forms in the order it had them, each with what its boxes held; a form the module
    // cannot open again is left out, and so is a value its box refuses.
    for (const Json& entry : remake.value("forms", Json::array())) {
        const std::string cls = entry.value("cls", "");
        Form* f = shownOf(cls);
        if (!f && module_ && module_->reopen(cls)) f = shownOf(cls);
        if (!f) continue;
        const Json values = entry.value("values", Json::object());
        for (auto& [name, value] : values.items()) {
            Control* c = f->find(name);
            if (!c || !c->usable()) continue;
            try {
                c->applyInput(value);
            } catch (...) {
            }
        }
    }
    showWholePage();
    const Json& event = task["event"];
    const Json target = remake.value("target", Json::object());
    if (!event.is_object() || !target.is_object()) return;
    Form* f = shownOf(target.value("cls", ""));
    if (!f) return;
    const std::string name = target.value("control", "");
    Control* c = name.empty() || name == f->name() ? f : f->find(name);
    if (!c) return;
    handleEvent(Json{{"form", f->id()},
                     {"control", c->id()},
                     {"event", event.value("event", "")},
                     {"args", event.value("args", Json::object())}});
}

void WebSession::afterTask(const TaskStart& at) {
    // Modal callbacks, the activation of the window that came back on top, and freeing closed forms;
    // callbacks and activations may open and close more forms.
    do {
        do {
            while (!after_.empty()) {
                auto fns = std::move(after_);
                after_.clear();
                for (auto& fn : fns) guard(fn);
            }
        } while (activateTop(at));
        if (depth_ <= 1) guard([this] { freeClosedForms(); });
        guard([this] { withdrawOrphanedDialogs(); });
        // Forms closed while others were freed left their onClose for this round.
    } while (!after_.empty());
    bool restart;
    {
        std::lock_guard lk(mu_);
        restart = restart_;
    }
    if (restart && depth_ <= 1) {
        guard([this] {
            pushOp({{"op", "restart"}});
            deliver(collectOps());
            if (onRestart) onRestart(*this);
        });
        stop("");
        return;
    }
    bool leave = false;
    {
        std::lock_guard lk(mu_);
        leave = leaving_ && suspended_ == 0;
    }
    if (leave && depth_ <= 1) {
        // The server gave the page's room away: what the event said goes to the request that waits for
        // it as the session's last answer, which tells the page it is no longer busy. Its next request
        // finds no session and makes one again from what it shows.
        Json ops = Json::array();
        guard([&] { ops = collectOps(); });
        {
            std::lock_guard lk(mu_);
            for (auto& op : ops) outbox_.push_back(std::move(op));
        }
        stop("");
    }
}

void WebSession::reportError(std::exception_ptr e) noexcept {
    // Showing what failed must not fail in turn: a box that cannot be made is a log line.
    try {
        const std::string where = acting_.empty() ? std::string("the session") : acting_;
        try {
            std::rethrow_exception(e);
        } catch (const AbortEvent&) {
        } catch (const UserError& u) {
            message(u.text(arabic_), MsgType::Error);
        } catch (const std::exception& x) {
            log("handler failed in " + where + ": " + x.what());
            message((arabic_ ? "خطأ غير متوقع: " : "Unexpected error: ") + std::string(x.what()), MsgType::Error);
        } catch (...) {
            log("handler failed in " + where + ": unknown exception");
            message(arabic_ ? "خطأ غير متوقع" : "Unexpected error", MsgType::Error);
        }
    } catch (...) {
        try {
            log("an error could not be shown to the user");
        } catch (...) {
        }
    }
}

WebSession::ValueAct WebSession::valueAct(const std::string& event, const Form* f, const Control* c) {
    static constexpr std::string_view kActs[] = {"click", "dblclick", "key", "change", "cell", "sort", "close"};
    if (std::find(std::begin(kActs), std::end(kActs), event) == std::end(kActs)) return ValueAct::None;
    const bool leaves = event == "close"
                            ? f && c == f
                            : event == "click" && c && (c->prop("cancel") == true || c->prop("discards") == true);
    return leaves ? ValueAct::Leave : ValueAct::Act;
}

void WebSession::applyValues(const Json& values, ValueAct act, const Form* of) {
    if (!values.is_object()) return;
    std::exception_ptr refused;
    std::vector<std::uint64_t> refusedIn;
    for (auto& [key, value] : values.items()) {
        std::uint64_t id = 0;
        try {
            id = std::stoull(key);
        } catch (...) {
            continue;
        }
        Control* c = controlById(id);
        // A value of a control that is hidden or disabled on the server is not taken: the
        // browser may have been changed by hand.
        if (!c || !c->usable()) continue;
        // Every value is taken before the first refusal is shown, so one bad box does not lose
        // what was typed into the others.
        const bool leaves = act == ValueAct::Leave && c->form() == of;
        const auto keep = [&] {
            if (!refused) refused = std::current_exception();
            refusedIn.push_back(c->form() ? c->form()->id() : 0);
        };
        try {
            c->applyInput(value);
        } catch (const NotTaken&) {
            if (act != ValueAct::None && !leaves) keep();
        } catch (const UserError&) {
            if (!leaves) keep();
        } catch (...) {
            keep();
        }
    }
    if (!refused) return;
    std::sort(refusedIn.begin(), refusedIn.end());
    refusedIn.erase(std::unique(refusedIn.begin(), refusedIn.end()), refusedIn.end());
    for (std::uint64_t form : refusedIn)
        if (form != 0) pushOp({{"op", "refused"}, {"form", form}});
    std::rethrow_exception(refused);
}

void WebSession::handleEvent(const Json& ev) {
    if (!ev.is_object()) return;
    // Whatever comes before the form's handler (the module's word on an account that ended) answers to
    // no form's rights.
    OriginScope scope(origin_, {});
    std::string name = ev.value("event", std::string());
    auto formId = ev.value("form", std::uint64_t{0});
    auto ctlId = ev.value("control", formId);
    {
        const Form* f = formById(formId);
        const Control* c = f && f->live_ ? f->byId(ctlId) : nullptr;
        applyValues(ev.value("values", Json::object()), valueAct(name, f, c), f);
    }
    if (name.empty()) return;
    if (name == "dialog") {
        handleDialogAnswer(ev);
        return;
    }
    // A question is modal on the server as on the page: until it is answered, no other act of the page
    // runs (one the page queued before the box showed, or a client that does not wait).
    if (!dialogs_.empty()) {
        log("an act was not run: a question of the page waits for its answer (" + name + ")");
        return;
    }
    if (module_ && !module_->beforeEvent()) return;
    Form* f = formById(formId);
    if (!f || !f->live_) return;
    // A modal form blocks the forms shown before it.
    for (auto& m : forms_)
        if (m.get() != f && m->live_ && m->modal_ && m->shownAt_ > f->shownAt_) return;
    Control* c = f->byId(ctlId);
    if (!c) return;
    // The page itself has no close box; only the program closes it.
    if (name == "close" && c == f && f->fullPage()) return;
    if (name != "close" && name != "mouseleave" && !c->usable()) return;
    const bool save = name == "click" && f->savedBy(*c);
    if (!screenAllows(*f, save)) return;
    origin_ = {f->id(), save, windowOf(*c)};
    acting_ = f->className() + (c == f ? std::string() : "." + c->name());
    // A click that discards the form's edit drops the amounts its boxes refused with it.
    if (name == "click" && c->prop("discards") == true) f->dropRefused();
    Json args = ev.value("args", Json::object());
    c->fire(name, args);
}

// ---- rights ----

bool WebSession::screenAllows(Form& f, bool save) {
    const Form::ScreenRights* screen = f.screen();
    if (!screen || !module_ || !f.live_) return true;
    // What the module shows while it reads (the end of an account) answers to no form's handler.
    OriginScope scope(origin_, {});
    ScreenAccess access = module_->screenAccess(screen->key, screen->open);
    const bool stays = access.access == Access::Allowed;
    if (const std::string right = save ? f.saveRight() : std::string(); stays && !right.empty())
        access = module_->screenAccess(screen->key, right);
    switch (access.access) {
        case Access::Allowed: return true;
        case Access::Ended: return false;
        case Access::Failed:
            if (!access.text.empty()) message(std::move(access.text), MsgType::Error);
            return false;
        case Access::Refused:
            if (!stays) {
                closeForRights(f);
            } else if (!access.text.empty()) {
                message(std::move(access.text), MsgType::Error);
            }
            return false;
    }
    return false;
}

bool WebSession::originAllows() {
    Form* f = origin_.form ? formById(origin_.form) : nullptr;
    return !f || !f->live_ || screenAllows(*f, origin_.save);
}

void WebSession::runFor(EventOrigin origin, const std::function<void()>& fn) {
    OriginScope scope(origin_, origin);
    if (originAllows()) fn();
}

void WebSession::closeForRights(Form& f) {
    const std::string title = trimmed(f.caption());
    const bool lost = f.unsavedChanges();
    std::string text = arabic_ ? "لم تعد لديك صلاحية فتح «" + title + "»، فأُغلقت نافذتها." +
                                     (lost ? std::string(" لم تُحفظ التغييرات التي أُدخلت فيها.") : std::string())
                               : "You no longer have permission to open \"" + title + "\", so its window was closed." +
                                     (lost ? std::string(" The changes made in it were not saved.") : std::string());
    log("rights: " + f.className() + " closed, the user's right " + f.screen()->open + " on " + f.screen()->key +
        " is gone");
    f.close(mrCancel);
    // The windows it opened under its right (a picker) go with it; a receipt it left open after a save
    // stays while the right it was opened under holds.
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (Form* w = forms_[i].get(); w != &f && w->live_ && w->opener_ == f.id()) w->close(mrCancel);
    message(std::move(text), MsgType::Warning);
}

// ---- shorthands ----

void showMessage(std::string text, std::function<void(int)> callback) {
    session().message(std::move(text), MsgType::Information, std::move(callback));
}
void showError(std::string text, std::function<void(int)> callback) {
    session().message(std::move(text), MsgType::Error, std::move(callback));
}
void showWarning(std::string text, std::function<void(int)> callback) {
    session().message(std::move(text), MsgType::Warning, std::move(callback));
}
void showNotAvailable() {
    showMessage(tr("This part of the program is not available yet.", "هذا الجزء من البرنامج غير متاح بعد."));
}
void confirm(std::string text, std::function<void(int)> callback, Buttons buttons) {
    session().confirm(std::move(text), buttons, std::move(callback));
}
int ask(std::string text, Buttons buttons) {
    return session().ask(std::move(text), buttons);
}
void flush() {
    session().flush();
}

}  // namespace web
