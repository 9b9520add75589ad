#pragma once

// The logged-in sessions of the server's desks: one user of a hotel holds a few at most.

class TUniMainModule;

// The session counts as logged in for the user the module holds at `hotelNo` of its data source,
// under the server's bounds (web::WebSession::logIn): the user's page left alone longest may end to
// make room; otherwise web::UserError says, in both languages, why not.
void AdmitLoggedInSession(const TUniMainModule& m, int hotelNo);
