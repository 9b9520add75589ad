#include "reports/group_prints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/schema.h"
#include "foundation/safe_readers.h"
#include "platform/db/connection.h"
#include "reports/reservation_prints.h"
#include "reports_fixture.h"
#include "session/session_test_fixture.h"
#include "support/db_snapshot.h"

namespace fs = std::filesystem;

namespace {

using db::Currency;
using sessiontest::money;

// Two hotels of a chain that number their guests, users and unit types alike. Hotel 1 holds group 5:
// reservation 1 (unit 101, Ahmed), 2 (cancelled), 8 (unit 102, booked by a user since removed) and
// backup reservation 1 (unit 103, Sara); reservation 3 is another group's. Hotel 2 holds reservation
// 4, also numbered group 5 there, of chain 900 with reservation 1 of hotel 1.
class GroupPrintsTest : public sessiontest::CompanySessionTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    GroupPrintsTest() : CompanySessionTest(sessiontest::moment(2024, 3, 10, 10, 0)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 3;
        m().SetupData.FirmInfo.FirmName = "فندق الواحة";
        m().SetupData.FirmInfo.FirmNameE = "Oasis Hotel";
        useDefaultBusinessDay();
        reportstest::copyShippedLayouts(fs::path(m().FilesPath) / "Reports");
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'Oasis'), (2, 'Dune')");
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 7, 'Ahmed Saleh'), (1, 8, 'Sara Ali'), "
            "(2, 7, 'Khalid Omar')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 3, 'clerk1'), (2, 3, 'clerk2')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 1, 'مفرد', 'Single'), "
            "(1, 2, 'جناح', 'Suite'), (2, 1, 'شاليه', 'Chalet')");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 1), (1, '102', 2), (1, '103', 1), "
            "(2, '201', 1)");
        add("Reservations", {1, 1, 7, "101", 5, 900});
        add("Reservations", {1, 2, 8, "102", 5, 0, 1});
        add("Reservations", {1, 3, 7, "101", 6, 0});
        add("Reservations", {1, 8, 8, "102", 5, 0, 0, 99});
        add("BackupReservations", {1, 1, 8, "103", 5, 0});
        add("Reservations", {2, 4, 7, "201", 5, 900});
        // Reservation 1 holds 300 less a refund of 50 in hotel 1; hotel 2's voucher of the same key is its own.
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, Deleted) VALUES (1, 0, 1, 20240301, 7, -1, 0, 300, 0), (1, 1, 2, 20240302, 7, -1, 50, 0, 0), "
            "(2, 0, 1, 20240301, 7, -4, 0, 120, 0)");
    }

    struct Res {
        int hotel, id, cust;
        const char* unit;
        int group, chain;
        int deleted = 0, user = 3;
    };
    void add(const char* table, const Res& r) {
        exec(std::string("INSERT INTO ") + table +
                 " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, Unit_id, Date_in, Date_out, "
                 "Date_inH, Date_outH, Rate_type, Rate, Freq, Voucher_id, User_id, Deleted, Converted_TRent, "
                 "Main_Trans_id, Unique_Trans_ID, RequiredCapacity) VALUES (?, ?, 20240301, 14450820, 1430, ?, ?, "
                 "20240320, 20240322, 14450910, 14450912, 0, 250, 2, 0, ?, ?, 0, ?, ?, 2)",
             {r.hotel, r.id, r.cust, r.unit, r.user, r.deleted, r.group, r.chain});
    }
    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }

    // "hotel/trans/guest/user/backup/credits" per row, in the print's order.
    std::string unitsOf(int key, bool chain) {
        return call([&] {
            std::optional<db::Recordset> rows = GroupReservationPrintData(Currency::fromInt(key), chain);
            if (!rows) return std::string("-") + (ts().messages().empty() ? "" : ts().messages().back());
            std::string out;
            for (rows->first(); !rows->eof(); rows->next())
                out += FieldAsStrSafe(*rows, "Hotel_ID") + "/" + FieldAsStrSafe(*rows, "Trans_id") + "/" +
                       FieldAsStrSafe(*rows, "Cust_name") + "/" + FieldAsStrSafe(*rows, "User_name") + "/" +
                       FieldAsStrSafe(*rows, "FromBackup") + "/" + FieldAsCurrSafe(*rows, "ActualCredits").toString() +
                       ";";
            return out;
        });
    }

    std::string printedText(const std::function<void()>& print) {
        return reportstest::printedPdfText(ts().session().folder(), [&] { run(print); });
    }
    static bool havePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }
};

