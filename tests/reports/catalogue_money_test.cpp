#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "foundation/text_utils.h"
#include "reports/criteria_forms.h"
#include "reports/report_catalogue.h"
#include "session/bill_figures.h"
#include "session/tax_split.h"

namespace fs = std::filesystem;

namespace {

using sessiontest::money;

// Hotel 1 on 10 July 2024, 10:00. Ahmed (bill 10) stayed in 101 from 5 July 14:00, moved to 102 on
// 7 July 12:00 and checked out on 9 July 12:00; he paid before, during and after his stay, paid once
// at the very moment of the move, had an outlay, adjustments both ways, a deleted receipt, laundry,
// two phone charges (one booked at the move, one at the check-out) and a broken glass. Sara (bill 11)
// arrived today in 103. Omar holds reservation 5 with a deposit; Sara's reservation 6 was deleted.
// Ali handed 250 to Mona; a deleted transfer of 999 follows. Hotel 2 holds the same keys with
// "Other" in every name, so a join or a filter that forgets the hotel shows up as a foreign row.
class CatalogueMoneyTest : public reportstest::CatalogueSessionTest {
protected:
    CatalogueMoneyTest() : CatalogueSessionTest(sessiontest::moment(2024, 7, 10, 10, 0)) {
        for (int h : {1, 2}) {
            const std::string other = h == 1 ? "" : "Other ";
            exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (?, 1, ?), (?, 2, ?)",
                 {h, other + "Ali", h, other + "Mona"});
            exec(
                "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (?, 5, 1, 'هاتف', ?), "
                "(?, 5, 2, 'غسيل', ?), (?, 10, 1, 'كسر زجاج', ?), (?, 3, 966, 'سعودي', ?), (?, 7, 1, 'محاسب', ?), "
                "(?, 4, 1, 'هوية وطنية', ?)",
                {h, other + "Phone", h, other + "Laundry", h, other + "Broken glass", h, other + "Saudi", h,
                 other + "Accountant", h, other + "National ID"});
            exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (?, 1, 'غرفة مفردة', ?)",
                 {h, other + "Single"});
            for (const char* u : {"101", "102", "103"})
                exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Phone_ext) VALUES (?, ?, 1, ?)",
                     {h, u, (h == 1 ? "2" : "9") + std::string(u)});
            exec(
                "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, National_id, Job_id, ID_type, ID_number) "
                "VALUES (?, 1, ?, 966, 1, 1, 1012345678), (?, 2, ?, 966, 1, 1, 0), (?, 3, ?, 966, 1, 1, 0)",
                {h, other + "Ahmed", h, other + "Sara", h, other + "Omar"});
        }
        // bill, row, customer, unit, in, time in, out, time out, checked out, remark, cost, freq, user,
        // daily taxes, occupancy %
        stay(1, 10, 1, 1, "101", 20240705, 1400, 20240707, 1200, 1, 3, "200", 2, 1, "10", "2");
        stay(1, 10, 2, 1, "102", 20240707, 1200, 20240709, 1200, 1, 0, "300", 2, 1, "0", "2");
        stay(1, 11, 1, 2, "103", 20240710, 900, 20240712, 1200, 0, 0, "300", 2, 2, "0", "0");
        stay(2, 10, 1, 1, "101", 20240709, 1400, 20240710, 1200, 1, 0, "900", 1, 1, "0", "5");
        // hotel, bill, customer, checked out, total, credits, VAT, occupancy, tourism
        bill(1, 10, 1, 1, "560", "400", "50", "10", "5");
        bill(1, 11, 2, 0, "300", "0", "0", "0", "0");
        bill(2, 10, 1, 1, "900", "900", "90", "0", "0");
        // hotel, id, type, bill, customer, date, time, debits, credits, pay method, user, deleted
        voucher(1, 1, 0, 10, 1, 20240704, 1000, "0", "100", 0, 1);
        voucher(1, 2, 0, 10, 1, 20240706, 900, "0", "150", 2, 2);
        voucher(1, 3, 1, 10, 1, 20240708, 1000, "30", "0", 0, 1);
        voucher(1, 4, 2, 10, 1, 20240708, 1100, "0", "20", 0, 1);
        voucher(1, 5, 2, 10, 1, 20240706, 1000, "5", "0", 0, 1);
        voucher(1, 6, 0, 10, 1, 20240706, 1100, "0", "999", 0, 1, true);
        voucher(1, 7, 0, 10, 1, 20240707, 1200, "0", "50", 0, 1);
        voucher(1, 8, 0, 10, 1, 20240710, 900, "0", "100", 0, 2);
        voucher(1, 9, 0, -5, 3, 20240709, 1300, "0", "80", 1, 1);
        voucher(2, 1, 0, 10, 1, 20240709, 1500, "0", "900", 0, 1);
        // hotel, bill, row, service, date, time, qty, cost
        service(1, 10, 1, 2, 20240706, 1300, "2", "10");
        service(1, 10, 2, 1, 20240707, 1200, "1", "7");
        service(1, 10, 3, 1, 20240709, 1200, "1", "3");
        service(2, 10, 1, 1, 20240709, 1600, "1", "70");
        for (int h : {1, 2}) {
            exec(
                "INSERT INTO Damages (Hotel_id, Bill_id, Damage_id, InsuranceCostID, Damage_date, Damage_time, Qty, "
                "Cost) VALUES (?, 10, 1, 1, 20240708, 1500, 1, ?)",
                {h, money(h == 1 ? "40" : "400")});
            exec(
                "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, "
                "Cust_id, Unit_id, Date_in, Date_out, "
                "Rate_type, Rate, Freq, Deleted) VALUES (?, 5, 20240709, 14460103, 900, 0, 3, '103', 20240715, "
                "20240717, 0, 150, 2, 0), "
                "(?, 6, 20240709, 14460103, 900, 0, 2, '101', 20240720, 20240721, 0, 150, 1, 1)",
                {h, h});
            exec(
                "INSERT INTO CashTransfer (Hotel_id, Transfer_id, Transfer_date, Transfer_time, User_id, User_ID_From, "
                "User_ID_To, Amount, Deleted, Voucher_ID_From, Voucher_ID_To) VALUES (?, 1, 20240709, 2200, 1, 1, 2, "
                "?, 0, 0, 0), "
                "(?, 2, 20240709, 2300, 1, 1, 2, 999, 1, 0, 0)",
                {h, money(h == 1 ? "250" : "2500"), h});
        }
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    void stay(int hotel, int bill, int row, int cust, const char* unit, int in, int timeIn, int out, int timeOut,
              int closed, int remark, const char* cost, int freq, int user, const char* dailyTax, const char* occPerc) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Time_in, Date_out, "
            "Time_out, Checked_out, Remark_id, Rate_type, Rate, Cost, Freq, User_id, Added_Tax_amount, "
            "Tax_Balady_amount, Tax_Balady_Perc) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 0, 150, ?, ?, ?, ?, 0, ?)",
            {hotel, bill, row, cust, unit, in, timeIn, out, timeOut, closed, remark, money(cost), freq, user,
             money(dailyTax), money(occPerc)});
    }
    void bill(int hotel, int bill, int cust, int closed, const char* total, const char* credits, const char* vat,
              const char* occupancy, const char* tourism) {
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost, Credits, "
            "Added_Tax_amount, Added_Tax_Perc, Tax_Balady_amount, Added_Tax_amount2, Added_Tax_Perc2, User_id) "
            "VALUES (?, ?, 20240705, 14460129, ?, ?, ?, ?, ?, 15, ?, ?, 1, 1)",
            {hotel, bill, cust, closed, money(total), money(credits), money(vat), money(occupancy), money(tourism)});
    }
    void voucher(int hotel, int id, int type, int bill, int cust, int date, int time, const char* debits,
                 const char* credits, int pay, int user, bool deleted = false) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_time, Cust_id, Bill_id, "
            "Debits, Credits, Pay_method, User_id, Deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {hotel, type, id, date, time, cust, bill, money(debits), money(credits), pay, user, deleted ? 1 : 0});
    }
    void service(int hotel, int bill, int row, int item, int date, int time, const char* qty, const char* cost) {
        exec(
            "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_time, Qty, Cost) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {hotel, bill, row, item, date, time, money(qty), money(cost)});
    }

    // The report printed as the catalogue prints it, in the language: the PDF's text, or the CSV file's
    // text when asked.
    std::string printed(TCatalogueCriteria c, bool arabic, bool csv = false) {
        m().IsRTL = arabic;
        c.Arabic = arabic;
        std::string csvText;
        const std::string pdfText = reportstest::printedPdfText(ts().session().folder(), [&] {
            run([&] {
                std::optional<TReportData> data = BuildReportSql(c);
                ASSERT_TRUE(data) << c.ReportKey;
                report::Report rep;
                rep.setDataSet("db", std::move(data->Rows));
                bool found = true;
                ASSERT_TRUE(
                    LoadReport(rep, UpperCaseAscii(c.ReportKey), data->Vars, found, arabic ? rlmArabic : rlmEnglish));
                ASSERT_TRUE(found) << c.ReportKey;
                if (arabic) MarkLayoutRightToLeft(rep);
                if (csv)
                    csvText = reportstest::readFile(DataFrTools().MyFrxShowcsv(rep.prepare()));
                else
                    DataFrTools().MyFrxShow(rep.prepare());
                if (const char* keep = std::getenv("VW_KEEP_REPORTS"))
                    for (auto& f : fs::directory_iterator(ts().session().folder()))
                        if (f.path().extension() == ".pdf")
                            fs::copy_file(f.path(), fs::path(keep) / (c.ReportKey + (arabic ? ".pdf" : "_e.pdf")),
                                          fs::copy_options::overwrite_existing);
            });
        });
        return csv ? csvText : pdfText;
    }
};

