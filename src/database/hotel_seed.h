#pragma once

// Seeding a new hotel of a company database: its administrators group, its first administrator and
// its own pick lists (months, religions, nationalities, identity documents, services and the others of
// table Lists, held as data in scripts/hotel_lists.txt).

#include <string>
#include <string_view>

#include "foundation/ado_connection.h"

// The hotel list's call after it saved a hotel. GroupName, UserName and Password come in the
// letter-pair encoding, as the hotel form hands them over; the password is stored as a hash. A blank
// text writes nothing. The two users are written together or not at all, then the pick lists together
// or not at all (a hotel seeded twice fails on its users and gets no second set of lists).
//
// Never raises: returns the error text, empty on success, after writing "InitHotelData:" and the text
// to the daily log; the session keeps it as its LastErrorMsg.
std::string InitHotelData(Tx11AdoConnection& conn, int HotelId, std::string_view GroupName, std::string_view UserName,
                          std::string_view Password);
