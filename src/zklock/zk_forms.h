#pragma once

// The ZK encoder's card form TZKManCard (screen "Zk_Man_Card"): the operator picks one of fourteen
// kinds of card and its data, then writes it, reads a record card or clears a card through the card
// writer. Guest and room-number cards need a rented room; the guest, building and floor of the room
// are looked up as its number is typed or picked. Nothing is written to the database.

#include <memory>
#include <string>

#include "platform/web/web.h"
#include "zklock/zk_card_writer.h"

class TZKManCard : public web::Form {
public:
    TZKManCard();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::GroupBox& G3 = add<web::GroupBox>("G3");
    web::RadioGroup& rgCardType = G3.add<web::RadioGroup>("rgCardType");
    web::GroupBox& G1 = add<web::GroupBox>("G1");
    web::Edit& Room1 = G1.add<web::Edit>("Room1");
    web::Button& btnRoom1 = G1.add<web::Button>("btnRoom1");
    web::Edit& GuestName = G1.add<web::Edit>("GuestName");
    web::Panel& PValidity = add<web::Panel>("PValidity");
    web::GroupBox& G2 = PValidity.add<web::GroupBox>("G2");
    web::DateEdit& DateEnd = G2.add<web::DateEdit>("DateEnd");
    web::TimeEdit& TimeEnd = G2.add<web::TimeEdit>("TimeEnd");
    web::GroupBox& G4 = PValidity.add<web::GroupBox>("G4");
    web::Edit& build_no = G4.add<web::Edit>("build_no");
    web::Edit& Floor_no = G4.add<web::Edit>("Floor_no");
    web::GroupBox& G5 = add<web::GroupBox>("G5");
    web::Edit& card_no = G5.add<web::Edit>("card_no");
    web::GroupBox& g6 = add<web::GroupBox>("g6");
    web::Memo& Memo1 = g6.add<web::Memo>("Memo1");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnClear = buttons.add<web::Button>("btnClear");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // The kind of the checked choice.
    TCardTypes ChosenKind() const;
    // Shows the groups the chosen kind uses and hides the others.
    void ShowKindGroups();
    // Looks up the guest of the room's open stay and the room's building and floor.
    void RoomChanged();
    // Writes (or reads) the chosen kind of card; ends with a message either way.
    void btnOkClick();
    void btnClearClick();

private:
    TKZ_Sharp& writer();
    void pickRoom();

    std::unique_ptr<TKZ_Sharp> writer_;
    std::string pickedUnit_;
};

// Opens the form modally when the user holds the screen's right.
void OpenZkManCard();

// Fills the main menu's item mZkNewCard; called once at program start.
void RegisterZkForms();
