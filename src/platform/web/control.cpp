/*
 * Holds a form's tree of controls and keeps the browser's copy of their properties in step with
 * the server's. A setter ends in setProp(), which stores the value in props_ and, once snapshot()
 * has marked the control as sent, also notes it in changes_ and has the form list the control as
 * dirty; takeChanges() then hands the notes over. In the other direction fire() runs the handler
 * of a reported event, and the functions in namespace input check and convert values before a
 * control takes them. Containers own their children and pass the form down when a subtree is
 * attached or detached.
 */
#include "platform/web/control.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdint>
#include <stdexcept>

#include "platform/web/controls.h"
#include "platform/web/form.h"
#include "platform/web/prop_helpers.h"
#include "platform/web/session.h"

namespace web {

namespace {
// Shared by the whole process and atomic, so controls made on different threads at once still get
// distinct ids.
std::atomic<std::uint64_t> nextId{1};
// prop() returns a reference, so a missing key needs a null value that outlives the call.
const Json kNull;

// A hidden page reaches the browser empty: what its user may not see (another screen's settings, an
// outside service's host and account) is not in the page at all until the page is shown.
bool withheld(const Control& c) {
    // Looks at the page's own flag and not at the containers above it.
    return !c.visible() && dynamic_cast<const TabSheet*>(&c);
}
// What a password box holds never goes to the browser, in no answer: the page keeps what its user
// typed, and the server may only empty the box.
bool secret(const Control& c, std::string_view key) {
    // A control without the property yields null here, which is not equal to true, so it counts as
    // an ordinary box.
    return key == "text" && c.prop("password") == true;
}
}  // namespace

Control::Control(const char* kind) : id_(nextId.fetch_add(1)), kind_(kind) {}

Control::~Control() {
    // When form_ is this very object, its Form part is already destroyed by the time this base
    // destructor runs, so it must not be called.
    if (form_ && form_ != this) form_->unregisterControl(*this);
}

std::string Control::caption() const {
    const Json& v = prop("caption");
    return v.is_string() ? v.get<std::string>() : std::string();
}
bool Control::visible() const {
    const Json& v = prop("visible");
    // Anything but a stored boolean counts as true, so a control is visible until told otherwise;
    // enabled() follows the same rule.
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

// A null value removes the property. Before the control is sent, the value is just stored, since
// snapshot() will carry it; afterwards it is stored and also recorded as a change for the browser.
void Control::setProp(const std::string& key, Json value) {
    auto it = props_.find(key);
    // An equal value sends nothing, even if the browser now shows something else; resend() is the
    // way round this.
    if (it != props_.end() && *it == value) return;
    if (value.is_null()) {
        if (it == props_.end()) return;
        props_.erase(it);
    } else if (!sent_) {
        // Nothing to tell the browser yet: a control being made keeps its value without a copy.
        if (it != props_.end())
            *it = std::move(value);
        else
            props_.emplace(key, std::move(value));
        return;
    } else {
        // Copied, not moved, because changes_ takes the value further down. It has to be stored
        // before the check below, as withheld() reads the new "visible" from props_.
        props_[key] = value;
        // A page shown now sends what it held back.
        if (key == "visible" && form_ && !withheld(*this))
            if (auto* box = dynamic_cast<Container*>(this))
                for (auto& c : box->children_)
                    if (!c->sent_) form_->queueAdd(*c);
    }
    // An unsent control gets this far just when a property was removed; the browser has no copy to
    // correct.
    if (!sent_) return;
    if (secret(*this, key) && value != "") return;
    if (changes_.is_null()) changes_ = Json::object();
    // A second change of the same key before the next answer overwrites the first: captions "A"
    // and then "B" send "B" alone.
    changes_[key] = std::move(value);
    markDirty();
}

void Control::setQuiet(const std::string& key, Json value) {
    if (value.is_null())
        props_.erase(key);
    else
        props_[key] = std::move(value);
    // Drops a pending change of the same key, which would otherwise go out and overwrite what the
    // browser already shows.
    if (changes_.is_object()) changes_.erase(key);
}

void Control::rejectInput(const std::string& key, const UserError& why) {
    // Queued before the throw, since nothing after it runs and the browser would keep showing the
    // refused value.
    resend(key);
    throw why;
}

void Control::rejectInput(const std::string& key, const NotTaken& why) {
    resend(key);
    throw why;
}

void Control::resend(const std::string& key) {
    if (!sent_) return;
    if (changes_.is_null()) changes_ = Json::object();
    // Skips the comparison that setProp() makes. A password box is emptied instead, as its stored
    // text must not go out; a property that was never set goes as null.
    changes_[key] = secret(*this, key) ? Json("") : prop(key);
    markDirty();
}

void Control::markDirty() {
    // queued_ keeps a control from being listed twice. Without a live form the change stays in
    // changes_ and nothing is queued.
    if (queued_ || !form_ || !form_->live_) return;
    queued_ = true;
    form_->queueDirty(*this);
}

Json Control::takeChanges() {
    Json c = std::move(changes_);
    changes_ = Json();
    // Lets the next change put the control on the form's dirty list again.
    queued_ = false;
    return c;
}

void Control::listen(const char* event, bool on) {
    // Changed in place: a board's tiles each take five handlers as they are made.
    auto found = props_.find("on");
    const bool listed = found != props_.end() && found->is_array();
    if (!listed && !on) return;
    if (!listed) {
        // The first event goes through setProp(), which creates the list and records the change as
        // for any other property.
        setProp("on", Json::array({event}));
        return;
    }
    Json& list = *found;
    auto it = std::find(list.begin(), list.end(), event);
    // The list already says what is wanted, for instance when a second handler replaces the first
    // in the same slot.
    if (on == (it != list.end())) return;
    if (on)
        list.push_back(event);
    else
        list.erase(it);
    // Recorded by hand, because the list was edited in place and setProp() would find it equal to
    // itself. The copy is taken before the erase below, after which the reference to the list is
    // no longer valid. An emptied list is sent as null.
    Json change = sent_ && !list.empty() ? list : Json();
    if (list.empty()) props_.erase(found);
    if (!sent_) return;
    if (changes_.is_null()) changes_ = Json::object();
    changes_["on"] = std::move(change);
    markDirty();
}

void Control::setBoundsImpl(int x, int y, int w, int h) {
    setProp("x", x);
    setProp("y", y);
    setProp("w", w);
    setProp("h", h);
}

void Control::setPopupMenuImpl(PopupMenu* menu) {
    // A plain pointer that fire() uses later: the menu has to outlive its use here, or be taken
    // away with nullptr.
    popupMenu_ = menu;
    setProp("menu", menu ? Json(menu->id()) : Json());
}

Json Control::snapshot() {
    // Must come first: what prepare() changes lands in props_ and so is part of the copy made
    // below.
    prepare();
    sent_ = true;
    // The snapshot carries the full props_, so changes still waiting are already in it and would
    // be sent twice.
    changes_ = Json();
    queued_ = false;
    Json j = {{"id", id_}, {"kind", kind_}, {"name", name_}, {"props", props_}};
    // Erased from the outgoing copy; props_ keeps the text for the server.
    if (secret(*this, "text")) j["props"].erase("text");
    // Children of a hidden page are not visited, so new ones stay unsent; that is how setProp()
    // knows which to queue when the page is shown.
    if (auto* box = dynamic_cast<Container*>(this); box && !box->children_.empty() && !withheld(*box)) {
        Json kids = Json::array();
        for (auto& c : box->children_) kids.push_back(c->snapshot());
        j["children"] = std::move(kids);
    }
    return j;
}

// The base ignores the value; a kind of control that takes input overrides this.
void Control::applyInput(const Json& value) {
    (void)value;
}

// Calling an empty slot does nothing, and neither does an event name that is not listed here.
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
        onKeyPress(input::textArg(args, "key"));
    } else if (event == "mouseenter") {
        onMouseEnter();
    } else if (event == "mouseleave") {
        onMouseLeave();
    } else if (event == "mousedown") {
        onMouseDown(
            MouseArgs{input::intArg(args, "x", 0), input::intArg(args, "y", 0), input::intArg(args, "button", 0)});
    } else if (event == "moved") {
        // Stored quietly, as the browser already shows the control there. A missing or unfit
        // coordinate keeps the present one. Both are set before the handler, which reads left()
        // and top().
        setQuiet("x", input::intArg(args, "x", left()));
        setQuiet("y", input::intArg(args, "y", top()));
        onMoved();
    } else if (event == "contextmenu") {
        MouseArgs m{input::intArg(args, "x", 0), input::intArg(args, "y", 0), 2};
        // The press is reported as the right button before the menu is looked at, so a handler
        // that changes the menu affects this very click.
        onMouseDown(m);
        if (popupMenu_ && popupMenu_->form()) {
            // Runs before the menu is shown, so that the handler can still adjust it.
            popupMenu_->onPopup();
            popupMenu_->popupAt(m.x, m.y);
        }
    }
}

