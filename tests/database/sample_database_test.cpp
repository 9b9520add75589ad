/*
 * Checks the sample hotel generator by reading its tables back and holding them against each
 * other: bills against their stay, service and voucher rows, units against open stays, deposits
 * against reservations. The parameterized tests build the company schema on the engine named by
 * the parameter, generate through a Tx11AdoConnection over the same db connection, then query the
 * rows directly. The plain tests cover repeatability by seed and the demo data source, from its
 * ini entry to a login. Apart from that data source, the hotels are generated for one fixed date,
 * so their expected values do not move with the clock.
 */
#include "database/sample_database.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "connection_test_support.h"
#include "database/kzv_connection.h"
#include "database/password_hash.h"
#include "database/schema.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "support/test_db.h"

using db::Currency;

namespace {

// Dates are whole numbers written year, month, day, so integer comparison orders them as days:
// 20240229 < 20240315. Subtracting two of them does not give a number of days.
constexpr int kToday = 20240315;

// The seed is the only input that differs between calls. With 150 stays on 40 units some unit must
// hold at least four, so the overlap check has pairs to compare.
SampleHotelOptions busyHotel(std::uint32_t seed) {
    SampleHotelOptions o;
    o.AdminUserPass = "pw";
    o.Units = 40;
    o.Stays = 150;
    o.PeriodDays = 60;
    o.Reservations = 30;
    o.Today = kToday;
    o.Seed = seed;
    return o;
}

class SampleHotelTest : public ::testing::TestWithParam<std::string> {
protected:
    // Runs before each parameterized test, on the database that the fixture has just constructed;
    // the generator expects the tables to exist.
    void SetUp() override { createCompanySchema(db.conn()); }
    // The rows themselves, so that a loop over them outlives the record set.
    std::vector<std::vector<db::Variant>> rows(const std::string& sql) { return db.conn().query(sql).rows(); }

    // Bill totals equal their rows with the tax; credits equal the live vouchers of types 0 to 4.
    void expectBooksBalance() {
        // Sums per bill, built before the bills are read. A bill without services or vouchers has
        // no entry, and operator[] then supplies a zero amount, which is the right sum for it.
        std::map<std::int64_t, Currency> stayCost, services, vouchers;
        for (auto& r : rows("SELECT Bill_id, Cost FROM Bills_b")) stayCost[r[0].toInt()] += r[1].toCurrency();
        for (auto& r : rows("SELECT Bill_id, Qty, Cost FROM Bills_c"))
            services[r[0].toInt()] += r[1].toCurrency() * r[2].toCurrency();
        // Credits less debits, so a refund lowers what the bill has received. Deposit vouchers
        // carry a negative Bill_id and gather under negative keys, apart from the bills' own sums.
        for (auto& r : rows("SELECT Bill_id, Credits, Debits FROM Vouchers WHERE Deleted = 0 AND Voucher_type < 5"))
            vouchers[r[0].toInt()] += r[1].toCurrency() - r[2].toCurrency();
        for (auto& r : rows("SELECT Bill_id, Special_disc, Total_Cost, Credits, Added_Tax_amount, Checked_out "
                            "FROM Bills_a")) {
            const std::int64_t bill = r[0].toInt();
            // The discount comes off before the tax. With stays of 200, a discount of 20 and
            // services of 50 the base is 230, the tax 34.50 and the total 264.50.
            const Currency base = stayCost[bill] - r[1].toCurrency() + services[bill];
            EXPECT_EQ(r[4].toCurrency(), base * Currency::fromInt(15) / 100) << bill;
            EXPECT_EQ(r[2].toCurrency(), base + r[4].toCurrency()) << bill;
            EXPECT_EQ(r[3].toCurrency(), vouchers[bill]) << bill;
            // An open bill may still owe money, so equality of credits and total is demanded of
            // checked-out bills only.
            if (r[5].toBool()) {
                EXPECT_EQ(r[3].toCurrency(), r[2].toCurrency()) << "a closed bill is settled: " << bill;
            }
        }
    }

    // Must stay declared before conn: members are constructed in this order and destroyed in
    // reverse, and conn is built on the connection that db owns.
    testsupport::TestDatabase db{GetParam()};
    Tx11AdoConnection conn{db.conn()};
};

struct Period {
    int in;
    int out;
};

// Periods are half-open, the day out being free for the next guest. {1, 5} and {5, 8} do not
// collide, since 5 < 5 fails; {1, 5} and {4, 8} do, since 1 < 8 and 4 < 5. Every pair is tried, so
// the list needs no sorting, and a list of none or one gives false.
bool overlaps(const std::vector<Period>& periods) {
    for (std::size_t i = 0; i < periods.size(); ++i)
        for (std::size_t j = i + 1; j < periods.size(); ++j)
            if (periods[i].in < periods[j].out && periods[j].in < periods[i].out) return true;
    return false;
}

}  // namespace

