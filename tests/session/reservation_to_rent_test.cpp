#include "session/reservation_to_rent.h"
#include "database/upgrade.h"
#include "database/upgrade_checkpoints.h"
#include "session/bill_figures.h"
#include "session/ledgers.h"
#include "session/number_lock.h"
#include "session/session_upgrade.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "session_test_fixture.h"

using db::Currency;

namespace {

using billtest::kUser;
using sessiontest::kToday;

using sessiontest::money;

struct Res {
    int trans = 0;
    std::string unit = "101";
    int cust = 3;
    int dateIn = kToday;
    int dateOut = 20240305;
    const char* rate = "230";
    int freq = 2;
    const char* extraDay = "0";
    const char* credits = "0";
    int voucherId = 0;
    int attBill = 0;
    bool isSuite = false;
    std::string attUnit;
    int capacity = 2;
    int mainTrans = 0;
    bool deleted = false;
};

// A logged-in session of user 7 on a company database of its own, hotel 1 with the default business
// day (06:00 to 14:00) and 15 % value-added tax, at 09:05 on 3 March 2024. Bill 41 is the hotel's
// last bill.
class ReservationToRentTest : public sessiontest::CompanySessionTest {
protected:
    ReservationToRentTest() : CompanySessionTest(sessiontest::moment(2024, 3, 3, 9, 5)) {
        conn().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One')");
        for (const char* unit : {"101", "102", "S01"})
            conn().exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, ?, 1)", {unit});
        conn().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 41, 20240201, 0, 9)");
        useDefaultBusinessDay();
        m().SetupData.Taxpercentage = Currency::fromInt(15);
    }

    // The reservation, and its guest among the hotel's customers unless he is already: a stay is written
    // for a guest of the hotel alone.
    void reservation(const Res& r, bool backup = false) {
        conn().exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) SELECT 1, ?, 'Guest' WHERE NOT EXISTS (SELECT 1 "
            "FROM Customers WHERE Hotel_id = 1 AND Cust_id = ?)",
            {r.cust, r.cust});
        conn().exec(
            std::string("INSERT INTO ") + (backup ? "BackupReservations" : "Reservations") +
                " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, Unit_id, "
                "Date_in, Date_out, Rate_type, Rate, Freq, Rate_Extra_day, Credits, Voucher_id, Att_Bill_id, "
                "Is_Suite, Att_Units_Id, Main_Trans_id, Deleted, SCTH_totalAdults) VALUES (1, ?, 20240301, "
                "14450720, 1000, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2)",
            {r.trans, r.cust, r.capacity, r.unit, r.dateIn, r.dateOut, money(r.rate), r.freq, money(r.extraDay),
             money(r.credits), r.voucherId, r.attBill, r.isSuite,
             r.attUnit.empty() ? db::Variant() : db::Variant(r.attUnit), r.mainTrans, r.deleted});
    }
    void voucher(int type, int id, int bill, int cust, const char* debits, const char* credits, bool deleted = false) {
        conn().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Bill_id, Cust_id, Debits, "
            "Credits, "
            "Deleted) VALUES (1, ?, ?, 20240301, ?, ?, ?, ?, ?)",
            {type, id, bill, cust, money(debits), money(credits), deleted});
    }

    Currency convert(int trans, bool backup = false) {
        Currency bill = money("-1");
        session_->run([&] { bill = ReservationToRent(m(), 1, kUser, Currency::fromInt(trans), backup); });
        return bill;
    }

    db::Recordset rows(const std::string& sql, const db::Params& params = {}) { return conn().query(sql, params); }
    // Hotel 1's own settings as its rows hold them: 15 % value-added tax, rates typed with their taxes.
    void hotelOneSettingsRows() {
        for (const auto& [id, value] : {std::pair<int, const char*>{248, "15"}, {315, "True"}})
            conn().exec(
                "INSERT INTO Settings (Hotel_id, Setting_id, Dept_ID, User_ID, Setting_name, Setting_value) VALUES "
                "(1, ?, 0, -1, 'x', ?)",
                {id, value});
    }
    // What the customer owes in hotel 1 by the ledger.
    Currency ledgerBalance(int cust) {
        db::Recordset rs =
            rows("SELECT Trans_debits, Trans_credits FROM Cust_ledger WHERE Hotel_id = 1 AND Cust_id = ?", {cust});
        Currency sum;
        for (std::size_t i = 0; i < rs.recordCount(); ++i)
            sum += rs.value(i, 0).toCurrency() - rs.value(i, 1).toCurrency();
        return sum;
    }
    Currency billTotal(int bill) {
        return conn().scalar("SELECT Total_cost FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ?", {bill}).toCurrency();
    }
    int count(const std::string& table, const std::string& where = "1 = 1") {
        return static_cast<int>(conn().scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toInt());
    }
    // Voucher type:id pairs booked on a bill (or on minus a reservation), in key order.
    std::string vouchersOn(int bill) {
        std::string out;
        db::Recordset rs =
            rows("SELECT Voucher_type, Voucher_id FROM Vouchers WHERE Bill_id = ? ORDER BY Voucher_type, Voucher_id",
                 {bill});
        for (std::size_t i = 0; i < rs.recordCount(); ++i)
            out += (out.empty() ? "" : " ") + rs.value(i, 0).toString() + ":" + rs.value(i, 1).toString();
        return out;
    }
};

}  // namespace

