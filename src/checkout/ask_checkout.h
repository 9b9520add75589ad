#pragma once

// The question "Check Out or Extend" (TAskForCkeckOutExtend), asked by the room board before it
// opens the check-out of some rented units: check the current guest out, or cancel. The dialog
// only reports the choice; the caller acts on it.

#include <functional>
#include <string>

#include "foundation/msg_holder.h"
#include "platform/web/web.h"

class TAskForCkeckOutExtend : public web::Form {
public:
    TAskForCkeckOutExtend();

    web::Memo& Memo1 = add<web::Memo>("Memo1");
    web::Panel& PButtons = add<web::Panel>("PButtons");
    web::Button& btnCheckOut = PButtons.add<web::Button>("btnCheckOut");
    web::Button& btnExtend = PButtons.add<web::Button>("btnExtend");
    web::Button& btnCancel = PButtons.add<web::Button>("btnCancel");

    Tx60MsgHolder Fx;
    // 1 check out, 0 extend the stay and delete the reservation, -1 cancel.
    int Choice = -1;
};

// The question's text: the reserved guest is the current one (the names compared as they are, case
// counted), nobody, or another guest.
std::string CheckOutQuestionText(const Tx60MsgHolder& Fx, const std::string& CurrentGuest,
                                 const std::string& ReservedGuest, const std::string& UnitId);

// Shows the question modally; Callback gets the dialog and its modal result when it closes.
int AskCheckOutOrExtend(std::function<void(TAskForCkeckOutExtend& dialog, int result)> Callback,
                        const std::string& CurrentGuest, const std::string& ReservedGuest, const std::string& UnitId);
