/*
 * Finds the ids that a later message about a booking has to repeat, and stores the log row of a
 * call. The finders try the booking's own row first and fall back to the log, taking the first
 * source that has a transaction id other than "0". The log serves both sides: saveSCTH_Loger
 * numbers its rows upwards within a hotel and stores ErrorCode trimmed, and the fallback search
 * relies on both. Lookups are bound to the session's hotel, while a saved row may name another
 * hotel.
 */
#include "session/platform_log.h"

#include <exception>
#include <optional>
#include <vector>

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "session/main_module.h"

using db::Currency;

namespace {

// A transaction or correlation id as the platform's messages repeat it: "0" when missing or empty.
std::string idText(const db::Variant& v) {
    std::string text = FieldAsStrSafe(v);
    // "0" doubles as the mark for "no id": readIds compares against it to decide whether a source
    // had anything.
    return text.empty() ? "0" : text;
}

// The two id columns of the first row of a query; false (and "0", "0") when there is none.
bool readIds(TUniMainModule& m, const std::string& sql, const db::Params& params, std::string& transactionId,
             std::string& correlationId) {
    // One slot for each selected column, so a query passed in must select the transaction id first
    // and the correlation id second.
    std::vector<db::Variant> data(2);
    const bool found = m.Conn.DLookup(sql, params, data);
    // Both outputs are overwritten on every call, found or not. When a caller falls back to
    // another source, the pair therefore comes from one row, not a transaction id from one and a
    // correlation id from another.
    transactionId = found ? idText(data[0]) : "0";
    correlationId = found ? idText(data[1]) : "0";
    // A row that holds just a correlation id counts as not found, so the caller goes on to its
    // next source.
    return transactionId != "0";
}

// The ids of the latest successful call logged for a booking (column BookingNo or Bill_id).
bool loggedIds(TUniMainModule& m, const char* keyColumn, Currency key, std::string& transactionId,
               std::string& correlationId) {
    // A column name cannot be a bound parameter, so keyColumn is joined into the text; pass it a
    // literal, as the callers here do. The highest SCTH_Id stands for the latest call, because new
    // rows are numbered from the hotel's maximum.
    return readIds(m,
                   std::string("Select TransactionID, CorrelationID From SCTH_Loger Where (ErrorCode = '0') And (") +
                       keyColumn + " = ?) And (Hotel_ID = ?) Order By SCTH_Id Desc LIMIT 1",
                   {key, m.CurrentHotelID}, transactionId, correlationId);
}

Currency convertedReservation(TUniMainModule& m, const char* table, Currency billId) {
    // The callers read a zero result as "no reservation was converted into this bill".
    return VarAsCurrSafe(m.Conn.DLookup(table, "Trans_Id", "(Converted_Rent_BillID = ?) And (Hotel_ID = ?)",
                                        {billId, m.CurrentHotelID}));
}

}  // namespace

bool GetReservationLastScthIds(TUniMainModule& m, Currency transId, std::string& transactionId,
                               std::string& correlationId) {
    if (readIds(m,
                "Select Last_TransactionID, Last_CorrelationID From Reservations Where (Trans_id = ?) And "
                "(Hotel_ID = ?)",
                {transId, m.CurrentHotelID}, transactionId, correlationId))
        return true;
    // Reached when the reservation's row is absent or has no transaction id; the log knows the
    // reservation under BookingNo.
    return loggedIds(m, "BookingNo", transId, transactionId, correlationId);
}

bool GetBillLastScthIds(TUniMainModule& m, Currency billId, std::string& transactionId, std::string& correlationId,
                        Currency& resTransId) {
    // The result is kept rather than returned at once, because resTransId must be filled even when
    // the bill has its own ids.
    const bool own = readIds(m,
                             "Select Last_TransactionID, Last_CorrelationID From Bills_a Where (Bill_id = ?) And "
                             "(Hotel_ID = ?)",
                             {billId, m.CurrentHotelID}, transactionId, correlationId);
    resTransId = convertedReservation(m, "Reservations", billId);
    // The backup table is asked only when Reservations gave zero, so a live reservation wins over
    // a backup one.
    if (resTransId.isZero()) resTransId = convertedReservation(m, "BackupReservations", billId);
    if (own) return true;
    if (readIds(m,
                "Select Last_TransactionID, Last_CorrelationID From Reservations Where (Converted_Rent_BillID = ?) "
                "And (Hotel_ID = ?)",
                {billId, m.CurrentHotelID}, transactionId, correlationId))
        return true;
    return loggedIds(m, "Bill_id", billId, transactionId, correlationId);
}

