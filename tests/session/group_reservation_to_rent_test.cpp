#include "session/group_reservation_to_rent.h"
#include "session/bill_figures.h"

#include <gtest/gtest.h>

#include "refusing_connection.h"
#include "session/ledgers.h"
#include "session/reservation_to_rent.h"
#include "session_test_fixture.h"
#include "support/counting_connection.h"

using db::Currency;
using sessiontest::money;

namespace {

using billtest::kUser;
using sessiontest::kToday;
using sessiontest::RefusingConnection;

struct Member {
    int trans = 0;
    int row = 1;
    std::string unit;
    int dateIn = kToday;
    const char* rate = "230";
    const char* credits = "0";
    int voucherId = 0;
    bool converted = false;
    int cust = 3;
};

// Hotel 1 at 09:05 on 3 March 2024, the default business day and 15 % value-added tax; units 101 to
// 104, bill 41 the last one, holding unit 104 until 4 March. Group 500 of customer 3: line 1 (type 1
// at 230) and line 2 (type 2 at 150), both until 5 March.
class GroupReservationToRentTest : public sessiontest::CompanySessionTest {
protected:
    GroupReservationToRentTest() : CompanySessionTest(sessiontest::moment(2024, 3, 3, 9, 5)) {
        connectTo(tdb_, [this](std::unique_ptr<db::Connection> inner) {
            auto wrapped = std::make_unique<RefusingConnection>(std::move(inner));
            refusing_ = wrapped.get();
            return wrapped;
        });
        conn().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One')");
        conn().exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (1, 3, 'Tour', 0, 0)");
        for (const char* unit : {"101", "102", "103", "104"})
            conn().exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, UCurrCapacity, UCapacityMax) VALUES (1, ?, 1, 2, 2)",
                {unit});
        conn().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 41, 20240301, 0, 9)");
        conn().exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "RentedCapacity, Checked_out) VALUES (1, 41, 1, 9, '104', 20240301, 1500, 20240304, 1200, 2, 0)");
        useDefaultBusinessDay();
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        group(500);
    }

    void group(int id, int lines = 2) {
        conn().exec(
            "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
            "Voucher_id, Cust_id, RequiredCapacity, RequiredRentedUnits, Freq, Rate_type, Date_in, Date_out, "
            "Date_outH, Total_Cost, Credits, Remarks, GrVoucher_id, User_id, Added_Tax_Perc) VALUES (1, ?, 20240301, "
            "0, 1000, 0, 3, 6, 3, 2, 0, ?, 20240305, ?, 1000, 200, 'Tour ''A''', 7, 4, 15)",
            {id, kToday, SwitchCalendarDate(20240305)});
        for (int row = 1; row <= lines; ++row)
            conn().exec(
                "INSERT INTO Reservations_Group (Hotel_id, Main_Trans_id, Main_Trans_Row, Trans_date, Trans_dateH, "
                "Trans_time, Voucher_id, Cust_id, RequiredCapacity, RequiredRentedUnits, Unit_Type, Date_out, Rate, "
                "Freq, Credits, User_id) VALUES (1, ?, ?, 20240301, 0, 1000, 0, 3, 4, 2, ?, 20240305, ?, 2, 50, 4)",
                {id, row, row, money(row == 1 ? "230" : "150")});
    }
    void member(int group, const Member& r, bool backup = false) {
        conn().exec(std::string("INSERT INTO ") + (backup ? "BackupReservations" : "Reservations") +
                        " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, "
                        "Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Main_Trans_id, "
                        "Main_Trans_Row, Converted_TRent, Deleted, Is_Suite, Att_Units_Id) VALUES (1, ?, 20240301, "
                        "0, 1000, ?, 2, ?, ?, 20240305, 0, ?, 2, ?, ?, ?, ?, ?, ?, 0, 'x')",
                    {r.trans, r.cust, r.unit, r.dateIn, money(r.rate), money(r.credits), r.voucherId, group, r.row,
                     r.converted, r.converted});
    }

    Currency convert(int group) {
        Currency result = money("-1");
        run([&] { result = GroupReservationToGroupRent(m(), 1, kUser, Currency::fromInt(group)); });
        return result;
    }
    db::Recordset rows(const std::string& sql, const db::Params& params = {}) { return conn().query(sql, params); }
    int count(const std::string& table, const std::string& where = "1 = 1") {
        return static_cast<int>(conn().scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toInt());
    }
    bool live(const char* table, int trans) {
        return count(table, "Trans_id = " + std::to_string(trans) + " AND Converted_TRent = 0 AND Deleted = 0") == 1;
    }

    RefusingConnection* refusing_ = nullptr;
};

}  // namespace

