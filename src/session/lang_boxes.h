#pragma once

// The session's bilingual texts and its three message boxes. A box is queued to the browser and the
// call returns at once; the "Abort" forms then end the current event handler silently.

#include <string>
#include <string_view>

namespace web {
class Form;
class Control;
}  // namespace web

// The text of the session's language; English first, as every text pair in the code. An empty text
// of the session's language stays empty.
std::string PickLangText(std::string_view english, std::string_view arabic);

void ShowMsg(web::Form* form, std::string_view text, web::Control* control = nullptr);
inline void ShowMsg(std::string_view text) {
    ShowMsg(nullptr, text);
}
[[noreturn]] void ShowMsgAbort(std::string_view text, web::Form* form = nullptr, web::Control* control = nullptr);
[[noreturn]] void ShowInfoAbort(std::string_view text, web::Form* form = nullptr);
// A few fixed English messages are shown in Arabic in an Arabic session; then the abort.
[[noreturn]] void TranslateMsgAbort(std::string_view english, web::Form* form = nullptr);
// The bilingual error box of the session's language, then the abort.
[[noreturn]] void ShowLangMsgAbort(std::string_view english, std::string_view arabic, web::Form* form = nullptr);
