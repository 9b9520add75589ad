#pragma once

// The hotel editor THotelList ("Hotel List"): a modal dialog over one row of Hotels. Saving a new
// hotel also seeds it (InitHotelData): its administrators group, its first user with every main
// right and its own pick lists, so that the hotel can be logged into at once.
//
// The hotel password is stored in the letter-pair encoding that Hotels.Hotel_pass has always held
// (at most 15 characters fit the column) and is never sent to the browser: the password box of an
// existing hotel starts empty, and an empty box keeps the stored password.
//
// Who may save: a logged-in user needs "Add" (new hotel) or "Edit" on "Hotel_List"; before any
// login the first hotel of an empty database may be made by the session that proved its right in the
// connection wizard, any new hotel by the database's administrator who logged in at hotel number 0
// (one hotel for each such login), and an existing hotel is reached only with its password.

#include <string>

#include "platform/web/web.h"

// The row the dialog opens on.
struct THotelRow {
    int Hotel_id = 0;
    bool IsNew = true;
    std::string Hotel_name;
    std::string Hotel_pass;  // letter-pair encoded; never shown
    std::string Phone;
    std::string Email;
    bool HasUsers = false;  // secUsers holds a row of the hotel
    // The database's first hotel gets the database's administrator (hotel 0), password and all, so
    // that the account the connection wizard named is the one that logs in. 0: none to take.
    int DatabaseAdminId = 0;
    std::string DatabaseAdminGroup;
    std::string DatabaseAdminUser;
};

// The opener's checks and reading: a new hotel (HotelId 0) with the next number, or the stored one
// when the password matches. Refusals end the handler with their message.
THotelRow ReadHotelForOpen(int HotelId, const std::string& HotelPass);

class THotelList : public web::Form {
public:
    THotelList();

    web::Edit& xHotelId = add<web::Edit>("xHotelId");
    web::Edit& xHotelName = add<web::Edit>("xHotelName");
    web::Edit& xHotelPass = add<web::Edit>("xHotelPass");
    web::Edit& xPhone = add<web::Edit>("xPhone");
    web::Edit& xEmail = add<web::Edit>("xEmail");
    web::GroupBox& gbAdmin = add<web::GroupBox>("gbAdmin");
    web::Edit& AdminGroup = gbAdmin.add<web::Edit>("AdminGroup");
    web::Edit& UserName = gbAdmin.add<web::Edit>("UserName");
    web::Edit& Password1 = gbAdmin.add<web::Edit>("Password1");
    web::Edit& Password2 = gbAdmin.add<web::Edit>("Password2");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    void Load(const THotelRow& row);
    void btnSaveClick();
    void btnCancelClick();

    int HotelId() const { return hotelId_; }
    bool IsNew() const { return isNew_; }
    // The four boxes of the first administrator are shown: the hotel has no user yet.
    bool NeedsUsers() const { return needsUsers_; }

private:
    int hotelId_ = 0;
    bool isNew_ = true;
    bool needsUsers_ = true;
    int databaseAdminId_ = 0;
    std::string databaseAdminGroup_;
    std::string databaseAdminUser_;
    std::string storedPass_;  // letter-pair encoded, as Hotels keeps it
};

// Opens the hotel editor modally on the hotel (0: a new hotel). An existing hotel opens only with
// its password; a wrong one shows "You don not have the premission to connect this hotel ". The
// name is not used. Always returns false.
bool OpenHotelList(int HotelId, const std::string& HotelName, const std::string& HotelPass);

// Hands OpenHotelList to the login road, which opens it on a database without hotels. Called once at
// program start.
void RegisterHotelList();
