#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/web/control.h"

namespace web {

class WebSession;
class DataSet;

// The event a handler runs for: the form it came to and whether it saves (Form::bindScreen). What the
// handler goes on with after the user answered (a question, a modal form) is checked as that event.
struct EventOrigin {
    std::uint64_t form = 0;
    bool save = false;
    // The frame of that form whose control the event came to (0: the form itself). A question the
    // handler asks, and a window it opens with a callback, belong to that window: they go with it.
    std::uint64_t window = 0;
};

// Buttons that follow a data set's state (Form::bindEditButtons).
struct EditButtons {
    std::vector<Control*> edit{};       // Save: enabled while a row is edited or inserted
    std::vector<Control*> cancel{};     // Cancel: the same, and its click discards the edit (setDiscards)
    std::vector<Control*> browse{};     // Add: enabled while the data set is open and not editing
    std::vector<Control*> browseRow{};  // Delete: enabled while the data set browses a current row
    std::vector<Control*> row{};        // a picker of a field: enabled while there is a current row
};

// A window of the session (or the whole page, for the main form). Forms are created with
// web::create<T>() and belong to the session; a closed form is freed after the event that
// closed it, unless setFreeOnClose(false).
//
//     class TSecLogin : public web::Form {
//     public:
//         web::Edit& XUserName = add<web::Edit>("XUserName").setLabel("User name");
//         web::Button& btnOk = add<web::Button>("btnOk", "Ok").setDefault(true);
//         TSecLogin() { btnOk.onClick = [this] { ... close(web::mrOk); }; }
//     };
class Form : public WithChildren<Form> {
public:
    Form();
    ~Form() override;

    // The class name the browser sees (data-form); by default the C++ class name.
    std::string className() const;
    Form& setClassName(std::string name);
    // Shown as the page itself rather than a window.
    Form& setFullPage(bool v) { return set("page", v); }
    bool fullPage() const { return prop("page").is_boolean() && prop("page").get<bool>(); }
    Form& setFreeOnClose(bool v) {
        freeOnClose_ = v;
        return *this;
    }

    void show();
    // Shows the form over an overlay; the callback gets the modal result after the form
    // closed and after the handler that closed it has finished.
    void showModal(std::function<void(int result)> callback = {});
    // Shows the form modally and waits for it to close; returns the modal result. The
    // session's other events (the form's own buttons) run meanwhile.
    int exec();
    // Closes the form with a modal result (mrCancel when the user closed the window).
    void close(int result = mrCancel);
    bool showing() const { return live_; }
    bool modal() const { return modal_; }
    // Brings the shown window over the other windows, as a click on it does; true when it is on top
    // now. A modal form keeps its place (the windows it opened stay over it), and a window under a
    // modal form does not come out from under it; the page is no window.
    bool bringToFront();
    int modalResult() const { return modalResult_; }

    // Any control of this form by its id; nullptr when it is gone.
    Control* byId(std::uint64_t id) const;

    // ---- Unsaved changes ----
    // The form asks before the user closes it (closeByUser) and before a grid moves a data set away
    // from its row (Grid): about the modified rows of the data sets it watches and, on a form that
    // tracks changes, about what the user typed into its unbound boxes.

    // Watches the data set's edits and enables the buttons by its state, now and at every change.
    Form& bindEditButtons(DataSet& ds, EditButtons buttons);
    Form& watchEdits(DataSet& ds) { return bindEditButtons(ds, {}); }
    // The same for a data set the form saves in its own way (its Save button runs checks, questions
    // and writes that a post alone does not): Yes runs save in place of the post, and save throws
    // (a UserError, or AbortEvent after showing its own box) to refuse.
    Form& watchEdits(DataSet& ds, std::function<void()> save);
    // For a dialog of unbound boxes with a Save (or OK) button: every value the user types or picks
    // is an unsaved change until markSaved(); save is that button's handler (it closes the form or
    // throws to refuse).
    Form& trackChanges(std::function<void()> save);
    // Unbound boxes that show and edit the current row of a data set, saved by the form's own code (the
    // line panel beside a grid of lines). Before a grid moves the data set (or its master) away from
    // the row, what typed() finds there is asked about as a modified row is: Yes runs save (which
    // throws to refuse: a UserError, or AbortEvent after its own box), No runs drop (the row's stored
    // values shown again), Cancel keeps the row. Closing is the form's own save (trackChanges).
    struct RowBoxes {
        std::function<bool()> typed;
        std::function<void()> save;
        std::function<void()> drop;
    };
    Form& trackRowChanges(DataSet& ds, RowBoxes boxes);
    // A change the user made other than by typing (an uploaded picture); counts only on a form that
    // tracks changes.
    void markChanged();
    void markSaved() { changed_ = false; }
    bool unsavedChanges() const;
    // What is asked about: a form that tracks its changes asks about its unbound boxes, any form about
    // the rows of the data sets it watches.
    bool tracksChanges() const { return static_cast<bool>(save_); }
    bool watches(const DataSet& ds) const;
    // The question asked about unsaved changes; empty: "Save changes?" in the session's language.
    Form& setSaveQuestion(std::string text);
    // Asks the question with Yes, No and Cancel when changes are unsaved. Yes saves them (a refused
    // save ends the event with its error box, and the typed values stay), No drops them, Cancel keeps
    // them. A row that is edited or inserted but unchanged is cancelled without a question. Returns
    // true when nothing unsaved is left.
    bool settleChanges();
    // The same for these data sets only (a grid's data set and its details).
    bool settleChanges(const std::vector<DataSet*>& sets);
    // Closes as the user asked (the close box, Escape, an Exit or Close button): settles the unsaved
    // changes first, and stays open when the user chose Cancel. Returns whether the form closed.
    bool closeByUser(int result = mrCancel);
    // Every amount a box of the form refused goes, each box showing its value again: the edit it was
    // typed into is discarded (a click of a button that discards, Pressable::setDiscards).
    void dropRefused();

