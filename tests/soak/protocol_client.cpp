/*
 * Keeps a local model of one page and turns calls such as type, fire and answer into HTTP requests
 * whose answers change that model. Events run through exchange, which lets post do the transport
 * and error checks, hands each operation to apply and polls while the session is busy; poll skips
 * that loop, and sendRaw skips post as well. Typed values wait in the shared state until an event
 * or a dialog answer takes them along. start comes first, because forms and controls exist here
 * only once operations have brought them. A pointer to a control holds until an operation erases
 * that control.
 */
#include "soak/protocol_client.h"

#include <algorithm>
#include <map>

#include "platform/web/server.h"

namespace soak {

using web::Json;

namespace {

// Properties that carry what the user typed: a value the server shows again replaces one not yet sent.
constexpr const char* kValueProps[] = {"text", "checked", "index", "value", "date", "time"};

}  // namespace

struct ProtocolClient::State {
    web::HttpClient http;
    struct Node {
        // Links between controls are ids, not pointers, so a subtree can be erased and built again
        // without leaving pointers to it in other nodes. A parent of 0 marks a form.
        ClientControl c;
        std::uint64_t parent = 0;
        std::vector<std::uint64_t> children;
    };
    struct FormInfo {
        std::string cls;
        std::uint64_t order = 0;
    };
    // Ordered by id, which decides the control that node() finds when two on a form share a name.
    std::map<std::uint64_t, Node> nodes;  // every control of every form, the forms themselves too
    std::map<std::uint64_t, FormInfo> forms;
    std::uint64_t shown = 0;                              // counts forms shown, so "newest" survives a form shown again
    std::vector<std::pair<std::uint64_t, Json>> dialogs;  // open boxes, oldest first
    std::vector<std::string> texts;
    std::vector<Json> boxes;
    // Emptied at the start of each exchange, while texts and boxes keep growing for the life of
    // the client.
    std::vector<Json> lastMessages;
    // Keyed by control id. An entry goes when it is sent with an event, when the server shows a
    // new value for the control, or when the control is forgotten.
    std::map<std::uint64_t, Json> values;  // typed since the last event
    // The number the server gave this page, sent back with later requests; 0 means none yet, and
    // the field is then left out of the body.
    std::int64_t page = 0;
    int status = 0;
    bool stale = false;
    // Nobody has logged in on the page: its requests say what it shows, so that the server can make its
    // session again when it ended it (remakeOf).
    bool anon = false;
    int remakes = 0;
    std::chrono::milliseconds patience{60000};

    State(std::string host, int port) : http(std::move(host), port) {}

    // Erases a control with everything below it, and the values typed there. The parent's list of
    // children is not touched, so a caller that removes a control from a living parent has to
    // unlink it first.
    void forget(std::uint64_t id) {
        auto it = nodes.find(id);
        if (it == nodes.end()) return;
        // The list is moved out because erasing the node destroys it before the recursion needs
        // it.
        auto kids = std::move(it->second.children);
        nodes.erase(it);
        values.erase(id);
        for (auto k : kids) forget(k);
    }

    void dropForm(std::uint64_t id) {
        forget(id);
        forms.erase(id);
    }

    // Stores a control and, by recursion, its children in the order the server listed them, and
    // returns its id. Linking it into the parent's list is left to the caller: the recursion
    // appends it, while the "add" operation inserts it at an index.
    std::uint64_t build(const Json& snap, std::uint64_t form, std::uint64_t parent, const std::string& kind) {
        std::uint64_t id = snap.value("id", std::uint64_t{0});
        Node n;
        n.c.id = id;
        n.c.form = form;
        n.c.name = snap.value("name", std::string());
        n.c.kind = snap.contains("kind") ? snap.value("kind", std::string()) : kind;
        n.c.props = snap.contains("props") && snap["props"].is_object() ? snap["props"] : Json::object();
        n.parent = parent;
        // An id that comes again replaces its old subtree, so children that the new snapshot lacks
        // do not linger.
        if (auto old = nodes.find(id); old != nodes.end()) forget(id);
        nodes[id] = std::move(n);
        if (snap.contains("children") && snap["children"].is_array())
            for (auto& k : snap["children"]) {
                auto kid = build(k, form, id, "panel");
                nodes[id].children.push_back(kid);
            }
        return id;
    }

