#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace web {

// Ends the current event handler quietly: nothing is shown, the session goes on.
class AbortEvent : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Ends the current event handler with an error box in the session's language.
class UserError : public std::runtime_error {
public:
    UserError(std::string english, std::string arabic)
        : std::runtime_error(english), english_(std::move(english)), arabic_(std::move(arabic)) {}
    const std::string& english() const { return english_; }
    const std::string& arabic() const { return arabic_; }
    const std::string& text(bool arabicSession) const { return arabicSession && !arabic_.empty() ? arabic_ : english_; }

private:
    std::string english_;
    std::string arabic_;
};

// A value the browser sent that its control does not take: of the wrong kind (a number where text is
// typed), outside what the box takes (a letter in a number, a day that does not exist) or not one of
// what the control offers. The control shows its own value again; an act that came with the value (a
// click, a key, a change) does not run and its box says why, while an event that is no act of the user
// (a timer's tick, a hover) goes on without the value.
class NotTaken : public UserError {
public:
    using UserError::UserError;
};

}  // namespace web
