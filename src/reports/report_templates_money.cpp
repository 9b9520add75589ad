#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/text_utils.h"
#include "reports/report_templates.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/row_writer.h"
#include "session/session_text.h"

// The general, daily, rental dues and financial reports of the catalogue. Every text serves both
// engines: dates and times leave the database as texts of the session's order through IntToDateStr
// and sp_IntToTimeStr, and every value (the hotel, today, the security report's dates) is bound.
//
// The session's hotel is bound once, on the report's main table; every other table is joined on
// that table's Hotel_id, so a left-joined name that is missing keeps its row instead of hiding it.

namespace {

// The stay row of a bill that an item (voucher, service, damage, phone charge) of date D and time T
// belongs to: the first row of the bill that has not ended before the item, and after the last
// row's end the last row. A charge booked when a room is left carries the leaving moment and so
// stays with the room that was left; an item paid before the stay belongs to its first row. Each
// item thus falls in exactly one row, where overlapping windows would count it twice.
std::string stayRowOf(std::string_view item, std::string_view dateColumn, std::string_view timeColumn) {
    const std::string I(item), D(dateColumn), T(timeColumn);
    const std::string sameBill =
        " FROM Bills_b X WHERE X.Hotel_id = " + I + ".Hotel_id AND X.Bill_id = " + I + ".Bill_id";
    return "COALESCE((SELECT MIN(X.Row_id)" + sameBill + " AND (X.Date_out > " + D + " OR (X.Date_out = " + D +
           " AND COALESCE(X.Time_out, 0) >= " + T + "))), (SELECT MAX(X.Row_id)" + sameBill + "))";
}

// The bill's last stay row: the bill's amounts are shown once, on the room the stay ended in.
std::string lastRowOf(std::string_view stay) {
    const std::string S(stay);
    return S + ".Row_id = (SELECT MAX(X.Row_id) FROM Bills_b X WHERE X.Hotel_id = " + S +
           ".Hotel_id AND X.Bill_id = " + S + ".Bill_id)";
}

std::string dateText(std::string_view column, std::string_view as) {
    return "IntToDateStr(" + std::string(column) + ", @0) AS " + std::string(as);
}
std::string timeText(std::string_view column, std::string_view as) {
    return "sp_IntToTimeStr(" + std::string(column) + ", @8, @9) AS " + std::string(as);
}
// DateIn, DateInH, DateOut, DateOutH, TimeIn and TimeOut of a stay row, and its Time_in and Time_out
// themselves: the catalogue answers a layout's variables of those names from them (RepGenericValue).
std::string stayTexts(std::string_view stay) {
    const std::string S(stay);
    return dateText(S + ".Date_in", "DateIn") + ", " + dateText(S + ".Date_inH", "DateInH") + ", " +
           dateText(S + ".Date_out", "DateOut") + ", " + dateText(S + ".Date_outH", "DateOutH") + ", " +
           timeText(S + ".Time_in", "TimeIn") + ", " + timeText(S + ".Time_out", "TimeOut") + ", " + S + ".Time_in, " +
           S + ".Time_out";
}

// "left join <table> <alias> on <alias>.Hotel_id = <main>.Hotel_id and <on>".
std::string sameHotelJoin(std::string_view kind, std::string_view table, std::string_view alias, std::string_view main,
                          std::string_view on) {
    return " " + std::string(kind) + " JOIN " + std::string(table) + " " + std::string(alias) + " ON " +
           std::string(alias) + ".Hotel_id = " + std::string(main) + ".Hotel_id AND " + std::string(on);
}

std::string trimmedOrderBy(const TCatalogueCriteria& c, std::string_view fallback) {
    const std::string chosen = Trim(c.OrderText);
    return " ORDER BY " + (chosen.empty() ? std::string(fallback) : chosen);
}

db::Statement andAlso(db::Statement s, std::string_view sql, db::Params values = {}) {
    s.sql += s.sql.empty() ? "" : " AND ";
    s.sql += "(" + std::string(sql) + ")";
    s.params.insert(s.params.end(), values.begin(), values.end());
    return s;
}

// The dialog's conditions without the grouping the rental dues dialog has always appended to them:
// the grouping belongs to the template, and a second GROUP BY would break the query.
db::Statement conditionsOnly(const db::Statement& where) {
    std::string lower = where.sql;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t at = lower.find("group by");
    if (at == std::string::npos) return where;
    db::Statement s{where.sql.substr(0, at), where.params};
    const auto cut =
        static_cast<std::size_t>(std::count(where.sql.begin() + static_cast<long>(at), where.sql.end(), '?'));
    s.params.resize(s.params.size() - std::min(cut, s.params.size()));
    return s;
}

std::optional<TReportData> dataOf(std::optional<db::Recordset> rows, TReportVarList vars) {
    if (!rows) return std::nullopt;  // the opener has shown what failed
    return TReportData{std::move(*rows), std::move(vars)};
}

TReportVarList periodOf(const TCatalogueCriteria& c) {
    return {{"DateStart", c.DateFromText}, {"DateEnd", c.DateToText}};
}

// --- The templates ----------------------------------------------------------------------------------

const std::string kReservationsSql =
    "SELECT Reservations.Trans_id, " + dateText("Reservations.Trans_date", "TransDate") + ", " +
    dateText("Reservations.Trans_dateH", "TransDateH") +
    ", Reservations.Cust_id, Customers.Cust_name, Reservations.Unit_id, Reservations.Rate_type, "
    "RateTypes.Name_a AS RateNameA, RateTypes.Name_e AS RateNameE, " +
    dateText("Reservations.Date_in", "DateIn") + ", " + dateText("Reservations.Date_inH", "DateInH") + ", " +
    dateText("Reservations.Date_out", "DateOut") + ", " + dateText("Reservations.Date_outH", "DateOutH") +
    ", Reservations.Freq, Reservations.Rate, Reservations.Credits FROM (Reservations" +
    sameHotelJoin("INNER", "Customers", "Customers", "Reservations", "Customers.Cust_id = Reservations.Cust_id") +
    ") LEFT JOIN RateTypes ON RateTypes.Rate_type = Reservations.Rate_type";

const std::string kUnitsTransferSql =
    "SELECT B.Bill_id, B.Row_id, B.Cust_id, C.Cust_name, E.Unit_id AS FromUnitID, B.Unit_id, " + stayTexts("B") +
    ", B.User_id, " + WriterName("SecUsers", BillWriterHotel("B"), "B.Hotel_id") +
    " AS User_name, A.Total_Cost, A.Credits, A.Total_Cost - A.Credits AS Remaining FROM ((((Bills_b B" +
    sameHotelJoin("LEFT", "Customers", "C", "B", "C.Cust_id = B.Cust_id") + ")" +
    sameHotelJoin("INNER", "Bills_a", "A", "B", "A.Bill_id = B.Bill_id") + ")" +
    sameHotelJoin("INNER", "Units", "U", "B", "U.Unit_id = B.Unit_id") + ")" + " LEFT JOIN SecUsers ON " +
    BillWriterOn("B", "SecUsers") + ")" +
    sameHotelJoin("LEFT", "Bills_b", "E", "B", "E.Bill_id = B.Bill_id AND E.Row_id = B.Row_id - 1");

// Phone charges are services of the bill: item 0 for imported calls and item 1, under which the
// check-out and the change of room book the calls of a stay row. The report's bills_c holds the calls
// of both as service 0, the item the phone-call dialog asks for, so that booked calls are not lost
// to its condition.
constexpr int kImportedCallService = 0;
constexpr int kBookedCallService = 1;
const std::string kPhoneCalls = "(SELECT Hotel_id, Bill_id, Row_id, " + std::to_string(kImportedCallService) +
                                " AS Service_id, Service_date, Service_dateH, Service_time, Qty, Cost, RefServiceID "
                                "FROM Bills_c WHERE Service_id IN (" +
                                std::to_string(kImportedCallService) + ", " + std::to_string(kBookedCallService) +
                                ")) bills_c";

const std::string kPhoneCallsSql =
    "SELECT bills_c.Bill_id, " + dateText("bills_c.Service_date", "ServiceDate") + ", " +
    dateText("bills_c.Service_dateH", "ServiceDateH") + ", " + timeText("bills_c.Service_time", "ServiceTime") +
    ", bills_c.Qty, bills_c.Cost, bills_c.Qty * bills_c.Cost AS Amount, bills_c.RefServiceID, bills_b.Unit_id, "
    "Units.Phone_ext, customers.Cust_id, customers.Cust_name FROM ((" +
    kPhoneCalls +
    sameHotelJoin("INNER", "bills_b", "bills_b", "bills_c",
                  "bills_b.Bill_id = bills_c.Bill_id AND bills_b.Row_id = " +
                      stayRowOf("bills_c", "bills_c.Service_date", "bills_c.Service_time")) +
    ")" + sameHotelJoin("INNER", "customers", "customers", "bills_c", "customers.Cust_id = bills_b.Cust_id") + ")" +
    sameHotelJoin("INNER", "Units", "Units", "bills_c", "Units.Unit_id = bills_b.Unit_id");

// A charge of a bill (service or damage) of alias `item` with its date and time texts, its time itself
// (a layout's variable of its name is answered from it), quantity, price and amount, its stay row b, its
// bill a and the bill's guest cust: the aliases its dialog uses. The caller's joins follow.
std::string billItemFrom(std::string_view table, std::string_view item, std::string_view prefix) {
    const std::string I(item), P(prefix);
    return dateText(I + "." + P + "_date", P + "Date") + ", " + dateText(I + "." + P + "_dateH", P + "DateH") + ", " +
           timeText(I + "." + P + "_time", P + "Time") + ", " + I + "." + P + "_time, " + I + ".Qty, " + I + ".Cost, " +
           I + ".Qty * " + I + ".Cost AS Amount FROM (((" + std::string(table) + " " + I +
           sameHotelJoin("LEFT", "Bills_b", "b", I,
                         "b.Bill_id = " + I +
                             ".Bill_id AND b.Row_id = " + stayRowOf(I, I + "." + P + "_date", I + "." + P + "_time")) +
           ")" + sameHotelJoin("LEFT", "Bills_a", "a", I, "a.Bill_id = " + I + ".Bill_id") + ")" +
           sameHotelJoin("LEFT", "Customers", "cust", I, "cust.Cust_id = a.Cust_id") + ")";
}

const std::string kServicesSql =
    "SELECT c.Bill_id, b.Unit_id, cust.Cust_id, cust.Cust_name, c.Service_id, S.Name_a AS ServiceNameA, "
    "S.Name_e AS ServiceNameE, " +
    billItemFrom("Bills_c", "c", "Service") +
    sameHotelJoin("LEFT", "Lists", "S", "c", "S.List_Id = 5 AND S.Item_Id = c.Service_id");

// The insurance discounts are list 10, named I with the column the dialog filters on.
const std::string kInsuranceSql =
    "SELECT d.Bill_id, b.Unit_id, cust.Cust_id, cust.Cust_name, d.InsuranceCostID, I.Name_a AS InsuranceNameA, "
    "I.Name_e AS InsuranceNameE, d.DamageDescription_a, d.DamageDescription_e, " +
    billItemFrom("Damages", "d", "Damage") +
    " LEFT JOIN (SELECT Hotel_id, Item_Id AS InsuranceCost_id, Item_Id, Name_a, Name_e FROM Lists WHERE "
    "List_Id = 10) I ON I.Hotel_id = d.Hotel_id AND I.InsuranceCost_id = d.InsuranceCostID";

const std::string kSecuritySql =
    "SELECT C.*, B.Bill_id, B.Unit_id, B.Checked_out, " + stayTexts("B") +
    ", L3.Name_a AS NationalityA, L3.Name_e AS NationalityE, L2.Name_a AS JobA, L2.Name_e AS JobE, "
    "L1.Name_a AS IDTypeA, L1.Name_e AS IDTypeE FROM (((Bills_b B" +
    sameHotelJoin("LEFT", "Customers", "C", "B", "C.Cust_id = B.Cust_id") + ")" +
    sameHotelJoin("LEFT", "Lists", "L3", "B", "L3.List_Id = 3 AND L3.Item_Id = C.National_id") + ")" +
    sameHotelJoin("LEFT", "Lists", "L2", "B", "L2.List_Id = 7 AND L2.Item_Id = C.Job_id") + ")" +
    sameHotelJoin("LEFT", "Lists", "L1", "B", "L1.List_Id = 4 AND L1.Item_Id = C.ID_type");

// Stay rows with their bill, customer and unit: the daily rent transactions and the tax reports.
const std::string kStayFrom = " FROM ((Bills_b B" +
                              sameHotelJoin("LEFT", "Customers", "C", "B", "C.Cust_id = B.Cust_id") + ")" +
                              sameHotelJoin("LEFT", "Bills_a", "A", "B", "A.Bill_id = B.Bill_id") + ")" +
                              sameHotelJoin("LEFT", "Units", "U", "B", "U.Unit_id = B.Unit_id");
const std::string kStayColumns = "SELECT B.Bill_id, B.Row_id, B.Unit_id, B.Cust_id, C.Cust_name, " + stayTexts("B") +
                                 ", B.Freq, B.Rate, B.Cost, A.Credits";
// The bill's total without its value-added, occupancy and tourism taxes.
constexpr const char* kNetTotal =
    "A.Total_Cost - COALESCE(A.Added_Tax_amount, 0) - COALESCE(A.Tax_Balady_amount, 0) - "
    "COALESCE(A.Added_Tax_amount2, 0) AS Total_Cost";

const std::string kDailyRentSql = kStayColumns + ", A.Total_Cost, A.Total_Cost - A.Credits AS Remaining" + kStayFrom;
const std::string kTaxSql =
    kStayColumns + ", " + kNetTotal + ", A.Added_Tax_amount, A.Added_Tax_Perc, A.Total_Cost AS GrossTotal" + kStayFrom;
// The occupancy fee of a stay row as its bill stores it: the fee of its days (its periods times the fee
// of one, to the halala), and on the bill's first row what the bill's fee holds beyond its rows' own (the
// halala its division of the whole stay comes to besides, and the discount's share), as the rental dues
// put the bill's remainder there. A bill's rows so add up to the fee it stores, whichever of them a
// period lists.
constexpr const char* kRowFee = "ROUND(COALESCE(@.Freq, 0) * COALESCE(@.Tax_Balady_amount, 0), 2)";
std::string rowFee(std::string_view row) {
    return ReplaceText(kRowFee, "@", std::string(row));
}
const std::string kTaxBaladySql =
    kStayColumns + ", " + kNetTotal + ", " + rowFee("B") +
    " + CASE WHEN A.Bill_id IS NOT NULL AND B.Row_id = (SELECT MIN(f.Row_id) FROM Bills_b f WHERE f.Hotel_id = "
    "B.Hotel_id AND f.Bill_id = B.Bill_id) THEN COALESCE(A.Tax_Balady_amount, 0) - (SELECT SUM(" +
    rowFee("f") +
    ") FROM Bills_b f WHERE f.Hotel_id = B.Hotel_id AND f.Bill_id = B.Bill_id) ELSE 0 END AS Tax_Balady_amount, "
    "B.Tax_Balady_Perc" +
    kStayFrom;
const std::string kTourismSql = kStayColumns + ", " + kNetTotal +
                                ", A.Added_Tax_amount2 AS Added_Tax_amount, A.Added_Tax_Perc2 AS Added_Tax_Perc, "
                                "A.Total_Cost AS GrossTotal" +
                                kStayFrom;

const std::string kDailyRoomSql =
    "SELECT Bills_b.User_id, " + WriterName("secUsers", BillWriterHotel("Bills_b"), "Bills_b.Hotel_id") +
    " AS User_name, RateTypes.Name_a AS RateNameA, RateTypes.Name_e AS RateNameE, "
    "Customers.Cust_id, Customers.Cust_name, Bills_b.Unit_id, Bills_b.Bill_id, " +
    stayTexts("Bills_b") +
    ", Bills_b.Rate, Bills_b.Freq, Bills_b.Cost, Bills_a.Total_Cost, Bills_a.Credits, "
    "Bills_a.Total_Cost - Bills_a.Credits AS Remaining FROM (((Bills_b" +
    " LEFT JOIN secUsers ON " + BillWriterOn("Bills_b", "secUsers") +
    ") LEFT JOIN RateTypes ON RateTypes.Rate_type = Bills_b.Rate_type)" +
    sameHotelJoin("INNER", "Customers", "Customers", "Bills_b", "Customers.Cust_id = Bills_b.Cust_id") + ")" +
    sameHotelJoin("INNER", "Bills_a", "Bills_a", "Bills_b",
                  "Bills_a.Bill_id = Bills_b.Bill_id AND Bills_a.Cust_id = Bills_b.Cust_id");

// The sum of a voucher column of one type over the vouchers that belong to the stay row b1.
std::string rowVoucherSum(std::string_view column, int type, std::string_view as) {
    return "(SELECT COALESCE(SUM(v." + std::string(column) +
           "), 0) FROM Vouchers v WHERE v.Hotel_id = b1.Hotel_id AND v.Bill_id = b1.Bill_id AND v.Voucher_type = " +
           std::to_string(type) +
           " AND COALESCE(v.Deleted, 0) = 0 AND b1.Row_id = " + stayRowOf("v", "v.Voucher_date", "v.Voucher_time") +
           ") AS " + std::string(as);
}

// The rental dues: per stay row its cost with the taxes of its days, its services and the vouchers
// of its stay: collections (Kabd), outlays (Sarf) and adjustments both ways. What is left (Safy) is
// what the bill's total asks of the row: its services with their value-added taxes, and, on the
// bill's first row, less the bill's discount with the taxes it no longer bears. Each of those figures
// is a column of its own, rounded as printed, and Safy is their sum, so that every printed row adds
// up to its Due. A bill's rows add up to the total the bill holds: what that total holds beyond the
// rows' own rounded figures (the halala its taxes, rounded on the whole bill, come to besides) is rent
// of its first row, where its discount is. MyTable is the name the dialog's conditions use.
const std::string kRentalRowsSql =
    "SELECT b1.Hotel_id, b1.Bill_id, b1.Row_id, "
    "b1.Unit_id, b1.Cust_id, b1.Date_in, b1.Date_inH, b1.Time_in, b1.Date_out, b1.Freq, b1.Rate, b1.Rate_type, "
    "ROUND(COALESCE(b1.Cost, 0) + COALESCE(b1.Freq, 0) * (COALESCE(b1.Tax_Balady_amount, 0) + "
    "COALESCE(b1.Added_Tax_amount, 0) + COALESCE(b1.Added_Tax_amount2, 0)), 2) AS RowCost, "
    "COALESCE(b1.Added_Tax_Perc, 0) + COALESCE(b1.Added_Tax_Perc2, 0) AS VatPerc, COALESCE(b1.Tax_Balady_Perc, 0) "
    "AS BaladyPerc, CASE WHEN b1.Row_id = (SELECT MIN(f.Row_id) FROM Bills_b f WHERE f.Hotel_id = b1.Hotel_id AND "
    "f.Bill_id = b1.Bill_id) THEN 1 ELSE 0 END AS FirstRow, d.Total_Cost AS BillTotal, "
    "COALESCE(d.Special_disc, 0) AS BillDisc, " +
    rowVoucherSum("Credits", 0, "SumOfKabd") + ", " + rowVoucherSum("Debits", 1, "SumOfSarf") + ", " +
    rowVoucherSum("Credits", 2, "SumOfTasweya_Plus") + ", " + rowVoucherSum("Debits", 2, "SumOfTaswya_Neg") +
    ", (SELECT COALESCE(SUM(s.Qty * s.Cost), 0) FROM Bills_c s WHERE s.Hotel_id = b1.Hotel_id AND s.Bill_id = "
    "b1.Bill_id AND b1.Row_id = " +
    stayRowOf("s", "s.Service_date", "s.Service_time") +
    ") AS sumofSercost FROM Bills_b b1 LEFT JOIN Bills_a d ON d.Hotel_id = b1.Hotel_id AND d.Bill_id = b1.Bill_id";
const std::string kRentalFiguresSql =
    "SELECT R.*, CASE WHEN R.FirstRow = 1 THEN R.BillDisc ELSE 0 END AS Disc, "
    "ROUND(R.sumofSercost * (100.0 + R.VatPerc) / 100.0, 2) AS ServicesWithTax, CASE WHEN R.FirstRow = 1 THEN "
    "ROUND(R.BillDisc * (100.0 + R.VatPerc + R.BaladyPerc) / 100.0, 2) ELSE 0 END AS DiscountWithTax FROM (" +
    kRentalRowsSql + ") R";
const std::string kRentalSql =
    "SELECT MyTable.*, Customers.Cust_name, RateTypes.Name_a AS RateNameA, RateTypes.Name_e AS RateNameE, " +
    dateText("MyTable.Date_in", "DateIn") + ", " + dateText("MyTable.Date_inH", "DateInH") + ", " +
    dateText("MyTable.Date_out", "DateOut") + ", " + timeText("MyTable.Time_in", "TimeIn") +
    ", ROUND((MyTable.Cost + MyTable.ServicesWithTax - MyTable.DiscountWithTax + MyTable.SumOfSarf + "
    "MyTable.SumOfTaswya_Neg) - (MyTable.SumOfKabd + MyTable.SumOfTasweya_Plus), 2) AS Safy "
    "FROM ((SELECT F.*, ROUND(F.RowCost + CASE WHEN F.FirstRow = 1 AND F.BillTotal IS NOT NULL THEN F.BillTotal - "
    "SUM(F.RowCost + F.ServicesWithTax - F.DiscountWithTax) OVER (PARTITION BY F.Hotel_id, F.Bill_id) ELSE 0 END, "
    "2) AS Cost FROM (" +
    kRentalFiguresSql + ") F) MyTable" +
    sameHotelJoin("LEFT", "Customers", "Customers", "MyTable", "Customers.Cust_id = MyTable.Cust_id") +
    ") LEFT JOIN RateTypes ON RateTypes.Rate_type = MyTable.Rate_type";

const std::string kUnitsDebitsSql =
    "SELECT Bills_b.Bill_id, Bills_b.Unit_id, Customers.Cust_id, Customers.Cust_name, " + stayTexts("Bills_b") +
    ", Bills_a.Total_Cost, Bills_a.Credits, Bills_a.Total_Cost - Bills_a.Credits AS Debits, Bills_a.Checked_out "
    "FROM (Bills_b" +
    sameHotelJoin("INNER", "Customers", "Customers", "Bills_b", "Customers.Cust_id = Bills_b.Cust_id") + ")" +
    sameHotelJoin("INNER", "Bills_a", "Bills_a", "Bills_b",
                  "Bills_a.Bill_id = Bills_b.Bill_id AND Bills_a.Cust_id = Bills_b.Cust_id");

const std::string kDailyIncomeSql =
    "SELECT B.Bill_id, B.Unit_id, B.Rate, B.Freq, B.Cost, " + stayTexts("B") +
    ", UT.Name_a AS UTNameA, UT.Name_e AS UTNameE, B.Rate_type, RT.Name_a AS RTNameA, RT.Name_e AS RTNameE "
    "FROM ((Bills_b B" +
    sameHotelJoin("LEFT", "Units", "U", "B", "U.Unit_id = B.Unit_id") + ")" +
    sameHotelJoin("LEFT", "UnitTypes", "UT", "B", "UT.Unit_type = U.Unit_type") +
    ") LEFT JOIN RateTypes RT ON RT.Rate_type = B.Rate_type";

const std::string kAccountAnalysisSql =
    "SELECT B.Bill_id, B.Unit_id, " + stayTexts("B") +
    ", A.Total_Cost, A.Credits, A.Total_Cost - A.Credits AS Remaining, B.Cust_id, C.Cust_name, "
    "RT.Name_a AS RateNameA, RT.Name_e AS RateNameE, B.User_id, " +
    WriterName("SU", BillWriterHotel("B"), "B.Hotel_id") + " AS User_name FROM ((((Bills_b B" +
    sameHotelJoin("LEFT", "Bills_a", "A", "B", "A.Bill_id = B.Bill_id") + ")" +
    sameHotelJoin("LEFT", "Customers", "C", "B", "C.Cust_id = B.Cust_id") +
    ") LEFT JOIN RateTypes RT ON RT.Rate_type = B.Rate_type)" + " LEFT JOIN secUsers SU ON " + BillWriterOn("B", "SU") +
    ")";

const std::string kTransferSql =
    "SELECT CashTransfer.Transfer_id, " + dateText("CashTransfer.Transfer_date", "TransferDate") + ", " +
    dateText("CashTransfer.Transfer_dateH", "TransferDateH") + ", " +
    timeText("CashTransfer.Transfer_time", "TransferTime") +
    ", CashTransfer.User_id, CashTransfer.User_ID_From, CashTransfer.User_ID_To, CashTransfer.Amount, "
    "CashTransfer.Voucher_ID_From, CashTransfer.Voucher_ID_To, CashTransfer.Remarks, CashTransfer.Deleted, "
    "A.User_name AS User_NameFrom, B.User_name AS User_NameTo FROM (CashTransfer" +
    sameHotelJoin("LEFT", "secUsers", "A", "CashTransfer", "A.User_id = CashTransfer.User_ID_From") + ")" +
    sameHotelJoin("LEFT", "secUsers", "B", "CashTransfer", "B.User_id = CashTransfer.User_ID_To");

// A reservation's vouchers carry minus its number as their bill.
const std::string kMoneySql =
    "SELECT v.Voucher_id, v.Voucher_type, " + dateText("v.Voucher_date", "Voucher_date") + ", " +
    dateText("v.Voucher_dateH", "Voucher_dateH") + ", " + timeText("v.Voucher_time", "VoucherTime") +
    ", v.ExpenseType, VoucherTypes.Name_a AS VoucherTypeNameA, VoucherTypes.Name_e AS VoucherTypeNameE, v.Remarks, "
    "v.Debits, v.Credits, PayMethods.Name_a AS PayMethod_a, PayMethods.Name_e AS PayMethod_e, b.Unit_id AS UnitID, "
    "v.Cust_id, v.User_id, " +
    WriterName("secUsers", VoucherWriterHotel("v"), "v.Hotel_id") +
    " AS User_name, v.Bill_id, C.Cust_name AS Cust_Name, R.Unit_id AS RUnitID "
    "FROM (((((Vouchers v" +
    sameHotelJoin("LEFT", "Bills_b", "b", "v",
                  "b.Bill_id = v.Bill_id AND b.Row_id = " + stayRowOf("v", "v.Voucher_date", "v.Voucher_time")) +
    ") LEFT JOIN (SELECT Hotel_id, Trans_id, Cust_id, MIN(Unit_id) AS Unit_id FROM Reservations GROUP BY Hotel_id, "
    "Trans_id, Cust_id) R ON R.Hotel_id = v.Hotel_id AND R.Trans_id = -v.Bill_id AND R.Cust_id = v.Cust_id) "
    "LEFT JOIN VoucherTypes ON VoucherTypes.Voucher_type = v.Voucher_type) "
    "LEFT JOIN PayMethods ON PayMethods.Pay_method = v.Pay_method)" +
    " LEFT JOIN secUsers ON " + VoucherWriterOn("v", "secUsers") + ")" +
    sameHotelJoin("LEFT", "Customers", "C", "v", "C.Cust_id = v.Cust_id");

std::optional<TReportData> securityReport(const TCatalogueCriteria& c, int hotel) {
    if (c.PanelFrom <= 0 || c.PanelTo <= 0) {
        ShowMsg(PickLangText("Incorrect date range.", "مجال التاريخ غير صحيح."));
        return std::nullopt;
    }
    // Stays that began in the range, or that ended in it and are checked out: the whole alternative
    // is one condition, so the hotel term holds for both of its sides.
    db::Statement own = andAlso(HotelTerms({"B"}, hotel),
                                "(B.Date_in >= ? AND B.Date_in <= ?) OR (B.Date_out >= ? AND B.Date_out <= ? AND "
                                "COALESCE(B.Checked_out, 0) <> 0)",
                                {c.PanelFrom, c.PanelTo, c.PanelFrom, c.PanelTo});
    return dataOf(
        OpenReportQuery(kSecuritySql, false, own, c.Where, trimmedOrderBy(c, "B.Date_in, B.Time_in, B.Unit_id")),
        {{"DateStart", c.PanelFromText}, {"DateEnd", c.PanelToText}});
}

}  // namespace