TEST_P(ReservationToRentTest, TheReservationBecomesARunningRentWithAllItsMoney) {
    // Two nights booked at 230 with 50 a day beyond; the guest stays until the 6th.
    Res r;
    r.trans = 15, r.dateOut = 20240306, r.extraDay = "50", r.credits = "300", r.voucherId = 1;
    reservation(r);
    voucher(0, 1, -15, 3, "0", "200");        // the deposit slip it names
    voucher(0, 2, -15, 3, "0", "150");        // a second payment
    voucher(1, 1, -15, 3, "50", "0");         // a refund
    voucher(0, 3, -15, 3, "0", "999", true);  // cancelled
    voucher(5, 1, -15, 3, "0", "500");        // insurance: not the bill's credits
    voucher(0, 4, -16, 3, "0", "70");         // another reservation's

    ASSERT_EQ(convert(15), Currency::fromInt(42));

    db::Recordset a = rows("SELECT * FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = 42");
    ASSERT_EQ(a.recordCount(), 1u);
    EXPECT_EQ(a.field("Bill_date").toInt(), 20240301);  // booked then
    EXPECT_EQ(a.field("Cust_id").toCurrency(), Currency::fromInt(3));
    EXPECT_EQ(a.field("RentedCapacity").toInt(), 2);
    // 2 x 230 + one day beyond, with its 15 % tax: the total a recalculation of the bill gives.
    EXPECT_EQ(a.field("Total_cost").toCurrency(), money("586.5"));
    EXPECT_EQ(a.field("Added_Tax_amount").toCurrency(), money("76.5"));
    EXPECT_EQ(a.field("Credits").toCurrency(), Currency::fromInt(300));
    EXPECT_EQ(a.field("Checked_out").toInt(), 0);
    EXPECT_EQ(a.field("User_id").toInt(), kUser);

    db::Recordset b = rows("SELECT * FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = 42");
    ASSERT_EQ(b.recordCount(), 1u);
    EXPECT_EQ(b.field("Row_id").toInt(), 1);
    EXPECT_EQ(b.field("Unit_id").toString(), "101");
    EXPECT_EQ(b.field("Date_in").toInt(), kToday);  // from now, not from the reserved day
    EXPECT_EQ(b.field("Time_in").toInt(), 905);
    EXPECT_EQ(b.field("Date_inH").toInt(), SwitchCalendarDate(kToday));
    EXPECT_EQ(b.field("Date_out").toInt(), 20240306);  // to the day end of the departure day
    EXPECT_EQ(b.field("Time_out").toInt(), 1400);
    EXPECT_EQ(b.field("Rate").toCurrency(), Currency::fromInt(230));
    EXPECT_EQ(b.field("Freq").toInt(), 2);
    EXPECT_EQ(b.field("Cost").toCurrency(), Currency::fromInt(510));
    EXPECT_EQ(b.field("Att_Bill_id").toCurrency(), Currency());
    EXPECT_EQ(b.field("SCTH_totalAdults").toInt(), 2);

    // Every live payment and refund of the reservation is now the bill's.
    EXPECT_EQ(vouchersOn(42), "0:1 0:2 1:1");
    EXPECT_EQ(vouchersOn(-15), "0:3 5:1");
    EXPECT_EQ(vouchersOn(-16), "0:4");
    EXPECT_EQ(conn()
                  .scalar("SELECT SUM(Credits) - SUM(Debits) FROM Vouchers WHERE Bill_id = 42 AND Deleted = 0 AND "
                          "Voucher_type < 5")
                  .toCurrency(),
              a.field("Credits").toCurrency());

    db::Recordset u = rows("SELECT Status_id, Bill_id, Row_id FROM Units WHERE Unit_id = '101'");
    EXPECT_EQ(u.field("Status_id").toInt(), 1);
    EXPECT_EQ(u.field("Bill_id").toCurrency(), Currency::fromInt(42));
    EXPECT_EQ(u.field("Row_id").toInt(), 1);
    db::Recordset res = rows("SELECT Deleted, Converted_TRent, Converted_Rent_BillID FROM Reservations");
    EXPECT_EQ(res.field("Deleted").toInt(), 1);
    EXPECT_EQ(res.field("Converted_TRent").toInt(), 1);
    EXPECT_EQ(res.field("Converted_Rent_BillID").toCurrency(), Currency::fromInt(42));

    session_->run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, Currency::fromInt(42))); });
    EXPECT_EQ(rows("SELECT Total_cost FROM Bills_a WHERE Bill_id = 42").field("Total_cost").toCurrency(),
              money("586.5"));

    // The customer's month moves from the reserved 460 to the rent's 586.5.
    db::Recordset l = rows(
        "SELECT Trans_debits, Trans_credits FROM Cust_ledger WHERE Cust_id = 3 AND Year_id = 2024 "
        "AND Month_id = 3");
    ASSERT_EQ(l.recordCount(), 1u);
    EXPECT_EQ(l.field("Trans_debits").toCurrency(), money("126.5"));
    EXPECT_EQ(l.field("Trans_credits").toCurrency(), Currency());
    EXPECT_NE(dailyLog().find("ReservationToRent (Trans_id: 15 of hotel 1, by "), std::string::npos);

    // Converted once only.
    EXPECT_EQ(convert(15), Currency());
    EXPECT_EQ(count("Bills_a"), 2);
    EXPECT_EQ(count("Cust_ledger"), 1);
}

// A reservation saved with a deposit whose voucher was never taken (the clerk's session or the server
// ended first): the bill is credited with the money that is there, so it never claims a payment
// no voucher holds.
TEST_P(ReservationToRentTest, TheBillIsCreditedWithTheMoneyItsVouchersHoldNotTheDepositTyped) {
    struct Case {
        std::vector<std::pair<const char*, bool>> deposits;  // credits, cancelled
        int credited;
    } cases[] = {{{}, 0}, {{{"200", false}}, 200}, {{{"200", false}, {"100", true}}, 200}};
    const char* units[] = {"101", "102", "S01"};
    int trans = 20;
    for (const auto& c : cases) {
        Res r;
        r.trans = ++trans, r.unit = units[trans - 21], r.credits = "300";
        reservation(r);
        int id = trans * 10;
        for (const auto& [amount, cancelled] : c.deposits) voucher(0, ++id, -trans, 3, "0", amount, cancelled);
        const Currency bill = convert(trans);
        ASSERT_GT(bill, Currency()) << trans;
        EXPECT_EQ(conn().scalar("SELECT Credits FROM Bills_a WHERE Bill_id = ?", {bill}).toCurrency(),
                  Currency::fromInt(c.credited))
            << trans;
    }
}

