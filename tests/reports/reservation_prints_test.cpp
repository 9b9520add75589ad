/*
 * Checks the reservation list and its printed form, and the phone call report of a stay, against a
 * small hotel built in the database before each fixture test. List tests read the rows directly
 * and compare reservation numbers. Print tests run the report, turn the PDF left in the session's
 * folder into text and search it. The fixture supplies the firm, layouts, guests and reservations,
 * while the call test adds its own stay and a separate SQLite file of calls. Expected results
 * depend on these shared rows, so a changed date, flag or guest name can alter several tests.
 */
#include "reports/reservation_prints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "database/schema.h"
#include "foundation/safe_readers.h"
#include "platform/db/connection.h"
#include "reports_fixture.h"
#include "session/session_test_fixture.h"
#include "support/calls_database.h"

namespace fs = std::filesystem;

namespace {

using sessiontest::money;

// Hotel 1 with three guests and a booking user, and reservations of every state: 1 live (unit 101,
// 1 March), 2 converted (group 5, a suite, 5 March), 3 cancelled (3 March), 4 live (an attached
// room, 7 March) and 6 live but booked for a guest of another hotel; backup reservation 1 of unit
// 103. Reservation 1 holds a deposit of 300 less a refund of 50.
class ReservationPrintTest : public sessiontest::CompanySessionTest {
protected:
    // GoogleTest runs this before it constructs the suite's first fixture, so the registration is
    // done by the time the constructor inserts its rows.
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    ReservationPrintTest() : CompanySessionTest(sessiontest::moment(2024, 3, 10, 10, 0)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 3;
        m().SetupData.FirmInfo.FirmName = "فندق الواحة";
        m().SetupData.FirmInfo.FirmNameE = "Oasis Hotel";
        m().SetupData.FirmInfo.Address = "الرياض، شارع الملك فهد";
        m().SetupData.FirmInfo.AddressE = "King Fahd Road, Riyadh";
        m().SetupData.FirmInfo.Phone = "011 456 7890";
        const fs::path reports = fs::path(m().FilesPath) / "Reports";
        fs::create_directories(reports);
        // With VW_SOURCE_DIR unset nothing is copied and the Reports folder gets no layouts from
        // here.
        if (const char* source = std::getenv("VW_SOURCE_DIR"))
            for (auto& f : fs::directory_iterator(fs::path(source) / "files" / "Reports"))
                fs::copy_file(f.path(), reports / f.path().filename(), fs::copy_options::overwrite_existing);
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 7, 'Ahmed Saleh')");
        // The three names are chosen for the name filter. If "_" acted as a wildcard, "A_" would
        // match all three guests; as a plain character it matches only guest 9.
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 8, 'Ahmad_Ali')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'A_mad Nour')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (2, 10, 'Other Hotel Guest')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 3, 'clerk1')");
        add("Reservations", {1, 20240301, 7, "101", 0, 0, 0, 0, 0});
        // Converted reservations carry the deleted flag as well, so it is the converted flag that
        // separates this row from the cancelled reservation 3.
        add("Reservations", {2, 20240305, 8, "102", 1, 1, 5, 1, 0});
        add("Reservations", {3, 20240303, 7, "101", 1, 0, 0, 0, 0});
        add("Reservations", {4, 20240307, 9, "105", 0, 0, 0, 0, 1});
        // Guest 10 exists only under hotel 2, so reservation 6 must be missing from every expected
        // list.
        add("Reservations", {6, 20240308, 10, "106", 0, 0, 0, 0, 0});
        // The number 1 is also used by a live reservation; unit 103 occurs only here and shows
        // which table was read.
        add("BackupReservations", {1, 20240302, 7, "103", 0, 0, 0, 0, 0});
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Cust_id, Bill_id, Debits, Credits, Pay_method, Deleted) VALUES (1, 0, 1, 20240301, 0, 900, 7, -1, 0, 300, "
            "0, 0), (1, 1, 2, 20240302, 0, 900, 7, -1, 50, 0, 0, 0)");
    }

    // The rows above are filled by position, so the member order matters: swapped integers would
    // still compile. Reservation 2 ends in 1, 1, 5, 1, 0: deleted, converted, group 5, suite, not
    // attached.
    struct Res {
        int id, date, cust;
        const char* unit;
        int deleted, converted, group, suite, attached;
    };
    // The table name is joined into the SQL because a placeholder cannot stand for an identifier;
    // the nine values are bound in column order. Every row shares the stay of 20 to 22 March, the
    // rate 250 and user 3, which the print and credit tests look for.
    void add(const char* table, const Res& r) {
        exec(std::string("INSERT INTO ") + table +
                 " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, Unit_id, Date_in, Date_out, "
                 "Rate_type, Rate, Freq, Voucher_id, User_id, Deleted, Converted_TRent, Main_Trans_id, Is_Suite, "
                 "Is_AttchedRoom) VALUES (1, ?, ?, 14450920, 1030, ?, ?, 20240320, 20240322, 0, 250, 2, 0, 3, ?, ?, ?, "
                 "?, ?)",
             {r.id, r.date, r.cust, r.unit, r.deleted, r.converted, r.group, r.suite, r.attached});
    }
    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }

    // The Trans_id of the rows in their order, "-" when nothing came back.
    std::string ids(const TRep414Filter* f) {
        return call([&] {
            std::optional<db::Recordset> rows = ReservationListData(f);
            // Only a missing recordset gives "-"; a recordset without rows falls through the loop
            // and gives "".
            if (!rows) return std::string("-");
            std::string out;
            for (std::size_t r = 0; r < rows->recordCount(); ++r)
                out += (out.empty() ? "" : ",") +
                       rows->value(r, static_cast<std::size_t>(rows->fieldIndex("Trans_id"))).toCurrency().toString();
            return out;
        });
    }

    std::string printedText(const std::function<void()>& print) {
        const fs::path folder = ts().session().folder();
        // Old PDFs go first, otherwise a print that produces nothing would return the previous
        // print's text, and the second language could be checked against the first one's page.
        for (auto& f : fs::directory_iterator(folder))
            if (f.path().extension() == ".pdf") fs::remove(f.path());
        run(print);
        for (auto& f : fs::directory_iterator(folder)) {
            if (f.path().extension() != ".pdf") continue;
            // The added suffix makes the extension ".txt", so a leftover text file is never taken
            // for a PDF.
            const fs::path txt = f.path().string() + ".txt";
            if (std::system(
                    ("pdftotext -layout -enc UTF-8 '" + f.path().string() + "' '" + txt.string() + "'").c_str()) != 0)
                return "(pdftotext failed)";
            return reportstest::readFile(txt);
        }
        return {};
    }
};

}  // namespace