TEST_P(GroupReservationToRentTest, EveryMemberThatCanMoveInNowBecomesABillOfTheGroupRent) {
    member(500, {.trans = 15, .unit = "101", .credits = "100", .voucherId = 1});
    member(500, {.trans = 16, .unit = "102", .dateIn = 20240304});  // not due yet
    member(500, {.trans = 17, .row = 2, .unit = "103", .rate = "150"}, true);
    member(500, {.trans = 18, .row = 2, .unit = "104", .rate = "150"});  // its unit is still rented
    member(500, {.trans = 19, .unit = "102", .converted = true});
    conn().exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Bill_id, Cust_id, Credits, Deleted) "
        "VALUES (1, 0, 1, 20240301, -15, 3, 100, 0)");

    ASSERT_EQ(convert(500), Currency::fromInt(1));

    db::Recordset h = rows("SELECT * FROM Bills_AMainGroups WHERE Hotel_id = 1");
    ASSERT_EQ(h.recordCount(), 1u);
    EXPECT_EQ(h.field("Main_Bill_id").toCurrency(), Currency::fromInt(1));
    EXPECT_EQ(h.field("Bill_date").toInt(), kToday);
    EXPECT_EQ(h.field("Date_in").toInt(), kToday);
    EXPECT_EQ(h.field("Date_inH").toInt(), SwitchCalendarDate(kToday));
    EXPECT_EQ(h.field("Date_out").toInt(), 20240305);
    EXPECT_EQ(h.field("Time_in").toInt(), 905);
    EXPECT_EQ(h.field("Time_out").toInt(), 1400);
    EXPECT_EQ(h.field("RequiredRentedCapacity").toInt(), 6);
    EXPECT_EQ(h.field("Remarks").toString(), "Tour 'A'");
    EXPECT_EQ(h.field("Credits").toCurrency(), Currency::fromInt(200));
    EXPECT_EQ(h.field("Total_Cost").toCurrency(),
              conn().scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = 1").toCurrency());
    EXPECT_EQ(h.field("Added_Tax_Perc").toCurrency(), Currency::fromInt(15));
    EXPECT_EQ(h.field("User_id").toInt(), 4);

    db::Recordset l = rows("SELECT * FROM Bills_AGroups WHERE Main_Bill_id = 1 ORDER BY Main_Row_id");
    ASSERT_EQ(l.recordCount(), 2u);
    EXPECT_EQ(l.value(1, static_cast<std::size_t>(l.fieldIndex("Main_Row_id"))).toInt(), 2);
    EXPECT_EQ(l.field("Unit_type").toInt(), 1);
    EXPECT_EQ(l.field("Rate").toCurrency(), Currency::fromInt(230));
    EXPECT_EQ(l.field("RequiredRentedCapacity").toInt(), 4);
    EXPECT_EQ(l.field("Date_in").toInt(), kToday);
    EXPECT_EQ(l.field("Time_out").toInt(), 1400);
    EXPECT_EQ(l.field("Cost").toCurrency(), Currency::fromInt(460));

    // Members in the order of their lines: 15 becomes bill 42, the backup 17 bill 43.
    db::Recordset a =
        rows("SELECT Bill_id, Main_Bill_id, Cust_id, Credits FROM Bills_a WHERE Bill_id > 41 ORDER BY Bill_id");
    ASSERT_EQ(a.recordCount(), 2u);
    EXPECT_EQ(a.field("Main_Bill_id").toCurrency(), Currency::fromInt(1));
    EXPECT_EQ(a.field("Credits").toCurrency(), Currency::fromInt(100));
    db::Recordset b = rows(
        "SELECT Bill_id, Unit_id, Main_Bill_id, Main_Row_id, Att_Bill_id, MainSu_Bill_id, Date_in, Date_out, "
        "Time_out, Rate, Cost, Att_Units_Id FROM Bills_b WHERE Bill_id > 41 ORDER BY Bill_id");
    ASSERT_EQ(b.recordCount(), 2u);
    EXPECT_EQ(b.field("Unit_id").toString(), "101");
    EXPECT_EQ(b.field("Main_Bill_id").toCurrency(), Currency::fromInt(1));
    EXPECT_EQ(b.field("Main_Row_id").toCurrency(), Currency::fromInt(1));
    EXPECT_EQ(b.field("Att_Bill_id").toCurrency(), Currency());  // the calling form links the suites
    EXPECT_EQ(b.field("Att_Units_Id").toString(), "x");
    EXPECT_EQ(b.field("Date_in").toInt(), kToday);
    EXPECT_EQ(b.field("Date_out").toInt(), 20240305);
    EXPECT_EQ(b.field("Time_out").toInt(), 1400);
    EXPECT_EQ(b.field("Cost").toCurrency(), Currency::fromInt(460));
    b.next();
    EXPECT_EQ(b.field("Unit_id").toString(), "103");
    EXPECT_EQ(b.field("Main_Row_id").toCurrency(), Currency::fromInt(2));
    EXPECT_EQ(b.field("Rate").toCurrency(), Currency::fromInt(150));

    // The deposit moved, the units are rented, the members marked converted in their own tables.
    EXPECT_EQ(conn().scalar("SELECT Bill_id FROM Vouchers WHERE Voucher_id = 1").toInt(), 42);
    EXPECT_EQ(count("Units", "Unit_id = '101' AND Status_id = 1 AND Bill_id = 42"), 1);
    EXPECT_EQ(count("Units", "Unit_id = '103' AND Status_id = 1 AND Bill_id = 43"), 1);
    EXPECT_EQ(count("Reservations", "Trans_id = 15 AND Converted_TRent = 1 AND Converted_Rent_BillID = 42"), 1);
    EXPECT_EQ(count("BackupReservations", "Trans_id = 17 AND Converted_TRent = 1 AND Converted_Rent_BillID = 43"), 1);
    EXPECT_TRUE(live("Reservations", 16));
    EXPECT_TRUE(live("Reservations", 18));
    // The group reservation itself stays as it was.
    EXPECT_EQ(count("Reservations_Group_Main", "Converted_TRent = 0"), 1);

    // The customer's ledger: each member's reserved amount taken back and its bill's total, with its
    // taxes, booked; the totals are those a recalculation of the bills gives.
    const Currency totals = conn().scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Bill_id IN (42, 43)").toCurrency();
    run([&] {
        ASSERT_TRUE(ReCalcBill(m(), 1, Currency::fromInt(42)));
        ASSERT_TRUE(ReCalcBill(m(), 1, Currency::fromInt(43)));
    });
    EXPECT_EQ(conn().scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Bill_id IN (42, 43)").toCurrency(), totals);
    db::Recordset c = rows("SELECT Debits, Credits FROM Customers WHERE Cust_id = 3");
    EXPECT_EQ(c.field("Debits").toCurrency() - c.field("Credits").toCurrency(), totals - Currency::fromInt(460 + 300));
}

// A member is due on the server clock's date, as he is when converted alone: at 03:00 on 4 March, before the
// day start, a member booked from the 4th moves in with the others, and his stay is charged by the hotel's day
// rule, from the business day of the 3rd it begins in, a day more than booked. One booked from the 5th is left.
TEST_P(GroupReservationToRentTest, AMemberIsDueOnTheCalendarsDate) {
    member(500, {.trans = 15, .unit = "101"});
    member(500, {.trans = 16, .unit = "102", .dateIn = 20240304});
    member(500, {.trans = 17, .unit = "103", .dateIn = 20240305});
    std::vector<TGroupMemberLeft> left;
    SetClock([] { return sessiontest::moment(2024, 3, 4, 3, 0); });
    run([&] {
        EXPECT_EQ(GroupReservationToGroupRent(m(), 1, kUser, Currency::fromInt(500), {}, &left), Currency::fromInt(1));
    });
    EXPECT_FALSE(live("Reservations", 15));
    EXPECT_FALSE(live("Reservations", 16));
    EXPECT_TRUE(live("Reservations", 17));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].English, "103: due on 05-03-2024; reservation 17 stays booked");
    db::Recordset stay = rows("SELECT Freq FROM Bills_b WHERE Unit_id = '102'");
    ASSERT_EQ(stay.recordCount(), 1u);
    EXPECT_EQ(stay.field("Freq").toInt(), 3) << "two nights booked and the one before the arrival";
}