// A reservation converted before its arrival day starts now: the days before the booked arrival are
// booked days of the stay, so that its number of days, its dates and its cost agree, whatever the
// extra-day rate the reservation carries.
TEST_P(ReservationToRentTest, AConversionBeforeTheArrivalDayCountsTheDaysBetweenAsBookedDays) {
    struct Case {
        int dateIn, dateOut, freq;
        const char* extraDay;
        int wantFreq;
        const char* wantCost;
    } cases[] = {
        {20240304, 20240305, 1, "200", 2, "400"},  // tomorrow, one night
        {20240304, 20240305, 1, "0", 2, "400"},
        {20240305, 20240307, 2, "150", 4, "800"},  // two days early, two nights
    };
    int trans = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dateIn);
        Res r;
        r.trans = ++trans, r.unit = "101", r.dateIn = c.dateIn, r.dateOut = c.dateOut, r.freq = c.freq, r.rate = "200",
        r.extraDay = c.extraDay;
        reservation(r);
        const Currency bill = convert(trans);
        ASSERT_GT(bill, Currency());
        db::Recordset b = rows("SELECT Freq, Date_in, Date_out, Cost, Rate FROM Bills_b WHERE Bill_id = ?", {bill});
        EXPECT_EQ(b.field("Date_in").toInt(), kToday);
        EXPECT_EQ(b.field("Date_out").toInt(), c.dateOut) << "the booked departure stays";
        EXPECT_EQ(b.field("Freq").toInt(), c.wantFreq);
        EXPECT_EQ(b.field("Cost").toCurrency(), money(c.wantCost));
        EXPECT_EQ(b.field("Cost").toCurrency(), b.field("Rate").toCurrency() * c.wantFreq);
        EXPECT_EQ(rows("SELECT Total_cost FROM Bills_a WHERE Bill_id = ?", {bill}).field("Total_cost").toCurrency(),
                  money(c.wantCost) * 115 / 100);
        // The guest leaves before the next case's arrives.
        conn().exec("UPDATE Bills_b SET Checked_out = 1");
        conn().exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0");
    }
}

// The question names the business day a stay begun now starts on: at 09:05 on the 3rd that is the 3rd; at
// 03:00 on the 4th, before the day start, it is still the 3rd, so a booking for the 4th arrives a day
// after it, which the conversion charges.
TEST_P(ReservationToRentTest, TheQuestionWarnsOfAnArrivalAfterTheBusinessDay) {
    Res early;
    early.trans = 61, early.dateIn = 20240304, early.dateOut = 20240306, early.freq = 2;
    reservation(early);
    Res now;
    now.trans = 62, now.unit = "102";
    reservation(now);
    std::string none;
    session_->run([&] {
        none = EarlyArrivalWarning(m(), 1, Currency::fromInt(62), false) +
               EarlyArrivalWarning(m(), 1, Currency::fromInt(61), true);
    });
    EXPECT_EQ(none, "") << "arriving today, or no such live reservation";
    const struct {
        int day, hhmm;
        bool arabic;
        const char* said;
    } cases[] = {
        {3, 905, false,
         "This reservation arrives on 04-03-2024, after the current business day of 03-03-2024. Converted now, the "
         "stay starts in the business day of 03-03-2024 and is charged 1 more day(s) than booked, until 06-03-2024."},
        {3, 905, true,
         "تاريخ وصول هذا الحجز 2024-03-04 بعد يوم العمل الحالي 2024-03-03. عند التحويل الآن تبدأ الإقامة في يوم "
         "العمل 2024-03-03 وتحتسب 1 يوم زيادة على الحجز حتى 2024-03-06."},
        {4, 300, false,
         "This reservation arrives on 04-03-2024, after the current business day of 03-03-2024. Converted now, the "
         "stay starts in the business day of 03-03-2024 and is charged 1 more day(s) than booked, until 06-03-2024."},
        {4, 300, true,
         "تاريخ وصول هذا الحجز 2024-03-04 بعد يوم العمل الحالي 2024-03-03. عند التحويل الآن تبدأ الإقامة في يوم "
         "العمل 2024-03-03 وتحتسب 1 يوم زيادة على الحجز حتى 2024-03-06."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + " at " + std::to_string(c.hhmm) + (c.arabic ? " in Arabic" : ""));
        SetClock([t = sessiontest::moment(2024, 3, c.day, c.hhmm / 100, c.hhmm % 100)] { return t; });
        m().IsRTL = c.arabic;
        std::string said;
        session_->run([&] { said = EarlyArrivalWarning(m(), 1, Currency::fromInt(61), false); });
        EXPECT_EQ(said, c.said);
    }
    // What the question says is what the conversion charges: two booked nights and the day before them.
    EXPECT_EQ(rows("SELECT Freq FROM Bills_b WHERE Bill_id = ?", {convert(61)}).field("Freq").toInt(), 3);
}