// Group rent 9 of hotel 1: bill 1 (Ahmed, discount 20, paid 50) left unit 101 for unit 102 on 3 March;
// bill 2 (Sara, discount 10, paid 30) stayed its 2 days in unit 103. Hotel 2 has a bill
// of a group 9 of its own.
class GroupRentInvoiceTest : public GroupPrintsTest {
protected:
    GroupRentInvoiceTest() {
        exec("UPDATE LRemarks SET Name_a = 'تغيير وحدة', Name_e = 'Room change' WHERE Remark_id = 3");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Special_disc, Credits, "
            "Main_Bill_id) VALUES (1, 1, 20240301, 0, 7, 20, 50, 9), (1, 2, 20240301, 0, 8, 10, 30, 9), "
            "(2, 1, 20240301, 0, 7, 0, 0, 9)");
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, Deleted) VALUES (1, 0, 11, 20240301, 7, 1, 0, 50, 0), (1, 0, 12, 20240301, 8, 2, 0, 30, 0)");
        stay(1, 1, 1, 7, "101", 20240301, 1500, 20240303, 1200, 2, 3);
        stay(1, 1, 2, 7, "102", 20240303, 1200, 20240305, 1200, 2, 0);
        stay(1, 2, 1, 8, "103", 20240301, 1500, 20240303, 1200, 2, 0);
        stay(2, 1, 1, 7, "201", 20240301, 1500, 20240303, 1200, 2, 0);
        // Bill 1's services: before its check-in (not counted), inside its first stay, at its last check-out.
        exec(
            "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_dateH, Service_time, "
            "Qty, Cost) VALUES (1, 1, 1, 2, 20240301, 0, 1459, 1, 1000), (1, 1, 2, 2, 20240301, 0, 1600, 1, 7), "
            "(1, 1, 3, 2, 20240305, 0, 1200, 1, 3)");
    }
    void stay(int hotel, int bill, int row, int cust, const char* unit, int dateIn, int timeIn, int dateOut,
              int timeOut, int freq, int remark) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Rate_type, Rate, Freq, Cost, Checked_out, Remark_id, Rate_Extra_day, Rate_Decreased_day, RentedCapacity, "
            "Main_Bill_id, Main_Row_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 100, ?, 200, 1, ?, 70, 60, 2, 9, 1)",
            {hotel, bill, row, cust, unit, dateIn, timeIn, dateOut, timeOut, freq, remark});
    }
};

}  // namespace

