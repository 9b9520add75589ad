/*
 * Locks a hotel's row by updating it to itself.
 */
#include "session/number_lock.h"

void LockHotelForNumbers(db::Connection& conn, int hotelId) {
    // Autocommit would release the lock at once.
    if (!conn.inTransaction()) throw db::Error("LockHotelForNumbers: no transaction is open");
    conn.exec("UPDATE Hotels SET Hotel_id = Hotel_id WHERE Hotel_id = ?", {hotelId});
}