    // Operations must be applied in the order they came, since a later one may name an id that an
    // earlier one made. A name not handled here changes nothing.
    void apply(const Json& op) {
        std::string name = op.value("op", std::string());
        // Forms, controls, their typed values and the open dialogs go; the history of message
        // texts and boxes stays.
        if (name == "reset") {
            for (auto it = forms.begin(); it != forms.end();) {
                forget(it->first);
                it = forms.erase(it);
            }
            dialogs.clear();
        } else if (name == "form") {
            const Json& snap = op["form"];
            std::uint64_t id = snap.value("id", std::uint64_t{0});
            if (forms.count(id)) dropForm(id);
            build(snap, id, 0, "form");
            // The counter rises for a form shown again too: with forms 7 and 9 at orders 1 and 2,
            // showing 7 again gives it order 3 and makes it the newest.
            forms[id] = {op.value("cls", std::string()), ++shown};
        } else if (name == "update") {
            for (auto& u : op["controls"]) {
                auto it = nodes.find(u.value("id", std::uint64_t{0}));
                if (it == nodes.end() || !u.contains("props")) continue;
                auto& props = it->second.c.props;
                for (auto& [k, v] : u["props"].items()) {
                    // A null takes the property away, so that readers fall back to their default;
                    // a property not mentioned keeps its value.
                    if (v.is_null())
                        props.erase(k);
                    else
                        props[k] = v;
                }
                for (const char* k : kValueProps)
                    if (u["props"].contains(k)) values.erase(it->first);
            }
        } else if (name == "add") {
            auto p = nodes.find(op.value("parent", std::uint64_t{0}));
            if (p == nodes.end()) return;
            std::uint64_t form = p->second.c.form;
            std::uint64_t parent = p->first;
            auto id = build(op["control"], form, parent, "panel");
            auto& kids = nodes[parent].children;
            // A missing index means the end, and one past the end is cut to it: with 3 children,
            // index 10 inserts at 3.
            auto index = std::min<std::size_t>(op.value("index", kids.size()), kids.size());
            kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(index), id);
        } else if (name == "remove") {
            for (auto& j : op["ids"]) {
                auto id = j.get<std::uint64_t>();
                auto it = nodes.find(id);
                // An id may be gone already when its parent stood earlier in the same list,
                // because forget takes the children along.
                if (it == nodes.end()) continue;
                // Unlinked before forget, which erases the node that the parent id is read from.
                if (auto p = nodes.find(it->second.parent); p != nodes.end()) std::erase(p->second.children, id);
                forget(id);
            }
        } else if (name == "close") {
            dropForm(op.value("form", std::uint64_t{0}));
        } else if (name == "message") {
            texts.push_back(op.value("text", std::string()));
            boxes.push_back(op);
            lastMessages.push_back(op);
            // The box counts as open until it is answered, dismissed by the server or swept away
            // by a reset; the three lists above keep their copies.
            dialogs.emplace_back(op.value("id", std::uint64_t{0}), op);
        } else if (name == "dismiss") {
            auto id = op.value("id", std::uint64_t{0});
            std::erase_if(dialogs, [&](auto& d) { return d.first == id; });
        } else if (name == "stale" || name == "restart") {
            // Stays set until start() clears it.
            stale = true;
        }
    }

    // Whether a control and every control it lies in are visible and enabled: what the server takes
    // values and events from.
    bool usable(std::uint64_t id) const {
        // Climbs from the control to its form, whose parent is 0. A property that is missing
        // counts as true, so one explicit false on the way up is enough to refuse. An id that is
        // not in the model passes, so callers look the control up first.
        for (auto it = nodes.find(id); it != nodes.end(); it = nodes.find(it->second.parent)) {
            const Json& p = it->second.c.props;
            if (p.value("visible", true) == false || p.value("enabled", true) == false) return false;
            if (it->second.parent == 0) break;
        }
        return true;
    }