// Sets the form for the whole subtree. A container filled before it belongs to a form has children
// with a null form; attaching it later repeats the walk and registers them.
void Control::attachTo(Container* parent, Form* form) {
    parent_ = parent;
    form_ = form;
    if (form) form->registerControl(*this);
    if (auto* box = dynamic_cast<Container*>(this))
        for (auto& c : box->children_) c->attachTo(box, form);
}

void Control::detachForm() {
    if (form_) form_->unregisterControl(*this);
    // Cleared so that the destructor does not unregister the control a second time.
    form_ = nullptr;
    // Counts as new to the browser from here on, so later changes are stored without being queued.
    sent_ = false;
    if (auto* box = dynamic_cast<Container*>(this))
        for (auto& c : box->children_) c->detachForm();
}

// ---- Container ----

void Container::adopt(std::unique_ptr<Control> child, std::string name) {
    child->name_ = std::move(name);
    // Taken before the move, which leaves child empty.
    Control& ref = *child;
    children_.push_back(std::move(child));
    ref.attachTo(this, form_);
    // If the browser does not hold this container yet, the child travels inside the container's
    // own snapshot.
    if (form_ && sent_) form_->queueAdd(ref);
}

void Container::remove(Control& child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == &child; });
    if (it == children_.end()) return;
    // Has to precede detachForm(), which clears both the form and the sent mark. A child the
    // browser never got needs no removal.
    if (form_ && child.sent_) form_->queueRemove(child);
    // Taken out of the list before it is destroyed, so children_ no longer shows it while its
    // destructors run.
    std::unique_ptr<Control> doomed = std::move(*it);
    children_.erase(it);
    doomed->detachForm();
}

