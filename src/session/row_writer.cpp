#include "session/row_writer.h"

std::string ReservationWriterHotel(std::string_view row) {
    const std::string r(row);
    return "COALESCE((SELECT NULLIF(WriterChain.User_Hotel_ID, 0) FROM Res_All_Hotel_Main WriterChain WHERE "
           "WriterChain.Unique_Trans_ID = " +
           r + ".Unique_Trans_ID AND " + r + ".Unique_Trans_ID > 0), " + r + ".Hotel_id)";
}

std::string ReservationWriterOn(std::string_view row, std::string_view users) {
    const std::string u(users);
    return u + ".User_id = " + std::string(row) + ".User_id AND " + u + ".Hotel_id = " + ReservationWriterHotel(row);
}

std::string VoucherWriterHotel(std::string_view row) {
    const std::string r(row);
    // Only a group payment's share of another hotel (its two halves are marked as a transfer's) can
    // have a writer of another hotel; other vouchers skip the look-up. Such a share's grouping voucher
    // number is one of a single hotel: payments draw them one at a time.
    return "CASE WHEN COALESCE(" + r + ".Parent_Voucher_id, 0) > 0 AND COALESCE(" + r +
           ".Is_Transfer, 0) <> 0 THEN COALESCE((SELECT MIN(WriterGroup.Hotel_id) FROM GrVouchers WriterGroup WHERE "
           "WriterGroup.GrVoucher_id = " +
           r + ".Parent_Voucher_id), " + r + ".Hotel_id) ELSE " + r + ".Hotel_id END";
}

std::string VoucherWriterOn(std::string_view row, std::string_view users) {
    const std::string u(users);
    return u + ".User_id = " + std::string(row) + ".User_id AND " + u + ".Hotel_id = " + VoucherWriterHotel(row);
}

std::string BillWriterHotel(std::string_view row) {
    const std::string r(row);
    return "COALESCE(NULLIF(" + r + ".User_Hotel_ID, 0), " + r + ".Hotel_id)";
}

std::string BillWriterOn(std::string_view row, std::string_view users) {
    const std::string u(users);
    return u + ".User_id = " + std::string(row) + ".User_id AND " + u + ".Hotel_id = " + BillWriterHotel(row);
}

std::string WriterName(std::string_view users, std::string_view writerHotel, std::string_view rowHotel) {
    const std::string u(users), w(writerHotel);
    // A hotel without its row is named by its number.
    return "CASE WHEN " + w + " = " + std::string(rowHotel) + " THEN " + u + ".User_name ELSE " + u +
           ".User_name || ' – ' || COALESCE((SELECT WriterHotel.Hotel_name FROM Hotels WriterHotel WHERE "
           "WriterHotel.Hotel_id = " +
           w + "), 'hotel ' || " + w + ") END";
}
