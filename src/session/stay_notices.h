#pragma once

// The SMS that tell a hotel's managers and a guest about a stay (after a check-in, after a
// check-out): the pieces each one carries follow the hotel's switches, in the language the SMS
// settings choose.

#include <string>

#include "platform/db/currency.h"

class TUniMainModule;
struct TAppSetupDataRec;

// What a stay notice states.
struct TStayNoticeFigures {
    db::Currency BillId;
    std::string GuestName;
    std::string UnitId, UnitTypeName;
    int DateIn = 0, DateOut = 0;
    db::Currency RentCost, Services, Total, Credits, Dues;
    bool PayBack = false;  // Dues is owed to the guest
};

// Which pieces one SMS carries, and its own header and footer texts.
struct TStaySmsPieces {
    bool Header = false;
    std::string HeaderText;
    bool Customer = false, Unit = false, Invoice = false, Period = false, Footer = false;
    std::string FooterText;
};
TStaySmsPieces ManagerSmsPieces(const TAppSetupDataRec& s);
TStaySmsPieces GuestSmsPieces(const TAppSetupDataRec& s);

// The text: the header, then each piece after a "-"; the invoice lines end with a line feed and a
// carriage return. Words are English with SMSLang 1, Arabic otherwise.
std::string ComposeStaySms(TUniMainModule& m, const TStaySmsPieces& pieces, const TStayNoticeFigures& f);

// The first number of the guest's Phone_1 (a leading separator dropped; the number ends at a space,
// ",", "-", ";" or "_"); empty when the guest has none.
std::string GuestSmsNumber(TUniMainModule& m, db::Currency custId);