// A member booked for a guest number that names no guest of the hotel stays booked, named with the reason,
// and no stay, bill or ledger line is written for him; the others move in.
TEST_P(GroupReservationToRentTest, AMemberForNoGuestOfTheHotelStaysBooked) {
    member(500, {.trans = 15, .unit = "101"});
    member(500, {.trans = 16, .unit = "102", .cust = 4242});
    std::vector<TGroupMemberLeft> left;
    run([&] {
        EXPECT_EQ(GroupReservationToGroupRent(m(), 1, kUser, Currency::fromInt(500), {}, &left), Currency::fromInt(1));
    });
    EXPECT_FALSE(live("Reservations", 15));
    EXPECT_TRUE(live("Reservations", 16));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].English, "102: its guest number names no guest of the hotel; reservation 16 stays booked");
    EXPECT_EQ(count("Bills_b", "Unit_id = '102'"), 0);
    EXPECT_EQ(count("Bills_a", "Cust_id = 4242"), 0);
    EXPECT_EQ(count("Cust_ledger", "Cust_id = 4242"), 0);
}

// The group rent is totalled from its stays with their taxes, as its own form totals it, and each
// line costs a unit's rate for its periods: the header said 1000 (the reservation's rates without
// taxes) and every line 0 while the bills and the guest's balance held the taxed costs. An advance
// typed on the reservation but never paid is not carried as money received.
TEST_P(GroupReservationToRentTest, TheGroupRentIsTotalledLikeItsBills) {
    m().SetupData.TaxbaladyPercent = Currency::fromInt(5);
    conn().exec("UPDATE Reservations_Group_Main SET GrVoucher_id = 0 WHERE Main_Trans_id = 500");
    member(500, {.trans = 15, .unit = "101", .rate = "200"});
    member(500, {.trans = 17, .row = 2, .unit = "103", .rate = "150"});
    ASSERT_EQ(convert(500), Currency::fromInt(1));

    const Currency bills = conn().scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = 1").toCurrency();
    ASSERT_EQ(bills, Currency::fromInt(840)) << "(400 + 300) with 15 % and 5 %";
    db::Recordset h = rows("SELECT Total_Cost, Added_Tax_amount, Tax_Balady_amount, Credits FROM Bills_AMainGroups");
    EXPECT_EQ(h.field("Total_Cost").toCurrency(), bills);
    EXPECT_EQ(h.field("Added_Tax_amount").toCurrency(), Currency::fromInt(105));
    EXPECT_EQ(h.field("Tax_Balady_amount").toCurrency(), Currency::fromInt(35));
    EXPECT_EQ(h.field("Credits").toCurrency(), Currency());
    EXPECT_EQ(count("Bills_AGroups", "Main_Row_id = 1 AND Cost = 460"), 1);
    EXPECT_EQ(count("Bills_AGroups", "Main_Row_id = 2 AND Cost = 300"), 1);
}