TCatalogueCriteria pick(const char* key, db::Statement where = {}) {
    TCatalogueCriteria c;
    c.ReportKey = key;
    c.Where = std::move(where);
    c.DateFromText = "2024-07-01";
    c.DateToText = "2024-07-10";
    return c;
}

TCatalogueCriteria panel(int from, int to) {
    TCatalogueCriteria c = pick("Security_report");
    c.PanelFrom = from;
    c.PanelTo = to;
    c.PanelFromText = "09-07-2024";
    c.PanelToText = "10-07-2024";
    return c;
}

}  // namespace

// Every report of the four groups: hotel 1's rows only, each item in one stay row, and the figures
// the layouts total.
TEST_P(CatalogueMoneyTest, ReportsHoldTheHotelsRowsAndFigures) {
    m().SetupData.LinkToTelvarin = true;
    const db::Statement checkedOut{"A.Checked_out = ?", {1}};
    struct Case {
        TCatalogueCriteria c;
        std::vector<std::string> columns;
        const char* want;
    } cases[] = {
        // The deleted reservation is no reservation.
        {pick("Reservations_list"),
         {"Trans_id", "Cust_name", "Unit_id", "RateNameE", "DateIn"},
         "5 Omar 103 Day 2024-07-15"},
        {pick("Units_transfer_list"),
         {"Bill_id", "FromUnitID", "Unit_id", "Cust_name", "User_name"},
         "10 101 102 Ahmed Ali"},
        // Calls only, each on the room it was made from: the call booked at the move stays with 101.
        {pick("Phone_calls"),
         {"Unit_id", "Phone_ext", "ServiceDate", "Amount"},
         "102 2102 2024-07-09 3; 101 2101 2024-07-07 7"},
        // The dialog asks for service 0; the calls the check-out booked as service 1 are calls all the same.
        {pick("Phone_calls", {"(bills_c.Service_id = 0) And (bills_b.Unit_id = ?)", {"101"}}),
         {"Unit_id", "Amount"},
         "101 7"},
        {pick("Phone_calls", {"customers.Cust_id = ?", {2}}), {"Unit_id"}, ""},
        {pick("Services_report"),
         {"Service_id", "ServiceNameE", "Unit_id", "Amount"},
         "1 Phone 101 7; 1 Phone 102 3; 2 Laundry 101 20"},
        {pick("Insurance_cost"),
         {"Bill_id", "Unit_id", "Cust_name", "InsuranceNameE", "Amount"},
         "10 102 Ahmed Broken glass 40"},
        {pick("Insurance_cost", {"I.InsuranceCost_id = ?", {2}}), {"Bill_id"}, ""},
        // Began in the range, or ended in it and checked out; hotel 2's stay began in the range too.
        {panel(20240709, 20240710),
         {"Unit_id", "Cust_name", "NationalityE", "TimeOut"},
         "102 Ahmed Saudi 12:00; 103 Sara Saudi 12:00"},
        {panel(20240711, 20240712), {"Unit_id"}, ""},
        // The row closed by the move is no rent transaction.
        {pick("Daily_rent_transactions"),
         {"Bill_id", "Unit_id", "Total_Cost", "Remaining"},
         "10 102 560 160; 11 103 300 300"},
        {pick("Daily_rent_transactions", {"B.Date_in >= ?", {20240710}}), {"Cust_name"}, "Sara"},
        {pick("Daily_room_report"),
         {"User_name", "Unit_id", "Cust_name", "RateNameE", "Remaining"},
         "Mona 103 Sara Day 300"},
        // Per stay row: cost with its days' taxes, collections, outlays, adjustments, services, and
        // what is left. The receipt at the moment of the move counts once, for 101. Bill 10 holds 560,
        // 10 more than its rows come to (220 + 27 + 300 + 3): its first row's rent carries them.
        {pick("Daily_rental"),
         {"Unit_id", "Cost", "SumOfKabd", "SumOfSarf", "SumOfTasweya_Plus", "SumOfTaswya_Neg", "sumofSercost", "Safy"},
         "101 230 300 0 0 5 27 -38; 102 300 100 30 20 0 3 213; 103 300 0 0 0 0 0 300"},
        // The dialog's grouping is the template's business.
        {pick("Daily_rental", {"(MyTable.Unit_ID = ?) GROUP BY MyTable.Rate_Type, MyTable.Unit_id", {"102"}}),
         {"Unit_id", "Cust_name", "Safy"},
         "102 Ahmed 213"},
        // A bill's debt once, on its last room.
        {pick("Units_debits"),
         {"Unit_id", "Cust_name", "Total_Cost", "Credits", "Debits"},
         "102 Ahmed 560 400 160; 103 Sara 300 0 300"},
        {pick("Daily_income"), {"Bill_id", "Unit_id", "UTNameE", "RTNameE", "Cost"}, "11 103 Single Day 300"},
        {pick("Account_Analysis"),
         {"User_name", "Unit_id", "Cust_name", "Remaining"},
         "Ali 102 Ahmed 160; Mona 103 Sara 300"},
        {pick("Transfer_vouchers"), {"Transfer_id", "User_NameFrom", "User_NameTo", "Amount"}, "1 Ali Mona 250"},
        // By cashier and type; the deleted receipt is left out; a stay's voucher names its room, a
        // reservation's deposit the reserved unit.
        {pick("Money_transactions"),
         {"User_name", "Voucher_id", "UnitID", "RUnitID", "PayMethod_e", "Debits", "Credits"},
         "Ali 4 102  Cash 0 20; Ali 5 101  Cash 5 0; Ali 1 101  Cash 0 100; Ali 7 101  Cash 0 50; Ali 9  103 Cheque 0 "
         "80; "
         "Ali 3 102  Cash 30 0; Mona 2 101  Credit card 0 150; Mona 8 102  Cash 0 100"},
        {pick("Money_transactions", {"V.Voucher_date >= ? AND V.User_id = ?", {20240709, 2}}), {"Voucher_id"}, "8"},
        // The taxes of a bill once; the occupancy tax per room's rent.
        {pick("Tax_transactions", checkedOut),
         {"Bill_id", "Unit_id", "Total_Cost", "Added_Tax_amount", "GrossTotal"},
         "10 102 495 50 560"},
        // The occupancy fee as the bill stores it: bill 10's rows hold none of their own, so its first row
        // carries the bill's 10.
        {pick("TaxBlad_transactions", checkedOut),
         {"Unit_id", "Cost", "Tax_Balady_Perc", "Tax_Balady_amount"},
         "101 200 2 10; 102 300 2 0"},
        {pick("taxblad_transactionscsv", checkedOut), {"Unit_id", "Tax_Balady_amount"}, "101 10; 102 0"},
        {pick("Tax_Tourism_transactions", checkedOut),
         {"Bill_id", "Total_Cost", "Added_Tax_amount", "Added_Tax_Perc"},
         "10 495 5 1"},
    };
    m().IsRTL = true;
    for (const Case& c : cases) EXPECT_EQ(reportRows(c.c, c.columns), c.want) << c.c.ReportKey << " " << c.c.Where.sql;

    // Bill 11's stay written here by Mona of hotel 2 (a chain's conversion): the stay reports name her
    // with her hotel.
    exec("UPDATE Bills_b SET User_Hotel_ID = 2 WHERE Hotel_id = 1 AND Bill_id = 11");
    EXPECT_EQ(reportRows(pick("Daily_room_report"), {"User_name"}), "Other Mona – hotel 2");
    EXPECT_EQ(reportRows(pick("Account_Analysis", {"B.Bill_id = ?", {11}}), {"User_name"}), "Other Mona – hotel 2");
}