void Container::clear() {
    while (!children_.empty()) remove(*children_.back());
}

// Unlike clear(), queues no removals for the browser. Detaching first means the children's
// destructors have no form left to call.
void Container::destroyChildren() {
    while (!children_.empty()) {
        std::unique_ptr<Control> c = std::move(children_.back());
        children_.pop_back();
        c->detachForm();
    }
}

// A child is tested before its own descendants, and those before the next sibling. With duplicate
// names the first in that order wins: given a panel holding "x" and then a sibling "x", the one in
// the panel is returned.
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
    // A layout that was never set, or an unknown word, reads as Absolute.
    if (!v.is_string()) return Layout::Absolute;
    auto s = v.get<std::string>();
    if (s == "column") return Layout::Column;
    if (s == "row") return Layout::Row;
    if (s == "wrap") return Layout::Wrap;
    return Layout::Absolute;
}

void Container::setLayoutImpl(Layout l, int gap, int padding) {
    // Indexed by the enum's value, so the order must match Layout: Wrap is 3 and gives "wrap".
    // layout() has to know the same words.
    static const char* names[] = {"absolute", "column", "row", "wrap"};
    setProp("layout", names[static_cast<int>(l)]);
    setProp("gap", gap);
    setProp("pad", padding);
}

// ---- shortcuts ----

