/*
 * Checks the municipality screens against a seeded database: the monthly list of stay rows from
 * checked-out bills, with its filters, month dialog, export and printout, and the log of what was
 * sent. The fixture first brings the tables up to date, then fills two hotels with overlapping
 * numbers so that a query that forgets the hotel shows up in the results. The tests drive the
 * forms as a user would, by typing and clicking, and compare the listed rows as short strings such
 * as "2/1 2/2 3/1". The log tests derive from the same fixture and add their own entries. Both
 * suites run once for each database engine under test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../reports/reports_fixture.h"
#include "../shell/master_fixture.h"
#include "database/upgrade_checkpoints.h"
#include "foundation/safe_readers.h"
#include "integrations/municipality_forms.h"
#include "integrations/municipality_history.h"
#include "integrations/municipality_sender.h"
#include "reports/xls_export.h"
#include "shell/calendar_picker.h"

namespace fs = std::filesystem;

namespace {

using mastertest::kNoRight;
using mastertest::rights;

// Hotel 1: bill 1 (Ahmed) left unit 101 on 2 January 2024; bill 2 (Sara, converted from reservation
// 40) had two stay rows in December 2023, unit 102 then suite 103 with its attached unit 104, whose
// own bill 3 names 103 as its main unit; bill 4 is still open. Hotel 2 has a checked-out bill 2 of
// its own in December. The database has had the upgrade that adds the municipality's columns and log.
class MunicipalityTest : public mastertest::MasterFormTest {
protected:
    MunicipalityTest() {
        // The fixture is built anew for each test, but a static local is initialised only once, so
        // the forms are registered a single time per process. The comma expression turns the call
        // into a value to store.
        static const bool registered = (RegisterMunicipalityForms(), true);
        (void)registered;
        // The upgrade has to run before the inserts below: bill() fills the Last_Municipality
        // columns, and the log tests write to Municipality_Loger.
        TDBUpgradeRunner run(m().Conn);
        CheckMunicipalityTables(run);
        m().SetupData.FirmInfo.FirmNameE = "Oasis Hotel";
        useDefaultBusinessDay();
        reportstest::copyShippedLayouts(fs::path(m().FilesPath) / "Reports");
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'Oasis'), (2, 'Dune')");
        // Customer number 5 exists in both hotels under different names. If "Other Hotel Guest"
        // turns up on a list of hotel 1, a join has missed the hotel.
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Ahmed Saleh'), (1, 6, 'Sara Ali'), "
            "(2, 5, 'Other Hotel Guest')");
        // The two names of a type differ, so the export test can tell that the Arabic one was
        // taken.
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 1, 'مفرد', 'Single'), "
            "(1, 2, 'جناح', 'Suite')");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 1), (1, '102', 1), (1, '103', 2), "
            "(1, '104', 1)");
        bill(1, 1, 5, 300, true, 7, "REQ-7");
        // Arrives in December but leaves on 2 January, so it belongs to January: the month of a
        // row is that of its check-out.
        stay(1, 1, 1, "101", 20231229, 20240102, 300);
        bill(1, 2, 6, 500, true, 8, "REQ-8");
        stay(1, 2, 1, "102", 20231220, 20231224, 200);
        // The suite's row names 104 as attached, and bill 3 names 103 as its main unit. Bill 3
        // costs 0, so the pair does not add to the totals.
        stay(1, 2, 2, "103", 20231224, 20231228, 300, "104", "");
        bill(1, 3, 6, 0, true);
        stay(1, 3, 1, "104", 20231224, 20231228, 0, "", "103");
        bill(1, 4, 5, 150, false);
        stay(1, 4, 1, "101", 20231201, 20231205, 150);
        // Has the same bill number as hotel 1's bill 2 and leaves in the same month, with a cost
        // of 999 that would stand out in any total.
        bill(2, 2, 5, 999, true);
        stay(2, 2, 1, "102", 20231210, 20231222, 999);
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, "
            "Converted_Rent_BillID) VALUES (1, 40, 20231215, 14450602, 1000, 0, 2)");
    }

    // Every bill gets the same date, 20 December 2023, and no credits. The lists go by the stay
    // rows' dates out, so this date does not decide the month.
    void bill(int hotel, int id, int cust, int total, bool out, int munId = 0, const char* request = "") {
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, Checked_out, "
            "Last_Municipality_Id, Last_Municipality_RequestId) VALUES (?, ?, 20231220, 14450607, ?, ?, 0, ?, ?, ?)",
            {hotel, id, cust, total, out ? 1 : 0, munId, request});
    }
    // Customer 5 is fixed for each stay row, even on Sara's bills, whose own customer is 6. The
    // export expects "Sara Ali" there, so the name must come from the bill and not from the row.
    void stay(int hotel, int id, int row, const char* unit, int in, int out, int cost, const char* attached = "",
              const char* main = "") {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
            "Cost, Att_Units_Id, MainSu_Units_Id) VALUES (?, ?, ?, 5, ?, ?, ?, 1500, 1200, ?, ?, ?)",
            {hotel, id, row, unit, in, out, cost, attached, main});
    }

    // Returns null when the screen refuses to open, as it does without the right.
    TListMunicipalitySender* open() {
        ts().run([] { OpenMunicipalitySender(); });
        return shown<TListMunicipalitySender>();
    }
    // The screen opens on the current month, July 2024 in these tests, where nothing is seeded, so
    // most tests move it to December 2023 first.
    TListMunicipalitySender& openOn(int year, int month) {
        TListMunicipalitySender* f = open();
        EXPECT_NE(f, nullptr);
        ts().run([&] { f->ShowMonth(year, month); });
        return *f;
    }
    // "bill/row" of every listed stay row, in the list's order.
    static std::string listed(const TListMunicipalitySender& f) {
        std::string out;
        // Reads the rows by index and so leaves the form's current row where it was, which the
        // test of the kept row depends on.
        const db::Recordset& rs = f.Rows();
        const auto bill = static_cast<std::size_t>(rs.fieldIndex("Bill_id"));
        const auto row = static_cast<std::size_t>(rs.fieldIndex("Row_id"));
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            out +=
                (out.empty() ? "" : " ") + FieldAsStrSafe(rs.value(r, bill)) + "/" + FieldAsStrSafe(rs.value(r, row));
        return out;
    }
};

// ---- The month and the list ------------------------------------------------------------------------------

TEST(MunicipalityMonth, StepsAcrossYears) {
    struct Case {
        int year, month, delta, wantYear, wantMonth;
    };
    // Covers a step over the year's end in each direction, a step longer than a year and no step
    // at all. From June 2024, 13 months back is one year and one month, so May 2023.
    const Case cases[] = {
        {2023, 12, 1, 2024, 1}, {2024, 1, -1, 2023, 12}, {2024, 6, -13, 2023, 5}, {2024, 6, 0, 2024, 6}};
    for (const Case& c : cases) {
        int y = c.year, m = c.month;
        MunicipalityMonthStep(y, m, c.delta);
        // Packs year and month into one number, 202401 for January 2024, so that a single
        // comparison checks both.
        EXPECT_EQ(y * 100 + m, c.wantYear * 100 + c.wantMonth) << c.year << "-" << c.month << " " << c.delta;
    }
}

TEST_P(MunicipalityTest, AMonthListsTheStayRowsOfItsCheckOutsOfTheHotelOnly) {
    TListMunicipalitySender* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lblMonth.caption(), "July 2024") << "opens on the current month";

    ts().run([&] { f->ShowMonth(2023, 12); });
    EXPECT_EQ(f->lblMonth.caption(), "December 2023");
    EXPECT_EQ(f->lblFrom.caption(), "From 01-12-2023");
    EXPECT_EQ(f->lblTo.caption(), "To 31-12-2023");
    EXPECT_FALSE(f->lblFromH.caption().empty());
    // Bill 2's two rows cost once; hotel 2's bill 2 and the open bill 4 are not listed.
    EXPECT_EQ(listed(*f), "2/1 2/2 3/1");
    // Bill 2 costs 500 and bill 3 costs 0. Adding the bill's total for each of its rows would give
    // 1000.
    EXPECT_EQ(f->lblCost.caption(), "Cost : 500.00");
    // Counts stay rows, not bills: three rows from two bills.
    EXPECT_EQ(f->lblCount.caption(), "Count : 3");

    ts().click(f->btnNext);
    EXPECT_EQ(f->lblMonth.caption(), "January 2024");
    EXPECT_EQ(listed(*f), "1/1");
    EXPECT_EQ(f->lblCost.caption(), "Cost : 300.00");
    ts().click(f->btnPrev);
    EXPECT_EQ(f->lblMonth.caption(), "December 2023");

    const db::Recordset& rs = f->Rows();
    bool found = false;
    ts().run([&] { found = f->db.locate({{"Bill_id", 2}, {"Row_id", 2}}); });
    ASSERT_TRUE(found);
    // From 24 to 28 December is four nights, the second row of bill 2.
    EXPECT_EQ(FieldAsIntSafe(f->db.field("ResRoomDaysNo")), 4);
    EXPECT_EQ(rs.recordCount(), 3u);
}

// A stay begun and ended inside one overlap window (10:00 to 13:00) is charged a day, and the list says
// the day its bill charges.
TEST_P(MunicipalityTest, ASameDayStayIsListedWithTheDayItIsCharged) {
    bill(1, 5, 6, 100, true);
    // Written out instead of using stay(), which fixes the times at 15:00 and 12:00 and sets no
    // rate. This row needs 10:00 to 13:00 on a single day.
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
        "Rate_type, Rate, Freq, Cost, Checked_out) VALUES (1, 5, 1, 6, '102', 20231227, 20231227, 1000, 1300, 0, 100, "
        "1, 100, 1)");
    TListMunicipalitySender& f = openOn(2023, 12);
    bool found = false;
    ts().run([&] { found = f.db.locate({{"Bill_id", 5}, {"Row_id", 1}}); });
    ASSERT_TRUE(found);
    // The dates alone would give 0 days, as the stay begins and ends on the 27th. The list must
    // show the charged day instead.
    EXPECT_EQ(FieldAsIntSafe(f.db.field("ResRoomDaysNo")), 1);
}

// Whenever the list comes back it reads its rows anew and stays on the current row: opened again from the
// menu (and brought to the front when another window covers it), or uncovered by the window over it closing.
TEST_P(MunicipalityTest, BackOnTopTheListReadsItsRowsAnewAndKeepsTheCurrentRow) {
    TListMunicipalitySender& f = openOn(2023, 12);
    using Change = std::function<void()>;
    // Each way receives the change to make as a callback and decides when to run it: before the
    // menu call, or while another window lies over the list. The checks below can then be the same
    // for all three.
    const std::pair<const char*, std::function<void(const Change&)>> ways[] = {
        {"opened again",
         [&](const Change& change) {
             change();
             ts().run([] { OpenMunicipalitySender(); });
         }},
        {"opened again under another window",
         [&](const Change& change) {
             // An empty form covers the list first, so opening it again must also bring it to the
             // front, not only read its rows.
             ts().run([] { web::create<web::Form>().show(); });
             change();
             ts().run([] { OpenMunicipalitySender(); });
             EXPECT_EQ(ts().session().topWindow(), &f);
         }},
        {"uncovered", [&](const Change& change) { coverWhile(change); }},
    };
    std::string want = "2/1 2/2 3/1";
    int id = 5;
    for (const auto& [way, comeBack] : ways) {
        SCOPED_TRACE(way);
        // Puts the current row on 2/2 before each change, a row that is neither the first nor the
        // last, so a list that jumps to an end is noticed.
        ts().run([&] { f.db.locate({{"Bill_id", 2}, {"Row_id", 2}}); });
        comeBack([&] {
            // Each way adds a bill of its own, numbers 5, 6 and 7, all leaving in December. The
            // new row can be listed only if the rows were read again.
            bill(1, id, 5, 80, true);
            stay(1, id, 1, "101", 20231210, 20231211, 80);
        });
        // The number is raised only after the callback has used it, so the expected text gains the
        // bill just added and the next way gets a fresh one.
        want += " " + std::to_string(id++) + "/1";
        EXPECT_EQ(listed(f), want);
        // Checks row and bill in one number: row 2 of bill 2 gives 2 * 10 + 2 = 22. With bills up
        // to 7 no other listed row gives 22.
        EXPECT_EQ(FieldAsIntSafe(f.db.field("Row_id")) * 10 + FieldAsIntSafe(f.db.field("Bill_id")), 22);
    }
    // The 500 of the seeded bills plus three new bills of 80.
    EXPECT_EQ(f.lblCost.caption(), "Cost : 740.00");
}

TEST_P(MunicipalityTest, FiltersAreBoundAndClearListsEveryMonth) {
    TListMunicipalitySender& f = openOn(2023, 12);
    struct Case {
        const char* bill;
        const char* unit;
        const char* rows;
    };
    // Blanks around the numbers and a comma at the end are accepted. The quoted text in the unit
    // box is only a unit number that does not exist, so it finds nothing and raises no error.
    const Case cases[] = {
        {"", "102, 103", "2/1 2/2"},   {"", " 104 ", "3/1"}, {"", "' or '1'='1", ""}, {"3", "", "3/1"},
        {" 2 ,3,", "", "2/1 2/2 3/1"}, {"1", "", ""},  // bill 1 left in January
        {"2", "103", "2/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bill) + "|" + c.unit);
        ts().type(f.xBillID, c.bill);
        ts().type(f.xUnitNo, c.unit);
        ts().click(f.btnFind);
        EXPECT_EQ(listed(f), c.rows);
    }
    // A bill list that is no list of numbers is refused with a message and the list stays.
    for (const char* bad : {"2 or 1=1", "2;3", "-1"}) {
        SCOPED_TRACE(bad);
        ts().type(f.xBillID, bad);
        ts().click(f.btnFind);
        EXPECT_NE(lastMessage().find("Bill ID: whole numbers"), std::string::npos) << lastMessage();
        // The list of the last valid case, bill 2 with unit 103, must stay through every refusal.
        EXPECT_EQ(listed(f), "2/2");
    }
    // Gives Clear something to empty in the unit box as well. The bill box still holds the last
    // refused text.
    ts().type(f.xUnitNo, "101");
    ts().click(f.btnClear);
    EXPECT_EQ(f.xBillID.text(), "");
    EXPECT_EQ(f.xUnitNo.text(), "");
    // Clear also drops the month, so the next search has no date limits.
    EXPECT_EQ(f.lblFrom.caption(), "");
    ts().click(f.btnFind);
    // January's bill 1 now joins the December rows. The open bill 4 and the bill of hotel 2 stay
    // out even without a month.
    EXPECT_EQ(listed(f), "1/1 2/1 2/2 3/1");
    // 300 for bill 1, 500 for bill 2 counted once, and 0 for bill 3.
    EXPECT_EQ(f.lblCost.caption(), "Cost : 800.00");
}

TEST_P(MunicipalityTest, MonthDialogRefusesAndKeepsOpenThenShowsThePickedMonth) {
    TListMunicipalitySender* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnMonth);
    auto& d = ts().form<TAskForMonth>();
    EXPECT_EQ(d.xYear.text(), "2024");
    // The list of months counts from 0, so 6 is July and 11 December. An index of -1 means that no
    // month is chosen.
    EXPECT_EQ(d.cbMonth.itemIndex(), 6);
    EXPECT_EQ(d.cbMonth.items().at(11), "December");
    struct Case {
        const char* year;
        int month;
        const char* message;
    };
    // The first two cases have a valid month and a bad year, the last the reverse, so each message
    // can come from one cause only.
    const Case refused[] = {
        {"999", 11, "Incorrect year."}, {"", 11, "Incorrect year."}, {"2023", -1, "Incorrect month."}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.year);
        ts().type(d.xYear, c.year);
        ts().run([&] { d.cbMonth.setItemIndex(c.month); });
        ts().click(d.btnOk);
        EXPECT_EQ(lastMessage(), c.message);
        // A refused entry must leave the dialog on screen, as the next case types into the same
        // object.
        EXPECT_NE(shown<TAskForMonth>(), nullptr);
    }
    ts().type(d.xYear, "2023");
    ts().type(d.cbMonth, 11);
    ts().click(d.btnOk);
    EXPECT_EQ(shown<TAskForMonth>(), nullptr);
    EXPECT_EQ(f->lblMonth.caption(), "December 2023");
    EXPECT_EQ(listed(*f), "2/1 2/2 3/1");

    // Cancelling must leave the month chosen before. The dialog is a new one, so it is fetched
    // again and not reached through d.
    ts().click(f->btnMonth);
    ts().click(ts().form<TAskForMonth>().btnCancel);
    EXPECT_EQ(f->lblMonth.caption(), "December 2023");
}

TEST_P(MunicipalityTest, ExportRowsCarryTheConvertedReservationAndTheArabicRoomType) {
    TListMunicipalitySender& f = openOn(2023, 12);
    db::Recordset rows;
    ts().run([&] { rows = f.ExportRows(); });
    std::vector<std::string> got;
    for (const auto& row : rows.rows()) {
        std::string line;
        // The bar is added before every value except at the start of a line. The lines therefore
        // end in a bar when their last, eighth value is empty, as it is in all three rows.
        for (const db::Variant& v : row) line += (line.empty() ? "" : "|") + v.toString();
        got.push_back(line);
    }
    // Both rows of bill 2 carry reservation 40, which was converted into it. Bill 3 came from no
    // reservation and shows 0.
    EXPECT_EQ(got, (std::vector<std::string>{"102|20/12/2023|24/12/2023|200|Sara Ali|40|مفرد|",
                                             "103|24/12/2023|28/12/2023|300|Sara Ali|40|جناح|",
                                             "104|24/12/2023|28/12/2023|0|Sara Ali|0|مفرد|"}));
    ASSERT_EQ(rows.columnCount(), 8u);
    // The heading is checked with exactly this spelling, here and in the worksheet below.
    EXPECT_EQ(rows.columns()[5].name, "ReservasionNo");
    // The bar ends at one step for each exported row.
    EXPECT_EQ(f.Progress.position(), 3);
    // The export goes through the field chooser into a worksheet named as one.
    ts().click(f.btnExport);
    ts().click(ts().form<TDatasetFieldSelect>().btnOk);
    std::string sheet;
    // The file's name is not known here, so the session folder is searched for the worksheet by
    // its extension.
    for (auto& file : fs::directory_iterator(ts().session().folder()))
        if (file.path().extension() == ".xls") sheet = reportstest::readFile(file.path());
    EXPECT_NE(sheet.find("Sara Ali"), std::string::npos);
    EXPECT_NE(sheet.find("ReservasionNo"), std::string::npos);
}

TEST_P(MunicipalityTest, RightsAreAskedOnOpeningPrintingAndExporting) {
    permissions({rights(kMunicipalitySenderScreen, false)});
    EXPECT_EQ(open(), nullptr);
    // Taken away while the list is open, the right is missed at the next action, which closes it.
    for (bool exporting : {false, true}) {
        // The right must be there while the list opens and is withdrawn only afterwards. This
        // separates the check made by the buttons from the one made on opening, tested above.
        permissions({rights(kMunicipalitySenderScreen, true)});
        TListMunicipalitySender& f = openOn(2023, 12);
        permissions({rights(kMunicipalitySenderScreen, false)});
        ts().click(exporting ? f.btnExport : f.btnPrintAll);
        EXPECT_EQ(lastMessage(), mastertest::closedForRights("Stay MunicipalitySender"));
        EXPECT_EQ(shown<TListMunicipalitySender>(), nullptr);
    }
    // A field chooser on screen would mean that the export had begun before the right was checked.
    EXPECT_EQ(shown<TDatasetFieldSelect>(), nullptr) << "nothing exported";
}

TEST_P(MunicipalityTest, PrintAllListsTheRowsWithTheirUnitsInBothLanguages) {
    // The printed text is read back with pdftotext, so without that tool the test is skipped and
    // not failed.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is missing";
    struct Case {
        bool arabic;
        bool hijri;
        std::vector<std::string> texts;
        std::string absent;
    };
    // The English case prints Hijri dates and expects 07-06-1445, the bills' stored 14450607. The
    // Arabic case has them switched off, so the year 1445 must not appear anywhere.
    const Case cases[] = {
        {false,
         true,
         {"Municipality invoices list", "From 01-12-2023 to 31-12-2023", "Sara Ali", "103 Attached 104", "104 Main 103",
          "Stay rows: 3", "500.00", "REQ-8", "07-06-1445"},
         "Other Hotel Guest"},
        // The text tool breaks some Arabic words apart: the suffixes are sought by their ends.
        {true, false, {"قائمة فواتير البلدية", "Sara Ali", "رفقة", "ابع", "500.00", "2023-12-20", "REQ-8"}, "1445"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arabic ? "Arabic" : "English");
        // Language and date setting are set before the list is opened, so that the form and its
        // report are both made with them.
        m().IsRTL = c.arabic;
        m().SetupData.ShowHijriInReport = c.hijri;
        TListMunicipalitySender& f = openOn(2023, 12);
        const std::string text =
            reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(f.btnPrintAll); });
        for (const std::string& want : c.texts) EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        EXPECT_EQ(text.find(c.absent), std::string::npos) << c.absent;
        // Closed so that the next case opens a new form in its own language and does not get this
        // one back.
        ts().run([&] { f.close(web::mrOk); });
    }
}

// ---- The send log ----------------------------------------------------------------------------------------

class MunicipalityHistoryTest : public MunicipalityTest {
protected:
    // One log entry with defaults for everything but its number, so that a test names only the
    // fields it is about.
    struct Log {
        int id;
        int hotel = 1;
        const char* bills = "";
        const char* request = "";
        const char* response = "";
        int date = 20240701;
        bool upload = false, status = false, invoice = false;
    };
    // The time is the same for every entry, so entries of one date can be told apart in order only
    // by their number.
    void log(const Log& l) {
        exec(
            "INSERT INTO Municipality_Loger (Hotel_id, Municipality_Id, Bill_ids, Request, Response, Send_date, "
            "Send_Time, Is_upload_invoices, Is_check_status, Is_check_invoice) VALUES (?, ?, ?, ?, ?, ?, 900, ?, ?, ?)",
            {l.hotel, l.id, l.bills, l.request, l.response, l.date, l.upload ? 1 : 0, l.status ? 1 : 0,
             l.invoice ? 1 : 0});
    }
    TMunicipalitySendHistoryList_* openLog() {
        ts().run([] { OpenMunicipalityHistory(); });
        return shown<TMunicipalitySendHistoryList_>();
    }
    // Joins one column of the entries in list order, by default their numbers. A list that has no
    // open data gives an empty string, just as one without rows does.
    static std::string ids(const TMunicipalitySendHistoryList_& h, const char* field = "Municipality_Id") {
        std::string out;
        if (!h.db.active()) return out;
        const auto at = static_cast<std::size_t>(h.db.fieldIndex(field));
        for (std::size_t r = 0; r < h.db.recordCount(); ++r)
            out += (out.empty() ? "" : " ") + FieldAsStrSafe(h.db.value(r, at));
        return out;
    }
};

TEST_P(MunicipalityHistoryTest, ProcessTypeTakesTheLastFlagSet) {
    log({.id = 1, .upload = true});
    log({.id = 2, .upload = true, .invoice = true});
    log({.id = 3, .upload = true, .status = true});
    log({.id = 4});
    log({.id = 5, .status = true, .invoice = true});
    TMunicipalitySendHistoryList_* h = openLog();
    ASSERT_NE(h, nullptr);
    // Newest first, so this reads from entry 5 down to entry 1. Entry 4 has no flag and gives an
    // empty text, hence the two blanks. Entries 2, 3 and 5 show that invoice wins over status and
    // status over upload.
    EXPECT_EQ(ids(*h, "ProccessType"), "check Invoice  check Status check Invoice Upload Invoice");
    EXPECT_EQ(MunicipalityProcessType(true, false, false, true), "تحميل فاتورة");
}

TEST_P(MunicipalityHistoryTest, FiltersAreBoundAndTheMemosFollowTheEntry) {
    log({.id = 1, .bills = "12, 13", .request = R"({"invoice":"INV-9"})", .response = "ok"});
    log({.id = 2, .bills = "112,120", .response = "Invoice inv-9 parsed"});
    log({.id = 3, .bills = "[12]", .request = "50% off", .date = 20240630});
    log({.id = 4, .bills = "5", .request = "500 off"});
    log({.id = 5, .hotel = 2, .bills = "12", .request = "INV-9"});
    struct Case {
        const char* bill;
        const char* word;
        int date;
        const char* ids;
    };
    // A bill number must match whole: 12 finds "12, 13" and "[12]" but not "112,120". The word is
    // sought in request and response in any case, and its percent sign is an ordinary character,
    // so "50%" does not find "500 off". Entry 5 belongs to hotel 2 and must not appear.
    const Case cases[] = {
        {"", "", 0, "4 3 2 1"}, {"12", "", 0, "3 1"},       {" 5 ", "", 0, "4"},     {"", "inv-9", 0, "2 1"},
        {"", "50%", 0, "3"},    {"", "' or '1'='1", 0, ""}, {"", "", 20240630, "3"}, {"12", "INV", 20240701, "1"},
    };
    TMunicipalitySendHistoryList_* h = openLog();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->mRequest.text(), "500 off") << "the newest entry is current";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bill) + "|" + c.word);
        // Empties the filters before each case, then sets the date directly, where 0 stands for no
        // date.
        ts().run([&] {
            h->Clear();
            h->SetFilterDate(c.date);
        });
        ts().type(h->xBillID, c.bill);
        ts().type(h->xGenWord, c.word);
        ts().click(h->btnFind);
        EXPECT_EQ(ids(*h), c.ids);
    }
    // No entry: an empty grid and empty memos.
    ts().type(h->xGenWord, "no such word");
    ts().click(h->btnFind);
    EXPECT_EQ(ids(*h), "");
    EXPECT_EQ(h->mRequest.text(), "");
    EXPECT_EQ(h->mResponse.text(), "");

    ts().run([&] { h->Clear(); });
    ts().click(h->btnFind);
    // Moving to another entry is enough to refresh the memos: no button is pressed between this
    // and the check.
    ts().run([&] { h->db.locate("Municipality_Id", 2); });
    EXPECT_EQ(h->mResponse.text(), "Invoice inv-9 parsed");

    ts().type(h->xBillID, "1x");
    ts().click(h->btnFind);
    EXPECT_EQ(lastMessage(), "Bill ID must be a number");
    // The refused number must leave the full list from the search before.
    EXPECT_EQ(ids(*h), "4 3 2 1");

    // A history longer than a list holds keeps its newest entries and says how many there are.
    const std::size_t limit = web::listRowLimit();
    web::setListRowLimit(3);
    // The box still holds "1x", which would be refused, and the search would not run with the new
    // limit.
    ts().type(h->xBillID, "");
    ts().click(h->btnFind);
    EXPECT_EQ(ids(*h), "4 3 2");
    EXPECT_EQ(h->G.prop("notice"), "Showing the first 3 of 4 rows. Narrow the filter to see the rest.");
    web::setListRowLimit(limit);
}

TEST_P(MunicipalityHistoryTest, TheCalendarPicksTheDateAndClearEmptiesIt) {
    log({.id = 1, .date = 20240701});
    log({.id = 2, .date = 20240630});
    TMunicipalitySendHistoryList_* h = openLog();
    ASSERT_NE(h, nullptr);
    ts().click(h->btnDate);
    ts().click(ts().form<TTUniFormCalendar>().btnOk);  // today
    // Today is 1 July 2024 in these tests, so pressing OK in the calendar without choosing sets
    // that date, and only entry 1 matches it.
    EXPECT_EQ(h->FilterDate, 20240701);
    EXPECT_EQ(h->lblDate.caption(), "01-07-2024");
    ts().click(h->btnFind);
    EXPECT_EQ(ids(*h), "1");
    ts().click(h->btnClear);
    // Clear empties the filter, and the list is then searched again. Both entries show that the
    // date no longer limits it.
    ts().click(h->btnFind);
    EXPECT_EQ(ids(*h), "2 1");
}

INSTANTIATE_TEST_SUITE_P(Engines, MunicipalityTest, ::testing::ValuesIn(testsupport::testEngines()));
// A derived fixture does not bring along the tests of its base, so the two suites are instantiated
// separately and no test runs twice on one engine.
INSTANTIATE_TEST_SUITE_P(Engines, MunicipalityHistoryTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