// Lines by unit type and unit; a bill's discount on its first line only; services inside each stay; the
// note says a change of room (no day rate) or the days beyond the booking (at the extra-day rate).
TEST_P(GroupRentInvoiceTest, LinesCarryTheirServicesDiscountsAndNotesAndTheGroupsBalance) {
    const std::optional<TGroupRentInvoice> inv = call([] { return GroupRentInvoiceData(9); });
    ASSERT_TRUE(inv);
    // Ahmed counts once, with his persons, on the room he holds now.
    struct Want {
        const char *unit, *disc, *services, *note;
        db::Variant dayCost;
        int units, persons;
    } want[] = {{"101", "20", "7", "Room change", db::Variant(), 0, 0},
                {"103", "10", "0", "Extra days : 0", money("70"), 1, 2},
                {"102", "0", "3", "Extra days : 0", money("70"), 1, 2}};
    const db::Recordset& l = inv->Lines;
    ASSERT_EQ(l.recordCount(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        auto at = [&](const char* f) { return l.value(r, static_cast<std::size_t>(l.fieldIndex(f))); };
        SCOPED_TRACE(want[r].unit);
        EXPECT_EQ(FieldAsStrSafe(at("Unit_id")), want[r].unit);
        EXPECT_EQ(FieldAsCurrSafe(at("Special_disc")), money(want[r].disc));
        EXPECT_EQ(FieldAsCurrSafe(at("TotalCost_c")), money(want[r].services));
        EXPECT_EQ(FieldAsStrSafe(at("RemarkNoteE")), want[r].note);
        EXPECT_EQ(at("DayCost").isNull(), want[r].dayCost.isNull());
        if (!want[r].dayCost.isNull()) {
            EXPECT_EQ(FieldAsCurrSafe(at("DayCost")), want[r].dayCost.toCurrency());
        }
        EXPECT_EQ(FieldAsCurrSafe(at("LineTotal")),
                  FieldAsCurrSafe(at("Cost")) + money(want[r].services) - money(want[r].disc));
        EXPECT_EQ(FieldAsIntSafe(at("UnitCount")), want[r].units);
        EXPECT_EQ(FieldAsIntSafe(at("PersonCount")), want[r].persons);
    }
    std::map<std::string, db::Variant> v(inv->Variables.begin(), inv->Variables.end());
    // Each bill's credits count once: the group owes its total less 80.
    EXPECT_EQ(v["TotalCredits"].toCurrency(), money("80"));
    EXPECT_EQ(v["Discounts"].toCurrency(), money("30"));
    // The foot is what the group's bills charge: every service of bill 1, the one dated before its stay too.
    EXPECT_EQ(v["ServicesCost"].toCurrency(), money("1010"));
    EXPECT_EQ(v["RentDue"].toCurrency(), v["RentCost"].toCurrency() - money("80"));
    EXPECT_GT(v["RentDue"].toCurrency(), Currency());
    EXPECT_EQ(v["BalanceLblE"].toString(), "Due from the group");
    EXPECT_FALSE(call([] { return GroupRentInvoiceData(0); }));
}

// A stay begun and ended inside one overlap window (10:00 to 13:00) is charged a day: its line tells no
// day short of its booking, as its bill and its final invoice count it.
TEST_P(GroupRentInvoiceTest, ASameDayStayChargedADayIsNotShortOfItsBooking) {
    exec(
        "UPDATE Bills_b SET Date_in = 20240303, Time_in = 1000, Date_out = 20240303, Time_out = 1300, Freq = 1 "
        "WHERE Hotel_id = 1 AND Bill_id = 2");
    const std::optional<TGroupRentInvoice> inv = call([] { return GroupRentInvoiceData(9); });
    ASSERT_TRUE(inv);
    const db::Recordset& l = inv->Lines;
    const auto field = [&](std::size_t r, const char* f) {
        return l.value(r, static_cast<std::size_t>(l.fieldIndex(f)));
    };
    std::size_t sara = l.recordCount();
    for (std::size_t r = 0; r < l.recordCount(); ++r)
        if (FieldAsStrSafe(field(r, "Unit_id")) == "103") sara = r;
    ASSERT_LT(sara, l.recordCount());
    EXPECT_EQ(FieldAsStrSafe(field(sara, "RemarkNoteE")), "Extra days : 0");
    EXPECT_EQ(FieldAsStrSafe(field(sara, "RemarkNoteA")), "خروج متأخر : 0");
    EXPECT_EQ(FieldAsCurrSafe(field(sara, "DayCost")), money("70"));
}

// The group's bills were closed under an older rule: their headers hold 555 (VAT 33, municipality 4)
// and 222 (VAT 11, municipality 2), which today's rules would price otherwise. The print of the closed
// group shows what they hold and writes nothing. With bill 2 still open, the print prices bill 2 up
// to now and leaves bill 1 as its check-out wrote it.
TEST_P(GroupRentInvoiceTest, ClosedBillsPrintWhatTheyHoldAndAreNeverWritten) {
    exec(
        "UPDATE Bills_a SET Checked_out = 1, Total_Cost = 555, Added_Tax_amount = 33, Tax_Balady_amount = 4 "
        "WHERE Hotel_id = 1 AND Bill_id = 1");
    exec(
        "UPDATE Bills_a SET Checked_out = 1, Total_Cost = 222, Added_Tax_amount = 11, Tax_Balady_amount = 2 "
        "WHERE Hotel_id = 1 AND Bill_id = 2");
    exec("UPDATE Bills_b SET Added_Tax_Perc = 15, Tax_Balady_Perc = 2 WHERE Hotel_id = 1");
    auto bill1 = [this] {
        std::string rows;
        for (const char* table : {"Bills_a", "Bills_b"}) {
            const db::Recordset rs = conn().query(std::string("SELECT * FROM ") + table +
                                                  " WHERE Hotel_id = 1 AND Bill_id = 1 ORDER BY 1, 2, 3");
            for (std::size_t r = 0; r < rs.recordCount(); ++r)
                for (std::size_t c = 0; c < rs.columnCount(); ++c) rows += rs.value(r, c).toString() + "|";
        }
        return rows;
    };
    const std::string closed = bill1();
    const testsupport::DbSnapshot before = testsupport::takeSnapshot(conn());
    const std::optional<TGroupRentInvoice> inv = call([] { return GroupRentInvoiceData(9); });
    ASSERT_TRUE(inv);
    EXPECT_EQ(testsupport::snapshotDifference(before, testsupport::takeSnapshot(conn())), "");
    std::map<std::string, db::Variant> v(inv->Variables.begin(), inv->Variables.end());
    EXPECT_EQ(v["RentCost"].toCurrency(), money("777"));
    EXPECT_EQ(v["AddedTaxamount"].toCurrency(), money("44"));
    EXPECT_EQ(v["Tax_Balady_amount"].toCurrency(), money("6"));
    EXPECT_EQ(v["Added_Tax_Perc"].toCurrency(), money("15"));
    EXPECT_EQ(v["TotalCredits"].toCurrency(), money("80"));
    EXPECT_EQ(v["RentDue"].toCurrency(), money("697"));

    exec("UPDATE Bills_a SET Checked_out = 0 WHERE Hotel_id = 1 AND Bill_id = 2");
    ASSERT_TRUE(call([] { return GroupRentInvoiceData(9); }));
    EXPECT_EQ(bill1(), closed);
}

TEST_P(GroupRentInvoiceTest, InvoicePrintsInBothLanguagesAndOnlyWithTheRight) {
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        m().IsRTL = arabic;
        const std::string text = printedText([] { PrintRep471(false, 9); });
        std::vector<std::string> words = {"Ahmed Saleh", "Sara Ali", "101", "102", "103", "Oasis Hotel"};
        if (arabic)
            words.insert(words.end(), {"2024-03-01"});
        else
            words.insert(words.end(), {"Group rent invoice", "Room change", "Extra days : 0", "01-03-2024",
                                       "Due from the group", "Page 1 of 1"});
        for (const std::string& w : words) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
        // Two rooms and four persons, though Ahmed's change of room left three rows: each unit type
        // counts the guests whose room is of it now.
        const std::string counts = reportstest::squeeze(text);
        const std::vector<std::string> totals =
            arabic ? std::vector<std::string>{"إجماليالمجموعة2:وحدة4شخص", "1وحدة2شخص"}
                   : std::vector<std::string>{"Grouptotal:2units4persons", "1units2persons"};
        for (const std::string& w : totals) EXPECT_NE(counts.find(w), std::string::npos) << w << "\n" << text;
        std::size_t typeFooters = 0;
        for (std::size_t at = counts.find(totals[1]); at != std::string::npos; at = counts.find(totals[1], at + 1))
            ++typeFooters;
        EXPECT_EQ(typeFooters, 2u) << text;
        EXPECT_EQ(text.find("201"), std::string::npos);
    }
    EXPECT_EQ(printedText([] { PrintRep471(false, 0); }), "");
    m().Permissions = {TzSecUsersFormPreviliges{"Rep_471", "", "", false, true, true, true}};
    m().IsRTL = false;
    ts().clearSent();
    EXPECT_EQ(printedText([] { PrintRep471(false, 9); }), "");
    ASSERT_EQ(ts().messages().size(), 1u);
    EXPECT_EQ(ts().messages().front(), "You have no permission to print the group invoice.");
}