std::string normalShortcut(std::string_view keys) {
    // Only builds the exception; the places that refuse a name throw it.
    const auto refused = [&] { return std::invalid_argument("not a shortcut: \"" + std::string(keys) + "\""); };
    const auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return out;
    };
    const auto trimmed = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    bool ctrl = false, alt = false, shift = false;
    std::string_view rest = trimmed(keys);
    // "+" is a key too ("[+]", "Ctrl++"): the last "+" with nothing after it.
    const bool plusKey = !rest.empty() && rest.back() == '+';
    // "Ctrl++" becomes "Ctrl+" here; the loop then takes "Ctrl" as a modifier and leaves nothing,
    // so the key is "+".
    if (plusKey) rest.remove_suffix(1);
    // Whatever stands before a "+" must be a modifier. Order, case and repeats do not matter, as
    // each just sets a flag.
    for (std::size_t plus; (plus = rest.find('+')) != std::string_view::npos; rest.remove_prefix(plus + 1)) {
        const std::string mod = lower(trimmed(rest.substr(0, plus)));
        if (mod == "ctrl" || mod == "control")
            ctrl = true;
        else if (mod == "alt")
            alt = true;
        else if (mod == "shift")
            shift = true;
        else
            throw refused();
    }
    const std::string key = plusKey && trimmed(rest).empty() ? "+" : lower(trimmed(rest));
    std::string name;
    if (key == "+" || key == "-" || key == "plus" || key == "minus") {
        // A key that types a sign: its Shift is the keyboard's, never part of the name.
        if (shift) throw refused();
        name = key == "+" || key == "plus" ? "+" : "-";
    } else if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        // A bare letter or digit is typing, not a command.
        if (!ctrl && !alt) throw refused();
        name = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    } else if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
               std::all_of(key.begin() + 1, key.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        // Cannot throw: the test above let through one or two digits. "f12" gives F12, while "f0",
        // "f05" and "f25" are refused.
        const int n = std::stoi(key.substr(1));
        if (n < 1 || n > 24 || key[1] == '0') throw refused();
        name = "F" + std::to_string(n);
    } else {
        // The browser's names of the keys (KeyboardEvent.key), with the short forms captions use.
        static const std::pair<std::string_view, std::string_view> named[] = {
            {"delete", "Delete"}, {"del", "Delete"},    {"insert", "Insert"},      {"ins", "Insert"},
            {"home", "Home"},     {"end", "End"},       {"pageup", "PageUp"},      {"pagedown", "PageDown"},
            {"pgup", "PageUp"},   {"pgdn", "PageDown"}, {"backspace", "Backspace"}};
        const auto* hit = std::find_if(std::begin(named), std::end(named), [&](auto& n) { return n.first == key; });
        if (hit == std::end(named)) throw refused();
        name = hit->second;
    }
    // Fixed modifier order, so different spellings compare equal: "shift+ctrl+del" and
    // "Ctrl+Shift+Delete" both give "Ctrl+Shift+Delete".
    return std::string(ctrl ? "Ctrl+" : "") + (alt ? "Alt+" : "") + (shift ? "Shift+" : "") + name;
}

// ---- input checks ----

namespace input {

// Steps from lead byte to lead byte and counts the steps, so the bytes 61 C3 A9 ("aé") give 2.
// Empty text gives 0, which is different from no result.
std::optional<std::size_t> characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char lead = b(i);
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
        if (lead < 0x80) {
            len = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3;
            if (lead == 0xE0) lo = 0xA0;  // overlong
            if (lead == 0xED) hi = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4;
            if (lead == 0xF0) lo = 0x90;  // overlong
            if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
        } else {
            return std::nullopt;  // a continuation byte, an overlong lead (C0, C1) or F5..FF
        }
        // Checked before the following bytes are read, which would otherwise lie past the end.
        if (i + len > text.size()) return std::nullopt;
        // The second byte has the narrowed range: E0 80 80 is refused because E0 needs at least A0
        // after it. Later bytes may take the full 80 to BF.
        if (len > 1 && (b(i + 1) < lo || b(i + 1) > hi)) return std::nullopt;
        for (std::size_t k = 2; k < len; ++k)
            if (b(i + k) < 0x80 || b(i + k) > 0xBF) return std::nullopt;
        i += len;
    }
    return count;
}

namespace {
std::string quoted(std::string_view label) {
    return "\"" + std::string(label) + "\"";
}
// "The text" or "The text of "Name"" with the Arabic of the same.
std::string theText(std::string_view label) {
    return label.empty() ? "The text" : "The text of " + quoted(label);
}
std::string theTextAr(std::string_view label) {
    return label.empty() ? "النص" : "النص في " + quoted(label);
}
}  // namespace