    // What the page shows, as web/app.js sends it: every form in the order it came with what its boxes
    // hold now, by control name, and the control of the event.
    Json remakeOf(const Json& body) const {
        Json typed = Json::object();
        for (auto& [id, value] : values) typed[std::to_string(id)] = value;
        // By the time an event is posted, takeValues has moved the typed values into its body, so
        // they are read from there as well; where both hold an id, the body wins.
        if (body.contains("values") && body["values"].is_object())
            for (auto& [id, value] : body["values"].items()) typed[id] = value;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> byOrder;
        for (auto& [id, f] : forms) byOrder.emplace_back(f.order, id);
        std::sort(byOrder.begin(), byOrder.end());
        Json list = Json::array();
        for (auto& [order, form] : byOrder) {
            Json boxes = Json::object();
            for (auto& [id, n] : nodes) {
                // Controls without a name are left out because the values are keyed by name: ids
                // would mean nothing in a session made anew.
                if (n.c.form != form || id == form || n.c.name.empty() || !usable(id)) continue;
                const std::string& kind = n.c.kind;
                const Json& p = n.c.props;
                Json value;
                if (kind == "edit" || kind == "memo" || kind == "number")
                    value = p.value("text", "");
                else if (kind == "check")
                    value = p.value("checked", false);
                else if (kind == "radio" || (kind == "combo" && !p.value("editable", false)))
                    value = p.value("index", -1);
                else if (kind == "combo")
                    value = p.value("text", "");
                else if (kind == "lookup")
                    value = p.contains("value") ? p["value"] : Json();
                else
                    continue;
                const std::string key = std::to_string(id);
                // What was typed goes before what the server last showed: an edit showing "A" with
                // "B" typed but not yet sent gives "B".
                boxes[n.c.name] = typed.contains(key) ? typed[key] : value;
            }
            list.push_back({{"cls", forms.at(form).cls}, {"values", std::move(boxes)}});
        }
        Json out{{"forms", std::move(list)}};
        const std::uint64_t form = body.value("form", std::uint64_t{0});
        const std::uint64_t control = body.value("control", std::uint64_t{0});
        // A body without a known form and control, such as a plain poll, gets no target. An event
        // of the form itself is sent with an empty control name.
        if (forms.count(form) && nodes.count(control))
            out["target"] = {{"cls", forms.at(form).cls}, {"control", control == form ? "" : nodes.at(control).c.name}};
        return out;
    }

    // Sends one request and returns its parsed answer, keeping page, anon and the remake count up
    // to date. It does not apply the operations; that is the caller's part.
    Json post(const std::string& path, Json body) {
        // A start request asks for a fresh page, so there is nothing to make again.
        if (anon && path != "/api/start") body["remake"] = remakeOf(body);
        if (page) body["page"] = page;
        auto r = http.post(path, body.dump());
        // Recorded before the checks that throw, so lastStatus() tells of failed requests too.
        status = r.status;
        if (r.status == 0) throw ProtocolError(0, "no answer to " + path);
        if (r.status != 200)
            throw ProtocolError(r.status, "HTTP " + std::to_string(r.status) + " on " + path + ": " + r.body);
        // With exceptions turned off, malformed text yields a discarded value, which the next
        // check turns into a ProtocolError.
        Json answer = Json::parse(r.body, nullptr, false);
        if (answer.is_discarded() || !answer.is_object())
            throw ProtocolError(r.status, "an answer that is no JSON object on " + path);
        if (answer.contains("page") && answer["page"].is_number_integer()) page = answer["page"].get<std::int64_t>();
        // An answer that does not mention anon leaves the flag as it was.
        if (answer.contains("anon")) anon = answer.value("anon", false);
        if (path != "/api/start" && answer.contains("server")) ++remakes;
        return answer;
    }

    // One request and the polls while the session stays busy, every operation applied and gathered.
    Json exchange(const std::string& path, Json body) {
        // Cleared once here and not for each poll, so the boxes of the first answer and of all its
        // polls are gathered together.
        lastMessages.clear();
        // The time of the first request counts too. The limit is looked at between requests and
        // does not cut off one under way, so a call can last longer than the patience.
        auto deadline = std::chrono::steady_clock::now() + patience;
        Json all = post(path, std::move(body));
        if (!all.contains("ops") || !all["ops"].is_array()) all["ops"] = Json::array();
        for (auto& op : all["ops"]) apply(op);
        while (all.value("busy", false)) {
            if (std::chrono::steady_clock::now() > deadline)
                throw ProtocolError(200, "still busy after " + std::to_string(patience.count()) + " ms on " + path,
                                    true);
            Json more = post("/api/poll", Json::object());
            if (more.contains("ops") && more["ops"].is_array())
                for (auto& op : more["ops"]) {
                    apply(op);
                    all["ops"].push_back(op);
                }
            // The newest poll decides whether to go on; a missing busy field ends the loop.
            all["busy"] = more.value("busy", false);
        }
        return all;
    }

