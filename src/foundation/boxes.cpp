/*
 * Builds message and question boxes and hands them to the sink installed for the calling thread,
 * or to the server log when there is none. The T11 routines take caption and direction from the
 * application's setting, the T60 routines from the letters of the text itself. All errors pass
 * through deliver and all questions through question, so the fallback without a user is decided in
 * those two places. The Abort variants show their box first and then throw web::AbortEvent to end
 * the running event.
 */
#include "foundation/boxes.h"

#include <ctime>
#include <iostream>

#include "foundation/trace_log.h"
#include "platform/web/user_error.h"

std::atomic<bool> T11TraceEnabled{false};
std::atomic<bool> T60LogEnabled{false};
std::atomic<bool> T60SpeechEnabled{false};

namespace {

// Each thread has its own pointer, null at first, so a box raised on one thread cannot reach a
// sink installed on another.
thread_local MessageSink* tSink = nullptr;

void deliver(const MessageBoxRequest& box) {
    if (MessageSink* sink = tSink) {
        if (box.icon == BoxIcon::Information)
            sink->showInfo(box);
        else
            sink->showError(box);
        return;
    }
    std::clog << "[" << box.caption << "] " << box.text << '\n';
}

bool question(const MessageBoxRequest& box) {
    if (MessageSink* sink = tSink) return sink->ask(box);
    std::clog << "[" << box.caption << "] " << box.text << " -> No (no user to ask)\n";
    return false;
}

MessageBoxRequest t11Question(std::string text, bool defaultYes) {
    MessageBoxRequest box;
    box.text = std::move(text);
    box.caption = kApplicationRightToLeft ? "تنبيه" : "Alert";
    box.icon = BoxIcon::Question;
    box.rightToLeft = kApplicationRightToLeft;
    box.defaultYes = defaultYes;
    return box;
}

// The appended question follows the language of the text: "Delete row" gets "Are you sure ?" on a
// new line and the caption " Alert ", while one Arabic letter switches question, caption and
// direction together.
MessageBoxRequest t60Question(std::string_view text, bool withQuestion, bool defaultYes) {
    const bool arabic = ContainsArabicLetter(text);
    MessageBoxRequest box;
    box.text = std::string(text);
    if (withQuestion) box.text += std::string(kCrLf) + (arabic ? "هل أنت متأكد ؟" : "Are you sure ?");
    box.caption = arabic ? " تنبيه " : " Alert ";
    box.icon = BoxIcon::Question;
    box.rightToLeft = arabic;
    box.defaultYes = defaultYes;
    return box;
}

}  // namespace

MessageSink* CurrentMessageSink() {
    return tSink;
}

// The returned sink lets ScopedMessageSink put the outer one back, so nested scopes unwind in
// order. The pointer is only borrowed; the sink must outlive its installation.
MessageSink* SetThreadMessageSink(MessageSink* sink) {
    MessageSink* previous = tSink;
    tSink = sink;
    return previous;
}

void ShowError(std::string_view text, std::string_view focusControl) {
    // Tested before the trace, so this text leaves no trace line either.
    if (SameText(text, "Operation aborted")) return;
    if (T11TraceEnabled) TraceLogWrite("ShowError: " + std::string(text));
    MessageBoxRequest box;
    box.text = std::string(text);
    box.caption = kApplicationRightToLeft ? "خطأ" : "Error";
    box.icon = BoxIcon::Error;
    box.rightToLeft = kApplicationRightToLeft;
    box.focusControl = std::string(focusControl);
    deliver(box);
}

// Throws even when ShowError suppresses the box, so code after a call never runs.
void ShowErrorAbort(std::string_view text, std::string_view focusControl) {
    ShowError(text, focusControl);
    throw web::AbortEvent();
}

bool Sure(std::string_view text, bool defaultYes) {
    if (T11TraceEnabled) TraceLogWrite("Sure: " + std::string(text));
    return question(t11Question(std::string(text) + " " + (kApplicationRightToLeft ? "هل أنت متأكد؟" : "Are you sure?"),
                                defaultYes));
}

bool SelectYes(std::string_view text, bool defaultYes) {
    if (T11TraceEnabled) TraceLogWrite("SelectYes: " + std::string(text));
    return question(t11Question(std::string(text), defaultYes));
}

void T60ErrorBox(std::string_view text) {
    if (T60LogEnabled) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        // Fills the local tm instead of the static one shared by localtime, so threads can log at
        // the same time.
        localtime_r(&now, &tm);
        // "dd/mm/yyyy" takes 10 characters and the terminating null, which fits in 16.
        char date[16];
        std::strftime(date, sizeof date, "%d/%m/%Y", &tm);
        T60AppendLog("Error (" + std::string(date) + "): " + std::string(text));
    }
    if (T60SpeechEnabled && !ContainsArabicLetter(text)) SpeakText(text);
    const bool arabic = ContainsArabicLetter(text);
    MessageBoxRequest box;
    box.text = std::string(text);
    box.caption = arabic ? " خطأ " : " Error ";
    box.icon = BoxIcon::Error;
    box.rightToLeft = arabic;
    deliver(box);
}

void T60ErrorAbort(std::string_view text) {
    T60ErrorBox(text);
    throw web::AbortEvent();
}

bool T60Confirm(std::string_view text, bool defaultYes) {
    return question(t60Question(text, true, defaultYes));
}

bool T60ConfirmText(std::string_view text, bool defaultYes) {
    return question(t60Question(text, false, defaultYes));
}

// The flag only picks the text; caption and direction still come from the letters of the chosen
// text in T60ErrorBox.
void T60PickLangError(std::string_view english, std::string_view arabic, bool rightToLeft) {
    T60ErrorBox(rightToLeft ? arabic : english);
}

void T60PickLangAbort(std::string_view english, std::string_view arabic, bool rightToLeft) {
    T60ErrorAbort(rightToLeft ? arabic : english);
}

std::string T60NextWord(std::string& text, const CharSet& delims) {
    std::size_t start = 0;
    while (start < text.size() && delims.contains(text[start])) ++start;
    // The caller's text is shortened in place: with a comma as delimiter, ",,a,b" becomes "a,b"
    // before NextWord sees it, and a text of delimiters alone becomes empty.
    text.erase(0, start);
    return NextWord(text, delims);
}

void EnableTextToSpeech() {
    std::clog << "EnableTextToSpeech: no speech engine on the server\n";
}

void SpeakText(std::string_view text) {
    std::clog << "SpeakText: " << text << '\n';
}