TEST_P(SampleHotelTest, GeneratedHotelIsConsistent) {
    const SampleHotelSummary summary = GenerateSampleHotel(conn, busyHotel(7));
    EXPECT_EQ(summary.Units, 40);
    EXPECT_EQ(summary.Bills, 150);
    EXPECT_EQ(summary.Reservations, 30);
    EXPECT_GT(summary.OpenStays, 0);
    EXPECT_GT(summary.Services, 0);
    // Bills_a and Bills_b are both held to the number of bills, which means one stay row per bill
    // on average; the voucher figure counts deleted vouchers too, as the condition below does not
    // filter them.
    struct TableCount {
        const char* table;
        int rows;
    } counts[] = {{"Units", summary.Units},       {"Customers", summary.Customers},
                  {"Bills_a", summary.Bills},     {"Bills_b", summary.Bills},
                  {"Bills_c", summary.Services},  {"Reservations", summary.Reservations},
                  {"Vouchers", summary.Vouchers}, {"List_Names", 11}};
    for (auto& c : counts) EXPECT_EQ(conn.DCount(c.table, "Hotel_id = 1"), c.rows) << c.table;

    expectBooksBalance();
    // Integer division: 150 bills give 21 deleted vouchers. Were one of them added into a bill's
    // credits, the balance check above would fail for that bill.
    EXPECT_EQ(conn.DCount("Vouchers", "Deleted = 1"), summary.Bills / 7);  // present, and never counted

    // A unit is rented exactly when it has an open stay row, and names it; stays never overlap.
    std::map<std::string, std::vector<Period>> periods;
    std::map<std::string, std::int64_t> openBill;
    for (auto& r : rows("SELECT Unit_id, Date_in, Date_out, Checked_out, Bill_id, Row_id FROM Bills_b")) {
        const std::string unit = r[0].toString();
        const int in = static_cast<int>(r[1].toInt()), out = static_cast<int>(r[2].toInt());
        periods[unit].push_back({in, out});
        // A closed stay may end today at the latest. An open one must cover today: with a day out
        // equal to today it would already be over, so the upper bound is strict.
        if (r[3].toBool()) {
            EXPECT_LE(out, kToday);
        } else {
            EXPECT_TRUE(in <= kToday && kToday < out) << unit;
            // Checked before the assignment below, which would otherwise overwrite the first open
            // bill and hide the second.
            EXPECT_EQ(openBill.count(unit), 0u) << "two open stays on " << unit;
            openBill[unit] = r[4].toInt();
            EXPECT_EQ(r[5].toInt(), 1);
        }
    }
    EXPECT_EQ(static_cast<int>(openBill.size()), summary.OpenStays);
    for (auto& r : rows("SELECT Unit_id, Status_id, Bill_id, Row_id FROM Units")) {
        const std::string unit = r[0].toString();
        // Looked up with count() because operator[] would insert an entry for a free unit. A free
        // unit must have all three columns at 0, so a leftover bill number after a checkout is
        // caught as well.
        const bool rented = openBill.count(unit) > 0;
        EXPECT_EQ(r[1].toInt(), rented ? 1 : 0) << unit;
        EXPECT_EQ(r[2].toInt(), rented ? openBill[unit] : 0) << unit;
        EXPECT_EQ(r[3].toInt(), rented ? 1 : 0) << unit;
    }

    // Reservations lie ahead, clear of the unit's stays and of each other; a deposit is its voucher.
    std::map<std::int64_t, std::pair<std::int64_t, Currency>> deposits;  // -Bill_id -> voucher, credits
    // A deposit voucher holds its reservation's number negated in Bill_id: -12 belongs to Trans_id
    // 12. Flipping the sign lets the loop below look it up by Trans_id.
    for (auto& r : rows("SELECT Bill_id, Voucher_id, Credits FROM Vouchers WHERE Bill_id < 0"))
        deposits[-r[0].toInt()] = {r[1].toInt(), r[2].toCurrency()};
    for (auto& r : rows("SELECT Trans_id, Unit_id, Date_in, Date_out, Credits, Voucher_id FROM Reservations")) {
        const std::int64_t trans = r[0].toInt();
        EXPECT_GT(r[2].toInt(), kToday) << trans;
        // Added to the same lists as the stays, so the final overlap check compares reservations
        // with stays as well as with each other.
        periods[r[1].toString()].push_back({static_cast<int>(r[2].toInt()), static_cast<int>(r[3].toInt())});
        // Voucher_id 0 means that no deposit was paid. Both sides are checked, so a voucher that
        // points at such a reservation fails too.
        if (r[5].toInt() == 0) {
            EXPECT_EQ(r[4].toCurrency(), Currency()) << trans;
            EXPECT_EQ(deposits.count(trans), 0u) << trans;
        } else {
            // Asserted rather than expected, because operator[] below would insert an empty pair
            // for a missing voucher and report misleading differences.
            ASSERT_EQ(deposits.count(trans), 1u) << trans;
            EXPECT_EQ(deposits[trans].first, r[5].toInt()) << trans;
            EXPECT_EQ(deposits[trans].second, r[4].toCurrency()) << trans;
        }
    }
    for (auto& [unit, list] : periods) EXPECT_FALSE(overlaps(list)) << unit;

    // The hotel's administrator can log in at once.
    const std::string pass = conn.DLookup("secUsers", "User_pass", "Hotel_id = 1 AND User_name = 'Admin'").toString();
    EXPECT_TRUE(VerifyUserPassword(pass, "pw").ok);
}