TEST(ReservationPrintTexts, CallDurationsAndNamePatterns) {
    EXPECT_EQ(CallDurationText(3725), "01:02:05");
    // 400000 seconds are 111 hours (399600), 6 minutes and 40 seconds: hours run on past 24 and
    // may take three digits.
    EXPECT_EQ(CallDurationText(400000), "111:06:40");
    EXPECT_EQ(CallDurationText(0), "00:00:00");
    EXPECT_EQ(ReservationNamePattern("Ah"), "Ah%");
    EXPECT_EQ(ReservationNamePattern("A*li"), "A%li%");
    EXPECT_EQ(ReservationNamePattern("50%_\\"), "50\\%\\_\\\\%");
}

// The whole list keeps cancelled reservations; a filtered one only live and converted ones. Every
// filter value is bound: a name's "_" is only itself, and a quote in a unit finds nothing.
TEST_P(ReservationPrintTest, FiltersPickTheirRowsNewestFirst) {
    // The order follows the booking date, not the number: reservation 2 of 5 March comes before 3
    // of 3 March.
    EXPECT_EQ(ids(nullptr), "4,2,3,1");
    // An empty filter is not the same as no filter: it drops the cancelled 3. A single date
    // restricts nothing, whereas 2 to 6 March leaves 2, as 3 is cancelled. Suite and attached
    // together widen the choice to rows having either.
    struct Case {
        const char* name;
        TRep414Filter f;
        const char* want;
    } cases[] = {
        {"no filter", {}, "4,2,1"},
        {"customer", {.CustId = "7"}, "1"},
        {"unit", {.UnitId = "101"}, "1"},
        {"unit with a quote", {.UnitId = "101' OR '1'='1"}, ""},
        {"name beginning", {.CustNameMask = "Ah"}, "2,1"},
        {"underscore is itself", {.CustNameMask = "A_"}, "4"},
        {"star inside", {.CustNameMask = "*Ali"}, "2"},
        {"reservation numbers", {.TransIds = "1, 4"}, "4,1"},
        {"group numbers", {.MainTransIds = "5"}, "2"},
        {"only one date", {.DateFrom = 20240304}, "4,2,1"},
        {"booking dates", {.DateFrom = 20240302, .DateTo = 20240306}, "2"},
        {"suite", {.Suite = true}, "2"},
        {"attached", {.Attached = true}, "4"},
        {"suite or attached", {.Suite = true, .Attached = true}, "4,2"},
        {"backup", {.FromBackup = true}, "1"},
        {"backup by unit", {.UnitId = "103", .FromBackup = true}, "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(&c.f), c.want) << c.name;
}

TEST_P(ReservationPrintTest, NumberFiltersRefuseTextAndCreditsCountLiveVouchers) {
    // A refusal ends the handler with its box, so no rows come back.
    for (const char* bad : {"7 or 1=1", "x"}) {
        // The bad text is tried as a whole customer number and as the second item of a list, so a
        // valid first number must not let the rest through.
        for (const TRep414Filter& f :
             {TRep414Filter{.CustId = bad}, TRep414Filter{.TransIds = std::string("1,") + bad}}) {
            // Clearing first makes the count of one below belong to this case alone.
            ts().clearSent();
            // An empty result set would give "" too; the message checked next is what proves the
            // refusal.
            EXPECT_EQ(ids(&f), "");
            ASSERT_EQ(ts().messages().size(), 1u);
            EXPECT_EQ(ts().messages().front(), kRep414BadNumberE);
        }
    }

    TRep414Filter one{.TransIds = "1"};
    const std::string credit = call([&] {
        auto rows = ReservationListData(&one);
        return FieldAsCurrSafe(rows->field("ActualCredits")).toString() + " " + rows->field("Transtime").toString() +
               " " + rows->field("Cust_name").toString() + " " + rows->field("User_name").toString();
    });
    // The text up to the first blank is the credit: 300 paid in less 50 refunded.
    EXPECT_EQ(credit.substr(0, credit.find(' ')), "250");
    EXPECT_NE(credit.find("Ahmed Saleh clerk1"), std::string::npos) << credit;
}

// The print shows the firm, the title and the rows in both languages; without the right nothing.
TEST_P(ReservationPrintTest, PrintsInBothLanguagesAndOnlyWithTheRight) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    for (bool arabic : {true, false}) {
        m().IsRTL = arabic;
        const std::string text =
            printedText([] { PrintRep414Filtered("", "", "Ah", "", "", 0, 0, false, false, false); });
        for (const char* w : {"Ahmed Saleh", "Ahmad_Ali", "clerk1", "Oasis Hotel", "250.00"})
            EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
        // The mask "Ah" becomes "Ah%", which leaves out guest 9.
        EXPECT_EQ(text.find("A_mad"), std::string::npos);
        EXPECT_NE(text.find(arabic ? "2024-03-20" : "20-03-2024"), std::string::npos) << text;
    }
    // This follows the loop because the prints above need the right that is withdrawn here.
    m().Permissions = {TzSecUsersFormPreviliges{"Rep_414", "", "", false, true, true, true}};
    EXPECT_EQ(printedText([] { PrintRep414(); }), "");
}

// Every call of the stay's window is listed, charged or not, with its duration as hours, minutes and
// seconds; a stay whose calls are all charged already has nothing to print.
TEST_P(ReservationPrintTest, PhoneCallsListTheStaysCalls) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    // The extension 201 is the one that every call below carries.
    exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Phone_ext) VALUES (1, '101', 1, '201')");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
        "Checked_out) VALUES (1, 55, 1, 7, '101', 20240308, 1400, 20240312, 1200, 0)");
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "calls.db").string();
    std::unique_ptr<db::Connection> calls = db::openSqlite(file);
    testsupport::createCallsTables(*calls);
    // Call type 3 of this hotel and of hotel 2, cost item 4.
    calls->exec("INSERT INTO Lists VALUES (1, 1, 3, 'دولية', 'International'), (2, 1, 3, 'x', 'Elsewhere')");
    calls->exec("INSERT INTO Table_01 VALUES (4, 'جوال', 'Mobile'), (5, 'x', 'Landline')");
    auto addCall = [&](int id, int day, int duration, const char* phone, db::Variant invoice) {
        calls->exec(
            "INSERT INTO Calls (Call_id, Call_type, Call_date, Trunk, Ext, Duration, Phone, Call_key, Key_id, Cost, "
            "Invoice_id) VALUES (?, 3, ?, 1, 201, ?, ?, 7, 4, 12.5, ?)",
            {id, db::DateTime{2024, 3, day, 10, 0, 0}, duration, phone, invoice});
    };
    // Call 1 is already charged to bill 55 and call 2 is not, so the list has to hold both kinds.
    addCall(1, 9, 3725, "0501234567", db::Currency::fromInt(55));
    addCall(2, 10, 400000, "0559876543", db::Variant());
    addCall(3, 20, 60, "0500000000", db::Variant());  // after the stay
    m().SetupData.DayEnd = 1400;
    m().SetupData.LinkToTelvarin = true;
    m().SetupData.TelvarinPath = file;
    for (bool arabic : {true, false}) {
        m().IsRTL = arabic;
        const std::string text = printedText([] { PrintRep433(1, db::Currency::fromInt(55)); });
        for (const char* w : {"01:02:05", "111:06:40", "0501234567", "0559876543", "101", "Oasis Hotel"})
            EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
        EXPECT_EQ(text.find("0500000000"), std::string::npos);
        // The call's type and cost item by their names in the session's language.
        reportstest::expectHas(reportstest::squeeze(text),
                               {arabic ? "دولية" : "International", arabic ? "جوال" : "Mobile"});
        EXPECT_EQ(text.find("Elsewhere"), std::string::npos) << "hotel 2's call type";
    }
    // With call 2 charged as well, no call in the stay's window is left uncharged, and the same
    // report that printed above now gives only a message.
    calls->exec("UPDATE Calls SET Invoice_id = 55");
    ts().clearSent();
    EXPECT_EQ(printedText([] { PrintRep433(1, db::Currency::fromInt(55)); }), "");
    EXPECT_EQ(ts().messages().back(), "No Phone Calls");
}

// This test needs no pdftotext, since it reads the message and not a page. It adds neither a stay
// nor a calls file.
TEST_P(ReservationPrintTest, PhoneCallsWithoutTheCallAccountingSayNoPhoneCalls) {
    m().SetupData.LinkToTelvarin = false;
    run([] { PrintRep433(1, db::Currency::fromInt(55)); });
    // Stops the test here when no message came, as back() on an empty vector is undefined.
    ASSERT_FALSE(ts().messages().empty());
    EXPECT_EQ(ts().messages().back(), "No Phone Calls");
}

// TEST_P bodies run only once instantiated; the plain TEST of durations and patterns does not
// depend on this.
VW_INSTANTIATE_ENGINES(ReservationPrintTest);
