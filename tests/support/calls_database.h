#pragma once

// The call accounting database that the telephone link reads: its call list, its options, its
// pricing rules (none yet; a caller adds the rules it needs), its call types (pick list 1 of each
// hotel) and its cost items (Table_01).

#include <string>

#include "platform/db/connection.h"

namespace testsupport {

inline void createCallsTables(db::Connection& calls) {
    calls.exec(
        "CREATE TABLE Calls (Call_id INTEGER PRIMARY KEY, Call_type INTEGER, Call_date DATETIME, Trunk INTEGER, "
        "Ext INTEGER, Duration INTEGER, Phone TEXT, Call_key INTEGER, Key_id INTEGER, Acc_code INTEGER, Code_a TEXT, "
        "Code_b TEXT, Tariff NUMERIC, Tariff_Type INTEGER, Cost NUMERIC, Invoice_id NUMERIC)");
    calls.exec("CREATE TABLE Options (Option_name TEXT, User_id INTEGER, Option_data TEXT)");
    std::string rules = "CREATE TABLE Table_04 (Rule_id INTEGER, Active INTEGER, Priority INTEGER";
    for (const char* part : {"C_Active", "C_Op", "C_V1", "C_V2"})
        for (int i = 1; i <= 13; ++i) rules += std::string(", ") + part + std::to_string(i);
    calls.exec(rules + ", Action_type INTEGER, Action_value NUMERIC)");
    calls.exec("CREATE TABLE Lists (Hotel_ID INTEGER, List_id INTEGER, Item_id INTEGER, Name_a TEXT, Name_e TEXT)");
    calls.exec("CREATE TABLE Table_01 (Key_id INTEGER, Name_a TEXT, Name_e TEXT)");
}

}  // namespace testsupport