    // Hands over the typed values under their ids as strings and empties the store, so each goes
    // out with one event. They are not put back if that request fails.
    Json takeValues() {
        Json v = Json::object();
        for (auto& [id, value] : values) v[std::to_string(id)] = value;
        values.clear();
        return v;
    }

    // Scans in id order, so the lowest id wins among equal names. The form's own node is passed
    // over, even if its name matches.
    const Node* node(std::uint64_t form, std::string_view name) const {
        for (auto& [id, n] : nodes)
            if (n.c.form == form && n.c.name == name && id != form) return &n;
        return nullptr;
    }
};

ProtocolClient::ProtocolClient(std::string host, int port) : s_(std::make_unique<State>(std::move(host), port)) {}
// Defined here, where State is complete, because the unique_ptr's deleter needs the full type.
ProtocolClient::~ProtocolClient() = default;

// Page 0 keeps the old page number out of the request. The forms and dialogs of the old page are
// not cleared here; they go when the answer's operations say so.
Json ProtocolClient::start() {
    s_->values.clear();
    s_->stale = false;
    s_->page = 0;
    return s_->exchange("/api/start", Json::object());
}

bool ProtocolClient::usable(std::uint64_t form, std::string_view name) const {
    const State::Node* n = s_->node(form, name);
    return n && s_->usable(n->c.id);
}

std::vector<std::uint64_t> ProtocolClient::forms() const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> byOrder;
    for (auto& [id, f] : s_->forms) byOrder.emplace_back(f.order, id);
    std::sort(byOrder.begin(), byOrder.end());
    std::vector<std::uint64_t> out;
    for (auto& [order, id] : byOrder) out.push_back(id);
    return out;
}

// Of several forms of a class the highest order wins: orders 2 and 5 give the form with 5.
std::uint64_t ProtocolClient::formOf(std::string_view className) const {
    std::uint64_t best = 0, order = 0;
    for (auto& [id, f] : s_->forms)
        if (f.cls == className && f.order >= order) {
            best = id;
            order = f.order;
        }
    return best;
}

std::string ProtocolClient::classOf(std::uint64_t form) const {
    auto it = s_->forms.find(form);
    return it == s_->forms.end() ? std::string() : it->second.cls;
}

const ClientControl* ProtocolClient::find(std::uint64_t form, std::string_view name) const {
    auto* n = s_->node(form, name);
    return n ? &n->c : nullptr;
}

std::uint64_t ProtocolClient::idOf(std::uint64_t form, std::string_view name) const {
    auto* n = s_->node(form, name);
    return n ? n->c.id : 0;
}

// The list follows ids, not the layout; within() gives the order on the page. The pointers lead
// into the model, so use them before the next request.
std::vector<const ClientControl*> ProtocolClient::controls(std::uint64_t form) const {
    std::vector<const ClientControl*> out;
    for (auto& [id, n] : s_->nodes)
        if (n.c.form == form && id != form) out.push_back(&n.c);
    return out;
}

std::vector<const ClientControl*> ProtocolClient::within(std::uint64_t form, std::string_view name) const {
    std::vector<const ClientControl*> out;
    const State::Node* top = s_->node(form, name);
    if (!top) return out;
    // In the page's order: each control before the ones inside it, and before its next sibling.
    std::vector<std::uint64_t> next(top->children.rbegin(), top->children.rend());
    while (!next.empty()) {
        auto it = s_->nodes.find(next.back());
        next.pop_back();
        if (it == s_->nodes.end()) continue;
        out.push_back(&it->second.c);
        next.insert(next.end(), it->second.children.rbegin(), it->second.children.rend());
    }
    return out;
}

void ProtocolClient::type(std::uint64_t form, std::string_view control, Json value) {
    auto* n = s_->node(form, control);
    if (!n) throw std::runtime_error("no control " + std::string(control) + " on form " + classOf(form));
    std::uint64_t id = n->c.id;
    // A data-aware control of a browsing data set first puts it into edit, as the page does.
    if (n->c.props.value("startsEdit", false)) {
        // Set before the request, so that typing again does not send a second "edit" unless the
        // server sets the property anew.
        s_->nodes[id].c.props["startsEdit"] = false;
        // This event carries no values, so those typed earlier keep waiting for the next one.
        s_->exchange("/api/event", Json{{"form", form},
                                        {"control", id},
                                        {"event", "edit"},
                                        {"args", Json::object()},
                                        {"values", Json::object()}});
    }
    // Stored after the exchange: had it been stored before, an update in that answer showing the
    // control's old value would have dropped it.
    s_->values[id] = std::move(value);
}