    // ---- The screen it works under ----
    // A form an opener let the user into by his right on a screen of the rights grid names that screen
    // here, and the session checks the right as it stands now before each of its events, each answer to
    // a question or a modal form it asked (and before the callback of one), and its activation: a form
    // whose right is gone closes, with a message that says why and whether changes typed in it were
    // lost. A click of one of its save controls, and the Yes of "Save changes?", need the save right as
    // well. The opener binds the form each time it opens it (a form reached another way, under the
    // right of the form that opened it, runs under that form's right to stay open and closes with it).
    struct ScreenRights {
        std::string key;
        // The right the opener checked, which keeps the form in use.
        std::string open = "Open";
        // Controls whose click saves the form's record; when any is named, a save needs "Add" while
        // adding() holds (empty: while a watched data set inserts), else "Edit".
        std::vector<const Control*> saves{};
        std::function<bool()> adding{};
    };
    // An empty key binds the form to no screen.
    Form& bindScreen(ScreenRights rights);
    Form& bindScreen(std::string key, std::string open = "Open") {
        return bindScreen(ScreenRights{std::move(key), std::move(open)});
    }
    // The screen it is bound to; nullptr when none.
    const ScreenRights* screen() const { return screen_ ? &*screen_ : nullptr; }
    // The right a save needs now: empty when the form names no save controls.
    std::string saveRight() const;
    bool savedBy(const Control& c) const;

    Event<> onShow{this, "shown"};
    // After the form left the screen, before a modal callback.
    Event<> onClose{this, "closed"};
    // The window became the top one again, once each time: the user brought it to the front, or the
    // window over it closed. Not when it opens (onShow), and not for the page. It runs after the
    // event that brought it up, modal callbacks included; a window that event opened instead stays
    // on top and nothing is activated.
    Event<> onActivate{this, "activated"};

protected:
    void fire(const std::string& event, const Json& args) override;
    // The close box, and Escape on a modal form without a cancel button: closeByUser(mrCancel). A
    // form whose own way out must run (a Close button that hands a result back) overrides it.
    virtual void closeRequested();

private:
    friend class Control;
    friend class Container;
    friend class WebSession;
    struct Watch;

    bool settle(const std::vector<DataSet*>& sets, bool tracked);
    std::vector<DataSet*> watchedSets() const;
    // The form's own save of a watched data set; nullptr when a post saves it.
    const std::function<void()>* ownSave(const DataSet* ds) const;

    void registerControl(Control& c);
    void unregisterControl(Control& c);
    void queueDirty(Control& c);
    void queueAdd(Control& c);
    void queueRemove(Control& c);
    // Appends the form's pending changes as protocol operations.
    void collect(Json& ops);
    void markSentTree(Control& c);
    void open(bool modal);

    // Upload targets of a shown form are told to the session, which takes files only for them.
    void shareUploads(bool live);

    WebSession* session_ = nullptr;
    std::string className_;
    std::vector<std::uint64_t> uploads_;
    // The controls the user types or picks a value in (Edit, Memo, ComboBox...).
    std::vector<std::uint64_t> boxes_;
    std::unordered_map<std::uint64_t, Control*> index_;
    std::vector<std::uint64_t> dirty_;
    std::vector<std::uint64_t> added_;
    Json removed_ = Json::array();
    bool live_ = false;
    bool modal_ = false;
    bool freeOnClose_ = true;
    int modalResult_ = mrNone;
    std::function<void(int)> modalCallback_;
    // Stacking: when the window last came to the front (opened or brought up), and when it opened.
    std::uint64_t shownAt_ = 0;
    std::uint64_t openedAt_ = 0;
    std::vector<std::unique_ptr<Watch>> watches_;
    std::function<void()> save_;
    bool changed_ = false;
    std::string saveQuestion_;
    std::optional<ScreenRights> screen_;
    // The window bound to a screen it was opened from, whose right it took (0: none): it closes with it.
    std::uint64_t opener_ = 0;
    // The handler that showed this form modally with a callback: the callback runs under its rights, and
    // not at all once the window it came from is gone when that window was there to own it.
    EventOrigin modalOrigin_{};
    bool modalOwned_ = false;
};

// A part of a form that lives inside another container, like the room board; derive from it
// and add controls in the constructor exactly as in a form.
class Frame : public WithChildren<Frame> {
public:
    Frame() : WithChildren<Frame>("frame") {}
};

}  // namespace web
