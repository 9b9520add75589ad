#pragma once

// Writers that take new numbers (bills, vouchers) or check a unit's availability and then write
// must not interleave: two check-ins computing the same next Bill_id, or both finding the unit
// free, would each succeed alone. Inside a transaction, a write to the hotel's own row serialises
// them on both engines: PostgreSQL holds the row lock to the end of the transaction, and SQLite
// takes its database write lock at the first write. Take it as the first statement of the
// transaction, before any read that decides what is written.

#include "platform/db/connection.h"

// Throws db::Error when not inside a transaction (the lock would be released at once) or when the
// statement fails.
void LockHotelForNumbers(db::Connection& conn, int hotelId);
