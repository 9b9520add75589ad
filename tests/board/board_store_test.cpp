#include "board/board_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "board_day_helpers.h"
#include "database/schema.h"
#include "foundation/dates.h"
#include "refusing_connection.h"
#include "session/bill_figures.h"
#include "support/company_seed.h"
#include "support/test_db.h"

using boardtest::RefusingConnection;

namespace board {
namespace {

using boardtest::day;
using boardtest::kToday;

constexpr int kHotel = 1;

class BoardStore : public ::testing::TestWithParam<std::string> {
protected:
    BoardStore() : tdb_(GetParam(), testsupport::companySeed()) {
        settings_.Day.UseDayCheck = false;
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id) VALUES (1, 1, 'غرفة', 'Room', 7)");
        for (int c : {1, 2, 3})
            exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, ?, ?)",
                 {c, "Guest " + std::to_string(c)});
        // 101 free, 102 free and booked, 103 rented and running, 104 rented and a day overdue,
        // 105 being prepared, 106 overdue with the same guest's booking from today, 107 without a
        // unit type; unit 101 of hotel 2 must never show.
        addUnit("101", 0);
        addUnit("102", 0);
        addUnit("103", 1);
        addUnit("104", 1);
        addUnit("105", 3);
        addUnit("106", 1);
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id) VALUES (1, '107', 9, 4)");
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id) VALUES (2, '101', 1, 0)");
        addReservation(801, "102", 2, day(0), day(2), 0);
        addStay(501, "103", 1, day(3));
        addStay(502, "104", 2, day(-1));
        exec("INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Cost, Qty) VALUES (1, 502, 1, 10, 3)");
        exec("UPDATE Bills_a SET Total_Cost = 330 WHERE Bill_id = 502");
        addStay(503, "106", 3, day(-1));
        addReservation(802, "106", 3, day(0), day(3), 71);
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_id, Voucher_type, Bill_id, Cust_id, Credits, Debits, Deleted) "
            "VALUES (1, 71, 0, -802, 3, 50, 0, 0)");
    }

    db::Connection& conn() { return tdb_.conn(); }
    void exec(const std::string& sql, db::Params params = {}) { conn().exec(sql, params); }
    db::Variant scalar(const std::string& sql, db::Params params = {}) { return conn().scalar(sql, params); }

    void addUnit(const char* id, int status) {
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, Bill_id, Row_id) VALUES (1, ?, 1, ?, 0, 0)",
             {id, status});
    }
    void addStay(int bill, const char* unit, int cust, int dateOut) {
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, "
            "Checked_out, Deleted) VALUES (1, ?, 20260506, 0, ?, 300, 100, 0, 0)",
            {bill, cust});
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_id, Voucher_type, Bill_id, Cust_id, Credits, Debits, Deleted) "
            "VALUES (1, ?, 0, ?, ?, 100, 0, 0)",
            {bill, bill, cust});
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
            "Rate_type, Rate, Freq, Cost, Checked_out, Rate_Extra_day, RentedCapacity) "
            "VALUES (1, ?, 1, ?, ?, ?, ?, 1500, 1200, 0, 100, 3, 300, 0, 80, 2)",
            {bill, cust, unit, day(-3), dateOut});
    }
    void addReservation(int trans, const char* unit, int cust, int in, int out, int voucher) {
        exec(
            "INSERT INTO Reservations (Hotel_id, Unique_Trans_ID, Unique_Row_ID, Trans_id, Trans_date, Trans_dateH, "
            "Trans_time, Cust_id, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Deleted) "
            "VALUES (1, ?, 1, ?, 20260501, 0, 900, ?, ?, ?, ?, 0, 120, 2, 50, ?, 0)",
            {trans, trans, cust, unit, in, out, voucher});
    }

    const TBoardClock clock_{kToday, 1000, 0};
    TBoardSettings settings_;
    testsupport::TestDatabase tdb_;
};