// A stay row's tax columns hold the taxes of one rate period, which the rent form shows beside the
// rate and the rental report multiplies by the periods; a later recalculation writes the same.
TEST_P(ReservationToRentTest, TheStayRowCarriesTheTaxesOfOneRatePeriod) {
    m().SetupData.Taxpercentage2 = money("2.5");
    m().SetupData.TaxbaladyPercent = Currency::fromInt(5);
    Res r;
    r.trans = 15, r.rate = "90", r.freq = 3, r.dateOut = 20240306;
    reservation(r);
    const Currency bill = convert(15);
    ASSERT_EQ(bill, Currency::fromInt(42));
    const char* const sql =
        "SELECT Added_Tax_amount, Added_Tax_Perc, Added_Tax_amount2, Added_Tax_Perc2, Tax_Balady_amount, "
        "Tax_Balady_Perc, Cost FROM Bills_b WHERE Bill_id = 42";
    auto taxes = [&] {
        db::Recordset b = rows(sql);
        std::string out;
        for (std::size_t c = 0; c < b.columnCount(); ++c) out += b.value(0, c).toCurrency().toString(2) + " ";
        return out;
    };
    EXPECT_EQ(taxes(), "13.50 15.00 2.25 2.50 4.50 5.00 270.00 ");
    const Currency total = rows("SELECT Total_cost FROM Bills_a WHERE Bill_id = 42").field("Total_cost").toCurrency();
    EXPECT_EQ(total, money("330.75"));  // 270 with 17.5 % and 5 %

    session_->run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, bill)); });
    EXPECT_EQ(taxes(), "13.50 15.00 2.25 2.50 4.50 5.00 270.00 ");
    EXPECT_EQ(rows("SELECT Total_cost FROM Bills_a WHERE Bill_id = 42").field("Total_cost").toCurrency(), total);
}

TEST_P(ReservationToRentTest, ARateThatIncludesTheTaxesIsTakenWithoutThem) {
    // The stay keeps the rate without the taxes (information, to four decimals); its charge is the
    // booked price, divided to the halala: the row's cost is its base, its tax that of one period, and
    // the bill's total the price.
    struct Case {
        bool included;
        const char* tax2;
        const char* balady;
        const char* rate;
        const char *stayRate, *cost, *vat, *total;
    } cases[] = {
        {false, "0", "0", "230", "230", "230", "34.5", "264.5"},
        {true, "0", "0", "230", "200", "200", "30", "230"},
        {true, "2.5", "0", "100", "85.1064", "85.1", "12.77", "100"},
        {true, "0", "2.5", "100", "85.1064", "85.1", "12.77", "100"},
    };
    int trans = 0;
    for (const Case& c : cases) {
        m().SetupData.RoomCost_include_taxs = c.included;
        m().SetupData.Taxpercentage2 = money(c.tax2);
        m().SetupData.TaxbaladyPercent = money(c.balady);
        Res r;
        r.trans = ++trans, r.rate = c.rate, r.freq = 1, r.dateOut = 20240304;
        reservation(r);
        const Currency bill = convert(trans);
        ASSERT_NE(bill, Currency()) << c.rate;
        db::Recordset b = rows("SELECT Rate, Cost, Added_Tax_amount FROM Bills_b WHERE Bill_id = ?", {bill});
        EXPECT_EQ(b.field("Rate").toCurrency(), money(c.stayRate)) << c.rate;
        EXPECT_EQ(b.field("Cost").toCurrency(), money(c.cost)) << c.rate;
        EXPECT_EQ(b.field("Added_Tax_amount").toCurrency(), money(c.vat)) << c.rate;
        EXPECT_EQ(rows("SELECT Total_cost FROM Bills_a WHERE Bill_id = ?", {bill}).field("Total_cost").toCurrency(),
                  money(c.total))
            << c.rate;
        conn().exec("UPDATE Bills_b SET Checked_out = 1");  // the guest leaves before the next case's arrives
    }
}

