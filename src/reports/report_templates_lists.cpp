#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "reports/report_templates.h"
#include "session/main_module.h"
#include "session/session_text.h"

// The setup lists, the unit lists and the customer lists of the report catalogue.
//
// One SQL text serves both engines: dates leave the database as texts of the report's language
// through IntToDateStr, times through sp_IntToTimeStr. The first table of a query carries the hotel
// as a bound value; a table joined to it joins on the whole key, hotel included, so a left-joined
// name (a nationality, a stay) can be missing without losing the row and can never come from another
// hotel. An inner-joined table gets its own bound hotel term as well.

namespace {

// The pick lists of the setup group: the report key and the list's id in Lists.
const std::map<std::string, int, std::less<>> kPickLists = {
    {"JOBS", 7},       {"NATIONALITIES", 3}, {"SERVICES", 5}, {"INSURANCE_DUES_TYPES", 10},
    {"CARD_TYPES", 6}, {"ID_TYPES", 4},
};

// A list's name joined to the customer: alias, list id, the customer's column.
std::string listJoin(const char* alias, int listId, const char* column, const char* customer = "C") {
    const std::string a(alias), c(customer);
    return " LEFT JOIN Lists " + a + " ON " + a + ".Hotel_id = " + c + ".Hotel_id AND " + a +
           ".List_Id = " + std::to_string(listId) + " AND " + a + ".Item_Id = " + c + "." + column;
}

// The customer's balance: what the ledger says the customer owes (negative: what is owed to him).
std::string balance(const char* c) {
    const std::string a(c);
    return "(COALESCE(" + a + ".Debits, 0) - COALESCE(" + a + ".Credits, 0))";
}

db::Statement conditions(std::initializer_list<std::string_view> own, db::Statement terms) {
    db::Statement s;
    for (std::string_view c : own) s.sql += "(" + std::string(c) + ") and ";
    s.sql += terms.sql;
    s.params = std::move(terms.params);
    return s;
}

std::string listOrderBy(const TCatalogueCriteria& c, const char* fallback) {
    return " ORDER BY " + (c.OrderText.empty() ? std::string(fallback) : c.OrderText);
}

// The stays of the current and leaving customers: unit, type, stay row, customer and bill.
constexpr const char* kStaysSql =
    "SELECT Customers.Cust_id, Customers.Cust_name, Units.Unit_id, Units.Unit_type, UnitTypes.Name_a, "
    "UnitTypes.Name_e, Bills_b.Bill_id, IntToDateStr(Bills_b.Date_in, @0) AS Date_In, "
    "IntToDateStr(Bills_b.Date_inH, @0) AS Date_InH, IntToDateStr(Bills_b.Date_out, @0) AS Date_Out, "
    "IntToDateStr(Bills_b.Date_outH, @0) AS Date_OutH, Bills_b.Date_in AS datein, Bills_b.Date_out AS dateout, "
    "Bills_b.Freq, Bills_b.Time_in, Bills_b.Time_out, sp_IntToTimeStr(Bills_b.Time_in, @8, @9) AS TimeIn, "
    "sp_IntToTimeStr(Bills_b.Time_out, @8, @9) AS TimeOut, Bills_a.Total_Cost, Bills_a.Credits, "
    "(COALESCE(Bills_a.Total_Cost, 0) - COALESCE(Bills_a.Credits, 0)) AS Remaining, Bills_b.Checked_out "
    "FROM Units INNER JOIN UnitTypes ON UnitTypes.Hotel_id = Units.Hotel_id AND UnitTypes.Unit_type = "
    "Units.Unit_type "
    "INNER JOIN Bills_b ON Bills_b.Hotel_id = Units.Hotel_id AND Bills_b.Unit_id = Units.Unit_id "
    "INNER JOIN Bills_a ON Bills_a.Hotel_id = Bills_b.Hotel_id AND Bills_a.Bill_id = Bills_b.Bill_id "
    "LEFT JOIN Customers ON Customers.Hotel_id = Bills_b.Hotel_id AND Customers.Cust_id = Bills_b.Cust_id";

// The debtors: the customer's ledger and the dues of his bills, one row per customer and bill state.
constexpr const char* kDebtorsSql =
    "SELECT c.Cust_id, c.Cust_name, a.Checked_out, SUM(COALESCE(a.Total_Cost, 0) - COALESCE(a.Credits, 0)) AS "
    "Total, c.Debits, c.Credits, (COALESCE(c.Debits, 0) - COALESCE(c.Credits, 0)) AS Balance, L1.Name_a AS "
    "NationalityNameA, L1.Name_e AS NationalityNameE, c.Phone_1, c.Phone_2, c.Phone_3 "
    "FROM Customers c INNER JOIN Bills_a a ON a.Hotel_id = c.Hotel_id AND a.Cust_id = c.Cust_id";
constexpr const char* kDebtorsTail =
    " GROUP BY c.Cust_id, c.Cust_name, a.Checked_out, c.Debits, c.Credits, L1.Name_a, L1.Name_e, c.Phone_1, "
    "c.Phone_2, c.Phone_3 ORDER BY c.Cust_name, c.Cust_id";

// Integer columns computed on the rows: the whole days of a stay, at least its count of periods.
db::Recordset withDaysCount(db::Recordset rows) {
    std::vector<db::ColumnInfo> columns = rows.columns();
    columns.emplace_back();
    columns.back().name = "Days_Count";
    columns.back().type = db::ColumnType::Integer;
    const auto in = static_cast<std::size_t>(rows.fieldIndex("datein"));
    const auto out = static_cast<std::size_t>(rows.fieldIndex("dateout"));
    const auto freq = static_cast<std::size_t>(rows.fieldIndex("Freq"));
    std::vector<std::vector<db::Variant>> all = std::move(rows.rows());
    for (auto& row : all) {
        const int dateIn = FieldAsIntSafe(row[in]), dateOut = FieldAsIntSafe(row[out]);
        int days = 0;
        if (IsValidDateInt(dateIn) && IsValidDateInt(dateOut))
            days = static_cast<int>(IntToDate(dateOut) - IntToDate(dateIn));
        row.emplace_back(std::max(days, FieldAsIntSafe(row[freq])));
    }
    return db::Recordset(std::move(columns), std::move(all));
}

std::optional<db::Recordset> query(const TCatalogueCriteria& c, int hotel, const std::string& key) {
    const db::Statement& dialog = c.Where;
    const db::Statement none;

    if (auto list = kPickLists.find(key); list != kPickLists.end())
        return OpenReportQuery("SELECT L.* FROM Lists L", false,
                               conditions({"L.List_Id = " + std::to_string(list->second)}, HotelTerms({"L"}, hotel)),
                               none, "ORDER BY L.Item_Id");
    if (key == "VOUCHERS_TYPE")
        return OpenReportQuery("SELECT VT.* FROM VoucherTypes VT", false, none, none, "ORDER BY VT.Voucher_type");

    if (key == "UNITS_LIST")
        // Every unit, with the number of guests its stays have had (none for a unit never rented).
        return OpenReportQuery(
            "SELECT UnitTypes.Name_a, UnitTypes.Name_e, Units.Unit_id, Units.Unit_type, Units.Phone_ext, "
            "COUNT(Customers.Cust_id) AS CountPersons FROM Units INNER JOIN UnitTypes ON UnitTypes.Hotel_id = "
            "Units.Hotel_id AND UnitTypes.Unit_type = Units.Unit_type LEFT JOIN Bills_b ON Bills_b.Hotel_id = "
            "Units.Hotel_id AND Bills_b.Unit_id = Units.Unit_id LEFT JOIN Customers ON Customers.Hotel_id = "
            "Bills_b.Hotel_id AND Customers.Cust_id = Bills_b.Cust_id",
            false, HotelTerms({"UnitTypes", "Units"}, hotel), dialog,
            "GROUP BY UnitTypes.Name_a, UnitTypes.Name_e, Units.Unit_id, Units.Phone_ext, Units.Unit_type "
            "ORDER BY Units.Unit_type, Units.Unit_id");
    if (key == "RENTED_UNITS")
        return OpenReportQuery(
            "SELECT a.Unit_id AS AUnitID, a.Unit_type AS AUnitType, b.Name_a AS BNameA, b.Name_e AS BNameE, "
            "c.Name_a AS CNameA, c.Name_e AS CNameE, d.Bill_id AS DBillID, e.Cust_id AS eCustID, e.Cust_name AS "
            "eCustName, e.Credits AS ECredits, e.Debits AS EDebits, " +
                balance("e") +
                " AS EBalance, IntToDateStr(d.Date_in, @0) AS DDateIn, IntToDateStr(d.Date_inH, @0) AS DDateInH, "
                "IntToDateStr(d.Date_out, @0) AS DDateOut, IntToDateStr(d.Date_outH, @0) AS DDateOutH "
                "FROM Units a LEFT JOIN UnitTypes b ON b.Hotel_id = a.Hotel_id AND b.Unit_type = a.Unit_type "
                "LEFT JOIN LStatus c ON c.Status_id = a.Status_id "
                "INNER JOIN Bills_b d ON d.Hotel_id = a.Hotel_id AND d.Unit_id = a.Unit_id "
                "LEFT JOIN Customers e ON e.Hotel_id = d.Hotel_id AND e.Cust_id = d.Cust_id",
            false, conditions({"a.Status_id = 1", "d.Checked_out = 0"}, HotelTerms({"d", "a"}, hotel)), dialog,
            "ORDER BY a.Unit_type, a.Unit_id");
    if (key == "UNRENTED_UNITS")
        return OpenReportQuery(
            "SELECT a.Unit_id AS AUnitID, a.Unit_type AS AUnitType, a.Phone_ext AS APhoneExt, b.Name_a AS BNameA, "
            "b.Name_e AS BNameE, c.Name_a AS CNameA, c.Name_e AS CNameE FROM Units a LEFT JOIN UnitTypes b ON "
            "b.Hotel_id = a.Hotel_id AND b.Unit_type = a.Unit_type LEFT JOIN LStatus c ON c.Status_id = "
            "COALESCE(a.Status_id, 0)",
            false, conditions({"COALESCE(a.Status_id, 0) <> 1"}, HotelTerms({"a"}, hotel)), dialog,
            "ORDER BY a.Unit_type, a.Unit_id");
    if (key == "FREE_UNITS")
        return OpenReportQuery(
            "SELECT Units.Unit_id, Units.Unit_type, UnitTypes.Name_a, UnitTypes.Name_e, Units.Rate_day, "
            "Units.Rate_week, Units.Rate_month FROM Units INNER JOIN UnitTypes ON UnitTypes.Hotel_id = "
            "Units.Hotel_id AND UnitTypes.Unit_type = Units.Unit_type",
            false, conditions({"COALESCE(Units.Status_id, 0) = 0"}, HotelTerms({"UnitTypes", "Units"}, hotel)), dialog,
            "ORDER BY Units.Unit_type, Units.Unit_id");
    if (key == "EXTENDED_UNITS_TODAY")
        // The board's cache of the tiles: the stays due out today (at the day's start or end) and the
        // ones whose guest has booked on or is kept from staying on.
        return OpenReportQuery(
            "SELECT CurrentUnitsInfo.*, IntToDateStr(CurrentUnitsInfo.miRentDateIn, @0) AS RentDateIn, "
            "IntToDateStr(CurrentUnitsInfo.miRentDateOut, @0) AS RentDateOut, "
            "sp_IntToTimeStr(CurrentUnitsInfo.miRentTimeOut, @8, @9) AS RentTimeOut FROM CurrentUnitsInfo "
            "WHERE CurrentUnitsInfo.StatusID IN (5, 6, 10, 11)",
            true, HotelTerms({"CurrentUnitsInfo"}, hotel), dialog, "ORDER BY CurrentUnitsInfo.Unit_id");

    if (key == "CUSTOMERS_LIST")
        return OpenReportQuery(
            "SELECT C.*, L4.Name_a AS Gender_Name_a, L4.Name_e AS Gender_Name_e, L1.Name_a AS ID_type_Name_a, "
            "L1.Name_e AS ID_type_Name_e, L3.Name_a AS Nationality_Name_a, L3.Name_e AS Nationality_Name_e, "
            "L2.Name_a AS Job_Name_a, L2.Name_e AS Job_Name_e, " +
                balance("C") + " AS Balance FROM Customers C" + listJoin("L1", 4, "ID_type") +
                listJoin("L2", 7, "Job_id") + listJoin("L3", 3, "National_id") + listJoin("L4", 8, "Gender"),
            false, HotelTerms({"C"}, hotel), dialog, listOrderBy(c, "C.Cust_name, C.Cust_id"));
    if (key == "RECENT_CUSTOMERS")
        return OpenReportQuery(
            "SELECT B.Cust_id, C.Cust_name, B.Bill_id, B.Unit_id, IntToDateStr(B.Date_in, @0) AS Date_In, "
            "sp_IntToTimeStr(B.Time_in, @8, @9) AS TimeIn, IntToDateStr(B.Date_out, @0) AS Date_Out, "
            "IntToDateStr(B.Date_outH, @0) AS Date_OutH, A.Total_Cost, A.Credits, (COALESCE(A.Total_Cost, 0) - "
            "COALESCE(A.Credits, 0)) AS Remaining FROM Bills_b B INNER JOIN Bills_a A ON A.Hotel_id = B.Hotel_id "
            "AND A.Bill_id = B.Bill_id LEFT JOIN Customers C ON C.Hotel_id = B.Hotel_id AND C.Cust_id = B.Cust_id",
            false, conditions({"B.Checked_out = 0", "COALESCE(A.Deleted, 0) = 0"}, HotelTerms({"B", "A"}, hotel)),
            dialog, listOrderBy(c, "C.Cust_name, B.Unit_id"));
    if (key == "CURRENT_CUSTOMERS")
        return OpenReportQuery(
            kStaysSql, false,
            conditions({"Bills_a.Checked_out = 0", "Bills_b.Checked_out = 0", "COALESCE(Bills_a.Deleted, 0) = 0"},
                       HotelTerms({"Bills_a", "Bills_b", "UnitTypes", "Units"}, hotel)),
            dialog, listOrderBy(c, "Units.Unit_id"));
    if (key == "LEAVING_CUSTOMERS") {
        // A row closed by a change of room is not a departure; listing it would count its bill twice.
        std::optional<db::Recordset> rows = OpenReportQuery(
            kStaysSql, false,
            conditions(
                {"Bills_a.Checked_out <> 0", "COALESCE(Bills_a.Deleted, 0) = 0", "COALESCE(Bills_b.Remark_id, 0) <> 3"},
                HotelTerms({"Bills_a", "Bills_b", "UnitTypes", "Units"}, hotel)),
            dialog, listOrderBy(c, "Bills_b.Date_out, Bills_b.Time_out, Units.Unit_id"));
        if (rows) rows = withDaysCount(std::move(*rows));
        return rows;
    }
    if (key == "DEBITORS_CHECKEDOUT_LIST" || key == "DEBITORS_NOTCHECKEDOUT_LIST") {
        // Debtors only, in both lists: the customer's ledger owes; one list for his closed bills, one
        // for the bills still in the house.
        const bool closed = key == "DEBITORS_CHECKEDOUT_LIST";
        return OpenReportQuery(
            std::string(kDebtorsSql) + listJoin("L1", 3, "National_id", "c"), false,
            conditions({"COALESCE(a.Deleted, 0) = 0", closed ? "a.Checked_out <> 0" : "a.Checked_out = 0",
                        "COALESCE(c.Debits, 0) > COALESCE(c.Credits, 0)"},
                       HotelTerms({"c", "a"}, hotel)),
            dialog, kDebtorsTail);
    }
    if (key == "CREDITORS_LIST")
        return OpenReportQuery(
            "SELECT C.Cust_id, C.Cust_name, C.Phone_1, C.Phone_2, C.Phone_3, C.Debits, C.Credits, "
            "(COALESCE(C.Credits, 0) - COALESCE(C.Debits, 0)) AS Balance, L1.Name_a AS NationalityNameA, "
            "L1.Name_e AS NationalityNameE FROM Customers C" +
                listJoin("L1", 3, "National_id"),
            false, conditions({"COALESCE(C.Credits, 0) > COALESCE(C.Debits, 0)"}, HotelTerms({"C"}, hotel)), dialog,
            listOrderBy(c, "C.Cust_name, C.Cust_id"));
    if (key == "BLOCKED_CUSTOMERS")
        return OpenReportQuery(
            "SELECT C.*, L1.Name_a AS NationalA, L1.Name_e AS NationalE, L2.Name_a AS JobsNameA, L2.Name_e AS "
            "JobsE FROM Customers C" +
                listJoin("L1", 3, "National_id") + listJoin("L2", 7, "Job_id"),
            false, conditions({"C.Is_blocked <> 0"}, HotelTerms({"C"}, hotel)), dialog,
            listOrderBy(c, "C.Cust_name, C.Cust_id"));
    return std::nullopt;
}

const std::vector<std::string> kKeys = {
    "JOBS",
    "NATIONALITIES",
    "SERVICES",
    "VOUCHERS_TYPE",
    "INSURANCE_DUES_TYPES",
    "CARD_TYPES",
    "ID_TYPES",
    "UNITS_LIST",
    "RENTED_UNITS",
    "UNRENTED_UNITS",
    "FREE_UNITS",
    "EXTENDED_UNITS_TODAY",
    "CUSTOMERS_LIST",
    "RECENT_CUSTOMERS",
    "CURRENT_CUSTOMERS",
    "DEBITORS_CHECKEDOUT_LIST",
    "DEBITORS_NOTCHECKEDOUT_LIST",
    "CREDITORS_LIST",
    "LEAVING_CUSTOMERS",
    "BLOCKED_CUSTOMERS",
};

}  // namespace

std::optional<TReportData> BuildListReport(const TCatalogueCriteria& criteria, const std::string& upperKey,
                                           bool& known) {
    known = std::find(kKeys.begin(), kKeys.end(), upperKey) != kKeys.end();
    if (!known) return std::nullopt;
    std::optional<db::Recordset> rows = query(criteria, UniMainModule().CurrentHotelID, upperKey);
    if (!rows) return std::nullopt;
    // Every layout's period line reads the dates the dialog chose; without a dialog it stays empty.
    return TReportData{std::move(*rows), {{"DateStart", criteria.DateFromText}, {"DateEnd", criteria.DateToText}}};
}