TEST_P(BoardStore, WholeBoardEqualsEachUnitReadAlone) {
    RefusingConnection watched(tdb_.openAnother());
    const auto board = ReadBoard(watched, kHotel, settings_, clock_);
    EXPECT_EQ(watched.statements, kBoardLoadQueries);
    ASSERT_EQ(board.size(), 7u);
    for (const auto& tile : board) {
        watched.statements = 0;
        const auto alone = ReadBoard(watched, kHotel, settings_, clock_, tile.Unit.UnitId);
        EXPECT_EQ(watched.statements, kBoardLoadQueries);
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone[0], tile) << tile.Unit.UnitId;
    }
    // The same holds for the tiles as a recompute plans them.
    const int from = kToday;
    auto inputs = LoadBoardInputs(conn(), kHotel, from);
    for (const auto& in : inputs) {
        auto alone = LoadBoardInputs(conn(), kHotel, from, in.Unit.UnitId);
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(ComputeTile(alone[0], settings_, clock_, true), ComputeTile(in, settings_, clock_, true));
    }
}

TEST_P(BoardStore, ReadsTheRowsEachRuleNeeds) {
    const auto board = ReadBoard(conn(), kHotel, settings_, clock_);
    std::map<std::string, const TUnitTile*> by;
    for (const auto& t : board) by[t.Unit.UnitId] = &t;
    EXPECT_EQ(by.at("101")->State().StatusID, scAvailable);
    EXPECT_EQ(by.at("102")->State().StatusID, scBooked);
    EXPECT_EQ(by.at("102")->Reservation.CustA, "Guest 2");
    EXPECT_EQ(by.at("103")->State().StatusID, scRented);
    EXPECT_EQ(by.at("103")->Rents[0].CustE, "Guest 1");
    EXPECT_EQ(by.at("103")->Unit.UnitTypeE, "Room");
    EXPECT_EQ(IconPath(*by.at("103")), "files/Graphics/Rent/Room_07.ico");
    // Reading never extends: the overdue stays show their due states.
    EXPECT_EQ(by.at("104")->State().StatusID, scDueAtDayStart);
    EXPECT_EQ(by.at("104")->Rents[0].TotalC, db::Currency::fromInt(30));
    EXPECT_EQ(by.at("104")->Rents[0].TotalA, db::Currency::fromInt(330));
    EXPECT_EQ(by.at("106")->State().StatusID, scDueSameGuestBooked);
    EXPECT_EQ(by.at("105")->State().StatusID, scPreparing);
    EXPECT_EQ(by.at("107")->State().StatusID, scNotAllowed);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsInfo").toInt(), 0);
}

// The booking that continues a stay was saved with a deposit of 50 whose voucher was cancelled: the
// bill takes the money its vouchers hold, not the deposit typed.
TEST_P(BoardStore, AContinuingBookingCreditsTheBillWithItsLiveVouchersOnly) {
    exec("UPDATE Vouchers SET Deleted = 1 WHERE Voucher_id = 71");
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_id, Voucher_type, Bill_id, Cust_id, Credits, Debits, Deleted) "
        "VALUES (1, 72, 0, -802, 3, 20, 0, 0)");
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    EXPECT_EQ(scalar("SELECT Credits FROM Bills_a WHERE Bill_id = 503").toCurrency(), db::Currency::fromInt(120));
    EXPECT_EQ(scalar("SELECT Bill_id FROM Vouchers WHERE Voucher_id = 72").toInt(), 503) << "all its live money moves";
}