// The rental dues of a stay paid in full are nothing: its services carry their value-added taxes and
// its bill's discount comes off with the taxes it no longer bears, as in the bill's total. Both are
// columns of the report, as printed, so the row adds up to its Due on paper too. A row whose taxes of
// its days were kept past the halala (25.4043 and 4.234 on a 199 room) comes to 228.64 by itself, a
// halala more than the bill's total of 228.63, rounded tax by tax: the report reads the bill's total.
TEST_P(CatalogueMoneyTest, TheRentalDuesOfAStayPaidInFullAreNothing) {
    // Omar in 103 since this morning: two days at 100 with 15 % and 5 % a day, 40 off the bill and 91.35
    // of laundry: 240 + 91.35 x 1.15 (105.05) - 40 x 1.20 (48) = 297.05, all paid.
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Time_in, Date_out, "
        "Time_out, Checked_out, Remark_id, Rate_type, Rate, Cost, Freq, User_id, Added_Tax_amount, Added_Tax_Perc, "
        "Added_Tax_amount2, Added_Tax_Perc2, Tax_Balady_amount, Tax_Balady_Perc) VALUES (1, 12, 1, 3, '103', "
        "20240710, 0, 800, 20240712, 1200, 0, 0, 0, 100, 200, 2, 1, 15, 15, 0, 0, 5, 5)");
    exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost, Credits, "
        "Special_disc, User_id) VALUES (1, 12, 20240710, 0, 3, 0, 297.05, 297.05, 40, 1)");
    service(1, 12, 1, 2, 20240710, 900, "1", "91.35");
    voucher(1, 20, 0, 12, 3, 20240710, 830, "0", "297.05", 0, 1);
    const TCatalogueCriteria bill12 = pick("Daily_rental", {"MyTable.Bill_id = ?", {12}});
    EXPECT_EQ(reportRows(bill12, {"Unit_id", "Cost", "ServicesWithTax", "DiscountWithTax", "SumOfKabd", "Safy"}),
              "103 240 105.05 48 297.05 0");
    // Sara in 101 since this morning for a night at 199.
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Time_in, Date_out, "
        "Time_out, Checked_out, Remark_id, Rate_type, Rate, Cost, Freq, User_id, Added_Tax_amount, Added_Tax_Perc, "
        "Tax_Balady_amount, Tax_Balady_Perc) VALUES (1, 13, 1, 2, '101', 20240710, 0, 800, 20240711, 1200, 0, 0, 0, "
        "199, 199, 1, 1, 25.4043, 15, 4.234, 2.5)");
    exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost, Credits, "
        "Added_Tax_amount, Tax_Balady_amount, User_id) VALUES (1, 13, 20240710, 0, 2, 0, 228.63, 228.63, 25.4, 4.23, "
        "1)");
    voucher(1, 21, 0, 13, 2, 20240710, 830, "0", "228.63", 0, 1);
    const TCatalogueCriteria bill13 = pick("Daily_rental", {"MyTable.Bill_id = ?", {13}});
    EXPECT_EQ(reportRows(bill13, {"Unit_id", "Cost", "SumOfKabd", "Safy"}), "101 228.63 228.63 0");

    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    for (bool arabic : {false, true}) {
        const std::string paid = printed(bill13, arabic);
        EXPECT_NE(paid.find("228.63"), std::string::npos) << paid;
        EXPECT_EQ(paid.find("0.01"), std::string::npos) << paid;
        const std::string text = printed(bill12, arabic);
        for (const char* w : {"240.00", "105.05", "48.00", "297.05"})
            EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
        // The formula under the title names the discount (pdftotext splits the Arabic words).
        if (!arabic) {
            EXPECT_NE(text.find("services - discount +"), std::string::npos) << text;
        }
        // The discount's column says that it carries the taxes, as the rent's does; its caption takes
        // two lines.
        const std::string drawn = reportstest::squeeze(reportstest::drawnPdfText(ts().session().folder()));
        EXPECT_NE(drawn.find(arabic ? "الخصممعالضرائب" : "Discountwithtaxes"), std::string::npos) << drawn;
    }
}

