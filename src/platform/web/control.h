#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/db/currency.h"
#include "platform/web/user_error.h"

namespace web {

using Json = nlohmann::json;

class Container;
class Form;
class PopupMenu;

// Results of modal forms and message boxes; the numbers are those the forms were written with.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// How a container places its children: at their own x/y, or stacked in a column or a row
// (children with a flex share grow to fill), or in rows that wrap.
enum class Layout { Absolute, Column, Row, Wrap };

struct MouseArgs {
    int x = 0;  // page coordinates for the context menu, control coordinates otherwise
    int y = 0;
    int button = 0;  // 0 left, 2 right
};

class Control;

// A handler slot. Assigning a handler tells the browser to report the event; an empty slot
// keeps the event local to the browser, so unhandled mouse moves never cost a round trip.
template <class... Args>
class Event {
public:
    Event(Control* owner, const char* name) : owner_(owner), name_(name) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    template <class F>
    requires std::is_invocable_v<F&, Args...> Event& operator=(F&& fn);
    Event& operator=(std::nullptr_t);

    explicit operator bool() const { return static_cast<bool>(fn_); }
    void operator()(Args... args) const {
        if (fn_) fn_(args...);
    }

private:
    Control* owner_;
    const char* name_;
    std::function<void(Args...)> fn_;
};

// One element of a form. Its visible state is a set of named properties; a change made on the
// server is remembered and sent to the browser with the answer to the current event.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    std::uint64_t id() const { return id_; }
    const std::string& name() const { return name_; }
    const char* kind() const { return kind_; }
    Container* parent() const { return parent_; }
    Form* form() const { return form_; }

    // Common state.
    std::string caption() const;
    bool visible() const;
    bool enabled() const;
    std::string hint() const;
    int left() const;
    int top() const;
    int width() const;
    int height() const;
    // Visible and enabled here and in every container above.
    bool usable() const;

    // Raw property access: a null Json when the property was never set.
    const Json& prop(std::string_view key) const;
    void setProp(const std::string& key, Json value);
    // Sends a property again even when unchanged (to undo a value the browser typed).
    void resend(const std::string& key);

    // The whole control with its children, as the browser receives it when a form opens.
    Json snapshot();

    Event<> onClick{this, "click"};
    Event<> onDblClick{this, "dblclick"};
    Event<> onChange{this, "change"};
    Event<> onEnter{this, "enter"};
    Event<> onExit{this, "exit"};
    // Enter and Escape typed in the control.
    Event<const std::string&> onKeyPress{this, "key"};
    Event<> onMouseEnter{this, "mouseenter"};
    Event<> onMouseLeave{this, "mouseleave"};
    Event<const MouseArgs&> onMouseDown{this, "mousedown"};
    // The control was dragged to a new place (see setDraggable); left() and top() hold it.
    Event<> onMoved{this, "moved"};

protected:
    explicit Control(const char* kind);

    // A value typed or picked in the browser; stored without sending it back.
    virtual void applyInput(const Json& value);
    // Runs the handler of an event the browser reported.
    virtual void fire(const std::string& event, const Json& args);
    // Brings derived properties (grid rows, bound values) up to date before they are sent.
    virtual void prepare() {}
    // Stores a property as the browser already shows it.
    void setQuiet(const std::string& key, Json value);
    // A value the browser sent does not fit: the browser shows the property as the server holds it
    // again, and the event ends with why, its handler not run. A value of the wrong kind or outside
    // what the control offers is NotTaken (input::notTaken): only the user's acts stop for it
    // (WebSession::applyValues).
    [[noreturn]] void rejectInput(const std::string& key, const UserError& why);
    [[noreturn]] void rejectInput(const std::string& key, const NotTaken& why);
    void markDirty();

    void setCaptionImpl(std::string v) { setProp("caption", std::move(v)); }
    void setBoundsImpl(int x, int y, int w, int h);
    void setPopupMenuImpl(PopupMenu* menu);

private:
    template <class...>
    friend class Event;
    friend class Container;
    friend class Form;
    friend class WebSession;

    void listen(const char* event, bool on);
    void attachTo(Container* parent, Form* form);
    void detachForm();
    bool isSent() const { return sent_; }
    Json takeChanges();

    std::uint64_t id_;
    const char* kind_;
    std::string name_;
    Container* parent_ = nullptr;
    Form* form_ = nullptr;
    Json props_ = Json::object();
    Json changes_;
    bool queued_ = false;  // listed in the form's dirty list
    bool sent_ = false;    // the browser holds this control
    PopupMenu* popupMenu_ = nullptr;
};

