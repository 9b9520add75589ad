#pragma once

// Who wrote a reservation row. User ids are numbered per hotel, and a row names its writer by id
// only. A chain booking (Res_All_Hotel_Main) puts its unit rows into the hotels of its lines, written
// by a user of the hotel that entered it (User_Hotel_ID): in the row's own hotel the same id names
// another user. Lists and prints join the writer's name through these terms.

#include <string>
#include <string_view>

// SQL: the hotel of the user who wrote the row `row` (an alias of Reservations or BackupReservations):
// the entering hotel of its chain booking, else the row's own hotel.
std::string ReservationWriterHotel(std::string_view row);

// SQL join condition: `users` (an alias of secUsers) is the user who wrote the row `row`.
std::string ReservationWriterOn(std::string_view row, std::string_view users);
