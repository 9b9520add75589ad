#include "reports/shift_reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database/schema.h"
#include "foundation/safe_readers.h"
#include "platform/report/log.h"
#include "platform/web/user_error.h"
#include "reports/report_output.h"
#include "reports_fixture.h"
#include "session/session_test_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kYesterday = 20240630, kToday = 20240701;

// Hotel 1 on 1 July 2024 at 23:00, the session logged in as user 2 (Sara); user 3 (Omar) is another
// cashier. Bill 1 (Ahmed, unit 101) is open from 29 June 14:00 to 3 July; bill 2 (Mona, unit 102) stayed
// from 30 June 15:00 to 1 July 11:00 and is checked out; bill 3 (unit 103) is open from 5 July. Hotel 2
// numbers its bill, guest and user alike and has vouchers of its own on the same day.
class ShiftReportsTest : public sessiontest::CompanySessionTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    ShiftReportsTest() : CompanySessionTest(sessiontest::moment(2024, 7, 1, 23, 0)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 2;
        m().SetupData.FirmInfo.FirmNameE = "Oasis Hotel";
        m().SetupData.FirmInfo.FirmName = "فندق الواحة";
        reportstest::copyShippedLayouts(fs::path(m().FilesPath) / "Reports");
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'Oasis'), (2, 'Dune')");
        exec(
            "INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 2, 'Sara'), (1, 3, 'Omar'), (2, 2, "
            "'Zaid')");
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Ahmed Saleh'), (1, 6, 'Mona Ali'), "
            "(1, 7, 'Hadi'), (2, 5, 'Khalid Omar')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 1, 'مفرد', 'Single'), (2, 1, 'x', "
            "'Chalet')");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 1), (1, '102', 1), (1, '103', 1), (2, "
            "'101', 1)");
        stay(1, 1, 5, "101", 20240629, 1400, 20240703, 1200, false);
        stay(1, 2, 6, "102", kYesterday, 1500, kToday, 1100, true);
        stay(1, 3, 7, "103", 20240705, 1400, 20240707, 1200, false);
        stay(2, 1, 5, "101", 20240629, 1400, 20240703, 1200, false);
        // hotel, type, id, date, time, guest, bill, debits, credits, pay method, user, deleted
        voucher(1, 0, 1, kYesterday, 2300, 5, 1, 0, 100, 0, 2);  // the night shift's first day
        voucher(1, 0, 2, kToday, 500, 5, 1, 0, 40, 1, 3);        // the night shift's second day
        voucher(1, 0, 3, kToday, 900, 5, 1, 0, 200, 2, 2);
        voucher(1, 0, 4, kToday, 1000, 6, 2, 0, 300, 0, 2);
        voucher(1, 0, 5, kToday, 1000, 5, 1, 0, 999, 0, 2, 1);  // cancelled
        voucher(1, 0, 6, kToday, 1800, 5, 1, 0, 50, 0, 2);      // after the day shift
        voucher(1, 1, 7, kToday, 1200, 5, 1, 30, 0, 0, 2);      // a refund
        voucher(1, 3, 8, kToday, 800, 0, 0, 0, 1000, 0, 2);     // deposit into the box
        voucher(1, 4, 9, kToday, 1500, 0, 0, 400, 0, 0, 3);     // draw from the box
        voucher(1, 5, 10, kToday, 1100, 5, 1, 0, 500, 0, 2);    // insurance
        voucher(1, 0, 11, 20240629, 1500, 5, 1, 0, 70, 0, 2);   // before both shifts
        voucher(1, 0, 12, kToday, 300, 6, 2, 0, 60, 0, 2, 1);   // cancelled, in the night
        voucher(2, 0, 1, kToday, 900, 5, 1, 0, 5000, 0, 2);
        voucher(2, 3, 2, kToday, 900, 0, 0, 0, 7000, 0, 2);
        voucher(2, 5, 3, kToday, 900, 5, 1, 0, 9000, 0, 2);
        voucher(2, 0, 4, kYesterday, 2330, 6, 2, 0, 800, 0, 2);  // hotel 1's bill 2 has none in the night
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    void stay(int hotel, int bill, int cust, const char* unit, int in, int timeIn, int out, int timeOut, bool closed) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Time_in, Date_out, "
            "Date_outH, Time_out, Checked_out) VALUES (?, ?, 1, ?, ?, ?, 14451223, ?, ?, 14451227, ?, ?)",
            {hotel, bill, cust, unit, in, timeIn, out, timeOut, closed ? 1 : 0});
    }
    void voucher(int hotel, int type, int id, int date, int time, int cust, int bill, int debits, int credits, int pay,
                 int user, int deleted = 0) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Cust_id, Bill_id, Debits, Credits, Pay_method, User_id, Deleted) VALUES (?, ?, ?, ?, 14451225, ?, ?, ?, "
            "?, ?, ?, ?, ?)",
            {hotel, type, id, date, time, cust, bill, debits, credits, pay, user, deleted});
    }

    // "unit/voucher day/cash/cheque/card" per row (the day left out when the rows carry none), and the
    // variables.
    struct Result {
        std::vector<std::string> rows;
        std::map<std::string, std::string> vars;
    };
    Result read(const std::optional<TReportData>& data) {
        Result out;
        if (!data) {
            out.rows.push_back("failed: " + (ts().messages().empty() ? std::string() : ts().messages().back()));
            return out;
        }
        const db::Recordset& rs = data->Rows;
        for (std::size_t r = 0; r < rs.recordCount(); ++r) {
            auto at = [&](const char* name) { return rs.value(r, static_cast<std::size_t>(rs.fieldIndex(name))); };
            std::string line = FieldAsTextSafe2(at("Unit_id"));
            if (rs.hasField("Voucherdate")) line += "/" + FieldAsTextSafe2(at("Voucherdate"));
            for (const char* k : {"ShiftCash", "ShiftCheck", "ShiftCard"})
                line += "/" + FieldAsCurrSafe(at(k)).toString();
            out.rows.push_back(line);
        }
        for (const auto& [name, value] : data->Vars) out.vars[name] = value;
        return out;
    }
    Result shift(int from, int to, int timeFrom, int timeTo, int user) {
        return call([&] { return read(ShiftReportData({from, to, timeFrom, timeTo, user})); });
    }
    Result endOfDay(int day) {
        return call([&] { return read(EndOfDayReportData(day)); });
    }
    // The named variables as "name=value" in the order asked.
    static std::vector<std::string> pick(const Result& r, const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& n : names) out.push_back(n + "=" + (r.vars.contains(n) ? r.vars.at(n) : "(none)"));
        return out;
    }
    std::string lastMessage() {
        auto all = ts().messages();
        return all.empty() ? std::string() : all.back();
    }
    static bool havePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }
};