TEST_P(ReservationToRentTest, AnAttachedRoomGetsABillOfItsOwnThatPointsToTheMainOne) {
    Res suite;
    suite.trans = 20, suite.unit = "S01", suite.attBill = 21, suite.isSuite = true, suite.attUnit = "102";
    suite.credits = "100", suite.voucherId = 1;
    reservation(suite);
    Res room;
    room.trans = 21, room.unit = "102", room.cust = 4, room.rate = "0", room.credits = "40", room.capacity = 1;
    reservation(room);
    voucher(0, 1, -20, 3, "0", "100");
    voucher(0, 2, -21, 4, "0", "40");

    ASSERT_EQ(convert(20), Currency::fromInt(42));
    db::Recordset b = rows(
        "SELECT Bill_id, Unit_id, Cost, Is_AttchedRoom, MainSu_Units_Id, Att_Bill_id, MainSu_Bill_id, Att_Units_Id, "
        "Cust_id, Date_out FROM Bills_b ORDER BY Bill_id");
    ASSERT_EQ(b.recordCount(), 2u);
    EXPECT_EQ(b.field("Unit_id").toString(), "S01");
    EXPECT_EQ(b.field("Cost").toCurrency(), Currency::fromInt(460));
    EXPECT_EQ(b.field("Att_Bill_id").toCurrency(), Currency::fromInt(43));
    EXPECT_EQ(b.field("Att_Units_Id").toString(), "102");
    b.next();
    EXPECT_EQ(b.field("Bill_id").toCurrency(), Currency::fromInt(43));
    EXPECT_EQ(b.field("Unit_id").toString(), "102");
    EXPECT_EQ(b.field("Cost").toCurrency(), Currency());
    EXPECT_EQ(b.field("Is_AttchedRoom").toInt(), 1);
    EXPECT_EQ(b.field("MainSu_Units_Id").toString(), "S01");
    EXPECT_EQ(b.field("MainSu_Bill_id").toCurrency(), Currency::fromInt(42));
    EXPECT_EQ(b.field("Cust_id").toCurrency(), Currency::fromInt(4));
    EXPECT_EQ(b.field("Date_out").toInt(), 20240305);

    // The attached bill carries nothing; the money of both reservations is on the main bill.
    EXPECT_EQ(conn().scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 43").toCurrency(), Currency());
    EXPECT_EQ(conn().scalar("SELECT Credits FROM Bills_a WHERE Bill_id = 42").toCurrency(), Currency::fromInt(140));
    EXPECT_EQ(vouchersOn(42), "0:1 0:2");
    EXPECT_EQ(count("Units", "Status_id = 1 AND Bill_id = 42 AND Row_id = 1 AND Unit_id IN ('S01', '102')"), 2);
    EXPECT_EQ(count("Reservations",
                    "Deleted = 1 AND Converted_TRent = 1 AND ((Trans_id = 20 AND "
                    "Converted_Rent_BillID = 42) OR (Trans_id = 21 AND Converted_Rent_BillID = 43))"),
              2);

    // An attached room whose reservation is no longer live: the main unit converts alone.
    Res alone = suite;
    alone.trans = 22, alone.attBill = 23, alone.unit = "101", alone.voucherId = 0, alone.credits = "0";
    reservation(alone);
    Res gone = room;
    gone.trans = 23, gone.deleted = true;
    reservation(gone);
    ASSERT_EQ(convert(22), Currency::fromInt(44));
    EXPECT_EQ(count("Bills_a", "Bill_id > 43"), 1);
    EXPECT_EQ(conn().scalar("SELECT Att_Bill_id FROM Bills_b WHERE Bill_id = 44").toCurrency(), Currency());
}

TEST_P(ReservationToRentTest, ABackupReservationConvertsFromItsOwnTableAndLeavesItsTwinsMoney) {
    // Backup 15 (customer 4) and live 15 (customer 3) share the voucher key -15.
    Res backup;
    backup.trans = 15, backup.cust = 4, backup.voucherId = 1;
    reservation(backup, true);
    Res live;
    live.trans = 15, live.cust = 3, live.unit = "102";
    reservation(live);
    voucher(0, 1, -15, 4, "0", "100");
    voucher(0, 2, -15, 4, "0", "30");
    voucher(0, 3, -15, 3, "0", "70");
    // Backup 16 and live 16 of the same customer: the vouchers cannot be told apart, only the named
    // slip moves.
    Res backup16 = backup;
    backup16.trans = 16, backup16.voucherId = 4, backup16.unit = "S01";
    reservation(backup16, true);
    Res live16 = live;
    live16.trans = 16, live16.cust = 4;
    reservation(live16);
    voucher(0, 4, -16, 4, "0", "10");
    voucher(0, 5, -16, 4, "0", "20");

    ASSERT_EQ(convert(15, true), Currency::fromInt(42));
    EXPECT_EQ(vouchersOn(42), "0:1 0:2");
    EXPECT_EQ(vouchersOn(-15), "0:3");
    EXPECT_EQ(count("BackupReservations", "Trans_id = 15 AND Deleted = 1 AND Converted_Rent_BillID = 42"), 1);
    EXPECT_EQ(count("Reservations", "Deleted = 0"), 2);

    ASSERT_EQ(convert(16, true), Currency::fromInt(43));
    EXPECT_EQ(vouchersOn(43), "0:4");
    EXPECT_EQ(vouchersOn(-16), "0:5");
}

TEST_P(ReservationToRentTest, AFailureWhileWritingLeavesEverythingAsItWas) {
    Res r;
    r.trans = 15, r.voucherId = 1, r.credits = "100";
    reservation(r);
    voucher(0, 1, -15, 3, "0", "100");
    // The last statement, the reservation's mark, cannot run.
    conn().exec("ALTER TABLE Reservations DROP COLUMN Converted_Rent_BillID");

    EXPECT_EQ(convert(15), Currency());
    EXPECT_EQ(count("Bills_a"), 1);
    EXPECT_EQ(count("Bills_b"), 0);
    EXPECT_EQ(vouchersOn(-15), "0:1");
    EXPECT_EQ(count("Units", "Status_id = 0 AND Bill_id = 0"), 3);
    EXPECT_EQ(count("Reservations", "Deleted = 0"), 1);
    EXPECT_EQ(count("Cust_ledger"), 0);
    EXPECT_FALSE(m().GetLastErrorMsg().empty());
    EXPECT_NE(dailyLog().find("Res to Rent :"), std::string::npos);
}

// A booking whose guest is no customer of the hotel (his row gone since the booking) becomes no stay: the
// conversion says why in the check-in's words, in the session's language, and writes nothing.
TEST_P(ReservationToRentTest, ABookingForNoGuestOfTheHotelBecomesNoStay) {
    Res r;
    r.trans = 15, r.cust = 4242;
    reservation(r);
    conn().exec("DELETE FROM Customers WHERE Cust_id = 4242");
    for (const bool arabic : {false, true}) {
        m().IsRTL = arabic;
        EXPECT_EQ(convert(15), Currency());
        EXPECT_EQ(m().GetLastErrorMsg(),
                  arabic ? "من فضلك أدخل بيانات النزيل بصورة صحيحة." : "Please enter correct guest information.");
    }
    EXPECT_EQ(count("Bills_a"), 1);
    EXPECT_EQ(count("Bills_b"), 0);
    EXPECT_EQ(count("Reservations", "Deleted = 0"), 1);
    EXPECT_EQ(count("Cust_ledger"), 0);
    EXPECT_EQ(count("Units", "Status_id = 0 AND Bill_id = 0"), 3);
}

TEST_P(ReservationToRentTest, NothingIsWrittenForAReservationThatIsNotLive) {
    Res cancelled;
    cancelled.trans = 15, cancelled.deleted = true;
    reservation(cancelled);
    for (bool arabic : {false, true}) {
        m().IsRTL = arabic;
        EXPECT_EQ(convert(15), Currency());
        EXPECT_EQ(m().GetLastErrorMsg(), arabic ? "تم إلغاء هذا الحجز." : "This reservation has been cancelled.");
        EXPECT_EQ(convert(99), Currency());
        EXPECT_EQ(m().GetLastErrorMsg(), arabic ? "هذا الحجز غير موجود." : "This reservation is not found.");
        EXPECT_EQ(convert(15, true), Currency());
        EXPECT_EQ(m().GetLastErrorMsg(), arabic ? "هذا الحجز غير موجود." : "This reservation is not found.");
    }
    m().IsRTL = false;
    EXPECT_EQ(count("Bills_a"), 1);
    EXPECT_EQ(count("Units", "Status_id = 0"), 3);

    // While another desk's save holds the hotel, a reservation already gone is told at once: no
    // waiting for the hotel, and no time-out.
    giveUpWaitingSoon();
    {
        db::Transaction otherDesk(conn());
        LockHotelForNumbers(conn(), 1);
        m().LastErrorMsg.clear();
        EXPECT_EQ(convert(15), Currency());
        EXPECT_EQ(m().GetLastErrorMsg(), "This reservation has been cancelled.");
        otherDesk.commit();
    }

    // A reservation that cannot be read.
    m().Conn.Close();
    EXPECT_EQ(convert(15), Currency());
    EXPECT_FALSE(m().GetLastErrorMsg().empty());
    EXPECT_NE(dailyLog().find("Res to Rent :"), std::string::npos);
}

// Two desks convert one reservation at the same moment, each with an earlier, unrelated reason left in
// its session: one gets the bill, the other nothing but why, in its language: the reservation was
// converted already, by whom, and the stay that holds its unit. A later try says the same.
TEST_P(ReservationToRentTest, OfTwoDesksConvertingOneReservationTheOtherIsToldWhoseStayHoldsTheUnit) {
    conn().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 3, 'Omar')");
    conn().exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name) VALUES (1, ?, 1, 'Sara'), (1, 8, 1, "
        "'Huda')",
        {kUser});
    Res r;
    r.trans = 15;
    reservation(r);
    sessiontest::SessionHost second(sessiontest::moment(2024, 3, 3, 9, 5));
    second.connectTo(tdb_);
    second.m().CurrentHotelID = 1;
    second.m().SetupData = m().SetupData;
    second.m().IsRTL = true;
    const std::string earlier = "An earlier, unrelated reason.";
    m().LastErrorMsg = second.m().LastErrorMsg = earlier;

    Currency a, b;
    std::atomic<int> ready{0};
    auto go = [&ready] {
        ++ready;
        while (ready < 2) std::this_thread::yield();
    };
    std::thread t1(
        [&] { session_->run([&] { go(), a = ReservationToRent(m(), 1, kUser, Currency::fromInt(15), false); }); });
    std::thread t2(
        [&] { second.run([&] { go(), b = ReservationToRent(second.m(), 1, 8, Currency::fromInt(15), false); }); });
    t1.join();
    t2.join();
    ASSERT_NE(a > Currency(), b > Currency()) << a.toString() << " / " << b.toString();
    const bool firstWon = a > Currency();
    EXPECT_EQ((firstWon ? m() : second.m()).GetLastErrorMsg(), "") << "the winner keeps no earlier reason";
    const std::string said = (firstWon ? second.m() : m()).GetLastErrorMsg();
    const std::string english = std::string("This reservation has been converted already, by ") +
                                (firstWon ? "Sara" : "Huda") +
                                ". The unit 101 is occupied by the stay of invoice 42 (Omar), due out on 05-03-2024.";
    const std::string arabic = std::string("تم تحويل هذا الحجز من قبل، بواسطة ") + (firstWon ? "Sara" : "Huda") +
                               ". الوحدة 101 مشغولة بإقامة الفاتورة 42 (Omar)، وموعد مغادرتها 2024-03-05.";
    EXPECT_EQ(said, firstWon ? arabic : english);
    EXPECT_EQ(count("Bills_a"), 2);

    // Once the guest has left the unit, the reason names the invoice it became.
    conn().exec("UPDATE Bills_b SET Checked_out = 1 WHERE Bill_id = 42");
    conn().exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0");
    m().LastErrorMsg = earlier;
    EXPECT_EQ(convert(15), Currency());
    EXPECT_EQ(m().GetLastErrorMsg(), std::string("This reservation has been converted already, by ") +
                                         (firstWon ? "Sara" : "Huda") + ", into invoice 42.");
}

