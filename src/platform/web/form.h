#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/web/control.h"

namespace web {

class WebSession;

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
    int modalResult() const { return modalResult_; }

    // Any control of this form by its id; nullptr when it is gone.
    Control* byId(std::uint64_t id) const;

    Event<> onShow{this, "shown"};
    // After the form left the screen, before a modal callback.
    Event<> onClose{this, "closed"};

protected:
    void fire(const std::string& event, const Json& args) override;

private:
    friend class Control;
    friend class Container;
    friend class WebSession;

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
    std::unordered_map<std::uint64_t, Control*> index_;
    std::vector<std::uint64_t> dirty_;
    std::vector<std::uint64_t> added_;
    Json removed_ = Json::array();
    bool live_ = false;
    bool modal_ = false;
    bool freeOnClose_ = true;
    int modalResult_ = mrNone;
    std::function<void(int)> modalCallback_;
    std::uint64_t shownAt_ = 0;
};

// A part of a form that lives inside another container, like the room board; derive from it
// and add controls in the constructor exactly as in a form.
class Frame : public WithChildren<Frame> {
public:
    Frame() : WithChildren<Frame>("frame") {}
};

}  // namespace web