const std::vector<std::string> kBook = {"PrevCredits", "PrevCheckAmount", "EarlierCheck", "StaysCash",
                                        "OtherCash",   "TotalDeposit",    "TotalDraw",    "TotalInsurance",
                                        "BalanceCash", "BalanceCheck",    "BalanceCard",  "BalanceTotal"};

}  // namespace

// A shift is one day or two consecutive days, none after today; the layout may be offered for any
// past pair of days.
TEST(ShiftReportDates, OneDayOrTwoConsecutiveDaysNotAfterToday) {
    const std::string late = "Workday date must be smaller than or equal to today", wrong = "Incorrect Workday date.";
    struct Case {
        int from, to;
        bool design;
        std::string refusal;
    };
    for (const Case& c :
         {Case{kToday, kToday, false, ""}, Case{kYesterday, kToday, false, ""}, Case{20240630, 20240701, false, ""},
          Case{20231231, 20240101, false, ""}, Case{kToday, 20240702, false, late},
          Case{20240702, 20240702, true, late}, Case{20240629, kToday, false, wrong},
          Case{kToday, kYesterday, false, wrong}, Case{20240629, kToday, true, ""}}) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
        std::string got;
        try {
            CheckShiftDates(c.from, c.to, kToday, c.design);
        } catch (const web::UserError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.refusal);
    }
}

