/*
 * Small building blocks for code that reads or writes reservations: fetching the session's
 * connection or failing with a bilingual message, picking the live or backup table name for SQL
 * text, and extending a recordset's column layout.
 */
#pragma once

// Helpers shared by the reservation screens and saves.

#include <vector>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/web/user_error.h"
#include "session/main_module.h"

namespace reservations {

inline db::Connection& connectionOf(TUniMainModule& m) {
    db::Connection* c = m.Conn.Connection();
    if (!c) throw web::UserError("The database connection is closed.", "الاتصال بقاعدة البيانات مغلق.");
    return *c;
}

inline const char* tableOf(bool backup) {
    return backup ? "BackupReservations" : "Reservations";
}

// Sets just name and type on the new entry.
inline void addColumn(std::vector<db::ColumnInfo>& columns, const char* name, db::ColumnType type) {
    columns.emplace_back();
    columns.back().name = name;
    columns.back().type = type;
}

}  // namespace reservations