template <class... Args>
template <class F>
requires std::is_invocable_v<F&, Args...> Event<Args...>
&Event<Args...>::operator=(F&& fn) {
    fn_ = std::forward<F>(fn);
    owner_->listen(name_, static_cast<bool>(fn_));
    return *this;
}

template <class... Args>
Event<Args...>& Event<Args...>::operator=(std::nullptr_t) {
    fn_ = nullptr;
    owner_->listen(name_, false);
    return *this;
}

// A control that holds others. It owns its children.
class Container : public Control {
public:
    // Creates a child. The name is the design name that handlers and tests look for.
    template <class T, class... A>
    T& add(std::string name, A&&... args) {
        auto child = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *child;
        adopt(std::move(child), std::move(name));
        return ref;
    }
    // Destroys a child (and its children); the browser drops it with the next answer.
    void remove(Control& child);
    void clear();

    const std::vector<std::unique_ptr<Control>>& children() const { return children_; }
    // Depth-first search by name below this container; nullptr when there is none.
    Control* find(std::string_view name) const;
    template <class T>
    T& get(std::string_view name) const {
        auto* c = dynamic_cast<T*>(find(name));
        if (!c) throw std::out_of_range("no control " + std::string(name));
        return *c;
    }

    Layout layout() const;

protected:
    explicit Container(const char* kind) : Control(kind) {}
    void setLayoutImpl(Layout l, int gap, int padding);
    void destroyChildren();

private:
    friend class Control;
    friend class Form;
    void adopt(std::unique_ptr<Control> child, std::string name);
    std::vector<std::unique_ptr<Control>> children_;
};

// Setters shared by every control, returning the control's own type so they chain:
// `add<web::Edit>("xHotelNo").setLabel("Hotel No").setText("1").setWidth(80)`.
template <class T, class Base = Control>
class With : public Base {
public:
    using Base::Base;

    T& setCaption(std::string v) {
        this->setCaptionImpl(std::move(v));
        return self();
    }
    T& setVisible(bool v) { return set("visible", v); }
    T& setEnabled(bool v) { return set("enabled", v); }
    T& setHint(std::string v) { return set("hint", std::move(v)); }
    // Position and size in pixels inside an absolutely placed container; in a column or row
    // only the size counts. A size of 0 leaves it to the content.
    T& setBounds(int x, int y, int w, int h) {
        this->setBoundsImpl(x, y, w, h);
        return self();
    }
    T& setPos(int x, int y) {
        set("x", x);
        return set("y", y);
    }
    T& setSize(int w, int h) {
        set("w", w);
        return set("h", h);
    }
    T& setWidth(int w) { return set("w", w); }
    T& setHeight(int h) { return set("h", h); }
    // Share of the free space in a column or row container.
    T& setFlex(int share) { return set("flex", share); }
    // Colours are CSS colours ("#ffe", "maroon"); an empty text restores the theme's.
    T& setColor(std::string css) { return set("color", std::move(css)); }
    T& setFontColor(std::string css) { return set("fontColor", std::move(css)); }
    T& setFontSize(int px) { return set("fontSize", px); }
    T& setBold(bool v) { return set("bold", v); }
    // Text alignment: "left", "center", "right" (mirrored in a right-to-left session).
    T& setAlign(std::string v) { return set("align", std::move(v)); }
    // Extra style class of the client's style sheet.
    T& setStyleClass(std::string v) { return set("cls", std::move(v)); }
    // Lets the text blink in a colour (empty: no blinking); the browser animates it alone.
    T& setBlink(std::string css) { return set("blink", std::move(css)); }
    // The user may drag the control; its place snaps to a grid of that many pixels (0: off).
    T& setDraggable(int grid) { return set("drag", grid); }
    // The right button opens this menu (after its onPopup handler).
    T& setPopupMenu(PopupMenu* menu) {
        this->setPopupMenuImpl(menu);
        return self();
    }

protected:
    T& self() { return static_cast<T&>(*this); }
    T& set(const std::string& key, Json v) {
        this->setProp(key, std::move(v));
        return self();
    }
};

// A key as a shortcut names it ("F12", "ctrl+del", "Alt+X") written one way: the modifiers Ctrl, Alt
// and Shift in that order, then the key ("Delete", "F5", "X"). Throws std::invalid_argument for a
// name the browser would never match, so a misspelt key fails where it is set, not in the hand.
std::string normalShortcut(std::string_view keys);