// The day shift 08:00-16:00: the stays whose live vouchers fall in it, each with what its guest paid
// by pay method on that day, before and after the shift too; the box adds the book before the shift
// and its movements, the stays' payments of the shift only. For one
// cashier the list stays whole while the amounts and the book are that cashier's. Hotel 2's vouchers
// of the same bill and guest numbers never count.
TEST_P(ShiftReportsTest, DayShiftForAllUsersAndForEachCashier) {
    struct Case {
        int user;
        std::vector<std::string> rows, book, name;
    };
    // clang-format off
    const Case cases[] = {
        {0, {"101/20240701/20/40/200", "102/20240701/300/0/0"},
         {"PrevCredits=170", "PrevCheckAmount=0", "EarlierCheck=40", "StaysCash=270", "OtherCash=0",
          "TotalDeposit=1000", "TotalDraw=400", "TotalInsurance=500", "BalanceCash=1040", "BalanceCheck=40",
          "BalanceCard=200", "BalanceTotal=1280"}, {"UserName=All users"}},
        {2, {"101/20240701/20/0/200", "102/20240701/300/0/0"},
         {"PrevCredits=170", "PrevCheckAmount=0", "EarlierCheck=0", "StaysCash=270", "OtherCash=0",
          "TotalDeposit=1000", "TotalDraw=0", "TotalInsurance=500", "BalanceCash=1440", "BalanceCheck=0",
          "BalanceCard=200", "BalanceTotal=1640"}, {"UserName=Sara"}},
        {3, {"101/20240701/0/40/0", "102/20240701/0/0/0"},
         {"PrevCredits=0", "PrevCheckAmount=0", "EarlierCheck=40", "StaysCash=0", "OtherCash=0",
          "TotalDeposit=0", "TotalDraw=400", "TotalInsurance=0", "BalanceCash=-400", "BalanceCheck=40",
          "BalanceCard=0", "BalanceTotal=-360"}, {"UserName=Omar"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("user " + std::to_string(c.user));
        const Result r = shift(kToday, kToday, 800, 1600, c.user);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(pick(r, kBook), c.book);
        EXPECT_EQ(pick(r, {"UserName"}), c.name);
    }
    EXPECT_EQ(pick(shift(kToday, kToday, 800, 1600, 0), {"DateName", "FromTime", "ToTime"}),
              (std::vector<std::string>{"DateName=(01-07-2024)  -  (01-07-2024)", "FromTime=08:00", "ToTime=16:00"}));
}

// The night shift from 22:00 yesterday to 06:00 today: one row per stay and day of payment, the first
// day from the start time on and the second up to the end time.
TEST_P(ShiftReportsTest, NightShiftRunsIntoTheNextDay) {
    const Result r = shift(kYesterday, kToday, 2200, 600, 0);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"101/20240630/100/0/0", "101/20240701/20/40/200"}));
    EXPECT_EQ(pick(r, {"PrevCredits", "EarlierCheck", "StaysCash", "StaysCheck", "TotalDeposit", "BalanceCash",
                       "BalanceCheck"}),
              (std::vector<std::string>{"PrevCredits=70", "EarlierCheck=0", "StaysCash=100", "StaysCheck=40",
                                        "TotalDeposit=0", "BalanceCash=170", "BalanceCheck=40"}));
    // Nothing was paid in the small hours of yesterday.
    EXPECT_TRUE(shift(kYesterday, kYesterday, 0, 600, 0).rows.empty());
}

// A guest who changed room at 10:00 and paid at the move and again a moment after checking out at
// 13:00: both payments count with the room the guest was in when the shift saw them, once, and none
// falls among the other vouchers. A shift from midnight says so rather than leaving the time blank.
TEST_P(ShiftReportsTest, ShiftPaymentsOfAStayCountWithTheRowThatHoldsThemElseTheLatest) {
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 8, 'Laila')");
    exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '104', 1), (1, '105', 1)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Time_in, Date_out, "
        "Date_outH, Time_out, Checked_out) VALUES (1, 4, 1, 8, '104', 20240629, 14451223, 1400, 20240701, 14451225, "
        "1000, 1), (1, 4, 2, 8, '105', 20240701, 14451225, 1000, 20240701, 14451225, 1300, 1)");
    voucher(1, 0, 13, kToday, 1000, 8, 4, 0, 80, 0, 2);   // at the move
    voucher(1, 0, 14, kToday, 1305, 8, 4, 0, 120, 0, 2);  // taken at check-out, after the stay's last minute
    const Result r = shift(kToday, kToday, 800, 1600, 0);
    EXPECT_EQ(r.rows,
              (std::vector<std::string>{"101/20240701/20/40/200", "102/20240701/300/0/0", "105/20240701/200/0/0"}));
    EXPECT_EQ(pick(r, {"StaysCash", "OtherCash", "BalanceCash"}),
              (std::vector<std::string>{"StaysCash=470", "OtherCash=0", "BalanceCash=1240"}));
    // Before the move the bill's only row held it: the earlier payment stays there.
    voucher(1, 0, 15, kToday, 900, 8, 4, 0, 10, 0, 2);
    EXPECT_EQ(shift(kToday, kToday, 800, 930, 0).rows,
              (std::vector<std::string>{"101/20240701/20/40/200", "104/20240701/10/0/0"}));
    EXPECT_EQ(pick(shift(kToday, kToday, 0, 600, 0), {"FromTime", "ToTime"}),
              (std::vector<std::string>{"FromTime=00:00", "ToTime=06:00"}));
}

