#include "platform/web/form.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "platform/web/controls.h"
#include "platform/web/dataset.h"
#include "platform/web/session.h"

namespace web {

// A data set the form watches, with the buttons that follow its state.
struct Form::Watch final : DataObserver {
    Watch(DataSet& ds, EditButtons b) : buttons(std::move(b)) {
        observe(&ds);
        for (Control* c : buttons.cancel) c->setProp("discards", true);
        show();
    }
    ~Watch() override = default;
    void dataChanged(DataEvent) override { show(); }
    void show() {
        DataSet* ds = dataSet();
        const bool open = ds && ds->active();
        const bool editing = open && ds->editing();
        for (auto* list : {&buttons.edit, &buttons.cancel})
            for (Control* c : *list) c->setProp("enabled", editing);
        for (Control* c : buttons.browse) c->setProp("enabled", open && !editing);
        const bool row = open && !ds->isEmpty();
        for (Control* c : buttons.browseRow) c->setProp("enabled", row && !editing);
        for (Control* c : buttons.row) c->setProp("enabled", row);
    }
    EditButtons buttons;
    std::function<void()> save;
    RowBoxes rowBoxes;
};

Form::Form() : WithChildren<Form>("form") {
    form_ = this;
    index_[id()] = this;
}

Form::~Form() {
    if (live_) shareUploads(false);
    destroyChildren();
}

std::string Form::className() const {
    if (!className_.empty()) return className_;
    const char* raw = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : raw;
    if (auto p = name.rfind("::"); p != std::string::npos) name = name.substr(p + 2);
    return name;
}

Form& Form::setClassName(std::string name) {
    className_ = std::move(name);
    return *this;
}

namespace {

bool isBox(std::string_view kind) {
    static constexpr std::string_view kBoxes[] = {"edit",  "memo",  "number", "date",  "time",
                                                  "check", "radio", "combo",  "lookup"};
    return std::find(std::begin(kBoxes), std::end(kBoxes), kind) != std::end(kBoxes);
}

}  // namespace

void Form::registerControl(Control& c) {
    index_[c.id()] = &c;
    if (isBox(c.kind())) boxes_.push_back(c.id());
    if (std::string_view(c.kind()) == "upload") {
        uploads_.push_back(c.id());
        if (live_ && session_) session_->setUploadTarget(id(), c.id(), true);
    }
}

void Form::unregisterControl(Control& c) {
    index_.erase(c.id());
    if (isBox(c.kind())) std::erase(boxes_, c.id());
    if (std::string_view(c.kind()) == "upload") {
        std::erase(uploads_, c.id());
        if (session_) session_->setUploadTarget(id(), c.id(), false);
    }
}

void Form::shareUploads(bool live) {
    if (!session_) return;
    for (auto u : uploads_) session_->setUploadTarget(id(), u, live);
}

Control* Form::byId(std::uint64_t id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : it->second;
}

void Form::queueDirty(Control& c) {
    dirty_.push_back(c.id());
}

void Form::queueAdd(Control& c) {
    if (live_) added_.push_back(c.id());
}

void Form::queueRemove(Control& c) {
    if (live_) removed_.push_back(c.id());
}

void Form::open(bool modal) {
    if (!session_) throw std::logic_error("a form must be made with web::create()");
    if (live_) return;
    // A window its opener did not bind (a picker) runs under the right of the bound window it was opened
    // from, as long as that one is open.
    if (opener_ != 0) {
        screen_.reset();
        opener_ = 0;
    }
    if (Form* from = session_->origin_.form ? session_->formById(session_->origin_.form) : nullptr;
        !screen_ && from && from != this && from->screen_) {
        screen_ = ScreenRights{from->screen_->key, from->screen_->open};
        opener_ = from->id();
    }
    live_ = true;
    modal_ = modal;
    modalResult_ = mrNone;
    shownAt_ = openedAt_ = ++session_->showClock_;
    // A window comes up on top, and opening is not an activation.
    if (!fullPage()) session_->activeWindow_ = id();
    sent_ = false;
    dirty_.clear();
    added_.clear();
    removed_ = Json::array();
    session_->pushOp({{"op", "show"}, {"form", id()}});
    shareUploads(true);
    onShow();
}

void Form::show() {
    open(false);
}

void Form::showModal(std::function<void(int)> callback) {
    modalCallback_ = std::move(callback);
    modalOrigin_ = session_ ? session_->origin_ : EventOrigin{};
    modalOwned_ = session_ && session_->owns(modalOrigin_);
    open(true);
}

int Form::exec() {
    if (!session_) throw std::logic_error("a form must be made with web::create()");
    bool done = false;
    int result = mrCancel;
    // The form may be freed on close; the callback is the last moment it is known to exist.
    showModal([&](int r) {
        done = true;
        result = r;
    });
    // The waiting handler checks its rights itself once the form closed; its wait must end either way.
    modalOrigin_ = {};
    modalOwned_ = false;
    session_->loop([&] { return done; }, std::nullopt);
    if (!session_->originAllows()) throw AbortEvent();
    return result;
}

bool Form::bringToFront() {
    if (!live_ || !session_ || fullPage()) return false;
    if (session_->topWindow() == this) return true;
    if (modal_) return false;
    for (auto& m : session_->forms_)
        if (m.get() != this && m->live_ && m->modal_ && m->shownAt_ > shownAt_) return false;
    shownAt_ = ++session_->showClock_;
    session_->pushOp({{"op", "raise"}, {"form", id()}});
    return true;
}

void Form::close(int result) {
    if (!live_) return;
    live_ = false;
    modalResult_ = result;
    std::function<void(int)> cb = std::move(modalCallback_);
    modalCallback_ = nullptr;
    markSentTree(*this);
    dirty_.clear();
    added_.clear();
    removed_ = Json::array();
    WebSession* s = session_;
    shareUploads(false);
    s->pushOp({{"op", "close"}, {"form", id()}});
    if (s->freeing_ > 0) {
        // Closed by the freeing of another form: no form code runs inside a destructor. Its handlers
        // run afterwards, through the session's guard, while the form is still there.
        const std::uint64_t self = id();
        s->afterEvent([s, self] {
            for (auto* list : {&s->forms_, &s->closed_})
                for (auto& f : *list)
                    if (f->id() == self) return f->onClose();
        });
    } else {
        onClose();
    }
    if (cb)
        s->afterEvent([s, cb = std::move(cb), result, origin = modalOrigin_, owned = modalOwned_] {
            // What the window hands back goes to the window that opened it, and to nothing once that
            // one is gone.
            if (owned && s->windowGone(origin)) {
                s->log("a window's result was not handed back: the window that opened it is gone");
                return;
            }
            s->runFor(origin, [&] { cb(result); });
        });
    if (freeOnClose_)
        s->afterEvent([s, this] {
            // Hold the form until no handler of it can still be on the stack.
            auto& forms = s->forms_;
            for (auto it = forms.begin(); it != forms.end(); ++it) {
                if (it->get() == this) {
                    if (!live_) {
                        s->closed_.push_back(std::move(*it));
                        forms.erase(it);
                    }
                    break;
                }
            }
        });
}

void Form::markSentTree(Control& c) {
    c.sent_ = false;
    c.queued_ = false;
    c.changes_ = Json();
    if (auto* box = dynamic_cast<Container*>(&c))
        for (auto& k : box->children_) markSentTree(*k);
}

void Form::collect(Json& ops) {
    if (!live_ || !sent_) return;
    for (auto id : added_) {
        Control* c = byId(id);
        if (!c || c->sent_ || !c->parent_) continue;
        Container* p = c->parent_;
        std::size_t index = 0;
        for (auto& k : p->children_) {
            if (k.get() == c) break;
            ++index;
        }
        ops.push_back(
            {{"op", "add"}, {"form", this->id()}, {"parent", p->id()}, {"index", index}, {"control", c->snapshot()}});
    }
    added_.clear();
    if (!removed_.empty()) {
        ops.push_back({{"op", "remove"}, {"form", id()}, {"ids", std::move(removed_)}});
        removed_ = Json::array();
    }
    // prepare() may mark more controls dirty (a grid moving its data set's bound edits).
    for (std::size_t i = 0; i < dirty_.size(); ++i) {
        Control* c = byId(dirty_[i]);
        if (!c || !c->sent_) continue;
        c->prepare();
    }
    Json updates = Json::array();
    for (auto id : dirty_) {
        Control* c = byId(id);
        if (!c || !c->sent_) continue;
        Json ch = c->takeChanges();
        if (ch.is_object() && !ch.empty()) updates.push_back({{"id", id}, {"props", std::move(ch)}});
    }
    dirty_.clear();
    if (!updates.empty()) ops.push_back({{"op", "update"}, {"form", id()}, {"controls", std::move(updates)}});
}

void Form::fire(const std::string& event, const Json& args) {
    if (event == "close") {
        closeRequested();
        return;
    }
    // The user pressed the window; the session activates it once the event is over.
    if (event == "front") {
        bringToFront();
        return;
    }
    Control::fire(event, args);
}

void Form::closeRequested() {
    closeByUser(mrCancel);
}

// ---- the screen ----

Form& Form::bindScreen(ScreenRights rights) {
    if (rights.key.empty())
        screen_.reset();
    else
        screen_ = std::move(rights);
    return *this;
}

std::string Form::saveRight() const {
    if (!screen_ || screen_->saves.empty()) return {};
    bool adding = false;
    if (screen_->adding) {
        adding = screen_->adding();
    } else {
        for (DataSet* ds : watchedSets()) adding = adding || ds->state() == DataState::Insert;
    }
    return adding ? "Add" : "Edit";
}

bool Form::savedBy(const Control& c) const {
    return screen_ && std::find(screen_->saves.begin(), screen_->saves.end(), &c) != screen_->saves.end();
}

// ---- unsaved changes ----

Form& Form::bindEditButtons(DataSet& ds, EditButtons buttons) {
    watches_.push_back(std::make_unique<Watch>(ds, std::move(buttons)));
    return *this;
}

Form& Form::watchEdits(DataSet& ds, std::function<void()> save) {
    bindEditButtons(ds, {});
    watches_.back()->save = std::move(save);
    return *this;
}

Form& Form::trackChanges(std::function<void()> save) {
    save_ = std::move(save);
    changed_ = false;
    return *this;
}

Form& Form::trackRowChanges(DataSet& ds, RowBoxes boxes) {
    bindEditButtons(ds, {});
    watches_.back()->rowBoxes = std::move(boxes);
    return *this;
}

void Form::markChanged() {
    if (save_) changed_ = true;
}

Form& Form::setSaveQuestion(std::string text) {
    saveQuestion_ = std::move(text);
    return *this;
}

const std::function<void()>* Form::ownSave(const DataSet* ds) const {
    for (auto& w : watches_)
        if (w->dataSet() == ds && w->save) return &w->save;
    return nullptr;
}

std::vector<DataSet*> Form::watchedSets() const {
    std::vector<DataSet*> out;
    for (auto& w : watches_)
        if (DataSet* ds = w->dataSet(); ds && std::find(out.begin(), out.end(), ds) == out.end()) out.push_back(ds);
    return out;
}

bool Form::watches(const DataSet& ds) const {
    return std::any_of(watches_.begin(), watches_.end(), [&](auto& w) { return w->dataSet() == &ds; });
}

bool Form::unsavedChanges() const {
    if (save_ && changed_) return true;
    for (DataSet* ds : watchedSets())
        if (ds->modified()) return true;
    return false;
}

bool Form::settleChanges() {
    return settle(watchedSets(), true);
}

bool Form::settleChanges(const std::vector<DataSet*>& sets) {
    return settle(sets, false);
}

bool Form::settle(const std::vector<DataSet*>& sets, bool tracked) {
    // A grid leaving a row asks about the boxes that show it; closing asks about all the form tracks.
    std::vector<const RowBoxes*> typedRows;
    if (!tracked)
        for (auto& w : watches_)
            if (w->rowBoxes.typed && std::find(sets.begin(), sets.end(), w->dataSet()) != sets.end() &&
                w->rowBoxes.typed())
                typedRows.push_back(&w->rowBoxes);
    tracked = tracked && save_ && changed_;
    bool modified = tracked || !typedRows.empty();
    for (DataSet* ds : sets) modified = modified || (ds && ds->modified());
    auto cancelEdits = [&] {
        for (DataSet* ds : sets)
            if (ds && ds->editing()) ds->cancel();
    };
    if (!modified) {
        // A row put into edit that nobody changed holds nothing to lose.
        cancelEdits();
        return true;
    }
    if (!session_) throw std::logic_error("a form must be made with web::create()");
    std::string question = saveQuestion_.empty() ? tr("Save changes?", "هل تريد حفظ التغييرات؟") : saveQuestion_;
    switch (session_->ask(std::move(question), Buttons::YesNoCancel)) {
        case mrYes:
            // The save goes under the form's rights as they are now, whichever event asked.
            if (!session_->screenAllows(*this, true)) throw AbortEvent();
            // A box that shows an amount it refused was left out of the question's act (a close), never
            // out of the save: the form stays, as its Save would.
            for (std::uint64_t id : boxes_)
                if (auto* n = dynamic_cast<NumberEdit*>(byId(id)); n && n->refused() && n->refusal())
                    throw *n->refusal();
            for (DataSet* ds : sets) {
                if (!ds || !ds->editing()) continue;
                if (!ds->modified())
                    ds->cancel();
                else if (const std::function<void()>* save = ownSave(ds))
                    (*save)();
                else
                    ds->post();
            }
            for (const RowBoxes* row : typedRows) row->save();
            if (tracked) {
                save_();
                changed_ = false;
            }
            return true;
        case mrNo:
            cancelEdits();
            for (const RowBoxes* row : typedRows) row->drop();
            if (tracked) changed_ = false;
            return true;
        default: return false;
    }
}

void Form::dropRefused() {
    for (std::uint64_t id : boxes_)
        if (auto* n = dynamic_cast<NumberEdit*>(byId(id))) n->dropRefused();
}

bool Form::closeByUser(int result) {
    if (!live_ || !settleChanges()) return false;
    // A save answered with Yes may have closed the form already (a dialog's Save does).
    close(result);
    return true;
}

}  // namespace web
