/*
 * Shows a text in the current web session, or writes it to the application log when there is none,
 * and picks between English and Arabic by the session's direction. The message functions all end
 * in showBox; the Abort forms then throw web::AbortEvent, so code after such a call never runs.
 */
#include "session/lang_boxes.h"

#include "foundation/daily_log.h"
#include "platform/web/user_error.h"
#include "session/main_module.h"

namespace {

// Lets no exception out, so the Abort forms reach their throw even when the box or the log fails.
void showBox(std::string_view text, web::MsgType type) {
    try {
        if (web::WebSession* s = web::WebSession::tryCurrent()) {
            s->message(std::string(text), type);
            return;
        }
        WriteAppLog(std::string(text));
    } catch (...) {
        // Showing a box never fails the caller.
    }
}

}  // namespace

std::string PickLangText(std::string_view english, std::string_view arabic) {
    TUniMainModule* m = TryUniMainModule();
    return std::string(m && m->IsRTL ? arabic : english);
}

void ShowMsg(web::Form*, std::string_view text, web::Control*) {
    showBox(text, web::MsgType::Error);
}

void ShowMsgAbort(std::string_view text, web::Form* form, web::Control* control) {
    ShowMsg(form, text, control);
    throw web::AbortEvent();
}

void ShowInfoAbort(std::string_view text, web::Form*) {
    showBox(text, web::MsgType::Information);
    throw web::AbortEvent();
}

void TranslateMsgAbort(std::string_view english, web::Form* form) {
    TUniMainModule* m = TryUniMainModule();
    // No return is needed: ShowMsgAbort throws, so the table is read only in an Arabic session.
    if (!m || !m->IsRTL) ShowMsgAbort(english, form);
    static const std::pair<const char*, const char*> kTexts[] = {
        {"Port already used by another program", "رقم البورت مشغول بواسطة برنامج اخر"},
        {"You have no premission to do this task", "ليس لديك الصلاحية لتنفيذ هذا الامر"},
        {"Select directory", "اختيار مجلد"},
        {"You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة"},
        {"Data Already used.It will not be deleted", "البيان مستخدم بالفعل . لن يتم حذف البيان"},
    };
    // The match is exact, letter case and punctuation included; a text not listed is shown in
    // English below.
    for (auto& [en, ar] : kTexts)
        if (english == en) ShowMsgAbort(ar, form);
    ShowMsgAbort(english, nullptr);
}

void ShowLangMsgAbort(std::string_view english, std::string_view arabic, web::Form* form) {
    ShowMsgAbort(PickLangText(english, arabic), form);
}
