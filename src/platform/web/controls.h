#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/currency.h"
#include "platform/db/variant.h"
#include "platform/web/control.h"
#include "platform/web/dataset.h"
#include "platform/web/form.h"

namespace web {

// Keys the browser lets through in an edit; the server checks the value again.
enum class KeyFilter { None, Digits, Number, Date, Time };

// Shared part of the data-aware controls: bind(ds, "Field") shows the current row's field and
// writes what the user types back into it (putting the data set into edit first, so its
// beforeEdit check applies). While the data set browses a row the control carries "startsEdit":
// the browser then reports the first change at once (event "edit"; the value follows with the next
// event, as every typed value does, so a half-typed value is never judged), and the data set is in
// edit, with its Save and Cancel buttons enabled, while the user types. A refused edit shows its
// box and the control the stored value again. A value typed into an unbound control (text, number,
// date, time, tick or pick alike) that differs from the one it showed is a change of a form that
// tracks its changes (Form::trackChanges); what code puts into a box is none.
template <class T>
class FieldControl : public With<T>, private DataObserver {
public:
    using With<T>::With;

    T& bind(DataSet& ds, std::string field) {
        field_ = std::move(field);
        observe(&ds);
        stale_ = true;
        this->markDirty();
        return this->self();
    }
    T& setLabel(std::string v) { return this->set("label", std::move(v)); }
    std::string label() const {
        const Json& v = this->prop("label");
        return v.is_string() ? v.get<std::string>() : std::string();
    }
    T& setReadOnly(bool v) { return this->set("readOnly", v); }
    const std::string& boundField() const { return field_; }
    DataSet* boundDataSet() const { return dataSet(); }

protected:
    // Shows a field value; the control's own setter.
    virtual void showField(const db::Variant& v) = 0;
    // The property that holds the value.
    virtual const char* valueKey() const = 0;
    // Writes a value the user gave into the bound field, when there is one. Unbound, the value is
    // unsaved work of a form that tracks its changes when it differs from what the box showed
    // (changed): a value typed over with the same one is no edit.
    void writeField(const db::Variant& v, bool changed = true);
    void prepare() override;
    void fire(const std::string& event, const Json& args) override;

private:
    void dataChanged(DataEvent) override {
        stale_ = true;
        this->markDirty();
    }
    void startEdit();
    // After a refusal: the browser shows the stored value again and reports the next first change.
    void showStored() {
        stale_ = resend_ = true;
        this->markDirty();
    }
    std::string field_;
    bool stale_ = false;
    bool resend_ = false;
};

class Label : public With<Label> {
public:
    explicit Label(std::string caption = {}) : With("label") {
        if (!caption.empty()) setCaption(std::move(caption));
    }
    Label& setWordWrap(bool v) { return set("wrap", v); }
};

class Edit : public FieldControl<Edit> {
public:
    explicit Edit(std::string text = {}) : FieldControl("edit") {
        if (!text.empty()) setText(std::move(text));
    }
    std::string text() const;
    // A text the code puts there is the box's value: it holds nothing else (below).
    Edit& setText(std::string v) {
        held_.reset();
        return set("text", std::move(v));
    }
    // Shows `shown` for a value the form holds (a stored percent shown as a whole number, a coordinate
    // to four decimals): held() gives that value, to its last digit, until the user types another
    // text; then nothing, and the form reads the text typed through its own checks. A text typed over
    // with the one shown is no edit. So no form turns the text of a box nobody touched into a new value.
    Edit& showValue(db::Variant value, std::string shown) {
        setText(std::move(shown));
        held_ = std::move(value);
        return *this;
    }
    const std::optional<db::Variant>& held() const { return held_; }
    Edit& setPassword(bool v) { return set("password", v); }
    // In characters (code points); 0: no limit.
    Edit& setMaxLength(int n) { return set("maxLength", n); }
    int maxLength() const { return prop("maxLength").is_number_integer() ? prop("maxLength").get<int>() : 0; }
    Edit& setPlaceholder(std::string v) { return set("placeholder", std::move(v)); }
    Edit& setKeyFilter(KeyFilter f);
    KeyFilter keyFilter() const { return filter_; }
    // The characters (UTF-8) the text may hold, on top of the key filter: the browser undoes a
    // keystroke that types another one and the server refuses such a value. Empty: any.
    Edit& setKeyChars(std::string chars) {
        chars_ = chars;
        return set("chars", chars.empty() ? Json() : Json(std::move(chars)));
    }
    const std::string& keyChars() const { return chars_; }

protected:
    const char* valueKey() const override { return "text"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override { setText(v.toString()); }

private:
    KeyFilter filter_ = KeyFilter::None;
    std::string chars_;
    std::optional<db::Variant> held_;  // the value the code showed, while the user typed no other text
};

class Memo : public FieldControl<Memo> {
public:
    Memo() : FieldControl("memo") {}
    std::string text() const;
    Memo& setText(std::string v) { return set("text", std::move(v)); }
    // In characters (code points), line breaks included; 0: no limit.
    Memo& setMaxLength(int n) { return set("maxLength", n); }
    int maxLength() const { return prop("maxLength").is_number_integer() ? prop("maxLength").get<int>() : 0; }

protected:
    const char* valueKey() const override { return "text"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override { setText(v.toString()); }
};

// A number typed as text; money is read exactly through currency().
class NumberEdit : public FieldControl<NumberEdit> {
public:
    NumberEdit() : FieldControl("number") {}
    std::string text() const;
    // The box's amount: the one the code gave it (setValue(db::Currency), its bound field) to the last
    // decimal, whatever the text shows of it (a rate of four decimals in a money box), until the user
    // types another amount; then the amount typed. A text the code puts there is the amount. So no
    // form turns the text of a box nobody touched into a new value.
    double value() const;
    db::Currency currency() const;
    NumberEdit& setValue(double v);
    NumberEdit& setValue(db::Currency v);
    // A bound box that shows its field as another amount (a stay's rate as the price the hotel types):
    // the box shows toShown(field) and writes toField(amount typed) into the field; an amount typed
    // over with the one shown leaves the field as it was.
    using Conversion = std::function<db::Currency(db::Currency)>;
    NumberEdit& showFieldAs(Conversion toShown, Conversion toField);
    // A text other than the one held also ends a refusal (below): the box shows what the code put there.
    NumberEdit& setText(std::string v);
    NumberEdit& setDecimals(int n) { return set("decimals", n); }
    // A box for an amount of money, which is kept to the halala and shown with its two decimals ("333.33",
    // "150.50"), whatever decimals the box was given.
    // The page selects the box's text as it takes the focus, so what is typed replaces it, and reports
    // the amount as the box is left. An amount finer than a halala is refused there with a message and
    // never taken: the box keeps its stored value and the page keeps what was typed, marked (refused()),
    // for the clerk to correct; every act on the form but its way out (close, Escape, a cancel button)
    // and a button that discards the edit carries the typed text again and is refused the same way until
    // the box holds an amount it takes, and so is the Yes of "Save changes?" (Form::closeByUser).
    NumberEdit& setMoney(bool v = true) { return set("money", v ? Json(true) : Json()); }
    bool money() const { return prop("money") == true; }
    // The page shows an amount the box refused in place of its value.
    bool refused() const { return prop("refused") == true; }
    // While refused(): the refusal of the amount the page shows, as the box said it.
    const std::optional<UserError>& refusal() const { return refusal_; }
    // Ends a refusal with the edit it was typed into: the page drops the refused amount and shows the
    // box's value again (a discarding act, Pressable::setDiscards).
    void dropRefused();
    // The least and the greatest value the user may give (nothing: open); a typed value
    // outside is refused with a message naming them. Values set in code are not checked.
    NumberEdit& setRange(std::optional<db::Currency> min, std::optional<db::Currency> max) {
        min_ = min;
        max_ = max;
        return *this;
    }
    std::optional<db::Currency> minimum() const { return min_; }
    std::optional<db::Currency> maximum() const { return max_; }

protected:
    const char* valueKey() const override { return "text"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override;

private:
    bool boundToMoney() const;
    int shownDecimals() const;
    std::optional<db::Currency> min_, max_;
    std::optional<UserError> refusal_;
    std::optional<db::Currency> exact_;  // the amount the code gave, while the user typed no other
    Conversion toShown_, toField_;
};

// A date as the integer yyyymmdd (0 when empty).
class DateEdit : public FieldControl<DateEdit> {
public:
    DateEdit() : FieldControl("date") {}
    int date() const;
    DateEdit& setDate(int yyyymmdd) { return set("date", yyyymmdd); }

protected:
    const char* valueKey() const override { return "date"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override { setDate(static_cast<int>(v.toInt())); }
};

// A time of day as the integer hhmm (-1 when empty).
class TimeEdit : public FieldControl<TimeEdit> {
public:
    TimeEdit() : FieldControl("time") {}
    int time() const;
    // The box writes the time as the session writes times (a 12-hour clock where the hotel uses one).
    TimeEdit& setTime(int hhmm);

protected:
    const char* valueKey() const override { return "time"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override { setTime(v.isNull() ? -1 : static_cast<int>(v.toInt())); }
};

class CheckBox : public FieldControl<CheckBox> {
public:
    explicit CheckBox(std::string caption = {}) : FieldControl("check") {
        if (!caption.empty()) setCaption(std::move(caption));
    }
    bool checked() const;
    CheckBox& setChecked(bool v) { return set("checked", v); }

protected:
    const char* valueKey() const override { return "checked"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override { setChecked(v.toBool()); }
};

class RadioGroup : public FieldControl<RadioGroup> {
public:
    RadioGroup() : FieldControl("radio") {}
    RadioGroup& setItems(std::vector<std::string> items) { return set("items", std::move(items)); }
    RadioGroup& setColumns(int n) { return set("columns", n); }
    int itemIndex() const;
    RadioGroup& setItemIndex(int i) { return set("index", i); }

protected:
    const char* valueKey() const override { return "index"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override { setItemIndex(v.isNull() ? -1 : static_cast<int>(v.toInt())); }
};

// A list to pick from; an editable combo box also takes typed text. Bound, it writes the text.
class ComboBox : public FieldControl<ComboBox> {
public:
    ComboBox() : FieldControl("combo") {}
    ComboBox& setItems(std::vector<std::string> items);
    std::vector<std::string> items() const;
    ComboBox& setEditable(bool v) { return set("editable", v); }
    int itemIndex() const;
    ComboBox& setItemIndex(int i);
    std::string text() const;
    ComboBox& setText(std::string v);

protected:
    const char* valueKey() const override { return "text"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override { setText(v.toString()); }
};

// A list of (key, text) pairs showing the text and holding the key; bound, it writes the key.
class LookupCombo : public FieldControl<LookupCombo> {
public:
    LookupCombo() : FieldControl("lookup") {}
    LookupCombo& setItems(std::vector<std::pair<db::Variant, std::string>> items);
    // Takes the pairs from the rows of a data set (a snapshot; call again after a refresh).
    LookupCombo& setList(const DataSet& list, std::string_view keyField, std::string_view textField);
    const db::Variant& value() const { return value_; }
    LookupCombo& setValue(db::Variant key);
    std::string text() const;

protected:
    const char* valueKey() const override { return "value"; }
    void applyInput(const Json& v) override;
    void showField(const db::Variant& v) override { setValue(v); }

private:
    std::vector<std::pair<db::Variant, std::string>> items_;
    db::Variant value_;
};

class Button : public Pressable<Button> {
public:
    explicit Button(std::string caption = {}) : Pressable("button") {
        if (!caption.empty()) setCaption(std::move(caption));
    }
    // Enter in the form clicks the default button, Escape the cancel button.
    Button& setDefault(bool v) { return set("default", v); }
    Button& setCancel(bool v) { return set("cancel", v); }
    // After onClick, closes the form with this result.
    Button& setModalResult(int r) {
        modalResult_ = r;
        return *this;
    }
    // A short text or symbol shown before the caption.
    Button& setIcon(std::string v) { return set("icon", std::move(v)); }

protected:
    void fire(const std::string& event, const Json& args) override;

private:
    int modalResult_ = mrNone;
};

// A flat tool button; it may stay down (setDown) or open a menu (setDropdown).
class SpeedButton : public Pressable<SpeedButton> {
public:
    explicit SpeedButton(std::string caption = {}) : Pressable("speed") {
        if (!caption.empty()) setCaption(std::move(caption));
    }
    SpeedButton& setIcon(std::string v) { return set("icon", std::move(v)); }
    SpeedButton& setDown(bool v) { return set("down", v); }
    SpeedButton& setDropdown(PopupMenu* menu);
    bool down() const { return prop("down").is_boolean() && prop("down").get<bool>(); }
};

class Panel : public WithChildren<Panel> {
public:
    Panel() : WithChildren("panel") {}
};

class GroupBox : public WithChildren<GroupBox> {
public:
    explicit GroupBox(std::string caption = {}) : WithChildren("group") {
        if (!caption.empty()) setCaption(std::move(caption));
    }
};

class ScrollBox : public WithChildren<ScrollBox> {
public:
    ScrollBox() : WithChildren("scroll") {}
};

class TabSheet : public WithChildren<TabSheet> {
public:
    TabSheet() : WithChildren("tab") {}
};

class PageControl : public With<PageControl, Container> {
public:
    PageControl() : With("pages") {}
    TabSheet& addPage(std::string name, std::string caption);
    int activePage() const;
    PageControl& setActivePage(int index) { return set("active", index); }

protected:
    void applyInput(const Json& v) override;
};

struct TreeNode {
    std::uint64_t id = 0;
    std::string text;
    std::int64_t data = 0;  // the application's key of the node
    bool expanded = false;
    std::vector<std::unique_ptr<TreeNode>> children;
    TreeNode* parent = nullptr;
};

class TreeView : public With<TreeView> {
public:
    TreeView() : With("tree") {}
    // Adds a node under parent (nullptr: at the top).
    TreeNode& addNode(TreeNode* parent, std::string text, std::int64_t data = 0);
    void clear();
    const std::vector<std::unique_ptr<TreeNode>>& nodes() const { return roots_; }
    TreeNode* selected() const { return selected_; }
    void select(TreeNode* node);
    void setExpanded(TreeNode& node, bool v);
    TreeNode* findNode(std::uint64_t id) const;

protected:
    void applyInput(const Json& v) override;
    void prepare() override;

private:
    std::vector<std::unique_ptr<TreeNode>> roots_;
    TreeNode* selected_ = nullptr;
    std::uint64_t nextId_ = 1;
    bool changed_ = false;
};

// A menu entry; a caption of "-" is a separator. Items nest.
class MenuItem : public Pressable<MenuItem, Container> {
public:
    explicit MenuItem(std::string caption = {}) : Pressable("item") {
        if (!caption.empty()) setCaption(std::move(caption));
    }
    MenuItem& item(std::string name, std::string caption) { return add<MenuItem>(std::move(name), std::move(caption)); }
    MenuItem& separator() { return add<MenuItem>("", "-"); }
    // The shortcut (setShortcut) shows beside the caption.
    MenuItem& setChecked(bool v) { return set("checked", v); }
};

class MainMenu : public With<MainMenu, Container> {
public:
    MainMenu() : With("menubar") {}
    MenuItem& item(std::string name, std::string caption) { return add<MenuItem>(std::move(name), std::move(caption)); }
};

// A menu opened by the right button of a control that names it (setPopupMenu), by a speed
// button (setDropdown) or by popupAt(). onPopup runs first to enable or hide items.
class PopupMenu : public With<PopupMenu, Container> {
public:
    PopupMenu() : With("popup") {}
    MenuItem& item(std::string name, std::string caption) { return add<MenuItem>(std::move(name), std::move(caption)); }
    MenuItem& separator() { return add<MenuItem>("", "-"); }
    // Opens the menu at page coordinates.
    void popupAt(int x, int y);
    Event<> onPopup{this, "popup"};

protected:
    void fire(const std::string& event, const Json& args) override;
};

// Fires onTimer every interval while enabled, as long as the page is open.
class Timer : public With<Timer> {
public:
    Timer() : With("timer") {}
    Timer& setInterval(int ms) { return set("interval", ms); }
    Event<> onTimer{this, "timer"};

protected:
    void fire(const std::string& event, const Json& args) override;
};

class Image : public With<Image> {
public:
    Image() : With("image") {}
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // A URL under one of the served image folders, or fileUrl() of a produced file.
    Image& setUrl(std::string url);
    // Shows a picture file through a copy in the session's folder (the browser reaches nothing
    // else). The copy goes when another URL or copy replaces it and with the image, so showing
    // picture after picture keeps one copy per image. False, with the image cleared, when the
    // copy cannot be made.
    bool showCopy(const std::filesystem::path& picture);
    // "contain" (default), "cover", "none" or "stretch".
    Image& setFit(std::string v) { return set("fit", std::move(v)); }

private:
    void dropCopy();
    std::filesystem::path copy_;
};

// An icon with a caption under it: one item of a board of many. The caption blinks with setBlink
// (its background, so a light colour still reads) and the tile takes a state class with
// setStyleClass.
class Tile : public With<Tile> {
public:
    Tile() : With("tile") {}
    // A URL under one of the served image folders; empty shows the caption only.
    Tile& setIcon(std::string url) { return set("icon", std::move(url)); }
};

class ProgressBar : public With<ProgressBar> {
public:
    ProgressBar() : With("progress") {}
    ProgressBar& setMax(int v) { return set("max", v); }
    ProgressBar& setPosition(int v) { return set("position", v); }
    int position() const;
};

// Shows a page or a produced file (a PDF) inside the form.
class UrlFrame : public With<UrlFrame> {
public:
    UrlFrame() : With("urlframe") {}
    UrlFrame& setUrl(std::string url) { return set("url", std::move(url)); }
    // Shows a file of the session's folder.
    UrlFrame& showFile(const std::filesystem::path& file);
};

struct UploadedFile {
    std::filesystem::path path;  // in the session's folder, under a name the server made
    std::string originalName;    // as the browser gave it; for display only
    std::uintmax_t size = 0;
    std::uintmax_t reserved = 0;  // what the server counted against the session's total for it
};

// A button that sends a file; onUpload gets it once it is stored, and copies what it keeps: the
// file is deleted when the handler returns. The server takes a file only for a control the page
// shows enabled, of a session logged in unless the control was opened to visitors (setAnonymous).
class FileUpload : public With<FileUpload> {
public:
    explicit FileUpload(std::string caption = {}) : With("upload") {
        if (!caption.empty()) setCaption(std::move(caption));
    }
    // File types the browser offers (".png,.jpg").
    FileUpload& setAccept(std::string v) { return set("accept", std::move(v)); }
    // Lets a session nobody has logged in to send a file here.
    FileUpload& setAnonymous(bool v) {
        anonymous_ = v;
        return *this;
    }
    bool anonymous() const { return anonymous_; }
    std::function<void(const UploadedFile&)> onUpload;

private:
    friend class WebSession;
    bool anonymous_ = false;
};

template <class T>
void FieldControl<T>::writeField(const db::Variant& v, bool changed) {
    DataSet* ds = dataSet();
    if (!ds || field_.empty()) {
        if (Form* f = this->form(); f && changed) f->markChanged();
        return;
    }
    if (!ds->active()) return;
    // No row to change: the control shows the data set's (empty) value again.
    if (!ds->editing() && ds->isEmpty()) return showStored();
    try {
        if (!ds->editing()) ds->edit();
        ds->setField(field_, v);
    } catch (...) {
        showStored();
        throw;
    }
}

template <class T>
void FieldControl<T>::startEdit() {
    DataSet* ds = dataSet();
    if (!ds || field_.empty() || !ds->active() || ds->editing()) return;
    if (ds->isEmpty() || this->prop("readOnly") == true) return showStored();
    try {
        ds->edit();
    } catch (...) {
        showStored();
        throw;
    }
}

template <class T>
void FieldControl<T>::fire(const std::string& event, const Json& args) {
    if (event == "edit") return startEdit();
    With<T>::fire(event, args);
}

template <class T>
void FieldControl<T>::prepare() {
    DataSet* ds = dataSet();
    const bool starts =
        ds && !field_.empty() && ds->state() == DataState::Browse && !ds->isEmpty() && this->prop("readOnly") != true;
    this->setProp("startsEdit", starts ? Json(true) : Json());
    if (stale_) {
        stale_ = false;
        if (ds && !field_.empty()) {
            db::Variant v;
            if (ds->active() && !ds->isEmpty() && ds->fieldIndex(field_) >= 0) v = ds->field(field_);
            showField(v);
        }
    }
    if (resend_) {
        resend_ = false;
        // Also when unchanged: the browser still shows what was typed, and has stopped reporting
        // first changes.
        this->resend(valueKey());
        this->resend("startsEdit");
    }
}

}  // namespace web
