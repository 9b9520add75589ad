/*
 * Brings a web client's page back to a known state by answering open boxes cautiously and closing
 * forms outside a given set. settle alternates between the two, and closeForm itself calls
 * answerBoxes after each attempt, since closing may raise a question. Requests go through the
 * send_ callback, whose result is ignored here: progress is judged by reading the client's state
 * again.
 */
#include "soak/form_walk.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/web/form.h"

namespace soak {

using web::Json;

bool listens(const ClientControl& c, std::string_view event) {
    // An absent list becomes a null value, which fails the array test below and so means not
    // listening.
    const Json& on = c.props.contains("on") ? c.props["on"] : Json();
    return on.is_array() && std::find(on.begin(), on.end(), Json(event)) != on.end();
}

bool takesText(const ClientControl& c) {
    static const std::set<std::string> kinds = {"edit", "memo", "number", "date", "time"};
    if (c.props.value("visible", true) == false || c.props.value("enabled", true) == false ||
        c.props.value("readOnly", false) == true)
        return false;
    return kinds.count(c.kind) || (c.kind == "combo" && c.props.value("editable", false));
}

int cautiousAnswer(const Json& dialog) {
    std::vector<int> results;
    for (auto& b : dialog.value("buttons", Json::array())) results.push_back(b.value("result", web::mrOk));
    // Order sets the preference: Yes, No, Cancel gives No, while Ok, Cancel gives Cancel.
    for (int r : {web::mrNo, web::mrCancel, web::mrOk})
        if (std::find(results.begin(), results.end(), r) != results.end()) return r;
    return results.empty() ? web::mrOk : results.front();
}

void FormWalk::answerBoxes(int most) {
    for (int i = 0; i < most; ++i) {
        const auto d = c_.dialog();
        if (!d) return;
        const int pick = cautiousAnswer(*d);
        send_([&] { return c_.answer(pick); });
    }
}

bool FormWalk::settle(const std::set<std::uint64_t>& keep) {
    // A round answers one box or closes one form, and true needs a further round that finds
    // nothing left, so at most 29 such steps can succeed.
    for (int round = 0; round < 30; ++round) {
        if (c_.dialog()) {
            answerBoxes(1);
            continue;
        }
        const auto shown = c_.forms();
        const auto extra = std::find_if(shown.rbegin(), shown.rend(), [&](auto f) { return !keep.count(f); });
        if (extra == shown.rend()) return true;
        if (!closeForm(*extra)) return false;
    }
    return false;
}

bool FormWalk::closeForm(std::uint64_t form) {
    for (int tries = 0; tries < 3; ++tries) {
        send_([&] { return c_.fire(form, "", "close"); });
        answerBoxes(5);
        if (c_.classOf(form).empty()) return true;
    }
    // Names are copied and looked up again before each click, because an earlier click may have
    // changed the form's controls.
    std::vector<std::string> closers;
    for (auto* ctl : c_.controls(form)) {
        if (ctl->kind != "button") continue;
        std::string n = ctl->name;
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (n.find("close") != std::string::npos || n.find("cancel") != std::string::npos ||
            n.find("exit") != std::string::npos)
            closers.push_back(ctl->name);
    }
    for (const auto& name : closers) {
        if (!c_.find(form, name)) continue;
        send_([&] { return c_.click(form, name); });
        answerBoxes();
        if (c_.classOf(form).empty()) return true;
    }
    return false;
}

}  // namespace soak