Json ProtocolClient::fill(std::uint64_t form, std::string_view control, Json value) {
    type(form, control, std::move(value));
    Json all{{"ops", Json::array()}, {"busy", false}};
    for (const char* ev : {"change", "exit"}) {
        // Looked up afresh for each event, since the answer to "change" may have removed or
        // rebuilt the control; if it is gone, "exit" is not fired.
        auto* n = s_->node(form, control);
        if (!n || !n->c.props.contains("on") || !n->c.props["on"].is_array()) break;
        const auto& on = n->c.props["on"];
        // When the control listens for neither event, nothing is fired and the value waits for the
        // next event.
        if (std::find(on.begin(), on.end(), Json(ev)) == on.end()) continue;
        auto answer = fire(form, control, ev);
        for (auto& op : answer["ops"]) all["ops"].push_back(op);
    }
    return all;
}

// An empty control name aims the event at the form itself. Unknown names throw before takeValues
// runs, so the typed values are still there afterwards. Visibility and enabling are not checked
// here; usable() tells that.
Json ProtocolClient::fire(std::uint64_t form, std::string_view control, const std::string& event, Json args) {
    std::uint64_t id = form;
    if (!control.empty()) {
        auto* n = s_->node(form, control);
        if (!n) throw std::runtime_error("no control " + std::string(control) + " on form " + classOf(form));
        id = n->c.id;
    } else if (!s_->forms.count(form)) {
        throw std::runtime_error("no form " + std::to_string(form));
    }
    return s_->exchange("/api/event", Json{{"form", form},
                                           {"control", id},
                                           {"event", event},
                                           {"args", std::move(args)},
                                           {"values", s_->takeValues()}});
}

Json ProtocolClient::menu(std::string_view itemName) {
    auto order = forms();
    // Newest form first, so an item of the same name on an older form is not reached.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (s_->node(*it, itemName)) return click(*it, itemName);
    throw std::runtime_error("no menu item " + std::string(itemName));
}

std::optional<Json> ProtocolClient::dialog() const {
    if (s_->dialogs.empty()) return std::nullopt;
    return s_->dialogs.back().second;
}

Json ProtocolClient::answer(int result) {
    if (s_->dialogs.empty()) throw std::runtime_error("no dialog to answer");
    // A copy, because the entry is destroyed by the next line. It is taken off before the request,
    // so a box that the answer opens is not the one removed.
    auto [id, op] = s_->dialogs.back();
    s_->dialogs.pop_back();
    // A box that expects no reply is closed locally. No request goes out, so lastMessages is
    // emptied here as exchange would have done, and typed values keep waiting.
    if (!op.value("reply", false)) {
        s_->lastMessages.clear();
        return Json{{"ops", Json::array()}, {"busy", false}};
    }
    return s_->exchange("/api/event",
                        Json{{"event", "dialog"}, {"dialog", id}, {"result", result}, {"values", s_->takeValues()}});
}

std::vector<Json> ProtocolClient::openDialogs() const {
    std::vector<Json> out;
    for (const auto& d : s_->dialogs) out.push_back(d.second);
    return out;
}

Json ProtocolClient::answer(std::uint64_t dialog, int result) {
    const auto it =
        std::find_if(s_->dialogs.begin(), s_->dialogs.end(), [&](const auto& d) { return d.first == dialog; });
    if (it == s_->dialogs.end()) throw std::runtime_error("no such dialog to answer");
    // Read before the erase, which makes the iterator invalid.
    const bool reply = it->second.value("reply", false);
    s_->dialogs.erase(it);
    if (!reply) {
        s_->lastMessages.clear();
        return Json{{"ops", Json::array()}, {"busy", false}};
    }
    return s_->exchange(
        "/api/event", Json{{"event", "dialog"}, {"dialog", dialog}, {"result", result}, {"values", s_->takeValues()}});
}

std::vector<std::string> ProtocolClient::messages() const {
    return s_->texts;
}

const std::vector<Json>& ProtocolClient::boxes() const {
    return s_->boxes;
}

