/*
 * Proves the soak invariants from both sides: the generated sample hotel must yield no lines, and
 * data broken on purpose must yield the line of the rule it breaks. SetUp fills the database and
 * writes ledger months whose sums agree, which is the sound state both tests start from. The
 * breakage test then takes its cases one by one, each in a transaction on the connection that
 * checkInvariants reads through, and rolls it back so that the next case starts from sound data.
 * The rule names in the cases must match those in kRules word for word.
 */
#include "soak/invariants.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "database/sample_database.h"
#include "database/schema.h"
#include "foundation/ado_connection.h"
#include "support/company_seed.h"
#include "support/test_db.h"

namespace {

// The demo hotel (stays open and closed, vouchers, reservations, the board showcase, its guests'
// ledgers) with customer 1's ledger replaced by two months of its own, and two months of the cash
// ledger, that agree with themselves.
class InvariantsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        Tx11AdoConnection conn(db.conn());
        SampleHotelOptions o = DemoHotelOptions();
        o.AdminUserPass = "947";
        o.Today = 20261213;
        GenerateSampleHotel(conn, o);
        // Goes before the insert: a generated month left between or before the two below would
        // become the "month before" that their openings are compared with.
        exec("DELETE FROM Cust_ledger WHERE Hotel_id = 1 AND Cust_id = 1");
        // November closes at 0 + 500 - 200 = 300 in debits. December opens there and closes at 300
        // + 0 - 450 = -150, written as 150 in credits.
        exec(
            "INSERT INTO Cust_ledger (Hotel_id, Cust_id, Year_id, Month_id, Start_debits, Start_credits, "
            "Trans_debits, Trans_credits, End_debits, End_credits) VALUES (1, 1, 2026, 11, 0, 0, 500, 200, 300, 0), "
            "(1, 1, 2026, 12, 300, 0, 0, 450, 0, 150)");
        // The balance rule compares this net, 0 - 150, with December's closing, so the two
        // statements must change together.
        exec("UPDATE Customers SET Debits = 0, Credits = 150 WHERE Hotel_id = 1 AND Cust_id = 1");
        // The first month must open at 0, which is what the rule takes when no earlier month
        // exists. December then closes at 80.25 + 19.75 - 30 = 70.
        exec(
            "INSERT INTO Cash_ledger (Hotel_id, Year_id, Month_id, Start_debits, Start_credits, Trans_debits, "
            "Trans_credits, End_debits, End_credits) VALUES (1, 2026, 11, 0, 0, 80.25, 0, 80.25, 0), "
            "(1, 2026, 12, 80.25, 0, 19.75, 30, 70, 0)");
    }
    void exec(const std::string& sql) { db.conn().exec(sql); }

    // Built before SetUp runs, which already needs its connection.
    testsupport::TestDatabase db{GetParam(), testsupport::companySeed()};
};

TEST_P(InvariantsTest, TheSampleHotelHolds) {
    // Compared with an empty vector so that a failure prints the offending lines.
    EXPECT_EQ(soak::checkInvariants(db.conn()), std::vector<std::string>{});
}

// A rented unit, a free one, a bill with live vouchers and a booked unit of the sample.
#define RENTED "(SELECT MIN(Unit_id) FROM Units WHERE Hotel_id = 1 AND Status_id = 1)"
// With no such unit MIN gives NULL, the update matches no row, and the row count check in the loop
// stops the test.
#define FREE "(SELECT MIN(Unit_id) FROM Units WHERE Hotel_id = 1 AND Status_id = 0)"
#define PAID_BILL                                                                                 \
    "(SELECT MIN(Bill_id) FROM Vouchers WHERE Hotel_id = 1 AND Deleted = 0 AND Voucher_type = 0 " \
    "AND Bill_id > 0)"

// One case: its statements run in order within one transaction, as some breakages need a parent
// row first and then a reservation pointing at it.
struct Breakage {
    const char* rule;  // the start of the line that must name it
    std::vector<const char*> sql;
};