// The end of the day lists the open stays covering it with the day's payments inside each stay; a
// stay checked out since and one that starts later are left out, while the rented units count every
// open stay whatever the day. The payment of the checked-out stay is among the other vouchers.
TEST_P(ShiftReportsTest, EndOfDayListsTheOpenStaysCoveringTheDay) {
    const Result today = endOfDay(kToday);
    EXPECT_EQ(today.rows, std::vector<std::string>{"101/20/40/200"});
    EXPECT_EQ(pick(today, {"RentedUnits", "PrevCredits", "StaysCash", "OtherCash", "TotalDeposit", "TotalDraw",
                           "TotalInsurance", "BalanceCash", "BalanceTotal"}),
              (std::vector<std::string>{"RentedUnits=2", "PrevCredits=170", "StaysCash=20", "OtherCash=300",
                                        "TotalDeposit=1000", "TotalDraw=400", "TotalInsurance=500", "BalanceCash=1090",
                                        "BalanceTotal=1330"}));
    const Result before = endOfDay(20240629);
    EXPECT_EQ(before.rows, std::vector<std::string>{"101/70/0/0"});
    EXPECT_EQ(pick(before, {"RentedUnits", "PrevCredits"}),
              (std::vector<std::string>{"RentedUnits=2", "PrevCredits=0"}));
}

// A guest past the planned date out who has not checked out is still in the house: the day lists the
// stay, as the rented units count it; a stay begun after the day is not.
TEST_P(ShiftReportsTest, EndOfDayListsAGuestPastThePlannedDateOut) {
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 8, 'Laila')");
    exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '104', 1)");
    stay(1, 4, 8, "104", 20240627, 1400, kYesterday, 1200, false);
    const Result today = endOfDay(kToday);
    EXPECT_EQ(today.rows, (std::vector<std::string>{"101/20/40/200", "104/0/0/0"}));
    EXPECT_EQ(pick(today, {"RentedUnits"}), std::vector<std::string>{"RentedUnits=3"});
    EXPECT_EQ(endOfDay(20240628).rows, (std::vector<std::string>{"104/0/0/0"}));
}

