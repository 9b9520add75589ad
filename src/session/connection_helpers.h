#pragma once

#include "platform/db/connection.h"
#include "session/main_module.h"

namespace session_helpers {

// The session's open database connection; throws db::Error when the session has none.
inline db::Connection& connectionOf(TUniMainModule& m) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) throw db::Error("The session is not connected to its database.");
    return *conn;
}

}  // namespace session_helpers