std::optional<UserError> textError(std::string_view text, const TextRules& rules) {
    // Goes first, because the length check below needs the count and a malformed text has none.
    auto count = characters(text);
    if (!count)
        return UserError(theText(rules.label) + " holds bytes that are not valid UTF-8 text.",
                         theTextAr(rules.label) + " يحتوي على بايتات ليست نصاً صالحاً بترميز UTF-8.");
    for (char ch : text) {
        // Where char is signed, the bytes of Arabic text are negative and would pass for control
        // characters without this cast.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20) continue;
        if (rules.multiLine && (c == '\t' || c == '\n' || c == '\r')) continue;
        return UserError(theText(rules.label) + " holds a control character, which is not allowed.",
                         theTextAr(rules.label) + " يحتوي على رمز تحكم غير مسموح به.");
    }
    // Compares characters, not bytes: a limit of 5 admits five Arabic letters although they take
    // ten bytes.
    if (rules.maxLength > 0 && *count > rules.maxLength) {
        std::string n = std::to_string(rules.maxLength);
        return UserError(theText(rules.label) + " is longer than " + n + " characters.",
                         "عدد أحرف " + theTextAr(rules.label) + " أكثر من " + n + ".");
    }
    return std::nullopt;
}

std::optional<int> toInt(const Json& v) {
    // Tested first because the library also reports an unsigned value as an integer, and one above
    // the signed 64-bit range would wrap in the branch below.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT_MAX)) return static_cast<int>(u);
    } else if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i >= INT_MIN && i <= INT_MAX) return static_cast<int>(i);
    }
    // A number stored as floating point ends here too, even 1.0.
    return std::nullopt;
}

int intArg(const Json& args, std::string_view key, int fallback) {
    if (!args.is_object()) return fallback;
    auto it = args.find(std::string(key));
    if (it == args.end()) return fallback;
    return toInt(*it).value_or(fallback);
}

std::string textArg(const Json& args, std::string_view key) {
    if (!args.is_object()) return {};
    auto it = args.find(std::string(key));
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The text with the digits of an Arabic keyboard (U+0660 to U+0669, and the Persian forms U+06F0 to
// U+06F9) as 0 to 9 and the Arabic decimal separator as the point, as the page turns them in a box
// that takes digits; everything else as it is.
std::string westernDigits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Zero at the end of the text matches none of the ranges, so a lone last byte is copied as
        // it is.
        const unsigned next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (lead == 0xD9 && next >= 0xA0 && next <= 0xA9) {
            // The second byte carries the digit: D9 A3 gives A3 - A0 = 3. The extra step skips
            // that byte.
            out += static_cast<char>('0' + (next - 0xA0));
            ++i;
        } else if (lead == 0xDB && next >= 0xB0 && next <= 0xB9) {
            out += static_cast<char>('0' + (next - 0xB0));
            ++i;
        } else if (lead == 0xD9 && next == 0xAB) {
            out += '.';
            ++i;
        } else {
            // Copying byte by byte keeps other characters whole; D9 and DB cannot occur as a
            // continuation byte, so no match starts inside a character.
            out += text[i];
        }
    }
    return out;
}

// "-12.50" reads as whole 12 and frac 50, padded to 5000, which makes 125000 units and then
// -125000. The out parameter is written only when the result is Ok.
Amount parseAmount(std::string_view text, db::Currency& out) {
    // The whole part of the largest amount; beyond it the value cannot be held.
    constexpr std::int64_t kMaxWhole = INT64_MAX / db::Currency::kScale;
    std::size_t i = 0, n = text.size();
    bool neg = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    std::int64_t whole = 0, frac = 0;
    int digits = 0, fracDigits = 0;
    bool tooLarge = false, roundUp = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // Stops adding once the limit is passed, so whole cannot overflow, but still reads the
        // remaining digits so that a malformed ending is noticed.
        if (!tooLarge) whole = whole * 10 + (text[i] - '0');
        if (whole > kMaxWhole) tooLarge = true;
    }
    if (i < n && text[i] == '.') {
        for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            if (fracDigits < 4)
                frac = frac * 10 + (text[i] - '0');
            else if (fracDigits == 4)
                roundUp = text[i] >= '5';
            ++fracDigits;
        }
    }
    // Leftover text covers blanks, exponents and a second point; no digits covers "", "-" and ".".
    // Both ".5" and "5." are accepted. Malformed takes precedence over too large.
    if (i != n || digits == 0) return Amount::Malformed;
    if (tooLarge) return Amount::OutOfRange;
    // Scales the decimals to four places: "12.5" has frac 5, which becomes 5000.
    for (int k = std::min(fracDigits, 4); k < 4; ++k) frac *= 10;
    // At most kMaxWhole * 10000 + 10000, which an unsigned 64-bit value holds.
    std::uint64_t units =
        static_cast<std::uint64_t>(whole) * db::Currency::kScale + static_cast<std::uint64_t>(frac) + (roundUp ? 1 : 0);
    constexpr auto kMaxUnits = static_cast<std::uint64_t>(INT64_MAX);
    // The negative side reaches one unit further, as a signed 64-bit value does.
    if (units > kMaxUnits + (neg ? 1 : 0)) return Amount::OutOfRange;
    // Negated while unsigned, because the lowest value has no positive counterpart in the signed
    // type.
    out = db::Currency::fromUnits(neg ? static_cast<std::int64_t>(0 - units) : static_cast<std::int64_t>(units));
    return Amount::Ok;
}

