#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue_fixture.h"

namespace {

// Hotel 1 on 10 March 2024: units 101 and 202 rented, 102 free, 201 being prepared. Ahmed (unit 101)
// owes on his open bill; Khalid (unit 202, in since today, blocked, no nationality) has paid more
// than he owes; Sara left balanced; Omar moved from 102 to 201 and left owing; a deleted bill of Sara's
// still stands open on 102. Hotel 2 holds the same keys (customer 1, unit 101, bill 10, list items)
// with other names, so a join or a filter that forgets the hotel shows up as a foreign row.
class CatalogueListsTest : public reportstest::CatalogueSessionTest {
protected:
    CatalogueListsTest() : CatalogueSessionTest(sessiontest::moment(2024, 3, 10, 10, 0)) {
        for (int h : {1, 2}) {
            const bool one = h == 1;
            exec(
                "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (?, 7, 1, ?, ?), "
                "(?, 3, 966, ?, ?), (?, 4, 1, 'هوية وطنية', 'National ID')",
                {h, one ? "محاسب" : "وظيفة أخرى", one ? "Accountant" : "Other job", h, one ? "سعودي" : "أجنبي",
                 one ? "Saudi" : "Foreign", h});
            exec(
                "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (?, 1, 'غرفة مفردة', ?), "
                "(?, 2, 'جناح', 'Suite')",
                {h, one ? "Single" : "Other single", h});
        }
        exec(
            "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 7, 2, 'مهندس', 'Engineer'), "
            "(1, 3, 20, 'مصري', 'Egyptian')");
        unit(1, "101", 1, 1, "2101");
        unit(1, "102", 1, 0, "2102");
        unit(1, "201", 2, 3, "2201");
        unit(1, "202", 2, 1, "2202");
        unit(2, "101", 1, 1, "9101");
        unit(2, "105", 1, 0, "9105");
        customer(1, 1, "Ahmed Saleh", 966, 1, false, "1000", "400");
        customer(1, 2, "Sara Ali", 20, 2, false, "500", "500");
        customer(1, 3, "Omar Nour", 20, 1, false, "800", "300");
        customer(1, 4, "Khalid Fahd", 0, 2, true, "200", "700");
        customer(2, 1, "Other Hotel Guest", 966, 1, true, "900", "0");
        customer(2, 2, "Other Hotel Creditor", 966, 1, false, "0", "50");
        // hotel, bill, row, customer, unit, in, out, time out, checked out, remark, total, credits, deleted
        stay(1, 10, 1, 1, "101", 20240308, 20240312, 1200, 0, 0, "600", "200");
        stay(1, 11, 1, 2, "102", 20240305, 20240309, 1130, 1, 0, "500", "500");
        stay(1, 12, 1, 3, "102", 20240306, 20240307, 1000, 1, 3, "800", "300");
        stay(1, 12, 2, 3, "201", 20240307, 20240310, 945, 1, 0, "", "");
        stay(1, 13, 1, 4, "202", 20240310, 20240311, 1200, 0, 0, "200", "700");
        stay(1, 14, 1, 2, "102", 20240310, 20240311, 1200, 0, 0, "100", "0", true);
        stay(2, 10, 1, 1, "101", 20240310, 20240315, 1200, 0, 0, "900", "0");
        stay(2, 11, 1, 1, "105", 20240301, 20240310, 900, 1, 0, "300", "0");
        exec(
            "INSERT INTO CurrentUnitsInfo (Hotel_id, Unit_id, StatusID, StatusNamea, StatusNamee, mstrRentCusta, "
            "mstrRentCuste, miRentDateIn, miRentDateOut, miTotalDues) VALUES "
            "(1, '101', 5, 'مغادرة بداية اليوم', 'Due out at day start', 'أحمد صالح', 'Ahmed Saleh', 20240308, "
            "20240310, 400), (1, '202', 1, 'مؤجر', 'Rented', '', 'Khalid Fahd', 20240310, 20240311, 0), "
            "(2, '101', 6, 'مغادرة', 'Due out', '', 'Other Hotel Guest', 20240310, 20240310, 900)");
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    void unit(int hotel, const char* id, int type, int status, const char* ext) {
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, Phone_ext, Rate_day) VALUES (?, ?, ?, ?, ?, "
            "150)",
            {hotel, id, type, status, ext});
    }
    void customer(int hotel, int id, const char* name, int nation, int job, bool blocked, const char* debits,
                  const char* credits) {
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, National_id, Job_id, ID_type, Is_blocked, Phone_1, "
            "Debits, Credits) VALUES (?, ?, ?, ?, ?, 1, ?, '0500000000', ?, ?)",
            {hotel, id, name, nation, job, blocked ? 1 : 0, sessiontest::money(debits), sessiontest::money(credits)});
    }
    // A stay row; a total given also writes the bill's header.
    void stay(int hotel, int bill, int row, int cust, const char* unitId, int in, int out, int timeOut, int closed,
              int remark, const char* total, const char* credits, bool deleted = false) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Freq, Checked_out, Remark_id) VALUES (?, ?, ?, ?, ?, ?, 1400, ?, ?, 1, ?, ?)",
            {hotel, bill, row, cust, unitId, in, out, timeOut, closed, remark});
        if (*total)
            exec(
                "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost, "
                "Credits, Deleted) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?)",
                {hotel, bill, in, cust, closed, sessiontest::money(total), sessiontest::money(credits),
                 deleted ? 1 : 0});
    }
};