// The forms refuse a day after today, a gap between the days and a user without the right; their Ok
// prints the stays and the totals in the session's language.
TEST_P(ShiftReportsTest, FormsRefuseOrPrintInBothLanguages) {
    run([] { OpenRep408(); });
    auto& shiftForm = ts().form<TRep408>();
    run([&] { shiftForm.SetDates(kToday, 20240702); });
    ts().click(shiftForm.btnOk);
    EXPECT_EQ(lastMessage(), "Workday date must be smaller than or equal to today");
    run([&] { shiftForm.SetDates(20240629, kToday); });
    ts().click(shiftForm.btnOk);
    EXPECT_EQ(lastMessage(), "Incorrect Workday date.");

    run([] { OpenRep409(); });
    auto& dayForm = ts().form<TRep409>();
    run([&] { dayForm.SetDay(20240702); });
    ts().click(dayForm.btnOk);
    EXPECT_EQ(lastMessage(), "Date Selected must be smaller than or equal to current date");

    m().Permissions = {TzSecUsersFormPreviliges{"Shift_report", "", "", true, true, false, true},
                       TzSecUsersFormPreviliges{"Daily_summary_Report", "", "", false, true, true, true}};
    run([&] { shiftForm.SetDates(kToday, kToday); });
    ts().click(shiftForm.btnDesign);
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task");
    run([&] { dayForm.SetDay(kToday); });
    ts().click(dayForm.btnOk);
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task");
    m().Permissions.clear();
    // Design hands out the layout of the session's language, for any two past days.
    run([&] { shiftForm.SetDates(20240629, kToday); });
    ts().click(shiftForm.btnDesign);
    EXPECT_TRUE(fs::exists(ts().session().folder() / "Shift_report_e.fr3")) << lastMessage();
    run([&] { shiftForm.SetDates(kToday, kToday); });

    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    // The layouts read nothing the reports do not give: the engine has no note on them.
    std::vector<std::string> notes;
    report::setLogger([&](std::string_view line) { notes.emplace_back(line); });
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        const std::string shiftText = reportstest::printedPdfText(ts().session().folder(), [&] {
            run([&] {
                shiftForm.FromTime.setTime(800);
                shiftForm.ToTime.setTime(1600);
            });
            ts().click(shiftForm.btnOk);
        });
        // The rows add up to what the stays paid on the day (320), the hand-over to the shift's (270).
        for (const char* want : {"Ahmed Saleh", "Mona Ali", "320.00", "270.00", "1,040.00", "1,280.00", "1,000.00"})
            EXPECT_NE(shiftText.find(want), std::string::npos) << want << "\n" << shiftText;
        EXPECT_NE(shiftText.find(arabic ? "الوردية" : "WorkDay Report"), std::string::npos) << shiftText;
        EXPECT_EQ(shiftText.find("5,000"), std::string::npos) << "another hotel's voucher";

        const std::string dayText =
            reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(dayForm.btnOk); });
        for (const char* want : {"Ahmed Saleh", "20.00", "1,090.00", "1,330.00"})
            EXPECT_NE(dayText.find(want), std::string::npos) << want << "\n" << dayText;
        EXPECT_EQ(dayText.find("Mona Ali"), std::string::npos) << "a checked-out stay";
    }
    report::setLogger({});
    EXPECT_EQ(notes, std::vector<std::string>{});
}

VW_INSTANTIATE_ENGINES(ShiftReportsTest);

// Twenty more guests who paid in the day shift: the stays fill the first page and the balances go to
// a second. Every page of either report carries the hotel, the title and the day, the page that holds
// only the balances too.
TEST_P(ShiftReportsTest, EveryPageOfTheShiftAndDayReportsCarriesItsHeader) {
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    for (int i = 0; i < 20; ++i) {
        const std::string unit = std::to_string(301 + i);
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, ?, 1)", {unit});
        stay(1, 101 + i, 7, unit.c_str(), kYesterday, 1400, 20240703, 1200, false);
        voucher(1, 0, 101 + i, kToday, 900, 7, 101 + i, 0, 10, 0, 2);
    }
    run([] { OpenRep408(); });
    auto& shiftForm = ts().form<TRep408>();
    run([&] {
        shiftForm.SetDates(kToday, kToday);
        shiftForm.FromTime.setTime(800);
        shiftForm.ToTime.setTime(1600);
    });
    run([] { OpenRep409(); });
    auto& dayForm = ts().form<TRep409>();
    run([&] { dayForm.SetDay(kToday); });
    struct Case {
        web::Button& ok;
        const char *title, *titleA, *day, *dayA;
    } cases[] = {{shiftForm.btnOk, "WorkDay Report", "تقريرالوردية", "(01-07-2024)", "2024-07-01"},
                 {dayForm.btnOk, "End of day Report", "تقريرنهايةاليوم", "Day:", "اليوم:"}};
    for (bool arabic : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.title) + (arabic ? ", Arabic" : ", English"));
            m().IsRTL = arabic;
            const std::string text = reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(c.ok); });
            std::vector<std::string> pages;
            std::stringstream all(text);
            for (std::string page; std::getline(all, page, '\f');)
                if (!reportstest::squeeze(page).empty()) pages.push_back(page);
            ASSERT_EQ(pages.size(), 2u) << text;
            for (const std::string& page : pages) {
                const std::string squeezed = reportstest::squeeze(page);
                EXPECT_NE(page.find("Oasis Hotel"), std::string::npos) << page;
                EXPECT_NE(squeezed.find(reportstest::squeeze(arabic ? c.titleA : c.title)), std::string::npos) << page;
                EXPECT_NE(squeezed.find(reportstest::squeeze(arabic ? c.dayA : c.day)), std::string::npos) << page;
            }
        }
}