std::string sentText(const Json& sent) {
    // Invalid UTF-8 is replaced, since the default handling would throw while a refusal is being
    // worded. Arabic stays readable instead of being escaped.
    std::string t = sent.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::size_t cut = 0;
    for (int n = 0; cut < t.size() && n < 40; ++n) {
        const auto lead = static_cast<unsigned char>(t[cut]);
        // Advances by whole characters, so the cut cannot split one. The opening quote counts: a
        // text of 50 letters keeps the quote and 39 letters, then the ellipsis.
        cut += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return cut < t.size() ? t.substr(0, cut) + "\xE2\x80\xA6" : t;
}

NotTaken notTakenFor(std::string_view why, std::string_view whyAr, const Json& sent) {
    const std::string value = sentText(sent);
    return NotTaken(std::string(why) + ": " + value + " was not taken.",
                    std::string(whyAr) + ": لم تُقبل القيمة " + value + ".");
}

// Trailing colons and blanks are dropped, so the label "Credits:" appears as "Credits".
NotTaken notTaken(std::string_view label, const Json& sent, Takes what, std::string_view chars) {
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.remove_suffix(1);
    const std::string box = label.empty() ? std::string("The box") : quoted(label);
    const std::string boxAr = label.empty() ? std::string("الحقل") : quoted(label);
    // Worded differently from the rest, so it returns here and its case in the switch has nothing
    // to do.
    if (what == Takes::Nothing) return notTakenFor(box + " is read-only", boxAr + " للقراءة فقط", sent);
    std::string en, ar;
    switch (what) {
        case Takes::Text: en = "text", ar = "نصاً"; break;
        case Takes::Number: en = "a number", ar = "رقماً"; break;
        case Takes::Digits: en = "digits only", ar = "أرقاماً فقط"; break;
        case Takes::Date: en = "a date", ar = "تاريخاً صحيحاً"; break;
        case Takes::Time: en = "a time of day", ar = "وقتاً صحيحاً من اليوم"; break;
        case Takes::Tick: en = "a tick (yes or no)", ar = "علامة اختيار (نعم أو لا)"; break;
        case Takes::Item: en = "one of its items", ar = "أحد عناصر قائمته"; break;
        case Takes::Characters:
            en = "only the characters " + std::string(chars), ar = "الأحرف " + std::string(chars) + " فقط";
            break;
        case Takes::Nothing: break;
    }
    return notTakenFor(box + " takes " + en, boxAr + " يقبل " + ar, sent);
}

// At least one limit must be given, as the last branch assumes a maximum. Limits "1" and "31" with
// wholeNumber give "The value must be a whole number between 1 and 31."
UserError rangeError(std::string_view label, const std::string& min, const std::string& max, bool wholeNumber) {
    std::string en = label.empty() ? "The value" : "The value of " + quoted(label);
    std::string ar = label.empty() ? "يجب أن تكون القيمة" : "يجب أن تكون قيمة " + quoted(label);
    en += " must be ";
    if (wholeNumber) {
        en += "a whole number ";
        ar += " عدداً صحيحاً";
    }
    if (!min.empty() && !max.empty()) {
        en += "between " + min + " and " + max;
        ar += " بين " + min + " و " + max;
    } else if (!min.empty()) {
        en += "at least " + min;
        ar += " لا تقل عن " + min;
    } else {
        en += "at most " + max;
        ar += " لا تزيد عن " + max;
    }
    return UserError(en + ".", ar + ".");
}

}  // namespace input

}  // namespace web
