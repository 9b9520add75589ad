// The report catalogue on a company database of its own: the tree, the choice of a report by double
// click, the rights, the conditions made of the date dialog (bound, run against the database) and
// the prints.

#include "reports/report_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "database/schema.h"
#include "platform/report/log.h"
#include "reports_fixture.h"
#include "session/print_gate.h"
#include "shell/main_form.h"
#include "shell/master_fixture.h"

namespace {

namespace fs = std::filesystem;
using mastertest::kNoRight;
using mastertest::rights;

class ReportCatalogueTest : public mastertest::MasterFormTest {
protected:
    ReportCatalogueTest() {
        reportstest::copyShippedLayouts(fs::path(m().FilesPath) / "Reports");
        reportstest::failOnMissingFields();
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        // Bill 1 is in the house since today; bills 2 and 3 have left.
        for (auto [bill, unit, in, out, done] :
             {std::tuple{1, "101", 20240701, 20240704, 0}, std::tuple{2, "102", 20240630, 20240702, 1},
              std::tuple{3, "101", 20240628, 20240705, 1}}) {
            exec(
                "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out) VALUES (1, ?, ?, "
                "0, 5, ?)",
                {bill, in, done});
            exec(
                "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, "
                "Time_out, Checked_out) VALUES (1, ?, 1, 5, ?, ?, 1400, ?, 1200, ?)",
                {bill, unit, in, out, done});
        }
    }
    ~ReportCatalogueTest() override { report::setLogger({}); }
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    TRepGenric& open() {
        ts().run([] { OpenRepGeneric(); });
        return ts().form<TRepGenric>();
    }
    web::TreeNode* nodeOf(TRepGenric& f, std::string_view key) {
        for (auto& g : f.tv1.nodes()) {
            if (key.empty()) return g.get();
            for (auto& r : g->children)
                if (f.NodeData(*r).ReportName == key) return r.get();
        }
        return nullptr;
    }
    // Double-clicks the report of the key (a group for an empty key).
    void choose(TRepGenric& f, std::string_view key) {
        web::TreeNode* n = nodeOf(f, key);
        ASSERT_NE(n, nullptr) << key;
        ts().type(f.tv1, n->id);
        ts().fire(f.tv1, "dblclick");
    }
    // The PDF and CSV files the session has produced.
    std::vector<std::string> produced() {
        std::vector<std::string> files;
        for (auto& e : fs::directory_iterator(ts().session().folder()))
            if (e.path().extension() == ".pdf" || e.path().extension() == ".csv") files.push_back(e.path().string());
        return files;
    }
    // The stays a condition of the catalogue selects, by bill.
    std::vector<int> bills(const std::string& from, const db::Statement& where) {
        std::vector<int> out;
        db::Recordset rs = conn().query(from + " WHERE " + where.sql + " ORDER BY 1", where.params);
        for (std::size_t i = 0; i < rs.recordCount(); ++i) out.push_back(static_cast<int>(rs.value(i, 0).toInt()));
        return out;
    }
};

TEST_P(ReportCatalogueTest, TheTreeHoldsSevenGroupsOfFortyReportsCaptionedInTheSessionLanguage) {
    struct Case {
        bool arabic;
        const char* firstGroup;
        const char* firstReport;
        const char* lastReport;
    };
    for (const Case& c :
         {Case{false, "Setup list", "Jobs", "Tourism fee"}, Case{true, "قوائم البرنامج", "الوظائف", "ضريبة السياحة"}}) {
        SCOPED_TRACE(c.arabic);
        m().IsRTL = c.arabic;
        TRepGenric& f = open();
        ASSERT_EQ(f.tv1.nodes().size(), 7u);
        std::set<std::string> keys;
        std::size_t reports = 0;
        for (auto& g : f.tv1.nodes()) {
            EXPECT_TRUE(f.NodeData(*g).ReportName.empty()) << g->text;
            for (auto& r : g->children) {
                ++reports;
                keys.insert(f.NodeData(*r).ReportName);
            }
        }
        EXPECT_EQ(reports, 40u);
        EXPECT_EQ(keys.size(), 40u) << "every report has a key of its own";
        EXPECT_EQ(f.tv1.nodes().front()->text, c.firstGroup);
        EXPECT_EQ(f.tv1.nodes().front()->children.front()->text, c.firstReport);
        EXPECT_EQ(f.tv1.nodes().back()->children.back()->text, c.lastReport);
        EXPECT_EQ(f.NodeData(*f.tv1.nodes().back()->children.back()).ReportName, "Tax_Tourism_transactions");
        EXPECT_EQ(f.ch_arabic.checked(), c.arabic);
        ts().run([&] { f.close(); });
    }
}

TEST_P(ReportCatalogueTest, TheReportsButtonOpensTheCatalogueUnlessItsRightIsRefused) {
    RegisterReportForms();
    permissions({rights("Rep_Generic", false)});
    ts().run([] { MainForm().MenueClick(MainForm().btnc_Reports); });
    EXPECT_EQ(shown<TRepGenric>(), nullptr);
    EXPECT_EQ(lastMessage(), kNoRight);

    permissions({});
    ts().run([] { MainForm().MenueClick(MainForm().btnc_Reports); });
    EXPECT_NE(shown<TRepGenric>(), nullptr);
}

TEST_P(ReportCatalogueTest, NothingIsPrintedWithoutAChosenReport) {
    TRepGenric& f = open();
    ts().click(f.btnPRint);  // nothing chosen yet
    choose(f, "");           // a group
    EXPECT_EQ(f.ReportKey(), "");
    ts().click(f.btnPRint);
    ts().click(f.btn_design);

    // Without the link to the call accounting the phone calls have nothing to list.
    m().SetupData.LinkToTelvarin = false;
    choose(f, "Phone_calls");
    EXPECT_EQ(f.lblCap.caption(), "Phone calls");
    EXPECT_EQ(f.ReportKey(), "");
    ts().click(f.btnPRint);

    EXPECT_TRUE(produced().empty());
    ASSERT_EQ(ts().messages().size(), 1u) << "only the phone calls say why";
    EXPECT_NE(ts().messages().front().find("call accounting"), std::string::npos);
}

TEST_P(ReportCatalogueTest, AReportRefusedToTheUserCannotBeChosenNorPrinted) {
    TRepGenric& f = open();
    choose(f, "Jobs");
    EXPECT_EQ(f.ReportKey(), "JOBS");
    EXPECT_EQ(f.lblCap.caption(), "Jobs");

    // The right is taken away while the report is chosen: Print asks again.
    permissions({rights("Jobs", false)});
    ts().click(f.btnPRint);
    EXPECT_EQ(lastMessage(), kNoRight);
    ts().click(f.btn_design);
    EXPECT_EQ(ts().messages().size(), 2u);

    choose(f, "Jobs");
    EXPECT_EQ(ts().messages().size(), 3u);
    EXPECT_EQ(f.ReportKey(), "") << "the refused report is not chosen";

    // The shift and end-of-day forms are not opened for a user refused them.
    permissions({rights("Shift_report", false), rights("Daily_summary_Report", false)});
    const std::size_t forms = ts().session().forms().size();
    for (const char* key : {"Shift_report", "Daily_summary_Report"}) choose(f, key);
    EXPECT_EQ(ts().messages().size(), 5u);
    EXPECT_EQ(ts().session().forms().size(), forms);

    // Reports without a right of their own follow the catalogue's.
    choose(f, "Nationalities");
    EXPECT_EQ(f.ReportKey(), "NATIONALITIES");
    EXPECT_EQ(ts().messages().size(), 5u);
    EXPECT_TRUE(produced().empty());
}

TEST_P(ReportCatalogueTest, TheSecurityReportNeedsAWholePeriod) {
    TRepGenric& f = open();
    choose(f, "Security_report");
    EXPECT_TRUE(f.PF_Date.visible());
    struct Case {
        int from, to;
    };
    for (const Case& c : {Case{0, 0}, Case{20240701, 0}, Case{0, 20240701}, Case{20240702, 20240701}}) {
        ts().run([&] {
            f.SetPanelDate(false, c.from);
            f.SetPanelDate(true, c.to);
        });
        ts().click(f.btnPRint);
        EXPECT_EQ(lastMessage(), "Incorrect date range.") << c.from << ".." << c.to;
    }
    EXPECT_TRUE(produced().empty());

    // A Hijri pick gives its Gregorian twin to the report.
    ts().run([&] { f.SetPanelDate(false, 14460125); });
    EXPECT_EQ(f.Criteria().PanelFrom, 20240731);
    EXPECT_EQ(f.XFromH.caption(), "25-01-1446");

    // Choosing another report hides the panel and forgets the dates.
    choose(f, "Jobs");
    EXPECT_FALSE(f.PF_Date.visible());
    EXPECT_EQ(f.Criteria().PanelFrom, 0);
}

// The date dialog hands back a unit and dates; the recent and leaving guests' reports make their own
// conditions of them, which run here against the stays of the fixture.
TEST_P(ReportCatalogueTest, TheGuestListsMakeBoundConditionsOfTheDateDialog) {
    const std::string recentFrom =
        "SELECT B.Bill_id FROM Bills_b B LEFT JOIN Customers C ON C.Hotel_id = B.Hotel_id AND C.Cust_id = B.Cust_id";
    const std::string leavingFrom =
        "SELECT Bills_b.Bill_id FROM Bills_b JOIN Bills_a ON Bills_a.Hotel_id = Bills_b.Hotel_id AND "
        "Bills_a.Bill_id = Bills_b.Bill_id";
    struct Case {
        const char* key;
        const char* unit;
        int from, to;
        std::vector<int> bills;
    };
    const std::vector<Case> cases = {
        {"Recent_customers", "", 0, 0, {1}},           {"Recent_customers", "", 20240701, 0, {1}},
        {"Recent_customers", "101", 20240701, 0, {1}}, {"Recent_customers", "102", 0, 0, {}},
        {"Recent_customers", "10'1", 0, 0, {}},        {"Recent_customers", "1' OR '1'='1", 0, 0, {}},
        {"Leaving_customers", "", 0, 0, {2, 3}},       {"Leaving_customers", "", 20240703, 0, {3}},
        {"Leaving_customers", "", 0, 20240702, {2}},   {"Leaving_customers", "", 20240701, 20240702, {2}},
        {"Leaving_customers", "101", 0, 0, {3}},       {"Leaving_customers", "1' OR '1'='1", 0, 0, {}},
    };
    TRepGenric& f = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.unit + " " + std::to_string(c.from) + ".." + std::to_string(c.to));
        const bool recent = std::string_view(c.key) == "Recent_customers";
        choose(f, c.key);
        TCriteriaResult r;
        r.UnitIdText = c.unit;
        r.DateFrom = c.from;
        r.DateTo = c.to;
        r.DateFromText = c.from ? "from" : "";
        r.OrderText = "dialog's order";
        ts().run([&] { (recent ? f.RecentCustomersCallback() : f.LeavingCustomersCallback())(r); });
        const TCatalogueCriteria crit = f.Criteria();
        EXPECT_EQ(crit.Where.sql.find('\''), std::string::npos) << crit.Where.sql;
        EXPECT_EQ(crit.OrderText, recent ? "C.Cust_name" : "");
        EXPECT_EQ(crit.DateFromText, r.DateFromText);
        EXPECT_EQ(bills(recent ? recentFrom : leavingFrom, crit.Where), c.bills);
    }
}