std::optional<TReportData> BuildMoneyReport(const TCatalogueCriteria& c, const std::string& upperKey, bool& known) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    known = true;
    auto run = [&](const std::string& sql, const db::Statement& own, const db::Statement& dialog,
                   std::string_view fallbackOrder) {
        return dataOf(OpenReportQuery(sql, false, own, dialog, trimmedOrderBy(c, fallbackOrder)), periodOf(c));
    };
    const db::Statement none;

    if (upperKey == "RESERVATIONS_LIST")
        return run(kReservationsSql,
                   andAlso(HotelTerms({"Reservations"}, hotel), "COALESCE(Reservations.Deleted, 0) = 0"), c.Where,
                   "Reservations.Date_in, Reservations.Trans_id");
    if (upperKey == "UNITS_TRANSFER_LIST")
        return run(kUnitsTransferSql, andAlso(HotelTerms({"B"}, hotel), "B.Row_id > 1"), c.Where,
                   "B.Date_in, B.Time_in, B.Bill_id");
    if (upperKey == "PHONE_CALLS") {
        if (!m.SetupData.LinkToTelvarin) return std::nullopt;  // no call accounting: no calls to list
        return run(kPhoneCallsSql, HotelTerms({"bills_c"}, hotel), c.Where,
                   "bills_c.Service_date DESC, bills_c.Service_time DESC");
    }
    if (upperKey == "SERVICES_REPORT")
        return run(kServicesSql, HotelTerms({"c"}, hotel), c.Where, "c.Service_id, c.Service_date, c.Service_time");
    if (upperKey == "INSURANCE_COST")
        return run(kInsuranceSql, HotelTerms({"d"}, hotel), c.Where, "d.Damage_date, d.Damage_time, d.Bill_id");
    if (upperKey == "SECURITY_REPORT") return securityReport(c, hotel);
    if (upperKey == "DAILY_RENT_TRANSACTIONS")
        return run(kDailyRentSql, andAlso(HotelTerms({"B"}, hotel), "COALESCE(B.Remark_id, 0) <> 3"), c.Where,
                   "B.Date_in, B.Time_in, B.Bill_id");
    if (upperKey == "DAILY_ROOM_REPORT")
        return run(kDailyRoomSql, andAlso(HotelTerms({"Bills_b"}, hotel), "COALESCE(Bills_b.Checked_out, 0) = 0"),
                   c.Where, "Bills_b.User_id, Bills_b.Unit_id");
    if (upperKey == "DAILY_RENTAL")
        return run(kRentalSql, HotelTerms({"MyTable"}, hotel), conditionsOnly(c.Where),
                   "MyTable.Date_in, MyTable.Time_in");
    if (upperKey == "UNITS_DEBITS")
        return run(kUnitsDebitsSql, andAlso(HotelTerms({"Bills_b"}, hotel), lastRowOf("Bills_b")), c.Where,
                   "Bills_b.Unit_id, Bills_b.Bill_id");
    if (upperKey == "DAILY_INCOME" || upperKey == "ACCOUNT_ANALYSIS") {
        // A snapshot of today: whatever dates another report was given before do not apply.
        const int today = TodayDateInt();
        const TReportVarList vars{{"DateStart", DateIntToDashText(UniMainModule(), today)}, {"DateEnd", ""}};
        if (upperKey == "DAILY_INCOME")
            return dataOf(
                OpenReportQuery(kDailyIncomeSql, false, andAlso(HotelTerms({"B"}, hotel), "B.Date_in = ?", {today}),
                                none, trimmedOrderBy(c, "B.Rate_type, B.Time_in, B.Unit_id")),
                vars);
        return dataOf(OpenReportQuery(kAccountAnalysisSql, false, andAlso(HotelTerms({"B"}, hotel), lastRowOf("B")),
                                      c.Where, trimmedOrderBy(c, "SU.User_name, B.Date_in, B.Bill_id")),
                      vars);
    }
    if (upperKey == "TRANSFER_VOUCHERS")
        return run(kTransferSql, andAlso(HotelTerms({"CashTransfer"}, hotel), "COALESCE(CashTransfer.Deleted, 0) = 0"),
                   c.Where, "CashTransfer.Transfer_date, CashTransfer.Transfer_time, CashTransfer.Transfer_id");
    if (upperKey == "MONEY_TRANSACTIONS")
        return run(kMoneySql, andAlso(HotelTerms({"v"}, hotel), "COALESCE(v.Deleted, 0) = 0"), c.Where,
                   "secUsers.User_name, VoucherTypes.Name_e, v.Voucher_id");
    // The tax reports read a bill's taxes once: on the row the stay checked out from. The occupancy
    // tax is a tax of each room's rent, so it keeps one line per stay row.
    if (upperKey == "TAX_TRANSACTIONS")
        return run(kTaxSql, andAlso(HotelTerms({"B"}, hotel), lastRowOf("B")), c.Where, "B.Date_out, B.Bill_id");
    if (upperKey == "TAXBLAD_TRANSACTIONS" || upperKey == "TAXBLAD_TRANSACTIONSCSV")
        return run(kTaxBaladySql, HotelTerms({"B"}, hotel), c.Where, "B.Date_out, B.Bill_id, B.Row_id");
    if (upperKey == "TAX_TOURISM_TRANSACTIONS")
        return run(kTourismSql, andAlso(HotelTerms({"B"}, hotel), lastRowOf("B")), c.Where, "B.Date_out, B.Bill_id");
    known = false;
    return std::nullopt;
}