// The demo's showcase stays run past their paid nights and its bookings begin today; its books still
// balance, its rented units name their stays, and nothing on a unit overlaps.
TEST_P(SampleHotelTest, DemoHotelKeepsItsBooks) {
    SampleHotelOptions o = DemoHotelOptions();
    o.AdminUserPass = "pw";
    o.Today = kToday;
    const SampleHotelSummary summary = GenerateSampleHotel(conn, o);
    EXPECT_EQ(summary.Units, 27);
    expectBooksBalance();

    std::map<std::string, std::vector<Period>> periods;
    std::map<std::string, std::int64_t> openBill;
    for (auto& r : rows("SELECT Unit_id, Date_in, Date_out, Checked_out, Bill_id FROM Bills_b")) {
        periods[r[0].toString()].push_back({static_cast<int>(r[1].toInt()), static_cast<int>(r[2].toInt())});
        // A second open stay on a unit would replace the first here and leave the map smaller than
        // OpenStays, which the size check below reports.
        if (!r[3].toBool()) openBill[r[0].toString()] = r[4].toInt();
    }
    EXPECT_EQ(static_cast<int>(openBill.size()), summary.OpenStays);
    // Selects a unit that claims either sign of being rented, so one with a bill number but a free
    // status is read and fails on Status_id.
    for (auto& r : rows("SELECT Unit_id, Status_id, Bill_id, Row_id FROM Units WHERE Status_id = 1 OR Bill_id <> 0")) {
        const std::string unit = r[0].toString();
        ASSERT_EQ(openBill.count(unit), 1u) << unit;
        EXPECT_EQ(r[1].toInt(), 1) << unit;
        EXPECT_EQ(r[2].toInt(), openBill[unit]) << unit;
        EXPECT_EQ(r[3].toInt(), 1) << unit;
    }
    // Closes the other direction: the loop proves that each marked unit has an open stay, and
    // equal counts prove that no open stay is left on an unmarked unit.
    EXPECT_EQ(conn.DCount("Units", "Hotel_id = 1 AND Status_id = 1"), summary.OpenStays);
    for (auto& r : rows("SELECT Unit_id, Date_in, Date_out FROM Reservations"))
        periods[r[0].toString()].push_back({static_cast<int>(r[1].toInt()), static_cast<int>(r[2].toInt())});
    for (auto& [unit, list] : periods) EXPECT_FALSE(overlaps(list)) << unit;
}

// Without statistics after the bulk load, both planners look a bill's vouchers up through every
// voucher of the hotel.
TEST_P(SampleHotelTest, LeavesStatisticsForThePlanners) {
    GenerateSampleHotel(conn, busyHotel(7));
    // SQLite writes sqlite_stat1 when ANALYZE runs. PostgreSQL keeps its row estimate in
    // reltuples, and to_regclass folds an unquoted name to lower case, so the same mixed-case
    // table names serve both engines.
    const std::string analyzed = db.engine() == "sqlite"
                                     ? "SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = ?"
                                     : "SELECT COUNT(*) FROM pg_class WHERE oid = to_regclass(?) AND reltuples > 0";
    for (const char* table : {"Units", "Customers", "Vouchers", "Bills_a", "Bills_b", "Bills_c", "Reservations"})
        EXPECT_GT(db.conn().scalar(analyzed, {std::string(table)}).toInt(), 0) << table;
}

