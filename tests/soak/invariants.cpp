#include "soak/invariants.h"

#include <string_view>

namespace soak {

namespace {

struct Rule {
    std::string_view name;
    std::string_view sql;  // one row per offence, every column named in the line
};

// A stay row is open while neither it nor its bill is closed or deleted.
#define VW_OPEN_STAY(b)                                                                            \
    "COALESCE(" b ".Checked_out, 0) = 0 AND EXISTS (SELECT 1 FROM Bills_a h WHERE h.Hotel_id = " b \
    ".Hotel_id AND h.Bill_id = " b ".Bill_id AND COALESCE(h.Deleted, 0) = 0 AND COALESCE(h.Checked_out, 0) = 0)"

// A reservation holds its unit until it is cancelled or turned into a stay.
#define VW_LIVE_RESERVATION(r) "COALESCE(" r ".Deleted, 0) = 0 AND COALESCE(" r ".Converted_TRent, 0) = 0"

// Money columns are binary fractions on the file engine: amounts differ when they differ by a cent's half.
#define VW_DIFFERS(a, b) "ABS((" a ") - (" b ")) > 0.005"

// The net (debits less credits) of a ledger month's opening, movements and closing.
#define VW_START "(COALESCE(l.Start_debits, 0) - COALESCE(l.Start_credits, 0))"
#define VW_END "(COALESCE(l.End_debits, 0) - COALESCE(l.End_credits, 0))"
#define VW_TRANS "(COALESCE(l.Trans_debits, 0) - COALESCE(l.Trans_credits, 0))"

// The month before, within the same account; none for the first month.
#define VW_PREVIOUS_END(table, same)                                                                                   \
    "COALESCE((SELECT COALESCE(p.End_debits, 0) - COALESCE(p.End_credits, 0) FROM " table " p WHERE " same             \
    " AND p.Year_id * 100 + p.Month_id < l.Year_id * 100 + l.Month_id ORDER BY p.Year_id DESC, p.Month_id DESC LIMIT " \
    "1), 0)"

#define VW_LIVE_VOUCHER_NET(types)                                                                             \
    "COALESCE((SELECT SUM(COALESCE(v.Credits, 0) - COALESCE(v.Debits, 0)) FROM Vouchers v WHERE v.Hotel_id = " \
    "b.Hotel_id AND v.Bill_id = b.Bill_id AND COALESCE(v.Deleted, 0) = 0 AND v.Voucher_type IN (" types ")), 0)"

// A converted member of a group reservation `r` whose bill is not under the group rent its group names: one
// group rent per group reservation, whichever road its members came in by.
#define VW_GROUP_MEMBER_BILL                                                                            \
    "JOIN Bills_a a ON a.Hotel_id = r.Hotel_id AND a.Bill_id = r.Converted_Rent_BillID JOIN "           \
    "Reservations_Group_Main g ON g.Hotel_id = r.Hotel_id AND g.Main_Trans_id = r.Main_Trans_id WHERE " \
    "r.Main_Trans_id > 0 AND COALESCE(r.Converted_TRent, 0) <> 0 AND COALESCE(a.Main_Bill_id, 0) <> "   \
    "COALESCE(g.Converted_Rent_BillID, 0)"

// Bill, voucher and reservation numbers need no rule of their own: the primary keys (hotel, kind,
// number) refuse a second one on both engines.
const Rule kRules[] = {
    {"two open stays on one unit",
     "SELECT a.Hotel_id, a.Unit_id, a.Bill_id, a.Row_id, b.Bill_id AS Other_bill, b.Row_id AS Other_row "
     "FROM Bills_b a JOIN Bills_b b ON b.Hotel_id = a.Hotel_id AND b.Unit_id = a.Unit_id "
     "AND (b.Bill_id > a.Bill_id OR (b.Bill_id = a.Bill_id AND b.Row_id > a.Row_id)) "
     "WHERE " VW_OPEN_STAY("a") " AND " VW_OPEN_STAY("b")},
    {"a rented unit names no open stay of its own",
     "SELECT u.Hotel_id, u.Unit_id, u.Bill_id, u.Row_id FROM Units u WHERE u.Status_id = 1 AND NOT EXISTS "
     "(SELECT 1 FROM Bills_b b WHERE b.Hotel_id = u.Hotel_id AND b.Bill_id = u.Bill_id AND b.Row_id = u.Row_id "
     "AND b.Unit_id = u.Unit_id AND " VW_OPEN_STAY("b") ")"},
    {"an open stay on a unit that is not rented to it",
     "SELECT b.Hotel_id, b.Unit_id, b.Bill_id, b.Row_id FROM Bills_b b WHERE " VW_OPEN_STAY(
         "b") " AND NOT EXISTS "
              "(SELECT 1 FROM Units u WHERE u.Hotel_id = b.Hotel_id AND u.Unit_id = b.Unit_id AND u.Status_id = 1 "
              "AND u.Bill_id = b.Bill_id AND u.Row_id = b.Row_id)"},
    {"a stay row without its bill",
     "SELECT b.Hotel_id, b.Bill_id, b.Row_id FROM Bills_b b WHERE NOT EXISTS "
     "(SELECT 1 FROM Bills_a h WHERE h.Hotel_id = b.Hotel_id AND h.Bill_id = b.Bill_id)"},
    {"a live voucher of a bill that does not exist",
     "SELECT v.Hotel_id, v.Voucher_type, v.Voucher_id, v.Bill_id FROM Vouchers v WHERE COALESCE(v.Bill_id, 0) > 0 "
     "AND COALESCE(v.Deleted, 0) = 0 AND v.Voucher_type IN (0, 1, 2, 5, 6) AND NOT EXISTS "
     "(SELECT 1 FROM Bills_a h WHERE h.Hotel_id = v.Hotel_id AND h.Bill_id = v.Bill_id)"},
    {"a unit booked twice for the same nights",
     "SELECT a.Hotel_id, a.Unit_id, a.Trans_id, b.Trans_id AS Other, a.Date_in, a.Date_out, b.Date_in AS Other_in, "
     "b.Date_out AS Other_out FROM Reservations a JOIN Reservations b ON b.Hotel_id = a.Hotel_id "
     "AND b.Unit_id = a.Unit_id AND b.Trans_id > a.Trans_id WHERE a.Unit_id <> '' AND " VW_LIVE_RESERVATION(
         "a") " AND " VW_LIVE_RESERVATION("b") " AND a.Date_in < b.Date_out AND b.Date_in < a.Date_out"},
    {"a chain marked converted beside a live unit of it",
     "SELECT m.Unique_Trans_ID, r.Hotel_id, r.Trans_id, r.Unit_id FROM Res_All_Hotel_Main m JOIN Reservations r ON "
     "r.Unique_Trans_ID = m.Unique_Trans_ID WHERE m.Unique_Trans_ID > 0 AND COALESCE(m.Converted_TRent, 0) <> 0 "
     "AND " VW_LIVE_RESERVATION("r")},
    {"a group member's bill outside his group's rent",
     "SELECT r.Hotel_id, r.Trans_id, r.Main_Trans_id, a.Bill_id, a.Main_Bill_id, g.Converted_Rent_BillID FROM "
     "Reservations r " VW_GROUP_MEMBER_BILL " UNION ALL SELECT r.Hotel_id, r.Trans_id, r.Main_Trans_id, a.Bill_id, "
     "a.Main_Bill_id, g.Converted_Rent_BillID FROM BackupReservations r " VW_GROUP_MEMBER_BILL},
    {"a bill's paid amount is not its live vouchers",
     "SELECT b.Hotel_id, b.Bill_id, b.Credits, " VW_LIVE_VOUCHER_NET(
         "0, 1, 2") " AS Vouchers FROM Bills_a b WHERE " VW_DIFFERS("COALESCE(b.Credits, 0)",
                                                                    VW_LIVE_VOUCHER_NET("0, 1, 2"))},
    {"a bill's insurance is not its live insurance vouchers",
     "SELECT b.Hotel_id, b.Bill_id, b.InsuranceCredits, " VW_LIVE_VOUCHER_NET(
         "5, 6") " AS Vouchers FROM Bills_a b WHERE " VW_DIFFERS("COALESCE(b.InsuranceCredits, 0)",
                                                                 VW_LIVE_VOUCHER_NET("5, 6"))},
    {"a customer ledger month does not close at its opening and movements",
     "SELECT l.Hotel_id, l.Cust_id, l.Year_id, l.Month_id FROM Cust_ledger l WHERE " VW_DIFFERS(
         VW_END, VW_START " + " VW_TRANS)},
    {"a customer ledger month does not open at the month before's closing",
     "SELECT l.Hotel_id, l.Cust_id, l.Year_id, l.Month_id FROM Cust_ledger l WHERE " VW_DIFFERS(
         VW_START, VW_PREVIOUS_END("Cust_ledger", "p.Hotel_id = l.Hotel_id AND p.Cust_id = l.Cust_id"))},
    {"a customer's balance is not the latest ledger month's",
     "SELECT c.Hotel_id, c.Cust_id, c.Debits, c.Credits FROM Customers c WHERE " VW_DIFFERS(
         "COALESCE(c.Debits, 0) - COALESCE(c.Credits, 0)",
         "COALESCE((SELECT COALESCE(l.End_debits, 0) - COALESCE(l.End_credits, 0) FROM Cust_ledger l WHERE "
         "l.Hotel_id = c.Hotel_id AND l.Cust_id = c.Cust_id ORDER BY l.Year_id DESC, l.Month_id DESC LIMIT 1), 0)")},
    {"a cash ledger month does not close at its opening and movements",
     "SELECT l.Hotel_id, l.Year_id, l.Month_id FROM Cash_ledger l WHERE " VW_DIFFERS(VW_END, VW_START " + " VW_TRANS)},
    {"a cash ledger month does not open at the month before's closing",
     "SELECT l.Hotel_id, l.Year_id, l.Month_id FROM Cash_ledger l WHERE " VW_DIFFERS(
         VW_START, VW_PREVIOUS_END("Cash_ledger", "p.Hotel_id = l.Hotel_id"))},
};

// Bounds what one broken rule can print after a bad crash.
constexpr std::size_t kRowsPerRule = 20;

}  // namespace

std::vector<std::string> checkInvariants(db::Connection& conn) {
    std::vector<std::string> out;
    for (const Rule& rule : kRules) {
        db::Recordset rs = conn.query(std::string(rule.sql) + " LIMIT " + std::to_string(kRowsPerRule + 1));
        for (std::size_t r = 0; r < rs.recordCount() && r < kRowsPerRule; ++r) {
            std::string line = std::string(rule.name) + ":";
            for (std::size_t c = 0; c < rs.columnCount(); ++c)
                line += " " + rs.columns()[c].name + "=" + rs.value(r, c).toString();
            out.push_back(std::move(line));
        }
        if (rs.recordCount() > kRowsPerRule) out.push_back(std::string(rule.name) + ": and more");
    }
    return out;
}

}  // namespace soak