bool BillCheckInSent(TUniMainModule& m, Currency billId) {
    std::string transactionId, correlationId;
    Currency resTransId;
    return GetBillLastScthIds(m, billId, transactionId, correlationId, resTransId);
}

std::string VariantBoolToText(const db::Variant& value) {
    // The order of the tests matters: null and numeric values are settled before the value is
    // treated as text. Text that is neither word is tried as a number, so " 2 " gives "1", "0.00"
    // gives "0" and "yes" gives "0".
    if (value.isNull()) return "0";
    if (value.isNumeric()) return value.toDouble() != 0 ? "1" : "0";
    const std::string text = Trim(value.toString());
    if (SameText(text, "true")) return "1";
    if (SameText(text, "false")) return "0";
    if (auto number = Currency::parse(text)) return number->isZero() ? "0" : "1";
    return "0";
}

bool saveSCTH_Loger(TUniMainModule& m, TSCTH_Loger& row) {
    try {
        db::Connection* c = m.Conn.Connection();
        // Thrown inside the try, so a missing connection also ends as a logged false and not as an
        // exception for the caller.
        if (!c) throw db::Error("The session is not connected to its database.");
        // This resolved hotel keys the existence check, the update and the new number alike, so
        // all three look at the same hotel's rows.
        const int hotel = row.Hotel_id != 0 ? row.Hotel_id : m.CurrentHotelID;
        const int sendDate = TodayDateInt();
        const int sendTime = NowTimeInt();

        // Columns and values of the row, in the order of the table's design.
        std::vector<std::pair<const char*, db::Variant>> columns = {
            {"Bill_id", row.Bill_id},
            {"BookingNo", row.bookingNo},
            {"IsBackupOverRes", row.IsBackupOverRes},
            {"Row_id", row.Row_id},
            {"Send_date", sendDate},
            {"Send_Time", sendTime},
            {"NoOfRooms", row.NoOfRooms},
            {"CUFlag", row.CUFlag},
            {"TotalDurationDays", row.TotalDurationDays},
            {"AllotedRoomNo", row.AllotedRoomNo},
            {"DailyRoomRate", row.DailyRoomRate},
            {"TotalRoomRate", row.TotalRoomRate},
            {"VAT", row.VAT},
            {"MunicipalityTax", row.MunicipalityTax},
            {"Discount", row.Discount},
            {"GrandTotal", row.GrandTotal},
            {"NoOfGuest", row.NoOfGuest},
            {"ServiceName", row.ServiceName},
            {"Response", row.Response},
            {"Request", row.Request},
            {"ErrorCode", Trim(row.ErrorCode)},
            {"TransactionID", row.TransactionID},
            {"CorrelationID", row.CorrelationID},
            {"IS_Res_CR", row.IS_Res_CR},
            {"IS_Res_UP", row.IS_Res_UP},
            {"IS_RentCheckIN_Cr", row.Is_RentCheckIN_Cr},
            {"IS_RentCheckIN_Up", row.Is_RentCheckIN_Up},
            {"IS_RentCheckout_CR", row.Is_RentCheckout_CR},
            {"IS_RentCheckout_UP", row.Is_RentCheckout_UP},
            {"IS_BookingExpenseDetails_CR", row.IS_BookingExpenseDetails_CR},
            {"IS_BookingExpenseDetails_UP", row.IS_BookingExpenseDetails_UP},
            {"IS_OccupanyUpdate", row.IS_OccupanyUpdate},
            {"Is_IS_CancelBooking_Cr", row.Is_IS_CancelBooking_Cr},
            {"Is_IS_CancelBooking_Up", row.Is_IS_CancelBooking_Up},
            {"IS_OccupanyUpdateV2_Cr", row.IS_OccupanyUpdateV2_Cr},
            {"IS_OccupanyUpdateV2_Up", row.IS_OccupanyUpdateV2_Up},
            {"SCTH_DayClose", row.SCTH_DayClose},
            {"SCTH_totalAdults", row.SCTH_totalAdults},
            {"SCTH_TotalChildren", row.SCTH_TotalChildren},
            {"SCTH_totalGuests", row.SCTH_totalGuests},
            {"SCTH_totalRevenue", row.SCTH_totalRevenue},
        };
        // The upgrade of a database adds these; a table without them takes the rest.
        const std::vector<std::pair<const char*, db::Variant>> added = {{"CancelID", row.CancelId},
                                                                        {"UseOLdRoom", row.UseOLdRoom},
                                                                        {"DelteWithCharge", row.DelteWithCharge},
                                                                        {"DaycloseDay", row.DaycloseDay},
                                                                        {"Recovered", row.Recovered}};
        // The table's actual columns decide which of the later ones are written; naming a column
        // the table lacks would make the whole statement fail.
        const std::vector<db::ColumnInfo> present = c->columns("SCTH_Loger");
        for (const auto& column : added)
            for (const db::ColumnInfo& info : present)
                if (SameText(info.name, column.first)) columns.push_back(column);

        // Collected after the optional columns are appended, so that values and columns run in the
        // same order. Both statements below match their question marks by that order.
        db::Params values;
        for (const auto& column : columns) values.push_back(column.second);

        const Currency id = row.SCTH_Id;
        // An id that has no row in this hotel is not kept: with SCTH_Id 57 given and a largest
        // number of 40, the row is inserted as 41 and row.SCTH_Id becomes 41.
        if (id > Currency() &&
            !c->query("Select SCTH_Id From SCTH_Loger Where Hotel_id = ? And SCTH_Id = ?", {hotel, id}).empty()) {
            std::string sql = "Update SCTH_Loger Set ";
            for (std::size_t i = 0; i < columns.size(); ++i)
                sql += (i ? ", " : "") + std::string(columns[i].first) + " = ?";
            sql += " Where Hotel_id = ? And SCTH_Id = ?";
            // The key values go last because the Where clause holds the last two question marks.
            values.emplace_back(hotel);
            values.emplace_back(id);
            c->exec(sql, values);
            row.SCTH_Id = id;
            return true;
        }

        std::string names = "Hotel_id, SCTH_Id", marks = "?, ?";
        for (const auto& column : columns) {
            names += std::string(", ") + column.first;
            marks += ", ?";
        }
        // Puts the two key values in front, matching the start of names. The second is an empty
        // place that each attempt below fills with its number.
        values.insert(values.begin(), {db::Variant(hotel), db::Variant()});
        const std::string sql = "Insert Into SCTH_Loger (" + names + ") Values (" + marks + ")";
        // Another session may take the same number between the maximum and the insert: take the next.
        for (int attempt = 0;; ++attempt) {
            // The maximum is read again on each attempt, so a number taken meanwhile is skipped. A
            // fraction is dropped first: 41 and 41.5 both lead to 42.
            const Currency next = Currency::fromInt(
                c->scalar("Select Max(SCTH_Id) From SCTH_Loger Where Hotel_id = ?", {hotel}).toCurrency().truncated() +
                1);
            values[1] = next;
            try {
                c->exec(sql, values);
                // Set only after the insert succeeded, so a failed save leaves the caller's
                // SCTH_Id as it was.
                row.SCTH_Id = next;
                return true;
            } catch (const db::Error&) {
                // Three attempts in all (0, 1 and 2), whatever the database error was. Inside a
                // caller's transaction the first failure is final, since PostgreSQL refuses
                // further statements in a transaction once one has failed.
                if (attempt == 2 || c->inTransaction()) throw;
            }
        }
    } catch (const std::exception& e) {
        // The failure ends here, so the return value is the caller's sign that the log row is
        // missing.
        m.KeepError("saveSCTH_Loger", e.what());
        return false;
    }
}
