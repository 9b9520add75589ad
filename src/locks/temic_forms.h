#pragma once

// The Temic encoder's card form (TRFT20DPForm, screen "Temic_Hotel_Lock_v20"): the operator fills
// every value of the card by hand, "GuestCard" writes it and "ReadCard" reads a card's number.
// The form reads nothing from the database; the encoder's library is loaded when the form is made
// and released with it.

#include <memory>
#include <string>

#include "locks/temic_library.h"
#include "platform/web/web.h"

class TRFT20DPForm : public web::Form {
public:
    TRFT20DPForm();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PDevice = add<web::Panel>("PDevice");
    web::Edit& EditCom = PDevice.add<web::Edit>("EditCom");
    web::Edit& EditCardNo = PDevice.add<web::Edit>("EditCardNo");
    web::Edit& EditnBlock = PDevice.add<web::Edit>("EditnBlock");
    web::Edit& EditEncrypt = PDevice.add<web::Edit>("EditEncrypt");
    web::Panel& PKeys = add<web::Panel>("PKeys");
    web::Edit& EditCardPass = PKeys.add<web::Edit>("EditCardPass");
    web::Edit& EditSystemCode = PKeys.add<web::Edit>("EditSystemCode");
    web::Edit& EditHotelCode = PKeys.add<web::Edit>("EditHotelCode");
    web::Edit& EditPass = PKeys.add<web::Edit>("EditPass");
    web::Edit& EditAddress = PKeys.add<web::Edit>("EditAddress");
    web::Panel& PTimes = add<web::Panel>("PTimes");
    web::DateEdit& DTPSDIn = PTimes.add<web::DateEdit>("DTPSDIn");
    web::TimeEdit& DTPSTIn = PTimes.add<web::TimeEdit>("DTPSTIn");
    web::DateEdit& DTPSDOut = PTimes.add<web::DateEdit>("DTPSDOut");
    web::TimeEdit& DTPSTOut = PTimes.add<web::TimeEdit>("DTPSTOut");
    web::Panel& PModes = add<web::Panel>("PModes");
    web::Edit& EditLevelPass = PModes.add<web::Edit>("EditLevelPass");
    web::Edit& EditPassMode = PModes.add<web::Edit>("EditPassMode");
    web::Edit& EditAddressMode = PModes.add<web::Edit>("EditAddressMode");
    web::Edit& EditAddressQty = PModes.add<web::Edit>("EditAddressQty");
    web::Edit& EditTimeMode = PModes.add<web::Edit>("EditTimeMode");
    web::Edit& EditV8 = PModes.add<web::Edit>("EditV8");
    web::Edit& EditV16 = PModes.add<web::Edit>("EditV16");
    web::Edit& EditV24 = PModes.add<web::Edit>("EditV24");
    web::Edit& EditAlwaysOpen = PModes.add<web::Edit>("EditAlwaysOpen");
    web::Edit& EditOpenBolt = PModes.add<web::Edit>("EditOpenBolt");
    web::Edit& EditValidTimes = PModes.add<web::Edit>("EditValidTimes");
    web::CheckBox& CheckBoxTerminateOld = add<web::CheckBox>("CheckBoxTerminateOld");
    // Says why the encoder's library could not be loaded; hidden while it is.
    web::Label& lblLibrary = add<web::Label>("lblLibrary");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnGuestCard = buttons.add<web::Button>("btnGuestCard");
    web::Button& btnReadCard = buttons.add<web::Button>("btnReadCard");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    // Fills the boxes from the settings and loads the encoder's library; a library that cannot be
    // loaded is reported on the form, which stays open with both card buttons failing.
    void Load(const TTemicSettings& settings);
    // The end of the card's validity: now plus 10 days.
    void ShowTimes();
    // The button actions; each checks the screen right first.
    void GuestCard();
    void ReadCard();

    // The card and read values the boxes hold (a box that is not a whole number is refused).
    TTemicCard CardFromBoxes();
    TTemicRead ReadFromBoxes();

private:
    void report(const TTemicResult& r);
    ITemicEncoder& encoder();

    std::unique_ptr<ITemicEncoder> encoder_;
    std::string loadError_, loadErrorArabic_;
};

void OpenTemicHotelLock();

// Fills the main menu's items mTemicHotelLock; called once at program start.
void RegisterTemicForms();