TCatalogueCriteria key(const char* k, db::Statement where = {}, std::string order = {}) {
    TCatalogueCriteria c;
    c.ReportKey = k;
    c.Where = std::move(where);
    c.OrderText = std::move(order);
    return c;
}

}  // namespace

// Every list of the three groups: only hotel 1's rows, in the order a reader looks for them, and the
// figures the layouts total.
TEST_P(CatalogueListsTest, ListsHoldTheHotelsRows) {
    struct Case {
        TCatalogueCriteria c;
        std::vector<std::string> columns;
        const char* want;
    } cases[] = {
        {key("Jobs"), {"Item_Id", "Name_e"}, "1 Accountant; 2 Engineer"},
        {key("nationalities"), {"Name_e"}, "Egyptian; Saudi"},
        {key("Id_types"), {"Name_a"}, "هوية وطنية"},
        {key("Services"), {"Name_e"}, ""},
        {key("Vouchers_type"), {"Voucher_type"}, "0; 1; 2; 3; 4; 5; 6; 7; 8; 9; 10"},
        // Every unit, also one never rented, with the guests its stays have had.
        {key("Units_list"),
         {"Unit_id", "Name_e", "Phone_ext", "CountPersons"},
         "101 Single 2101 1; 102 Single 2102 3; 201 Suite 2201 1; 202 Suite 2202 1"},
        {key("Rented_units"),
         {"AUnitID", "BNameE", "CNameE", "eCustName", "DDateIn", "EBalance"},
         "101 Single Rented Ahmed Saleh 2024-03-08 600; 202 Suite Rented Khalid Fahd 2024-03-10 -500"},
        {key("Unrented_units"), {"AUnitID", "CNameE"}, "102 Free; 201 Preparing"},
        {key("Free_units"), {"Unit_id", "Name_e", "Rate_day"}, "102 Single 150"},
        {key("Extended_units_today"), {"Unit_id", "StatusNamee", "RentDateOut"}, "101 Due out at day start 2024-03-10"},
        {key("Customers_list"),
         {"Cust_id", "Cust_name", "Nationality_Name_e", "Job_Name_e", "ID_type_Name_e"},
         "1 Ahmed Saleh Saudi Accountant National ID; 4 Khalid Fahd  Engineer National ID; "
         "3 Omar Nour Egyptian Accountant National ID; 2 Sara Ali Egyptian Engineer National ID"},
        // The dialog's conditions arrive bound: a quote typed into a name is part of the name.
        {key("Customers_list", {"(C.Cust_name LIKE ?) And (C.Is_blocked = 0)", {"%a%"}}, "C.Cust_id"),
         {"Cust_id"},
         "1; 2; 3"},
        {key("Customers_list", {"C.Cust_name LIKE ?", {"x' OR '1'='1"}}), {"Cust_id"}, ""},
        // Today's arrivals; the deleted bill of unit 102 is no stay.
        {key("Recent_customers", {"B.Date_in = ?", {20240310}}),
         {"Cust_name", "Unit_id", "Remaining"},
         "Khalid Fahd 202 -500"},
        {key("Current_customers"),
         {"Unit_id", "Cust_name", "Name_e", "Total_Cost", "Credits", "Remaining"},
         "101 Ahmed Saleh Single 600 200 400; 202 Khalid Fahd Suite 200 700 -500"},
        {key("Debitors_CheckedOut_list"),
         {"Cust_name", "NationalityNameE", "Total", "Balance"},
         "Omar Nour Egyptian 500 500"},
        // Debtors only: Khalid is in the house but owes nothing.
        {key("Debitors_NotCheckedOut_list"),
         {"Cust_name", "Checked_out", "Total", "Debits", "Credits"},
         "Ahmed Saleh 0 400 1000 400"},
        {key("Creditors_list"), {"Cust_name", "NationalityNameE", "Balance"}, "Khalid Fahd  500"},
        // One row per departure: Omar's move from 102 is not a second one.
        {key("Leaving_customers"),
         {"Bill_id", "Unit_id", "Date_Out", "TimeOut", "Days_Count", "Remaining"},
         "11 102 2024-03-09 11:30 4 0; 12 201 2024-03-10 09:45 3 500"},
        {key("Leaving_customers", {"Bills_b.Date_out BETWEEN ? AND ?", {20240310, 20240310}}),
         {"Cust_name"},
         "Omar Nour"},
        {key("Blocked_customers"), {"Cust_name", "JobsE"}, "Khalid Fahd Engineer"},
    };
    m().IsRTL = true;
    for (const Case& c : cases) EXPECT_EQ(reportRows(c.c, c.columns), c.want) << c.c.ReportKey;
    // The other hotel's figures, as a check that the fixture would have shown them.
    m().CurrentHotelID = 2;
    EXPECT_EQ(reportRows(key("Debitors_NotCheckedOut_list"), {"Cust_name", "Total"}), "Other Hotel Guest 900");
    EXPECT_EQ(reportRows(key("Jobs"), {"Name_e"}), "Other job");
    EXPECT_EQ(reportRows(key("No_such_report"), {}), "(none)");
}