// Ledger invariant: a guest's ledger ends on the stay's cost, whether the reservation was converted
// with its group or alone. Rates that include the taxes (230 and 150 at 15 %) are where the two
// could part: the booking put the stored rates on the ledger, the stays are priced without the taxes.
TEST_P(GroupReservationToRentTest, AGroupConversionLeavesEachLedgerWhereASingleOneWould) {
    m().SetupData.RoomCost_include_taxs = true;
    conn().exec(
        "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, UCurrCapacity, UCapacityMax) VALUES (1, '105', 1, 2, 2)");
    // Guests 11 and 12 come with group 500; 21 and 22, booked alike in group 600, are converted one by one.
    group(600);
    const struct {
        int group;
        Member r;
        bool backup;
    } members[] = {
        {500, {.trans = 15, .unit = "101", .cust = 11}, false},
        {500, {.trans = 17, .row = 2, .unit = "103", .rate = "150", .cust = 12}, true},
        {600, {.trans = 25, .unit = "102", .cust = 21}, false},
        {600, {.trans = 27, .row = 2, .unit = "105", .rate = "150", .cust = 22}, true},
    };
    for (const auto& x : members) {
        conn().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (1, ?, 'G', 0, 0)",
                    {x.r.cust});
        member(x.group, x.r, x.backup);
        // What saving the reservation booked: its stored rate for its days.
        run([&] {
            DoUpdateCustLedger(m(), kUser, 1, Currency::fromInt(x.r.cust), 20240301, money(x.r.rate) * 2, Currency());
        });
    }

    ASSERT_EQ(convert(500), Currency::fromInt(1));
    run([&] {
        EXPECT_NE(ReservationToRent(m(), 1, kUser, Currency::fromInt(25), false), Currency());
        EXPECT_NE(ReservationToRent(m(), 1, kUser, Currency::fromInt(27), true), Currency());
    });

    auto ledgerOf = [&](int cust) {
        return rows(
            "SELECT SUM(Trans_debits) AS D, SUM(Trans_credits) AS C, (SELECT Debits FROM Customers WHERE "
            "Hotel_id = 1 AND Cust_id = ?) AS CD, (SELECT Credits FROM Customers WHERE Hotel_id = 1 AND "
            "Cust_id = ?) AS CC FROM Cust_ledger WHERE Hotel_id = 1 AND Cust_id = ?",
            {cust, cust, cust});
    };
    // Each guest owes his bill's total: the rate with the taxes it includes, two days.
    for (auto [grouped, single] : {std::pair{11, 21}, std::pair{12, 22}}) {
        SCOPED_TRACE(grouped);
        const db::Recordset g = ledgerOf(grouped), s = ledgerOf(single);
        for (const char* f : {"D", "C", "CD", "CC"}) EXPECT_EQ(g.field(f).toCurrency(), s.field(f).toCurrency()) << f;
        EXPECT_EQ(g.field("CD").toCurrency(),
                  conn()
                      .scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Hotel_id = 1 AND Cust_id = ?", {grouped})
                      .toCurrency());
        EXPECT_EQ(g.field("CC").toCurrency(), Currency());
    }
}