TEST_P(BoardStore, RecomputeExtendsOnceAndWritesTheCache) {
    const auto tiles = RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    ASSERT_EQ(tiles.size(), 7u);

    // 104: one day at the extra-day rate, on the stay, the bill and the guest's ledger.
    EXPECT_EQ(scalar("SELECT Date_out FROM Bills_b WHERE Bill_id = 502").toInt(), day(0));
    EXPECT_EQ(scalar("SELECT Cost FROM Bills_b WHERE Bill_id = 502").toCurrency(), db::Currency::fromInt(380));
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 502").toCurrency(), db::Currency::fromInt(410));
    EXPECT_EQ(scalar("SELECT SUM(Trans_debits) FROM Cust_ledger WHERE Cust_id = 2").toCurrency(),
              db::Currency::fromInt(80));

    // 106: the same guest's booking became the stay's next row.
    EXPECT_EQ(scalar("SELECT Checked_out FROM Bills_b WHERE Bill_id = 503 AND Row_id = 1").toInt(), 1);
    EXPECT_EQ(scalar("SELECT Date_in FROM Bills_b WHERE Bill_id = 503 AND Row_id = 2 AND Checked_out = 0").toInt(),
              day(0));
    EXPECT_EQ(scalar("SELECT Rate_Extra_day FROM Bills_b WHERE Bill_id = 503 AND Row_id = 2").toCurrency(),
              db::Currency::fromInt(80));
    EXPECT_EQ(scalar("SELECT Deleted FROM Reservations WHERE Trans_id = 802").toInt(), 1);
    EXPECT_EQ(scalar("SELECT Bill_id FROM Vouchers WHERE Voucher_id = 71").toInt(), 503);
    EXPECT_EQ(scalar("SELECT Row_id FROM Units WHERE Hotel_id = 1 AND Unit_id = '106'").toInt(), 2);
    EXPECT_EQ(scalar("SELECT Credits FROM Bills_a WHERE Bill_id = 503").toCurrency(), db::Currency::fromInt(150));

    // The cache: one unit row per unit of the hotel, one rent row per open stay, the first
    // entry's state on the unit row.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Hotel_id = 1").toInt(), 7);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsRentInfo WHERE Hotel_id = 1").toInt(), 3);
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '104'").toInt(), scExtended);
    EXPECT_EQ(scalar("SELECT StatusHint2e FROM CurrentUnitsInfo WHERE Unit_id = '104'").toString(), "Guest 2");
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsRentInfo WHERE Unit_id = '106'").toInt(),
              scExtendedByReservation);
    EXPECT_EQ(scalar("SELECT mcurRentRow_ID FROM CurrentUnitsRentInfo WHERE Unit_id = '106'").toInt(), 2);
    EXPECT_EQ(scalar("SELECT miTotalCost_a FROM CurrentUnitsRentInfo WHERE Unit_id = '104'").toCurrency(),
              db::Currency::fromInt(410));
    EXPECT_EQ(scalar("SELECT mstrReservationCuste FROM CurrentUnitsInfo WHERE Unit_id = '102'").toString(), "Guest 2");
    EXPECT_EQ(scalar("SELECT LastUpdate_Date FROM CurrentUnitsInfo WHERE Unit_id = '101'").toInt(), kToday);

    // A second recompute the same day neither extends again nor leaves stale rows.
    exec("DELETE FROM Units WHERE Hotel_id = 1 AND Unit_id = '101'");
    const auto again = RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    EXPECT_EQ(scalar("SELECT Cost FROM Bills_b WHERE Bill_id = 502").toCurrency(), db::Currency::fromInt(380));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 503").toInt(), 2);
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '104'").toInt(), scExtended)
        << "the extension's notice stands through its day";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Hotel_id = 1").toInt(), 6);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Hotel_id = 2").toInt(), 0);
}

// With 15 % VAT: the night 104 stayed on costs its extra-day rate of 80 and 12 of tax. The bill, the
// guest's ledger and the tile owe it whole the moment the board extends the stay, and a later
// recalculation (an invoice's) finds nothing to change.
TEST_P(BoardStore, AnExtensionWritesItsBillWithItsTaxesAndTheLedgerAlike) {
    settings_.TaxPercent = db::Currency::fromInt(15);
    const db::Currency half = db::Currency::fromUnits(db::Currency::kScale / 2);
    // 300 and 30 of services, taxed.
    exec("UPDATE Bills_a SET Total_Cost = ? WHERE Bill_id = 502", {db::Currency::fromInt(379) + half});
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_, {true, std::string("104")});
    const auto total = [&] { return scalar("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 502").toCurrency(); };
    EXPECT_EQ(total(), db::Currency::fromInt(471) + half);
    EXPECT_EQ(scalar("SELECT SUM(Trans_debits) FROM Cust_ledger WHERE Cust_id = 2").toCurrency(),
              db::Currency::fromInt(92));
    EXPECT_EQ(scalar("SELECT miTotalDues FROM CurrentUnitsRentInfo WHERE Unit_id = '104'").toCurrency(),
              total() - db::Currency::fromInt(100));
    const db::Currency before = total();
    RecalcBillWith(conn(), kHotel, db::Currency::fromInt(502),
                   {settings_.Day, {settings_.TaxPercent, {}, {}}, settings_.Rounding});
    EXPECT_EQ(total(), before);
}

