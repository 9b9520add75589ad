#include "reports/report_criteria.h"

#include <string>

#include "foundation/text_utils.h"

void AddBoundCondition(db::Statement& where, std::string_view sql, db::Params values) {
    if (Trim(sql).empty()) return;
    if (!where.sql.empty()) where.sql += " And ";
    where.sql += "(";
    where.sql += sql;
    where.sql += ")";
    where.params.insert(where.params.end(), values.begin(), values.end());
}

namespace {

// The window over the item's date and time columns and the stay's four bound columns.
std::string windowText(std::string_view d, std::string_view t, std::string_view in, std::string_view out,
                       std::string_view tin, std::string_view tout) {
    const std::string D(d), T(t), I(in), O(out), TI(tin), TO(tout);
    return "((" + D + " > " + I + " AND " + D + " < " + O + ") OR (" + I + " = " + O + " AND " + D + " = " + I +
           " AND " + T + " >= " + TI + " AND " + T + " <= " + TO + ") OR (" + I + " < " + O + " AND ((" + D + " = " +
           I + " AND " + T + " >= " + TI + ") OR (" + D + " = " + O + " AND " + T + " <= " + TO + "))))";
}

}  // namespace

std::string StayWindowSql(std::string_view dateColumn, std::string_view timeColumn, std::string_view stay) {
    const std::string s(stay);
    return windowText(dateColumn, timeColumn, s + ".Date_in", s + ".Date_out", s + ".Time_in", s + ".Time_Out");
}

db::Statement StayWindowBound(std::string_view dateColumn, std::string_view timeColumn, int dateIn, int timeIn,
                              int dateOut, int timeOut) {
    const std::string D(dateColumn), T(timeColumn);
    // The stay's bounds are known here, so the branches that cannot hold are left out and each "?"
    // is a value of this row.
    db::Statement s;
    if (dateIn == dateOut) {
        s.sql = "(" + D + " = ? AND " + T + " >= ? AND " + T + " <= ?)";
        s.params = {dateIn, timeIn, timeOut};
    } else if (dateIn < dateOut) {
        s.sql = "((" + D + " > ? AND " + D + " < ?) OR (" + D + " = ? AND " + T + " >= ?) OR (" + D + " = ? AND " + T +
                " <= ?))";
        s.params = {dateIn, dateOut, dateIn, timeIn, dateOut, timeOut};
    } else {
        s.sql = "(1 = 0)";  // a stay that ends before it starts holds nothing
    }
    return s;
}