// The occupancy fee report lists the fees the bills store, each row its days' fee to the halala and the
// bill's first row what the bill's fee holds besides, so that its total is the sum of the bills' fees.
// Three stays of a night at 199 and one of two nights, in a hotel whose prices include 15 % and 2.5 %:
// each night's fee is 4.23 (199 x 2.5 / 117.5 = 4.234), the two nights' 8.47; 169.37 x 2.5 % would
// make 4.23425 a row and 21.17 in all.
TEST_P(CatalogueMoneyTest, TheOccupancyFeeReportReadsTheFeesTheBillsStore) {
    useDefaultBusinessDay();
    m().SetupData.RoomCost_include_taxs = true;
    m().SetupData.Taxpercentage = db::Currency::fromInt(15);
    m().SetupData.TaxbaladyPercent = money("2.5");
    const db::Currency rate =
        StayRate({{db::Currency::fromInt(15), {}, money("2.5")}, true}, db::Currency::fromInt(199));
    for (int bill : {20, 21, 22, 23}) {
        const int nights = bill == 23 ? 2 : 1;
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, User_id) VALUES "
            "(1, ?, 20240708, 0, 3, 0, 1)",
            {bill});
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Time_in, Date_out, "
            "Time_out, Checked_out, Remark_id, Rate_type, Rate, Rate_Extra_Day, Rate_Decreased_Day, Freq, User_id) "
            "VALUES (1, ?, 1, 3, '103', 20240708, 0, 1500, ?, 1200, 1, 0, 0, ?, ?, ?, ?, 1)",
            {bill, 20240708 + nights, rate, rate, rate, nights});
        run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, db::Currency::fromInt(bill))); });
    }
    ASSERT_EQ(conn().scalar("SELECT SUM(Tax_Balady_amount) FROM Bills_a WHERE Bill_id >= 20").toCurrency(),
              money("21.16"));
    const TCatalogueCriteria c = pick("TaxBlad_transactions", {"B.Bill_id >= ?", {20}});
    EXPECT_EQ(reportRows(c, {"Bill_id", "Tax_Balady_amount"}), "20 4.23; 21 4.23; 22 4.23; 23 8.47");

    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    const std::string text = printed(c, false);
    EXPECT_NE(text.find("21.16"), std::string::npos) << text;
    EXPECT_EQ(text.find("21.17"), std::string::npos) << text;
}

