/*
 * Asks in a modal dialog what to do about a guest who has not left a unit. The question is built
 * from the two guest names and the unit, put in the memo, and the dialog is shown. A button stores
 * its choice and closes the dialog, and the closing hands both dialog and result to the caller's
 * callback. No stay or bill is changed here.
 */
#include "checkout/ask_checkout.h"

#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/main_module.h"
#include "shell/form_setup.h"

namespace {

// Each placeholder once, at its first place.
std::string replaceFirst(std::string text, std::string_view what, const std::string& with) {
    // A text without the placeholder comes back unchanged, so a message that lacks one is still
    // shown.
    if (auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

}  // namespace

// Two different guest names select text 1, and the empty callback is legal because it is tested
// before the call.
VW_CATALOGUE_FORM(TAskForCkeckOutExtend, [] { AskCheckOutOrExtend({}, "Guest A", "Guest B", "101"); });

TAskForCkeckOutExtend::TAskForCkeckOutExtend()
    : Fx("Fx", "AskForCkeckOutExtend",
         {{1, "Unit @2 is booked to @3, and the current customer -@1 - didn't check out. please choose action.",
           "الوحدة @2 محجوزة للعميل @3، و العميل الحالى - @1 - لم يغادر. برجاء إختيار الإجراء اللازم."},
          {2, "Unit @2 is rented to customer @1 - didn't check out. please choose action.",
           "الوحدة @2 مؤجرة للعميل @1 - لم يغادر. برجاء إختيار الإجراء اللازم."},
          {3, "Unit @2 is booked to the current customer @1. please choose action.",
           "الوحدة @2 محجوزة لنفس العميل المؤجر @1. برجاء إختيار الإجراء اللازم."}}) {
    using web::tr;
    setCaption(tr("Check Out or Extend", "مغادرة أو تمديد الإقامة"));
    setWidth(520);
    setLayout(web::Layout::Column, 10, 12);
    Memo1.setReadOnly(true).setHeight(90);
    PButtons.setLayout(web::Layout::Row, 8).setAlign("center");
    btnCheckOut.setCaption(tr("Check Out", "مغادرة")).setDefault(true).setWidth(110);
    // Extending from here is not offered: the stay is extended from the board.
    btnExtend.setCaption(tr("Extend", "تمديد")).setVisible(false);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setWidth(110);
    SetupForm(*this, {&Fx});
    // Choice is set before the close so that the callback can already read it. Both 1 and 0 close
    // with mrOk, so a caller tells them apart by Choice, not by the modal result.
    auto choose = [this](int choice) {
        Choice = choice;
        close(choice == -1 ? web::mrCancel : web::mrOk);
    };
    btnCheckOut.onClick = [choose] { choose(1); };
    btnExtend.onClick = [choose] { choose(0); };
    btnCancel.onClick = [choose] { choose(-1); };
}

std::string CheckOutQuestionText(const Tx60MsgHolder& Fx, const std::string& CurrentGuest,
                                 const std::string& ReservedGuest, const std::string& UnitId) {
    // Equal names are tested first and take text 3; an empty reserved guest takes text 2, and
    // another guest takes text 1, the only one with @3. With "Guest A", "Guest B" and "101", text
    // 1 begins "Unit 101 is booked to Guest B".
    if (ReservedGuest == CurrentGuest)
        return replaceFirst(replaceFirst(Fx.GetItem(3), "@2", UnitId), "@1", CurrentGuest);
    if (ReservedGuest.empty()) return replaceFirst(replaceFirst(Fx.GetItem(2), "@2", UnitId), "@1", CurrentGuest);
    return replaceFirst(replaceFirst(replaceFirst(Fx.GetItem(1), "@3", ReservedGuest), "@1", CurrentGuest), "@2",
                        UnitId);
}

int AskCheckOutOrExtend(std::function<void(TAskForCkeckOutExtend& dialog, int result)> Callback,
                        const std::string& CurrentGuest, const std::string& ReservedGuest, const std::string& UnitId) {
    // Without a session or a logged-in user no dialog is made and the callback never runs. The
    // return value is 0 on this path and on the normal one, so the answer comes through the
    // callback alone.
    TUniMainModule* m = TryUniMainModule();
    if (!m || m->CurrentUserID() == 0) return 0;
    auto& f = web::create<TAskForCkeckOutExtend>();
    f.Memo1.setText(CheckOutQuestionText(f.Fx, CurrentGuest, ReservedGuest, UnitId));
    f.showModal([&f, Callback = std::move(Callback)](int result) {
        if (Callback) Callback(f, result);
    });
    return 0;
}