TEST_P(ReportCatalogueTest, TheValueHandlerGivesTheStayDaysAndTimeTexts) {
    struct Case {
        const char* key;
        const char* name;
        db::Variant value;  // the one column asked for, or DateOut for the days
        std::optional<std::string> expected;
    };
    m().SetupData.TimeAM_PM = false;
    const std::vector<Case> cases = {
        {"LEAVING_CUSTOMERS", "days_count", 20240705, "7"},       // more days than booked
        {"LEAVING_CUSTOMERS", "Days_Count", 20240629, "3"},       // fewer: the booked periods
        {"LEAVING_CUSTOMERS", "Days_Count", db::Variant(), "3"},  // no date out
        {"SERVICES_REPORT", "Service_time", 1430, "14:30"},       // an integer time of the file engine
        {"DAILY_INCOME", "time_IN", " 2:30 PM ", "2:30 PM"},      // a text the query made
        {"INSURANCE_COST", "Damage_time", db::Variant(), ""},      {"JOBS", "Time_in", 1430, std::nullopt},
        {"LEAVING_CUSTOMERS", "Service_time", 1430, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.name);
        std::optional<db::Variant> got;
        ts().run([&] {
            got = RepGenericValue(c.key, c.name, [&](std::string_view field) -> db::Variant {
                if (field == "DateIn") return 20240628;
                if (field == "Freq") return 3;
                return c.value;
            });
        });
        EXPECT_EQ(got.value_or(db::Variant("none")).toString(), c.expected.value_or("none"));
    }
}

