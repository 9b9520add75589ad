#pragma once

// The library's message and question boxes. A box is put to the session's user in the browser: the
// web-forms layer installs a MessageSink for the thread that runs a session's event and the box
// routines hand every box to it; a question blocks the handler until the user answers.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text_utils.h"

enum class BoxIcon { Question, Error, Information };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    BoxIcon icon = BoxIcon::Error;
    bool rightToLeft = false;
    bool defaultYes = false;   // questions: which of Yes and No has the focus
    std::string focusControl;  // errors: the control that takes the focus after the box closes
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showError(const MessageBoxRequest& box) = 0;
    virtual void showInfo(const MessageBoxRequest& box) = 0;
    // True for Yes (or Ok), false for No (or Cancel).
    virtual bool ask(const MessageBoxRequest& box) = 0;
};

// The sink of the calling thread; null when none is installed. Without a sink, boxes go to the
// server's log and every question is answered No, so nothing is confirmed without a user.
MessageSink* CurrentMessageSink();
// Installs a sink for the calling thread and returns the one it replaces.
MessageSink* SetThreadMessageSink(MessageSink* sink);

class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink& sink) : previous_(SetThreadMessageSink(&sink)) {}
    ~ScopedMessageSink() { SetThreadMessageSink(previous_); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* previous_;
};

// Switches of the library; nothing in the system turns them on.
extern std::atomic<bool> T11TraceEnabled;  // ShowError/Sure/SelectYes also write to the trace log
extern std::atomic<bool> T60LogEnabled;    // T60ErrorBox also writes to the T60 log
extern std::atomic<bool> T60SpeechEnabled;

// --- T11 boxes (captions follow the application's reading direction, left-to-right) -----------------

// Shows nothing for the text "Operation aborted" in any case.
void ShowError(std::string_view text, std::string_view focusControl = {});
// ShowError, then ends the event silently (web::AbortEvent).
[[noreturn]] void ShowErrorAbort(std::string_view text, std::string_view focusControl = {});
// The text followed by " Are you sure?"; true on Yes.
bool Sure(std::string_view text, bool defaultYes);
bool SelectYes(std::string_view text, bool defaultYes);

// --- T60 boxes (language chosen by the text: an Arabic letter gives the Arabic box) ------------------

void T60ErrorBox(std::string_view text);
[[noreturn]] void T60ErrorAbort(std::string_view text);
bool T60Confirm(std::string_view text, bool defaultYes);
bool T60ConfirmText(std::string_view text, bool defaultYes);
void T60PickLangError(std::string_view english, std::string_view arabic, bool rightToLeft);
[[noreturn]] void T60PickLangAbort(std::string_view english, std::string_view arabic, bool rightToLeft);

// --- Other routines of the T60 unit ----------------------------------------------------------------

inline bool T60IsEmptyText(std::string_view text) {
    return IsEmptyText(text);
}
// As NextWord, but every leading delimiter is dropped.
std::string T60NextWord(std::string& text, const CharSet& delims);
inline int T60WordCount(std::string_view text, const CharSet& delims) {
    return WordCount(text, delims);
}
inline std::string T60BoolToText(bool b) {
    return b ? "True" : "False";
}
inline std::string T60IntToText(std::int64_t v) {
    return std::to_string(v);
}

// Reading aloud: no speech engine on the server, so a message only leaves a line in the server log.
void EnableTextToSpeech();
void SpeakText(std::string_view text);