// Sends the body exactly as given: no page number or remake is added, a busy answer is not polled,
// and a failure comes back as the status instead of being thrown.
int ProtocolClient::sendRaw(std::string_view body) {
    auto r = s_->http.post("/api/event", std::string(body));
    s_->status = r.status;
    if (r.status == 200) {
        Json answer = Json::parse(r.body, nullptr, false);
        // A 200 answer that is not an object with an operations list leaves the model and
        // lastMessages as they were.
        if (answer.is_object() && answer.contains("ops") && answer["ops"].is_array()) {
            s_->lastMessages.clear();
            for (auto& op : answer["ops"]) s_->apply(op);
        }
    }
    return r.status;
}

// Copies the values instead of calling takeValues, so that the next event still finds them.
Json ProtocolClient::typingSign() {
    Json values = Json::object();
    for (auto& [id, value] : s_->values) values[std::to_string(id)] = value;
    return poll(Json{{"typing", true}, {"values", std::move(values)}});
}

// One request, whatever its busy field says. lastMessages is not cleared, so boxes that come with
// a poll join those of the request before it.
Json ProtocolClient::poll(Json body) {
    Json answer = s_->post("/api/poll", std::move(body));
    if (!answer.contains("ops") || !answer["ops"].is_array()) answer["ops"] = Json::array();
    for (auto& op : answer["ops"]) s_->apply(op);
    return answer;
}

void ProtocolClient::openSocket() {
    if (!s_->http.holdSocket()) throw ProtocolError(0, "the page's socket did not open");
}

void ProtocolClient::closeSocket() {
    s_->http.dropSocket();
}

void ProtocolClient::setCookie(const std::string& name, const std::string& value) {
    s_->http.cookies()[name] = value;
}

void ProtocolClient::setHeader(const std::string& name, const std::string& value) {
    // The old entry is erased first, because emplace does not overwrite one that exists.
    s_->http.headers.erase(name);
    s_->http.headers.emplace(name, value);
}

int ProtocolClient::lastStatus() const {
    return s_->status;
}

// Read when an exchange begins, so a change applies from the next one.
void ProtocolClient::setPatience(std::chrono::milliseconds patience) {
    s_->patience = patience;
}

void ProtocolClient::giveUpAfter(std::optional<std::chrono::milliseconds> patience) {
    s_->http.giveUpAfter(patience);
}

const std::vector<Json>& ProtocolClient::lastMessages() const {
    return s_->lastMessages;
}

bool ProtocolClient::logIn(int hotel, const std::string& user, const std::string& password) {
    start();
    const std::uint64_t main = formOf("TMainForm");
    if (main == 0) throw std::runtime_error("the main page did not come");
    // Nothing is sent for the database name itself; it travels with the click on the login button
    // in logInHere.
    type(main, "xDatabaseName", "Demo");
    return logInHere(hotel, user, password);
}

// The three values typed here go out together with the click on Ok. A login form still shown after
// that means refusal, so no form of this class may be left open from before.
bool ProtocolClient::logInHere(int hotel, const std::string& user, const std::string& password) {
    click(formOf("TMainForm"), "btnLogin");
    const std::uint64_t login = formOf("TSecLogin");
    if (login == 0) throw std::runtime_error("the login dialog did not open");
    type(login, "xHotelNo", std::to_string(hotel));
    type(login, "XUserName", user);
    type(login, "XPassword", password);
    click(login, "btnOk");
    if (formOf("TSecLogin") != 0) return false;
    while (dialog()) answer(web::mrOk);
    return true;
}

bool ProtocolClient::stale() const {
    return s_->stale;
}

int ProtocolClient::remakes() const {
    return s_->remakes;
}

std::string ProtocolClient::cookie(const std::string& name) const {
    auto it = s_->http.cookies().find(name);
    return it == s_->http.cookies().end() ? std::string() : it->second;
}

std::map<std::string, std::string> ProtocolClient::cookies() const {
    return s_->http.cookies();
}

std::map<std::string, std::string> ProtocolClient::deviceCookies() const {
    std::map<std::string, std::string> out;
    // The prefix marks a device cookie; one with an empty value counts as not held.
    for (const auto& [name, value] : s_->http.cookies())
        if (name.rfind("vwd_", 0) == 0 && !value.empty()) out[name] = value;
    return out;
}

}  // namespace soak