// In a hotel whose prices include their taxes the board charges the night it adds at the extra-day price
// and the guest's own booking at its booked price, taxes inside: the stays' rates of 100 and 80 stand for
// prices of 115 and 92 at 15 %, and the booking of 106 is two nights at 120.
TEST_P(BoardStore, TheBoardChargesPricesThatIncludeTheirTaxesAsTheyAre) {
    settings_.TaxPercent = db::Currency::fromInt(15);
    settings_.IncludesTaxes = true;
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    const auto total = [&](int bill) {
        return scalar("SELECT Total_Cost FROM Bills_a WHERE Bill_id = ?", {bill}).toCurrency();
    };
    const auto tile = [&](const char* unit) {
        return scalar("SELECT miTotalCost_a FROM CurrentUnitsRentInfo WHERE Unit_id = ?", {unit}).toCurrency();
    };
    const db::Currency half = db::Currency::fromUnits(db::Currency::kScale / 2);
    // 104: three nights at 115 and the night added at 92, with 30 of services and their 4.50.
    EXPECT_EQ(total(502), db::Currency::fromInt(471) + half);
    EXPECT_EQ(tile("104"), total(502));
    // 106: the stay's three nights at 115 and the night before the booking at 92, then the booking's two
    // nights at 120 each, kept at the rate that stands for it.
    EXPECT_EQ(scalar("SELECT Rate FROM Bills_b WHERE Bill_id = 503 AND Row_id = 2").toCurrency(),
              StayRate({{db::Currency::fromInt(15), {}, {}}, true}, db::Currency::fromInt(120)));
    EXPECT_EQ(total(503), db::Currency::fromInt(437 + 240));
    EXPECT_EQ(tile("106"), total(503));
    EXPECT_EQ(scalar("SELECT Added_Tax_amount FROM Bills_a WHERE Bill_id = 503").toCurrency(),
              db::Currency::fromInt(57) + db::Currency::fromUnits(313000))
        << "each stay's taxes out of its price: 57 and 31.30";
}

TEST_P(BoardStore, TwoSessionsWithTheSameReadExtendOnce) {
    // Both sessions computed the tile from the same rows before either wrote.
    const auto in = LoadBoardInputs(conn(), kHotel, kToday, std::string("104"));
    const auto plan = ComputeTile(in.at(0), settings_, clock_, true).Plans.at(0);
    auto other = tdb_.openAnother();
    EXPECT_EQ(ApplyExtension(conn(), kHotel, 4, kToday, "104", plan, settings_).Outcome, TExtensionOutcome::Done);
    EXPECT_EQ(ApplyExtension(*other, kHotel, 5, kToday, "104", plan, settings_).Outcome, TExtensionOutcome::Stale);
    EXPECT_EQ(scalar("SELECT Cost FROM Bills_b WHERE Bill_id = 502").toCurrency(), db::Currency::fromInt(380));
    EXPECT_EQ(scalar("SELECT SUM(Trans_debits) FROM Cust_ledger WHERE Cust_id = 2").toCurrency(),
              db::Currency::fromInt(80));

    const auto in106 = LoadBoardInputs(conn(), kHotel, kToday, std::string("106"));
    const auto take = ComputeTile(in106.at(0), settings_, clock_, true).Plans.at(0);
    EXPECT_EQ(ApplyExtension(conn(), kHotel, 4, kToday, "106", take, settings_).Outcome, TExtensionOutcome::Done);
    EXPECT_EQ(ApplyExtension(*other, kHotel, 5, kToday, "106", take, settings_).Outcome, TExtensionOutcome::Stale);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 503").toInt(), 2);
}