// A unit that an open stay still holds (its guest did not leave on his day) is refused, naming that
// stay in the session's language; the daily log names the reservation's hotel and the converting user
// with his own hotel, as a chain's conversion from another hotel runs it.
TEST_P(ReservationToRentTest, AUnitAStayStillHoldsIsRefusedNamingThatStay) {
    m().SetupData.RoomHasSingleBillCustomer = true;
    m().CurrentHotelID = 2;
    m().UserInfo.User_id = kUser;
    m().UserInfo.User_name = "Sara";
    conn().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Omar')");
    conn().exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
        "Checked_out) VALUES (1, 41, 1, 9, '101', 20240228, 1500, 20240302, 1200, 0)");
    Res r;
    r.trans = 15;
    reservation(r);
    for (bool arabic : {false, true}) {
        m().IsRTL = arabic;
        EXPECT_EQ(convert(15), Currency());
        EXPECT_EQ(m().GetLastErrorMsg(),
                  arabic ? "الوحدة 101 مشغولة بإقامة الفاتورة 41 (Omar)، وموعد مغادرتها 2024-03-02."
                         : "The unit 101 is occupied by the stay of invoice 41 (Omar), due out on 02-03-2024.");
    }
    EXPECT_EQ(count("Reservations", "Deleted = 0"), 1);
    EXPECT_EQ(count("Bills_a"), 1);
    EXPECT_NE(dailyLog().find("ReservationToRent (Trans_id: 15 of hotel 1, by Sara (user 7 of hotel 2)):03/03/2024"),
              std::string::npos);

    // Once the guest has left, the unit is the reservation's.
    conn().exec("UPDATE Bills_b SET Checked_out = 1 WHERE Bill_id = 41");
    EXPECT_GT(convert(15), Currency());
}

