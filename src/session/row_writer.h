#pragma once

// Who wrote a row. User ids are numbered per hotel, and a row names its writer by id only; a few rows
// are written into one hotel by a user of another:
// - a chain booking (Res_All_Hotel_Main) puts its unit rows into the hotels of its lines, written by a
//   user of the hotel that entered it (User_Hotel_ID);
// - a group payment (GrVouchers, numbered over all hotels) settles a bill or reservation of another
//   hotel with a voucher there (Parent_Voucher_id), written by the cashier of the payment's hotel;
// - a chain booking converted to rents from the hotel that entered it writes the bill and first stay
//   row of each unit of another hotel under the converting user, with his hotel in User_Hotel_ID.
// In the row's own hotel the same id names another user, or nobody. Lists and prints join the writer
// through these terms and name him with his hotel when it is not the row's (WriterName).

#include <string>
#include <string_view>

// SQL: the hotel of the user who wrote the row `row` (an alias of Reservations or BackupReservations):
// the entering hotel of its chain booking, else the row's own hotel.
std::string ReservationWriterHotel(std::string_view row);

// SQL join condition: `users` (an alias of secUsers) is the user who wrote the row `row`.
std::string ReservationWriterOn(std::string_view row, std::string_view users);

// SQL: the hotel of the user who wrote the voucher `row` (an alias of Vouchers): for a half of a group
// payment's share of another hotel (Is_Transfer with a Parent_Voucher_id) the hotel of its grouping
// voucher, else the voucher's own hotel.
std::string VoucherWriterHotel(std::string_view row);

// SQL join condition: `users` (an alias of secUsers) is the user who wrote the voucher `row`.
std::string VoucherWriterOn(std::string_view row, std::string_view users);

// SQL: the hotel of the user who wrote the bill or stay row `row` (an alias of Bills_a or Bills_b): its
// User_Hotel_ID when set, else the row's own hotel.
std::string BillWriterHotel(std::string_view row);

// SQL join condition: `users` (an alias of secUsers) is the user who wrote the bill or stay row `row`.
std::string BillWriterOn(std::string_view row, std::string_view users);

// SQL: the writer's name as a list shows it: the user name of `users`, followed by " – " and the name
// of his hotel ("hotel <n>" when it has no row) when that (writerHotel, an expression) is not the
// row's hotel (rowHotel). Null without a user.
std::string WriterName(std::string_view users, std::string_view writerHotel, std::string_view rowHotel);