// The reports' variables, the security report's refusal without its dates, and the phone calls
// without call accounting.
TEST_P(CatalogueMoneyTest, PeriodsAndRefusals) {
    auto vars = [&](const TCatalogueCriteria& c) {
        return call([&] {
            std::string out;
            if (std::optional<TReportData> d = BuildReportSql(c))
                for (const auto& [name, value] : d->Vars) out += name + "=" + value + " ";
            return out;
        });
    };
    EXPECT_EQ(vars(pick("Money_transactions")), "ShowHijriInReport=0 DateStart=2024-07-01 DateEnd=2024-07-10 ");
    EXPECT_EQ(vars(panel(20240709, 20240710)), "ShowHijriInReport=0 DateStart=09-07-2024 DateEnd=10-07-2024 ");
    EXPECT_EQ(vars(pick("Daily_income")), "ShowHijriInReport=0 DateStart=10-07-2024 DateEnd= ");

    EXPECT_EQ(reportRows(panel(20240709, 0), {"Unit_id"}), "(none)");
    ASSERT_FALSE(ts().messages().empty());
    EXPECT_EQ(ts().messages().back(), "Incorrect date range.");
    m().IsRTL = true;
    EXPECT_EQ(reportRows(panel(0, 20240710), {"Unit_id"}), "(none)");
    EXPECT_EQ(ts().messages().back(), "مجال التاريخ غير صحيح.");

    m().SetupData.LinkToTelvarin = false;
    EXPECT_EQ(reportRows(pick("Phone_calls"), {"Unit_id"}), "(none)");
}