VW_INSTANTIATE_ENGINES(SampleHotelTest);

TEST(SampleHotel, SameSeedSameHotel) {
    // Each call fills a new database, so nothing from an earlier run can affect the numbering. The
    // queries are ordered because SQL promises no row order without it, and a mere change of order
    // would look like a different hotel.
    auto snapshot = [](std::uint32_t seed) {
        testsupport::TestDatabase db("sqlite");
        createCompanySchema(db.conn());
        Tx11AdoConnection conn(db.conn());
        GenerateSampleHotel(conn, busyHotel(seed));
        std::vector<std::string> out;
        for (const char* sql :
             {"SELECT * FROM Bills_a ORDER BY Bill_id", "SELECT * FROM Bills_b ORDER BY Bill_id",
              "SELECT * FROM Vouchers ORDER BY Voucher_type, Voucher_id",
              "SELECT * FROM Reservations ORDER BY Trans_id", "SELECT * FROM Customers ORDER BY Cust_id"}) {
            const db::Recordset rs = db.conn().query(sql);
            for (auto& row : rs.rows()) {
                std::string line;
                for (auto& v : row) line += v.toString() + "|";
                out.push_back(line);
            }
        }
        return out;
    };
    const auto first = snapshot(11);
    EXPECT_EQ(snapshot(11), first);
    // Without this check a generator that ignored its seed would pass.
    EXPECT_NE(snapshot(12), first);
}

TEST(SampleHotel, DemoDataSourceIsCreatedOnceAndLogsIn) {
    testsupport::TempDir dir;
    kzvtest::WithSink user;
    // The trailing slash matters: file names are appended directly, here and in the expected data
    // path.
    const std::string files = dir.str() + "/files/";
    const std::string programIni = dir.str() + "/VireltanWeb.ini";
    ASSERT_TRUE(EnsureSampleDatabase(files, programIni));
    EXPECT_FALSE(EnsureSampleDatabase(files, programIni));  // already there: nothing is touched

    IniFile ini(files + "Database.ini");
    EXPECT_EQ(ini.ReadInteger("Demo", "Engine", 0), 1);
    EXPECT_EQ(ini.ReadString("Demo", "DataPath", ""), files + "Data/");

    // Starts without a database; the manager receives its address and connects it, and the lookups
    // below then read through it. Declared first so that it outlives the manager.
    Tx11AdoConnection conn;
    TKZVAdoConnection manager("Demo", TKZVSessionLinks{&conn, files, programIni, {}, {}});
    ASSERT_TRUE(manager.DoConnectDB()) << ::testing::PrintToString(user.sink.texts());
    EXPECT_EQ(conn.DLookup("Hotels", "Hotel_name", "Hotel_id = 1").toString(), "Demo Hotel فندق تجريبي");
    EXPECT_EQ(conn.DCount("Units", "Hotel_id = 1"), 27);
    EXPECT_EQ(conn.DCount("Units", "Hotel_id = 1 AND Unit_type = 3"), 3);
    // These units and the three of type 3 are disjoint sets, and 24 + 3 = 27, so no unit falls
    // outside the two groups.
    EXPECT_EQ(conn.DCount("Units", "Hotel_id = 1 AND Unit_type < 3 AND FloorNo BETWEEN 1 AND 3"), 24);
    EXPECT_EQ(conn.DCount("UnitTypes", "Hotel_id = 1 AND Name_a <> '' AND Name_e <> ''"), 3);
    // Stays and bookings around the day it was made (the board's test reads them).
    EXPECT_GT(conn.DCount("Bills_b", "Hotel_id = 1 AND Checked_out = 0"), 0);
    EXPECT_GT(conn.DCount("Reservations", "Hotel_id = 1 AND Deleted = 0"), 0);
    EXPECT_EQ(conn.DCount("Lists", "Hotel_id = 1"), 348);
    // The administrator exists under hotel 0 as well as under the demo hotel, and the same
    // password must open both.
    for (int hotel : {0, 1}) {
        const std::string pass =
            conn.DLookup("secUsers", "User_pass", "User_name = 'Admin' AND Hotel_id = ?", {hotel}).toString();
        EXPECT_TRUE(VerifyUserPassword(pass, "947").ok) << hotel;
    }
}