TEST_P(BoardStore, SessionsRecomputingAtOnceExtendOnceAndBothWriteTheCache) {
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> errors(2);
        std::vector<std::thread> sessions;
        for (int i = 0; i < 2; ++i)
            sessions.emplace_back([&, i] {
                try {
                    auto own = tdb_.openAnother();
                    RecomputeBoard(*own, kHotel, 4 + i, settings_, clock_);
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            });
        for (auto& t : sessions) t.join();
        EXPECT_EQ(errors, std::vector<std::string>(2)) << "round " << round;
    }
    EXPECT_EQ(scalar("SELECT Cost FROM Bills_b WHERE Bill_id = 502").toCurrency(), db::Currency::fromInt(380));
    EXPECT_EQ(scalar("SELECT SUM(Trans_debits) FROM Cust_ledger WHERE Cust_id = 2").toCurrency(),
              db::Currency::fromInt(80));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 503").toInt(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Hotel_id = 1").toInt(), 7);
}

// A connection that remembers every error the server gave it, also those a retry then hid.
class ErrorRecordingConnection : public testsupport::CountingConnection {
public:
    using CountingConnection::CountingConnection;
    using db::Connection::exec;
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        try {
            return CountingConnection::exec(sql, params);
        } catch (const db::Error& e) {
            std::lock_guard lk(mutex_);
            errors_.push_back(e.what());
            throw;
        }
    }
    std::vector<std::string> errors() {
        std::lock_guard lk(mutex_);
        return errors_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> errors_;
};

// A storm of refreshes on the server engine: each recompute rewrites the hotel's cache rows, and the
// one statement over all of them takes their row locks in the order its plan walks the table. Two
// sessions forced into opposite orders (one walking the table, whose last row is unit 101, one the
// key, which begins with it), while a third holds a row between, deadlocked; they must queue.
TEST_P(BoardStore, RecomputesWalkingTheRowsInOppositeOrdersNeverDeadlock) {
    if (GetParam() != "postgres") GTEST_SKIP() << "row locks and plans of the server engine";
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    exec("UPDATE CurrentUnitsInfo SET MinCapacity = MinCapacity WHERE Hotel_id = 1 AND Unit_id = '101'");
    auto holder = tdb_.openAnother();
    holder->begin();
    holder->query("SELECT Unit_id FROM CurrentUnitsInfo WHERE Hotel_id = 1 AND Unit_id = '104' FOR UPDATE");

    ErrorRecordingConnection byTable(tdb_.openAnother()), byKey(tdb_.openAnother());
    byTable.exec("SET enable_indexscan = off; SET enable_bitmapscan = off", {});
    byKey.exec("SET enable_seqscan = off; SET enable_bitmapscan = off", {});
    auto waitingOnLocks = [&](int n) {
        for (int i = 0; i < 1000; ++i) {
            if (conn()
                    .scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                            "wait_event_type = 'Lock'")
                    .toInt() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    const TBoardClock later{kToday, 1005, 0};
    std::vector<std::string> failures(2);
    auto recompute = [&](db::Connection& c, int i) {
        try {
            RecomputeBoard(c, kHotel, 4 + i, settings_, later);
        } catch (const std::exception& e) {
            failures[i] = e.what();
        }
    };
    std::thread first(recompute, std::ref(byTable), 0);
    EXPECT_TRUE(waitingOnLocks(1));
    std::thread second(recompute, std::ref(byKey), 1);
    EXPECT_TRUE(waitingOnLocks(2));
    holder->commit();
    first.join();
    second.join();

    EXPECT_EQ(failures, std::vector<std::string>(2));
    EXPECT_EQ(byTable.errors(), std::vector<std::string>()) << "no deadlock, not even one a retry hid";
    EXPECT_EQ(byKey.errors(), std::vector<std::string>());
    for (const auto& t : LoadBoardCache(conn(), kHotel))
        EXPECT_EQ(t.LastUpdateTime / 100, 1005) << t.UnitId << ": stamped by the later recomputes";
}

TEST_P(BoardStore, FailedExtensionLeavesTheStayAndShowsItDue) {
    RefusingConnection watched(tdb_.openAnother(), "Update Bills_a Set");
    const auto tiles = RecomputeBoard(watched, kHotel, 4, settings_, clock_, {true, std::string("104")});
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].State().StatusID, scDueAtDayStart);
    EXPECT_EQ(scalar("SELECT Date_out FROM Bills_b WHERE Bill_id = 502").toInt(), day(-1));
    EXPECT_EQ(scalar("SELECT Cost FROM Bills_b WHERE Bill_id = 502").toCurrency(), db::Currency::fromInt(300));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Cust_ledger").toInt(), 0);
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '104'").toInt(), scDueAtDayStart);
    // Only the unit recomputed is rewritten.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsInfo").toInt(), 1);
    EXPECT_EQ(scalar("SELECT Rules_key FROM CurrentUnitsInfo WHERE Unit_id = '104'").toString(), "")
        << "the tile, and its extension, are taken again at the next Refresh";
}