// The group print reads its own hotel only, the chain print every hotel of the key with each row's
// names and credits of its own hotel; cancelled rows are left out, a row whose user is gone is kept.
TEST_P(GroupPrintsTest, GroupAndChainRowsKeepToTheirHotels) {
    EXPECT_EQ(unitsOf(5, false), "1/1/Ahmed Saleh/clerk1/0/250;1/1/Sara Ali/clerk1/1/250;1/8/Sara Ali//0/0;");
    EXPECT_EQ(unitsOf(900, true), "1/1/Ahmed Saleh/clerk1/0/250;2/4/Khalid Omar/clerk2/0/120;");
    EXPECT_EQ(unitsOf(7, false), "");
    exec("UPDATE Reservations SET Deleted = 1");
    exec("UPDATE BackupReservations SET Deleted = 1");
    EXPECT_EQ(unitsOf(5, false), "");
}

// Chain 900 was entered in hotel 2: its row in hotel 1 was written by hotel 2's user 3, whom the
// chain print and hotel 1's reservation list name with his hotel, not hotel 1's user 3.
TEST_P(GroupPrintsTest, AChainRowNamesTheUserOfTheHotelThatBookedIt) {
    exec(
        "INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id, Cust_id, User_id) VALUES (2, 900, 20240301, 0, 1430, 0, 7, 3)");
    EXPECT_EQ(unitsOf(900, true), "1/1/Ahmed Saleh/clerk2 – Dune/0/250;2/4/Khalid Omar/clerk2/0/120;");
    const std::string listed = call([&] {
        std::string out;
        if (std::optional<db::Recordset> rows = ReservationListData(nullptr))
            for (rows->first(); !rows->eof(); rows->next())
                out += FieldAsStrSafe(*rows, "Trans_id") + "/" + FieldAsStrSafe(*rows, "User_name") + ";";
        return out;
    });
    EXPECT_NE(listed.find("1/clerk2 – Dune;"), std::string::npos) << listed;
    EXPECT_NE(listed.find("3/clerk1;"), std::string::npos) << listed;
}