// A chain's booking of hotel 1 (15 %, rates typed with their taxes) converted at the desk of hotel 2,
// which charges no tax: the bill is hotel 1's and is priced by its settings, so its print there
// (which recalculates it) changes nothing and the guest's ledger holds what the invoice says.
TEST_P(ReservationToRentTest, AChainsConversionAtAnotherHotelsDeskTakesTheBookedHotelsSettings) {
    hotelOneSettingsRows();
    m().SetupData.RoomCost_include_taxs = true;
    const TAppSetupDataRec hotelOne = m().SetupData;
    Res r;  // two nights at 230 with their taxes
    r.trans = 15;
    reservation(r);
    session_->run([&] {
        // The booking put its amount on the guest's ledger.
        ASSERT_TRUE(DoUpdateCustLedger(m(), kUser, 1, Currency::fromInt(3), 20240301, money("460"), {}));
    });
    m().CurrentHotelID = 2;
    m().SetupData.Taxpercentage = Currency();
    m().SetupData.RoomCost_include_taxs = false;
    ASSERT_EQ(convert(15), Currency::fromInt(42));

    db::Recordset stay = rows("SELECT Rate, Cost, Added_Tax_Perc, Added_Tax_amount FROM Bills_b WHERE Bill_id = 42");
    EXPECT_EQ(stay.field("Rate").toCurrency(), Currency::fromInt(200));
    EXPECT_EQ(stay.field("Cost").toCurrency(), Currency::fromInt(400));
    EXPECT_EQ(stay.field("Added_Tax_Perc").toCurrency(), Currency::fromInt(15));
    EXPECT_EQ(stay.field("Added_Tax_amount").toCurrency(), Currency::fromInt(30));
    db::Recordset head = rows("SELECT Added_Tax_Perc, Added_Tax_amount FROM Bills_a WHERE Bill_id = 42");
    EXPECT_EQ(head.field("Added_Tax_Perc").toCurrency(), Currency::fromInt(15));
    EXPECT_EQ(head.field("Added_Tax_amount").toCurrency(), Currency::fromInt(60));
    EXPECT_EQ(billTotal(42), Currency::fromInt(460));
    EXPECT_EQ(ledgerBalance(3), Currency::fromInt(460));

    m().CurrentHotelID = 1;
    m().SetupData = hotelOne;
    session_->run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, Currency::fromInt(42))); });
    EXPECT_EQ(billTotal(42), Currency::fromInt(460));
    EXPECT_EQ(ledgerBalance(3), Currency::fromInt(460));
}

// Bills converted at another hotel's desk before it took the booked hotel's settings carry that
// desk's 0 %: the upgrade prices each open one once by its own hotel, moves its guest's ledger by the
// difference and names it in the daily log. A bill of the hotel's own desk, and a closed one, stay.
TEST_P(ReservationToRentTest, TheUpgradePricesEarlierChainBillsByTheirOwnHotel) {
    hotelOneSettingsRows();
    const auto bill = [&](int id, int cust, int writerHotel, bool closed) {
        conn().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_cost, User_Hotel_ID, "
            "Checked_out) VALUES (1, ?, 20240303, 0, ?, 400, ?, ?)",
            {id, cust, writerHotel, closed});
        conn().exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Rate_type, Rate, Freq, Cost, Checked_out, Added_Tax_Perc) VALUES (1, ?, 1, ?, '101', 20240303, 905, "
            "20240305, 1400, 0, 200, 2, 400, ?, 0)",
            {id, cust, closed});
        session_->run([&] {
            ASSERT_TRUE(DoUpdateCustLedger(m(), kUser, 1, Currency::fromInt(cust), 20240303, money("400"), {}));
        });
    };
    bill(50, 3, 2, false);
    bill(51, 4, 0, false);
    bill(52, 5, 2, true);
    m().Conn.SaveSetting(1, "Version", "4.0.169");
    SetChainBillRepricing(&RepriceChainBills);
    session_->run([&] { UpgradeDatabase(m().Conn); });

    EXPECT_EQ(billTotal(50), Currency::fromInt(460));
    EXPECT_EQ(ledgerBalance(3), Currency::fromInt(460));
    for (int cust : {4, 5}) {
        EXPECT_EQ(billTotal(47 + cust), Currency::fromInt(400)) << cust;
        EXPECT_EQ(ledgerBalance(cust), Currency::fromInt(400)) << cust;
    }
    EXPECT_NE(
        dailyLog().find("Chain bill repriced: hotel 1, bill 50, total 400 -> 460, ledger of customer 3 moved by 60"),
        std::string::npos)
        << dailyLog();
    EXPECT_EQ(dailyLog().find("bill 51"), std::string::npos);

    // Once: a later run finds the version current.
    conn().exec("UPDATE Bills_a SET Total_cost = 400 WHERE Bill_id = 50");
    session_->run([&] { UpgradeDatabase(m().Conn); });
    EXPECT_EQ(billTotal(50), Currency::fromInt(400));
}