// The English layouts are drawn left to right and printed as drawn: the first column of the English
// print stands left of the last, the Arabic print mirrors that.
TEST_P(ReportCatalogueTest, PrintShowsTheChosenReportAsAPdfInTheSessionLanguage) {
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        m().IsRTL = arabic;
        TRepGenric& f = open();
        choose(f, "Daily_income");
        const std::string text = reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(f.btnPRint); });
        EXPECT_TRUE(ts().messages().empty()) << lastMessage();
        // Today's stay row: unit 101 with its rent in the last column.
        const std::size_t unit = text.find("101");
        ASSERT_NE(unit, std::string::npos) << text;
        const std::size_t lineStart = text.rfind('\n', unit) + 1;
        const std::string line = text.substr(lineStart, text.find('\n', unit) - lineStart);
        ASSERT_NE(line.find("0.00"), std::string::npos) << line;
        EXPECT_EQ(line.find("101") < line.find("0.00"), !arabic) << line;
        EXPECT_TRUE(arabic || text.find("Daily income") != std::string::npos) << text;
        ts().run([&] { f.close(); });
    }
}

// One report at a time for a user, whichever of his sessions asks, and a few at once for the server:
// a try past either is refused at once, saying which, and prints nothing.
TEST_P(ReportCatalogueTest, AUserPreparesOneReportAtATimeAndTheServerAFew) {
    TRepGenric& f = open();
    choose(f, "Daily_income");
    {
        // Another session of this user is preparing one.
        TReportSlot other(m().CurrentHotelID, m().CurrentUserID());
        ts().click(f.btnPRint);
        EXPECT_EQ(lastMessage(), "A report of yours is being prepared. Please wait until it is shown.");
        EXPECT_TRUE(produced().empty());
    }
    const std::size_t capacity = TReportSlot::Capacity();
    TReportSlot::SetCapacity(2);
    {
        TReportSlot first(m().CurrentHotelID, 901), second(m().CurrentHotelID, 902);
        ts().click(f.btnPRint);
        EXPECT_EQ(lastMessage(), "The server is preparing other reports. Please try again in a moment.");
        EXPECT_TRUE(produced().empty());
    }
    TReportSlot::SetCapacity(capacity);
    // The slots go with their reports: the next print goes through.
    ts().clearSent();
    ts().click(f.btnPRint);
    EXPECT_FALSE(produced().empty()) << lastMessage();
}