// Runs a step once, right after the recompute on it has read the hotel's units.
class PausingConnection : public testsupport::CountingConnection {
public:
    PausingConnection(std::unique_ptr<db::Connection> inner, std::function<void()> step)
        : CountingConnection(std::move(inner)), step_(std::move(step)) {}
    using db::Connection::query;
    db::Recordset query(std::string_view sql, std::span<const db::Variant> params) override {
        auto rs = CountingConnection::query(sql, params);
        if (step_ && sql.find("FROM Units u LEFT JOIN UnitTypes") != std::string_view::npos) std::exchange(step_, {})();
        return rs;
    }

private:
    std::function<void()> step_;
};

// A Refresh reads the hotel; before it writes, another desk saves a unit and recomputes its tile. The
// Refresh then writes its older tile of that unit: the save's mark must stay for the next Refresh.
TEST_P(BoardStore, ASaveWhileARefreshRunsLeavesItsUnitToTheNextRefresh) {
    // The first recompute extends; the second takes the marks the extensions left.
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    const std::string key = TileRulesKey(settings_, clock_);
    ASSERT_EQ(StaleUnits(conn(), kHotel, key), std::vector<std::string>());
    PausingConnection refresh(tdb_.openAnother(), [&] {
        exec("UPDATE Units SET Status_id = 3 WHERE Hotel_id = 1 AND Unit_id = '101'");
        RecomputeBoard(conn(), kHotel, 4, settings_, clock_, {true, std::string("101")});
    });
    RecomputeBoard(refresh, kHotel, 4, settings_, clock_);
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '101'").toInt(), scAvailable)
        << "the Refresh's older tile";
    EXPECT_EQ(StaleUnits(conn(), kHotel, key), std::vector<std::string>{"101"});
    RecomputeUnits(conn(), kHotel, 4, settings_, clock_, {"101"});
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '101'").toInt(), scPreparing);
    EXPECT_EQ(StaleUnits(conn(), kHotel, key), std::vector<std::string>());
}

// The notices of the morning's extensions (104 extended, 106 taken over by its guest's booking) stand
// through every recompute of the day, the poll's of a changed unit and a whole hotel's, with the
// figures of now, on every desk; once a clerk has seen a unit's, its tile shows the stay running.
TEST_P(BoardStore, AnExtensionsNoticeStandsUntilAClerkHasSeenIt) {
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    auto shown = [&](const char* unit) {
        for (const auto& t : LoadBoardCache(conn(), kHotel, std::string(unit)))
            return std::pair{int(t.State().StatusID), t.Rents[0].NoticeDay};
        return std::pair{-1, -1};
    };
    ASSERT_EQ(shown("104"), std::pair(int(scExtended), kToday));
    ASSERT_EQ(shown("106"), std::pair(int(scExtendedByReservation), kToday));

    exec("INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Cost, Qty) VALUES (1, 502, 2, 5, 2)");
    RecomputeUnits(conn(), kHotel, 4, settings_, {kToday, 1030, 0}, {"104", "106"});
    EXPECT_EQ(shown("104"), std::pair(int(scExtended), kToday));
    EXPECT_EQ(shown("106"), std::pair(int(scExtendedByReservation), kToday));
    EXPECT_EQ(LoadBoardCache(conn(), kHotel, std::string("104")).at(0).Rents[0].TotalC, db::Currency::fromInt(40));
    const auto otherDesk = tdb_.openAnother();
    RecomputeBoard(*otherDesk, kHotel, 5, settings_, {kToday, 1100, 0});
    EXPECT_EQ(shown("104"), std::pair(int(scExtended), kToday));
    EXPECT_EQ(shown("106"), std::pair(int(scExtendedByReservation), kToday));
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '104'").toInt(), scExtended);

    RecomputeBoard(conn(), kHotel, 4, settings_, {kToday, 1130, 0}, {true, std::string("104"), true});
    EXPECT_EQ(shown("104"), std::pair(int(scRented), 0));
    RecomputeBoard(conn(), kHotel, 4, settings_, {kToday, 1200, 0});
    EXPECT_EQ(shown("104"), std::pair(int(scRented), 0)) << "a notice seen does not come back";
    EXPECT_EQ(shown("106"), std::pair(int(scExtendedByReservation), kToday)) << "only the unit seen";
    EXPECT_EQ(scalar("SELECT Cost FROM Bills_b WHERE Bill_id = 502").toCurrency(), db::Currency::fromInt(380))
        << "extended once";
}