TEST_P(GroupPrintsTest, ReservationPrintsInBothLanguagesAndOnlyWithTheRight) {
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    m().SetupData.ShowHijriInReport = true;
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic);
        m().IsRTL = arabic;
        const std::string group = printedText([] { PrintRep470(Currency::fromInt(5)); });
        std::vector<std::string> words = {"Ahmed Saleh", "Sara Ali", "clerk1", "Oasis Hotel", "250.00", "500.00"};
        if (arabic)
            words.insert(words.end(), {"2024-03-20", "1445-09-10"});
        else
            words.insert(words.end(), {"20-03-2024", "10-09-1445", "Single", "Suite", "Backup", "Page 1 of 1"});
        for (const std::string& w : words) EXPECT_NE(group.find(w), std::string::npos) << w << "\n" << group;
        EXPECT_EQ(group.find("Khalid"), std::string::npos);

        const std::string chain = printedText([] { PrintRep472(Currency::fromInt(900)); });
        for (const char* w : {"Oasis", "Dune", "Khalid Omar", "Ahmed Saleh", "120.00"})
            EXPECT_NE(chain.find(w), std::string::npos) << w << "\n" << chain;
    }
    m().Permissions = {TzSecUsersFormPreviliges{"Rep_470", "", "", false, true, true, true}};
    ts().clearSent();
    EXPECT_EQ(printedText([] { PrintRep470(Currency::fromInt(5)); }), "");
    EXPECT_TRUE(ts().messages().empty());
}

VW_INSTANTIATE_ENGINES(GroupPrintsTest);
VW_INSTANTIATE_ENGINES(GroupRentInvoiceTest);