// A criteria dialog closed with Cancel prints nothing; Print then prints the chosen report unfiltered.
// The occupancy tax comes as a CSV file, never as a PDF.
TEST_P(ReportCatalogueTest, CancelledCriteriaPrintNothingAndTheOccupancyTaxIsACsvFile) {
    TRepGenric& f = open();
    choose(f, "TaxBlad_transactionsCSV");
    web::Form* dialog = nullptr;
    for (auto& form : ts().session().forms())
        if (form.get() != &f && form->showing() && form->modal()) dialog = form.get();
    ASSERT_NE(dialog, nullptr) << "the daily criteria dialog opens";
    ts().closeForm(*dialog);
    EXPECT_TRUE(produced().empty());

    ts().click(f.btnPRint);
    EXPECT_TRUE(ts().messages().empty()) << lastMessage();
    const std::vector<std::string> files = produced();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).extension(), ".csv");
    const std::string csv = reportstest::readFile(files[0]);
    EXPECT_NE(csv.find("Bill;Unit;Guest"), std::string::npos) << csv;
    for (const char* stay : {"1;101;Guest", "2;102;Guest", "3;101;Guest"})
        EXPECT_NE(csv.find(stay), std::string::npos) << csv;
}

// The jobs list, the one report with a right of its own, prints the session hotel's jobs only.
TEST_P(ReportCatalogueTest, TheJobsListPrintsTheHotelsOwnJobs) {
    exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 7, 1, 'طبيب', 'Doctor')");
    exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 7, 2, 'محاسب', 'Accountant')");
    exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (2, 7, 3, 'طباخ', 'Cook')");
    exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 3, 4, 'سعودي', 'Saudi')");
    permissions({rights("Jobs", true, false, false, false)});
    TRepGenric& f = open();
    choose(f, "Jobs");
    const std::string text = reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(f.btnPRint); });
    EXPECT_TRUE(ts().messages().empty()) << lastMessage();
    for (const char* job : {"Doctor", "Accountant"}) EXPECT_NE(text.find(job), std::string::npos) << text;
    for (const char* other : {"Cook", "Saudi"}) EXPECT_EQ(text.find(other), std::string::npos) << text;

    // Design hands the browser the layout file the print used.
    ts().clearSent();
    ts().click(f.btn_design);
    EXPECT_NE(sentText().find("Jobs_e.fr3"), std::string::npos) << sentText();

    // Without its layout the print says so and the catalogue stays usable.
    for (const char* file : {"Jobs.fr3", "Jobs_e.fr3"}) fs::remove(fs::path(m().FilesPath) / "Reports" / file);
    ts().click(f.btnPRint);
    EXPECT_NE(lastMessage().find("Can't load report file."), std::string::npos) << lastMessage();
    EXPECT_FALSE(f.lblStatus.visible());
    EXPECT_TRUE(f.showing());
}

VW_INSTANTIATE_ENGINES(ReportCatalogueTest);

}  // namespace