TEST_P(GroupReservationToRentTest, AGroupWithNothingToConvertNowStillGetsItsGroupRent) {
    member(500, {.trans = 16, .unit = "102", .dateIn = 20240304});
    EXPECT_EQ(convert(500), Currency::fromInt(1));
    EXPECT_EQ(count("Bills_AMainGroups"), 1);
    EXPECT_EQ(count("Bills_AGroups"), 2);
    EXPECT_EQ(count("Bills_a"), 1);

    // A group without a live member, or without lines, or unknown, writes nothing.
    group(600);
    member(600, {.trans = 20, .unit = "101", .converted = true});
    group(700, 0);
    member(700, {.trans = 21, .unit = "101"});
    EXPECT_EQ(convert(600), Currency());
    EXPECT_EQ(convert(700), Currency());
    EXPECT_EQ(convert(999), Currency());
    EXPECT_EQ(count("Bills_AMainGroups"), 1);
    EXPECT_TRUE(live("Reservations", 21));
}

// One group rent per group reservation, whichever road its members come in by. Group rents count apart
// from group reservations: here another group's rent bears number 500, the reservation group's own, and
// holds bill 41. A member converted alone makes his group's rent (its header and lines, as the group's
// conversion writes them) instead of joining that one; the next member converted alone, and the group's
// own conversion of the rest, join the rent he made.
TEST_P(GroupReservationToRentTest, EveryMemberJoinsTheOneRentOfHisGroupNeverTheOneBearingItsNumber) {
    conn().exec(
        "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 500, "
        "20240301, 0, 9)");
    for (const char* table : {"Bills_a", "Bills_b"})
        conn().exec(std::string("UPDATE ") + table + " SET Main_Bill_id = 500 WHERE Bill_id = 41");
    member(500, {.trans = 15, .unit = "101"});
    member(500, {.trans = 16, .unit = "102"});
    member(500, {.trans = 17, .row = 2, .unit = "103", .rate = "150"}, true);

    // Each member's bill and stay row: its group rent and its line.
    auto tieOf = [&](int trans, bool backup = false) {
        const db::Recordset rs = rows(
            std::string("SELECT a.Main_Bill_id AS A, b.Main_Bill_id AS B, b.Main_Row_id AS L FROM ") +
                (backup ? "BackupReservations" : "Reservations") +
                " r JOIN Bills_a a ON a.Hotel_id = r.Hotel_id AND a.Bill_id = r.Converted_Rent_BillID JOIN Bills_b "
                "b ON b.Hotel_id = a.Hotel_id AND b.Bill_id = a.Bill_id WHERE r.Trans_id = ?",
            {trans});
        if (rs.empty()) return std::string("not converted");
        return rs.field("A").toCurrency().toString() + "/" + rs.field("B").toCurrency().toString() + "@" +
               rs.field("L").toCurrency().toString();
    };
    run([&] { EXPECT_NE(ReservationToRent(m(), 1, kUser, Currency::fromInt(15), false), Currency()); });
    EXPECT_EQ(tieOf(15), "501/501@1");
    EXPECT_EQ(count("Bills_AMainGroups", "Main_Bill_id = 501 AND Cust_id = 3 AND Date_out = 20240305"), 1);
    EXPECT_EQ(count("Bills_AGroups", "Main_Bill_id = 501"), 2)
        << "the rent's lines, as the group's conversion writes them";
    EXPECT_EQ(count("Bills_AGroups", "Main_Bill_id = 501 AND Main_Row_id = 2 AND Rate = 150 AND Cost = 300"), 1);

    run([&] { EXPECT_NE(ReservationToRent(m(), 1, kUser, Currency::fromInt(17), true), Currency()); });
    EXPECT_EQ(tieOf(17, true), "501/501@2");
    EXPECT_EQ(convert(500), Currency::fromInt(501));
    EXPECT_EQ(tieOf(16), "501/501@1");

    EXPECT_EQ(count("Bills_AMainGroups"), 2) << "one rent of the group's own beside the other group's";
    EXPECT_EQ(count("Bills_AGroups"), 2);
    EXPECT_EQ(count("Bills_a", "Main_Bill_id = 500"), 1) << "the other group keeps bill 41 alone";
    EXPECT_EQ(conn().scalar("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = 501").toCurrency(),
              conn().scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = 501").toCurrency());

    // A member whose group reservation is gone converts as a bill of no group, never into rent 500.
    member(500, {.trans = 18, .unit = "104"});
    conn().exec("DELETE FROM Reservations_Group_Main WHERE Main_Trans_id = 500");
    conn().exec("UPDATE Bills_b SET Checked_out = 1 WHERE Bill_id = 41");
    run([&] { EXPECT_NE(ReservationToRent(m(), 1, kUser, Currency::fromInt(18), false), Currency()); });
    EXPECT_EQ(tieOf(18), "0/0@0");
}

TEST_P(GroupReservationToRentTest, AFailingMemberRollsTheWholeConversionBack) {
    member(500, {.trans = 15, .unit = "101"});
    member(500, {.trans = 17, .row = 2, .unit = "103", .rate = "150"}, true);
    member(500, {.trans = 22, .row = 2, .unit = "102", .rate = "150"}, true);
    refusing_->refuse = "Update BackupReservations";

    EXPECT_EQ(convert(500), Currency());
    // Nothing stays: no group rent, member 15 a reservation again.
    EXPECT_EQ(count("Bills_AMainGroups"), 0);
    EXPECT_EQ(count("Bills_AGroups"), 0);
    EXPECT_TRUE(live("Reservations", 15));
    // Member 17 left nothing behind, and 22 was not tried.
    EXPECT_EQ(count("Bills_a", "Bill_id > 42"), 0);
    EXPECT_EQ(count("Bills_b", "Bill_id > 42"), 0);
    EXPECT_EQ(count("Units", "Unit_id IN ('102', '103') AND Status_id = 1"), 0);
    EXPECT_TRUE(live("BackupReservations", 17));
    EXPECT_TRUE(live("BackupReservations", 22));
    EXPECT_NE(m().GetLastErrorMsg().find("refused"), std::string::npos);
    EXPECT_NE(dailyLog().find("GroupReservationToGroupRent to Rent :"), std::string::npos);
}

VW_INSTANTIATE_ENGINES(GroupReservationToRentTest);
