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