TEST_P(BoardStore, FailedCacheWriteKeepsThePreviousRows) {
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_, {false, std::nullopt});
    RefusingConnection watched(tdb_.openAnother(), "DELETE FROM CurrentUnitsRentInfo");
    EXPECT_THROW(RecomputeBoard(watched, kHotel, 4, settings_, clock_, {false, std::nullopt}), db::Error);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Hotel_id = 1").toInt(), 7);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsRentInfo WHERE Hotel_id = 1").toInt(), 3);
}

TEST_P(BoardStore, ARecomputeRewritesOnlyTheUnitsThatChanged) {
    // The first recompute extends; the second shows the extended stays running.
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    RecomputeBoard(conn(), kHotel, 4, settings_, clock_);
    exec("UPDATE Units SET Status_id = 3 WHERE Hotel_id = 1 AND Unit_id = '101'");
    exec("DELETE FROM Units WHERE Hotel_id = 1 AND Unit_id = '105'");
    // Writing a rent row again would be refused: the rented units have not changed.
    RefusingConnection watched(tdb_.openAnother(), "INSERT INTO CurrentUnitsRentInfo");
    const auto tiles = RecomputeBoard(watched, kHotel, 4, settings_, {kToday, 1000, 30});
    EXPECT_LE(watched.statements, 20);
    EXPECT_EQ(scalar("SELECT StatusID FROM CurrentUnitsInfo WHERE Unit_id = '101'").toInt(), scPreparing);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Hotel_id = 1 AND Unit_id = '105'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CurrentUnitsRentInfo WHERE Hotel_id = 1").toInt(), 3);
    const auto loaded = LoadBoardCache(conn(), kHotel);
    ASSERT_EQ(loaded.size(), tiles.size());
    for (const auto& t : loaded) EXPECT_EQ(t.LastUpdateTime, 100030) << "every row carries the new stamp";
}

TEST_P(BoardStore, CacheLoadsBackAsTheRecomputeLeftIt) {
    // The hover panel shows the bills' taxes of a board loaded from the cache.
    exec(
        "UPDATE Bills_a SET Added_Tax_amount = 15, Added_Tax_Perc = 15, Added_Tax_amount2 = 2, Added_Tax_Perc2 = 2, "
        "Tax_Balady_amount = 2.5, Tax_Balady_Perc = 2.5");
    auto computed = RecomputeBoard(conn(), kHotel, 4, settings_, {kToday, 1000, 37});
    RefusingConnection watched(tdb_.openAnother());
    const auto loaded = LoadBoardCache(watched, kHotel);
    EXPECT_EQ(watched.statements, 3);
    ASSERT_EQ(loaded.size(), computed.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        auto expected = computed[i];
        // The recompute marked the rented units with their stays.
        expected.Unit.BillId = loaded[i].Unit.BillId;
        expected.Unit.RowId = loaded[i].Unit.RowId;
        EXPECT_EQ(loaded[i], expected) << expected.UnitId;
    }
}

VW_INSTANTIATE_ENGINES(BoardStore);

}  // namespace
}  // namespace board
