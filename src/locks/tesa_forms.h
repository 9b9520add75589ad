#pragma once

// The TESA encoder's card forms: new guest card, copies, single-opening card, check-out card and
// card information. Each is opened from the main menu, checks its screen's right when opened and
// again on every card it writes or reads, finds the guest of the first room from the room's open
// stay and hands the request to the encoder (locks/tesa_protocol.h). Nothing is written to the
// database.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "locks/tesa_protocol.h"
#include "platform/web/web.h"

// Fills the main menu's items mTesaNewCard, mTesaCopyCard, mTesaOneTime, mTesaCheckOut and mTesaCardInfo; called once
// at program start.
void RegisterTesaForms();

void OpenTesaNewCard();
void OpenTesaCopyCard();
void OpenTesaOneTime();
void OpenTesaCheckOut();
void OpenTesaCardInfo();

// The exchange the forms use: the serial line unless a test puts its own encoder in (an empty
// function restores the line).
using TTesaExchange = std::function<tesa::Result(const tesa::PortSettings& settings, std::string_view frame,
                                                 std::string_view command, std::string& answer)>;
void SetTesaExchange(TTesaExchange exchange);

// The units the room buttons offer: those with an open stay of the session's hotel.
extern const char* const kTesaOccupiedUnits;

// The name of the guest of the room's open stay; empty when the room has none (or its guest has no
// name). A failed query is shown.
std::string TesaGuestOfRoom(std::string_view room);

// What the first room and the guest name show, shared by the four writing forms.
class TTesaRoomForm : public web::Form {
public:
    web::GroupBox& GRooms = add<web::GroupBox>("GRooms");
    web::Edit& GuestName = add<web::Edit>("GuestName");
    // Where each form puts its own groups, between the guest and the buttons.
    web::Panel& PBody = add<web::Panel>("PBody");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    std::array<web::Edit*, 4> Rooms{};
    std::array<web::Button*, 4> RoomButtons{};

    // The guest of Room1's open stay into GuestName.
    void Room1Changed();

protected:
    TTesaRoomForm(int roomCount, const char* caption, const char* arabicCaption);
    // Message 1 and 2: the first room and its guest are needed.
    void CheckRoomAndGuest() const;
    // Whether the user may write cards on the form's screen.
    virtual bool CardRight() const = 0;
    // Ends the handler with the box when nobody is logged in or the right is refused.
    void NeedRight() const;
};

// New, copy and single-opening cards: up to four rooms, the end of validity and the services.
class TTesaCardForm : public TTesaRoomForm {
public:
    web::GroupBox& GValidity = PBody.add<web::GroupBox>("GValidity");
    web::DateEdit& DateEnd = GValidity.add<web::DateEdit>("DateEnd");
    web::TimeEdit& TimeEnd = GValidity.add<web::TimeEdit>("TimeEnd");
    web::GroupBox& GServices = PBody.add<web::GroupBox>("GServices");
    std::array<web::CheckBox*, 8> Services{};

    // The service names of pick list 4 into the boxes; a missing item, or one without an Arabic
    // name, is shown "<<< Undefined >>>" and cannot be checked. Rooms, guest and date are emptied.
    void Prepare();
    // The request the boxes describe (rooms, guest, services, end of validity).
    tesa::CardRequest Request() const;
    // Checks the right, the room and the guest, and writes the card; the form stays open for the next.
    void Issue();

protected:
    TTesaCardForm(const char* caption, const char* arabicCaption, tesa::CardKind kind);
    virtual int Copies() const { return 1; }

private:
    tesa::CardKind kind_;
    std::array<bool, 8> defined_{};
};

class TTesaNewCard : public TTesaCardForm {
public:
    TTesaNewCard();

protected:
    bool CardRight() const override;
};

class TTesaCopyCard : public TTesaCardForm {
public:
    TTesaCopyCard();
    // One to nine copies; the first is chosen when the form opens.
    web::RadioGroup& G4 = PBody.add<web::RadioGroup>("G4");

protected:
    bool CardRight() const override;
    int Copies() const override;
};

class TTesaOneTime : public TTesaCardForm {
public:
    TTesaOneTime();

protected:
    bool CardRight() const override;
};

class TTesaCheckOut : public TTesaRoomForm {
public:
    TTesaCheckOut();
    // Checks the right, the room and the guest, writes the check-out card and closes.
    void Issue();

protected:
    bool CardRight() const override;
};

class TTesaCardInfo : public web::Form {
public:
    TTesaCardInfo();
    web::Memo& List = add<web::Memo>("List");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Reads the card in the encoder and lists what it holds.
    void ReadCard();
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};