// The printed lists carry their rows, groups and totals in both languages.
TEST_P(CatalogueListsTest, PrintedListsShowRowsAndTotals) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    struct Case {
        const char* key;
        std::vector<const char*> english, arabic;
    } cases[] = {
        {"Units_list", {"Units list", "Single", "Suite", "2102", "Page 1 of 1"}, {"قائمة الوحدات", "جناح", "2102"}},
        {"Current_customers", {"Ahmed Saleh", "Khalid Fahd", "600.00", "-500.00", "800.00"}, {"Ahmed Saleh", "500.00"}},
        {"Debitors_NotCheckedOut_list", {"Ahmed Saleh", "400.00", "1,000.00"}, {"Ahmed Saleh", "400.00"}},
        {"Leaving_customers", {"Sara Ali", "Omar Nour", "09:45", "500.00"}, {"Omar Nour", "500.00"}},
    };
    for (const Case& c : cases)
        for (bool arabic : {false, true}) {
            const std::string text = printedReport(c.key, arabic);
            for (const char* w : arabic ? c.arabic : c.english)
                EXPECT_NE(text.find(w), std::string::npos) << c.key << ": " << w << "\n" << text;
            EXPECT_EQ(text.find("Other Hotel"), std::string::npos) << c.key;
        }
}

VW_INSTANTIATE_ENGINES(CatalogueListsTest);