// An earlier build converted hotel 1's chain bookings (333.33 a night with its 15 % and 2.5 %) at
// hotel 2's desk, whose prices exclude taxes: it kept the price itself as the stay's rate, with no
// taxes. Bill 60 is such a stay; bill 61's rate a clerk changed to 300 since. 4.0.170 then priced such
// bills by hotel 1 with the rate as it stood, as if it were before taxes: 3 x 333.33 became 1,174.98
// and the guest's ledger followed. Whether a database holds the rows as the earlier build wrote them or
// as 4.0.170 priced them, the upgrade derives the rate again from the booking, as a conversion now
// does: 999.99 with VAT 127.66; the clerk's rate is left and named. So it does when hotel 2's prices
// include their taxes by now: the booked price is a rate its desk wrote whatever its basis was then.
TEST_P(ReservationToRentTest, TheUpgradeDerivesAChainStaysRateAgainFromItsBooking) {
    conn().exec(
        "INSERT INTO Settings (Hotel_id, Setting_id, Dept_ID, User_ID, Setting_name, Setting_value) VALUES (1, 248, 0, "
        "-1, 'x', '15'), (1, 308, 0, -1, 'x', '2.5'), (1, 315, 0, -1, 'x', 'True')");
    SetChainBillRepricing(&RepriceChainBills);
    const auto earlierBuildsBill = [&](int bill, int cust, const char* rate) {
        Res r;
        r.trans = bill - 40, r.cust = cust, r.unit = bill == 60 ? "101" : "102", r.rate = "333.33", r.freq = 3,
        r.extraDay = "333.33", r.deleted = true;
        reservation(r);
        conn().exec(
            "UPDATE Reservations SET Unique_Trans_ID = 5, Converted_TRent = 1, Converted_Rent_BillID = ? WHERE "
            "Trans_id = ?",
            {bill, r.trans});
        const Currency cost = money(rate) * 3;
        conn().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_cost, User_Hotel_ID, "
            "Checked_out) VALUES (1, ?, 20240303, 0, ?, ?, 2, 0)",
            {bill, cust, cost});
        conn().exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Rate_type, Rate, Rate_Extra_day, Freq, Cost, Checked_out, Added_Tax_Perc, User_Hotel_ID) VALUES (1, ?, 1, "
            "?, ?, 20240303, 905, 20240306, 1400, 0, ?, 333.33, 3, ?, 0, 0, 2)",
            {bill, cust, r.unit, money(rate), cost});
        session_->run(
            [&] { ASSERT_TRUE(DoUpdateCustLedger(m(), kUser, 1, Currency::fromInt(cust), 20240303, cost, {})); });
    };
    for (const auto& [deskNow, version] : {std::pair{"excluding taxes", "4.0.169"},
                                           {"excluding taxes", "4.0.170"},
                                           {"including taxes", "4.0.169"},
                                           {"including taxes", "4.0.170"}}) {
        SCOPED_TRACE(std::string(version) + ", hotel 2's prices " + deskNow);
        if (std::string(deskNow) == "including taxes" &&
            conn().scalar("SELECT COUNT(*) FROM Settings WHERE Hotel_id = 2").toInt() == 0)
            conn().exec(
                "INSERT INTO Settings (Hotel_id, Setting_id, Dept_ID, User_ID, Setting_name, Setting_value) VALUES "
                "(2, 248, 0, -1, 'x', '15'), (2, 315, 0, -1, 'x', 'True')");
        for (const char* table : {"Reservations", "Bills_a", "Bills_b", "Cust_ledger"})
            conn().exec(std::string("DELETE FROM ") + table + " WHERE Hotel_id = 1 AND Cust_id IN (3, 4)");
        earlierBuildsBill(60, 3, "333.33");
        earlierBuildsBill(61, 4, "300");
        if (std::string(version) == "4.0.170") {
            db::Transaction tx(conn());
            LockHotelForNumbers(conn(), 1);
            for (int bill : {60, 61})
                RecalcBillWith(conn(), 1, Currency::fromInt(bill), StoredHotelPricing(conn(), 1).Bill);
            tx.commit();
            ASSERT_EQ(billTotal(60), money("1174.98"));
            ASSERT_EQ(ledgerBalance(3), money("1174.98"));
        }
        const std::size_t logged = dailyLog().size();
        m().Conn.SaveSetting(1, "Version", version);
        session_->run([&] { UpgradeDatabase(m().Conn); });

        db::Recordset stay = rows("SELECT Rate, Rate_Extra_day FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = 60");
        EXPECT_EQ(stay.field("Rate").toCurrency(), money("283.6851"));
        EXPECT_EQ(stay.field("Rate_Extra_day").toCurrency(), money("283.6851"));
        EXPECT_EQ(billTotal(60), money("999.99"));
        EXPECT_EQ(rows("SELECT Added_Tax_amount FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = 60")
                      .field("Added_Tax_amount")
                      .toCurrency(),
                  money("127.66"));
        EXPECT_EQ(ledgerBalance(3), money("999.99"));
        EXPECT_EQ(rows("SELECT Rate FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = 61").field("Rate").toCurrency(),
                  Currency::fromInt(300));
        EXPECT_EQ(ledgerBalance(4), billTotal(61));
        const std::string log = dailyLog().substr(logged);
        EXPECT_NE(log.find("Chain bill repriced: hotel 1, bill 60, total "), std::string::npos) << log;
        EXPECT_NE(log.find("row 1 rate 333.33 -> 283.6851 (the booked price 333.33)"), std::string::npos) << log;
        EXPECT_NE(log.find("Chain bill row left: hotel 1, bill 61, row 1 holds the rate 300,"), std::string::npos)
            << log;
        const std::size_t left = log.find("Chain bill row left: hotel 1, bill 61");
        EXPECT_NE(log.find("): neither the desk's settings nor the booked price explain it", left), std::string::npos)
            << log;
        EXPECT_EQ(log.find("a clerk changed it"), std::string::npos) << "no clerk is known to have changed it";

        // Once: the rows are the hotel's now.
        m().Conn.SaveSetting(1, "Version", "4.0.171");
        session_->run([&] { UpgradeDatabase(m().Conn); });
        EXPECT_EQ(billTotal(60), money("999.99"));
        EXPECT_EQ(ledgerBalance(3), money("999.99"));
    }
}

VW_INSTANTIATE_ENGINES(ReservationToRentTest);
