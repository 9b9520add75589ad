#include "platform/web/control.h"

#include <algorithm>
#include <atomic>

#include "platform/web/controls.h"
#include "platform/web/form.h"
#include "platform/web/session.h"

namespace web {

namespace {
std::atomic<std::uint64_t> nextId{1};
const Json kNull;

int intProp(const Control& c, std::string_view key, int fallback) {
    const Json& v = c.prop(key);
    return v.is_number() ? v.get<int>() : fallback;
}
}  // namespace

Control::Control(const char* kind) : id_(nextId.fetch_add(1)), kind_(kind) {}

Control::~Control() {
    if (form_ && form_ != this) form_->unregisterControl(*this);
}

std::string Control::caption() const {
    const Json& v = prop("caption");
    return v.is_string() ? v.get<std::string>() : std::string();
}
bool Control::visible() const {
    const Json& v = prop("visible");
    return !v.is_boolean() || v.get<bool>();
}
bool Control::enabled() const {
    const Json& v = prop("enabled");
    return !v.is_boolean() || v.get<bool>();
}
std::string Control::hint() const {
    const Json& v = prop("hint");
    return v.is_string() ? v.get<std::string>() : std::string();
}
int Control::left() const {
    return intProp(*this, "x", 0);
}
int Control::top() const {
    return intProp(*this, "y", 0);
}
int Control::width() const {
    return intProp(*this, "w", 0);
}
int Control::height() const {
    return intProp(*this, "h", 0);
}

bool Control::usable() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible() || !c->enabled()) return false;
    return true;
}

const Json& Control::prop(std::string_view key) const {
    auto it = props_.find(key);
    return it == props_.end() ? kNull : *it;
}

void Control::setProp(const std::string& key, Json value) {
    auto it = props_.find(key);
    if (it != props_.end() && *it == value) return;
    if (value.is_null()) {
        if (it == props_.end()) return;
        props_.erase(it);
    } else {
        props_[key] = value;
    }
    if (!sent_) return;
    if (changes_.is_null()) changes_ = Json::object();
    changes_[key] = std::move(value);
    markDirty();
}

void Control::setQuiet(const std::string& key, Json value) {
    if (value.is_null())
        props_.erase(key);
    else
        props_[key] = std::move(value);
    if (changes_.is_object()) changes_.erase(key);
}

void Control::resend(const std::string& key) {
    if (!sent_) return;
    if (changes_.is_null()) changes_ = Json::object();
    changes_[key] = prop(key);
    markDirty();
}

void Control::markDirty() {
    if (queued_ || !form_ || !form_->live_) return;
    queued_ = true;
    form_->queueDirty(*this);
}

Json Control::takeChanges() {
    Json c = std::move(changes_);
    changes_ = Json();
    queued_ = false;
    return c;
}

void Control::listen(const char* event, bool on) {
    Json list = prop("on");
    if (!list.is_array()) list = Json::array();
    auto it = std::find(list.begin(), list.end(), event);
    if (on == (it != list.end())) return;
    if (on)
        list.push_back(event);
    else
        list.erase(it);
    setProp("on", list.empty() ? Json() : std::move(list));
}

void Control::setBoundsImpl(int x, int y, int w, int h) {
    setProp("x", x);
    setProp("y", y);
    setProp("w", w);
    setProp("h", h);
}

void Control::setPopupMenuImpl(PopupMenu* menu) {
    popupMenu_ = menu;
    setProp("menu", menu ? Json(menu->id()) : Json());
}

Json Control::snapshot() {
    prepare();
    sent_ = true;
    changes_ = Json();
    queued_ = false;
    Json j = {{"id", id_}, {"kind", kind_}, {"name", name_}, {"props", props_}};
    if (auto* box = dynamic_cast<Container*>(this); box && !box->children_.empty()) {
        Json kids = Json::array();
        for (auto& c : box->children_) kids.push_back(c->snapshot());
        j["children"] = std::move(kids);
    }
    return j;
}

void Control::applyInput(const Json& value) {
    (void)value;
}

void Control::fire(const std::string& event, const Json& args) {
    if (event == "click") {
        onClick();
    } else if (event == "dblclick") {
        onDblClick();
    } else if (event == "change") {
        onChange();
    } else if (event == "enter") {
        onEnter();
    } else if (event == "exit") {
        onExit();
    } else if (event == "key") {
        onKeyPress(args.value("key", std::string()));
    } else if (event == "mouseenter") {
        onMouseEnter();
    } else if (event == "mouseleave") {
        onMouseLeave();
    } else if (event == "mousedown") {
        onMouseDown(MouseArgs{args.value("x", 0), args.value("y", 0), args.value("button", 0)});
    } else if (event == "moved") {
        setQuiet("x", args.value("x", left()));
        setQuiet("y", args.value("y", top()));
        onMoved();
    } else if (event == "contextmenu") {
        MouseArgs m{args.value("x", 0), args.value("y", 0), 2};
        onMouseDown(m);
        if (popupMenu_ && popupMenu_->form()) {
            popupMenu_->onPopup();
            popupMenu_->popupAt(m.x, m.y);
        }
    }
}

void Control::attachTo(Container* parent, Form* form) {
    parent_ = parent;
    form_ = form;
    if (form) form->registerControl(*this);
    if (auto* box = dynamic_cast<Container*>(this))
        for (auto& c : box->children_) c->attachTo(box, form);
}

void Control::detachForm() {
    if (form_) form_->unregisterControl(*this);
    form_ = nullptr;
    sent_ = false;
    if (auto* box = dynamic_cast<Container*>(this))
        for (auto& c : box->children_) c->detachForm();
}

// ---- Container ----

void Container::adopt(std::unique_ptr<Control> child, std::string name) {
    child->name_ = std::move(name);
    Control& ref = *child;
    children_.push_back(std::move(child));
    ref.attachTo(this, form_);
    if (form_ && sent_) form_->queueAdd(ref);
}

void Container::remove(Control& child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == &child; });
    if (it == children_.end()) return;
    if (form_ && child.sent_) form_->queueRemove(child);
    std::unique_ptr<Control> doomed = std::move(*it);
    children_.erase(it);
    doomed->detachForm();
}

void Container::clear() {
    while (!children_.empty()) remove(*children_.back());
}

void Container::destroyChildren() {
    while (!children_.empty()) {
        std::unique_ptr<Control> c = std::move(children_.back());
        children_.pop_back();
        c->detachForm();
    }
}

Control* Container::find(std::string_view name) const {
    for (auto& c : children_) {
        if (c->name_ == name) return c.get();
        if (auto* box = dynamic_cast<Container*>(c.get()))
            if (Control* hit = box->find(name)) return hit;
    }
    return nullptr;
}

Layout Container::layout() const {
    const Json& v = prop("layout");
    if (!v.is_string()) return Layout::Absolute;
    auto s = v.get<std::string>();
    if (s == "column") return Layout::Column;
    if (s == "row") return Layout::Row;
    if (s == "wrap") return Layout::Wrap;
    return Layout::Absolute;
}

void Container::setLayoutImpl(Layout l, int gap, int padding) {
    static const char* names[] = {"absolute", "column", "row", "wrap"};
    setProp("layout", names[static_cast<int>(l)]);
    setProp("gap", gap);
    setProp("pad", padding);
}

}  // namespace web
