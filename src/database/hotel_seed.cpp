/*
 * Writes the first rows of a new hotel: a group row and a user row in secUsers, then the rows of
 * the pick lists. The lists are parsed once from two embedded texts, kept for the life of the
 * process and inserted with the hotel's id in front. Users and lists go in two transactions, users
 * first, so a failure in the lists leaves the users in place. An exception from either step
 * becomes the returned text.
 */
#include "database/hotel_seed.h"

#include "database/embedded_scripts.h"
#include "database/password_hash.h"
#include "database/schema.h"
#include "foundation/letter_pair.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"

namespace {

// The pick lists, read with the schema so that their tables and columns are checked.
const CompanySchema& hotelLists() {
    // Built on the first call; if parsing throws, the static stays unset and the next call parses
    // again.
    static const CompanySchema lists = [] {
        const SchemaSource sources[] = {{"company_schema.txt", embeddedScript("company_schema.txt")},
                                        {"hotel_lists.txt", embeddedScript("hotel_lists.txt")}};
        return CompanySchema::parse(sources);
    }();
    return lists;
}

void insertPickLists(db::Connection& conn, int hotelId) {
    const db::Engine engine = conn.engine();
    db::Transaction tx(conn);
    for (const SchemaSeed& seed : hotelLists().seeds()) {
        std::string sql = "INSERT INTO " + sqlName(engine, seed.table) + " (Hotel_id";
        for (const std::string& column : seed.columns) sql += ", " + sqlName(engine, column);
        // A seed with two columns gets three marks, "(?, ?, ?)": the hotel's id, then the row's
        // values in column order.
        sql += ") VALUES (?";
        for (std::size_t i = 0; i < seed.columns.size(); ++i) sql += ", ?";
        sql += ")";
        db::Params params;
        for (const db::Params& row : seed.rows) {
            // Resets the list to the hotel's id alone, dropping the previous row's values.
            params.assign(1, db::Variant(hotelId));
            params.insert(params.end(), row.begin(), row.end());
            conn.exec(sql, params);
        }
    }
    tx.commit();
}

}  // namespace

std::string InitHotelData(Tx11AdoConnection& conn, int HotelId, std::string_view GroupName, std::string_view UserName,
                          std::string_view Password) {
    try {
        const std::string group = DecodeLetterPairs(GroupName);
        const std::string user = DecodeLetterPairs(UserName);
        const std::string password = DecodeLetterPairs(Password);
        if (IsEmptyText(user) || IsEmptyText(password) || IsEmptyText(group)) return {};

        db::Connection* c = conn.Connection();
        if (!c) throw db::Error("The session is not connected");
        {
            db::Transaction tx(*c);
            c->exec(
                "INSERT INTO secUsers (Hotel_ID, User_id, Parent_id, User_name, Features) VALUES (?, 1, 0, ?, 4095)",
                {HotelId, group});
            // Parent_id 1 places the user under the group row above, whose User_id is 1.
            c->exec(
                "INSERT INTO secUsers (Hotel_ID, User_id, Parent_id, User_name, User_pass, Features) "
                "VALUES (?, 2, 1, ?, ?, 4095)",
                {HotelId, user, HashUserPassword(password)});
            tx.commit();
        }
        insertPickLists(*c, HotelId);
        return {};
    } catch (const std::exception& e) {
        std::string message = e.what();
        // An empty return means success, so an exception without a text needs one.
        if (message.empty()) message = "unknown error";
        FoundationDailyLog("InitHotelData:" + message);
        return message;
    }
}