// The printed reports carry their rows, groups and totals in both languages; the occupancy tax's CSV
// is one head line and one line per stay row.
TEST_P(CatalogueMoneyTest, PrintedReportsShowRowsGroupsAndTotals) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    const db::Statement checkedOut{"A.Checked_out = ?", {1}};
    struct Case {
        TCatalogueCriteria c;
        std::vector<const char*> english, arabic;
    } cases[] = {
        // Ali's group: 20 + 100 + 50 + 80 credits and 5 + 30 debits; the report's net 500 - 35.
        {pick("Money_transactions"),
         {"Money transactions", "User: Ali", "User: Mona", "250.00", "35.00", "465.00", "Vouchers: 8", "Page 1 of 1"},
         {"تقرير الحركات المالية", "Ali", "Mona", "500.00", "465.00"}},
        {pick("Daily_rental"),
         {"Daily - weekly - monthly rental", "-38.00", "213.00", "475.00", "830.00"},
         {"475.00", "830.00"}},
        {panel(20240709, 20240710),
         {"Security report", "From 09-07-2024 to 10-07-2024", "1012345678", "Saudi"},
         {"1012345678", "Sara"}},
        {pick("Tax_transactions", checkedOut),
         {"Tax report", "495.00", "50.00", "560.00"},
         {"تقرير الضرائب", "495.00"}},
    };
    for (const Case& c : cases)
        for (bool arabic : {false, true}) {
            const std::string text = printed(c.c, arabic);
            for (const char* w : arabic ? c.arabic : c.english)
                EXPECT_NE(text.find(w), std::string::npos) << c.c.ReportKey << ": " << w << "\n" << text;
            EXPECT_EQ(text.find("Other"), std::string::npos) << c.c.ReportKey;
        }
    const std::string csv = printed(pick("TaxBlad_transactionsCSV", checkedOut), false, true);
    EXPECT_NE(csv.find("Bill;Unit;Guest;Check in;Check out;Days;Rent;Fee %;Occupancy fee"), std::string::npos) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
}

