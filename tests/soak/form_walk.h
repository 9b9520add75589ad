#pragma once

// What the programs that walk the real server's forms share: which boxes take text, what a careful user
// answers a box with, and how a walk puts the page back as it found it (the boxes answered, the forms it
// opened closed) without ever saving.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "soak/protocol_client.h"

namespace soak {

// Whether a control listens for an event ("exit", "key", ...).
bool listens(const ClientControl& c, std::string_view event);
// A box a user types text into: shown, enabled and writable.
bool takesText(const ClientControl& c);
// The button of a box a careful user presses: No, else Cancel, else Ok, else the first. Never a Yes
// that saves or deletes.
int cautiousAnswer(const web::Json& dialog);

class FormWalk {
public:
    using Request = std::function<web::Json()>;
    // Sends one request and judges its answer; false when none came.
    using Send = std::function<bool(const Request&)>;

    FormWalk(ProtocolClient& client, Send send) : c_(client), send_(std::move(send)) {}

    // Answers the open boxes cautiously, as many as come (at most `most`).
    void answerBoxes(int most = 10);
    // Answers the boxes and closes the forms shown since, newest first, until only `keep` is left;
    // false when boxes and forms keep coming or a form will not close.
    bool settle(const std::set<std::uint64_t>& keep);
    // Closes a form by its close box (its question answered cautiously), else by a Close, Cancel or Exit
    // button; false when it stays open.
    bool closeForm(std::uint64_t form);

private:
    ProtocolClient& c_;
    Send send_;
};

}  // namespace soak
