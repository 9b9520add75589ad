#pragma once

// The logged-in sessions of the server's desks: one user of a hotel holds a few at most, and the
// addresses users logged in from find room for their login pages first.

#include <string>

class TUniMainModule;

// The session counts as logged in for the user the module holds at `hotelNo` of its data source,
// under the server's bounds (web::WebSession::logIn): the user's page left alone longest may end to
// make room; otherwise web::UserError says, in both languages, why not. The address the login came
// from is kept among those somebody logged in from (KnownLoginAddress).
void AdmitLoggedInSession(const TUniMainModule& m, int hotelNo);

// Whether any user of any data source logged in from the address before (files/KnownLogins.dat of
// the sessions' files folder).
bool KnownLoginAddress(const std::string& address);