// Every report of the catalogue that asks for a period, chosen in the catalogue and filtered through
// its own dialog as a clerk does it: the period reaches the report's query, so a fixture row outside
// it is left out while one inside stays. The money transactions list every live voucher of the
// period, as the cash book does, wherever the voucher lies against its stay's rows.
TEST_P(CatalogueMoneyTest, EveryCataloguePeriodReachesItsReport) {
    m().SetupData.LinkToTelvarin = true;
    // Cashiers are users of a group: the transfers dialog offers only them.
    exec("UPDATE secUsers SET Parent_ID = 1 WHERE Hotel_id = 1");
    run([] { OpenRepGeneric(); });
    TRepGenric& f = ts().form<TRepGenric>();
    auto shownDialog = [&]() -> TCriteriaForm* {
        for (auto& form : ts().session().forms())
            if (auto* d = dynamic_cast<TCriteriaForm*>(form.get()); d && d->showing()) return d;
        return nullptr;
    };
    using Fill = std::function<void(TCriteriaForm&)>;
    struct Case {
        const char* key;
        int from, to;
        std::vector<std::string> columns;
        const char* want;
        Fill fill;
    };
    auto tick = [](TCriteriaForm& d) { dynamic_cast<TPhone_callsCRI&>(d).C1.setChecked(true); };
    auto users = [](TCriteriaForm& d) {
        auto& t = dynamic_cast<TTransfer_vouchers_reportCRI&>(d);
        for (web::ComboBox* c : {&t.From_User_id, &t.To_User_id}) c->setItemIndex(c == &t.From_User_id ? 1 : 2);
    };
    // The date dialog's boxes are filled by its calendar: a single day, or a range.
    auto day = [](int date) { return [date](TCriteriaForm& d) { dynamic_cast<TDateCRI&>(d).PickedDate(0, date); }; };
    auto range = [](int from, int to) {
        return [from, to](TCriteriaForm& d) {
            dynamic_cast<TDateCRI&>(d).PickedDate(1, from);
            dynamic_cast<TDateCRI&>(d).PickedDate(2, to);
        };
    };
    const std::vector<Case> cases = {
        {"Recent_customers", 0, 0, {"Unit_id"}, "", day(20240709)},
        {"Recent_customers", 0, 0, {"Unit_id"}, "103", day(20240710)},
        {"Leaving_customers", 0, 0, {"Unit_id"}, "", range(20240710, 20240712)},
        {"Leaving_customers", 0, 0, {"Unit_id"}, "102", range(20240709, 20240709)},
        {"Reservations_list", 20240701, 20240714, {"Trans_id"}, "", {}},
        {"Reservations_list", 20240715, 20240715, {"Trans_id"}, "5", {}},
        {"Units_transfer_list", 20240708, 20240710, {"Unit_id"}, "", {}},
        {"Units_transfer_list", 20240707, 20240707, {"Unit_id"}, "102", {}},
        {"Phone_calls", 20240708, 20240709, {"Unit_id", "Amount"}, "102 3", tick},
        {"Services_report", 20240707, 20240709, {"ServiceNameE", "Amount"}, "Phone 7; Phone 3", {}},
        {"Insurance_cost", 20240709, 20240710, {"Amount"}, "", {}},
        {"Insurance_cost", 20240708, 20240708, {"Amount"}, "40", {}},
        {"Daily_rent_transactions", 20240706, 20240709, {"Bill_id", "Unit_id"}, "10 102", {}},
        {"Daily_room_report", 20240701, 20240709, {"Unit_id"}, "", {}},
        {"Daily_room_report", 20240710, 20240710, {"Unit_id"}, "103", {}},
        {"Daily_rental", 20240706, 20240710, {"Unit_id"}, "102; 103", {}},
        {"Units_debits", 20240710, 20240710, {"Unit_id"}, "103", {}},
        {"Tax_transactions", 20240710, 20240712, {"Bill_id"}, "", {}},
        {"Tax_transactions", 20240709, 20240709, {"Bill_id"}, "10", {}},
        {"TaxBlad_transactions", 20240708, 20240709, {"Unit_id"}, "102", {}},
        {"TaxBlad_transactionsCSV", 20240708, 20240709, {"Unit_id"}, "102", {}},
        // One day asked, one day listed: the tourism fee takes its period like the tax report.
        {"Tax_Tourism_transactions", 20240710, 20240712, {"Bill_id"}, "", {}},
        {"Tax_Tourism_transactions", 20240709, 20240709, {"Bill_id", "Added_Tax_amount"}, "10 5", {}},
        {"Transfer_vouchers", 20240710, 20240710, {"Transfer_id"}, "", users},
        {"Transfer_vouchers", 20240709, 20240709, {"Transfer_id", "Amount"}, "1 250", users},
        // The deposit of 4 July was paid before the stay began; the receipt of the 10th is after the
        // period and the deleted one is no money taken.
        {"Money_transactions",
         20240704,
         20240709,
         {"Voucher_id", "Credits", "Debits"},
         "4 20 0; 5 0 5; 1 100 0; 7 50 0; 9 80 0; 3 0 30; 2 150 0",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.from) + ".." + std::to_string(c.to));
        web::TreeNode* node = nullptr;
        for (auto& g : f.tv1.nodes())
            for (auto& r : g->children)
                if (f.NodeData(*r).ReportName == c.key) node = r.get();
        ASSERT_NE(node, nullptr);
        ts().type(f.tv1, node->id);
        ts().fire(f.tv1, "dblclick");
        TCriteriaForm* d = shownDialog();
        ASSERT_NE(d, nullptr) << "the report asks for its criteria";
        run([&] {
            d->SetDates(c.from, c.to);
            if (c.fill) c.fill(*d);
        });
        const std::size_t boxes = ts().messages().size();
        ts().click(d->btnOk);
        ASSERT_EQ(ts().messages().size(), boxes) << ts().messages().back();
        EXPECT_EQ(shownDialog(), nullptr);
        EXPECT_EQ(reportRows(call([&] { return f.Criteria(); }), c.columns), c.want);
    }

    // The last report asked was the money transactions: its net is the money the vouchers of the
    // period moved, as the cash book sums them.
    const db::Currency listed = call([&] {
        db::Currency net;
        std::optional<TReportData> data = BuildReportSql(f.Criteria());
        if (!data || !data->Rows.hasField("Credits")) return net;
        for (std::size_t i = 0; i < data->Rows.recordCount(); ++i)
            net += data->Rows.value(i, static_cast<std::size_t>(data->Rows.fieldIndex("Credits"))).toCurrency() -
                   data->Rows.value(i, static_cast<std::size_t>(data->Rows.fieldIndex("Debits"))).toCurrency();
        return net;
    });
    const db::Variant booked = conn().scalar(
        "SELECT SUM(Credits - Debits) FROM Vouchers WHERE Hotel_id = 1 AND Deleted = 0 AND "
        "Voucher_date BETWEEN 20240704 AND 20240709");
    EXPECT_EQ(listed.toString(), booked.toCurrency().toString());
}

// The times and days the catalogue answers a layout's variables with come from its report's own rows:
// each report's data set holds every column its variables are made of.
TEST_P(CatalogueMoneyTest, EveryValueVariableReadsColumnsOfItsReport) {
    ASSERT_EQ(RepGenericValueNames().size(), 9u);
    for (const auto& [key, names] : RepGenericValueNames()) {
        SCOPED_TRACE(key);
        TCatalogueCriteria c;
        c.ReportKey = key;
        c.PanelFrom = 20240701;
        c.PanelTo = 20240710;
        for (const std::string& name : names) {
            std::string missing = "(no data)";
            run([&] {
                const std::optional<TReportData> data = BuildReportSql(c);
                if (!data) return;
                missing.clear();
                const auto answer = RepGenericValue(key, name, [&](std::string_view column) {
                    if (!data->Rows.hasField(column)) missing += " " + std::string(column);
                    return db::Variant();
                });
                if (!answer) missing = "(no answer)";
            });
            EXPECT_EQ(missing, "") << name;
        }
    }
}

VW_INSTANTIATE_ENGINES(CatalogueMoneyTest);