// A breakage may offend other rules too: the second open stay, row 90, is also a stay its unit is
// not rented to. So only the lines of the case's own rule are counted.
TEST_P(InvariantsTest, EachBrokenRuleIsReported) {
    // Values are picked to reach the rule aimed at. With 510 in movements and 310 at closing,
    // November still adds up (510 - 200 = 310), but December opens at 300. Amounts off by 0.01
    // pass the 0.005 tolerance.
    const Breakage cases[] = {
        {"two open stays on one unit",
         {"INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Checked_out) "
          "SELECT Hotel_id, Bill_id, 90, Cust_id, Unit_id, Date_in, Date_out, 0 FROM Bills_b WHERE Hotel_id = 1 "
          "AND Unit_id = " RENTED " AND Checked_out = 0"}},
        {"a rented unit names no open stay of its own",
         {"UPDATE Units SET Status_id = 1, Bill_id = 0, Row_id = 0 WHERE Hotel_id = 1 AND Unit_id = " FREE}},
        {"an open stay on a unit that is not rented to it",
         {"UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Hotel_id = 1 AND Unit_id = " RENTED}},
        {"a stay row without its bill",
         {"DELETE FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = (SELECT MIN(Bill_id) FROM Bills_b WHERE Hotel_id = 1 "
          "AND Checked_out = 1)"}},
        {"a live voucher of a bill that does not exist",
         {"UPDATE Vouchers SET Bill_id = 987654 WHERE Hotel_id = 1 AND Voucher_type = 0 AND Voucher_id = (SELECT "
          "MIN(Voucher_id) FROM Vouchers WHERE Hotel_id = 1 AND Voucher_type = 0 AND Deleted = 0 AND Bill_id > 0)"}},
        {"a unit booked twice for the same nights",
         {"INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Unit_id, Date_in, "
          "Date_out, Voucher_id) SELECT Hotel_id, Trans_id + 1000, Trans_date, Trans_dateH, Trans_time, Unit_id, "
          "Date_in + 1, Date_in + 2, 0 FROM Reservations WHERE Hotel_id = 1 AND Trans_id = (SELECT MIN(Trans_id) "
          "FROM Reservations WHERE Hotel_id = 1 AND Deleted = 0 AND Converted_TRent = 0 AND Date_out > Date_in + 1 "
          "AND Unit_id <> '')"}},
        {"a chain marked converted beside a live unit of it",
         {"INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, "
          "Voucher_id, Converted_TRent) VALUES (1, 900, 20261201, 0, 900, 0, 1)",
          "UPDATE Reservations SET Unique_Trans_ID = 900 WHERE Hotel_id = 1 AND Trans_id = (SELECT MIN(Trans_id) "
          "FROM Reservations WHERE Hotel_id = 1 AND Deleted = 0 AND Converted_TRent = 0)"}},
        {"a group member's bill outside his group's rent",
         {"INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
          "Voucher_id, Converted_Rent_BillID) VALUES (1, 900, 20261201, 0, 900, 0, 987654)",
          "UPDATE Reservations SET Main_Trans_id = 900, Main_Trans_Row = 1, Converted_TRent = 1, Deleted = 1, "
          "Converted_Rent_BillID = " PAID_BILL " WHERE Hotel_id = 1 AND Trans_id = (SELECT MIN(Trans_id) FROM "
          "Reservations WHERE Hotel_id = 1)"}},
        {"a bill's paid amount is not its live vouchers",
         {"UPDATE Vouchers SET Deleted = 1 WHERE Hotel_id = 1 AND Voucher_type = 0 AND Bill_id = " PAID_BILL}},
        {"a bill's insurance is not its live insurance vouchers",
         {"UPDATE Bills_a SET InsuranceCredits = 0.01 WHERE Hotel_id = 1 AND Bill_id = " PAID_BILL}},
        {"a customer ledger month does not close at its opening and movements",
         {"UPDATE Cust_ledger SET Trans_credits = 460 WHERE Cust_id = 1 AND Month_id = 12"}},
        {"a customer ledger month does not open at the month before's closing",
         {"UPDATE Cust_ledger SET End_debits = 310, Trans_debits = 510 WHERE Cust_id = 1 AND Month_id = 11"}},
        {"a customer's balance is not the latest ledger month's",
         {"UPDATE Customers SET Credits = 0 WHERE Hotel_id = 1 AND Cust_id = 1"}},
        {"a cash ledger month does not close at its opening and movements",
         {"UPDATE Cash_ledger SET End_debits = 70.01 WHERE Month_id = 12"}},
        {"a cash ledger month does not open at the month before's closing",
         {"DELETE FROM Cash_ledger WHERE Month_id = 11"}},
    };
    for (const Breakage& c : cases) {
        SCOPED_TRACE(c.rule);
        db.conn().begin();
        // A statement that changes no row has broken nothing, and the case would then blame the
        // rule for staying silent.
        for (const char* sql : c.sql) ASSERT_EQ(db.conn().exec(sql) > 0, true) << sql;
        // Read before the rollback, while the breakage is still there.
        const std::vector<std::string> lines = soak::checkInvariants(db.conn());
        db.conn().rollback();
        const auto named = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            // Position 0 matches the start of the line only, and the colon ends the name, so a
            // longer name with the same beginning does not count.
            return l.rfind(std::string(c.rule) + ":", 0) == 0;
        });
        // Exactly one: a pair of stays or reservations reported from both sides would give two.
        EXPECT_EQ(named, 1) << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(soak::checkInvariants(db.conn()), std::vector<std::string>{}) << "every breakage was rolled back";
}

VW_INSTANTIATE_ENGINES(InvariantsTest);

}  // namespace