// Controls a key clicks: buttons, tool buttons and menu items. The browser presses the usable control
// of the form the user works in whose shortcut is the key, as a click of the mouse would.
template <class T, class Base = Control>
class Pressable : public With<T, Base> {
public:
    using With<T, Base>::With;

    T& setShortcut(std::string_view keys) { return this->set("shortcut", normalShortcut(keys)); }
    std::string shortcut() const {
        const Json& v = this->prop("shortcut");
        return v.is_string() ? v.template get<std::string>() : std::string();
    }
    // Its click discards the form's edit (a Cancel that reverts the row, or closes without a word): the
    // page sends no amount a box of the form refused with it, a value of the form that a box does not
    // take goes with the edit, and every refused amount of the form is dropped, its box showing its
    // value again (NumberEdit::dropRefused), before the handler runs. A click that saves keeps refusing.
    T& setDiscards(bool v = true) { return this->set("discards", v ? Json(true) : Json()); }
    bool discards() const { return this->prop("discards") == true; }
};

// Container setters on top of the common ones.
template <class T>
class WithChildren : public With<T, Container> {
public:
    using With<T, Container>::With;
    T& setLayout(Layout l, int gap = 6, int padding = 0) {
        this->setLayoutImpl(l, gap, padding);
        return this->self();
    }
    T& setScroll(bool v) { return this->set("scroll", v); }
    T& setBorder(bool v) { return this->set("border", v); }
};

// Checks of what the browser sends. The page filters keys and lengths too, but a page can be
// changed by hand, so the server checks every value again before a control takes it.
namespace input {

// The number of characters (code points) of UTF-8 text; nothing when the bytes are not
// well-formed UTF-8 (a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
// Lengths count code points: the browser's maxlength counts UTF-16 units, never fewer, so a
// text the page let through is never refused here for its length.
std::optional<std::size_t> characters(std::string_view text);

struct TextRules {
    bool multiLine = false;     // tab, CR and LF may be typed (a memo)
    std::size_t maxLength = 0;  // in characters; 0: no limit
    std::string_view label;     // names the control in the message; may be empty
};
// Why a typed text cannot be taken (not UTF-8, a control character, too long); nothing when
// it fits.
std::optional<UserError> textError(std::string_view text, const TextRules& rules);

// An integer the JSON value holds that fits an int; nothing for a fraction, a larger number,
// a text or anything else.
std::optional<int> toInt(const Json& v);
// An integer argument of an event; the fallback when it is absent or does not fit an int.
int intArg(const Json& args, std::string_view key, int fallback);
// A text argument of an event; empty when it is absent or not a text.
std::string textArg(const Json& args, std::string_view key);

// The text with the digits of an Arabic keyboard (U+0660 to U+0669, and the Persian forms U+06F0 to
// U+06F9) as 0 to 9 and the Arabic decimal separator as the point, as the page turns them in a box
// that takes digits; everything else as it is.
std::string westernDigits(std::string_view text);

// A decimal as typed: "-12.50", a sign, digits and one point; no exponent, no blanks, no
// thousands separators. More than four decimals round half away from zero, as db::Currency
// does.
enum class Amount { Ok, Malformed, OutOfRange };
Amount parseAmount(std::string_view text, db::Currency& out);

// "The value must be between min and max." naming the control; an empty limit is open.
UserError rangeError(std::string_view label, const std::string& min, const std::string& max, bool wholeNumber = false);

// What a box takes, named in the refusal of a value it does not take.
enum class Takes { Text, Number, Digits, Date, Time, Tick, Item, Characters, Nothing };
// `"Credits" takes a number: "10 SAR" was not taken.` in both languages, naming the box by its
// label (without the colon that ends it) and the value as it was sent; `chars` are the characters a
// box of Takes::Characters takes, and a box of Takes::Nothing is read-only.
NotTaken notTaken(std::string_view label, const Json& sent, Takes what, std::string_view chars = {});
// A value as it was sent, for such a message: a text in quotes, anything else as JSON, cut after 40
// characters.
std::string sentText(const Json& sent);
// `why: 9 was not taken.` in both languages, the value as sentText gives it: the one sentence of every
// refusal of a value not taken.
NotTaken notTakenFor(std::string_view why, std::string_view whyAr, const Json& sent);

}  // namespace input

}  // namespace web
